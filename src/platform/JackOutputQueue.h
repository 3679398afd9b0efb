#pragma once

// One JACK output's messages on their way from the senders to the process callback. Internal to
// the platform library (and its tests).
//
// A message is stamped with the JACK clock when it is sent. A timed one is played one period
// later at its own frame, so the sender's timing survives the cycles; an immediate one (MIDI
// through: the keyboard's timing is already behind it) goes out at the first frame of the first
// cycle that writes after its send. Each message leaves the queue in the cycle that writes it
// and is written once: a cycle the process callback misses only makes the messages due in it
// late (they go out at the first free frame of the next cycle written), never repeated.
//
// Producers are serialised by the caller; the consumer is the process callback, which neither
// allocates nor blocks here.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace platform::midi {

class JackOutputQueue {
public:
    // Room for at least `records` messages of each kind (a ring holds one byte less than its
    // size).
    explicit JackOutputQueue(std::size_t records)
        : m_timed(jack_ringbuffer_create(records * sizeof(Record) + 1)),
          m_immediate(jack_ringbuffer_create(records * sizeof(Record) + 1)) {
        if (m_timed)
            jack_ringbuffer_mlock(m_timed);
        if (m_immediate)
            jack_ringbuffer_mlock(m_immediate);
    }
    ~JackOutputQueue() {
        if (m_timed)
            jack_ringbuffer_free(m_timed);
        if (m_immediate)
            jack_ringbuffer_free(m_immediate);
    }
    JackOutputQueue(const JackOutputQueue&) = delete;
    JackOutputQueue& operator=(const JackOutputQueue&) = delete;

    bool Ok() const { return m_timed && m_immediate; }

    // Producer side. False when its ring is full (the message is not queued).
    bool Push(jack_time_t sentUs, std::uint32_t message, bool immediate) {
        jack_ringbuffer_t* ring = immediate ? m_immediate : m_timed;
        if (jack_ringbuffer_write_space(ring) < sizeof(Record))
            return false;
        const Record record{sentUs, message, 0};
        jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&record), sizeof record);
        return true;
    }
    bool Empty() const {
        return jack_ringbuffer_read_space(m_timed) < sizeof(Record) &&
               jack_ringbuffer_read_space(m_immediate) < sizeof(Record);
    }

    // Process callback: the cycle of `frames` frames that starts at cycleUs and ends at nextUs
    // (JACK clock). Calls write(frame, message) for each message due in it, frames ascending;
    // write answers false when the port buffer is full, and the rest waits for the next cycle.
    // Immediate messages come first, at frame 0; timed ones keep their order among themselves.
    template <typename Write>
    void WriteCycle(jack_nframes_t frames, jack_time_t cycleUs, jack_time_t nextUs, Write&& write) {
        if (frames == 0 || nextUs <= cycleUs)
            return;
        Record record;
        while (jack_ringbuffer_peek(m_immediate, reinterpret_cast<char*>(&record), sizeof record) ==
               sizeof record) {
            if (!write(jack_nframes_t{0}, record.message))
                return;
            jack_ringbuffer_read_advance(m_immediate, sizeof record);
        }
        const jack_time_t periodUs = nextUs - cycleUs;
        jack_nframes_t last = 0;
        while (jack_ringbuffer_peek(m_timed, reinterpret_cast<char*>(&record), sizeof record) ==
               sizeof record) {
            const jack_time_t dueUs = record.sentUs + periodUs;
            if (dueUs >= nextUs)
                break;
            jack_nframes_t frame = 0;
            if (dueUs > cycleUs)
                frame = static_cast<jack_nframes_t>((dueUs - cycleUs) * frames / periodUs);
            frame = std::min(std::max(frame, last), frames - 1);
            if (!write(frame, record.message))
                return;
            last = frame;
            jack_ringbuffer_read_advance(m_timed, sizeof record);
        }
    }

private:
    struct Record {
        jack_time_t sentUs; // JACK clock
        std::uint32_t message;
        std::uint32_t unused;
    };

    jack_ringbuffer_t* m_timed;
    jack_ringbuffer_t* m_immediate;
};

} // namespace platform::midi
