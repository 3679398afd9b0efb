#pragma once

// The main frame's and the MIDI dialogs' way to MavonSeq: the Seq... calls of MavonSeq.h they
// make, behind a small interface so the hand-over and the dialogs run on a recording fake in
// tests. MavonSeqMidi forwards to the library. Numbers and results are MavonSeq.h's.
//
// UI thread only.

#include "seq/MavonSeq.h"

#include <cstdint>

class ShellMidi {
public:
    virtual ~ShellMidi() = default;

    virtual int GetMidiDevices(MidiDeviceTable* destination) = 0;
    virtual int InitMidi(int forceDialog) = 0;
    virtual int SuspendMidi(int close, MidiDeviceTable* report) = 0;
    virtual int ResetMidiIn() = 0;
    // Closes chosen devices that went and reopens those back; 1 when a status changed.
    virtual int CheckMidiDevices() = 0;
    virtual int EnableMidiIn(int on) = 0;
    virtual int ClearTimers() = 0;
    virtual int SetMidiKeyBindings(MidiKeyBindings* bindings) = 0;
    virtual int SetMidiKeyBindingsNotify(platform::HWND window) = 0;
    virtual int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) = 0;
    virtual int Capture2On(platform::HWND window) = 0;
    virtual int Capture2Off() = 0;
    virtual int SetMetronome(MetronomeSettings* settings) = 0;
    // deviceIndex is 0-based here, as in the library.
    virtual int PlayMetronomeEvent(std::uint16_t deviceIndex, TrackEvent* event, int sendMidi,
                                   int playWav, int accent) = 0;
};

class MavonSeqMidi final : public ShellMidi {
public:
    int GetMidiDevices(MidiDeviceTable* destination) override;
    int InitMidi(int forceDialog) override;
    int SuspendMidi(int close, MidiDeviceTable* report) override;
    int ResetMidiIn() override;
    int CheckMidiDevices() override;
    int EnableMidiIn(int on) override;
    int ClearTimers() override;
    int SetMidiKeyBindings(MidiKeyBindings* bindings) override;
    int SetMidiKeyBindingsNotify(platform::HWND window) override;
    int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) override;
    int Capture2On(platform::HWND window) override;
    int Capture2Off() override;
    int SetMetronome(MetronomeSettings* settings) override;
    int PlayMetronomeEvent(std::uint16_t deviceIndex, TrackEvent* event, int sendMidi, int playWav,
                           int accent) override;
};

// The process's library.
ShellMidi& DefaultShellMidi();
