// The document on the real sequencer: the engine of MavonSeq.so on the system timer and the
// loopback MIDI service, a passage played into its input while it records; and the library's
// own exports driven through MavonSeqService.

#include "DocFakes.h"

#include "platform/MidiDevices.h"
#include "platform/Sound.h"
#include "platform/TimerService.h"
#include "seq/Sequencer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace doc_test;

namespace {

// The document's sequencer interface over a Sequencer instance of our own, so the test can reach
// the loopback inputs that the library's process-wide instance keeps to itself.
class EngineSeq final : public SeqService {
public:
    // Holds only a reference, so the sequencer must outlive this wrapper. In the test below the
    // engine is declared first and therefore destroyed after it.
    explicit EngineSeq(seq::Sequencer& s) : m_s(s) {}
    int RegisterTrackList(TrackList* list) override {
        // The pointer is remembered before the engine sees it and whatever the engine answers, so
        // RegisteredTrackList reports the last list passed in, not the last one accepted. A null
        // list clears it, which the close check relies on. The list is not owned here.
        m_list = list;
        return m_s.SeqRegisterTrackList(list);
    }
    TrackList* RegisteredTrackList() const override { return m_list; }
    unsigned SetTicksPerQ(float tpq) override { return m_s.SeqSetTicksPerQ(tpq); }
    int SetTime(unsigned tick) override { return m_s.SeqSetTime(tick); }
    unsigned GetTime() override { return m_s.SeqGetTime(); }
    unsigned SetTempo(float bpm) override { return m_s.SeqSetTempo(bpm); }
    std::uint16_t SetTempoFactor(std::uint16_t p) override { return m_s.SeqSetTempoFactor(p); }
    std::uint16_t GetTempoFactor() override { return m_s.SeqGetTempoFactor(); }
    std::uint16_t GetFactoredTempo(float* tempo) override {
        // A caller may pass null to get just the factor. The tempo and the factor come from two
        // separate engine calls.
        if (tempo)
            *tempo = m_s.SeqGetFactoredTempo();
        return m_s.SeqGetTempoFactor();
    }
    std::uint8_t GetState() override { return m_s.SeqGetState(); }
    int StartPlay(unsigned start, unsigned end) override { return m_s.SeqStartPlay(start, end); }
    void StopPlay() override { m_s.SeqStopPlay(); }
    int StartRecord(unsigned end, MidiEventBuffer* b) override {
        return m_s.SeqStartRecord(end, b);
    }
    int StopRecord() override { return m_s.SeqStopRecord(); }
    int AllNotesOff(std::uint8_t d, std::uint8_t c) override { return m_s.SeqAllNotesOff(d, c); }
    int SetMidiThru(int on, std::uint8_t d, std::uint8_t c) override {
        return m_s.SeqSetMidiThru(on, d, c);
    }
    int RegisterMetronomeWnd(platform::HWND w, int n) override {
        return m_s.SeqRegisterMetronomeWnd(w, n);
    }
    int CaptureOn(platform::HWND w) override { return m_s.SeqCaptureOn(w); }
    int CaptureOff() override { return m_s.SeqCaptureOff(); }
    int Capture2On(platform::HWND w) override { return m_s.SeqCapture2On(w); }
    int Capture2Off() override { return m_s.SeqCapture2Off(); }

private:
    seq::Sequencer& m_s;
    TrackList* m_list = nullptr;
};

// Reports each load and play as successful and nothing as still sounding, so the engine gets a
// working sound player without any audio output.
class Silent final : public platform::SoundPlayer {
public:
    bool Load(const std::string&, const std::string&) override { return true; }
    bool Play(const std::string&, bool) override { return true; }
    bool IsPlaying() override { return false; }
};

MidiDeviceTable OneEach() {
    // The braces zero the whole table, so every entry but the first input and the first output
    // stays unselected and unnamed. The two names are the ones the loopback service is created
    // with.
    MidiDeviceTable table{};
    table.inputCount = table.outputCount = 1;
    table.inputs[0].selected = table.outputs[0].selected = 1;
    std::strcpy(table.inputs[0].name, "Keys");
    std::strcpy(table.outputs[0].name, "Synth");
    return table;
}

// Polls instead of sleeping for a computed time, because the song position advances on the real
// timer. The condition is tested before the deadline on each round, and after 20 seconds the
// result is false, so a stuck sequencer fails the caller's assertion instead of hanging the run.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // At 120 bpm and 480 ticks per quarter one tick lasts about 1.04 ms, so a 200 microsecond
        // poll sees a tick soon after it is reached.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(DocOnTheSequencer, APassagePlayedWhileRecordingIsStoredAndScored) {
    std::unique_ptr<platform::TimerService> timer = platform::CreateSystemTimerService();
    // The test keeps the loopback service itself, because Inject is how the student's keys get
    // into input 0 further down.
    platform::LoopbackMidiService midi({"Keys"}, {"Synth"});
    platform::WindowMessagePoster poster;
    Silent sound;
    auto engine = std::make_unique<seq::Sequencer>(
        seq::SeqServices{*timer, midi, poster, sound, "/opt/mavon/MavonSeq.so"});
    ASSERT_EQ(engine->InstallDeviceTable(OneEach()), 1);
    MetronomeSettings metronome{};
    metronome.Port = 1;
    metronome.AccentChan = metronome.NormalChan = 10;
    engine->SeqSetMetronome(&metronome); // no clicks, no count-in
    EngineSeq seq(*engine);

    TempDir dir;
    UserIniProfile profile(dir.File("user.ini"));
    FakeMainFrame frame;
    FakeApp app;
    ScriptedRandom random;
    FakeScoreOptions options;
    FakeViewList views;
    testing_support::RecordingMessageHook hook;
    DocServices services{seq, frame, app, profile, random, options, &views};
    const std::string path = dir.File("lesson.mav");
    ASSERT_TRUE(testing_support::SmfBuilder::Write(path, TwoHands(1).Build())); // 120 bpm
    {
        // The inner scope destroys the document before the engine is shut down, since the document
        // reaches the engine through seq.
        CMavDoc doc(services);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        CLessonState& s = doc.GetLessonState();
        // The lesson is put into phrase mode by hand, as no view is present to do it, before
        // recording starts.
        s.mode = GAMEMODE_PHRASE;
        s.gameState = GAMESTATE_PHRASE;

        ASSERT_EQ(doc.StartStopRecording(), 1);
        ASSERT_TRUE(doc.GetSeqState() & SEQ_RECORDING);
        // The student plays the four beats with both hands, a little short, one wrong note in
        // the left hand; the song position is the sequencer's own.
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            // Each beat is anchored to the sequencer's own position: keys go down from tick 10 of
            // the beat and up from tick 400. For beat 2 that is 970 and 1360. A delay in one beat
            // therefore does not add up over the next ones.
            ASSERT_TRUE(WaitFor([&] { return doc.GetSeqTime() >= beat * 480 + 10; }));
            ASSERT_TRUE(midi.Inject(0, 0x5A4890));                          // C5
            ASSERT_TRUE(midi.Inject(0, beat == 2 ? 0x5A3190u : 0x5A3090u)); // C3, C#3 once
            ASSERT_TRUE(WaitFor([&] { return doc.GetSeqTime() >= beat * 480 + 400; }));
            ASSERT_TRUE(midi.Inject(0, 0x004880));
            ASSERT_TRUE(midi.Inject(0, beat == 2 ? 0x003180u : 0x003080u));
            // As the phrase view does at each new measure (here each beat).
            ASSERT_EQ(doc.StoreCapturedNotes(0, 0), 1);
        }
        // The same call that started the recording also stops it, so the test first lets the
        // position run past the section and then toggles.
        ASSERT_TRUE(WaitFor([&] { return doc.IsPastSectionEnd() == 1; }));
        ASSERT_EQ(doc.StartStopRecording(), 1);
        EXPECT_EQ(doc.GetSeqState() & (SEQ_RECORDING | SEQ_PLAYING), 0);

        TrackHeader* played = TrackListFind(doc.GetTrackList(), PlayedTrack);
        ASSERT_NE(played, nullptr);
        ASSERT_EQ(played->count, 8u);
        for (std::uint32_t i = 0; i < played->count; ++i) {
            const TrackEvent& e = played->events[i];
            // Both hands strike once per beat, so the eight events come in pairs: events 4 and 5
            // belong to beat 2.
            const std::uint32_t beat = i / 2;
            SCOPED_TRACE(testing::Message() << "note " << i << " at " << EventGetTime(&e));
            EXPECT_TRUE(EventIsNoteOn(&e));
            EXPECT_GE(EventGetTime(&e), beat * 480 + 10);
            EXPECT_LT(EventGetTime(&e), beat * 480 + 60);
            // The bounds follow from the waits. A key struck as late as tick 60 and released at
            // 400 lasts 340 ticks; one struck at 10 and released 50 ticks late, at 450, lasts 440.
            EXPECT_GE(e.duration, 340);
            EXPECT_LE(e.duration, 440);
        }
        std::int32_t total = 0;
        std::int32_t correct = 0;
        ASSERT_EQ(doc.ScorePhrase(s.targetTrack1, s.targetTrack2, &total, &correct), 1);
        EXPECT_EQ(total, 8);
        // Eight target notes, and the C#3 played instead of C3 on beat 2 is the one that does not
        // count.
        EXPECT_EQ(correct, 7);
        doc.OnCloseDocument();
        EXPECT_EQ(seq.RegisteredTrackList(), nullptr);
    }
    EXPECT_TRUE(hook.Messages().empty());
    // The engine was given a reference to the timer service, so it is shut down while that service
    // still exists.
    engine->Shutdown();
    timer.reset();
}

TEST(DocOnTheSequencer, TheLibrarysExportsPlayTheLesson) {
    ::setenv("MAVON_MIDI_BACKEND", "loopback", 0);
    // The last argument of setenv is 0, so a backend already chosen in the environment is kept and
    // loopback is just the default.
    MavonSeqService seq;
    TempDir dir;
    UserIniProfile profile(dir.File("user.ini"));
    FakeMainFrame frame;
    FakeApp app;
    app.haveMidi = false;
    ScriptedRandom random;
    FakeScoreOptions options;
    FakeViewList views;
    testing_support::RecordingMessageHook hook;
    DocServices services{seq, frame, app, profile, random, options, &views};
    LessonSpec spec = TwoHands(1);
    spec.microsPerQuarter = 250000; // 240 bpm: the passage lasts a second
    const std::string path = dir.File("lesson.mav");
    ASSERT_TRUE(testing_support::SmfBuilder::Write(path, spec.Build()));
    CMavDoc doc(services);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    float ticksPerQuarter = 0;
    // The exports are called directly here while the document goes through MavonSeqService.
    // Matching values show that both reach the same sequencer instance.
    SeqGetTicksPerQ(&ticksPerQuarter);
    EXPECT_FLOAT_EQ(ticksPerQuarter, 480.0f);
    float tempo = 0;
    SeqGetTempo(&tempo);
    EXPECT_FLOAT_EQ(tempo, 240.0f);
    EXPECT_FLOAT_EQ(frame.tempo, 240.0f);

    ASSERT_EQ(doc.StartStopPlayback(), 1);
    EXPECT_TRUE(SeqGetState() & SEQ_PLAYING);
    // Tick 480 is one beat, a quarter of a second into a passage of one second, so the close that
    // follows happens while notes are still to be played.
    ASSERT_TRUE(WaitFor([&] { return SeqGetTime() >= 480; }));
    // Closing while it plays stops the timer before the tracks go.
    doc.OnCloseDocument();
    EXPECT_EQ(SeqGetState() & SEQ_PLAYING, 0);
    EXPECT_EQ(SeqStartPlay(0, 100, 0), 0); // no list registered any more
}

} // namespace
