// The main frame's MIDI commands (MIDI settings, metronome, choosing the devices again) and the
// devices' hand-over when the program loses and regains the focus.

#include "framework/Globals.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "shell/MetronomeDlg.h"
#include "shell/MidiHandover.h"
#include "shell/MidiSettingsDlg.h"
#include "shell/ShellMidi.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"

namespace {

// The program's own message: reopen the handed-over devices (wParam 0).
constexpr fw::UINT WM_RESUMEMIDI = platform::WM_USER + 8;
// Both timers belong to the main frame and are told apart only by id in OnTimer, so the two values
// must differ from each other and from any id the base frame handles.
constexpr fw::UINT kDebounceTimer = 0x4D49;    // "MI"
constexpr fw::UINT kDeviceWatchTimer = 0x4D57; // "MW"

// Gives MidiHandover its access to the frame, the application's record and the active lesson. It
// holds the frame by reference, so it must not outlive it; the frame owns it through m_midiHost.
class FrameMidiHost final : public MidiHandoverHost {
public:
    explicit FrameMidiHost(CMainFrame& frame) : m_frame(frame) {}

    // Each call queries the sequencer's devices again and yields null when that query fails, so
    // callers have to test the result.
    MidiSettings* RefreshMidiRecord() override { return GetMavApp()->GetMidiDevices(); }
    void StopActiveLesson() override {
        if (CMavDoc* doc = ActiveLesson()) {
            doc->StopSequencer();
            doc->PauseNoteViews();
        }
    }
    void ApplyMidiSettingsToLesson() override {
        if (CMavDoc* doc = ActiveLesson())
            doc->ApplyMidiSettings();
    }
    void ValidateMidiPorts() override { m_frame.ValidateMidiPorts(); }
    void ShowMidiStatus(int state) override { m_frame.ShowMidiPane(state); }
    // Posted rather than called, so the reopening runs from the message loop through OnResumeMidi,
    // after the current handler has returned.
    void PostResumeMidi() override { m_frame.PostMessage(WM_RESUMEMIDI, 0, 0); }
    void StartDebounce(unsigned ms) override { m_frame.SetTimer(kDebounceTimer, ms); }
    void StopDebounce() override { m_frame.KillTimer(kDebounceTimer); }
    platform::HWND KeyBindingWindow() override { return m_frame.GetSafeHwnd(); }
    void SetWaitCursor(bool wait) override { fw::SetWaitCursor(wait); }

private:
    // Null without a child frame or when its document is not a CMavDoc; the lesson operations
    // above then do nothing.
    CMavDoc* ActiveLesson() const {
        fw::ChildFrame* child = m_frame.MDIGetActive();
        return child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
    }

    CMainFrame& m_frame;
};

// Hands out a function instead of a pointer, so the dialogs can fetch a fresh record whenever they
// need one.
MidiRecordSource AppRecord() {
    return [] { return GetMavApp()->GetMidiDevices(); };
}

} // namespace

void CMainFrame::RegisterMidiCommands() {
    // The library and the host come first because the hand-over is built from both.
    m_shellMidi = &DefaultShellMidi();
    m_midiHost = std::make_unique<FrameMidiHost>(*this);
    m_handover = std::make_unique<MidiHandover>(*m_midiHost, *m_shellMidi);
    OnCommand(ID_OPTIONS_MIDI, &CMainFrame::OnMidiSettings);
    OnCommand(ID_OPTIONS_METRONOME, &CMainFrame::OnMetronome);
    OnCommand(ID_OPTIONS_MIDIDEVICES, &CMainFrame::OnMidiDevices);
    OnMessage(WM_RESUMEMIDI, &CMainFrame::OnResumeMidi);
}

// Needs the host made by RegisterMidiCommands. Replacing the hand-over discards whatever state the
// old one held.
void CMainFrame::SetShellMidi(ShellMidi& midi) {
    m_shellMidi = &midi;
    m_handover = std::make_unique<MidiHandover>(*m_midiHost, midi);
}

void CMainFrame::OnMidiSettings() {
    RunMidiSettingsDialog(AppRecord(), *m_shellMidi, GetSafeHwnd(), [this] {
        SaveMidiSettings();
        // If the devices cannot be queried, only the MIDI thru step is skipped; the settings are
        // already saved and still reach the lesson.
        if (MidiSettings* record = GetMavApp()->GetMidiDevices())
            m_handover->ApplyMidiThru(*record);
        m_midiHost->ApplyMidiSettingsToLesson();
    });
}

void CMainFrame::OnMetronome() {
    RunMetronomeDialog(AppRecord(), GetMavApp()->Metronome(), *m_shellMidi,
                       [this] { SaveMetronomeSettings(); });
}

void CMainFrame::OnMidiDevices() {
    m_handover->OnMidiDevices();
}

void CMainFrame::OnActivateApp(bool active) {
    fw::MainFrame::OnActivateApp(active);
    m_handover->OnActivateApp(active);
}

fw::LRESULT CMainFrame::OnResumeMidi(fw::WPARAM wParam, fw::LPARAM) {
    return m_handover->OnResumeMidi(wParam);
}

void CMainFrame::StartMidiDeviceWatch() {
    SetTimer(kDeviceWatchTimer, kMidiDeviceWatchMs);
}

// The frame's own two timers end here; every other id goes on to the base class.
void CMainFrame::OnTimer(fw::UINT id) {
    if (id == kDebounceTimer) {
        m_handover->OnDebounceElapsed();
        return;
    }
    if (id == kDeviceWatchTimer) {
        m_handover->OnDeviceWatch();
        return;
    }
    fw::MainFrame::OnTimer(id);
}
