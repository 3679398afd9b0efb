#pragma once

// The state the MIDI lamp of the main status bar shows, from the chosen devices' statuses.
//   0 no device chosen, 1 every chosen device closed (handed over), 2 every chosen device open,
//   3 none open (or, counting closed ones, none closed), 4 some and some.

#include "seq/MavonSeq.h"

inline constexpr int kMidiStatusCountOpen = 2;   // mode: count open devices
inline constexpr int kMidiStatusCountClosed = 1; // mode: count closed devices

// Mode 2 counts open devices, mode 1 closed ones; any other mode is itself the state (for a table
// that has devices).
int MidiStatusState(const MidiDeviceTable& table, int mode);
