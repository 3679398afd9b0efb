/*
 * Tests a ring of fixed capacity that carries MIDI events from one writer to one reader.
 * PutMidiEvent stores an event or, when the ring is full, refuses it and sets the overflow flag;
 * GetMidiEvent hands events back in the order they were stored. The tests look straight at the
 * count and the read and write pointers to check wrapping, then at how memory is given back when
 * an allocation fails, and last at two threads using the ring at once.
 */
#include "lesson/MidiEventBuffer.h"

#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each event can be traced to its number: ticks are n * 10, so the reader gets n back by dividing.
// The device and the message vary with n as well, so a slot mixed from two events won't match.
MidiEvent Event(std::uint32_t n) {
    return MidiEvent{static_cast<std::uint16_t>(n % 7), 0, n * 10, 0x00403090u + (n & 0x7F) * 256};
}

// Compares the three fields that Event fills with meaning; the second member is 0 in all test
// events.
void ExpectSame(const MidiEvent& a, const MidiEvent& b) {
    EXPECT_EQ(a.deviceId, b.deviceId);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.message, b.message);
}

// Lets unique_ptr free the buffer through its own function, also when an ASSERT leaves the test
// early.
struct BufferDeleter {
    void operator()(MidiEventBuffer* b) const { FreeMidiEventBuffer(b); }
};
using BufferPtr = std::unique_ptr<MidiEventBuffer, BufferDeleter>;

} // namespace

TEST(MidiEventBuffer, NewBufferIsEmptyWithPointersOnFirstSlot) {
    BufferPtr b(AllocMidiEventBuffer(24000));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 24000u);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(b->overflow, 0);
    // The pointers count bytes and an event takes 12, so end lies 24000 * 12 = 288000 bytes past
    // the first slot.
    EXPECT_EQ(b->end - b->first, 24000u * 12);
    EXPECT_EQ(b->write, b->first);
    EXPECT_EQ(b->read, b->first);
}

TEST(MidiEventBuffer, FullBufferDropsAndFlagsThenDrainsInOrder) {
    BufferPtr b(AllocMidiEventBuffer(3));
    ASSERT_NE(b, nullptr);
    for (std::uint32_t i = 0; i < 3; ++i) {
        MidiEvent e = Event(i);
        EXPECT_EQ(PutMidiEvent(b.get(), &e), 1);
    }
    EXPECT_EQ(b->count, 3u);
    EXPECT_EQ(b->overflow, 0);

    MidiEvent dropped = Event(99);
    // A full ring drops the new event and keeps the stored ones, which the ordered drain below
    // confirms.
    EXPECT_EQ(PutMidiEvent(b.get(), &dropped), 0);
    EXPECT_EQ(b->count, 3u);
    EXPECT_EQ(b->overflow, 1);

    for (std::uint32_t i = 0; i < 3; ++i) {
        MidiEvent e{};
        ASSERT_EQ(GetMidiEvent(b.get(), &e), 1);
        ExpectSame(e, Event(i));
    }
    MidiEvent untouched = Event(42);
    // An empty ring returns 0 and must leave the caller's event as it was.
    EXPECT_EQ(GetMidiEvent(b.get(), &untouched), 0);
    ExpectSame(untouched, Event(42));
    EXPECT_EQ(b->count, 0u);
}

TEST(MidiEventBuffer, PointersWrapToFirstSlot) {
    BufferPtr b(AllocMidiEventBuffer(4));
    ASSERT_NE(b, nullptr);
    std::uint32_t next = 0;
    // Interleave so that the read pointer trails the write pointer across the wrap.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            MidiEvent e = Event(next++);
            ASSERT_EQ(PutMidiEvent(b.get(), &e), 1);
        }
        // Four puts into four slots bring the write pointer back to the first slot. It now equals
        // the read pointer just as in an empty ring, so only the count tells full from empty.
        EXPECT_EQ(b->write, b->first);
        for (int i = 0; i < 4; ++i) {
            MidiEvent e{};
            ASSERT_EQ(GetMidiEvent(b.get(), &e), 1);
            // next has already moved past this round's four events, so next - 4 is the first of
            // them.
            EXPECT_EQ(e.ticks, (next - 4 + i) * 10u);
        }
        EXPECT_EQ(b->read, b->first);
    }
    // Half full, half drained: the ring keeps order across the seam.
    for (int i = 0; i < 3; ++i) {
        MidiEvent e = Event(next++);
        PutMidiEvent(b.get(), &e);
    }
    MidiEvent e{};
    GetMidiEvent(b.get(), &e);
    GetMidiEvent(b.get(), &e);
    // Three in and two out leave one event, and three more fill the ring with the stored events on
    // both sides of the wrap. The last four numbers are what should come out.
    for (int i = 0; i < 3; ++i) {
        MidiEvent more = Event(next++);
        ASSERT_EQ(PutMidiEvent(b.get(), &more), 1);
    }
    EXPECT_EQ(b->count, 4u);
    for (std::uint32_t want = next - 4; want < next; ++want) {
        ASSERT_EQ(GetMidiEvent(b.get(), &e), 1);
        EXPECT_EQ(e.ticks, want * 10);
    }
}

TEST(MidiEventBuffer, EmptyAndNullArgumentsChangeNothing) {
    BufferPtr b(AllocMidiEventBuffer(2));
    ASSERT_NE(b, nullptr);
    MidiEvent e = Event(1);
    EXPECT_EQ(GetMidiEvent(b.get(), &e), 0);
    EXPECT_EQ(b->read, b->first);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(GetMidiEvent(nullptr, &e), 0);
    EXPECT_EQ(GetMidiEvent(b.get(), nullptr), 0);
    EXPECT_EQ(PutMidiEvent(nullptr, &e), 0);
    EXPECT_EQ(PutMidiEvent(b.get(), nullptr), 0);
    EXPECT_EQ(b->count, 0u);
    FreeMidiEventBuffer(nullptr);
}

// A capacity of 0 still gives a valid buffer, but each put is refused and flagged.
TEST(MidiEventBuffer, ZeroCapacityIsAlwaysFull) {
    BufferPtr b(AllocMidiEventBuffer(0));
    ASSERT_NE(b, nullptr);
    MidiEvent e = Event(1);
    EXPECT_EQ(PutMidiEvent(b.get(), &e), 0);
    EXPECT_EQ(b->overflow, 1);
    EXPECT_EQ(GetMidiEvent(b.get(), &e), 0);
}

TEST(MidiEventBuffer, FailedAllocationHoldsNoMemory) {
    const std::size_t before = platform::GlobalBlockCount();
    for (int failAt : {0, 1}) { // the header, then the event array
        SCOPED_TRACE(failAt);
        // The argument is the number of allocations that still succeed, and -1 turns the failure
        // off. When the second one fails, the header already allocated has to be given back.
        platform::InjectGlobalAllocFailure(failAt);
        EXPECT_EQ(AllocMidiEventBuffer(24000), nullptr);
        platform::InjectGlobalAllocFailure(-1);
        EXPECT_EQ(platform::GlobalBlockCount(), before);
    }
    // One above the limit is refused, leaving no block behind.
    EXPECT_EQ(AllocMidiEventBuffer(kMidiEventBufferMaxCapacity + 1), nullptr);
    EXPECT_EQ(platform::GlobalBlockCount(), before);

    MidiEventBuffer* b = AllocMidiEventBuffer(8);
    ASSERT_NE(b, nullptr);
    // A buffer is two blocks, the header and the event array, and freeing must release both.
    EXPECT_EQ(platform::GlobalBlockCount(), before + 2);
    FreeMidiEventBuffer(b);
    EXPECT_EQ(platform::GlobalBlockCount(), before);
}

// One writer thread, one reader draining while it writes: every stored event arrives once, in
// order, and the dropped ones are exactly those the writer was told about.
TEST(MidiEventBuffer, WriterAndReaderOnTwoThreads) {
    constexpr std::uint32_t kEvents = 200000;
    // 64 slots against 200000 events let the ring fill and wrap many times if the reader falls
    // behind.
    BufferPtr b(AllocMidiEventBuffer(64));
    ASSERT_NE(b, nullptr);

    std::vector<std::uint32_t> stored;
    stored.reserve(kEvents);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kEvents; ++i) {
            MidiEvent e = Event(i);
            // Only the writer touches this list until it is joined, so it needs no lock.
            if (PutMidiEvent(b.get(), &e))
                stored.push_back(i);
        }
        done.store(true, std::memory_order_release);
    });

    std::vector<std::uint32_t> received;
    received.reserve(kEvents);
    MidiEvent e{};
    for (;;) {
        // Read before draining, not after. If it is true, the puts are all finished and the drain
        // that follows empties the ring; read afterwards, events stored between the last get and
        // the flag would be lost.
        const bool finished = done.load(std::memory_order_acquire);
        while (GetMidiEvent(b.get(), &e)) {
            ExpectSame(e, Event(e.ticks / 10));
            received.push_back(e.ticks / 10);
        }
        if (finished)
            break;
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(received, stored);
    // The flag stays set after the first refused put, so it tells whether any event was dropped,
    // not whether the ring is full now.
    EXPECT_EQ(b->overflow != 0, stored.size() < kEvents);
}
