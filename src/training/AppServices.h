#pragma once

// What the lesson document asks of the application object. CMavApp implements it; tests use a
// fake. User-interface thread only.

#include <cstdint>

struct MidiSettings;

class AppServices {
public:
    virtual ~AppServices() = default;

    // Shows a verdict in the modal message window; returns when the user closed it. The text is
    // shown as data.
    virtual void ShowMessage(const char* text) = 0;
    // The application's MIDI record with a fresh copy of the device table, or null when the
    // sequencer has no device table (then no routing is applied).
    virtual MidiSettings* GetMidiDevices() = 0;
    // The phrase-mode timing windows ("PhraseMode" section): percent of the score resolution.
    virtual std::uint32_t AccuracyStartPercentage() const = 0;
    virtual std::uint32_t AccuracyEndPercentage() const = 0;
};
