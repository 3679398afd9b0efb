/*
 * Shows practice times in a grid of six sunken labels: a session row and an accumulated row, each
 * with two modes and their sum. Fill turns the counters into texts, and DoDataExchange only moves
 * those texts, so Fill has to run before the dialog is shown and again whenever the counters
 * change.
 */
#include "shell/StatisticsDlg.h"

#include "shell/PracticeTime.h"

#include <cstdio>

namespace {

fw::DialogLayout StatisticsLayout() {
    using fw::ControlKind;
    return {"Statistics",
            230,
            92,
            {
                {ControlKind::GroupBox, fw::IDC_STATIC, "Active Time  (hours:minutes:seconds) ", 7,
                 7, 216, 60, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Note Mode:", 64, 20, 46, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Phrase Mode:", 114, 20, 50, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Total :", 168, 20, 46, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "This Session:", 14, 34, 48, 9, 0},
                {ControlKind::Label, 1054, "", 64, 34, 46, 9, fw::kSunken},
                {ControlKind::Label, 1055, "", 114, 34, 50, 9, fw::kSunken},
                {ControlKind::Label, 1056, "", 168, 34, 46, 9, fw::kSunken},
                {ControlKind::Label, fw::IDC_STATIC, "Accumulated:", 14, 49, 48, 9, 0},
                {ControlKind::Label, 1057, "", 64, 49, 46, 9, fw::kSunken},
                {ControlKind::Label, 1058, "", 114, 49, 50, 9, fw::kSunken},
                {ControlKind::Label, 1059, "", 168, 49, 46, 9, fw::kSunken},
                {ControlKind::DefaultButton, fw::IDOK, "OK", 90, 72, 50, 14, fw::kGroup},
            }};
}

// Adds as unsigned because signed overflow is undefined: 2147483647 + 1 gives -2147483648.
std::int32_t WrappingSum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

// SplitSeconds does the division; 3725 seconds read "1:02:05".
std::string FormatActiveTime(std::int32_t seconds) {
    std::int32_t h = 0, m = 0, s = 0;
    SplitSeconds(seconds, h, m, s);
    // Three numbers of up to 11 characters, two colons and the closing NUL need at most 36.
    char text[40];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
    return text;
}

dStatistics::dStatistics() : fw::Dialog(StatisticsLayout()) {}

void dStatistics::Fill(const PracticeTimes& t) {
    m_noteTotal = FormatActiveTime(t.NoteModeTotal);
    m_phraseTotal = FormatActiveTime(t.PhraseModeTotal);
    // Added from the counters, not from the two texts, so the total is split into hours and
    // minutes afresh.
    m_total = FormatActiveTime(WrappingSum(t.NoteModeTotal, t.PhraseModeTotal));
    m_noteSession = FormatActiveTime(t.NoteModeSession);
    m_phraseSession = FormatActiveTime(t.PhraseModeSession);
    m_session = FormatActiveTime(WrappingSum(t.NoteModeSession, t.PhraseModeSession));
}

void dStatistics::DoDataExchange(fw::DataExchange& dx) {
    // The ids tie each text to its label in StatisticsLayout: 1054 to 1056 are the session row,
    // 1057 to 1059 the accumulated one.
    fw::DDX_Text(dx, 1057, m_noteTotal);
    fw::DDX_Text(dx, 1058, m_phraseTotal);
    fw::DDX_Text(dx, 1059, m_total);
    fw::DDX_Text(dx, 1054, m_noteSession);
    fw::DDX_Text(dx, 1055, m_phraseSession);
    fw::DDX_Text(dx, 1056, m_session);
}
