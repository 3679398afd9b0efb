#pragma once

// dNoteMode: the Note Mode options: the pass level (a fixed level or a custom pass time), the
// session length, how often a missed target comes back, and the timer pane's ratio, rescaling,
// hit graph and shields. The application fills it from its [NoteMode] settings and stores what
// OK gives back. UI thread.

#include "framework/Dialog.h"

#include <cstdint>

inline constexpr int IDC_NOTE_PASS_CUSTOM = 1010; // first of the pass-level radio group
inline constexpr int IDC_NOTE_PASS_LEVEL1 = 1011; // "Level 1" .. "Level 10": 1011 .. 1020
inline constexpr int IDC_NOTE_AREA_RATIO = 1109;
inline constexpr int IDC_NOTE_TRAVERSE_COUNT = 1110;
inline constexpr int IDC_NOTE_TARGET_COUNT = 1111;
inline constexpr int IDC_NOTE_RESCALE_ON = 1119;
inline constexpr int IDC_NOTE_RESCALE_OFF = 1120; // first of the rescale radio group
inline constexpr int IDC_NOTE_REPEAT_COUNT = 1123;
inline constexpr int IDC_NOTE_CUSTOM_TIME = 1124;
inline constexpr int IDC_NOTE_HIT_GRAPH = 1135;
inline constexpr int IDC_NOTE_SHIELDS = 1136;
inline constexpr int IDC_NOTE_SESSION_PASS = 1137; // first of the session radio group
inline constexpr int IDC_NOTE_SESSION_FIXED = 1138;

class dNoteMode : public fw::Dialog {
public:
    dNoteMode();

    std::int32_t m_passLevel = -1;       // 0 custom, 1 to 10 the levels, -1 no button
    std::int32_t m_passAreaRatio = 2;    // 1 to 10
    std::int32_t m_repeatCount = 3;      // 1 to 10000
    std::int32_t m_rescale = -1;         // 0 keep the pass line, 1 rescale
    std::int32_t m_customPassTime = 880; // milliseconds, 100 to 10000
    std::int32_t m_showHitGraph = 1;
    std::int32_t m_showShields = 1;
    std::int32_t m_sessionType = 0;   // 0 pass on the average hit time, 1 fixed target count
    std::int32_t m_traverseCount = 0; // 1 to 10000
    std::int32_t m_targetCount = 0;   // 1 to 10000

    void DoDataExchange(fw::DataExchange& dx) override;
};

// The pass time a level stands for, as the dialog shows it beside the level ("5000 ms" for
// level 1 down to "300 ms" for level 10); empty outside 1 to 10.
const char* PassLevelTimeText(int level);
