#pragma once

// Drawing a display line: a staff pair across the measures of a CScoreLine, with bar lines, key
// and time signatures where the measures show them, the target chords of two tracks and the
// wrong notes played in the last scored attempt. The renderer member DrawLine is declared in
// ScoreRenderer.h; it reads the lesson through ScoreLineSource, which the lesson document
// implements (and tests fake).
//
// Units: measures count from 0; x offsets are pixels from the staves' left x. A line's first
// measure starts kLineStartWidth pixels right of its start bar line (the clef's room, which
// CScoreLine::Justify reserves). User-interface thread.

#include "lesson/Pitch.h"
#include "lesson/ScoreItem.h"

#include <cstdint>

// What the line drawing needs of a lesson.
class ScoreLineSource {
public:
    virtual ~ScoreLineSource() = default;
    // The metre of a measure; false when the lesson has none (the renderer keeps its metre).
    virtual bool GetMetreAtMeasure(int measure, MetrePair& metre) = 0;
    // The quantised chords of a target track over a measure, with their fingerings, in time
    // order; the list's measure start, length and number are set.
    virtual void CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList& list) = 0;
    // The chords of a track as played over a measure (the wrong-note tracks).
    virtual void CollectChords(std::uint32_t track, int measure, CScoreItemList& list) = 0;
    // The first measure of the current section.
    virtual int SectionFirstMeasure() = 0;
    // The chord of `track` that sounds into `measure` from an earlier one, searching from
    // measure `from`: its notes, start 0 and its length inside `measure`; cleared when none.
    virtual void TiedChordIntoMeasure(std::uint32_t track, int measure, int from,
                                      CChordItem& chord) = 0;
};
