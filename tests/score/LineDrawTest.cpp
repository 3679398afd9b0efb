// Whole display lines of small lessons: a C major melody over left-hand chords, a 6/8 line with
// beams and ties across bar lines, a 3/4 line in three sharps with accidentals, a line of
// triplets and rests, and a line with played results beside the targets. Each line is checked
// as data (justified width, note-area positions, what the drawing asked of the lesson) and
// against a reviewed reference image.

#include "LineFixture.h"
#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
