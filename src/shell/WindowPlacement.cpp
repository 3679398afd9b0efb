/*
 * Converts window rectangles to and from their settings text and fits a saved rectangle to the
 * screens attached now. Parser and formatter of each text walk the same field order, so a change
 * to one needs the same change in the other. ClampToScreens leaves a rectangle alone when
 * CoveredByScreens finds it visible; otherwise it picks a screen by overlap or gap, then shrinks
 * and slides the rectangle onto it. Right and bottom edges lie one past the last pixel throughout.
 */
#include "shell/WindowPlacement.h"

#include "lesson/ParseNextInt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kPlacementMark = 12;

std::uint32_t ShowCommandOf(std::uint32_t command) {
    return command == kShowMaximized ? kShowMaximized : kShowNormal;
}

// An inverted rectangle counts as 0; without the test its two negative sides would multiply to a
// positive area.
std::int64_t Area(const gdi::Rect& r) {
    return r.right <= r.left || r.bottom <= r.top
               ? 0
               : (std::int64_t{r.right} - r.left) * (std::int64_t{r.bottom} - r.top);
}

// Half-open, so with screens at 0 to 1920 and 1920 to 3840 the column 1920 belongs to the second
// alone.
bool Contains(const gdi::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Whether every pixel of `rect` lies on some screen: the rectangle cut at every screen edge
// inside it, each piece checked at its corner.
bool CoveredByScreens(const gdi::Rect& rect, std::span<const gdi::Rect> screens) {
    // No screen edge runs through the inside of a piece, so its top left corner speaks for all of
    // it. A rectangle from 1800 to 2000 over screens meeting at 1920 is cut into 1800 to 1920 and
    // 1920 to 2000, and each half is found on its own screen.
    std::vector<int> xs{rect.left, rect.right};
    std::vector<int> ys{rect.top, rect.bottom};
    for (const gdi::Rect& s : screens) {
        for (int x : {s.left, s.right})
            if (x > rect.left && x < rect.right)
                xs.push_back(x);
        for (int y : {s.top, s.bottom})
            if (y > rect.top && y < rect.bottom)
                ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            // Screens that share an edge add the same cut twice; the piece between the two holds
            // no pixel.
            if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1])
                continue;
            const bool on = std::any_of(screens.begin(), screens.end(), [&](const gdi::Rect& s) {
                return Contains(s, xs[i], ys[j]);
            });
            if (!on)
                return false;
        }
    }
    return true;
}

// Squared gap between two rectangles (0 when they touch or overlap). A saved rectangle may hold
// any 32-bit numbers: the differences are taken in 64 bits, and a gap of 2^31 or more (far off
// any screen) counts as the largest, so the sum of the squares stays inside 64 bits.
std::int64_t GapSquared(const gdi::Rect& a, const gdi::Rect& b) {
    using I = std::int64_t;
    constexpr I kFar = I{1} << 31;
    // One less than 2^62, so two of them add up to 2^63 - 2, which still fits.
    constexpr I kFarSquared = kFar * kFar - 1;
    const I dx = std::max({I{0}, I{b.left} - a.right, I{a.left} - b.right});
    const I dy = std::max({I{0}, I{b.top} - a.bottom, I{a.top} - b.bottom});
    return (dx >= kFar ? kFarSquared : dx * dx) + (dy >= kFar ? kFarSquared : dy * dy);
}

// Width and height of a saved rectangle, which may exceed an int.
std::int64_t WidthOf(const gdi::Rect& r) {
    return std::int64_t{r.right} - r.left;
}
std::int64_t HeightOf(const gdi::Rect& r) {
    return std::int64_t{r.bottom} - r.top;
}

// `value` moved into [low, high - size], the low edge winning when the range is too small.
int Slide(int value, int size, int low, int high) {
    // With value 1800, size 400 and a range of 0 to 1920 the result is 1520.
    return std::max(low, std::min(value, high - size));
}

} // namespace

WindowPlacement DefaultWindowPlacement(const ScreenMetrics& s) {
    WindowPlacement p;
    // With the default metrics (1024 x 768, bars of 16) the rectangle runs from (8, 8) to (1016,
    // 760).
    p.normal.left = s.vScrollWidth / 2;
    p.normal.top = s.hScrollHeight / 2;
    p.normal.right = s.vScrollWidth / 2 + (s.width - s.vScrollWidth);
    p.normal.bottom = s.hScrollHeight / 2 + (s.height - s.hScrollHeight);
    p.minPosition = {-1, -1};
    p.maxPosition = {-s.frameWidth, -s.frameHeight};
    p.showCmd = kShowNormal;
    p.flags = 0;
    return p;
}

WindowPlacement ParseWindowPlacement(const std::string& text, const ScreenMetrics& screen) {
    const char* cursor = text.c_str();
    // Only the mark decides between the saved and the default placement; a text that breaks off
    // later is still taken.
    if (text.empty() || ParseNextInt(&cursor) != kPlacementMark)
        return DefaultWindowPlacement(screen);
    WindowPlacement p;
    // Each call moves the cursor past one number, so these statements have to stay in the order of
    // the text.
    p.flags = static_cast<std::uint32_t>(ParseNextInt(&cursor));
    p.showCmd = ShowCommandOf(static_cast<std::uint32_t>(ParseNextInt(&cursor)));
    p.minPosition.x = ParseNextInt(&cursor);
    p.minPosition.y = ParseNextInt(&cursor);
    p.maxPosition.x = ParseNextInt(&cursor);
    p.maxPosition.y = ParseNextInt(&cursor);
    p.normal.left = ParseNextInt(&cursor);
    p.normal.top = ParseNextInt(&cursor);
    p.normal.right = ParseNextInt(&cursor);
    p.normal.bottom = ParseNextInt(&cursor);
    return p;
}

std::string FormatWindowPlacement(const WindowPlacement& p) {
    // Eleven numbers of up to 11 characters, ten spaces and the NUL need at most 132.
    char text[160];
    std::snprintf(text, sizeof text, "%d %u %u %d %d %d %d %d %d %d %d", kPlacementMark, p.flags,
                  ShowCommandOf(p.showCmd), p.minPosition.x, p.minPosition.y, p.maxPosition.x,
                  p.maxPosition.y, p.normal.left, p.normal.top, p.normal.right, p.normal.bottom);
    return text;
}

gdi::Rect ParseMessageWindowPos(const std::string& text) {
    const char* cursor = text.c_str();
    gdi::Rect r;
    r.left = ParseNextInt(&cursor);
    r.top = ParseNextInt(&cursor);
    r.right = ParseNextInt(&cursor);
    r.bottom = ParseNextInt(&cursor);
    return r;
}

std::string FormatMessageWindowPos(const gdi::Rect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
    return text;
}

bool RectMeetsAScreen(const gdi::Rect& rect, std::span<const gdi::Rect> screens) {
    if (rect.IsEmpty())
        return false;
    for (const gdi::Rect& screen : screens) {
        if (!gdi::IntersectRect(rect, screen).IsEmpty())
            return true;
    }
    return false;
}

gdi::Rect ClampToScreens(const gdi::Rect& rect, std::span<const gdi::Rect> screens, bool canPlace) {
    std::vector<gdi::Rect> usable;
    for (const gdi::Rect& s : screens)
        if (!s.IsEmpty())
            usable.push_back(s);
    if (rect.IsEmpty() || usable.empty())
        return rect;
    if (!canPlace) {
        // Widest and tallest may come from different screens: 1920 x 1080 beside 1080 x 1920
        // allows 1920 x 1920.
        int width = 0, height = 0;
        for (const gdi::Rect& s : usable) {
            width = std::max(width, s.Width());
            height = std::max(height, s.Height());
        }
        // The size never grows, so left plus width cannot pass the old right edge and overflow.
        return {rect.left, rect.top,
                rect.left + static_cast<int>(std::min<std::int64_t>(WidthOf(rect), width)),
                rect.top + static_cast<int>(std::min<std::int64_t>(HeightOf(rect), height))};
    }
    if (CoveredByScreens(rect, usable))
        return rect;
    const gdi::Rect* best = &usable.front();
    // Starting at -1 lets the first screen win even without overlap. After that a larger overlap
    // wins, and the gap decides only while no screen overlaps; equal overlaps keep the earlier
    // screen.
    std::int64_t bestOverlap = -1;
    std::int64_t bestGap = std::numeric_limits<std::int64_t>::max();
    for (const gdi::Rect& s : usable) {
        const std::int64_t overlap = Area(gdi::IntersectRect(rect, s));
        const std::int64_t gap = GapSquared(rect, s);
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && gap < bestGap)) {
            best = &s;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    // The size is cut first so that Slide has room for it. On a 1920 x 1080 screen at the origin,
    // (1800, 100, 2300, 500) keeps its width of 500 and moves to (1420, 100, 1920, 500).
    const int width = static_cast<int>(std::min(WidthOf(rect), WidthOf(*best)));
    const int height = static_cast<int>(std::min(HeightOf(rect), HeightOf(*best)));
    const int left = Slide(rect.left, width, best->left, best->right);
    const int top = Slide(rect.top, height, best->top, best->bottom);
    return {left, top, left + width, top + height};
}
