/*
 * Steps across the rectangle in bitmap-sized strides, copying from a temporary memory context.
 */
#include "training/TileBitmap.h"

#include <algorithm>

bool TileBitmap(gdi::Bitmap& bitmap, const gdi::Rect& rect, gdi::DeviceContext& dc) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // A zero stride would keep the loops below from ending.
    if (width <= 0 || height <= 0)
        return false;
    gdi::DeviceContext memory;
    memory.SelectObject(&bitmap);
    for (int y = rect.top; y < rect.bottom; y += height) {
        for (int x = rect.left; x < rect.right; x += width) {
            // A width of 70 with 32-pixel tiles gives columns of 32, 32 and 6.
            dc.BitBlt(x, y, std::min(width, rect.right - x), std::min(height, rect.bottom - y),
                      &memory, 0, 0, gdi::Rop::SrcCopy);
        }
    }
    return true;
}
