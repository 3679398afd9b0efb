#pragma once

// Measure layout and widths: the items one track shows over one measure (the chords cut at the
// bar line and split into tied display values, the rests filling the gaps, the measure's tuplets,
// and the part of the last chord carried into the next measure), the natural width of a measure,
// the widths of a measure's signatures and bar lines, and the justification of a display line.
// The renderer members are declared in ScoreRenderer.h, the measure and line members in
// ScoreLayout.h.
//
// Units: ticks from the measure start; pixels. Metres reach the engine bounded (EngineMetre), so
// a lesson's 0 beats or a denominator above 32 lays out by the score rules' bounds while its time
// signature still shows the file's digits. User-interface thread.

#include "lesson/Pitch.h"
#include "score/MetreRules.h"

#include <algorithm>
#include <cstdint>

// Pixels Justify reserves at the start of every line (the clef), and the fixed room of each
// measure on a line.
inline constexpr std::int32_t kLineStartWidth = 34;
inline constexpr std::int32_t kMeasureFixedWidth = 18;
// The x from the end of the signatures to a measure's note area, and from its end to the end bar.
inline constexpr std::int32_t kNoteAreaGap = 9;
// Key and time signatures are drawn this far right of where their room starts.
inline constexpr std::int32_t kSignatureInset = 3;
// A tie leaving the last measure of a line ends this far past the note area.
inline constexpr std::int32_t kTieOutOfLine = 10;

class CChordItem;
class CScoreItemList;
class CScoreRenderer;

// A measure's length in ticks: the list's own, or the rules' for a list that holds none; 1 to
// 65535.
std::int32_t MeasureTicks(const CScoreItemList& chords, const MetreRules& rules);

// Puts the display value of a chord's length, its notehead kind and dot into its layout (tuplet
// kind 0 for none); answers the display value.
std::int32_t LayoutNotehead(const CScoreRenderer& renderer, CChordItem& chord, int tupletKind);

// The metre the layout rules take: at least 1 beat, a denominator of 1 to 32.
inline MetrePair EngineMetre(MetrePair metre) {
    MetrePair m;
    m.numerator = std::max<std::uint8_t>(metre.numerator, 1);
    m.denominator = std::clamp<std::uint8_t>(metre.denominator, 1, kMaxMetreDenominator);
    return m;
}
