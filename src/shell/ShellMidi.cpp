/*
 * Forwards each ShellMidi call to the Seq function of the matching name, passing arguments and
 * results through unchanged. The class holds no data, so whatever state there is lies behind the
 * Seq functions and is shared by all MavonSeqMidi objects.
 */
#include "shell/ShellMidi.h"

int MavonSeqMidi::GetMidiDevices(MidiDeviceTable* destination) {
    return SeqGetMidiDevices(destination);
}
int MavonSeqMidi::InitMidi(int forceDialog) {
    return SeqInitMidi(forceDialog);
}
int MavonSeqMidi::SuspendMidi(int close, MidiDeviceTable* report) {
    return SeqSuspendMidi(close, report);
}
int MavonSeqMidi::CheckMidiDevices() {
    return SeqCheckMidiDevices();
}
int MavonSeqMidi::ResetMidiIn() {
    return SeqResetMidiIn();
}
int MavonSeqMidi::EnableMidiIn(int on) {
    return SeqEnableMidiIn(on);
}
int MavonSeqMidi::ClearTimers() {
    return SeqClearTimers();
}
int MavonSeqMidi::SetMidiKeyBindings(MidiKeyBindings* bindings) {
    return SeqSetMidiKeyBindings(bindings);
}
int MavonSeqMidi::SetMidiKeyBindingsNotify(platform::HWND window) {
    return SeqSetMidiKeyBindingsNotify(window);
}
int MavonSeqMidi::SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) {
    return SeqSetMidiThru(on, device, channel);
}
int MavonSeqMidi::Capture2On(platform::HWND window) {
    return SeqCapture2On(window);
}
int MavonSeqMidi::Capture2Off() {
    return SeqCapture2Off();
}
int MavonSeqMidi::SetMetronome(MetronomeSettings* settings) {
    return SeqSetMetronome(settings);
}
int MavonSeqMidi::PlayMetronomeEvent(std::uint16_t deviceIndex, TrackEvent* event, int sendMidi,
                                     int playWav, int accent) {
    return SeqPlayMetronomeEvent(deviceIndex, event, sendMidi, playWav, accent);
}

// The object is built on the first call and lives until the program ends, so callers may keep the
// reference but must not delete it. Code that should run on a fake has to take a ShellMidi& and
// not call this itself.
ShellMidi& DefaultShellMidi() {
    static MavonSeqMidi midi;
    return midi;
}
