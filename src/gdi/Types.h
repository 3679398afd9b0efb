#pragma once

// Basic types of the raster drawing layer: colours, points, sizes and rectangles.
//
// Coordinates are device pixels, x to the right and y downwards. Rectangles are half-open: a
// rectangle covers the pixels left <= x < right and top <= y < bottom.

#include <algorithm>
#include <cstdint>

namespace gdi {

// A colour as 0x00BBGGRR, the layout the system's records and colour arithmetic expect.
using COLORREF = std::uint32_t;

inline constexpr COLORREF kClrInvalid = 0xFFFFFFFFu;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The overlap of two rectangles; empty (all zero) when they do not overlap.
inline Rect IntersectRect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? Rect{} : r;
}

// The system colours the drawing code asks for.
enum class SysColor {
    Window,     // the background of windows: white
    WindowText, // black
};

COLORREF GetSysColor(SysColor which);

} // namespace gdi
