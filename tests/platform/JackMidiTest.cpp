// The JACK backend against a real JACK server (started by the jack_server fixture): a second
// JACK client plays a keyboard into the backend's input and listens as a synthesiser to its
// output.

#include "platform/MidiDevices.h"
#include "support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::JackTestClient;
using testing_support::kJackPrimer;
using testing_support::Prime;
using testing_support::WaitFor;

namespace {

struct InputLog {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> data; // (message, ms since start)
    std::atomic<int> count{0};
    std::atomic<bool> primed{false};

    static void Callback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
        if (msg != MIM_DATA)
            return;
        auto* log = reinterpret_cast<InputLog*>(instance);
        if (p1 == kJackPrimer) {
            log->primed = true;
            return;
        }
        std::lock_guard lock(log->mutex);
        log->data.emplace_back(static_cast<DWORD>(p1), static_cast<DWORD>(p2));
        ++log->count;
    }
    std::vector<DWORD> Messages() {
        std::lock_guard lock(mutex);
        std::vector<DWORD> out;
        for (auto& [message, ms] : data)
            out.push_back(message);
        return out;
    }
};

int FindDevice(MidiDeviceService& midi, bool input, const std::string& name) {
    UINT count = input ? midi.InputCount() : midi.OutputCount();
    for (UINT i = 0; i < count; ++i)
        if ((input ? midi.InputName(i) : midi.OutputName(i)) == name)
            return static_cast<int>(i);
    return -1;
}

class JackMidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Run by hand without the fixture there is no server to talk to.
        if (!std::getenv("JACK_DEFAULT_SERVER"))
            GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set; ctest starts the server";
        m_midi = CreateMidiDeviceService("jack");
        ASSERT_NE(m_midi, nullptr) << "no JACK server";
    }
    std::unique_ptr<MidiDeviceService> m_midi;
};

TEST_F(JackMidiTest, KeyboardReachesTheOpenedInput) {
    JackTestClient keys("mavon-test-keys", JackTestClient::Role::Keyboard);
    ASSERT_TRUE(keys.Ok());
    int device = FindDevice(*m_midi, true, keys.PortName());
    ASSERT_GE(device, 0) << keys.PortName();

    InputLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(m_midi->MidiInOpen(&in, static_cast<UINT>(device), &InputLog::Callback,
                                 reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    ASSERT_EQ(m_midi->MidiInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(Prime([&] { keys.Play(kJackPrimer); }, [&] { return log.primed.load(); }));
    ASSERT_EQ(m_midi->MidiInStop(in), MMSYSERR_NOERROR);
    keys.Play(0x7F3C90); // while stopped: not delivered
    ASSERT_TRUE(keys.Settle());
    EXPECT_EQ(log.count.load(), 0);
    ASSERT_EQ(m_midi->MidiInStart(in), MMSYSERR_NOERROR);
    const std::vector<DWORD> played{0x643C90, 0x0540B1, 0x0007C2, 0x003C80};
    for (DWORD m : played)
        keys.Play(m);
    ASSERT_TRUE(WaitFor([&] { return log.count >= 4; }));
    EXPECT_EQ(log.Messages(), played);
    {
        std::lock_guard lock(log.mutex);
        EXPECT_LT(log.data.back().second, 10000u); // milliseconds since the start
        EXPECT_LE(log.data.front().second, log.data.back().second);
    }

    ASSERT_EQ(m_midi->MidiInClose(in), MMSYSERR_NOERROR);
    keys.Play(0x7F3C90);
    ASSERT_TRUE(keys.Settle());
    EXPECT_EQ(log.count.load(), 4);
}

TEST_F(JackMidiTest, OutputReachesTheSynthesiserAndResetSilencesIt) {
    JackTestClient synth("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ASSERT_TRUE(synth.Ok());
    int device = FindDevice(*m_midi, false, synth.PortName());
    ASSERT_GE(device, 0) << synth.PortName();

    HMIDIOUT out = nullptr;
    ASSERT_EQ(m_midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
    ASSERT_TRUE(
        Prime([&] { m_midi->MidiOutShortMsg(out, kJackPrimer); }, [&] { return synth.Primed(); }));
    EXPECT_EQ(m_midi->MidiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
    EXPECT_EQ(m_midi->MidiOutShortMsg(out, 0x504093), MMSYSERR_NOERROR);
    EXPECT_EQ(m_midi->MidiOutShortMsg(out, 0x003C80), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return synth.Received().size() >= 3; }));
    EXPECT_EQ(synth.Received(), (std::vector<DWORD>{0x643C90, 0x504093, 0x003C80}));

    // Our own ports are never offered as devices.
    for (UINT i = 0; i < m_midi->InputCount(); ++i)
        EXPECT_EQ(m_midi->InputName(i).find("Mavon MIDI"), std::string::npos) << i;

    ASSERT_EQ(m_midi->MidiOutReset(out), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return synth.Received().size() >= 3 + 1 + 31; }));
    std::vector<DWORD> all = synth.Received();
    std::vector<DWORD> reset(all.begin() + 3, all.end());
    EXPECT_EQ(reset.front(), 0x004083u); // the note still sounding on channel 4
    EXPECT_EQ(std::count(reset.begin(), reset.end(), 0x7BB0u), 1);
    EXPECT_EQ(std::count(reset.begin(), reset.end(), 0x7BBFu), 1);
    EXPECT_EQ(std::count(reset.begin(), reset.end(), 0x40B5u), 1); // sustain off, channel 6

    EXPECT_EQ(m_midi->MidiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(m_midi->MidiOutShortMsg(out, 0x643C90), MMSYSERR_INVALHANDLE);
}

// Each message is stamped when sent and played one server period later at its own frame, so
// the synthesiser hears the sender's timing: never earlier than that, in the order sent. (Queued
// for the next cycle's first frame, as RtMidi did, it came up to a period early.)
TEST_F(JackMidiTest, OutputIsPlayedOnePeriodAfterItsSendInOrder) {
    JackTestClient synth("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ASSERT_TRUE(synth.Ok());
    int device = FindDevice(*m_midi, false, synth.PortName());
    ASSERT_GE(device, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(m_midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
    ASSERT_TRUE(
        Prime([&] { m_midi->MidiOutShortMsg(out, kJackPrimer); }, [&] { return synth.Primed(); }));
    synth.Forget();

    std::vector<jack_time_t> sentUs;
    std::vector<DWORD> sent;
    for (DWORD i = 0; i < 12; ++i) {
        sent.push_back(0x400090 | (60 + i) << 8);
        sentUs.push_back(jack_get_time());
        ASSERT_EQ(m_midi->MidiOutShortMsg(out, sent.back()), MMSYSERR_NOERROR);
        // Spread over different points of the cycles.
        std::this_thread::sleep_for(std::chrono::microseconds(1700 * (i % 5)));
    }
    ASSERT_TRUE(WaitFor([&] { return synth.Received().size() >= sent.size(); }));
    EXPECT_EQ(synth.Received(), sent);
    const std::vector<JackTestClient::Arrival> arrivals = synth.Arrivals();
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        // The server's clock for a cycle is an estimate that a busy machine shakes by some tens
        // of microseconds; an eighth of a period is far above that and far below the
        // earliness of a message put at the start of the next cycle.
        const std::uint64_t slackUs = arrivals[i].periodUs / 8;
        EXPECT_GE(arrivals[i].timeUs + slackUs, sentUs[i] + arrivals[i].periodUs);
        if (i > 0) {
            EXPECT_GE(arrivals[i].timeUs, arrivals[i - 1].timeUs);
        }
    }
    EXPECT_EQ(m_midi->MidiOutClose(out), MMSYSERR_NOERROR);
}

// What an input callback sends on (MIDI through) is already a period behind the keyboard: it
// goes out at the first frame of the next cycle, not one period after its send. The callback
// takes a third of a period before it sends, so that one period after the send lies well inside
// the next cycle.
TEST_F(JackMidiTest, ThroughFromAnInputCallbackGoesOutAtTheNextCyclesFirstFrame) {
    JackTestClient keys("mavon-test-keys", JackTestClient::Role::Keyboard);
    JackTestClient synth("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ASSERT_TRUE(keys.Ok() && synth.Ok());
    const int input = FindDevice(*m_midi, true, keys.PortName());
    const int output = FindDevice(*m_midi, false, synth.PortName());
    ASSERT_GE(input, 0);
    ASSERT_GE(output, 0);
    struct Through {
        MidiDeviceService* midi = nullptr;
        HMIDIOUT out = nullptr;
        std::chrono::microseconds delay{0};
        std::mutex mutex;
        std::vector<jack_time_t> sentUs;
        static void Callback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
            if (msg != MIM_DATA)
                return;
            auto* self = reinterpret_cast<Through*>(instance);
            std::lock_guard lock(self->mutex);
            if (p1 != kJackPrimer) {
                std::this_thread::sleep_for(self->delay);
                self->sentUs.push_back(jack_get_time());
            }
            self->midi->MidiOutShortMsg(self->out, static_cast<DWORD>(p1));
        }
    } through;
    through.midi = m_midi.get();
    through.delay =
        std::chrono::microseconds(1'000'000ull * synth.Period() / synth.SampleRate() / 3);
    ASSERT_EQ(m_midi->MidiOutOpen(&through.out, static_cast<UINT>(output)), MMSYSERR_NOERROR);
    HMIDIIN in = nullptr;
    ASSERT_EQ(m_midi->MidiInOpen(&in, static_cast<UINT>(input), &Through::Callback,
                                 reinterpret_cast<DWORD_PTR>(&through)),
              MMSYSERR_NOERROR);
    ASSERT_EQ(m_midi->MidiInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(Prime([&] { keys.Play(kJackPrimer); }, [&] { return synth.Primed(); }));
    synth.Forget();

    const std::vector<DWORD> played{0x643C90, 0x003C80, 0x503E90, 0x003E80};
    for (DWORD m : played) {
        keys.Play(m);
        ASSERT_TRUE(keys.Settle());
    }
    ASSERT_TRUE(WaitFor([&] { return synth.Received().size() >= played.size(); }));
    EXPECT_EQ(synth.Received(), played);
    const std::vector<JackTestClient::Arrival> arrivals = synth.Arrivals();
    {
        std::lock_guard lock(through.mutex); // not held across the close: the callback takes it
        ASSERT_EQ(through.sentUs.size(), arrivals.size());
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(arrivals[i].frame, 0u);
            // In the first cycle after the send, not a later one: within a period of it, give
            // or take half a period for the server's clock and a cycle that a loaded machine
            // starts late. (A sequenced message would come a third of a period into its cycle.)
            EXPECT_LE(arrivals[i].timeUs,
                      through.sentUs[i] + arrivals[i].periodUs + arrivals[i].periodUs / 2);
        }
    }
    EXPECT_EQ(m_midi->MidiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(m_midi->MidiOutClose(through.out), MMSYSERR_NOERROR);
}

// The last messages before a close are heard once: the port's buffer is cleared until the port
// has gone, so the ports connected to it do not get them again in the cycles in between.
TEST_F(JackMidiTest, AClosedOutputsLastMessagesAreHeardOnce) {
    JackTestClient synth("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ASSERT_TRUE(synth.Ok());
    const int device = FindDevice(*m_midi, false, synth.PortName());
    ASSERT_GE(device, 0);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        HMIDIOUT out = nullptr;
        ASSERT_EQ(m_midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
        ASSERT_TRUE(Prime([&] { m_midi->MidiOutShortMsg(out, kJackPrimer); },
                          [&] { return synth.Primed(); }));
        synth.Forget();
        ASSERT_EQ(m_midi->MidiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
        ASSERT_TRUE(WaitFor([&] { return !synth.Received().empty(); }));
        ASSERT_EQ(m_midi->MidiOutClose(out), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(100ms); // some cycles of the synthesiser
        EXPECT_EQ(synth.Received(), std::vector<DWORD>{0x643C90});
    }
}

// Input time stamps come from the events' frames, not from when the cycle was processed.
TEST_F(JackMidiTest, InputTimeStampsFollowTheFramesOfTheEvents) {
    JackTestClient keys("mavon-test-keys", JackTestClient::Role::Keyboard);
    ASSERT_TRUE(keys.Ok());
    int device = FindDevice(*m_midi, true, keys.PortName());
    ASSERT_GE(device, 0);
    InputLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(m_midi->MidiInOpen(&in, static_cast<UINT>(device), &InputLog::Callback,
                                 reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    ASSERT_EQ(m_midi->MidiInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(Prime([&] { keys.Play(kJackPrimer); }, [&] { return log.primed.load(); }));
    ASSERT_TRUE(keys.Settle());

    const std::uint32_t last = keys.Period() - 1;
    keys.PlayInOneCycle({{0x643C90, 0}, {0x003C80, last}});
    ASSERT_TRUE(keys.Settle());
    ASSERT_TRUE(WaitFor([&] { return log.count >= 2; }));
    {
        std::lock_guard lock(log.mutex); // not held across the close: a callback takes it
        EXPECT_EQ(log.data[0].first, 0x643C90u);
        EXPECT_EQ(log.data[1].first, 0x003C80u);
        // As far apart as the server's clock puts the two frames (milliseconds, each truncated).
        const double apartMs = keys.PlayedCycleUs() * last / keys.Period() / 1000.0;
        EXPECT_NEAR(static_cast<double>(log.data[1].second) - log.data[0].second, apartMs, 2.0);
    }
    EXPECT_EQ(m_midi->MidiInClose(in), MMSYSERR_NOERROR);
}

TEST_F(JackMidiTest, KeyboardVanishingWhileOpenStopsInputAndCloseStillWorks) {
    auto keys = std::make_unique<JackTestClient>("mavon-test-keys", JackTestClient::Role::Keyboard);
    ASSERT_TRUE(keys->Ok());
    const std::string name = keys->PortName();
    int device = FindDevice(*m_midi, true, name);
    ASSERT_GE(device, 0);

    InputLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(m_midi->MidiInOpen(&in, static_cast<UINT>(device), &InputLog::Callback,
                                 reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    m_midi->MidiInStart(in);
    ASSERT_TRUE(Prime([&] { keys->Play(kJackPrimer); }, [&] { return log.primed.load(); }));
    keys->Play(0x643C90);
    ASSERT_TRUE(WaitFor([&] { return log.count >= 1; }));

    keys.reset(); // the keyboard's client leaves the server
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.count.load(), 1);
    EXPECT_EQ(FindDevice(*m_midi, true, name), -1);
    EXPECT_EQ(m_midi->MidiInClose(in), MMSYSERR_NOERROR);

    // A device number from before it vanished no longer opens.
    HMIDIIN stale = nullptr;
    auto again = CreateMidiDeviceService("jack");
    JackTestClient other("mavon-test-other", JackTestClient::Role::Keyboard);
    int otherDevice = FindDevice(*again, true, other.PortName());
    ASSERT_GE(otherDevice, 0);
    other.Close();
    EXPECT_EQ(again->MidiInOpen(&stale, static_cast<UINT>(otherDevice), &InputLog::Callback,
                                reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(stale, nullptr);
}

// A server that goes away leaves the service without devices: sends and opens fail with
// MMSYSERR_NODRIVER or a bad device number, and handles still close. The server is a private
// one, so the fixture's server stays up for the other tests; no client of the fixture's server
// may be open meanwhile (libjack serves one server per process). Its name is the fixture's with
// "-gone": one name per build folder, so even a server that had to be killed leaves no more than
// one slot of JACK's registry taken, which the next start of that name takes back.
TEST(JackServerTest, ServerGoingAwayLeavesNoDevicesAndHandlesStillClose) {
    if (!std::getenv("JACK_DEFAULT_SERVER"))
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set; ctest starts the server";
    const std::string name = std::string(std::getenv("JACK_DEFAULT_SERVER")) + "-gone";
    const std::string state = "/tmp/" + name;
    const std::string script = std::string("bash ") + MAVON_JACK_SERVER_SCRIPT + " ";
    const std::string stop = script + "stop " + name + " " + state + " >/dev/null";
    // While clients of it are open: they need their files in /dev/shm to close.
    const std::string stopKeepingFiles = script + "stop " + name + " " + state + " keep >/dev/null";
    ASSERT_EQ(std::system((script + "start " + name + " " + state + " >/dev/null").c_str()), 0);
    struct Stopper {
        const std::string& command;
        ~Stopper() { (void)std::system(command.c_str()); } // stopping twice is harmless
    } stopper{stop};
    const std::string fixture = std::getenv("JACK_DEFAULT_SERVER");
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto midi = CreateMidiDeviceService("jack");
    auto synth =
        std::make_unique<JackTestClient>("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ::setenv("JACK_DEFAULT_SERVER", fixture.c_str(), 1);
    ASSERT_NE(midi, nullptr);
    ASSERT_TRUE(synth->Ok());
    int device = FindDevice(*midi, false, synth->PortName());
    ASSERT_GE(device, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
    EXPECT_EQ(midi->MidiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);

    ASSERT_EQ(std::system(stopKeepingFiles.c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return midi->MidiOutShortMsg(out, 0x003C80) == MMSYSERR_NODRIVER; }));
    EXPECT_EQ(midi->MidiOutReset(out), MMSYSERR_NODRIVER);
    EXPECT_EQ(midi->OutputCount(), 0u);
    EXPECT_EQ(midi->InputCount(), 0u);
    HMIDIOUT again = nullptr;
    EXPECT_EQ(midi->MidiOutOpen(&again, 0), MMSYSERR_BADDEVICEID);
    EXPECT_NE(midi->MidiInErrorText(MMSYSERR_NODRIVER).find("JACK server"), std::string::npos);
    EXPECT_EQ(midi->MidiOutClose(out), MMSYSERR_NOERROR);
    synth.reset();

    // A server of the same name again: with every handle closed, the lists find its ports.
    ASSERT_EQ(std::system((script + "start " + name + " " + state + " >/dev/null").c_str()), 0);
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    synth = std::make_unique<JackTestClient>("mavon-test-synth", JackTestClient::Role::Synthesiser);
    ::setenv("JACK_DEFAULT_SERVER", fixture.c_str(), 1);
    ASSERT_TRUE(synth->Ok());
    ASSERT_TRUE(WaitFor([&] { return FindDevice(*midi, false, synth->PortName()) >= 0; }));
    device = FindDevice(*midi, false, synth->PortName());
    ASSERT_EQ(midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
    ASSERT_TRUE(
        Prime([&] { midi->MidiOutShortMsg(out, kJackPrimer); }, [&] { return synth->Primed(); }));
    EXPECT_EQ(midi->MidiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return !synth->Received().empty(); }));
    EXPECT_EQ(synth->Received(), std::vector<DWORD>{0x643C90});
    EXPECT_EQ(midi->MidiOutClose(out), MMSYSERR_NOERROR);
    synth.reset();
    midi.reset(); // and no hang on the way out
    ASSERT_EQ(std::system(stop.c_str()), 0);

    // Stopping it left nothing of its clients in /dev/shm (their semaphores outlive a server
    // that goes first).
    const std::string prefix = "jack_sem." + std::to_string(::getuid()) + "_" + name + "_";
    std::vector<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator("/dev/shm"))
        if (file.path().filename().string().rfind(prefix, 0) == 0)
            left.push_back(file.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

} // namespace
