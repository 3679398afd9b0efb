// Object selection, lifetime, creation failures, resources and PNG files.

#include "GdiTestUtil.h"

#include "gdi/Resources.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>
#include <png.h>

namespace gdi {
namespace {

using test::Canvas;
using test::Rows;

// Selecting answers the object it replaces, so a caller can put the old one back. The chain here
// runs from the stock black pen to red, to blue and back to the stock pen.
TEST(ObjectTest, SelectAnswersThePreviousObjectAndIgnoresNull) {
    Canvas canvas(2, 2);
    auto red = CreatePen(PenStyle::Solid, 1, RGB(255, 0, 0));
    auto blue = CreatePen(PenStyle::Solid, 1, RGB(0, 0, 255));
    const Pen* original = canvas.dc->SelectObject(red.get());
    EXPECT_EQ(original, GetStockPen(StockObject::BlackPen));
    EXPECT_EQ(canvas.dc->SelectObject(blue.get()), red.get());
    // The cast picks the pen overload, since a bare nullptr would fit pens and brushes alike. The
    // null answer does not mean that no pen was selected: blue is still current afterwards.
    EXPECT_EQ(canvas.dc->SelectObject(static_cast<const Pen*>(nullptr)), nullptr);
    EXPECT_EQ(canvas.dc->GetCurrentPen(), blue.get());
    EXPECT_EQ(canvas.dc->SelectObject(original), blue.get());

    auto brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(canvas.dc->SelectObject(brush.get()), GetStockBrush(StockObject::WhiteBrush));
    EXPECT_EQ(canvas.dc->SetTextColor(RGB(1, 1, 1)), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc->SetBkColor(RGB(2, 2, 2)), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc->SetBkMode(BkMode::Transparent), BkMode::Opaque);
    EXPECT_EQ(canvas.dc->SetTextAlign(kTaCenter), kTaLeft | kTaTop);
}

// The object dies while a context still has it selected. The context must then hold its default
// again rather than a pointer to the dead object, and drawing must go on working.
TEST(ObjectTest, DestroyingASelectedObjectFallsBackToTheDefault) {
    Canvas canvas(4, 1);
    {
        auto red = CreatePen(PenStyle::Solid, 1, RGB(255, 0, 0));
        canvas.dc->SelectObject(red.get());
    }
    EXPECT_EQ(canvas.dc->GetCurrentPen(), GetStockPen(StockObject::BlackPen));
    canvas.dc->MoveTo(0, 0);
    canvas.dc->LineTo(4, 0);
    EXPECT_EQ(canvas.Ascii(), Rows({"####"}));

    // The same rule for a bitmap: once the 3 x 3 one is gone, the context is back on its 1 x 1
    // default, not on null.
    DeviceContext memory;
    {
        auto bitmap = CreateBitmap(3, 3, 32);
        memory.SelectObject(bitmap.get());
    }
    ASSERT_NE(memory.GetCurrentBitmap(), nullptr);
    EXPECT_EQ(memory.GetCurrentBitmap()->Width(), 1);
    memory.LineTo(5, 5); // draws into the 1 x 1 default, harmlessly
}

// The opposite order: the context goes first. The pen outlives both contexts, so neither its next
// selection nor its own destruction may reach back to the dead one.
TEST(ObjectTest, ContextDestroyedBeforeItsObjectsLeavesThemUsable) {
    auto pen = CreatePen(PenStyle::Solid, 1, RGB(255, 0, 0));
    {
        Canvas canvas(2, 2);
        canvas.dc->SelectObject(pen.get());
    }
    Canvas other(2, 1);
    other.dc->SelectObject(pen.get());
    // No MoveTo comes first, so the line starts at the initial position. Both pixels of the row
    // being red shows that this is (0, 0).
    other.dc->LineTo(2, 0);
    EXPECT_EQ(other.Ascii(RGB(255, 0, 0)), Rows({"##"}));
}

TEST(ObjectTest, MemoryContextStartsMonochromeAndCompatibleBitmapsFollowIt) {
    DeviceContext memory;
    auto mono = CreateCompatibleBitmap(memory, 4, 4);
    ASSERT_TRUE(mono);
    EXPECT_TRUE(mono->IsMonochrome());
    Canvas canvas(2, 2);
    auto colour = CreateCompatibleBitmap(*canvas.dc, 4, 4);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->BitsPixel(), 32);
    // Refused arguments give a null result: a width of zero, a depth of 8 bits and a negative pen
    // width.
    EXPECT_FALSE(CreateBitmap(0, 4, 32));
    EXPECT_FALSE(CreateBitmap(4, 4, 8));
    EXPECT_FALSE(CreatePen(PenStyle::Solid, -1, 0));
}

// The number given is how many creations still succeed before one fails. With 1 the pen passes,
// the brush fails and the bitmap passes again; with 0 the very next creation fails, and loading a
// resource counts as one. The failure is used up each time, so nothing is left over for later
// tests.
TEST(ObjectTest, InjectedFailureFailsExactlyOneCreation) {
    InjectCreateFailure(1);
    EXPECT_TRUE(CreatePen(PenStyle::Solid, 1, 0));
    EXPECT_FALSE(CreateSolidBrush(0));
    EXPECT_TRUE(CreateBitmap(1, 1, 32));
    InjectCreateFailure(0);
    EXPECT_FALSE(LoadBitmap(230));
    EXPECT_TRUE(LoadBitmap(230));
}

TEST(ObjectTest, ResourceBitmapsAreFoundByNumber) {
    auto dot = LoadBitmap(230);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->Width(), 4);
    EXPECT_EQ(dot->Height(), 4);
    EXPECT_EQ(dot->GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dot->GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_FALSE(LoadBitmap(-1));
    EXPECT_FALSE(LoadBitmap(99999));
}

// A PNG of the forms the old hand-made reader refused: 16 bits a channel, with alpha, Adam7
// interlaced. Pixel (x, y) is RGB(x * 40, y * 60, 200) at half opacity.
std::vector<std::uint8_t> InterlacedSixteenBitPng(int w, int h) {
    // Made before the setjmp: libpng's longjmp would skip their destructors.
    std::vector<std::uint8_t> out;
    // Eight bytes a pixel: four channels of two bytes each.
    std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(8 * w));
    std::vector<png_bytep> pointers;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The null handlers above leave libpng's own error handling, which jumps back to here with a
    // nonzero value. The caller recognises the failure by the empty result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 16,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int channel[4] = {x * 40, y * 60, 200, 128};
            for (int c = 0; c < 4; ++c) {
                // The same byte goes into the high and the low half, so the sample is 257 times
                // the 8-bit value: 40 becomes 0x2828. Dropping the low byte or dividing by 257
                // both give exactly 40 back.
                rows[y][8 * x + 2 * c] = static_cast<std::uint8_t>(channel[c]);
                rows[y][8 * x + 2 * c + 1] = static_cast<std::uint8_t>(channel[c]);
            }
        }
        pointers.push_back(rows[y].data());
    }
    // Adam7 goes over the picture in several passes, so libpng needs the pointers to the complete
    // rows at once.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(ObjectTest, PngFilesRoundTripAndDamageIsRefused) {
    using testing_support::DecodePng;
    auto bitmap = CreateBitmap(37, 11, 32);
    // The factors keep red and green within a byte (36 * 7 = 252, 10 * 23 = 230). The product in
    // blue can exceed it and is masked: 36 * 10 = 360 becomes 104.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            bitmap->SetPixel(x, y, RGB(x * 7, y * 23, (x < 20) ? 255 : (x * y) & 0xFF));
    const std::vector<std::uint8_t> bytes = testing_support::EncodePng(*bitmap);
    auto back = DecodePng(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Width(), 37);
    ASSERT_EQ(back->Height(), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(back->GetPixel(x, y), bitmap->GetPixel(x, y)) << x << "," << y;

    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_FALSE(DecodePng(truncated));
    std::vector<std::uint8_t> damaged = bytes;
    // The closing IEND chunk takes the last 12 bytes and the CRC before it 4 more, so 20 from the
    // end still hits data.
    damaged[bytes.size() - 20] ^= 0x5A; // inside the image data: its CRC no longer matches
    EXPECT_FALSE(DecodePng(damaged));
    EXPECT_FALSE(DecodePng({}));

    // At 6 x 4 the largest values are 200 and 180, so no channel wraps. The colours must come back
    // unblended although the pixels are half transparent.
    const std::vector<std::uint8_t> deep = InterlacedSixteenBitPng(6, 4);
    ASSERT_FALSE(deep.empty());
    auto read = DecodePng(deep);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Width(), 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(read->GetPixel(x, y), RGB(x * 40, y * 60, 200)) << x << "," << y;
}

} // namespace
} // namespace gdi
