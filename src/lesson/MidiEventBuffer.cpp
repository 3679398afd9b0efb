/*
 * Implements a single-writer, single-reader ring of fixed-size MIDI events in global memory.
 * PutMidiEvent copies an event into the write slot and then raises the count; GetMidiEvent copies
 * the oldest one out and then lowers it. Each side moves only its own offset, so the atomic count
 * is all that orders the two threads. It also tells a full ring from an empty one, since the
 * offsets are equal in both cases.
 */
#include "lesson/MidiEventBuffer.h"

#include "platform/Memory.h"

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// The header block: the shared 36 bytes first, then what 4-byte words cannot hold.
struct HeaderBlock {
    MidiEventBuffer header;
    platform::HGLOBAL self;
    platform::HGLOBAL events;
    unsigned char* slots;
};
// BlockOf casts a header pointer back to its block, which is valid only while the header is the
// first member of a standard-layout type.
static_assert(std::is_standard_layout_v<HeaderBlock>);
static_assert(offsetof(HeaderBlock, header) == 0);

HeaderBlock* BlockOf(MidiEventBuffer* buffer) {
    return reinterpret_cast<HeaderBlock*>(buffer);
}

std::atomic_ref<std::uint32_t> Count(MidiEventBuffer* buffer) {
    return std::atomic_ref<std::uint32_t>(buffer->count);
}

// A lock inside these atomics could make the MIDI-in thread wait for the reader.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint16_t>::is_always_lock_free);

constexpr std::uint32_t kEventBytes = sizeof(MidiEvent);

} // namespace

MidiEventBuffer* AllocMidiEventBuffer(std::uint32_t capacity) {
    if (capacity > kMidiEventBufferMaxCapacity)
        return nullptr;
    using namespace platform;
    HGLOBAL headerMem =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, sizeof(HeaderBlock));
    if (!headerMem)
        return nullptr;
    void* headerBytes = GlobalLock(headerMem);
    if (!headerBytes) {
        GlobalFree(headerMem);
        return nullptr;
    }
    // Cannot wrap, because the capacity check above keeps the product within 32 bits.
    const std::uint32_t bytes = capacity * kEventBytes;
    HGLOBAL eventsMem = GlobalAlloc(GMEM_FIXED | GMEM_SHARE | GMEM_ZEROINIT, bytes);
    void* eventBytes = eventsMem ? GlobalLock(eventsMem) : nullptr;
    if (!eventBytes) {
        if (eventsMem)
            GlobalFree(eventsMem);
        GlobalUnlock(headerMem);
        GlobalFree(headerMem);
        return nullptr;
    }

    auto* block = new (headerBytes) HeaderBlock{};
    block->self = headerMem;
    block->events = eventsMem;
    block->slots = static_cast<unsigned char*>(eventBytes);
    MidiEventBuffer& h = block->header;
    h.capacity = capacity;
    h.first = 0;
    h.end = bytes;
    h.write = 0;
    h.read = 0;
    return &h;
}

void FreeMidiEventBuffer(MidiEventBuffer* buffer) {
    if (!buffer)
        return;
    HeaderBlock* block = BlockOf(buffer);
    // Both handles are copied out first, because they are stored in the block that is destroyed
    // and freed below.
    platform::HGLOBAL headerMem = block->self;
    platform::HGLOBAL eventsMem = block->events;
    platform::GlobalUnlock(eventsMem);
    platform::GlobalFree(eventsMem);
    block->~HeaderBlock();
    platform::GlobalUnlock(headerMem);
    platform::GlobalFree(headerMem);
}

int GetMidiEvent(MidiEventBuffer* buffer, MidiEvent* event) {
    if (!buffer || !event)
        return 0;
    // Acquire: the writer's event is complete in its slot before the count that shows it.
    if (Count(buffer).load(std::memory_order_acquire) == 0)
        return 0;
    HeaderBlock* block = BlockOf(buffer);
    std::memcpy(event, block->slots + buffer->read, kEventBytes);
    // With 4 slots, end is 48: after the slot at 36, next is 48 and the offset returns to 0.
    std::uint32_t next = buffer->read + kEventBytes;
    buffer->read = next >= buffer->end ? buffer->first : next;
    // Release: the slot has been copied out before the writer may see it free.
    Count(buffer).fetch_sub(1, std::memory_order_release);
    return 1;
}

int PutMidiEvent(MidiEventBuffer* buffer, const MidiEvent* event) {
    if (!buffer || !event)
        return 0;
    // Pairs with the reader's release, so a slot counted as free has already been copied out.
    if (Count(buffer).load(std::memory_order_acquire) >= buffer->capacity) {
        // Relaxed is enough, as the flag publishes no other data. A later successful append does
        // not clear it.
        std::atomic_ref<std::uint16_t>(buffer->overflow).store(1, std::memory_order_relaxed);
        return 0;
    }
    HeaderBlock* block = BlockOf(buffer);
    std::memcpy(block->slots + buffer->write, event, kEventBytes);
    std::uint32_t next = buffer->write + kEventBytes;
    buffer->write = next >= buffer->end ? buffer->first : next;
    // Must follow the copy, or the reader could take a half-written event. It is an atomic add
    // because the reader may be subtracting at the same moment.
    Count(buffer).fetch_add(1, std::memory_order_release);
    return 1;
}
