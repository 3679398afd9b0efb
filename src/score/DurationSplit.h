#pragma once

// Splitting a note or rest of a measure into tied pieces of standard note values that start and
// end on the metre's beats and divisions (or on the grid of a tuplet group), joining pieces back
// into longer values where the notation allows: a value of whole beats from a beat, a dotted
// value of one and a half beats from a half bar (or a beat in odd metres); with
// SoftenSyncopation also one or one and a half beats from half a beat, kept within a half bar of
// an even metre. Rests split into binary units; with CompMultbeatRests the rests of a compound
// metre may join across the beat's divisions.
//
// Units: ticks from the measure start. `steps` are the TupletGrid's grid steps (step 0 the plain
// grid of the score resolution). Each splitter fills `split` with at most kMaxSplitPieces pieces
// in time order (it stops there) and answers the piece count; a length of 0 or a negative start
// gives no pieces. Pure functions of their arguments; any thread on data it owns.

#include "lesson/Pitch.h"
#include "lesson/ScoreItem.h"
#include "lesson/TupletGrid.h"
#include "score/MetreRules.h"
#include "score/ScoreLayout.h"

#include <cstdint>

// The pieces of a note (or chord) starting at `start` and lasting `length` ticks. A note from
// the bar's start lasting the whole bar is one piece of the measure's length when that is one
// standard value of at most a dotted whole.
int SplitNoteValue(const CScoreLayout& layout, std::int32_t start, std::uint16_t length,
                   const MetreRules& rules, MetrePair metre,
                   const std::int32_t (&steps)[kTupletGridCount], ItemSplit& split);

// The pieces of a rest; a rest from the bar's start lasting the whole bar is one piece of the
// measure's length.
int SplitRestValue(const CScoreLayout& layout, std::int32_t start, std::uint16_t length,
                   const MetreRules& rules, MetrePair metre,
                   const std::int32_t (&steps)[kTupletGridCount], ItemSplit& split);

// The note value, in ticks, that shows a length x in a tuplet of kind k (0 for none): the
// longest value for x at or above it; 0 for x below half the resolution note; else the nearest
// of the standard values from the resolution note up (scaled by the tuplet's step ratio), the
// shorter one on a tie or when the longer is a whole resolution note or more away.
std::int32_t NearestDisplayValue(std::int32_t length, const MetreRules& rules,
                                 const std::int32_t (&steps)[kTupletGridCount], int tupletKind);

// The metric unit in force at `position`: from `unit`, reduced (compound: first to 2/3, then
// halved; simple: halved) while it is above `minimum` and does not divide the position.
std::int32_t BestDivisor(std::int32_t position, std::int32_t unit, std::int32_t minimum,
                         int compound);

// The coarsest of beat, division and the halvings of the division down to the resolution that
// divides `position`; the resolution when none does.
std::int32_t BeatDivisor(std::int32_t position, const MetreRules& rules);

// BeatDivisor outside tuplets; in a tuplet of kind k the tuplet step when the position is below
// it, else the position itself.
std::int32_t ValueDivisor(std::int32_t position, const MetreRules& rules,
                          const std::int32_t (&steps)[kTupletGridCount], int tupletKind);
