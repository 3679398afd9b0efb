// The RtMidi backend against a real JACK server (started by the jack_server fixture): a second
// JACK client plays a keyboard into the backend's input and listens as a synthesiser to its
// output.

#include "platform/MidiDevices.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

template <typename Done> bool WaitFor(Done done, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Sent until it arrives before a test's own messages: a process slowed down by a sanitizer can
// miss the first cycles of a new client, and what falls into them is lost. Sustain off on
// channel 16; the logs below leave it out.
constexpr DWORD kPrimer = 0x0040BF;

template <typename Send, typename Arrived> bool Prime(Send send, Arrived arrived) {
    for (int i = 0; i < 100; ++i) {
        send();
        if (WaitFor(arrived, 100ms))
            return true;
    }
    return false;
}

// One JACK client with one MIDI port: as a keyboard it sends what Play queued, as a synthesiser
// it keeps what arrives. Messages cross to and from the process thread by a ring buffer of
// 4-byte records: length, then up to three bytes.
class TestClient {
public:
    enum class Role { Keyboard, Synthesiser };

    TestClient(const char* name, Role role) : m_role(role) {
        m_client = jack_client_open(name, JackNoStartServer, nullptr);
        if (!m_client)
            return;
        m_port = jack_port_register(m_client, role == Role::Keyboard ? "out" : "in",
                                    JACK_DEFAULT_MIDI_TYPE,
                                    role == Role::Keyboard ? JackPortIsOutput : JackPortIsInput, 0);
        m_ring = jack_ringbuffer_create(16384);
        jack_set_process_callback(m_client, &TestClient::Process, this);
        if (!m_port || !m_ring || jack_activate(m_client) != 0)
            Close();
    }
    ~TestClient() {
        Close();
        if (m_ring)
            jack_ringbuffer_free(m_ring);
    }

    bool Ok() const { return m_client != nullptr; }
    std::string PortName() const { return m_port ? jack_port_name(m_port) : ""; }

    void Play(DWORD message) {
        unsigned char record[4] = {3, static_cast<unsigned char>(message),
                                   static_cast<unsigned char>(message >> 8),
                                   static_cast<unsigned char>(message >> 16)};
        if ((record[1] & 0xE0) == 0xC0)
            record[0] = 2;
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(record), sizeof record);
    }

    bool Primed() {
        Received();
        return m_primed;
    }

    // Messages the synthesiser received so far, without primers.
    std::vector<DWORD> Received() {
        unsigned char record[4];
        while (jack_ringbuffer_read_space(m_ring) >= sizeof record) {
            jack_ringbuffer_read(m_ring, reinterpret_cast<char*>(record), sizeof record);
            DWORD message = 0;
            for (int i = 0; i < record[0]; ++i)
                message |= DWORD{record[1 + i]} << (8 * i);
            if (message == kPrimer)
                m_primed = true;
            else
                m_received.push_back(message);
        }
        return m_received;
    }

    void Close() {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
            m_client = nullptr;
            m_port = nullptr;
        }
    }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<TestClient*>(arg);
        void* buffer = jack_port_get_buffer(self->m_port, frames);
        unsigned char record[4];
        if (self->m_role == Role::Keyboard) {
            jack_midi_clear_buffer(buffer);
            while (jack_ringbuffer_read_space(self->m_ring) >= sizeof record) {
                jack_ringbuffer_read(self->m_ring, reinterpret_cast<char*>(record), sizeof record);
                jack_midi_event_write(buffer, 0, record + 1, record[0]);
            }
        } else {
            jack_nframes_t count = jack_midi_get_event_count(buffer);
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 ||
                    event.size > 3)
                    continue;
                record[0] = static_cast<unsigned char>(event.size);
                std::copy(event.buffer, event.buffer + event.size, record + 1);
                jack_ringbuffer_write(self->m_ring, reinterpret_cast<const char*>(record),
                                      sizeof record);
            }
        }
        return 0;
    }

    Role m_role;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    jack_ringbuffer_t* m_ring = nullptr;
    std::vector<DWORD> m_received;
    bool m_primed = false;
};

struct InputLog {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> data; // (message, ms since start)
    std::atomic<int> count{0};
    std::atomic<bool> primed{false};

    static void Callback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
        if (msg != MIM_DATA)
            return;
        auto* log = reinterpret_cast<InputLog*>(instance);
        if (p1 == kPrimer) {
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
    TestClient keys("mavon-test-keys", TestClient::Role::Keyboard);
    ASSERT_TRUE(keys.Ok());
    int device = FindDevice(*m_midi, true, keys.PortName());
    ASSERT_GE(device, 0) << keys.PortName();

    InputLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(m_midi->MidiInOpen(&in, static_cast<UINT>(device), &InputLog::Callback,
                                 reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    ASSERT_EQ(m_midi->MidiInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(Prime([&] { keys.Play(kPrimer); }, [&] { return log.primed.load(); }));
    ASSERT_EQ(m_midi->MidiInStop(in), MMSYSERR_NOERROR);
    keys.Play(0x7F3C90); // while stopped: not delivered
    std::this_thread::sleep_for(100ms);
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
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.count.load(), 4);
}

TEST_F(JackMidiTest, OutputReachesTheSynthesiserAndResetSilencesIt) {
    TestClient synth("mavon-test-synth", TestClient::Role::Synthesiser);
    ASSERT_TRUE(synth.Ok());
    int device = FindDevice(*m_midi, false, synth.PortName());
    ASSERT_GE(device, 0) << synth.PortName();

    HMIDIOUT out = nullptr;
    ASSERT_EQ(m_midi->MidiOutOpen(&out, static_cast<UINT>(device)), MMSYSERR_NOERROR);
    ASSERT_TRUE(
        Prime([&] { m_midi->MidiOutShortMsg(out, kPrimer); }, [&] { return synth.Primed(); }));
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

TEST_F(JackMidiTest, KeyboardVanishingWhileOpenStopsInputAndCloseStillWorks) {
    auto keys = std::make_unique<TestClient>("mavon-test-keys", TestClient::Role::Keyboard);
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
    ASSERT_TRUE(Prime([&] { keys->Play(kPrimer); }, [&] { return log.primed.load(); }));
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
    TestClient other("mavon-test-other", TestClient::Role::Keyboard);
    int otherDevice = FindDevice(*again, true, other.PortName());
    ASSERT_GE(otherDevice, 0);
    other.Close();
    EXPECT_EQ(again->MidiInOpen(&stale, static_cast<UINT>(otherDevice), &InputLog::Callback,
                                reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(stale, nullptr);
}

} // namespace
