#pragma once

// The rules a measure is laid out by: measure, beat and division lengths for the lesson's ticks
// per quarter and the time signature, the lengths of the standard note values, the beaming table
// and the user's notation options. And the small classifications of lengths the engine shares:
// the display value of a length, its notehead, rest glyph, dot and flag code.
//
// Units: lengths in ticks of the lesson; display values are note values at 960 per quarter note
// (120 a 32nd ... 3840 a whole, 7680 a double whole). Pure functions; any thread on data it owns.

#include "lesson/Pitch.h"
#include "lesson/TupletGrid.h"

#include <cstdint>

// Indices into MetreRules::noteValues.
inline constexpr int kValue32nd = 0;
inline constexpr int kValue16th = 1;
inline constexpr int kValueDotted16th = 2;
inline constexpr int kValueEighth = 3;
inline constexpr int kValueDottedEighth = 4;
inline constexpr int kValueQuarter = 5;
inline constexpr int kValueDottedQuarter = 6;
inline constexpr int kValueHalf = 7;
inline constexpr int kValueDottedHalf = 8;
inline constexpr int kValueWhole = 9;
inline constexpr int kValueDottedWhole = 10;
inline constexpr int kValueDoubleWhole = 11;
inline constexpr int kNoteValueCount = 12;

// The largest denominator the rules take; a larger one is treated as this.
inline constexpr int kMaxMetreDenominator = 32;

struct MetreRules {
    std::int32_t compound = 0;                     // numerator a multiple of 3 and at least 6
    std::int32_t measureLength = 0;                // ticks
    std::int32_t beatLength = 0;                   // ticks
    std::int32_t divisionLength = 0;               // ticks: the subdivision durations are split in
    std::int32_t resolution = 0;                   // ticks of the score resolution
    std::int32_t longestValue = 0;                 // ticks of a dotted whole (6 quarters)
    std::int32_t noteValues[kNoteValueCount] = {}; // ticks, 32nd to double whole (kValue...)
    std::int32_t resolutionIndex = 1;              // index of the resolution note in noteValues
    // Notation options, 1 on and 0 off; ComputeMetreRules leaves them as they are.
    std::int32_t softenSyncopation = 1;
    std::int32_t compMultbeatRests = 1;
    std::int32_t restsInBeams = 0; // rests never join beam groups
    std::int32_t enableExceptionBeaming = 0;
    // Counts of 32nd notes by [row][column], read through MetreMinimumSpacing.
    std::int32_t beamTable[3][3] = {};
};

// The twelve note values for `ticksPerQuarter` q (q/8, q/4, 3q/8, q/2, 3q/4, q, 3q/2, 2q, 3q, 4q,
// 6q, 8q; never below 1 tick) and the resolution index from rules.resolution: 5 when
// q / resolution is 1, 3 when 2, 0 when 8, else 1. Answers 1.
int SetNoteValues(MetreRules& rules, std::int32_t ticksPerQuarter);

// Fills every field but the options. The numerator counts as at least 1 and the denominator as 1
// to 32, and every length comes out at least 1 tick, so the rules can be divided by whatever a
// lesson file holds; a ticks per quarter or resolution below 1 counts as 1. Answers 1.
int ComputeMetreRules(std::int32_t ticksPerQuarter, MetrePair metre, std::int32_t resolution,
                      MetreRules& rules);

// The display value of a length: the length scaled to 960 per quarter (inside a tuplet of kind
// 1 to 4 first divided by the ratio of its grid step to step 0, then doubled), rounded up to the
// next of 120, 240, 360, 480, 720, 960, 1440, 1920, 2880, 3840, 5760, or 7680 above 5760. A
// step or ticks per quarter below 1 counts as a plain grid of 1 tick per quarter's share.
std::int32_t QuantiseDisplayValue(std::int32_t length, std::int32_t ticksPerQuarter,
                                  const std::int32_t (&steps)[kTupletGridCount], int tupletKind);

// 0 whole head for 3840 and longer, 1 half head for 1920 and 2880, 2 filled for shorter values.
int NoteheadKindOf(std::int32_t displayValue);
// 1 for the dotted values 180, 360, 720, 1440, 2880 and 5760, else 0.
int IsDottedValue(std::int32_t displayValue);

// The rest glyphs by display value.
enum class RestKind { Rest32nd, Rest16th, RestEighth, RestQuarter, RestHalf, RestWhole };
// 32nd rest for 120 and 180, 16th for 240 and 360, eighth for 480 and 720, quarter for 960 and
// 1440, half for 1920 and 2880, whole for longer values.
RestKind RestKindOf(std::int32_t displayValue);

// The flag code of a short value: stem up (-1) 3 for 120 and 180, 2 for 240 and 360, 1 for 480
// and 720; stem down (1) -1, -2 and -3 for the same; 0 for every other value or direction.
int BeamCount(std::int32_t displayValue, std::int32_t stemDirection);

// The beam table's entry at (row, column), a row other than 1 or 2 reading row 0; a column
// outside 0 to 2 answers 0. With a tuplet kind 1 to 4, the larger of row 0's entry and
// value x (tuplet number of that kind) / 120.
std::int32_t MetreMinimumSpacing(const MetreRules& rules, const TupletGrid& grid, int row,
                                 int column, int tupletKind, std::int32_t value);
