#pragma once

// The table from a MIDI key binding (the index MavonSeq posts with WM_MIDIKEYBINDING) to the
// command it runs. Held by the application object. UI thread.

#include "seq/MavonSeq.h"

#include <cstdint>

struct KeyBindingCommands {
    // Command id of binding i; 0: none.
    std::uint32_t command[kMidiKeyBindingCount] = {};
};

// The program's bindings: Start/Stop, Listen, Rewind, Note Mode, Phrase Mode, Example, Next
// Stage, Previous Stage, Select new Section, and two without a command.
KeyBindingCommands InitKeyBindingCommands();

// True, with `command` set, for an index 0 to 10 whose entry is not 0; otherwise false and
// `command` untouched.
bool GetKeyBindingCommand(const KeyBindingCommands& table, int index, std::uint32_t& command);
