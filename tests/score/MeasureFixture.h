#pragma once

// A renderer with a visible treble staff (index 1) over a bass staff (index 0) and a measure
// layout to fill with chords and rests at given x, grouped by hand into beam groups.
//
// Treble positions of the pitches used (top line 0): C6 84 -4, A5 81 -2, F5 77 0, E5 76 1,
// D5 74 2, C5 72 3, B4 71 4, A4 69 5, G4 67 6, F4 65 7, E4 64 8, D4 62 9, C4 60 10, A3 57 12,
// F3 53 14.

#include "ScoreTestCanvas.h"

#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace score_test {

inline constexpr int kTreble = 1;
inline constexpr int kBass = 0;
inline constexpr int kTrebleTop = 40;
inline constexpr int kBassTop = 120;

struct MeasureFixture {
    CScoreRenderer r;
    CScoreLayout layout;

    explicit MeasureFixture(int width = 400, gdi::COLORREF background = gdi::RGB(255, 255, 255)) {
        r.SetHighlightColour(background);
        r.m_drawingArea = ScoreRect{0, 0, width, 200};
        for (int n : {kBass, kTreble}) {
            CStaff& s = r.m_staves[n];
            s.m_visible = 1;
            s.m_xStart = 4;
            s.m_xEnd = width - 4;
            s.m_topY = n == kTreble ? kTrebleTop : kBassTop;
        }
    }
    ~MeasureFixture() { layout.Clear(); }

    CChordItem* Chord(std::initializer_list<int> pitches, int value, int x, int start = 0) {
        CChordItem* c = layout.AddChordItem();
        for (int p : pitches) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(p);
            c->AddNote(note);
        }
        c->m_displayValue = value;
        c->m_layout.displayValue = value;
        c->m_x = x;
        c->m_start = start;
        return c;
    }
    CRestItem* Rest(int value, int x, int start = 0) {
        CRestItem* rest = layout.AddRestItem();
        rest->m_displayValue = value;
        rest->m_x = x;
        rest->m_start = start;
        return rest;
    }
    // Puts the items, in order, into groups of the given sizes.
    void Group(const std::vector<int>& sizes) {
        std::size_t item = 0;
        int group = 0;
        for (int size : sizes) {
            for (int slot = 0; slot < size; ++slot)
                layout.AddToBeamGroup(group, slot, layout.GetAt(item++));
            CBeamGroup* g = layout.GetBeamGroup(group);
            g->m_shortestValue = 1 << 20;
            for (int slot = 0; slot < size; ++slot)
                g->m_shortestValue = std::min(g->m_shortestValue, g->m_items[slot]->m_displayValue);
            ++group;
        }
        layout.m_beamGroupCount = group;
    }
    // Group extremes and directions on staff n, then every chord laid out on it.
    void Prepare(int n = kTreble) {
        r.ComputeGroupExtents(n, layout);
        for (std::size_t i = 0; i < layout.GetCount(); ++i) {
            CScoreItem* item = layout.GetAt(i);
            if (!item->IsRest()) {
                auto* chord = static_cast<CChordItem*>(item);
                r.m_staves[n].LayoutChord(*chord, chord->m_layout, 0);
                chord->m_layout.headX = chord->m_x;
            }
        }
    }
    CBeamGroup& G(int group) { return *layout.GetBeamGroup(group); }
};

} // namespace score_test
