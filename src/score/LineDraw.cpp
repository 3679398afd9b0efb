/*
 * Walks the measures of one display line from left to right and draws each with its bar lines,
 * signatures, chords and, if asked for, wrong notes. A running offset from the staves' left edge
 * carries the layout from one measure to the next. Chords that sound across bar lines travel in
 * carry items, which are seeded from the measure before the line and then handed to each measure
 * in turn. The renderer's current metre and the staves' keys are changed along the way, so the
 * steps within a measure depend on their order.
 */
#include "score/LineDraw.h"

#include "lesson/TrackList.h"
#include "score/MeasureLayout.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <cstdio>

namespace {

// Takes the metre into the renderer, recomputing the rules only when it changed.
void TakeMetre(CScoreRenderer& r, MetrePair metre) {
    if (MetreDiffers(metre, r.m_timeSignature))
        r.SetMetre(metre);
}

void TakeMeasureMetre(CScoreRenderer& r, ScoreLineSource& source, int measure) {
    MetrePair metre;
    // When the source answers false, the metre already in the renderer stays in force.
    if (source.GetMetreAtMeasure(measure, metre))
        TakeMetre(r, metre);
}

} // namespace

int CScoreRenderer::DrawLine(gdi::DeviceContext& dc, ScoreLineSource& source, CScoreLine& line,
                             int upper, int lower, std::uint32_t upperTrack,
                             std::uint32_t lowerTrack, std::uint32_t flags) {
    CStaff* up = GetStaff(upper);
    CStaff* low = GetStaff(lower);
    if (!up || !low)
        return 0;
    ScorePosition pos = line.GetHeadPosition();
    if (!pos)
        return 1;
    const gdi::Pen* oldPen = m_blackPen ? dc.SelectObject(m_blackPen.get()) : nullptr;
    // Either flag turns on the wrong-note tracks. Without them those tracks are never collected
    // and their carries stay unused.
    const bool results = (flags & (kWrongNoteBars | kWrongNoteHeads)) != 0;
    CChordItem upperCarry;
    CChordItem lowerCarry;
    CChordItem upperResultCarry;
    CChordItem lowerResultCarry;
    const int sectionFirst = source.SectionFirstMeasure();
    const int first = line.GetNext(pos)->m_number;
    // GetNext moved the position on to read the first number, so it is set back for the main walk.
    pos = line.GetHeadPosition();

    if (flags & kMeasureNumbers) {
        char text[16];
        // Numbers count from 1 within the section: measure 8 of a section starting at 4 shows as
        // 5.
        std::snprintf(text, sizeof text, "%3d", first - sectionFirst + 1);
        const gdi::Font* oldFont =
            m_fingeringFont ? dc.SelectObject(m_fingeringFont.get()) : nullptr;
        const gdi::BkMode oldMode = dc.SetBkMode(gdi::BkMode::Transparent);
        const gdi::COLORREF oldColour = dc.SetTextColor(gdi::RGB(0, 0, 0));
        dc.TextOut(up->m_xStart + 1, up->m_topY - 32, text);
        dc.SetTextColor(oldColour);
        dc.SetBkMode(oldMode);
        if (oldFont)
            dc.SelectObject(oldFont);
    }
    TakeMeasureMetre(*this, source, first);

    CScoreItemList upperList;
    CScoreItemList lowerList;
    int g = 0;
    int upperPrevX = 0;
    int lowerPrevX = 0;
    bool isFirst = true;
    while (pos) {
        CMeasureLayout& m = *line.GetNext(pos);
        // GetNext has already advanced, so a zero position means this measure is the last one.
        const bool isLast = pos == 0;
        const int n = m.m_number;
        const MetrePair metre{m.m_timeSigNumerator, m.m_timeSigDenominator};

        if (isFirst && n > 0) {
            // What the measure before the line carries into it.
            source.CollectDisplayChords(upperTrack, n - 1, upperList);
            source.CollectDisplayChords(lowerTrack, n - 1, lowerList);
            TakeMeasureMetre(*this, source, n - 1);
            const MetrePair before = m_timeSignature;
            // Two steps find what enters the line: first the chord already sounding at the start
            // of measure n - 1, then that chord taken on through n - 1 with its own chords and
            // metre. A chord held over several measures is thus kept.
            source.TiedChordIntoMeasure(upperTrack, n - 1, sectionFirst, upperCarry);
            source.TiedChordIntoMeasure(lowerTrack, n - 1, sectionFirst, lowerCarry);
            CarryOver(upperList, before, upperCarry);
            CarryOver(lowerList, before, lowerCarry);
            // The same two lists take the wrong notes next, so they are emptied between uses.
            upperList.DeleteAll();
            lowerList.DeleteAll();
            if (results) {
                source.CollectChords(WrongNotesUpperTrack, n - 1, upperList);
                source.CollectChords(WrongNotesLowerTrack, n - 1, lowerList);
                // Seeded from the wrong notes themselves: a target note held into the line is
                // no played note, and showed as a bar there before anything was scored.
                source.TiedChordIntoMeasure(WrongNotesUpperTrack, n - 1, sectionFirst,
                                            upperResultCarry);
                source.TiedChordIntoMeasure(WrongNotesLowerTrack, n - 1, sectionFirst,
                                            lowerResultCarry);
                CarryChord(upperList, upperResultCarry, before, upperResultCarry);
                CarryChord(lowerList, lowerResultCarry, before, lowerResultCarry);
                upperList.DeleteAll();
                lowerList.DeleteAll();
            }
            // The line's own measure is laid out by its own metre, whether or not it shows it.
            TakeMeasureMetre(*this, source, n);
        }

        DrawBarLine(dc, upper, g, lower, m.m_startBarLine);
        g += m.StartBarWidth();
        source.CollectDisplayChords(upperTrack, n, upperList);
        source.CollectDisplayChords(lowerTrack, n, lowerList);
        if (isFirst)
            g += kLineStartWidth;

        // A key of 8 means the measure shows no signature. SetKey must come first, because
        // DrawKeySignature reads the key from the staff.
        if (m.m_key != 8) {
            for (int s : {upper, lower}) {
                m_staves[s].SetKey(m.m_key);
                DrawKeySignature(dc, s, g + kSignatureInset, kModeBlack, m.m_previousKey, 1);
            }
            g += m.KeySignatureWidth();
        }
        if (m.m_timeSigShown) {
            // The measure's own metre must be in force before its notes are drawn, since the calls
            // below pass m_timeSignature.
            TakeMetre(*this, metre);
            for (const CStaff* s : {up, low})
                s->DrawTimeSignature(dc, metre, g + kSignatureInset, kModeBlack, m_timeSymbols);
            g += m.TimeSignatureWidth();
        }

        // `c` and `e` bound the note area as offsets from the staff's left edge, while m_contentX
        // is stored with that edge added in.
        const int c = g + m.m_leadIn + kNoteAreaGap;
        m.m_contentX = up->m_xStart + c;
        const int e = c + m.m_contentWidth;
        if (isFirst) {
            // Ties into the line start just after its signatures.
            upperPrevX = up->m_xStart + g - 3;
            lowerPrevX = low->m_xStart + g - 3;
        }
        // The grid goes down before the notes so that they are painted over it. The upper list
        // supplies the measure length that spaces the lines.
        if (flags & kGridLines)
            DrawBeatLines(dc, upper, lower, upperList, c, e, m_resolution);

        DrawStaffMeasure(dc, upper, upperList, m_timeSignature, c, m.m_contentWidth, kModeBlack,
                         upperCarry, upperPrevX, upperPrevX, isLast, flags | kFingeringAbove);
        upperList.DeleteAll();
        DrawStaffMeasure(dc, lower, lowerList, m_timeSignature, c, m.m_contentWidth, kModeBlack,
                         lowerCarry, lowerPrevX, lowerPrevX, isLast, flags | kFingeringBelow);
        lowerList.DeleteAll();

        // Wrong notes use the same offset and width as the target chords, so equal times line up.
        // They come last and lie on top.
        if (results) {
            source.CollectChords(WrongNotesUpperTrack, n, upperList);
            DrawResultMeasure(dc, upper, upperList, m_timeSignature, c, m.m_contentWidth,
                              upperResultCarry, flags);
            upperList.DeleteAll();
            source.CollectChords(WrongNotesLowerTrack, n, lowerList);
            DrawResultMeasure(dc, lower, lowerList, m_timeSignature, c, m.m_contentWidth,
                              lowerResultCarry, flags);
            lowerList.DeleteAll();
        }

        DrawBarLine(dc, upper, e + kNoteAreaGap, lower, m.m_endBarLine);
        // The next measure starts where this one's end bar line stops.
        g = e + kNoteAreaGap + m.EndBarWidth();
        isFirst = false;
    }
    if (oldPen)
        dc.SelectObject(oldPen);
    return 1;
}
