// Toolbars: button states from the update pass, images from strips, embedded controls, the
// spin button's notifications, tooltips, fly-by prompts and the saved bar layout.

#include "UiFixture.h"

#include "framework/ComboBox.h"
#include "framework/Faces.h"
#include "framework/SpinButton.h"
#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"

#include "gdi/Resources.h"
#include "platform/Profile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

using namespace uitest;

// Builds a toolbar on a main window and drives it with idle passes, synthetic mouse, key and hover
// events, and direct calls. Button states come from handlers on the main frame, which the idle
// pass asks through the shared actions. Embedded controls report back to the bar, where a
// recording subclass stores the notifications for comparison. Controls take the place of slots
// already laid out, so the buttons must be set before one is inserted. Sizes and pictures are
// checked after pending Qt events have run.
enum : fw::UINT {
    kOpen = 57601,
    kNote = 40005,
    kPhrase = 40007,
    kStage = 500,
    kStageSpin = 501,
    kResolution = 502,
    kStart = 304,
    kMainBar = 59392,
    kTupletBar = 520,
};

// Records what its embedded controls report.
class RecordingBar : public fw::ToolBar {
public:
    using fw::ToolBar::ToolBar;
    // Code and position of each scroll notification, in order of arrival, so tests can check both
    // the sequence and what was not reported.
    std::vector<std::pair<int, int>> scrolls;
    std::vector<int> combo;
    void OnVScroll(int code, int pos, fw::SpinButton*) override { scrolls.emplace_back(code, pos); }
    void OnComboNotify(fw::UINT, int code, fw::FlatComboBox*) override { combo.push_back(code); }
};

// Fixture with a finished bar: strings and handlers first, then the bar, its slots and its images.
// Tests insert the embedded controls they need themselves, so the stage, spin and resolution slots
// start out without one.
class ToolBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The part before the line break is the prompt for the message pane, the part after it the
        // tooltip.
        fw::SetString(kOpen, "Open a Lesson File\nOpen");
        // This command has no update handler. Its button is enabled because a command handler
        // exists.
        m_main->AddCommand(kOpen, kOpen, [](fw::UINT) { Log().push_back("open"); });
        m_main->AddCommand(kNote, kNote, [](fw::UINT) {});
        m_main->AddCommand(kPhrase, kPhrase, [](fw::UINT) {});
        m_main->AddCommand(kStart, kStart, [](fw::UINT) {});
        m_main->AddUpdate(kNote, kNote, [](fw::CmdUI& ui) {
            ui.Enable();
            ui.SetCheck(1);
        });
        // Check state 2 is indeterminate, as against the plain check of kNote.
        m_main->AddUpdate(kPhrase, kPhrase, [](fw::CmdUI& ui) {
            ui.Enable();
            ui.SetCheck(2);
        });
        m_main->AddUpdate(kStart, kStart, [](fw::CmdUI& ui) { ui.Enable(false); });
        m_bar = std::make_unique<RecordingBar>(*m_actions);
        ASSERT_TRUE(m_bar->Create(*m_main, kMainBar, "Mavon Cantrel Main Toolbar"));
        // A 0 is a separator. It takes a place in the bar but no image number.
        ASSERT_TRUE(m_bar->SetButtons(
            {kOpen, 0, kNote, kPhrase, 0, kStage, 0, kStageSpin, kStart, kResolution}));
        // The bitmaps stay in the fixture, and tests compare the icons on the buttons with the
        // pixels of m_normal.
        m_normal = gdi::LoadBitmap(301);
        m_hot = gdi::LoadBitmap(302);
        ASSERT_TRUE(m_normal && m_hot);
        ASSERT_TRUE(m_bar->SetImages(*m_normal, m_hot.get(), 16, gdi::RGB(192, 192, 192)));
    }
    void TearDown() override {
        // The bar was built on the base fixture's m_actions and m_main, so it has to go before the
        // base class tears down.
        m_bar.reset();
        UiTest::TearDown();
    }
    QToolButton* Button(fw::UINT id) {
        // Gives null when the id's place on the bar is held by something other than a tool button,
        // such as an embedded control.
        return qobject_cast<QToolButton*>(m_bar->Widget()->widgetForAction(m_actions->Action(id)));
    }
    std::unique_ptr<RecordingBar> m_bar;
    std::unique_ptr<gdi::Bitmap> m_normal, m_hot;
};

// Every face the program asks for resolves to its one installed family, whatever else a
// machine has beside it (a second narrow face, real Verdana).
TEST(Faces, EachNameTheProgramAsksForResolvesToItsInstalledFamily) {
    // This test does not use the fixture, so it needs a backend of its own, alive while the fonts
    // are looked up.
    fw::QtBackend backend; // as the program starts
    const std::pair<const char*, const char*> faces[] = {
        {"Arial Narrow", "Liberation Sans Narrow"}, {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},    {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
    };
    for (auto [face, family] : faces) {
        SCOPED_TRACE(face);
        EXPECT_EQ(QFontInfo(fw::FaceFont(face, 15)).family().toStdString(), family)
            << "the install script installs it";
    }
    // QFontInfo describes the font Qt really picked, not the one requested, so a missing family
    // shows up here as its substitute.
    EXPECT_EQ(QFontInfo(fw::NarrowFont(15)).family().toStdString(), "Liberation Sans Narrow");
    EXPECT_EQ(QFontInfo(fw::NarrowFont(15)).pixelSize(), 15);
    // The dialogs' face is the application's font.
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "DejaVu Sans");
}

TEST_F(ToolBarTest, TheIdlePassGivesEachButtonItsState) {
    // Until this pass has run, the update handlers have not been asked and the buttons do not show
    // their states.
    m_app.OnIdle(0);
    EXPECT_TRUE(m_actions->Action(kOpen)->isEnabled());
    EXPECT_TRUE(Button(kNote)->isChecked());
    EXPECT_FALSE(Button(kPhrase)->isChecked()); // indeterminate shows unchecked
    EXPECT_FALSE(Button(kStart)->isEnabled());
    // The click travels from the button through its action to the main frame's handler, which
    // writes the log.
    QTest::mouseClick(Button(kOpen), Qt::LeftButton);
    EXPECT_EQ(Log(), (std::vector<std::string>{"open"}));
}

// The colour in the middle of a button's image as the bar shows it.
QRgb IconCentre(QAction* action, QIcon::Mode mode = QIcon::Normal) {
    // Images are 16 wide and 15 high, so (8, 7) is the middle.
    return action->icon().pixmap(QSize(16, 15), mode).toImage().pixel(8, 7);
}

TEST_F(ToolBarTest, ButtonsTakeTheirImagesByPositionAndChangeThemAtRunTime) {
    // Slots counted without separators: open 0, note 1, phrase 2, stage 3, spin 4, start 5.
    EXPECT_EQ(m_bar->GetButtonImage(kOpen), 0);
    // kStart is at index 8 of the button list with three separators before it, which leaves image
    // 5.
    EXPECT_EQ(m_bar->GetButtonImage(kStart), 5);
    const QImage normal = fw::ToQImage(*m_normal);
    // Image n starts at x = 16n in the strip, so the middle of image 5 is at x = 88 and that of
    // image 20 at x = 328.
    auto stripCentre = [&normal](int image) { return normal.pixel(image * 16 + 8, 7); };
    EXPECT_EQ(IconCentre(m_actions->Action(kStart)), stripCentre(5));
    ASSERT_TRUE(m_bar->SetButtonImage(kStart, 20));
    EXPECT_EQ(IconCentre(m_actions->Action(kStart)), stripCentre(20));
    // Valid numbers are 0 to 24, so 25 is the first one refused.
    EXPECT_FALSE(m_bar->SetButtonImage(kStart, 25)); // the strip has 25 images
    // An id without a button on the bar is refused too.
    EXPECT_FALSE(m_bar->SetButtonImage(4711, 1));
    // The generated disabled look is grey, not the image's colour.
    const QRgb disabled = IconCentre(m_actions->Action(kStart), QIcon::Disabled);
    EXPECT_TRUE(qAlpha(disabled) == 0 || qRed(disabled) == qGreen(disabled));
}

TEST_F(ToolBarTest, AnEmbeddedControlMakesItsSlotExactlyAsWideAsItself) {
    QLabel* stage = m_bar->InsertStatic(kStage, 24);
    fw::SpinButton* spin = m_bar->InsertSpinButton(kStageSpin, 16);
    fw::FlatComboBox* combo = m_bar->InsertComboBox(kResolution, 33, 100);
    ASSERT_TRUE(stage && spin && combo);
    // There is no slot with this id to take the control, so the result is null.
    EXPECT_FALSE(m_bar->InsertStatic(4711, 10));
    stage->setText("3");
    // The bar lays itself out while events are processed. Slot widths read earlier could be out of
    // date.
    QApplication::processEvents();
    EXPECT_EQ(m_bar->GetItemRect(m_bar->CommandToIndex(kStage)).Width(), 24);
    EXPECT_EQ(m_bar->GetItemRect(m_bar->CommandToIndex(kStageSpin)).Width(), 16);
    EXPECT_EQ(m_bar->GetItemRect(m_bar->CommandToIndex(kResolution)).Width(), 33);
    // The control takes the bar's narrow font.
    EXPECT_EQ(stage->font().pixelSize(), 15);
    // The image numbering still counts the slot.
    EXPECT_EQ(m_bar->GetButtonImage(kStart), 5);
}

TEST_F(ToolBarTest, TheSpinStepsByOneClampedAndJumpsByThePageOnARightClick) {
    fw::SpinButton* spin = m_bar->InsertSpinButton(kStageSpin, 16);
    ASSERT_TRUE(spin);
    spin->SetRange(10, 400);
    spin->SetPageStep(10);
    spin->SetPos(399);
    QApplication::processEvents();
    // Two pixels from the top and bottom edges, so the points lie well inside the upper and lower
    // halves.
    const QPoint upper(spin->width() / 2, 2), lower(spin->width() / 2, spin->height() - 2);
    // This click moves 399 to 400 and reports the new position and then the end of scrolling. The
    // next one cannot move and reports just the end.
    QTest::mouseClick(spin, Qt::LeftButton, {}, upper);
    QTest::mouseClick(spin, Qt::LeftButton, {}, upper); // at the limit: no change to report
    EXPECT_EQ(m_bar->scrolls,
              (std::vector<std::pair<int, int>>{
                  {fw::SB_THUMBPOSITION, 400}, {fw::SB_ENDSCROLL, 400}, {fw::SB_ENDSCROLL, 400}}));
    m_bar->scrolls.clear();
    // SetPos reports nothing itself, as the list compared below holds the two jumps alone.
    spin->SetPos(395);
    // A right press jumps at once and sends no SB_ENDSCROLL. 395 + 10 is clamped to 400, and in
    // the second press 15 - 10 is clamped to 10.
    QTest::mousePress(spin, Qt::RightButton, {}, upper);
    spin->SetPos(15);
    QTest::mousePress(spin, Qt::RightButton, {}, lower);
    EXPECT_EQ(m_bar->scrolls, (std::vector<std::pair<int, int>>{{fw::SB_THUMBPOSITION, 400},
                                                                {fw::SB_THUMBPOSITION, 10}}));
}

TEST_F(ToolBarTest, TheComboReportsOnlyTheUsersChoice) {
    fw::FlatComboBox* combo = m_bar->InsertComboBox(kResolution, 33, 100);
    for (const char* name : {"Quarter", "Eighth", "Sixteenth", "32nd"})
        combo->AddString(name);
    // Adding strings selects nothing, and -1 stands for no selection.
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_TRUE(combo->SetCurSel(1));
    // Four items have indexes 0 to 3. A bad index not only fails but also clears the selection
    // made just before.
    EXPECT_FALSE(combo->SetCurSel(4));
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_TRUE(m_bar->combo.empty());
    // Starts the key step from a known item, again without a notification. Down then moves from 1
    // to 2 and is reported once.
    combo->SetCurSel(1);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(m_bar->combo, (std::vector<int>{fw::CBN_SELCHANGE}));
}

TEST_F(ToolBarTest, TheComboDrawsItsItemsInListCoordinatesAndItsFieldInItsOwn) {
    fw::FlatComboBox* combo = m_bar->InsertComboBox(kResolution, 33, 100);
    for (const char* name : {"Quarter", "Eighth", "Sixteenth", "32nd"})
        combo->AddString(name);
    // Index and rectangle of each draw call, kept apart for the rows of the open list and for the
    // closed field.
    std::vector<std::pair<int, gdi::Rect>> items, fields;
    // A fixed row height makes row positions predictable: row n starts at 18n.
    combo->SetMeasureItem([](int) { return 18; });
    combo->SetDrawItem([&](const fw::ComboDrawItem& item) {
        (item.selectionField ? fields : items).emplace_back(item.index, item.rect);
        auto blue = gdi::CreateSolidBrush(gdi::RGB(0, 0, 255));
        item.dc.FillRect(item.rect, blue.get());
    });
    // The closed field draws the selected item, so the last field call must carry index 2.
    combo->SetCurSel(2);
    QApplication::processEvents();
    const QImage field = combo->grab().toImage();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.back().first, 2);
    EXPECT_EQ(fields.back().second.left, 0);
    EXPECT_EQ(fields.back().second.top, 0);
    EXPECT_EQ(QColor(field.pixel(4, field.height() / 2)), QColor(0, 0, 255));
    combo->showPopup();
    QApplication::processEvents();
    // The list has to be grabbed while the popup is open, and its viewport is the origin the item
    // rectangles count from.
    const QImage list = combo->view()->viewport()->grab().toImage();
    combo->hidePopup();
    // y = 18 * 3 + 9 = 63 is the middle of the fourth row, so the last item was painted in its own
    // place.
    EXPECT_EQ(QColor(list.pixel(4, 18 * 3 + 9)), QColor(0, 0, 255));
    // At least four, not exactly four, because a row may be painted more than once.
    ASSERT_GE(items.size(), 4u);
    for (const auto& [index, rect] : items) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rect.top, 18 * index);
        EXPECT_EQ(rect.Height(), 18);
    }
    EXPECT_FALSE(combo->GetDroppedState());
    // The bar heard nothing from SetCurSel either, so drawing and dropping the list stay silent.
    EXPECT_TRUE(m_bar->combo.empty()); // opening and closing chose nothing
}

TEST_F(ToolBarTest, TooltipsCanBeSwitchedOffAndPromptsGoToTheMessagePane) {
    // Set before the pointer leaves the button, when the message pane goes back to this text.
    fw::SetString(fw::AFX_IDS_IDLEMESSAGE, "Ready");
    fw::StatusBar status;
    ASSERT_TRUE(status.Create(*m_main, 59393, m_actions.get()));
    status.SetIndicators({fw::ID_SEPARATOR});
    QToolButton* open = Button(kOpen);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(), "Open");

    QEvent enter(QEvent::Enter);
    // Events are sent straight to the button, so the test does not depend on where the real
    // pointer is.
    QApplication::sendEvent(open, &enter);
    EXPECT_EQ(status.GetPaneText(0), "Open a Lesson File");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(open, &leave);
    EXPECT_EQ(status.GetPaneText(0), "Ready");

    // The same request is sent twice, first with tooltips off and then on, so the switch alone
    // explains the different result.
    QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), open->mapToGlobal(QPoint(4, 4)));
    m_bar->SetToolTips(false);
    QApplication::sendEvent(open, &tip);
    EXPECT_FALSE(QToolTip::isVisible());
    m_bar->SetToolTips(true);
    QApplication::sendEvent(open, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    // The tooltip is shared by the whole application and would otherwise still be showing for the
    // next test.
    QToolTip::hideText();
}

TEST_F(ToolBarTest, TheBarsCommandShowsAndHidesItWithItsCheckMark) {
    // The bar's own id acts as a command with a check mark. The action is updated before its mark
    // is read, here and after hiding.
    m_actions->Update(kMainBar);
    EXPECT_TRUE(m_actions->Action(kMainBar)->isChecked());
    EXPECT_TRUE(m_actions->Run(kMainBar));
    EXPECT_FALSE(m_bar->IsBarShown());
    EXPECT_FALSE(m_bar->IsWindowVisible());
    m_actions->Update(kMainBar);
    EXPECT_FALSE(m_actions->Action(kMainBar)->isChecked());
    m_actions->Run(kMainBar);
    EXPECT_TRUE(m_bar->IsBarShown());
}

TEST_F(ToolBarTest, TheLayoutOfTheBarsIsSavedAndRestored) {
    fw::ToolBar tuplets(*m_actions);
    // The same line break as in the command strings: the window title takes the part before it.
    ASSERT_TRUE(tuplets.Create(*m_main, kTupletBar, "Mavon Cantrel Tuplet Toolbar\nTuplets"));
    EXPECT_EQ(tuplets.Widget()->windowTitle(), "Mavon Cantrel Tuplet Toolbar");
    tuplets.SetButtons({40048, 40049, 40050});
    // Both bars are moved away from their initial state before saving, so a load that did nothing
    // could not pass.
    m_bar->DockAt(fw::ControlBar::Dock::Left);
    tuplets.ShowBar(false);
    QApplication::processEvents();
    const std::string ini = Path("user.ini");
    // The ini path serves twice, as the file to write and as the name its sections start with.
    ASSERT_TRUE(fw::SaveBarState(*m_main, ini, ini));
    char value[16] = {};
    // The tuplet bar was created second, so it is saved as Bar1. The size includes the closing
    // zero, which leaves room for 15 characters.
    platform::GetPrivateProfileString((ini + "-Bar1").c_str(), "BarID", "", value, sizeof value,
                                      ini);
    EXPECT_STREQ(value, "520");

    // Undoes both changes, so the dock and visibility checked below can only come from the file.
    m_bar->DockAt(fw::ControlBar::Dock::Top);
    tuplets.ShowBar(true);
    QApplication::processEvents();
    ASSERT_TRUE(fw::LoadBarState(*m_main, ini, ini));
    QApplication::processEvents();
    EXPECT_EQ(m_bar->GetDock(), fw::ControlBar::Dock::Left);
    EXPECT_FALSE(tuplets.IsBarShown());
    EXPECT_TRUE(m_bar->IsBarShown());
    // The file exists, but it holds no sections under this name.
    EXPECT_FALSE(fw::LoadBarState(*m_main, ini, "another name"));
}

TEST_F(ToolBarTest, LookOfTheMainToolbar) {
    // Replaces the fixture's slots, so the controls are inserted afterwards, into the new ones.
    m_bar->SetButtons(
        {kOpen, 0, kNote, kPhrase, 0, kStage, kStageSpin, 40008, 345, 0, kResolution});
    QLabel* stage = m_bar->InsertStatic(kStage, 24);
    fw::SpinButton* spin = m_bar->InsertSpinButton(kStageSpin, 16);
    fw::FlatComboBox* combo = m_bar->InsertComboBox(kResolution, 33, 100);
    stage->setText("12");
    spin->SetRange(1, 20);
    spin->SetPos(12);
    combo->AddString("Quarter");
    combo->SetCurSel(0);
    m_app.OnIdle(0);
    QApplication::processEvents();
    const QImage image = m_bar->Widget()->grab().toImage();
    EXPECT_GT(image.width(), 100);
    // The picture is kept for looking at. The test itself checks no more than that the bar has a
    // plausible width.
    image.save(QString::fromStdString(ImagePath("toolbar.png")));
}

} // namespace
