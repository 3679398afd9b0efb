// A staff pair drawn with the glyph primitives: the key signatures of all 15 keys, each followed
// by noteheads whose accidentals the measure's state decides. Checked as data first (staff lines,
// positions, accidentals, where the heads land), then against a reviewed reference image.

#include "ScoreTestCanvas.h"

#include "support/PngFile.h"
#include "gdi/Resources.h"
#include "score/Glyphs.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef MAVON_SCORE_REFERENCE_DIR
#error "MAVON_SCORE_REFERENCE_DIR must name the folder of the reference images"
#endif

namespace {

using gdi::RGB;

constexpr gdi::COLORREF kBackground = RGB(239, 239, 239);
constexpr int kWidth = 960;
constexpr int kHeight = 330;
constexpr int kFirstSegment = 40;
constexpr int kSegmentWidth = 112;
constexpr int kStaffLeft = 8;
constexpr int kStaffRight = kWidth - 10;
constexpr int kTops[4] = {40, 120, 200, 280}; // treble, bass, treble, bass

struct Note {
    int pitch;
    int kind;
    int dots;
    int mode;
};
// Per staff of a pair: two notes after each key signature.
const Note kTrebleNotes[2] = {{66, kNoteheadFilled, 0, kModeBlack},
                              {65, kNoteheadFilled, 0, kModeGreen}};
const Note kBassNotes[2] = {{47, kNoteheadHalf, 1, kModeBlack}, {46, kNoteheadWhole, 0, kModeRed}};

struct Placed {
    int key;
    int staff;
    int x; // notehead x
    int position;
    int shown; // accidental shown, 5 for none
};

// Far enough apart that a dotted note's dot stays clear of the next note's accidental, as the
// measure layout's room for dots keeps it.
int NoteX(int segment, int note) {
    return kFirstSegment + segment * kSegmentWidth + 70 + 30 * note;
}

// Draws the picture into `canvas` and answers where every notehead went.
std::vector<Placed> DrawKeys(CScoreRenderer& r, score_test::Canvas& canvas) {
    gdi::DeviceContext& dc = *canvas.dc;
    r.SetHighlightColour(kBackground);
    r.m_drawingArea = ScoreRect{0, 0, kWidth, kHeight};
    for (int n = 0; n < 4; ++n) {
        CStaff& s = r.m_staves[n];
        s.SetClef(n % 2 == 0 ? kClefTreble : kClefBass);
        s.m_visible = 1;
        s.m_xStart = kStaffLeft;
        s.m_xEnd = kStaffRight;
        s.m_topY = kTops[n];
    }
    const gdi::Pen* old = dc.SelectObject(r.StaffPen());
    for (int n = 0; n < 4; ++n)
        r.m_staves[n].DrawLines(dc);
    dc.SelectObject(old);
    for (int n = 0; n < 4; ++n) {
        auto clef = gdi::LoadBitmap(n % 2 == 0 ? 308 : 309);
        DrawTransparentBitmap(dc, *clef, kStaffLeft + 4, kTops[n] - 16, RGB(255, 255, 255));
    }
    std::vector<Placed> placed;
    for (int key = -7; key <= 7; ++key) {
        const int i = key + 7;
        const int pair = i / 8;
        const int segment = i % 8;
        const int upper = 2 * pair;
        const int lower = upper + 1;
        const int x = kFirstSegment + segment * kSegmentWidth;
        r.DrawBarLine(dc, upper, x - kStaffLeft, lower, segment == 0 ? 3 : 1);
        for (int n : {upper, lower}) {
            CStaff& staff = r.m_staves[n];
            staff.SetKey(key);
            r.DrawStaffKeySignature(dc, n, x + 6 - kStaffLeft, kModeBlack);
            staff.ResetAccidentals();
            const Note* notes = n == upper ? kTrebleNotes : kBassNotes;
            for (int j = 0; j < 2; ++j) {
                SpelledNote spelled;
                const int position = staff.PitchPosition(notes[j].pitch, spelled);
                staff.ApplyAccidental(spelled, position);
                const int hx = NoteX(segment, j);
                // As the chord drawing places them: the dot of a note on a line in the space
                // above, the accidental its width left of the head.
                r.DrawNoteheadTransparent(dc, r.NoteheadStrip(notes[j].kind), hx,
                                          staff.m_topY + 4 * position - 4, notes[j].dots,
                                          notes[j].mode, (position & 1) == 0);
                r.DrawAccidentalGlyph(dc, n, spelled.accidental,
                                      hx - AccidentalWidth(spelled.accidental), position,
                                      notes[j].mode);
                placed.push_back(Placed{key, n, hx, position, spelled.accidental});
            }
        }
    }
    return placed;
}

TEST(ScoreImageTest, StaffLinesAndNotesLieWhereTheGeometrySays) {
    CScoreRenderer r;
    score_test::Canvas canvas(kWidth, kHeight, kBackground);
    const std::vector<Placed> placed = DrawKeys(r, canvas);
    ASSERT_EQ(placed.size(), 60u);

    // Five lines 8 pixels apart from each top, in the staff pen's grey, ending before x end.
    const int probe = kStaffRight - 2;
    for (int n = 0; n < 4; ++n) {
        for (int y = kTops[n] - 4; y <= kTops[n] + 36; ++y) {
            const bool line = y >= kTops[n] && (y - kTops[n]) % 8 == 0 && y <= kTops[n] + 32;
            EXPECT_EQ(canvas.At(probe, y) == RGB(65, 65, 65), line) << n << "," << y;
        }
        EXPECT_EQ(canvas.At(kStaffRight, kTops[n]), kBackground);
    }

    // Positions and the accidentals the measure shows, for three keys.
    struct Expected {
        int key;
        int staff;
        int position;
        int shown;
    };
    const Expected expected[] = {
        {0, 0, 7, kAccidentalSharp},
        {0, 0, 7, kAccidentalNatural}, // F#4, F4 in C major
        {0, 1, 6, 5},
        {0, 1, 6, kAccidentalFlat}, // B2, B flat 2
        {-7, 0, 6, 5},
        {-7, 0, 7, kAccidentalNatural}, // G flat, F natural
        {-7, 1, 5, 5},
        {-7, 1, 6, 5}, // C flat 3, B flat 2
        {7, 2, 7, 5},
        {7, 2, 8, 5}, // F sharp, E sharp
        {7, 3, 6, kAccidentalNatural},
        {7, 3, 7, 5}, // B natural, A sharp
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE("key " + std::to_string(e.key) + " staff " + std::to_string(e.staff));
        int found = 0;
        for (const Placed& p : placed) {
            if (p.key != e.key || p.staff != e.staff)
                continue;
            if (found++ == (&e - expected) % 2) {
                EXPECT_EQ(p.position, e.position);
                EXPECT_EQ(p.shown, e.shown);
            }
        }
        EXPECT_EQ(found, 2);
    }

    // Every head's centre row is inked at its x.
    for (const Placed& p : placed) {
        const int y = kTops[p.staff] + 4 * p.position;
        EXPECT_NE(canvas.At(p.x + 1, y), kBackground) << p.key << " " << p.staff;
    }
}

TEST(ScoreImageTest, MatchesTheReviewedReferenceImage) {
    CScoreRenderer r;
    score_test::Canvas canvas(kWidth, kHeight, kBackground);
    DrawKeys(r, canvas);
    const std::string reference = std::string(MAVON_SCORE_REFERENCE_DIR) + "/staff_keys.png";
    const std::string actual = std::string(MAVON_SCORE_REFERENCE_DIR) + "/staff_keys.actual.png";
    auto expected = testing_support::ReadPng(reference);
    bool same = expected && expected->Width() == kWidth && expected->Height() == kHeight;
    int differing = 0;
    if (same) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differing += expected->GetPixel(x, y) != canvas.At(x, y);
        same = differing == 0;
    }
    if (same) {
        std::remove(actual.c_str());
        return;
    }
    testing_support::WritePng(*canvas.bitmap, actual);
    ADD_FAILURE() << (expected ? std::to_string(differing) + " pixels differ"
                               : std::string("no readable reference image"))
                  << "; the drawing is in " << actual;
}

} // namespace
