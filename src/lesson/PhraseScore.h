#pragma once

// Phrase scoring: the notes of a recording matched against the stage's two target tracks, the
// matched targets marked and the wrong notes copied into the two wrong-note tracks; and the chord
// that a target track holds into a measure from before it.
//
// Times are ticks. Threads: user-interface thread only, with playback stopped (the functions move
// the program's cursors and edit tracks).

#include "lesson/ScoreItem.h"
#include "lesson/TrackList.h"
#include "lesson/TupletGrid.h"

#include <cstdint>

// The timing windows of phrase scoring, in ticks, for a score resolution step (step[0] of the
// grid) and an accuracy percentage: the integer part of step * (percentage * 0.01f), the product
// taken in double precision (50 % of 120 is 59, 100 % of 120 is 119).
std::int32_t PhraseWindow(std::int32_t resolutionStep, std::int32_t percentage);

// Scores the played track against the two target tracks between fromTick and toTick.
//
// *total and *correct are set to 0 first, so a failed call never leaves an earlier score behind.
// Total: the note count of every quantised chord (ReadQuantisedPitchSet) of both targets whose
// start lies in [fromTick, toTick). Then every played note-on from fromTick on (the track's
// last one when all are earlier), to the end of the track, is matched: a target note of the same
// pitch, not yet matched, whose chord starts before toTick within the start window of the played
// note and ends within the end window of its end gets result flag bit 0 and counts as correct;
// the first target is tried first and a played note matches one target note at most. A played
// note that matches nothing is copied, with result flags 2, into the upper or lower wrong-note
// track, by the target chords near it (neither near: by middle C; both near: upper when their
// pitch ranges overlap, else the target of the nearer average pitch, upper on a tie).
//
// Answers 1; 0 when one of the five tracks is missing, when the played track is empty (total is
// then still given) or when the played track is also a wrong-note track.
int ScorePhrase(TrackList* list, std::uint32_t playedTrack, std::uint32_t firstTarget,
                std::uint32_t secondTarget, std::uint32_t upperWrongTrack,
                std::uint32_t lowerWrongTrack, const TupletGrid& grid, std::int32_t startPercentage,
                std::int32_t endPercentage, std::int32_t* total, std::int32_t* correct,
                std::int32_t fromTick, std::int32_t toTick);

// Clears the result flags of every event of both targets, then replaces the played track and the
// two wrong-note tracks by empty kind-0 tracks. Answers 1 when all three replacements succeed.
int PhraseClearResults(TrackList* list, std::uint32_t playedTrack, std::uint32_t firstTarget,
                       std::uint32_t secondTarget, std::uint32_t upperWrongTrack,
                       std::uint32_t lowerWrongTrack);

// The chord of a track that sounds into measure `a` from an earlier measure (searching from
// measure `b`, b <= a): its notes (CChordItem::CopyNotes), start 0 and length = the part of its
// quantised length inside measure `a`. Answers its note count; 0, with the chord cleared, when no
// chord crosses the bar line (one ending exactly on it does not). Seeks every track of the list.
int TiedChordIntoMeasure(TrackList* list, std::uint32_t trackNumber, std::int32_t a, std::int32_t b,
                         const TupletGrid& grid, CChordItem* chord);
