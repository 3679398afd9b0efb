// Page layout of the phrase view: line geometry from the window size, measures per line, page
// starts, bar lines and signatures, the page list and which page each line shows.

#include "PhraseFakes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace phrase_test;

namespace {

struct GeometryCase {
    int height;
    int screenRows;
    int lines;
    int pitch;
    int trebleTop0, bassTop0, trebleTop1;
};

TEST(PhraseGeometry, LinesPitchAndStavesFollowTheWindowHeight) {
    const GeometryCase cases[] = {
        {178, 768, 0, 0, 0, 0, 0},
        {370, 768, 2, 183, 41, 113, 224},  // 16 px left over: one step, to the gap below
        {600, 768, 3, 191, 49, 121, 240},  // 71 left: steps of 24 to below, then above
        {206, 1200, 1, 199, 49, 129, 0},   // larger gaps on a tall screen
        {370, 1024, 1, 0, 0, 0, 0},        // from 1024 rows on: one line where two fit below
        {370, 1023, 2, 183, 41, 113, 224}, // below it the smaller gaps
        {5000, 1200, 6, 0, 0, 0, 0},       // capped at the renderer's six staff pairs
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " rows " << c.screenRows);
        CScoreRenderer renderer;
        PhraseLayout layout;
        EXPECT_EQ(layout.SetGeometry(800, c.height, c.screenRows, renderer), c.lines > 0);
        EXPECT_EQ(layout.Lines(), c.lines);
        if (c.pitch) {
            EXPECT_EQ(layout.Pitch(), c.pitch);
        }
        if (c.trebleTop0) {
            EXPECT_EQ(renderer.GetStaff(0)->m_topY, c.trebleTop0);
            EXPECT_EQ(renderer.GetStaff(1)->m_topY, c.bassTop0);
        }
        if (c.trebleTop1) {
            EXPECT_EQ(renderer.GetStaff(2)->m_topY, c.trebleTop1);
        }
        for (int n = 0; n < kStaffCount; ++n)
            EXPECT_EQ(renderer.GetStaff(n)->m_visible, n < 2 * c.lines ? 1 : 0) << "staff " << n;
        if (c.lines == kPhraseMaxLines) { // every line's bass staff inside the window
            EXPECT_LT(renderer.GetStaff(11)->m_topY + 32, c.height);
        }
    }
}

TEST(PhraseGeometry, TwoLineWindowOnASmallScreen) {
    CScoreRenderer renderer;
    PhraseLayout layout;
    ASSERT_TRUE(layout.SetGeometry(800, 370, 768, renderer));
    EXPECT_EQ(renderer.GetStaff(3)->m_topY, 296);
    EXPECT_EQ(renderer.GetStaff(0)->m_xStart, 28);
    EXPECT_EQ(renderer.GetStaff(0)->m_xEnd, 772);
    EXPECT_EQ(layout.DrawingArea(), (gdi::Rect{16, 2, 784, 368}));
    EXPECT_EQ(renderer.m_drawingArea.bottom, 368);
}

// A layout of the fake lesson in a window of the given size.
class PhraseLayoutTest : public ::testing::Test {
protected:
    void Lay(int width, int height, int start = 0) {
        ASSERT_TRUE(layout.SetGeometry(width, height, 768, renderer));
        layout.SetSection(measures.first, measures.last);
        layout.LayoutPage(measures, renderer, start, 0, 1);
    }
    std::vector<std::pair<int, int>> Lines(int index) const {
        std::vector<std::pair<int, int>> out;
        const CScoreLineList& list = layout.Layout(index);
        for (std::size_t i = 0; i < list.GetCount(); ++i)
            out.emplace_back(list.FirstMeasureOfLine(i), list.LastMeasureOfLine(i));
        return out;
    }
    CScoreLine& Line(int index, std::size_t line) { return *layout.Layout(index).GetLine(line); }

    CScoreRenderer renderer;
    FakeMeasures measures;
    PhraseLayout layout;
};

using Ranges = std::vector<std::pair<int, int>>;

TEST_F(PhraseLayoutTest, MeasuresPerLineAndPageStartsForSeveralWindowSizes) {
    // 150 px of notes: 231 px for the section's first measure (clef, bar, time signature),
    // 213 for a line's first, 178 for any other.
    struct Case {
        int width, height;
        Ranges current, next;
    };
    const Case cases[] = {
        {800, 370, {{0, 2}, {3, 5}}, {{6, 8}, {9, 11}}},
        {1000, 370, {{0, 4}, {5, 9}}, {{10, 11}}},
        {800, 750, {{0, 2}, {3, 5}, {6, 8}, {9, 11}}, {}},
        {400, 600, {{0, 0}, {1, 1}, {2, 2}}, {{3, 3}, {4, 4}, {5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Lay(c.width, c.height);
        EXPECT_EQ(Lines(0), c.current);
        EXPECT_EQ(Lines(1), c.next);
        for (std::size_t i = 0; i < layout.Layout(0).GetCount(); ++i) {
            CScoreLine& line = Line(0, i);
            EXPECT_EQ(line.TotalWidth(), c.width - 56) << "line " << i << " justified";
        }
    }
}

TEST_F(PhraseLayoutTest, WideMeasureStandsAloneAndAnExactFitStartsTheNextLine) {
    measures.widths[1] = 2000; // wider than any line
    measures.widths[3] = 503;  // after measure 2 (213 px) it fills the 744 px exactly
    Lay(800, 750);
    // Measure 4 (178 px) fills the line after measure 3 (566 px) exactly as well.
    EXPECT_EQ(Lines(0), (Ranges{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Line(0, 1).GetCount(), 1u);
}

TEST_F(PhraseLayoutTest, BarLinesAndSignaturesAtSectionStartKeyChangeAndSectionEnd) {
    measures.first = 2;
    measures.last = 7;
    measures.keys = {{0, 2}, {4, 0}}; // D major, then C major from measure 4
    measures.metres = {{6, MetrePair{3, 4}}};
    Lay(800, 750, 2);
    const CScoreLine& line0 = Line(0, 0);
    const CMeasureLayout* first = line0.FindMeasure(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_startBarLine, 3);
    EXPECT_EQ(first->m_timeSigShown, 1);
    EXPECT_EQ(first->m_key, 2);
    EXPECT_EQ(first->m_previousKey, 8) << "no naturals of an earlier key at the section start";
    const CMeasureLayout* plain = line0.FindMeasure(3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_startBarLine, 0);
    EXPECT_EQ(plain->m_key, 8);
    EXPECT_EQ(plain->m_timeSigShown, 0);

    // Measure 4 changes the key in mid-line or at a line start; either way bar 3 and naturals.
    const CMeasureLayout* change = nullptr;
    for (std::size_t i = 0; i < layout.Layout(0).GetCount() && !change; ++i)
        change = Line(0, i).FindMeasure(4);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->m_startBarLine, 3);
    EXPECT_EQ(change->m_key, 0);
    EXPECT_EQ(change->m_previousKey, 2);
    EXPECT_GT(change->KeySignatureWidth(), 0);

    const CMeasureLayout* threeFour = nullptr;
    const CMeasureLayout* last = nullptr;
    for (std::size_t i = 0; i < layout.Layout(0).GetCount(); ++i) {
        if (!threeFour)
            threeFour = Line(0, i).FindMeasure(6);
        if (!last)
            last = Line(0, i).FindMeasure(7);
    }
    ASSERT_TRUE(threeFour && last);
    EXPECT_EQ(threeFour->m_timeSigShown, 1);
    EXPECT_EQ(threeFour->m_timeSigNumerator, 3);
    EXPECT_EQ(last->m_endBarLine, 4);
    EXPECT_EQ(layout.Layout(0).LastMeasure(), 7) << "no line after the section's end";
    EXPECT_EQ(layout.Layout(1).GetCount(), 0u);
    // Every line starts with the chords tied into it.
    EXPECT_EQ(measures.lineStarts, (std::vector<int>{2, 5}));
}

TEST_F(PhraseLayoutTest, NoRoomForNotesLeavesTheLinesEmptyAndTheSectionLayoutEnds) {
    ASSERT_TRUE(layout.SetGeometry(20, 750, 768, renderer)); // staves end before they start
    layout.SetSection(0, 11);
    layout.LayoutPage(measures, renderer, 0, 0, 0);
    for (std::size_t i = 0; i < layout.Layout(0).GetCount(); ++i)
        EXPECT_EQ(Line(0, i).GetCount(), 0u);
    layout.LayoutSection(measures, renderer, 1, 2);
    EXPECT_LE(layout.Pages().GetCount(), 12u);
}

TEST_F(PhraseLayoutTest, SectionLayoutListsConsecutivePagesToTheSectionEnd) {
    measures.last = 30;
    ASSERT_TRUE(layout.SetGeometry(800, 370, 768, renderer));
    layout.SetSection(0, 30);
    layout.LayoutSection(measures, renderer, 1, 2);
    const CScoreLineList& pages = layout.Pages();
    ASSERT_EQ(pages.GetCount(), 6u); // six measures a page
    int expected = 0;
    for (std::size_t i = 0; i < pages.GetCount(); ++i) {
        EXPECT_EQ(pages.FirstMeasureOfLine(i), expected);
        expected = pages.LastMeasureOfLine(i) + 1;
    }
    EXPECT_EQ(pages.LastMeasure(), 30);
    EXPECT_TRUE(layout.SectionLaidOutFor(1, 2, renderer));
    EXPECT_FALSE(layout.SectionLaidOutFor(3, 4, renderer));
    // Whatever the measures' widths follow makes the pages stale while it differs.
    const std::function<void(CScoreRenderer&)> changes[] = {
        [](CScoreRenderer& r) { r.m_resolution /= 2; },
        [](CScoreRenderer& r) { r.m_flatBeams = !r.m_flatBeams; },
        [](CScoreRenderer& r) { r.m_timeSymbols = !r.m_timeSymbols; },
        [](CScoreRenderer& r) { r.m_showFingering = !r.m_showFingering; },
        [](CScoreRenderer& r) { r.m_metreRules.softenSyncopation ^= 1; },
        [](CScoreRenderer& r) { r.m_metreRules.compMultbeatRests ^= 1; },
        [](CScoreRenderer& r) { r.m_tupletGrid.enabled[1] ^= 1; },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(&change - changes);
        // A renderer chooses its time-signature symbols at random: every input is copied.
        CScoreRenderer changed;
        changed.m_timeSymbols = renderer.m_timeSymbols;
        changed.m_flatBeams = renderer.m_flatBeams;
        changed.m_smoothBeamLines = renderer.m_smoothBeamLines;
        changed.m_showFingering = renderer.m_showFingering;
        changed.m_resolution = renderer.m_resolution;
        changed.m_tupletGrid = renderer.m_tupletGrid;
        changed.m_metreRules = renderer.m_metreRules;
        change(changed);
        EXPECT_FALSE(layout.SectionLaidOutFor(1, 2, changed));
    }
    layout.SetSection(4, 30);
    EXPECT_FALSE(layout.SectionLaidOutFor(1, 2, renderer)) << "another section needs its own pages";
}

// Four lines of three measures; where the section ends decides what each line shows.
TEST_F(PhraseLayoutTest, PageSituationsChooseWhatEachLineShows) {
    struct Case {
        int last;        // section's last measure
        int currentLine; // line of the current measure
        PageSituation code;
        std::vector<int> shows;
    };
    const Case cases[] = {
        {7, 0, PageSituation::EndOnCurrentPage, {1, 1, 1, 0}},
        {11, 0, PageSituation::EndOnLastLine, {1, 1, 1, 1}},
        {40, 0, PageSituation::CurrentPageOnly, {1, 1, 1, 1}},
        {40, 2, PageSituation::ReadAhead, {2, 2, 1, 1}},
        {13, 2, PageSituation::ReadAheadToEnd, {2, 1, 1, 1}},
        {13, 0, PageSituation::CurrentPageOnly, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.last << " line " << c.currentLine);
        measures.last = c.last;
        Lay(800, 750);
        layout.m_currentLine = c.currentLine;
        layout.m_currentMeasure = 3 * c.currentLine;
        layout.SelectVisibleLines();
        EXPECT_EQ(layout.Situation(), c.code);
        std::vector<int> shows;
        for (int i = 0; i < layout.Lines(); ++i)
            shows.push_back(layout.Shows(i));
        EXPECT_EQ(shows, c.shows);
        EXPECT_EQ(layout.Shows(layout.Lines()), 0);
    }
}

TEST_F(PhraseLayoutTest, SelectVisibleLinesPutsTheCurrentLineOnTheCurrentMeasure) {
    measures.last = 40;
    Lay(800, 750);
    layout.m_currentLine = 1;
    layout.m_currentMeasure = 10; // a late tick jumped two lines
    layout.SelectVisibleLines();
    EXPECT_EQ(layout.m_currentLine, 3);
}

TEST_F(PhraseLayoutTest, LineChangeMarksAndInvalidatesOnlyALineThatChangesPage) {
    measures.last = 40;
    Lay(800, 750);
    const gdi::Rect client{0, 0, 800, 750};
    layout.m_currentLine = 1;
    auto band = layout.InvalidateCurrentLine(&client);
    ASSERT_TRUE(band);
    EXPECT_EQ(*band, (gdi::Rect{0, 183 + 2 - 3, 800, 2 * 183 + 2 + 1}));
    EXPECT_TRUE(layout.IsDirty(1));
    EXPECT_FALSE(layout.m_redrawAll);
    layout.m_currentLine = 3; // the last line's band reaches the drawing area's bottom
    band = layout.InvalidateCurrentLine(&client);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->bottom, 749);

    PhraseLayout ending;
    ASSERT_TRUE(ending.SetGeometry(800, 750, 768, renderer));
    measures.last = 7;
    ending.SetSection(0, 7);
    ending.LayoutPage(measures, renderer, 0, 0, 1);
    ending.m_currentLine = 1;
    EXPECT_FALSE(ending.InvalidateCurrentLine(&client));
    EXPECT_FALSE(ending.IsDirty(1));
    EXPECT_TRUE(ending.m_redrawAll);
}

} // namespace
