/*
 * Turns a time signature and a tick division into the lengths and beaming counts a measure is laid
 * out by, and sorts note lengths into the classes drawing needs. ComputeMetreRules fills the
 * caller's MetreRules, taking the division and beam table from the metre's class and the standard
 * lengths from SetNoteValues. MetreMinimumSpacing reads that table, so it needs rules that are
 * already filled. The notehead, dot, rest and flag helpers take display values, which
 * QuantiseDisplayValue makes from tick lengths. No state is kept between calls.
 */
#include "score/MetreRules.h"

#include <algorithm>
#include <cmath>

namespace {

struct MetreClass {
    std::int32_t division; // 32nds
    std::int32_t table[3][3];
};

// Picks the division and beam table, both in 32nds, by denominator within the compound or simple
// family. The 3/8 exception is tested first: a numerator of 3 is never compound, so 3/8 would
// otherwise get the simple table, whose row 0 holds 4 instead of 12. Denominators without a case
// of their own, such as 1 or 3, take the default branches.
MetreClass ClassOf(std::int32_t n, std::int32_t d, bool compound, bool exception38) {
    if (exception38)
        return {4, {{12, 12, 12}, {1, 12, 4}, {1, 1, 4}}};
    if (compound) {
        switch (d) {
        case 32:
            return {3, {{4, 2, 3}, {1, 2, 3}, {1, 1, 3}}};
        case 16:
            return {2, {{4, 6, 6}, {1, 6, 6}, {1, 1, 6}}};
        case 8:
        case 4:
            // A third of the compound beat of 96 / d: 4 for a denominator of 8, 8 for one of 4.
            return {(96 / d) / 3, {{12, 12, 12}, {1, 12, 4}, {1, 1, 4}}};
        case 2:
            return {8, {{12, 12, 12}, {1, 12, 4}, {1, 1, 4}}};
        default:
            return {32 / d, {{6, 12, 12}, {12, 1, 12}, {4, 1, 4}}};
        }
    }
    (void)n;
    switch (d) {
    case 32:
        return {1, {{4, 2, 1}, {1, 2, 1}, {1, 1, 1}}};
    case 16:
        return {2, {{1, 2, 2}, {1, 2, 2}, {1, 1, 2}}};
    case 8:
        return {4, {{4, 4, 4}, {1, 4, 4}, {1, 1, 4}}};
    case 4:
        return {4, {{8, 8, 8}, {1, 8, 4}, {1, 1, 4}}};
    case 2:
        return {4, {{16, 16, 16}, {1, 8, 4}, {1, 1, 4}}};
    default:
        // Half the beat: 16 for a denominator of 1. A denominator such as 20 gives 0 here, which
        // Ticks later raises to 1 tick.
        return {(32 / d) / 2, {{8, 8, 8}, {1, 8, 4}, {1, 1, 4}}};
    }
}

// Lengths are worked out in 64 bits and kept within 1 tick to INT32_MAX, so a tiny division
// never yields a zero divisor and a huge one never wraps.
std::int32_t Ticks(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, INT32_MAX));
}

// Must stay in ascending order, because QuantiseDisplayValue takes the first entry that is large
// enough.
constexpr std::int32_t kDisplayValues[] = {120,  240,  360,  480,  720, 960,
                                           1440, 1920, 2880, 3840, 5760};

} // namespace

int SetNoteValues(MetreRules& rules, std::int32_t ticksPerQuarter) {
    const std::int64_t q = std::max<std::int32_t>(ticksPerQuarter, 1);
    // In eighths of a quarter: 32nd, 16th, dotted 16th, eighth, ... double whole.
    constexpr std::int64_t kEighths[kNoteValueCount] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
    // Multiplying before dividing by 8 keeps short values exact where possible: with q = 480 the
    // 32nd is 60 and the dotted 16th 180.
    for (int i = 0; i < kNoteValueCount; ++i)
        rules.noteValues[i] = Ticks(kEighths[i] * q / 8);
    const std::int32_t resolution = std::max<std::int32_t>(rules.resolution, 1);
    // Whole division: q = 480 with a resolution of 120 gives 4 and takes the default 16th, as do
    // uneven ratios and a resolution coarser than a quarter, which gives 0.
    switch (q / resolution) {
    case 1:
        rules.resolutionIndex = kValueQuarter;
        break;
    case 2:
        rules.resolutionIndex = kValueEighth;
        break;
    case 8:
        rules.resolutionIndex = kValue32nd;
        break;
    default:
        rules.resolutionIndex = kValue16th;
        break;
    }
    return 1;
}

int ComputeMetreRules(std::int32_t ticksPerQuarter, MetrePair metre, std::int32_t resolution,
                      MetreRules& rules) {
    // The metre map lets through denominators up to 128 and a last metre of 0 beats; the integer
    // beat unit of a denominator above 32 would be 0.
    const std::int32_t n = std::max<std::int32_t>(metre.numerator, 1);
    const std::int32_t d = std::clamp<std::int32_t>(metre.denominator, 1, kMaxMetreDenominator);
    const std::int64_t q = std::max<std::int32_t>(ticksPerQuarter, 1);

    rules.compound = (n % 3 == 0 && n >= 6) ? 1 : 0;
    // Counts the measure in 32nds first, then converts to ticks: 6/8 at q = 480 is 24 32nds, or
    // 1440 ticks. A denominator that is not a power of two can lose a fraction of a 32nd in the
    // first division.
    rules.measureLength = Ticks((std::int64_t{n} * 32 / d) * q / 8);
    // Has to be stored before SetNoteValues runs, which derives the resolution index from it.
    rules.resolution = std::max<std::int32_t>(resolution, 1);
    rules.longestValue = Ticks(6 * q);
    SetNoteValues(rules, static_cast<std::int32_t>(q));

    // A compound beat is three notes of the denominator, a simple beat one: 6/8 gives 12 32nds
    // (720 ticks at q = 480), 4/4 gives 8 (480 ticks).
    const std::int64_t unit = rules.compound ? 96 / d : 32 / d;
    rules.beatLength = Ticks(unit * q / 8);

    const bool exception38 = rules.enableExceptionBeaming == 1 && n == 3 && d == 8;
    const MetreClass c = ClassOf(n, d, rules.compound != 0, exception38);
    rules.divisionLength = Ticks(std::int64_t{c.division} * q / 8);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            rules.beamTable[r][col] = c.table[r][col];
    rules.beamTable[2][1] = 1;
    return 1;
}

std::int32_t QuantiseDisplayValue(std::int32_t length, std::int32_t ticksPerQuarter,
                                  const std::int32_t (&steps)[kTupletGridCount], int tupletKind) {
    double ratio = 1.0;
    const bool tuplet = tupletKind > 0 && tupletKind < kTupletGridCount;
    // Steps below 1 leave the ratio at 1, which avoids a division by zero; the doubling below
    // still applies to a valid kind. With steps 120 and 80, a length of 160 at q = 480 becomes 240
    // ticks, scales to 480 and doubles to 960.
    if (tuplet && steps[0] > 0 && steps[tupletKind] > 0)
        ratio = static_cast<double>(steps[tupletKind]) / steps[0];
    const double q = std::max<std::int32_t>(ticksPerQuarter, 1);
    // Scaled as length x 960 / q in floating point: the integer factor 3840 / (4q) is wrong for
    // any division that does not divide 960 (0 for 1024, 2 for 384).
    double value = std::trunc(length / ratio * 960.0 / q);
    if (tuplet)
        value *= 2;
    // Rounds up, never to the nearest: at q = 480 a length of 240 gives 480, but 241 scales to 482
    // and gives 720. The truncation above absorbs fractions, so 129 ticks at q = 1024 (120.9)
    // still give 120. Zero and negative lengths give 120.
    for (std::int32_t v : kDisplayValues) {
        if (v >= value)
            return v;
    }
    return 7680;
}

int NoteheadKindOf(std::int32_t displayValue) {
    if (displayValue >= 3840)
        return 0;
    if (displayValue >= 1920)
        return 1;
    return 2;
}

int IsDottedValue(std::int32_t displayValue) {
    switch (displayValue) {
    case 180:
    case 360:
    case 720:
    case 1440:
    case 2880:
    case 5760:
        return 1;
    default:
        return 0;
    }
}

// Each limit is a dotted value, so a dotted rest shares the glyph of its plain value.
RestKind RestKindOf(std::int32_t displayValue) {
    if (displayValue <= 180)
        return RestKind::Rest32nd;
    if (displayValue <= 360)
        return RestKind::Rest16th;
    if (displayValue <= 720)
        return RestKind::RestEighth;
    if (displayValue <= 1440)
        return RestKind::RestQuarter;
    if (displayValue <= 2880)
        return RestKind::RestHalf;
    return RestKind::RestWhole;
}

// Matches exact display values only; an unquantised length such as 200 falls to the default and
// gets 0.
int BeamCount(std::int32_t displayValue, std::int32_t stemDirection) {
    int beams = 0;
    switch (displayValue) {
    case 120:
    case 180:
        beams = 3;
        break;
    case 240:
    case 360:
        beams = 2;
        break;
    case 480:
    case 720:
        beams = 1;
        break;
    default:
        return 0;
    }
    // Stem down counts the other way: -1 for the 32nd flag up to -3 for the eighth.
    if (stemDirection == -1)
        return beams;
    if (stemDirection == 1)
        return beams - 4;
    return 0;
}

std::int32_t MetreMinimumSpacing(const MetreRules& rules, const TupletGrid& grid, int row,
                                 int column, int tupletKind, std::int32_t value) {
    if (column < 0 || column > 2)
        return 0;
    // Inside a tuplet the row is ignored. A kind outside the grid counts as number 0, so the table
    // entry wins. In 4/4, value 480 with number 3 gives 12 against an entry of 8, while value 120
    // gives 3 and the entry stands.
    if (tupletKind != 0) {
        const std::int32_t number =
            (tupletKind > 0 && tupletKind < kTupletGridCount) ? grid.tupletNumber[tupletKind] : 0;
        const std::int64_t spacing = std::int64_t{value} * number / 120;
        return static_cast<std::int32_t>(
            std::max<std::int64_t>(rules.beamTable[0][column], spacing));
    }
    if (row != 1 && row != 2)
        row = 0;
    return rules.beamTable[row][column];
}
