#include "score/ChordLayout.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Placement {
    bool down = false;    // visited from the highest note down
    bool shifted = false; // a note of a second was pushed aside
    std::int32_t largestOffset = 0;
};

// Positions, seconds and accidental columns, shared by both layouts. `state` is the staff whose
// measure state decides the accidentals, or null to show every spelled one.
Placement PlaceNotes(const CStaff& staff, CStaff* state, const CChordItem& chord,
                     ChordLayout& layout) {
    Placement p;
    const int n = chord.Count();
    layout.noteCount = n;
    layout.stemDirection = chord.m_stemDirection;
    p.down = chord.m_stemDirection == 1;
    auto noteAt = [&](int k) { return p.down ? n - 1 - k : k; };

    std::int32_t previousPosition = 0;
    bool previousShifted = false;
    for (int k = 0; k < n; ++k) {
        const int i = noteAt(k);
        ChordLayout::Entry& e = layout.entries[i];
        SpelledNote spelled;
        e.staffPosition = staff.ChordNotePosition(chord, i, spelled);
        if (state)
            state->ApplyAccidental(spelled, e.staffPosition);
        e.accidental = spelled.accidental;
        e.headOffset = 0;
        // Of two notes a second apart one goes beside the stem; of three stacked seconds the
        // middle one, so the outer two stay on the stem's side.
        if (k > 0 && std::abs(e.staffPosition - previousPosition) <= 1 && !previousShifted) {
            e.headOffset = p.down ? -kSecondShift : kSecondShift;
            p.shifted = true;
        }
        previousPosition = e.staffPosition;
        previousShifted = e.headOffset != 0;
    }

    const bool pushedLeft = p.down && p.shifted;
    const int startColumn = pushedLeft ? 2 : 1;
    const std::int32_t base = pushedLeft ? kSecondShift : 0; // clear of the pushed heads
    for (int i = 0; i < n; ++i) {
        layout.entries[i].accidentalOffset = AccidentalWidth(layout.entries[i].accidental);
        layout.entries[i].accidentalColumn = startColumn;
    }
    bool occupied[kAccidentalColumns + 1] = {};
    std::int32_t occupant[kAccidentalColumns + 1] = {};
    std::int32_t columnWidth[kAccidentalColumns + 1] = {};
    bool placed[kMaxChordNotes] = {};
    for (int k = 0; k < n; ++k) {
        ChordLayout::Entry& e = layout.entries[noteAt(k)];
        if (e.accidental == kAccidentalNone)
            continue;
        int column = 0;
        for (int c = startColumn; c <= kAccidentalColumns; ++c) {
            if (!occupied[c] || std::abs(occupant[c] - e.staffPosition) > 5) {
                column = c;
                break;
            }
        }
        if (column == 0)
            continue;
        occupied[column] = true;
        occupant[column] = e.staffPosition;
        e.accidentalColumn = column;
        placed[noteAt(k)] = true;
        columnWidth[column] = std::max(columnWidth[column], AccidentalWidth(e.accidental));
    }
    // Each column starts where the widest sign of the columns nearer the heads ends, so a sign
    // never takes the place of one in another column (a running sum would restart at column 1
    // and put a later column-3 sign where column 2's stands).
    std::int32_t columnStart[kAccidentalColumns + 2] = {};
    columnStart[startColumn] = base;
    for (int c = startColumn; c <= kAccidentalColumns; ++c)
        columnStart[c + 1] = columnStart[c] + columnWidth[c];
    for (int i = 0; i < n; ++i) {
        ChordLayout::Entry& e = layout.entries[i];
        if (!placed[i])
            continue; // no sign, or one that found no column and keeps its first offset
        e.accidentalOffset = columnStart[e.accidentalColumn] + AccidentalWidth(e.accidental);
        p.largestOffset = std::max(p.largestOffset, e.accidentalOffset);
    }
    return p;
}

bool IsDottedLayoutValue(std::int32_t v) {
    return v == 360 || v == 720 || v == 1440 || v == 2880;
}

} // namespace

int LayoutMeasureChord(CStaff& staff, const CChordItem& chord, ChordLayout& layout,
                       int applyAccidentalState) {
    const Placement p = PlaceNotes(staff, applyAccidentalState ? &staff : nullptr, chord, layout);
    if (layout.noteCount == 0)
        return 0;
    for (int i = 0; i < layout.noteCount; ++i)
        layout.entries[i].flags = chord.m_notes[i].flags;

    const std::int32_t v = layout.displayValue;
    const std::int32_t offset = p.largestOffset;
    if (!p.down) {
        layout.leftExtent = offset + 9;
        layout.rightExtent = 2;
        layout.width = offset + 11;
        std::int32_t room = 0;
        if (v > 720) {
            room = (p.shifted ? 9 : 0) + (v == 1440 || v == 2880 ? 10 : 0);
        } else if (v == 360 || v == 720) {
            room = 10 + (p.shifted ? 9 : 0);
        } else {
            room = p.shifted ? 9 : 8; // a flag, or the pushed head
        }
        layout.width += room;
        layout.rightExtent += room;
        return 1;
    }
    layout.leftExtent = offset;
    layout.rightExtent = 11;
    layout.width = offset + 11;
    if (IsDottedLayoutValue(v)) {
        layout.rightExtent = 21;
        layout.width += p.shifted ? 19 : 10;
    } else if (p.shifted) {
        layout.width += 9;
    }
    // A head pushed left of a down stem lies 9 pixels left of x; the extent covers it also when
    // no accidental does, so the chord's rectangle holds every head.
    if (p.shifted)
        layout.leftExtent = std::max(layout.leftExtent, kSecondShift);
    return 1;
}

int LayoutSingleChord(const CStaff& staff, const CChordItem& chord, ChordLayout& layout) {
    const Placement p = PlaceNotes(staff, nullptr, chord, layout);
    if (layout.noteCount == 0)
        return 0;
    for (int i = 0; i < layout.noteCount; ++i)
        layout.entries[i].flags = 0;
    layout.width = p.largestOffset + 9;
    layout.leftExtent = 0;
    layout.rightExtent = 0;
    return 1;
}

std::int32_t StemDirectionOnStaff(const CStaff& staff, CChordItem& chord) {
    SpelledNote spelled;
    const std::int32_t position = staff.PitchPosition(chord.AveragePitch(), spelled);
    return position < 5 ? 1 : -1;
}

int CStaff::LayoutChord(const CChordItem& chord, ChordLayout& layout, int applyAccidentalState) {
    return LayoutMeasureChord(*this, chord, layout, applyAccidentalState);
}
