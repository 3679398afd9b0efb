/*
 * Holds the working layout of one measure and the lines and pages that laid-out measures are
 * gathered into. A CScoreLayout owns its beam groups, whose slots merely point at the layout's
 * items, and keeps tuplet groups in a fixed array searched by tick. A CScoreLine stores copies of
 * measure layouts and widens its measure range as they arrive. CScoreLineList keeps lines and
 * pages in one list through their common base, and its measure lookups rely on those ranges being
 * set.
 */
#include "score/ScoreLayout.h"

#include <algorithm>

int CScoreLayout::AddToBeamGroup(int group, int slot, CScoreItem* item) {
    if (group < 0 || slot < 0 || slot >= kMaxBeamGroupItems)
        return 0;
    // Missing groups before this one are created empty, so the array never holds a null group.
    while (static_cast<int>(m_beamGroups.size()) <= group)
        m_beamGroups.push_back(std::make_unique<CBeamGroup>());
    CBeamGroup& g = *m_beamGroups[static_cast<std::size_t>(group)];
    g.m_items[slot] = item;
    // Slots may be filled out of order, so the count can cover empty ones: storing only slot 5 in
    // a new group gives a count of 6 with slots 0 to 4 null.
    g.m_itemCount = std::max(g.m_itemCount, slot + 1);
    return 1;
}

// The layout keeps ownership. The pointer survives the adding of further groups, since each is
// allocated on its own, but not Clear or ClearBeamGroups.
CBeamGroup* CScoreLayout::GetBeamGroup(int group) const {
    if (group < 0 || group >= static_cast<int>(m_beamGroups.size()))
        return nullptr;
    return m_beamGroups[static_cast<std::size_t>(group)].get();
}

int CScoreLayout::AddTupletGroup(const TupletGroup& tuplet) {
    const int n = TupletCount();
    if (n >= kMaxTupletGroups)
        return -1;
    m_tuplets[n] = tuplet;
    m_tupletCount = n + 1;
    return n;
}

// m_tupletCount is a public field, so it is clamped here before it bounds any access to the array.
int CScoreLayout::TupletCount() const {
    return std::clamp<std::int32_t>(m_tupletCount, 0, kMaxTupletGroups);
}

std::int32_t CScoreLayout::FindTuplet(std::int32_t tick, std::int32_t* start, std::int32_t* end,
                                      std::int32_t* noteLength, std::int32_t* index) const {
    const std::int32_t i = TupletIndexAt(tick);
    if (index)
        *index = i;
    // Without a match only the index is written; start, end and note length keep what the caller
    // had in them.
    if (i < 0)
        return 0;
    const TupletGroup& t = m_tuplets[i];
    if (start)
        *start = t.startTick;
    if (end)
        *end = t.endTick;
    if (noteLength)
        *noteLength = t.noteLength;
    return t.kind;
}

std::int32_t CScoreLayout::TupletIndexAt(std::int32_t tick) const {
    const int n = TupletCount();
    for (int i = 0; i < n; ++i) {
        // The end is exclusive, so with groups 0 to 480 and 480 to 960 tick 480 belongs to the
        // second. Where groups overlap, the earlier one wins.
        if (tick >= m_tuplets[i].startTick && tick < m_tuplets[i].endTick)
            return i;
    }
    return -1;
}

void CScoreLayout::Clear() {
    m_items.RemoveAll();
    m_beamGroups.clear();
}

void CScoreLayout::ClearBeamGroups() {
    m_beamGroups.clear();
    m_beamGroupCount = 0;
}

CMeasureLayout* CScoreLine::FindMeasure(std::int32_t number, ScorePosition* after) const {
    ScorePosition pos = m_measures.GetHeadPosition();
    while (pos) {
        // GetNext moves pos on before the comparison, so on a match pos is already the following
        // measure's position.
        CMeasureLayout* m = m_measures.GetNext(pos);
        if (m->m_number == number) {
            if (after)
                *after = pos;
            return m;
        }
    }
    if (after)
        *after = 0;
    return nullptr;
}

CMeasureLayout* CScoreLine::AddMeasure(const CMeasureLayout& layout) {
    // Read before the append, after which the list is no longer empty. The first copy replaces the
    // range AddLine set.
    const bool first = m_measures.IsEmpty();
    CMeasureLayout* copy = m_measures.AddTail(std::make_unique<CMeasureLayout>(layout));
    if (first) {
        m_firstMeasure = layout.m_number;
        m_lastMeasure = layout.m_number;
    } else if (layout.m_number > m_lastMeasure) {
        m_lastMeasure = layout.m_number;
    }
    return copy;
}

CScoreLine* CScoreLineList::AddLine(std::int32_t measure) {
    auto line = std::make_unique<CScoreLine>();
    line->m_firstMeasure = measure;
    line->m_lastMeasure = measure;
    return static_cast<CScoreLine*>(m_elements.AddTail(std::move(line)));
}

CScorePage* CScoreLineList::AddPage() {
    // The page's range is 0 to 0 until the caller sets it.
    return static_cast<CScorePage*>(m_elements.AddTail(std::make_unique<CScorePage>()));
}

CScoreLine* CScoreLineList::GetLine(std::size_t index) const {
    // The list mixes lines and pages, so the cast is checked at run time and yields null for the
    // other type.
    return dynamic_cast<CScoreLine*>(m_elements.GetAt(index));
}

CScorePage* CScoreLineList::GetPage(std::size_t index) const {
    return dynamic_cast<CScorePage*>(m_elements.GetAt(index));
}

std::int32_t CScoreLineList::FirstMeasureOfLine(std::size_t index) const {
    const ScoreMeasureRange* e = m_elements.GetAt(index);
    return e ? e->m_firstMeasure : 0;
}

std::int32_t CScoreLineList::LastMeasureOfLine(std::size_t index) const {
    const ScoreMeasureRange* e = m_elements.GetAt(index);
    return e ? e->m_lastMeasure : 0;
}

int CScoreLineList::LineOfMeasure(std::int32_t measure, std::size_t* index) const {
    for (std::size_t i = 0; i < m_elements.GetCount(); ++i) {
        const ScoreMeasureRange* e = m_elements.GetAt(i);
        // Ranges are compared in list order and the first match wins; on failure *index is left
        // untouched.
        if (measure >= e->m_firstMeasure && measure <= e->m_lastMeasure) {
            if (index)
                *index = i;
            return 1;
        }
    }
    return 0;
}

int CScoreLineList::LineStartOfMeasure(std::int32_t measure, std::int32_t* first) const {
    std::size_t i = 0;
    const int found = LineOfMeasure(measure, &i);
    // With lines covering 1 to 4 and 5 to 8, measure 6 gives 5.
    if (first)
        *first = found ? m_elements.GetAt(i)->m_firstMeasure : 0;
    return found;
}

// This is the passage's last measure only if elements were appended in ascending order.
std::int32_t CScoreLineList::LastMeasure() const {
    const ScoreMeasureRange* tail = m_elements.GetTail();
    return tail ? tail->m_lastMeasure : 0;
}
