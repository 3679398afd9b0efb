#pragma once

// Tiling a bitmap over a rectangle: the main window's background, the timer pane's background and
// the phrase view's measure cursor. UI thread.

#include "gdi/DeviceContext.h"
#include "gdi/Objects.h"
#include "gdi/Types.h"

// Copies `bitmap` repeatedly over `rect` of `dc`, left to right and top to bottom from the
// rectangle's top-left corner, the last column and row cut at the rectangle. False when the
// bitmap cannot be selected into a memory context (an empty bitmap), else true.
bool TileBitmap(gdi::Bitmap& bitmap, const gdi::Rect& rect, gdi::DeviceContext& dc);
