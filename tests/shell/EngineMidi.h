/*
 * Lets a test give the main frame a sequencer that the test itself owns. EngineMidi passes each
 * ShellMidi call with its arguments unchanged to the matching Sequencer function and returns its
 * result, so it adds no state or checks of its own. Silent stands in as the sound player such a
 * sequencer is built with.
 */
#pragma once

// The main frame's library calls on a Sequencer of the test's own, whose keyboard (loopback or a
// JACK client) the test can play: the process-wide library keeps its devices to itself.

#include "platform/Sound.h"
#include "seq/Sequencer.h"
#include "shell/ShellMidi.h"

namespace shell_test {

class EngineMidi final : public ShellMidi {
public:
    explicit EngineMidi(seq::Sequencer& s) : m_s(s) {}
    int GetMidiDevices(MidiDeviceTable* d) override { return m_s.SeqGetMidiDevices(d); }
    int InitMidi(int force) override { return m_s.SeqInitMidi(force); }
    int SuspendMidi(int close, MidiDeviceTable* r) override { return m_s.SeqSuspendMidi(close, r); }
    int ResetMidiIn() override { return m_s.SeqResetMidiIn(); }
    int CheckMidiDevices() override { return m_s.SeqCheckMidiDevices(); }
    int EnableMidiIn(int on) override { return m_s.SeqEnableMidiIn(on); }
    int ClearTimers() override { return m_s.SeqClearTimers(); }
    int SetMidiKeyBindings(MidiKeyBindings* b) override { return m_s.SeqSetMidiKeyBindings(b); }
    int SetMidiKeyBindingsNotify(platform::HWND w) override {
        return m_s.SeqSetMidiKeyBindingsNotify(w);
    }
    int SetMidiThru(int on, std::uint8_t d, std::uint8_t c) override {
        return m_s.SeqSetMidiThru(on, d, c);
    }
    int Capture2On(platform::HWND w) override { return m_s.SeqCapture2On(w); }
    int Capture2Off() override { return m_s.SeqCapture2Off(); }
    int SetMetronome(MetronomeSettings* m) override { return m_s.SeqSetMetronome(m); }
    int PlayMetronomeEvent(std::uint16_t d, TrackEvent* e, int midi, int wav, int accent) override {
        return m_s.SeqPlayMetronomeEvent(d, e, midi, wav, accent);
    }

private:
    // Not owned: the sequencer must outlive every call made through this object, so the frame has
    // to be given another ShellMidi before the sequencer is destroyed.
    seq::Sequencer& m_s;
};

// Reports success for loading and playing but makes no sound, and IsPlaying is false even straight
// after Play.
class Silent final : public platform::SoundPlayer {
public:
    bool Load(const std::string&, const std::string&) override { return true; }
    bool Play(const std::string&, bool) override { return true; }
    bool IsPlaying() override { return false; }
};

} // namespace shell_test
