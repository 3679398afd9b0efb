// Chord drawing: heads, ledger lines, stems, accidentals, result colours, erasing, ties, duration
// bars and fingerings, and a reviewed row of chords.

#include "MeasureFixture.h"
#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include "score/ChordDraw.h"
#include "score/MeasureDraw.h"
#include "score/MetreRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gdi::RGB;
using score_test::Canvas;
using score_test::kBass;
using score_test::kTreble;
using score_test::kTrebleTop;
using score_test::MeasureFixture;

constexpr gdi::COLORREF kWhite = RGB(255, 255, 255);
constexpr gdi::COLORREF kBlack = RGB(0, 0, 0);
constexpr int kTop = kTrebleTop;

// A note-mode chord: stem direction from its notes, laid out and drawn at x.
CChordItem NoteModeChord(MeasureFixture& f, std::initializer_list<int> pitches) {
    CChordItem c;
    for (int p : pitches) {
        ChordNote note;
        note.pitch = static_cast<std::uint8_t>(p);
        c.AddNote(note);
    }
    f.r.ChooseStemDirection(kTreble, c);
    return c;
}

// Rows between y0 and y1 whose pixels from x0 to x1 (inclusive) are all black.
std::vector<int> BlackRows(const Canvas& c, int x0, int x1, int y0, int y1) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y) {
        bool all = true;
        for (int x = x0; x <= x1 && all; ++x)
            all = c.At(x, y) == kBlack;
        if (all)
            rows.push_back(y);
    }
    return rows;
}

TEST(ChordDrawTest, LedgerLinesAndStemBelowTheStaff) {
    // A half note on position 12 (A3) with stem up: ledger lines at top + 40 and top + 48 from
    // x - 3 to x + 11, and a stem of max(28, 32) pixels at x + 8.
    MeasureFixture f;
    Canvas c(200, 200);
    CChordItem chord = NoteModeChord(f, {57});
    ASSERT_EQ(chord.m_stemDirection, -1);
    EXPECT_EQ(f.r.LayoutAndDrawChord(*c.dc, kTreble, chord, kNoteheadHalf, 100, kModeBlack,
                                     kDefaultDrawingFlags),
              1);
    EXPECT_EQ(chord.m_x, 100);
    EXPECT_EQ(chord.m_layout.headX, 100);
    EXPECT_EQ(BlackRows(c, 97, 111, kTop + 30, kTop + 70),
              (std::vector<int>{kTop + 40, kTop + 48}));
    EXPECT_EQ(c.At(96, kTop + 40), kWhite);
    EXPECT_EQ(c.At(112, kTop + 48), kWhite);
    const int headTop = kTop + 4 * 12 - 4;
    EXPECT_EQ(BlackRows(c, 108, 108, kTop - 20, headTop), [&] {
        std::vector<int> rows;
        for (int y = headTop + 3 - 32 + 1; y < headTop; ++y)
            rows.push_back(y);
        return rows;
    }());
}

TEST(ChordDrawTest, LedgerLineCountsAboveAndBelow) {
    struct Case {
        std::vector<int> pitches;
        std::vector<int> rows; // rows of ledger lines, relative to the top line
    };
    const Case cases[] = {
        {{84}, {-16, -8}}, // C6: two above
        {{83}, {-8}},      // B5 in the space above the first ledger line
        {{81}, {-8}},      // A5 on it
        {{79}, {}},        // G5 above the staff, no ledger line
        {{60}, {40}},      // middle C
        {{60, 84}, {-16, -8, 40}},
        {{53}, {40, 48, 56}}, // F3
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.pitches[0]));
        MeasureFixture f;
        Canvas c(200, 200);
        CChordItem chord;
        for (int p : k.pitches) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(p);
            chord.AddNote(note);
        }
        chord.m_stemDirection = 0; // no stem, so only ledger lines span the probe columns
        f.r.LayoutAndDrawChord(*c.dc, kTreble, chord, kNoteheadWhole, 100, kModeBlack,
                               kDefaultDrawingFlags);
        std::vector<int> expected;
        for (int r : k.rows)
            expected.push_back(kTop + r);
        // x - 3 and x + 11 lie outside every head and accidental.
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y)
            if (c.At(97, y) == kBlack && c.At(111, y) == kBlack)
                rows.push_back(y);
        EXPECT_EQ(rows, expected);
    }
}

TEST(ChordDrawTest, SecondsPushOneHeadAsideWithItsOwnLedgerSpan) {
    MeasureFixture f;
    // G4 and F4 in the staff: the pushed head needs no ledger line.
    Canvas inside(200, 200);
    CChordItem second = NoteModeChord(f, {65, 67});
    f.r.LayoutAndDrawChord(*inside.dc, kTreble, second, kNoteheadFilled, 100, kModeBlack,
                           kDefaultDrawingFlags);
    EXPECT_EQ(second.m_layout.entries[1].headOffset, 9);
    EXPECT_TRUE(BlackRows(inside, 117, 120, 0, 200).empty());
    // B3 and C4 stem up: C4 pushed right, so the ledger line through both runs x - 3 to x + 20.
    Canvas below(200, 200);
    CChordItem low = NoteModeChord(f, {59, 60});
    f.r.LayoutAndDrawChord(*below.dc, kTreble, low, kNoteheadFilled, 100, kModeBlack,
                           kDefaultDrawingFlags);
    ASSERT_EQ(low.m_layout.entries[1].headOffset, 9);
    EXPECT_EQ(BlackRows(below, 97, 120, 0, 200), (std::vector<int>{kTop + 40}));
    EXPECT_EQ(below.At(121, kTop + 40), kWhite);
    // A5 and B5 stem down: A5 pushed left, its ledger line from x - 12 to x + 2.
    Canvas above(200, 200);
    CChordItem high = NoteModeChord(f, {81, 83});
    ASSERT_EQ(high.m_stemDirection, 1);
    f.r.LayoutAndDrawChord(*above.dc, kTreble, high, kNoteheadFilled, 100, kModeBlack,
                           kDefaultDrawingFlags);
    ASSERT_EQ(high.m_layout.entries[0].headOffset, -9);
    EXPECT_EQ(BlackRows(above, 88, 111, 0, 200), (std::vector<int>{kTop - 8}));
    EXPECT_EQ(above.At(87, kTop - 8), kWhite);
}

TEST(ChordDrawTest, ExplosionModesDrawOpaqueHeadsOnly) {
    MeasureFixture f;
    Canvas c(200, 200, RGB(239, 239, 239));
    CChordItem chord = NoteModeChord(f, {61, 84}); // D flat 4 and C6: ledger lines, a flat
    f.r.LayoutAndDrawChord(*c.dc, kTreble, chord, kNoteheadFilled, 100, 1, kDefaultDrawingFlags);
    // Only the two 9 x 8 head boxes changed.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool head =
                x >= 100 && x < 109 &&
                ((y >= kTop - 20 && y < kTop - 12) || (y >= kTop + 32 && y < kTop + 40));
            if (!head) {
                ASSERT_EQ(c.At(x, y), RGB(239, 239, 239)) << x << "," << y;
            }
        }
}

// A sign stands left of its head with two clear columns between; beside a ledger line, two
// clear columns between it and the line's end at x - 3.
TEST(ChordDrawTest, AccidentalsStandClearLeftOfTheHead) {
    struct Case {
        const char* what;
        std::initializer_list<int> pitches;
        int clearFrom; // the columns from here to x - 1 hold no sign
    };
    const Case cases[] = {
        {"C sharp 5 in a space", {73}, 98},
        {"F sharp 4 on a line", {66}, 98},
        {"B flat 3 under the C4 ledger line", {58}, 95},
        {"E flat 4 in a chord with C4", {60, 63}, 95},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        Canvas with(200, 200);
        Canvas without(200, 200);
        CChordItem chord = NoteModeChord(f, k.pitches);
        f.r.LayoutAndDrawChord(*with.dc, kTreble, chord, kNoteheadFilled, 100, kModeBlack,
                               kDefaultDrawingFlags);
        f.r.LayoutAndDrawChord(*without.dc, kTreble, chord, kNoteheadFilled, 100, kModeBlack,
                               kDefaultDrawingFlags & ~kDrawAccidentals);
        int sign = 0;
        int rightmost = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 80; x < 100; ++x) {
                if (with.At(x, y) != without.At(x, y)) {
                    ++sign;
                    rightmost = std::max(rightmost, x);
                }
            }
        }
        EXPECT_GT(sign, 20);
        EXPECT_EQ(rightmost, k.clearFrom - 1);
    }
}

TEST(ChordDrawTest, HeadsTakeTheirResultColourOnlyWhenAsked) {
    struct Case {
        std::uint16_t flags;
        std::uint32_t drawing;
        int cell; // notehead strip cell expected
    };
    const Case cases[] = {
        {0x1, kColourResults, kModeGreen}, {0x2, kColourResults, kModeRed},
        {0x3, kColourResults, kModeGreen}, {0x1, 0, kModeBlack},
        {0x0, kColourResults, kModeBlack},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        MeasureFixture f;
        CChordItem* chord = f.Chord({67}, 960, 100);
        chord->m_notes[0].flags = k.flags;
        chord->m_stemDirection = -1;
        f.r.m_staves[kTreble].LayoutChord(*chord, chord->m_layout, 0);
        chord->m_layout.headX = 100;
        chord->m_layout.noteheadKind = kNoteheadFilled;
        Canvas c(200, 200);
        EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord->m_layout, kTieNone, 0, kModeBlack,
                                        k.drawing),
                  1);
        Canvas expected(200, 200);
        f.r.DrawNoteheadTransparent(*expected.dc, f.r.NoteheadStrip(kNoteheadFilled), 100,
                                    kTop + 20, 0, k.cell);
        EXPECT_TRUE(c.SameAs(expected));
    }
}

// Erasing a chord paints its heads away whatever its notes' results: a matched or wrong note is
// erased like any other, never redrawn in its result colour.
TEST(ChordDrawTest, ErasingIgnoresResultColours) {
    const gdi::COLORREF tinted = RGB(200, 220, 255);
    const auto erase = [&](std::uint16_t result) {
        MeasureFixture f(200, RGB(255, 255, 255));
        CChordItem* chord = f.Chord({67}, 960, 100);
        chord->m_notes[0].flags = result;
        chord->m_stemDirection = -1;
        f.r.m_staves[kTreble].LayoutChord(*chord, chord->m_layout, 0);
        chord->m_layout.headX = 100;
        chord->m_layout.noteheadKind = kNoteheadFilled;
        auto c = std::make_unique<Canvas>(200, 200, tinted);
        f.r.DrawChordInLayout(*c->dc, kTreble, chord->m_layout, kTieNone, 0, kModeErase,
                              kColourResults);
        return c;
    };
    const auto plain = erase(0);
    EXPECT_EQ(plain->At(104, kTop + 22), RGB(255, 255, 255)); // the head's box, erased
    for (std::uint16_t result : {0x1, 0x2}) {
        SCOPED_TRACE(result);
        EXPECT_TRUE(erase(result)->SameAs(*plain));
    }
}

TEST(ChordDrawTest, ChordsOutsideTheirStaffAreNotDrawn) {
    MeasureFixture f(200);
    Canvas c(200, 200);
    CChordItem chord = NoteModeChord(f, {67});
    f.r.LayoutChord(kTreble, chord, chord.m_layout);
    EXPECT_EQ(f.r.DrawChord(*c.dc, kTreble, chord.m_layout, 2, 0, -1, kModeBlack, 0xF8F), 0);
    // The staff runs from 4 to 196: staff left x + x + 9 may reach 196.
    EXPECT_EQ(f.r.DrawChord(*c.dc, kTreble, chord.m_layout, 2, 0, 184, kModeBlack, 0xF8F), 0);
    EXPECT_EQ(f.r.DrawChord(*c.dc, kTreble, chord.m_layout, 2, 0, 183, kModeBlack, 0xF8F), 1);
    chord.m_layout.headX = 3;
    EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord.m_layout, 0, 0, kModeBlack, 0xF8F), 0);
    chord.m_layout.headX = 188;
    EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord.m_layout, 0, 0, kModeBlack, 0xF8F), 0);
    CChordItem empty;
    EXPECT_EQ(f.r.LayoutAndDrawChord(*c.dc, kTreble, empty, 2, 100, kModeBlack, 0xF8F), 0);
    f.r.m_staves[kTreble].m_visible = 0;
    chord.m_layout.headX = 100;
    EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord.m_layout, 0, 0, kModeBlack, 0xF8F), 0);
    EXPECT_EQ(f.r.DrawChord(*c.dc, kTreble, chord.m_layout, 2, 0, 100, kModeBlack, 0xF8F), 0);
}

TEST(ChordDrawTest, ErasingAChordLeavesTheStaffAsBefore) {
    const gdi::COLORREF background = RGB(239, 239, 239);
    const std::vector<std::vector<int>> chords = {{84},     {57},     {61, 63, 67},
                                                  {59, 60}, {81, 83}, {66, 70, 73, 76}};
    for (const auto& pitches : chords) {
        SCOPED_TRACE(std::to_string(pitches[0]));
        MeasureFixture f(200, background);
        Canvas before(200, 200, background);
        before.dc->SelectObject(f.r.StaffPen());
        f.r.m_staves[kTreble].DrawLines(*before.dc);
        Canvas c(200, 200, background);
        c.dc->BitBlt(0, 0, 200, 200, before.dc.get(), 0, 0, gdi::Rop::SrcCopy);
        CChordItem chord;
        for (int p : pitches) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(p);
            chord.AddNote(note);
        }
        f.r.ChooseStemDirection(kTreble, chord);
        for (int kind : {kNoteheadFilled, kNoteheadHalf}) {
            f.r.LayoutAndDrawChord(*c.dc, kTreble, chord, kind, 100, kModeBlack, 0xF8F);
            EXPECT_FALSE(c.SameAs(before));
            f.r.LayoutAndDrawChord(*c.dc, kTreble, chord, kind, 100, kModeErase, 0xF8F);
            EXPECT_TRUE(c.SameAs(before));
        }
    }
}

struct Rows {
    int top = 1 << 20;
    int bottom = -1;
};

Rows InkRows(const Canvas& c, gdi::COLORREF background = kWhite) {
    Rows r;
    for (int y = 0; y < c.bitmap->Height(); ++y)
        for (int x = 0; x < c.bitmap->Width(); ++x)
            if (c.At(x, y) != background) {
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
            }
    return r;
}

TEST(ChordDrawTest, TieArcsGrowWithTheirLength) {
    struct Case {
        int length;
        int d;
    };
    for (const Case& k : {Case{100, 7}, Case{20, 2}, Case{45, 4}, Case{89, 6}, Case{300, 7}}) {
        SCOPED_TRACE(k.length);
        const int y = 50;
        Canvas over(500, 100);
        EXPECT_EQ(DrawTieArc(*over.dc, 50, 50 + k.length, y, 1), 1);
        const Rows a = InkRows(over);
        EXPECT_EQ(a.top, y - k.d);
        EXPECT_LE(a.bottom, y + 4); // the upper half of the ellipse only
        Canvas under(500, 100);
        DrawTieArc(*under.dc, 50, 50 + k.length, y, 0);
        const Rows b = InkRows(under);
        EXPECT_GE(b.top, y + 4);
        EXPECT_EQ(b.bottom, y + k.d + 7);
    }
}

TEST(ChordDrawTest, TiesGoOppositeTheStemAndReachThePreviousAndNextChord) {
    struct Case {
        const char* what;
        std::vector<int> pitches;
        int stem;
        std::vector<bool> above; // per note
    };
    const Case cases[] = {
        {"single note, stem up", {67}, -1, {false}},
        {"single note, stem down", {76}, 1, {true}},
        {"single note high, no stem", {76}, 0, {true}},
        {"single note low, no stem", {64}, 0, {false}},
        {"two notes, stem up", {64, 71}, -1, {false, true}},
        {"three notes, stem down", {64, 67, 71}, 1, {false, true, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        CChordItem* chord = f.Chord({}, 960, 150);
        for (int p : k.pitches) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(p);
            chord->AddNote(note);
        }
        chord->m_stemDirection = k.stem;
        f.r.m_staves[kTreble].LayoutChord(*chord, chord->m_layout, 0);
        chord->m_layout.headX = 150;
        chord->m_layout.previousX = 60;
        chord->m_layout.noteheadKind = kNoteheadFilled;
        Canvas c(300, 200);
        f.r.DrawChordInLayout(*c.dc, kTreble, chord->m_layout, kTieBoth, 250, kModeBlack, 0);
        // Midway along each tie, ink only on the side the tie takes, near the note.
        for (std::size_t i = 0; i < k.pitches.size(); ++i) {
            const int y = kTop + 4 * chord->m_layout.entries[i].staffPosition - 4;
            for (int mid : {(60 + 150) / 2 + 4, (150 + 250) / 2 + 4}) {
                int up = 0;
                int down = 0;
                for (int yy = y - 8; yy < y + 4; ++yy)
                    up += c.At(mid, yy) != kWhite;
                for (int yy = y + 5; yy < y + 16; ++yy)
                    down += c.At(mid, yy) != kWhite;
                // A third away, a neighbour's tie may share the space between the two notes.
                const auto neighbour = [&](int side) {
                    const int p = chord->m_layout.entries[i].staffPosition;
                    for (std::size_t j = 0; j < k.pitches.size(); ++j) {
                        const int q = chord->m_layout.entries[j].staffPosition;
                        if (j != i && (q - p) * side > 0 && std::abs(q - p) <= 2)
                            return true;
                    }
                    return false;
                };
                if (k.above[i]) {
                    EXPECT_GT(up, 0) << "note " << i << " at " << mid;
                    if (!neighbour(1)) {
                        EXPECT_EQ(down, 0) << "note " << i << " at " << mid;
                    }
                } else {
                    EXPECT_GT(down, 0) << "note " << i << " at " << mid;
                    if (!neighbour(-1)) {
                        EXPECT_EQ(up, 0) << "note " << i << " at " << mid;
                    }
                }
            }
        }
    }
    // A tie on to next x 0 is left out.
    MeasureFixture f;
    CChordItem* chord = f.Chord({67}, 960, 150);
    chord->m_stemDirection = -1;
    f.r.m_staves[kTreble].LayoutChord(*chord, chord->m_layout, 0);
    chord->m_layout.headX = 150;
    Canvas alone(300, 200);
    Canvas tied(300, 200);
    f.r.DrawChordInLayout(*alone.dc, kTreble, chord->m_layout, kTieNone, 0, kModeBlack, 0);
    f.r.DrawChordInLayout(*tied.dc, kTreble, chord->m_layout, kTieToNext, 0, kModeBlack, 0);
    EXPECT_TRUE(tied.SameAs(alone));
}

// A note on a staff line whose tie faces another line of the staff (G4 and its tie below, B4 and
// D5 above; B2, D3 and F3 on the bass staff): however long the tie, it stays inside the space
// with a clear row beside each line, and it shows all along. A note on the outer line or in a
// space keeps a tie that grows with its length, clear of the next line but one.
TEST(ChordDrawTest, TiesOfNotesOnLinesStayInTheirSpace) {
    struct Case {
        int staff;
        int pitch;
        int stem;
        int farthest; // the deepest row of ink from the head's centre row
        int nearest;  // the closest, 0 for no bound
        int longAtLeast; // the deepest row of a long tie (80 pixels and more), 0 for no bound
    };
    const Case cases[] = {
        {kTreble, 67, -1, 6, 2, 0}, {kTreble, 71, 1, 6, 2, 0}, {kTreble, 74, 1, 6, 2, 0},
        {kBass, 47, -1, 6, 2, 0},   {kBass, 50, 1, 6, 2, 0},   {kBass, 53, 1, 6, 2, 0},
        {kTreble, 64, -1, 12, 0, 9}, // E4 on the bottom line, its tie below the staff
        {kTreble, 69, -1, 10, 0, 9}, // A4 in a space, clear of E4's line
        {kTreble, 72, 1, 10, 0, 9},  // C5 in a space, clear of the top line
    };
    for (const Case& k : cases) {
        for (int length : {30, 50, 65, 80, 150}) {
            SCOPED_TRACE(testing::Message() << "pitch " << k.pitch << " length " << length);
            MeasureFixture f(400);
            f.r.m_staves[kTreble].SetClef(kClefTreble);
            f.r.m_staves[kBass].SetClef(kClefBass);
            CChordItem* chord = f.Chord({k.pitch}, 960, 60 + length);
            chord->m_stemDirection = k.stem;
            f.r.m_staves[k.staff].LayoutChord(*chord, chord->m_layout, 0);
            chord->m_layout.headX = 60 + length;
            chord->m_layout.previousX = 60;
            chord->m_layout.noteheadKind = kNoteheadFilled;
            Canvas c(400, 200);
            f.r.DrawChordInLayout(*c.dc, k.staff, chord->m_layout, kTieFromPrevious, 0,
                                  kModeBlack, 0);
            const int p = chord->m_layout.entries[0].staffPosition;
            const int centre = f.r.m_staves[k.staff].m_topY + 4 * p;
            const bool above = k.stem == 1;
            int nearest = 100;
            int farthest = 0;
            // Its middle half: the part that lay along the next line when the arc grew freely.
            for (int x = 60 + length / 4 + 4; x < 60 + length - length / 4; ++x) {
                bool inked = false;
                for (int y = centre - 16; y <= centre + 16; ++y) {
                    if (c.At(x, y) == kWhite)
                        continue;
                    inked = true;
                    const int distance = above ? centre - y : y - centre;
                    EXPECT_GT(distance, 0) << x << "," << y; // on the tie's own side
                    nearest = std::min(nearest, distance);
                    farthest = std::max(farthest, distance);
                }
                EXPECT_TRUE(inked) << x;
            }
            EXPECT_LE(farthest, k.farthest);
            EXPECT_GE(nearest, k.nearest);
            if (length >= 80) {
                EXPECT_GE(farthest, k.longAtLeast);
            }
        }
    }
}

// Duration bars on a white area: a played-and-wrong note in red, a target note in blue, none
// for a matched note; bars end at the area's right edge.
TEST(ChordDrawTest, DurationBarsByResultAndTie) {
    struct Case {
        const char* what;
        std::uint16_t result;
        int tie;
        int mode;
        int onset, duration, length;
        int start, end; // expected columns of the bar's body, end exclusive
        bool red;
    };
    // Area from x 40, 200 pixels wide, 0.5 pixels per tick; the chord drawn at x 90.
    const Case cases[] = {
        {"target note", 0, kTieNone, kModeBlack, 100, 120, 480, 94, 152, false},
        {"tied on: the item's length", 0, kTieToNext, kModeBlack, 100, 120, 200, 94, 192, false},
        {"tied from before: from the chord", 0, kTieFromPrevious, kModeBlack, 0, 120, 60, 90, 118,
         false},
        {"played note keeps its own times", 2, kTieFromPrevious, kModeRed, 100, 120, 60, 94, 152,
         true},
        {"cut at the area's edge", 0, kTieNone, kModeBlack, 300, 400, 480, 194, 240, false},
        {"matched: no bar", 1, kTieNone, kModeBlack, 100, 120, 480, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        CChordItem* chord = f.Chord({67}, 960, 90);
        chord->m_notes[0].flags = k.result;
        chord->m_notes[0].onset = k.onset;
        chord->m_notes[0].duration = k.duration;
        chord->m_length = static_cast<std::uint16_t>(k.length);
        chord->m_tieState = k.tie;
        chord->m_stemDirection = -1;
        f.r.m_staves[kTreble].LayoutChord(*chord, chord->m_layout, 0);
        chord->m_layout.headX = 90;
        Canvas c(300, 200);
        EXPECT_EQ(f.r.DrawDurationBars(*c.dc, kTreble, *chord, 40, 200, 0.5, k.mode, 0), 1);
        const int y = kTop + 4 * 6; // G4's centre row
        if (k.end == 0) {
            EXPECT_EQ(c.Ink(), 0);
            continue;
        }
        const gdi::COLORREF body = k.red ? RGB(239, 207, 207) : RGB(191, 191, 255);
        const int from = k.red ? k.start + 1 : k.start;
        EXPECT_EQ(c.At(from, y), body);
        EXPECT_EQ(c.At(k.end - 1, y), body);
        EXPECT_NE(c.At(k.end + 1, y), body);
        EXPECT_NE(c.At(from - 1, y), body);
        if (k.red) {
            EXPECT_EQ(c.At(k.start + 5, y - 2), RGB(200, 0, 0));
            EXPECT_EQ(c.At(k.start + 5, y + 1), RGB(200, 0, 0));
            EXPECT_EQ(c.At(k.start + 5, y - 1), RGB(255, 191, 191));
        } else {
            EXPECT_EQ(c.At(k.start + 5, y - 1), RGB(191, 191, 255));
        }
    }
    MeasureFixture f;
    CChordItem empty;
    Canvas c(300, 200);
    EXPECT_EQ(f.r.DrawDurationBars(*c.dc, kTreble, empty, 40, 200, 0.5, kModeBlack, 0), 0);
}

TEST(ChordDrawTest, DurationBarEndsAndContinuationDots) {
    const int y = 20;
    struct Case {
        int tie;
        bool dotsBefore, dotsAfter, closedEnd, startMark;
    };
    for (const Case& k :
         {Case{kTieNone, false, false, true, true}, Case{kTieToNext, false, true, false, true},
          Case{kTieFromPrevious, true, false, true, false},
          Case{kTieBoth, true, true, false, false}}) {
        SCOPED_TRACE(k.tie);
        Canvas red(100, 40);
        DrawBlendedDurationBar(*red.dc, 30, 60, y, k.tie);
        EXPECT_EQ(red.At(28, y) == RGB(128, 0, 0), k.dotsBefore);
        EXPECT_EQ(red.At(26, y - 1) == RGB(128, 0, 0), k.dotsBefore);
        EXPECT_EQ(red.At(62, y) == RGB(128, 0, 0), k.dotsAfter);
        EXPECT_EQ(red.At(64, y - 1) == RGB(128, 0, 0), k.dotsAfter);
        EXPECT_EQ(red.At(60, y) == RGB(200, 0, 0), k.closedEnd);
        EXPECT_EQ(red.At(30, y - 3) == RGB(0xA0, 0x20, 0x20), k.startMark);
        Canvas blue(100, 40);
        DrawDurationBar(*blue.dc, 30, 60, y, k.tie);
        EXPECT_EQ(blue.At(27, y) == RGB(0, 0, 128), k.dotsBefore);
        EXPECT_EQ(blue.At(24, y) == RGB(0, 0, 128), k.dotsBefore);
        EXPECT_EQ(blue.At(63, y) == RGB(0, 0, 128), k.dotsAfter);
        EXPECT_EQ(blue.At(66, y) == RGB(0, 0, 128), k.dotsAfter);
    }
}

TEST(ChordDrawTest, FingeringsStackAwayFromTheStaff) {
    MeasureFixture f;
    f.r.m_flatBeams = 1;
    CChordItem* low = f.Chord({64}, 960, 100); // stem up
    low->SetFingering("1 2 3");
    CChordItem* high = f.Chord({76}, 960, 200); // stem down
    high->SetFingering("5");
    f.Group({1, 1});
    f.Prepare();
    Canvas beams(300, 200);
    f.r.DrawBeamsAndFlags(*beams.dc, kTreble, f.layout, 0, kModeBlack, 0);

    // Below the staff: the first number lowest, the last at y = max(stem end or head's foot,
    // top + 32) + 2 (E4's foot: top + 33); a line is the font's 10 pixels.
    const int lastY = kTop + 33 + 2;
    Canvas below(300, 200);
    EXPECT_EQ(f.r.DrawFingering(*below.dc, kTreble, f.layout, kFingeringBelow), 1);
    Canvas stacked(300, 200);
    f.r.DrawFingeringText(*stacked.dc, "3", 101, lastY, 0);
    f.r.DrawFingeringText(*stacked.dc, "2", 101, lastY + 10, 0);
    f.r.DrawFingeringText(*stacked.dc, "1", 101, lastY + 20, 0);
    const auto region = [](const Canvas& c, int x0, int x1) {
        Canvas out(x1 - x0, 200);
        out.dc->BitBlt(0, 0, x1 - x0, 200, c.dc.get(), x0, 0, gdi::Rop::SrcCopy);
        return out;
    };
    EXPECT_GT(stacked.Ink(), 0);
    EXPECT_TRUE(region(below, 95, 140).SameAs(region(stacked, 95, 140)));
    // A stem-up G4 has its head's foot inside the staff (top + 25): its number still goes below
    // the bottom line, at top + 32 + 2.
    {
        MeasureFixture g4;
        CChordItem* g = g4.Chord({67}, 960, 100);
        g->SetFingering("2");
        g4.Group({1});
        g4.Prepare();
        ASSERT_EQ(g4.G(0).m_stemDirection, -1);
        Canvas beamsG(300, 200);
        g4.r.DrawBeamsAndFlags(*beamsG.dc, kTreble, g4.layout, 0, kModeBlack, 0);
        Canvas drawn(300, 200);
        g4.r.DrawFingering(*drawn.dc, kTreble, g4.layout, kFingeringBelow);
        Canvas two(300, 200);
        g4.r.DrawFingeringText(*two.dc, "2", 101, kTop + 34, 0);
        EXPECT_GT(two.Ink(), 0);
        EXPECT_TRUE(drawn.SameAs(two));
    }
    // The stem-down chord's number sits below its stem end (E5: 45 + 28 = 73 > top + 32).
    Canvas five(300, 200);
    f.r.DrawFingeringText(*five.dc, "5", 201, 73 + 2, 0);
    EXPECT_TRUE(region(below, 195, 240).SameAs(region(five, 195, 240)));

    // Above: the last number at y = min(stem end or head, top) - 13, the others higher.
    Canvas above(300, 200);
    f.r.DrawFingering(*above.dc, kTreble, f.layout, kFingeringAbove | kFingeringBelow);
    Canvas up(300, 200);
    f.r.DrawFingeringText(*up.dc, "1", 101, kTop - 13 - 20, 0);
    f.r.DrawFingeringText(*up.dc, "2", 101, kTop - 13 - 10, 0);
    f.r.DrawFingeringText(*up.dc, "3", 101, kTop - 13, 0);
    EXPECT_TRUE(region(above, 95, 140).SameAs(region(up, 95, 140)));

    // Numbers print over what is there: on a coloured background no box is painted round them.
    const gdi::COLORREF tinted = RGB(200, 220, 255);
    Canvas coloured(300, 200, tinted);
    f.r.DrawFingeringText(*coloured.dc, "5", 101, 60, 1);
    int ink = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            const gdi::COLORREF p = coloured.At(x, y);
            ink += p != tinted;
            ASSERT_TRUE(p == tinted || gdi::GetRValue(p) < gdi::GetRValue(tinted)) << x << "," << y;
        }
    }
    EXPECT_GT(ink, 5);

    f.r.m_showFingering = 0;
    Canvas none(300, 200);
    EXPECT_EQ(f.r.DrawFingering(*none.dc, kTreble, f.layout, kFingeringBelow), 1);
    EXPECT_EQ(none.Ink(), 0);
}

// Chords a student meets, on a treble and a bass staff: ledger lines above and below, seconds
// with stems up and down, a cluster, accidentals that the measure cancels, dotted notes and ties.
TEST(ChordDrawTest, MatchesTheReviewedChordRow) {
    constexpr int kWidth = 560;
    const gdi::COLORREF background = RGB(239, 239, 239);
    MeasureFixture f(kWidth, background);
    Canvas c(kWidth, 200, background);
    struct Chord {
        int staff;
        std::vector<int> pitches;
        int value;
        int tie; // to the next chord of the same staff
    };
    const std::vector<Chord> chords = {
        {kTreble, {60}, 960, 0},
        {kTreble, {81, 84}, 1920, 0},
        {kTreble, {65, 67}, 960, 0},
        {kTreble, {72, 74}, 960, 0},
        {kTreble, {63, 67, 70}, 960, 0},
        {kTreble, {64, 67, 71}, 960, 0},
        {kTreble, {60, 62, 64}, 1920, 0},
        {kTreble, {67}, 1440, 1},
        {kTreble, {67}, 480, 0},
        {kBass, {40}, 960, 0},
        {kBass, {43, 47, 50}, 2880, 0},
        {kBass, {60}, 960, 1},
        {kBass, {60}, 960, 0},
        {kBass, {36, 38}, 3840, 0},
    };
    // Drawn as a measure draws them: heads, accidentals, ledger lines and ties by the chord
    // drawing, stems and flags by the beam drawing, each chord a beam group of its own.
    MeasureFixture bass(kWidth, background);
    for (int n : {kBass, kTreble}) {
        MeasureFixture& m = n == kTreble ? f : bass;
        c.dc->SelectObject(m.r.StaffPen());
        m.r.m_staves[n].DrawLines(*c.dc);
        m.r.m_staves[n].DrawClef(*c.dc, 6, kModeBlack);
        m.r.m_staves[n].ResetAccidentals();
        std::vector<int> groups;
        std::vector<const Chord*> of;
        for (const Chord& k : chords) {
            if (k.staff != n)
                continue;
            CChordItem* chord = m.Chord({}, k.value, 0);
            for (int p : k.pitches) {
                ChordNote note;
                note.pitch = static_cast<std::uint8_t>(p);
                chord->AddNote(note);
            }
            groups.push_back(1);
            of.push_back(&k);
        }
        m.Group(groups);
        m.r.ComputeGroupExtents(n, m.layout);
        int x = 48;
        int previous = 40;
        int tieFromBefore = 0;
        for (std::size_t i = 0; i < of.size(); ++i) {
            const Chord& k = *of[i];
            auto& chord = static_cast<CChordItem&>(*m.layout.GetAt(i));
            ChordLayout& layout = chord.m_layout;
            layout.noteheadKind = NoteheadKindOf(k.value);
            layout.dotted = IsDottedValue(k.value);
            m.r.m_staves[n].LayoutChord(chord, layout, 1);
            chord.m_x = x;
            layout.headX = x;
            layout.previousX = previous;
            const int tie = tieFromBefore ? (k.tie ? kTieBoth : kTieFromPrevious)
                                          : (k.tie ? kTieToNext : kTieNone);
            EXPECT_EQ(m.r.DrawChordInLayout(*c.dc, n, layout, tie, 0, kModeBlack,
                                            kDefaultDrawingFlags & kMeasureChordFlags),
                      1);
            previous = x;
            x += (k.value >= 1920 ? 48 : 40) + layout.width;
            tieFromBefore = k.tie;
        }
        EXPECT_EQ(m.r.DrawBeamsAndFlags(*c.dc, n, m.layout, 0, kModeBlack, 0), 1);
    }
    EXPECT_TRUE(score_test::MatchesReference(c, "chords"));
}

} // namespace
