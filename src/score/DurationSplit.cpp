#include "score/DurationSplit.h"

#include <algorithm>
#include <cmath>

namespace {

// Every divisor is kept at 1 tick or more, so hostile rules never divide by zero.
bool Multiple(std::int64_t value, std::int64_t unit) {
    return value % std::max<std::int64_t>(unit, 1) == 0;
}

bool ValidKind(int kind) {
    return kind > 0 && kind < kTupletGridCount;
}

double StepRatio(const std::int32_t (&steps)[kTupletGridCount], int kind) {
    if (!ValidKind(kind) || steps[0] <= 0 || steps[kind] <= 0)
        return 1.0;
    return static_cast<double>(steps[kind]) / steps[0];
}

std::int32_t GridStep(const std::int32_t (&steps)[kTupletGridCount], int kind,
                      std::int32_t fallback) {
    const std::int32_t step = (kind >= 0 && kind < kTupletGridCount) ? steps[kind] : 0;
    return step > 0 ? step : std::max<std::int32_t>(fallback, 1);
}

class Splitter {
public:
    Splitter(const CScoreLayout& layout, const MetreRules& rules, MetrePair metre,
             const std::int32_t (&steps)[kTupletGridCount], ItemSplit& split)
        : m_layout(layout), m_rules(rules), m_steps(steps), m_split(split),
          m_measure(std::max<std::int32_t>(rules.measureLength, 1)),
          m_beat(std::max<std::int32_t>(rules.beatLength, 1)),
          m_division(std::max<std::int32_t>(rules.divisionLength, 1)),
          m_longest(std::max<std::int32_t>(rules.longestValue, 1)),
          m_resolution(std::max<std::int32_t>(rules.resolution, 1)),
          m_compound(rules.compound != 0), m_even(metre.numerator % 2 == 0) {
        m_split.Clear();
    }

    int Note(std::int64_t start, std::int64_t length);
    int Rest(std::int64_t start, std::int64_t length);

private:
    // The tuplet kind at a tick (0 outside tuplet groups), its tuplet note length and where its
    // group starts.
    int KindAt(std::int64_t tick, std::int64_t& noteLength,
               std::int64_t* groupStart = nullptr) const {
        std::int32_t index = -1;
        std::int32_t length = 0;
        std::int32_t first = 0;
        const std::int32_t kind =
            m_layout.FindTuplet(static_cast<std::int32_t>(tick), &first, nullptr, &length, &index);
        if (index < 0 || !ValidKind(kind))
            return 0;
        noteLength = std::max<std::int32_t>(length, 1);
        if (groupStart)
            *groupStart = first;
        return kind;
    }
    std::int64_t PlainStep() const { return m_compound ? m_division : m_beat; }

    // Walks the boundaries of the metre (or of the tuplet groups) past `start`, calling
    // piece(from, to, kind, step) for each stretch of [start, end) between them.
    template <class Piece> void Walk(std::int64_t start, std::int64_t end, Piece piece);

    bool IsNoteValue(std::int64_t length) const {
        return std::find(std::begin(m_rules.noteValues), std::end(m_rules.noteValues), length) !=
               std::end(m_rules.noteValues);
    }
    bool Full() const { return m_split.count >= kMaxSplitPieces; }
    bool HasPiece() const { return m_split.count > 0; }
    ItemSplit::Piece& Last() { return m_split.pieces[m_split.count - 1]; }
    void Append(std::int64_t start, std::int64_t length) {
        m_split.Add(static_cast<std::int32_t>(start),
                    static_cast<std::uint16_t>(std::clamp<std::int64_t>(length, 0, UINT16_MAX)));
    }
    void Extend(std::int64_t length) {
        ItemSplit::Piece& last = Last();
        last.length = static_cast<std::uint16_t>(
            std::clamp<std::int64_t>(std::int64_t{last.length} + length, 0, UINT16_MAX));
    }
    // The longest value (scaled into a tuplet of `kind`) not above x; 0 when none is.
    std::int64_t LongestValueWithin(std::int64_t x, int kind) const {
        const double ratio = StepRatio(m_steps, kind);
        std::int64_t best = 0;
        for (const std::int32_t value : m_rules.noteValues) {
            const auto v = static_cast<std::int64_t>(ratio * value);
            if (v <= x)
                best = std::max(best, v);
        }
        return best;
    }
    // Cuts [from, to) into values; a remainder too short to show is passed over. The nearest
    // value may be longer than what is left (the resolution's note always is for a shorter
    // stretch, as with a quarter resolution in 6/8): the piece then takes the longest value that
    // fits, or the bare remainder, so the pieces never run past the stretch into the next note.
    void CutIntoValues(std::int64_t from, std::int64_t to, int kind) {
        while (to - from > 0 && !Full()) {
            const std::int64_t left = to - from;
            std::int64_t v = NearestDisplayValue(
                static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX)), m_rules,
                m_steps, kind);
            if (v < 1)
                return;
            if (v > left) {
                v = LongestValueWithin(left, kind);
                if (v < 1)
                    v = left;
            }
            Append(from, v);
            from += v;
        }
    }

    // A piece from u lasting w ends within the half of the measure it starts in.
    bool WithinHalf(std::int64_t u, std::int64_t w) const {
        const std::int64_t half = m_measure / 2;
        return u < half ? u + w <= half : u + w <= m_measure;
    }
    // One or one and a half beats from half a beat: the SoftenSyncopation join.
    bool SoftenBeatJoin(std::int64_t u, std::int64_t w) const {
        return m_rules.softenSyncopation && Multiple(u, m_beat / 2) && w <= m_longest &&
               (w == m_beat || w == 3 * m_beat / 2) && (!m_even || WithinHalf(u, w));
    }
    bool EndsInBeat(std::int64_t u, std::int64_t w) const {
        return u + w <= (u / m_beat + 1) * m_beat;
    }
    // The join of a compound metre's division level.
    bool DivisionJoin(std::int64_t u, std::int64_t w) const {
        if (Multiple(u, m_division) && Multiple(w, m_division) && w <= m_longest &&
            EndsInBeat(u, w))
            return true;
        return m_rules.softenSyncopation && Multiple(u, m_division / 2) && w <= m_longest &&
               (w == m_division || w == 3 * m_division / 2) && (!m_even || WithinHalf(u, w));
    }

    // Inside a tuplet group, pieces from one of its note boundaries that add up to a note value
    // of the group are that one value under the bracket (a triplet quarter, the long note of a
    // 2:1 swing figure), not tied units.
    bool TupletJoin(std::int64_t g, std::int64_t l, int kind) const {
        if (!kind || !HasPiece())
            return false;
        std::int32_t first = 0, last = 0, noteLength = 0, index = -1;
        m_layout.FindTuplet(static_cast<std::int32_t>(g), &first, &last, &noteLength, &index);
        const ItemSplit::Piece& p = m_split.pieces[m_split.count - 1];
        const std::int64_t u = p.start;
        const std::int64_t w = std::int64_t{p.length} + l;
        if (index < 0 || noteLength < 1 || u < first || u + p.length != g || u + w > last ||
            !Multiple(u - first, noteLength))
            return false;
        const double ratio = StepRatio(m_steps, kind);
        for (const std::int32_t value : m_rules.noteValues) {
            if (static_cast<std::int64_t>(ratio * value) == w)
                return w <= m_longest;
        }
        return false;
    }

    void SimpleNotePiece(std::int64_t g, std::int64_t l, int kind, std::int64_t step);
    void CompoundNotePiece(std::int64_t g, std::int64_t l, int kind);
    void CompoundShortRest(std::int64_t at, std::int64_t v, std::int64_t q, std::int64_t unitU);
    void SimpleShortRest(std::int64_t at, std::int64_t v, std::int64_t q);
    void AddJoinedRest(std::int64_t at, std::int64_t p, std::int64_t unitU);

    const CScoreLayout& m_layout;
    const MetreRules& m_rules;
    const std::int32_t (&m_steps)[kTupletGridCount];
    ItemSplit& m_split;
    const std::int64_t m_measure;
    const std::int64_t m_beat;
    const std::int64_t m_division;
    const std::int64_t m_longest;
    const std::int64_t m_resolution;
    const bool m_compound;
    const bool m_even;
};

template <class Piece> void Splitter::Walk(std::int64_t start, std::int64_t end, Piece piece) {
    std::int64_t startNoteLength = 0;
    std::int64_t groupStart = 0;
    const int startKind = KindAt(start, startNoteLength, &groupStart);
    const bool startOnGrid = Multiple(start, GridStep(m_steps, startKind, m_resolution));
    // Inside a tuplet group its notes count from the group's start.
    const std::int64_t origin = startKind ? groupStart : 0;
    const std::int64_t step = startKind ? startNoteLength : PlainStep();
    std::int64_t f = origin + (start - origin) / step * step;
    std::int64_t g = start;
    // The boundary moves on at the end of every pass: read literally, the walk kept its first
    // boundary and never ended.
    while (f < end && !Full()) {
        std::int64_t noteLength = startNoteLength;
        const int kind = (f <= start && startOnGrid) ? startKind : KindAt(f, noteLength);
        // Outside tuplets the next multiple of the metre's step, so that a boundary after a
        // tuplet group is the metre's own again.
        const std::int64_t boundary = kind ? f + noteLength : (f / PlainStep() + 1) * PlainStep();
        if (boundary > start) {
            const std::int64_t to = std::min(boundary, end);
            if (to > g)
                piece(g, to, kind, kind ? noteLength : PlainStep());
            g = boundary;
        }
        f = boundary;
    }
}

int Splitter::Note(std::int64_t s, std::int64_t n) {
    if (n <= 0 || s < 0)
        return 0;
    // A whole bar from its start is one note when one value shows it; a bar of 5/4 or 9/8 is
    // no single value and is split like any other note.
    if (s == 0 && n >= m_measure && m_measure <= m_longest && IsNoteValue(m_measure)) {
        Append(0, m_measure);
        return m_split.count;
    }
    Walk(s, s + n, [&](std::int64_t g, std::int64_t to, int kind, std::int64_t step) {
        if (m_compound)
            CompoundNotePiece(g, to - g, kind);
        else
            SimpleNotePiece(g, to - g, kind, step);
    });
    return m_split.count;
}

void Splitter::SimpleNotePiece(std::int64_t g, std::int64_t l, int kind, std::int64_t step) {
    if (TupletJoin(g, l, kind)) {
        Extend(l);
        return;
    }
    const std::int32_t grid = GridStep(m_steps, kind, m_resolution);
    if (BestDivisor(static_cast<std::int32_t>(g), static_cast<std::int32_t>(step), grid, 0) !=
            step ||
        !HasPiece()) {
        CutIntoValues(g, g + l, kind);
        return;
    }
    const std::int64_t u = Last().start;
    const std::int64_t w = l + Last().length;
    // Whole beats join only into one value: five beats of 5/4 are no note value.
    if (Multiple(u, m_beat) && Multiple(w, m_beat) && w <= m_longest && IsNoteValue(w))
        Extend(l);
    else if (w == 3 * m_beat / 2 && w <= m_longest &&
             (m_even ? Multiple(u, m_measure / 2) : Multiple(u, m_beat)))
        Extend(l);
    else if (SoftenBeatJoin(u, w))
        Extend(l);
    else
        CutIntoValues(g, g + l, kind);
}

void Splitter::CompoundNotePiece(std::int64_t g, std::int64_t l, int kind) {
    if (TupletJoin(g, l, kind)) {
        Extend(l);
        return;
    }
    const std::int64_t level = ValueDivisor(static_cast<std::int32_t>(g), m_rules, m_steps, kind);
    if (level == m_beat) {
        if (!HasPiece()) {
            CutIntoValues(g, g + l, kind);
            return;
        }
        const std::int64_t u = Last().start;
        const std::int64_t w = l + Last().length;
        if ((Multiple(u, m_beat) && Multiple(w, m_beat) && w <= m_longest) || SoftenBeatJoin(u, w))
            Extend(l);
        else
            CutIntoValues(g, g + l, kind);
        return;
    }
    if (level == m_division) {
        if (!HasPiece())
            Append(g, l);
        else if (DivisionJoin(Last().start, l + Last().length))
            Extend(l);
        else
            CutIntoValues(g, g + l, kind);
        return;
    }
    // Below the division: sub-pieces of the level in force at each position.
    const std::int64_t end = g + l;
    for (std::int64_t at = g; at < end && !Full();) {
        const std::int64_t o = std::max<std::int32_t>(
            ValueDivisor(static_cast<std::int32_t>(at), m_rules, m_steps, kind), 1);
        if (end - at < o) {
            CutIntoValues(at, end, kind);
            return;
        }
        if (!HasPiece()) {
            Append(at, o);
        } else if (DivisionJoin(Last().start, o + Last().length)) {
            Extend(o);
        } else {
            CutIntoValues(at, end, kind);
            return;
        }
        at += o;
    }
}

int Splitter::Rest(std::int64_t s, std::int64_t n) {
    if (n <= 0 || s < 0)
        return 0;
    if (s == 0 && n >= m_measure) {
        Append(0, m_measure);
        return m_split.count;
    }
    const std::int64_t half = m_measure / 2;
    const std::int64_t unitU = (m_even && n >= half && s <= half) ? half : m_beat;
    const std::int64_t end = s + n;
    Walk(s, end, [&](std::int64_t at, std::int64_t to, int kind, std::int64_t q) {
        const std::int64_t v = to - at;
        if (v < q) {
            if (m_compound)
                CompoundShortRest(at, v, q, unitU);
            else
                SimpleShortRest(at, v, q);
            return;
        }
        // A compound beat that is all rest is one dotted rest, in odd metres and on any beat of
        // 12/8 as well, not a row of its divisions.
        if (m_compound && kind == 0 && HasPiece() && Multiple(Last().start, m_beat) &&
            end >= Last().start + m_beat && Last().length + v <= m_beat &&
            at == Last().start + Last().length) {
            Extend(v);
            return;
        }
        if (HasPiece() && m_even && Multiple(Last().start, half) && end - Last().start >= half &&
            Last().length + v <= unitU && Last().length + v <= m_longest)
            Extend(v);
        else
            Append(at, v);
    });
    return m_split.count;
}

void Splitter::AddJoinedRest(std::int64_t at, std::int64_t p, std::int64_t unitU) {
    if (m_rules.compMultbeatRests && HasPiece()) {
        const std::int64_t u = Last().start;
        const std::int64_t w = Last().length + p;
        if (Multiple(u, m_division) && Multiple(w, m_division) && EndsInBeat(u, w) && w <= unitU) {
            Extend(p);
            return;
        }
    }
    Append(at, p);
}

void Splitter::CompoundShortRest(std::int64_t at, std::int64_t v, std::int64_t q,
                                 std::int64_t unitU) {
    const bool capped = !m_rules.compMultbeatRests;
    const std::int64_t end = at + v;
    if (BeatDivisor(static_cast<std::int32_t>(at), m_rules) == q) {
        std::int64_t p = capped ? std::min(q, m_division) : q;
        while (end - at > 0 && p >= 1 && !Full()) {
            if (end - at < p) {
                p = p == m_beat ? 2 * m_beat / 3 : p / 2;
                continue;
            }
            AddJoinedRest(at, p, unitU);
            at += p;
        }
        return;
    }
    while (at < end && !Full()) {
        std::int64_t unit = BeatDivisor(static_cast<std::int32_t>(at), m_rules);
        if (capped)
            unit = std::min(unit, m_division);
        unit = std::max<std::int64_t>(unit, 1);
        if (unit > end - at) {
            Append(at, end - at);
            return;
        }
        AddJoinedRest(at, unit, unitU);
        at += unit;
    }
}

void Splitter::SimpleShortRest(std::int64_t at, std::int64_t v, std::int64_t q) {
    const std::int64_t end = at + v;
    const auto divisor = [&](std::int64_t position) {
        return std::max<std::int64_t>(BestDivisor(static_cast<std::int32_t>(position),
                                                  static_cast<std::int32_t>(q),
                                                  static_cast<std::int32_t>(m_resolution), 0),
                                      1);
    };
    if (divisor(at) == q) {
        // Binary units from the step down, the longest that still fits first.
        for (std::int64_t p = q; end - at > 0 && p >= 1 && !Full();) {
            if (end - at < p) {
                p /= 2;
                continue;
            }
            Append(at, p);
            at += p;
        }
        return;
    }
    // Off the step's grid: the unit in force at each position. A unit longer than what is left
    // is halved until it fits, so the last rest is a value too and not the bare remainder (75
    // ticks of a 2/2 half beat would show as a quarter rest).
    while (at < end && !Full()) {
        std::int64_t unit = divisor(at);
        while (unit > end - at && unit > 1)
            unit /= 2;
        Append(at, unit);
        at += unit;
    }
}

} // namespace

std::int32_t NearestDisplayValue(std::int32_t length, const MetreRules& rules,
                                 const std::int32_t (&steps)[kTupletGridCount], int tupletKind) {
    const std::int32_t longest = std::max<std::int32_t>(rules.longestValue, 1);
    if (length >= longest)
        return longest;
    const double ratio = StepRatio(steps, tupletKind);
    const int first = std::clamp(rules.resolutionIndex, 0, kNoteValueCount - 1);
    const double r = ratio * rules.noteValues[first];
    const double x = length;
    if (x < r / 2)
        return 0;
    if (x <= r)
        return static_cast<std::int32_t>(r);
    std::int64_t below = static_cast<std::int64_t>(r);
    std::int64_t above = -1;
    for (int i = first; i < kNoteValueCount; ++i) {
        const auto value = static_cast<std::int64_t>(ratio * rules.noteValues[i]);
        if (value <= length) {
            below = value;
        } else {
            above = value;
            break;
        }
    }
    if (above >= 0 && above - x < x - below && above - x < r)
        return static_cast<std::int32_t>(above);
    return static_cast<std::int32_t>(below);
}

std::int32_t BestDivisor(std::int32_t position, std::int32_t unit, std::int32_t minimum,
                         int compound) {
    const std::int32_t floor = std::max<std::int32_t>(minimum, 1);
    std::int32_t v = unit;
    if (compound) {
        while (v > floor && position % v != 0)
            v = v == unit ? 2 * unit / 3 : v / 2;
        return v;
    }
    while (v > floor && position % v != 0)
        v /= 2;
    return v;
}

std::int32_t BeatDivisor(std::int32_t position, const MetreRules& rules) {
    const std::int32_t beat = std::max<std::int32_t>(rules.beatLength, 1);
    const std::int32_t division = std::max<std::int32_t>(rules.divisionLength, 1);
    const std::int32_t resolution = std::max<std::int32_t>(rules.resolution, 1);
    if (position % beat == 0)
        return beat;
    if (position % division == 0)
        return division;
    for (std::int32_t v = division / 2; v >= resolution && v >= 1; v /= 2) {
        if (position % v == 0)
            return v;
    }
    return resolution;
}

std::int32_t ValueDivisor(std::int32_t position, const MetreRules& rules,
                          const std::int32_t (&steps)[kTupletGridCount], int tupletKind) {
    if (!ValidKind(tupletKind))
        return BeatDivisor(position, rules);
    const std::int32_t step = GridStep(steps, tupletKind, rules.resolution);
    return position < step ? step : position;
}

int SplitNoteValue(const CScoreLayout& layout, std::int32_t start, std::uint16_t length,
                   const MetreRules& rules, MetrePair metre,
                   const std::int32_t (&steps)[kTupletGridCount], ItemSplit& split) {
    return Splitter(layout, rules, metre, steps, split).Note(start, length);
}

int SplitRestValue(const CScoreLayout& layout, std::int32_t start, std::uint16_t length,
                   const MetreRules& rules, MetrePair metre,
                   const std::int32_t (&steps)[kTupletGridCount], ItemSplit& split) {
    return Splitter(layout, rules, metre, steps, split).Rest(start, length);
}
