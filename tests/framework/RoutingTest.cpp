// Command routing and the command-UI rule on the null backend.

#include "Fixture.h"

#include "platform/Window.h"

namespace fwtest {
namespace {

using fw::CmdUI;
using fw::UINT;

// Sends commands and update requests in at the main frame and checks which object answers. The
// route runs from the active view to its document, the child frame, the main frame and last the
// application. SetUp opens two documents and keeps pointers to the objects of the active one, and
// handlers write their name to the shared Log(). Tests therefore clear the log before the send
// they measure. A command also depends on its update handler, which can disable it and so stop it
// from running.
class RoutingTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NE(m_app.OpenDocumentFile(MakeFile("a.mav")), nullptr);
        // Open through the phrase template directly so the active frame has a single view.
        m_doc = static_cast<TestDoc*>(Template(1).OpenDocumentFile(MakeFile("b.mav")));
        ASSERT_NE(m_doc, nullptr);
        // Asked for after b.mav is opened, so this is the view of the new active frame and belongs
        // to m_doc.
        m_view = ActiveView();
        ASSERT_NE(m_view, nullptr);
        m_child = static_cast<SingleFrame*>(m_main->MDIGetActive());
        // Entries stand in route order, so an index here is also a bit number in the mask test.
        // The lambdas capture this and look the pointers up when called.
        m_route = {
            [this](UINT id, std::function<void(UINT)> h) { m_view->AddCommand(id, id, h); },
            [this](UINT id, std::function<void(UINT)> h) { m_doc->AddCommand(id, id, h); },
            [this](UINT id, std::function<void(UINT)> h) { m_child->AddCommand(id, id, h); },
            [this](UINT id, std::function<void(UINT)> h) { m_main->AddCommand(id, id, h); },
            [this](UINT id, std::function<void(UINT)> h) { m_app.AddCommand(id, id, h); },
        };
    }

    TestDoc* m_doc = nullptr;
    TestView* m_view = nullptr;
    SingleFrame* m_child = nullptr;
    std::vector<std::function<void(UINT, std::function<void(UINT)>)>> m_route;
};

// Must keep the same order as m_route, as one index serves both.
const char* const kStep[] = {"view", "doc", "child", "main", "app"};

TEST_F(RoutingTest, EveryPlacementOfHandlersRunsTheFirstOnTheRouteOnly) {
    // One id per set of objects holding a handler: bit 0 the view ... bit 4 the application.
    for (UINT mask = 0; mask < 32; ++mask) {
        for (int step = 0; step < 5; ++step) {
            if (mask & (1u << step)) {
                // Mask 6, for example, puts id 1006 on the document (bit 1) and the child frame
                // (bit 2).
                m_route[step](1000 + mask, [step](UINT) { Note(kStep[step]); });
            }
        }
    }
    for (UINT mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE(mask);
        Log().clear();
        const bool ran = m_main->SendCommand(1000 + mask);
        if (mask == 0) {
            EXPECT_FALSE(ran);
            EXPECT_TRUE(Log().empty());
            continue;
        }
        EXPECT_TRUE(ran);
        int first = 0;
        // Finds the lowest set bit, the handler nearest the start of the route. Mask 6 gives 1, so
        // the log must hold "doc" alone. The loop ends because mask 0 has already been dealt with.
        while (!(mask & (1u << first))) {
            ++first;
        }
        EXPECT_EQ(Log(), std::vector<std::string>{kStep[first]});
    }
}

TEST_F(RoutingTest, WithoutAnActiveChildOnlyTheMainFrameAndTheApplicationAreAsked) {
    m_view->AddCommand(7, 7, [](UINT) { Note("view"); });
    m_app.AddCommand(7, 7, [](UINT) { Note("app"); });
    // Walks a copy, so the loop stays valid whatever hiding a frame does to the main frame's own
    // list.
    for (fw::ChildFrame* child : std::vector<fw::ChildFrame*>(m_main->GetChildFrames())) {
        child->ActivateFrame(fw::SW_HIDE);
    }
    ASSERT_EQ(m_main->MDIGetActive(), nullptr);
    Log().clear();
    // The view still has its handler for 7, but with no active child the route does not reach it.
    EXPECT_TRUE(m_main->SendCommand(7));
    EXPECT_EQ(Log(), std::vector<std::string>{"app"});
}

TEST_F(RoutingTest, UpdateHandlersFollowTheRouteAndContinueRoutingPassesOn) {
    m_view->AddUpdate(20, 20, [](CmdUI& ui) {
        // The check mark set here survives although routing goes on: later handlers work on the
        // same CmdUI.
        ui.SetCheck(1);
        ui.ContinueRouting();
    });
    m_main->AddUpdate(20, 20, [](CmdUI& ui) { ui.Enable(false); });
    m_app.AddUpdate(20, 20, [](CmdUI& ui) { ui.Enable(true); });
    m_app.AddCommand(20, 20, [](UINT) { Note("ran"); });

    CmdUI ui(20);
    fw::UpdateCommandUI(*m_main, ui);
    EXPECT_TRUE(ui.WasHandled());
    EXPECT_FALSE(ui.IsEnabled()); // the main frame took it; the application was not asked
    EXPECT_EQ(ui.GetCheck(), 1);
    Log().clear();
    // The application has a handler for 20, yet the main frame's update handler leaves the item
    // disabled, so the command is refused.
    EXPECT_FALSE(m_main->SendCommand(20));
    EXPECT_TRUE(Log().empty());
}

TEST_F(RoutingTest, ItemsWithoutAnUpdateHandlerAreEnabledExactlyWhenACommandHandlerExists) {
    m_doc->AddCommand(30, 30, [](UINT) {});
    // Sets a text but never calls Enable, so item 31 keeps its initial enabled state although no
    // command handler exists for it.
    m_doc->AddUpdate(31, 31, [](CmdUI& ui) { ui.SetText("x"); });
    struct Case {
        UINT id;
        bool enabled;
        bool enableCalled;
    } const cases[] = {{30, true, true}, {31, true, false}, {32, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CmdUI ui(c.id);
        fw::UpdateCommandUI(*m_main, ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled);
        EXPECT_EQ(ui.EnableCalled(), c.enableCalled);
    }
    CmdUI left(32);
    // Passing false turns off the disabling of items without a handler: 32 was disabled in the
    // loop above and stays enabled here.
    fw::UpdateCommandUI(*m_main, left, false);
    EXPECT_TRUE(left.IsEnabled()); // not a command item: left as it was
}

// Every source of a command enters as WM_COMMAND at the main frame and keeps the rule.
TEST_F(RoutingTest, ACommandItsUpdateHandlerLeavesDisabledIsNotRunFromAnySource) {
    // Both variables are captured by reference, so the handlers registered once below see each
    // later change.
    bool enabled = false;
    int runs = 0;
    m_doc->AddCommand(40, 40, [&](UINT) { ++runs; });
    m_doc->AddUpdate(40, 40, [&](CmdUI& ui) { ui.Enable(enabled); });

    const std::vector<std::pair<const char*, std::function<void()>>> sources = {
        {"sent", [&] { m_main->SendCommand(40); }},
        {"message", [&] { platform::SendMessage(m_main->GetSafeHwnd(), fw::WM_COMMAND, 40, 0); }},
        {"posted",
         [&] {
             // Posting merely queues the command. Without the dispatch that follows, runs would
             // still be 0 when it is checked.
             ASSERT_TRUE(m_main->PostCommand(40));
             platform::DispatchPostedMessages();
         }},
        {"rule", [&] { fw::ExecuteCommand(*m_main, 40); }},
    };
    for (const auto& [name, send] : sources) {
        SCOPED_TRACE(name);
        runs = 0;
        enabled = false;
        send();
        EXPECT_EQ(runs, 0);
        enabled = true;
        send();
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(RoutingTest, AControlNotificationIsNotACommand) {
    int runs = 0;
    m_main->AddCommand(50, 50, [&](UINT) { ++runs; });
    // The last argument is nonzero, as when a control reports to its parent. The "message" source
    // in the test before sends 0 there and does run its command.
    m_main->SendMessage(fw::WM_COMMAND, 50, 1);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace fwtest
