#pragma once

// The application's MIDI record: a copy of MavonSeq's device table and the program's routing.
// Held by the application object, loaded from the "MIDI" and "MIDI Key Bindings" sections of
// "user.ini", refreshed with SeqGetMidiDevices before every use (CMavApp::GetMidiDevices).
// Ports are 1-based outputs (a track's output device index is the port minus 1); channels are
// 1..16, 0 keeping the tracks' own.

#include "seq/MavonSeq.h"

#include <cstdint>

struct MidiSettings {
    MidiDeviceTable devices{};
    std::int32_t ShareMidiDevs = 0; // 1: hand the devices over when the program loses the focus
    std::uint8_t PortTarget = 1;
    std::uint8_t ChanTarget = 0;
    std::uint8_t PortResult = 1;
    std::uint8_t ChanResult = 0;
    std::int32_t ThruOn = 1;
    std::uint8_t PortThru = 1;
    std::uint8_t ChanThru = 0;
    MidiKeyBindings keyBindings{};
    // Set to 1, 1 and 0 after every load and never stored; the main frame's commands change them.
    std::int32_t playTarget = 1;
    std::int32_t playResults = 1;
    std::int32_t accompaniment = 0;
};
