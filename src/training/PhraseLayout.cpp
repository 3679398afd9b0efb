/*
 * Splits a section of measures into pages of display lines and decides which of two kept pages
 * each screen line shows. SetGeometry has to succeed first: the line count, pitch and staff
 * extents it leaves behind drive the rest. LayoutPage then fills lines greedily with measures, and
 * LayoutSection repeats it into a scratch layout to list the page limits. At paint time
 * SelectVisibleLines derives line ranges and selectors from the current measure and the place of
 * the section's end. InvalidateCurrentLine uses the same search for the end to mark a line that
 * changes page.
 */
#include "training/PhraseLayout.h"

#include "score/MeasureLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 16;      // drawing area's left and right inset
constexpr int kStaffInset = 12;  // staves' inset into the drawing area
constexpr int kStaffHeight = 32; // four spaces of 8 pixels
constexpr int kMinContentWidth = 72;

} // namespace

PhraseLayout::PhraseLayout() = default;

int PhraseLayout::LineBottom(int k) const {
    return k >= m_lines - 1 ? m_drawingArea.bottom : (k + 1) * m_pitch + m_drawingArea.top;
}

// Counts the lines at the smallest pitch, then hands left-over height back to the gaps in steps of
// 8 pixels. For h = 604 on a screen below 1024 rows: pitch 7 + 32 + 40 + 32 + 64 = 175, usable
// 600, three lines, remainder 75. One step costs 3 * 8 = 24, so the lower, upper and middle gaps
// grow once, 3 pixels stay over and the pitch becomes 199.
bool PhraseLayout::SetGeometry(int w, int h, int screenRows, CScoreRenderer& renderer) {
    int gaps[3] = {32, 40, 32}; // above the treble staff, between the staves, below the bass
    if (screenRows >= 1024)
        gaps[0] = 40, gaps[1] = 48, gaps[2] = 40;

    m_drawingArea.left = kMargin;
    m_drawingArea.right = w - kMargin;
    renderer.m_drawingArea.left = m_drawingArea.left;
    renderer.m_drawingArea.right = m_drawingArea.right;

    const int basePitch = m_topGap + gaps[0] + gaps[1] + gaps[2] + 2 * kStaffHeight;
    const int usable = std::max(0, h - 4);
    // A tall window would index past the renderer's staves: the page holds at most six lines.
    m_lines = std::min(usable / basePitch, kPhraseMaxLines);
    if (m_lines <= 0) {
        // Pitch, vertical limits, staves and selectors keep their former values here, so a caller
        // has to heed the answer or HasLines.
        m_lines = 0;
        return false;
    }
    int remainder = usable - m_lines * basePitch;
    static constexpr int kRotation[] = {2, 0, 1, 1}; // C, A, B, B
    const int step = 8 * m_lines;
    for (int k = 0; remainder >= step; ++k) {
        gaps[kRotation[k % 4]] += 8;
        remainder -= step;
    }
    m_pitch = m_topGap + gaps[0] + gaps[1] + gaps[2] + 2 * kStaffHeight;

    m_drawingArea.top = 2;
    m_drawingArea.bottom = h - 2;
    renderer.m_drawingArea.top = m_drawingArea.top;
    renderer.m_drawingArea.bottom = m_drawingArea.bottom;

    for (int i = 0; i < m_lines; ++i) {
        const int y = 2 + i * m_pitch;
        CStaff* treble = renderer.GetStaff(2 * i);
        CStaff* bass = renderer.GetStaff(2 * i + 1);
        for (CStaff* staff : {treble, bass}) {
            staff->m_visible = 1;
            staff->m_xStart = kMargin + kStaffInset;
            staff->m_xEnd = w - kMargin - kStaffInset;
        }
        treble->m_topY = y + m_topGap + gaps[0];
        bass->m_topY = treble->m_topY + kStaffHeight + gaps[1];
    }
    for (int n = 2 * m_lines; n < kStaffCount; ++n)
        renderer.GetStaff(n)->m_visible = 0;
    for (int i = 2 * m_lines; i < kPhraseLineSlots; ++i)
        m_dirty[i] = false;
    std::fill(std::begin(m_selector), std::end(m_selector), 0);
    return true;
}

void PhraseLayout::SetSection(int firstMeasure, int lastMeasure) {
    m_first = firstMeasure;
    m_last = lastMeasure;
}

// Measures flow on through m from line to line and from one layout to the next; a layout reached
// after the section's last measure is left empty. The renderer's staff keys and metre change along
// the way, as measures are tried.
void PhraseLayout::LayoutPage(PhraseMeasureSource& source, CScoreRenderer& renderer, int start,
                              int firstIndex, int lastIndex) {
    const int docFirst = source.SectionFirstMeasure();
    const int docLast = source.SectionLastMeasure();
    int m = start;
    CMeasureLayout layout;
    for (int index = firstIndex; index <= lastIndex; ++index) {
        CScoreLineList& list = m_layouts[index];
        list.DeleteAll();
        // The measure before the page is the reference, so a key or metre change exactly at the
        // page's start is noticed. Measure 0 has none before it and compares with itself, hence
        // the separate tests for it below.
        MetrePair previousMetre = source.MetreAt(m > 0 ? m - 1 : 0);
        int previousKey = source.KeyAt(m > 0 ? m - 1 : 0);

        for (int i = 0; i < m_lines && m <= m_last; ++i) {
            const CStaff* treble = renderer.GetStaff(2 * i);
            const std::int32_t available = std::max(0, treble->m_xEnd - treble->m_xStart);
            std::int32_t used = 0;
            CScoreLine* line = list.AddLine(m);
            const int lineFirst = m;
            while (available > 0 && m <= m_last) {
                const bool firstOfLine = (m == lineFirst);
                std::int32_t extra = firstOfLine ? kLineStartWidth : 0;
                layout.m_number = m;

                const int key = source.KeyAt(m);
                const bool keyChanged = key != previousKey;
                if (!firstOfLine && !keyChanged) {
                    layout.SetKeys(8, 8);
                } else {
                    layout.SetKeys(key, m == docFirst ? 8 : previousKey);
                    renderer.GetStaff(2 * i)->SetKey(key);
                    renderer.GetStaff(2 * i + 1)->SetKey(key);
                    extra += layout.KeySignatureWidth();
                }

                if (m == docFirst || keyChanged || m == 0)
                    layout.m_startBarLine = 3;
                else
                    layout.m_startBarLine = firstOfLine ? 1 : 0;
                extra += layout.StartBarWidth();

                const MetrePair metre = source.MetreAt(m);
                if (MetreDiffers(metre, previousMetre) || m == 0 || m == docFirst) {
                    layout.SetTimeSignature(metre);
                    layout.m_timeSigShown = 1;
                    extra += layout.TimeSignatureWidth();
                    renderer.SetMetre(metre);
                } else {
                    layout.SetTimeSignature(previousMetre);
                    layout.m_timeSigShown = 0;
                }
                extra += kNoteAreaGap;

                // A measure refused at the end of the line above has already advanced the carried
                // chords, so they are set up anew for the line that takes it.
                if (firstOfLine)
                    source.BeginLine(m);
                std::int32_t width = 0;
                std::int32_t leadIn = 0;
                source.MeasureWidth(2 * i, 2 * i + 1, m, metre, width, leadIn);
                layout.m_leadIn = leadIn;
                layout.m_contentWidth = std::max(width, kMinContentWidth);

                layout.m_endBarLine = (m == docLast) ? 4 : 2;
                const std::int32_t total =
                    extra + leadIn + layout.m_contentWidth + kNoteAreaGap + layout.EndBarWidth();
                // The first measure is taken however wide it is, or the page could not advance
                // past it. With 700 pixels and totals of 200, 250 and 260 the third would reach
                // 710 and is refused. m stays on it, so it opens the next line, compared with the
                // key and metre of the last measure placed; adding its total to used ends the
                // loop.
                if (firstOfLine || used + total < available) {
                    line->AddMeasure(layout);
                    previousMetre = metre;
                    previousKey = key;
                    ++m;
                }
                used += total;
                if (used >= available)
                    break;
            }
            line->Justify(available);
        }
    }
}

// Works in layout 2, so the current and next pages stay as they are. If measures 4 to 20 fill
// pages up to 11 and 18, the list becomes 4-11, 12-18 and 19-20. Without lines the list stays
// empty but still counts as laid out.
void PhraseLayout::LayoutSection(PhraseMeasureSource& source, CScoreRenderer& renderer, int target1,
                                 int target2) {
    m_pages.DeleteAll();
    int m = m_first;
    while (m_lines > 0) {
        LayoutPage(source, renderer, m, 2, 2);
        const int last = m_layouts[2].LastMeasure();
        CScorePage* page = m_pages.AddPage();
        page->m_firstMeasure = m;
        page->m_lastMeasure = last;
        // A page that placed nothing (no room for a note area) would never reach the end.
        if (last >= m_last || last < m)
            break;
        m = last + 1;
    }
    m_sectionLaidOut = true;
    m_laidOutFirst = m_first;
    m_laidOutLast = m_last;
    m_laidOutTarget1 = target1;
    m_laidOutTarget2 = target2;
    m_laidOutWidths = WidthInputsOf(renderer);
}

bool PhraseLayout::SectionLaidOutFor(int target1, int target2,
                                     const CScoreRenderer& renderer) const {
    return m_sectionLaidOut && m_laidOutFirst == m_first && m_laidOutLast == m_last &&
           m_laidOutTarget1 == target1 && m_laidOutTarget2 == target2 &&
           m_laidOutWidths == WidthInputsOf(renderer);
}

PhraseLayout::WidthInputs PhraseLayout::WidthInputsOf(const CScoreRenderer& renderer) {
    WidthInputs inputs;
    inputs.values[0] = renderer.m_resolution;
    inputs.values[1] = renderer.m_timeSymbols;
    inputs.values[2] = renderer.m_flatBeams;
    inputs.values[3] = renderer.m_smoothBeamLines;
    inputs.values[4] = renderer.m_showFingering;
    inputs.values[5] = renderer.m_metreRules.softenSyncopation;
    inputs.values[6] = renderer.m_metreRules.compMultbeatRests;
    inputs.values[7] = renderer.m_metreRules.enableExceptionBeaming;
    inputs.grid = renderer.m_tupletGrid;
    return inputs;
}

// Compares raw bytes, so WidthInputs must hold plain values without padding or pointers; otherwise
// equal settings could compare as different.
bool PhraseLayout::WidthInputs::operator==(const WidthInputs& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
}

// The current page is searched first. kPhraseNoEnd equals no layout index, so when neither page
// holds the end the tests against both indexes fail.
void PhraseLayout::FindEnd() {
    std::size_t line = 0;
    if (Current().LineOfMeasure(m_last, &line)) {
        m_endLine = static_cast<int>(line);
        m_endLayout = m_currentIndex;
    } else if (Next().LineOfMeasure(m_last, &line)) {
        m_endLine = static_cast<int>(line);
        m_endLayout = m_nextIndex;
    } else {
        m_endLine = m_endLayout = kPhraseNoEnd;
    }
}

void PhraseLayout::SelectVisibleLines() {
    std::size_t found = 0;
    if (Current().LineOfMeasure(m_currentMeasure, &found) &&
        static_cast<int>(found) != m_currentLine)
        m_currentLine = static_cast<int>(found);

    FindEnd();
    const int n = m_lines;
    const LineRange none{n, n};
    m_currentRange = m_blankRange = m_nextRange = none;
    if (m_endLayout == m_currentIndex) {
        if (m_endLine < n - 1) {
            m_situation = PageSituation::EndOnCurrentPage;
            m_currentRange = {0, m_endLine};
            m_blankRange = {m_endLine + 1, n - 1};
        } else {
            m_situation = PageSituation::EndOnLastLine;
            m_currentRange = {0, m_endLine};
        }
    } else if (m_endLayout == m_nextIndex && m_currentLine > 0) {
        m_situation = PageSituation::ReadAheadToEnd;
        const int l = std::min(m_currentLine - 1, m_endLine);
        m_currentRange = {l + 1, n - 1};
        m_nextRange = {0, l};
    } else if (m_endLayout != m_nextIndex && m_currentLine > 0) {
        m_situation = PageSituation::ReadAhead;
        const int l = m_currentLine - 1;
        m_currentRange = {l + 1, n - 1};
        m_nextRange = {0, l};
    } else {
        m_situation = PageSituation::CurrentPageOnly;
        m_currentRange = {0, n - 1};
    }

    std::fill(std::begin(m_selector), std::end(m_selector), 0);
    auto mark = [this](const LineRange& range, int value) {
        if (range.first >= m_lines)
            return;
        for (int i = range.first; i <= range.last && i < kPhraseLineSlots; ++i)
            m_selector[i] = value;
    };
    mark(m_currentRange, kShowsCurrent);
    mark(m_blankRange, kShowsNothing);
    mark(m_nextRange, kShowsNext);
}

std::optional<gdi::Rect> PhraseLayout::InvalidateCurrentLine(const gdi::Rect* client) {
    FindEnd();
    // The section ends on this page, or the line stays on it since the next page ends before
    // it: no line changes page, nothing is marked or invalidated.
    if (m_endLayout == m_currentIndex ||
        (m_endLayout == m_nextIndex && m_currentLine > m_endLine) || m_currentLine < 0 ||
        m_currentLine >= kPhraseLineSlots)
        return std::nullopt;
    m_dirty[m_currentLine] = true;
    // The next paint then draws just the dirty lines, unless the view finds the whole window
    // pending and sets this again.
    m_redrawAll = false;
    if (!client)
        return std::nullopt;
    gdi::Rect band = *client;
    band.top = m_currentLine * m_pitch + m_drawingArea.top - 3;
    band.bottom = m_currentLine >= m_lines - 1
                      ? m_drawingArea.bottom + 1
                      : (m_currentLine + 1) * m_pitch + m_drawingArea.top + 1;
    return band;
}
