#pragma once

// dMidiSettings: the MIDI Settings dialog on the application's MIDI record: outputs and channels
// of the lesson's target and results tracks and of MIDI through, the key bindings switched on
// and off, the input they listen to and the notes of the shift key and of nine bindings. A note
// is typed as a note name ("C 5", "Db4") or played on the MIDI keyboard into the note edit that
// last had the focus (capture window 2 of MavonSeq).
//
// The device combos are selected from the record's ports when the dialog opens; the ports are
// taken from the combos only when the controls are read back.
//
// UI thread.

#include "framework/Dialog.h"
#include "shell/ShellMidi.h"

#include <cstdint>
#include <functional>
#include <string>

struct MidiSettings;

// The MIDI record refreshed from the library (CMavApp::GetMidiDevices); null without a table.
using MidiRecordSource = std::function<MidiSettings*()>;

// A note-on played while a note field waits for it (`target`, a control id; 0 for none) writes
// the note's name into that field. Both MIDI dialogs take their notes this way.
void ShowPlayedNoteName(fw::DialogControls* controls, int target, platform::LPARAM message);

// The note of a note field that names none.
inline constexpr std::uint8_t kNoteNone = 255;
// The note a text names: a note name sets it, a text with an N (for "None") clears it to
// kNoteNone, anything else leaves it.
void ParseNoteText(const std::string& text, std::uint8_t& note);
// The note typed into the note field `edit` (its first four characters), shown as a number in
// `label` ("---" when it names none); answers it, kNoteNone for none.
std::uint8_t ShowTypedNoteNumber(fw::DialogControls& controls, int edit, int label);

// Control ids.
inline constexpr int IDC_PORT_TARGET = 1044;
inline constexpr int IDC_PORT_RESULT = 1045;
inline constexpr int IDC_PORT_THRU = 1048;
inline constexpr int IDC_PORT_KEYBINDINGS = 1095;
inline constexpr int IDC_PORT_TARGET_NUMBER = 1050;
inline constexpr int IDC_PORT_RESULT_NUMBER = 1051;
inline constexpr int IDC_PORT_THRU_NUMBER = 1052;
inline constexpr int IDC_PORT_KEYBINDINGS_NUMBER = 1054;
inline constexpr int IDC_CHAN_TARGET = 1046;
inline constexpr int IDC_CHAN_RESULT = 1047;
inline constexpr int IDC_CHAN_THRU = 1049;
inline constexpr int IDC_THRU_ON = 1053;
inline constexpr int IDC_KEYBINDINGS_ON = 1055;
inline constexpr int IDC_SHIFT_ON = 1056;

// The pictures beside the binding rows whose commands have a toolbar image: the first id plus
// the binding's index.
inline constexpr int IDC_BINDING_ICON_FIRST = 1130;

class dMidiSettings : public fw::Dialog {
public:
    // The ten note fields in member order: the shift note, then the bindings.
    static constexpr int kNoteCount = 10;
    struct NoteField {
        int edit;
        int number; // the label showing the note's number
        const char* caption;
        int binding; // index into MidiKeyBindings::note; -1 for the shift note
    };
    static const NoteField kNoteFields[kNoteCount];
    // The main toolbar's image index for the command of binding `binding`; -1 when it has none
    // (the stage steps).
    static int BindingImage(int binding);

    dMidiSettings(MidiRecordSource record, ShellMidi& midi);

    std::uint8_t m_portTarget = 0;
    std::uint8_t m_chanTarget = 0;
    std::uint8_t m_portResult = 0;
    std::uint8_t m_chanResult = 0;
    std::int32_t m_thruOn = 0;
    std::uint8_t m_portThru = 0;
    std::uint8_t m_chanThru = 0;
    std::uint8_t m_keyBindingInput = 0; // 0 any input, n the n-th input
    std::int32_t m_enabled = 0;
    std::int32_t m_shiftMode = 0;
    // 255: none. In the order of kNoteFields.
    std::uint8_t m_notes[kNoteCount] = {};
    std::string m_noteTexts[kNoteCount];

    // The record's ports, channels, switches and notes into the dialog, and back.
    void CopyFrom(const MidiSettings& record);
    void CopyTo(MidiSettings& record) const;

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnCommand(int id, int code) override;
    platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;

    void OnKeyNoteChange(int field);
    void OnKeyNoteFocus(int field);
    void OnDeviceChange(int id);
    void OnMidiInput(platform::LPARAM message);

    // The note edit that last had the focus (0: none yet).
    int CaptureTarget() const { return m_captureTarget; }

private:
    void ShowPortLabels();
    void TakePortsFromCombos();

    MidiRecordSource m_record;
    ShellMidi& m_midi;
    int m_captureTarget = 0;
};

// The MIDI settings command: the key bindings are silent while the dialog runs; on OK the record
// takes the dialog's values and `accepted` runs (saving them and letting the active lesson apply
// them); in every case the bindings are given to the library again, with `keyBindingWindow` when
// they are enabled, and capture 2 ends. Nothing happens without a record.
void RunMidiSettingsDialog(const MidiRecordSource& record, ShellMidi& midi,
                           platform::HWND keyBindingWindow, const std::function<void()>& accepted);
