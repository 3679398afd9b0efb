/*
 * Stands in for the ShellMidi interface without touching a MIDI device. A test sets the public
 * fields that steer the answers, runs the shell code against the object, then compares the ordered
 * log and the arguments kept from the calls. Structures are kept by value, so a caller may change
 * or drop its own afterwards. DeviceTable builds a table of open devices to start from.
 */
#pragma once

// A ShellMidi that records every call (in order, as short texts) and plays a device table:
// SuspendMidi writes closed or open statuses into the report, GetMidiDevices copies the table.

#include "lesson/TrackList.h"
#include "shell/ShellMidi.h"

#include <string>
#include <vector>

namespace shell_test {

class RecordingShellMidi final : public ShellMidi {
public:
    struct Click {
        std::uint16_t device;
        std::uint32_t message; // status | data1 << 8 | data2 << 16
        std::uint16_t duration;
        int sendMidi, playWav, accent;
    };

    MidiDeviceTable table{};
    // When false, GetMidiDevices returns 0 and leaves the destination as it was.
    bool hasTable = true;
    std::vector<std::string> calls;
    std::vector<Click> clicks;
    MidiKeyBindings bindings{};
    platform::HWND notify = nullptr;
    platform::HWND capture2 = nullptr;
    MetronomeSettings metronome{};

    // Adds nothing to calls, so a query for the table doesn't disturb an expected call order.
    int GetMidiDevices(MidiDeviceTable* destination) override {
        if (!hasTable)
            return 0;
        *destination = table;
        return 1;
    }
    int InitMidi(int forceDialog) override {
        calls.push_back("InitMidi " + std::to_string(forceDialog));
        return 1;
    }
    int SuspendMidi(int close, MidiDeviceTable* report) override {
        calls.push_back("SuspendMidi " + std::to_string(close));
        // The counts come from the caller's report, so it must be filled in before the call. Each
        // counted entry is overwritten whatever it held, even a failed one, while the table field
        // keeps its own statuses.
        for (unsigned i = 0; i < report->inputCount; ++i)
            report->inputs[i].status = close ? MIDIDEV_CLOSED : MIDIDEV_OPENED;
        for (unsigned i = 0; i < report->outputCount; ++i)
            report->outputs[i].status = close ? MIDIDEV_CLOSED : MIDIDEV_OPENED;
        return 1;
    }
    // Answers `checkResult` once, then 0 again.
    int checkResult = 0;
    int CheckMidiDevices() override {
        calls.push_back("CheckMidiDevices");
        const int result = checkResult;
        checkResult = 0;
        return result;
    }
    int ResetMidiIn() override {
        calls.push_back("ResetMidiIn");
        return 1;
    }
    int EnableMidiIn(int on) override {
        calls.push_back("EnableMidiIn " + std::to_string(on));
        // Echoes the requested state instead of a fixed 1, so switching off returns 0.
        return on;
    }
    int ClearTimers() override {
        calls.push_back("ClearTimers");
        return 1;
    }
    int SetMidiKeyBindings(MidiKeyBindings* b) override {
        calls.push_back("SetMidiKeyBindings");
        bindings = *b;
        return 1;
    }
    int SetMidiKeyBindingsNotify(platform::HWND window) override {
        // The log tells a window from null but not one window from another; compare the notify
        // field for that.
        calls.push_back(window ? "Notify window" : "Notify none");
        notify = window;
        return 1;
    }
    int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) override {
        // to_string prints the two bytes as numbers, not characters: on 1, device 2, channel 9
        // gives "SetMidiThru 1 2 9".
        calls.push_back("SetMidiThru " + std::to_string(on) + " " + std::to_string(device) + " " +
                        std::to_string(channel));
        return 1;
    }
    int Capture2On(platform::HWND window) override {
        calls.push_back("Capture2On");
        capture2 = window;
        return 1;
    }
    int Capture2Off() override {
        calls.push_back("Capture2Off");
        // Null again after the capture ends, so the field shows whether one is active.
        capture2 = nullptr;
        return 1;
    }
    int SetMetronome(MetronomeSettings* settings) override {
        calls.push_back("SetMetronome");
        metronome = *settings;
        return 1;
    }
    int PlayMetronomeEvent(std::uint16_t device, TrackEvent* event, int sendMidi, int playWav,
                           int accent) override {
        calls.push_back("PlayMetronomeEvent");
        // Packs the three bytes with the status lowest: 0x99, 0x4C, 0x7F become 0x7F4C99.
        const std::uint32_t message = event->bytes[0] | event->bytes[1] << 8 |
                                      static_cast<std::uint32_t>(event->bytes[2]) << 16;
        clicks.push_back({device, message, event->duration, sendMidi, playWav, accent});
        return 1;
    }
};

// A table of `inputs` and `outputs` named devices, all open.
inline MidiDeviceTable DeviceTable(std::vector<std::string> inputs,
                                   std::vector<std::string> outputs) {
    MidiDeviceTable t{};
    t.inputCount = static_cast<std::uint16_t>(inputs.size());
    t.outputCount = static_cast<std::uint16_t>(outputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // string::copy writes no terminating null. Stopping one short of the size leaves the zero
        // from t{} in place to end even a name that was cut.
        inputs[i].copy(t.inputs[i].name, kMidiDeviceNameSize - 1);
        t.inputs[i].selected = 1;
        t.inputs[i].status = MIDIDEV_OPENED;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i].copy(t.outputs[i].name, kMidiDeviceNameSize - 1);
        t.outputs[i].selected = 1;
        t.outputs[i].status = MIDIDEV_OPENED;
    }
    return t;
}

} // namespace shell_test
