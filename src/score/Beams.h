#pragma once

// Lines, stems, beams and flags of a measure's beam groups.
//
// Per beam group (ScoreLayout.h), in the drawing of one staff of a measure: the renderer's
// ComputeGroupExtents decides the group's pitch extremes, its stem direction (-1 up, stems at the
// head's right, x + 8; 1 down, stems at x) and its reference item; CScoreLayout::ComputeGroupBeam
// then the stem of every item and the beam line, sloped by least squares over the items' middle
// notes (a third of it, within 6.4 pixels over the group) or flat; DrawBeamsAndFlags draws stems,
// flags and beams of up to three levels with 8-pixel partial beams.
//
// Units: device pixels, y growing downwards; staff positions as in Staff.h. User-interface
// thread.

#include "gdi/DeviceContext.h"

// An anti-aliased line `width` pixels thick (the integer part counts) centred on the line from
// (x1, y1) to (x2, y2), in the colour of the pen selected in `dc`. Only lines flatter than 45
// degrees are drawn. The two edge pixels of each column are blended from the pen colour towards
// `background` by how far the line misses them, and only where they hold exactly `background`
// (so staff lines and glyphs under the line stay). Coordinates are kept to -10000 ... 10000; a
// line with a coordinate that is not finite draws nothing. Answers 1.
int DrawSmoothLine(gdi::DeviceContext& dc, float x1, float y1, float x2, float y2, float width,
                   gdi::COLORREF background);

// Pixels between beam levels.
inline constexpr int kBeamStep = 6;
// Length of a partial beam.
inline constexpr int kBeamStub = 8;
// Distance of a beam from the extreme note's head, as the measure drawing passes it.
inline constexpr int kBeamOffset = 18;
