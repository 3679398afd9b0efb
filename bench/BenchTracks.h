/*
 * Builds tracks for benchmarks: a track gets its number before it joins the list, and a note is
 * one note-on event carrying its own duration, with no separate note-off.
 */
#pragma once

// Track builders the lesson-layer benchmarks share.

#include "lesson/TrackList.h"

#include <cstdint>

namespace bench {

inline TrackHeader* AddTrack(TrackList* list, std::uint32_t number, TrackKind kind) {
    TrackHeader* track = TrackAlloc(kTrackInitialCapacity);
    track->number = number;
    track->kind = kind;
    TrackListInsert(list, track);
    return track;
}

// pitch has to lie in 0 to 127 to be a valid MIDI data byte.
inline void AddNote(TrackHeader* track, std::uint32_t tick, int pitch, std::uint16_t duration) {
    TrackEvent e{};
    EventSetTime(&e, tick);
    e.kind = EventKind::Midi;
    e.bytes[0] = 0x90;
    e.bytes[1] = static_cast<std::uint8_t>(pitch);
    e.bytes[2] = 64;
    e.duration = duration;
    TrackInsertEvent(track, &e);
}

} // namespace bench
