#pragma once

// The layout of one chord on its staff: each note's staff position, which notes of a second are
// pushed beside the stem, which accidental each note shows and in which column, and the room the
// chord needs. Results go into the chord's ChordLayout (ScoreItem.h). Pixels; user-interface
// thread.
//
// Order: with stem up (-1) or none (0) the notes are visited from the lowest up, a note of a
// second pushed right by +9; with stem down (1) from the highest down, pushed left by -9. The
// accidentals are stacked in columns 1 (nearest the head) to 6 in the same order; a note whose
// accidental finds no column keeps column 1 (2 for a stem-down chord with a pushed note) and
// the accidental's own width as its offset. A column starts where the widest sign of the
// columns nearer the heads ends (9 pixels out for a stem-down chord with a pushed note); a
// sign's offset is its column's start plus its own width.

#include "lesson/ScoreItem.h"
#include "score/Staff.h"

#include <cstdint>

inline constexpr std::int32_t kSecondShift = 9; // pixels a note of a second is pushed aside
inline constexpr int kAccidentalColumns = 6;

// The layout of a chord of a measure on `staff`. The header's display value (and notehead kind
// and dot), filled before from the chord's length, decides the room left for dots and flags;
// the header's count and stem direction come from the chord. With `applyAccidentalState` set
// each note's accidental passes through the staff's measure state (CStaff::ApplyAccidental, in
// the visiting order), else every spelled accidental is shown. Copies the notes' result flags.
// Widths: stem up or none: left extent = largest accidental offset + 9, right extent 2, width
// offset + 11, plus room for seconds, dots and flags; stem down: left extent = the offset (at
// least 9 with a pushed note), right extent 11 (21 with a dot), width offset + 11 plus the same
// kind of room. Answers 0 (count 0) for a chord without notes, else 1.
int LayoutMeasureChord(CStaff& staff, const CChordItem& chord, ChordLayout& layout,
                       int applyAccidentalState);

// The layout of a single chord of the note-mode game: every spelled accidental is shown, no
// measure state is read or changed, and the width is the largest accidental offset + 9 (the
// extents are 0, the result flags are not copied). Answers 0 for a chord without notes, else 1.
int LayoutSingleChord(const CStaff& staff, const CChordItem& chord, ChordLayout& layout);

// The stem direction of a chord whose average pitch (stored by the call) lies at staff position
// p on `staff`: 1 (down) when p < 5, on or above the middle line, else -1 (up). Answers it
// without storing it in the item.
std::int32_t StemDirectionOnStaff(const CStaff& staff, CChordItem& chord);
