/*
 * Converts between ticks and measure numbers by finding the time signature in force and counting
 * whole measures from it. BuildMetreMap has to run first, because it stores in the time signatures
 * the measure numbers that later lookups search by and count from; IndexSections then uses them to
 * number the markers. Requests by tick go through PlaceTick and requests by measure through
 * PlaceMeasure, and the public functions unpack the result into the caller's pointers. Both rely
 * on MeasureLength, whose 0 means failure and has to be tested before dividing. After a change to
 * the metre track or tick rate, both numbering passes must be repeated.
 */
#include "lesson/MetreMap.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// A position resolved against one time signature. From PlaceTick, measureStart + offset gives back
// the tick asked for; from PlaceMeasure, the offset is 0.
struct MeasurePlace {
    std::int32_t measure;
    std::int32_t ticksPerMeasure;
    std::int32_t measureStart;
    std::int32_t offset;
};

// Callers read events[0] and events[count - 1] without further checks, so a track with no events
// or no array has to come back as null, just like a missing one.
TrackHeader* NonEmptyTrack(TrackList* list, std::uint32_t number) {
    if (list == nullptr) {
        return nullptr;
    }
    TrackHeader* track = TrackListFind(list, number);
    if (track == nullptr || track->count == 0 || track->events == nullptr) {
        return nullptr;
    }
    return track;
}

// Bounds how far back TrackNoteAcrossMeasure looks. It has to follow the width of the event's
// duration field, or long notes would be missed.
constexpr std::int64_t kLongestDuration = 0xFFFF;

// Clamps before narrowing, so a far-off position sticks at the limit of the int range instead of
// wrapping to the other sign.
std::int32_t ClampToInt(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// 0 when the metre cannot be measured. The denominator is an 8-bit value, so a power of 8 or more
// leaves it 0; checking the power first also keeps the shift defined.
std::int32_t MeasureLength(const TrackEvent& metre, std::int32_t ticksPerQuarter) {
    const unsigned power = metre.bytes[1];
    if (power >= 8 || ticksPerQuarter <= 0) {
        return 0;
    }
    // Both values are 64-bit so that the products below do not overflow an int at a high tick
    // rate.
    const std::int64_t numerator = metre.bytes[0];
    const std::int64_t denominator = std::int64_t{1} << power;
    // The exact length wherever it is whole: truncating numerator * 32 / denominator first would
    // make 3/64 at 960 ticks per quarter 120 ticks long instead of 180.
    const std::int64_t quarters = numerator * 4 * ticksPerQuarter;
    if (quarters % denominator == 0)
        return ClampToInt(quarters / denominator);
    // Reached only when the exact length has a fraction. For 3/8 at 5 ticks per quarter, 60 / 8 is
    // not whole, so 3 * 32 / 8 = 12 thirty-seconds give 12 * 5 / 8 = 7 ticks.
    return static_cast<std::int32_t>(((numerator * 32) / denominator) * ticksPerQuarter / 8);
}

void ShowMetreMapError() {
    platform::MessageBox(kMetreMapErrorText, kMetreMapErrorCaption,
                         platform::MB_OK | platform::MB_ICONERROR);
}

// The seek writes to a local first, so the caller's event changes only once the track is known to
// hold one, and a null `event` simply asks whether there is one.
int SeekBackCopy(TrackList* list, std::uint32_t number, std::uint32_t tick, TrackEvent* event) {
    TrackHeader* track = NonEmptyTrack(list, number);
    if (track == nullptr) {
        return 0;
    }
    TrackEvent found{};
    TrackSeekBack(track, tick, &found);
    if (event != nullptr) {
        *event = found;
    }
    return 1;
}

// The first event whose measure number equals `measure`, else the last one below it, else the
// first. The numbers never fall along the track (they are given in time order), so bisection
// finds it: a scan per lookup made a metre change in every measure quadratic in the lesson.
int EventAtMeasure(TrackList* list, std::uint32_t number, std::int32_t measure, TrackEvent* event) {
    TrackHeader* track = NonEmptyTrack(list, number);
    if (track == nullptr) {
        return 0;
    }
    const TrackEvent* begin = track->events;
    const TrackEvent* end = begin + track->count;
    // `at` is the first event numbered `measure` or higher. With numbers 0, 4, 4, 9, asking for 4
    // picks the first 4, asking for 6 stops at 9 and steps back to the second 4, and asking for -1
    // stays on the first event.
    const TrackEvent* at = std::partition_point(
        begin, end, [measure](const TrackEvent& e) { return EventGetMeasure(&e) < measure; });
    const TrackEvent* chosen = begin;
    if (at != end && EventGetMeasure(at) == measure) {
        chosen = at;
    } else if (at != begin) {
        chosen = at - 1;
    }
    if (event != nullptr) {
        *event = *chosen;
    }
    return 1;
}

std::optional<MeasurePlace> PlaceMeasure(TrackList* list, std::int32_t measure) {
    TrackEvent metre{};
    if (!MetreAtMeasure(list, measure, &metre)) {
        return std::nullopt;
    }
    const std::int32_t length = MeasureLength(metre, list->ticksPerQuarter);
    if (length == 0) {
        return std::nullopt;
    }
    // Counts whole measures from the time signature found. At 480 ticks per quarter, a 3/4 stored
    // as measure 2 at tick 3840 puts measure 5 at 3840 + 3 * 1440 = 8160. A measure below the
    // first number gives a negative count and so a start before that time signature.
    const std::int64_t start =
        std::int64_t{EventGetTime(&metre)} +
        (std::int64_t{measure} - EventGetMeasure(&metre)) * std::int64_t{length};
    return MeasurePlace{measure, length, ClampToInt(start), 0};
}

std::optional<MeasurePlace> PlaceTick(TrackList* list, std::int32_t tick) {
    TrackEvent metre{};
    // The lookup takes an unsigned tick. Without the max, a negative tick would turn into a huge
    // one and find the last time signature instead of the first.
    if (!MetreAtTime(list, static_cast<std::uint32_t>(std::max(tick, 0)), &metre)) {
        return std::nullopt;
    }
    const std::int32_t length = MeasureLength(metre, list->ticksPerQuarter);
    if (length == 0) {
        return std::nullopt;
    }
    const std::int64_t time = EventGetTime(&metre);
    const std::int64_t distance = std::int64_t{tick} - time;
    // Quotient and remainder come from the same truncating division, which is what makes start and
    // offset add up to the tick. With 4/4 at tick 100 and 480 ticks per quarter, tick 2500 is 2400
    // away: one whole measure of 1920, start 2020, offset 480. With the first time signature at
    // tick 960, tick 500 gives whole 0 and offset -460.
    const std::int64_t whole = distance / length;
    const std::int64_t rest = distance % length;
    return MeasurePlace{ClampToInt(EventGetMeasure(&metre) + whole), length,
                        ClampToInt(time + whole * length), static_cast<std::int32_t>(rest)};
}

} // namespace

int BuildMetreMap(TrackList* list) {
    if (list == nullptr) {
        return 0;
    }
    TrackHeader* track = TrackListFind(list, MetreTrack);
    if (track == nullptr) {
        return 0;
    }
    if (track->count == 0) {
        TrackEvent metre{};
        metre.kind = EventKind::TimeSig;
        metre.bytes[0] = 4;
        metre.bytes[1] = 2;
        metre.bytes[2] = 24;
        metre.bytes[3] = 8;
        EventSetMeasure(&metre, 0);
        if (!TrackInsertEvent(track, &metre)) {
            return 0;
        }
    }
    const std::int32_t tpq = list->ticksPerQuarter;
    std::uint32_t previousTime = EventGetTime(&track->events[0]);
    std::int32_t measure = 0;
    for (std::uint32_t i = 0; i < track->count; ++i) {
        TrackEvent& event = track->events[i];
        // The ticks up to this event were played under the metre before it, so that one sets the
        // length. The first event has none before it and uses its own, which is harmless because
        // its distance is 0 and it becomes measure 0.
        const std::int32_t length = MeasureLength(track->events[i == 0 ? 0 : i - 1], tpq);
        if (length == 0) {
            ShowMetreMapError();
            return 0;
        }
        const std::uint32_t time = EventGetTime(&event);
        // The division drops a partial measure: at 480 ticks per quarter, a time signature at tick
        // 2000 after a 4/4 at tick 0 adds 2000 / 1920 = 1. The sum never falls as long as the
        // events are in time order, and the bisection in EventAtMeasure depends on that.
        measure +=
            static_cast<std::int32_t>((time - previousTime) / static_cast<std::uint32_t>(length));
        EventSetMeasure(&event, measure);
        previousTime = time;
    }
    // Each length above was taken from the event before, so the last time signature has not been
    // measured yet; left alone it would only fail later, as a division by zero in a lookup.
    if (MeasureLength(track->events[track->count - 1], tpq) == 0) {
        ShowMetreMapError();
        return 0;
    }
    track->cursor = track->count;
    return 1;
}

// Needs the numbers from BuildMetreMap, since PlaceTick adds to the measure stored in the time
// signature it finds.
int IndexSections(TrackList* list) {
    TrackHeader* track = NonEmptyTrack(list, MarkerTrack);
    if (track == nullptr) {
        return 0;
    }
    int indexed = 0;
    for (std::uint32_t i = 0; i < track->count; ++i) {
        TrackEvent& marker = track->events[i];
        const auto place = PlaceTick(list, static_cast<std::int32_t>(EventGetTime(&marker)));
        // A marker that cannot be placed keeps the number it had and is left out of the count.
        if (place) {
            EventSetMeasure(&marker, place->measure);
            ++indexed;
        }
    }
    return indexed;
}

int MetreAtTime(TrackList* list, std::uint32_t tick, TrackEvent* event) {
    return SeekBackCopy(list, MetreTrack, tick, event);
}

int TempoAtTime(TrackList* list, std::uint32_t tick, TrackEvent* event) {
    return SeekBackCopy(list, TempoTrack, tick, event);
}

int MetreAtMeasure(TrackList* list, std::int32_t measure, TrackEvent* event) {
    return EventAtMeasure(list, MetreTrack, measure, event);
}

int MarkerAtMeasure(TrackList* list, std::int32_t measure, TrackEvent* event) {
    return EventAtMeasure(list, MarkerTrack, measure, event);
}

int KeySignatureAtMeasure(TrackList* list, std::int32_t measure, int* mode) {
    int sharps = 0;
    int keyMode = 0;
    TrackHeader* track = NonEmptyTrack(list, KeySigTrack);
    if (track != nullptr) {
        // A failed conversion returns 0, which is how the key at tick 0 becomes the fallback. The
        // max below keeps a negative start from turning into a huge unsigned tick.
        const std::int32_t start = MeasureToTicks(list, measure, nullptr);
        TrackEvent key{};
        TrackSeekBack(track, static_cast<std::uint32_t>(std::max(start, 0)), &key);
        // The byte holds a signed count, so 0xFD has to become -3 (three flats) and not 253.
        sharps = static_cast<std::int8_t>(key.bytes[0]);
        keyMode = key.bytes[1];
    }
    if (mode != nullptr) {
        *mode = keyMode;
    }
    return sharps;
}

int SectionMeasuresByIndex(TrackList* list, std::int32_t index, int* firstMeasure,
                           int* nextMeasure) {
    TrackHeader* track = NonEmptyTrack(list, MarkerTrack);
    if (track == nullptr || index < 0 || static_cast<std::uint32_t>(index) >= track->count) {
        return 0;
    }
    const auto at = static_cast<std::uint32_t>(index);
    const std::int32_t first = EventGetMeasure(&track->events[at]);
    // With markers at measures 0, 8 and 16, index 1 gives 8 and 16, while index 2 gives 16 and 16.
    // Equal numbers can therefore mean the last marker or two markers in one measure.
    const std::int32_t next =
        at + 1 < track->count ? EventGetMeasure(&track->events[at + 1]) : first;
    if (firstMeasure != nullptr) {
        *firstMeasure = first;
    }
    if (nextMeasure != nullptr) {
        *nextMeasure = next;
    }
    return 1;
}

// A result of 0 is also the proper start of a measure at tick 0. Only ticksPerMeasure tells the
// two apart: it is never set to 0 and stays untouched on failure.
int MeasureToTicks(TrackList* list, std::int32_t measure, int* ticksPerMeasure) {
    const auto place = PlaceMeasure(list, measure);
    if (!place) {
        return 0;
    }
    if (ticksPerMeasure != nullptr) {
        *ticksPerMeasure = place->ticksPerMeasure;
    }
    return place->measureStart;
}

// An offset of 0 is returned both for a tick exactly on a measure start and for a failure, so the
// return value alone does not show success.
int TicksToMeasure(TrackList* list, std::int32_t tick, int* measure, int* ticksPerMeasure,
                   int* measureStart) {
    const auto place = PlaceTick(list, tick);
    if (!place) {
        return 0;
    }
    if (measure != nullptr) {
        *measure = place->measure;
    }
    if (ticksPerMeasure != nullptr) {
        *ticksPerMeasure = place->ticksPerMeasure;
    }
    if (measureStart != nullptr) {
        *measureStart = place->measureStart;
    }
    return place->offset;
}

int TicksToMeasureOf(TrackList* list, std::int32_t tick, int* measure, int* ticksPerMeasure,
                     int* measureStart) {
    return TicksToMeasure(list, tick, measure, ticksPerMeasure, measureStart);
}

int TrackFirstMeasure(TrackList* list, std::uint32_t trackNumber, int* measure, int* tick) {
    TrackHeader* track = NonEmptyTrack(list, trackNumber);
    if (track == nullptr) {
        return 0;
    }
    const auto time = static_cast<std::int32_t>(EventGetTime(&track->events[0]));
    const auto place = PlaceTick(list, time);
    if (!place) {
        return 0;
    }
    if (measure != nullptr) {
        *measure = place->measure;
    }
    if (tick != nullptr) {
        *tick = time;
    }
    return 1;
}

int TrackLastMeasure(TrackList* list, std::uint32_t trackNumber, int byNotes, int* measure,
                     int* tick) {
    TrackHeader* track = NonEmptyTrack(list, trackNumber);
    if (track == nullptr) {
        return 0;
    }
    std::uint32_t last = 0;
    if (byNotes) {
        bool anyNote = false;
        // Every note-on has to be visited, because an early long note can end after a later short
        // one.
        for (std::uint32_t i = 0; i < track->count; ++i) {
            const TrackEvent& event = track->events[i];
            if (EventIsNoteOn(&event)) {
                last = std::max(last, EventGetTime(&event) + event.duration);
                anyNote = true;
            }
        }
        if (!anyNote) {
            return 0;
        }
        // An end tick is the first tick after the note. In 4/4 at 480 ticks per quarter, a note
        // filling measure 0 ends at 1920, which already belongs to measure 1; 1919 keeps it in
        // measure 0.
        if (last > 1) {
            --last;
        }
    } else {
        last = EventGetTime(&track->events[track->count - 1]);
    }
    const auto place = PlaceTick(list, static_cast<std::int32_t>(last));
    if (!place) {
        return 0;
    }
    if (measure != nullptr) {
        *measure = place->measure;
    }
    if (tick != nullptr) {
        *tick = static_cast<int>(last);
    }
    return 1;
}

int TrackNoteAcrossMeasure(TrackList* list, std::uint32_t trackNumber, std::int32_t a,
                           std::int32_t b, int* noteMeasure, int* noteMeasureStart, int* startOfA,
                           int* ticksPerMeasure) {
    TrackHeader* track = NonEmptyTrack(list, trackNumber);
    if (track == nullptr || track->kind != TrackKind::Notes || b > a) {
        return 0;
    }
    const auto firstTime = static_cast<std::int32_t>(EventGetTime(&track->events[0]));
    const auto first = PlaceTick(list, firstTime);
    if (!first || first->measure >= a) {
        return 0;
    }
    const auto measureA = PlaceMeasure(list, a);
    const auto measureB = PlaceMeasure(list, b);
    if (!measureA || !measureB) {
        return 0;
    }
    const std::int64_t d = measureA->measureStart;
    // The search does not begin before the track's first event. When s is already at or past d, as
    // with b equal to a, the loop is skipped and the check on `last` returns 0.
    const std::int32_t s = std::max(measureB->measureStart, firstTime);

    // The seek below moves the cursor, which callers expect to find unchanged, so it is put back
    // before any of the later returns.
    const std::uint32_t savedCursor = track->cursor;
    // No note lasts longer than its 16-bit duration, so none starting earlier can reach d: the
    // scan stays as short on a long lesson's last line as on its first.
    TrackSeek(track, static_cast<std::int32_t>(std::max<std::int64_t>(s, d - kLongestDuration)),
              nullptr);
    // The first note-on from s whose end reaches d decides; later notes are not looked at.
    std::int64_t reach = s;
    std::int64_t last = s;
    for (std::uint32_t i = track->cursor; i < track->count && reach < d; ++i) {
        const TrackEvent& event = track->events[i];
        last = EventGetTime(&event);
        if (EventIsNoteOn(&event)) {
            reach = last + event.duration;
        }
    }
    track->cursor = savedCursor;
    // The first test means that the events ran out before any note reached d, the second that the
    // deciding note starts in measure a or later. With d = 1920, a note at 1800 lasting 240
    // reaches 2040 and is accepted, while one at 1920 is refused.
    if (reach < d || last >= d) {
        return 0;
    }
    const auto note = PlaceTick(list, static_cast<std::int32_t>(last));
    if (!note) {
        return 0;
    }
    if (noteMeasure != nullptr) {
        *noteMeasure = note->measure;
    }
    if (noteMeasureStart != nullptr) {
        *noteMeasureStart = note->measureStart;
    }
    if (startOfA != nullptr) {
        *startOfA = static_cast<int>(d);
    }
    if (ticksPerMeasure != nullptr) {
        *ticksPerMeasure = note->ticksPerMeasure;
    }
    return 1;
}
