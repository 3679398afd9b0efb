// Metre rules and the classification of lengths into display values, noteheads, rests and flags.

#include "score/MetreRules.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how a metre and a tick division become lengths, note values and beam limits, and how a
// length then becomes a display value, notehead, rest or flag. This helper sets the exception
// option before ComputeMetreRules runs, because the beam table depends on it, and narrows the
// metre to 8-bit numbers, so a case can't use more than 255. The first tests look at the resulting
// rules alone, the middle ones at the free functions that classify lengths and display values. The
// last ones go through CScoreRenderer, whose rules follow its settings once SetMetre or ApplyMetre
// has been called.
MetreRules Rules(int q, int n, int d, int resolution = 30, int exception = 0) {
    MetreRules r;
    r.enableExceptionBeaming = exception;
    ComputeMetreRules(q, MetrePair{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(d)},
                      resolution, r);
    return r;
}

TEST(MetreRules, LengthsOfCommonMetres) {
    struct Case {
        int q, n, d;
        int compound, measure, beat, division;
    };
    // The measure is n x 4q / d ticks: 6/8 at 120 gives 6 x 60 = 360. Metres with 6, 9 or 12 above
    // are compound and their beat is three units of the denominator, here 180; a 3 above stays
    // simple, so 3/8 has a beat of 60. The division is one denominator unit in compound metres and
    // an eighth in simple ones, which is why 2/2 has 60 and not 120.
    const std::vector<Case> cases = {
        {120, 4, 4, 0, 480, 120, 60},   {120, 6, 8, 1, 360, 180, 60},
        {480, 3, 4, 0, 1440, 480, 240}, {480, 12, 8, 1, 2880, 720, 240},
        {120, 9, 16, 1, 270, 90, 30},   {120, 2, 2, 0, 480, 240, 60},
        {120, 5, 4, 0, 600, 120, 60},   {120, 3, 8, 0, 180, 60, 60},
        {120, 9, 8, 1, 540, 180, 60},   {120, 6, 4, 1, 720, 360, 120},
        {120, 3, 2, 0, 720, 240, 60},   {96, 7, 8, 0, 336, 48, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " at " << c.q);
        const MetreRules r = Rules(c.q, c.n, c.d);
        EXPECT_EQ(r.compound, c.compound);
        EXPECT_EQ(r.measureLength, c.measure);
        EXPECT_EQ(r.beatLength, c.beat);
        EXPECT_EQ(r.divisionLength, c.division);
        // Six quarters in whatever metre, though the table of note values goes on to eight.
        EXPECT_EQ(r.longestValue, 6 * c.q);
    }
}

TEST(MetreRules, NoteValuesAndResolutionIndex) {
    const MetreRules r = Rules(120, 4, 4);
    // Plain and dotted values alternate from a 32nd, 120 / 8 = 15 ticks, up to eight quarters.
    const std::int32_t expected[kNoteValueCount] = {15,  30,  45,  60,  90,  120,
                                                    180, 240, 360, 480, 720, 960};
    for (int i = 0; i < kNoteValueCount; ++i)
        EXPECT_EQ(r.noteValues[i], expected[i]) << i;

    struct Case {
        int resolution, index;
    };
    // A resolution between two values takes the lower one: 40 lies between 30 and 45 and counts as
    // a 16th.
    for (const Case c : {Case{120, kValueQuarter}, Case{60, kValueEighth}, Case{15, kValue32nd},
                         Case{30, kValue16th}, Case{40, kValue16th}}) {
        EXPECT_EQ(Rules(120, 4, 4, c.resolution).resolutionIndex, c.index) << c.resolution;
    }
}

TEST(MetreRules, BeamTableByClassOfMetre) {
    struct Case {
        int n, d, exception;
        std::int32_t row0, row1col1, row1col2;
    };
    // 3/8 stands here twice to pin down the option: without it the first two entries are 4, with
    // it they are 12, the same as in 6/8.
    const std::vector<Case> cases = {
        {4, 4, 0, 8, 8, 4},   {2, 2, 0, 16, 8, 4}, {3, 8, 0, 4, 4, 4},  {3, 8, 1, 12, 12, 4},
        {6, 8, 0, 12, 12, 4}, {9, 16, 0, 4, 6, 6}, {2, 16, 0, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " exception " << c.exception);
        const MetreRules r = Rules(120, c.n, c.d, 30, c.exception);
        EXPECT_EQ(r.beamTable[0][0], c.row0);
        EXPECT_EQ(r.beamTable[1][1], c.row1col1);
        EXPECT_EQ(r.beamTable[1][2], c.row1col2);
        EXPECT_EQ(r.beamTable[2][1], 1);
    }
    // The exception option changes only 3/8.
    EXPECT_EQ(Rules(120, 3, 4, 30, 1).beamTable[0][0], 8);
}

// A lesson's metre map lets through numerators of 0, denominators up to 128 (and 0) and tiny
// divisions: every length stays at least one tick, so nothing downstream divides by zero.
TEST(MetreRules, HostileMetresAndDivisionsKeepEveryLengthPositive) {
    struct Case {
        int q, n, d;
    };
    // Small divisions are where whole-number division would reach 0: at 1 tick per quarter an
    // eighth is 1 / 2, and at 4 ticks a 32nd is 4 / 8.
    const std::vector<Case> cases = {{120, 0, 4}, {120, 4, 64},  {120, 4, 128}, {120, 4, 0},
                                     {1, 4, 4},   {4, 3, 8},     {7, 6, 8},     {2, 9, 16},
                                     {0, 4, 4},   {-5, 4, 4},    {120, 255, 1}, {65535, 4, 4},
                                     {1, 7, 32},  {100000, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " at " << c.q);
        // The resolution is 0 as well, so it too has to be raised to at least 1.
        const MetreRules r = Rules(c.q, c.n, c.d, 0);
        EXPECT_GE(r.measureLength, 1);
        EXPECT_GE(r.beatLength, 1);
        EXPECT_GE(r.divisionLength, 1);
        EXPECT_GE(r.resolution, 1);
        EXPECT_GE(r.longestValue, 1);
        for (std::int32_t v : r.noteValues)
            EXPECT_GE(v, 1);
        // Must hold even for a numerator of 0, where the measure would otherwise be shorter than
        // its beat.
        EXPECT_LE(r.beatLength, r.measureLength);
    }
    // A numerator of 0 is a bar of one beat; a denominator above 32 counts as 32.
    EXPECT_EQ(Rules(120, 0, 4).measureLength, 120);
    EXPECT_EQ(Rules(120, 4, 128).measureLength, Rules(120, 4, 32).measureLength);
    // A large division does not wrap in 16 bits.
    EXPECT_EQ(Rules(15360, 4, 4).longestValue, 6 * 15360);
}

TEST(QuantiseDisplayValue, LengthsMapToTheNextStandardValue) {
    TupletGrid grid;
    TupletGridSetSteps(grid, 30);
    struct Case {
        int length, q, kind, value;
    };
    // The length is scaled to 960 per quarter and goes up to the next standard value: 192 at 120
    // gives 1536 and so 1920, and 200 at 384 gives 500 and so 720. Lengths of 0 or 1 end at the
    // smallest value, 120. Kind 2 is the triplet grid, where a note is written half as long again
    // as it sounds: 40 ticks scale to 320 and show as 480.
    const std::vector<Case> cases = {
        {120, 120, 0, 960},
        {180, 120, 0, 1440},
        {192, 120, 0, 1920},
        {840, 120, 0, 7680},
        {720, 120, 0, 5760},
        {1, 120, 0, 120},
        {15, 120, 0, 120},
        {20, 120, 0, 240},
        {0, 120, 0, 120},
        {40, 120, 2, 480},
        {80, 120, 2, 960},
        {45, 120, 0, 360},
        // Divisions that do not divide 960 scale exactly too.
        {1024, 1024, 0, 960},
        {512, 1024, 0, 480},
        {200, 384, 0, 720},
        {576, 384, 0, 1440},
        {384, 96, 0, 3840},
        {90, 60, 0, 1440},
        {1440, 960, 0, 1440},
        {7, 7, 0, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at " << c.q << " kind " << c.kind);
        EXPECT_EQ(QuantiseDisplayValue(c.length, c.q, grid.step, c.kind), c.value);
    }
    // An unset grid (steps 0) or an unknown kind is the plain grid.
    const std::int32_t unset[kTupletGridCount] = {};
    EXPECT_EQ(QuantiseDisplayValue(120, 120, unset, 2), 1920);
    // A quarter of 0 ticks counts as 1, which keeps the scaling from dividing by zero.
    EXPECT_EQ(QuantiseDisplayValue(120, 0, grid.step, 9),
              QuantiseDisplayValue(120, 1, grid.step, 0));
}

TEST(MetreRules, NoteheadsRestsDotsAndFlagsByValue) {
    struct Case {
        std::int32_t value;
        int head, dotted;
        RestKind rest;
        int flagUp, flagDown;
    };
    // Dotted values are one and a half times a plain one, such as 1440 = 960 + 480, and share the
    // head, rest and flags of that plain value. Flags exist below 960. The downward answer is the
    // upward one minus 4, not its negative: an eighth gives 1 and -3, a 32nd 3 and -1.
    const std::vector<Case> cases = {
        {120, 2, 0, RestKind::Rest32nd, 3, -1},   {180, 2, 1, RestKind::Rest32nd, 3, -1},
        {240, 2, 0, RestKind::Rest16th, 2, -2},   {360, 2, 1, RestKind::Rest16th, 2, -2},
        {480, 2, 0, RestKind::RestEighth, 1, -3}, {720, 2, 1, RestKind::RestEighth, 1, -3},
        {960, 2, 0, RestKind::RestQuarter, 0, 0}, {1440, 2, 1, RestKind::RestQuarter, 0, 0},
        {1920, 1, 0, RestKind::RestHalf, 0, 0},   {2880, 1, 1, RestKind::RestHalf, 0, 0},
        {3840, 0, 0, RestKind::RestWhole, 0, 0},  {5760, 0, 1, RestKind::RestWhole, 0, 0},
        {7680, 0, 0, RestKind::RestWhole, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NoteheadKindOf(c.value), c.head);
        EXPECT_EQ(IsDottedValue(c.value), c.dotted);
        EXPECT_EQ(RestKindOf(c.value), c.rest);
        EXPECT_EQ(BeamCount(c.value, -1), c.flagUp);
        EXPECT_EQ(BeamCount(c.value, 1), c.flagDown);
        EXPECT_EQ(BeamCount(c.value, 0), 0);
    }
}

TEST(CScoreRendererMetre, RulesFollowTheRendererSettings) {
    CScoreRenderer r;
    EXPECT_EQ(r.m_metreRules.measureLength, 480); // 4/4 at 120 ticks from construction
    EXPECT_EQ(r.m_metreRules.softenSyncopation, 1);
    EXPECT_EQ(r.m_metreRules.compMultbeatRests, 1);
    EXPECT_EQ(r.m_metreRules.enableExceptionBeaming, 0);

    EXPECT_EQ(r.SetMetre(MetrePair{6, 8}), 1);
    EXPECT_EQ(r.m_timeSignature.numerator, 6);
    EXPECT_EQ(r.m_metreRules.beatLength, 180);
    r.m_ticksPerQuarter = 480;
    r.m_resolution = 240;
    r.m_metreRules.softenSyncopation = 0;
    // Brings the rules in line with the fields set above: the 6/8 beat of three eighths goes from
    // 3 x 60 = 180 to 3 x 240 = 720 ticks.
    EXPECT_EQ(r.ApplyMetre(), 1);
    EXPECT_EQ(r.m_metreRules.beatLength, 720);
    EXPECT_EQ(r.m_metreRules.resolutionIndex, kValueEighth);
    EXPECT_EQ(r.m_metreRules.softenSyncopation, 0); // options are the views' to set

    int head = -1, dotted = -1;
    // 720 ticks at 480 per quarter are 720 x 960 / 480 = 1440, a dotted quarter.
    EXPECT_EQ(r.NoteheadKind(720, 0, head, dotted), 1440);
    EXPECT_EQ(head, kNoteheadFilled);
    EXPECT_EQ(dotted, 1);
    ScoreGlyph glyph = ScoreGlyph::Extra;
    EXPECT_EQ(r.RestGlyph(2880, 0, glyph, dotted), 5760);
    EXPECT_EQ(glyph, ScoreGlyph::RestWhole);
    EXPECT_EQ(dotted, 1);
    // dotted still holds 1 from the call before, so this also shows that a plain rest sets it back
    // to 0.
    EXPECT_EQ(r.RestGlyph(240, 0, glyph, dotted), 480);
    EXPECT_EQ(glyph, ScoreGlyph::RestEighth);
    EXPECT_EQ(dotted, 0);
}

TEST(CScoreRendererMetre, MinimumSpacingReadsTheBeamTable) {
    CScoreRenderer r; // 4/4: rows 8 8 8 / 1 8 4 / 1 1 4
    // The first two arguments are the row and column of the table; a column beyond the third gives
    // 0.
    EXPECT_EQ(r.MinimumSpacing(1, 2, 0, 0), 4);
    EXPECT_EQ(r.MinimumSpacing(2, 0, 0, 0), 1);
    EXPECT_EQ(r.MinimumSpacing(7, 0, 0, 0), 8); // any other row reads row 0
    EXPECT_EQ(r.MinimumSpacing(0, 3, 0, 0), 0);
    // In a triplet (number 3) the value's share wins when it is larger than row 0's entry.
    EXPECT_EQ(r.MinimumSpacing(1, 2, 2, 480), 12);
    // The plain entry for this row and column is 4, but in a triplet the result doesn't fall below
    // row 0's 8.
    EXPECT_EQ(r.MinimumSpacing(1, 2, 2, 120), 8);
}

} // namespace
