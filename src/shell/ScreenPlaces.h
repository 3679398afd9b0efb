#pragma once

// The screens attached now, for the windows that reopen at a saved place (main window, floating
// toolbars, message window). UI thread only.

#include "gdi/Types.h"

#include <vector>

// The screens' available areas, screen coordinates.
std::vector<gdi::Rect> AvailableScreenAreas();

// `outer` (a window's outer rectangle) moved and shrunk onto the screens as ClampToScreens does;
// on Wayland, where the compositor places windows, only its size is limited.
gdi::Rect KeepOnScreens(const gdi::Rect& outer);
