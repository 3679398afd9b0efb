#pragma once

// The MIDI sections of "user.ini": "MIDI" (routing), "MIDI Key Bindings" and "Metronome", and the
// check of the output ports against the chosen devices. The records live in the application
// object; the main frame loads them when it is created and saves them after a dialog changed
// them.
//
// Byte fields store their low 8 bits and are written as unsigned numbers, so a hand-written -1
// reads back as 255. Every function takes the settings file's full path. UI thread.

#include "seq/MavonSeq.h"
#include "training/MidiSettings.h"

#include <string>

// Reads "MIDI" and "MIDI Key Bindings" into `settings` (the device table stays as it is); the
// notes of the two bindings without a key become 255 and the three playback flags 1, 1 and 0.
void LoadMidiSettings(MidiSettings& settings, const std::string& settingsPath);
// Writes both sections. False at the first write that fails.
bool SaveMidiSettings(const MidiSettings& settings, const std::string& settingsPath);

MetronomeSettings LoadMetronomeSettings(const std::string& settingsPath);
bool SaveMetronomeSettings(const MetronomeSettings& settings, const std::string& settingsPath);

struct PortCheck {
    bool midiChanged = false;      // a routing port was reset to 1
    bool metronomeChanged = false; // the metronome's port was reset to 1
};

// Resets to 1 every port (target, results, through and the metronome's) that is not a chosen
// output of `settings.devices`: 0, above the output count or above 16. Saves nothing.
PortCheck CheckMidiPorts(MidiSettings& settings, MetronomeSettings& metronome);
