// The note-mode game on a scripted host: a manual clock, scripted random numbers, a scripted
// section of chord pairs and MIDI messages fed by hand.

#include "training/NoteGame.h"
#include "training/GameEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One message sent to the timer pane. The defaulted comparison lets a test check a whole vector of
// them at once, order included.
struct PaneMessage {
    platform::UINT message;
    std::int32_t code;
    std::uint32_t value;
    bool operator==(const PaneMessage&) const = default;
};

// Found by the test library through the argument's namespace, so a failed comparison prints
// readable messages instead of raw bytes. Anything other than WM_SHIELDSINFO is printed as a bomb
// message.
std::ostream& operator<<(std::ostream& os, const PaneMessage& m) {
    return os << (m.message == WM_SHIELDSINFO ? "shields " : "bomb ") << m.code << " " << m.value;
}

// One step of the scripted section. An empty vector means that the staff has no chord at this
// step; start is the tick reported for both staves.
struct Pair {
    std::vector<int> treble;
    std::vector<int> bass;
    int start = 0;
};

// A record of one DrawChord call. It keeps the number of notes, not the pitches, so tests tell
// chords apart by staff, mode and x.
struct Draw {
    int staff;
    int mode;
    int notes;
    int x;
};

// Stands in for the document, the views, the clock and the timer. Nothing runs by itself: tests
// call OnTimer for each tick, move now by hand, and read what the game asked for from the public
// fields.
class FakeHost : public NoteGameHost {
public:
    // Timer.
    bool StartTimer(unsigned periodMs) override {
        // A failed start leaves the recorded period as it was, so the game sees just the false
        // result, as with a system timer that could not be created. A period of 0 in the field
        // stands for a stopped timer.
        if (failTimer)
            return false;
        timer = periodMs;
        return true;
    }
    void KillTimer() override { timer = 0; }
    void CaptureOn() override { capture = true; }
    void CaptureOff() override { capture = false; }

    void LookUpPane() override {}
    bool HasPane() const override { return true; }
    void PostPane(platform::UINT message, std::int32_t code, std::uint32_t value) override {
        pane.push_back({message, code, value});
    }
    // The stop is recorded in the same vector as the posted messages, so tests can check its place
    // among them.
    void SendPaneStop() override { pane.push_back({WM_BOMBINFO, BOMB_STOP, 0}); }

    std::uint32_t Now() override { return now; }
    int Random() override {
        // An exhausted script yields 1, not 0, because a first candidate draw of 0 makes the game
        // draw again. Tests that script nothing are thus unaffected by that rule.
        if (random.empty())
            return 1;
        const int r = random.front();
        random.pop_front();
        return r;
    }
    void ShowMessage(const char* text, const char* caption) override {
        messages.push_back(std::string(caption) + ": " + text);
    }
    const NoteGameSettings& Settings() const override { return settings; }
    void AddNoteModeTime(std::int32_t seconds) override { addedTime += seconds; }
    void SetCounterPane(int pane, std::int32_t value) override { counterPanes[pane] = value; }

    bool HasDocument() const override { return true; }
    int GetNextTargetChords(CChordItem* treble, CChordItem* bass, int* trebleStart, int* bassStart,
                            int* trebleFound, int* bassFound) override {
        // Counted before the end of the section is checked, so a request that finds nothing counts
        // too. The test of ten targets depends on this.
        ++chordRequests;
        const Pair* p0 = next < section.size() ? &section[next] : nullptr;
        // The document leaves a chord alone when its track has none.
        if (!leavesEmptyStaves || (p0 && !p0->treble.empty()))
            treble->ClearNotes();
        // By default both chords are emptied on each request. With leavesEmptyStaves set, a chord
        // without notes at this step keeps its old content, and the game has to clear it itself.
        if (!leavesEmptyStaves || (p0 && !p0->bass.empty()))
            bass->ClearNotes();
        // At the end of the section both found flags and the count are 0 and the start ticks are
        // left untouched. Further pairs come only after LocateMeasure has rewound the script.
        if (next >= section.size()) {
            *trebleFound = *bassFound = 0;
            return 0;
        }
        const Pair& p = section[next++];
        for (int n : p.treble)
            treble->AddNote(Note(n));
        for (int n : p.bass)
            bass->AddNote(Note(n));
        *trebleStart = *bassStart = p.start;
        *trebleFound = !p.treble.empty();
        *bassFound = !p.bass.empty();
        return static_cast<int>(p.treble.size() + p.bass.size());
    }
    // Any measure rewinds to the first pair, which is enough because the scripted section begins
    // at measure 0.
    void LocateMeasure(int) override { next = 0; }
    int SectionFirstMeasure() const override { return 0; }
    int CurrentStage() const override { return 1; }
    void SetStage(int) override {}
    // A measure here is 480 ticks long, so the fixture's pairs at 0, 480, 960 and so on each fall
    // in a measure of their own.
    int MeasureOfTick(int tick) override { return tick / 480; }
    void GameEvent(std::int32_t event) override { events.push_back(event); }
    void ClearNoteModeHint() override {}

    bool ApplyKeySignature(int) override { return false; }
    void RedrawStavesAndKeys() override {}
    void InvalidateAll() override {}
    void CloseFrame() override { closed = true; }
    void UpdateTitle() override {}
    int TrebleLeft() const override { return 24; }
    int TrebleRight() const override { return 600; }
    int ChooseStemDirection(int, CChordItem& chord) override { return chord.m_stemDirection = 1; }
    // Empty chords are recorded as well, with a note count of 0, and the result says whether there
    // was anything to draw. Tests looking for visible chords must check the count.
    int DrawChord(int staff, CChordItem& chord, int, int x, int mode) override {
        draws.push_back({staff, mode, chord.Count(), x});
        return chord.Count() > 0;
    }
    void RedrawStaffUnder(int, const CChordItem&) override {}

    static ChordNote Note(int pitch) {
        ChordNote n;
        n.pitch = static_cast<std::uint8_t>(pitch);
        n.duration = 120;
        return n;
    }

    NoteGameSettings settings;
    unsigned timer = 0;
    bool failTimer = false;
    bool capture = false;
    bool closed = false;
    // The clock counts in seconds: moving it by 30 during play adds 30 to addedTime at the pause.
    std::uint32_t now = 1000;
    std::deque<int> random;
    std::vector<PaneMessage> pane;
    std::vector<std::string> messages;
    std::vector<std::int32_t> events;
    std::vector<Draw> draws;
    // The game addresses its counters by index. The tests below read index 4 as the number of
    // targets and index 7 as the number missed.
    std::int32_t counterPanes[8] = {};
    std::int32_t addedTime = 0;
    std::vector<Pair> section;
    std::size_t next = 0;
    int chordRequests = 0;
    bool leavesEmptyStaves = false;
};

// Packs a channel message with the status in the low byte, then the note, then the velocity.
// NoteOn(60) is 0x643C90: velocity 100, note 60, status 0x90.
std::uint32_t NoteOn(int note) {
    return 0x90u | (static_cast<std::uint32_t>(note) << 8) | (100u << 16);
}
std::uint32_t NoteOff(int note) {
    return 0x80u | (static_cast<std::uint32_t>(note) << 8);
}

// The members are public because the state table's setup functions work through a plain
// NoteGameTest reference, from which protected members could not be reached inside a derived test.
class NoteGameTest : public ::testing::Test {
public:
    NoteGameTest() {
        // Nine pairs so every candidate is one target: C4-E4 over C3 unless a test changes it.
        for (int i = 0; i < 9; ++i)
            host.section.push_back({{60, 64}, {48}, i * 480});
    }
    void Begin() {
        // The timing comes first, since the reset posts the range and pass steps computed from it.
        // Settings must be changed before this call to take effect. The pane is cleared last so
        // that tests see only the messages of their own steps.
        game.InitTiming();
        game.ResetGame(true);
        host.pane.clear();
    }
    // Start and present the first target: WAITING.
    void StartWaiting() {
        Begin();
        game.OnGameStart();
        game.OnTimer();
        // A fatal assertion in a helper returns from the helper only; the calling test goes on and
        // reports its own failures as well.
        ASSERT_EQ(game.State(), NOTESTATE_WAITING);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            game.OnTimer();
    }
    void Play(const std::vector<int>& notes) {
        for (int n : notes)
            game.OnMidiInput(NoteOn(n));
    }
    void Release(const std::vector<int>& notes) {
        for (int n : notes)
            game.OnMidiInput(NoteOff(n));
    }
    // The target played completely and released, the game back at WAITING with the next one.
    void HitAndAdvance(int ticksBeforeHit) {
        // The number of ticks spent waiting becomes the hit time, so HitAndAdvance(10) scores a
        // hit at 10 steps. The keys must be released before the ticks that follow, or they would
        // still be held when the next target appears.
        Ticks(ticksBeforeHit);
        Play({60, 64, 48});
        Release({60, 64, 48});
        Ticks(3); // COMPLETED -> BETWEEN -> rest -> NEXTTARGET
        game.OnTimer();
    }
    void MissAndAdvance() {
        // Ten ticks play out the explosion and reach MISSED, and three more pass the rest and
        // reach NEXTTARGET. Unlike HitAndAdvance it stops there: the caller needs one more OnTimer
        // to show the next target and have this one judged.
        game.OnBombInfo(BOMB_EXPLODED, 0);
        Ticks(10);
        Ticks(3);
    }

    // The order matters: the host is constructed before the game that is given a reference to it,
    // and destroyed after it.
    FakeHost host;
    NoteGame game{host};
};

// ---- Timing set-up

TEST(NoteGameTiming, PassTimesRangesAndClampedSettings) {
    struct Row {
        int level, custom, ratio;
        unsigned passSteps, range, maxRange;
    };
    // A step is 40 ms, so 1500 ms give 1500 / 40 = 37 whole steps. The range is the pass steps
    // times ratio + 1, here 37 x 3 = 111, and the maximum is the same product for 125 steps, 375.
    // Level 0 selects the custom time: 880 ms give 22 steps and a range of 66. A ratio of 1000000
    // is kept to 10, hence 37 x 11 = 407.
    const Row rows[] = {
        {3, 0, 2, 37, 111, 375},       // the defaults: 1500 ms
        {1, 0, 2, 125, 375, 375},      // 5000 ms
        {10, 0, 1, 7, 14, 250},        // 300 ms
        {0, 880, 2, 22, 66, 375},      // custom
        {0, 30, 2, 0, 0, 375},         // below one step: the bomb explodes at once
        {0, 100000, 2, 250, 750, 375}, // custom kept to 10 s
        {0, -500, 2, 0, 0, 375},       // negative custom time is 0, not a huge unsigned
        {11, 0, 2, 125, 375, 375},     // unknown level counts as level 1
        {-1, 0, 2, 125, 375, 375},      {3, 0, 0, 37, 74, 250}, // ratio kept to 1..10
        {3, 0, 1000000, 37, 407, 1375},
    };
    for (const Row& r : rows) {
        FakeHost host;
        host.settings.NotePassLevel = r.level;
        host.settings.NoteModeCustomPassTime = r.custom;
        host.settings.TimerWindowPassAreaRatio = r.ratio;
        NoteGame game(host);
        game.InitTiming();
        SCOPED_TRACE(testing::Message() << r.level << " " << r.custom << " " << r.ratio);
        EXPECT_EQ(game.PassSteps(), r.passSteps);
        EXPECT_EQ(game.Range(), r.range);
        EXPECT_EQ(game.MaxRange(), r.maxRange);
    }
}

TEST(NoteGameTiming, PackedPaneValuesStaySixteenBit) {
    FakeHost host;
    host.settings.NotePassLevel = 0;
    host.settings.NoteModeCustomPassTime = 2000000000;
    host.settings.TimerWindowPassAreaRatio = 2000000000;
    NoteGame game(host);
    game.InitTiming();
    game.ResetGame(true);
    // The pane gets the range in the high half and the pass steps in the low half of one value.
    // With both settings far too large the time is kept to 10 s, 250 steps, and the ratio to 10,
    // so the range is 250 x 11 = 2750 and both halves still fit.
    const PaneMessage reset{WM_BOMBINFO, BOMB_RESET, (2750u << 16) | 250u};
    ASSERT_GE(host.pane.size(), 2u);
    // The reset is the last message but one, because the game posts the range right after it.
    EXPECT_EQ(host.pane[host.pane.size() - 2], reset);
}

// ---- The state machine

// (state reached, event) -> (state, timer period, messages to the pane).
TEST_F(NoteGameTest, StateTable) {
    enum class Ev { Start, Pause, Tick, Exploded, Complete, Restart };
    struct Row {
        const char* name;
        std::function<void(NoteGameTest&)> setup;
        Ev event;
        NoteGameState state;
        unsigned timer;
        std::vector<PaneMessage> pane;
    };
    // Each setup builds on an earlier one to reach its state, then clears the pane so that a row
    // lists only the messages caused by its event.
    auto idle = [](NoteGameTest& t) { t.Begin(); };
    auto nextTarget = [](NoteGameTest& t) {
        t.Begin();
        t.game.OnGameStart();
        t.host.pane.clear();
    };
    auto waiting = [](NoteGameTest& t) {
        t.StartWaiting();
        t.host.pane.clear();
    };
    auto exploding = [&](NoteGameTest& t) {
        waiting(t);
        t.game.OnBombInfo(BOMB_EXPLODED, 0);
    };
    auto completed = [&](NoteGameTest& t) {
        waiting(t);
        t.Play({60, 64, 48});
        t.host.pane.clear();
    };
    auto missed = [&](NoteGameTest& t) {
        exploding(t);
        t.Ticks(10);
    };
    // Of the two ticks the first leaves COMPLETED for BETWEEN and the second uses up part of the
    // rest, so the tick in the row is the one that ends it.
    auto between = [&](NoteGameTest& t) {
        completed(t);
        t.Release({60, 64, 48});
        t.Ticks(2);
    };
    // The inner function captures its setup by value, since the parameter is gone by the time the
    // row runs it.
    auto pausedIn = [](std::function<void(NoteGameTest&)> before) {
        return [before](NoteGameTest& t) {
            before(t);
            t.game.Pause();
            t.host.pane.clear();
        };
    };
    const PaneMessage pause{WM_BOMBINFO, BOMB_PAUSE, 0};
    const PaneMessage unpause{WM_BOMBINFO, BOMB_UNPAUSE, 0};
    const PaneMessage hit{WM_BOMBINFO, BOMB_HIT, 0};
    const PaneMessage reset{WM_BOMBINFO, BOMB_RESET, (111u << 16) | 37u};
    const PaneMessage setRange{WM_BOMBINFO, BOMB_SETRANGE, (111u << 16) | 37u};
    // Expected timer periods are 40 ms in play and 0 when idle or paused. A game resumed in
    // BETWEEN, MISSED or NEXTTARGET, where no target is waiting to be hit, gets 120 ms instead.
    // The Start event has three effects: it starts an idle game, pauses a running one and resumes
    // a paused one.
    const Row rows[] = {
        {"idle start",
         idle,
         Ev::Start,
         NOTESTATE_NEXTTARGET,
         40,
         {reset, setRange, {WM_SHIELDSINFO, 0, 100}}},
        {"idle pause", idle, Ev::Pause, NOTESTATE_IDLE, 0, {pause}},
        {"present",
         nextTarget,
         Ev::Tick,
         NOTESTATE_WAITING,
         40,
         {{WM_BOMBINFO, BOMB_SETPOS, 24 + 191 + 27}, {WM_BOMBINFO, BOMB_STARTGAME, 111}}},
        {"waiting tick", waiting, Ev::Tick, NOTESTATE_WAITING, 40, {}},
        {"bomb exploded", waiting, Ev::Exploded, NOTESTATE_EXPLODING, 40, {}},
        {"completed", waiting, Ev::Complete, NOTESTATE_COMPLETED, 40, {hit}},
        {"completed in explosion", exploding, Ev::Complete, NOTESTATE_COMPLETED, 40, {hit}},
        {"exploded while exploding", exploding, Ev::Exploded, NOTESTATE_EXPLODING, 40, {}},
        {"exploded after completion", completed, Ev::Exploded, NOTESTATE_COMPLETED, 40, {}},
        {"completed tick", completed, Ev::Tick, NOTESTATE_BETWEEN, 40, {}},
        {"missed tick", missed, Ev::Tick, NOTESTATE_BETWEEN, 40, {}},
        {"between rest over", between, Ev::Tick, NOTESTATE_NEXTTARGET, 40, {}},
        {"pause waiting", waiting, Ev::Start, NOTESTATE_PAUSED, 0, {pause}},
        {"resume waiting", pausedIn(waiting), Ev::Start, NOTESTATE_WAITING, 40, {unpause}},
        {"resume exploding", pausedIn(exploding), Ev::Start, NOTESTATE_EXPLODING, 40, {unpause}},
        {"resume completed", pausedIn(completed), Ev::Start, NOTESTATE_COMPLETED, 40, {unpause}},
        {"resume between", pausedIn(between), Ev::Start, NOTESTATE_BETWEEN, 120, {unpause}},
        {"resume missed", pausedIn(missed), Ev::Start, NOTESTATE_MISSED, 120, {unpause}},
        {"resume next target",
         pausedIn(nextTarget),
         Ev::Start,
         NOTESTATE_NEXTTARGET,
         120,
         {unpause}},
        {"paused tick", pausedIn(waiting), Ev::Tick, NOTESTATE_PAUSED, 0, {}},
        {"paused pause", pausedIn(waiting), Ev::Pause, NOTESTATE_PAUSED, 0, {}},
        {"restart", waiting, Ev::Restart, NOTESTATE_IDLE, 0, {pause, reset, setRange, hit}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row needs an untouched game, while the test itself owns just one fixture. The
        // local type fills in the pure virtual TestBody so that a fixture can be created as an
        // ordinary object.
        struct Local : NoteGameTest {
            void TestBody() override {}
        };
        Local t;
        t.host.section = host.section;
        r.setup(t);
        switch (r.event) {
        case Ev::Start:
            t.game.OnGameStart();
            break;
        case Ev::Pause:
            t.game.Pause();
            break;
        case Ev::Tick:
            t.game.OnTimer();
            break;
        case Ev::Exploded:
            t.game.OnBombInfo(BOMB_EXPLODED, 0);
            break;
        case Ev::Complete:
            t.Play({60, 64, 48});
            break;
        case Ev::Restart:
            t.game.Restart();
            break;
        }
        EXPECT_EQ(t.game.State(), r.state);
        EXPECT_EQ(t.host.timer, r.timer);
        // Checked for every row: the input capture is on exactly while the game is running, so a
        // new state or transition must keep the two in step.
        EXPECT_EQ(t.host.capture, t.game.Running());
        EXPECT_EQ(t.host.pane, r.pane);
    }
}

TEST_F(NoteGameTest, ResumingForgetsTheNotesHeldAtThePause) {
    StartWaiting();
    Play({60, 70});
    ASSERT_EQ(game.Played(0).Count(), 1);
    ASSERT_EQ(game.Wrong(0).Count(), 1);
    game.Pause();
    game.OnGameStart();
    EXPECT_EQ(game.Played(0).Count(), 0);
    EXPECT_EQ(game.Wrong(0).Count(), 0);
    EXPECT_TRUE(game.KeysReleased());
    // Completes the target if the C4 were still remembered, because 60, 64 and 48 together are the
    // whole chord pair. Staying in WAITING shows that the pause really dropped it.
    Play({64, 48}); // the C4 held before the pause does not count
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
}

TEST_F(NoteGameTest, ARedrawBetweenTargetsShowsNoTarget) {
    StartWaiting();
    Play({60, 64, 48});
    Release({60, 64, 48});
    Ticks(3);
    ASSERT_EQ(game.State(), NOTESTATE_NEXTTARGET);
    host.draws.clear();
    game.SetStaffRedrawFlags(); // a paint
    game.RedrawTargets();
    // Chords without notes may still be drawn here, for example as an erase, so only draws with
    // notes in a target mode count as showing the old target.
    for (const Draw& d : host.draws)
        EXPECT_FALSE(d.notes > 0 && (d.mode == kModeTarget || d.mode == kModeComplete))
            << "staff " << d.staff << " mode " << d.mode;
}

TEST_F(NoteGameTest, PausingIdleKeepsItIdle) {
    Begin();
    game.Pause();
    EXPECT_EQ(game.State(), NOTESTATE_IDLE);
    EXPECT_EQ(game.SavedState(), NOTESTATE_IDLE);
}

TEST_F(NoteGameTest, ResumedRestStateTicksAtFortyAgainOnceATargetIsShown) {
    StartWaiting();
    Play({60, 64, 48});
    Release({60, 64, 48});
    Ticks(1); // BETWEEN
    game.Pause();
    game.OnGameStart();
    // The slower period belongs to the resumed rest alone. Presenting the next target has to start
    // the timer again at 40 ms, or the whole game would go on at a third of its speed.
    ASSERT_EQ(host.timer, 120u);
    Ticks(2); // rest over, NEXTTARGET
    ASSERT_EQ(game.State(), NOTESTATE_NEXTTARGET);
    game.OnTimer();
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
    EXPECT_EQ(host.timer, 40u);
}

TEST_F(NoteGameTest, ExplosionFramesThenMissed) {
    StartWaiting();
    host.draws.clear();
    game.OnBombInfo(BOMB_EXPLODED, 0);
    Ticks(10);
    std::vector<int> modes;
    for (const Draw& d : host.draws)
        if (d.staff == 0 && d.mode != kModeTarget && d.x == game.TargetX())
            modes.push_back(d.mode);
    // Frame 1 at once, 2 to 10 on the next nine ticks (each after its erase-and-redraw of the
    // flagged chords, none here), erased on the tenth.
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kModeErase}));
    EXPECT_EQ(game.State(), NOTESTATE_MISSED);
    EXPECT_EQ(game.Missed(), 1);
    EXPECT_EQ(host.counterPanes[7], 1);
    // A miss is recorded with the full range as its hit time, 111 by default, so it weighs on the
    // average like the slowest possible hit.
    EXPECT_EQ(game.LastHitTime(), 111u);
}

TEST_F(NoteGameTest, TimerFailuresShowTheirMessages) {
    Begin();
    host.failTimer = true;
    game.OnGameStart();
    // On a failed start the state has already moved to NEXTTARGET, but the input is not captured.
    // The next OnGameStart therefore counts as a pause and the one after it as a resume.
    EXPECT_EQ(game.State(), NOTESTATE_NEXTTARGET);
    EXPECT_FALSE(host.capture);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Error in ChordView OnGameStart: Couldn't create Windows timer (FrameTimer).");

    host.failTimer = false;
    game.OnGameStart(); // pauses
    game.OnGameStart(); // resumes
    game.OnTimer();
    ASSERT_EQ(game.State(), NOTESTATE_WAITING);
    host.failTimer = true;
    // Here the timer is tried before the state changes: a failure returns -1 and the game stays in
    // WAITING. The last note of a target below behaves the same way, while notes that do not
    // complete it need no timer and return 0.
    EXPECT_EQ(game.OnBombInfo(BOMB_EXPLODED, 0), -1);
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
    EXPECT_EQ(game.OnMidiInput(NoteOn(60)), 0);
    game.OnMidiInput(NoteOn(64));
    EXPECT_EQ(game.OnMidiInput(NoteOn(48)), -1);
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
    EXPECT_EQ(host.messages.back(),
              "Error in ChordView OnMidiInput: Couldn't create Windows timer (Frame Timer).");
}

TEST_F(NoteGameTest, StopClosesWithoutPlayTimePauseAddsIt) {
    StartWaiting();
    host.now += 30;
    game.Pause();
    EXPECT_EQ(host.addedTime, 30);
    game.OnGameStart();
    host.now += 20;
    game.Stop();
    // The 20 seconds between the resume and the stop are dropped; only a pause adds play time.
    EXPECT_EQ(host.addedTime, 30);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(game.State(), NOTESTATE_IDLE);
    EXPECT_EQ(host.pane.back(), (PaneMessage{WM_BOMBINFO, BOMB_STOP, 0}));
}

// ---- Targets, played notes, scoring

TEST_F(NoteGameTest, PointsAndJudgementByHitTime) {
    struct Row {
        int ticks;
        std::vector<int> treble, bass;
        int points;
        bool passed;
    };
    // With the default 37 pass steps a hit at step 37 still passes and one at 38 is late, although
    // both earn 4 points. A hit before the first tick has time 0, is counted as 1, and so earns
    // the same 47 points as a hit after one tick.
    const Row rows[] = {
        {10, {60}, {48}, 18, true}, {37, {60}, {48}, 4, true}, {38, {60}, {48}, 4, false},
        {1, {60}, {}, 47, true},    {0, {60}, {}, 47, true}, // at least 1
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ticks);
        FakeHost h;
        // Nine equal pairs make the random choice of a candidate irrelevant.
        h.section.assign(9, Pair{r.treble, r.bass, 0});
        NoteGame g(h);
        g.InitTiming();
        g.ResetGame(true);
        g.OnGameStart();
        g.OnTimer();
        for (int i = 0; i < r.ticks; ++i)
            g.OnTimer();
        for (int n : r.treble)
            g.OnMidiInput(NoteOn(n));
        for (int n : r.bass)
            g.OnMidiInput(NoteOn(n));
        EXPECT_EQ(g.State(), NOTESTATE_COMPLETED);
        EXPECT_EQ(g.Points(), r.points);
        EXPECT_EQ(g.Passed(), r.passed ? 1 : 0);
        EXPECT_EQ(g.Late(), r.passed ? 0 : 1);
    }
}

TEST_F(NoteGameTest, BothStavesAndNoWrongNoteComplete) {
    StartWaiting();
    Play({60, 64});
    EXPECT_TRUE(game.TargetComplete(0));
    EXPECT_FALSE(game.TargetComplete(1));
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
    Play({50}); // wrong, held
    // Both chords are now complete, yet the held 50 blocks the hit. It is the release of the wrong
    // key, not another note, that completes the target.
    Play({48});
    EXPECT_EQ(game.State(), NOTESTATE_WAITING);
    Release({50});
    EXPECT_EQ(game.State(), NOTESTATE_COMPLETED);
    // One wrong note costs 2 of the 100 shields, and releasing it does not give them back.
    EXPECT_EQ(game.Shields(), 98);
    // Channel and other messages: a note-on on channel 5 counts, a controller does not.
    EXPECT_EQ(game.Played(0).Count(), 2);
    game.OnMidiInput(0xB0u | (60u << 8) | (0u << 16));
    EXPECT_EQ(game.Played(0).Count(), 2);
    game.OnMidiInput(0x95u | (60u << 8)); // note-on with velocity 0 is a release
    EXPECT_EQ(game.Played(0).Count(), 1);
}

TEST_F(NoteGameTest, WrongNotesGoToTheNearerStaffAndCostShields) {
    struct Row {
        std::vector<int> treble, bass;
        int note;
        int staff;
    };
    // A note goes to the staff whose target average is closer. For 60 and 64 the average is 62,
    // against 48 in the bass: 53 is 9 away from one and 5 from the other, so it is a bass note,
    // while 55 is 7 from both and goes to the treble. Averages are not used when the targets
    // overlap or one staff is empty.
    const Row rows[] = {
        {{60, 64}, {48}, 53, 1},     // F3 nearer C3
        {{60, 64}, {48}, 57, 0},     // A3 nearer E4's average
        {{60, 64}, {48}, 55, 0},     // tie: treble
        {{57, 60}, {59}, 40, 0},     // overlapping targets: treble
        {{60, 64}, {48, 60}, 50, 0}, // touching targets overlap: treble, not the nearer bass
        {{60}, {}, 30, 0},           // no bass target: treble
        {{}, {48}, 90, 1},           // no treble target: bass
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        FakeHost h;
        h.section.assign(9, Pair{r.treble, r.bass, 0});
        NoteGame g(h);
        g.InitTiming();
        g.ResetGame(true);
        g.OnGameStart();
        g.OnTimer();
        g.OnMidiInput(NoteOn(r.note));
        EXPECT_EQ(g.Wrong(r.staff).Count(), 1);
        EXPECT_EQ(g.Wrong(1 - r.staff).Count(), 0);
        EXPECT_EQ(g.Shields(), 98);
        EXPECT_EQ(h.pane.back(), (PaneMessage{WM_SHIELDSINFO, 0, 98}));
    }
}

TEST_F(NoteGameTest, ShieldsStopAtZero) {
    StartWaiting();
    // The key is never released, and each repeated note-on costs 2 shields all the same: 100 - 49
    // x 2 = 2.
    for (int i = 0; i < 49; ++i)
        game.OnMidiInput(NoteOn(70));
    EXPECT_EQ(game.Shields(), 2);
    game.OnMidiInput(NoteOn(71));
    EXPECT_EQ(game.Shields(), 0);
    host.pane.clear();
    game.OnMidiInput(NoteOn(72));
    EXPECT_EQ(game.Shields(), 0);
    // Once the shields are at zero a further wrong note posts nothing, as the value has not
    // changed.
    EXPECT_TRUE(host.pane.empty());
}

TEST_F(NoteGameTest, ReleasedKeyUncompletesAndReplayInBetweenScoresAgain) {
    StartWaiting();
    Ticks(10);
    Play({60, 64, 48});
    const int points = game.Points();
    host.draws.clear();
    Release({64});
    EXPECT_FALSE(game.TargetComplete(0));
    // The treble target is drawn black again at once.
    ASSERT_FALSE(host.draws.empty());
    EXPECT_TRUE(std::any_of(host.draws.begin(), host.draws.end(), [&](const Draw& d) {
        return d.staff == 0 && d.x == game.TargetX() && d.mode == kModeTarget;
    }));
    Play({64}); // still COMPLETED: completes without scoring
    EXPECT_EQ(game.Points(), points);
    Release({64});
    Ticks(1); // BETWEEN
    Play({64});
    // A target can be completed a second time during the rest, and this one is scored. The
    // countdown then stands at 1, so the hit time is 111 - 1 = 110, well over the 37 pass steps:
    // it counts as late, next to the pass from the first completion.
    EXPECT_GT(game.Points(), points);
    EXPECT_EQ(game.Passed(), 1);
    EXPECT_EQ(game.Late(), 1); // range - countdown 1
}

TEST_F(NoteGameTest, QueuedNotesWhilePausedOrIdleNeitherCompleteNorStart) {
    StartWaiting();
    game.Pause();
    Play({60, 64, 48});
    EXPECT_EQ(game.State(), NOTESTATE_PAUSED);
    EXPECT_EQ(host.timer, 0u);
    EXPECT_EQ(game.Points(), 0);
    EXPECT_EQ(game.Passed(), 0);
    // Notes arriving during a pause are still sorted into played and wrong, but they neither
    // complete the target nor cost shields.
    EXPECT_EQ(game.Played(0).Count(), 2);
    Play({70});
    EXPECT_EQ(game.Wrong(0).Count(), 1);
    EXPECT_EQ(game.Shields(), 100);

    FakeHost h;
    h.section = host.section;
    NoteGame idle(h);
    idle.InitTiming();
    idle.ResetGame(true);
    idle.OnMidiInput(NoteOn(60));
    EXPECT_EQ(idle.State(), NOTESTATE_IDLE);
    EXPECT_EQ(h.timer, 0u);
}

// A note shows as it arrives, not at the next 40-ms tick, in the states whose tick draws it.
TEST_F(NoteGameTest, PlayedNotesAreDrawnWhenTheyArrive) {
    StartWaiting();
    // Counts the draws at one column in one mode. The column tells target, played and wrong chords
    // apart, since they share the same staves.
    auto drawsAt = [&](int x, int mode) {
        return std::count_if(host.draws.begin(), host.draws.end(),
                             [&](const Draw& d) { return d.x == x && d.mode == mode; });
    };
    host.draws.clear();
    Play({60});
    EXPECT_EQ(drawsAt(game.PlayedX(), kModeComplete), 1);
    host.draws.clear();
    Play({70});
    EXPECT_EQ(drawsAt(game.WrongX(), kModeWrong), 1);
    Release({70});
    host.draws.clear();
    Play({64, 48}); // completes: the target turns green at once, the played chords go
    EXPECT_EQ(game.State(), NOTESTATE_COMPLETED);
    for (int staff = 0; staff < 2; ++staff)
        EXPECT_TRUE(std::any_of(host.draws.begin(), host.draws.end(), [&](const Draw& d) {
            return d.staff == staff && d.x == game.TargetX() && d.mode == kModeComplete;
        }));
    EXPECT_EQ(game.TargetFlag(0), Redraw::None);

    // An explosion keeps its frame over a target redrawn by a note.
    Release({60, 64, 48});
    Ticks(3);
    game.OnTimer(); // the next target, WAITING
    game.OnBombInfo(BOMB_EXPLODED, 0);
    Ticks(2); // frame 3
    host.draws.clear();
    Play({60, 64}); // the treble target completes and is redrawn
    ASSERT_EQ(game.State(), NOTESTATE_EXPLODING);
    ASSERT_FALSE(host.draws.empty());
    // Completing the treble alone leaves the game exploding because the bass is still missing. The
    // redrawn target would cover the explosion, so the current frame, 3, has to be the last thing
    // drawn.
    EXPECT_EQ(host.draws.back().mode, 3);

    // Paused: nothing is drawn until the game draws again.
    game.Pause();
    host.draws.clear();
    Play({50});
    EXPECT_TRUE(host.draws.empty());
}

TEST_F(NoteGameTest, HitDuringExplosionWithSmallRangeIsTheRange) {
    host.settings.NotePassLevel = 0;
    host.settings.NoteModeCustomPassTime = 120; // 3 steps, range 9
    StartWaiting();
    // 120 ms are 3 steps, and with the default ratio of 2 the range is 3 x 3 = 9.
    ASSERT_EQ(game.Range(), 9u);
    game.OnBombInfo(BOMB_EXPLODED, 0); // countdown 10 > range
    Play({60, 64, 48});
    // The explosion runs on a countdown of 10, above the range. Range minus countdown would be 9 -
    // 10, which wraps to a huge number in unsigned arithmetic, so the hit time is held at the
    // range.
    EXPECT_EQ(game.LastHitTime(), 9u);
    EXPECT_EQ(game.Late(), 1);
    EXPECT_EQ(game.Missed(), 0);
    Release({60, 64, 48});
    Ticks(3);
    host.pane.clear();
    game.OnTimer();
    ASSERT_FALSE(host.pane.empty());
    EXPECT_EQ(host.pane[0].code, BOMB_ADDHIT);
    // The low half of the value is the hit time and the high half the average. A wrapped hit time
    // would show up in both.
    EXPECT_EQ(host.pane[0].value & 0xFFFF, 9u);
    EXPECT_LT(host.pane[0].value >> 16, 10u);
}

TEST_F(NoteGameTest, JudgementPostsAverageAndHitOrMissed) {
    StartWaiting();
    HitAndAdvance(10); // judged at the next target
    // Ring: one 10, fourteen 111: (10 + 14 x 111) / 15 = 104.
    auto addHit = [&] {
        // Finds the first hit message, so the pane has to be cleared between two judgements.
        for (const PaneMessage& m : host.pane)
            if (m.code == BOMB_ADDHIT)
                return m.value;
        return 0u;
    };
    EXPECT_EQ(addHit(), (104u << 16) | 10u);
    host.pane.clear();
    MissAndAdvance();
    game.OnTimer();
    // The low half now carries the marker for a miss, while the ring takes the full range, 111.
    // That replaces an entry of 111, so the average stays at 104.
    EXPECT_EQ(addHit(), (104u << 16) | kHitMissed);
}

TEST(NoteGameRescale, RangeFromAverages) {
    struct Row {
        unsigned average, previous, range, expected;
    };
    // The lower bound is the pass steps times the factor, 37 x 3 = 111, and the upper bound is
    // 375. Results are cut to whole steps after single-precision arithmetic: an average of 100
    // times 1.3f ends just under 130 and gives 129, and 150 divided by 1.2f gives 124, not 125. An
    // average of 300 is held at 375.
    const Row rows[] = {
        {120, 100, 111, 192}, {100, 90, 111, 129},  {80, 75, 111, 111},   {60, 50, 140, 140},
        {300, 200, 111, 375}, {150, 200, 111, 124}, {120, 150, 300, 111}, // 120 / 1.2 falls below
                                                                          // low: low
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.average);
        EXPECT_EQ(RescaledRange(r.average, r.previous, 37, 3.0f, r.range, 375), r.expected);
    }
    EXPECT_EQ(RescaledRange(10, 5, 4, 3.0f, 0, 375), 12u); // 10 x 1.3f lies just below 13
}

TEST_F(NoteGameTest, MissedTargetIsShownAgainUpToTheRepeatCount) {
    for (int repeat : {3, 1, 0, -2}) {
        SCOPED_TRACE(repeat);
        FakeHost h;
        // Each candidate has its own pitch, 60 plus its index, so the pitch shown tells which
        // candidate was drawn.
        for (int i = 0; i < 9; ++i)
            h.section.push_back({{60 + i}, {}, 0});
        h.settings.MissedTargetRepeatCount = repeat;
        NoteGame g(h);
        g.InitTiming();
        g.ResetGame(true);
        // Candidate and display-form draws; a repeat draws only its form.
        if (repeat == 3)
            h.random.assign({1, 0, 0, 0, 2, 0});
        else
            h.random.assign({1, 0, 2, 0, 3, 0, 4, 0});
        g.OnGameStart();
        g.OnTimer();
        std::vector<int> shown{g.Target(0).m_notes[0].pitch};
        for (int i = 0; i < 3; ++i) {
            g.OnBombInfo(BOMB_EXPLODED, 0);
            // Fourteen ticks: ten for the explosion, three for the rest and one to present the
            // next target.
            for (int t = 0; t < 14; ++t)
                g.OnTimer();
            shown.push_back(g.Target(0).m_notes[0].pitch);
        }
        // The count includes the first showing: with 3 the same target appears three times in all
        // before a new one is drawn. With 1, 0 or a negative count it is shown just once.
        if (repeat == 3)
            EXPECT_EQ(shown, (std::vector<int>{61, 61, 61, 62}));
        else
            EXPECT_EQ(shown, (std::vector<int>{61, 62, 63, 64}));
    }
}

TEST_F(NoteGameTest, CandidateZeroOnlyAfterTwoZeroDraws) {
    host.section.clear();
    for (int i = 0; i < 9; ++i)
        host.section.push_back({{60 + i}, {}, 0});
    Begin();
    // The first 0 is rejected and drawn again, giving candidate 5 with pitch 65; the last number
    // picks the display form. In the second script the repeated 0 is accepted, which leads to
    // candidate 0 and pitch 60.
    host.random.assign({0, 5, 0});
    game.OnGameStart();
    game.OnTimer();
    EXPECT_EQ(game.Target(0).m_notes[0].pitch, 65);
    MissAndAdvance();
    game.Restart();
    host.random.assign({0, 0, 0});
    game.OnGameStart();
    game.OnTimer();
    EXPECT_EQ(game.Target(0).m_notes[0].pitch, 60);
}

TEST_F(NoteGameTest, TenTargetsFromNineCandidatesThenTheNextNine) {
    StartWaiting();
    ASSERT_EQ(host.chordRequests, 9);
    for (int target = 2; target <= 10; ++target)
        HitAndAdvance(1);
    EXPECT_EQ(game.Targets(), 10);
    // No new chords are requested up to and including the tenth target. The eleventh loads the
    // next set: one request meets the end of the section, the game rewinds, and nine more succeed,
    // 9 + 1 + 9 = 19.
    EXPECT_EQ(host.chordRequests, 9);
    HitAndAdvance(1);
    EXPECT_EQ(host.chordRequests, 18 + 1); // the section's end is met and wrapped once
}

TEST_F(NoteGameTest, AOneHandStageAfterATwoHandStageHasEmptyBassTargets) {
    StartWaiting();
    ASSERT_GT(game.Target(1).Count(), 0);
    // From here the host no longer clears a chord it has no notes for. If the game did not empty
    // the bass itself, the C3 of the old stage would remain and the right hand alone could never
    // complete a target.
    host.leavesEmptyStaves = true;
    host.section.assign(9, Pair{{60, 64}, {}, 0});
    game.NewStage(true);
    game.OnGameStart();
    game.OnTimer();
    ASSERT_EQ(game.State(), NOTESTATE_WAITING);
    EXPECT_EQ(game.Target(1).Count(), 0);
    Play({60, 64});
    EXPECT_EQ(game.State(), NOTESTATE_COMPLETED);
}

TEST_F(NoteGameTest, EmptySectionPausesWithMessage) {
    host.section.clear();
    Begin();
    game.OnGameStart();
    game.OnTimer();
    EXPECT_EQ(game.State(), NOTESTATE_PAUSED);
    // The fake joins caption and text with a colon, so the expected string is the caption Error
    // followed by the message.
    EXPECT_EQ(host.messages.back(), "Error: No notes found");
}

// ---- Session end

TEST_F(NoteGameTest, FixedLengthSessionOfTwoStaffTargets) {
    // An even and an odd count, because a target on both staves must count as one and not as two.
    for (int count : {50, 51}) {
        SCOPED_TRACE(count);
        FakeHost h;
        h.section.assign(9, Pair{{60}, {48}, 0});
        h.settings.SessionLengthType = 1;
        h.settings.SessionLengthTargetCount = count;
        NoteGame g(h);
        g.InitTiming();
        g.ResetGame(true);
        g.OnGameStart();
        int shown = 0;
        // The cap of 200 targets ends the loop if the session fails to finish, and the checks
        // below then fail.
        while (h.events.empty() && shown < 200) {
            g.OnTimer();
            // The tick that should present target number count + 1 ends the session instead, so
            // the state is not WAITING and that tick is not counted as shown.
            if (g.State() != NOTESTATE_WAITING)
                break;
            ++shown;
            g.OnMidiInput(NoteOn(60));
            g.OnMidiInput(NoteOn(48));
            g.OnMidiInput(NoteOff(60));
            g.OnMidiInput(NoteOff(48));
            for (int t = 0; t < 3; ++t)
                g.OnTimer();
        }
        EXPECT_EQ(shown, count);
        EXPECT_EQ(h.events, (std::vector<std::int32_t>{GAME_NOTE_SESSION_COMPLETE}));
        EXPECT_EQ(g.State(), NOTESTATE_PAUSED);
        EXPECT_EQ(g.Targets(), count);
        EXPECT_EQ(h.counterPanes[4], count);
        // A flawless session: every target passed, none missed.
        EXPECT_EQ(g.Passed(), count);
        EXPECT_EQ(g.Missed(), 0);
        EXPECT_EQ(h.counterPanes[7], 0);
    }
}

TEST_F(NoteGameTest, PassedAfterSectionPassesAndAStreak) {
    host.settings.SessionLengthSectionTraverseCount = 1;
    StartWaiting();
    int targets = 0;
    // The test does not fix the number of targets needed. It needs a pass through the section and
    // a long enough streak, and quick hits supply both.
    while (host.events.empty() && targets < 200) {
        HitAndAdvance(1);
        ++targets;
    }
    EXPECT_EQ(host.events, (std::vector<std::int32_t>{GAME_NOTE_PASSED}));
    EXPECT_GT(game.Streak(), 7u);
    EXPECT_GE(game.SectionPasses(), 1);
    EXPECT_EQ(game.State(), NOTESTATE_PAUSED);
}

TEST_F(NoteGameTest, AnAverageAtThePassStepsBreaksTheStreak) {
    StartWaiting();
    // Fifteen hits at the pass steps: the average is exactly 37, not below.
    for (int i = 0; i < 15; ++i)
        HitAndAdvance(37);
    // Fifteen hits replace every starting value of 111 in the ring, so just these hits are left in
    // the average. Only an average strictly below the pass steps extends the streak.
    EXPECT_EQ(game.Average(), 37u);
    EXPECT_EQ(game.Streak(), 0u);
    // The sum is 554, and 554 / 15 is cut down to 36, so a single faster hit is enough to bring
    // the average below 37.
    HitAndAdvance(36); // (14 x 37 + 36) / 15 = 36
    EXPECT_EQ(game.Average(), 36u);
    EXPECT_EQ(game.Streak(), 1u);
}

TEST_F(NoteGameTest, ShieldsDepletedEndsTheSession) {
    StartWaiting();
    // Fifty wrong notes at 2 shields each use up all 100. Each is released again, since a wrong
    // key still held would keep the target from completing.
    for (int i = 0; i < 50; ++i) {
        game.OnMidiInput(NoteOn(90));
        game.OnMidiInput(NoteOff(90));
    }
    ASSERT_EQ(game.Shields(), 0);
    // Running out of shields does not stop the game at once. The session ends when the current
    // target has been finished and the next one would be shown.
    HitAndAdvance(1);
    EXPECT_EQ(host.events, (std::vector<std::int32_t>{GAME_SHIELDS_DEPLETED}));
    EXPECT_EQ(game.State(), NOTESTATE_PAUSED);
}

TEST_F(NoteGameTest, PointsSurviveRestartsAndNewStages) {
    StartWaiting();
    Play({60, 64, 48});
    const int points = game.Points();
    ASSERT_GT(points, 0);
    game.Restart();
    game.NewStage(true);
    EXPECT_EQ(game.Points(), points);
    EXPECT_EQ(game.State(), NOTESTATE_IDLE);
    EXPECT_FALSE(host.capture);
    EXPECT_EQ(host.timer, 0u);
    game.OnGameStart();
    EXPECT_EQ(game.Points(), points);
    // A new start resets the number of targets but not the points, which go on accumulating.
    EXPECT_EQ(game.Targets(), 0);
}

} // namespace
