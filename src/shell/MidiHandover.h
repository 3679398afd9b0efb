#pragma once

// The main frame's duties around the chosen MIDI devices: choosing them again, handing them over
// to other programs while this one is inactive (with "ShareMidiDevs" 1) and the state the MIDI
// pane shows. Without sharing the devices stay open and only the handling of incoming MIDI is
// switched off while the program is inactive.
//
// Losing the focus takes effect only after kActivationDebounceMs without the focus coming back,
// so focus moving between the program's own windows closes and reopens nothing. The devices are
// reopened only while the program is active.
//
// UI thread only.

#include "platform/Window.h"
#include "shell/ShellMidi.h"

#include <cstdint>

struct MidiSettings;

inline constexpr unsigned kActivationDebounceMs = 150;
// How often the chosen devices are looked for, so that one unplugged (or a JACK server that
// stopped) shows in the pane and one plugged in again is opened again.
inline constexpr unsigned kMidiDeviceWatchMs = 1000;

// The program's side: the main frame in the program, a recording fake in tests.
class MidiHandoverHost {
public:
    virtual ~MidiHandoverHost() = default;
    // The application's MIDI record refreshed from the library; null when it has no table yet.
    virtual MidiSettings* RefreshMidiRecord() = 0;
    // The active lesson (when there is one) stops the sequencer and pauses its note views.
    virtual void StopActiveLesson() = 0;
    // The active lesson (when there is one) applies the routing to its tracks and MIDI through.
    virtual void ApplyMidiSettingsToLesson() = 0;
    // Checks the ports against the outputs, saving what changed.
    virtual void ValidateMidiPorts() = 0;
    // Pane 2 shows `state` (0 to 4).
    virtual void ShowMidiStatus(int state) = 0;
    // Posts WM_RESUMEMIDI (wParam 0) to the main frame.
    virtual void PostResumeMidi() = 0;
    // A one-shot wait of `ms` ending in MidiHandover::OnDebounceElapsed; starting again restarts.
    virtual void StartDebounce(unsigned ms) = 0;
    virtual void StopDebounce() = 0;
    // The window that receives WM_MIDIKEYBINDING.
    virtual platform::HWND KeyBindingWindow() = 0;
    virtual void SetWaitCursor(bool wait) = 0;
};

class MidiHandover {
public:
    MidiHandover(MidiHandoverHost& host, ShellMidi& midi) : m_host(host), m_midi(midi) {}

    // WM_ACTIVATEAPP.
    void OnActivateApp(bool active);
    // The debounce wait after losing the focus has passed.
    void OnDebounceElapsed();
    // WM_RESUMEMIDI; a non-zero wParam changes nothing. Answers 1.
    platform::LRESULT OnResumeMidi(platform::WPARAM wParam);
    // The device command: the library's device dialog, then the devices opened again.
    void OnMidiDevices();
    // The device-watch timer: the library closes chosen devices that went and reopens those
    // back, and the pane shows what is open. Nothing while the devices are handed over.
    void OnDeviceWatch();

    // Gives the record's key bindings to the library with the key-binding window when they are
    // enabled, else none.
    void GiveKeyBindings(MidiSettings& record);
    // Gives the record's MIDI through to the library, which starts the open inputs when it is on:
    // what the student plays is heard with no lesson open and before any game has started.
    void ApplyMidiThru(const MidiSettings& record);
    // Mode 2 counts open devices, 1 closed ones, another mode is itself the state.
    void SetMidiStatus(const MidiDeviceTable& table, int mode);

    bool IsActive() const { return m_active; }
    bool HandedOver() const { return m_handedOver; }

private:
    void LoseFocus();

    MidiHandoverHost& m_host;
    ShellMidi& m_midi;
    bool m_active = true;
    bool m_lossPending = false;
    bool m_handedOver = false;
};
