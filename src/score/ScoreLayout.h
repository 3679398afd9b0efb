#pragma once

// The working layout of one staff over one measure (items, beam groups, tuplet groups) and the
// display lines and pages of a laid-out passage. Positions and widths are device pixels; times
// are ticks of the lesson; display values are at 960 per quarter note.
//
// Ownership: a layout owns its items and beam groups, a line its measure layouts, a line list its
// lines or pages; each frees what it holds when cleared or destroyed. Not thread-safe;
// user-interface thread.

#include "lesson/ScoreItem.h"

#include "lesson/Pitch.h"
#include "lesson/TupletGrid.h"

#include <cstdint>
#include <memory>

struct MetreRules;

inline constexpr int kMaxBeamGroupItems = 32;
inline constexpr int kMaxTupletGroups = 32;

// One beam group of a measure layout.
class CBeamGroup : public CScoreObject {
public:
    std::int32_t m_itemCount = 0;
    CScoreItem* m_items[kMaxBeamGroupItems] = {}; // items of the layout, not owned
    ScoreRect m_box;                              // bounding box
    std::int32_t m_tupletGroup = -1;              // index into the layout's tuplet groups
    float m_stemEnds[kMaxBeamGroupItems] = {};    // stem-end height of each item
    std::int32_t m_stemDirection = 0;
    std::int32_t m_startX = 0;
    std::int32_t m_endX = 0;
    float m_startY = 0;
    float m_endY = 0;
    std::int32_t m_shortestValue = 0; // shortest display value of the group's items
    // Pitch extremes and the mean of the group's notes, their staff positions, and the item
    // holding the extreme the beam is hung from (Beams.h).
    std::int32_t m_highestPitch = 0;
    std::int32_t m_lowestPitch = 0;
    std::int32_t m_averagePitch = 0;
    std::int32_t m_highestPosition = 0;
    std::int32_t m_lowestPosition = 0;
    std::int32_t m_averagePosition = 0;
    std::int32_t m_referenceItem = 0;
    std::int32_t m_stemX[kMaxBeamGroupItems] = {}; // stem x of each item
    float m_stemStarts[kMaxBeamGroupItems] = {};   // stem y at the note end of each item

    // The union of the items' rectangles widened to both beam ends and the first and last stem
    // x; stored in m_box, answers its top (Beams.cpp).
    std::int32_t ComputeBounds();
};

// One tuplet group of a measure layout, with its bracket.
struct TupletGroup {
    std::int32_t kind = 0;       // grid index 1 to 4 of the TupletGrid
    std::int32_t number = 0;     // the number drawn
    std::int32_t noteLength = 0; // ticks of one tuplet note
    std::int32_t itemCount = 0;
    float searchLength = 0; // length of the item that started the search
    std::int32_t startTick = 0;
    std::int32_t endTick = 0;     // exclusive
    std::int32_t hasBracket = 0;  // 0: no bracket was fitted, drawing skips it
    std::int32_t stemsUp = 0;     // the stems of the group starting it point up
    std::int32_t bracketSide = 0; // 1 above with hooks down, 0 below with hooks up
    std::int32_t bracketStartX = 0;
    float bracketStartY = 0;
    std::int32_t bracketEndX = 0;
    float bracketEndY = 0;
};

// The layout of one staff over one measure, built for each measure and emptied after use.
class CScoreLayout : public ScoreItemContainer {
public:
    std::int32_t m_tupletCount = 0; // at most kMaxTupletGroups
    TupletGroup m_tuplets[kMaxTupletGroups];
    std::int32_t m_measureLength = 0;    // ticks
    std::int32_t m_beamGroupCount = 0;   // set by the beam grouping
    std::int32_t m_shortestLength = 480; // ticks, lowered to every item added
    std::int32_t m_widestChord = 16;     // pixels

    CScoreLayout() = default;
    CScoreLayout(const CScoreLayout&) = delete;
    CScoreLayout& operator=(const CScoreLayout&) = delete;

    // A new empty rest item (kind 1), appended.
    CRestItem* AddRestItem() { return AddItem<CRestItem>(); }

    // Stores `item` in slot `slot` of beam group `group`, creating the group (and any missing
    // group before it) when it does not exist yet; the group's item count rises to cover the
    // slot. 0 and nothing stored for a negative group or a slot outside 0 to 31.
    int AddToBeamGroup(int group, int slot, CScoreItem* item);
    // The beam group at an index, or null.
    CBeamGroup* GetBeamGroup(int group) const;
    int GetBeamGroupArraySize() const { return static_cast<int>(m_beamGroups.size()); }

    // Appends a tuplet group; its index, or -1 when all kMaxTupletGroups are in use.
    int AddTupletGroup(const TupletGroup& tuplet);

    // The first tuplet group whose [start, end) holds the tick: answers its kind and gives start,
    // end, tuplet note length and index (each output optional). With none, index -1 and 0.
    std::int32_t FindTuplet(std::int32_t tick, std::int32_t* start, std::int32_t* end,
                            std::int32_t* noteLength, std::int32_t* index) const;
    // The index of the first tuplet group whose [start, end) holds the tick, -1 when none.
    std::int32_t TupletIndexAt(std::int32_t tick) const;

    // Groups the items into beam groups (BeamGroups.h): stores and answers the group count.
    int BuildBeamGroups(std::int32_t ticksPerQuarter, MetrePair metre, const MetreRules& rules,
                        const TupletGrid& grid);
    // Fits the bracket line of every tuplet group to its beam groups (BeamGroups.h).
    void ComputeBeamSlopes();
    // Stems and beam line of beam group `group` on a staff whose top line is at `staffTop`
    // (Beams.h); `beamOffset` is the distance of the beam from the extreme note (18). Answers the
    // beam's slope.
    float ComputeGroupBeam(int flatBeams, int group, int staff, std::int32_t staffTop,
                           int beamOffset);

    // Removes and deletes every item and every beam group.
    void Clear();
    // Deletes every beam group; the items stay.
    void ClearBeamGroups();

private:
    int TupletCount() const;

    std::vector<std::unique_ptr<CBeamGroup>> m_beamGroups;
};

// One measure on a display line.
class CMeasureLayout : public CScoreObject {
public:
    std::int32_t m_number = 0;
    std::int32_t m_contentX = 0;     // x where the first item area starts, set when drawn
    std::int32_t m_leadIn = 0;       // pixels before the first item
    std::int32_t m_contentWidth = 0; // natural width plus the justification share
    std::uint8_t m_timeSigNumerator = 4;
    std::uint8_t m_timeSigDenominator = 4; // as the note value: 4 for quarters
    std::int32_t m_timeSigShown = 0;
    std::int32_t m_key = 8;         // -7 to 7; 8 for no key signature shown
    std::int32_t m_previousKey = 8; // 8 for none
    std::int32_t m_startBarLine = 0;
    std::int32_t m_endBarLine = 2;

    // Widths in pixels (MeasureLayout.cpp); each also gives the value it was computed from.
    // Key 8 shows nothing; key 0 after another key shows the old key's naturals; else
    // 8 x |key| + 5.
    std::int32_t KeySignatureWidth(std::int32_t* key = nullptr) const;
    // The naturals of the previous key: 8 x |previous key| + 5, 0 after key 0 or none.
    std::int32_t CancelWidth(std::int32_t* previousKey = nullptr) const;
    // 0 when not shown; 15 with both numbers below 10, 35 with one above 99, else 25.
    std::int32_t TimeSignatureWidth(MetrePair* metre = nullptr) const;
    // Bar-line types 0: 0; 1, 2: 1; 3, 4: 4; 5, 6: 5 (any other type 0).
    std::int32_t StartBarWidth(std::int32_t* type = nullptr) const;
    std::int32_t EndBarWidth(std::int32_t* type = nullptr) const;
    void SetKeys(std::int32_t key, std::int32_t previousKey);
    // The measure's metre, shown or not (the shown flag is left as it is).
    void SetTimeSignature(MetrePair metre);
};

// Lines and pages: a range of measures.
class ScoreMeasureRange : public CScoreObject {
public:
    std::int32_t m_firstMeasure = 0;
    std::int32_t m_lastMeasure = 0;
};

// One display line: its own copies of the measure layouts, in order.
class CScoreLine : public ScoreMeasureRange {
public:
    CScoreLine() = default;
    CScoreLine(const CScoreLine&) = delete;
    CScoreLine& operator=(const CScoreLine&) = delete;

    // The first measure layout of that number, or null; *after (optional) is the position of the
    // measure after it (0 when none).
    CMeasureLayout* FindMeasure(std::int32_t number, ScorePosition* after = nullptr) const;
    // Appends a copy of `layout` and answers it. The first copy sets the first and last measure;
    // each later one raises the last measure to its number.
    CMeasureLayout* AddMeasure(const CMeasureLayout& layout);
    // Spreads the difference between `width` and the line's total (kLineStartWidth plus, per
    // measure, kMeasureFixedWidth, bar lines, signatures, lead-in and note area) over the note
    // areas: the first measure takes the remainder; a line that is too wide narrows its first
    // measure only, never below 0 (the line then overflows on the right). Answers 0 for an empty
    // line, 1 when nothing or only the first measure changed, else the number of measures.
    int Justify(std::int32_t width);
    // The total width Justify compares with the available width.
    std::int32_t TotalWidth() const;

    ScorePosition GetHeadPosition() const { return m_measures.GetHeadPosition(); }
    CMeasureLayout* GetNext(ScorePosition& position) const { return m_measures.GetNext(position); }
    std::size_t GetCount() const { return m_measures.GetCount(); }

private:
    ScoreOwningList<CMeasureLayout> m_measures;
};

// One page of display lines: a range of measures.
class CScorePage : public ScoreMeasureRange {};

// The display lines or the pages of a laid-out passage.
class CScoreLineList {
public:
    CScoreLineList() = default;
    CScoreLineList(const CScoreLineList&) = delete;
    CScoreLineList& operator=(const CScoreLineList&) = delete;

    // A new line whose first and last measure are `measure`, appended.
    CScoreLine* AddLine(std::int32_t measure);
    // A new empty page, appended; the caller sets its measures.
    CScorePage* AddPage();

    // The line (or page) at an index, or null; GetLine gives null for a page, GetPage for a line.
    ScoreMeasureRange* GetAt(std::size_t index) const { return m_elements.GetAt(index); }
    CScoreLine* GetLine(std::size_t index) const;
    CScorePage* GetPage(std::size_t index) const;

    // 0 when there is no such line.
    std::int32_t FirstMeasureOfLine(std::size_t index) const;
    std::int32_t LastMeasureOfLine(std::size_t index) const;
    // The index of the first line whose first and last measure enclose `measure` (inclusive):
    // 1 and *index, else 0.
    int LineOfMeasure(std::int32_t measure, std::size_t* index) const;
    // The first measure of the line holding `measure`: 1 and *first, else 0 and *first = 0.
    int LineStartOfMeasure(std::int32_t measure, std::int32_t* first) const;
    // The last measure of the tail element, 0 when the list is empty.
    std::int32_t LastMeasure() const;

    // Deletes every line with its measure layouts, and every page.
    void DeleteAll() { m_elements.RemoveAll(); }

    ScorePosition GetHeadPosition() const { return m_elements.GetHeadPosition(); }
    ScoreMeasureRange* GetNext(ScorePosition& position) const {
        return m_elements.GetNext(position);
    }
    std::size_t GetCount() const { return m_elements.GetCount(); }

private:
    ScoreOwningList<ScoreMeasureRange> m_elements;
};
