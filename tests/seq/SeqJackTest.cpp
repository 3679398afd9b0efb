// MavonSeq's sequencer against a real JACK server (started by the jack_server fixture): a second
// JACK client plays a keyboard and listens as a synthesiser. The sequencer finds both by the
// names in its INI file, records what the keyboard plays with its song positions, plays a track
// list to the synthesiser, and survives the keyboard leaving in the middle of a recording.

#include "SeqTestSupport.h"
#include "support/JackTestClient.h"
#include "support/RecordingMessageHook.h"

#include "lesson/MidiEventBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace seq_test;
using namespace std::chrono_literals;
using testing_support::JackTestClient;
using testing_support::kJackPrimer;
using testing_support::WaitFor;

namespace {

class SeqJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER"))
            GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set; ctest starts the server";
        char pattern[] = "/tmp/mavonseq-jack-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_keys = std::make_unique<JackTestClient>("seq-keys", JackTestClient::Role::Keyboard);
        m_synth = std::make_unique<JackTestClient>("seq-synth", JackTestClient::Role::Synthesiser);
        ASSERT_TRUE(m_keys->Ok() && m_synth->Ok());
        std::ofstream(m_folder + "/MavonSeq.INI")
            << "[MIDI Input Devices]\n0=" << m_keys->PortName()
            << "\nInDeviceParameters00=0 0\n[MIDI Output Devices]\n0=" << m_synth->PortName()
            << "\n";
        m_timer = platform::CreateSystemTimerService();
        m_midi = platform::CreateMidiDeviceService("jack");
        ASSERT_NE(m_midi, nullptr) << "no JACK server";
        m_sequencer = std::make_unique<seq::Sequencer>(
            seq::SeqServices{*m_timer, *m_midi, m_poster, m_sound, m_folder + "/MavonSeq.so"});
    }
    void TearDown() override {
        if (m_sequencer)
            m_sequencer->Shutdown();
        m_timer.reset();
        m_sequencer.reset();
        m_midi.reset();
        m_keys.reset();
        m_synth.reset();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    seq::Sequencer& Seq() { return *m_sequencer; }

    // The keyboard plays until its message has come through to the capture window; then every
    // primer still on its way is let through, so none lands in a recording.
    bool PrimeInput() {
        for (int i = 0; i < 100; ++i) {
            m_keys->Play(kJackPrimer);
            if (WaitFor(
                    [&] {
                        for (const Posted& p : m_poster.PostsOf(WM_MIDIINPUT))
                            if (static_cast<std::uint32_t>(p.lParam) == kJackPrimer)
                                return true;
                        return false;
                    },
                    100ms))
                return m_keys->Settle();
        }
        return false;
    }
    bool PrimeOutput() {
        TrackEvent primer{};
        primer.kind = EventKind::Midi;
        primer.bytes[0] = kJackPrimer & 0xFF;
        primer.bytes[1] = kJackPrimer >> 8 & 0xFF;
        for (int i = 0; i < 100; ++i) {
            Seq().SeqPlayMetronomeEvent(0, &primer, 1, 0, 0);
            if (WaitFor([&] { return m_synth->Primed(); }, 100ms)) {
                m_synth->Forget();
                return true;
            }
        }
        return false;
    }

    testing_support::RecordingMessageHook m_hook;
    std::string m_folder;
    std::unique_ptr<JackTestClient> m_keys;
    std::unique_ptr<JackTestClient> m_synth;
    std::unique_ptr<platform::TimerService> m_timer;
    std::unique_ptr<platform::MidiDeviceService> m_midi;
    RecordingPoster m_poster;
    RecordingSound m_sound;
    std::unique_ptr<seq::Sequencer> m_sequencer;
};

MetronomeSettings Quiet() {
    MetronomeSettings m{};
    m.Port = 1;
    return m;
}

} // namespace

TEST_F(SeqJackTest, FindsTheClientsByNameRecordsAndPlays) {
    ASSERT_EQ(Seq().SeqInitMidi(0), 1)
        << (m_hook.Messages().empty() ? "" : m_hook.Messages()[0].text);
    MidiDeviceTable table{};
    ASSERT_EQ(Seq().SeqGetMidiDevices(&table), 1);
    ASSERT_EQ(table.inputCount, 1);
    ASSERT_EQ(table.outputCount, 1);
    EXPECT_EQ(std::string(table.inputs[0].name), m_keys->PortName());
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED);
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_OPENED);
    SetMetronome(Seq(), Quiet());
    Seq().SeqSetMidiThru(0, 1, 0);
    Seq().SeqCaptureOn(FakeWindow(1));
    ASSERT_TRUE(PrimeInput());
    ASSERT_TRUE(PrimeOutput());

    // Playback: four notes of 60 ticks, 120 ticks apart, at 0.2 ticks per ms.
    ListBuilder list;
    TrackHeader* notes = list.Track(0);
    for (std::uint8_t i = 0; i < 4; ++i)
        ListBuilder::Midi(notes, i * 120u, 0x90, static_cast<std::uint8_t>(60 + i), 100, 60);
    list.Mark(0);
    Seq().SeqRegisterTrackList(list.List());
    Seq().SeqSetTempo(100);
    Seq().SeqSetTime(0);
    ASSERT_EQ(Seq().SeqStartPlay(0, 10000), 1);
    ASSERT_TRUE(WaitFor([&] { return !(Seq().SeqGetState() & SEQ_PLAYING); }));
    ASSERT_TRUE(WaitFor([&] { return m_synth->Received().size() >= 8; }));
    EXPECT_EQ(m_synth->Received(),
              (std::vector<std::uint32_t>{Msg(0x90, 60, 100), Msg(0x80, 60, 0), Msg(0x90, 61, 100),
                                          Msg(0x80, 61, 0), Msg(0x90, 62, 100), Msg(0x80, 62, 0),
                                          Msg(0x90, 63, 100), Msg(0x80, 63, 0)}));
    EXPECT_EQ(Seq().SeqGetTime(), 420u);

    // Recording: what the keyboard plays, stamped with the song position.
    MidiEventBuffer* buffer = AllocMidiEventBuffer(100);
    ListBuilder empty;
    Seq().SeqRegisterTrackList(empty.List());
    Seq().SeqSetTime(1000);
    ASSERT_EQ(Seq().SeqStartRecord(100000, buffer), 1);
    auto recorded = [&] { return std::atomic_ref<std::uint32_t>(buffer->count).load(); };
    // Song positions read around each arrival bound its stamp, however late the cycles run.
    const std::uint32_t beforeOn = Seq().SeqGetTime();
    m_keys->Play(Msg(0x90, 64, 90));
    ASSERT_TRUE(WaitFor([&] { return recorded() >= 1; }));
    const std::uint32_t afterOn = Seq().SeqGetTime();
    // The key is held for 100 ticks of the song (500 ms at 0.2 ticks per ms).
    ASSERT_TRUE(WaitFor([&] { return Seq().SeqGetTime() >= afterOn + 100; }));
    const std::uint32_t beforeOff = Seq().SeqGetTime();
    m_keys->Play(Msg(0x80, 64, 0));
    ASSERT_TRUE(WaitFor([&] { return recorded() >= 2; }));
    const std::uint32_t afterOff = Seq().SeqGetTime();
    Seq().SeqStopRecord();
    MidiEvent on{};
    MidiEvent off{};
    ASSERT_EQ(GetMidiEvent(buffer, &on), 1);
    ASSERT_EQ(GetMidiEvent(buffer, &off), 1);
    EXPECT_EQ(on.message, Msg(0x90, 64, 90));
    EXPECT_EQ(off.message, Msg(0x80, 64, 0));
    EXPECT_EQ(on.deviceId, table.inputs[0].deviceId);
    EXPECT_GE(beforeOn, 1000u);
    EXPECT_GE(on.ticks, beforeOn);
    EXPECT_LE(on.ticks, afterOn);
    EXPECT_GE(off.ticks, beforeOff);
    EXPECT_LE(off.ticks, afterOff);
    EXPECT_GE(off.ticks - on.ticks, 100u);
    FreeMidiEventBuffer(buffer);
}

TEST_F(SeqJackTest, SurvivesTheKeyboardLeavingDuringARecording) {
    ASSERT_EQ(Seq().SeqInitMidi(0), 1);
    SetMetronome(Seq(), Quiet());
    Seq().SeqSetMidiThru(0, 1, 0);
    Seq().SeqCaptureOn(FakeWindow(1));
    ASSERT_TRUE(PrimeInput());
    ListBuilder empty;
    Seq().SeqRegisterTrackList(empty.List());
    MidiEventBuffer* buffer = AllocMidiEventBuffer(100);
    ASSERT_EQ(Seq().SeqStartRecord(100000, buffer), 1);
    m_keys->Play(Msg(0x90, 64, 90));
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<std::uint32_t>(buffer->count).load() >= 1; }));

    m_keys.reset(); // the keyboard's client leaves the server
    std::this_thread::sleep_for(200ms);
    const std::uint32_t before = Seq().SeqGetTime();
    EXPECT_TRUE(WaitFor([&] { return Seq().SeqGetTime() > before; })); // the recording runs on
    EXPECT_EQ(Seq().SeqStopRecord(), 1);
    EXPECT_EQ(Seq().SeqGetState() & (SEQ_RECORDING | SEQ_PLAYING), 0);
    MidiEvent event{};
    EXPECT_EQ(GetMidiEvent(buffer, &event), 1);
    EXPECT_EQ(event.message, Msg(0x90, 64, 90));
    FreeMidiEventBuffer(buffer);

    // Suspending and reopening report the vanished input without a message box.
    MidiDeviceTable report{};
    m_hook.Clear();
    EXPECT_EQ(Seq().SeqSuspendMidi(1, &report), 1);
    EXPECT_EQ(Seq().SeqSuspendMidi(0, &report), 1);
    EXPECT_EQ(report.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_EQ(report.outputs[0].status, MIDIDEV_OPENED);
    EXPECT_TRUE(m_hook.Messages().empty());
    EXPECT_EQ(Seq().SeqCloseMidi(), 1);
}

// The keyboard's client leaves: the check closes its input and shows it failed. A client of the
// same name comes back: the input is opened and connected again, started as it was, and what it
// plays is captured and routed through to the synthesiser again.
TEST_F(SeqJackTest, AKeyboardThatLeavesAndComesBackIsConnectedAgain) {
    ASSERT_EQ(Seq().SeqInitMidi(0), 1);
    SetMetronome(Seq(), Quiet());
    Seq().SeqSetMidiThru(1, 1, 0);
    Seq().SeqCaptureOn(FakeWindow(1));
    ASSERT_TRUE(PrimeInput());
    EXPECT_EQ(Seq().SeqCheckMidiDevices(), 0);

    m_keys.reset();
    EXPECT_EQ(Seq().SeqCheckMidiDevices(), 1);
    MidiDeviceTable table{};
    Seq().SeqGetMidiDevices(&table);
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_OPENED);

    m_keys = std::make_unique<JackTestClient>("seq-keys", JackTestClient::Role::Keyboard);
    ASSERT_TRUE(m_keys->Ok());
    EXPECT_EQ(Seq().SeqCheckMidiDevices(), 1);
    Seq().SeqGetMidiDevices(&table);
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED);
    m_poster.Clear();
    ASSERT_TRUE(PrimeInput());
    ASSERT_TRUE(PrimeOutput());
    m_keys->Play(Msg(0x90, 64, 90));
    ASSERT_TRUE(WaitFor([&] { return !m_synth->Received().empty(); }));
    EXPECT_EQ(m_synth->Received(), (std::vector<std::uint32_t>{Msg(0x90, 64, 90)}));
}

// The JACK server stops while the chosen devices are open: the check shows them failed with a
// text that names the server. A server of the same name starts again: the check opens the same
// ports again and through-routing reaches the synthesiser. A private server, as no client of
// the fixture's server may be open meanwhile (libjack serves one server per process).
TEST(SeqJackServerTest, DevicesComeBackWithAServerOfTheSameName) {
    if (!std::getenv("JACK_DEFAULT_SERVER"))
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set; ctest starts the server";
    const std::string fixture = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = fixture + "-seq-gone";
    const std::string state = "/tmp/" + name;
    const std::string script = std::string("bash ") + MAVON_JACK_SERVER_SCRIPT + " ";
    const std::string start = script + "start " + name + " " + state + " >/dev/null";
    const std::string stop = script + "stop " + name + " " + state + " >/dev/null";
    const std::string stopKeepingFiles = script + "stop " + name + " " + state + " keep >/dev/null";
    ASSERT_EQ(std::system(start.c_str()), 0);
    struct Stopper {
        const std::string& command;
        ~Stopper() { (void)std::system(command.c_str()); }
    } stopper{stop};
    char pattern[] = "/tmp/mavonseq-jack-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    struct Remover {
        const std::string& folder;
        ~Remover() { std::filesystem::remove_all(folder); }
    } remover{folder};

    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto keys = std::make_unique<JackTestClient>("seq-keys", JackTestClient::Role::Keyboard);
    auto synth = std::make_unique<JackTestClient>("seq-synth", JackTestClient::Role::Synthesiser);
    auto timer = platform::CreateSystemTimerService();
    auto midi = platform::CreateMidiDeviceService("jack");
    ::setenv("JACK_DEFAULT_SERVER", fixture.c_str(), 1);
    ASSERT_TRUE(keys->Ok() && synth->Ok());
    ASSERT_NE(midi, nullptr);
    std::ofstream(folder + "/MavonSeq.INI")
        << "[MIDI Input Devices]\n0=" << keys->PortName()
        << "\n[MIDI Output Devices]\n0=" << synth->PortName() << "\n";
    RecordingPoster poster;
    RecordingSound sound;
    testing_support::RecordingMessageHook hook;
    seq::Sequencer sequencer(
        seq::SeqServices{*timer, *midi, poster, sound, folder + "/MavonSeq.so"});
    struct Stop {
        seq::Sequencer& s;
        ~Stop() { s.Shutdown(); }
    } shutdown{sequencer};
    ASSERT_EQ(sequencer.SeqInitMidi(0), 1);
    sequencer.SeqSetMidiThru(1, 1, 0);
    sequencer.SeqCaptureOn(FakeWindow(1));

    ASSERT_EQ(std::system(stopKeepingFiles.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return sequencer.SeqCheckMidiDevices() == 1; }));
    MidiDeviceTable table{};
    sequencer.SeqGetMidiDevices(&table);
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_FAILED);
    EXPECT_STREQ(table.inputs[0].text, "The JACK server is not running.");
    keys.reset();
    synth.reset();

    ASSERT_EQ(std::system(start.c_str()), 0);
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    keys = std::make_unique<JackTestClient>("seq-keys", JackTestClient::Role::Keyboard);
    synth = std::make_unique<JackTestClient>("seq-synth", JackTestClient::Role::Synthesiser);
    ::setenv("JACK_DEFAULT_SERVER", fixture.c_str(), 1);
    ASSERT_TRUE(keys->Ok() && synth->Ok());
    ASSERT_TRUE(WaitFor([&] {
        sequencer.SeqCheckMidiDevices();
        sequencer.SeqGetMidiDevices(&table);
        return table.inputs[0].status == MIDIDEV_OPENED &&
               table.outputs[0].status == MIDIDEV_OPENED;
    }));
    // Through-routed from the keyboard of the new server to its synthesiser.
    ASSERT_TRUE(
        testing_support::Prime([&] { keys->Play(kJackPrimer); }, [&] { return synth->Primed(); }));
    synth->Forget(); // the resets of reopening
    keys->Play(Msg(0x90, 64, 90));
    ASSERT_TRUE(WaitFor([&] { return !synth->Received().empty(); }));
    EXPECT_EQ(synth->Received(), (std::vector<std::uint32_t>{Msg(0x90, 64, 90)}));
    EXPECT_TRUE(hook.Messages().empty());

    sequencer.Shutdown();
    timer.reset();
    midi.reset();
    keys.reset();
    synth.reset();
}
