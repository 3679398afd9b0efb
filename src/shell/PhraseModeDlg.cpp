/*
 * Builds the Phrase Mode options dialog from a layout table and moves its three numbers between
 * edit fields and members. The control ids tie the two halves together: an edit in the layout has
 * its value carried by the DoDataExchange line that names the same id.
 */
#include "shell/PhraseModeDlg.h"

namespace {

fw::DialogLayout PhraseModeLayout() {
    using fw::ControlKind;
    // Labels and group boxes share IDC_STATIC because no code addresses them; only the three edits
    // need ids of their own. These ids need to be unique within this dialog only: the Score
    // Options dialog uses 1063 to 1065 for check boxes.
    return {"Phrase Mode",
            316,
            106,
            {
                {ControlKind::GroupBox, fw::IDC_STATIC, "Pass Stage on:", 7, 7, 246, 30, 0},
                {ControlKind::Edit, IDC_PHRASE_PASS, "", 14, 19, 30, 12, fw::kGroup},
                {ControlKind::Label, fw::IDC_STATIC, "% of notes Correct", 48, 21, 100, 9, 0},
                {ControlKind::GroupBox, fw::IDC_STATIC,
                 "Timing Accuracy required for a note to be Correct", 7, 44, 246, 55, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Note Start Time window:", 14, 60, 84, 9, 0},
                {ControlKind::Edit, IDC_PHRASE_START_WINDOW, "", 100, 58, 30, 12, fw::kGroup},
                {ControlKind::Label, fw::IDC_STATIC, "% of Resolution note duration", 134, 60, 114,
                 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Note End Time window:", 14, 80, 84, 9, 0},
                {ControlKind::Edit, IDC_PHRASE_END_WINDOW, "", 100, 78, 30, 12, fw::kGroup},
                {ControlKind::Label, fw::IDC_STATIC, "% of Resolution note duration", 134, 80, 114,
                 9, 0},
                {ControlKind::DefaultButton, fw::IDOK, "OK", 259, 7, 50, 14, fw::kGroup},
                {ControlKind::Button, fw::IDCANCEL, "Cancel", 259, 25, 50, 14, 0},
            }};
}

} // namespace

dPhraseMode::dPhraseMode() : fw::Dialog(PhraseModeLayout()) {}

void dPhraseMode::DoDataExchange(fw::DataExchange& dx) {
    fw::DDX_Text(dx, IDC_PHRASE_PASS, m_passPercentage);
    // The check comes after the transfer of the same field, so it tests the number just read and
    // not the previous one.
    fw::DDV_MinMaxUInt(dx, m_passPercentage, 1, 100);
    fw::DDX_Text(dx, IDC_PHRASE_START_WINDOW, m_startWindow);
    fw::DDV_MinMaxUInt(dx, m_startWindow, 0, 400);
    fw::DDX_Text(dx, IDC_PHRASE_END_WINDOW, m_endWindow);
    fw::DDV_MinMaxUInt(dx, m_endWindow, 0, 400);
}
