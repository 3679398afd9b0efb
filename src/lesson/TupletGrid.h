#pragma once

// The quantising grids of the score and the place of one time on them.
//
// TupletGrid crosses from the lesson document to every score view as one block of 17 signed
// 32-bit values; GridPosition is two blocks of 11. Both are plain records (no pointers), so their
// sizes are exact on every platform.

#include <cstddef>
#include <cstdint>

inline constexpr int kTupletGridCount = 5;

// The grids in order: the plain grid of the score resolution, then those numbered for sextuplets,
// triplets, quintuplets and septuplets.
struct TupletGrid {
    // Grid steps in ticks (see TupletGridSetSteps).
    std::int32_t step[kTupletGridCount] = {0, 0, 0, 0, 0};
    // The number drawn over a tuplet of each grid, and the number the "Tuplet" directive names.
    std::int32_t tupletNumber[kTupletGridCount] = {2, 6, 3, 5, 7};
    // Non-zero for a grid that takes part in quantising; grid 0 is always enabled.
    std::int32_t enabled[kTupletGridCount] = {1, 0, 1, 0, 0};
    // Rounding of note ends in the loose note-mode target grouping.
    std::int32_t endRoundUp = 1;
    std::int32_t endRoundDown = 1;
};

static_assert(sizeof(TupletGrid) == 17 * 4);
static_assert(offsetof(TupletGrid, step) == 0);
static_assert(offsetof(TupletGrid, tupletNumber) == 20);
static_assert(offsetof(TupletGrid, enabled) == 40);
static_assert(offsetof(TupletGrid, endRoundUp) == 60);
static_assert(offsetof(TupletGrid, endRoundDown) == 64);

// One time on the grids. In each block, entry 2g is the quotient and 2g + 1 the remainder of the
// time divided by step[g] (written only for enabled grids; the others keep what they held), and
// entry kGridChosen the index of the grid chosen for that time.
struct GridPosition {
    static constexpr int kBlockSize = 11;
    static constexpr int kGridChosen = 10;
    std::int32_t start[kBlockSize] = {};
    std::int32_t end[kBlockSize] = {};
};

static_assert(sizeof(GridPosition) == 22 * 4);
static_assert(offsetof(GridPosition, start) == 0);
static_assert(offsetof(GridPosition, end) == 44);

// Sets the five steps for a score resolution of `resolutionTicks` (the tick length of the shortest
// shown note value): a, 8a/6, 4a/3, 8a/5 and 8a/7, each division truncating. Steps 1 and 2 come
// out equal; their grids differ only in tuplet number and enable flag. Tuplet numbers and enable
// flags are left as they are. Any thread, on a grid it owns.
inline void TupletGridSetSteps(TupletGrid& grid, std::int32_t resolutionTicks) {
    const std::int64_t a = resolutionTicks;
    grid.step[0] = resolutionTicks;
    grid.step[1] = static_cast<std::int32_t>(8 * a / 6);
    grid.step[2] = static_cast<std::int32_t>(4 * a / 3);
    grid.step[3] = static_cast<std::int32_t>(8 * a / 5);
    grid.step[4] = static_cast<std::int32_t>(8 * a / 7);
}
