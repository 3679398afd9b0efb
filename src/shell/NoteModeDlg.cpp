/*
 * Builds the Note Mode dialog's layout as a list of items and moves its values between controls
 * and members. The constructor hands the finished layout to the base class, and DoDataExchange
 * ties the control ids to the members. The two depend on each other: a radio member holds a
 * button's position within its group, so reordering the items changes what the stored numbers
 * mean.
 */
#include "shell/NoteModeDlg.h"

#include <string>
#include <vector>

namespace {

// Level 1 is entry 0, so a level reads entry level - 1; the layout loop and PassLevelTimeText both
// rely on ten entries.
constexpr const char* kLevelTimes[] = {"5000 ms", "2000 ms", "1500 ms", "1250 ms", "1000 ms",
                                       "800 ms",  "600 ms",  "500 ms",  "400 ms",  "300 ms"};

fw::DialogLayout NoteModeLayout() {
    using fw::ControlKind;
    std::vector<fw::DialogItem> items = {
        {ControlKind::GroupBox, fw::IDC_STATIC, "Pass &Level", 7, 7, 126, 196, 0},
        {ControlKind::Label, fw::IDC_STATIC, "Pass time", 76, 18, 46, 9, 0},
    };
    // Tab order (and the radio indices) run Custom, Level 1 .. Level 10; on screen the fastest
    // level is at the top and Custom at the bottom.
    const int customY = 30 + 10 * 13;
    // kGroup opens the pass-level group, and the levels carry 0 so that they join it. Custom comes
    // first and reads as 0, Level n as n.
    items.push_back({ControlKind::RadioButton, IDC_NOTE_PASS_CUSTOM, "Custom", 14, customY, 60, 10,
                     fw::kGroup});
    for (int level = 1; level <= 10; ++level) {
        // Rows are 13 units apart: Level 10 lands at y 30, Level 1 at 147, and Custom follows at
        // 160.
        const int y = 30 + (10 - level) * 13;
        items.push_back({ControlKind::RadioButton, IDC_NOTE_PASS_LEVEL1 + level - 1,
                         "Level " + std::to_string(level), 14, y, 56, 10, 0});
        // These label ids run from 1125 to 1134 and fill the gap between IDC_NOTE_CUSTOM_TIME
        // (1124) and IDC_NOTE_HIT_GRAPH (1135), so an eleventh level would collide.
        items.push_back(
            {ControlKind::Label, 1124 + level, kLevelTimes[level - 1], 80, y + 1, 40, 9, 0});
    }
    const std::vector<fw::DialogItem> rest = {
        {ControlKind::Edit, IDC_NOTE_CUSTOM_TIME, "", 24, customY + 14, 36, 12, fw::kGroup},
        {ControlKind::Label, fw::IDC_STATIC, "milliseconds", 64, customY + 16, 50, 9, 0},

        {ControlKind::GroupBox, fw::IDC_STATIC, "Session Length", 140, 7, 262, 64, 0},
        {ControlKind::RadioButton, IDC_NOTE_SESSION_PASS,
         "Pass on average Hit time above Pass Line,  and go at least", 147, 19, 250, 10,
         fw::kGroup},
        {ControlKind::Edit, IDC_NOTE_TRAVERSE_COUNT, "", 159, 32, 36, 12, 0},
        {ControlKind::Label, fw::IDC_STATIC, "times through the Section", 199, 34, 100, 9, 0},
        {ControlKind::RadioButton, IDC_NOTE_SESSION_FIXED, "Fixed number of Targets:", 147, 52, 100,
         10, 0},
        {ControlKind::Edit, IDC_NOTE_TARGET_COUNT, "", 249, 51, 36, 12, 0},

        {ControlKind::GroupBox, fw::IDC_STATIC, "Re-Presentation of Targets", 140, 76, 262, 44, 0},
        {ControlKind::Label, fw::IDC_STATIC, "When a Target is missed, ", 147, 88, 90, 9, 0},
        {ControlKind::Label, fw::IDC_STATIC, "present the same Target ", 147, 103, 86, 9, 0},
        {ControlKind::Edit, IDC_NOTE_REPEAT_COUNT, "", 235, 101, 36, 12, fw::kGroup},
        {ControlKind::Label, fw::IDC_STATIC, "times", 275, 103, 22, 9, 0},
        {ControlKind::Label, fw::IDC_STATIC, "(1 = don't repeat)", 240, 88, 70, 9, 0},

        {ControlKind::GroupBox, fw::IDC_STATIC, "Timer Pane", 140, 125, 262, 100, 0},
        {ControlKind::Label, fw::IDC_STATIC, "Normal Ratio of Pass to Late area: 1 to ", 147, 139,
         136, 9, 0},
        {ControlKind::Edit, IDC_NOTE_AREA_RATIO, "", 285, 137, 26, 12, fw::kGroup},
        {ControlKind::GroupBox, fw::IDC_STATIC, "Timer Pane Rescale", 147, 153, 248, 40, 0},
        {ControlKind::RadioButton, IDC_NOTE_RESCALE_OFF, "Keep constant Pass Line position", 154,
         165, 150, 10, fw::kGroup},
        {ControlKind::RadioButton, IDC_NOTE_RESCALE_ON, "Rescale Timer Pane dynamically", 154, 178,
         150, 10, 0},
        {ControlKind::CheckBox, IDC_NOTE_HIT_GRAPH, "Show Hit Graph", 154, 198, 80, 10, fw::kGroup},
        {ControlKind::CheckBox, IDC_NOTE_SHIELDS, "Show Shields", 154, 211, 80, 10, fw::kGroup},

        {ControlKind::DefaultButton, fw::IDOK, "OK", 7, 210, 50, 14, fw::kGroup},
        {ControlKind::Button, fw::IDCANCEL, "Cancel", 63, 210, 50, 14, 0},
    };
    // Appending keeps the levels ahead of the other controls in tab order, with OK and Cancel
    // last.
    items.insert(items.end(), rest.begin(), rest.end());
    return {"Note Mode", 409, 232, std::move(items)};
}

} // namespace

const char* PassLevelTimeText(int level) {
    return level >= 1 && level <= 10 ? kLevelTimes[level - 1] : "";
}

dNoteMode::dNoteMode() : fw::Dialog(NoteModeLayout()) {}

// Each range check comes straight after the transfer of its own field, so it tests the value just
// moved. None depends on a radio choice: the custom time is checked against 100 to 10000 even when
// a fixed level is selected.
void dNoteMode::DoDataExchange(fw::DataExchange& dx) {
    fw::DDX_Text(dx, IDC_NOTE_REPEAT_COUNT, m_repeatCount);
    fw::DDV_MinMaxInt(dx, m_repeatCount, 1, 10000);
    fw::DDX_Radio(dx, IDC_NOTE_PASS_CUSTOM, m_passLevel);
    fw::DDX_Text(dx, IDC_NOTE_CUSTOM_TIME, m_customPassTime);
    fw::DDV_MinMaxInt(dx, m_customPassTime, 100, 10000);
    fw::DDX_Radio(dx, IDC_NOTE_SESSION_PASS, m_sessionType);
    fw::DDX_Text(dx, IDC_NOTE_TRAVERSE_COUNT, m_traverseCount);
    fw::DDV_MinMaxInt(dx, m_traverseCount, 1, 10000);
    fw::DDX_Text(dx, IDC_NOTE_TARGET_COUNT, m_targetCount);
    fw::DDV_MinMaxInt(dx, m_targetCount, 1, 10000);
    // The keep-constant button stands first in the layout although its id, 1120, is above 1119, so
    // 0 means keep and 1 means rescale.
    fw::DDX_Radio(dx, IDC_NOTE_RESCALE_OFF, m_rescale);
    fw::DDX_Text(dx, IDC_NOTE_AREA_RATIO, m_passAreaRatio);
    fw::DDV_MinMaxInt(dx, m_passAreaRatio, 1, 10);
    fw::DDX_Check(dx, IDC_NOTE_HIT_GRAPH, m_showHitGraph);
    fw::DDX_Check(dx, IDC_NOTE_SHIELDS, m_showShields);
}
