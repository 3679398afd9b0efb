#pragma once

// A second JACK client for the tests against a real JACK server (the jack_server fixture): as a
// keyboard it sends what Play queued, as a synthesiser it keeps what arrives and when. Messages
// cross to and from the process thread through a ring of Record.
// The fixture's server runs synchronously (jack-server.sh): no cycle is skipped for a late
// client, and a cycle begins only when every client has finished the one before.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// Polls `done` every 2 ms until it holds or `limit` has passed. The default limit only ends a
// test whose messages were lost; a loaded machine under a sanitizer needs seconds, not more.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sent until it arrives before a test's own messages: a process slowed down by a sanitizer can
// miss the first cycles of a new client or connection, and what falls into them is lost.
// Sustain off on channel 16; the received lists leave it out.
constexpr std::uint32_t kJackPrimer = 0x0040BF;

// Calls `send` until `arrived` holds within 100 ms of a send, at most 100 times.
template <typename Send, typename Arrived> bool Prime(Send send, Arrived arrived) {
    for (int i = 0; i < 100; ++i) {
        send();
        if (WaitFor(arrived, std::chrono::milliseconds(100)))
            return true;
    }
    return false;
}

class JackTestClient {
public:
    enum class Role { Keyboard, Synthesiser };

    JackTestClient(const char* name, Role role) : m_role(role) {
        m_client = jack_client_open(name, JackNoStartServer, nullptr);
        if (!m_client)
            return;
        const bool keyboard = role == Role::Keyboard;
        m_port = jack_port_register(m_client, keyboard ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                                    keyboard ? JackPortIsOutput : JackPortIsInput, 0);
        m_ring = jack_ringbuffer_create(4096 * sizeof(Record));
        jack_set_process_callback(m_client, &JackTestClient::Process, this);
        if (!m_port || !m_ring || jack_activate(m_client) != 0)
            Close();
    }
    ~JackTestClient() {
        Close();
        if (m_ring)
            jack_ringbuffer_free(m_ring);
    }
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool Ok() const { return m_client != nullptr; }
    std::string PortName() const { return m_port ? jack_port_name(m_port) : ""; }

    // When a message reached the synthesiser: the JACK time of its frame and the length of its
    // cycle, both as the server's clock for that cycle has them (microseconds).
    struct Arrival {
        std::uint64_t timeUs;
        std::uint64_t periodUs;
        std::uint32_t frame; // in its cycle
    };

    // Frames per cycle and per second of the server.
    std::uint32_t Period() const { return m_client ? jack_get_buffer_size(m_client) : 0; }
    std::uint32_t SampleRate() const { return m_client ? jack_get_sample_rate(m_client) : 0; }

    // Keyboard: queues a short message (status | data1 << 8 | data2 << 16) for the next cycle.
    void Play(std::uint32_t message) { PlayInOneCycle({{message, 0}}); }
    // Keyboard: queues messages that go out together in one cycle, each at its frame offset in
    // that cycle (ascending, below Period()).
    void PlayInOneCycle(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& atFrames) {
        std::vector<Record> records;
        for (auto [message, frame] : atFrames) {
            Record record{3,
                          {static_cast<unsigned char>(message),
                           static_cast<unsigned char>(message >> 8),
                           static_cast<unsigned char>(message >> 16)},
                          frame,
                          0,
                          0};
            // Program change and channel pressure have one data byte.
            if ((record.bytes[0] & 0xE0) == 0xC0)
                record.length = 2;
            records.push_back(record);
        }
        // One write: the process thread sees all of them or none.
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(records.data()),
                              records.size() * sizeof(Record));
        m_queued += records.size();
    }

    // Keyboard: the length of the cycle that played the last messages, on the server's clock
    // (microseconds); under load it may be longer than Period() frames take.
    std::uint64_t PlayedCycleUs() const { return m_playedCycleUs.load(); }

    // Keyboard: waits until everything Play queued has gone out in a cycle and every client has
    // finished that cycle, so what it played has been delivered to, or refused by, the inputs
    // connected to it. False when the server stopped running cycles.
    bool Settle(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (!WaitFor([&] { return m_played.load() >= m_queued; }, limit))
            return false;
        // The cycle that played the last message may not have been counted yet: two more.
        const std::uint64_t cycle = m_cycles.load();
        return WaitFor([&] { return m_cycles.load() >= cycle + 2; }, limit);
    }

    // Synthesiser: what arrived so far, primers left out.
    std::vector<std::uint32_t> Received() {
        Record record;
        while (jack_ringbuffer_read_space(m_ring) >= sizeof record) {
            jack_ringbuffer_read(m_ring, reinterpret_cast<char*>(&record), sizeof record);
            std::uint32_t message = 0;
            for (int i = 0; i < record.length && i < 3; ++i)
                message |= std::uint32_t{record.bytes[i]} << (8 * i);
            if (message == kJackPrimer) {
                m_primed = true;
            } else {
                m_received.push_back(message);
                m_arrivals.push_back({record.timeUs, record.periodUs, record.frame});
            }
        }
        return m_received;
    }
    // Synthesiser: when each message of Received() arrived.
    std::vector<Arrival> Arrivals() {
        Received();
        return m_arrivals;
    }
    bool Primed() {
        Received();
        return m_primed;
    }
    // Forgets what arrived so far (such as the resets of opening).
    void Forget() {
        Received();
        m_received.clear();
        m_arrivals.clear();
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
    struct Record {
        unsigned char length;
        unsigned char bytes[3];
        std::uint32_t frame;    // offset in its cycle
        std::uint64_t timeUs;   // synthesiser: Arrival
        std::uint64_t periodUs; // synthesiser: Arrival
    };

    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackTestClient*>(arg);
        void* buffer = jack_port_get_buffer(self->m_port, frames);
        Record record{};
        jack_nframes_t cycleFrame = 0;
        jack_time_t cycleUs = 0, nextUs = 0;
        float periodUs = 0;
        jack_get_cycle_times(self->m_client, &cycleFrame, &cycleUs, &nextUs, &periodUs);
        if (self->m_role == Role::Keyboard) {
            jack_midi_clear_buffer(buffer);
            if (jack_ringbuffer_read_space(self->m_ring) >= sizeof record)
                self->m_playedCycleUs.store(nextUs - cycleUs);
            while (jack_ringbuffer_read_space(self->m_ring) >= sizeof record) {
                jack_ringbuffer_read(self->m_ring, reinterpret_cast<char*>(&record), sizeof record);
                jack_midi_event_write(buffer, std::min(record.frame, frames - 1), record.bytes,
                                      record.length);
                self->m_played.fetch_add(1);
            }
            self->m_cycles.fetch_add(1);
            return 0;
        }
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
                continue;
            record.length = static_cast<unsigned char>(event.size);
            std::copy(event.buffer, event.buffer + event.size, record.bytes);
            record.periodUs = nextUs - cycleUs;
            record.timeUs = cycleUs + event.time * record.periodUs / frames;
            record.frame = event.time;
            jack_ringbuffer_write(self->m_ring, reinterpret_cast<const char*>(&record),
                                  sizeof record);
        }
        self->m_cycles.fetch_add(1);
        return 0;
    }

    Role m_role;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    jack_ringbuffer_t* m_ring = nullptr;
    std::vector<std::uint32_t> m_received;
    std::vector<Arrival> m_arrivals;
    bool m_primed = false;
    std::uint64_t m_queued = 0;             // Play calls, on the test's thread
    std::atomic<std::uint64_t> m_played{0}; // of them written into a cycle
    std::atomic<std::uint64_t> m_cycles{0}; // process calls finished
    std::atomic<std::uint64_t> m_playedCycleUs{0};
};

} // namespace testing_support
