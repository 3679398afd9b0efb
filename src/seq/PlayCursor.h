#pragma once

// The sequencer's own walk over a track: it moves the play cursor (never the program's cursor)
// and the done flag. Timer thread, under the playback lock, or the user-interface thread while
// no run is going. Event outputs receive a copy of the whole event.

#include "lesson/TrackList.h"

#include <cstdint>

namespace seq {

// Fails for a null track, no events or count 0; else play cursor 0, event 0, *last = (count 1).
int TrackPlayFirst(TrackHeader* track, TrackEvent* event, int* last);

// Fails for a null track or count 0. With one event: cursor 0, last set. With the cursor below
// count - 1: cursor + 1, *last = (cursor is now count - 1). Otherwise cursor = count - 1, last
// set. Gives the event at the cursor.
int TrackPlayNext(TrackHeader* track, TrackEvent* event, int* last);

// Fails for a null track, no events, count 0 or a cursor at or past count; else the event at the
// cursor, *last = (cursor is count - 1).
int TrackPlayCurrent(TrackHeader* track, TrackEvent* event, int* last);

// Fails for a null track, no events or count 0; else the event before the cursor, or event 0
// when the cursor is 0 (a cursor past the end gives the last event).
int TrackPlayPrevious(TrackHeader* track, TrackEvent* event);

// Inserts in time order after every event of the same or an earlier time, scanning from the end
// with the play cursor, which is left on the new event; count + 1; done flag cleared. A full
// track grows by 32 events first. Shows no message (it runs on the timer thread): on failure it
// returns 0 and the track is unchanged.
int TrackPlayInsert(TrackHeader* track, const TrackEvent* event);

// Fails for a null track or count 0. Count 1: count 0 and cursor 0. Else removes the event at the
// cursor (later ones move down), count - 1, cursor = min(cursor, new count - 1).
int TrackPlayDelete(TrackHeader* track);

// The list's first track, or null.
TrackHeader* TrackListFirst(TrackList* list);
// The track's next track, or null.
TrackHeader* TrackListNext(TrackList* list, TrackHeader* track);

// For every track: done = 1 when its play cursor is at or past its count or the event at the
// cursor is earlier than `start`, else 0.
int TrackListResetPlay(TrackList* list, std::uint32_t start);

} // namespace seq
