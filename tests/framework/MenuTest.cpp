// Menus and accelerators on the main frame's route: update handlers when a menu opens, the
// disabled rule for menu items and keys, the recent-file entries, tiling.

#include "UiFixture.h"

#include "framework/Accel.h"
#include "framework/Dialog.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/RecentFileList.h"
#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "framework/View.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <fstream>

namespace {

using namespace uitest;

// Registered during static initialization, before the tests run; googletest takes ownership of the
// environment. The variable exists just to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One command id for each way an item can behave; SetUp registers the handlers that give the ids
// these properties.
enum : fw::UINT {
    kRun = 40100,      // handled, no update handler: enabled
    kDisabled = 40101, // handled, update handler disables it
    kNoHandler = 40102,
    kChecked = 40103, // update handler checks it
    kHalf = 40104,    // update handler sets the indeterminate state
    kRenamed = 40105, // update handler sets its text
    kRadio = 40106,   // update handler sets the radio mark
};

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // kNoHandler is left out on purpose: an id without a command handler is one of the cases
        // under test.
        for (fw::UINT id : {kRun, kDisabled, kChecked, kHalf, kRenamed, kRadio})
            m_main->AddCommand(id, id, [](fw::UINT id) { Log().push_back(std::to_string(id)); });
        m_main->AddUpdate(kDisabled, kDisabled, [](fw::CmdUI& ui) { ui.Enable(false); });
        m_main->AddUpdate(kChecked, kChecked, [](fw::CmdUI& ui) {
            // Once an update handler exists, it states the enabled state itself, next to the mark
            // or text it sets.
            ui.Enable();
            ui.SetCheck(1);
        });
        m_main->AddUpdate(kHalf, kHalf, [](fw::CmdUI& ui) {
            ui.Enable();
            ui.SetCheck(2);
        });
        m_main->AddUpdate(kRadio, kRadio, [](fw::CmdUI& ui) {
            ui.Enable();
            ui.SetRadio(true);
        });
        m_main->AddUpdate(kRenamed, kRenamed, [](fw::CmdUI& ui) {
            ui.Enable();
            ui.SetText("&Renamed");
        });
        // Works on the main frame and the actions by reference, so it has to go before they do.
        m_menus = std::make_unique<fw::MenuManager>(*m_main, *m_actions);
        // An empty entry is a separator, and the part of a text after the tab is the key shown
        // beside it.
        m_menus->AddMenu(
            2,
            {{"&Game",
              {{"&Run\tR", kRun},
               {"&Disabled", kDisabled},
               {},
               {"&No handler", kNoHandler},
               {"&Checked", kChecked},
               {"&Half", kHalf},
               {"&Old", kRenamed},
               {"&Radio", kRadio}}},
             {"&File", {{"Recent File", fw::ID_FILE_MRU_FILE1}, {}, {"E&xit", fw::ID_APP_EXIT}}}});
        m_menus->ShowMenu(2);
    }
    void TearDown() override {
        // Released before the base class takes down the window and the actions it refers to.
        m_menus.reset();
        UiTest::TearDown();
    }
    // Finds an item by its exact text, with the ampersand and the tab part. Gives null when no
    // item has that text, which the renaming test uses.
    QAction* Item(int popup, const QString& text) {
        for (QAction* a : m_menus->Popups()[static_cast<std::size_t>(popup)]->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    std::unique_ptr<fw::MenuManager> m_menus;
};

TEST_F(MenuTest, OpeningAMenuRunsTheUpdateHandlersOfItsItems) {
    ASSERT_EQ(m_menus->Popups().size(), 2u);
    QMenu* game = m_menus->Popups()[0];
    // Does what opening the menu does, without showing it: the update handlers run and their
    // results go to the actions.
    m_menus->UpdateMenu(game);
    EXPECT_TRUE(Item(0, "&Run\tR")->isEnabled());
    EXPECT_FALSE(Item(0, "&Disabled")->isEnabled());
    // No command handler on the route means disabled, although no update handler said so.
    EXPECT_FALSE(Item(0, "&No handler")->isEnabled());
    EXPECT_TRUE(Item(0, "&Checked")->isChecked());
    EXPECT_FALSE(Item(0, "&Half")->isChecked()); // indeterminate shows unchecked
    EXPECT_TRUE(Item(0, "&Half")->isEnabled());
    // The handler has replaced the text, so the old one is no longer found and the new one is.
    EXPECT_EQ(Item(0, "&Old"), nullptr);
    EXPECT_NE(Item(0, "&Renamed"), nullptr);
    QAction* radio = Item(0, "&Radio");
    EXPECT_TRUE(radio->isChecked());
    ASSERT_NE(radio->actionGroup(), nullptr); // drawn with a radio mark
    EXPECT_TRUE(radio->actionGroup()->isExclusive());
}

TEST_F(MenuTest, ChoosingAnItemRunsItsCommandUnlessItsUpdateHandlerDisablesIt) {
    m_menus->UpdateMenu(m_menus->Popups()[0]);
    Item(0, "&Run\tR")->trigger();
    // A disabled item cannot be chosen in a menu, but its action can be triggered from code
    // (or reach the route another way): the rule still stops it.
    Item(0, "&Disabled")->setEnabled(true);
    // QAction::trigger does nothing on a disabled action, hence the enabling above; the command
    // then reaches the route, where the update handler is asked again and stops it.
    Item(0, "&Disabled")->trigger();
    // Two items were triggered and one command ran.
    EXPECT_EQ(Log(), (std::vector<std::string>{std::to_string(kRun)}));
}

TEST_F(MenuTest, RecentFilesShowAtThePlaceholderOrThePlaceholderDisabled) {
    fw::RecentFileList recent;
    m_menus->SetRecentFiles(&recent);
    QMenu* file = m_menus->Popups()[1];
    m_menus->UpdateMenu(file);
    QList<QAction*> items = file->actions();
    // The placeholder, the separator and Exit.
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[0]->text(), "Recent File");

    // The latest file goes to the front, so second.mav becomes entry 1 and first.mav entry 2.
    recent.Add("/l/first.mav");
    recent.Add("/l/second.mav");
    m_menus->UpdateMenu(file);
    m_menus->UpdateMenu(file); // opening twice does not add the entries twice
    // The list is read again because updating has changed the actions of the popup.
    items = file->actions();
    QStringList shown;
    // The placeholder stays in the menu but hidden, so hidden actions and separators are left out
    // of the comparison.
    for (QAction* a : items)
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{"&1 /l/second.mav", "&2 /l/first.mav", "E&xit"}));

    // An entry runs its command id: the first entry is ID_FILE_MRU_FILE1.
    fw::UINT opened = 0;
    // One handler for eight consecutive ids; the id it receives tells which entry was chosen.
    m_main->AddCommand(fw::ID_FILE_MRU_FILE1, fw::ID_FILE_MRU_FILE1 + 7,
                       [&opened](fw::UINT id) { opened = id; });
    m_menus->UpdateMenu(file);
    items = file->actions();
    // The hidden placeholder is at index 0 and the entries follow it, so index 2 is the second
    // entry and carries ID_FILE_MRU_FILE1 + 1.
    items[2]->trigger();
    EXPECT_EQ(opened, fw::ID_FILE_MRU_FILE1 + 1);
}

TEST_F(MenuTest, HoveringAnItemShowsItsPromptInTheMessagePane) {
    struct Bar : fw::MessageBar {
        std::string text;
        void SetMessageText(const std::string& t) override { text = t; }
        void SetIdleText() override { text = "idle"; }
    } bar;
    m_main->SetMessageBar(&bar);
    // The part before the newline is the prompt; the part after it must not reach the message
    // pane.
    fw::SetString(kRun, "Run the thing\nRun");
    Item(0, "&Run\tR")->hover();
    EXPECT_EQ(bar.text, "Run the thing");
    // Id 0 stands for no item and brings the idle text back.
    m_actions->ShowPrompt(0);
    EXPECT_EQ(bar.text, "idle");
    // The bar is a local object and the main frame outlives it, so the pointer is taken back
    // before the test ends.
    m_main->SetMessageBar(nullptr);
}

// Keys through the window system, as a user presses them.
void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, key, mods);
    // Delivers whatever the key press has queued, so its effect is in the log before the next
    // check.
    QApplication::processEvents();
}

TEST_F(MenuTest, AcceleratorsKeepTheDisabledRuleAndTellTheKeyPadApart) {
    const fw::UINT kNextStage = 40024;
    m_main->AddCommand(kNextStage, kNextStage,
                       [](fw::UINT id) { Log().push_back(std::to_string(id)); });
    // Two keys may share a command: R and Ctrl+W both run kRun. The plus is bound with the keypad
    // flag, so the plus of the main keyboard is a different key.
    fw::Accelerators keys(*m_actions,
                          {{Qt::Key_R, 0, kRun},
                           {Qt::Key_D, 0, kDisabled},
                           {Qt::Key_N, 0, kNoHandler},
                           {Qt::Key_W, fw::kAccelCtrl, kRun},
                           {Qt::Key_Plus, fw::kAccelCtrl | fw::kAccelKeypad, kNextStage}});
    Window()->activateWindow();
    // Key handling depends on the active window, and activation by the window system takes time,
    // so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QWidget* focus = Window();
    Press(focus, Qt::Key_R);
    Press(focus, Qt::Key_D);
    Press(focus, Qt::Key_N);
    Press(focus, Qt::Key_Plus, Qt::ControlModifier); // the main keyboard's plus: not bound
    Press(focus, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    Press(focus, Qt::Key_W, Qt::ControlModifier);
    // Six presses give three entries: R, the keypad's plus and Ctrl+W. D is disabled, N has no
    // handler and the main keyboard's plus is not bound.
    EXPECT_EQ(Log(), (std::vector<std::string>{std::to_string(kRun), std::to_string(kNextStage),
                                               std::to_string(kRun)}));
}

TEST_F(MenuTest, WithAMenuOpenTheArrowsGoToTheMenusNotToTheAccelerators) {
    // Gives the id a handler for this test, so that a Left key that got through to the
    // accelerators would be logged.
    m_main->AddCommand(kNoHandler, kNoHandler,
                       [](fw::UINT id) { Log().push_back(std::to_string(id)); });
    fw::Accelerators keys(*m_actions, {{Qt::Key_Right, 0, kRun}, {Qt::Key_Left, 0, kNoHandler}});
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QMenuBar* bar = Window()->menuBar();
    // Making the first title active opens its popup, as a click on it would.
    bar->setActiveAction(bar->actions().front());
    QApplication::processEvents();
    QWidget* open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);
    // The open menu hands keys it does not use to the menu bar.
    Press(open, Qt::Key_Right);
    // Sent straight to the menu bar, the other widget that sees keys while a menu is open.
    Press(bar, Qt::Key_Left);
    EXPECT_TRUE(Log().empty());
    // Asked for again, because the arrows may have closed the first popup and opened its
    // neighbour.
    if (QWidget* still = QApplication::activePopupWidget())
        still->close();
    QApplication::processEvents();
    // Closed: the keys are accelerators again.
    Press(Window(), Qt::Key_Right);
    EXPECT_EQ(Log(), std::vector<std::string>{std::to_string(kRun)});
}

TEST_F(MenuTest, AcceleratorsDoNotFireWhileADialogHasTheFocus) {
    fw::Accelerators keys(*m_actions, {{Qt::Key_R, 0, kRun}});
    fw::DialogLayout layout;
    layout.caption = "Modal";
    layout.width = 100;
    layout.height = 40;
    // The edit field can take the focus, so the R typed below is ordinary input for the dialog.
    layout.items = {{fw::ControlKind::Edit, 10, "", 4, 4, 60, 12, 0},
                    {fw::ControlKind::DefaultButton, fw::IDOK, "OK", 4, 20, 40, 14, 0}};
    fw::Dialog dialog(layout);
    // DoModal blocks, so the key has to be pressed from a timer that fires inside its loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        QTest::keyClick(modal, Qt::Key_R);
        QApplication::processEvents();
        // Lets DoModal return with IDOK.
        dialog.EndDialog(fw::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), fw::IDOK);
    EXPECT_TRUE(Log().empty());
}

TEST(TileRectsTest, RowsOrColumnsWithTheRemainderInTheLast) {
    const gdi::Rect area{0, 0, 100, 50};
    // 50 divided by 3 is 16, so the rows start at 0, 16 and 32 and the last one takes the
    // remaining 18. The numbers are edges and not sizes: each rectangle begins where the one
    // before ends.
    EXPECT_EQ(fw::TileRects(3, area, true),
              (std::vector<gdi::Rect>{{0, 0, 100, 16}, {0, 16, 100, 32}, {0, 32, 100, 50}}));
    EXPECT_EQ(fw::TileRects(2, area, false),
              (std::vector<gdi::Rect>{{0, 0, 50, 50}, {50, 0, 100, 50}}));
    // No windows give no rectangles, which also keeps the division away from zero.
    EXPECT_TRUE(fw::TileRects(0, area, true).empty());
}

} // namespace

namespace {

using namespace uitest;

class LessonDoc : public fw::Document {};
// Makes AddUpdate public, so a test can add an update handler to a view from outside.
class LessonView : public fw::View {
public:
    using fw::CmdTarget::AddUpdate;
};
class LessonFrame : public fw::ChildFrame {};

// Child frames on the Qt backend for the window commands.
class WindowCommandsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            4, fw::ClassOf<LessonDoc, fw::Document>("LessonDoc"),
            fw::ClassOf<LessonFrame, fw::Frame>("LessonFrame"),
            fw::ClassOf<LessonView, fw::View>("LessonView"),
            "Phrase\nMavon\nMavon Document\nMavon Lesson (*.mav)\n.mav\nMavonFileType\nLesson"));
        m_menus = std::make_unique<fw::MenuManager>(*m_main, *m_actions);
        // Two frames are the fewest with which tiling has something to divide; b.mav is opened
        // last.
        for (const char* name : {"a.mav", "b.mav"}) {
            std::ofstream(Path(name)) << "x";
            ASSERT_NE(m_app.OpenDocumentFile(Path(name)), nullptr);
        }
        // Lets the frames be shown and laid out before a test measures them.
        QApplication::processEvents();
    }
    void TearDown() override {
        // As in the menu tests, the manager goes before the window and the actions it refers to.
        m_menus.reset();
        UiTest::TearDown();
    }
    // Gives the frames' geometry in the order of GetChildFrames, so index 0 is the same frame
    // before and after a command.
    std::vector<QRect> Frames() {
        std::vector<QRect> rects;
        for (fw::ChildFrame* child : m_main->GetChildFrames())
            rects.push_back(fw::QtWidget(*child)->geometry());
        return rects;
    }
    std::unique_ptr<fw::MenuManager> m_menus;
};

TEST_F(WindowCommandsTest, TheTwoTilesLayTheFramesOutInRowsOrColumns) {
    ASSERT_EQ(m_main->GetChildFrames().size(), 2u);
    // The area inside the MDI area's frame, which is the space the tiles have to fill.
    const QSize area = fw::QtMdiArea(*m_main)->viewport()->size();
    ASSERT_TRUE(m_actions->Run(fw::ID_WINDOW_TILE_HORZ));
    QApplication::processEvents();
    std::vector<QRect> rows = Frames();
    // Halves are rounded down: with a height of 401 the first row is 200 high and the second
    // starts at 200.
    EXPECT_EQ(rows[0], QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(rows[1].top(), area.height() / 2);
    ASSERT_TRUE(m_actions->Run(fw::ID_WINDOW_TILE_VERT));
    QApplication::processEvents();
    std::vector<QRect> columns = Frames();
    EXPECT_EQ(columns[0], QRect(0, 0, area.width() / 2, area.height()));
    // The second command works on frames that are already tiled, so the result must not depend on
    // where they stood.
    EXPECT_EQ(columns[1].left(), area.width() / 2);
}

TEST_F(WindowCommandsTest, NewWindowOpensAnotherFrameOfTheActiveDocument) {
    fw::Document* doc = m_main->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    // Asks for the state of the command first, since an action's enabled flag is brought up to
    // date by an update and not by itself.
    m_actions->Update(fw::ID_WINDOW_NEW);
    EXPECT_TRUE(m_actions->Action(fw::ID_WINDOW_NEW)->isEnabled());
    ASSERT_TRUE(m_actions->Run(fw::ID_WINDOW_NEW));
    EXPECT_EQ(m_main->GetChildFrames().size(), 3u);
    // The new frame becomes the active one and shows the same document: three frames, but still
    // two documents.
    EXPECT_EQ(m_main->MDIGetActive()->GetActiveDocument(), doc);
}

TEST_F(WindowCommandsTest, AChildFrameHasAStatusBarOfItsOwnUpdatedOnItsRoute) {
    fw::ChildFrame* child = m_main->MDIGetActive();
    ASSERT_NE(child, nullptr);
    // The indicator ids are also string ids, so the texts are set before the panes are made from
    // them.
    fw::SetStrings({{730, "Section:    "}, {738, "HHH:MM:SS"}});
    fw::StatusBar bar;
    ASSERT_TRUE(bar.Create(*child, 0xE802, nullptr, true));
    ASSERT_TRUE(bar.SetIndicators({730, 738}));
    // The child frame finds the bar by the id it was created with.
    EXPECT_EQ(child->GetControlBar(0xE802), &bar);
    EXPECT_NE(m_main->GetMessageBar(), &bar); // prompts stay on the main frame's bar
    EXPECT_EQ(fw::QtFrameWindow(*child)->statusBar(), bar.Widget());
    // A view sends its pane the owner-draw value through the bar's window.
    static_cast<LessonView*>(child->GetActiveView())->AddUpdate(738, 738, [](fw::CmdUI& ui) {
        ui.Enable();
        ui.SetText("0:01:02");
    });
    // The first parameter holds the pane index, here 0, combined with the owner-draw flag; the
    // second is the value the pane keeps.
    child->GetControlBar(0xE802)->SendMessage(fw::SB_SETTEXT, fw::SBT_OWNERDRAW | 0, 1);
    // Idle processing runs the update handlers of the panes, among them the view's handler for
    // 738.
    m_app.OnIdle(0);
    EXPECT_EQ(bar.GetPaneOwnerDraw(0), 1u);
    // Panes are counted in the order of SetIndicators, so 738 is pane 1 and its handler's text
    // replaces "HHH:MM:SS".
    EXPECT_EQ(bar.GetPaneText(1), "0:01:02");
}

TEST_F(WindowCommandsTest, AcceleratorsStillWorkWithAChildFrameActive) {
    // Ctrl+W is bound by the program; the MDI windows must not take the key for themselves.
    m_main->AddCommand(308, 308, [](fw::UINT) { Log().push_back("rewind"); });
    fw::Accelerators keys(*m_actions, {{Qt::Key_W, fw::kAccelCtrl, 308}});
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QWidget* view = fw::QtWidget(*m_main->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The focus has to be inside the child frame, because the MDI windows could claim the key
    // there.
    view->setFocus();
    // Sent to whichever widget really has the focus, as a key press by the user would be; the main
    // window is used when none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Window(), Qt::Key_W,
                    Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(Log(), (std::vector<std::string>{"rewind"}));
    // Ctrl+W is also a usual key for closing a window, so both frames must still be there.
    EXPECT_EQ(m_main->GetChildFrames().size(), 2u);
}

} // namespace
