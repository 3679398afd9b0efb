#pragma once

// Drawing one staff of one measure of a display line: the target chords with their rests, ties,
// beams, flags, fingerings, tuplet brackets and duration bars, spaced in proportion to time
// across the measure's note area; and the wrong notes of the staff's result track in red. The
// renderer members are declared in ScoreRenderer.h.
//
// Units: device pixels; ticks from the measure start. An item at tick t of a measure of L ticks
// drawn into a note area of W pixels from x0 lies at x0 + t x W / L. User-interface thread.

#include <cstdint>

// The flags the chord drawing of a measure receives: no stems of its own (they come from the
// beams) and no duration bars (the measure draws them).
inline constexpr std::uint32_t kMeasureChordFlags = 0xDFF7;
// A rest alone in its measure is drawn this far left of its x.
inline constexpr int kLoneRestShift = 14;
