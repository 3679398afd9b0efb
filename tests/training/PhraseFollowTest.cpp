// The phrase view's following of the song on a manual clock: start, count-in beats as MavonSeq
// posts them, measure by measure through lines and pages, the end of the section with scoring,
// listening, the hints and the measure commands.

#include "PhraseFakes.h"

#include "training/ViewHint.h"

#include <gtest/gtest.h>

using namespace phrase_test;

namespace {

class PhraseFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 800 x 750: four lines of three measures; the section 0 to 11 is one page.
        ASSERT_TRUE(follower.OnSize(host.clientWidth, host.clientHeight, 768, false));
        follower.Hint(HINT_REFRESH);
    }
    void Section(int first, int last) {
        host.state.firstMeasure = host.measures.first = first;
        host.state.lastMeasure = host.measures.last = last;
        host.state.sectionEndTick = static_cast<std::int32_t>((last + 1) * kTicksPerMeasure);
        follower.Hint(HINT_REFRESH);
    }
    // The song reaches `measure`; the play timer ticks.
    void Tick(unsigned measure, unsigned offset = 10) {
        host.time = measure * kTicksPerMeasure + offset;
        follower.OnTimer(follower.PlayTimerId());
    }
    PhraseLayout& Layout() { return follower.Layout(); }

    FakeHost host;
    PhraseFollower follower{host};
};

TEST(PhraseTimer, PeriodsAreKeptBetween40And5000Milliseconds) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 40},      {40, 40},     {41, 41},
                                                   {4999, 4999}, {5000, 5000}, {9000, 5000}};
    for (auto [asked, given] : cases)
        EXPECT_EQ(ClampTimerPeriod(asked), given) << asked;
    FakeHost host;
    PhraseFollower follower(host);
    EXPECT_EQ(follower.TimerStart(0, 10), 1u);
    EXPECT_EQ(host.timers.at(1), 40u);
    host.failTimers = true;
    EXPECT_EQ(follower.TimerStart(1, 40), 0u);
    EXPECT_EQ(host.timerErrors, 1);
}

TEST_F(PhraseFollowTest, RecordingFollowsTheSongLineByLineAndScoresAtTheEnd) {
    Section(0, 14); // the page holds 0 to 11, the next page 12 to 14
    host.settings.midiRecordOn = 0;
    host.now = 5000;
    follower.OnStartStop();
    ASSERT_EQ(host.seqState, SEQ_RECORDING | SEQ_PLAYING);
    EXPECT_EQ(host.events, (std::vector<std::int32_t>{GAME_PHRASE_START}));
    EXPECT_EQ(follower.CursorFlags(), kCursorPlaying) << "no count-in click: cursor at once";
    EXPECT_EQ(host.timers.at(follower.PlayTimerId()), 40u);

    Tick(0);
    EXPECT_EQ(host.stores, 0) << "the same measure changes nothing";
    Tick(1);
    EXPECT_EQ(host.stores, 1);
    EXPECT_EQ(Layout().m_currentMeasure, 1);
    EXPECT_EQ(Layout().m_currentLine, 0);
    EXPECT_TRUE(host.bands.empty());

    Tick(3); // into line 1: line 0 shows the next page from now on
    EXPECT_EQ(Layout().m_currentLine, 1);
    ASSERT_EQ(host.bands.size(), 1u);
    EXPECT_EQ(host.bands[0].top, 2 - 3);
    EXPECT_EQ(Layout().Situation(), PageSituation::ReadAheadToEnd);
    EXPECT_EQ(Layout().Shows(0), kShowsNext);

    Tick(10); // a late tick: the view moves one line, then onto the measure's line
    EXPECT_EQ(Layout().m_currentLine, 3);

    Tick(12); // off the last line: the page turns
    EXPECT_EQ(Layout().CurrentIndex(), 1);
    EXPECT_EQ(Layout().m_currentLine, 0);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 12);
    EXPECT_EQ(Layout().Situation(), PageSituation::EndOnCurrentPage);

    Tick(15, 0); // beyond the last measure, inside the end-accuracy window
    EXPECT_EQ(host.scorings, 0);
    EXPECT_EQ(Layout().m_currentMeasure, 12);
    host.now = 5042;
    Tick(15, 40);
    EXPECT_EQ(host.scorings, 1);
    EXPECT_EQ(host.seqState, 0);
    EXPECT_FALSE(host.Timer(follower.PlayTimerId()));
    EXPECT_EQ(host.practice, (std::vector<std::int32_t>{42}));
    EXPECT_EQ(Layout().m_currentMeasure, 0);
    EXPECT_EQ(Layout().CurrentIndex(), 0) << "back at the section start";
    EXPECT_EQ(host.events.back(), GAME_PHRASE_ACCURATE);
    EXPECT_EQ(follower.GetResults().percent, 90);
}

TEST_F(PhraseFollowTest, VerdictFollowsThePassPercentage) {
    struct Case {
        std::int32_t correct, total;
        std::uint32_t pass;
        std::int32_t percent, event;
    };
    const Case cases[] = {{9, 10, 90, 90, GAME_PHRASE_ACCURATE},
                          {8, 9, 90, 88, GAME_PHRASE_INACCURATE},
                          {0, 0, 1, 0, GAME_PHRASE_INACCURATE},
                          {2000000000, 2000000000, 100, 100, GAME_PHRASE_ACCURATE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.correct << " of " << c.total);
        host.correct = c.correct;
        host.total = c.total;
        host.settings.passPercentage = c.pass;
        follower.OnStartStop();
        host.time += 10; // the passage has begun
        follower.OnStartStop();
        EXPECT_EQ(host.events.back(), c.event);
        EXPECT_EQ(follower.GetResults().percent, c.percent);
    }
}

TEST_F(PhraseFollowTest, TheCursorAtStartFollowsTheMetronomeSettings) {
    struct Case {
        std::int32_t midiRecordOn, countIn;
        std::uint16_t cursor;
    };
    // Before the start the cursor marks the coming measure; without a count-in it stays.
    const Case cases[] = {{0, 2, kCursorPlaying}, {1, 2, 0}, {1, 0, kCursorComing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.midiRecordOn << " " << c.countIn);
        host.settings = {c.midiRecordOn, c.countIn, 1, 1, 90};
        follower.Hint(HINT_COUNTIN_LAST);
        follower.OnStartStop();
        EXPECT_EQ(follower.CursorFlags(), c.cursor);
        host.StopSequencer();
    }
}

TEST_F(PhraseFollowTest, CountInBeatsDrawTheBoxAndBringTheCursor) {
    host.settings = {1, 2, 1, 1, 90};
    follower.OnStartStop();
    EXPECT_EQ(follower.CursorFlags(), 0) << "no cursor until the count-in brings it";

    follower.OnMetronomeBeat(0, -2);
    follower.OnMetronomeBeat(1, -2);
    EXPECT_EQ(follower.CursorFlags(), 0);
    follower.OnMetronomeBeat(0, -1); // downbeat of the last count-in measure
    EXPECT_EQ(follower.CursorFlags(), kCursorComing);
    follower.OnMetronomeBeat(3, -1);
    ASSERT_EQ(host.beats.size(), 4u);
    EXPECT_TRUE(host.beats[0].countIn && host.beats[0].active && host.beats[0].beat == 1);
    EXPECT_EQ(host.beats[1].beat, 2);

    host.beats.clear();
    follower.OnMetronomeBeat(0, 0); // the song's first beat
    ASSERT_EQ(host.beats.size(), 2u);
    EXPECT_TRUE(host.beats[0].blank && !host.beats[0].active);
    EXPECT_TRUE(host.beats[1].active && !host.beats[1].countIn && host.beats[1].beat == 1);
    EXPECT_EQ(follower.CursorFlags(), kCursorPlaying);
    EXPECT_EQ(host.timers.at(kBeatBoxTimerId), 80u);

    follower.Hint(HINT_CURSOR_OFF);
    follower.OnMetronomeBeat(0, 0); // not after a count-in: no hint
    EXPECT_EQ(follower.CursorFlags(), 0);

    host.beats.clear();
    follower.OnTimer(kBeatBoxTimerId); // the flash ends: the number stays on gray
    EXPECT_FALSE(host.Timer(kBeatBoxTimerId));
    ASSERT_EQ(host.beats.size(), 1u);
    EXPECT_FALSE(host.beats[0].active);
    EXPECT_EQ(host.beats[0].beat, 1);
}

TEST_F(PhraseFollowTest, AStopDuringTheCountInGivesNoVerdict) {
    Section(4, 8);
    host.settings = {1, 2, 1, 1, 90};
    host.now = 100;
    follower.OnStartStop();
    follower.OnMetronomeBeat(0, -2);
    follower.OnStartStop(); // the song still waits at the section's start
    EXPECT_EQ(host.seqState, 0);
    EXPECT_EQ(host.scorings, 0);
    EXPECT_EQ(host.events, (std::vector<std::int32_t>{GAME_PHRASE_START}));
    EXPECT_FALSE(host.Timer(follower.PlayTimerId()));
    EXPECT_EQ(Layout().m_currentMeasure, 4);
    EXPECT_EQ(follower.CursorFlags(), kCursorPlaying) << "the cursor the count-in hid is back";

    // Once the song has moved on, a stop is judged.
    follower.OnStartStop();
    host.time += 1;
    follower.OnStartStop();
    EXPECT_EQ(host.scorings, 1);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events.back(), GAME_PHRASE_ACCURATE);
}

TEST_F(PhraseFollowTest, StartAfterTheSectionChangedStartsNothing) {
    host.changeSectionAtStart = true;
    follower.OnStartStop();
    EXPECT_EQ(host.seqState, 0);
    EXPECT_EQ(host.metronomeRegistrations, 0);
    EXPECT_EQ(follower.PlayTimerId(), 0u);
}

TEST_F(PhraseFollowTest, ListenRewindsAtTheEndAndStopsPastTheSection) {
    host.time = 12 * kTicksPerMeasure; // at the section's end
    follower.Layout().m_currentMeasure = 11;
    follower.OnListen();
    EXPECT_EQ(host.located.back(), 0);
    EXPECT_EQ(host.seqState, SEQ_PLAYING);
    EXPECT_EQ(host.time, 0u) << "played from the section start";
    Tick(4);
    EXPECT_EQ(Layout().m_currentMeasure, 4);
    EXPECT_EQ(host.stores, 0) << "listening stores nothing";
    Tick(12);
    EXPECT_EQ(host.seqState, 0);
    EXPECT_FALSE(host.Timer(follower.PlayTimerId()));
    EXPECT_EQ(host.scorings, 0);

    follower.OnListen(); // Start/Stop stops a playback as Listen does
    follower.OnStartStop();
    EXPECT_EQ(host.seqState, 0);
    EXPECT_EQ(host.recordToggles, 0);

    // A song that stops by itself ends the play timer at the next tick.
    follower.OnListen();
    ASSERT_TRUE(host.Timer(follower.PlayTimerId()));
    host.seqState = 0;
    Tick(static_cast<unsigned>(Layout().m_currentMeasure));
    EXPECT_FALSE(host.Timer(follower.PlayTimerId()));
}

TEST_F(PhraseFollowTest, TheDocumentsStoppingHintsEndARecording) {
    struct Case {
        std::int32_t hint;
        bool stops;
    };
    const Case cases[] = {{HINT_SECTIONCHOICE, true},   {HINT_PHRASE_SETTINGS, true},
                          {HINT_PHRASE_RESTART, true},  {HINT_STAGE_CHANGED, true},
                          {HINT_SECTION_CHANGED, true}, {HINT_NOTATION_CHANGED, false},
                          {HINT_REFRESH, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        follower.OnStartStop();
        ASSERT_TRUE(host.seqState & SEQ_RECORDING);
        follower.OnUpdateHint(c.hint, &host.state);
        EXPECT_EQ(host.seqState == 0, c.stops);
        EXPECT_EQ(host.Timer(follower.PlayTimerId()), !c.stops);
        if (host.seqState)
            host.StopSequencer();
    }
}

TEST_F(PhraseFollowTest, StoppingHintsEndARecordingEvenInAWindowWithoutLines) {
    follower.OnStartStop();
    ASSERT_TRUE(host.seqState & SEQ_RECORDING);
    follower.OnSize(800, 100, 768, true); // too small for a line
    ASSERT_FALSE(Layout().HasLines());
    host.state.firstMeasure = 5;
    follower.OnUpdateHint(HINT_STAGE_CHANGED, &host.state);
    EXPECT_EQ(host.seqState, 0);
    EXPECT_FALSE(host.Timer(follower.PlayTimerId()));
    EXPECT_EQ(Layout().FirstMeasure(), 0) << "the hint changes nothing else";
    EXPECT_EQ(host.scorings, 0);
}

TEST_F(PhraseFollowTest, MeasureCommandsStepAcrossLinesAndPages) {
    Section(0, 30); // pages 0-11, 12-23, 24-30
    for (int i = 0; i < 12; ++i)
        follower.OnNextMeasure();
    EXPECT_EQ(Layout().m_currentMeasure, 12);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 12);
    EXPECT_EQ(Layout().m_currentLine, 0);
    EXPECT_EQ(host.located.back(), 12);

    follower.OnPreviousMeasure(); // back across the page: page 0 laid out again
    EXPECT_EQ(Layout().m_currentMeasure, 11);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 0);
    EXPECT_EQ(Layout().m_currentLine, 3);
    EXPECT_EQ(Layout().Pages().GetCount(), 3u);

    follower.OnPreviousMeasure(); // within the line
    EXPECT_EQ(Layout().m_currentMeasure, 10);
    follower.OnPreviousMeasure();
    follower.OnPreviousMeasure(); // to line 2
    EXPECT_EQ(Layout().m_currentLine, 2);

    const std::size_t locates = host.located.size();
    follower.OnEndOfSection();
    EXPECT_EQ(Layout().m_currentMeasure, 30);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 24);
    EXPECT_EQ(Layout().m_currentLine, 2);
    EXPECT_EQ(host.located.size(), locates) << "the song position stays";

    follower.OnNextMeasure(); // on the last measure: nothing
    EXPECT_EQ(Layout().m_currentMeasure, 30);

    follower.OnRewind();
    EXPECT_EQ(Layout().m_currentMeasure, 0);
    follower.OnPreviousMeasure(); // on the first measure: only the page list
    EXPECT_EQ(Layout().m_currentMeasure, 0);
}

// End of Section after Rewind, a redraw or a mode's refresh uses the pages it has; what changes
// the measures' widths lays the section out again.
TEST_F(PhraseFollowTest, PageListIsKeptUntilItsInputsChange) {
    Section(0, 30);
    // The lines an End of Section lays out: the whole section's, then the pages it shows.
    auto linesOfEndOfSection = [&] {
        const std::size_t before = host.measures.lineStarts.size();
        follower.OnEndOfSection();
        return host.measures.lineStarts.size() - before;
    };
    const std::size_t withSection = linesOfEndOfSection();
    follower.OnRewind();
    follower.Hint(HINT_NOTATION_CHANGED);
    const std::size_t pagesOnly = linesOfEndOfSection();
    EXPECT_EQ(withSection - pagesOnly, 11u); // the section's 31 measures on 11 lines
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 24);
    follower.OnRewind();
    host.renderer.m_flatBeams = !host.renderer.m_flatBeams; // new score options
    follower.Hint(HINT_REFRESH);
    EXPECT_EQ(linesOfEndOfSection(), withSection);
}

TEST_F(PhraseFollowTest, PageListFollowsANewSection) {
    Section(0, 30);
    follower.OnEndOfSection();
    ASSERT_EQ(Layout().Current().FirstMeasureOfLine(0), 24);
    Section(40, 60); // a new section: the old page starts must not be used
    host.measures.first = 40;
    follower.OnEndOfSection();
    EXPECT_EQ(Layout().m_currentMeasure, 60);
    EXPECT_EQ(Layout().Pages().FirstMeasureOfLine(0), 40);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 52);
    std::size_t line = 99;
    ASSERT_TRUE(Layout().Current().LineOfMeasure(60, &line));
    EXPECT_EQ(static_cast<int>(line), Layout().m_currentLine);
}

TEST_F(PhraseFollowTest, ResizeAfterActivationLaysOutFromTheCurrentMeasure) {
    Section(0, 30);
    for (int i = 0; i < 7; ++i)
        follower.OnNextMeasure();
    ASSERT_TRUE(follower.OnSize(800, 370, 768, true)); // two lines
    EXPECT_EQ(Layout().m_currentMeasure, 7);
    EXPECT_EQ(Layout().Current().FirstMeasureOfLine(0), 7);
    EXPECT_EQ(Layout().m_currentLine, 0);
    EXPECT_EQ(host.initialUpdates, 1) << "only the first resize before activation";
}

TEST_F(PhraseFollowTest, TempoAndPracticeTime) {
    follower.OnTempoChange(0x42F00000);
    EXPECT_EQ(host.tempos, (std::vector<std::uint32_t>{0x42F00000}));
    follower.AddPracticeTime(); // never started
    EXPECT_TRUE(host.practice.empty());
}

} // namespace
