#include "lesson/PhraseScore.h"

#include "lesson/MetreMap.h"
#include "lesson/Quantise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint8_t kMiddleC = 60;

// The note count of the target's chords that start in [from, to), read from its cursor.
std::int32_t CountTargetNotes(TrackList* list, std::uint32_t target, const TupletGrid& grid,
                              std::int32_t from, std::int32_t to) {
    std::int32_t total = 0;
    CPitchSet set;
    for (;;) {
        std::int32_t start = 0;
        int advanced = 0;
        const int n = ReadQuantisedPitchSet(list, target, grid, &set, &start, &advanced);
        if (n == 0 || start >= to)
            break;
        if (start >= from)
            total += n;
        if (!advanced)
            break;
    }
    return total;
}

// One target's chord read during the search for a played note.
struct TargetChord {
    CPitchSet set;
    std::int32_t start = 0;
    int notes = 0;
    int advanced = 0;
    bool nearNote = false;

    void Read(TrackList* list, std::uint32_t target, const TupletGrid& grid, std::int64_t w,
              std::int32_t startWindow, std::int32_t to) {
        notes = ReadQuantisedPitchSet(list, target, grid, &set, &start, &advanced);
        set.AveragePitch();
        nearNote = notes > 0 && start < to && std::llabs(w - start) <= startWindow;
    }
    // Still has chords before the to tick that may start within the window.
    bool MayReach(std::int64_t w, std::int32_t startWindow, std::int32_t to) const {
        return notes > 0 && advanced && start < to && start <= w + startWindow;
    }
    std::uint32_t Lowest() const { return set.m_entries[0].pitch; }
    std::uint32_t Highest() const { return set.m_entries[set.Count() - 1].pitch; }
};

// Marks the target note of pitch k in a near chord whose end lies within the end window of the
// played note's; 1 when it was not matched before.
int MatchIn(TrackHeader* track, const TargetChord& chord, std::uint32_t k, std::int64_t playedEnd,
            std::int32_t endWindow) {
    std::uint32_t source = 0;
    if (!chord.nearNote || !chord.set.Find(k, &source))
        return 0;
    const std::int64_t chordEnd = std::int64_t{chord.start} + chord.set.m_quantisedLength;
    if (std::llabs(playedEnd - chordEnd) > endWindow)
        return 0;
    std::uint16_t flags = 0;
    if (!TrackGetEventFlags(track, source, &flags) || (flags & kEventMatched))
        return 0;
    TrackSetEventFlags(track, source, kEventMatched);
    return 1;
}

bool WrongNoteGoesUpper(const TargetChord& first, const TargetChord& second, std::uint32_t k) {
    if (first.nearNote && second.nearNote) {
        const bool overlap =
            first.Lowest() <= second.Highest() && second.Lowest() <= first.Highest();
        if (overlap)
            return true;
        const std::int64_t toFirst = std::llabs(std::int64_t{k} - first.set.m_averagePitch);
        const std::int64_t toSecond = std::llabs(std::int64_t{k} - second.set.m_averagePitch);
        return toFirst <= toSecond;
    }
    if (first.nearNote)
        return true;
    if (second.nearNote)
        return false;
    return k >= kMiddleC;
}

} // namespace

std::int32_t PhraseWindow(std::int32_t resolutionStep, std::int32_t percentage) {
    // The single-precision 0.01 is part of the result: 50 % of 120 gives 59, not 60.
    const double window =
        static_cast<double>(resolutionStep) * (percentage * static_cast<double>(0.01f));
    return static_cast<std::int32_t>(std::clamp(std::trunc(window), -2147483648.0, 2147483647.0));
}

int ScorePhrase(TrackList* list, std::uint32_t playedTrack, std::uint32_t firstTarget,
                std::uint32_t secondTarget, std::uint32_t upperWrongTrack,
                std::uint32_t lowerWrongTrack, const TupletGrid& grid, std::int32_t startPercentage,
                std::int32_t endPercentage, std::int32_t* total, std::int32_t* correct,
                std::int32_t fromTick, std::int32_t toTick) {
    // Cleared first: a caller that judges a failed call must not see the last attempt's score.
    if (total)
        *total = 0;
    if (correct)
        *correct = 0;
    TrackHeader* played = TrackListFind(list, playedTrack);
    TrackHeader* first = TrackListFind(list, firstTarget);
    TrackHeader* second = TrackListFind(list, secondTarget);
    TrackHeader* upper = TrackListFind(list, upperWrongTrack);
    TrackHeader* lower = TrackListFind(list, lowerWrongTrack);
    if (!played || !first || !second || !upper || !lower)
        return 0;
    // Copies put into the track being walked would be walked again, without end.
    if (played == upper || played == lower)
        return 0;

    TrackListSeek(list, fromTick);
    if (fromTick < toTick) {
        const std::int32_t notes = CountTargetNotes(list, firstTarget, grid, fromTick, toTick) +
                                   CountTargetNotes(list, secondTarget, grid, fromTick, toTick);
        if (total)
            *total = notes;
    }

    const std::int32_t startWindow = PhraseWindow(grid.step[0], startPercentage);
    const std::int32_t endWindow = PhraseWindow(grid.step[0], endPercentage);
    TrackListSeek(list, fromTick);
    TrackEvent p{};
    if (!TrackCurrentEvent(played, &p))
        return 0;
    // Only notes are scored; the recording may hold other channel messages.
    bool more = EventIsNoteOn(&p) || (TrackNextNoteOn(played) && TrackCurrentEvent(played, &p));

    std::int32_t matched = 0;
    while (more) {
        const std::int64_t w = EventGetTime(&p);
        const std::uint32_t k = p.bytes[1];
        const std::int64_t playedEnd = w + p.duration;
        const std::int32_t seekTo = static_cast<std::int32_t>(
            std::max<std::int64_t>(w - startWindow, std::int64_t{INT32_MIN}));
        TrackSeek(first, seekTo, nullptr);
        TrackSeek(second, seekTo, nullptr);

        TargetChord a, b;
        // The search reads on past the near chords before it ends, so the chords that decide
        // the staff of a wrong note are the last near ones, kept here.
        TargetChord nearA, nearB;
        bool found = false;
        for (;;) {
            a.Read(list, firstTarget, grid, w, startWindow, toTick);
            b.Read(list, secondTarget, grid, w, startWindow, toTick);
            if (a.nearNote)
                nearA = a;
            if (b.nearNote)
                nearB = b;
            if (MatchIn(first, a, k, playedEnd, endWindow) ||
                MatchIn(second, b, k, playedEnd, endWindow)) {
                found = true;
                break;
            }
            if (!a.MayReach(w, startWindow, toTick) && !b.MayReach(w, startWindow, toTick))
                break;
        }
        if (found) {
            ++matched;
        } else {
            TrackEvent copy = p;
            copy.flags = kEventWrongCopy;
            TrackInsertEvent(WrongNoteGoesUpper(nearA, nearB, k) ? upper : lower, &copy);
        }
        more = TrackNextNoteOn(played) && TrackCurrentEvent(played, &p);
    }
    if (correct)
        *correct = matched;
    return 1;
}

int PhraseClearResults(TrackList* list, std::uint32_t playedTrack, std::uint32_t firstTarget,
                       std::uint32_t secondTarget, std::uint32_t upperWrongTrack,
                       std::uint32_t lowerWrongTrack) {
    if (!list)
        return 0;
    TrackSetAllFlags(TrackListFind(list, firstTarget), 0);
    TrackSetAllFlags(TrackListFind(list, secondTarget), 0);
    const int played = TrackListReplace(list, playedTrack, TrackKind::Notes);
    const int upper = TrackListReplace(list, upperWrongTrack, TrackKind::Notes);
    const int lower = TrackListReplace(list, lowerWrongTrack, TrackKind::Notes);
    return played && upper && lower ? 1 : 0;
}

int TiedChordIntoMeasure(TrackList* list, std::uint32_t trackNumber, std::int32_t a, std::int32_t b,
                         const TupletGrid& grid, CChordItem* chord) {
    if (!chord)
        return 0;
    chord->ClearNotes();
    chord->m_start = 0;
    chord->m_length = 0;
    int noteMeasure = 0, measureStart = 0, startOfA = 0, ticksPerMeasure = 0;
    if (!TrackNoteAcrossMeasure(list, trackNumber, a, b, &noteMeasure, &measureStart, &startOfA,
                                &ticksPerMeasure))
        return 0;

    TrackListSeek(list, measureStart);
    CChordItem tied;
    for (;;) {
        std::int32_t start = 0;
        int advanced = 0;
        if (ReadQuantisedChord(list, trackNumber, grid, measureStart, &tied, &start, &advanced) ==
            0)
            return 0;
        const std::int64_t offset = std::int64_t{start} - measureStart;
        if (offset < 0 || offset >= std::int64_t{ticksPerMeasure} - 1)
            return 0;
        const std::int64_t end = std::int64_t{start} + tied.m_length;
        if (end > startOfA) {
            chord->CopyNotes(tied);
            // The notes' onsets count from measure a, as the chord's start does, so that what
            // is left of each note after a bar line follows from its onset and duration.
            const std::int32_t shift = startOfA - measureStart;
            for (int i = 0; i < chord->Count(); ++i)
                chord->m_notes[i].onset -= shift;
            chord->m_length =
                static_cast<std::uint16_t>(std::min<std::int64_t>(end - startOfA, 0xFFFF));
            return chord->Count();
        }
    }
}
