#pragma once

// Drawing a laid-out chord: noteheads in the colour of their mode or their notes' results,
// accidentals, ledger lines, stems, dots and ties; and the phrase-mode attachments, duration
// bars and fingering texts. The renderer members are declared in ScoreRenderer.h.
//
// Units: device pixels, y growing downwards. The notehead of staff position p has its glyph's
// top at staff top + 4p - 4, its centre row at staff top + 4p. User-interface thread.

#include "gdi/DeviceContext.h"

// Tie types of an item.
inline constexpr int kTieNone = 0;
inline constexpr int kTieToNext = 1;
inline constexpr int kTieFromPrevious = -1;
inline constexpr int kTieBoth = 2;

// The most lines a fingering text is split into.
inline constexpr int kMaxFingeringLines = 7;

// A tie between heads at x1 and x2 whose glyph top is at y: an arc of the ellipse (x1 + 7, y - d)
// to (x2 + 2, y + d + 8), d growing with the distance (1 below 15 pixels, at most 7); above
// the heads from (x2 + 2, y - 4) to (x1 + 3, y - 4), else below at y + 12. Drawn with the pen
// selected in `dc`. Answers 1.
//
// `inSpace` is for a note on a staff line whose tie faces another line of the staff: a deeper arc
// would lie along or across that line, where a reader loses it. Its depth stays at most 2 above
// (3 below), and its ends rise from beside the heads (rays through y + 1, or y + 7 below), so the
// whole arc keeps inside the space with a clear row on either side. `maxDepth` caps d otherwise.
int DrawTieArc(gdi::DeviceContext& dc, int x1, int x2, int y, int above, bool inSpace = false,
               int maxDepth = 7);

// Whether the tie of a note at staff position p, on the given side, faces another staff line
// from a line of its own (positions count half-spaces from the top line, 0 to 8 on the staff).
bool TieFacesStaffLine(int position, bool above);

// The deepest arc (d of DrawTieArc) for the tie of a note at staff position p: 6 above a note in
// a space whose next line but one lies above it in the staff (a deeper apex would run along that
// line), else 7.
int TieMaxDepth(int position, bool above);

// The duration bar of a played note along row y (the head's centre row), columns start to
// end - 1: red edges on rows y - 2 and y + 1, the rows between tinted red over what is there,
// dark red continuation dots before a bar tied from the previous piece (tie type -1 or 2) and
// after one tied on (1 or 2), a closing red end without a tie on, and a start mark without a tie
// from before. Answers 1.
int DrawBlendedDurationBar(gdi::DeviceContext& dc, int start, int end, int y, int tieType);

// The duration bar of a target note: rows y - 1 and y tinted blue over what is there, with dark
// blue continuation dots on row y where it is tied. Answers 1.
int DrawDurationBar(gdi::DeviceContext& dc, int start, int end, int y, int tieType);
