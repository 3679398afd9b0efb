/*
 * Builds the metronome dialog's layout and runs it on a working copy of the metronome settings.
 * RunMetronomeDialog copies the record into the dialog's fields before showing it and writes them
 * back only after OK, so Cancel leaves the record as it was. While the window is open, the fields
 * and the controls are kept in step through DoDataExchange, and the change handlers work out the
 * pitch numbers and the port. A note played on the MIDI keyboard arrives as a window message and
 * becomes text in the pitch edit chosen last. The test buttons build one event from the current
 * fields and hand it to the MIDI library.
 */
#include "shell/MetronomeDlg.h"

#include "lesson/Pitch.h"
#include "lesson/TrackList.h"
#include "training/MidiSettings.h"

#include <algorithm>

namespace {

// The list is put together in three parts: the MIDI switches and device, one set of controls for
// each beat, then the remaining groups and buttons. Both beats come from one table, so a control
// added to the loop appears in both columns.
fw::DialogLayout MetronomeLayout() {
    using fw::ControlKind;
    std::vector<fw::DialogItem> items = {
        {ControlKind::GroupBox, fw::IDC_STATIC, "MIDI Note Metronome", 7, 7, 286, 152, 0},
        {ControlKind::CheckBox, IDC_METRO_PLAYBACK, "&Playback", 14, 20, 50, 10, fw::kGroup},
        {ControlKind::CheckBox, IDC_METRO_RECORD, "&Recording", 70, 20, 56, 10, fw::kGroup},
        {ControlKind::Label, fw::IDC_STATIC, "MIDI Device:", 14, 38, 46, 9, 0},
        {ControlKind::DropList, IDC_METRO_DEVICE, "", 62, 36, 180, 100, fw::kGroup},
        {ControlKind::Label, IDC_METRO_DEVICE_NUMBER, "--", 248, 38, 20, 9, 0},
    };
    // What differs between the two beat columns: the title, the left edge, the control ids and the
    // test button's text.
    struct Beat {
        const char* title;
        int x, chan, pitch, number, dur, vel, test;
        const char* testText;
    };
    const Beat beats[] = {
        {"Accent Beat", 14, IDC_ACCENT_CHAN, IDC_ACCENT_PITCH, IDC_ACCENT_PITCH_NUMBER,
         IDC_ACCENT_DUR, IDC_ACCENT_VEL, IDC_TEST_ACCENT, "Test Accent"},
        {"Normal Beat", 153, IDC_NORMAL_CHAN, IDC_NORMAL_PITCH, IDC_NORMAL_PITCH_NUMBER,
         IDC_NORMAL_DUR, IDC_NORMAL_VEL, IDC_TEST_NORMAL, "Test Normal"},
    };
    // Labels show no mnemonics, so their texts go without the marks.
    for (const Beat& b : beats) {
        // Everything in a column is placed from its left edge: for the normal beat x is 153, so
        // labels start at 160, edits at 203 and the pitch number at 237.
        const int x = b.x;
        items.push_back({ControlKind::GroupBox, fw::IDC_STATIC, b.title, x, 54, 133, 98, 0});
        items.push_back({ControlKind::Label, fw::IDC_STATIC, "Chan:", x + 7, 68, 40, 9, 0});
        items.push_back({ControlKind::Edit, b.chan, "", x + 50, 66, 30, 12, fw::kGroup});
        items.push_back({ControlKind::Label, fw::IDC_STATIC, "Pitch:", x + 7, 84, 40, 9, 0});
        items.push_back({ControlKind::Edit, b.pitch, "", x + 50, 82, 30, 12, fw::kGroup});
        // The text is a placeholder; OnInitDialog replaces it with the note number or "---"
        // through the pitch change handlers.
        items.push_back({ControlKind::Label, b.number, "128", x + 84, 84, 20, 9, 0});
        items.push_back({ControlKind::Label, fw::IDC_STATIC, "Duration:", x + 7, 100, 40, 9, 0});
        items.push_back({ControlKind::Edit, b.dur, "", x + 50, 98, 36, 12, fw::kGroup});
        items.push_back({ControlKind::Label, fw::IDC_STATIC, "Velocity:", x + 7, 116, 40, 9, 0});
        items.push_back({ControlKind::Edit, b.vel, "", x + 50, 114, 30, 12, fw::kGroup});
        items.push_back({ControlKind::Button, b.test, b.testText, x + 50, 132, 56, 14, fw::kGroup});
    }
    const std::vector<fw::DialogItem> rest = {
        {ControlKind::GroupBox, fw::IDC_STATIC, ".wav Metronome", 7, 164, 140, 30, 0},
        {ControlKind::CheckBox, IDC_WAV_PLAYBACK, "Playback", 14, 177, 50, 10, fw::kGroup},
        {ControlKind::CheckBox, IDC_WAV_RECORD, "Recording", 70, 177, 56, 10, fw::kGroup},
        {ControlKind::GroupBox, fw::IDC_STATIC, "Screen Metronome", 153, 164, 140, 44, 0},
        {ControlKind::CheckBox, IDC_SHOW_BEAT_COUNT, "&Show Beat Count", 160, 177, 120, 10,
         fw::kGroup},
        {ControlKind::CheckBox, IDC_SHOW_BEAT_FLASH, "Show Beat &Flash", 160, 191, 120, 10,
         fw::kGroup},
        {ControlKind::GroupBox, fw::IDC_STATIC, "Count-in (Recording)", 7, 198, 140, 30, 0},
        {ControlKind::Edit, IDC_COUNT_IN, "", 14, 210, 30, 12, fw::kGroup},
        {ControlKind::Label, fw::IDC_STATIC, "Measures", 48, 212, 40, 9, 0},
        {ControlKind::Label, fw::IDC_STATIC,
         "Hint: To select a pitch, select an edit box and play the note on your MIDI keyboard", 7,
         238, 286, 18, 0},
        {ControlKind::DefaultButton, fw::IDOK, "OK", 187, 272, 50, 14, fw::kGroup},
        {ControlKind::Button, fw::IDCANCEL, "Cancel", 243, 272, 50, 14, 0},
    };
    items.insert(items.end(), rest.begin(), rest.end());
    return {"Metronome Settings", 300, 295, std::move(items)};
}

} // namespace

// Keeps references to the settings and the MIDI library, so both must outlive the dialog. The
// fields still hold their defaults here; CopyFrom must run before DoModal.
dMetronome::dMetronome(MidiRecordSource record, const MetronomeSettings& metronome, ShellMidi& midi)
    : fw::Dialog(MetronomeLayout()), m_record(std::move(record)), m_metronome(metronome),
      m_midi(midi) {}

// The port is left out because it depends on the outputs present now; OnInitDialog works it out
// from the settings record and the device list.
void dMetronome::CopyFrom(const MetronomeSettings& m) {
    m_midiPlaybackOn = m.MidiPlaybackOn;
    m_midiRecordOn = m.MidiRecordOn;
    m_countIn = m.CountIn;
    m_accentChan = m.AccentChan;
    m_normalChan = m.NormalChan;
    m_accentDur = m.AccentDur;
    m_normalDur = m.NormalDur;
    m_accentVel = m.AccentVel;
    m_normalVel = m.NormalVel;
    m_showBeatCount = m.ShowBeatCount;
    m_showBeatFlash = m.ShowBeatFlash;
    m_wavPlaybackOn = m.WavMetroPlaybackOn;
    m_wavRecordOn = m.WavMetroRecordOn;
    m_normalPitch = m.NormalPitch;
    m_accentPitch = m.AccentPitch;
}

void dMetronome::CopyTo(MetronomeSettings& m) const {
    m.MidiPlaybackOn = m_midiPlaybackOn;
    m.MidiRecordOn = m_midiRecordOn;
    m.CountIn = m_countIn;
    m.Port = m_port;
    m.AccentChan = m_accentChan;
    m.NormalChan = m_normalChan;
    m.AccentDur = m_accentDur;
    m.NormalDur = m_normalDur;
    m.AccentVel = m_accentVel;
    m.NormalVel = m_normalVel;
    m.ShowBeatCount = m_showBeatCount;
    m.ShowBeatFlash = m_showBeatFlash;
    m.WavMetroPlaybackOn = m_wavPlaybackOn;
    m.WavMetroRecordOn = m_wavRecordOn;
    m.NormalPitch = m_normalPitch;
    m.AccentPitch = m_accentPitch;
}

// The base class runs first, then the device list is filled and the port chosen, and only then are
// the controls read back. The pitch edits get their names last, since the fields hold numbers
// while the edits show text.
bool dMetronome::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    fw::DialogControls& c = *Controls();
    MidiSettings* record = m_record ? m_record() : nullptr;
    // The count is capped at the table size, and without a record it is 0, so the loop below never
    // touches a null record.
    const unsigned outputs =
        record ? std::min<unsigned>(record->devices.outputCount, kMaxMidiDevices) : 0;
    c.ResetContent(IDC_METRO_DEVICE);
    for (unsigned i = 0; i < outputs; ++i)
        c.AddString(IDC_METRO_DEVICE, record->devices.outputs[i].name);
    const unsigned port = m_metronome.Port;
    // The stored port is 1-based and the list index 0-based: port 2 selects index 1. A port beyond
    // the outputs, such as 5 with 3 present, falls back to the first one, and port 0 selects
    // nothing.
    if (port != 0 && outputs != 0)
        c.SetCurSel(IDC_METRO_DEVICE, port <= outputs ? static_cast<int>(port) - 1 : 0);
    // Taken back from the list rather than from the settings, so the field matches what is
    // selected: index 0 gives port 1, no selection (-1) gives 0.
    m_port = static_cast<std::uint8_t>(std::max(c.GetCurSel(IDC_METRO_DEVICE), -1) + 1);
    c.SetText(IDC_METRO_DEVICE_NUMBER, std::to_string(m_port));
    UpdateData(true);

    std::string name;
    // A pitch that has no name, such as the "none" value, sets no text here.
    if (NoteNumberToName(m_normalPitch, &name))
        c.SetText(IDC_NORMAL_PITCH, name);
    name.clear();
    if (NoteNumberToName(m_accentPitch, &name))
        c.SetText(IDC_ACCENT_PITCH, name);
    OnAccentPitchChange();
    OnNormalPitchChange();
    // From here played notes come to this window; RunMetronomeDialog ends the capture after the
    // dialog closes.
    m_midi.Capture2On(GetSafeHwnd());
    return true;
}

// Each range check follows the transfer of its own field, so it tests the value just read.
// Channels are 1 to 16 as the user counts them; TestClick turns them into the 0-based MIDI form.
void dMetronome::DoDataExchange(fw::DataExchange& dx) {
    if (m_record)
        m_record();
    dx.Controls().SetText(IDC_METRO_DEVICE_NUMBER, m_port ? std::to_string(m_port) : "--");
    fw::DDX_Check(dx, IDC_METRO_PLAYBACK, m_midiPlaybackOn);
    fw::DDX_Check(dx, IDC_METRO_RECORD, m_midiRecordOn);
    fw::DDX_Check(dx, IDC_SHOW_BEAT_COUNT, m_showBeatCount);
    fw::DDX_Check(dx, IDC_SHOW_BEAT_FLASH, m_showBeatFlash);
    fw::DDX_Check(dx, IDC_WAV_PLAYBACK, m_wavPlaybackOn);
    fw::DDX_Check(dx, IDC_WAV_RECORD, m_wavRecordOn);
    fw::DDX_Text(dx, IDC_COUNT_IN, m_countIn);
    fw::DDV_MinMaxInt(dx, m_countIn, 0, 100);
    fw::DDX_Text(dx, IDC_ACCENT_CHAN, m_accentChan);
    fw::DDV_MinMaxByte(dx, m_accentChan, 1, 16);
    fw::DDX_Text(dx, IDC_NORMAL_CHAN, m_normalChan);
    fw::DDV_MinMaxByte(dx, m_normalChan, 1, 16);
    fw::DDX_Text(dx, IDC_ACCENT_DUR, m_accentDur);
    fw::DDV_MinMaxInt(dx, m_accentDur, 0, 65534);
    fw::DDX_Text(dx, IDC_NORMAL_DUR, m_normalDur);
    fw::DDV_MinMaxInt(dx, m_normalDur, 0, 65534);
    fw::DDX_Text(dx, IDC_ACCENT_VEL, m_accentVel);
    fw::DDV_MinMaxByte(dx, m_accentVel, 1, 127);
    fw::DDX_Text(dx, IDC_NORMAL_VEL, m_normalVel);
    fw::DDV_MinMaxByte(dx, m_normalVel, 1, 127);
    fw::DDX_Text(dx, IDC_NORMAL_PITCH, m_normalPitchText);
    fw::DDX_Text(dx, IDC_ACCENT_PITCH, m_accentPitchText);
    // After a failed check the pitch numbers stay as they were, even if their texts were already
    // transferred.
    if (dx.Failed())
        return;
    ParseNoteText(m_normalPitchText, m_normalPitch);
    ParseNoteText(m_accentPitchText, m_accentPitch);
}

// The pitch edits are handled completely here, including codes that need no action. Commands not
// handled here, such as OK and Cancel, go to the base class.
bool dMetronome::OnCommand(int id, int code) {
    if (id == IDC_ACCENT_PITCH || id == IDC_NORMAL_PITCH) {
        if (code == fw::EN_CHANGE) {
            if (id == IDC_ACCENT_PITCH)
                OnAccentPitchChange();
            else
                OnNormalPitchChange();
        } else if (code == fw::EN_SETFOCUS) {
            // The target stays set when the focus moves on to another control, so a played note
            // still goes to the pitch edit focused last.
            m_captureTarget = id;
        }
        return true;
    }
    if (id == IDC_METRO_DEVICE && code == fw::CBN_SELCHANGE) {
        OnDeviceChange();
        return true;
    }
    if (code == fw::BN_CLICKED && (id == IDC_TEST_ACCENT || id == IDC_TEST_NORMAL)) {
        TestClick(id == IDC_TEST_ACCENT);
        return true;
    }
    return fw::Dialog::OnCommand(id, code);
}

platform::LRESULT dMetronome::OnMessage(platform::UINT message, platform::WPARAM,
                                        platform::LPARAM lParam) {
    if (message == WM_MIDIINPUT)
        OnMidiInput(lParam);
    return 0;
}

// Shared by both beats; `pitch` refers to the member that belongs to the edit. Text that is no
// complete note name sets it to "none" at once, and the label shows "---".
void dMetronome::OnPitchChange(int edit, int label, std::uint8_t& pitch) {
    fw::DialogControls* c = Controls();
    if (!c)
        return;
    pitch = ShowTypedNoteNumber(*c, edit, label);
    ReadControlsQuietly();
}

void dMetronome::OnAccentPitchChange() {
    OnPitchChange(IDC_ACCENT_PITCH, IDC_ACCENT_PITCH_NUMBER, m_accentPitch);
}

void dMetronome::OnNormalPitchChange() {
    OnPitchChange(IDC_NORMAL_PITCH, IDC_NORMAL_PITCH_NUMBER, m_normalPitch);
}

void dMetronome::OnDeviceChange() {
    fw::DialogControls* c = Controls();
    if (!c)
        return;
    m_port = static_cast<std::uint8_t>(std::max(c->GetCurSel(IDC_METRO_DEVICE), -1) + 1);
    c->SetText(IDC_METRO_DEVICE_NUMBER, std::to_string(m_port));
    ReadControlsQuietly();
}

void dMetronome::OnTestNormal() {
    TestClick(false);
}

void dMetronome::OnTestAccent() {
    TestClick(true);
}

// Reads the controls first, so the click uses what the user has just typed without pressing OK.
void dMetronome::TestClick(bool accent) {
    // A field that fails its check still tests with the values as they are.
    UpdateData(true);
    // A test sounds the MIDI or the wave click when it is switched on for playback or for
    // recording, since a test belongs to neither.
    const int sendMidi = m_midiPlaybackOn == 1 || m_midiRecordOn == 1 ? 1 : 0;
    const int playWav = m_wavPlaybackOn != 0 || m_wavRecordOn != 0 ? 1 : 0;
    const std::uint8_t channel = accent ? m_accentChan : m_normalChan;
    TrackEvent event{};
    event.kind = EventKind::Midi;
    // A note-on status byte with the channel in the low four bits: channel 10 gives 0x99. Channel
    // 0 is sent as channel 1 instead of wrapping round to 16.
    event.bytes[0] = static_cast<std::uint8_t>(0x90 | ((channel ? channel - 1 : 0) & 0x0F));
    event.bytes[1] = static_cast<std::uint8_t>((accent ? m_accentPitch : m_normalPitch) & 0x7F);
    event.bytes[2] = accent ? m_accentVel : m_normalVel;
    // The library ends the click after this many ticks, so no test note is left sounding.
    event.duration = static_cast<std::uint16_t>((accent ? m_accentDur : m_normalDur) & 0xFFFF);
    // The library takes a 0-based port, and 0 less 1 would become 65535 in the 16-bit argument.
    if (m_port == 0)
        return;
    m_midi.PlayMetronomeEvent(static_cast<std::uint16_t>(m_port - 1), &event, sendMidi, playWav,
                              accent ? 1 : 0);
}

void dMetronome::OnMidiInput(platform::LPARAM message) {
    ShowPlayedNoteName(Controls(), m_captureTarget, message);
}

// The record is updated before `accepted` runs, so whatever it saves sees the new values, and the
// library is given the record last.
void RunMetronomeDialog(const MidiRecordSource& record, MetronomeSettings& metronome,
                        ShellMidi& midi, const std::function<void()>& accepted) {
    dMetronome dialog(record, metronome, midi);
    dialog.CopyFrom(metronome);
    if (dialog.DoModal() == fw::IDOK) {
        dialog.CopyTo(metronome);
        if (accepted)
            accepted();
        midi.SetMetronome(&metronome);
    }
    midi.Capture2Off();
}
