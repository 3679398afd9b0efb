#include "shell/WindowPlacement.h"

#include "lesson/ParseNextInt.h"

#include <cstdio>

namespace {

constexpr std::int32_t kPlacementMark = 12;

std::uint32_t ShowCommandOf(std::uint32_t command) {
    return command == kShowMaximized ? kShowMaximized : kShowNormal;
}

} // namespace

WindowPlacement DefaultWindowPlacement(const ScreenMetrics& s) {
    WindowPlacement p;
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
    if (text.empty() || ParseNextInt(&cursor) != kPlacementMark)
        return DefaultWindowPlacement(screen);
    WindowPlacement p;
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
