/*
 * Gives the drawing tests a picture in memory whose pixels can be read back. Code under test draws
 * through dc, and At, SameAs and Ink read the result straight from bitmap.
 */
#pragma once

#include "gdi/DeviceContext.h"

#include <memory>
#include <string>

namespace score_test {

// A 32-bit bitmap filled with one colour and a context drawing into it.
struct Canvas {
    // Declared before dc because the context is built on *bitmap; members are also destroyed in
    // reverse, so the context goes first.
    std::unique_ptr<gdi::Bitmap> bitmap;
    std::unique_ptr<gdi::DeviceContext> dc;

    Canvas(int width, int height, gdi::COLORREF background = gdi::RGB(255, 255, 255))
        : bitmap(gdi::CreateBitmap(width, height, 32)),
          dc(std::make_unique<gdi::DeviceContext>(*bitmap)) {
        Fill(background);
    }
    void Fill(gdi::COLORREF colour) {
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                bitmap->SetPixel(x, y, colour);
    }
    gdi::COLORREF At(int x, int y) const { return bitmap->GetPixel(x, y); }
    bool SameAs(const Canvas& other) const {
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                if (At(x, y) != other.At(x, y))
                    return false;
        return true;
    }
    // Pixels that differ from `background`.
    int Ink(gdi::COLORREF background = gdi::RGB(255, 255, 255)) const {
        // A canvas filled with another colour must pass that colour, or its whole background
        // counts as ink.
        int n = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                n += At(x, y) != background;
        return n;
    }
};

} // namespace score_test
