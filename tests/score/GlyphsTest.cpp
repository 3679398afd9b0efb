// Transparent blits and the glyph primitives' placement, colours and erasing.

#include "ScoreTestCanvas.h"

#include "score/Glyphs.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using gdi::RGB;
using score_test::Canvas;

// Renders into small canvases and reads pixels back to pin down where score symbols land, in which
// colours, and what erasing leaves. The first tests exercise the free bitmap functions with a
// six-pixel glyph; the rest share a fixture holding a renderer with one staff at a known place and
// a blank canvas. Many expected pictures are composed with a lower-level call and compared as
// whole canvases, while others probe the pixels on both sides of an edge. Every test gets a fresh
// fixture, but keys, highlight colour and drawing area persist from step to step within one test,
// so the order of steps there matters.
constexpr gdi::COLORREF kWhite = RGB(255, 255, 255);
constexpr gdi::COLORREF kBlack = RGB(0, 0, 0);
constexpr gdi::COLORREF kGreen = RGB(0, 160, 0);
constexpr gdi::COLORREF kStaffGrey = RGB(65, 65, 65);

// A 3 x 2 glyph: white, red, blue / green, white, black.
std::unique_ptr<gdi::Bitmap> SmallGlyph() {
    // White sits in both rows at different columns, so a blit that mixes up rows or skips just one
    // pixel is noticed.
    auto b = gdi::CreateBitmap(3, 2, 32);
    b->SetPixel(0, 0, kWhite);
    b->SetPixel(1, 0, RGB(255, 0, 0));
    b->SetPixel(2, 0, RGB(0, 0, 255));
    b->SetPixel(0, 1, RGB(0, 255, 0));
    b->SetPixel(1, 1, kWhite);
    b->SetPixel(2, 1, kBlack);
    return b;
}

TEST(GlyphsTest, TransparentPixelsLeaveTheBackground) {
    auto glyph = SmallGlyph();
    const gdi::COLORREF background = RGB(10, 20, 30);
    // The canvas is larger than the glyph so that the loop also proves the pixels around it stay
    // untouched.
    Canvas canvas(6, 4, background);
    EXPECT_EQ(DrawTransparentBitmap(*canvas.dc, *glyph, 2, 1, kWhite), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inGlyph = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Outside the glyph g takes the transparent colour, so one comparison serves both
            // cases. Canvas (3,1) maps to glyph (1,0) and must be red; (2,1) maps to the white
            // (0,0) and must show the background.
            const gdi::COLORREF g = inGlyph ? glyph->GetPixel(x - 2, y - 1) : kWhite;
            EXPECT_EQ(canvas.At(x, y), g == kWhite ? background : g) << x << "," << y;
        }
    }
    // Another transparent colour: white is then painted, red left out.
    Canvas other(3, 2, background);
    DrawTransparentBitmap(*other.dc, *glyph, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(other.At(0, 0), kWhite);
    EXPECT_EQ(other.At(1, 0), background);
}

TEST(GlyphsTest, SavedBackgroundRestoresTheScreenExactly) {
    auto glyph = SmallGlyph();
    Canvas canvas(8, 5);
    // Every pixel gets a different colour, so a restore that is off by even one pixel cannot pass
    // unnoticed.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            canvas.bitmap->SetPixel(x, y, RGB(x * 30, y * 50, 7));
    Canvas before(8, 5);
    before.dc->BitBlt(0, 0, 8, 5, canvas.dc.get(), 0, 0, gdi::Rop::SrcCopy);
    auto save = gdi::CreateBitmap(3, 2, 32);
    // At (6,4) only the glyph's top left two pixels fall on the 8 x 5 canvas. The first is white
    // and transparent, so the red one at (7,4) alone makes the canvas differ from its copy. The
    // saved bitmap must still restore correctly although most of the glyph hangs over the edge.
    EXPECT_EQ(DrawTransparentBitmapEx(*canvas.dc, *glyph, *save, 6, 4, kWhite), 1);
    EXPECT_FALSE(canvas.SameAs(before));
    gdi::DeviceContext saveDc;
    saveDc.SelectObject(save.get());
    canvas.dc->BitBlt(6, 4, 3, 2, &saveDc, 0, 0, gdi::Rop::SrcCopy);
    EXPECT_TRUE(canvas.SameAs(before));
}

TEST(GlyphsTest, CoordinatesAreSixteenBit) {
    auto glyph = SmallGlyph();
    Canvas wrapped(6, 3);
    // Cut to 16 bits, 65538 becomes 2 and 65536 becomes 0, which gives the same place as the
    // direct call below.
    DrawTransparentBitmap(*wrapped.dc, *glyph, 65536 + 2, 65536, kWhite);
    Canvas direct(6, 3);
    DrawTransparentBitmap(*direct.dc, *glyph, 2, 0, kWhite);
    EXPECT_TRUE(wrapped.SameAs(direct));
}

TEST(GlyphsTest, CopyBitmapRectCutsARectangle) {
    auto glyph = SmallGlyph();
    // The arguments are the source x and y, then width and height. Column 0 of the cut is source
    // column 1, so its column 2 would be source column 3, one past the glyph's edge.
    auto cut = CopyBitmapRect(*glyph, 1, 0, 3, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Width(), 3);
    EXPECT_EQ(cut->GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(cut->GetPixel(1, 1), kBlack);
    EXPECT_EQ(cut->GetPixel(2, 0), kBlack); // outside the source
    // A rectangle without width yields a null result, not an empty bitmap.
    EXPECT_FALSE(CopyBitmapRect(*glyph, 0, 0, 0, 2));
}

class GlyphFixture : public ::testing::Test {
protected:
    // Row of the staff's top line. The five lines are 8 pixels apart, at 40, 48, 56, 64 and 72,
    // and one position step is 4 pixels, so position 3 lies at row 52.
    static constexpr int kTop = 40;
    GlyphFixture() : canvas(160, 120) {
        CStaff& s = r.m_staves[1]; // a treble staff
        s.m_visible = 1;
        s.m_xStart = 4;
        s.m_xEnd = 156;
        s.m_topY = kTop;
        // The area ends at row 100 although the canvas has 120 rows; the bar line test relies on
        // that gap to see clipping.
        r.m_drawingArea = ScoreRect{0, 10, 160, 100};
    }
    // The bounding box of the pixels differing from white.
    gdi::Rect Ink(const Canvas& c) const {
        // The box starts inside out so that the first ink pixel sets all four edges. Right and
        // bottom are exclusive: a lone pixel at (5,6) gives {5, 6, 6, 7}. A blank canvas returns
        // the starting values unchanged.
        gdi::Rect box{1000, 1000, -1, -1};
        for (int y = 0; y < c.bitmap->Height(); ++y)
            for (int x = 0; x < c.bitmap->Width(); ++x)
                if (c.At(x, y) != kWhite) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
    CScoreRenderer r;
    Canvas canvas;
};

TEST_F(GlyphFixture, NoteheadDotsTakeTheModesColourBesideTheHead) {
    EXPECT_EQ(r.DrawNoteheadTransparent(*canvas.dc, r.NoteheadStrip(kNoteheadFilled), 20, 30, 2,
                                        kModeGreen),
              1);
    EXPECT_EQ(canvas.At(24, 34), kGreen);                   // the head
    for (int dotX : {35, 41}) {                             // x + 15 and x + 21
        EXPECT_EQ(canvas.At(dotX + 1, 32), kGreen);         // dots start 1 below y
        EXPECT_EQ(canvas.At(dotX + 1, 35), kWhite) << dotX; // 4 rows high, round
    }
    // The left edge is the head's x, and the right edge is the second dot's 41 plus its 4 columns.
    // Row 30 stays bare, so the ink begins at 31.
    EXPECT_EQ((Ink(canvas)), (gdi::Rect{20, 31, 45, 38}));

    // A note on a line (its centre row y + 4) has its dot in the space above, clear of the line.
    Canvas line(160, 120);
    // The final argument lifts the dot by 4 rows, from 31 to 34 up to 27 to 30. The head stays
    // where it was.
    EXPECT_EQ(r.DrawNoteheadTransparent(*line.dc, r.NoteheadStrip(kNoteheadFilled), 20, 30, 1,
                                        kModeBlack, true),
              1);
    EXPECT_EQ(line.At(36, 28), kBlack); // rows y - 3 to y
    EXPECT_EQ(line.At(36, 30), kBlack);
    EXPECT_EQ(line.At(36, 31), kWhite);
    EXPECT_EQ(line.At(36, 34), kWhite); // the line's row stays free
    r.SetHighlightColour(RGB(239, 239, 239));
    // Erasing fills boxes and so works without a strip. The whole 4 x 4 dot box takes the
    // highlight colour, including the corners that a round dot leaves bare.
    EXPECT_EQ(r.DrawNoteheadTransparent(*line.dc, nullptr, 20, 30, 1, kModeErase, true), 1);
    EXPECT_EQ(line.At(35, 27), RGB(239, 239, 239)); // the erased dot box moves with it
    EXPECT_EQ(line.At(38, 30), RGB(239, 239, 239));
    EXPECT_EQ(line.At(35, 31), kWhite);
}

TEST_F(GlyphFixture, ModesBelowElevenCopyTheExplosionFrameOpaquely) {
    // Grey appears behind the frame, so an opaque copy must replace it even where the frame holds
    // its own background.
    canvas.Fill(RGB(100, 100, 100));
    EXPECT_EQ(r.DrawNoteheadOpaque(*canvas.dc, r.NoteheadStrip(kNoteheadHalf), 10, 10, 9), 1);
    const gdi::Bitmap* strip = r.NoteheadStrip(kNoteheadHalf);
    // Frames lie side by side, 9 columns each, so mode 9 reads from column 9 * 9 = 81.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(canvas.At(10 + x, 10 + y), strip->GetPixel(81 + x, y));
    EXPECT_EQ(r.DrawNoteheadOpaque(*canvas.dc, strip, 30, 10, kModeErase), 1);
    EXPECT_EQ(canvas.At(30, 10), kWhite); // the system window colour
    // This is the last pixel of the 9 x 8 box that starts at (30,10); the next probe is one column
    // beyond it.
    EXPECT_EQ(canvas.At(38, 17), kWhite);
    EXPECT_EQ(canvas.At(39, 17), RGB(100, 100, 100));
    // A mode that cannot be drawn is answered with 0, here 15 for the opaque copy and -1 for the
    // transparent one.
    EXPECT_EQ(r.DrawNoteheadOpaque(*canvas.dc, strip, 30, 10, 15), 0);
    EXPECT_EQ(r.DrawNoteheadTransparent(*canvas.dc, strip, 30, 10, 0, -1), 0);
}

TEST_F(GlyphFixture, RestDotsAreTransparentAtTheirOwnHeight) {
    canvas.Fill(RGB(100, 100, 100));
    // The dot's row is passed separately from the rest's: its box starts at x + 15 = 25 and row
    // 50, while the rest starts at row 20.
    r.DrawNoteheadDots(*canvas.dc, r.Glyph(ScoreGlyph::RestQuarter), 10, 20, 1, 50, kModeBlack);
    EXPECT_EQ(canvas.At(25, 50), RGB(100, 100, 100)); // the dot's corner shows the page
    EXPECT_EQ(canvas.At(26, 51), kBlack);
    EXPECT_EQ(canvas.At(10, 20), RGB(100, 100, 100)); // the rest itself is transparent
}

TEST_F(GlyphFixture, AccidentalsStandTwelvePixelsAboveTheirPosition) {
    for (int code = 0; code <= 4; ++code) {
        SCOPED_TRACE(code);
        Canvas c(160, 120);
        EXPECT_EQ(r.DrawAccidentalGlyph(*c.dc, 1, code, 30, 3, kModeBlack), 1);
        Canvas expected(160, 120);
        // This depends on the enum's order: the black glyphs must follow the accidental codes with
        // 3 entries from one to the next, so code 2 is NaturalBlack + 6. Inserting an entry
        // between them breaks the lookup.
        const ScoreGlyph glyph =
            static_cast<ScoreGlyph>(static_cast<int>(ScoreGlyph::NaturalBlack) + 3 * code);
        DrawTransparentBitmap(*expected.dc, *r.Glyph(glyph), 30, kTop + 4 * 3 - 12, kWhite);
        EXPECT_TRUE(c.SameAs(expected));
        // Without this, two blank canvases would count as a match.
        EXPECT_GT(c.Ink(), 10);
    }
    EXPECT_EQ(r.DrawAccidentalGlyph(*canvas.dc, 1, kAccidentalNone, 30, 3, kModeBlack), 0);
    EXPECT_EQ(r.DrawAccidentalGlyph(*canvas.dc, 1, 6, 30, 3, kModeBlack), 0);
    // This has to come before the red sharp, which is drawn on the same canvas.
    EXPECT_EQ(canvas.Ink(), 0);
    r.DrawAccidentalGlyph(*canvas.dc, 1, kAccidentalSharp, 30, 4, kModeRed);
    std::set<gdi::COLORREF> colours;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            colours.insert(canvas.At(x, y));
    EXPECT_TRUE(colours.count(RGB(208, 0, 0)));
    EXPECT_FALSE(colours.count(kBlack));
}

TEST_F(GlyphFixture, ErasingAnAccidentalPaintsItsBoxAndRestoresTheLines) {
    r.SetHighlightColour(RGB(239, 239, 239));
    // On black, the highlight box, the grey lines and any paint spilled outside the box can all be
    // told apart.
    canvas.Fill(kBlack);
    EXPECT_EQ(r.DrawAccidentalGlyph(*canvas.dc, 1, kAccidentalDoubleFlat, 30, 4, kModeErase), 1);
    // The box: 14 wide (the double flat), 24 high from 12 above the position's y.
    const int y0 = kTop + 16 - 12;
    // The box covers rows 44 to 67 and columns 30 to 43; the loops go one pixel further on each
    // side to catch overpainting.
    for (int y = y0 - 1; y <= y0 + 24; ++y) {
        for (int x = 29; x <= 44; ++x) {
            const bool inside = x >= 30 && x < 44 && y >= y0 && y < y0 + 24;
            // Of the staff's lines, those at rows 48, 56 and 64 cross the box; 40 and 72 lie
            // outside it.
            const bool line = inside && (y - kTop) % 8 == 0 && y >= kTop && y <= kTop + 32;
            const gdi::COLORREF expected = !inside ? kBlack
                                           : line  ? kStaffGrey
                                                   : RGB(239, 239, 239);
            EXPECT_EQ(canvas.At(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(GlyphFixture, FlagsHangFromTheStemEnd) {
    const struct {
        // Positive codes are stem-up flags and negative ones stem-down. The down codes run the
        // other way: -3 is the eighth and -1 the thirty-second, so the magnitude is not the number
        // of flags.
        int code;
        ScoreGlyph glyph;
        // The thirty-second glyph is 8 rows taller and extends past the stem end. Upward it starts
        // at -7 but still finishes at 29, as 1 + 28 does; downward it starts at -28 like the
        // others and finishes at 8 instead of 0.
        int top; // relative to the stem end
        int height;
    } cases[] = {
        {1, ScoreGlyph::FlagUp8, 1, 28},       {2, ScoreGlyph::FlagUp16, 1, 28},
        {3, ScoreGlyph::FlagUp32, -7, 36},     {-3, ScoreGlyph::FlagDown8, -28, 28},
        {-2, ScoreGlyph::FlagDown16, -28, 28}, {-1, ScoreGlyph::FlagDown32, -28, 36},
    };
    const int stemEnd = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Canvas drawn(160, 120);
        EXPECT_EQ(r.DrawFlags(*drawn.dc, c.code, 60, stemEnd, 1, kModeBlack), 1);
        Canvas expected(160, 120);
        DrawTransparentBitmap(*expected.dc, *r.Glyph(c.glyph), 60, stemEnd + c.top, kWhite);
        EXPECT_TRUE(drawn.SameAs(expected));
        // The erase probes below are computed from this height, so a mismatch ends the test here.
        ASSERT_EQ(r.Glyph(c.glyph)->Height(), c.height);

        Canvas erased(160, 120, kBlack);
        EXPECT_EQ(r.DrawFlags(*erased.dc, c.code, 60, stemEnd, 1, kModeErase), 1);
        // Two opposite corners of the 8-column box must be cleared, and the pixels just right of
        // it and just below it must not.
        EXPECT_EQ(erased.At(60, stemEnd + c.top), kWhite);
        EXPECT_EQ(erased.At(67, stemEnd + c.top + c.height - 1), kWhite);
        EXPECT_EQ(erased.At(68, stemEnd + c.top), kBlack);
        EXPECT_EQ(erased.At(60, stemEnd + c.top + c.height), kBlack);
    }
    EXPECT_EQ(r.DrawFlags(*canvas.dc, 0, 60, 50, 1, kModeBlack), 0);
    EXPECT_EQ(canvas.Ink(), 0);
}

TEST_F(GlyphFixture, KeySignaturesUseTheirTablePositions) {
    CScoreRenderer& renderer = r;
    CStaff& bass = renderer.m_staves[0]; // a bass staff at the same place
    bass.m_visible = 1;
    bass.m_xStart = 4;
    bass.m_xEnd = 156;
    bass.m_topY = kTop;
    const struct {
        int staff;
        int key;
        // The value 8 lies outside the keys -7 to 7 and acts as no previous key: with key 0 and
        // cancel set it draws nothing, where a previous key of 2 draws two naturals.
        int previous;
        // Naturals need this set; with 0, going from two sharps to none leaves the staff blank.
        int cancel;
        int code;
        // Position steps down from the top line, negative above it. The bass rows are the treble
        // rows plus 2: three flats are 4, 1, 5 in treble and 6, 3, 7 in bass.
        std::vector<int> positions;
    } cases[] = {
        {0, -3, 8, 1, kAccidentalFlat, {6, 3, 7}},
        {1, -3, 8, 1, kAccidentalFlat, {4, 1, 5}},
        {1, 7, 8, 0, kAccidentalSharp, {0, 3, -1, 2, 5, 1, 4}},
        {0, 7, 8, 0, kAccidentalSharp, {2, 5, 1, 4, 7, 3, 6}},
        {1, -7, 8, 0, kAccidentalFlat, {4, 1, 5, 2, 6, 3, 7}},
        {0, -7, 8, 0, kAccidentalFlat, {6, 3, 7, 4, 8, 5, 9}},
        {0, 0, 2, 1, kAccidentalNatural, {2, 5}},
        {1, 0, 2, 1, kAccidentalNatural, {0, 3}},
        {1, 0, -2, 1, kAccidentalNatural, {4, 1}},
        {1, 0, 2, 0, kAccidentalNatural, {}},
        {1, 0, 8, 1, kAccidentalNatural, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.staff) + " key " + std::to_string(c.key) + " previous " +
                     std::to_string(c.previous));
        renderer.m_staves[c.staff].SetKey(c.key);
        Canvas drawn(160, 120);
        // The answer is 1 even for the cases that draw no accidental.
        EXPECT_EQ(
            renderer.DrawKeySignature(*drawn.dc, c.staff, 10, kModeBlack, c.previous, c.cancel), 1);
        Canvas expected(160, 120);
        // The signature's x of 10 counts from the staff's start at 4, hence 14; each accidental is
        // 8 further, so the third stands at 30.
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            renderer.DrawAccidentalGlyph(*expected.dc, c.staff, c.code,
                                         14 + 8 * static_cast<int>(i), c.positions[i], kModeBlack);
        EXPECT_TRUE(drawn.SameAs(expected));
        EXPECT_EQ(drawn.Ink() > 0, !c.positions.empty());
    }
}

TEST_F(GlyphFixture, KeySignaturesNeverDrawMoreThanSeven) {
    CStaff& staff = r.m_staves[1];
    // SetKey turns an out-of-range key into 0 instead of clamping it to 7.
    staff.SetKey(100); // as from a lesson file's key byte
    EXPECT_EQ(staff.m_key, 0);
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeBlack), 1);
    EXPECT_EQ(canvas.Ink(), 0);
    // Writing the field directly skips that check, so the drawing has to cope with the bad value
    // itself: it answers 1 and leaves the canvas blank. The next call adds a previous key that is
    // out of range too.
    staff.m_key = -100; // set past SetKey
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeBlack), 1);
    EXPECT_EQ(r.DrawKeySignature(*canvas.dc, 1, 10, kModeBlack, 77, 1), 1);
    staff.m_key = 0;
    EXPECT_EQ(r.DrawKeySignature(*canvas.dc, 1, 10, kModeBlack, -128, 1), 1);
    EXPECT_EQ(canvas.Ink(), 0);
    staff.m_visible = 0;
    // A drawable key is set so that the refusals below can only come from the hidden staff and
    // then from the clef.
    staff.SetKey(3);
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeBlack), 0);
    staff.m_visible = 1;
    staff.SetClef(2);
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeBlack), 0);
    EXPECT_EQ(canvas.Ink(), 0);
}

TEST_F(GlyphFixture, ErasingAKeySignaturePaintsItsWidthAcrossTheStaff) {
    r.m_staves[1].SetKey(-3);
    canvas.Fill(kBlack);
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeErase), 1);
    // Three flats at 8 columns each make the box 24 wide, columns 14 to 37. It spans rows 24 to
    // 79, from 16 above the top line to 7 below the bottom one.
    EXPECT_EQ(canvas.At(14, kTop - 16), kWhite);
    EXPECT_EQ(canvas.At(14 + 23, kTop + 39), kWhite);
    EXPECT_EQ(canvas.At(14 + 24, kTop), kBlack);
    EXPECT_EQ(canvas.At(14, kTop + 40), kBlack);
    // Row 48 is a staff line and is drawn again over the cleared box; row 44 lies between lines
    // and stays white.
    EXPECT_EQ(canvas.At(20, kTop + 8), kStaffGrey);
    EXPECT_EQ(canvas.At(20, kTop + 4), kWhite);

    // C major has no width: erasing its signature leaves the staff alone.
    r.m_staves[1].SetKey(0);
    canvas.Fill(kBlack);
    EXPECT_EQ(r.DrawStaffKeySignature(*canvas.dc, 1, 10, kModeErase), 1);
    // Ink here counts pixels differing from the black fill.
    EXPECT_EQ(canvas.Ink(kBlack), 0);

    // Erasing the naturals that cancel E flat major clears their width, not C major's.
    EXPECT_EQ(r.DrawKeySignature(*canvas.dc, 1, 10, kModeErase, -3, 1), 1);
    EXPECT_EQ(canvas.At(14, kTop - 16), kWhite);
    EXPECT_EQ(canvas.At(14 + 23, kTop + 4), kWhite);
    EXPECT_EQ(canvas.At(14 + 24, kTop + 4), kBlack);
}

// The columns a bar line covers at the middle of the staff pair, and its vertical extent.
struct BarPixels {
    std::vector<int> columns;
    int top = -1;
    int bottom = -1;
};

// Only pure black counts, so grey staff lines are ignored. The extent is measured on the first
// column found, from its first black row to one past its last; a gap in between would not show.
BarPixels Bar(const Canvas& c, int probeY) {
    BarPixels b;
    for (int x = 0; x < c.bitmap->Width(); ++x)
        if (c.At(x, probeY) == kBlack)
            b.columns.push_back(x);
    if (!b.columns.empty()) {
        const int x = b.columns.front();
        for (int y = 0; y < c.bitmap->Height(); ++y)
            if (c.At(x, y) == kBlack) {
                if (b.top < 0)
                    b.top = y;
                b.bottom = y + 1;
            }
    }
    return b;
}

TEST_F(GlyphFixture, BarLinesByType) {
    CStaff& upper = r.m_staves[1];
    CStaff& lower = r.m_staves[2];
    // The whole staff is copied first and moved afterwards; the other way round, the copy would
    // overwrite the new top.
    lower = upper;
    lower.m_topY = kTop + 40;
    const struct {
        // Types 0 and 7 both leave the probed row empty and differ only in their answer.
        int type;
        std::vector<int> columns; // relative to x
        int answer;
    } cases[] = {
        {0, {}, 0},     {1, {0}, 1},       {2, {0}, 1},       {3, {0, 3}, 1},
        {4, {0, 3}, 1}, {5, {0, 3, 4}, 1}, {6, {0, 1, 4}, 1}, {7, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Canvas drawn(160, 120);
        EXPECT_EQ(r.DrawBarLine(*drawn.dc, 1, 20, 2, c.type), c.answer);
        // Row 76 lies in the gap between the upper staff's last line at 72 and the lower staff's
        // first at 80.
        const BarPixels b = Bar(drawn, kTop + 36);
        std::vector<int> expected;
        for (int dx : c.columns)
            expected.push_back(4 + 20 + dx);
        EXPECT_EQ(b.columns, expected);
        if (!expected.empty()) {
            EXPECT_EQ(b.top, kTop);                             // the upper staff's top line
            EXPECT_EQ(b.bottom, std::min(kTop + 40 + 33, 100)); // within the drawing area
        }
    }
    r.m_drawingArea.top = kTop + 5;
    Canvas clipped(160, 120);
    r.DrawBarLine(*clipped.dc, 1, 20, 2, 1);
    EXPECT_EQ(Bar(clipped, kTop + 36).top, kTop + 5);
    Canvas beyond(160, 120);
    // Counted from the staff's start, 152 lands on 156, which equals m_xEnd and is refused; 151
    // lands on 155 and is drawn. The end is exclusive.
    EXPECT_EQ(r.DrawBarLine(*beyond.dc, 1, 156 - 4, 2, 1), 0); // past the staff's end
    EXPECT_EQ(beyond.Ink(), 0);
    EXPECT_EQ(r.DrawBarLine(*beyond.dc, 1, 156 - 5, 2, 1), 1);
    EXPECT_EQ(r.DrawBarLine(*beyond.dc, 1, 10, 12, 1), 0);
}

TEST_F(GlyphFixture, GridLinesAtEveryResolutionStep) {
    CScoreItemList list;
    list.m_measureLength = 480; // 4/4 at 120 ticks per quarter
    Canvas wide(700, 120);
    // The fixture's staff ends at 156, far short of the 640 pixels of grid drawn here.
    r.m_staves[1].m_xEnd = 690;
    // A step of 30 ticks divides the 480-tick measure into 16 lines, and 640 / 16 puts them 40
    // pixels apart.
    EXPECT_EQ(r.DrawBeatLines(*wide.dc, 1, 1, list, 0, 640, 30), 1);
    std::vector<int> columns;
    for (int x = 0; x < 700; ++x)
        for (int y = 0; y < 120; ++y)
            if (wide.At(x, y) == RGB(192, 192, 192)) {
                columns.push_back(x);
                break;
            }
    // The loop below indexes 16 entries, so a wrong count must stop the test first.
    ASSERT_EQ(columns.size(), 16u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(columns[static_cast<std::size_t>(k)], 4 + 4 + 40 * k);
    // Dotted: three on, three off from the top.
    EXPECT_EQ(wide.At(8, kTop), RGB(192, 192, 192));
    EXPECT_EQ(wide.At(8, kTop + 3), kWhite);

    Canvas none(160, 120);
    // A step of 0, like the zero measure length after it, gives no grid to divide: the answer is 0
    // and nothing is drawn.
    EXPECT_EQ(r.DrawBeatLines(*none.dc, 1, 1, list, 0, 100, 0), 0);
    list.m_measureLength = 0;
    EXPECT_EQ(r.DrawBeatLines(*none.dc, 1, 1, list, 0, 100, 30), 0);
    EXPECT_EQ(none.Ink(), 0);
}

TEST_F(GlyphFixture, StaffLinesUnderAnErasedChord) {
    CChordItem item;
    item.m_x = 60;
    item.m_layout.noteCount = 1;
    item.m_layout.width = 20;
    // The lines come back over columns 40 to 86, well wider than the item's own 20, and the pixel
    // beyond each end must stay white.
    EXPECT_EQ(r.RedrawStaffUnderItem(*canvas.dc, 1, item), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(canvas.At(40, kTop + 8 * i), kStaffGrey);
        EXPECT_EQ(canvas.At(86, kTop + 8 * i), kStaffGrey);
        EXPECT_EQ(canvas.At(39, kTop + 8 * i), kWhite);
        EXPECT_EQ(canvas.At(87, kTop + 8 * i), kWhite);
    }
}

} // namespace
