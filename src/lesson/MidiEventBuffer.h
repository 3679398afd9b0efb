#pragma once

// The recording buffer: a ring of MidiEvent records that the sequencer's MIDI-in callback appends
// to and the lesson document drains on the user-interface thread, also while recording runs.
//
// The 36-byte header and the 12-byte events are a fixed format shared by both deliverables. Its
// handle and pointer words are 4 bytes wide, which cannot hold a native handle or address here,
// so the pointer words hold byte offsets into the event array (the first slot is offset 0) and
// the native handles and the array's address live in the header's memory block right after the
// 36 bytes. Code outside this file reads the header fields but never the array through them.
//
// Threads: exactly one writer (PutMidiEvent, on the MIDI-in thread) and one reader (GetMidiEvent,
// on the user-interface thread). The writer owns the write offset and the overflow flag, the
// reader the read offset; the count is changed by both, atomically: an event is complete in its
// slot before the count that shows it is raised (release), and a slot is reused only after the
// count that freed it has been seen (acquire). Nothing here allocates or blocks after
// AllocMidiEventBuffer.

#include <cstddef>
#include <cstdint>

struct MidiEvent {
    std::uint16_t deviceId; // system device id of the input that received the message
    std::uint16_t reserved; // 0
    std::uint32_t ticks;    // song position when the message arrived
    std::uint32_t message;  // short message: status in the low byte, then the two data bytes
};
static_assert(sizeof(MidiEvent) == 12);
static_assert(offsetof(MidiEvent, deviceId) == 0);
static_assert(offsetof(MidiEvent, reserved) == 2);
static_assert(offsetof(MidiEvent, ticks) == 4);
static_assert(offsetof(MidiEvent, message) == 8);

struct MidiEventBuffer {
    std::uint32_t headerHandle; // 0: 4-byte handle words; the native handles follow the header
    std::uint32_t eventsHandle; // 0
    std::uint16_t overflow;     // set to 1 by the writer when an event was dropped (buffer full)
    std::uint16_t padding;
    std::uint32_t capacity; // events
    std::uint32_t count;    // unread events; change only atomically (see above)
    std::uint32_t first;    // byte offset of the first slot: 0
    std::uint32_t end;      // byte offset just past the last slot: capacity * 12
    std::uint32_t write;    // byte offset of the slot the next event goes to
    std::uint32_t read;     // byte offset of the oldest unread event
};
static_assert(sizeof(MidiEventBuffer) == 36);
static_assert(offsetof(MidiEventBuffer, headerHandle) == 0);
static_assert(offsetof(MidiEventBuffer, eventsHandle) == 4);
static_assert(offsetof(MidiEventBuffer, overflow) == 8);
static_assert(offsetof(MidiEventBuffer, padding) == 10);
static_assert(offsetof(MidiEventBuffer, capacity) == 12);
static_assert(offsetof(MidiEventBuffer, count) == 16);
static_assert(offsetof(MidiEventBuffer, first) == 20);
static_assert(offsetof(MidiEventBuffer, end) == 24);
static_assert(offsetof(MidiEventBuffer, write) == 28);
static_assert(offsetof(MidiEventBuffer, read) == 32);

// Largest capacity whose byte size fits the 4-byte offsets.
inline constexpr std::uint32_t kMidiEventBufferMaxCapacity = 0xFFFFFFFFu / sizeof(MidiEvent);

// A new empty buffer of `capacity` events: header in moveable shareable memory, events in fixed
// shareable memory, both locked until FreeMidiEventBuffer. Null, with nothing left allocated, when
// either block cannot be had or the capacity exceeds kMidiEventBufferMaxCapacity. No message.
// User-interface thread.
MidiEventBuffer* AllocMidiEventBuffer(std::uint32_t capacity);

// Unlocks and frees the event array, then the header. Null does nothing. The writer must no
// longer hold the buffer (recording stopped). User-interface thread.
void FreeMidiEventBuffer(MidiEventBuffer* buffer);

// Reader side, user-interface thread. 1 with a copy of the oldest unread event, which is taken
// from the buffer; 0 with `event` untouched when the buffer is empty or either argument is null.
int GetMidiEvent(MidiEventBuffer* buffer, MidiEvent* event);

// Writer side, MIDI-in thread (the sequencer's append). 1 when the event was stored; 0 when the
// buffer was full, in which case the event is dropped and the overflow flag set to 1; 0 for a
// null argument. Never allocates or blocks.
int PutMidiEvent(MidiEventBuffer* buffer, const MidiEvent* event);
