// Whole display lines of small lessons: a C major melody over left-hand chords, a 6/8 line with
// beams and ties across bar lines, a 3/4 line in three sharps with accidentals, a line of
// triplets and rests, a line with played results beside the targets, and chords held over bar
// lines for different lengths, within a line and into its start. Each line is checked
// as data (justified width, note-area positions, what the drawing asked of the lesson) and
// against a reviewed reference image.

#include "LineFixture.h"
#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace score_test;

constexpr int kWidth = 640;

// "Mary had a little lamb" in C over left-hand chords, four measures.
void CMajorMelody(LineLesson& l) {
    l.Metre(0, 4, 2);
    l.Key(0, 0);
    std::uint32_t t = l.Run(kRightHand, 0, 480, {64, 62, 60, 62, 64, 64});
    l.Note(kRightHand, t, 64, 960);
    t = l.Run(kRightHand, t + 960, 480, {62, 62, 64, 62});
    l.Note(kRightHand, t, 60, 1920);
    for (int p : {48, 52, 55})
        l.Note(kLeftHand, 0, p, 1920);
    for (std::uint32_t at : {1920u, 2880u})
        for (int p : {48, 55})
            l.Note(kLeftHand, at, p, 960);
    for (int p : {43, 50, 53})
        l.Note(kLeftHand, 3840, p, 1920);
    for (int p : {48, 52})
        l.Note(kLeftHand, 5760, p, 1920);
}

// 6/8: beamed eighths, a dotted quarter tied over the bar in each hand.
void SixEight(LineLesson& l) {
    l.Metre(0, 6, 3);
    std::uint32_t t = l.Run(kRightHand, 0, 240, {72, 74, 76, 77, 76, 74});
    l.Note(kRightHand, t, 72, 720);
    l.Note(kRightHand, t + 720, 76, 1440);
    l.Run(kRightHand, t + 2160, 240, {74, 72, 71});
    l.Note(kLeftHand, 0, 48, 2160);
    l.Note(kLeftHand, 2160, 43, 720);
    l.Note(kLeftHand, 2880, 48, 1440);
}

// 3/4 in A major: C sharp and F sharp from the key, D sharp then D natural in one measure, C
// natural, G sharp in the bass.
void ThreeSharps(LineLesson& l) {
    l.Metre(0, 3, 2);
    l.Key(0, 3);
    std::uint32_t t = l.Run(kRightHand, 0, 480, {69, 71, 73, 75, 76, 74, 72, 71, 69});
    l.Note(kRightHand, t, 69, 1440);
    for (int p : {45, 52})
        l.Note(kLeftHand, 0, p, 1440);
    t = l.Run(kLeftHand, 1440, 480, {40, 44, 47});
    l.Note(kLeftHand, t, 45, 960);
    for (int p : {45, 52})
        l.Note(kLeftHand, t + 1440, p, 1440);
}

// Triplet eighths and triplet quarters, rests of every length from an eighth to a whole
// measure.
void TripletsAndRests(LineLesson& l) {
    l.grid.enabled[2] = 1; // triplets
    l.Metre(0, 4, 2);
    l.Run(kRightHand, 0, 160, {72, 74, 76});
    l.Run(kRightHand, 960, 320, {77, 79, 81});
    l.Note(kRightHand, 1920, 79, 480);
    l.Note(kRightHand, 1920 + 720, 81, 240);
    l.Run(kRightHand, 3840, 240, {72, 74, 76, 77});
    l.Note(kRightHand, 3840 + 960, 79, 960);
    l.Note(kLeftHand, 0, 48, 960);
    l.Note(kLeftHand, 3840, 43, 480);
    l.Note(kLeftHand, 3840 + 960, 48, 960);
}

// Targets with their results: matched heads green, missed ones black; the wrong notes played
// beside them red, one held over the bar line.
void PlayedResults(LineLesson& l) {
    l.Metre(0, 4, 2);
    l.Note(kRightHand, 0, 72, 480, kMatched);
    l.Note(kRightHand, 480, 74, 480, kMatched);
    l.Note(kRightHand, 960, 76, 480);
    l.Note(kRightHand, 1440, 77, 480, kMatched);
    l.Note(kRightHand, 1920, 79, 960, kMatched);
    l.Note(kRightHand, 2880, 76, 960);
    l.Note(kRightHand, 3840, 72, 1920, kMatched);
    l.Note(WrongNotesUpperTrack, 960, 77, 400, kWrong);
    l.Note(WrongNotesUpperTrack, 2880, 81, 1500, kWrong);
    l.Note(kLeftHand, 0, 48, 1920, kMatched);
    l.Note(kLeftHand, 1920, 43, 1920);
    l.Note(kLeftHand, 3840, 48, 1920, kMatched);
    l.Note(WrongNotesLowerTrack, 1920, 47, 900, kWrong);
}

// 6/8 then 3/4: the same six eighths beamed in two groups of three, then three of two.
void MetreChange(LineLesson& l) {
    l.Metre(0, 6, 3);
    l.Metre(1440, 3, 2);
    std::uint32_t t = l.Run(kRightHand, 0, 240, {72, 74, 76, 77, 79, 81});
    t = l.Run(kRightHand, t, 240, {81, 79, 77, 76, 74, 72});
    l.Note(kRightHand, t, 72, 1440);
    l.Note(kLeftHand, 0, 48, 1440);
    l.Note(kLeftHand, 1440, 41, 1440);
    l.Note(kLeftHand, 2880, 48, 1440);
}

// 4/4: chords whose notes are held over the bar line for different lengths (E4 for two beats
// and C5 for three from beat 4; G4 and B4 from beat 4 of the second measure), over a bass held
// for two and a half measures.
void HeldOverTheBar(LineLesson& l) {
    l.Metre(0, 4, 2);
    l.Key(0, 0);
    const std::uint32_t t = l.Run(kRightHand, 0, 480, {72, 74, 76});
    l.Note(kRightHand, t, 64, 960);
    l.Note(kRightHand, t, 72, 1440);
    l.Note(kRightHand, 2880, 74, 480);
    l.Note(kRightHand, 3360, 67, 960);
    l.Note(kRightHand, 3360, 71, 1440);
    l.Note(kRightHand, 4800, 72, 960);
    l.Note(kLeftHand, 0, 48, 4800);
    l.Note(kLeftHand, 4800, 43, 960);
}

struct LineCase {
    const char* name;
    void (*build)(LineLesson&);
    int first, last;
    std::uint32_t flags;
};

const LineCase kLines[] = {
    {"line_c_major", CMajorMelody, 0, 3, kDefaultDrawingFlags},
    {"line_six_eight", SixEight, 0, 2, kDefaultDrawingFlags},
    {"line_three_sharps", ThreeSharps, 0, 3, kDefaultDrawingFlags},
    {"line_triplets_rests", TripletsAndRests, 0, 2, kDefaultDrawingFlags},
    {"line_results", PlayedResults, 0, 2, kDefaultDrawingFlags | kWrongNoteHeads},
    // From the second measure: the bass tied into the line's start, measure number 2.
    {"line_tied_into_start", SixEight, 1, 2, kDefaultDrawingFlags},
    {"line_metre_change", MetreChange, 0, 2, kDefaultDrawingFlags},
    {"line_held_over", HeldOverTheBar, 0, 2, kDefaultDrawingFlags},
    // From the second measure: what the first carries into the line's start, note by note.
    {"line_held_into_start", HeldOverTheBar, 1, 2, kDefaultDrawingFlags},
};

TEST(LineDrawTest, ReviewedLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        LineLesson lesson;
        c.build(lesson);
        lesson.Finish();
        LineRenderer lr(lesson, kWidth);
        CScoreLine line;
        // The fixtures fit their line, so justification widens every measure.
        EXPECT_LE(LayOutLine(lr, lesson, line, c.first, c.last), lr.Width());
        EXPECT_EQ(line.TotalWidth(), lr.Width());
        Canvas canvas(kWidth, kLineHeight);
        DrawWholeLine(lr, lesson, line, canvas, c.flags);
        EXPECT_TRUE(MatchesReference(canvas, c.name));
    }
}

TEST(LineDrawTest, WhatTheLineAsksOfTheLesson) {
    // The measure before a line is read only for a line that has one, and the wrong-note tracks
    // only when results are shown.
    struct Case {
        const char* what;
        int first, last;
        std::uint32_t flags;
        int tiedLookups, resultCollects;
    };
    const std::uint32_t noResults = kDefaultDrawingFlags & ~kWrongNoteBars;
    const Case cases[] = {
        {"the lesson's first measure, no results", 0, 1, noResults, 0, 0},
        {"the lesson's first measure with results", 0, 1, kDefaultDrawingFlags, 0, 4},
        {"a later line, no results", 1, 2, noResults, 2, 0},
        {"a later line with result heads", 1, 2, noResults | kWrongNoteHeads, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineLesson lesson;
        CMajorMelody(lesson);
        lesson.Finish();
        LineRenderer lr(lesson, kWidth);
        CScoreLine line;
        LayOutLine(lr, lesson, line, c.first, c.last);
        lesson.tiedLookups = 0;
        lesson.resultCollects = 0;
        Canvas canvas(kWidth, kLineHeight);
        DrawWholeLine(lr, lesson, line, canvas, c.flags);
        EXPECT_EQ(lesson.tiedLookups, c.tiedLookups);
        EXPECT_EQ(lesson.resultCollects, c.resultCollects);
    }
}

// What a line that starts at measure 2 carries into its start on the results side comes from the
// wrong notes alone: a target note held over the bar lines adds no bar before anything is scored,
// and a wrong note held over two bar lines shows just its last part.
TEST(LineDrawTest, TheResultCarryIntoALineComesFromTheWrongNotes) {
    constexpr gdi::COLORREF kRed = gdi::RGB(200, 0, 0);
    constexpr int kC5Row = kLineTrebleTop + 4 * 3;
    struct Case {
        const char* what;
        std::uint32_t track;
        int redTicks; // how much of measure 2 the red bar covers, 0 for none
    };
    const Case cases[] = {
        {"a target note, nothing scored", kRightHand, 0},
        {"a wrong note", WrongNotesUpperTrack, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineLesson lesson;
        lesson.Metre(0, 4, 2);
        // From the last beat of measure 0 for a target (it ends inside measure 1); from the
        // start for the wrong note, 480 ticks into measure 2.
        if (c.track == kRightHand)
            lesson.Note(kRightHand, 1440, 72, 960);
        else
            lesson.Note(WrongNotesUpperTrack, 0, 72, 2 * 1920 + 480, kWrong);
        lesson.Finish();
        LineRenderer lr(lesson, kWidth);
        CScoreLine line;
        LayOutLine(lr, lesson, line, 2, 3);
        Canvas canvas(kWidth, kLineHeight);
        DrawWholeLine(lr, lesson, line, canvas, kDefaultDrawingFlags | kWrongNoteBars);
        const CMeasureLayout& m = *line.FindMeasure(2, nullptr);
        int first = -1;
        int last = -1;
        for (int x = 0; x < kWidth; ++x) {
            if (canvas.At(x, kC5Row + 1) == kRed) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (c.redTicks == 0) {
            EXPECT_EQ(first, -1);
            // No wrong notes: the results change nothing in the picture.
            Canvas plain(kWidth, kLineHeight);
            DrawWholeLine(lr, lesson, line, plain, kDefaultDrawingFlags & ~kWrongNoteBars);
            EXPECT_TRUE(canvas.SameAs(plain));
            continue;
        }
        EXPECT_EQ(first, m.m_contentX + 4);
        EXPECT_EQ(last, m.m_contentX + 4 + c.redTicks * m.m_contentWidth / 1920 - 3);
    }
}

// Notes held over the bar line into a line's first measure, on both staves: each tie starts
// 3 pixels left of the line's lead-in area (after its signatures), its arc box 7 further right.
TEST(LineDrawTest, TiesIntoALineStartAfterItsSignaturesOnBothStaves) {
    LineLesson lesson;
    lesson.Metre(0, 4, 2);
    lesson.Note(kRightHand, 1440, 72, 960); // C5, stem down: its tie above
    lesson.Note(kLeftHand, 1440, 48, 960);  // C3, stem up: its tie below
    lesson.Finish();
    LineRenderer lr(lesson, kWidth);
    CScoreLine line;
    LayOutLine(lr, lesson, line, 1, 2);
    Canvas canvas(kWidth, kLineHeight);
    DrawWholeLine(lr, lesson, line, canvas);
    const CMeasureLayout& m = *line.FindMeasure(1, nullptr);
    const int g = m.m_contentX - kStaffLeft - m.m_leadIn - 9;
    const int previousX = kStaffLeft + g - 3;
    const gdi::COLORREF white = gdi::RGB(255, 255, 255);
    for (const auto& [top, position, above] :
         {std::tuple{kLineTrebleTop, 3, true}, std::tuple{kLineBassTop, 5, false}}) {
        SCOPED_TRACE(top);
        const int centre = top + 4 * position;
        int leftmost = -1;
        for (int x = previousX + 1; x < m.m_contentX && leftmost < 0; ++x) {
            for (int d = 2; d <= 12; ++d) {
                const int y = above ? centre - d : centre + d;
                if ((y - top) % 8 != 0 && canvas.At(x, y) != white) {
                    leftmost = x;
                    break;
                }
            }
        }
        EXPECT_GE(leftmost, previousX + 7);
        EXPECT_LE(leftmost, previousX + 14);
    }
}

// A lesson whose chords carry the fingerings given, in time order over each track.
class FingeredLesson : public LineLesson {
public:
    std::vector<const char*> fingers[2];
    void CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        LineLesson::CollectDisplayChords(track, measure, list);
        const auto& f = fingers[track == kRightHand ? 0 : 1];
        std::size_t next = 0;
        for (int m = 0; m < measure; ++m) {
            CScoreItemList before;
            LineLesson::CollectDisplayChords(track, m, before);
            next += before.GetCount();
            before.DeleteAll();
        }
        for (ScorePosition pos = list.GetHeadPosition(); pos && next < f.size();) {
            CScoreItem* item = list.GetNext(pos);
            if (!item->IsRest())
                static_cast<CChordItem*>(item)->SetFingering(f[next++]);
        }
    }
};

// Triplet eighths in B flat with their fingerings, above the stems in the upper staff and below
// them in the lower one: the numbers keep clear of the brackets and the bracket numbers.
TEST(LineDrawTest, FingeringsKeepClearOfTupletBrackets) {
    FingeredLesson lesson;
    lesson.grid.enabled[2] = 1; // triplets
    lesson.Metre(0, 4, 2);
    lesson.Key(0, -2);
    std::uint32_t t = lesson.Run(kRightHand, 0, 160, {65, 63, 62, 60, 62, 63});
    lesson.Note(kRightHand, t, 62, 960);
    t = lesson.Run(kLeftHand, 0, 160, {53, 51, 50, 48, 50, 51});
    lesson.Note(kLeftHand, t, 50, 960);
    lesson.fingers[0] = {"5", "4", "3", "2", "3", "4", "3"};
    lesson.fingers[1] = {"1", "2", "3", "4", "3", "2", "3"};
    lesson.Finish();
    LineRenderer lr(lesson, 360);
    CScoreLine line;
    LayOutLine(lr, lesson, line, 0, 0);
    constexpr int kHeight = kLineHeight + 40; // room for the numbers under the lower brackets
    Canvas with(360, kHeight);
    DrawWholeLine(lr, lesson, line, with);
    lr.r.m_showFingering = 0;
    Canvas without(360, kHeight);
    DrawWholeLine(lr, lesson, line, without);
    const CMeasureLayout& m = *line.FindMeasure(0, nullptr);
    const gdi::COLORREF white = gdi::RGB(255, 255, 255);
    for (const auto& [from, to, top] : {std::tuple{1, kLineTrebleTop, kLineTrebleTop},
                                        std::tuple{kLineBassTop + 33, kHeight - 1, kLineBassTop}}) {
        SCOPED_TRACE(top);
        int fingering = 0;
        int bracket = 0;
        for (int y = from; y < to; ++y) {
            for (int x = m.m_contentX - 4; x < m.m_contentX + m.m_contentWidth; ++x) {
                if (with.At(x, y) != without.At(x, y)) {
                    ++fingering;
                    // No bracket or number ink at or beside a fingering pixel.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            ASSERT_EQ(without.At(x + dx, y + dy), white) << x << "," << y;
                } else if (without.At(x, y) != white) {
                    ++bracket;
                }
            }
        }
        EXPECT_GT(fingering, 20);
        EXPECT_GT(bracket, 20);
    }
}

TEST(LineDrawTest, NoteAreasFollowTheSignaturesAndBarLines) {
    LineLesson lesson;
    ThreeSharps(lesson);
    lesson.Finish();
    LineRenderer lr(lesson, kWidth);
    CScoreLine line;
    LayOutLine(lr, lesson, line, 0, 3);
    Canvas canvas(kWidth, kLineHeight);
    DrawWholeLine(lr, lesson, line, canvas);
    // The first measure: the line's 34 pixels, three sharps (29), 3/4 (15), its lead-in and 9.
    // Each later one: 9 after the previous area, its end bar (1), the start bar (0), lead-in, 9.
    ScorePosition pos = line.GetHeadPosition();
    const CMeasureLayout* previous = nullptr;
    while (pos) {
        const CMeasureLayout& m = *line.GetNext(pos);
        SCOPED_TRACE(m.m_number);
        const int expected =
            previous ? previous->m_contentX + previous->m_contentWidth + 9 + 1 + m.m_leadIn + 9
                     : kStaffLeft + 34 + 29 + 15 + m.m_leadIn + 9;
        EXPECT_EQ(m.m_contentX, expected);
        previous = &m;
    }
    // The last end bar line lies on the staves' right end.
    EXPECT_EQ(previous->m_contentX + previous->m_contentWidth + 9 + 1, kWidth - kStaffLeft);
    EXPECT_NE(canvas.At(kWidth - kStaffLeft - 1, kLineTrebleTop + 16), gdi::RGB(255, 255, 255));
}

TEST(LineDrawTest, MeasureNumberCountsFromTheSection) {
    for (bool numbers : {false, true}) {
        SCOPED_TRACE(numbers);
        LineLesson lesson;
        CMajorMelody(lesson);
        lesson.Finish();
        lesson.sectionFirst = 1;
        LineRenderer lr(lesson, kWidth);
        CScoreLine line;
        LayOutLine(lr, lesson, line, 2, 3);
        Canvas canvas(kWidth, kLineHeight);
        const std::uint32_t flags = kDefaultDrawingFlags & ~kMeasureNumbers;
        DrawWholeLine(lr, lesson, line, canvas, flags | (numbers ? kMeasureNumbers : 0));
        Canvas expected(kWidth, kLineHeight);
        if (numbers) {
            expected.dc->SelectObject(lr.r.FingeringFont());
            expected.dc->SetBkMode(gdi::BkMode::Transparent);
            expected.dc->TextOut(kStaffLeft + 1, kLineTrebleTop - 32, "  2");
        }
        bool same = true;
        for (int y = 0; y < kLineTrebleTop - 16; ++y)
            for (int x = 0; x < kWidth; ++x)
                same = same && canvas.At(x, y) == expected.At(x, y);
        EXPECT_TRUE(same);
    }
}

TEST(LineDrawTest, AMetreTheRulesCannotTakeShowsTheFilesDigits) {
    LineLesson lesson;
    lesson.Metre(0, 3, 7); // 3/128: 45 ticks a measure
    lesson.Note(kRightHand, 0, 72, 45);
    lesson.Finish();
    LineRenderer lr(lesson, kWidth);
    CScoreLine line;
    LayOutLine(lr, lesson, line, 0, 1);
    Canvas canvas(kWidth, kLineHeight);
    DrawWholeLine(lr, lesson, line, canvas);
    EXPECT_EQ(lr.r.m_timeSignature.denominator, 128);
    MetreRules bounded;
    ComputeMetreRules(480, MetrePair{3, 32}, lesson.grid.step[0], bounded);
    EXPECT_EQ(lr.r.m_metreRules.measureLength, bounded.measureLength);
    Canvas digits(kWidth, kLineHeight);
    lr.r.DrawStaves(*digits.dc);
    const int x = 34 + kSignatureInset; // after the line start; key 0 shows nothing
    lr.r.m_staves[kUpper].DrawTimeSignature(*digits.dc, MetrePair{3, 128}, x, kModeBlack, 0);
    bool same = true;
    for (int y = kLineTrebleTop - 8; y < kLineTrebleTop + 40; ++y)
        for (int px = kStaffLeft + x; px < kStaffLeft + x + 35; ++px)
            same = same && canvas.At(px, y) == digits.At(px, y);
    EXPECT_TRUE(same);
}

} // namespace
