// The application object: the message loop, idle updates of the frames' bars, the profile, and
// the main window's placement.

#include "Fixture.h"

#include "platform/Window.h"

namespace fwtest {
namespace {

// A bar that records the items its idle pass finds enabled, like a toolbar with two buttons.
class RecordingBar : public fw::ControlBar {
public:
    explicit RecordingBar(fw::UINT barId) : m_barId(barId) {}
    // Clears the list first, so m_states holds just the last pass, one entry per id in the order
    // 100, 101. Each entry is what UpdateCommandUI left in the CmdUI after asking the target
    // frame's route.
    void OnUpdateCmdUI(fw::Frame& target, bool disableIfNoHandler) override {
        m_states.clear();
        for (fw::UINT id : {100u, 101u}) {
            fw::CmdUI ui(id);
            fw::UpdateCommandUI(target, ui, disableIfNoHandler);
            m_states.push_back(ui.IsEnabled());
        }
    }
    fw::UINT GetBarId() const override { return m_barId; }
    std::vector<bool> m_states;

private:
    fw::UINT m_barId;
};

class AppTest : public FrameworkTest {};

TEST_F(AppTest, TheIdlePassUpdatesTheMainFramesBarsAndTheActiveChildsThroughTheirRoutes) {
    RecordingBar mainBar(59392);
    ASSERT_TRUE(mainBar.CreateWindowOf(fw::WindowKind::Other, m_main));
    mainBar.ShowWindow(fw::SW_SHOW);
    m_main->AddControlBar(&mainBar);
    auto* doc = static_cast<TestDoc*>(Template(1).OpenDocumentFile(MakeFile("a.mav")));
    fw::ChildFrame* child = m_main->MDIGetActive();
    RecordingBar childBar(0xE802);
    ASSERT_TRUE(childBar.CreateWindowOf(fw::WindowKind::Other, child));
    childBar.ShowWindow(fw::SW_SHOW);
    child->AddControlBar(&childBar);
    // The document has a handler for 100 but no update function, so the item's state rests on
    // whether the route finds a handler. For 101 the application only has an update function,
    // which enables the item itself.
    doc->AddCommand(100, 100, [](fw::UINT) {});
    m_app.AddUpdate(101, 101, [](fw::CmdUI& ui) { ui.Enable(true); });

    m_app.OnIdle(0);
    EXPECT_EQ(mainBar.m_states, (std::vector<bool>{true, true}));
    EXPECT_EQ(childBar.m_states, (std::vector<bool>{true, true}));
    EXPECT_EQ(child->GetControlBar(0xE802), &childBar);

    // Without an active lesson the document's command is gone from the route.
    child->ActivateFrame(fw::SW_HIDE);
    // Emptied by hand so that the check below can tell a skipped bar from one that was updated to
    // the same states as before.
    childBar.m_states.clear();
    m_app.OnIdle(1);
    EXPECT_EQ(mainBar.m_states, (std::vector<bool>{false, true}));
    EXPECT_TRUE(childBar.m_states.empty());
    // The frames were handed the addresses of bars on this stack, so both are taken out before the
    // bars go out of scope.
    child->RemoveControlBar(&childBar);
    m_main->RemoveControlBar(&mainBar);
}

class LoopApp : public fw::App {
public:
    bool InitInstance() override {
        auto frame = std::make_unique<fw::MainFrame>();
        if (!frame->Create("Loop", 2)) {
            return false;
        }
        SetMainWnd(std::move(frame));
        // The exit command is posted, not sent, so it waits until the loop runs instead of closing
        // the window in the middle of InitInstance.
        AddCommand(57665, 57665, [this](fw::UINT) { GetMainWnd()->SendMessage(fw::WM_CLOSE); });
        GetMainWnd()->PostCommand(57665);
        // By this point the window and its posted command exist, so a false result makes Run clean
        // up a half-started application.
        return m_start;
    }
    int ExitInstance() override {
        m_exited = true;
        // The result tells whether the main window was still there at this step: 5 if so, 3 if it
        // had already gone.
        return GetMainWnd() ? 5 : 3;
    }
    bool m_start = true;
    bool m_exited = false;
};

TEST(AppLoopTest, ThePostedExitCommandClosesTheMainWindowAndRunAnswersTheExitCode) {
    fw::NullBackend backend;
    LoopApp app;
    EXPECT_EQ(app.Run(), 3);
    EXPECT_TRUE(app.m_exited);
    EXPECT_EQ(fw::GetMainWnd(), nullptr);
}

TEST(AppLoopTest, AFailedStartRunsNoLoopAndAnswersOne) {
    fw::NullBackend backend;
    LoopApp app;
    app.m_start = false;
    // A failed start answers 1 and not the value of ExitInstance, which can only be 3 or 5,
    // although that step still runs.
    EXPECT_EQ(app.Run(), 1);
    EXPECT_TRUE(app.m_exited);
    EXPECT_EQ(fw::GetMainWnd(), nullptr);              // destroyed before the exit step
    EXPECT_EQ(platform::DispatchPostedMessages(), 0u); // its posted command went with it
}

TEST_F(AppTest, ProfileHelpersUseTheOneFileAndGiveDefaultsWithoutIt) {
    EXPECT_EQ(m_app.GetProfileInt("Lessons", "Count", 4), 4);
    EXPECT_FALSE(m_app.WriteProfileInt("Lessons", "Count", 9));
    m_app.SetProfileName((m_folder / "user.ini").string());
    EXPECT_TRUE(m_app.WriteProfileInt("Lessons", "Count", -2));
    EXPECT_TRUE(m_app.WriteProfileString("Lessons", "LessonsDir", "/home/a b"));
    // Section and key are found whatever their case: the value written as Lessons/Count is read as
    // lessons/count. The default 4 would show a missed lookup.
    EXPECT_EQ(m_app.GetProfileInt("lessons", "count", 4), -2);
    EXPECT_EQ(m_app.GetProfileString("Lessons", "LessonsDir", ""), "/home/a b");
    // A null value removes the key, so the next read gives its own default.
    EXPECT_TRUE(m_app.WriteProfileString("Lessons", "LessonsDir", nullptr));
    EXPECT_EQ(m_app.GetProfileString("Lessons", "LessonsDir", "none"), "none");
}

TEST_F(AppTest, APlacementKeepsTheNormalRectangleAndTheMaximisedState) {
    m_main->ShowWindow(fw::SW_SHOW);
    fw::WindowPlacement placement;
    placement.showCmd = fw::SW_SHOWMAXIMIZED;
    placement.flags = fw::WPF_RESTORETOMAXIMIZED;
    placement.normalPosition = gdi::Rect{8, 8, 1016, 760};
    ASSERT_TRUE(m_main->SetWindowPlacement(placement));
    EXPECT_TRUE(m_main->IsZoomed());
    fw::WindowPlacement read;
    ASSERT_TRUE(m_main->GetWindowPlacement(read));
    EXPECT_EQ(read.showCmd, static_cast<fw::UINT>(fw::SW_SHOWMAXIMIZED));
    EXPECT_EQ(read.flags, fw::WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(read.normalPosition, (gdi::Rect{8, 8, 1016, 760}));
    EXPECT_EQ(read.length, sizeof(fw::WindowPlacement));
    m_main->ShowWindow(fw::SW_MINIMIZE);
    EXPECT_TRUE(m_main->IsIconic());
    m_main->ShowWindow(fw::SW_RESTORE);
    EXPECT_FALSE(m_main->IsZoomed());
    EXPECT_EQ(fw::GetSystemMetrics(fw::SystemMetric::CxVScroll), 16);
}

} // namespace
} // namespace fwtest
