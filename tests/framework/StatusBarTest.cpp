// Status bars: pane widths from the string table, the message pane's prompts and idle text,
// owner-drawn panes through the gdi device context, and pane updates by the update handlers.

#include "UiFixture.h"

#include "framework/StatusBar.h"
#include "framework/StringTable.h"

#include <QFontMetrics>
#include <QStatusBar>

namespace {

using namespace uitest;

enum : fw::UINT { kHint = 750, kMidi = 752, kStage = 702, kNoHandler = 703 };

// Draws a red 8 x 8 block and the item value, as the program's bar draws a symbol and a number.
class SymbolBar : public fw::StatusBar {
public:
    std::vector<std::pair<int, std::uint32_t>> drawn;
    void DrawItem(const fw::StatusDrawItem& item) override {
        drawn.emplace_back(item.pane, item.value);
        auto red = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
        const int y = (item.rect.bottom - item.rect.top) / 2 - 4 + 3;
        item.dc.FillRect({item.rect.left + 2, y, item.rect.left + 10, y + 8}, red.get());
        item.dc.SetBkMode(gdi::BkMode::Transparent);
        item.dc.TextOut(item.rect.left + 8 + 4, item.rect.top, std::to_string(item.value));
    }
};

class StatusBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        fw::SetStrings({{kHint, "M Try Note Mode for this Stage"},
                        {kMidi, "MIDI  _  "},
                        {kStage, "Stage:  __/__ "},
                        {kNoHandler, "T_0000"},
                        {fw::ID_INDICATOR_CAPS, "CAP"},
                        {fw::ID_INDICATOR_NUM, "NUM"},
                        {fw::ID_INDICATOR_SCRL, "SCRL"},
                        {fw::AFX_IDS_IDLEMESSAGE, "For Help, press F1"}});
        ASSERT_TRUE(m_bar.Create(*m_main, 59393, m_actions.get(), true));
        ASSERT_TRUE(m_bar.SetIndicators({fw::ID_SEPARATOR, kHint, kMidi, fw::ID_INDICATOR_CAPS,
                                         fw::ID_INDICATOR_NUM, fw::ID_INDICATOR_SCRL}));
        QApplication::processEvents();
    }
    SymbolBar m_bar;
};

TEST_F(StatusBarTest, PanesAreAsWideAsTheirTextsAndTheMessagePaneStretches) {
    const QFontMetrics metrics(m_bar.Widget()->font());
    for (fw::UINT id : {fw::UINT{kHint}, fw::UINT{kMidi}, fw::UINT{fw::ID_INDICATOR_CAPS}}) {
        SCOPED_TRACE(id);
        const int text = metrics.horizontalAdvance(QString::fromStdString(fw::LoadString(id)));
        const int width = m_bar.GetItemRect(m_bar.CommandToIndex(id)).Width();
        EXPECT_GE(width, text);
        EXPECT_LE(width, text + 12);
    }
    const int message = m_bar.GetItemRect(0).Width();
    Window()->resize(800, 400);
    QApplication::processEvents();
    EXPECT_GT(m_bar.GetItemRect(0).Width(), message);
    EXPECT_EQ(m_bar.GetPaneText(0), "For Help, press F1");
    m_bar.SetMessageText("Open a Lesson File");
    m_bar.SetIdleText();
    EXPECT_EQ(m_bar.GetPaneText(0), "For Help, press F1");
}

TEST_F(StatusBarTest, AnOwnerDrawnPaneIsDrawnWithItsValueUntilItGetsAText) {
    // As the views do: SB_SETTEXT with the owner-draw flag and the pane index.
    m_bar.SendMessage(fw::SB_SETTEXT, fw::SBT_OWNERDRAW | 2, 4);
    QApplication::processEvents();
    const QImage image = m_bar.Grab();
    image.save(QString::fromStdString(ImagePath("statusbar.png")));
    const gdi::Rect pane = m_bar.GetItemRect(2);
    ASSERT_FALSE(m_bar.drawn.empty());
    EXPECT_EQ(m_bar.drawn.back(), (std::pair<int, std::uint32_t>{2, 4}));
    const int y = pane.Height() / 2 - 4 + 3 + 4;
    EXPECT_EQ(QColor(image.pixel(pane.left + 5, y)), QColor(255, 0, 0));
    // The text right of the block: some dark pixels.
    int dark = 0;
    for (int x = pane.left + 12; x < pane.right; ++x)
        for (int yy = pane.top; yy < pane.bottom; ++yy)
            dark += qGray(image.pixel(x, yy)) < 100;
    EXPECT_GT(dark, 3);
    // The other panes are not owner-drawn.
    EXPECT_FALSE(m_bar.GetPaneOwnerDraw(1));

    const char* empty = "";
    m_bar.SendMessage(fw::SB_SETTEXT, 2, reinterpret_cast<fw::LPARAM>(empty));
    EXPECT_FALSE(m_bar.GetPaneOwnerDraw(2));
    QApplication::processEvents();
    EXPECT_NE(QColor(m_bar.Grab().pixel(pane.left + 5, y)), QColor(255, 0, 0));
}

TEST_F(StatusBarTest, UpdateHandlersSetThePanesAndAPaneWithoutOneShowsEmpty) {
    m_main->AddUpdate(kHint, kHint, [](fw::CmdUI& ui) {
        ui.Enable();
        ui.SetText("Hint");
    });
    m_main->AddUpdate(kMidi, kMidi, [](fw::CmdUI&) {}); // decides nothing
    m_bar.SetPaneOwnerDraw(2, 2);
    m_bar.SetPaneText(3, "stale");
    m_app.OnIdle(0);
    EXPECT_EQ(m_bar.GetPaneText(1), "Hint");
    EXPECT_EQ(m_bar.GetPaneOwnerDraw(2), 2u); // the empty handler keeps the owner drawing
    // The lock keys: offscreen the desktop tells nothing, so they stay empty.
    EXPECT_FALSE(fw::LockKeyState(fw::ID_INDICATOR_CAPS));
    QApplication::processEvents();
    const QImage image = m_bar.Grab();
    const gdi::Rect caps = m_bar.GetItemRect(3);
    int dark = 0;
    for (int x = caps.left; x < caps.right; ++x)
        for (int y = caps.top; y < caps.bottom; ++y)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_EQ(dark, 0);
}

TEST_F(StatusBarTest, TheBarsCommandHidesAndShowsIt) {
    EXPECT_TRUE(m_actions->Run(59393));
    EXPECT_FALSE(m_bar.IsBarShown());
    m_actions->Update(59393);
    EXPECT_FALSE(m_actions->Action(59393)->isChecked());
    m_actions->Run(59393);
    EXPECT_TRUE(m_bar.IsBarShown());
}

} // namespace
