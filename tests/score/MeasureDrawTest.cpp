// One staff of a measure: items spaced in proportion to time, the lone rest of an empty measure,
// ties into a measure and out of a line, duration bars, and the wrong notes of a result track
// with what they carry over the bar line. Drawn without staff lines, so every pixel of ink is
// the measure's own.

#include "ScoreTestCanvas.h"

#include "score/MeasureLayout.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using score_test::Canvas;

constexpr int kStaff = 1;
constexpr int kTop = 40;
constexpr int kLeft = 10;
constexpr int kOffset = 40;
constexpr int kX0 = kLeft + kOffset;
constexpr int kArea = 240;
constexpr int kG4Row = kTop + 4 * 6; // centre row of a G4 head
constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);

struct Ink {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

Ink InkBox(const Canvas& c, int x1 = 0, int x2 = 1 << 20, int y1 = 0, int y2 = 1 << 20) {
    Ink box;
    for (int y = std::max(y1, 0); y < std::min(y2, c.bitmap->Height()); ++y)
        for (int x = std::max(x1, 0); x < std::min(x2, c.bitmap->Width()); ++x)
            if (c.At(x, y) != kWhite) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

struct Note {
    int start, length, pitch = 67;
    std::uint16_t flags = 0;
};

struct StaffMeasure {
    CScoreRenderer r;
    Canvas canvas{400, 120};
    CScoreItemList list;

    explicit StaffMeasure(MetrePair metre = {4, 4}) {
        r.m_ticksPerQuarter = 480;
        r.m_resolution = 120;
        TupletGridSetSteps(r.m_tupletGrid, 120);
        r.m_drawingArea = ScoreRect{0, 0, 400, 120};
        CStaff& s = r.m_staves[kStaff];
        s.m_visible = 1;
        s.m_xStart = kLeft;
        s.m_xEnd = 390;
        s.m_topY = kTop;
        r.SetMetre(metre);
        list.m_measureLength = r.m_metreRules.measureLength;
    }
    ~StaffMeasure() { list.DeleteAll(); }

    void Fill(std::initializer_list<Note> notes) {
        list.DeleteAll();
        for (const Note& n : notes) {
            CChordItem* c = list.AddChordItem();
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(n.pitch);
            note.onset = n.start;
            note.duration = n.length;
            note.flags = n.flags;
            c->AddNote(note);
            c->m_start = n.start;
            c->m_length = static_cast<std::uint16_t>(n.length);
            c->AveragePitch();
        }
    }
    int Draw(CChordItem& carried, int previousX = 0, bool lastOfLine = false,
             std::uint32_t flags = kDefaultDrawingFlags) {
        int lastX = -1;
        EXPECT_EQ(r.DrawStaffMeasure(*canvas.dc, kStaff, list, r.m_timeSignature, kOffset, kArea,
                                     kModeBlack, carried, previousX, lastX, lastOfLine, flags),
                  1);
        return lastX;
    }
};

TEST(MeasureDrawTest, ItemsLieInProportionToTime) {
    StaffMeasure m;
    m.Fill({{0, 960}, {960, 480}, {1440, 480}});
    CChordItem carried;
    EXPECT_EQ(m.Draw(carried), kX0 + kArea * 3 / 4);
    for (int x : {kX0, kX0 + kArea / 2, kX0 + kArea * 3 / 4}) {
        SCOPED_TRACE(x);
        const Ink head = InkBox(m.canvas, x - 2, x + 12, kG4Row - 3, kG4Row + 3);
        EXPECT_EQ(head.left, x);
        EXPECT_EQ(head.right, x + 8);
    }
    // Nothing between the first two heads on their row but the first one's stem.
    const Ink between = InkBox(m.canvas, kX0 + 10, kX0 + kArea / 2 - 1, kG4Row - 3, kG4Row + 3);
    EXPECT_EQ(between.right, -1);
}

TEST(MeasureDrawTest, AnEmptyMeasureShowsAWholeRestLeftOfItsMiddleWhateverTheMetre) {
    std::vector<gdi::COLORREF> first;
    for (MetrePair metre :
         {MetrePair{4, 4}, MetrePair{3, 4}, MetrePair{6, 8}, MetrePair{2, 2}, MetrePair{7, 16}}) {
        SCOPED_TRACE(testing::Message() << int{metre.numerator} << "/" << int{metre.denominator});
        StaffMeasure m(metre);
        CChordItem carried;
        EXPECT_EQ(m.Draw(carried), kX0 + kArea / 2);
        const Ink rest = InkBox(m.canvas);
        EXPECT_EQ(rest.left, kX0 + kArea / 2 - 14);
        EXPECT_EQ(rest.top, kTop + 8); // hanging from the second line
        std::vector<gdi::COLORREF> pixels;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 400; ++x)
                pixels.push_back(m.canvas.At(x, y));
        if (first.empty())
            first = pixels;
        EXPECT_TRUE(pixels == first);
    }
}

TEST(MeasureDrawTest, TiesIntoTheMeasureAndOutOfTheLine) {
    // A half note at the middle of the measure held a quarter beyond it. The tie arcs are drawn
    // in ellipse boxes from 7 pixels right of where they start to 2 pixels right of where they
    // end, so their ink lies a few pixels inside those ends.
    struct Case {
        const char* what;
        int carriedIn;
        bool lastOfLine;
        int leftFrom, leftTo;   // span of the leftmost ink
        int rightFrom, rightTo; // span of the rightmost ink
    };
    const int previousX = kX0 - 30;
    const int head = kX0 + kArea / 2;
    const int end = kX0 + kArea + kTieOutOfLine + 2;
    const Case cases[] = {
        {"a chord carried in is tied from the previous chord's x", 480, false, previousX + 7,
         previousX + 14, head + 8, head + 8},
        {"a tie out of the last measure of a line runs 10 pixels past the note area", 0, true, kX0,
         kX0, end - 16, end},
        {"inside a line the next measure draws that tie", 0, false, kX0, kX0, head + 8, head + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaffMeasure m;
        m.Fill({{960, 1440}});
        CChordItem carried;
        if (c.carriedIn) {
            ChordNote note;
            note.pitch = 67;
            note.duration = c.carriedIn;
            carried.AddNote(note);
            carried.m_length = static_cast<std::uint16_t>(c.carriedIn);
        }
        m.Draw(carried, previousX, c.lastOfLine);
        EXPECT_EQ(carried.m_length, 480);
        const Ink ink = InkBox(m.canvas);
        EXPECT_GE(ink.left, c.leftFrom);
        EXPECT_LE(ink.left, c.leftTo);
        EXPECT_GE(ink.right, c.rightFrom);
        EXPECT_LE(ink.right, c.rightTo);
    }
}

TEST(MeasureDrawTest, DurationBarsOfTargetsOnlyWithTheirFlag) {
    for (bool bars : {false, true}) {
        SCOPED_TRACE(bars);
        StaffMeasure m;
        m.Fill({{0, 1920}});
        CChordItem carried;
        m.Draw(carried, 0, false, kDefaultDrawingFlags | (bars ? kTargetBars : 0));
        const gdi::COLORREF mid = m.canvas.At(kX0 + kArea / 2, kG4Row);
        EXPECT_EQ(mid != kWhite, bars);
        if (bars) {
            EXPECT_GT(gdi::GetBValue(mid), gdi::GetRValue(mid)); // blue
        }
    }
}

TEST(MeasureDrawTest, WrongNotesAndWhatTheyCarryOverTheBarLine) {
    StaffMeasure m;
    CChordItem carried;
    // No result flags: nothing drawn, but the note held over the bar line is carried.
    m.Fill({{0, 480, 72, 2}, {1440, 960, 67, 2}});
    EXPECT_EQ(m.r.DrawResultMeasure(*m.canvas.dc, kStaff, m.list, {4, 4}, kOffset, kArea, carried,
                                    kDefaultDrawingFlags & ~kWrongNoteBars),
              1);
    EXPECT_EQ(m.canvas.Ink(), 0);
    ASSERT_EQ(carried.Count(), 1);
    EXPECT_EQ(carried.m_length, 480);
    EXPECT_EQ(carried.m_notes[0].duration, 480);

    // The next measure continues it as a red bar from the note area's start, with no head.
    m.Fill({});
    m.r.DrawResultMeasure(*m.canvas.dc, kStaff, m.list, {4, 4}, kOffset, kArea, carried,
                          kWrongNoteBars | kWrongNoteHeads);
    EXPECT_EQ(carried.Count(), 0);
    const Ink bar = InkBox(m.canvas);
    EXPECT_EQ(bar.left, kX0); // its continuation dots, then the bar
    EXPECT_LE(bar.right, kX0 + kArea / 4 + 4);
    EXPECT_GE(bar.top, kG4Row - 2); // within the bar's rows: no head above or below them
    EXPECT_LE(bar.bottom, kG4Row + 1);
    const gdi::COLORREF c = m.canvas.At(kX0 + 20, kG4Row - 2);
    EXPECT_GT(gdi::GetRValue(c), gdi::GetBValue(c));

    // Heads of the played chords with their flag.
    Canvas heads(400, 120);
    m.Fill({{960, 480, 67, 2}});
    m.r.DrawResultMeasure(*heads.dc, kStaff, m.list, {4, 4}, kOffset, kArea, carried,
                          kWrongNoteHeads);
    const Ink head = InkBox(heads, 0, 400, kG4Row - 3, kG4Row + 3);
    EXPECT_EQ(head.left, kX0 + kArea / 2);
    const gdi::COLORREF h = heads.At(kX0 + kArea / 2 + 4, kG4Row);
    EXPECT_GT(gdi::GetRValue(h), gdi::GetGValue(h));
}

// Only what sounds past the bar line goes on: a wrong note ending on it leaves nothing for the
// next measure, not even the continuation dots of an empty bar.
TEST(MeasureDrawTest, OnlyNotesReachingPastTheBarLineAreCarried) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::vector<int> carriedPitches;
    };
    const Case cases[] = {
        {"ending on the bar line", {{1440, 480, 72, 2}}, {}},
        {"one tick past it", {{1440, 481, 72, 2}}, {72}},
        {"one of two", {{0, 1920, 67, 2}, {1440, 960, 72, 2}}, {72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaffMeasure m;
        m.list.DeleteAll();
        for (const Note& n : c.notes) {
            CChordItem* chord = m.list.AddChordItem();
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(n.pitch);
            note.onset = n.start;
            note.duration = n.length;
            note.flags = n.flags;
            chord->AddNote(note);
            chord->m_start = n.start;
            chord->m_length = static_cast<std::uint16_t>(n.length);
        }
        CChordItem carried;
        EXPECT_EQ(m.r.CarryChord(m.list, CChordItem(), {4, 4}, carried),
                  !c.carriedPitches.empty());
        std::vector<int> pitches;
        for (int i = 0; i < carried.Count(); ++i)
            pitches.push_back(carried.m_notes[i].pitch);
        EXPECT_EQ(pitches, c.carriedPitches);
        m.Fill({});
        m.r.DrawResultMeasure(*m.canvas.dc, kStaff, m.list, {4, 4}, kOffset, kArea, carried,
                              kWrongNoteBars | kWrongNoteHeads);
        EXPECT_EQ(m.canvas.Ink() > 0, !c.carriedPitches.empty());
    }
}

TEST(MeasureDrawTest, AMetreTheRulesCannotTakeStillLaysOut) {
    for (MetrePair metre : {MetrePair{0, 4}, MetrePair{3, 128}, MetrePair{4, 0}}) {
        SCOPED_TRACE(testing::Message() << int{metre.numerator} << "/" << int{metre.denominator});
        StaffMeasure m(metre);
        m.list.m_measureLength = 0; // as the metre map gives for a measure of no beats
        m.Fill({});
        m.list.m_measureLength = 0;
        CChordItem carried;
        int lastX = -1;
        EXPECT_EQ(m.r.DrawStaffMeasure(*m.canvas.dc, kStaff, m.list, metre, kOffset, kArea,
                                       kModeBlack, carried, 0, lastX, false, kDefaultDrawingFlags),
                  1);
        EXPECT_GT(m.canvas.Ink(), 0);
        CScoreLayout layout;
        m.r.BuildMeasureLayout(m.list, layout, metre, carried);
        ASSERT_EQ(layout.GetCount(), 1u);
        EXPECT_EQ(layout.m_measureLength, m.r.m_metreRules.measureLength);
        layout.Clear();
    }
}

} // namespace

// A G4 held into the next note, a C4 at the second beat: held on a little (legato) it ends there
// and no G4 head stands at the C4; held on a step or more its tied G4 head does.
TEST(MeasureDrawTest, ANoteHeldIntoTheNextShowsAHeadThereOnlyWhenItReallySoundsOn) {
    struct Case {
        const char* what;
        int length;
        bool head;
    };
    const Case cases[] = {
        {"legato: 80 ticks into the next note", 560, false},
        {"a quarter beat into it", 720, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaffMeasure m;
        m.Fill({{0, c.length, 67}, {480, 480, 60}});
        CChordItem carried;
        m.Draw(carried);
        const int x = kX0 + kArea / 4;
        const Ink g4 = InkBox(m.canvas, x + 1, x + 7, kG4Row - 2, kG4Row + 3);
        EXPECT_EQ(g4.right >= 0, c.head);
    }
}
