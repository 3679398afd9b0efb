/*
 * Exercises the containers that hold a laid-out score: items with their beam and tuplet groups,
 * lines of measures, and the list of lines and pages. The tests fill a container through its Add
 * methods and read it back through the lookups, on hits, on misses and at the limits. Out
 * parameters start with odd values, so that what a lookup writes, even on a miss, can be seen.
 * Some objects are left in place at the end of a test, so the destructors have to free them.
 */
#include "score/ScoreLayout.h"

#include <gtest/gtest.h>

TEST(CScoreLayout, ItemsAndBeamGroupsAreOwnedAndCleared) {
    CScoreLayout layout;
    CChordItem* chord = layout.AddChordItem();
    CRestItem* rest = layout.AddRestItem();
    EXPECT_EQ(rest->IsRest(), 1);
    EXPECT_EQ(layout.GetCount(), 2u);

    EXPECT_EQ(layout.AddToBeamGroup(2, 1, chord), 1); // groups 0 and 1 are created too
    ASSERT_EQ(layout.GetBeamGroupArraySize(), 3);
    for (int g = 0; g < 3; ++g)
        ASSERT_NE(layout.GetBeamGroup(g), nullptr);
    EXPECT_EQ(layout.GetBeamGroup(0)->m_tupletGroup, -1);
    EXPECT_EQ(layout.GetBeamGroup(2)->m_items[1], chord);
    // The count is the highest slot in use plus one, not the number of items: slot 1 alone gives
    // 2, and filling slot 0 afterwards leaves it at 2.
    EXPECT_EQ(layout.GetBeamGroup(2)->m_itemCount, 2);
    EXPECT_EQ(layout.AddToBeamGroup(2, 0, rest), 1);
    EXPECT_EQ(layout.GetBeamGroup(2)->m_itemCount, 2);

    layout.Clear();
    EXPECT_EQ(layout.GetCount(), 0u);
    EXPECT_EQ(layout.GetBeamGroupArraySize(), 0);
    EXPECT_EQ(layout.GetBeamGroup(0), nullptr);
    layout.AddChordItem(); // the destructor frees what a builder left behind
    layout.AddToBeamGroup(0, 0, layout.GetAt(0));
}

TEST(CScoreLayout, BeamGroupSlotsStopAtCapacity) {
    CScoreLayout layout;
    CChordItem* chord = layout.AddChordItem();
    // One item in the last slot is enough to raise m_itemCount to the capacity. The three refused
    // calls that follow must leave it there.
    EXPECT_EQ(layout.AddToBeamGroup(0, kMaxBeamGroupItems - 1, chord), 1);
    EXPECT_EQ(layout.AddToBeamGroup(0, kMaxBeamGroupItems, chord), 0);
    EXPECT_EQ(layout.AddToBeamGroup(0, -1, chord), 0);
    EXPECT_EQ(layout.AddToBeamGroup(-1, 0, chord), 0);
    EXPECT_EQ(layout.GetBeamGroup(0)->m_itemCount, kMaxBeamGroupItems);
    layout.Clear();
}

TEST(CScoreLayout, TupletGroupsFoundByHalfOpenRangeAndCapped) {
    CScoreLayout layout;
    std::int32_t start = 1, end = 1, len = 1, index = 7;
    // A miss returns 0 in place of a kind and sets the index to -1.
    EXPECT_EQ(layout.FindTuplet(0, &start, &end, &len, &index), 0);
    EXPECT_EQ(index, -1);

    TupletGroup t;
    t.kind = 2;
    t.noteLength = 160;
    t.startTick = 480;
    t.endTick = 960;
    EXPECT_EQ(layout.AddTupletGroup(t), 0);
    // noteLength is not set again, so the second group also carries 160, which the lookup at tick
    // 1000 reads back.
    t.kind = 3;
    t.startTick = 960;
    t.endTick = 1440;
    EXPECT_EQ(layout.AddTupletGroup(t), 1);

    EXPECT_EQ(layout.TupletIndexAt(479), -1);
    EXPECT_EQ(layout.TupletIndexAt(480), 0);
    EXPECT_EQ(layout.TupletIndexAt(960), 1); // end is exclusive
    EXPECT_EQ(layout.TupletIndexAt(1440), -1);
    // The return value is the group's kind, here 3. Its index, 1, comes back through the last
    // pointer.
    EXPECT_EQ(layout.FindTuplet(1000, &start, &end, &len, &index), 3);
    EXPECT_EQ(start, 960);
    EXPECT_EQ(end, 1440);
    EXPECT_EQ(len, 160);
    EXPECT_EQ(index, 1);

    for (int i = 2; i < kMaxTupletGroups; ++i)
        EXPECT_EQ(layout.AddTupletGroup(t), i);
    EXPECT_EQ(layout.AddTupletGroup(t), -1);
    EXPECT_EQ(layout.m_tupletCount, kMaxTupletGroups);
}

TEST(CScoreLine, AddMeasureCopiesAndTracksRange) {
    CScoreLine line;
    CMeasureLayout m;
    m.m_number = 5;
    m.m_contentWidth = 80;
    CMeasureLayout* copy = line.AddMeasure(m);
    EXPECT_NE(copy, &m);
    EXPECT_EQ(copy->m_contentWidth, 80);
    m.m_number = 7;
    line.AddMeasure(m);
    m.m_number = 6; // a lower number does not lower the last measure
    line.AddMeasure(m);
    EXPECT_EQ(line.m_firstMeasure, 5);
    EXPECT_EQ(line.m_lastMeasure, 7);

    ScorePosition after = 99;
    EXPECT_EQ(line.FindMeasure(5, &after), copy);
    ASSERT_NE(after, 0u);
    // Measures stay in the order they were added, so 7 follows 5. Measure 6 was added last and has
    // nothing after it, which is reported as position 0.
    EXPECT_EQ(line.GetNext(after)->m_number, 7);
    EXPECT_EQ(line.FindMeasure(6, &after)->m_number, 6);
    EXPECT_EQ(after, 0u);
    EXPECT_EQ(line.FindMeasure(9), nullptr);
}

TEST(CScoreLineList, LinesPagesAndMeasureLookup) {
    CScoreLineList list;
    EXPECT_EQ(list.LastMeasure(), 0);
    EXPECT_EQ(list.GetLine(0), nullptr);
    std::int32_t first = 9;
    EXPECT_EQ(list.LineStartOfMeasure(3, &first), 0);
    EXPECT_EQ(first, 0);

    CScoreLine* l0 = list.AddLine(0);
    l0->m_lastMeasure = 3;
    CScoreLine* l1 = list.AddLine(4);
    CMeasureLayout m;
    m.m_number = 4;
    l1->AddMeasure(m);
    m.m_number = 6;
    l1->AddMeasure(m);

    struct Case {
        std::int32_t measure;
        int found;
        std::size_t line;
        std::int32_t first;
    } cases[] = {{0, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 1, 4},
                 {6, 1, 1, 4}, {7, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure);
        std::size_t index = 99;
        EXPECT_EQ(list.LineOfMeasure(c.measure, &index), c.found);
        if (c.found) {
            EXPECT_EQ(index, c.line);
        }
        // A miss writes 0 to first, which is also the correct start for measures 0 to 3, so only
        // the return value tells the two apart.
        EXPECT_EQ(list.LineStartOfMeasure(c.measure, &first), c.found);
        EXPECT_EQ(first, c.first);
    }
    EXPECT_EQ(list.FirstMeasureOfLine(1), 4);
    EXPECT_EQ(list.LastMeasureOfLine(1), 6);
    EXPECT_EQ(list.LastMeasureOfLine(2), 0);
    EXPECT_EQ(list.LastMeasure(), 6);
    EXPECT_EQ(list.GetLine(1), l1);

    CScorePage* page = list.AddPage();
    page->m_firstMeasure = 0;
    page->m_lastMeasure = 10;
    // Pages share the index sequence with lines: the page is entry 2, and asking for it as a line
    // gives null.
    EXPECT_EQ(list.GetLine(2), nullptr);
    EXPECT_EQ(list.GetPage(2), page);
    EXPECT_EQ(list.LastMeasure(), 10);

    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0u);
    list.AddLine(2)->AddMeasure(m); // freed by the destructor
}
