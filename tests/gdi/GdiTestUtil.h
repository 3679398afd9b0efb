#pragma once

#include "gdi/DeviceContext.h"

#include <memory>
#include <string>

namespace gdi::test {

// A white 32-bit bitmap with a context drawing into it.
struct Canvas {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<DeviceContext> dc;

    Canvas(int width, int height, COLORREF background = RGB(255, 255, 255))
        : bitmap(CreateBitmap(width, height, 32)), dc(std::make_unique<DeviceContext>(*bitmap)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap->SetPixel(x, y, background);
    }

    // One line per row: '#' for pixels of `ink`, '.' for the rest.
    std::string Ascii(COLORREF ink = RGB(0, 0, 0)) const {
        std::string out;
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x)
                out += bitmap->GetPixel(x, y) == ink ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

// Joins rows given one string each, for expected pictures.
inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* row : rows) {
        out += row;
        out += '\n';
    }
    return out;
}

} // namespace gdi::test
