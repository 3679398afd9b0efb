#pragma once

// Beam grouping of a measure's items and the bracket lines of its tuplet groups.
//
// An item is short when its display value is at most 720 (a dotted eighth or shorter); a short
// chord is beamable, a rest never is. Normal grouping beams the short chords of one beat (or of
// one tuplet group's beat); with the exception option 4/4, 2/4, 3/4 and 3/8 beam across beats
// as engravers do (four eighths in a half bar of 4/4; all eighths of a 2/4 or 3/4 bar; all
// eighths or sixteenths of a 3/8 bar), falling back to normal grouping for any other measure.
//
// Units: ticks of the lesson, display values at 960 per quarter, pixels. User-interface thread.

#include "lesson/Pitch.h"
#include "lesson/TupletGrid.h"
#include "score/MetreRules.h"
#include "score/ScoreLayout.h"

#include <cstdint>

inline constexpr std::int32_t kBracketAbove = 1; // hooks pointing down
inline constexpr std::int32_t kBracketBelow = 0; // hooks pointing up
inline constexpr float kBracketGap = 12.0f;      // pixels between the beams' edge and the bracket

// Groups the layout's items (in time order) into beam groups, replacing any groups it held; each
// group records its items, its smallest display value and its tuplet group index (-1 outside
// tuplet groups). A group that reaches 32 items closes and the next item opens a new one.
// Stores the group count in the layout and answers it (0 without items).
int BuildBeamGroups(CScoreLayout& layout, MetrePair metre, const MetreRules& rules,
                    const TupletGrid& grid);

// For every tuplet group, the bracket fitted to its beam groups (their box and beam line, as the
// beam drawing left them): side, ends and heights, 12 pixels outside the beams, hasBracket 1. A
// tuplet group that no beam group belongs to gets hasBracket 0.
void ComputeBeamSlopes(CScoreLayout& layout);

// The height at x of the line through (x1, y1) and (x2, y2); y1 when x1 = x2.
float Interpolate(float x1, float y1, float x2, float y2, float x);
