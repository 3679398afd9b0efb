// Raster operations, format conversions and edges of BitBlt and PatBlt.

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

namespace gdi {
namespace {

using test::Canvas;
using test::Rows;

// Copies and fills tiny bitmaps through device contexts and compares the resulting pixels with
// values worked out by hand. Most tests build a source and a destination, set the colours, brush
// or clip that the transfer depends on, make one call and read the destination bitmap directly.
// State sits in the contexts, so it must be set before the blit, and on the right side: the
// source's background colour matters when going to monochrome, the destination's colours when
// coming from it.
TEST(BlitTest, EveryRasterOperationCombinesPatternSourceAndDestinationByItsCode) {
    // With every channel of pattern, source and destination set to 0xF0, 0xCC and 0xAA, each
    // channel of the result is the operation's code byte.
    const Rop rops[] = {Rop::SrcCopy,    Rop::SrcPaint,   Rop::SrcAnd,      Rop::SrcInvert,
                        Rop::SrcErase,   Rop::NotSrcCopy, Rop::NotSrcErase, Rop::MergeCopy,
                        Rop::MergePaint, Rop::PatCopy,    Rop::PatPaint,    Rop::PatInvert,
                        Rop::DstInvert,  Rop::Blackness,  Rop::Whiteness};
    Canvas source(1, 1, RGB(0xCC, 0xCC, 0xCC));
    auto pattern = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    for (Rop rop : rops) {
        // The code byte is bits 16 to 23 of the enum value. The three inputs, 11110000, 11001100
        // and 10101010, put each of the eight combinations of pattern, source and destination bits
        // in its own bit position, so the result spells out the truth table. PatInvert, for
        // example, gives 0xF0 ^ 0xAA = 0x5A.
        const int code = static_cast<int>((static_cast<std::uint32_t>(rop) >> 16) & 0xFF);
        SCOPED_TRACE(code);
        Canvas dest(1, 1, RGB(0xAA, 0xAA, 0xAA));
        dest.dc->SelectObject(pattern.get());
        EXPECT_TRUE(dest.dc->BitBlt(0, 0, 1, 1, source.dc.get(), 0, 0, rop));
        EXPECT_EQ(dest.bitmap->GetPixel(0, 0), RGB(code, code, code));
    }
}

TEST(BlitTest, ColourToMonochromeMakesTheSourceBackgroundColourWhite) {
    const COLORREF key = RGB(255, 0, 0);
    Canvas source(3, 1);
    source.bitmap->SetPixel(0, 0, key);
    source.bitmap->SetPixel(1, 0, RGB(0, 0, 0));
    source.bitmap->SetPixel(2, 0, RGB(250, 250, 250));
    // The key is read from the source context, not from the mask's.
    source.dc->SetBkColor(key);
    auto mask = CreateBitmap(3, 1, 1);
    DeviceContext maskDc;
    maskDc.SelectObject(mask.get());
    ASSERT_TRUE(maskDc.BitBlt(0, 0, 3, 1, source.dc.get(), 0, 0, Rop::SrcCopy));
    EXPECT_EQ(mask->GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask->GetPixel(1, 0), RGB(0, 0, 0));
    // Near-white still becomes black: the conversion compares with the key colour and does not
    // judge brightness.
    EXPECT_EQ(mask->GetPixel(2, 0), RGB(0, 0, 0));
}

TEST(BlitTest, MonochromeToColourUsesTheDestinationTextAndBackgroundColours) {
    auto mono = CreateBitmap(2, 1, 1);
    // Only pixel 0 is set. Pixel 1 stays as created and counts as black, so it takes the text
    // colour, while the white one takes the background colour.
    mono->SetPixel(0, 0, RGB(255, 255, 255));
    DeviceContext monoDc;
    monoDc.SelectObject(mono.get());
    Canvas dest(2, 1);
    dest.dc->SetTextColor(RGB(200, 0, 0));
    dest.dc->SetBkColor(RGB(0, 0, 200));
    ASSERT_TRUE(dest.dc->BitBlt(0, 0, 2, 1, &monoDc, 0, 0, Rop::SrcCopy));
    EXPECT_EQ(dest.bitmap->GetPixel(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(dest.bitmap->GetPixel(1, 0), RGB(200, 0, 0));
}

TEST(BlitTest, SourceOutsideItsBitmapLeavesTheDestinationAlone) {
    Canvas source(4, 1, RGB(0, 0, 0));
    Canvas dest(4, 1);
    // Destination x reads source x - 2, so columns 0 and 1 have no source pixel and stay white,
    // while 2 and 3 read columns 0 and 1. The call still succeeds.
    ASSERT_TRUE(dest.dc->BitBlt(0, 0, 4, 1, source.dc.get(), -2, 0, Rop::SrcCopy));
    EXPECT_EQ(dest.Ascii(), Rows({"..##"}));
    EXPECT_FALSE(dest.dc->BitBlt(0, 0, 4, 1, nullptr, 0, 0, Rop::SrcCopy));
}

TEST(BlitTest, OverlappingCopyWithinOneBitmapReadsTheOldPixels) {
    Canvas canvas(4, 1);
    canvas.bitmap->SetPixel(0, 0, RGB(1, 0, 0));
    canvas.bitmap->SetPixel(1, 0, RGB(2, 0, 0));
    canvas.bitmap->SetPixel(2, 0, RGB(3, 0, 0));
    canvas.bitmap->SetPixel(3, 0, RGB(4, 0, 0));
    // Copying in place from left to right would spread the first value over the whole row.
    canvas.dc->BitBlt(1, 0, 3, 1, canvas.dc.get(), 0, 0, Rop::SrcCopy);
    EXPECT_EQ(canvas.bitmap->GetPixel(1, 0), RGB(1, 0, 0));
    EXPECT_EQ(canvas.bitmap->GetPixel(2, 0), RGB(2, 0, 0));
    EXPECT_EQ(canvas.bitmap->GetPixel(3, 0), RGB(3, 0, 0));
}

TEST(BlitTest, PatternInvertTwiceRestoresAndPatternsAlignToTheOrigin) {
    auto checker = CreateBitmap(2, 2, 32);
    checker->SetPixel(0, 0, RGB(0, 0, 0));
    checker->SetPixel(1, 0, RGB(255, 255, 255));
    checker->SetPixel(0, 1, RGB(255, 255, 255));
    checker->SetPixel(1, 1, RGB(0, 0, 0));
    auto brush = CreatePatternBrush(*checker);
    checker.reset(); // the brush keeps its own copy

    Canvas canvas(5, 3, RGB(10, 20, 30));
    canvas.dc->SelectObject(brush.get());
    canvas.dc->FillRect(Rect{1, 1, 5, 3}, brush.get());
    // Black falls where x + y is even, as in the pattern bitmap repeated from (0, 0).
    EXPECT_EQ(canvas.Ascii(), Rows({".....", ".#.#.", "..#.#"}));

    Canvas xored(5, 1, RGB(10, 20, 30));
    xored.dc->SelectObject(brush.get());
    ASSERT_TRUE(xored.dc->PatBlt(0, 0, 5, 1, Rop::PatInvert));
    // XOR with a white pattern pixel inverts the channel and with a black one leaves it, so a
    // second pass restores both.
    EXPECT_EQ(xored.bitmap->GetPixel(1, 0), RGB(255 - 10, 255 - 20, 255 - 30));
    EXPECT_EQ(xored.bitmap->GetPixel(0, 0), RGB(10, 20, 30));
    xored.dc->PatBlt(0, 0, 5, 1, Rop::PatInvert);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(xored.bitmap->GetPixel(x, 0), RGB(10, 20, 30));
    EXPECT_FALSE(xored.dc->PatBlt(0, 0, 1, 1, Rop::SrcCopy)); // needs a source
}

TEST(BlitTest, BlitsAreClippedToTheDestination) {
    Canvas source(8, 8, RGB(0, 0, 0));
    Canvas dest(4, 3);
    dest.dc->IntersectClipRect(1, 0, 3, 2);
    // Destination (x, y) reads source (x + 5, y + 5). The clip leaves columns 1 and 2 and rows 0
    // and 1, which read columns 6 and 7 and rows 5 and 6, just inside the 8 x 8 source.
    ASSERT_TRUE(dest.dc->BitBlt(-5, -5, 20, 20, source.dc.get(), 0, 0, Rop::SrcCopy));
    EXPECT_EQ(dest.Ascii(), Rows({".##.", ".##.", "...."}));
}

} // namespace
} // namespace gdi
