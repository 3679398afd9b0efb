/*
 * Finds the spans of a measure that its tuplet-snapped items fill, and draws their brackets and
 * numbers. FindTuplets walks the items in order, carries along the tick before which no new group
 * may begin, and hands candidate start and end ticks to FitTuplet. That tries doubling windows
 * around the tick and picks one by the count and the mean length of the items. An accepted window
 * becomes a group of the destination layout. DrawTupletBrackets reads groups back and skips those
 * without a bracket, so the bracket geometry must be set between finding and drawing.
 */
#include "score/Tuplets.h"

#include "score/BeamGroups.h"
#include "score/Beams.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGridChosen = GridPosition::kGridChosen;

// Shuts out the plain grid 0 and any stray value, so a kind that passes may index the tuplet grid
// tables.
bool IsTupletKind(std::int32_t kind) {
    return kind >= 1 && kind < kTupletGridCount;
}

// Floor of a / b for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates towards zero, so a negative tick needs the correction: for -1 / 480,
    // q is 0 with remainder -1, and the floor is -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Widened before the addition, so a late start plus a long length cannot overflow 32 bits.
std::int64_t ItemEnd(const CScoreItem& item) {
    return std::int64_t{item.m_start} + item.m_length;
}

} // namespace

// Tries windows of 1 to 64 tuplets of kind k around tick t, none starting before b or ending after
// the measure, and counts items from firstItem on. Answers 0 and leaves `fit` untouched when no
// window fits or no item could be counted.
int CScoreRenderer::FitTuplet(const CScoreLayout& prelim, const MetreRules& rules, std::int32_t t,
                              std::int32_t b, int firstItem, int k, TupletFit& fit) const {
    if (!IsTupletKind(k))
        return 0;
    const std::int64_t step = m_tupletGrid.step[k];
    const std::int32_t n = m_tupletGrid.tupletNumber[k];
    const std::int64_t measure = prelim.m_measureLength;
    TupletFit trials[kTupletTrials];
    int tried = 0;
    for (int i = 0; i < kTupletTrials; ++i) {
        TupletFit& trial = trials[i];
        trial.kind = k;
        trial.number = n;
        trial.multiplier = 1 << i;
        const std::int64_t span = std::int64_t{trial.multiplier} * n * step;
        trial.span = static_cast<std::int32_t>(span);
        trial.overBeat = span > rules.beatLength;
        trial.noteLength = static_cast<std::int32_t>(trial.multiplier * step);
        if (span <= 0)
            continue;
        // Windows lie on multiples of their own span, so each doubled window contains the smaller
        // one. That is why the first one to cross a limit ends the search.
        const std::int64_t start = span * FloorDiv(t, span);
        const std::int64_t end = start + span;
        if (start < b || end > measure)
            break; // larger windows reach further still
        tried = i + 1;
        trial.start = static_cast<std::int32_t>(start);
        trial.end = static_cast<std::int32_t>(end);
        std::int64_t sum = 0;
        int count = 0;
        // The window's length in grid steps. With n = 3 and items two steps long, the single
        // window stops after two items (sum 4, count error 1, length error -1); the double window
        // takes three (sum 6) and has both errors 0.
        const std::int64_t target = std::int64_t{trial.multiplier} * n;
        for (std::size_t j = static_cast<std::size_t>(firstItem < 0 ? 0 : firstItem);
             j < prelim.GetCount() && count < kMaxTupletWindowItems && sum < target; ++j) {
            const CScoreItem& item = *prelim.GetAt(j);
            if (item.m_startGrid[kGridChosen] != k && item.m_endGrid[kGridChosen] != k)
                break;
            sum += std::int64_t{item.m_endGrid[2 * k]} - item.m_startGrid[2 * k];
            ++count;
        }
        // A window that counted no item is not completed: it has no average to judge.
        if (count == 0)
            continue;
        trial.itemCount = count;
        trial.countError = n - count;
        trial.average = static_cast<float>(static_cast<double>(sum) / count);
        trial.lengthError = static_cast<float>(trial.multiplier) - trial.average;
    }
    if (tried == 0)
        return 0;
    int byLength = -1;
    int byCount = -1;
    for (int i = 0; i < tried; ++i) {
        const TupletFit& trial = trials[i];
        // An equal length error moves the choice to the larger window, while an equal count error
        // below keeps the smaller one. The value 1000 marks a trial that counted no item.
        if (trial.lengthError != 1000.0f &&
            (byLength < 0 ||
             std::fabs(trial.lengthError) <= std::fabs(trials[byLength].lengthError)))
            byLength = i;
        if (trial.countError != 1000 &&
            (byCount < 0 || std::abs(trial.countError) < std::abs(trials[byCount].countError)))
            byCount = i;
    }
    if (byLength < 0 || byCount < 0)
        return 0;
    // The larger of the two candidates wins unless it is longer than a beat; then the smaller is
    // taken, even if that is over a beat as well.
    int chosen = std::max(byLength, byCount);
    if (trials[chosen].overBeat)
        chosen = std::min(byLength, byCount);
    fit = trials[chosen];
    return 1;
}

int CScoreRenderer::FindTuplets(const CScoreLayout& prelim, CScoreLayout& dest,
                                const CChordItem* carried) const {
    dest.m_tupletCount = 0;
    std::int64_t lower = 0;
    std::int64_t lastEnd = 0;
    // `lower` is the earliest tick at which a new window may start, and `lastEnd` the end of the
    // last group added. A plain item pushes `lower` to its own end, so no tuplet reaches back over
    // it.
    const auto look = [&](const CScoreItem& item, int walkFrom) {
        const std::int32_t startKind = item.m_startGrid[kGridChosen];
        const std::int32_t endKind = item.m_endGrid[kGridChosen];
        const std::int64_t end = ItemEnd(item);
        if (startKind == 0 && endKind == 0) {
            lower = std::max(lastEnd, end);
            return;
        }
        const auto fit = [&](std::int64_t t, int k) {
            TupletFit f;
            if (!FitTuplet(prelim, m_metreRules, static_cast<std::int32_t>(t),
                           static_cast<std::int32_t>(lower), walkFrom, k, f))
                return;
            TupletGroup group;
            group.kind = f.kind;
            group.number = f.number;
            group.noteLength = f.noteLength;
            group.itemCount = f.itemCount;
            group.searchLength = static_cast<float>(item.m_length);
            group.startTick = f.start;
            group.endTick = f.end;
            // The tables hold 32 tuplets; a measure with more shows the rest without brackets.
            if (dest.AddTupletGroup(group) < 0)
                return;
            lower = lastEnd = f.end;
        };
        // An item that starts inside the group just found belongs to it and opens no second one.
        if (IsTupletKind(startKind) && m_tupletGrid.enabled[startKind] &&
            !(dest.m_tupletCount > 0 && item.m_start < lower))
            fit(item.m_start, startKind);
        // Tested after the start, because a group added there has raised `lower` and usually
        // covers this end too.
        if (IsTupletKind(endKind) && m_tupletGrid.enabled[endKind] &&
            !(dest.m_tupletCount > 0 && lower >= end))
            fit(end, endKind);
    };
    // The carried chord goes first, as its end can open a tuplet that the measure's first items
    // complete; counting therefore begins at item 0.
    if (carried && carried->Count() > 0)
        look(*carried, 0);
    for (std::size_t i = 0; i < prelim.GetCount(); ++i)
        look(*prelim.GetAt(i), static_cast<int>(i));
    return 1;
}

int CScoreRenderer::DrawTupletBrackets(gdi::DeviceContext& dc, const CScoreLayout& layout,
                                       std::uint32_t /*flags*/) const {
    // The clamp keeps a bad count from reading past the group table.
    const int count = std::clamp<std::int32_t>(layout.m_tupletCount, 0, kMaxTupletGroups);
    if (!m_blackPen)
        return 1; // brackets are drawn with the black pen or not at all
    const gdi::Pen* oldPen = dc.SelectObject(m_blackPen.get());
    const gdi::Font* oldFont = m_tupletFont ? dc.SelectObject(m_tupletFont.get()) : nullptr;
    const gdi::BkMode oldMode = dc.SetBkMode(gdi::BkMode::Transparent);
    const gdi::COLORREF background = GetHighlightColour();
    for (int i = 0; i < count; ++i) {
        const TupletGroup& t = layout.m_tuplets[i];
        // A NaN or infinite height must not reach the conversions to int below, where the result
        // would be undefined.
        if (!t.hasBracket || !std::isfinite(t.bracketStartY) || !std::isfinite(t.bracketEndY))
            continue;
        const int x1 = t.bracketStartX;
        const int x2 = t.bracketEndX;
        const float y1 = t.bracketStartY;
        const float y2 = t.bracketEndY;
        // The hooks point towards the notes from whichever side the bracket was put on; the
        // stems of one group alone do not decide it when the groups' stems differ.
        const float hook = t.bracketSide == kBracketAbove ? 6.0f : -6.0f;
        const int xm = x1 + (x2 - x1) / 2;
        const auto at = [&](float x) {
            return Interpolate(static_cast<float>(x1), y1, static_cast<float>(x2), y2, x);
        };
        char number[16];
        std::snprintf(number, sizeof number, "%d", t.number);
        // Measured after the font is selected, since the extent depends on it.
        const gdi::Size size = dc.GetTextExtent(number);
        const int bar = dc.GetTextExtent("|").cx;
        const int w = size.cx;
        const int h = size.cy;
        dc.TextOut(xm - w / 2, static_cast<int>(at(static_cast<float>(xm)) - h / 2.0f), number);
        // The line leaves a gap of one bar width on either side of the number: with xm 150, w 8
        // and bar 3 it breaks from 143 to 157.
        const float gapLeft = static_cast<float>(xm - w / 2 - bar);
        const float gapRight = static_cast<float>(xm + w / 2 + bar);
        DrawSmoothLine(dc, static_cast<float>(x1), y1, gapLeft, at(gapLeft), 1.1f, background);
        DrawSmoothLine(dc, gapRight, at(gapRight), static_cast<float>(x2), y2, 1.1f, background);
        // A float outside the range of int has no defined conversion, hence the clamp first.
        const auto whole = [](float v) { return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)); };
        dc.MoveTo(x1, whole(y1 + hook));
        dc.LineTo(x1, whole(y1));
        dc.MoveTo(x2, whole(y2 + hook));
        dc.LineTo(x2, whole(y2));
    }
    // The context is the caller's, so its mode, font and pen are put back; the font only if one
    // was selected here.
    dc.SetBkMode(oldMode);
    if (oldFont)
        dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    return 1;
}
