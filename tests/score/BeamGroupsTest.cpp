// Beam groups of typical measures and the tuplet brackets fitted over them. 120 ticks per
// quarter: an eighth is 60 ticks (display value 480), a sixteenth 30 (240).

#include "score/BeamGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks beam grouping and the tuplet brackets fitted over the groups. The grouping tests fill a
// CScoreLayout with notes by start tick and display value, run BuildBeamGroups and compare the
// resulting group sizes as a string. The bracket tests skip that step: Group and AddTuplets set up
// groups and tuplets by hand, ComputeBeamSlopes runs, and the bracket fields are read back from
// m_tuplets. Where a layout is reused for new notes, it is cleared first, because Fill appends.
struct Note {
    int start;
    int value;
    bool rest = false;
};

// The option is set before ComputeMetreRules runs, so that the call sees it while filling in the
// rest of r.
MetreRules Rules(MetrePair metre, int exception) {
    MetreRules r;
    r.enableExceptionBeaming = exception;
    ComputeMetreRules(120, metre, 30, r);
    return r;
}

// Items are added in the order of the vector, so a note's position there is its index in GetAt
// when the layout starts empty. Nothing is sorted here: callers list notes by rising start tick.
void Fill(CScoreLayout& layout, const std::vector<Note>& notes) {
    for (const Note& n : notes) {
        // Both branches are cast to the base pointer so that the conditional has a single type.
        CScoreItem* item = n.rest ? static_cast<CScoreItem*>(layout.AddRestItem())
                                  : static_cast<CScoreItem*>(layout.AddChordItem());
        item->m_start = n.start;
        item->m_displayValue = n.value;
    }
}

// The groups as their sizes, e.g. "4 4".
std::string Sizes(const CScoreLayout& layout) {
    std::string s;
    for (int g = 0; g < layout.m_beamGroupCount; ++g)
        s += (g ? " " : "") + std::to_string(layout.GetBeamGroup(g)->m_itemCount);
    return s;
}

// Evenly spaced notes: Notes(120, 3, 40, 480) starts at 120, 160 and 200. The step is separate
// from the value, so tuplet notes can keep an eighth's display value of 480 while lying 40 ticks
// apart.
std::vector<Note> Notes(int from, int count, int step, int value) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({from + i * step, value});
    return notes;
}

// Takes a by value, so the caller's vector is unchanged. The notes of b simply follow, so the
// earlier ones must be passed first.
std::vector<Note> Join(std::vector<Note> a, const std::vector<Note>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BeamGroups, TypicalMeasures) {
    const TupletGrid grid;
    // exception is the enableExceptionBeaming setting, and sizes is the expected output of Sizes.
    struct Case {
        const char* name;
        MetrePair metre;
        int exception;
        std::vector<Note> notes;
        const char* sizes;
    };
    // A quarter or longer note still gets a group, of size 1. In "1 2 4" the quarter at 0 stands
    // alone, the eighths at 120 and 180 fill the second beat, and the four from 240 share the
    // second half bar. In "3 2 2" the two sixteenths at 60 and 90 turn off the whole-bar group
    // that 3/4 eighths would get, so the notes go by 120-tick beats.
    const std::vector<Case> cases = {
        {"4/4 eighths by beat", {4, 4}, 0, Notes(0, 8, 60, 480), "2 2 2 2"},
        {"4/4 eighths by half bar", {4, 4}, 1, Notes(0, 8, 60, 480), "4 4"},
        {"4/4 quarter then six eighths",
         {4, 4},
         1,
         Join({{0, 960}}, Notes(120, 6, 60, 480)),
         "1 2 4"},
        {"4/4 four eighths then a half",
         {4, 4},
         1,
         Join(Notes(0, 4, 60, 480), {{240, 1920}}),
         "4 1"},
        {"4/4 sixteenths stay by beat", {4, 4}, 1, Notes(0, 16, 30, 240), "4 4 4 4"},
        {"4/4 quarters", {4, 4}, 0, Notes(0, 4, 120, 960), "1 1 1 1"},
        {"2/4 eighths", {2, 4}, 1, Notes(0, 4, 60, 480), "4"},
        {"2/4 eighths without the option", {2, 4}, 0, Notes(0, 4, 60, 480), "2 2"},
        {"2/4 sixteenths stay by beat with the option", {2, 4}, 1, Notes(0, 8, 30, 240), "4 4"},
        {"3/4 eighths by beat", {3, 4}, 0, Notes(0, 6, 60, 480), "2 2 2"},
        {"3/4 eighths as one", {3, 4}, 1, Notes(0, 6, 60, 480), "6"},
        {"3/4 mixed values fall back",
         {3, 4},
         1,
         {{0, 480}, {60, 240}, {90, 240}, {120, 480}, {180, 480}, {240, 480}, {300, 480}},
         "3 2 2"},
        {"3/8 sixteenths as one", {3, 8}, 1, Notes(0, 6, 30, 240), "6"},
        {"3/8 sixteenths by beat", {3, 8}, 0, Notes(0, 6, 30, 240), "2 2 2"},
        {"3/8 eighths as one", {3, 8}, 1, Notes(0, 3, 60, 480), "3"},
        {"6/8 eighths", {6, 8}, 0, Notes(0, 6, 60, 480), "3 3"},
        {"6/8 ignores the option", {6, 8}, 1, Notes(0, 6, 60, 480), "3 3"},
        {"9/8 eighths", {9, 8}, 0, Notes(0, 9, 60, 480), "3 3 3"},
        {"12/8 eighths", {12, 8}, 0, Notes(0, 12, 60, 480), "3 3 3 3"},
        {"2/2 eighths", {2, 2}, 0, Notes(0, 8, 60, 480), "4 4"},
        {"5/4 eighths", {5, 4}, 0, Notes(0, 10, 60, 480), "2 2 2 2 2"},
        {"dotted eighth and sixteenth", {2, 4}, 0, {{0, 720}, {90, 240}, {120, 960}}, "2 1"},
        {"a rest splits the beat",
         {2, 4},
         0,
         {{0, 480}, {60, 480, true}, {120, 480}, {180, 480}},
         "1 1 2"},
        {"rests are never beamed", {2, 4}, 1, {{0, 480, true}, {60, 480, true}}, "1 1"},
        {"2/4 a rest splits the exception group",
         {2, 4},
         1,
         {{0, 480}, {60, 480, true}, {120, 480}, {180, 480}},
         "1 1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScoreLayout layout;
        Fill(layout, c.notes);
        const int count = layout.BuildBeamGroups(120, c.metre, Rules(c.metre, c.exception), grid);
        EXPECT_EQ(count, layout.m_beamGroupCount);
        EXPECT_EQ(Sizes(layout), c.sizes);
        layout.Clear();
    }
}

TEST(BeamGroups, GroupsRecordTheirShortestValueAndCanBeRebuilt) {
    const MetrePair metre{2, 4};
    CScoreLayout layout;
    // Beat one holds an eighth and two sixteenths (0, 60, 90), beat two a dotted eighth at 120 and
    // a sixteenth at 210. The shortest value is 240 in both, though it comes last in the second
    // group.
    Fill(layout, {{0, 480}, {60, 240}, {90, 240}, {120, 720}, {210, 240}});
    EXPECT_EQ(BuildBeamGroups(layout, metre, Rules(metre, 0), TupletGrid{}), 2);
    EXPECT_EQ(layout.GetBeamGroup(0)->m_shortestValue, 240);
    EXPECT_EQ(layout.GetBeamGroup(1)->m_shortestValue, 240);
    // The group points to the layout's own item, not to a copy.
    EXPECT_EQ(layout.GetBeamGroup(0)->m_items[2], layout.GetAt(2));
    // -1 marks a group that belongs to no tuplet.
    EXPECT_EQ(layout.GetBeamGroup(1)->m_tupletGroup, -1);
    // Grouping again replaces the groups rather than adding to them.
    EXPECT_EQ(BuildBeamGroups(layout, metre, Rules(metre, 1), TupletGrid{}), 2);
    EXPECT_EQ(layout.GetBeamGroupArraySize(), 2);
    EXPECT_EQ(Sizes(layout), "3 2");
    layout.Clear();
    // With no items left, a rebuild must also drop the two earlier groups, not just return 0.
    EXPECT_EQ(BuildBeamGroups(layout, metre, Rules(metre, 0), TupletGrid{}), 0);
    EXPECT_EQ(layout.GetBeamGroupArraySize(), 0);
}

// A whole-note beat of 6/1 holds 96 thirty-seconds: a beam group takes 32, the next continues.
TEST(BeamGroups, AFullGroupClosesAndTheNextOpens) {
    const MetrePair metre{6, 1};
    CScoreLayout layout;
    // The last of the 40 notes starts at 39 x 15 = 585, well inside the first beat of 96 x 15 =
    // 1440 ticks. No beat boundary can therefore cause the split, only the limit of 32 items.
    Fill(layout, Notes(0, 40, 15, 120));
    EXPECT_EQ(layout.BuildBeamGroups(120, metre, Rules(metre, 0), TupletGrid{}), 2);
    EXPECT_EQ(Sizes(layout), "32 8");
    layout.Clear();
}

TEST(BeamGroups, TupletsFormTheirOwnGroups) {
    TupletGrid grid;
    TupletGridSetSteps(grid, 30);
    const MetrePair metre{4, 4};
    CScoreLayout layout;
    TupletGroup triplet;
    triplet.kind = 2; // triplets: three eighths of 40 ticks in beat 1
    triplet.number = 3;
    triplet.noteLength = 40;
    triplet.startTick = 120;
    triplet.endTick = 240;
    // The tuplet is added before the groups are built, since each group records the index of its
    // tuplet, here 0.
    layout.AddTupletGroup(triplet);
    Fill(layout, Join(Join(Notes(0, 2, 60, 480), Notes(120, 3, 40, 480)), Notes(240, 4, 60, 480)));
    // Without the triplet, option 1 would join the four eighths from 240 into one group. Here they
    // must stay 2 2 under both settings.
    for (int exception : {0, 1}) { // the exception grouping gives way to tuplets
        SCOPED_TRACE(exception);
        layout.BuildBeamGroups(120, metre, Rules(metre, exception), grid);
        EXPECT_EQ(Sizes(layout), "2 3 2 2");
        EXPECT_EQ(layout.GetBeamGroup(0)->m_tupletGroup, -1);
        EXPECT_EQ(layout.GetBeamGroup(1)->m_tupletGroup, 0);
        EXPECT_EQ(layout.GetBeamGroup(2)->m_tupletGroup, -1);
    }
    layout.Clear();

    // Eighths on beats 1 and 2, then a quintuplet of five 48-tick notes over beats 3 and 4: the
    // quintuplet's own beat unit puts its first note in the same beat index as the eighths before
    // it, and only the change of tuplet opens its group.
    layout.m_tupletCount = 0;
    // The tuplet count was just set back to 0, so this one takes index 0, which the m_tupletGroup
    // check below expects. Its notes start at 240, 288, 336, 384 and 432.
    TupletGroup quintuplet;
    quintuplet.kind = 3;
    quintuplet.number = 5;
    quintuplet.noteLength = 48;
    quintuplet.startTick = 240;
    quintuplet.endTick = 480;
    layout.AddTupletGroup(quintuplet);
    Fill(layout, Join(Notes(0, 4, 60, 480), Notes(240, 5, 48, 480)));
    layout.BuildBeamGroups(120, metre, Rules(metre, 0), grid);
    EXPECT_EQ(Sizes(layout), "2 2 5");
    EXPECT_EQ(layout.GetBeamGroup(2)->m_tupletGroup, 0);
    layout.Clear();
}

// Sets up group g directly, with a null item, for tests that need only its box, stem and tuplet. A
// stem of -1 points up and 1 down; a tuplet of -1 means none.
CBeamGroup& Group(CScoreLayout& layout, int g, int tuplet, int stem, ScoreRect box) {
    // Adding an item first makes group g exist before it is dereferenced below.
    layout.AddToBeamGroup(g, 0, nullptr);
    CBeamGroup& group = *layout.GetBeamGroup(g);
    group.m_tupletGroup = tuplet;
    group.m_stemDirection = stem;
    group.m_box = box;
    // The count is overwritten, so groups must be made in rising order from 0; a lower g later
    // would cut off those after it.
    layout.m_beamGroupCount = g + 1;
    return group;
}

// Tuplet i covers ticks 120 x i to 120 x (i + 1), so its index matches the tuplet argument of
// Group.
void AddTuplets(CScoreLayout& layout, int count) {
    for (int i = 0; i < count; ++i) {
        TupletGroup t;
        t.kind = 2;
        t.startTick = 120 * i;
        t.endTick = 120 * (i + 1);
        layout.AddTupletGroup(t);
    }
}

TEST(TupletBrackets, OneBeamGroupFollowsItsBeamTwelvePixelsOut) {
    CScoreLayout layout;
    AddTuplets(layout, 1);
    CBeamGroup& up = Group(layout, 0, 0, -1, {95, 10, 145, 60});
    up.m_startX = 100;
    up.m_startY = 20;
    up.m_endX = 140;
    up.m_endY = 16;
    layout.ComputeBeamSlopes();
    // A reference into the layout, so it also shows the result of the second ComputeBeamSlopes
    // below.
    const TupletGroup& t = layout.m_tuplets[0];
    EXPECT_EQ(t.hasBracket, 1);
    EXPECT_EQ(t.bracketSide, kBracketAbove);
    EXPECT_EQ(t.bracketStartX, 95);
    EXPECT_EQ(t.bracketEndX, 145);
    // The beam falls 4 pixels in y over 40 in x, a slope of -0.1. The box reaches 5 pixels past
    // each end, so the line is extended to 20.5 at x 95 and 15.5 at x 145 before the 12 pixels are
    // taken off.
    EXPECT_FLOAT_EQ(t.bracketStartY, 20.5f - 12);
    EXPECT_FLOAT_EQ(t.bracketEndY, 15.5f - 12);

    up.m_stemDirection = 1;
    layout.ComputeBeamSlopes();
    EXPECT_EQ(t.bracketSide, kBracketBelow);
    EXPECT_FLOAT_EQ(t.bracketStartY, 20.5f + 12);
}

TEST(TupletBrackets, SeveralGroupsFitALeastSquaresLineThroughTheOuterEdges) {
    CScoreLayout layout;
    AddTuplets(layout, 1);
    // Stems down, bottoms falling by 3 pixels per 20: slope 0.15 x 1/3 = 0.05, through the lowest
    // bottom (the last group's).
    Group(layout, 0, 0, 1, {100, 0, 110, 60});
    Group(layout, 1, 0, 1, {120, 0, 130, 63});
    Group(layout, 2, 0, 1, {140, 0, 150, 66});
    layout.ComputeBeamSlopes();
    const TupletGroup& t = layout.m_tuplets[0];
    EXPECT_EQ(t.bracketSide, kBracketBelow);
    EXPECT_EQ(t.bracketStartX, 100);
    EXPECT_EQ(t.bracketEndX, 150);
    const float slope = 0.15f * 0.33333334f;
    // The line is anchored at the last box's centre, x 145. The start is 66 - 2.25 + 12 = 75.75
    // and the end 66 + 0.25 + 12 = 78.25.
    EXPECT_NEAR(t.bracketStartY, 66 + slope * (100 - 145) + 12, 1e-4);
    EXPECT_NEAR(t.bracketEndY, 66 + slope * (150 - 145) + 12, 1e-4);

    // A steep line is held to 6.4 pixels over the span; a nearly level one becomes level.
    layout.GetBeamGroup(2)->m_box.bottom = 200;
    // Bottoms 60, 63 and 200 fit a slope of 3.5. A third of that over the 50-pixel span would be
    // about 58 pixels, far beyond the limit.
    layout.ComputeBeamSlopes();
    EXPECT_NEAR(t.bracketEndY - t.bracketStartY, 6.4f, 1e-4);
    layout.GetBeamGroup(1)->m_box.bottom = 60;
    layout.GetBeamGroup(2)->m_box.bottom = 61;
    // Bottoms 60, 60 and 61 fit a slope of 0.025, and a third of it, about 0.008, counts as level.
    // The bracket still clears the lowest bottom, 61.
    layout.ComputeBeamSlopes();
    EXPECT_FLOAT_EQ(t.bracketStartY, t.bracketEndY);
    EXPECT_FLOAT_EQ(t.bracketStartY, 61 + 12);
}

TEST(TupletBrackets, MixedStemsGiveALevelBracketOnTheMajoritySide) {
    struct Case {
        const char* what;
        std::vector<int> stems;
        int side;
        float y; // level, through the highest top or the lowest bottom
    };
    const Case cases[] = {
        {"one of three down: not a majority", {-1, 1, -1}, kBracketAbove, 10 - 12},
        {"two of three down", {1, 1, -1}, kBracketBelow, 66 + 12},
        {"exactly half down: above", {1, -1, 1, -1}, kBracketAbove, 4 - 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScoreLayout layout;
        AddTuplets(layout, 1);
        // Smaller y is higher. The fourth entries, 4 and 50, come into play only in the four-stem
        // case.
        const int tops[] = {30, 20, 10, 4};
        const int bottoms[] = {60, 63, 66, 50};
        for (std::size_t g = 0; g < c.stems.size(); ++g) {
            const int x = 100 + 20 * static_cast<int>(g);
            Group(layout, static_cast<int>(g), 0, c.stems[g], {x, tops[g], x + 10, bottoms[g]});
        }
        // The extreme is taken over the groups of both stem directions: with two of three down,
        // the lowest bottom, 66, belongs to the group whose stem points up.
        layout.ComputeBeamSlopes();
        const TupletGroup& t = layout.m_tuplets[0];
        EXPECT_EQ(t.bracketSide, c.side);
        EXPECT_FLOAT_EQ(t.bracketStartY, c.y);
        EXPECT_FLOAT_EQ(t.bracketEndY, c.y);
        layout.Clear();
    }
}

// Before, a tuplet group without beam groups took the previous group's bracket and the later
// groups got none; each group now stands alone and one without beams is marked bracketless.
TEST(TupletBrackets, ATupletWithoutBeamGroupsIsMarkedWithoutBracket) {
    CScoreLayout layout;
    AddTuplets(layout, 3);
    Group(layout, 0, 0, -1, {100, 10, 110, 60});
    // This group lies between the two tuplets' groups but belongs to neither, so no tuplet may
    // take it in.
    Group(layout, 1, -1, -1, {120, 10, 130, 60});
    Group(layout, 2, 2, 1, {140, 10, 150, 66});
    layout.m_tuplets[1].hasBracket = 1; // stale from an earlier fit
    layout.ComputeBeamSlopes();
    EXPECT_EQ(layout.m_tuplets[0].hasBracket, 1);
    EXPECT_EQ(layout.m_tuplets[1].hasBracket, 0);
    EXPECT_EQ(layout.m_tuplets[2].hasBracket, 1);
    // 140 is the left edge of group 2's own box, which shows that tuplet 2 found its group by
    // index although tuplet 1 has none. The beam ends are not set in this test, so the bracket's
    // height is not checked.
    EXPECT_EQ(layout.m_tuplets[2].bracketStartX, 140);
    EXPECT_EQ(layout.m_tuplets[2].bracketSide, kBracketBelow);
    layout.Clear();
}

TEST(TupletBrackets, InterpolateAlongALine) {
    EXPECT_FLOAT_EQ(Interpolate(0, 10, 10, 20, 5), 15);
    // x 20 lies beyond the second point, and the line runs on at slope 1 instead of stopping at
    // 20.
    EXPECT_FLOAT_EQ(Interpolate(0, 10, 10, 20, 20), 30);
    EXPECT_FLOAT_EQ(Interpolate(7, 3, 7, 9, 100), 3); // a vertical line answers y1
}

} // namespace
