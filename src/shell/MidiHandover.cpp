#include "shell/MidiHandover.h"

#include "shell/MidiStatus.h"
#include "training/MidiSettings.h"

void MidiHandover::OnActivateApp(bool active) {
    m_active = active;
    if (!active) {
        if (!m_lossPending) {
            m_lossPending = true;
            m_host.StartDebounce(kActivationDebounceMs);
        }
        return;
    }
    if (m_lossPending) {
        // The focus only moved between our own windows: nothing was handed over.
        m_lossPending = false;
        m_host.StopDebounce();
        return;
    }
    MidiSettings* record = m_host.RefreshMidiRecord();
    if (!record)
        return;
    if (record->ShareMidiDevs == 1) {
        m_midi.ResetMidiIn();
        // Reopened once the activation has been handled.
        m_host.PostResumeMidi();
    } else {
        m_midi.EnableMidiIn(1);
        SetMidiStatus(record->devices, kMidiStatusCountOpen);
    }
}

void MidiHandover::OnDebounceElapsed() {
    m_host.StopDebounce();
    if (!m_lossPending)
        return;
    m_lossPending = false;
    if (!m_active)
        LoseFocus();
}

void MidiHandover::LoseFocus() {
    MidiSettings* record = m_host.RefreshMidiRecord();
    if (!record)
        return;
    m_host.StopActiveLesson();
    if (record->ShareMidiDevs == 1) {
        m_midi.SuspendMidi(1, &record->devices);
        m_handedOver = true;
        SetMidiStatus(record->devices, kMidiStatusCountClosed);
    } else {
        SetMidiStatus(record->devices, kMidiStatusCountOpen);
    }
    m_midi.EnableMidiIn(0);
}

platform::LRESULT MidiHandover::OnResumeMidi(platform::WPARAM wParam) {
    MidiSettings* record = m_host.RefreshMidiRecord();
    // A resume posted before the focus went again would reopen the devices under the program
    // that now has them.
    if (wParam != 0 || !record || !m_active)
        return 1;
    m_host.SetWaitCursor(true);
    m_midi.SuspendMidi(0, &record->devices);
    m_handedOver = false;
    m_midi.ClearTimers();
    GiveKeyBindings(*record);
    SetMidiStatus(record->devices, kMidiStatusCountOpen);
    m_midi.EnableMidiIn(1);
    m_host.SetWaitCursor(false);
    return 1;
}

void MidiHandover::OnMidiDevices() {
    if (!m_host.RefreshMidiRecord())
        return;
    // Reopening closes every device: nothing may be playing through them then.
    m_host.StopActiveLesson();
    m_midi.InitMidi(1);
    m_midi.InitMidi(0);
    MidiSettings* record = m_host.RefreshMidiRecord();
    if (!record)
        return;
    m_host.ValidateMidiPorts();
    ApplyMidiThru(*record);
    m_host.ApplyMidiSettingsToLesson();
    // The reopened inputs know nothing of the bindings until they are given again.
    GiveKeyBindings(*record);
    m_handedOver = false;
    SetMidiStatus(record->devices, kMidiStatusCountOpen);
}

void MidiHandover::OnDeviceWatch() {
    if (m_handedOver)
        return;
    if (!m_midi.CheckMidiDevices())
        return;
    if (MidiSettings* record = m_host.RefreshMidiRecord())
        SetMidiStatus(record->devices, kMidiStatusCountOpen);
}

void MidiHandover::GiveKeyBindings(MidiSettings& record) {
    m_midi.SetMidiKeyBindings(&record.keyBindings);
    m_midi.SetMidiKeyBindingsNotify(
        record.keyBindings.MidiKeyBindingsEnabled ? m_host.KeyBindingWindow() : nullptr);
}

void MidiHandover::ApplyMidiThru(const MidiSettings& record) {
    m_midi.SetMidiThru(record.ThruOn, record.PortThru, record.ChanThru);
}

void MidiHandover::SetMidiStatus(const MidiDeviceTable& table, int mode) {
    m_host.ShowMidiStatus(MidiStatusState(table, mode));
}
