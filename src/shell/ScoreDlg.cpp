/*
 * Shows the nine score options as check boxes and writes them back when the user accepts. Run
 * copies the options into a fresh dialog, DoDataExchange moves them between members and check
 * boxes, and Run copies them back after OK. A new option needs a box in the layout, a member, an
 * exchange line and a pair in Run's table.
 */
#include "shell/ScoreDlg.h"

#include <array>
#include <utility>

namespace {

fw::DialogLayout ScoreOptionsLayout() {
    using fw::ControlKind;
    return {
        "Score Options",
        226,
        174,
        {
            {ControlKind::GroupBox, fw::IDC_STATIC, "General", 7, 7, 152, 88, 0},
            {ControlKind::CheckBox, 1062, "&Soften syncopation", 14, 19, 140, 10, fw::kGroup},
            {ControlKind::CheckBox, 1064, "Show Measure &Markers", 14, 32, 140, 10, fw::kGroup},
            {ControlKind::CheckBox, 1106, "Show &Fingering (if present)", 14, 45, 140, 10,
             fw::kGroup},
            {ControlKind::CheckBox, 1065, "Enable E&xception Beaming", 14, 58, 140, 10, fw::kGroup},
            {ControlKind::CheckBox, 1104, "&Flat Beams", 14, 71, 140, 10, fw::kGroup},
            {ControlKind::CheckBox, 1105, "Sm&ooth Beam lines", 14, 84, 140, 10, fw::kGroup},
            {ControlKind::GroupBox, fw::IDC_STATIC, "Compound Metres", 7, 100, 152, 24, 0},
            {ControlKind::CheckBox, 1063, "&Allow multi-beat rests", 14, 111, 140, 10, fw::kGroup},
            {ControlKind::GroupBox, fw::IDC_STATIC, "Phrase Mode Wrong Notes in Results", 7, 129,
             152, 38, 0},
            {ControlKind::CheckBox, 1060, "Show Wrong note &Rolls", 14, 141, 140, 10, fw::kGroup},
            {ControlKind::CheckBox, 1061, "Show Wrong note &Heads", 14, 154, 140, 10, fw::kGroup},
            {ControlKind::DefaultButton, fw::IDOK, "OK", 169, 7, 50, 14, fw::kGroup},
            {ControlKind::Button, fw::IDCANCEL, "Cancel", 169, 25, 50, 14, 0},
        }};
}

} // namespace

dScoreOptions::dScoreOptions() : fw::Dialog(ScoreOptionsLayout()) {}

// The numbers must match the layout's check box ids, which follow the screen order and not this
// one; 1063, for example, is the multi-beat rests box in the second group.
void dScoreOptions::DoDataExchange(fw::DataExchange& dx) {
    fw::DDX_Check(dx, 1061, m_wrongNoteHeads);
    fw::DDX_Check(dx, 1060, m_wrongNoteRolls);
    fw::DDX_Check(dx, 1063, m_multiBeatRests);
    fw::DDX_Check(dx, 1062, m_softenSyncopation);
    fw::DDX_Check(dx, 1064, m_measureMarkers);
    fw::DDX_Check(dx, 1065, m_exceptionBeaming);
    fw::DDX_Check(dx, 1104, m_flatBeams);
    fw::DDX_Check(dx, 1105, m_smoothBeamLines);
    fw::DDX_Check(dx, 1106, m_showFingering);
}

bool ScoreOptionsRunner::Run(ScoreOptions& options) {
    dScoreOptions dialog;
    // Each pair joins an option to its dialog member, so one table serves both copy directions and
    // they cannot drift apart. The size must equal the number of pairs: with a larger one the
    // spare entries would be null member pointers, and using them is undefined behaviour.
    const std::array<std::pair<std::int32_t ScoreOptions::*, std::int32_t dScoreOptions::*>, 9>
        fields = {{
            {&ScoreOptions::WrongNoteHeads, &dScoreOptions::m_wrongNoteHeads},
            {&ScoreOptions::WrongNoteRolls, &dScoreOptions::m_wrongNoteRolls},
            {&ScoreOptions::CompMultbeatRests, &dScoreOptions::m_multiBeatRests},
            {&ScoreOptions::SoftenSyncopation, &dScoreOptions::m_softenSyncopation},
            {&ScoreOptions::ShowMeasureMarkers, &dScoreOptions::m_measureMarkers},
            {&ScoreOptions::EnableExceptionBeaming, &dScoreOptions::m_exceptionBeaming},
            {&ScoreOptions::FlatBeams, &dScoreOptions::m_flatBeams},
            {&ScoreOptions::SmoothBeamLines, &dScoreOptions::m_smoothBeamLines},
            {&ScoreOptions::ShowFingering, &dScoreOptions::m_showFingering},
        }};
    // This replaces the members' default values, including the two that start at 1, before the
    // dialog appears.
    for (const auto& [option, member] : fields)
        dialog.*member = options.*option;
    // Any result but OK returns before the second loop, so the caller's options keep their values.
    if (dialog.DoModal() != fw::IDOK)
        return false;
    for (const auto& [option, member] : fields)
        options.*option = dialog.*member;
    return true;
}
