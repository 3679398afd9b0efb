#pragma once

// Transparent bitmap blits: every glyph of the score is a small bitmap drawn with one colour (white
// for the score) left unpainted, so glyphs overlap staff lines and each other. The timer pane and
// the status bar draw their symbols with these too. User-interface thread.

#include "gdi/DeviceContext.h"
#include "gdi/Objects.h"

#include <memory>

// A new bitmap of the source's format holding the rectangle (x, y, width, height) of `source`;
// parts of the rectangle outside the source stay black. Empty when it cannot be made.
std::unique_ptr<gdi::Bitmap> CopyBitmapRect(const gdi::Bitmap& source, int x, int y, int width,
                                            int height);

// Draws the whole bitmap with its top-left corner at (x, y), leaving the pixels of
// `transparent` unpainted. The coordinates are taken as 16-bit signed values. Answers 1, or 0
// when a work bitmap could not be made (then nothing is drawn).
int DrawTransparentBitmap(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, int x, int y,
                          gdi::COLORREF transparent);

// As DrawTransparentBitmap for the cell (sx, sy, width, height) of a glyph strip. The cell is
// copied straight from the strip where it can, through a copy only when the strip cuts it short
// or either bitmap is monochrome.
int DrawTransparentCell(gdi::DeviceContext& dc, const gdi::Bitmap& strip, int sx, int sy, int width,
                        int height, int x, int y, gdi::COLORREF transparent);

// As DrawTransparentBitmap, first copying the destination area under the bitmap into `save` (of
// the bitmap's size), so that copying `save` back to (x, y) later restores the screen.
int DrawTransparentBitmapEx(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, gdi::Bitmap& save,
                            int x, int y, gdi::COLORREF transparent);

// Paints the rectangle in the window colour, outline and inside, restoring the context's pen and
// brush. False, and nothing painted, when the pen or the brush cannot be made.
bool PaintWindowColour(gdi::DeviceContext& dc, int left, int top, int right, int bottom);
