#pragma once

// A small record that one thread replaces and callback threads read, each read seeing it wholly
// old or wholly new, without locks and without waiting for the writer.
//
// The writer fills one of four slots and then publishes its number. A reader copies the
// published slot and checks that the writer has not come round to that slot again meanwhile,
// which needs three further replacements during one copy; only then does it copy again. A writer
// stopped half-way through a slot never holds a reader up.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace seq {

template <class T> class SnapshotCell {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit SnapshotCell(const T& value) { Store(value); }

    // One writer thread at a time.
    void Store(const T& value) {
        std::uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const std::uint32_t next = m_version.load(std::memory_order_relaxed) + 1;
        // Release stores: a reader who sees any new word also sees every earlier publication.
        for (std::size_t i = 0; i < kWords; ++i)
            m_slots[next % kSlots][i].store(words[i], std::memory_order_release);
        m_version.store(next, std::memory_order_release);
    }

    // Any thread; never blocks.
    T Load() const {
        for (;;) {
            const std::uint32_t version = m_version.load(std::memory_order_acquire);
            std::uint64_t words[kWords];
            for (std::size_t i = 0; i < kWords; ++i)
                words[i] = m_slots[version % kSlots][i].load(std::memory_order_acquire);
            if (m_version.load(std::memory_order_relaxed) - version < kSlots - 1) {
                T value;
                std::memcpy(&value, words, sizeof(T));
                return value;
            }
        }
    }

private:
    static constexpr std::size_t kWords = (sizeof(T) + 7) / 8;
    static constexpr std::uint32_t kSlots = 4;
    std::atomic<std::uint64_t> m_slots[kSlots][kWords] = {};
    std::atomic<std::uint32_t> m_version{0};
};

} // namespace seq
