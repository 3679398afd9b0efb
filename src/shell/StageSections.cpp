/*
 * Builds the Stage and Sections dialog from a fixed layout and moves its values between public
 * members and controls. DoDataExchange words the stage sentence and sets the upper limit of the
 * stage from m_stageCount, so the count has to be set before the dialog runs.
 */
#include "shell/StageSections.h"

#include "framework/StringTable.h"

namespace {

constexpr int IDC_STAGES_TEXT = 1014;
constexpr int IDC_STAGE_EDIT = 1010;
constexpr int IDC_SECTION_WHOLE = 1034;
constexpr int IDC_SECTION_MARKERS = 1035;
constexpr int IDC_SECTION_BLOCKS = 1036;
constexpr int IDC_SECTION_LENGTH = 1037;

fw::DialogLayout StageSectionsLayout() {
    using fw::ControlKind;
    return {
        "Stage and Sections",
        252,
        124,
        {
            {ControlKind::GroupBox, fw::IDC_STATIC, "&Stage", 7, 7, 182, 44, 0},
            {ControlKind::Label, IDC_STAGES_TEXT, "", 14, 19, 168, 9, 0},
            {ControlKind::Label, fw::IDC_STATIC, "Select Stage:", 14, 34, 52, 9, 0},
            {ControlKind::Edit, IDC_STAGE_EDIT, "", 68, 32, 32, 12, fw::kGroup},
            {ControlKind::GroupBox, fw::IDC_STATIC, "How to select Sections", 7, 56, 182, 61, 0},
            {ControlKind::RadioButton, IDC_SECTION_WHOLE,
             "&Full extent (one Section for the whole Stage)", 14, 68, 170, 10, fw::kGroup},
            {ControlKind::RadioButton, IDC_SECTION_MARKERS, "Use File &Markers", 14, 82, 120, 10,
             0},
            {ControlKind::RadioButton, IDC_SECTION_BLOCKS, "Sections of ", 14, 98, 52, 10, 0},
            {ControlKind::Edit, IDC_SECTION_LENGTH, "", 68, 96, 32, 12, fw::kGroup},
            {ControlKind::Label, fw::IDC_STATIC, "measures", 104, 98, 40, 9, 0},
            {ControlKind::DefaultButton, fw::IDOK, "OK", 195, 7, 50, 14, fw::kGroup},
            {ControlKind::Button, fw::IDCANCEL, "Cancel", 195, 25, 50, 14, 0},
        }};
}

} // namespace

dStageSections::dStageSections() : fw::Dialog(StageSectionsLayout()) {}

void dStageSections::DoDataExchange(fw::DataExchange& dx) {
    // Only a count of exactly 1 takes the singular text; 0 and the initial -1 take the plural one.
    m_stagesText =
        fw::FormatString1(fw::LoadString(m_stageCount == 1 ? IDS_STAGES_ONE : IDS_STAGES_MANY),
                          std::to_string(m_stageCount));
    // The mode is the button's place in the group that starts at IDC_SECTION_WHOLE, so the three
    // radio buttons must keep their order in the layout.
    fw::DDX_Radio(dx, IDC_SECTION_WHOLE, m_sectionMode);
    fw::DDX_Text(dx, IDC_STAGES_TEXT, m_stagesText);
    // A signed field checked as unsigned: "-1" gets the range message, not a sign complaint.
    fw::DDX_Text(dx, IDC_STAGE_EDIT, m_stage);
    // As unsigned, -1 becomes 4294967295 and lies above the limit. A count below 1 is raised to 1
    // so the range is never upside down.
    fw::DDV_MinMaxUInt(dx, static_cast<std::uint32_t>(m_stage), 1,
                       static_cast<std::uint32_t>(m_stageCount < 1 ? 1 : m_stageCount));
    // Checked whatever m_sectionMode says, so the length must be in range for the other two modes
    // as well.
    fw::DDX_Text(dx, IDC_SECTION_LENGTH, m_sectionLength);
    fw::DDV_MinMaxInt(dx, m_sectionLength, 1, 32000);
}
