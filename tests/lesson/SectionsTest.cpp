/*
 * Checks how a practice range is chosen from a lesson: the whole range, fixed-size blocks of
 * measures, or sections between markers. Each test builds a small lesson in memory and calls
 * BuildMetreMap, then adds notes that set the targets' measures; marker tests also index the
 * markers before selecting. A Choice gathers the outputs of a call and feeds its current value
 * back in as the previous choice, so repeated calls on one Choice form a run. Random draws come
 * from a scripted sequence that outlives a single test, which is why the fixture clears it.
 */
#include "lesson/Sections.h"

#include "LessonListFixture.h"
#include "lesson/MetreMap.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using lesson_test::LessonList;

namespace {

constexpr std::uint32_t kBar = 1920; // 4/4 at 480 ticks per quarter

// Every output of one choice; the constructor's values mark what a call left alone.
struct Choice {
    // Goes in as the previous choice and comes out as the new one. Keep one Choice across calls to
    // test repeats; assign a fresh one to forget the previous section.
    int current = SectionChoiceWhole;
    int position = -5;
    int count = -5;
    int examples = -5;
    int first = -5;
    int last = -5;
    int exampleExists = -5;
    int plainExists = -5;
    int isExample = -5;

    int Select(TrackList* list, int type, int request, int blockSize = 4, std::uint32_t target1 = 1,
               std::uint32_t target2 = 2) {
        return SelectSectionOrExample(list, type, request, blockSize, &current, &position, &count,
                                      &examples, target1, target2, &first, &last, &exampleExists,
                                      &plainExists, &isExample);
    }
    std::pair<int, int> Measures() const { return {first, last}; }
};

// Targets: track 1 over measures 0 to `lastMeasure`, track 2 over measures 1 to 2.
void AddTargets(LessonList& lesson, int lastMeasure) {
    // With lastMeasure 9 the second note starts at tick 17280 and ends at 19200, exactly on the
    // next bar line. The range still ends at measure 9, since the end tick is exclusive.
    lesson.Note(1, 0, 60, kBar);
    lesson.Note(1, static_cast<std::uint32_t>(lastMeasure) * kBar, 62, kBar);
    lesson.Note(2, kBar, 48, 2 * kBar);
}

class ScriptedRandom : public testing::Test {
protected:
    // An empty script drops draws a test left unused, so they cannot leak into the next one.
    ~ScriptedRandom() override { platform::ScriptRand({}); }
};

using Sections = ScriptedRandom;

} // namespace

TEST_F(Sections, NothingAndWholeRange) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    Choice c;
    EXPECT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceRandom), 0);
    EXPECT_EQ(c.Measures(), std::pair(0, 32766)); // no target has events
    EXPECT_EQ(c.current, SectionChoiceNone);

    AddTargets(lesson, 9);
    c = Choice{};
    EXPECT_EQ(c.Select(lesson.list(), kSectionTypeBlocks, SectionChoiceNone), 0);
    EXPECT_EQ(c.Measures(), std::pair(0, 32766));
    EXPECT_EQ(c.current, SectionChoiceNone);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.examples, 0);

    struct Case {
        int type;
        int request;
        int blockSize;
    };
    // Five requests that end in the whole range: the whole type itself, an explicit whole request,
    // a block size of 0, an unknown type, and markers asked for while the lesson has none.
    for (const Case& k :
         {Case{kSectionTypeWhole, SectionChoiceRandom, 4},
          Case{kSectionTypeMarkers, SectionChoiceWhole, 4}, Case{kSectionTypeBlocks, 1, 0},
          Case{7, SectionChoiceRandom, 4}, Case{kSectionTypeMarkers, SectionChoiceRandom, 4}}) {
        SCOPED_TRACE("type " + std::to_string(k.type) + ", request " + std::to_string(k.request));
        c = Choice{};
        EXPECT_EQ(c.Select(lesson.list(), k.type, k.request, k.blockSize), 1);
        EXPECT_EQ(c.Measures(), std::pair(0, 9));
        EXPECT_EQ(c.current, SectionChoiceWhole);
    }

    // One target alone gives the range.
    c = Choice{};
    // Track 7 does not exist, so track 2 alone sets the range, measures 1 to 2.
    EXPECT_EQ(c.Select(lesson.list(), kSectionTypeWhole, SectionChoiceWhole, 4, 2, 7), 1);
    EXPECT_EQ(c.Measures(), std::pair(1, 2));
}

TEST_F(Sections, Blocks) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    AddTargets(lesson, 9);
    struct Case {
        int request;
        int block;
    };
    // Ten measures in blocks of four give three blocks. Requests outside 0 to 2 are clamped: 7
    // becomes 2 and -3 becomes 0. Block 2 covers measures 8 to 11, keeping its full length
    // although the targets end at 9.
    for (const Case& k :
         {Case{2, 2}, Case{7, 2}, Case{-3, 0}, Case{1, 1}, Case{SectionChoiceExample, 2}}) {
        SCOPED_TRACE("request " + std::to_string(k.request));
        Choice c;
        EXPECT_EQ(c.Select(lesson.list(), kSectionTypeBlocks, k.request), 1);
        EXPECT_EQ(c.count, 3);
        EXPECT_EQ(c.current, k.block);
        EXPECT_EQ(c.position, k.block);
        EXPECT_EQ(c.Measures(), std::pair(4 * k.block, 4 * k.block + 3));
    }

    // A random run never repeats the block before it.
    platform::ScriptRand({0, 0, 1, 1, 5, 2, 32767});
    Choice c;
    std::vector<int> run;
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeBlocks, SectionChoiceRandom), 1);
        EXPECT_EQ(c.Measures(), std::pair(4 * c.current, 4 * c.current + 3));
        run.push_back(c.current);
    }
    // A draw is taken modulo the three blocks, and a result equal to the previous block moves on
    // by one, wrapping. The second 0 becomes 1, 5 gives 2, the following 2 wraps to 0, and 32767
    // gives 1.
    EXPECT_EQ(run, (std::vector<int>{0, 1, 2, 1, 2, 0, 1}));

    // Two blocks are enough to step past a repeated choice, either way round.
    LessonList two(480);
    ASSERT_EQ(BuildMetreMap(two.list()), 1);
    AddTargets(two, 7);
    // Modulo two: 1 stands, the repeated 1 wraps to 0, the repeated 0 moves to 1, and the last 0
    // stands.
    platform::ScriptRand({1, 1, 0, 0});
    Choice pair;
    run.clear();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(pair.Select(two.list(), kSectionTypeBlocks, SectionChoiceRandom), 1);
        EXPECT_EQ(pair.count, 2);
        run.push_back(pair.current);
    }
    EXPECT_EQ(run, (std::vector<int>{1, 0, 1, 0}));

    // Fewer measures than one block: the one block starts at 0 and is one block long.
    LessonList small(480);
    ASSERT_EQ(BuildMetreMap(small.list()), 1);
    AddTargets(small, 5);
    // With a single block any draw reduces to 0, and there is no other block to step to.
    platform::ScriptRand({3});
    Choice one;
    EXPECT_EQ(one.Select(small.list(), kSectionTypeBlocks, SectionChoiceRandom, 8), 1);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.Measures(), std::pair(0, 7));
    EXPECT_EQ(one.current, 0);
}

TEST_F(Sections, BlocksStartAtTheTargets) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    lesson.Note(1, 3 * kBar, 60, 10 * kBar); // measures 3 to 12
    Choice c;
    // Ten measures in blocks of five: block 1 starts at 3 + 5 = 8, counted from the targets' first
    // measure and not from the lesson's.
    EXPECT_EQ(c.Select(lesson.list(), kSectionTypeBlocks, 1, 5, 1, 1), 1);
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.Measures(), std::pair(8, 12));
    // A huge block size stays within the int range.
    EXPECT_EQ(c.Select(lesson.list(), kSectionTypeBlocks, 0, 2147483647, 1, 1), 1);
    EXPECT_EQ(c.count, 1);
    // 3 + 2147483647 - 1 would overflow an int, so the last measure is capped at the largest int.
    EXPECT_EQ(c.Measures(), std::pair(3, 2147483647));
}

namespace {

// Targets over measures 0 to 11, markers at the given measures with the given texts.
void AddMarkers(LessonList& lesson, std::vector<std::pair<int, const char*>> markers) {
    for (auto [measure, text] : markers) {
        lesson.Marker(static_cast<std::uint32_t>(measure) * kBar, text);
    }
    // Indexing comes after the markers are in place and must report each of them. A fatal failure
    // here leaves just this helper; the calling test goes on.
    ASSERT_EQ(IndexSections(lesson.list()), static_cast<int>(markers.size()));
}

} // namespace

TEST_F(Sections, RandomMarkers) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    AddTargets(lesson, 11);
    AddMarkers(lesson, {{0, "A"}, {4, "B"}, {8, "C"}, {12, "End"}});

    // "End" stands at the targets' end, so it closes section C without being a candidate itself.
    // Modulo three with a step past repeats, the draws give 0, 1, 2, 0, 1, 2; the last 4 reduces
    // to 1, repeats, and becomes 2.
    platform::ScriptRand({0, 0, 2, 2, 1, 4});
    Choice c;
    std::vector<int> run;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceRandom), 1);
        EXPECT_EQ(c.Measures(), std::pair(4 * c.current, 4 * c.current + 3));
        EXPECT_EQ(c.position, c.current);
        EXPECT_EQ(c.count, 3);
        EXPECT_EQ(c.examples, 0);
        EXPECT_EQ(c.isExample, 0);
        EXPECT_EQ(c.exampleExists, 0);
        EXPECT_EQ(c.plainExists, 1);
        run.push_back(c.current);
    }
    EXPECT_EQ(run, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(Sections, LastMarkerRunsToTheTargetsEnd) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    AddTargets(lesson, 11);
    AddMarkers(lesson, {{0, "A"}, {4, "B"}, {8, "C"}});

    // Without a marker at the targets' end the last marker's section is chosen too.
    platform::ScriptRand({0, 1, 2, 2});
    Choice c;
    for (int expected : {0, 1, 2, 0}) {
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceRandom), 1);
        EXPECT_EQ(c.current, expected);
        EXPECT_EQ(c.count, 3);
        EXPECT_EQ(c.Measures(), std::pair(4 * expected, 4 * expected + 3));
    }
    // Asked for by its index, it leaves the flags and position alone.
    c = Choice{};
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, 2), 1);
    EXPECT_EQ(c.current, 2);
    EXPECT_EQ(c.Measures(), std::pair(8, 11));
    // The two counts are written as 0 on a request by index, unlike the outputs below, which keep
    // their starting -5.
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.examples, 0);
    EXPECT_EQ(c.position, -5);
    EXPECT_EQ(c.exampleExists, -5);
    EXPECT_EQ(c.plainExists, -5);
    EXPECT_EQ(c.isExample, -5);

    // An index outside the targets' markers gives the whole range.
    c = Choice{};
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, 3), 1);
    EXPECT_EQ(c.current, SectionChoiceWhole);
    EXPECT_EQ(c.Measures(), std::pair(0, 11));
}

TEST_F(Sections, Examples) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    AddTargets(lesson, 11);
    AddMarkers(lesson, {{0, "A"}, {4, "Demo {/Example}"}, {8, "C"}, {12, "End"}});

    // The plain candidates are markers 0 and 2, so draw 1 picks the second of them. That is why
    // current is 2, the index on the marker track, while position is 1, the place among the
    // candidates.
    platform::ScriptRand({1});
    Choice c;
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceRandom), 1);
    EXPECT_EQ(c.current, 2);
    EXPECT_EQ(c.position, 1);
    EXPECT_EQ(c.Measures(), std::pair(8, 11));
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.examples, 1);
    EXPECT_EQ(c.isExample, 0);
    EXPECT_EQ(c.exampleExists, 1);
    EXPECT_EQ(c.plainExists, 1);

    // The only example is chosen even when it was the previous choice.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceExample), 1);
        EXPECT_EQ(c.current, 1);
        EXPECT_EQ(c.position, 0);
        EXPECT_EQ(c.Measures(), std::pair(4, 7));
        EXPECT_EQ(c.isExample, 1);
        EXPECT_EQ(c.exampleExists, 1);
        EXPECT_EQ(c.plainExists, 1);
    }
}

TEST_F(Sections, AllOrNoneExamples) {
    {
        LessonList lesson(480);
        ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
        AddTargets(lesson, 11);
        // Three spellings of the example directive, each of which must be recognised. With no
        // plain section left, a random request falls back to the examples, and draw 5 modulo 3
        // picks marker 2.
        AddMarkers(lesson, {{0, "{/Example}"}, {4, "{/E}"}, {8, "{-ex}"}, {12, "End"}});
        platform::ScriptRand({5});
        Choice c;
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceRandom), 1);
        EXPECT_EQ(c.current, 2);
        EXPECT_EQ(c.Measures(), std::pair(8, 11));
        EXPECT_EQ(c.isExample, 1);
        EXPECT_EQ(c.exampleExists, 1);
        EXPECT_EQ(c.plainExists, 0);
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(c.examples, 3);
    }
    {
        LessonList lesson(480);
        ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
        AddTargets(lesson, 11);
        AddMarkers(lesson, {{0, "A"}, {4, "B"}, {8, "C"}, {12, "End"}});
        // The opposite fallback: an example is requested but none exists, so a plain section is
        // drawn, 4 modulo 3 = 1.
        platform::ScriptRand({4});
        Choice c;
        ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, SectionChoiceExample), 1);
        EXPECT_EQ(c.current, 1);
        EXPECT_EQ(c.position, 1);
        EXPECT_EQ(c.isExample, 0);
        EXPECT_EQ(c.exampleExists, 0);
        EXPECT_EQ(c.plainExists, 1);
        EXPECT_EQ(c.count, 3);
    }
}

TEST_F(Sections, MarkersBeforeTheTargetsAndSharedMeasures) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    lesson.Note(1, 5 * kBar + 100, 60, 2 * kBar); // measures 5 to 7
    lesson.Note(2, 5 * kBar, 48, kBar);
    // The marker in force at the targets' start counts; two markers share measure 6.
    AddMarkers(lesson, {{0, "Old"}, {4, "Here"}, {6, "X"}, {6, "Y"}, {8, "End"}});
    Choice c;
    // The targets start in measure 5, where the marker at 4 is still in force, so its section
    // begins before the first target note.
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, 1), 1);
    EXPECT_EQ(c.Measures(), std::pair(4, 5));
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, 2), 1);
    EXPECT_EQ(c.Measures(), std::pair(6, 7)); // next marker on the same measure: targets' end
    ASSERT_EQ(c.Select(lesson.list(), kSectionTypeMarkers, 0), 1);
    EXPECT_EQ(c.current, SectionChoiceWhole); // before the targets' markers
    EXPECT_EQ(c.Measures(), std::pair(5, 7));

    std::vector<int> candidates;
    int plain = -1, examples = -1;
    // The upper index 99 is cut to the last marker, leaving indices 1 to 4.
    EXPECT_EQ(CountSections(0, TrackListFind(lesson.list(), MarkerTrack), 1, 99, &candidates,
                            &plain, &examples),
              4);
    EXPECT_EQ(candidates, (std::vector<int>{1, 2, 3, 4}));
    // Without a marker track the call must still empty the list and zero the count left by the
    // call above.
    EXPECT_EQ(CountSections(1, nullptr, 0, 4, &candidates, &plain, &examples), 0);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(plain, 0);
}
