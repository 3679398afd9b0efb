// Splitting notes and rests into tied standard values. 120 ticks per quarter: a 32nd is 15
// ticks, a 16th 30, an eighth 60, a quarter 120; pieces print as start:length.

#include "score/DurationSplit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct SplitSetup {
    MetrePair metre{4, 4};
    int resolution = 30;
    int soften = 1;
};

MetreRules RulesFor(const SplitSetup& setup) {
    MetreRules r;
    r.softenSyncopation = setup.soften;
    ComputeMetreRules(120, setup.metre, setup.resolution, r);
    return r;
}

std::string Pieces(const ItemSplit& split) {
    std::string s;
    for (int i = 0; i < split.count; ++i) {
        s += (i ? " " : "") + std::to_string(split.pieces[i].start) + ":" +
             std::to_string(split.pieces[i].length);
    }
    return s;
}

std::string Split(const SplitSetup& setup, bool rest, int start, int length,
                  const CScoreLayout& layout = CScoreLayout()) {
    TupletGrid grid;
    TupletGridSetSteps(grid, setup.resolution);
    const MetreRules rules = RulesFor(setup);
    ItemSplit split;
    const auto n = static_cast<std::uint16_t>(length);
    const int count = rest ? SplitRestValue(layout, start, n, rules, setup.metre, grid.step, split)
                           : SplitNoteValue(layout, start, n, rules, setup.metre, grid.step, split);
    EXPECT_EQ(count, split.count);
    return Pieces(split);
}

struct Case {
    MetrePair metre;
    bool rest;
    int soften;
    int start, length;
    const char* pieces;
};

void Check(const std::vector<Case>& cases, int resolution) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rest ? "rest " : "note ") << int{c.metre.numerator}
                                        << "/" << int{c.metre.denominator} << " soften " << c.soften
                                        << " from " << c.start << " lasting " << c.length);
        EXPECT_EQ(Split({c.metre, resolution, c.soften}, c.rest, c.start, c.length), c.pieces);
    }
}

constexpr bool kNote = false;
constexpr bool kRest = true;

// With a 16th resolution.
TEST(DurationSplit, SyncopationAndBeatsInSimpleMetres) {
    Check(
        {
            {{4, 4}, kNote, 1, 0, 480, "0:480"}, // a whole bar
            {{4, 4}, kRest, 1, 0, 480, "0:480"},
            {{4, 4}, kNote, 1, 60, 180, "60:180"}, // dotted quarter from the off-beat
            {{4, 4}, kNote, 0, 60, 180, "60:60 120:120"},
            {{4, 4}, kNote, 1, 0, 360, "0:360"},
            {{4, 4}, kNote, 1, 120, 360, "120:360"},
            {{4, 4}, kRest, 1, 0, 240, "0:240"}, // a half rest in the first half
            {{4, 4}, kRest, 1, 120, 240, "120:120 240:120"},
            {{3, 4}, kRest, 1, 0, 240, "0:120 120:120"}, // odd numerator: by beat
            {{4, 4}, kNote, 1, 60, 120, "60:120"},
            {{4, 4}, kNote, 0, 60, 120, "60:60 120:60"},
            // A dotted value joins from a half bar in even metres, from any beat in odd ones.
            {{4, 4}, kNote, 1, 120, 180, "120:120 240:60"},
            {{4, 4}, kNote, 0, 120, 180, "120:120 240:60"},
            {{3, 4}, kNote, 1, 120, 180, "120:180"},
            {{4, 4}, kNote, 1, 0, 180, "0:180"},
            {{2, 4}, kNote, 1, 60, 120, "60:60 120:60"}, // the half bar is one beat
            {{2, 4}, kNote, 0, 60, 120, "60:60 120:60"},
            {{4, 4}, kNote, 1, 0, 10, ""}, // below half the resolution note
            {{4, 4}, kRest, 1, 0, 0, ""},
        },
        30);
}

// With a 32nd resolution, measures a musician would write.
TEST(DurationSplit, TypicalSplitsAcrossMetres) {
    Check(
        {
            {{4, 4}, kNote, 1, 0, 420, "0:360 360:60"},
            {{4, 4}, kNote, 1, 30, 90, "30:90"},
            {{4, 4}, kNote, 1, 90, 60, "90:30 120:30"},     // tied across the beat
            {{4, 4}, kNote, 1, 180, 120, "180:60 240:60"},  // tied across the half bar
            {{4, 4}, kNote, 1, 180, 180, "180:60 240:120"}, //
            {{4, 4}, kNote, 1, 0, 300, "0:240 240:60"},
            {{4, 4}, kRest, 1, 30, 450, "30:30 60:60 120:120 240:240"},
            {{4, 4}, kRest, 1, 0, 360, "0:240 240:120"},
            {{3, 4}, kNote, 1, 0, 360, "0:360"},
            {{3, 4}, kNote, 1, 60, 240, "60:180 240:60"},
            {{3, 4}, kNote, 1, 120, 240, "120:240"},
            {{2, 4}, kNote, 1, 0, 180, "0:180"},
            {{2, 4}, kNote, 1, 60, 180, "60:60 120:120"},
            {{2, 2}, kNote, 1, 120, 240, "120:120 240:120"}, // never across the half bar
            {{2, 2}, kNote, 1, 0, 360, "0:360"},
            {{5, 4}, kNote, 1, 0, 600, "0:480 480:120"}, // five beats are no single value
            {{5, 4}, kNote, 1, 120, 480, "120:480"},
            {{5, 4}, kRest, 1, 0, 600, "0:600"}, // a whole-bar rest
            {{5, 4}, kRest, 1, 120, 480, "120:120 240:120 360:120 480:120"},
            {{6, 8}, kNote, 1, 0, 180, "0:180"},
            {{6, 8}, kNote, 1, 60, 120, "60:120"},
            {{6, 8}, kNote, 1, 60, 180, "60:120 180:60"}, // tied into the second beat
            {{6, 8}, kNote, 1, 0, 300, "0:180 180:120"},
            {{6, 8}, kNote, 1, 90, 90, "90:90"},
            {{6, 8}, kNote, 1, 0, 360, "0:360"},
            {{6, 8}, kRest, 1, 0, 180, "0:180"},
            {{6, 8}, kRest, 1, 0, 120, "0:60 60:60"},
            {{6, 8}, kRest, 1, 90, 90, "90:30 120:60"},
            {{9, 8}, kNote, 1, 0, 540, "0:180 180:180 360:180"},
            {{9, 8}, kRest, 1, 0, 180, "0:180"}, // a full beat is one dotted rest
            {{9, 8}, kRest, 1, 60, 120, "60:60 120:60"},
            {{9, 8}, kRest, 1, 180, 360, "180:180 360:180"},
            {{12, 8}, kRest, 1, 180, 180, "180:180"},
            {{12, 8}, kRest, 1, 540, 180, "540:180"},
            {{12, 8}, kRest, 1, 60, 300, "60:60 120:60 180:180"},
            {{12, 8}, kNote, 1, 180, 360, "180:180 360:180"},
            {{12, 8}, kNote, 1, 120, 120, "120:60 180:60"},
            {{12, 8}, kRest, 1, 0, 360, "0:360"},
            {{3, 8}, kNote, 1, 30, 120, "30:90 120:30"},
            {{3, 8}, kNote, 1, 60, 120, "60:120"},
            {{3, 8}, kRest, 1, 30, 150, "30:30 60:60 120:60"},
        },
        15);
}

// A quarter resolution is coarser than the eighths of a compound metre: pieces still end where
// the note does and cross a beat tied.
TEST(DurationSplit, QuarterResolutionInCompoundMetres) {
    Check(
        {
            {{6, 8}, kNote, 1, 0, 120, "0:120"},
            {{6, 8}, kNote, 1, 120, 120, "120:60 180:60"},
            {{6, 8}, kNote, 1, 240, 120, "240:120"},
            {{6, 8}, kNote, 0, 120, 240, "120:60 180:180"},
            {{3, 8}, kNote, 1, 0, 120, "0:120"},
            {{9, 8}, kNote, 1, 120, 120, "120:60 180:60"},
            {{12, 8}, kNote, 1, 480, 240, "480:60 540:180"},
            {{6, 8}, kRest, 1, 120, 240, "120:60 180:180"},
            {{9, 8}, kRest, 1, 0, 120, "0:60 60:60"},
        },
        120);
}

// Every length on the 32nd grid (and on a quarter grid) at every start in the bar: the pieces
// follow on from each other, add up to the length, are each one standard value (the whole-bar rest
// aside), and without SoftenSyncopation no piece that starts off a beat runs past the next beat.
TEST(DurationSplit, EveryLengthOnTheGridSplitsIntoStandardValues) {
    const std::vector<MetrePair> metres = {{2, 4}, {3, 4},  {4, 4}, {3, 8}, {6, 8},
                                           {9, 8}, {12, 8}, {2, 2}, {5, 4}};
    const CScoreLayout layout;
    for (const int res : {15, 120})
        for (const MetrePair metre : metres) {
            TupletGrid grid;
            TupletGridSetSteps(grid, res);
            for (int soften : {0, 1}) {
                const MetreRules rules = RulesFor({metre, res, soften});
                const std::set<std::int32_t> values(std::begin(rules.noteValues),
                                                    std::end(rules.noteValues));
                const std::int32_t m = rules.measureLength;
                const std::int32_t beat = rules.beatLength;
                for (bool rest : {kNote, kRest}) {
                    int failures = 0;
                    for (int s = 0; s < m && failures < 3; s += res) {
                        for (int n = res; s + n <= m && failures < 3; n += res) {
                            ItemSplit split;
                            const auto length = static_cast<std::uint16_t>(n);
                            const int count = rest ? SplitRestValue(layout, s, length, rules, metre,
                                                                    grid.step, split)
                                                   : SplitNoteValue(layout, s, length, rules, metre,
                                                                    grid.step, split);
                            bool ok = count >= 1 && count <= kMaxSplitPieces;
                            int at = s;
                            for (int i = 0; i < count; ++i) {
                                const ItemSplit::Piece& p = split.pieces[i];
                                const bool wholeBarRest = rest && s == 0 && n == m;
                                ok =
                                    ok && p.start == at && (wholeBarRest || values.count(p.length));
                                at = p.start + p.length;
                                if (!soften && p.start % beat != 0)
                                    ok = ok && at <= (p.start / beat + 1) * beat;
                            }
                            ok = ok && at == s + n;
                            if (!ok) {
                                ++failures;
                                ADD_FAILURE()
                                    << "resolution " << res << " " << (rest ? "rest " : "note ")
                                    << int{metre.numerator} << "/" << int{metre.denominator}
                                    << " soften " << soften << " from " << s << " lasting " << n
                                    << ": " << Pieces(split);
                            }
                        }
                    }
                }
            }
        }
}

// A note or rest in a tuplet group splits on the group's own notes.
TEST(DurationSplit, TupletGroupsSplitOnTheirNotes) {
    CScoreLayout layout;
    TupletGroup triplet; // three triplet eighths (40 ticks) in beat 1 of 4/4
    triplet.kind = 2;
    triplet.noteLength = 40;
    triplet.startTick = 120;
    triplet.endTick = 240;
    layout.AddTupletGroup(triplet);
    const SplitSetup setup{{4, 4}, 30, 1};
    EXPECT_EQ(Split(setup, kNote, 120, 40, layout), "120:40");
    EXPECT_EQ(Split(setup, kNote, 160, 80, layout), "160:80"); // one triplet quarter
    EXPECT_EQ(Split(setup, kNote, 120, 80, layout), "120:80");
    EXPECT_EQ(Split(setup, kRest, 120, 120, layout), "120:40 160:40 200:40");
    // The metre's own beats come back after the group.
    EXPECT_EQ(Split(setup, kNote, 200, 160, layout), "200:40 240:120");
}

// A hostile tuplet group of 1-tick notes would cut a note into hundreds of pieces: the split
// stops at the 16 an item holds.
TEST(DurationSplit, SplitsStopAtTheLastPiece) {
    CScoreLayout layout;
    TupletGroup odd;
    odd.kind = 4;
    odd.noteLength = 1;
    odd.startTick = 0;
    odd.endTick = 480;
    layout.AddTupletGroup(odd);
    TupletGrid grid;
    TupletGridSetSteps(grid, 1);
    MetreRules rules; // 8 ticks per quarter at a resolution of 1 tick: values down to 1 tick
    ComputeMetreRules(8, {4, 4}, 1, rules);
    for (bool rest : {kNote, kRest}) {
        ItemSplit split;
        const int count = rest ? SplitRestValue(layout, 1, 400, rules, {4, 4}, grid.step, split)
                               : SplitNoteValue(layout, 1, 400, rules, {4, 4}, grid.step, split);
        EXPECT_EQ(count, kMaxSplitPieces);
    }
}

// Rules computed for metres and divisions a lesson file may hold never stall or divide by zero.
TEST(DurationSplit, HostileRulesStillEnd) {
    const CScoreLayout layout;
    const std::int32_t steps[kTupletGridCount] = {};
    ItemSplit split;
    MetreRules zero; // nothing computed: every length 0
    EXPECT_LE(SplitNoteValue(layout, 0, 1000, zero, {4, 4}, steps, split), kMaxSplitPieces);
    EXPECT_LE(SplitRestValue(layout, 5, 1000, zero, {0, 0}, steps, split), kMaxSplitPieces);
    for (int q : {1, 3, 7}) {
        MetreRules tiny;
        ComputeMetreRules(q, {4, 4}, 1, tiny);
        EXPECT_GE(SplitNoteValue(layout, 1, 9, tiny, {4, 4}, steps, split), 1) << q;
        EXPECT_GE(SplitRestValue(layout, 1, 9, tiny, {4, 4}, steps, split), 1) << q;
    }
    EXPECT_EQ(SplitNoteValue(layout, -1, 100, RulesFor({}), {4, 4}, steps, split), 0);
}

TEST(NearestDisplayValue, LengthsSnapToTheNearestValue) {
    const MetreRules rules = RulesFor({{4, 4}, 30, 1}); // resolution note a 16th (30)
    TupletGrid grid;
    TupletGridSetSteps(grid, 30);
    struct Case {
        int length, kind, value;
    };
    const std::vector<Case> cases = {
        {14, 0, 0},    {15, 0, 30},    {30, 0, 30},  {40, 0, 45},   {52, 0, 45},
        {53, 0, 60},   {100, 0, 90},   {105, 0, 90}, {106, 0, 120}, {700, 0, 720},
        {720, 0, 720}, {5000, 0, 720}, {40, 2, 40},  {80, 2, 80},   {19, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestDisplayValue(c.length, rules, grid.step, c.kind), c.value)
            << c.length << " kind " << c.kind;
}

TEST(DurationSplit, DivisorsOfAPosition) {
    const MetreRules simple = RulesFor({{4, 4}, 15, 1}); // beat 120, division 60
    EXPECT_EQ(BeatDivisor(240, simple), 120);
    EXPECT_EQ(BeatDivisor(180, simple), 60);
    EXPECT_EQ(BeatDivisor(90, simple), 30);
    EXPECT_EQ(BeatDivisor(105, simple), 15);
    EXPECT_EQ(BeatDivisor(7, simple), 15);        // off the grid: the resolution
    EXPECT_EQ(BestDivisor(60, 180, 15, 1), 60);   // 180, then 120, then halved to 60
    EXPECT_EQ(BestDivisor(120, 180, 15, 1), 120); // two thirds of a dotted quarter
    EXPECT_EQ(BestDivisor(90, 120, 15, 0), 30);
    EXPECT_EQ(BestDivisor(7, 120, 15, 0), 15); // no further than the minimum
    EXPECT_EQ(BestDivisor(7, 120, 0, 0), 7);
    TupletGrid grid;
    TupletGridSetSteps(grid, 30);
    EXPECT_EQ(ValueDivisor(20, simple, grid.step, 2), 40);
    EXPECT_EQ(ValueDivisor(160, simple, grid.step, 2), 160);
    EXPECT_EQ(ValueDivisor(180, simple, grid.step, 0), 60);
}

} // namespace
