// Playback on the manual clock: tempo and period, the timer tick, note-off queues, transport.

#include "SeqTestSupport.h"
#include "support/RecordingMessageHook.h"

#include "lesson/MidiEventBuffer.h"
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace seq_test;

namespace {

// Metronome settings for runs that should send only the notes under test. Every field left out is
// zero, among them MidiRecordOn, which one test sets to bring the click into a recording. The port
// and both channels still hold usable values.
MetronomeSettings Silent() {
    MetronomeSettings m{};
    m.Port = 1;
    m.AccentChan = 10;
    m.NormalChan = 10;
    return m;
}

} // namespace

TEST(SeqTempo, PeriodAndTicksPerPeriodFollowTempoFactorAndResolution) {
    struct Case {
        float bpm;
        float ticksPerQuarter;
        std::uint16_t factor;
        unsigned period;
        float ticksPerPeriod;
    };
    // The rate in ticks per ms is bpm x ticksPerQuarter x factor x 0.01 / 60000. The period is its
    // inverse, truncated and held between 1 and 50 ms, and ticksPerPeriod is rate x period. For 60
    // bpm, 120 ticks and 100 %: 0.12 ticks per ms, 8.33 cut to 8 ms, 8 x 0.12 = 0.96. The two rows
    // with 65535 fall outside that range because a rate of zero or less has no usable inverse.
    const std::vector<Case> cases = {
        {100, 120, 100, 5, 1.0f},   // 0.2 ticks per ms
        {120, 480, 100, 1, 0.96f},  // 0.96 ticks per ms
        {60, 120, 100, 8, 0.96f},   // 1 / 0.12 truncated
        {100, 120, 400, 1, 0.8f},   // the factor's upper bound
        {100, 120, 10, 50, 1.0f},   // and its lower bound
        {5, 120, 100, 50, 1.0f},    // the tempo's lower bound of 10
        {1000, 960, 100, 1, 16.0f}, // raised to the shortest period
        {100, 0, 100, 65535, 0.0f}, // no ticks per quarter: the longest period, no motion
        {100, -120, 100, 65535, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bpm << " bpm, " << c.ticksPerQuarter << " tpq, " << c.factor << "%");
        Harness h(false);
        // Factor and resolution go in first, so the period returned by SeqSetTempo below already
        // reflects all three inputs.
        h.Seq().SeqSetTempoFactor(c.factor);
        h.Seq().SeqSetTicksPerQ(c.ticksPerQuarter);
        EXPECT_EQ(h.Seq().SeqSetTempo(c.bpm), c.period);
        EXPECT_EQ(h.Seq().TimerPeriod(), c.period);
        EXPECT_FLOAT_EQ(h.Seq().TicksPerPeriod(), c.ticksPerPeriod);
    }
}

TEST(SeqTempo, ClampsAndLoadTimeValues) {
    Harness h(false);
    {
        // A second sequencer on the same services, with no setter called on it, shows the values
        // it is constructed with.
        seq::Sequencer fresh(seq::SeqServices{h.timer, h.midi, h.poster, h.sound, ""});
        const TempoSettings start = fresh.Tempo();
        EXPECT_EQ(start.beatsPerMinute, 100.0f);
        EXPECT_EQ(start.factor, 100u);
        EXPECT_EQ(start.ticksPerQuarter, 120.0f);
        EXPECT_FLOAT_EQ(start.ticksPerMs, 0.2f);
        // The starting period is 2 ms, not the 5 ms a setter works out for the same 0.2 ticks per
        // ms. Ticks per period agree with it: 2 x 0.2 = 0.4. Code that relies on one tick per 5 ms
        // has to set the tempo first.
        EXPECT_EQ(fresh.TimerPeriod(), 2u);
        EXPECT_FLOAT_EQ(fresh.TicksPerPeriod(), 0.4f);
        EXPECT_EQ(fresh.SeqGetState(), 0);
        EXPECT_EQ(fresh.SeqGetTime(), 0u);
        MidiDeviceTable table;
        EXPECT_EQ(fresh.SeqGetMidiDevices(&table), 0);
    }

    h.Seq().SeqSetTempo(5);
    EXPECT_EQ(h.Seq().SeqGetTempo(), 10.0f);
    // The tempo is already 10 here, so this holds whether NaN is clamped to the lower bound or
    // leaves the old value in place. What matters is that NaN does not get into the tempo.
    h.Seq().SeqSetTempo(std::nanf(""));
    EXPECT_EQ(h.Seq().SeqGetTempo(), 10.0f);
    // The setter returns the factor it stored after clamping to 10 to 400, not the one passed in.
    EXPECT_EQ(h.Seq().SeqSetTempoFactor(0), 10);
    EXPECT_EQ(h.Seq().SeqGetTempoFactor(), 10);
    EXPECT_EQ(h.Seq().SeqSetTempoFactor(500), 400);
    h.Seq().SeqSetTempo(120);
    h.Seq().SeqSetTempoFactor(50);
    // The factor is a percentage of the set tempo: 120 x 50 / 100 = 60. SeqGetTempo would still
    // give the tempo without the factor.
    EXPECT_EQ(h.Seq().SeqGetFactoredTempo(), 60.0f);
}

TEST(SeqTempo, RegisterUserRefusesANewUserWhileBusy) {
    Harness h(false);
    // The fields are beats per minute, factor, ticks per quarter and ticks per ms. The last is
    // passed as 0 and worked out at registration: 50 x 90 x 240 x 0.01 / 60000 = 0.18.
    TempoSettings record{90.0f, 50, 240.0f, 0.0f};
    EXPECT_EQ(h.Seq().SeqRegisterUser(7, &record, 0), 1);
    EXPECT_EQ(h.Seq().SeqGetTempo(), 90.0f);
    EXPECT_FLOAT_EQ(h.Seq().Tempo().ticksPerMs, 50 * 90.0f * 240 * 0.01f / 60000);

    TempoSettings other{60.0f, 100, 120.0f, 0.0f};
    EXPECT_EQ(h.Seq().SeqRegisterUser(7, &other, 0), 1); // known user, no force: unchanged
    EXPECT_EQ(h.Seq().SeqGetTempo(), 90.0f);
    // A capture bit in the state is enough to count as busy; no playback has to be running.
    h.Seq().SeqModState(SEQ_CAPTURE, 1);
    EXPECT_EQ(h.Seq().SeqRegisterUser(8, &other, 0), 0);
    // With force set, a user who is already known gets the new record applied even in the busy
    // state.
    EXPECT_EQ(h.Seq().SeqRegisterUser(7, &other, 1), 1);
    EXPECT_EQ(h.Seq().SeqGetTempo(), 60.0f);
    // Force does not help a null record: the call reports failure.
    EXPECT_EQ(h.Seq().SeqRegisterUser(7, nullptr, 1), 0);
}

// One list with everything the tick must tell apart.
TEST(SeqPlayback, FixtureListPlaysAsTabled) {
    Harness h;
    SetMetronome(h.Seq(), Silent());
    ListBuilder b;
    // Each note is given as tick, status, two data bytes and length. This track has no channel
    // override, so its messages keep the channel in the status byte.
    TrackHeader* plain = b.Track(0);
    ListBuilder::Midi(plain, 0, 0x90, 60, 100, 10);
    // A text event shares the track with notes but sends nothing, so tick 5 has no entry in the
    // expected list.
    ListBuilder::Text(plain, 5, "fingering 1");
    ListBuilder::Midi(plain, 20, 0x90, 62, 80, 0); // zero length
    // The override counts channels from 1 and replaces the channel of the status byte: override 3
    // turns 0x90 into 0x92 and 0xB0 into 0xB2.
    TrackHeader* overridden = b.Track(1, TrackKind::Notes, 0, 3);
    ListBuilder::Midi(overridden, 0, 0x90, 64, 90, 10); // its note-off ties with the first
    ListBuilder::Midi(overridden, 15, 0xB0, 7, 100);
    TrackHeader* muted = b.Track(2, TrackKind::Notes, 1);
    muted->mute = 1;
    // The muted track gets a program as well, to show that muting holds back the program change
    // along with the notes: neither is in the expected list.
    muted->program = 9;
    muted->programEvent.bytes[1] = 8;
    ListBuilder::Midi(muted, 5, 0x90, 70, 70, 5);
    TrackHeader* drums = b.Track(3, TrackKind::Notes, 1, 10);
    drums->program = 5;
    // The stored program event names channel 1, yet it leaves as 0xC9, because the override of 10
    // applies to it too.
    drums->programEvent.bytes[0] = 0xC0;
    drums->programEvent.bytes[1] = 4;
    ListBuilder::Midi(drums, 12, 0x90, 36, 127, 3);
    b.Mark(0);
    h.Seq().SeqRegisterTrackList(b.List());

    // The end at 1000 lies far past the last event at 20, so the run finishes by running out of
    // events and not by reaching its end.
    ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
    // Each entry is tick, output and message, with outputs counted from 0. The order of the
    // entries is part of the check, since several messages share a tick.
    const std::vector<Sent> expected = {
        {0, 1, Msg(0xC9, 4, 0)},    // the initial program, on the override channel
        {0, 0, Msg(0x90, 60, 100)}, // tick 0
        {0, 0, Msg(0x92, 64, 90)},
        {10, 0, Msg(0x80, 60, 0)}, // equal note-off times leave in the order queued
        {10, 0, Msg(0x82, 64, 0)},
        {12, 1, Msg(0x99, 36, 127)},
        {15, 1, Msg(0x89, 36, 0)}, // the note-off pass runs before the tracks
        {15, 0, Msg(0xB2, 7, 100)},
        {20, 0, Msg(0x90, 62, 80)}, // zero length: its note-off in the same tick
        {20, 0, Msg(0x80, 62, 0)},
    };
    EXPECT_EQ(Play(h), expected);
    EXPECT_FALSE(h.Seq().SeqGetState() & SEQ_PLAYING);
    EXPECT_EQ(h.Seq().SeqGetTime(), 20u); // natural end: the clock stays
    EXPECT_EQ(muted->done, 1);            // the muted track was walked all the same
    EXPECT_EQ(muted->playCursor, 0u);
    EXPECT_EQ(h.timer.ActiveTimers(), 0u);
}

TEST(SeqPlayback, EndConditions) {
    // Twelve notes, 40 to 51, start every 10 ticks from 0 to 110 and last 30 ticks each. Up to
    // three overlap, so a stop in the middle finds several note-offs queued.
    auto setUp = [](Harness& h, ListBuilder& b) {
        SetMetronome(h.Seq(), Silent());
        TrackHeader* t = b.Track(0);
        for (std::uint32_t tick = 0; tick <= 110; tick += 10)
            ListBuilder::Midi(t, tick, 0x90, static_cast<std::uint8_t>(40 + tick / 10), 64, 30);
        h.Seq().SeqRegisterTrackList(b.List());
    };
    {
        SCOPED_TRACE("an end at the start stops at the first tick");
        Harness h;
        ListBuilder b;
        setUp(h, b);
        b.Mark(100);
        // The clock, the mark and the start argument all name tick 100, so the first tick handles
        // the note placed there: 40 + 100 / 10 = 50.
        h.Seq().SeqSetTime(100);
        ASSERT_EQ(h.Seq().SeqStartPlay(100, 100), 1);
        const std::vector<Sent> sent = Play(h);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], (Sent{100, 0, Msg(0x90, 50, 64)}));
        EXPECT_EQ(sent[1], (Sent{100, 0, Msg(0x80, 50, 0)})); // flushed by the stop
    }
    {
        SCOPED_TRACE("the play end stops and flushes every queued note-off");
        Harness h;
        ListBuilder b;
        setUp(h, b);
        b.Mark(0);
        ASSERT_EQ(h.Seq().SeqStartPlay(0, 25), 1);
        const std::vector<Sent> sent = Play(h);
        // The clock reads 25 after the stop although the flushed messages are logged at 24,
        // because they leave during the period that began at 24 and moved the clock to its end.
        EXPECT_EQ(h.Seq().SeqGetTime(), 25u);
        std::vector<Sent> offs;
        for (const Sent& s : sent)
            if ((s.message & 0xF0) == 0x80)
                offs.push_back(s);
        // These note-offs were due at 30, 40 and 50. All three are beyond the end at 25, so
        // without the flush they would never sound off.
        EXPECT_EQ(offs, (std::vector<Sent>{{24, 0, Msg(0x80, 40, 0)},
                                           {24, 0, Msg(0x80, 41, 0)},
                                           {24, 0, Msg(0x80, 42, 0)}}));
        EXPECT_EQ(sent.size(), 6u); // note-ons at 0, 10 and 20 only
    }
    {
        SCOPED_TRACE("recording runs past the end and the last event");
        Harness h;
        ListBuilder b;
        setUp(h, b);
        b.Mark(0);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(16);
        ASSERT_EQ(h.Seq().SeqStartRecord(50, buffer), 1);
        // 200 periods carry the clock past the end at 50, the last note at 110 and its note-off at
        // 140. Any of these would be behind a stop if recording did not hold the run open.
        Play(h, 200);
        EXPECT_TRUE(h.Seq().SeqGetState() & SEQ_PLAYING);
        EXPECT_GT(h.Seq().SeqGetTime(), 150u);
        EXPECT_EQ(h.Seq().SeqStopRecord(), 1);
        EXPECT_EQ(h.Seq().SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
        FreeMidiEventBuffer(buffer);
    }
    {
        SCOPED_TRACE("recording alone, the program having cleared SEQ_PLAYING, keeps going");
        Harness h;
        ListBuilder b;
        setUp(h, b);
        b.Mark(0);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(16);
        ASSERT_EQ(h.Seq().SeqStartRecord(50, buffer), 1);
        // These five periods also use up the note at tick 0, which is why it is missing from the
        // count below.
        Play(h, 5);
        h.Seq().SeqModState(SEQ_PLAYING, 0);
        for (int i = 0; i < 100; ++i)
            h.timer.Advance(h.Seq().TimerPeriod());
        // Five periods before the flag is cleared and 100 after it give 105, so the clock loses
        // nothing at the change.
        EXPECT_EQ(h.Seq().SeqGetTime(), 105u); // one tick per period, also on event ticks
        std::vector<std::pair<unsigned, std::uint32_t>> ons;
        for (const auto& sent : h.TakeSent())
            if ((sent.second & 0xF0) == 0x90)
                ons.push_back(sent);
        // The note at 110 lies beyond the clock's 105 and is not among them.
        EXPECT_EQ(ons.size(), 10u); // the notes of ticks 10 to 100
        EXPECT_EQ(h.Seq().SeqStopRecord(), 1);
        FreeMidiEventBuffer(buffer);
    }
}

// Stopping, or a recording that cannot start while a run is going, ends the run at once: every
// queued note-off goes out, in queue order, and no timer is left.
TEST(SeqPlayback, StopInMidNoteSendsEveryQueuedNoteOff) {
    testing_support::RecordingMessageHook hook;
    struct Case {
        const char* name;
        void (*stop)(seq::Sequencer&, MidiEventBuffer*);
    };
    const std::vector<Case> cases = {
        {"SeqStopPlay", [](seq::Sequencer& s, MidiEventBuffer*) { s.SeqStopPlay(); }},
        {"SeqStartRecord without memory for the queues",
         [](seq::Sequencer& s, MidiEventBuffer* buffer) {
             // The failure is in force for this one call. The event buffer was allocated before
             // it, so what fails is memory the sequencer asks for itself.
             platform::InjectGlobalAllocFailure(0);
             EXPECT_EQ(s.SeqStartRecord(1000, buffer), 0);
             platform::InjectGlobalAllocFailure(-1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        SetMetronome(h.Seq(), Silent());
        ListBuilder b;
        // The three notes end at 400, 102 and 203, and the middle one goes to the second output.
        // Stopping after five periods catches all of them sounding.
        ListBuilder::Midi(b.Track(0, TrackKind::Notes, 0), 0, 0x90, 60, 100, 400);
        ListBuilder::Midi(b.Track(1, TrackKind::Notes, 1), 2, 0x91, 50, 100, 100);
        ListBuilder::Midi(b.Track(2, TrackKind::Notes, 0), 3, 0x90, 67, 100, 200);
        b.Mark(0);
        h.Seq().SeqRegisterTrackList(b.List());
        ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
        Play(h, 5);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(8);
        c.stop(h.Seq(), buffer);
        std::vector<std::pair<unsigned, std::uint32_t>> flushed = h.TakeSent();
        // Each output has its own queue, ordered by due time, and the queues are emptied one
        // output after the other. So 67 (due 203) comes before 60 (due 400), and 50 on the second
        // output comes last although it was due first, at 102.
        EXPECT_EQ(flushed,
                  (std::vector<std::pair<unsigned, std::uint32_t>>{
                      {0, Msg(0x80, 67, 0)}, {0, Msg(0x80, 60, 0)}, {1, Msg(0x81, 50, 0)}}));
        EXPECT_EQ(h.Seq().SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
        EXPECT_EQ(h.timer.ActiveTimers(), 0u);
        // Neither more time nor a second stop may send anything: the flush has to leave the queues
        // empty, or the note-offs would go out twice.
        h.timer.Advance(1000);
        h.Seq().SeqStopPlay();
        EXPECT_TRUE(h.TakeSent().empty());
        FreeMidiEventBuffer(buffer);
    }
}

TEST(SeqPlayback, TempoTrackRetunesTheTimerAndTellsTheMetronomeWindow) {
    Harness h;
    SetMetronome(h.Seq(), Silent());
    ListBuilder b;
    TrackHeader* tempo = b.Track(TempoTrack, TrackKind::Tempo);
    // Tempo events hold microseconds per quarter note: 60000000 / 500000 = 120 bpm.
    ListBuilder::Tempo(tempo, 0, 500000);
    ListBuilder::Tempo(tempo, 10, 0);       // 0 counts as 120 as well
    ListBuilder::Tempo(tempo, 20, 1000000); // 60 bpm
    b.Mark(0);
    h.Seq().SeqRegisterTrackList(b.List());
    h.Seq().SeqSetTempoFactor(50);
    const platform::HWND window = FakeWindow(0x51);
    h.Seq().SeqRegisterMetronomeWnd(window, 1);

    ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
    Play(h);
    const std::vector<Posted> posts = h.poster.PostsOf(WM_TEMPOCHANGE);
    // One post for each tempo event, even the second one, which leaves the tempo at 120.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].window, window);
    EXPECT_EQ(posts[0].wParam, 0u);
    // The window is told the tempo with the factor applied, 120 x 50 % = 60, as a float carried in
    // lParam.
    EXPECT_EQ(FloatFromLParam(posts[0].lParam), 60.0f);
    EXPECT_EQ(FloatFromLParam(posts[1].lParam), 60.0f);
    EXPECT_EQ(FloatFromLParam(posts[2].lParam), 30.0f);
    // The sequencer itself keeps the tempo of the last event without the factor, so this is 60
    // where the last post said 30.
    EXPECT_EQ(h.Seq().SeqGetTempo(), 60.0f);
    // 60 bpm at half speed and 120 ticks per quarter: 0.06 ticks per ms.
    EXPECT_EQ(h.Seq().TimerPeriod(), 16u);
    EXPECT_EQ(h.Seq().SeqGetTime(), 20u);
}

TEST(SeqPlayback, OnlyTheCurrentTimerPlays) {
    Harness h;
    SetMetronome(h.Seq(), Silent());
    ListBuilder b;
    TrackHeader* t = b.Track(0);
    ListBuilder::Midi(t, 0, 0x90, 60, 100, 50);
    ListBuilder::Midi(t, 100, 0x90, 61, 100, 50);
    b.Mark(0);
    h.Seq().SeqRegisterTrackList(b.List());

    ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
    // Three periods sound the first note and leave its note-off queued for tick 50. The checks
    // below depend on that note still being held.
    Play(h, 3);
    const platform::UINT first = h.Seq().CurrentTimerId();
    h.Seq().SeqSetTempoFactor(200); // replaces the timer
    const platform::UINT second = h.Seq().CurrentTimerId();
    ASSERT_NE(first, second);
    const std::uint32_t time = h.Seq().SeqGetTime();
    // Emptying the log here makes the later check see nothing but what the stale calls send.
    h.TakeSent();
    // Calls from the replaced timer, and with id 0, past the second note's time and the first
    // note's end if they played: neither the clock nor the output moves.
    for (int i = 0; i < 200; ++i) {
        h.Seq().SeqMidiOutTimerFunc(first);
        h.Seq().SeqMidiOutTimerFunc(0);
    }
    EXPECT_EQ(h.Seq().SeqGetTime(), time);
    EXPECT_TRUE(h.TakeSent().empty());
    EXPECT_EQ(h.Seq().CurrentTimerId(), second);
    EXPECT_EQ(h.Seq().SeqGetState() & SEQ_PLAYING, SEQ_PLAYING);
    EXPECT_EQ(h.timer.ActiveTimers(), 1u);

    // A second start without a stop ends the first run: one timer, no hanging note.
    h.TakeSent();
    // The first run has moved through the track, so the list is marked at the start again before
    // it is played from 0.
    b.Mark(0);
    ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
    EXPECT_EQ(h.timer.ActiveTimers(), 1u);
    const auto sent = h.TakeSent();
    ASSERT_FALSE(sent.empty());
    // The held note 60 from the first run is released before the second run sends anything.
    EXPECT_EQ(sent.front(), (std::pair<unsigned, std::uint32_t>{0, Msg(0x80, 60, 0)}));

    h.Seq().SeqStopPlay();
    // The id was valid until the stop. A late callback with it must not bring playback back to
    // life.
    h.Seq().SeqMidiOutTimerFunc(second);
    EXPECT_EQ(h.Seq().SeqGetState() & SEQ_PLAYING, 0);
    EXPECT_EQ(h.timer.ActiveTimers(), 0u);
    // Clearing succeeds with no timer left as well, so callers need not check first.
    EXPECT_EQ(h.Seq().SeqClearTimers(), 1);
    EXPECT_EQ(h.Seq().CurrentTimerId(), 0u);
    EXPECT_EQ(h.timer.ActiveTimers(), 0u);
}

TEST(SeqPlayback, StartFailuresLeaveNothingRunning) {
    // Collects the message boxes raised during the test, so their text and flags can be compared.
    testing_support::RecordingMessageHook hook;
    {
        SCOPED_TRACE("no registered list");
        Harness h;
        EXPECT_EQ(h.Seq().SeqStartPlay(0, 10), 0);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(8);
        EXPECT_EQ(h.Seq().SeqStartRecord(10, buffer), 0);
        EXPECT_EQ(h.Seq().SeqGetState(), 0);
        FreeMidiEventBuffer(buffer);
        EXPECT_EQ(h.Seq().SeqStartRecord(10, nullptr), 0);
    }
    {
        SCOPED_TRACE("registration cleared");
        Harness h;
        SetMetronome(h.Seq(), Silent());
        ListBuilder b;
        ListBuilder::Midi(b.Track(0), 0, 0x90, 60, 100, 500);
        b.Mark(0);
        EXPECT_EQ(h.Seq().SeqRegisterTrackList(b.List()), 1);
        // Passing null removes the list registered just before. The 0 returned reports that no
        // list is registered now.
        EXPECT_EQ(h.Seq().SeqRegisterTrackList(nullptr), 0);
        EXPECT_EQ(h.Seq().SeqStartPlay(0, 10), 0);
        EXPECT_EQ(h.Seq().SeqGetState(), 0);
        EXPECT_TRUE(h.midi.Sent().empty());
    }
    {
        SCOPED_TRACE("no timer");
        Harness h;
        SetMetronome(h.Seq(), Silent());
        ListBuilder b;
        ListBuilder::Midi(b.Track(0), 0, 0x90, 60, 100, 500);
        b.Mark(0);
        h.Seq().SeqRegisterTrackList(b.List());
        // From here on the service refuses to set timers, so a start gets past the list check and
        // fails at its last need.
        h.timer.SetFailing(true);
        EXPECT_EQ(h.Seq().SeqStartPlay(0, 10), 0);
        EXPECT_EQ(h.Seq().SeqGetState(), 0);

        MidiEventBuffer* buffer = AllocMidiEventBuffer(8);
        EXPECT_EQ(h.Seq().SeqStartRecord(10, buffer), 0);
        EXPECT_EQ(h.Seq().SeqGetState() & (SEQ_RECORDING | SEQ_PLAYING), 0);
        // The inputs were started for the recording, but nothing reaches the buffer.
        EXPECT_TRUE(h.midi.Inject(0, Msg(0x90, 60, 100)));
        EXPECT_EQ(buffer->count, 0u);
        FreeMidiEventBuffer(buffer);
    }
    {
        SCOPED_TRACE("metronome on an output that does not exist");
        Harness h;
        ListBuilder b;
        ListBuilder::Midi(b.Track(0), 0, 0x90, 60, 100, 5);
        b.Mark(0);
        h.Seq().SeqRegisterTrackList(b.List());
        // MidiRecordOn asks for the click during recording, which makes the output matter; port 3
        // is not there in this setup.
        MetronomeSettings m = Silent();
        m.MidiRecordOn = 1;
        m.Port = 3;
        h.Seq().SeqSetMetronome(&m);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(8);
        // Drops anything collected in the earlier blocks, since the comparison below expects
        // exactly one message.
        hook.Clear();
        EXPECT_EQ(h.Seq().SeqStartRecord(10, buffer), 0);
        EXPECT_EQ(h.Seq().SeqGetState() & (SEQ_RECORDING | SEQ_PLAYING), 0);
        EXPECT_EQ(hook.Messages(), (std::vector<testing_support::RecordedMessage>{
                                       {"Invalid MIDI Device for Metronome", "Mavon",
                                        platform::MB_OK | platform::MB_ICONINFORMATION}}));
        EXPECT_EQ(h.Seq().SeqStartPlay(0, 10), 1); // without recording the click is off
        h.Seq().SeqStopPlay();
        FreeMidiEventBuffer(buffer);
    }
}

// More notes at once than a queue holds, with no memory to grow it: the note-off that does not
// fit goes out at once and the message waits for the user-interface thread.
TEST(SeqPlayback, QueueThatCannotGrowSendsTheNoteOffAndTellsTheUserInterface) {
    testing_support::RecordingMessageHook hook;
    Harness h;
    SetMetronome(h.Seq(), Silent());
    ListBuilder b;
    TrackHeader* t = b.Track(0);
    // The queue holds 64 entries before it has to grow, so the 65th note, number 64, is the one
    // that does not fit.
    for (std::uint8_t note = 0; note < 65; ++note)
        ListBuilder::Midi(t, 0, 0x90, note, 100, 50);
    b.Mark(0);
    h.Seq().SeqRegisterTrackList(b.List());
    ASSERT_EQ(h.Seq().SeqStartPlay(0, 1000), 1);
    h.TakeSent();
    // Memory is withheld for the single period in which all 65 notes start, which is when the
    // queue has to grow.
    platform::InjectGlobalAllocFailure(0);
    h.timer.Advance(h.Seq().TimerPeriod());
    platform::InjectGlobalAllocFailure(-1);
    const auto first = h.TakeSent();
    // 65 note-ons plus the one note-off that found no room.
    ASSERT_EQ(first.size(), 66u);
    EXPECT_EQ(first.back(), (std::pair<unsigned, std::uint32_t>{0, Msg(0x80, 64, 0)}));
    EXPECT_TRUE(hook.Messages().empty()); // nothing modal on the timer thread

    // The tick only posted the message. It is shown when the posted messages are dispatched, here
    // by the test itself.
    platform::DispatchPostedMessages();
    EXPECT_EQ(hook.Messages(),
              (std::vector<testing_support::RecordedMessage>{
                  {"Out of Memory", "Mavon: Error", platform::MB_OK | platform::MB_ICONERROR}}));
    std::vector<Sent> rest = Play(h);
    EXPECT_EQ(rest.size(), 64u); // every other note-off at tick 50
}

TEST(SeqPlayback, AllNotesOff) {
    Harness h;
    EXPECT_EQ(h.Seq().SeqAllNotesOff(17, 1), 0);
    EXPECT_EQ(h.Seq().SeqAllNotesOff(1, 17), 0);
    // The arguments are output and channel, both counted from 1 and refused above 16. Output 2 and
    // channel 3 become index 1 and status 0x82, with one note-off for each of the 128 note
    // numbers.
    EXPECT_EQ(h.Seq().SeqAllNotesOff(2, 3), 1);
    const auto sent = h.TakeSent();
    ASSERT_EQ(sent.size(), 128u);
    EXPECT_EQ(sent.front(), (std::pair<unsigned, std::uint32_t>{1, Msg(0x82, 0, 0)}));
    EXPECT_EQ(sent.back(), (std::pair<unsigned, std::uint32_t>{1, Msg(0x82, 127, 0)}));
    // Zero is accepted for both, and sending then begins at the first output and first channel.
    EXPECT_EQ(h.Seq().SeqAllNotesOff(0, 0), 1);
    EXPECT_EQ(h.TakeSent().front(), (std::pair<unsigned, std::uint32_t>{0, Msg(0x80, 0, 0)}));
}

TEST(SeqState, ModStateChangesOnlyTheGivenBits) {
    Harness h(false);
    // The return value is the whole state after the change, not the bits that were passed.
    EXPECT_EQ(h.Seq().SeqModState(SEQ_CAPTURE | SEQ_CAPTURE2, 1), SEQ_CAPTURE | SEQ_CAPTURE2);
    EXPECT_EQ(h.Seq().SeqModState(SEQ_CAPTURE, 0), SEQ_CAPTURE2);
    EXPECT_EQ(h.Seq().SeqGetState(), SEQ_CAPTURE2);
    // A null window is refused even when the call asks to register it.
    EXPECT_EQ(h.Seq().SeqRegisterMetronomeWnd(nullptr, 1), 0);
    EXPECT_EQ(h.Seq().SeqRegisterMetronomeWnd(FakeWindow(3), 1), 1);
}

namespace {

// A manual service that counts the calls of the timers set through it.
class CountingTimer final : public platform::TimerService {
public:
    platform::UINT SetEvent(platform::UINT delayMs, platform::UINT resolutionMs,
                            platform::TimerCallback callback, platform::DWORD_PTR user,
                            platform::UINT flags) override {
        // The service gets the address of this entry as its user value, so it must not move when
        // the vector grows; that is why each entry is allocated on its own. Entries stay until the
        // wrapper is destroyed, even after their timer is killed.
        m_targets.push_back(std::make_unique<Target>(Target{callback, user, this}));
        return m_manual.SetEvent(delayMs, resolutionMs, Thunk,
                                 reinterpret_cast<platform::DWORD_PTR>(m_targets.back().get()),
                                 flags);
    }
    platform::MMRESULT KillEvent(platform::UINT id) override { return m_manual.KillEvent(id); }
    platform::MMRESULT BeginPeriod(platform::UINT ms) override { return m_manual.BeginPeriod(ms); }
    platform::MMRESULT EndPeriod(platform::UINT ms) override { return m_manual.EndPeriod(ms); }
    platform::MMRESULT GetDevCaps(platform::TimeCaps* caps) override {
        return m_manual.GetDevCaps(caps);
    }
    // Passes on the request to sleep for several periods. Without it the tests could not tell a
    // sleeping timer from one that wakes every period.
    platform::MMRESULT SetNextDeadline(platform::UINT id, platform::UINT periods) override {
        return m_manual.SetNextDeadline(id, periods);
    }
    std::uint64_t NowMs() override { return m_manual.NowMs(); }

    void Advance(std::uint64_t ms) { m_manual.Advance(ms); }
    int Calls() const { return m_calls; }

private:
    struct Target {
        platform::TimerCallback callback;
        platform::DWORD_PTR user;
        CountingTimer* self;
    };
    static void Thunk(platform::UINT id, platform::UINT msg, platform::DWORD_PTR user,
                      platform::DWORD_PTR dw1, platform::DWORD_PTR dw2) {
        // Here user is the wrapper's own entry. The caller's original value is taken from it and
        // handed on, so the caller sees the arguments it registered with.
        auto* target = reinterpret_cast<Target*>(user);
        ++target->self->m_calls;
        target->callback(id, msg, target->user, dw1, dw2);
    }

    platform::ManualTimerService m_manual;
    std::vector<std::unique_ptr<Target>> m_targets;
    int m_calls = 0;
};

// Member order matters: the services come before the sequencer that uses them, and the list comes
// before the track taken from it.
struct SleepingHarness {
    CountingTimer timer;
    platform::LoopbackMidiService midi{{"Keys"}, {"Synth"}};
    RecordingPoster poster;
    RecordingSound sound;
    seq::Sequencer sequencer{seq::SeqServices{timer, midi, poster, sound, "/opt/MavonSeq.so"}};
    ListBuilder list;
    TrackHeader* track = list.Track(0);

    SleepingHarness() {
        // Needed because a new sequencer starts with a 2 ms period. At 100 bpm and 120 ticks per
        // quarter the rate is 0.2 ticks per ms, which gives the 5 ms that Run steps by.
        sequencer.SeqSetTempo(100); // one tick per 5-ms period
        sequencer.InstallDeviceTable(MakeTable({"Keys"}, {"Synth"}));
        SetMetronome(sequencer, Silent());
        // The track is still empty here. Each test adds its events and marks the list before it
        // starts the run.
        sequencer.SeqRegisterTrackList(list.List());
    }
    // Shutdown comes first because the list is declared after the sequencer and so is destroyed
    // before it.
    ~SleepingHarness() { sequencer.Shutdown(); }
    // The ticks at which each message went out, stepping one period at a time.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Run(int periods) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // Drops what went out before the first step, such as messages sent by the start itself, so
        // the log holds only what the periods produce.
        midi.ClearSent();
        for (int i = 0; i < periods; ++i) {
            // The tick is read before time moves, so a message is logged under the tick its period
            // began with. A stop that takes the clock from 69 to 70 is logged at 69.
            const std::uint32_t tick = sequencer.SeqGetTime();
            timer.Advance(5);
            for (const auto& s : midi.Sent())
                out.emplace_back(tick, s.message);
            midi.ClearSent();
        }
        return out;
    }
};

} // namespace

// Between due events the playback timer sleeps, yet every event, note-off and stop falls on the
// tick it had when the timer woke every period, and the song position moves every period.
TEST(SeqPlayback, TimerSleepsUntilSomethingIsDue) {
    SleepingHarness h;
    ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 40);
    ListBuilder::Midi(h.track, 200, 0x90, 62, 90, 40);
    h.list.Mark(0);
    ASSERT_EQ(h.sequencer.SeqStartPlay(0, 1000), 1);
    const auto first = h.Run(100);
    EXPECT_EQ(h.sequencer.SeqGetTime(), 100u); // one tick per period, without a wake for each
    const auto rest = h.Run(200);
    EXPECT_FALSE(h.sequencer.SeqGetState() & SEQ_PLAYING);
    using Log = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(first, (Log{{0, Msg(0x90, 60, 90)}, {40, Msg(0x80, 60, 0)}}));
    EXPECT_EQ(rest, (Log{{200, Msg(0x90, 62, 90)}, {240, Msg(0x80, 62, 0)}}));
    EXPECT_EQ(h.sequencer.SeqGetTime(), 240u); // the natural end keeps its tick
    // Something is due at just four ticks, 0, 40, 200 and 240, while waking every period would
    // take about 240 calls. The bound leaves room for a few extra wakes without fixing their exact
    // number.
    EXPECT_LT(h.timer.Calls(), 10);
}

TEST(SeqPlayback, ChangesWhileTheTimerSleepsKeepTheClock) {
    {
        SCOPED_TRACE("the play end stops on its tick");
        SleepingHarness h;
        ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 500);
        h.list.Mark(0);
        // The note would last until 500, so the end at 70 is the nearest thing due and must limit
        // how long the timer sleeps.
        ASSERT_EQ(h.sequencer.SeqStartPlay(0, 70), 1);
        const auto sent = h.Run(100);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].first, 69u); // flushed by the stop of the tick that reached 70
        EXPECT_EQ(h.sequencer.SeqGetTime(), 70u);
    }
    {
        SCOPED_TRACE("a stop keeps the tick the periods reached");
        SleepingHarness h;
        ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 500);
        h.list.Mark(0);
        ASSERT_EQ(h.sequencer.SeqStartPlay(0, 1000), 1);
        h.Run(30);
        // Nothing is due before 500, so the timer is asleep here and the stop has to add the
        // periods already slept to the clock.
        h.sequencer.SeqStopPlay();
        EXPECT_EQ(h.sequencer.SeqGetTime(), 30u);
        h.timer.Advance(100);
        EXPECT_EQ(h.sequencer.SeqGetTime(), 30u);
    }
    {
        SCOPED_TRACE("a new position wakes the timer for what is due there");
        SleepingHarness h;
        ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 10);
        ListBuilder::Midi(h.track, 150, 0x90, 62, 90, 10);
        h.list.Mark(0);
        ASSERT_EQ(h.sequencer.SeqStartPlay(0, 1000), 1);
        h.Run(20);
        // After the note-off at 10 the timer sleeps towards 150, which is 130 periods away. Moving
        // to 148 leaves two ticks, so an old deadline would miss the note within the five periods
        // run below.
        h.sequencer.SeqSetTime(148);
        const auto sent = h.Run(5);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], (std::pair{150u, Msg(0x90, 62, 90)}));
    }
    {
        SCOPED_TRACE("a new tempo counts the periods slept at the old rate");
        SleepingHarness h;
        ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 10);
        ListBuilder::Midi(h.track, 100, 0x90, 62, 90, 10);
        h.list.Mark(0);
        ASSERT_EQ(h.sequencer.SeqStartPlay(0, 1000), 1);
        h.Run(20); // tick 20
        h.sequencer.SeqSetTempo(90); // 0.9 ticks per period from here on, the timer untouched
        EXPECT_TRUE(h.Run(89).empty()); // 20 + 88 x 0.9 < 100
        // After 89 periods the clock stands at 20 + 89 x 0.9 = 100.1, so the 90th period finds the
        // note due and it is logged at 100. Counting the first 20 periods at the new rate would
        // give 18 ticks and send it later.
        EXPECT_EQ(h.Run(1), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                {100u, Msg(0x90, 62, 90)}}));
        h.sequencer.SeqStopPlay();
    }
    {
        SCOPED_TRACE("recorded input takes the song position between wakes");
        SleepingHarness h;
        ListBuilder::Midi(h.track, 0, 0x90, 60, 90, 10);
        h.list.Mark(0);
        MidiEventBuffer* buffer = AllocMidiEventBuffer(16);
        ASSERT_EQ(h.sequencer.SeqStartRecord(1000, buffer), 1);
        h.Run(37);
        // The last thing due was the note-off at 10, so no wake has updated the clock since. The
        // arriving message must be stamped with the periods counted up to now, 37.
        ASSERT_TRUE(h.midi.Inject(0, Msg(0x90, 64, 80)));
        MidiEvent event{};
        ASSERT_EQ(GetMidiEvent(buffer, &event), 1);
        EXPECT_EQ(event.ticks, 37u);
        h.sequencer.SeqStopRecord();
        FreeMidiEventBuffer(buffer);
    }
}
