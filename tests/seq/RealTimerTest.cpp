// The sequencer on the real timer thread, for the thread sanitizer: the user-interface thread
// starts, retunes and stops playback and mutes and routes a track while ticks run, and MIDI
// comes in on two more threads.

#include "SeqTestSupport.h"

#include "lesson/MidiEventBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>

using namespace seq_test;

// Passes when no data race is reported, no round is left running and no note is left sounding.
// Timing is real, so the checks hold whatever the exact tick at which each call lands.
TEST(SeqRealTimer, TransportFromTheUiThreadWhileTicksAndInputRun) {
    std::unique_ptr<platform::TimerService> timer = platform::CreateSystemTimerService();
    platform::LoopbackMidiService midi({"Keys A", "Keys B"}, {"Synth A", "Synth B"});
    RecordingPoster poster;
    RecordingSound sound;
    // Held by pointer so the end of the test can choose the order of destruction; plain locals
    // would go in reverse order, the sequencer before its timer.
    auto sequencer = std::make_unique<seq::Sequencer>(
        seq::SeqServices{*timer, midi, poster, sound, "/opt/mavon/MavonSeq.so"});
    seq::Sequencer& s = *sequencer;
    s.InstallDeviceTable(MakeTable({"Keys A", "Keys B"}, {"Synth A", "Synth B"}));
    s.SeqSetMidiThru(0, 1, 0);
    // The handles are bare numbers. The poster only records what is sent to them, as no forward
    // window is set here.
    s.SeqRegisterMetronomeWnd(FakeWindow(0x301), 1);
    s.SeqCaptureOn(FakeWindow(0x302));
    MetronomeSettings m{};
    m.MidiPlaybackOn = 1;
    m.MidiRecordOn = 1;
    m.CountIn = 1;
    m.Port = 2;
    m.AccentChan = 10;
    m.NormalChan = 10;
    m.AccentPitch = 42;
    m.NormalPitch = 42;
    m.AccentDur = 10;
    m.NormalDur = 10;
    m.AccentVel = 100;
    m.NormalVel = 60;
    s.SeqSetMetronome(&m);

    ListBuilder b(480);
    TrackHeader* notes = b.Track(0, TrackKind::Notes, 0);
    // Each note lasts 45 ticks but the next starts after 30, so two often sound at once and a stop
    // nearly always has something to end. Pitches run from 36 to 83 and a pitch returns only after
    // 48 * 30 = 1440 ticks, so it never overlaps itself.
    for (std::uint32_t tick = 0; tick < 20000; tick += 30)
        ListBuilder::Midi(notes, tick, 0x90, static_cast<std::uint8_t>(36 + tick / 30 % 48), 90,
                          45);
    TrackHeader* tempo = b.Track(TempoTrack, TrackKind::Tempo);
    // Alternates 600000 and 400000 microseconds per quarter note, 100 and 150 bpm, every two
    // quarter notes.
    for (std::uint32_t tick = 0; tick < 20000; tick += 960)
        ListBuilder::Tempo(tempo, tick, tick / 960 % 2 ? 400000 : 600000);
    TrackHeader* metre = b.Track(MetreTrack, TrackKind::Metre);
    ListBuilder::TimeSig(metre, 0, 4, 2);
    s.SeqRegisterTrackList(b.List());
    s.SeqSetTicksPerQ(480);
    s.SeqSetTempo(240);

    std::atomic<bool> stop{false};
    // Run by both input threads. Each has its own counter, so they share only the stop flag and
    // the MIDI service.
    auto keys = [&](unsigned device) {
        std::uint32_t i = 0;
        while (!stop.load()) {
            midi.Inject(device, Msg(0x90, 40 + i % 40, 80));
            midi.Inject(device, Msg(0x80, 40 + i % 40, 0));
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread a(keys, 0);
    std::thread c(keys, 1);

    // Rounds 2, 5, 8 and 11 record, the others play.
    for (int round = 0; round < 12; ++round) {
        // The round before moved the tracks on, so they are put back to the start while nothing
        // plays.
        b.Mark(0);
        s.SeqSetTime(0);
        MidiEventBuffer* buffer = nullptr;
        if (round % 3 == 2) {
            buffer = AllocMidiEventBuffer(2000);
            s.SeqStartRecord(20000, buffer);
        } else {
            s.SeqStartPlay(0, 20000);
        }
        for (int step = 0; step < 10; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            s.SeqSetTempoFactor(static_cast<std::uint16_t>(50 + 25 * (step % 5)));
            (void)s.SeqGetTime();
            float tempo = s.SeqGetFactoredTempo();
            (void)tempo;
            // The mixer's changes, made while the ticks play the track.
            TrackListSetMute(b.List(), 0, step % 3 == 2);
            TrackListSetChannel(b.List(), 0, step % 4);
            TrackListSetPort(b.List(), 0, step % 2);
        }
        // Rounds 1, 5 and 9. Round 5 is also a recording round, so there the restart comes in the
        // middle of a recording.
        if (round % 4 == 1)
            s.SeqStartPlay(s.SeqGetTime(), 20000); // a restart without a stop
        if (buffer) {
            // Recording ends before the buffer is drained and freed, as input still arrives from
            // the two threads.
            s.SeqStopRecord();
            MidiEvent event{};
            while (GetMidiEvent(buffer, &event)) {
            }
            FreeMidiEventBuffer(buffer);
        } else {
            s.SeqStopPlay();
        }
        EXPECT_EQ(s.SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
    }
    // The input threads leave their loops only on this flag, so it must be set before the joins.
    stop.store(true);
    a.join();
    c.join();
    sequencer->Shutdown();
    timer.reset();
    sequencer.reset();

    // Every note the playback or the metronome started on the two outputs was ended.
    std::map<std::uint32_t, int> sounding;
    for (const auto& sent : midi.Sent()) {
        if (sent.output > 1)
            continue;
        // Output, channel and pitch in one number: pitch 42 on channel nibble 9 of output 1 gives
        // 0x1092A. As the channel counts, a note ended on the channel chosen after it started
        // would still show as sounding.
        const std::uint32_t key =
            sent.output << 16 | (sent.message & 0x0F) << 8 | (sent.message >> 8 & 0x7F);
        // A note-on with velocity 0 is a note-off in MIDI, so it falls to the branch below.
        if ((sent.message & 0xF0) == 0x90 && (sent.message >> 16 & 0x7F) > 0)
            ++sounding[key];
        else if ((sent.message & 0xF0) == 0x80 || (sent.message & 0xF0) == 0x90)
            --sounding[key];
    }
    // Surplus note-offs take a count below zero and are accepted; only a start without an end
    // fails.
    for (const auto& [key, count] : sounding)
        EXPECT_LE(count, 0) << "note " << (key & 0x7F) << " on output " << (key >> 16)
                            << " left sounding";
}
