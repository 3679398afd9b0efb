#pragma once

// Section and example choice: which passage of a stage is practised next.
//
// A section is the whole range of the stage's two target tracks, the passage from one section
// marker (MarkerTrack) to the next, or a block of a fixed number of measures. A marker whose text
// carries the "Example" directive marks an example section. Random choices take their numbers
// from platform::Rand (0 to 32767; "random below n" is its value modulo n) and never repeat the
// previous choice when there is another one to take.
//
// Threads: user-interface thread only.

#include "lesson/TrackList.h"

#include <cstdint>
#include <vector>

// Section requests. Any other value asks for a particular section: a marker index (section type
// 1) or a block number (section type 2).
enum SectionChoice : std::int32_t {
    SectionChoiceExample = 32763, // a random example section
    SectionChoiceRandom = 32764,  // a random section that is not an example
    SectionChoiceWhole = 32765,   // the whole range of the target tracks
    SectionChoiceNone = 32766,    // nothing
};

// Section types.
inline constexpr int kSectionTypeWhole = 0;
inline constexpr int kSectionTypeMarkers = 1;
inline constexpr int kSectionTypeBlocks = 2;

// Parses the text of every marker with index firstIndex <= i < endIndex (0-based; endIndex is cut
// to the marker count) and counts it as example or plain into *plainCount and *exampleCount
// (optional). The indices whose example flag equals kindWanted (0 plain, 1 example) are listed in
// order in *candidates (optional; replaced). Returns the number of candidates.
int CountSections(int kindWanted, TrackHeader* markerTrack, std::uint32_t firstIndex,
                  std::uint32_t endIndex, std::vector<int>* candidates, int* plainCount,
                  int* exampleCount);

// Chooses a section of the stage whose target tracks are numbered firstTarget and secondTarget
// (measures 0-based, inclusive). On entry *currentChoice holds the previous choice, which a
// random choice avoids.
//
// Always sets *firstMeasure = 0, *lastMeasure = 32766, *currentChoice = SectionChoiceNone and
// *count = *exampleCount = 0 first; returns 0 for SectionChoiceNone, and when neither target has
// events placed by the metre map (or, by notes, neither has a note). Otherwise returns 1 with:
// - the whole range of both targets and *currentChoice = SectionChoiceWhole for section type 0,
//   for SectionChoiceWhole, for blocks of fewer than 1 measure, for an unknown type, without
//   markers, and for a marker request outside the targets' markers;
// - blocks (type 2): *count = the number of blocks over the range; SectionChoiceRandom picks one,
//   any other request is a block number kept within the blocks; *currentChoice = *position =
//   the block;
// - markers (type 1): among the markers from the last one at or before the targets' first tick
//   to the one before the first at or after their end, SectionChoiceRandom picks a plain section
//   (an example when all are examples) and SectionChoiceExample an example (a plain one when there
//   is none); *position = its place among the candidates, *count and *exampleCount the plain and
//   example markers, *exampleExists, *plainExists and *choiceIsExample as found. A marker index
//   of the range is taken as it is (*count and *exampleCount 0; *position and the three flags
//   untouched). The section runs to the measure before the next marker, or to the targets' last
//   measure when there is no later marker.
// Every out pointer is optional.
int SelectSectionOrExample(TrackList* list, int sectionType, int request, int blockSize,
                           int* currentChoice, int* position, int* count, int* exampleCount,
                           std::uint32_t firstTarget, std::uint32_t secondTarget, int* firstMeasure,
                           int* lastMeasure, int* exampleExists, int* plainExists,
                           int* choiceIsExample);
