/*
 * Fills the fixed table from MIDI key binding index to command id and looks entries up in it, an
 * entry of 0 standing for a binding that runs nothing.
 */
#include "shell/KeyBindingCommands.h"

#include "training/CommandIds.h"

KeyBindingCommands InitKeyBindingCommands() {
    return KeyBindingCommands{{ID_GAME_STARTSTOP, ID_GAME_LISTEN, ID_GAME_REWIND, ID_MODE_NOTE,
                               ID_MODE_PHRASE, ID_GAME_EXAMPLE, ID_GAME_NEXTSTAGE,
                               ID_GAME_PREVSTAGE, ID_GAME_NEWSECTION, 0, 0}};
}

bool GetKeyBindingCommand(const KeyBindingCommands& table, int index, std::uint32_t& command) {
    if (index < 0 || index >= kMidiKeyBindingCount || table.command[index] == 0)
        return false;
    command = table.command[index];
    return true;
}
