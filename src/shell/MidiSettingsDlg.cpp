/*
 * Builds and runs the MIDI settings dialog, and holds the note text helpers that the metronome
 * dialog uses too. RunMidiSettingsDialog stops key-binding messages, copies the record into the
 * dialog's fields, shows the window and copies the fields back only after OK; afterwards the
 * bindings go to the library again whatever the answer was. The ten note fields share one table,
 * kNoteFields, which drives the layout, the copying, the data exchange and the command handling.
 * Ports are kept as 1-based numbers with 0 for none, or for any input in the case of the key
 * bindings. Played notes reach the focused note edit as window messages.
 */
#include "shell/MidiSettingsDlg.h"

#include "framework/DialogWindow.h"
#include "lesson/Pitch.h"
#include "shell/KeyBindingCommands.h"
#include "shell/QtImages.h"
#include "shell/ShellResources.h"
#include "training/CommandIds.h"
#include "training/MidiSettings.h"

#include <QLabel>

#include <algorithm>
#include <string>

namespace {

// The longest note text the data exchange accepts; ShowTypedNoteNumber looks at the first four
// characters only.
constexpr int kMaxNoteText = 7;

// (x, y) of the note rows: two columns of five and four rows.
constexpr int kRowTop = 150;
constexpr int kRowStep = 18;

// The fixed controls come first, then one row for each entry of kNoteFields, then the hint and the
// buttons. The shift note, entry 0, stands beside its check box and so gets no caption of its own.
fw::DialogLayout MidiSettingsLayout() {
    using fw::ControlKind;
    fw::DialogLayout layout{
        "MIDI Settings",
        316,
        314,
        {
            {ControlKind::GroupBox, fw::IDC_STATIC, "Phrase Mode Playback", 7, 7, 302, 58, 0},
            {ControlKind::Label, fw::IDC_STATIC, "MIDI Device", 52, 18, 60, 9, 0},
            {ControlKind::Label, fw::IDC_STATIC, "Chan", 238, 18, 20, 9, 0},
            {ControlKind::Label, fw::IDC_STATIC, " (0=None)", 262, 18, 40, 9, 0},
            {ControlKind::Label, fw::IDC_STATIC, "Target  :", 14, 31, 36, 9, 0},
            {ControlKind::DropList, IDC_PORT_TARGET, "", 52, 29, 160, 100, fw::kGroup},
            {ControlKind::Label, IDC_PORT_TARGET_NUMBER, "--", 216, 31, 16, 9, 0},
            {ControlKind::Edit, IDC_CHAN_TARGET, "", 238, 29, 22, 12, fw::kGroup},
            {ControlKind::Label, fw::IDC_STATIC, "Results :", 14, 47, 36, 9, 0},
            {ControlKind::DropList, IDC_PORT_RESULT, "", 52, 45, 160, 100, fw::kGroup},
            {ControlKind::Label, IDC_PORT_RESULT_NUMBER, "--", 216, 47, 16, 9, 0},
            {ControlKind::Edit, IDC_CHAN_RESULT, "", 238, 45, 22, 12, fw::kGroup},

            {ControlKind::GroupBox, fw::IDC_STATIC, "MIDI Through Routing", 7, 70, 302, 30, 0},
            {ControlKind::CheckBox, IDC_THRU_ON, "Enable", 14, 83, 36, 10, fw::kGroup},
            {ControlKind::DropList, IDC_PORT_THRU, "", 52, 81, 160, 100, fw::kGroup},
            {ControlKind::Label, IDC_PORT_THRU_NUMBER, "--", 216, 83, 16, 9, 0},
            {ControlKind::Edit, IDC_CHAN_THRU, "", 238, 81, 22, 12, fw::kGroup},

            {ControlKind::GroupBox, fw::IDC_STATIC, "MIDI Control - MIDI Key Bindings", 7, 105, 302,
             180, 0},
            {ControlKind::CheckBox, IDC_KEYBINDINGS_ON, "Enable", 14, 118, 36, 10, fw::kGroup},
            {ControlKind::DropList, IDC_PORT_KEYBINDINGS, "", 52, 116, 160, 100, fw::kGroup},
            {ControlKind::Label, IDC_PORT_KEYBINDINGS_NUMBER, "--", 216, 118, 16, 9, 0},
            {ControlKind::CheckBox, IDC_SHIFT_ON, "Use Shift Key Note", 14, 134, 80, 10,
             fw::kGroup},
        }};
    for (int i = 0; i < dMidiSettings::kNoteCount; ++i) {
        const dMidiSettings::NoteField& f = dMidiSettings::kNoteFields[i];
        int x = 14, y = 132;
        if (i == 0) {
            x = 100;
        } else {
            // Start/Stop, Rewind, Note Mode, Phrase Mode, Example on the left; Select Section,
            // Listen, Previous and Next Stage on the right.
            static constexpr int kColumn[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 1};
            // Both tables are indexed by the position in kNoteFields, so a changed order there
            // needs the same change here. Entry 0 is a filler, as the shift note is placed above.
            static constexpr int kRow[] = {0, 0, 1, 1, 4, 0, 2, 3, 3, 2};
            x = kColumn[i] ? 162 : 14;
            // For example "Select Section", entry 5, is in column 1 and row 0: its caption is at
            // (162, 152) and its edit at (226, 150). "Example Section", entry 4, is in row 4, at y
            // = 150 + 4 * 18 = 222.
            y = kRowTop + kRow[i] * kRowStep;
            layout.items.push_back(
                {ControlKind::Label, fw::IDC_STATIC, f.caption, x, y + 2, 62, 9, 0});
            x += 64;
        }
        layout.items.push_back({ControlKind::Edit, f.edit, "", x, y, 38, 12, fw::kGroup});
        layout.items.push_back({ControlKind::Label, f.number, "127", x + 42, y + 2, 18, 9, 0});
        // The command's toolbar image after the number (16 x 15 pixels).
        if (f.binding >= 0 && dMidiSettings::BindingImage(f.binding) >= 0)
            layout.items.push_back({ControlKind::Picture, IDC_BINDING_ICON_FIRST + f.binding, "",
                                    x + 61, y + 1, 11, 10, 0});
    }
    layout.items.push_back({ControlKind::Label, fw::IDC_STATIC,
                            "Hint: To select a note, select an edit box and play the note on "
                            "your MIDI keyboard",
                            14, 246, 288, 18, 0});
    layout.items.push_back(
        {ControlKind::DefaultButton, fw::IDOK, "OK", 196, 292, 50, 14, fw::kGroup});
    layout.items.push_back({ControlKind::Button, fw::IDCANCEL, "Cancel", 252, 292, 50, 14, 0});
    return layout;
}

// Returns a reference so that CopyFrom can read and CopyTo can write through the same mapping. A
// negative binding means the shift note, which is kept outside the note array.
std::uint8_t& BindingNote(MidiKeyBindings& k, int binding) {
    return binding < 0 ? k.KeyShift : k.note[binding];
}

// The selection + 1 of a combo: a 1-based port, 0 for no selection.
std::uint8_t PortOf(fw::DialogControls& controls, int combo) {
    // Index 0 gives port 1, and no selection (-1) gives 0.
    return static_cast<std::uint8_t>(std::max(controls.GetCurSel(combo), -1) + 1);
}

} // namespace

// Each row holds the edit's id, the number label's id, the caption and the index into the record's
// note array, with -1 for the shift note. The row order differs from the binding order: row 5
// holds binding 8. m_notes and m_noteTexts are indexed by row, so go through `binding` to reach
// the record. The shift note must stay first, because the layout treats row 0 specially.
const dMidiSettings::NoteField dMidiSettings::kNoteFields[kNoteCount] = {
    {1102, 1103, "Use Shift Key Note", -1},
    {1096, 1098, "Start / Stop", 0},
    {1108, 1109, "Listen", 1},
    {1106, 1107, "Rewind / Restart", 2},
    {1104, 1105, "Example Section", 5},
    {1115, 1114, "Select Section", 8},
    {1097, 1099, "Note Mode", 3},
    {1100, 1101, "Phrase Mode", 4},
    {1111, 1110, "Next Stage", 6},
    {1112, 1113, "Previous Stage", 7},
};

dMidiSettings::dMidiSettings(MidiRecordSource record, ShellMidi& midi)
    : fw::Dialog(MidiSettingsLayout()), m_record(std::move(record)), m_midi(midi) {}

// The ports are taken as stored, even when such a device is no longer there; OnInitDialog corrects
// them once it has the device table.
void dMidiSettings::CopyFrom(const MidiSettings& r) {
    m_portTarget = r.PortTarget;
    m_chanTarget = r.ChanTarget;
    m_portResult = r.PortResult;
    m_chanResult = r.ChanResult;
    m_thruOn = r.ThruOn;
    m_portThru = r.PortThru;
    m_chanThru = r.ChanThru;
    m_enabled = r.keyBindings.MidiKeyBindingsEnabled;
    m_keyBindingInput = r.keyBindings.PortKeyBindings;
    m_shiftMode = r.keyBindings.MidiShiftKeyOn;
    // A copy, because BindingNote needs an object it may change and the record is const here.
    MidiKeyBindings bindings = r.keyBindings;
    for (int i = 0; i < kNoteCount; ++i)
        m_notes[i] = BindingNote(bindings, kNoteFields[i].binding);
}

void dMidiSettings::CopyTo(MidiSettings& r) const {
    r.PortTarget = m_portTarget;
    r.ChanTarget = m_chanTarget;
    r.PortResult = m_portResult;
    r.ChanResult = m_chanResult;
    r.ThruOn = m_thruOn;
    r.PortThru = m_portThru;
    r.ChanThru = m_chanThru;
    r.keyBindings.MidiKeyBindingsEnabled = m_enabled;
    r.keyBindings.PortKeyBindings = m_keyBindingInput;
    r.keyBindings.MidiShiftKeyOn = m_shiftMode;
    for (int i = 0; i < kNoteCount; ++i)
        BindingNote(r.keyBindings, kNoteFields[i].binding) = m_notes[i];
}

// Finds the image by counting the toolbar's buttons up to the one with the binding's command.
// Gives -1 for a binding out of range, one without a command, the two stage commands and a command
// that is not on the toolbar; the layout then adds no picture.
int dMidiSettings::BindingImage(int binding) {
    const KeyBindingCommands commands = InitKeyBindingCommands();
    if (binding < 0 || binding >= kMidiKeyBindingCount)
        return -1;
    const std::uint32_t command = commands.command[binding];
    if (command == 0 || command == ID_GAME_NEXTSTAGE || command == ID_GAME_PREVSTAGE)
        return -1;
    // The n-th button that is no separator shows image n.
    int image = 0;
    // Separators have id 0 and take no place in the image strip: with the buttons A, 0, B the
    // image of B is 1, not 2.
    for (std::uint32_t id : MainToolbarButtons()) {
        if (id == 0)
            continue;
        if (id == command)
            return image;
        ++image;
    }
    return -1;
}

// Fills the window in an order that matters: pictures, device lists with valid selections, note
// names, then one read of all controls. Returns false without a record, before the lists are
// filled or the capture starts.
bool dMidiSettings::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    // The pictures exist only on the screen; a scripted run has no widgets to put them in.
    if (auto* window = dynamic_cast<fw::DialogWindow*>(Controls())) {
        const QImage strip = ResourceImage(IDB_MAINTOOLBAR, gdi::RGB(192, 192, 192));
        for (const NoteField& f : kNoteFields) {
            const int image = f.binding >= 0 ? BindingImage(f.binding) : -1;
            // For the shift note the id is computed from -1, but its image is -1 as well, so
            // whatever this finds is left unchanged.
            auto* icon = qobject_cast<QLabel*>(window->Control(IDC_BINDING_ICON_FIRST + f.binding));
            if (image >= 0 && icon && !strip.isNull()) {
                // The images lie side by side, 16 pixels wide: image 3 starts at x = 48.
                icon->setPixmap(QPixmap::fromImage(strip.copy(image * 16, 0, 16, 15)));
                icon->setAlignment(Qt::AlignCenter);
            }
        }
    }
    MidiSettings* record = m_record ? m_record() : nullptr;
    if (!record)
        return false;
    fw::DialogControls& c = *Controls();
    const MidiDeviceTable& table = record->devices;
    // Both counts are capped at the table size, so a larger count cannot lead the loops past the
    // arrays.
    const unsigned outputs = std::min<unsigned>(table.outputCount, kMaxMidiDevices);
    const unsigned inputs = std::min<unsigned>(table.inputCount, kMaxMidiDevices);
    for (int combo : {IDC_PORT_TARGET, IDC_PORT_RESULT, IDC_PORT_THRU}) {
        c.ResetContent(combo);
        for (unsigned i = 0; i < outputs; ++i)
            c.AddString(combo, table.outputs[i].name);
    }
    if (outputs > 0) {
        // The pointers let the loop correct the fields themselves. A stored port 5 with 3 outputs
        // becomes 1 and selects index 0, so a valid output is selected in each list before
        // UpdateData reads the ports back.
        for (auto [combo, port] :
             {std::pair{IDC_PORT_TARGET, &m_portTarget}, std::pair{IDC_PORT_RESULT, &m_portResult},
              std::pair{IDC_PORT_THRU, &m_portThru}}) {
            if (*port < 1 || *port > outputs)
                *port = 1;
            c.SetCurSel(combo, *port - 1);
        }
    } else {
        m_portTarget = m_portResult = m_portThru = 0;
    }
    c.ResetContent(IDC_PORT_KEYBINDINGS);
    // The extra first entry shifts the inputs by one, so the list index is the stored value
    // itself: 0 for any input, 2 for the second one. No 1 is added or taken off as with the
    // outputs.
    c.AddString(IDC_PORT_KEYBINDINGS, "Any MIDI Input Device");
    for (unsigned i = 0; i < inputs; ++i)
        c.AddString(IDC_PORT_KEYBINDINGS, std::string("Only ") + table.inputs[i].name);
    // A chosen input that is gone falls back to any input.
    if (m_keyBindingInput < 1 || m_keyBindingInput > inputs)
        m_keyBindingInput = 0;
    c.SetCurSel(IDC_PORT_KEYBINDINGS, m_keyBindingInput);

    for (int i = 0; i < kNoteCount; ++i) {
        std::string name;
        // A note without a name leaves its edit empty; the text is cleared too, so that it agrees
        // with the control.
        if (NoteNumberToName(m_notes[i], &name))
            m_noteTexts[i] = name;
        else
            m_noteTexts[i].clear();
        c.SetText(kNoteFields[i].edit, m_noteTexts[i]);
    }
    ShowPortLabels();

    // Runs after the lists have their selections, since this read takes all four ports from them.
    UpdateData(true);
    // Brings every number label up to date; a field without a note shows "---" instead of the
    // placeholder.
    for (int i = 0; i < kNoteCount; ++i)
        OnKeyNoteChange(i);
    // Played notes come to this window from here on, when the edits are ready;
    // RunMidiSettingsDialog ends the capture.
    m_midi.Capture2On(GetSafeHwnd());
    return true;
}

// An output port of 0 is shown as "0", while 0 for the key bindings, any input, is shown as "--".
// The controls must exist when this is called.
void dMidiSettings::ShowPortLabels() {
    fw::DialogControls& c = *Controls();
    for (auto [combo, label, port] :
         {std::tuple{IDC_PORT_TARGET, IDC_PORT_TARGET_NUMBER, m_portTarget},
          std::tuple{IDC_PORT_RESULT, IDC_PORT_RESULT_NUMBER, m_portResult},
          std::tuple{IDC_PORT_THRU, IDC_PORT_THRU_NUMBER, m_portThru}})
        c.SetText(label, c.HasControl(combo) ? std::to_string(port) : "--");
    c.SetText(IDC_PORT_KEYBINDINGS_NUMBER,
              m_keyBindingInput ? std::to_string(m_keyBindingInput) : "--");
}

void dMidiSettings::TakePortsFromCombos() {
    fw::DialogControls& c = *Controls();
    m_portTarget = PortOf(c, IDC_PORT_TARGET);
    m_portResult = PortOf(c, IDC_PORT_RESULT);
    m_portThru = PortOf(c, IDC_PORT_THRU);
    m_keyBindingInput = static_cast<std::uint8_t>(std::max(c.GetCurSel(IDC_PORT_KEYBINDINGS), 0));
    ShowPortLabels();
}

// Channels may be 0 here, which the dialog's heading explains as none. After a failed check
// neither the ports nor the note numbers are taken over.
void dMidiSettings::DoDataExchange(fw::DataExchange& dx) {
    fw::DDX_Text(dx, IDC_CHAN_TARGET, m_chanTarget);
    fw::DDV_MinMaxByte(dx, m_chanTarget, 0, 16);
    fw::DDX_Text(dx, IDC_CHAN_RESULT, m_chanResult);
    fw::DDV_MinMaxByte(dx, m_chanResult, 0, 16);
    fw::DDX_Check(dx, IDC_THRU_ON, m_thruOn);
    fw::DDX_Text(dx, IDC_CHAN_THRU, m_chanThru);
    fw::DDV_MinMaxByte(dx, m_chanThru, 0, 16);
    fw::DDX_Check(dx, IDC_KEYBINDINGS_ON, m_enabled);
    fw::DDX_Check(dx, IDC_SHIFT_ON, m_shiftMode);
    for (int i = 0; i < kNoteCount; ++i) {
        fw::DDX_Text(dx, kNoteFields[i].edit, m_noteTexts[i]);
        fw::DDV_MaxChars(dx, m_noteTexts[i], kMaxNoteText);
    }
    if (dx.Failed())
        return;
    // Filling runs before the combos hold the devices: taking the ports from them then would
    // reset every port to the first output.
    if (dx.SaveAndValidate())
        TakePortsFromCombos();
    // Runs in both directions. A text that is no note name and has no "n" in it leaves the number
    // from CopyFrom in place.
    for (int i = 0; i < kNoteCount; ++i)
        ParseNoteText(m_noteTexts[i], m_notes[i]);
}

// Finds the note field by its edit's id, so a new row in kNoteFields needs no new case. The note
// edits' other codes count as handled as well.
bool dMidiSettings::OnCommand(int id, int code) {
    for (int i = 0; i < kNoteCount; ++i) {
        if (id != kNoteFields[i].edit)
            continue;
        if (code == fw::EN_CHANGE)
            OnKeyNoteChange(i);
        else if (code == fw::EN_SETFOCUS)
            OnKeyNoteFocus(i);
        return true;
    }
    if (code == fw::CBN_SELCHANGE && (id == IDC_PORT_TARGET || id == IDC_PORT_RESULT ||
                                      id == IDC_PORT_THRU || id == IDC_PORT_KEYBINDINGS)) {
        OnDeviceChange(id);
        return true;
    }
    return fw::Dialog::OnCommand(id, code);
}

platform::LRESULT dMidiSettings::OnMessage(platform::UINT message, platform::WPARAM,
                                           platform::LPARAM lParam) {
    if (message == WM_MIDIINPUT)
        OnMidiInput(lParam);
    return 0;
}

// The number is set at once, to "none" while the text is still incomplete, so the label and the
// field follow the typing.
void dMidiSettings::OnKeyNoteChange(int field) {
    fw::DialogControls* c = Controls();
    if (!c || field < 0 || field >= kNoteCount)
        return;
    const NoteField& f = kNoteFields[field];
    m_notes[field] = ShowTypedNoteNumber(*c, f.edit, f.number);
    ReadControlsQuietly();
}

// The edit stays the target after it loses the focus, until another note edit gets it.
void dMidiSettings::OnKeyNoteFocus(int field) {
    if (field >= 0 && field < kNoteCount)
        m_captureTarget = kNoteFields[field].edit;
}

// Updates only the port of the list that changed. The key-binding list gives its index directly,
// because its entry 0 stands for any input.
void dMidiSettings::OnDeviceChange(int id) {
    fw::DialogControls* c = Controls();
    if (!c)
        return;
    if (id == IDC_PORT_KEYBINDINGS)
        m_keyBindingInput = static_cast<std::uint8_t>(std::max(c->GetCurSel(id), 0));
    else if (id == IDC_PORT_TARGET)
        m_portTarget = PortOf(*c, id);
    else if (id == IDC_PORT_RESULT)
        m_portResult = PortOf(*c, id);
    else if (id == IDC_PORT_THRU)
        m_portThru = PortOf(*c, id);
    ShowPortLabels();
    ReadControlsQuietly();
}

// The message holds the status in its lowest byte, then the note, then the velocity: 0x643C90 is a
// note-on for note 60 with velocity 100. The channel bits are masked off, so any channel will do.
// A note-on with velocity 0 is a release in MIDI and is skipped, as is all input before an edit
// has been chosen (target 0).
void ShowPlayedNoteName(fw::DialogControls* controls, int target, platform::LPARAM message) {
    const unsigned status = static_cast<unsigned>(message) & 0xF0;
    const int note = static_cast<int>(message >> 8) & 0x7F;
    const int velocity = static_cast<int>(message >> 16) & 0x7F;
    if (!controls || status != 0x90 || velocity == 0 || target == 0)
        return;
    std::string name;
    if (NoteNumberToName(note, &name))
        controls->SetText(target, name);
}

// Has three outcomes: a note name gives its number, other text containing an "n", such as "None",
// gives kNoteNone, and anything else leaves `note` as the caller had it. The name is tried first,
// so the letter counts only in text that is no note.
void ParseNoteText(const std::string& text, std::uint8_t& note) {
    std::uint8_t parsed = 0;
    if (NoteNameToNumber(text.c_str(), &parsed))
        note = parsed;
    else if (text.find_first_of("Nn") != std::string::npos)
        note = kNoteNone;
}

// Unlike ParseNoteText it keeps no earlier value: whatever is not a note name gives kNoteNone and
// "---". A single character, such as "C" while the octave is still to be typed, counts as no note.
std::uint8_t ShowTypedNoteNumber(fw::DialogControls& controls, int edit, int label) {
    const std::string text = controls.GetText(edit).substr(0, 4);
    std::uint8_t note = 0;
    if (text.size() >= 2 && NoteNameToNumber(text.c_str(), &note)) {
        controls.SetText(label, std::to_string(note));
        return note;
    }
    controls.SetText(label, "---");
    return kNoteNone;
}

void dMidiSettings::OnMidiInput(platform::LPARAM message) {
    ShowPlayedNoteName(Controls(), m_captureTarget, message);
}

void RunMidiSettingsDialog(const MidiRecordSource& source, ShellMidi& midi,
                           platform::HWND keyBindingWindow, const std::function<void()>& accepted) {
    MidiSettings* record = source ? source() : nullptr;
    if (!record)
        return;
    // Keeps notes played into the edits from also setting off their commands while the dialog is
    // open.
    midi.SetMidiKeyBindingsNotify(nullptr);
    dMidiSettings dialog(source, midi);
    dialog.CopyFrom(*record);
    const int result = dialog.DoModal();
    // The dialog refreshed the record's device table; the record itself stays where it was.
    record = source();
    if (record && result == fw::IDOK) {
        // Copied before `accepted` runs, so that it finds the new values in the record.
        dialog.CopyTo(*record);
        if (accepted)
            accepted();
    }
    if (record) {
        // Done after Cancel as well, because the notification was switched off above and would
        // otherwise stay off. After OK the bindings are the new ones.
        midi.SetMidiKeyBindings(&record->keyBindings);
        midi.SetMidiKeyBindingsNotify(record->keyBindings.MidiKeyBindingsEnabled ? keyBindingWindow
                                                                                 : nullptr);
    }
    midi.Capture2Off();
}
