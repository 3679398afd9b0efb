#pragma once

// The metre map and measure arithmetic: measures <-> ticks.
//
// Measures are numbered from 0 at the first time signature of the metre track (MetreTrack). A
// time signature's measure number is stored in the event itself (EventGetMeasure) by
// BuildMetreMap; section markers get theirs from IndexSections.
//
// A metre's measure length in ticks is the exact numerator * 4 * ticksPerQuarter / denominator
// where that is a whole number (3/64 at 960 ticks per quarter: 180), and otherwise
//     ticksPerMeasure = ((numerator * 32 / denominator) * ticksPerQuarter) / 8
// with every division truncating. It is 0 when that gives no tick (1/64 at 10 ticks per
// quarter), for a tick rate of 0, and for a denominator power of 8 or more: such a metre is
// refused by BuildMetreMap and makes every lookup that lands on it fail.
// The same length is used everywhere below, so a measure's start plus the offset into it always
// gives back the tick.
//
// Conventions: functions return 1 on success and 0 on failure unless a result is named; a null
// list, a missing track or an empty track fails. A failed lookup leaves its outputs unchanged.
// Out pointers may be null where noted "optional". Integer division truncates toward zero, and a
// remainder has the sign of the dividend.
//
// Threads: user-interface thread only. The lookups move the cursor of the track they search
// (metre, tempo, key or marker track); none moves a note track's cursor.

#include "lesson/TrackList.h"

#include <cstdint>

inline constexpr const char* kMetreMapErrorText = "Metre Map Error";
inline constexpr const char* kMetreMapErrorCaption = "Mavon: Error";

// ---------------------------------------------------------------------------------------------
// Building

// Numbers every time signature of the metre track with its measure. An empty metre track first
// gets 4/4 at tick 0 (24 clocks per click, 8 thirty-seconds per quarter, measure 0). A time
// signature inside a measure starts its numbering from the measure it falls in. Every time
// signature, the last one included, must have a non-zero measure length: otherwise "Metre Map
// Error" (caption "Mavon: Error", error icon) and 0, the numbers stored before the failing event
// kept. Without a metre track 0, no message. On success the metre track's cursor is left at its
// count.
int BuildMetreMap(TrackList* list);

// Gives every marker of the marker track the measure of its time. Returns the number of markers
// indexed (0 without markers, or when the metre map cannot place them).
int IndexSections(TrackList* list);

// ---------------------------------------------------------------------------------------------
// Lookups; each gives (optional) a copy of the event it finds.

// The time signature in force at `tick`: the last at or before it, or the first when all are
// later (TrackSeekBack on the metre track).
int MetreAtTime(TrackList* list, std::uint32_t tick, TrackEvent* event);

// The tempo event in force at `tick`, by the same rule on the tempo track.
int TempoAtTime(TrackList* list, std::uint32_t tick, TrackEvent* event);

// The first time signature whose measure number equals `measure`; otherwise the last one whose
// number is below it; otherwise the first one. Relies on the numbers never falling along the
// track, as BuildMetreMap leaves them (and IndexSections for the markers); O(log n).
int MetreAtMeasure(TrackList* list, std::int32_t measure, TrackEvent* event);

// The same rule on the marker track (after IndexSections).
int MarkerAtMeasure(TrackList* list, std::int32_t measure, TrackEvent* event);

// The key signature in force at the start tick of `measure`: returns its sharps (positive) or
// flats (negative) and gives (optional) *mode = 0 major, 1 minor. C major (0, mode 0) when the
// key track is missing or empty. When the measure cannot be placed, the key at tick 0.
int KeySignatureAtMeasure(TrackList* list, std::int32_t measure, int* mode);

// *firstMeasure = the measure of the marker at `index` (0-based), *nextMeasure = the measure of
// the marker after it, or the same number again for the last marker. Fails for an index at or
// beyond the marker count.
int SectionMeasuresByIndex(TrackList* list, std::int32_t index, int* firstMeasure,
                           int* nextMeasure);

// ---------------------------------------------------------------------------------------------
// Measure arithmetic (ticks; measures 0-based)

// Returns the start tick of `measure` and gives (optional) its length in ticks; 0 on failure.
// A start beyond the int range is clamped to it.
int MeasureToTicks(TrackList* list, std::int32_t measure, int* ticksPerMeasure);

// Returns the ticks from the start of the measure holding `tick` to the tick, and gives
// (optional) the measure, its length and its start tick; 0 on failure. A tick before the first
// time signature counts from it (a negative offset). Outputs always satisfy
// measureStart + result == tick, and measureStart == MeasureToTicks(measure) except after a time
// signature inside a measure: its partial measure keeps the number of the measure it falls in
// but starts at the time signature, while MeasureToTicks gives that measure's own start.
int TicksToMeasure(TrackList* list, std::int32_t tick, int* measure, int* ticksPerMeasure,
                   int* measureStart);

// The same operation under the name the training views use.
int TicksToMeasureOf(TrackList* list, std::int32_t tick, int* measure, int* ticksPerMeasure,
                     int* measureStart);

// ---------------------------------------------------------------------------------------------
// Track extent. The note track's cursor is left as it was.

// The measure and tick of the track's first event.
int TrackFirstMeasure(TrackList* list, std::uint32_t trackNumber, int* measure, int* tick);

// Without byNotes: the measure and tick of the track's last event. With byNotes: the tick is the
// latest end (time + duration) of the track's note-ons, less 1 when that end is above 1, and its
// measure; fails when the track holds no note-on.
int TrackLastMeasure(TrackList* list, std::uint32_t trackNumber, int byNotes, int* measure,
                     int* tick);

// Finds the note of a kind-0 track that sounds into measure `a`, searching from the start of
// measure `b` (b <= a): the first note-on from there whose end (time + duration) reaches the start
// of `a` must itself start before it. A note ending exactly at the start of `a` counts as reaching
// it. On success gives the measure of that note and the measure's start tick, the start tick of
// `a` and the note measure's length. Fails when the track's first event lies in measure `a` or
// later, or when no such note exists.
int TrackNoteAcrossMeasure(TrackList* list, std::uint32_t trackNumber, std::int32_t a,
                           std::int32_t b, int* noteMeasure, int* noteMeasureStart, int* startOfA,
                           int* ticksPerMeasure);
