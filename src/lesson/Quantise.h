#pragma once

// The quantiser and the chord readers: notes snapped to the plain and tuplet grids of a
// TupletGrid, and the note-ons at a track's cursor gathered into chords, pitch sets and the loose
// note-mode targets.
//
// Conventions:
// - Times and lengths are ticks. "Absolute" times count from the start of the song; onsets and
//   item starts count from the base tick a reader is given (the measure start for collectors).
// - Integer division truncates toward zero; a remainder has the sign of the dividend.
// - A grid takes part in quantising when it is enabled (grid 0 always is) and its step is at
//   least 1; a grid with a smaller step counts as disabled. A grouping window below 1 counts as 1.
// - A note-on is a kind-0 event with status 0x9n and a velocity above 0; readers step over every
//   other event.
// - Readers move the track's cursor past what they read and report the last cursor step in
//   *advanced (optional): 1 when the cursor moved, 0 when it was already at the end. A missing
//   track, list or chord gives 0 and *advanced = 0.
// - Out pointers are optional.
//
// Threads: user-interface thread only; the readers move the program's cursors, never the play
// cursors.

#include "lesson/ScoreItem.h"
#include "lesson/TrackList.h"
#include "lesson/TupletGrid.h"

#include <cstdint>

// Most items a collector keeps for one measure.
inline constexpr int kMaxMeasureItems = 128;

// Snaps a note (start, duration) to the grids and answers the index of the grid chosen for the
// start. A note shorter than step[0] starts at the multiple of step[0] at or below its start
// (truncating) and lasts one step (answer 0). Otherwise start and end (start + duration) are each
// rounded to the nearest point of every usable grid (exactly half a step rounds down) and the
// grid with the smallest error wins, the earlier grid on ties; the two choices are independent.
// With `position`, its chosen-grid entries are set and, for every usable grid, the quotient and
// remainder of start and end by its step. With no usable grid the note stays as it is (answer 0).
int QuantiseNote(std::int32_t start, std::int32_t duration, const TupletGrid& grid,
                 GridPosition* position, std::int32_t* quantisedStart, std::int32_t* quantisedEnd);

// QuantiseNote as the score shows a note: the end snaps to a tuplet grid only when the start did
// or the next onset on the staff does (`nextOnsetGrid`, the grid chosen for that onset's start,
// -1 when there is none; `nextOnset` its quantised start on the same base), else to the plain
// grid. A release a little early or late in straight music so stays straight instead of ending
// on a triplet point. A note shorter than step[0] whose start is nearest a tuplet point starts
// there and lasts at least one step of that grid. An end less than step[0] before a next onset
// on a tuplet grid moves to that onset, so a note released early inside a tuplet stays one of
// its notes.
int QuantiseDisplayNote(std::int32_t start, std::int32_t duration, int nextOnsetGrid,
                        std::int32_t nextOnset, const TupletGrid& grid, GridPosition* position,
                        std::int32_t* quantisedStart, std::int32_t* quantisedEnd);

// Clears the chord and reads the next note-on at the cursor into it as its one note: pitch,
// duration, onset = its time - baseTick, result flags, source = its event index; the item length
// is the duration (at most 65535). Gives its absolute time. Answers the note count (1, or 0 when
// no note-on is left).
int TrackReadNextNote(TrackList* list, std::uint32_t trackNumber, std::int32_t baseTick,
                      CChordItem* chord, std::int32_t* startTick, int* advanced);

// Clears the chord and reads the chord at the cursor: the following note-ons whose quantised
// start and end (QuantiseNote of time - baseTick) equal those of the first, up to six notes; a
// pitch already present is passed over. The cursor is left on the first note-on that does not
// fit. Onsets are relative to baseTick; the item length is quantised end - start and its grid
// blocks are those of the first note. Ends are snapped as the score shows them
// (QuantiseDisplayNote, with the next onset of the track). Gives the absolute quantised start;
// answers the note count.
int ReadQuantisedChord(TrackList* list, std::uint32_t trackNumber, const TupletGrid& grid,
                       std::int32_t baseTick, CChordItem* chord, std::int32_t* quantisedStart,
                       int* advanced);

// The same grouping on absolute times into a pitch set, ends snapped by QuantiseNote as played
// (phrase scoring reads it): each entry holds the pitch, the note's own
// duration and its event index; the set's quantised length is quantised end - start. Answers the
// entry count.
int ReadQuantisedPitchSet(TrackList* list, std::uint32_t trackNumber, const TupletGrid& grid,
                          CPitchSet* set, std::int32_t* quantisedStart, int* advanced);

// The note-mode targets: clears the chord and groups the note-ons at the cursor with tolerance
// windows. The first note's time is rounded to the start window A (up from exactly half); its end
// (at least one end step B after that) is rounded to B, down when the remainder is below half of
// B and roundDown is set, up otherwise when roundUp is set. A later note joins while its time lies
// less than half of A from the chord's start and its own rounded length less than half of B from
// the chord's. Notes carry pitch and duration only. Gives the rounded start; answers the count.
int GroupChordLoose(TrackList* list, std::uint32_t trackNumber, std::int32_t startWindow,
                    std::int32_t endStep, int roundUp, int roundDown, CChordItem* chord,
                    std::int32_t* quantisedStart, int* advanced);

// Fills the item list with one item per note of the measure (TrackReadNextNote), in time order,
// and stores the measure's start tick, length and number in it. Every track of the list is first
// sought to the measure start. Notes of duration 0 are dropped; the first note that starts
// outside the measure ends the list. Answers the number of items (at most 128).
int CollectChords(TrackList* list, std::uint32_t trackNumber, std::int32_t measure,
                  const TupletGrid& grid, CScoreItemList* items, int* advanced);

// The same with the measure's quantised chords (ReadQuantisedChord): a chord whose quantised start
// is at or beyond the measure's last tick belongs to the next measure, which also collects the
// chords of the previous measure's last notes that quantise onto its own start.
int CollectQuantisedChords(TrackList* list, std::uint32_t trackNumber, std::int32_t measure,
                           const TupletGrid& grid, CScoreItemList* items, int* advanced);

// Gives each chord of the item list the fingering text of the fingering track that lies nearest
// its start: the track's first event at or after the chord's start, when it is a text event
// whose time, rounded to step[0], is less than one step from the start. Answers the number of
// fingerings attached; 0 without a list or items, or with a missing or empty fingering track.
// Moves the fingering track's cursor.
int AttachFingerings(TrackList* list, std::uint32_t fingeringTrack, std::int32_t measure,
                     const TupletGrid& grid, CScoreItemList* items);
