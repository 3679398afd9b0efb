/*
 * Steps through and edits the time-ordered event array of a track, with playCursor as the only
 * position kept between calls. A playback pass reads with TrackPlayCurrent and moves on with
 * TrackPlayNext until the last flag is set, while note-off queues are filled by TrackPlayInsert
 * and drained from the front by TrackPlayFirst followed by TrackPlayDelete. Nothing here takes a
 * lock, so callers must keep other threads off the track.
 */
#include "seq/PlayCursor.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstring>

namespace seq {

namespace {

bool HasEvents(const TrackHeader* track) {
    return track && track->events && track->count > 0;
}

// TrackGrow without its message box: the queues grow on the timer thread, which must not show
// one. The caller reports the failure to the user-interface thread.
bool GrowQuietly(TrackHeader* track, std::uint32_t capacity) {
    if (!track->eventsHandle)
        return false;
    // The block may move while unlocked, so pointers into the old events array are stale after
    // this call.
    platform::GlobalUnlock(track->eventsHandle);
    platform::HGLOBAL handle =
        platform::GlobalReAlloc(track->eventsHandle, std::size_t{capacity} * sizeof(TrackEvent),
                                platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT);
    // Locked again even when the reallocation failed: the old block then still exists, and the
    // track needs a valid pointer to it.
    auto* events = static_cast<TrackEvent*>(platform::GlobalLock(track->eventsHandle));
    if (!events) {
        track->eventsLocked = 0;
        return false;
    }
    track->events = events;
    if (!handle)
        return false;
    // Taken from the real block size, which may be larger than requested.
    track->capacity =
        static_cast<std::uint32_t>(platform::GlobalSize(track->eventsHandle) / sizeof(TrackEvent));
    return track->capacity > track->count;
}

} // namespace

int TrackPlayFirst(TrackHeader* track, TrackEvent* event, int* last) {
    if (!HasEvents(track))
        return 0;
    track->playCursor = 0;
    *event = track->events[0];
    *last = track->count == 1 ? 1 : 0;
    return 1;
}

int TrackPlayNext(TrackHeader* track, TrackEvent* event, int* last) {
    if (!HasEvents(track))
        return 0;
    const std::uint32_t lastIndex = track->count - 1;
    if (track->count == 1) {
        track->playCursor = 0;
        *last = 1;
    } else if (track->playCursor < lastIndex) {
        ++track->playCursor;
        *last = track->playCursor == lastIndex ? 1 : 0;
    } else {
        // At the end the last event is returned again with result 1, so a loop must stop on *last,
        // not on the result.
        track->playCursor = lastIndex;
        *last = 1;
    }
    *event = track->events[track->playCursor];
    return 1;
}

int TrackPlayCurrent(TrackHeader* track, TrackEvent* event, int* last) {
    if (!HasEvents(track) || track->playCursor >= track->count)
        return 0;
    *event = track->events[track->playCursor];
    *last = track->playCursor == track->count - 1 ? 1 : 0;
    return 1;
}

int TrackPlayPrevious(TrackHeader* track, TrackEvent* event) {
    if (!HasEvents(track))
        return 0;
    // The cursor itself stays put. With count 3 and cursor 7, index 6 is cut to 2.
    std::uint32_t index = track->playCursor == 0 ? 0 : track->playCursor - 1;
    index = std::min(index, track->count - 1);
    *event = track->events[index];
    return 1;
}

int TrackPlayInsert(TrackHeader* track, const TrackEvent* event) {
    if (!track || !event || !track->events)
        return 0;
    if (track->count >= track->capacity && !GrowQuietly(track, track->capacity + kTrackGrowStep))
        return 0;
    const std::uint32_t time = EventGetTime(event);
    std::uint32_t slot = track->count;
    // The strict comparison keeps equal times in insertion order: adding 20 to 10, 20, 20, 30
    // shifts only 30 and lands in slot 3.
    while (slot > 0 && EventGetTime(&track->events[slot - 1]) > time) {
        track->events[slot] = track->events[slot - 1];
        --slot;
    }
    track->events[slot] = *event;
    track->playCursor = slot;
    ++track->count;
    // The track pass skips done tracks, so a finished one must be reopened for the new event to
    // play.
    track->done = 0;
    return 1;
}

int TrackPlayDelete(TrackHeader* track) {
    if (!HasEvents(track))
        return 0;
    if (track->count == 1) {
        track->count = 0;
        track->playCursor = 0;
        return 1;
    }
    // Bounding the cursor keeps the unsigned move length below from wrapping; count 4 and cursor 1
    // move two events.
    const std::uint32_t cursor = std::min(track->playCursor, track->count - 1);
    std::memmove(&track->events[cursor], &track->events[cursor + 1],
                 (track->count - cursor - 1) * sizeof(TrackEvent));
    --track->count;
    track->playCursor = std::min(cursor, track->count - 1);
    return 1;
}

TrackHeader* TrackListFirst(TrackList* list) {
    return list ? list->first : nullptr;
}

TrackHeader* TrackListNext(TrackList* list, TrackHeader* track) {
    return list && track ? track->next : nullptr;
}

int TrackListResetPlay(TrackList* list, std::uint32_t start) {
    if (!list)
        return 0;
    for (TrackHeader* t = list->first; t; t = t->next) {
        // The bounds test must precede the event read. An event exactly at start still plays.
        const bool over = !t->events || t->playCursor >= t->count ||
                          EventGetTime(&t->events[t->playCursor]) < start;
        t->done = over ? 1 : 0;
    }
    return 1;
}

} // namespace seq
