/*
 * Draws a staff's measure in two ways. For target chords, BuildMeasureLayout turns the chord list
 * and the carried-in chord into timed items; these get beam groups, then notehead layouts, then x
 * positions, and only then are they drawn, because each step reads what the earlier ones stored.
 * Result chords skip that layout and are drawn straight from copies of the list's chords. Both
 * ways rewrite `carried` with the notes sounding past the bar line, so the measures of a staff
 * must be processed in time order.
 */
#include "score/MeasureDraw.h"

#include "score/BeamGroups.h"
#include "score/ChordDraw.h"
#include "score/MeasureLayout.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The 64-bit tick keeps the product from overflowing before the division, which drops the
// fraction. Tick 960 of 3840 in a 400 pixel area from x0 = 50 gives 50 + 100 = 150. `measure` must
// not be 0; MeasureTicks returns at least 1.
int XAt(int x0, std::int64_t tick, int width, std::int32_t measure) {
    return x0 + static_cast<int>(tick * width / measure);
}

// The rest glyph's staff row: 1 for 32nd rests, 2 for quarter rests, 3 for the others.
int RestRow(std::int32_t value) {
    // 180 and 1440 are the dotted lengths, 1.5 x 120 and 1.5 x 960, and share the row of the plain
    // value.
    switch (value) {
    case 120:
    case 180:
        return 1;
    case 960:
    case 1440:
        return 2;
    default:
        return 3;
    }
}

} // namespace

int CScoreRenderer::DrawStaffMeasure(gdi::DeviceContext& dc, int n, const CScoreItemList& chords,
                                     MetrePair metre, int xOffset, int width, int mode,
                                     CChordItem& carried, int previousX, int& lastX,
                                     bool lastOfLine, std::uint32_t flags) {
    CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    const MetrePair m = EngineMetre(metre);
    // Read before BuildMeasureLayout, which replaces the carried-in chord with the one carried
    // out.
    const bool hadCarry = carried.Count() > 0;
    staff->ResetAccidentals();
    CScoreLayout layout;
    BuildMeasureLayout(chords, layout, m, carried);
    const std::int32_t L = MeasureTicks(chords, m_metreRules);
    const int x0 = staff->m_xStart + xOffset;
    const int top = staff->m_topY;

    layout.BuildBeamGroups(m_ticksPerQuarter, m, m_metreRules, m_tupletGrid);
    ComputeGroupExtents(n, layout);

    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem& item = *layout.GetAt(i);
        if (item.IsRest())
            continue;
        auto& chord = static_cast<CChordItem&>(item);
        const int k = layout.FindTuplet(chord.m_start, nullptr, nullptr, nullptr, nullptr);
        chord.m_displayValue = LayoutNotehead(*this, chord, k);
        // A chord whose layout fails does not count towards the widest chord.
        if (staff->LayoutChord(chord, chord.m_layout, 1))
            layout.m_widestChord = std::max(layout.m_widestChord, chord.GetWidth());
    }

    // Positions: each item at its time; a chord's tie comes from the item before it, or for the
    // first chord of a measure entered by a tie from the previous measure's last chord.
    int h = x0;
    bool firstChord = true;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem& item = *layout.GetAt(i);
        item.m_x = XAt(x0, item.m_start, width, L);
        if (!item.IsRest()) {
            auto& chord = static_cast<CChordItem&>(item);
            chord.m_layout.previousX = firstChord && hadCarry ? previousX : h;
            chord.m_layout.headX = chord.m_x;
            firstChord = false;
        }
        h = item.m_x;
    }
    // The last item may be a rest; with no items the note area's start stands in.
    lastX = layout.GetCount() > 0 ? layout.GetAt(layout.GetCount() - 1)->m_x : x0;

    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem& item = *layout.GetAt(i);
        const int k = layout.FindTuplet(item.m_start, nullptr, nullptr, nullptr, nullptr);
        if (item.IsRest()) {
            int x = item.m_x;
            // The rest of an empty measure starts at L / 2, so its x is the middle of the note
            // area before this shift.
            if (layout.GetCount() == 1)
                x -= kLoneRestShift;
            // A whole-measure rest shows as a whole rest whatever the metre.
            const std::int32_t length = item.m_length >= L ? 4 * m_ticksPerQuarter : item.m_length;
            ScoreGlyph glyph = ScoreGlyph::RestQuarter;
            int dotted = 0;
            const std::int32_t value = RestGlyph(length, k, glyph, dotted);
            const int v = RestRow(value);
            // The dot of a quarter rest sits one row below the glyph's own row. With v = 2 the
            // glyph is at top + 4 and the dot at top + 10, the same dot height as for the rests of
            // row 3.
            const int w = (value == 960 || value == 1440) ? v + 1 : v;
            DrawNoteheadDots(dc, Glyph(glyph), x, top + 4 * v - 4, dotted, top + 4 * w - 2, mode);
            continue;
        }
        auto& chord = static_cast<CChordItem&>(item);
        const bool last = i + 1 == layout.GetCount();
        // Only the last item of a line's last measure gets an end x, beyond the note area; 0
        // stands for none.
        const int nextX = last && lastOfLine ? x0 + width + kTieOutOfLine : 0;
        DrawChordInLayout(dc, n, chord.m_layout, chord.m_tieState, nextX, mode,
                          flags & kMeasureChordFlags);
    }

    if (flags & kTargetBars) {
        const double perTick = static_cast<double>(width) / L;
        for (std::size_t i = 0; i < layout.GetCount(); ++i) {
            CScoreItem& item = *layout.GetAt(i);
            if (!item.IsRest())
                DrawDurationBars(dc, n, static_cast<CChordItem&>(item), x0, width, perTick, mode,
                                 flags);
        }
    }

    DrawBeamsAndFlags(dc, n, layout, x0, mode, flags);
    // The brackets are placed before the fingerings, which keep clear of them.
    layout.ComputeBeamSlopes();
    if (m_showFingering == 1)
        DrawFingering(dc, n, layout, flags);
    DrawTupletBrackets(dc, layout, flags);
    layout.Clear();
    return 1;
}

// Collects what still sounds after the bar line from the carried chord and the list into one
// chord, each note keeping its own remainder. Returns false, with `out` emptied, when nothing goes
// on.
bool CScoreRenderer::CarryChord(const CScoreItemList& chords, const CChordItem& carried,
                                MetrePair /*metre*/, CChordItem& out) const {
    const std::int64_t L = MeasureTicks(chords, m_metreRules);
    CChordItem result;
    std::int64_t longest = 0;
    const auto take = [&](const CChordItem& chord, std::int64_t chordStart) {
        for (int i = 0; i < chord.Count(); ++i) {
            ChordNote note = chord.m_notes[i];
            // Note onsets count from the measure start, so both calls pass 0 as chordStart. With L
            // = 3840, a note at 3360 lasting 960 leaves 3360 + 960 - 3840 = 480 ticks.
            const std::int64_t rest = chordStart + note.onset + note.duration - L;
            if (rest <= 0)
                continue;
            note.onset = 0;
            note.duration = static_cast<std::int32_t>(rest);
            result.AddNote(note);
            longest = std::max(longest, rest);
        }
    };
    take(carried, 0);
    for (std::size_t i = 0; i < chords.GetCount(); ++i) {
        const CScoreItem* item = chords.GetAt(i);
        if (item && !item->IsRest())
            take(static_cast<const CChordItem&>(*item), 0);
    }
    if (result.Count() > 0) {
        // The length field has 16 bits: without the limit, a remainder of 65536 would wrap to 0.
        result.m_length = static_cast<std::uint16_t>(
            std::min<std::int64_t>(longest, std::numeric_limits<std::uint16_t>::max()));
        result.m_displayValue =
            QuantiseDisplayValue(result.m_length, m_ticksPerQuarter, m_tupletGrid.step, 0);
        result.AveragePitch();
    }
    out = result;
    return result.Count() > 0;
}

int CScoreRenderer::DrawResultMeasure(gdi::DeviceContext& dc, int n, const CScoreItemList& chords,
                                      MetrePair metre, int xOffset, int width, CChordItem& carried,
                                      std::uint32_t flags) {
    CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    // A copy, since the next call overwrites `carried` while this measure still has to draw what
    // came in.
    CChordItem in = carried;
    // Runs before the flag test so that the carry stays right for the next measure even when
    // nothing is drawn here.
    CarryChord(chords, in, metre, carried);
    if (!(flags & (kWrongNoteBars | kWrongNoteHeads)))
        return 1;
    const std::int32_t L = MeasureTicks(chords, m_metreRules);
    const int x0 = staff->m_xStart + xOffset;
    const double perTick = static_cast<double>(width) / L;

    const auto prepare = [&](CChordItem& chord) {
        ChooseStemDirection(n, chord);
        // Tuplet kind 0, as no tuplets are searched for here. LayoutNotehead fills the value, head
        // and dot fields of m_layout before LayoutChord receives it.
        chord.m_displayValue = LayoutNotehead(*this, chord, 0);
        staff->LayoutChord(chord, chord.m_layout, 1);
        chord.m_x = XAt(x0, chord.m_start, width, L);
        chord.m_layout.headX = chord.m_x;
        chord.m_layout.previousX = chord.m_x;
    };

    // What the previous measure carried in shows only as bars, from the note area's start.
    if (in.Count() > 0) {
        in.m_start = 0;
        prepare(in);
        // A carried chord longer than the measure is tied on both sides: with L = 3840, a length
        // of 5000 fills this measure and leaves 1160 for the next.
        in.m_tieState = in.m_length <= L ? kTieFromPrevious : kTieBoth;
        if (flags & kWrongNoteBars)
            DrawDurationBars(dc, n, in, x0, width, perTick, kModeRed, flags);
    }
    for (std::size_t i = 0; i < chords.GetCount(); ++i) {
        const CScoreItem* item = chords.GetAt(i);
        if (!item || item->IsRest())
            continue;
        // Works on a copy, because prepare and the tie state change the chord and the list is
        // const.
        CChordItem chord = static_cast<const CChordItem&>(*item);
        prepare(chord);
        chord.m_tieState = std::int64_t{chord.m_start} + chord.m_length > L ? kTieToNext : kTieNone;
        if (flags & kWrongNoteHeads)
            DrawChordInLayout(dc, n, chord.m_layout, chord.m_tieState, 0, kModeRed,
                              flags & kMeasureChordFlags);
        if (flags & kWrongNoteBars)
            DrawDurationBars(dc, n, chord, x0, width, perTick, kModeRed, flags);
    }
    return 1;
}
