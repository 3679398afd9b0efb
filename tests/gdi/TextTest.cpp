// Fonts through fontconfig and FreeType, and text drawing.

#include "GdiTestUtil.h"

#include "gdi/FontFace.h"

#include <gtest/gtest.h>

namespace gdi {
namespace {

using test::Canvas;

// A negative height asks for the em size and a positive one for the cell height. The result can be
// null, so the tests assert it before use.
std::unique_ptr<Font> MakeFont(const char* face, int height, int weight = 400,
                               bool italic = false) {
    LogFont lf;
    lf.height = height;
    lf.weight = weight;
    lf.italic = italic;
    lf.quality = FontQuality::ClearType;
    lf.faceName = face;
    return CreateFontIndirect(lf);
}

// The smallest box around the pixels that differ from the background, with right and bottom
// exclusive: a single pixel at (5, 3) gives {5, 3, 6, 4}. It starts inside out, so a bitmap
// without ink answers {width, height, 0, 0}, and a right edge of 0 means that nothing was drawn.
Rect InkBox(const Bitmap& bitmap, COLORREF background) {
    Rect box{bitmap.Width(), bitmap.Height(), 0, 0};
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.GetPixel(x, y) == background)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

TEST(TextTest, WindowsFaceNamesResolveToTheMetricCompatibleFaces) {
    struct Case {
        const char* face;
        int weight;
        bool italic;
        const char* file;
    };
    // Weight 500 still takes the regular face. A style spelled out in the name wins over the
    // fields: "Times New Roman Bold Italic" stays bold italic even at weight 400 without the
    // italic flag.
    const Case cases[] = {
        {"Arial", 500, false, "LiberationSans-Regular"},
        {"Arial", 700, false, "LiberationSans-Bold"},
        {"Times New Roman Bold Italic", 700, true, "LiberationSerif-BoldItalic"},
        {"Times New Roman Bold Italic", 400, false, "LiberationSerif-BoldItalic"},
        {"Times New Roman", 400, false, "LiberationSerif-Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        auto font = MakeFont(c.face, -10, c.weight, c.italic);
        ASSERT_TRUE(font);
        // Just the file name is looked for, because the directory depends on where the system
        // keeps its fonts.
        EXPECT_NE(font->FilePath().find(c.file), std::string::npos) << font->FilePath();
    }
}

TEST(TextTest, HeightsAskForTheEmOrTheCell) {
    auto em = MakeFont("Arial", -10);
    ASSERT_TRUE(em);
    const TextMetric& m = em->Metrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    // With an em of 10 the internal leading is what the cell has beyond it: a height of 12 would
    // leave 2.
    EXPECT_EQ(m.internalLeading, m.height - 10);
    EXPECT_GE(m.ascent, 8);
    EXPECT_LE(m.ascent, 10);

    auto cell = MakeFont("Arial", 16);
    ASSERT_TRUE(cell);
    // A cell height is met to within a pixel, unlike the em size above, which enters its equation
    // exactly.
    EXPECT_NEAR(cell->Metrics().height, 16, 1);
}

TEST(TextTest, ExtentIsTheSumOfTheAdvances) {
    auto font = MakeFont("Arial", -10);
    ASSERT_TRUE(font);
    Canvas canvas(4, 4);
    canvas.dc->SelectObject(font.get());
    const Size ab = canvas.dc->GetTextExtent("ab");
    // Holds while no kerning is applied between the two letters. The height comes from the font,
    // not from the ink of the letters.
    EXPECT_EQ(ab.cx, canvas.dc->GetTextExtent("a").cx + canvas.dc->GetTextExtent("b").cx);
    EXPECT_EQ(ab.cy, font->Metrics().height);
    EXPECT_EQ(canvas.dc->GetTextExtent("").cx, 0);
    EXPECT_GT(canvas.dc->GetTextExtent("1").cx, 3);
    EXPECT_LT(canvas.dc->GetTextExtent("1").cx, 8);
}

TEST(TextTest, TransparentTextStaysInItsCellAndIsAntialiased) {
    auto font = MakeFont("Arial", -10);
    ASSERT_TRUE(font);
    Canvas canvas(40, 20);
    canvas.dc->SelectObject(font.get());
    canvas.dc->SetBkMode(BkMode::Transparent);
    canvas.dc->TextOut(5, 3, "42 8");
    const Size extent = canvas.dc->GetTextExtent("42 8");
    const Rect ink = InkBox(*canvas.bitmap, RGB(255, 255, 255));
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 5 + extent.cx);
    EXPECT_GE(ink.top, 3);
    EXPECT_LE(ink.bottom, 3 + extent.cy);
    bool dark = false;
    bool grey = false;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int r = GetRValue(canvas.bitmap->GetPixel(x, y));
            // Black text on white: red below 80 is a pixel almost fully covered, 101 to 229 one
            // partly covered. Drawing without smoothing would give just 0 and 255 and leave grey
            // false.
            dark |= r < 80;
            grey |= r > 100 && r < 230;
        }
    }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(grey);
}

TEST(TextTest, OpaqueTextPaintsTheCellAndAlignmentMovesTheReferencePoint) {
    auto font = MakeFont("Arial", -10);
    ASSERT_TRUE(font);
    Canvas opaque(40, 20);
    opaque.dc->SelectObject(font.get());
    opaque.dc->SetBkColor(RGB(255, 0, 0));
    opaque.dc->TextOut(4, 2, "17");
    const Size extent = opaque.dc->GetTextExtent("17");
    // Background red and glyph black both differ from white, so the ink box is the whole painted
    // cell, including the blank margins around the digits.
    EXPECT_EQ(InkBox(*opaque.bitmap, RGB(255, 255, 255)),
              (Rect{4, 2, 4 + extent.cx, 2 + extent.cy}));

    Canvas left(40, 20);
    left.dc->SelectObject(font.get());
    left.dc->SetBkMode(BkMode::Transparent);
    left.dc->TextOut(10, 2, "17");
    Canvas centred(40, 20);
    centred.dc->SelectObject(font.get());
    centred.dc->SetBkMode(BkMode::Transparent);
    centred.dc->SetTextAlign(kTaCenter | kTaTop);
    // Both sides must halve the width alike: for an extent of 11 the reference point is 15, and
    // the text has to start at 10 again to match the left-aligned canvas pixel for pixel.
    centred.dc->TextOut(10 + extent.cx / 2, 2, "17");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(centred.bitmap->GetPixel(x, y), left.bitmap->GetPixel(x, y));
}

TEST(TextTest, DrawTextMeasuresLinesAndDropsPrefixMarks) {
    auto font = MakeFont("Arial", -10);
    ASSERT_TRUE(font);
    Canvas canvas(60, 40);
    canvas.dc->SelectObject(font.get());
    // An empty rectangle, of which the top left corner counts. Measuring moves right to the end of
    // the wider line, here the second, and bottom down by both line heights.
    Rect rect{2, 3, 2, 3};
    const int height = canvas.dc->DrawText("Stage\nMeas 12", rect, kDtCalcRect);
    EXPECT_EQ(height, 2 * font->Metrics().height);
    EXPECT_EQ(rect.bottom, 3 + height);
    EXPECT_EQ(rect.right, 2 + canvas.dc->GetTextExtent("Meas 12").cx);
    EXPECT_EQ(InkBox(*canvas.bitmap, RGB(255, 255, 255)).right, 0); // nothing drawn

    Rect one{0, 0, 60, 40};
    // The ampersand is a prefix mark and takes no width, so the result equals that of "Ok".
    canvas.dc->DrawText("&Ok", one, kDtCalcRect | kDtSingleLine);
    EXPECT_EQ(one.right, canvas.dc->GetTextExtent("Ok").cx);

    // The text is wider than 5 pixels, so it must be cut at the rectangle's right edge. The canvas
    // is still blank here, since the calls before it just measured.
    Rect clip{0, 0, 5, 40};
    canvas.dc->SetBkMode(BkMode::Transparent);
    canvas.dc->DrawText("Wide text", clip, kDtSingleLine);
    EXPECT_LE(InkBox(*canvas.bitmap, RGB(255, 255, 255)).right, 5);
}

// 0x80 and 0x96 lie in the range where Windows-1252 departs from Latin-1. 0x81 has no character
// there and keeps its own code, as do 0x41 and 0xE9.
TEST(TextTest, Windows1252BytesDecodeToUnicode) {
    EXPECT_EQ(DecodeCp1252(0x41), U'A');
    EXPECT_EQ(DecodeCp1252(0x80), U'\u20AC');
    EXPECT_EQ(DecodeCp1252(0x96), U'\u2013');
    EXPECT_EQ(DecodeCp1252(0x81), U'\u0081');
    EXPECT_EQ(DecodeCp1252(0xE9), U'\u00E9');
    auto font = MakeFont("Arial", -12);
    ASSERT_TRUE(font);
    Canvas canvas(4, 4);
    canvas.dc->SelectObject(font.get());
    EXPECT_GT(canvas.dc->GetTextExtent("\x80").cx, 0); // the euro sign has a glyph
}

} // namespace
} // namespace gdi
