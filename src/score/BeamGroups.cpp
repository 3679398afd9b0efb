/*
 * Splits a measure's time-ordered items into beam groups and fits brackets to its tuplet groups.
 * BuildBeamGroups tries the exception grouping when the option and metre allow it, and runs the
 * normal grouping otherwise or when that attempt gives up. Both fill the layout through
 * GroupBuilder, whose constructor clears the earlier groups. ComputeBeamSlopes reads the boxes,
 * beam ends and stem directions stored in the groups, so it has to run after those are computed.
 * Heights grow downwards, and stem direction -1 means stems up.
 */
#include "score/BeamGroups.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsShort(const CScoreItem& item) {
    return item.m_displayValue <= 720;
}

bool IsBeamable(const CScoreItem& item) {
    return IsShort(item) && !item.IsRest();
}

// Appends items to the current beam group or opens the next one. A full group closes by itself:
// a beam group has 32 slots.
class GroupBuilder {
public:
    explicit GroupBuilder(CScoreLayout& layout) : m_layout(layout) { m_layout.ClearBeamGroups(); }

    // A full group closes here, so callers need not count slots: the 33rd item becomes slot 0 of
    // the next group and the new First(), which later comparisons then use.
    void Append(CScoreItem* item, bool open, std::int32_t tupletIndex) {
        if (m_group < 0 || open || m_slot >= kMaxBeamGroupItems) {
            ++m_group;
            m_slot = 0;
            m_first = item;
        }
        m_layout.AddToBeamGroup(m_group, m_slot++, item);
        CBeamGroup* g = m_layout.GetBeamGroup(m_group);
        if (m_slot == 1 || item->m_displayValue < g->m_shortestValue)
            g->m_shortestValue = item->m_displayValue;
        // Overwritten by each item, so the items of one group must share one index; NormalGrouping
        // opens a group whenever it changes.
        g->m_tupletGroup = tupletIndex;
    }
    // The first item of the current group, null before the first item.
    const CScoreItem* First() const { return m_first; }
    int Count() const { return m_group + 1; }

private:
    CScoreLayout& m_layout;
    int m_group = -1;
    int m_slot = 0;
    const CScoreItem* m_first = nullptr;
};

// Whole units before start: 720 with unit 480 gives 1. The minimum of 1 prevents a division by
// zero.
std::int32_t BeatIndex(std::int32_t start, std::int64_t unit) {
    return static_cast<std::int32_t>(start / std::max<std::int64_t>(unit, 1));
}

int NormalGrouping(CScoreLayout& layout, const MetreRules& rules, const TupletGrid& grid) {
    GroupBuilder b(layout);
    std::int32_t previousBeat = 0;
    std::int32_t previousTuplet = -1;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem* item = layout.GetAt(i);
        std::int32_t noteLength = 0;
        std::int32_t tuplet = -1;
        const std::int32_t kind =
            layout.FindTuplet(item->m_start, nullptr, nullptr, &noteLength, &tuplet);
        std::int64_t unit = rules.beatLength;
        // The kind is checked before it indexes the grid. Inside a tuplet the beat is the tuplet's
        // own: tupletNumber 2 with noteLength 160 gives a unit of 320.
        if (tuplet >= 0 && kind > 0 && kind < kTupletGridCount)
            unit = std::int64_t{grid.tupletNumber[kind]} * noteLength;
        const std::int32_t beat = BeatIndex(item->m_start, unit);
        const CScoreItem* first = b.First();
        // The null test comes first because later terms dereference first. Rests and items over
        // 720 end up alone: they open a group, and the item after them opens another.
        const bool open = !first || beat != previousBeat || IsShort(*item) != IsShort(*first) ||
                          item->m_displayValue > 720 || item->IsRest() || first->IsRest() ||
                          tuplet != previousTuplet;
        b.Append(item, open, tuplet);
        previousBeat = beat;
        previousTuplet = tuplet;
    }
    return b.Count();
}

bool InTuplet(const CScoreLayout& layout, const CScoreItem& item) {
    std::int32_t index = -1;
    const std::int32_t kind = layout.FindTuplet(item.m_start, nullptr, nullptr, nullptr, &index);
    return index >= 0 && kind != 0;
}

// The exception grouping; false when the measure is not one it applies to, and then the groups
// it made are to be replaced by the normal grouping.
bool ExceptionGrouping(CScoreLayout& layout, MetrePair metre, const MetreRules& rules, int& count) {
    const int n = metre.numerator;
    const int d = metre.denominator;
    const bool common = n == 4 && d == 4;
    const bool eighths38 = n == 3 && d == 8;
    const std::int64_t beatLength = rules.beatLength;

    // Which halves of a 4/4 bar hold four eighths to beam as one.
    bool firstHalf = false;
    bool secondHalf = false;
    if (common) {
        int eighths = 0;
        std::int32_t previous = -1;
        for (std::size_t i = 0; i < layout.GetCount(); ++i) {
            const CScoreItem& item = *layout.GetAt(i);
            // The grouping loop below returns false at this same item, so the flags no longer
            // matter.
            if (InTuplet(layout, item))
                break;
            const std::int32_t beat = BeatIndex(item.m_start, beatLength);
            if (previous == 1 && beat == 2)
                eighths = 0;
            // A rest or long item breaks the run; a beamable item of another value leaves the
            // count alone. With a beat of 480 ticks, eighths at 0, 240, 480 and 720 fall in beats
            // 0, 0, 1, 1, so the fourth sets firstHalf.
            if (!IsBeamable(item))
                eighths = 0;
            else if (item.m_displayValue == 480)
                ++eighths;
            if (eighths == 4 && beat == 1) {
                firstHalf = true;
                eighths = 0;
            } else if (eighths == 4 && beat == 3) {
                secondHalf = true;
                eighths = 0;
            }
            previous = beat;
        }
    }

    // The layout changes from here on. After a false return the partial groups stay until
    // NormalGrouping clears them, and count is not set.
    GroupBuilder b(layout);
    bool earlierBeamable = false;
    std::int32_t previousBeat = 0;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem* item = layout.GetAt(i);
        if (InTuplet(layout, *item))
            return false;
        const std::int32_t beat = BeatIndex(item->m_start, beatLength);
        const CScoreItem* first = b.First();
        bool open = true;
        if (first) {
            const bool newBeat = beat != previousBeat;
            const std::int32_t v = item->m_displayValue;
            bool join = false;
            // Outside 4/4 the items must share one display value, and a beamable one must have
            // come before. Two quarters in 2/4 fail at the second: the values match, but nothing
            // beamable preceded it.
            if (!common && (v != first->m_displayValue || !earlierBeamable))
                return false;
            if (newBeat) {
                if (common) {
                    join = (beat == 1 && previousBeat == 0 && firstHalf) ||
                           (beat == 3 && (previousBeat == 0 || previousBeat == 2) && secondHalf);
                } else {
                    // Eighths run on across beats here. Sixteenths do so only in 3/8; in 2/4 and
                    // 3/4 they start a group at each beat.
                    join = v == 480 || (eighths38 && v == 240);
                }
            }
            open = IsShort(*item) != IsShort(*first) || (newBeat && !join) || item->IsRest() ||
                   first->IsRest() || v > 720;
        }
        b.Append(item, open, -1);
        earlierBeamable = earlierBeamable || IsBeamable(*item);
        previousBeat = beat;
    }
    count = b.Count();
    return true;
}

bool TakesExceptionBeaming(MetrePair metre) {
    const int n = metre.numerator;
    const int d = metre.denominator;
    return (d == 4 && (n == 4 || n == 2 || n == 3)) || (n == 3 && d == 8);
}

} // namespace

int BuildBeamGroups(CScoreLayout& layout, MetrePair metre, const MetreRules& rules,
                    const TupletGrid& grid) {
    int count = 0;
    // The exception attempt stands last in the condition below because it rewrites the groups, so
    // it runs only when the option is on and the metre qualifies.
    if (layout.GetCount() == 0) {
        layout.ClearBeamGroups();
    } else if (!(rules.enableExceptionBeaming == 1 && TakesExceptionBeaming(metre) &&
                 ExceptionGrouping(layout, metre, rules, count))) {
        count = NormalGrouping(layout, rules, grid);
    }
    layout.m_beamGroupCount = count;
    return count;
}

// Also extends past the two points: through (0, 10) and (20, 20), x = -4 gives 8. Brackets need
// this, as a group's box can begin left of its beam.
float Interpolate(float x1, float y1, float x2, float y2, float x) {
    if (x1 == x2)
        return y1;
    return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

void ComputeBeamSlopes(CScoreLayout& layout) {
    const int groups = std::min(layout.m_beamGroupCount, layout.GetBeamGroupArraySize());
    const int tuplets = std::clamp<std::int32_t>(layout.m_tupletCount, 0, kMaxTupletGroups);
    for (int t = 0; t < tuplets; ++t) {
        TupletGroup& tuplet = layout.m_tuplets[t];
        tuplet.hasBracket = 0;
        // g0 to g1 is the first unbroken run of groups carrying tuplet t; the bracket covers that
        // run only.
        int g0 = 0;
        while (g0 < groups && layout.GetBeamGroup(g0)->m_tupletGroup != t)
            ++g0;
        if (g0 == groups)
            continue; // no beam group carries this tuplet: nothing to fit a bracket to
        int g1 = g0;
        while (g1 + 1 < groups && layout.GetBeamGroup(g1 + 1)->m_tupletGroup == t)
            ++g1;

        const CBeamGroup& first = *layout.GetBeamGroup(g0);
        const CBeamGroup& last = *layout.GetBeamGroup(g1);
        tuplet.hasBracket = 1;
        tuplet.bracketStartX = first.m_box.left;
        tuplet.bracketEndX = last.m_box.right;

        if (g0 == g1) {
            // Over a single group the bracket runs parallel to the beam, on the stem side. A group
            // with direction 0 gets it below.
            const bool above = first.m_stemDirection == -1;
            const float offset = above ? -kBracketGap : kBracketGap;
            tuplet.bracketSide = above ? kBracketAbove : kBracketBelow;
            const auto beamAt = [&](float x) {
                return Interpolate(static_cast<float>(first.m_startX), first.m_startY,
                                   static_cast<float>(first.m_endX), first.m_endY, x);
            };
            tuplet.bracketStartY = beamAt(static_cast<float>(first.m_box.left)) + offset;
            tuplet.bracketEndY = beamAt(static_cast<float>(first.m_box.right)) + offset;
            continue;
        }

        const int k = g1 - g0 + 1;
        int down = 0;
        for (int g = g0; g <= g1; ++g)
            down += layout.GetBeamGroup(g)->m_stemDirection == 1 ? 1 : 0;
        // Below needs a strict majority of stems-down groups: two of four give 4 > 4, which is
        // false, so a tie goes above.
        const bool below = 2 * down > k;
        const float offset = below ? kBracketGap : -kBracketGap;
        tuplet.bracketSide = below ? kBracketBelow : kBracketAbove;

        // Sums for a least-squares line through the box centres, using the edge on the bracket's
        // side. The extreme is the edge reaching farthest towards the bracket, and the line is
        // laid through it.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        float extremeX = 0, extremeY = 0;
        for (int g = g0; g <= g1; ++g) {
            const ScoreRect& box = layout.GetBeamGroup(g)->m_box;
            const float x = (static_cast<float>(box.left) + static_cast<float>(box.right)) / 2.0f;
            const float y = static_cast<float>(below ? box.bottom : box.top);
            sx += x;
            sy += y;
            sxx += double{x} * x;
            sxy += double{x} * y;
            if (g == g0 || (below ? y > extremeY : y < extremeY)) {
                extremeX = x;
                extremeY = y;
            }
        }
        // Zero when the centres share one x and no slope exists. Otherwise only a third of the
        // fitted slope is kept.
        const double denominator = k * sxx - sx * sx;
        float slope = denominator != 0
                          ? static_cast<float>((k * sxy - sx * sy) / denominator) * 0.33333334f
                          : 0.0f;
        const float span = static_cast<float>(last.m_box.right - first.m_box.left);
        // Limits the rise over the whole bracket to 6.4 pixels: a span of 320 gives 0.02, so a
        // slope of 0.05 is cut to 0.02, while one of 0.005 becomes level.
        const float limit = span > 0 ? 6.4f / span : 0.0f;
        if (slope > 0)
            slope = slope < 0.01f ? 0.0f : std::min(slope, limit);
        else if (slope < 0)
            slope = slope > -0.01f ? 0.0f : std::max(slope, -limit);
        if (down > 0 && down < k)
            slope = 0; // mixed stems: a level bracket
        const auto lineAt = [&](float x) { return extremeY + slope * (x - extremeX); };
        tuplet.bracketStartY = lineAt(static_cast<float>(first.m_box.left)) + offset;
        tuplet.bracketEndY = lineAt(static_cast<float>(last.m_box.right)) + offset;
    }
}

int CScoreLayout::BuildBeamGroups(std::int32_t /*ticksPerQuarter*/, MetrePair metre,
                                  const MetreRules& rules, const TupletGrid& grid) {
    // The leading :: selects the free function; the plain name would find this member.
    return ::BuildBeamGroups(*this, metre, rules, grid);
}

void CScoreLayout::ComputeBeamSlopes() {
    ::ComputeBeamSlopes(*this);
}
