// Tuplet fitting and finding over items snapped to the tuplet grids, the bounds of the tuplet
// tables, brackets with their gap and hooks, and a reviewed measure with a triplet and a
// quintuplet.

#include "MeasureFixture.h"
#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include "score/BeamGroups.h"
#include "score/Beams.h"
#include "score/Tuplets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gdi::RGB;
using score_test::Canvas;
using score_test::kTreble;
using score_test::kTrebleTop;
using score_test::MeasureFixture;

constexpr gdi::COLORREF kWhite = RGB(255, 255, 255);
constexpr int kTriplet = 2;
constexpr int kQuintuplet = 3;

// 120 ticks per quarter in 4/4 with a resolution of 30: plain step 30, triplet eighths of 40,
// quintuplet steps of 48 (five to a half note).
struct TupletFixture : MeasureFixture {
    CScoreLayout prelim;

    TupletFixture() {
        r.m_resolution = 30;
        r.SetMetre(MetrePair{4, 4});
        TupletGridSetSteps(r.m_tupletGrid, 30);
        r.m_tupletGrid.enabled[kTriplet] = 1;
        r.m_tupletGrid.enabled[kQuintuplet] = 1;
        prelim.m_measureLength = 480;
    }
    ~TupletFixture() { prelim.Clear(); }

    static void Block(std::int32_t (&block)[GridPosition::kBlockSize], const TupletGrid& grid,
                      int tick, int kind) {
        for (int g = 0; g < kTupletGridCount; ++g) {
            block[2 * g] = grid.step[g] ? tick / grid.step[g] : 0;
            block[2 * g + 1] = grid.step[g] ? tick % grid.step[g] : 0;
        }
        block[GridPosition::kGridChosen] = kind;
    }
    // An item of `layout` from start to start + length, its ends snapped to the given grids.
    CScoreItem* Item(int start, int length, int startKind, int endKind, bool rest = false) {
        CScoreItem* item = rest ? static_cast<CScoreItem*>(prelim.AddRestItem())
                                : static_cast<CScoreItem*>(prelim.AddChordItem());
        item->m_start = start;
        item->m_length = static_cast<std::uint16_t>(length);
        Block(item->m_startGrid, r.m_tupletGrid, start, startKind);
        Block(item->m_endGrid, r.m_tupletGrid, start + length, endKind);
        return item;
    }
    // Consecutive notes of the grid of `kind` from `start`, each `steps` steps long.
    void Run(int start, int count, int steps, int kind) {
        const int step = r.m_tupletGrid.step[kind];
        for (int i = 0; i < count; ++i)
            Item(start + i * steps * step, steps * step, kind, kind);
    }
};

TEST(TupletFitTest, WindowsOfWholeTupletsAroundTheNotes) {
    struct Case {
        const char* what;
        int steps; // length of each of three triplet notes, in triplet steps
        int multiplier, start, end, count;
    };
    const Case cases[] = {
        // One step each: the first window, three steps long, fits exactly.
        {"triplet eighths", 1, 1, 0, 120, 3},
        // Two steps each: window 1 holds two notes (length error -1), window 2 all three with
        // no error; it stays chosen though it spans more than the beat.
        {"triplet quarters", 2, 2, 0, 240, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TupletFixture f;
        f.Run(0, 3, k.steps, kTriplet);
        TupletFit fit;
        ASSERT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 0, 0, 0, kTriplet, fit), 1);
        EXPECT_EQ(fit.kind, kTriplet);
        EXPECT_EQ(fit.number, 3);
        EXPECT_EQ(fit.multiplier, k.multiplier);
        EXPECT_EQ(fit.noteLength, 40 * k.multiplier);
        EXPECT_EQ(fit.start, k.start);
        EXPECT_EQ(fit.end, k.end);
        EXPECT_EQ(fit.itemCount, k.count);
        EXPECT_EQ(fit.countError, 0);
        EXPECT_FLOAT_EQ(fit.lengthError, 0.0f);
    }
}

// 2/2, a half-note beat: triplet quarter, quarter, eighth, eighth (2, 2, 1 and 1 steps). The
// window of one beat has a length error of 0.5 and one item too many; the one of three steps
// misses by a whole step; the one of a whole bar by 2.5. The beat's window is chosen.
TEST(TupletFitTest, MixedTripletValuesInAHalfNoteBeat) {
    TupletFixture f;
    f.r.SetMetre(MetrePair{2, 2});
    f.Run(0, 2, 2, kTriplet);
    f.Run(160, 2, 1, kTriplet);
    TupletFit fit;
    ASSERT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 0, 0, 0, kTriplet, fit), 1);
    EXPECT_EQ(fit.multiplier, 2);
    EXPECT_EQ(fit.noteLength, 80);
    EXPECT_EQ(fit.start, 0);
    EXPECT_EQ(fit.end, 240);
    EXPECT_EQ(fit.itemCount, 4);
    EXPECT_EQ(fit.countError, -1);
    EXPECT_FLOAT_EQ(fit.lengthError, 0.5f);
}

TEST(TupletFitTest, NoWindowBeforeTheLowerBoundPastTheMeasureOrWithoutItems) {
    TupletFixture f;
    f.Run(80, 3, 1, kTriplet); // triplet eighths from 80: their window would start at 0
    TupletFit fit;
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 60, 0, kTriplet, fit), 0);
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 0, 0, kTriplet, fit), 1);
    // A measure of 200 ticks: the window 120 to 240 of a note at 160 runs past its end.
    f.prelim.m_measureLength = 200;
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 160, 0, 0, kTriplet, fit), 0);
    f.prelim.m_measureLength = 480;
    // Windows that count no item (the walk starts past the last item, or at an item of another
    // grid) fit nothing, and no average is ever taken over none.
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 0, 3, kTriplet, fit), 0);
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 0, 0, kQuintuplet, fit), 0);
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 0, 0, 0, fit), 0);
    // A grid without a step has no windows.
    f.r.m_tupletGrid.step[kTriplet] = 0;
    EXPECT_EQ(f.r.FitTuplet(f.prelim, f.r.m_metreRules, 80, 0, 0, kTriplet, fit), 0);
}

TEST(FindTupletsTest, TupletsOfAMeasure) {
    TupletFixture f;
    // Beat 1: triplet eighths. Beat 2: a plain quarter. Beats 3 and 4: five quintuplet notes.
    f.Run(0, 3, 1, kTriplet);
    f.Item(120, 120, 0, 0);
    f.Run(240, 5, 1, kQuintuplet);
    f.layout.m_tupletCount = 5; // cleared first
    EXPECT_EQ(f.r.FindTuplets(f.prelim, f.layout, nullptr), 1);
    ASSERT_EQ(f.layout.m_tupletCount, 2);
    const TupletGroup& a = f.layout.m_tuplets[0];
    EXPECT_EQ(a.kind, kTriplet);
    EXPECT_EQ(a.number, 3);
    EXPECT_EQ(a.startTick, 0);
    EXPECT_EQ(a.endTick, 120);
    EXPECT_EQ(a.noteLength, 40);
    EXPECT_EQ(a.itemCount, 3);
    EXPECT_FLOAT_EQ(a.searchLength, 40.0f);
    const TupletGroup& b = f.layout.m_tuplets[1];
    EXPECT_EQ(b.kind, kQuintuplet);
    EXPECT_EQ(b.number, 5);
    EXPECT_EQ(b.startTick, 240);
    EXPECT_EQ(b.endTick, 480);
    EXPECT_EQ(b.itemCount, 5);
}

TEST(FindTupletsTest, DisabledGridsAndNotesAfterAPlainNote) {
    {
        TupletFixture f;
        f.r.m_tupletGrid.enabled[kQuintuplet] = 0;
        f.Run(240, 5, 1, kQuintuplet);
        f.r.FindTuplets(f.prelim, f.layout, nullptr);
        EXPECT_EQ(f.layout.m_tupletCount, 0);
    }
    {
        // A plain eighth, then triplet eighths from 80 whose first window would begin at 0,
        // before the eighth's end: none starts there; the next window of the run does.
        TupletFixture f;
        f.Item(0, 60, 0, 0);
        f.Run(80, 4, 1, kTriplet);
        f.r.FindTuplets(f.prelim, f.layout, nullptr);
        ASSERT_EQ(f.layout.m_tupletCount, 1);
        EXPECT_EQ(f.layout.m_tuplets[0].startTick, 120);
        EXPECT_EQ(f.layout.m_tuplets[0].endTick, 240);
    }
    {
        // A note that ends on the triplet grid starts the search at its end.
        TupletFixture f;
        f.Item(0, 40, 0, kTriplet);
        f.Run(40, 2, 1, kTriplet);
        f.r.FindTuplets(f.prelim, f.layout, nullptr);
        ASSERT_EQ(f.layout.m_tupletCount, 1);
        EXPECT_EQ(f.layout.m_tuplets[0].startTick, 0);
    }
}

TEST(FindTupletsTest, TheCarriedChordIsLookedAtFirst) {
    TupletFixture f;
    f.Run(0, 3, 1, kTriplet);
    CChordItem carried;
    ChordNote note;
    note.pitch = 60;
    carried.AddNote(note);
    carried.m_start = 0;
    carried.m_length = 40;
    TupletFixture::Block(carried.m_startGrid, f.r.m_tupletGrid, 0, kTriplet);
    TupletFixture::Block(carried.m_endGrid, f.r.m_tupletGrid, 40, kTriplet);
    f.r.FindTuplets(f.prelim, f.layout, &carried);
    ASSERT_EQ(f.layout.m_tupletCount, 1);
    EXPECT_EQ(f.layout.m_tuplets[0].startTick, 0);
    // An empty carried chord is passed over.
    CChordItem empty;
    TupletFixture::Block(empty.m_startGrid, f.r.m_tupletGrid, 0, kQuintuplet);
    f.r.FindTuplets(f.prelim, f.layout, &empty);
    ASSERT_EQ(f.layout.m_tupletCount, 1);
    EXPECT_EQ(f.layout.m_tuplets[0].kind, kTriplet);
}

TEST(FindTupletsTest, AtMostThirtyTwoTuplets) {
    // Forty beats of triplet eighths in one long measure: the tables hold the first 32.
    TupletFixture f;
    f.prelim.m_measureLength = 40 * 120;
    f.Run(0, 40 * 3, 1, kTriplet);
    f.r.FindTuplets(f.prelim, f.layout, nullptr);
    EXPECT_EQ(f.layout.m_tupletCount, kMaxTupletGroups);
    EXPECT_EQ(f.layout.m_tuplets[31].startTick, 31 * 120);
}

// Brackets

TEST(TupletBracketTest, TheNumberSitsInAGapAndTheHooksPointToTheNotes) {
    for (int side : {kBracketAbove, kBracketBelow}) {
        SCOPED_TRACE(side);
        const bool above = side == kBracketAbove;
        MeasureFixture f;
        TupletGroup t;
        t.number = 3;
        t.hasBracket = 1;
        t.bracketSide = side;
        t.stemsUp = above ? 0 : 1; // the side decides, not the stems of one group
        t.bracketStartX = 100;
        t.bracketStartY = 30.0f;
        t.bracketEndX = 140;
        t.bracketEndY = 30.0f;
        f.layout.AddTupletGroup(t);
        Canvas c(200, 80);
        c.dc->SelectObject(gdi::GetStockFont(gdi::StockObject::SystemFont));
        const gdi::Pen* pen = c.dc->GetCurrentPen();
        const gdi::Font* font = c.dc->GetCurrentFont();
        EXPECT_EQ(f.r.DrawTupletBrackets(*c.dc, f.layout, 0), 1);
        EXPECT_EQ(c.dc->GetCurrentPen(), pen);
        EXPECT_EQ(c.dc->GetCurrentFont(), font);

        // The number alone, where the bracket puts it.
        Canvas digit(200, 80);
        digit.dc->SelectObject(f.r.TupletFont());
        digit.dc->SetBkMode(gdi::BkMode::Transparent);
        const gdi::Size size = digit.dc->GetTextExtent("3");
        const int bar = digit.dc->GetTextExtent("|").cx;
        ASSERT_GT(size.cx, 0);
        const int xm = 120;
        digit.dc->TextOut(xm - size.cx / 2, static_cast<int>(30.0f - size.cy / 2.0f), "3");
        const int gapLeft = xm - size.cx / 2 - bar;
        const int gapRight = xm + size.cx / 2 + bar;
        EXPECT_EQ(gapRight - gapLeft, 2 * (size.cx / 2) + 2 * bar);
        // Row 30 is the line up to the gap and from it on; inside the gap only the number.
        for (int x = 101; x <= gapLeft; ++x)
            EXPECT_LT(gdi::GetRValue(c.At(x, 30)), 40) << x;
        for (int x = gapRight; x < 140; ++x)
            EXPECT_LT(gdi::GetRValue(c.At(x, 30)), 40) << x;
        for (int y = 0; y < 80; ++y)
            for (int x = gapLeft + 1; x < gapRight; ++x)
                ASSERT_EQ(c.At(x, y), digit.At(x, y)) << x << "," << y;
        // Hooks: six pixels down from the ends of a bracket above, up from one below.
        for (int x : {100, 140}) {
            for (int d = 1; d <= 6; ++d)
                EXPECT_EQ(c.At(x, above ? 30 + d : 30 - d), RGB(0, 0, 0)) << x << " " << d;
            EXPECT_EQ(c.At(x, above ? 37 : 23), kWhite);
        }
    }
}

TEST(TupletBracketTest, TupletsWithoutABracketDrawNothing) {
    MeasureFixture f;
    TupletGroup t;
    t.number = 5;
    t.bracketStartX = 100;
    t.bracketEndX = 140;
    f.layout.AddTupletGroup(t); // hasBracket 0
    t.hasBracket = 1;
    t.bracketStartY = std::nanf("");
    f.layout.AddTupletGroup(t);
    Canvas c(200, 80);
    f.r.DrawTupletBrackets(*c.dc, f.layout, 0);
    EXPECT_EQ(c.Ink(), 0);
}

TEST(TupletBracketTest, WithoutTheBlackPenNoBracketIsDrawn) {
    gdi::InjectCreateFailure(1); // the highlight pen, then the black pen
    MeasureFixture f;
    gdi::InjectCreateFailure(-1);
    ASSERT_FALSE(f.r.BlackPen());
    TupletGroup t;
    t.number = 3;
    t.hasBracket = 1;
    t.bracketStartX = 100;
    t.bracketEndX = 140;
    f.layout.AddTupletGroup(t);
    Canvas c(200, 80);
    EXPECT_EQ(f.r.DrawTupletBrackets(*c.dc, f.layout, 0), 1);
    EXPECT_EQ(c.Ink(), 0);
}

// A 4/4 measure as the measure drawing lays it out: triplet eighths rising with stems up, a
// quarter, and five quintuplet eighths high on the staff with stems down, beamed and bracketed.
TEST(TupletBracketTest, MatchesTheReviewedTupletMeasure) {
    constexpr int kWidth = 360;
    const gdi::COLORREF background = RGB(239, 239, 239);
    TupletFixture f;
    f.r.SetHighlightColour(background);
    const int pitches[] = {62, 64, 65, 67, 81, 79, 77, 76, 74};
    f.Run(0, 3, 1, kTriplet);
    f.Item(120, 120, 0, 0);
    f.Run(240, 5, 1, kQuintuplet);
    f.r.FindTuplets(f.prelim, f.layout, nullptr);
    ASSERT_EQ(f.layout.m_tupletCount, 2);
    const int x0 = 60;
    const int width = 280;
    for (std::size_t i = 0; i < f.prelim.GetCount(); ++i) {
        const CScoreItem& p = *f.prelim.GetAt(i);
        CChordItem* c = f.layout.AddChordItem();
        ChordNote note;
        note.pitch = static_cast<std::uint8_t>(pitches[i]);
        c->AddNote(note);
        c->m_start = p.m_start;
        c->m_length = p.m_length;
        const int kind = f.layout.FindTuplet(p.m_start, nullptr, nullptr, nullptr, nullptr);
        int head = 0;
        int dotted = 0;
        c->m_displayValue = f.r.NoteheadKind(p.m_length, kind, head, dotted);
        c->m_layout.displayValue = c->m_displayValue;
        c->m_layout.noteheadKind = head;
        c->m_layout.dotted = dotted;
        c->m_x = x0 + p.m_start * width / 480;
    }
    f.layout.m_measureLength = 480;
    f.layout.BuildBeamGroups(120, MetrePair{4, 4}, f.r.m_metreRules, f.r.m_tupletGrid);
    f.Prepare();
    Canvas c(kWidth, 110, background);
    c.dc->SelectObject(f.r.StaffPen());
    f.r.m_staves[kTreble].DrawLines(*c.dc);
    f.r.m_staves[kTreble].DrawClef(*c.dc, 6, kModeBlack);
    f.r.m_staves[kTreble].DrawTimeSignature(*c.dc, MetrePair{4, 4}, 32, kModeBlack, 0);
    for (std::size_t i = 0; i < f.layout.GetCount(); ++i) {
        const auto& chord = static_cast<const CChordItem&>(*f.layout.GetAt(i));
        EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord.m_layout, 0, 0, kModeBlack,
                                        kDefaultDrawingFlags & 0xDFF7),
                  1);
    }
    f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0);
    f.layout.ComputeBeamSlopes();
    EXPECT_EQ(f.layout.m_tuplets[0].stemsUp, 1);
    EXPECT_EQ(f.layout.m_tuplets[1].stemsUp, 0);
    EXPECT_EQ(f.layout.m_tuplets[0].hasBracket, 1);
    EXPECT_EQ(f.layout.m_tuplets[1].hasBracket, 1);
    // The triplet's bracket lies above its beam, the quintuplet's below.
    EXPECT_LT(f.layout.m_tuplets[0].bracketStartY, f.layout.GetBeamGroup(0)->m_startY);
    EXPECT_GT(f.layout.m_tuplets[1].bracketStartY, f.layout.GetBeamGroup(2)->m_startY);
    f.r.DrawTupletBrackets(*c.dc, f.layout, 0);
    EXPECT_TRUE(score_test::MatchesReference(c, "tuplets"));
}

// Triplet quarters D5 C5 A4: two stems down and the last one up. The majority puts the bracket
// below, and its hooks point up to the notes although the last group's stem points up.
TEST(TupletBracketTest, HooksFollowTheSideTheMajorityChose) {
    TupletFixture f;
    f.Run(0, 3, 2, kTriplet);
    f.r.FindTuplets(f.prelim, f.layout, nullptr);
    ASSERT_EQ(f.layout.m_tupletCount, 1);
    const int pitches[] = {74, 72, 69};
    for (int i = 0; i < 3; ++i) {
        CChordItem* c = f.Chord({pitches[i]}, 960, 100 + 40 * i, f.prelim.GetAt(i)->m_start);
        c->m_length = 80;
    }
    f.layout.m_measureLength = 480;
    ASSERT_EQ(f.layout.BuildBeamGroups(120, MetrePair{4, 4}, f.r.m_metreRules, f.r.m_tupletGrid),
              3);
    f.Prepare();
    Canvas c(300, 200);
    f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0);
    f.layout.ComputeBeamSlopes();
    const TupletGroup& t = f.layout.m_tuplets[0];
    ASSERT_EQ(t.hasBracket, 1);
    ASSERT_EQ(t.bracketSide, kBracketBelow);
    ASSERT_EQ(t.stemsUp, 1);
    Canvas bracket(300, 200);
    f.r.DrawTupletBrackets(*bracket.dc, f.layout, 0);
    const int y1 = static_cast<int>(t.bracketStartY);
    const int y2 = static_cast<int>(t.bracketEndY);
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(bracket.At(t.bracketStartX, y1 - d), RGB(0, 0, 0)) << d;
        EXPECT_EQ(bracket.At(t.bracketEndX, y2 - d), RGB(0, 0, 0)) << d;
    }
    EXPECT_EQ(bracket.At(t.bracketStartX, y1 + 2), kWhite);
    EXPECT_EQ(bracket.At(t.bracketEndX, y2 + 2), kWhite);
}

// Triplet quarters stand alone, each on its own stem: the bracket over them clears the stems.
TEST(TupletBracketTest, ABracketOverLoneNotesClearsTheirStems) {
    TupletFixture f;
    f.Run(0, 3, 2, kTriplet);
    f.r.FindTuplets(f.prelim, f.layout, nullptr);
    ASSERT_EQ(f.layout.m_tupletCount, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        CChordItem* c =
            f.Chord({64}, 960, 100 + 40 * static_cast<int>(i), f.prelim.GetAt(i)->m_start);
        c->m_length = 80;
    }
    f.layout.m_measureLength = 480;
    ASSERT_EQ(f.layout.BuildBeamGroups(120, MetrePair{4, 4}, f.r.m_metreRules, f.r.m_tupletGrid),
              3);
    f.Prepare();
    Canvas c(300, 200);
    f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0);
    f.layout.ComputeBeamSlopes();
    const TupletGroup& t = f.layout.m_tuplets[0];
    ASSERT_EQ(t.hasBracket, 1);
    const float stemTop = kTrebleTop + 32 - 1 - 28; // E4's stem end
    EXPECT_EQ(f.layout.GetBeamGroup(0)->m_stemEnds[0], stemTop);
    EXPECT_LT(t.bracketStartY, stemTop);
    EXPECT_LT(t.bracketEndY, stemTop);
}

} // namespace
