#pragma once

// Tuplets of a measure: the spans that notes snapped to a tuplet grid fill, found by fitting
// windows of 1, 2, 4 ... 64 whole tuplets around each such note, and their brackets with the
// tuplet number. The renderer members are declared in ScoreRenderer.h.
//
// Units: ticks of the lesson within the measure; pixels. An item's grid blocks hold for each grid
// g the quotient (entry 2g) and remainder of its start (end) by the grid step and, in entry 10,
// the grid its start (end) was snapped to (0 the plain grid, 1 to 4 the tuplet grids).
// User-interface thread.

#include <cstdint>

// The windows tried for one tuplet: 1, 2, 4, ... 64 tuplets of the grid's number of steps.
inline constexpr int kTupletTrials = 7;
// At most this many items are counted into one window.
inline constexpr int kMaxTupletWindowItems = 64;

// One trial window of a tuplet fit, and the chosen one as the fit's result.
struct TupletFit {
    std::int32_t kind = 0;       // grid 1 to 4
    std::int32_t number = 0;     // the tuplet number of the grid
    std::int32_t multiplier = 0; // tuplets in the window
    std::int32_t span = 0;       // ticks
    std::int32_t start = 0;      // window, ticks from the measure start; end exclusive
    std::int32_t end = 0;
    std::int32_t noteLength = 0; // ticks of the tuplet's note: multiplier x grid step
    std::int32_t itemCount = 0;
    std::int32_t countError = 1000; // number - items counted; 1000 when not completed
    float average = 0;              // items' mean length in grid steps
    float lengthError = 1000.0f;    // multiplier - average; 1000 when not completed
    bool overBeat = false;          // the span is longer than the beat
};
