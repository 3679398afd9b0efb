#pragma once

// PhraseLayout: the page layout of the phrase view, apart from its window. The current section is
// shown as a page of display lines (a treble staff above a bass staff each) filling the view.
// Two page layouts are kept, the current page and the next one: while the song runs, every line
// already played shows the line of the next page that takes its place, so the player reads ahead.
// A third, scratch layout lays out the whole section page by page into the page list, which lets
// the view step backwards across page boundaries.
//
// Units: device pixels, y growing downwards; measures count from 0. Line i of a page uses the
// renderer's staves 2i (treble) and 2i + 1 (bass), so a page holds at most kPhraseMaxLines lines.
// Qt-free; user-interface thread.

#include "gdi/Types.h"
#include "lesson/Pitch.h"
#include "lesson/TupletGrid.h"
#include "score/ScoreLayout.h"

#include <cstdint>
#include <optional>
#include <utility>

class CScoreRenderer;

inline constexpr int kPhraseMaxLines = 6;   // the renderer's 12 staves
inline constexpr int kPhraseLineSlots = 24; // entries of the per-line tables
inline constexpr int kPhraseNoEnd = 0x7FFF; // end line and layout when neither page holds it
inline constexpr int kPhraseNoSection = 32766;
inline constexpr int kPhraseTopGap = 7; // room above every line, which holds the cursor

// What the page layout reads of the lesson for the measures it places.
class PhraseMeasureSource {
public:
    virtual ~PhraseMeasureSource() = default;
    // The metre and the key signature (sharps positive, flats negative) of a measure.
    virtual MetrePair MetreAt(int measure) = 0;
    virtual int KeyAt(int measure) = 0;
    // The document's own section limits (the bar-line types follow them).
    virtual int SectionFirstMeasure() = 0;
    virtual int SectionLastMeasure() = 0;
    // A line begins at `measure`: what the target tracks tie into it becomes the carried chords.
    virtual void BeginLine(int measure) = 0;
    // The natural note-area width and lead-in of `measure` on the staff pair (the larger of the
    // two staves'), in the renderer's current metre; advances the carried chords.
    virtual void MeasureWidth(int upperStaff, int lowerStaff, int measure, MetrePair metre,
                              std::int32_t& width, std::int32_t& leadIn) = 0;
};

// Page situation codes of SelectVisibleLines.
enum class PageSituation : std::int32_t {
    EndOnCurrentPage = 0, // the section ends on the current page before its last line
    CurrentPageOnly = 1,  // all lines show the current page
    EndOnLastLine = 2,    // the section ends on the current page's last line
    ReadAhead = 3,        // lines before the current one show the next page
    ReadAheadToEnd = 4,   // the same, the next page holding the section's end
};

// Which page a screen line shows.
enum LineShows : std::int32_t { kShowsNothing = 0, kShowsCurrent = 1, kShowsNext = 2 };

// An inclusive range of line indexes; empty when first = last = the number of lines.
struct LineRange {
    int first = 0;
    int last = 0;
};

class PhraseLayout {
public:
    PhraseLayout();

    // ---- Geometry

    // The line geometry for a client area of w x h pixels on a screen of `screenRows` rows:
    // drawing area, number of lines (at most kPhraseMaxLines), line pitch and the staves of the
    // renderer (those beyond the lines become invisible). Clears the dirty flags of the unused
    // lines and every line selector. Answers whether the area holds a line.
    bool SetGeometry(int w, int h, int screenRows, CScoreRenderer& renderer);
    int Lines() const { return m_lines; }
    bool HasLines() const { return m_lines > 0; }
    int Pitch() const { return m_pitch; }
    int TopGap() const { return m_topGap; }
    const gdi::Rect& DrawingArea() const { return m_drawingArea; }
    // top(k) and bottom(k) of line k's band (the last line's reaches the drawing area's bottom).
    int LineTop(int k) const { return k * m_pitch + m_drawingArea.top; }
    int LineBottom(int k) const;

    // ---- Section and position

    void SetSection(int firstMeasure, int lastMeasure);
    int FirstMeasure() const { return m_first; }
    int LastMeasure() const { return m_last; }
    int m_currentMeasure = 0;
    int m_currentLine = 0;

    // ---- Layouts

    // Lays out consecutive pages from measure `start` into the layouts firstIndex..lastIndex.
    void LayoutPage(PhraseMeasureSource& source, CScoreRenderer& renderer, int start,
                    int firstIndex, int lastIndex);
    // The whole section page by page into the page list (emptied first). Remembers the section,
    // the targets and the renderer's settings that decide the measures' widths.
    void LayoutSection(PhraseMeasureSource& source, CScoreRenderer& renderer, int target1,
                       int target2);
    // Whether the page list is that of this section and these targets, measured with the
    // renderer's present notation options, score resolution and tuplet grid (the window width is
    // the caller's: a resize forgets the list).
    bool SectionLaidOutFor(int target1, int target2, const CScoreRenderer& renderer) const;
    void ForgetSectionLayout() { m_sectionLaidOut = false; }

    CScoreLineList& Layout(int index) { return m_layouts[index]; }
    const CScoreLineList& Layout(int index) const { return m_layouts[index]; }
    CScoreLineList& Current() { return m_layouts[m_currentIndex]; }
    CScoreLineList& Next() { return m_layouts[m_nextIndex]; }
    const CScoreLineList& Pages() const { return m_pages; }
    int CurrentIndex() const { return m_currentIndex; }
    int NextIndex() const { return m_nextIndex; }
    void ResetLayoutIndexes() {
        m_currentIndex = 0;
        m_nextIndex = 1;
    }
    void SwapLayouts() { std::swap(m_currentIndex, m_nextIndex); }

    // ---- Visible lines and repainting

    // Puts the current line on the line of the current page holding the current measure, then
    // computes the page situation, the three line ranges and the line selectors.
    void SelectVisibleLines();
    PageSituation Situation() const { return m_situation; }
    const LineRange& CurrentRange() const { return m_currentRange; }
    const LineRange& BlankRange() const { return m_blankRange; }
    const LineRange& NextRange() const { return m_nextRange; }
    int Shows(int line) const {
        return line >= 0 && line < kPhraseLineSlots ? m_selector[line] : 0;
    }
    int EndLine() const { return m_endLine; }
    int EndLayout() const { return m_endLayout; }

    // The current line is about to change page (the song left it): marks it dirty unless it keeps
    // showing the current page, and clears redraw-all. With a client rectangle answers the band
    // to invalidate (its left and right those of the rectangle) when the line was marked.
    std::optional<gdi::Rect> InvalidateCurrentLine(const gdi::Rect* client);
    bool IsDirty(int line) const { return line >= 0 && line < kPhraseLineSlots && m_dirty[line]; }
    void ClearDirty(int line) {
        if (line >= 0 && line < kPhraseLineSlots)
            m_dirty[line] = false;
    }
    bool m_redrawAll = true;

private:
    void FindEnd();

    int m_lines = 0;
    int m_pitch = 0;
    int m_topGap = kPhraseTopGap;
    gdi::Rect m_drawingArea;

    int m_first = 0;
    int m_last = kPhraseNoSection;

    CScoreLineList m_layouts[3];
    CScoreLineList m_pages;
    int m_currentIndex = 0;
    int m_nextIndex = 1;
    bool m_sectionLaidOut = false;
    int m_laidOutFirst = 0;
    int m_laidOutLast = 0;
    int m_laidOutTarget1 = 0;
    int m_laidOutTarget2 = 0;
    // What of the renderer the measures' widths follow.
    struct WidthInputs {
        std::int32_t values[8] = {};
        TupletGrid grid;
        bool operator==(const WidthInputs& other) const;
    };
    static WidthInputs WidthInputsOf(const CScoreRenderer& renderer);
    WidthInputs m_laidOutWidths;

    int m_endLine = kPhraseNoEnd;
    int m_endLayout = kPhraseNoEnd;
    PageSituation m_situation = PageSituation::CurrentPageOnly;
    int m_selector[kPhraseLineSlots] = {};
    bool m_dirty[kPhraseLineSlots] = {};
    LineRange m_currentRange;
    LineRange m_blankRange;
    LineRange m_nextRange;
};
