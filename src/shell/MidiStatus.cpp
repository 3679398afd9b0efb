/*
 * Reduces the statuses of the devices to one lamp number. Inputs and outputs are counted
 * separately and the two results combined: they must agree on none or on all, and any other
 * pairing gives 4.
 */
#include "shell/MidiStatus.h"

#include <algorithm>

namespace {

// 3 none (or no devices of this kind), `all` every one, 4 some.
int CountState(const MidiDeviceEntry* entries, unsigned count, std::int32_t status, int all) {
    const unsigned n = std::min(count, static_cast<unsigned>(kMaxMidiDevices));
    unsigned matching = 0;
    for (unsigned i = 0; i < n; ++i)
        matching += entries[i].status == status ? 1 : 0;
    // Tested before the full match, so an empty list gives 3 instead of passing 0 == 0 as `all`.
    if (matching == 0)
        return 3;
    return matching == n ? all : 4;
}

} // namespace

int MidiStatusState(const MidiDeviceTable& table, int mode) {
    if (table.inputCount == 0 && table.outputCount == 0)
        return 0;
    if (mode != kMidiStatusCountOpen && mode != kMidiStatusCountClosed)
        return mode;
    const std::int32_t status = mode == kMidiStatusCountOpen ? MIDIDEV_OPENED : MIDIDEV_CLOSED;
    const int all = mode == kMidiStatusCountOpen ? 2 : 1;
    const int inputs = CountState(table.inputs, table.inputCount, status, all);
    const int outputs = CountState(table.outputs, table.outputCount, status, all);
    if (inputs == 3 && outputs == 3)
        return 3;
    if (inputs == all && outputs == all)
        return all;
    return 4;
}
