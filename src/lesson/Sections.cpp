/*
 * Narrows a practice range to the whole of one or two target tracks, to a block of equal size, or
 * to a section between markers, taken by index or drawn at random. SelectSectionOrExample first
 * stores the whole range covered by the targets, then hands over to ChooseBlock or ChooseMarker,
 * which overwrite it. A path that finds nothing to choose can therefore just return 1 and leave
 * the whole range standing. Marker sections are sorted into plain and example ones by
 * CountSections, whose index list feeds the random draw.
 */
#include "lesson/Sections.h"

#include "lesson/Directives.h"
#include "lesson/MetreMap.h"
#include "platform/Random.h"

#include <algorithm>
#include <climits>

namespace {

// Saturates instead of wrapping, so 64-bit block and tick arithmetic can be stored in int outputs.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// n must be at least 1, since the remainder by 0 is undefined; callers rule out an empty range
// first.
std::int64_t RandomBelow(std::int64_t n) {
    return platform::Rand() % n;
}

// The outputs of a choice; a null pointer writes into a slot of its own.
struct Outputs {
    // In and out: holds the previous choice on entry, which must be read before the reset.
    int& currentChoice;
    int& position;
    int& count;
    int& exampleCount;
    int& firstMeasure;
    int& lastMeasure;
    int& exampleExists;
    int& plainExists;
    int& choiceIsExample;
};

// Where one target track begins and ends, as measures and as ticks.
struct TargetExtent {
    int firstMeasure = 0;
    int firstTick = 0;
    int lastMeasure = 0;
    int lastTick = 0;
};

// A random candidate that is not the previous choice when another one is there to take.
void PickCandidate(const std::vector<int>& candidates, int previous, std::int64_t& x, int& choice) {
    // candidates must not be empty. x receives the place within candidates, choice the marker
    // index stored there. With candidates 2, 5, 9 and previous 5, a draw of x = 1 moves on to x =
    // 2 and choice 9; the remainder wraps the last place round to the first.
    const auto size = static_cast<std::int64_t>(candidates.size());
    x = RandomBelow(size);
    choice = candidates[static_cast<std::size_t>(x)];
    if (choice == previous && size >= 2) {
        x = (x + 1) % size;
        choice = candidates[static_cast<std::size_t>(x)];
    }
}

// Expects the whole range in out.firstMeasure and out.lastMeasure and replaces it with the
// block's. blockSize must be at least 1, because it divides.
int ChooseBlock(int request, int blockSize, int previous, Outputs& out) {
    const std::int64_t first = out.firstMeasure;
    const std::int64_t n = std::int64_t{out.lastMeasure} - first + 1;
    const std::int64_t s = blockSize;
    // A range that ends before it starts gives no block, never a negative count.
    const std::int64_t blocks = n > 0 ? n / s + (n % s > 0 ? 1 : 0) : 0;
    if (blocks == 0) {
        out.firstMeasure = 0;
        out.lastMeasure = ClampToInt(std::max<std::int64_t>(s - 1, 1));
        out.count = 1;
        return 1;
    }
    out.count = ClampToInt(blocks);
    std::int64_t k = 0;
    if (request == SectionChoiceRandom) {
        k = RandomBelow(blocks);
        if (k == previous && blocks >= 2) {
            k = (k + 1) % blocks;
        }
    } else {
        // A request past the end takes the last block, a negative one the first.
        k = std::clamp<std::int64_t>(request, 0, blocks - 1);
    }
    out.currentChoice = out.position = ClampToInt(k);
    // Blocks keep their full size, so the last may reach past the range: measures 3 to 12 in
    // blocks of 4 make 3 blocks, and block 2 covers 11 to 14.
    out.firstMeasure = ClampToInt(first + k * s);
    out.lastMeasure = ClampToInt(first + (k + 1) * s - 1);
    return 1;
}

int ChooseMarker(TrackList* list, int request, int previous, std::int64_t fromTick,
                 std::int64_t toTick, int targetsLast, Outputs& out) {
    TrackHeader* markers = TrackListFind(list, MarkerTrack);
    if (markers == nullptr || markers->count == 0) {
        // The whole range stored by the caller stays in force, here and at the other early
        // returns.
        return 1;
    }
    std::uint32_t i1 = 0;
    std::uint32_t i2 = 0;
    TrackIndexRange(markers,
                    static_cast<std::uint32_t>(std::clamp<std::int64_t>(fromTick, 0, INT_MAX)),
                    ClampToInt(toTick), &i1, &i2);
    // No marker at or after the targets' end: the last marker's section runs to that end and
    // is one of the sections too.
    if (EventGetTime(&markers->events[i2]) < toTick) {
        i2 = markers->count;
    }
    // i2 is exclusive from here on. With 4 markers, i1 = 1 and the last marker before toTick, i2
    // becomes 4 and n is 3, so marker 3 counts too.
    const std::int64_t n = std::int64_t{i2} - i1;
    if (n <= 0) {
        return 1;
    }

    std::vector<int> candidates;
    int plain = 0;
    int examples = 0;
    int choice = 0;
    std::int64_t x = 0;
    if (request == SectionChoiceRandom) {
        CountSections(0, markers, i1, i2, &candidates, &plain, &examples);
        if (candidates.empty()) {
            // Every section in range is an example, so one of them is drawn rather than giving no
            // choice.
            x = RandomBelow(n);
            choice = static_cast<int>(i1 + x);
            out.choiceIsExample = 1;
            out.exampleExists = 1;
            out.plainExists = 0;
        } else {
            PickCandidate(candidates, previous, x, choice);
            out.choiceIsExample = 0;
            out.exampleExists = static_cast<std::int64_t>(candidates.size()) < n ? 1 : 0;
            out.plainExists = 1;
        }
        out.position = ClampToInt(x);
    } else if (request >= 0 && static_cast<std::uint32_t>(request) >= i1 &&
               static_cast<std::uint32_t>(request) <= i2 &&
               static_cast<std::uint32_t>(request) < markers->count) {
        // A marker index is taken directly; position and the three flags keep the values the
        // caller passed in.
        choice = request;
    } else if (request == SectionChoiceExample) {
        CountSections(1, markers, i1, i2, &candidates, &plain, &examples);
        if (!candidates.empty()) {
            PickCandidate(candidates, previous, x, choice);
            out.choiceIsExample = 1;
            out.exampleExists = 1;
            out.plainExists = static_cast<std::int64_t>(candidates.size()) < n ? 1 : 0;
        } else {
            // The mirror case: no example in range, so a plain section is drawn and the flags say
            // so.
            x = RandomBelow(n);
            choice = static_cast<int>(i1 + x);
            out.choiceIsExample = 0;
            out.exampleExists = 0;
            out.plainExists = 1;
        }
        out.position = ClampToInt(x);
    } else {
        return 1;
    }

    out.currentChoice = choice;
    out.count = plain;
    out.exampleCount = examples;
    int first = 0;
    int next = 0;
    if (SectionMeasuresByIndex(list, choice, &first, &next)) {
        out.firstMeasure = first;
        // The section ends one measure before the next begins: first 5 and next 9 give 5 to 8.
        // When both are equal it runs to the targets' last measure.
        out.lastMeasure = next == first ? targetsLast : std::max(next - 1, 0);
    }
    return 1;
}

} // namespace

// Scans markers from firstIndex up to but not including endIndex, cut to the track's count. Both
// kinds are counted whichever is wanted (0 plain, 1 example); candidates receives the event
// indices of the wanted kind in ascending order, and the answer is their number.
int CountSections(int kindWanted, TrackHeader* markerTrack, std::uint32_t firstIndex,
                  std::uint32_t endIndex, std::vector<int>* candidates, int* plainCount,
                  int* exampleCount) {
    if (candidates != nullptr) {
        candidates->clear();
    }
    int plain = 0;
    int examples = 0;
    int found = 0;
    if (markerTrack != nullptr && markerTrack->events != nullptr) {
        const std::uint32_t end = std::min(endIndex, markerTrack->count);
        for (std::uint32_t i = firstIndex; i < end; ++i) {
            // Fresh for each marker, so no directive carries over from the one before.
            SectionDirectives directives;
            ParseSectionDirectives(markerTrack->events[i].text, nullptr, 0, &directives, nullptr);
            if (directives.example) {
                ++examples;
            } else {
                ++plain;
            }
            if (directives.example == kindWanted) {
                if (candidates != nullptr) {
                    candidates->push_back(static_cast<int>(i));
                }
                ++found;
            }
        }
    }
    if (plainCount != nullptr) {
        *plainCount = plain;
    }
    if (exampleCount != nullptr) {
        *exampleCount = examples;
    }
    return found;
}

int SelectSectionOrExample(TrackList* list, int sectionType, int request, int blockSize,
                           int* currentChoice, int* position, int* count, int* exampleCount,
                           std::uint32_t firstTarget, std::uint32_t secondTarget, int* firstMeasure,
                           int* lastMeasure, int* exampleExists, int* plainExists,
                           int* choiceIsExample) {
    // Null outputs need real storage because ChooseBlock reads the range back through out. Slot 0
    // starts as SectionChoiceNone, so without currentChoice there is no previous choice to avoid.
    int sink[9] = {SectionChoiceNone, 0, 0, 0, 0, 0, 0, 0, 0};
    Outputs out{currentChoice ? *currentChoice : sink[0],
                position ? *position : sink[1],
                count ? *count : sink[2],
                exampleCount ? *exampleCount : sink[3],
                firstMeasure ? *firstMeasure : sink[4],
                lastMeasure ? *lastMeasure : sink[5],
                exampleExists ? *exampleExists : sink[6],
                plainExists ? *plainExists : sink[7],
                choiceIsExample ? *choiceIsExample : sink[8]};

    const int previous = out.currentChoice;
    out.firstMeasure = 0;
    out.lastMeasure = SectionChoiceNone;
    out.currentChoice = SectionChoiceNone;
    out.count = 0;
    out.exampleCount = 0;
    if (request == SectionChoiceNone) {
        return 0;
    }

    TargetExtent t[2];
    bool hasFirst[2];
    bool hasLast[2];
    const std::uint32_t targets[2] = {firstTarget, secondTarget};
    for (int i = 0; i < 2; ++i) {
        hasFirst[i] = TrackFirstMeasure(list, targets[i], &t[i].firstMeasure, &t[i].firstTick);
        hasLast[i] = TrackLastMeasure(list, targets[i], 1, &t[i].lastMeasure, &t[i].lastTick);
    }
    // One target may supply the first measure and the other the last; only when either end is
    // missing from both does the call answer 0.
    if ((!hasFirst[0] && !hasFirst[1]) || (!hasLast[0] && !hasLast[1])) {
        return 0;
    }
    for (int i = 0; i < 2; ++i) {
        // A missing end is copied from the other target, or its default 0 would win the minimum
        // below: with target 0 absent and target 1 starting at measure 4, the range must start at
        // 4, not 0.
        const TargetExtent& other = t[1 - i];
        if (!hasFirst[i]) {
            t[i].firstMeasure = other.firstMeasure;
            t[i].firstTick = other.firstTick;
        }
        if (!hasLast[i]) {
            t[i].lastMeasure = other.lastMeasure;
            t[i].lastTick = other.lastTick;
        }
    }
    out.firstMeasure = std::min(t[0].firstMeasure, t[1].firstMeasure);
    out.lastMeasure = std::max(t[0].lastMeasure, t[1].lastMeasure);
    out.currentChoice = SectionChoiceWhole;
    // A block size below 1 is stopped here, before ChooseBlock divides by it.
    if (sectionType == kSectionTypeWhole || request == SectionChoiceWhole ||
        (sectionType == kSectionTypeBlocks && blockSize < 1)) {
        return 1;
    }

    if (sectionType == kSectionTypeBlocks) {
        return ChooseBlock(request, blockSize, previous, out);
    }
    if (sectionType != kSectionTypeMarkers) {
        return 1;
    }

    std::int64_t fromTick = std::min(t[0].firstTick, t[1].firstTick);
    std::int64_t toTick = std::max(t[0].lastTick, t[1].lastTick);
    for (int i = 0; i < 2; ++i) {
        // Widens the tick range to full measures, so a marker on the barline ahead of the first
        // note, or after the last note within its measure, still falls inside.
        fromTick =
            std::min<std::int64_t>(fromTick, MeasureToTicks(list, t[i].firstMeasure, nullptr));
        int length = 0;
        const std::int64_t start = MeasureToTicks(list, t[i].lastMeasure, &length);
        toTick = std::max(toTick, start + length);
    }
    return ChooseMarker(list, request, previous, fromTick, toTick, out.lastMeasure, out);
}
