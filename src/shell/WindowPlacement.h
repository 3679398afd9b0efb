#pragma once

// Where the main window and the message window reopen: their rectangles as the settings file
// keeps them ("WindowSettings": "MainWindowState" and "MessageWindowPos"), the defaults, and the
// check that a saved rectangle still lies on a screen. Qt-free; the frames apply the results.

#include "gdi/Types.h"

#include <cstdint>
#include <span>
#include <string>

inline constexpr char kWindowSettings[] = "WindowSettings";
inline constexpr char kMainWindowState[] = "MainWindowState";
inline constexpr char kMessageWindowPos[] = "MessageWindowPos";
inline constexpr char kDefaultMessageWindowPos[] = "214 193 560 295";

inline constexpr std::uint32_t kPlacementRestoreToMaximized = 2;
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMaximized = 3;

struct WindowPlacement {
    std::uint32_t flags = 0;             // kPlacementRestoreToMaximized or 0
    std::uint32_t showCmd = kShowNormal; // kShowNormal or kShowMaximized
    gdi::Point minPosition{-1, -1};
    gdi::Point maxPosition;
    gdi::Rect normal; // outer rectangle, screen coordinates

    bool operator==(const WindowPlacement&) const = default;
};

// The desktop's measures the default placement is made from.
struct ScreenMetrics {
    int width = 1024; // primary screen, pixels
    int height = 768;
    int vScrollWidth = 16;  // width of a vertical scroll bar
    int hScrollHeight = 16; // height of a horizontal scroll bar
    int frameWidth = 4;     // the sizing border
    int frameHeight = 4;
};

// A window that nearly fills the screen: normal rectangle from (V/2, S/2) of size (W-V, H-S),
// shown normal.
WindowPlacement DefaultWindowPlacement(const ScreenMetrics& screen);

// "MainWindowState": eleven numbers, the first the format mark 12; anything else gives the
// default. A show command other than 1 and 3 reads as 1; missing numbers read as 0.
WindowPlacement ParseWindowPlacement(const std::string& text, const ScreenMetrics& screen);
// "%d %u %u %d %d %d %d %d %d %d %d" with the mark 12 first; a show command other than 1 and 3 is
// written as 1.
std::string FormatWindowPlacement(const WindowPlacement& placement);

// "MessageWindowPos": left, top, right, bottom; missing numbers read as 0.
gdi::Rect ParseMessageWindowPos(const std::string& text);
std::string FormatMessageWindowPos(const gdi::Rect& rect);

// True when `rect` is not empty and overlaps one of the screens' available areas. A window whose
// saved rectangle fails this would open where nobody sees it.
bool RectMeetsAScreen(const gdi::Rect& rect, std::span<const gdi::Rect> screens);

// Where a saved window rectangle opens on the screens attached now (their available areas, in
// screen coordinates). A rectangle lying wholly on the screens (also across two of them) stays
// as it is. Otherwise it goes onto the screen it overlaps most, or the nearest one when it
// overlaps none, shrunk to that screen where it is larger and moved just far enough to lie on it.
// With `canPlace` false (Wayland: the compositor places windows, a position means nothing) the
// position is kept and only the size is limited to the largest screen. An empty rectangle, or no
// screens, comes back unchanged.
gdi::Rect ClampToScreens(const gdi::Rect& rect, std::span<const gdi::Rect> screens,
                         bool canPlace = true);
