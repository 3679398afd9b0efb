/*
 * Tiles a small bitmap onto a black canvas and compares every canvas pixel, so a shifted pattern
 * and drawing outside the rectangle both fail.
 */
#include "training/TileBitmap.h"

#include <gtest/gtest.h>

namespace {

TEST(TileBitmap, RepeatsFromTheCornerAndCutsTheLastRowAndColumn) {
    // Six different colours, so swapped rows or columns show.
    const std::uint32_t words[] = {0x110000, 0x220000, 0x330000, 0x001100, 0x002200, 0x003300};
    auto tile = gdi::CreateBitmapFromWords(3, 2, words);
    auto canvas = gdi::CreateBitmap(10, 8, 32); // black
    gdi::DeviceContext dc(*canvas);
    // The area is 7 by 5 and the tile 3 by 2, leaving one column and one row for the cut tiles.
    const gdi::Rect rect{1, 2, 8, 7};
    ASSERT_TRUE(TileBitmap(*tile, rect, dc));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside =
                x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            const gdi::COLORREF expected =
                inside ? tile->GetPixel((x - rect.left) % 3, (y - rect.top) % 2)
                       : gdi::RGB(0, 0, 0);
            EXPECT_EQ(canvas->GetPixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(TileBitmap, AnEmptyBitmapCannotBeTiled) {
    gdi::Bitmap empty(0, 0, false);
    auto canvas = gdi::CreateBitmap(4, 4, 32);
    gdi::DeviceContext dc(*canvas);
    // A tile without width or height could never fill the area, so the call must report failure.
    EXPECT_FALSE(TileBitmap(empty, {0, 0, 4, 4}, dc));
}

} // namespace
