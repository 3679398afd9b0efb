#include "lesson/Quantise.h"

#include "lesson/MetreMap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A step below 1 would divide by zero: such a grid takes no part.
bool GridUsable(const TupletGrid& grid, int g) {
    return (g == 0 || grid.enabled[g] != 0) && grid.step[g] >= 1;
}

std::int32_t LargestUsableStep(const TupletGrid& grid) {
    std::int32_t largest = 0;
    for (int g = 0; g < kTupletGridCount; ++g) {
        if (GridUsable(grid, g))
            largest = std::max(largest, grid.step[g]);
    }
    return largest;
}

struct Snap {
    std::int64_t point;
    int grid;
};

constexpr unsigned kAllGrids = (1u << kTupletGridCount) - 1;

// The nearest point of the usable grids in `allowed` (a bit per grid); exactly half a step rounds
// down, the earlier grid wins ties.
Snap Nearest(std::int64_t t, const TupletGrid& grid, unsigned allowed = kAllGrids) {
    Snap best{t, 0};
    std::int64_t bestError = INT32_MAX;
    for (int g = 0; g < kTupletGridCount; ++g) {
        if (!GridUsable(grid, g) || !(allowed & (1u << g)))
            continue;
        const std::int64_t step = grid.step[g];
        std::int64_t point = step * (t / step);
        if (t % step > step / 2)
            point += step;
        const std::int64_t error = t - point;
        if (std::llabs(error) < bestError) {
            bestError = std::llabs(error);
            best = Snap{point, g};
        }
    }
    return best;
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::uint16_t Length16(std::int64_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF));
}

std::int32_t Window(std::int32_t w) {
    return w < 1 ? 1 : w;
}

// Rounds t to a multiple of w, up from exactly half. A time already on the window stays: with a
// window of 1 half is 0 and the rule alone would move every time on by one.
std::int64_t RoundUpFromHalf(std::int64_t t, std::int32_t w) {
    const std::int64_t r = t % w;
    return (r == 0 || r < w / 2) ? t - r : t - r + w;
}

// The end of a loosely grouped note: at least one end step after its start, then rounded to the
// end step as the two switches allow.
std::int64_t LooseEnd(std::int64_t start, std::int32_t duration, std::int32_t endStep, int roundUp,
                      int roundDown) {
    std::int64_t end = start + std::max(duration, endStep);
    const std::int64_t r = end % endStep;
    if (r < endStep / 2) {
        if (roundDown)
            end -= r;
    } else if (roundUp && r != 0) {
        end = end - r + endStep;
    }
    return end;
}

std::int32_t Relative(const TrackEvent& e, std::int32_t base) {
    return Clamp32(std::int64_t{EventGetTime(&e)} - base);
}

void ClearChord(CChordItem* chord) {
    chord->ClearNotes();
    chord->m_length = 0;
}

// Walks the note-ons at the cursor that quantise (relative to base) like the first one. `add`
// takes each fitting note with its event index and answers the free places left; the walk ends
// when none is left, at the first note-on that does not fit (the cursor stays on it) or at the
// end of the track. Gives the first note's quantised start and end, relative to base. Answers
// whether any note-on was found.
// The quantised start (relative to base) and its grid of the first note-on after the cursor
// that quantises later than `qStart`; grid -1 when there is none.
Snap NextOnset(TrackHeader* track, const TupletGrid& grid, std::int32_t base, std::int32_t qStart) {
    TrackEvent e{};
    for (std::uint32_t i = track->cursor + 1; i < track->count; ++i) {
        if (!TrackEventAt(track, i, &e) || !EventIsNoteOn(&e))
            continue;
        const Snap next = Nearest(Relative(e, base), grid);
        if (next.point > qStart)
            return next;
    }
    return Snap{-1, -1};
}

// `display`: the ends snap as the score shows them (QuantiseDisplayNote), else as QuantiseNote.
template <class Add>
bool GatherQuantised(TrackHeader* track, const TupletGrid& grid, std::int32_t base,
                     GridPosition* position, std::int32_t& qStart, std::int32_t& qEnd,
                     int& advanced, bool display, Add add) {
    advanced = 0;
    TrackEvent e{};
    std::uint32_t index = 0;
    if (!TrackCurrentEventIndex(track, &e, &index))
        return false;
    bool found = false;
    int room = 1;
    Snap next{-1, -1};
    const auto quantise = [&](std::int32_t s, std::int32_t duration, GridPosition* pos,
                              std::int32_t* qs, std::int32_t* qe) {
        if (display)
            QuantiseDisplayNote(s, duration, next.grid, Clamp32(next.point), grid, pos, qs, qe);
        else
            QuantiseNote(s, duration, grid, pos, qs, qe);
    };
    while (room > 0) {
        if (EventIsNoteOn(&e)) {
            const std::int32_t s = Relative(e, base);
            if (!found) {
                if (display)
                    next = NextOnset(track, grid, base,
                                     static_cast<std::int32_t>(Nearest(s, grid).point));
                quantise(s, e.duration, position, &qStart, &qEnd);
                found = true;
            } else {
                std::int32_t qs = 0, qe = 0;
                quantise(s, e.duration, nullptr, &qs, &qe);
                if (qs != qStart || qe != qEnd)
                    break;
            }
            room = add(e, index);
        }
        advanced = TrackAdvance(track);
        if (!TrackCurrentEventIndex(track, &e, &index))
            break;
    }
    return found;
}

ChordNote NoteFrom(const TrackEvent& e, std::uint32_t index, std::int32_t base) {
    ChordNote n;
    n.pitch = e.bytes[1];
    n.duration = e.duration;
    n.onset = Relative(e, base);
    n.flags = e.flags;
    n.source = index;
    return n;
}

// The index of the first note-on at or after the cursor, without moving it; false when none.
bool PeekNoteOn(TrackHeader* track, TrackEvent& e) {
    for (std::uint32_t i = track->cursor; i < track->count; ++i) {
        if (TrackEventAt(track, i, &e) && EventIsNoteOn(&e))
            return true;
    }
    return false;
}

// The collectors' walk: after the measure's bookkeeping and the seek, `prelude` may put items
// first and answers how many; then one item per `read` until the reader finds nothing, an item
// starts outside [0, ticks per measure - endMargin) or the list is full.
template <class Prelude, class Reader>
int Collect(TrackList* list, std::int32_t measure, CScoreItemList* items, int* advanced,
            std::int32_t endMargin, Prelude prelude, Reader read) {
    if (advanced)
        *advanced = 0;
    if (!list || !items)
        return 0;
    int ticksPerMeasure = 0;
    const std::int32_t measureStart = MeasureToTicks(list, measure, &ticksPerMeasure);
    items->m_measureStart = measureStart;
    items->m_measureLength = ticksPerMeasure;
    items->m_measureNumber = measure;
    TrackListSeek(list, measureStart);

    int kept = prelude(measureStart, ticksPerMeasure);
    for (;;) {
        CChordItem* chord = items->AddChordItem();
        std::int32_t startTick = 0;
        int stepped = 0;
        const int notes = read(chord, measureStart, &startTick, &stepped);
        if (advanced)
            *advanced = stepped;
        const std::int64_t start = std::int64_t{startTick} - measureStart;
        if (notes == 0 || start < 0 || start >= std::int64_t{ticksPerMeasure} - endMargin ||
            kept >= kMaxMeasureItems)
            break;
        chord->m_start = static_cast<std::int32_t>(start);
        if (chord->m_length == 0) {
            items->RemoveLastItem();
            continue;
        }
        ++kept;
    }
    items->RemoveLastItem();
    return kept;
}

// The chords of the previous measure's last notes that quantise onto this measure's start (or
// later). The previous measure leaves them out, as they start at or beyond its last tick, and
// this measure's walk from its start tick never sees them, so without this they would be shown
// nowhere although they are played and scored. They are read as the previous measure reads them
// (quantised from its start) and moved here; the walk stops before the first note-on at or after
// the measure start, which the measure's own walk reads. Answers the number of chords kept.
int CollectCarriedIn(TrackList* list, std::uint32_t trackNumber, std::int32_t measure,
                     std::int32_t measureStart, std::int32_t ticksPerMeasure,
                     const TupletGrid& grid, CScoreItemList* items, int* advanced) {
    TrackHeader* track = TrackListFind(list, trackNumber);
    const std::int32_t lookBack = LargestUsableStep(grid);
    if (!track || track->count == 0 || measure <= 0 || lookBack < 1)
        return 0;
    int previousLength = 0;
    const std::int32_t previousStart = MeasureToTicks(list, measure - 1, &previousLength);
    if (previousLength <= 0 || previousStart >= measureStart)
        return 0;

    // A start rounds up by less than half a step, so no earlier note can reach the measure.
    TrackSeek(track, std::max(previousStart, measureStart - lookBack), nullptr);
    int kept = 0;
    TrackEvent next{};
    while (PeekNoteOn(track, next) && std::int64_t{EventGetTime(&next)} < measureStart) {
        CChordItem* chord = items->AddChordItem();
        std::int32_t qStart = 0;
        int stepped = 0;
        if (ReadQuantisedChord(list, trackNumber, grid, previousStart, chord, &qStart, &stepped) ==
            0) {
            items->RemoveLastItem();
            break;
        }
        if (advanced)
            *advanced = stepped;
        const bool leftOutBefore = qStart - previousStart >= previousLength - 1;
        std::int64_t start = std::int64_t{qStart} - measureStart;
        // The previous measure leaves out a chord on its last tick as well: a truncated tuplet
        // step can put the bar line there (7 x 137 = 959). It starts on this bar line and keeps
        // its quantised end.
        if (leftOutBefore && start == -1) {
            chord->m_length =
                static_cast<std::uint16_t>(chord->m_length > 0 ? chord->m_length - 1 : 0);
            start = 0;
        }
        if (!leftOutBefore || start < 0 || start >= ticksPerMeasure - 1 || chord->m_length == 0 ||
            kept >= kMaxMeasureItems) {
            items->RemoveLastItem();
            continue;
        }
        chord->m_start = static_cast<std::int32_t>(start);
        const std::int32_t shift = measureStart - previousStart;
        for (int i = 0; i < chord->Count(); ++i)
            chord->m_notes[i].onset -= shift;
        GridPosition position;
        QuantiseNote(chord->m_start, chord->m_length, grid, &position, nullptr, nullptr);
        chord->SetStartGrid(position);
        chord->SetEndGrid(position);
        ++kept;
    }
    return kept;
}

} // namespace

namespace {

int Quantise(std::int32_t start, std::int32_t duration, const TupletGrid& grid, int nextGrid,
             std::int64_t nextOnset, bool display, GridPosition* position,
             std::int32_t* quantisedStart, std::int32_t* quantisedEnd) {
    const std::int64_t s = start;
    const std::int64_t e = s + duration;
    if (position) {
        position->start[GridPosition::kGridChosen] = 0;
        position->end[GridPosition::kGridChosen] = 0;
        for (int g = 0; g < kTupletGridCount; ++g) {
            if (!GridUsable(grid, g))
                continue;
            const std::int64_t step = grid.step[g];
            position->start[2 * g] = Clamp32(s / step);
            position->start[2 * g + 1] = Clamp32(s % step);
            position->end[2 * g] = Clamp32(e / step);
            position->end[2 * g + 1] = Clamp32(e % step);
        }
    }

    std::int64_t qs = s, qe = e;
    int startGrid = 0, endGrid = 0;
    const bool shortNote = GridUsable(grid, 0) && duration < grid.step[0];
    if (shortNote && !(display && Nearest(s, grid).grid != 0)) {
        const std::int64_t step = grid.step[0];
        qs = step * (s / step);
        qe = qs + step;
    } else {
        const Snap a = Nearest(s, grid);
        unsigned endGrids = kAllGrids;
        if (display) {
            endGrids = 1u | (1u << a.grid);
            if (nextGrid >= 0 && nextGrid < kTupletGridCount)
                endGrids |= 1u << nextGrid;
        }
        const Snap b = Nearest(e, grid, endGrids);
        qs = a.point;
        qe = b.point;
        startGrid = a.grid;
        endGrid = b.grid;
        // As the score shows it, a short note nearest a tuplet point starts there, so a staccato
        // triplet note stays in its triplet, and lasts at least one step of that grid.
        if (shortNote && qe < qs + grid.step[a.grid]) {
            qe = qs + grid.step[a.grid];
            endGrid = a.grid;
        }
    }
    // A release a little early before a tuplet onset would leave a gap shorter than a step, shown
    // as no rest, and a note of the plain grid inside the tuplet: the note lasts to that onset.
    if (display && nextGrid >= 1 && nextGrid < kTupletGridCount && GridUsable(grid, 0) &&
        GridUsable(grid, nextGrid) && qe < nextOnset && nextOnset - qe < grid.step[0] &&
        nextOnset > qs) {
        qe = nextOnset;
        endGrid = nextGrid;
    }
    if (position) {
        position->start[GridPosition::kGridChosen] = startGrid;
        position->end[GridPosition::kGridChosen] = endGrid;
    }
    if (quantisedStart)
        *quantisedStart = Clamp32(qs);
    if (quantisedEnd)
        *quantisedEnd = Clamp32(qe);
    return startGrid;
}

} // namespace

int QuantiseNote(std::int32_t start, std::int32_t duration, const TupletGrid& grid,
                 GridPosition* position, std::int32_t* quantisedStart, std::int32_t* quantisedEnd) {
    return Quantise(start, duration, grid, -1, -1, false, position, quantisedStart, quantisedEnd);
}

int QuantiseDisplayNote(std::int32_t start, std::int32_t duration, int nextOnsetGrid,
                        std::int32_t nextOnset, const TupletGrid& grid, GridPosition* position,
                        std::int32_t* quantisedStart, std::int32_t* quantisedEnd) {
    return Quantise(start, duration, grid, nextOnsetGrid, nextOnset, true, position, quantisedStart,
                    quantisedEnd);
}

int TrackReadNextNote(TrackList* list, std::uint32_t trackNumber, std::int32_t baseTick,
                      CChordItem* chord, std::int32_t* startTick, int* advanced) {
    if (advanced)
        *advanced = 0;
    TrackHeader* track = TrackListFind(list, trackNumber);
    if (!track || !chord)
        return 0;
    ClearChord(chord);
    TrackEvent e{};
    std::uint32_t index = 0;
    int stepped = 0;
    while (TrackCurrentEventIndex(track, &e, &index)) {
        stepped = TrackAdvance(track);
        if (!EventIsNoteOn(&e))
            continue;
        chord->AddNote(NoteFrom(e, index, baseTick));
        chord->m_length = e.duration;
        if (startTick)
            *startTick = static_cast<std::int32_t>(EventGetTime(&e));
        break;
    }
    if (advanced)
        *advanced = stepped;
    return chord->Count();
}

int ReadQuantisedChord(TrackList* list, std::uint32_t trackNumber, const TupletGrid& grid,
                       std::int32_t baseTick, CChordItem* chord, std::int32_t* quantisedStart,
                       int* advanced) {
    if (advanced)
        *advanced = 0;
    TrackHeader* track = TrackListFind(list, trackNumber);
    if (!track || !chord)
        return 0;
    ClearChord(chord);
    GridPosition position;
    std::int32_t qs = 0, qe = 0;
    int stepped = 0;
    const bool found = GatherQuantised(track, grid, baseTick, &position, qs, qe, stepped, true,
                                       [&](const TrackEvent& e, std::uint32_t index) {
                                           return chord->AddNote(NoteFrom(e, index, baseTick));
                                       });
    if (advanced)
        *advanced = stepped;
    if (!found)
        return 0;
    chord->m_length = Length16(std::int64_t{qe} - qs);
    chord->SetStartGrid(position);
    chord->SetEndGrid(position);
    if (quantisedStart)
        *quantisedStart = Clamp32(std::int64_t{baseTick} + qs);
    return chord->Count();
}

int ReadQuantisedPitchSet(TrackList* list, std::uint32_t trackNumber, const TupletGrid& grid,
                          CPitchSet* set, std::int32_t* quantisedStart, int* advanced) {
    if (advanced)
        *advanced = 0;
    TrackHeader* track = TrackListFind(list, trackNumber);
    if (!track || !set)
        return 0;
    set->Clear();
    std::int32_t qs = 0, qe = 0;
    int stepped = 0;
    const bool found = GatherQuantised(track, grid, 0, nullptr, qs, qe, stepped, false,
                                       [&](const TrackEvent& e, std::uint32_t index) {
                                           return set->Add({e.bytes[1], e.duration, index});
                                       });
    if (advanced)
        *advanced = stepped;
    if (!found)
        return 0;
    set->m_quantisedLength = Length16(std::int64_t{qe} - qs);
    if (quantisedStart)
        *quantisedStart = qs;
    return set->Count();
}

int GroupChordLoose(TrackList* list, std::uint32_t trackNumber, std::int32_t startWindow,
                    std::int32_t endStep, int roundUp, int roundDown, CChordItem* chord,
                    std::int32_t* quantisedStart, int* advanced) {
    if (advanced)
        *advanced = 0;
    TrackHeader* track = TrackListFind(list, trackNumber);
    if (!track || !chord)
        return 0;
    ClearChord(chord);
    const std::int32_t a = Window(startWindow);
    const std::int32_t b = Window(endStep);

    TrackEvent e{};
    std::uint32_t index = 0;
    if (!TrackCurrentEventIndex(track, &e, &index))
        return 0;
    bool first = true;
    std::int64_t q = 0;
    int room = 1;
    int stepped = 0;
    while (room > 0) {
        if (EventIsNoteOn(&e)) {
            const std::int64_t t = EventGetTime(&e);
            ChordNote note;
            note.pitch = e.bytes[1];
            note.duration = e.duration;
            if (first) {
                q = RoundUpFromHalf(t, a);
                const std::int64_t end = LooseEnd(q, e.duration, b, roundUp, roundDown);
                chord->m_length = Length16(end - q);
                first = false;
            } else {
                if (std::llabs(t - q) >= a / 2)
                    break;
                const std::int64_t end = LooseEnd(t, e.duration, b, roundUp, roundDown);
                if (std::llabs(std::int64_t{chord->m_length} - (end - t)) >= b / 2)
                    break;
            }
            room = chord->AddNote(note);
        }
        stepped = TrackAdvance(track);
        if (!TrackCurrentEventIndex(track, &e, &index))
            break;
    }
    if (advanced)
        *advanced = stepped;
    if (!first && quantisedStart)
        *quantisedStart = Clamp32(q);
    return chord->Count();
}

int CollectChords(TrackList* list, std::uint32_t trackNumber, std::int32_t measure,
                  const TupletGrid& /*grid*/, CScoreItemList* items, int* advanced) {
    return Collect(
        list, measure, items, advanced, 0, [](std::int32_t, std::int32_t) { return 0; },
        [&](CChordItem* chord, std::int32_t base, std::int32_t* start, int* stepped) {
            return TrackReadNextNote(list, trackNumber, base, chord, start, stepped);
        });
}

int CollectQuantisedChords(TrackList* list, std::uint32_t trackNumber, std::int32_t measure,
                           const TupletGrid& grid, CScoreItemList* items, int* advanced) {
    return Collect(
        list, measure, items, advanced, 1,
        [&](std::int32_t measureStart, std::int32_t ticksPerMeasure) {
            return CollectCarriedIn(list, trackNumber, measure, measureStart, ticksPerMeasure, grid,
                                    items, advanced);
        },
        [&](CChordItem* chord, std::int32_t base, std::int32_t* start, int* stepped) {
            return ReadQuantisedChord(list, trackNumber, grid, base, chord, start, stepped);
        });
}

int AttachFingerings(TrackList* list, std::uint32_t fingeringTrack, std::int32_t measure,
                     const TupletGrid& grid, CScoreItemList* items) {
    if (!list || !items)
        return 0;
    TrackHeader* track = TrackListFind(list, fingeringTrack);
    if (!track || track->count == 0)
        return 0;
    const std::int32_t f = Window(grid.step[0]);
    const std::int32_t measureStart = MeasureToTicks(list, measure, nullptr);
    int attached = 0;
    for (ScorePosition pos = items->GetHeadPosition(); pos;) {
        CScoreItem* item = items->GetNext(pos);
        if (item->IsRest())
            continue;
        const std::int64_t c = std::int64_t{measureStart} + item->m_start;
        TrackEvent e{};
        TrackSeek(track, Clamp32(c), &e);
        const std::int64_t rounded = RoundUpFromHalf(EventGetTime(&e), f);
        if (std::llabs(rounded - c) < f && e.kind == EventKind::Text && e.text) {
            static_cast<CChordItem*>(item)->SetFingering(e.text);
            ++attached;
        }
    }
    return attached;
}
