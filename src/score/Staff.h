#pragma once

// One five-line staff of a view: where it lies, its clef and key, and the accidentals shown so far
// in the current measure. It turns pitches into staff positions and decides which accidental a
// note shows.
//
// Units: pixels of the view, y growing downwards. A staff position counts half-spaces down from
// the top line (0 top line, 4 middle line, 8 bottom line, negative above); position p lies at
// top y + 4p. Not thread-safe; user-interface thread.

#include "gdi/DeviceContext.h"
#include "lesson/Pitch.h"
#include "lesson/ScoreItem.h"

#include <cstdint>

inline constexpr std::int32_t kClefTreble = 0;
inline constexpr std::int32_t kClefBass = 1;

// The measure's accidental state covers positions -18 to +30.
inline constexpr int kFirstTrackedPosition = -18;
inline constexpr int kTrackedPositions = 49;

// The key signature's alteration of a letter (0 C to 6 B) in a key from -7 to +7: 0 none,
// 1 sharp, 2 flat. A key outside -7 to +7 counts as 0, a letter outside 0 to 6 answers 0.
std::int32_t KeySignatureAlteration(int key, int letter);

// The width in pixels of an accidental code: 8, or 14 for the double flat, 0 for none (5) and
// any other code.
std::int32_t AccidentalWidth(int code);

class CStaff : public CScoreObject {
public:
    std::int32_t m_visible = 0; // a staff that is not visible draws nothing
    std::int32_t m_xStart = 0;  // horizontal extent of the lines, pixels
    std::int32_t m_xEnd = 0;
    std::int32_t m_topY = 0;     // pixel row of the top line; the lines lie 8 pixels apart
    std::int32_t m_key = 0;      // -7 (seven flats) to +7 (seven sharps)
    std::int32_t m_keyWidth = 0; // 8 pixels per accidental of the key
    std::int32_t m_clef = kClefTreble;
    std::int32_t m_topLineStep = 3;   // letter of the note on the top line (treble: F)
    std::int32_t m_topLineOctave = 6; // its octave (treble: 6, so MIDI 77)
    // The accidental in force at each position from -18 (index 0) in the current measure:
    // 0 none or natural, 1 sharp, 2 flat, 3 double sharp, 4 double flat.
    std::int32_t m_accidentals[kTrackedPositions] = {};

    // An invisible treble staff with zero geometry and key 0.
    CStaff() = default;

    // 0 treble (top line F in octave 6), 1 bass (top line A in octave 4): answers 1. Any other
    // code is stored, leaves the geometry as it was and answers 0.
    int SetClef(int clef);
    // Stores the key and its width |key| x 8; answers 1. A key outside -7 to +7 (a lesson file
    // may hold any byte) is stored as 0.
    int SetKey(int key);

    // When visible: the five lines from x start to x end (the end pixel excluded) with the pen
    // selected in `dc`.
    void DrawLines(gdi::DeviceContext& dc) const;
    // The same between x1 and x2, to restore the lines under an erased glyph.
    void DrawLinesBetween(gdi::DeviceContext& dc, int x1, int x2) const;

    // The clef glyph (24 x 64) with its top-left at (x start + x, top y - 16), white transparent.
    // Mode 14 paints that box in the system window colour instead. 0 and nothing drawn for an
    // invisible staff or a clef other than 0 and 1, or when the erasing pen or brush cannot be
    // made; else 1. Clefs.cpp.
    int DrawClef(gdi::DeviceContext& dc, int x, int mode) const;
    // The time signature at x pixels right of x start: digits (numerator 1 pixel, denominator 17
    // pixels below the top line, the shorter number centred under the longer), or with
    // `timeSymbols` set the common-time symbol for 4/4 and the cut-time symbol for 2/2. Mode 14
    // draws nothing (whoever repaints the area erases it). 0 for an invisible staff, else 1.
    int DrawTimeSignature(gdi::DeviceContext& dc, MetrePair metre, int x, int mode,
                          int timeSymbols) const;

    // Spells the pitch in the staff's key and answers its staff position.
    std::int32_t PitchPosition(int pitch, SpelledNote& spelled) const;
    // The same for note `index` of the chord; 0 and `spelled` untouched for an index outside
    // 0 to 5.
    std::int32_t ChordNotePosition(const CChordItem& chord, int index, SpelledNote& spelled) const;

    // Sets the measure's accidental state from the key signature (at the start of a measure).
    void ResetAccidentals();
    // Decides the accidental the note at `position` shows (spelled.accidental becomes the code to
    // draw, 5 for none) and updates the measure's state. Answers 1; 0 for a position outside
    // -18 to +30, which keeps its spelled accidental and touches no state.
    int ApplyAccidental(SpelledNote& spelled, int position);

    // The layout of a chord of a measure on this staff (LayoutMeasureChord in ChordLayout.h),
    // with the measure's accidental state consulted and updated when `applyAccidentalState` is
    // set. 0 for a chord without notes, else 1.
    int LayoutChord(const CChordItem& chord, ChordLayout& layout, int applyAccidentalState);
};
