// Object selection, lifetime, creation failures, resources and PNG files.

#include "GdiTestUtil.h"

#include "gdi/Png.h"
#include "gdi/Resources.h"

#include <gtest/gtest.h>

namespace gdi {
namespace {

using test::Canvas;
using test::Rows;

TEST(ObjectTest, SelectAnswersThePreviousObjectAndIgnoresNull) {
    Canvas canvas(2, 2);
    auto red = CreatePen(PenStyle::Solid, 1, RGB(255, 0, 0));
    auto blue = CreatePen(PenStyle::Solid, 1, RGB(0, 0, 255));
    const Pen* original = canvas.dc->SelectObject(red.get());
    EXPECT_EQ(original, GetStockPen(StockObject::BlackPen));
    EXPECT_EQ(canvas.dc->SelectObject(blue.get()), red.get());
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

    DeviceContext memory;
    {
        auto bitmap = CreateBitmap(3, 3, 32);
        memory.SelectObject(bitmap.get());
    }
    ASSERT_NE(memory.GetCurrentBitmap(), nullptr);
    EXPECT_EQ(memory.GetCurrentBitmap()->Width(), 1);
    memory.LineTo(5, 5); // draws into the 1 x 1 default, harmlessly
}

TEST(ObjectTest, ContextDestroyedBeforeItsObjectsLeavesThemUsable) {
    auto pen = CreatePen(PenStyle::Solid, 1, RGB(255, 0, 0));
    {
        Canvas canvas(2, 2);
        canvas.dc->SelectObject(pen.get());
    }
    Canvas other(2, 1);
    other.dc->SelectObject(pen.get());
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
    EXPECT_FALSE(CreateBitmap(0, 4, 32));
    EXPECT_FALSE(CreateBitmap(4, 4, 8));
    EXPECT_FALSE(CreatePen(PenStyle::Solid, -1, 0));
}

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

TEST(ObjectTest, PngRoundTripKeepsEveryPixel) {
    auto bitmap = CreateBitmap(37, 11, 32);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            bitmap->SetPixel(x, y, RGB(x * 7, y * 23, (x < 20) ? 255 : (x * y) & 0xFF));
    const std::vector<std::uint8_t> bytes = EncodePng(*bitmap);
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
    damaged[60] ^= 0x5A;
    auto result = DecodePng(damaged); // may decode to other pixels, must not crash
    (void)result;
    EXPECT_FALSE(DecodePng({}));
}

} // namespace
} // namespace gdi
