// The timer pane: the bomb's fall, the pass line, the shields gauge and the hit graph as data, and
// the pane drawn into a canvas mid-fall.

#include "ReferenceImage.h"
#include "score/ScoreTestCanvas.h"
#include "support/RecordingMessageHook.h"

#include "training/BombVw.h"
#include "training/NoteGame.h"
#include "training/NoteModeServices.h"

#include <gtest/gtest.h>

namespace {

TEST(BombFallTest, ElevenHundredthsOfAFallAndTheExplosionTick) {
    BombFall fall;
    fall.Start(111);
    int moves = 0;
    int ticks = 0;
    BombFall::Step step = BombFall::Step::None;
    while (step != BombFall::Step::Exploded && ticks < 500) {
        step = fall.Tick(80);
        ++ticks;
        moves += step == BombFall::Step::Moved;
    }
    EXPECT_EQ(ticks, 112);
    EXPECT_EQ(fall.y, 72); // the bottom: height - 8
    EXPECT_LT(moves, 111); // under a pixel per step: some ticks leave it
    EXPECT_EQ(moves, 72);
    EXPECT_EQ(fall.state, BombFall::Stopped);
}

TEST(BombFallTest, RangeZeroExplodesAtTheFirstTickAndPauseHolds) {
    BombFall fall;
    fall.Start(0);
    EXPECT_EQ(fall.Tick(80), BombFall::Step::Exploded);
    fall.Start(10);
    fall.state = BombFall::Paused;
    EXPECT_EQ(fall.Tick(80), BombFall::Step::None);
    EXPECT_EQ(fall.remaining, 10u);
}

TEST(BombGeometryTest, PassLineAndShieldsSplit) {
    EXPECT_EQ(PassLineY(37, 80, 111), 26);
    EXPECT_EQ(PassLineY(37, 80, 0), 0);
    EXPECT_EQ(ShieldsSplit(80, 98), 1);
    EXPECT_EQ(ShieldsSplit(80, 0), 80);
    EXPECT_EQ(ShieldsSplit(80, 100), 0);
}

TEST(HitGraphTest, SevenNewestOldestLeftAndMissedAtTheBottom) {
    HitGraph graph;
    graph.Reset(111);
    for (std::uint32_t v : {10u, 20u, 37u, 40u, 50u, 60u, 70u, kHitMissed})
        graph.Push(v, 37, 111, 80);
    // The first (10) was pushed out; 20 is now the oldest, the miss the newest.
    EXPECT_EQ(graph.Column(0).value, 20u);
    EXPECT_EQ(graph.Column(0).kind, 1);
    EXPECT_EQ(graph.Column(0).y, 72 * 20 / 111);
    EXPECT_EQ(graph.Column(1).kind, 1); // at the pass steps: passed
    EXPECT_EQ(graph.Column(2).kind, 2); // 40 > 37: late
    EXPECT_EQ(graph.Column(6).kind, 3);
    EXPECT_EQ(graph.Column(6).y, 72);

    graph.Rescale(true, 37, 111, 160); // a taller pane
    EXPECT_EQ(graph.Column(0).y, 152 * 20 / 111);
    EXPECT_EQ(graph.Column(6).y, 152);
    graph.Rescale(false, 37, 222, 160);
    EXPECT_EQ(graph.Column(0).y, 152 * 20 / 222);
    EXPECT_EQ(graph.range, 222u);
}

TEST(HitGraphTest, EmptyEntriesAndRangeZero) {
    HitGraph graph;
    graph.Reset(0);
    EXPECT_FALSE(graph.initialised);
    graph.Reset(50);
    graph.Push(kHitEmpty, 10, 50, 80);
    EXPECT_EQ(graph.Column(6).kind, 0);
    EXPECT_EQ(graph.Column(6).y, -1);
}

class TestBombVw : public ZBombVw {
public:
    using ZBombVw::OnTimer;
};

// A pane of 300 x 80 drawn into a canvas: reset to the defaults, four hits, mid-fall.
class BombPaneTest : public ::testing::Test {
protected:
    BombPaneTest() : canvas(300, 80) {
        pane.SetDisplay(true, true);
        pane.SetDrawTarget(canvas.dc.get(), 80);
        pane.OnInitialUpdate();
    }
    void Paint() { pane.OnDraw(*canvas.dc); }

    testing_support::RecordingMessageHook messages;
    score_test::Canvas canvas;
    TestBombVw pane;
};

TEST_F(BombPaneTest, MessagesDriveTheFallAndTheGraph) {
    const std::uint32_t packed = PackBombValue(111, 37);
    pane.OnBombInfo(BOMB_RESET, packed);
    pane.OnBombInfo(BOMB_SETRANGE, packed);
    Paint();
    EXPECT_EQ(pane.PassY(), 26);
    for (std::uint32_t hit : {12u, 30u, 60u, kHitMissed})
        pane.OnBombInfo(BOMB_ADDHIT, PackBombValue(90, hit));
    EXPECT_EQ(pane.Graph().Column(3).kind, 1);
    EXPECT_EQ(pane.Graph().Column(6).kind, 3);

    pane.OnBombInfo(BOMB_SETPOS, 140);
    pane.OnBombInfo(BOMB_STARTGAME, 111); // no window: the timer message, falling all the same
    EXPECT_EQ(pane.Fall().state, BombFall::Falling);
    for (int i = 0; i < 50; ++i)
        pane.OnTimer(2);
    EXPECT_EQ(pane.Fall().y, 50 * 72 / 111);

    // The shields gauge: 150 shows 100, 40 redraws.
    pane.OnShieldsInfo(0, 150);
    EXPECT_EQ(pane.Shields(), 100);
    pane.OnShieldsInfo(0, 40);
    EXPECT_EQ(pane.Shields(), 40);

    training_test::ExpectReferenceImage(*canvas.bitmap, "timer_pane");

    // The bomb's square holds the blue disc; erasing it on a pause restores the background.
    const gdi::COLORREF centre = canvas.At(144, pane.Fall().y + 4);
    EXPECT_EQ(centre, gdi::RGB(0x20, 0x50, 0xD0));
    pane.OnBombInfo(BOMB_PAUSE, 0);
    EXPECT_NE(canvas.At(144, pane.Fall().y + 4), centre);
    pane.OnTimer(2);
    EXPECT_EQ(pane.Fall().state, BombFall::Paused);
}

TEST_F(BombPaneTest, PassLineByExclusiveOrRestoresThePane) {
    Paint();
    score_test::Canvas before(300, 80);
    before.dc->BitBlt(0, 0, 300, 80, canvas.dc.get(), 0, 0, gdi::Rop::SrcCopy);
    pane.OnBombInfo(BOMB_SETRANGE, PackBombValue(111, 37));
    EXPECT_FALSE(canvas.SameAs(before));
    EXPECT_NE(canvas.At(0, 26), before.At(0, 26));
    // The line stops 20 pixels short of the right edge, at the gauge.
    EXPECT_EQ(canvas.At(279, 26), before.At(279, 26));
    pane.OnBombInfo(BOMB_SETRANGE, PackBombValue(111, 0)); // moves the line to y 0
    EXPECT_EQ(canvas.At(0, 26), before.At(0, 26));
}

// The two display settings as the Note Mode options leave them.
class DisplaySettings final : public NoteModeServices {
public:
    DisplaySettings() { InstallNoteModeServices(this); }
    ~DisplaySettings() override { InstallNoteModeServices(nullptr); }
    NoteGameSettings NoteSettings() const override { return settings; }
    void AddNoteModeTime(std::int32_t) override {}
    void OnNoteModeOptions() override {}
    void OnPhraseModeOptions() override {}
    NoteGameSettings settings;
};

TEST(BombPaneSettingsTest, ChangedDisplaySettingsReachAnOpenPane) {
    DisplaySettings services;
    services.settings.TimerWindowShowHitGraph = 1;
    services.settings.TimerWindowShowShieldsBar = 1;
    score_test::Canvas canvas(300, 80);
    TestBombVw pane;
    pane.SetDrawTarget(canvas.dc.get(), 80);
    pane.OnInitialUpdate();
    const std::uint32_t packed = PackBombValue(111, 37);
    pane.OnBombInfo(BOMB_RESET, packed);
    pane.OnBombInfo(BOMB_ADDHIT, PackBombValue(90, kHitMissed));
    pane.OnDraw(*canvas.dc);
    const gdi::COLORREF gauge = canvas.At(290, 40);
    const gdi::COLORREF marker = canvas.At(52, 76); // the miss, newest, at the bottom
    const gdi::COLORREF ground = canvas.At(150, 76);
    ASSERT_NE(gauge, canvas.At(150, 40));
    ASSERT_NE(marker, ground);

    // Both switched off in the options: the next reset (which follows the options) and paint
    // show neither; switched on again, both come back.
    services.settings.TimerWindowShowHitGraph = 0;
    services.settings.TimerWindowShowShieldsBar = 0;
    pane.OnBombInfo(BOMB_RESET, packed);
    pane.OnBombInfo(BOMB_ADDHIT, PackBombValue(90, kHitMissed));
    EXPECT_NE(canvas.At(52, 76), marker) << "before any paint";
    pane.OnDraw(*canvas.dc);
    EXPECT_NE(canvas.At(290, 40), gauge);
    EXPECT_NE(canvas.At(52, 76), marker);
    services.settings.TimerWindowShowHitGraph = 1;
    services.settings.TimerWindowShowShieldsBar = 1;
    pane.OnDraw(*canvas.dc);
    EXPECT_EQ(canvas.At(290, 40), gauge);
}

} // namespace
