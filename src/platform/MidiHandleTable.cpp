/*
 * Hands out and takes back a MIDI backend's port slots: the public calls choose the input or
 * output list, and two shared helpers search or clear it under one mutex.
 */
#include "MidiHandleTable.h"

namespace platform::midi {

MidiHandleTableBase::MidiHandleTableBase(std::size_t slots)
    : m_inputSlots(slots, false), m_outputSlots(slots, false) {}

int MidiHandleTableBase::ReserveInputSlot() {
    return Reserve(m_inputSlots);
}
int MidiHandleTableBase::ReserveOutputSlot() {
    return Reserve(m_outputSlots);
}
void MidiHandleTableBase::ReleaseInputSlot(int slot) {
    Release(m_inputSlots, slot);
}
void MidiHandleTableBase::ReleaseOutputSlot(int slot) {
    Release(m_outputSlots, slot);
}

int MidiHandleTableBase::Reserve(std::vector<bool>& used) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) {
            used[i] = true;
            return static_cast<int>(i);
        }
    return -1;
}

void MidiHandleTableBase::Release(std::vector<bool>& used, int slot) {
    std::lock_guard lock(m_mutex);
    // The slot must be one that Reserve returned: -1 would turn into a huge index, which vector's
    // operator[] does not check.
    used[static_cast<std::size_t>(slot)] = false;
}

} // namespace platform::midi
