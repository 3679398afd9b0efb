// The metronome on the manual clock: beats of the metre track, MIDI and wave clicks, count-in.

#include "SeqTestSupport.h"

#include "lesson/MidiEventBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>

using namespace seq_test;

namespace {

// The target given to SeqRegisterMetronomeWnd. Beat posts arrive only after that registration:
// MidiClicksWithAccentAndNoteOffs leaves it out and expects no WM_METRONOMEBEAT at all, while its
// clicks still sound.
const platform::HWND kMetronomeWindow = FakeWindow(0x201);

// One WM_METRONOMEBEAT: index is its wParam, counted from 0 within the bar, and counter is its
// lParam, negative during a count-in and 0 once the song plays. ms is the manual clock's time at
// the end of the period that posted it.
struct BeatPost {
    std::uint64_t ms;
    std::uint32_t tick;
    int index;
    long counter;
};

// Steps the clock while playing and keeps the beat posts with the time and song position of
// the tick that posted them, and the MIDI sent with its tick.
struct BeatLog {
    std::vector<BeatPost> beats;
    std::vector<Sent> sent;

    // maxTicks counts timer periods, not song ticks, and bounds the loop if the expected beats
    // never come. stopAfterBeats is compared with the whole log, so a second call continues the
    // first: after three logged beats, a limit of 8 waits for five more. The limit is tested
    // between periods, and the loop also ends as soon as SEQ_PLAYING is cleared.
    void Go(Harness& h, int maxTicks, std::size_t stopAfterBeats = SIZE_MAX) {
        // Posts() returns the full history, so posts made before this call are skipped by index.
        // This lets a fresh log be used on a harness that has already recorded.
        std::size_t seen = h.poster.Posts().size();
        for (int i = 0;
             i < maxTicks && (h.Seq().SeqGetState() & SEQ_PLAYING) && beats.size() < stopAfterBeats;
             ++i) {
            // Read before the clock moves, because the period's callback advances the song
            // position. Read afterwards, the beat at tick 0 would be logged under a later tick.
            const std::uint32_t tick = h.Seq().SeqGetTime();
            const std::uint64_t ms = h.timer.NowMs() + h.Seq().TimerPeriod();
            h.timer.Advance(h.Seq().TimerPeriod());
            const std::vector<Posted> posts = h.poster.Posts();
            for (; seen < posts.size(); ++seen)
                if (posts[seen].message == WM_METRONOMEBEAT)
                    beats.push_back({ms, tick, static_cast<int>(posts[seen].wParam),
                                     static_cast<long>(posts[seen].lParam)});
            // TakeSent also empties the harness's list, so each message is logged once, under the
            // tick of the period that sent it.
            for (const auto& [out, message] : h.TakeSent())
                sent.push_back({tick, out, message});
        }
    }
};

// Ports and channels count from 1 here: Port 1 is output 0, and channel 10 gives the low status
// nibble 9 by which the tests pick out clicks. The value-initialised struct leaves the wave clicks
// and the count-in off until a test sets them.
MetronomeSettings Clicks() {
    MetronomeSettings m{};
    m.MidiPlaybackOn = 1;
    m.MidiRecordOn = 1;
    m.Port = 1;
    m.AccentPitch = 42;
    m.NormalPitch = 37;
    m.AccentChan = 10;
    m.NormalChan = 10;
    m.AccentDur = 5;
    m.NormalDur = 5;
    m.AccentVel = 120;
    m.NormalVel = 60;
    return m;
}

// A metre track and one long note, so that playback runs long enough to hear the beats.
struct MetreList {
    ListBuilder builder;
    TrackHeader* metre;
    TrackHeader* notes;
    // The notes use status 0x90, whose channel nibble 0 keeps them apart from the clicks on nibble
    // 9. The second note at tick 3000 keeps the song going beyond the first one's 2000 ticks. With
    // the default 120 ticks per quarter, a 4/4 beat is 120 ticks and a 6/8 beat 60.
    explicit MetreList(std::vector<TrackEvent> signatures, std::int32_t ticksPerQuarter = 120) {
        builder.List()->ticksPerQuarter = ticksPerQuarter;
        notes = builder.Track(0, TrackKind::Notes, 1);
        ListBuilder::Midi(notes, 0, 0x90, 60, 1, 2000);
        ListBuilder::Midi(notes, 3000, 0x90, 60, 1, 10);
        metre = builder.Track(MetreTrack, TrackKind::Metre);
        for (TrackEvent& e : signatures)
            TrackInsertEvent(metre, &e);
    }
};

// Keeps only the tick and index, so that a whole run can be compared with a literal list. Times
// and counters are checked separately by the tests that need them.
std::vector<std::pair<std::uint32_t, int>> Beats(const BeatLog& run) {
    std::vector<std::pair<std::uint32_t, int>> out;
    for (const BeatPost& b : run.beats)
        out.emplace_back(b.tick, b.index);
    return out;
}

} // namespace

// Calls the beat arithmetic directly, with no sequencer or clock. The beat returned lies strictly
// after the given tick: from 359 in 4/4 it is 360, but from 360 it is already 480.
TEST(SeqMetre, NextBeatArithmetic) {
    struct Case {
        const char* name;
        TrackEvent metre;
        std::int64_t ticksPerQuarter;
        std::uint32_t tick;
        // Empty where the metre yields no beat, which callers must handle as a normal result and
        // not as beat 0.
        std::optional<seq::Beat> beat;
    };
    // A beat lasts four quarters divided by two to the denominator exponent: 6/8 gives 480 / 8 =
    // 60 ticks. The grid is anchored at the signature's own time and also extends backwards: for
    // 3/4 at 480, tick 120 is three beats earlier, a whole bar, hence index 0. For 7/16 at 2 ticks
    // per quarter, 8 / 16 rounds to 0 ticks, so there is no beat to step by.
    const std::vector<Case> cases = {
        {"4/4 from 0", ListBuilder::Metre(0, 4, 2), 120, 0, seq::Beat{120, 1}},
        {"4/4, last beat", ListBuilder::Metre(0, 4, 2), 120, 359, seq::Beat{360, 3}},
        {"4/4, bar line", ListBuilder::Metre(0, 4, 2), 120, 360, seq::Beat{480, 0}},
        {"6/8", ListBuilder::Metre(0, 6, 3), 120, 0, seq::Beat{60, 1}},
        {"6/8, bar line", ListBuilder::Metre(0, 6, 3), 120, 300, seq::Beat{360, 0}},
        {"3/4 counted back before its own time", ListBuilder::Metre(480, 3, 2), 120, 100,
         seq::Beat{120, 0}},
        {"3/4 one beat before its own time", ListBuilder::Metre(480, 3, 2), 120, 479,
         seq::Beat{480, 0}},
        {"0 beats", ListBuilder::Metre(0, 0, 2), 120, 10, std::nullopt},
        {"denominator 2^8", ListBuilder::Metre(0, 4, 8), 120, 10, std::nullopt},
        {"beats shorter than a tick", ListBuilder::Metre(0, 7, 4), 2, 10, std::nullopt},
        {"no ticks per quarter", ListBuilder::Metre(0, 4, 2), 0, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<seq::Beat> beat =
            seq::MetreNextBeat(c.ticksPerQuarter, c.tick, c.metre);
        // Stops the test on a mismatch, so the expected value dereferenced below is known to exist
        // whenever beat has one.
        ASSERT_EQ(beat.has_value(), c.beat.has_value());
        if (beat) {
            EXPECT_EQ(beat->tick, c.beat->tick);
            EXPECT_EQ(beat->index, c.beat->index);
        }
    }
    // Six beats of 60 ticks each.
    EXPECT_EQ(seq::MetreTicksPerBar(120, ListBuilder::Metre(0, 6, 3)), 360);
}

// Plays each metre track from its start tick and compares the first beat posts. Unlike
// MetreNextBeat, which looks strictly ahead, playback also posts a beat lying exactly on the start
// tick: a start at 120 posts 120 first, a start at 130 waits for 240.
TEST(SeqMetronome, BeatsFollowTheMetreTrack) {
    struct Case {
        const char* name;
        std::vector<TrackEvent> metres;
        std::uint32_t start;
        std::vector<std::pair<std::uint32_t, int>> beats; // the first beats: tick, index
    };
    // A new signature restarts the index at its own tick: 3/4 at 480 posts index 0 there and again
    // at 840, three beats of 120 later. Starting at 500 inside 6/8 from 480, the next beat is 540
    // with index 1. Under the signature of 0 beats nothing is posted until the 4/4 at 480 takes
    // over.
    const std::vector<Case> cases = {
        {"4/4",
         {ListBuilder::Metre(0, 4, 2)},
         0,
         {{0, 0}, {120, 1}, {240, 2}, {360, 3}, {480, 0}, {600, 1}}},
        {"3/4", {ListBuilder::Metre(0, 3, 2)}, 0, {{0, 0}, {120, 1}, {240, 2}, {360, 0}}},
        {"6/8",
         {ListBuilder::Metre(0, 6, 3)},
         0,
         {{0, 0}, {60, 1}, {120, 2}, {180, 3}, {240, 4}, {300, 5}, {360, 0}}},
        {"4/4 then 3/4",
         {ListBuilder::Metre(0, 4, 2), ListBuilder::Metre(480, 3, 2)},
         0,
         {{0, 0}, {120, 1}, {240, 2}, {360, 3}, {480, 0}, {600, 1}, {720, 2}, {840, 0}}},
        {"start between beats", {ListBuilder::Metre(0, 4, 2)}, 130, {{240, 2}, {360, 3}, {480, 0}}},
        {"start on a beat", {ListBuilder::Metre(0, 4, 2)}, 120, {{120, 1}, {240, 2}}},
        {"start after the last time signature",
         {ListBuilder::Metre(0, 4, 2), ListBuilder::Metre(480, 6, 3)},
         500,
         {{540, 1}, {600, 2}, {660, 3}}},
        {"a metre without beats, then 4/4",
         {ListBuilder::Metre(0, 0, 2), ListBuilder::Metre(480, 4, 2)},
         0,
         {{480, 0}, {600, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        SetMetronome(h.Seq(), Clicks());
        h.Seq().SeqRegisterMetronomeWnd(kMetronomeWindow, 1);
        MetreList list(c.metres);
        // The same start tick goes to the list's mark, the song position and the play call, so all
        // three agree on where playback begins.
        list.builder.Mark(c.start);
        h.Seq().SeqSetTime(c.start);
        h.Seq().SeqRegisterTrackList(list.builder.List());
        ASSERT_EQ(h.Seq().SeqStartPlay(c.start, 5000), 1);
        BeatLog run;
        // Stopping at the expected number of beats makes the exact comparison possible, since the
        // song itself would go on posting.
        run.Go(h, 2000, c.beats.size());
        EXPECT_EQ(Beats(run), c.beats);
        for (const BeatPost& b : run.beats)
            EXPECT_EQ(b.counter, 0);
        h.Seq().SeqStopPlay();
    }
}

// In 2/4 the accent falls on 0, 240 and 480 and the normal click on 120 and 360. The two are given
// different edge values: an accent pitch above the MIDI range, and a normal click with no length.
// Port 2 must appear as output 1 in every click.
TEST(SeqMetronome, MidiClicksWithAccentAndNoteOffs) {
    Harness h;
    MetronomeSettings m = Clicks();
    m.Port = 2;
    m.AccentPitch = 255;
    m.NormalDur = 0;
    h.Seq().SeqSetMetronome(&m);
    MetreList list({ListBuilder::Metre(0, 2, 2)});
    list.builder.Mark(0);
    h.Seq().SeqRegisterTrackList(list.builder.List());
    ASSERT_EQ(h.Seq().SeqStartPlay(0, 5000), 1);
    BeatLog run;
    // At one tick per period, 481 periods cover ticks 0 to 480 inclusive. The last accent
    // therefore sounds, but its note-off, due at 485, lies outside the run, which is why the
    // expected list ends with an unpaired note-on.
    run.Go(h, 481);
    std::vector<Sent> clicks;
    for (const Sent& s : run.sent)
        if ((s.message & 0x0F) == 9)
            clicks.push_back(s);
    EXPECT_EQ(clicks, (std::vector<Sent>{
                          {0, 1, Msg(0x99, 127, 120)}, // the accent; a pitch of 255 plays 127
                          {5, 1, Msg(0x89, 127, 0)},
                          {120, 1, Msg(0x99, 37, 60)}, // a click of no length: note-off at once
                          {120, 1, Msg(0x89, 37, 0)},
                          {240, 1, Msg(0x99, 127, 120)},
                          {245, 1, Msg(0x89, 127, 0)},
                          {360, 1, Msg(0x99, 37, 60)},
                          {360, 1, Msg(0x89, 37, 0)},
                          {480, 1, Msg(0x99, 127, 120)},
                      }));
    EXPECT_TRUE(h.poster.PostsOf(WM_METRONOMEBEAT).empty()); // no window registered
    h.Seq().SeqStopPlay();

    // Port 0 and 17 select the first output, 16 the sixteenth.
    for (const auto& [port, output] : {std::pair{0, 0u}, {17, 0u}, {16, 15u}}) {
        SCOPED_TRACE(port);
        // Sixteen outputs are needed so that port 16 has a real output, index 15, while port 17
        // lies just past the end and falls back to index 0.
        std::vector<std::string> outs;
        for (int i = 0; i < 16; ++i)
            outs.push_back("Synth " + std::to_string(i));
        Harness one(true, {}, outs);
        MetronomeSettings settings = Clicks();
        settings.Port = static_cast<std::uint8_t>(port);
        one.Seq().SeqSetMetronome(&settings);
        MetreList l({ListBuilder::Metre(0, 4, 2)});
        l.builder.Mark(0);
        one.Seq().SeqRegisterTrackList(l.builder.List());
        ASSERT_EQ(one.Seq().SeqStartPlay(0, 5000), 1);
        // Drops whatever starting playback sent, so that only the first period's output is
        // examined. One period is enough, because the beat at tick 0 clicks in it.
        one.TakeSent();
        one.timer.Advance(one.Seq().TimerPeriod());
        std::vector<std::pair<unsigned, std::uint32_t>> clicks;
        for (const auto& sent : one.TakeSent())
            if ((sent.second & 0x0F) == 9)
                clicks.push_back(sent);
        // front() on an empty vector is undefined, so a missing click has to end the test here.
        ASSERT_FALSE(clicks.empty());
        EXPECT_EQ(clicks.front(), (std::pair<unsigned, std::uint32_t>{output, Msg(0x99, 42, 120)}));
    }
}

// The beat posts and the wave clicks do not depend on the MIDI click flags, which stay 0 here. In
// 3/4, 361 periods reach beats 0, 120, 240 and 360: accent, two normal clicks, then the next bar's
// accent.
TEST(SeqMetronome, WaveClicksAndBeatsWithoutMidi) {
    Harness h;
    MetronomeSettings m{};
    m.WavMetroPlaybackOn = 1;
    m.Port = 1;
    h.Seq().SeqSetMetronome(&m);
    h.Seq().SeqRegisterMetronomeWnd(kMetronomeWindow, 1);
    MetreList list({ListBuilder::Metre(0, 3, 2)});
    list.builder.Mark(0);
    h.Seq().SeqRegisterTrackList(list.builder.List());
    ASSERT_EQ(h.Seq().SeqStartPlay(0, 5000), 1);
    BeatLog run;
    run.Go(h, 361);
    const std::vector<RecordingSound::Played> plays = h.sound.Plays();
    // The four plays are indexed below, so a wrong count must stop the test first.
    ASSERT_EQ(plays.size(), 4u);
    EXPECT_EQ(plays[0].name, "MetrClickAcc.wav");
    EXPECT_EQ(plays[1].name, "MetrClickNorm.wav");
    EXPECT_EQ(plays[2].name, "MetrClickNorm.wav");
    EXPECT_EQ(plays[3].name, "MetrClickAcc.wav");
    for (const auto& p : plays)
        EXPECT_TRUE(p.noStop); // never cuts a click still playing
    EXPECT_EQ(Beats(run).size(), 4u);
    for (const Sent& s : run.sent)
        EXPECT_NE(s.message & 0x0F, 9u) << "no MIDI click";
    // The files beside the library were read on this thread, never on the timer thread.
    const std::vector<std::string> loads = h.sound.Loads();
    // Further loads are allowed; only the first two and their order, accent before normal, are
    // fixed.
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[0], "/opt/mavon/MetrClickAcc.wav");
    EXPECT_EQ(loads[1], "/opt/mavon/MetrClickNorm.wav");
    for (std::thread::id id : h.sound.LoadThreads())
        EXPECT_EQ(id, std::this_thread::get_id());
    h.Seq().SeqStopPlay();
}

// 100 bpm at 120 ticks per quarter: one tick per 5-ms period, a beat every 600 ms.
TEST(SeqCountIn, TwoMeasuresOfThreeFourBeforeTheRecording) {
    Harness h;
    MetronomeSettings m = Clicks();
    // Two bars of 3/4 make six count-in beats, or 720 ticks of the count-in's own clock.
    m.CountIn = 2;
    h.Seq().SeqSetMetronome(&m);
    h.Seq().SeqRegisterMetronomeWnd(kMetronomeWindow, 1);
    MetreList list({ListBuilder::Metre(0, 3, 2)});
    list.builder.Mark(0);
    h.Seq().SeqRegisterTrackList(list.builder.List());
    MidiEventBuffer* buffer = AllocMidiEventBuffer(100);
    ASSERT_EQ(h.Seq().SeqStartRecord(2000, buffer), 1);

    BeatLog run;
    // 300 periods are 1500 ms, enough for the count-in beats at 5, 605 and 1205 ms, with three
    // more still to come.
    run.Go(h, 300);                      // inside the count-in
    EXPECT_EQ(h.Seq().SeqGetTime(), 0u); // the song waits at its start
    // Injected while the song position is held at 0; the first event read from the buffer must
    // carry that position.
    h.midi.Inject(0, Msg(0x90, 60, 90));
    run.Go(h, 1000, 8);
    ASSERT_EQ(run.beats.size(), 8u);
    // The counter starts at minus the number of measures and rises by one per bar, not per beat.
    // It reaches 0 with the song's first beat.
    const std::vector<long> counters = {-2, -2, -2, -1, -1, -1, 0, 0};
    for (std::size_t i = 0; i < run.beats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.beats[i].counter, counters[i]);
        EXPECT_EQ(run.beats[i].index, static_cast<int>(i % 3));
    }
    // The song's first beat comes about one beat after the last count-in beat: at one tick per
    // 5-ms period the count-in ends on its clock's 719th tick (its length less one), and the
    // playback tick clicks the song's start one period later, so the song's downbeat falls two
    // 3/4 bars of 600-ms beats after the count-in's start.
    const std::uint64_t start = run.beats[0].ms - 5; // the first count-in beat: clock 0, 1st tick
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(run.beats[i].ms - start, 5 + 600 * i) << i;
    // 720 ticks of 5 ms. The count-in beats each come 5 ms after their multiple of 600 because the
    // first is posted at the end of the first period; the song's downbeat lands exactly on the
    // multiple.
    EXPECT_EQ(run.beats[6].ms - start, 3600u);
    EXPECT_EQ(run.beats[6].ms - run.beats[5].ms, 595u);
    EXPECT_EQ(run.beats[6].tick, 0u);
    EXPECT_EQ(run.beats[7].tick, 120u);

    // A note played now is stamped with the song position.
    const std::uint32_t now = h.Seq().SeqGetTime();
    h.midi.Inject(0, Msg(0x80, 60, 0));
    // Recording ends before the buffer is read and freed, so no input callback can add to it any
    // more. GetMidiEvent returns 1 for each event taken, in the order played.
    h.Seq().SeqStopRecord();
    MidiEvent event{};
    ASSERT_EQ(GetMidiEvent(buffer, &event), 1);
    EXPECT_EQ(event.ticks, 0u); // played during the count-in: recorded at the start
    EXPECT_EQ(event.deviceId, 0);
    EXPECT_EQ(event.message, Msg(0x90, 60, 90));
    ASSERT_EQ(GetMidiEvent(buffer, &event), 1);
    EXPECT_EQ(event.ticks, now);
    EXPECT_EQ(event.message, Msg(0x80, 60, 0));
    FreeMidiEventBuffer(buffer);
}

// Each case records with a count-in, then plays the same list with the same settings. CountIn is
// still set for the second part, so the missing count-in there comes from playing instead of
// recording.
TEST(SeqCountIn, MeasureCountersAndNoCountInWithoutRecording) {
    struct Case {
        const char* name;
        TrackEvent metre;
        int countIn;
        std::vector<std::pair<int, long>> beats; // index, counter
    };
    const std::vector<Case> cases = {
        {"4/4, two measures",
         ListBuilder::Metre(0, 4, 2),
         2,
         {{0, -2}, {1, -2}, {2, -2}, {3, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}, {0, 0}}},
        {"6/8, one measure",
         ListBuilder::Metre(0, 6, 3),
         1,
         {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {0, 0}, {1, 0}}},
        {"3/4 from the second measure on, two measures",
         ListBuilder::Metre(0, 3, 2),
         2,
         {{0, -2}, {1, -2}, {2, -2}, {0, -1}, {1, -1}, {2, -1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        MetronomeSettings m = Clicks();
        m.CountIn = c.countIn;
        h.Seq().SeqSetMetronome(&m);
        h.Seq().SeqRegisterMetronomeWnd(kMetronomeWindow, 1);
        MetreList list({c.metre});
        // The first metre byte is the number of beats. The 3/4 case starts at 360, the second bar
        // of 3 * 120 ticks, to show that a count-in also begins on index 0 when the song does not
        // start at 0.
        const std::uint32_t start = c.metre.bytes[0] == 3 ? 360 : 0;
        list.builder.Mark(start);
        h.Seq().SeqSetTime(start);
        h.Seq().SeqRegisterTrackList(list.builder.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(10);
        ASSERT_EQ(h.Seq().SeqStartRecord(5000, buffer), 1);
        BeatLog run;
        run.Go(h, 3000, c.beats.size());
        std::vector<std::pair<int, long>> beats;
        for (const BeatPost& b : run.beats)
            beats.emplace_back(b.index, b.counter);
        EXPECT_EQ(beats, c.beats);
        // The run stops at the last expected beat. If that has index 0 it is the song's downbeat
        // at the start tick; the 6/8 case ends one beat later, with index 1 at tick 60.
        EXPECT_EQ(run.beats.back().tick, start + (c.beats.back().first == 0 ? 0u : 60u));
        h.Seq().SeqStopRecord();
        FreeMidiEventBuffer(buffer);

        // Without recording the beats start at once, with no count-in.
        list.builder.Mark(start);
        // Recording has moved the song on, so the position is put back before playing.
        h.Seq().SeqSetTime(start);
        const std::uint64_t now = h.timer.NowMs();
        ASSERT_EQ(h.Seq().SeqStartPlay(start, 5000), 1);
        BeatLog play;
        // The new log skips the recording's posts, so its first entry is the first beat of this
        // playback.
        play.Go(h, 10, 1);
        ASSERT_EQ(play.beats.size(), 1u);
        EXPECT_EQ(play.beats[0].counter, 0);
        EXPECT_EQ(play.beats[0].ms, now + h.Seq().TimerPeriod()); // at the first tick
        h.Seq().SeqStopPlay();
    }
}

TEST(SeqCountIn, EndsSafelyWithoutBeatsAndOnATempoFactorChange) {
    {
        SCOPED_TRACE("a count-in of no length at tick 0");
        Harness h;
        MetronomeSettings m = Clicks();
        m.CountIn = 2;
        h.Seq().SeqSetMetronome(&m);
        // A metre of 0 beats gives a bar of 0 ticks, so even two measures of count-in last no
        // time. The song must then start instead of waiting for an end that never comes.
        MetreList list({ListBuilder::Metre(0, 0, 2)});
        list.builder.Mark(0);
        h.Seq().SeqRegisterTrackList(list.builder.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(10);
        ASSERT_EQ(h.Seq().SeqStartRecord(5000, buffer), 1);
        BeatLog run;
        run.Go(h, 20);
        // Twenty periods would give about 20 ticks; the lower bound of 15 leaves room for the
        // start-up.
        EXPECT_GE(h.Seq().SeqGetTime(), 15u); // the song runs
        EXPECT_TRUE(run.beats.empty());
        h.Seq().SeqStopRecord();
        FreeMidiEventBuffer(buffer);
    }
    {
        SCOPED_TRACE("a tempo factor change inside the count-in");
        Harness h;
        MetronomeSettings m = Clicks();
        m.CountIn = 2;
        h.Seq().SeqSetMetronome(&m);
        h.Seq().SeqRegisterMetronomeWnd(kMetronomeWindow, 1);
        MetreList list({ListBuilder::Metre(0, 4, 2)});
        list.builder.Mark(0);
        h.Seq().SeqRegisterTrackList(list.builder.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(10);
        ASSERT_EQ(h.Seq().SeqStartRecord(5000, buffer), 1);
        BeatLog run;
        // The third count-in beat comes at clock 240, in the 241st period, so 250 periods suffice.
        // Five of the eight count-in beats are still due when the run stops.
        run.Go(h, 250, 3);
        ASSERT_EQ(run.beats.size(), 3u);
        // A tempo factor change ends the count-in at once: the remaining five beats are dropped,
        // and the next post is the song's beat at tick 0.
        h.Seq().SeqSetTempoFactor(50);
        // The limit includes the three beats already logged, so this waits for two beats of the
        // song.
        run.Go(h, 400, 5);
        ASSERT_EQ(run.beats.size(), 5u);
        EXPECT_EQ(run.beats[3].counter, 0); // the song's first beat, found
        EXPECT_EQ(run.beats[3].tick, 0u);
        EXPECT_EQ(run.beats[3].index, 0);
        EXPECT_EQ(run.beats[4].tick, 120u);
        EXPECT_EQ(run.beats[4].index, 1);
        h.Seq().SeqStopRecord();
        FreeMidiEventBuffer(buffer);
    }
}

// A click's note-off follows its note-on by the click's length, also for a count-in click still
// sounding when the count-in ends: the song's clock then starts again at the start tick, behind
// the count-in's clock.
TEST(SeqCountIn, ClickNoteOffsFollowTheirLengthAcrossTheEndOfTheCountIn) {
    struct Case {
        const char* name;
        int countIn;
        // In ticks, and used for both the accent and the normal click.
        std::uint16_t clickLength;
        int periodsBeforeFactorChange; // 0: the count-in runs to its end
    };
    // In the first case the click at clock 240 is about 10 ticks old when the count-in ends, with
    // some 50 of its 60 still to sound. In the second the last count-in click starts at 360 of 480
    // ticks and, being 200 long, reaches 80 ticks into the song. It also outlasts the 120-tick
    // beat, so clicks of one pitch overlap.
    const std::vector<Case> cases = {
        {"a tempo factor change a few ticks after a click", 2, 60, 250},
        {"a click of more than a beat at the last count-in beat", 1, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        MetronomeSettings m = Clicks();
        m.CountIn = c.countIn;
        m.AccentDur = c.clickLength;
        m.NormalDur = c.clickLength;
        h.Seq().SeqSetMetronome(&m);
        MetreList list({ListBuilder::Metre(0, 4, 2)});
        list.builder.Mark(0);
        h.Seq().SeqRegisterTrackList(list.builder.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(10);
        ASSERT_EQ(h.Seq().SeqStartRecord(5000, buffer), 1);

        std::vector<std::pair<std::uint64_t, std::uint32_t>> clicks; // ms, message
        // BeatLog would stamp messages with the song tick, which stands still and then starts over
        // here. Click lengths can only be measured on the manual clock, so this keeps
        // milliseconds.
        auto run = [&](int periods) {
            for (int i = 0; i < periods; ++i) {
                h.timer.Advance(h.Seq().TimerPeriod());
                for (const auto& [out, message] : h.TakeSent())
                    if (out == 0 && (message & 0x0F) == 9)
                        clicks.emplace_back(h.timer.NowMs(), message);
            }
        };
        constexpr int kPeriods = 1200;
        if (c.periodsBeforeFactorChange > 0) {
            run(c.periodsBeforeFactorChange);
            h.Seq().SeqSetTempoFactor(100); // the same rate; ends the count-in
        }
        run(kPeriods - c.periodsBeforeFactorChange);
        const std::uint64_t end = h.timer.NowMs();
        h.Seq().SeqStopRecord();
        FreeMidiEventBuffer(buffer);

        // One tick per 5-ms period throughout.
        const std::uint64_t length = 5u * c.clickLength;
        // A queue per pitch, since a second click can start before the first has ended. All clicks
        // have the same length, so the oldest note-on belongs to the next note-off.
        std::map<std::uint32_t, std::deque<std::uint64_t>> sounding; // note: note-on times
        int ended = 0;
        for (const auto& [ms, message] : clicks) {
            const std::uint32_t note = message >> 8 & 0x7F;
            if ((message & 0xF0) == 0x90) {
                sounding[note].push_back(ms);
                continue;
            }
            // A note-off with no open note-on, such as one sent twice when the count-in ends,
            // fails here.
            ASSERT_FALSE(sounding[note].empty()) << "note-off of " << note << " at " << ms;
            const std::uint64_t on = sounding[note].front();
            sounding[note].pop_front();
            // One timer period of tolerance, as messages go out only on whole periods.
            EXPECT_NEAR(static_cast<double>(ms - on), static_cast<double>(length), 5.0)
                << "click " << note << " on at " << on << " ms";
            ++ended;
        }
        // A click still open at the end is accepted only if its length had not yet run out; an
        // older one means a lost note-off.
        for (const auto& [note, ons] : sounding)
            for (std::uint64_t on : ons)
                EXPECT_GT(on + length, end) << "click " << note << " on at " << on << " ms";
        // The count-in supplies at most four clicks, three before the factor change or one 4/4
        // bar, so eight cannot be reached without song clicks that ended too.
        EXPECT_GE(ended, 8); // count-in and song clicks
    }
}

// Plays single clicks with no song running, so each note-off depends on a timer of its own. The
// output is an index from 0 here, unlike the Port setting.
TEST(SeqMetronome, TestClickSendsItsNoteOffAfterItsLength) {
    Harness h;
    TrackEvent click{};
    click.kind = EventKind::Midi;
    click.bytes[0] = 0x90;
    click.bytes[1] = 64;
    click.bytes[2] = 100;
    click.duration = 12; // 60 ms at 0.2 ticks per ms
    EXPECT_EQ(h.Seq().SeqPlayMetronomeEvent(1, &click, 1, 1, 1), 1);
    EXPECT_EQ(h.TakeSent(),
              (std::vector<std::pair<unsigned, std::uint32_t>>{{1, Msg(0x90, 64, 100)}}));
    ASSERT_EQ(h.sound.Plays().size(), 1u);
    EXPECT_EQ(h.sound.Plays()[0].name, "MetrClickAcc.wav");
    // Tests both sides of the boundary: nothing after 59 ms, the note-off at exactly 60.
    h.timer.Advance(59);
    EXPECT_TRUE(h.TakeSent().empty());
    h.timer.Advance(1);
    EXPECT_EQ(h.TakeSent(),
              (std::vector<std::pair<unsigned, std::uint32_t>>{{1, Msg(0x80, 64, 0)}}));

    // A second click before the first one's note-off sends that note-off first.
    h.Seq().SeqPlayMetronomeEvent(0, &click, 1, 0, 0);
    // The caller's event is changed while the first click still sounds. The note-off must
    // nevertheless name 64, the pitch that was actually started.
    click.bytes[1] = 65;
    h.Seq().SeqPlayMetronomeEvent(0, &click, 1, 0, 0);
    EXPECT_EQ(h.TakeSent(),
              (std::vector<std::pair<unsigned, std::uint32_t>>{
                  {0, Msg(0x90, 64, 100)}, {0, Msg(0x80, 64, 0)}, {0, Msg(0x90, 65, 100)}}));
    // Only the second click's note-off is left; the first one's went out early and must not be
    // repeated.
    h.timer.Advance(60);
    EXPECT_EQ(h.TakeSent(),
              (std::vector<std::pair<unsigned, std::uint32_t>>{{0, Msg(0x80, 65, 0)}}));

    // A click of no length sends its note-on and note-off within the call, without the clock
    // moving.
    click.duration = 0;
    h.Seq().SeqPlayMetronomeEvent(0, &click, 1, 0, 0);
    EXPECT_EQ(h.TakeSent().size(), 2u);
    h.Seq().SeqPlayMetronomeEvent(0, &click, 2, 1, 0); // sendMidi 2: no MIDI
    // Output 16 does not exist, so nothing is sent. Its wave flag is 0, so the last sound is still
    // that of the call before.
    h.Seq().SeqPlayMetronomeEvent(16, &click, 1, 0, 0);
    EXPECT_TRUE(h.TakeSent().empty());
    EXPECT_EQ(h.sound.Plays().back().name, "MetrClickNorm.wav");
    // No note-off timer is left behind, whether the click ran out, was cut short or had no length.
    EXPECT_EQ(h.timer.ActiveTimers(), 0u);
}
