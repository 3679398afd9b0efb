// Clefs, time signatures and the empty staves: where the glyphs land, erasing, hidden staves and
// a reviewed row of clefs and metres.

#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include "gdi/Objects.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using gdi::RGB;
using score_test::Canvas;

constexpr gdi::COLORREF kWhite = RGB(255, 255, 255);
constexpr gdi::COLORREF kBackground = RGB(239, 239, 239);
constexpr int kTop = 30;

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // right, bottom inclusive
    bool Empty() const { return right < 0; }
};

// The box of the pixels inside (x0, y0)-(x1, y1) that differ from `background`.
Box InkBox(const Canvas& c, int x0, int y0, int x1, int y1, gdi::COLORREF background) {
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (c.At(x, y) != background) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

CStaff Staff(int clef, int xStart = 10) {
    CStaff s;
    s.SetClef(clef);
    s.m_visible = 1;
    s.m_xStart = xStart;
    s.m_xEnd = 200;
    s.m_topY = kTop;
    return s;
}

TEST(ClefsTest, ClefGlyphHangsSixteenPixelsAboveTheTopLine) {
    for (int clef : {kClefTreble, kClefBass}) {
        SCOPED_TRACE(clef);
        Canvas c(80, 110, kBackground);
        const CStaff s = Staff(clef);
        EXPECT_EQ(s.DrawClef(*c.dc, 9, kModeBlack), 1);
        const Box ink = InkBox(c, 0, 0, 80, 110, kBackground);
        ASSERT_FALSE(ink.Empty());
        // Inside the 24 x 64 glyph box at (19, 14); white is transparent.
        EXPECT_GE(ink.left, 19);
        EXPECT_LT(ink.right, 19 + 24);
        EXPECT_GE(ink.top, kTop - 16);
        EXPECT_LT(ink.bottom, kTop + 48);
        if (clef == kClefTreble) {
            // The treble clef reaches above the staff and below it.
            EXPECT_LT(ink.top, kTop);
            EXPECT_GT(ink.bottom, kTop + 32);
        } else {
            // The bass clef's dots stand either side of the F line, right of the body.
            EXPECT_NE(c.At(19 + 21, kTop + 8 - 4), kBackground);
            EXPECT_NE(c.At(19 + 21, kTop + 8 + 4), kBackground);
            EXPECT_EQ(c.At(19 + 21, kTop + 8), kBackground);
        }
    }
}

TEST(ClefsTest, ErasingAClefPaintsItsWholeBoxInTheWindowColour) {
    Canvas c(80, 110, RGB(10, 20, 30));
    const CStaff s = Staff(kClefBass);
    EXPECT_EQ(s.DrawClef(*c.dc, 9, kModeErase), 1);
    const gdi::COLORREF window = gdi::GetSysColor(gdi::SysColor::Window);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inside = x >= 19 && x < 19 + 24 && y >= kTop - 16 && y < kTop + 48;
            ASSERT_EQ(c.At(x, y), inside ? window : RGB(10, 20, 30)) << x << "," << y;
        }
}

TEST(ClefsTest, NothingDrawnForHiddenStavesUnknownClefsOrAMissingEraser) {
    Canvas c(80, 110);
    CStaff hidden = Staff(kClefTreble);
    hidden.m_visible = 0;
    EXPECT_EQ(hidden.DrawClef(*c.dc, 9, kModeBlack), 0);
    EXPECT_EQ(hidden.DrawClef(*c.dc, 9, kModeErase), 0);
    EXPECT_EQ(hidden.DrawTimeSignature(*c.dc, MetrePair{3, 4}, 40, kModeBlack, 0), 0);
    CStaff odd = Staff(kClefTreble);
    odd.SetClef(2);
    EXPECT_EQ(odd.DrawClef(*c.dc, 9, kModeBlack), 0);
    EXPECT_EQ(c.Ink(), 0);

    // The erasing pen, then the brush, cannot be made: nothing painted, 0, the context's own pen
    // and brush still selected.
    const CStaff s = Staff(kClefTreble);
    const gdi::Pen* pen = c.dc->GetCurrentPen();
    const gdi::Brush* brush = c.dc->GetCurrentBrush();
    for (int after : {0, 1}) {
        gdi::InjectCreateFailure(after);
        EXPECT_EQ(s.DrawClef(*c.dc, 9, kModeErase), 0);
        gdi::InjectCreateFailure(-1);
    }
    EXPECT_EQ(c.Ink(), 0);
    EXPECT_EQ(c.dc->GetCurrentPen(), pen);
    EXPECT_EQ(c.dc->GetCurrentBrush(), brush);
}

TEST(ClefsTest, TimeSignaturesAsDigitsOrSymbols) {
    struct Case {
        MetrePair metre;
        int symbols;
        bool digits; // drawn as two numbers rather than a symbol
    };
    const Case cases[] = {
        {{4, 4}, 0, true}, {{4, 4}, 1, false}, {{2, 2}, 1, false}, {{2, 2}, 0, true},
        {{3, 4}, 1, true}, {{6, 8}, 1, true},  {{12, 8}, 0, true}, {{2, 4}, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.metre.numerator) + "/" + std::to_string(k.metre.denominator) +
                     (k.symbols ? " symbols" : ""));
        Canvas c(80, 80, kBackground);
        const CStaff s = Staff(kClefTreble);
        EXPECT_EQ(s.DrawTimeSignature(*c.dc, k.metre, 30, kModeBlack, k.symbols), 1);
        const Box ink = InkBox(c, 0, 0, 80, 80, kBackground);
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, 40);
        if (k.digits) {
            const Box upper = InkBox(c, 0, 0, 80, kTop + 16, kBackground);
            const Box lower = InkBox(c, 0, kTop + 16, 80, 80, kBackground);
            EXPECT_GE(upper.top, kTop + 1);
            EXPECT_LT(upper.bottom, kTop + 16);
            EXPECT_GE(lower.top, kTop + 17);
            EXPECT_LT(lower.bottom, kTop + 32);
            const int digitsWide = k.metre.numerator >= 10 ? 2 : 1;
            EXPECT_LT(ink.right, 40 + 10 * digitsWide);
        } else if (k.metre.numerator == 4) {
            // Common time between the second and the fourth line.
            EXPECT_GE(ink.top, kTop + 8);
            EXPECT_LT(ink.bottom, kTop + 8 + 16);
            EXPECT_LT(ink.right, 40 + 13);
        } else {
            // Cut time: its stroke runs past the C above and below.
            EXPECT_GE(ink.top, kTop + 5);
            EXPECT_LT(ink.bottom, kTop + 5 + 22);
            EXPECT_LT(ink.top, kTop + 8);
            EXPECT_GT(ink.bottom, kTop + 24);
        }
    }
}

TEST(ClefsTest, TheShorterNumberIsCentredUnderTheLonger) {
    // 12/8's eighth stands 5 pixels right of where 3/8's does.
    const CStaff s = Staff(kClefTreble);
    Canvas one(80, 80, kBackground);
    Canvas two(80, 80, kBackground);
    s.DrawTimeSignature(*one.dc, MetrePair{3, 8}, 30, kModeBlack, 0);
    s.DrawTimeSignature(*two.dc, MetrePair{12, 8}, 30, kModeBlack, 0);
    const Box a = InkBox(one, 0, kTop + 16, 80, 80, kBackground);
    const Box b = InkBox(two, 0, kTop + 16, 80, 80, kBackground);
    EXPECT_EQ(b.left, a.left + 5);
    EXPECT_EQ(b.right, a.right + 5);
    // 3/16's numerator is the one moved.
    Canvas three(80, 80, kBackground);
    s.DrawTimeSignature(*three.dc, MetrePair{3, 16}, 30, kModeBlack, 0);
    EXPECT_EQ(InkBox(three, 0, 0, 80, kTop + 16, kBackground).left,
              InkBox(one, 0, 0, 80, kTop + 16, kBackground).left + 5);
}

TEST(ClefsTest, ErasingModeDrawsNoTimeSignature) {
    Canvas c(80, 80, kBackground);
    const CStaff s = Staff(kClefBass);
    EXPECT_EQ(s.DrawTimeSignature(*c.dc, MetrePair{3, 4}, 30, kModeErase, 0), 1);
    EXPECT_EQ(s.DrawTimeSignature(*c.dc, MetrePair{4, 4}, 30, kModeErase, 1), 1);
    EXPECT_EQ(c.Ink(kBackground), 0);
}

TEST(ClefsTest, StavesDrawLinesAndClefsOfTheVisibleStavesAndRestoreThePen) {
    CScoreRenderer r;
    Canvas c(120, 12 * 70, kBackground);
    for (int n = 0; n < kStaffCount; ++n) {
        CStaff& s = r.m_staves[n];
        s.m_visible = n != 5;
        s.m_xStart = 5;
        s.m_xEnd = 110;
        s.m_topY = 20 + 70 * n;
    }
    const gdi::Pen* before = c.dc->GetCurrentPen();
    EXPECT_EQ(r.DrawStaves(*c.dc), 1);
    EXPECT_EQ(c.dc->GetCurrentPen(), before);
    for (int n = 0; n < kStaffCount; ++n) {
        SCOPED_TRACE(n);
        const int top = 20 + 70 * n;
        for (int line = 0; line < 5; ++line)
            EXPECT_EQ(c.At(100, top + 8 * line), n == 5 ? kBackground : RGB(65, 65, 65));
        // The clef 9 pixels right of the staff's start; even staves bass, odd ones treble.
        const Box clef = InkBox(c, 0, top - 16, 60, top + 48, kBackground);
        const Box lines = InkBox(c, 60, top - 16, 120, top + 48, kBackground);
        if (n == 5) {
            EXPECT_TRUE(clef.Empty());
            continue;
        }
        EXPECT_GE(clef.left, 5);
        EXPECT_EQ(lines.top, top);
        const bool treble = n % 2 == 1;
        const Box glyph = InkBox(c, 14, top - 16, 14 + 24, top - 1, kBackground);
        EXPECT_EQ(glyph.Empty(), !treble); // only the treble clef rises above the top line
    }
}

// Treble and bass staves with the clefs and the metres 2/4, 3/4, 4/4, 6/8, common and cut time.
TEST(ClefsTest, MatchesTheReviewedClefAndMetreRow) {
    CScoreRenderer r;
    constexpr int kWidth = 300;
    Canvas c(kWidth, 150, kBackground);
    for (int n = 0; n < 2; ++n) {
        CStaff& s = r.m_staves[n];
        s.SetClef(n == 0 ? kClefTreble : kClefBass);
        s.m_visible = 1;
        s.m_xStart = 6;
        s.m_xEnd = kWidth - 6;
        s.m_topY = 30 + 80 * n;
    }
    r.m_drawingArea = ScoreRect{0, 0, kWidth, 150};
    r.DrawStaves(*c.dc);
    const struct {
        MetrePair metre;
        int symbols;
    } metres[] = {{{2, 4}, 0}, {{3, 4}, 0}, {{4, 4}, 0}, {{6, 8}, 0}, {{4, 4}, 1}, {{2, 2}, 1}};
    int x = 40;
    for (const auto& m : metres) {
        for (int n = 0; n < 2; ++n)
            r.m_staves[n].DrawTimeSignature(*c.dc, m.metre, x, kModeBlack, m.symbols);
        r.DrawBarLine(*c.dc, 0, x + 34, 1, 1);
        x += 42;
    }
    EXPECT_TRUE(score_test::MatchesReference(c, "clefs_metres"));
}

} // namespace
