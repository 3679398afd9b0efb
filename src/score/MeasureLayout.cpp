#include "score/MeasureLayout.h"

#include "lesson/Quantise.h"
#include "score/ChordDraw.h"
#include "score/DurationSplit.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kMaxItemLength = std::numeric_limits<std::uint16_t>::max();

std::uint16_t ItemLength(std::int64_t length) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(length, 0, kMaxItemLength));
}

// A chord's own items in the list; rests of a list are skipped.
const CChordItem* ChordAt(const CScoreItemList& chords, std::size_t i) {
    const CScoreItem* item = chords.GetAt(i);
    return item && !item->IsRest() ? static_cast<const CChordItem*>(item) : nullptr;
}

std::int32_t TupletKindAt(const CScoreLayout& layout, std::int32_t tick) {
    return layout.FindTuplet(tick, nullptr, nullptr, nullptr, nullptr);
}

void EmptyChord(CChordItem& chord) {
    chord.ClearNotes();
    chord.m_start = 0;
    chord.m_length = 0;
    chord.m_displayValue = 0;
}

// A copy of the notes of `from` for the part of it beyond the bar line: start 0, every note's
// onset 0.
void CarriedPart(const CChordItem& from, std::int64_t length, CChordItem& out) {
    CChordItem part;
    part.CopyNotes(from);
    for (int i = 0; i < part.Count(); ++i) {
        part.m_notes[i].onset = 0;
        part.m_notes[i].flags &= static_cast<std::uint16_t>(~(kNoteTiedIn | kNoteTiedOut));
    }
    part.m_start = 0;
    part.m_length = ItemLength(length);
    out = part;
}

// How long note i of a carried chord sounds on: its own duration where that is the shorter (the
// notes of one carried chord may have different remainders), else the chord's length.
std::int64_t CarriedNoteLength(const CChordItem& carried, int i) {
    const std::int32_t own = carried.m_notes[i].duration;
    return own > 0 && own < carried.m_length ? own : carried.m_length;
}

// Adds `note` to the chord carried out of the measure with `rest` ticks still to sound: start
// and onset 0, its own remainder as its duration; the chord's length is the longest remainder.
void AddCarriedNote(CChordItem& out, ChordNote note, std::int64_t rest) {
    note.onset = 0;
    note.duration = ItemLength(rest);
    note.flags &= static_cast<std::uint16_t>(~(kNoteTiedIn | kNoteTiedOut));
    out.AddNote(note);
    out.m_start = 0;
    out.m_length = std::max(out.m_length, ItemLength(rest));
}

// One chord as the staff shows it: `tiedIn` when it continues notes sounding before it (the
// carried chord, or a part of an overlapping note). `noteEnds`, when not empty, holds each
// note's own end where the chord is a stretch of longer notes.
struct ShownChord {
    CChordItem chord;
    bool tiedIn = false;
    std::vector<std::int64_t> noteEnds;
};

std::int64_t NoteEnd(const ShownChord& s, int i) {
    if (i < static_cast<int>(s.noteEnds.size()))
        return s.noteEnds[static_cast<std::size_t>(i)];
    return std::int64_t{s.chord.m_start} + s.chord.m_length;
}

std::int64_t RawStart(const CChordItem& c) {
    std::int64_t s = c.m_start;
    for (int i = 0; i < c.Count(); ++i)
        s = i == 0 ? c.m_notes[i].onset : std::min<std::int64_t>(s, c.m_notes[i].onset);
    return s;
}

std::int64_t RawEnd(const CChordItem& c) {
    std::int64_t e = std::int64_t{c.m_start} + c.m_length;
    for (int i = 0; i < c.Count(); ++i) {
        const std::int64_t end = std::int64_t{c.m_notes[i].onset} + c.m_notes[i].duration;
        e = i == 0 ? end : std::max(e, end);
    }
    return e;
}

std::int64_t EndOf(const CChordItem& c) {
    return std::int64_t{c.m_start} + c.m_length;
}

// The chords of one staff over a measure (the carried chord first, then the list's in time order)
// as one stem each can show them. A note still sounding under one step of the resolution after
// the next onset (legato) ends there. Where notes still overlap, or start together with
// different lengths, the measure is cut at every start and end: each stretch is one chord of the
// notes sounding in it, a note that goes on into the next stretch tied on, so every head shows
// its own length and no two heads of different lengths share a stem. Only the picture changes;
// the chord list keeps the notes as played. A stretch past the bar line ends at the first end
// there. Where a stretch would be shorter than the resolution the chords are left overlapping.
// When the stretches end on the bar line, `beyond` (when given) receives the notes that
// sound on past it, each with its own remainder.
std::vector<ShownChord> ShownChords(std::vector<ShownChord> in, std::int64_t L,
                                    std::int64_t resolution, CChordItem* beyond = nullptr) {
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        CChordItem& c = in[i].chord;
        std::size_t j = i + 1;
        while (j < n && in[j].chord.m_start <= c.m_start)
            ++j;
        if (j == n || EndOf(c) <= in[j].chord.m_start)
            continue;
        const CChordItem& next = in[j].chord;
        const std::int64_t played =
            in[i].tiedIn ? EndOf(c) - next.m_start : RawEnd(c) - RawStart(next);
        if (played < resolution && next.m_start - c.m_start >= resolution) {
            c.m_length = ItemLength(std::int64_t{next.m_start} - c.m_start);
            // It now ends where the next starts, on that onset's grid: a legato note before a
            // triplet is found as its first note.
            std::copy(std::begin(next.m_startGrid), std::end(next.m_startGrid), c.m_endGrid);
        }
    }
    bool overlap = false;
    for (std::size_t i = 0; i < n && !overlap; ++i) {
        for (std::size_t j = i + 1; j < n && !overlap; ++j) {
            const CChordItem& a = in[i].chord;
            const CChordItem& b = in[j].chord;
            overlap = b.m_start < EndOf(a) && !(b.m_start == a.m_start && EndOf(b) == EndOf(a));
        }
    }
    if (!overlap)
        return in;

    std::vector<std::int64_t> cuts;
    std::int64_t firstPast = -1;
    for (const ShownChord& s : in) {
        if (s.chord.m_length == 0)
            continue;
        cuts.push_back(s.chord.m_start);
        const std::int64_t end = EndOf(s.chord);
        if (end <= L)
            cuts.push_back(end);
        else if (firstPast < 0 || end < firstPast)
            firstPast = end;
    }
    if (firstPast > 0)
        cuts.push_back(firstPast);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // A stretch shorter than the resolution gets no head: rather than hide a note, the notes stay
    // as they are (points of different grids can lie that close).
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (cuts[k] < L && cuts[k + 1] - cuts[k] < resolution)
            return in;
    }

    std::vector<ShownChord> out;
    for (std::size_t k = 0; k + 1 < cuts.size() && cuts[k] < L; ++k) {
        const std::int64_t from = cuts[k];
        const std::int64_t to = cuts[k + 1];
        ShownChord piece;
        CChordItem& c = piece.chord;
        bool startGrid = false;
        bool endGrid = false;
        for (const ShownChord& s : in) {
            const CChordItem& src = s.chord;
            if (src.m_length == 0 || src.m_start > from || EndOf(src) <= from)
                continue;
            const bool tiedIn = src.m_start < from || s.tiedIn;
            // A stretch over the bar line is cut there: every note in it goes on.
            const bool tiedOut = EndOf(src) > std::min(to, L);
            for (int i = 0; i < src.Count(); ++i) {
                ChordNote note = src.m_notes[i];
                note.flags = static_cast<std::uint16_t>(
                    (note.flags & ~(kNoteTiedIn | kNoteTiedOut)) | (tiedIn ? kNoteTiedIn : 0) |
                    (tiedOut ? kNoteTiedOut : 0));
                const int before = c.Count();
                c.AddNote(note);
                if (c.Count() > before) {
                    // Kept in pitch order alongside the notes.
                    int at = 0;
                    while (at < c.Count() && c.m_notes[at].pitch != note.pitch)
                        ++at;
                    piece.noteEnds.insert(piece.noteEnds.begin() + at, EndOf(src));
                }
            }
            piece.tiedIn = piece.tiedIn || tiedIn;
            if (src.m_start == from && !startGrid) {
                std::copy(std::begin(src.m_startGrid), std::end(src.m_startGrid), c.m_startGrid);
                if (!c.GetFingering())
                    c.SetFingering(src.GetFingering());
                startGrid = true;
            }
            if (EndOf(src) == to && !endGrid) {
                std::copy(std::begin(src.m_endGrid), std::end(src.m_endGrid), c.m_endGrid);
                endGrid = true;
            }
        }
        if (c.Count() == 0)
            continue;
        c.m_start = static_cast<std::int32_t>(from);
        c.m_length = ItemLength(to - from);
        c.AveragePitch();
        out.push_back(piece);
    }
    if (beyond && !out.empty() && EndOf(out.back().chord) == L) {
        for (const ShownChord& s : in) {
            if (s.chord.m_length > 0 && s.chord.m_start < L && EndOf(s.chord) > L) {
                for (int i = 0; i < s.chord.Count(); ++i)
                    AddCarriedNote(*beyond, s.chord.m_notes[i], EndOf(s.chord) - L);
            }
        }
    }
    return out;
}

} // namespace

// ---- Measure widths

std::int32_t CMeasureLayout::KeySignatureWidth(std::int32_t* key) const {
    if (key)
        *key = m_key;
    if (m_key == 8)
        return 0;
    if (m_key == 0)
        return CancelWidth();
    return 8 * std::abs(m_key) + 5;
}

std::int32_t CMeasureLayout::CancelWidth(std::int32_t* previousKey) const {
    if (previousKey)
        *previousKey = m_previousKey;
    if (m_previousKey == 0 || m_previousKey == 8)
        return 0;
    return 8 * std::abs(m_previousKey) + 5;
}

std::int32_t CMeasureLayout::TimeSignatureWidth(MetrePair* metre) const {
    if (metre)
        *metre = MetrePair{m_timeSigNumerator, m_timeSigDenominator};
    if (!m_timeSigShown)
        return 0;
    if (m_timeSigNumerator < 10 && m_timeSigDenominator < 10)
        return 15;
    if (m_timeSigNumerator > 99 || m_timeSigDenominator > 99)
        return 35;
    return 25;
}

namespace {

std::int32_t BarWidth(std::int32_t type) {
    switch (type) {
    case 1:
    case 2:
        return 1;
    case 3:
    case 4:
        return 4;
    case 5:
    case 6:
        return 5;
    default:
        return 0;
    }
}

} // namespace

std::int32_t CMeasureLayout::StartBarWidth(std::int32_t* type) const {
    if (type)
        *type = m_startBarLine;
    return BarWidth(m_startBarLine);
}

std::int32_t CMeasureLayout::EndBarWidth(std::int32_t* type) const {
    if (type)
        *type = m_endBarLine;
    return BarWidth(m_endBarLine);
}

void CMeasureLayout::SetKeys(std::int32_t key, std::int32_t previousKey) {
    m_key = key;
    m_previousKey = previousKey;
}

void CMeasureLayout::SetTimeSignature(MetrePair metre) {
    m_timeSigNumerator = metre.numerator;
    m_timeSigDenominator = metre.denominator;
}

// ---- Justification

std::int32_t CScoreLine::TotalWidth() const {
    std::int64_t total = kLineStartWidth;
    ScorePosition pos = GetHeadPosition();
    while (pos) {
        const CMeasureLayout& m = *GetNext(pos);
        total += std::int64_t{kMeasureFixedWidth} + m.StartBarWidth() + m.KeySignatureWidth() +
                 m.TimeSignatureWidth() + m.EndBarWidth() + m.m_leadIn + m.m_contentWidth;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        total, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

int CScoreLine::Justify(std::int32_t width) {
    const std::int64_t count = static_cast<std::int64_t>(GetCount());
    if (count == 0)
        return 0;
    const std::int64_t total = TotalWidth();
    ScorePosition pos = GetHeadPosition();
    CMeasureLayout& first = *GetNext(pos);
    if (total == width)
        return 1;
    if (width < total) {
        // A narrow view must not give the first measure a negative note area: it stops at 0 and
        // the line runs past the right edge instead.
        const std::int64_t lowered = std::int64_t{first.m_contentWidth} - (total - width);
        first.m_contentWidth = static_cast<std::int32_t>(std::max<std::int64_t>(lowered, 0));
        return 1;
    }
    const std::int64_t q = (width - total) / count;
    const std::int64_t r = (width - total) % count;
    first.m_contentWidth = static_cast<std::int32_t>(first.m_contentWidth + q + r);
    while (pos) {
        CMeasureLayout& m = *GetNext(pos);
        m.m_contentWidth = static_cast<std::int32_t>(m.m_contentWidth + q);
    }
    return count == 1 ? 1 : static_cast<int>(count);
}

// ---- Items of a measure

std::int32_t MeasureTicks(const CScoreItemList& chords, const MetreRules& rules) {
    const std::int32_t l =
        chords.m_measureLength > 0 ? chords.m_measureLength : rules.measureLength;
    return std::clamp<std::int32_t>(l, 1, kMaxItemLength);
}

std::int32_t LayoutNotehead(const CScoreRenderer& renderer, CChordItem& chord, int tupletKind) {
    int head = 0;
    int dotted = 0;
    const std::int32_t value = renderer.NoteheadKind(chord.m_length, tupletKind, head, dotted);
    chord.m_layout.displayValue = value;
    chord.m_layout.noteheadKind = head;
    chord.m_layout.dotted = dotted;
    return value;
}

int CScoreRenderer::AddTrackItems(const CScoreItemList& chords, CScoreLayout& prelim,
                                  MetrePair /*metre*/, CChordItem& carried) const {
    const std::int32_t L = MeasureTicks(chords, m_metreRules);
    prelim.m_measureLength = L;
    prelim.m_shortestLength = L;
    bool any = carried.Count() > 0;
    for (std::size_t i = 0; i < chords.GetCount() && !any; ++i)
        any = ChordAt(chords, i) != nullptr;
    if (!any) {
        CRestItem* rest = prelim.AddRestItem();
        rest->m_start = L / 2;
        rest->m_length = ItemLength(L);
        EmptyChord(carried);
        return 1;
    }
    const auto snapped = [&](std::int64_t start, std::int64_t length) {
        GridPosition g;
        std::int32_t qs = 0;
        std::int32_t qe = 0;
        QuantiseNote(static_cast<std::int32_t>(start), static_cast<std::int32_t>(length),
                     m_tupletGrid, &g, &qs, &qe);
        return g;
    };
    std::int64_t e = carried.Count() > 0 ? carried.m_length : 0;
    const CScoreItem* previous = nullptr;
    CChordItem out;
    std::vector<ShownChord> listed;
    for (std::size_t i = 0; i < chords.GetCount(); ++i) {
        if (const CChordItem* chord = ChordAt(chords, i))
            listed.push_back({*chord, false, {}});
    }
    const std::vector<ShownChord> shown = ShownChords(std::move(listed), L, m_resolution);
    for (const ShownChord& s : shown) {
        const CChordItem* chord = &s.chord;
        const std::int64_t gap = std::int64_t{chord->m_start} - e;
        if (gap > 0 && gap >= m_resolution) {
            CRestItem* rest = prelim.AddRestItem();
            rest->m_start = static_cast<std::int32_t>(e);
            rest->m_length = ItemLength(gap);
            if (previous)
                std::copy(std::begin(previous->m_endGrid), std::end(previous->m_endGrid),
                          rest->m_startGrid);
            else
                rest->SetStartGrid(snapped(e, gap));
            std::copy(std::begin(chord->m_startGrid), std::end(chord->m_startGrid),
                      rest->m_endGrid);
        }
        CChordItem* item = prelim.AddChordItem();
        item->CopyNotes(*chord);
        item->SetFingering(chord->GetFingering());
        item->m_start = chord->m_start;
        const std::int64_t end = std::int64_t{chord->m_start} + chord->m_length;
        item->m_length = ItemLength(std::min<std::int64_t>(end, L) - chord->m_start);
        std::copy(std::begin(chord->m_startGrid), std::end(chord->m_startGrid), item->m_startGrid);
        std::copy(std::begin(chord->m_endGrid), std::end(chord->m_endGrid), item->m_endGrid);
        if (end > L) {
            CarriedPart(*chord, end - L, out);
            out.m_start = chord->m_start;
            std::copy(std::begin(chord->m_startGrid), std::end(chord->m_startGrid),
                      out.m_startGrid);
            std::copy(std::begin(chord->m_endGrid), std::end(chord->m_endGrid), out.m_endGrid);
        }
        previous = item;
        e = end;
    }
    const std::int64_t tail = L - e;
    if (tail > 0 && tail >= m_resolution) {
        CRestItem* rest = prelim.AddRestItem();
        rest->m_start = static_cast<std::int32_t>(e);
        rest->m_length = ItemLength(tail);
        const GridPosition g = snapped(e, tail);
        if (previous)
            std::copy(std::begin(previous->m_endGrid), std::end(previous->m_endGrid),
                      rest->m_startGrid);
        else
            rest->SetStartGrid(g);
        rest->SetEndGrid(g);
    }
    carried = out;
    return 1;
}

int CScoreRenderer::BuildMeasureLayout(const CScoreItemList& chords, CScoreLayout& layout,
                                       MetrePair metre, CChordItem& carried) const {
    const MetrePair m = EngineMetre(metre);
    const std::int32_t L = MeasureTicks(chords, m_metreRules);
    layout.m_measureLength = L;
    layout.m_shortestLength = L;

    {
        CScoreLayout prelim;
        CChordItem scratch = carried;
        AddTrackItems(chords, prelim, m, scratch);
        FindTuplets(prelim, layout, &carried);
        prelim.Clear();
    }

    const bool carriedIn = carried.Count() > 0;
    bool anyChord = false;
    for (std::size_t i = 0; i < chords.GetCount() && !anyChord; ++i)
        anyChord = ChordAt(chords, i) != nullptr;
    if (!anyChord && !carriedIn) {
        CRestItem* rest = layout.AddRestItem();
        rest->m_start = L / 2;
        rest->m_length = ItemLength(L);
        rest->m_displayValue = QuantiseDisplayValue(L, m_ticksPerQuarter, m_tupletGrid.step, 0);
        EmptyChord(carried);
        return 1;
    }

    const auto lower = [&](std::int32_t length) {
        if (length < layout.m_shortestLength)
            layout.m_shortestLength = length;
    };
    const auto rests = [&](std::int64_t from, std::int64_t length) {
        if (length <= 0 || length < m_resolution)
            return;
        ItemSplit split;
        SplitRestValue(layout, static_cast<std::int32_t>(from), ItemLength(length), m_metreRules, m,
                       m_tupletGrid.step, split);
        for (int i = 0; i < split.count; ++i) {
            const ItemSplit::Piece& piece = split.pieces[i];
            CRestItem* rest = layout.AddRestItem();
            rest->m_start = piece.start;
            rest->m_length = piece.length;
            rest->m_displayValue =
                QuantiseDisplayValue(piece.length, m_ticksPerQuarter, m_tupletGrid.step,
                                     TupletKindAt(layout, piece.start));
            lower(piece.length);
        }
    };

    CChordItem out;
    bool carriesOut = false;
    std::int64_t e = 0;
    const auto place = [&](const ShownChord& shown) {
        const CChordItem& chord = shown.chord;
        const bool isCarried = shown.tiedIn;
        const std::int64_t start = chord.m_start;
        rests(e, start - e);
        const std::int64_t end = start + chord.m_length;
        std::int64_t length = chord.m_length;
        bool out_ = false;
        if (end > L) {
            // Every note over the bar line carries its own remainder, whichever chord it is in.
            for (int k = 0; k < chord.Count(); ++k)
                AddCarriedNote(out, chord.m_notes[k], std::max(NoteEnd(shown, k), end) - L);
            carriesOut = out_ = true;
            length = L - start;
        }
        if (length > 0 && length <= L && length >= m_resolution) {
            ItemSplit split;
            SplitNoteValue(layout, static_cast<std::int32_t>(start), ItemLength(length),
                           m_metreRules, m, m_tupletGrid.step, split);
            const int n = split.count;
            bool notesOut = false;
            for (int k = 0; k < chord.Count(); ++k)
                notesOut = notesOut || (chord.m_notes[k].flags & kNoteTiedOut);
            for (int i = 0; i < n; ++i) {
                const ItemSplit::Piece& piece = split.pieces[i];
                CChordItem* item = layout.AddChordItem();
                item->CopyNotes(chord);
                // Between the pieces of one chord every note is tied.
                for (int k = 0; k < item->Count(); ++k) {
                    std::uint16_t& f = item->m_notes[k].flags;
                    if (i > 0)
                        f &= static_cast<std::uint16_t>(~kNoteTiedIn);
                    if (i < n - 1)
                        f &= static_cast<std::uint16_t>(~kNoteTiedOut);
                }
                if (i == 0)
                    item->SetFingering(chord.GetFingering());
                item->m_start = piece.start;
                item->m_length = piece.length;
                std::copy(std::begin(chord.m_startGrid), std::end(chord.m_startGrid),
                          item->m_startGrid);
                std::copy(std::begin(chord.m_endGrid), std::end(chord.m_endGrid), item->m_endGrid);
                item->m_displayValue =
                    QuantiseDisplayValue(piece.length, m_ticksPerQuarter, m_tupletGrid.step,
                                         TupletKindAt(layout, piece.start));
                lower(piece.length);
                item->AveragePitch();
                const bool onward = out_ || notesOut;
                int tie = kTieNone;
                if (n == 1)
                    tie = isCarried ? (onward ? kTieBoth : kTieFromPrevious)
                                    : (onward ? kTieToNext : kTieNone);
                else if (i == 0)
                    tie = isCarried ? kTieBoth : kTieToNext;
                else if (i < n - 1)
                    tie = kTieBoth;
                else
                    tie = onward ? kTieBoth : kTieFromPrevious;
                item->m_tieState = tie;
            }
        }
        e = start + length;
    };

    std::vector<ShownChord> shown;
    if (carriedIn) {
        // One chord from tick 0 for each remainder the carried notes have: the measure then
        // shows each note for as long as it still sounds.
        std::vector<std::int64_t> lengths;
        for (int k = 0; k < carried.Count(); ++k)
            lengths.push_back(CarriedNoteLength(carried, k));
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        for (std::int64_t length : lengths) {
            ShownChord in{carried, true, {}};
            in.chord.ClearNotes();
            for (int k = 0; k < carried.Count(); ++k) {
                if (CarriedNoteLength(carried, k) == length)
                    in.chord.AddNote(carried.m_notes[k]);
            }
            in.chord.m_start = 0;
            in.chord.m_length = ItemLength(length);
            in.chord.AveragePitch();
            GridPosition g;
            std::int32_t qs = 0;
            std::int32_t qe = 0;
            QuantiseDisplayNote(0, in.chord.m_length, -1, -1, m_tupletGrid, &g, &qs, &qe);
            in.chord.SetStartGrid(g);
            in.chord.SetEndGrid(g);
            shown.push_back(in);
        }
    }
    for (std::size_t i = 0; i < chords.GetCount(); ++i) {
        if (const CChordItem* chord = ChordAt(chords, i))
            shown.push_back({*chord, false, {}});
    }
    CChordItem beyond;
    for (const ShownChord& c : ShownChords(std::move(shown), L, m_resolution, &beyond))
        place(c);
    rests(e, L - e);
    if (!carriesOut && beyond.Count() > 0) {
        out = beyond;
        carriesOut = true;
    }

    if (carriesOut) {
        out.m_displayValue =
            QuantiseDisplayValue(out.m_length, m_ticksPerQuarter, m_tupletGrid.step, 0);
        carried = out;
    } else {
        EmptyChord(carried);
    }
    return 1;
}

int CScoreRenderer::CarryOver(const CScoreItemList& chords, MetrePair metre,
                              CChordItem& carried) const {
    // The measure carries out what laying it out would: every note sounding over the bar line,
    // from any chord of the list or from the carried chord, with its own remainder.
    CScoreLayout scratch;
    BuildMeasureLayout(chords, scratch, metre, carried);
    scratch.Clear();
    return 1;
}

int CScoreRenderer::MeasureWidth(int n, const CScoreItemList& chords, MetrePair metre,
                                 std::int32_t& width, std::int32_t& firstOffset,
                                 CChordItem& carried) {
    CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    staff->ResetAccidentals();
    CScoreLayout layout;
    BuildMeasureLayout(chords, layout, metre, carried);
    std::int64_t widest = 16;
    firstOffset = 9;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        CScoreItem& item = *layout.GetAt(i);
        if (item.IsRest()) {
            widest = std::max<std::int64_t>(widest, 12);
            if (i == 0)
                firstOffset = 12;
            continue;
        }
        auto& chord = static_cast<CChordItem&>(item);
        ChooseStemDirection(n, chord);
        LayoutNotehead(*this, chord, TupletKindAt(layout, chord.m_start));
        if (staff->LayoutChord(chord, chord.m_layout, 1)) {
            widest = std::max<std::int64_t>(widest, chord.GetWidth());
            if (i == 0)
                firstOffset = chord.GetWidth();
        }
    }
    const std::int64_t shortest = layout.m_shortestLength > 0 ? layout.m_shortestLength : 240;
    width = static_cast<std::int32_t>(std::int64_t{layout.m_measureLength} * widest / shortest);
    layout.Clear();
    return 1;
}
