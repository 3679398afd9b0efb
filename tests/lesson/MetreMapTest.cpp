/*
 * Fills a small lesson with metre events, lets BuildMetreMap give each of them its measure number,
 * and checks the lookups that turn ticks into measures and back. The usual order is to add metre
 * events, build the map, then query; tempo, key, marker and note events are added to the same list
 * for the lookups that build on it. Outputs start from odd values such as -1 or -7, so a lookup
 * that leaves one unwritten shows. Expected failures are judged by the return value together with
 * the messages caught by a RecordingMessageHook.
 */
#include "lesson/MetreMap.h"
#include "lesson/Tempo.h"

#include "LessonListFixture.h"
#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lesson_test::LessonList;
using testing_support::RecordedMessage;
using testing_support::RecordingMessageHook;

namespace {

// Tests compare the whole message list with this one entry, so a repeated message fails them just
// as a missing one does.
const RecordedMessage kMetreError{"Metre Map Error", "Mavon: Error", platform::MB_ICONERROR};

// The denominator is held as a power of two, as in the metre events: {6, 3, 3} is 6/8 for three
// measures. The measure count matters only where the metres are chained, to put the next change on
// a bar line.
struct Metre {
    int numerator;
    int power;
    int measures; // how many measures of it the piece holds
};

// Label for traces: power 3 prints as 8, so {7, 3, 3} reads "7/8".
std::string Name(const Metre& m) {
    return std::to_string(m.numerator) + "/" + std::to_string(1 << m.power);
}

// Both directions over every measure and every tick of a piece: measure -> start -> measure is
// the identity, and every tick lies at its measure's start plus the offset given.
void CheckRoundTrip(TrackList* list, int measureCount, int lastTick) {
    // The count may reach beyond the last metre event, since that metre goes on for as long as the
    // caller asks.
    for (int m = 0; m < measureCount; ++m) {
        SCOPED_TRACE("measure " + std::to_string(m));
        int length = -1;
        const int start = MeasureToTicks(list, m, &length);
        // A failed ASSERT leaves only this helper, so the calling test carries on with its next
        // case.
        ASSERT_GT(length, 0);
        int measure = -1, tpm = -1, measureStart = -1;
        // A bar line belongs to the measure it opens: the offset at a start is 0, not the full
        // length of the measure before.
        EXPECT_EQ(TicksToMeasure(list, start, &measure, &tpm, &measureStart), 0);
        EXPECT_EQ(measure, m);
        EXPECT_EQ(tpm, length);
        EXPECT_EQ(measureStart, start);
    }
    for (int tick = 0; tick < lastTick; ++tick) {
        int measure = -1, tpm = -1, measureStart = -1;
        const int offset = TicksToMeasure(list, tick, &measure, &tpm, &measureStart);
        // The per-tick checks are ASSERTs so that one wrong length stops at the first bad tick and
        // doesn't print a failure for thousands of them.
        ASSERT_EQ(measureStart + offset, tick) << "tick " << tick;
        ASSERT_GE(offset, 0);
        // The offset runs from 0 to length - 1. An offset equal to the length would mean the tick
        // had been given to the wrong measure.
        ASSERT_LT(offset, tpm);
        int length = -1;
        // Converts the measure just found back to its start, so the two lookups must agree for
        // ticks inside a measure as well as on bar lines.
        ASSERT_EQ(MeasureToTicks(list, measure, &length), measureStart) << "tick " << tick;
        ASSERT_EQ(length, tpm);
    }
}

} // namespace

// Seven metres are tried at five tick rates, first each alone and then chained into one piece of
// 21 measures.
TEST(MetreMap, MetresAndTickRatesRoundTrip) {
    // The finest denominator is 16 and each tick rate below is a multiple of 4, so the measure
    // lengths are whole: 3/16 at 96 is 3 * 4 * 96 / 16 = 72 ticks. Truncated lengths have their
    // own test.
    const std::vector<Metre> metres = {{2, 2, 3}, {3, 2, 3}, {4, 2, 3}, {6, 3, 3},
                                       {5, 2, 3}, {7, 3, 3}, {3, 4, 3}};
    for (int tpq : {96, 120, 192, 480, 960}) {
        // Each metre alone.
        for (const Metre& metre : metres) {
            SCOPED_TRACE(Name(metre) + " at " + std::to_string(tpq));
            LessonList lesson(tpq);
            lesson.Metre(0, static_cast<std::uint8_t>(metre.numerator),
                         static_cast<std::uint8_t>(metre.power));
            ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
            int length = 0;
            MeasureToTicks(lesson.list(), 0, &length);
            // A quarter note is tpq ticks and a whole note four times that, so 6/8 at 480 gives 6
            // * 4 * 480 / 8 = 1440.
            EXPECT_EQ(length, metre.numerator * 4 * tpq / (1 << metre.power));
            CheckRoundTrip(lesson.list(), 6, 6 * length);
        }
        // All of them in one piece, each change on a bar line.
        SCOPED_TRACE("metre changes at " + std::to_string(tpq));
        LessonList lesson(tpq);
        std::vector<int> firstMeasures;
        std::uint32_t tick = 0;
        int measure = 0;
        for (const Metre& metre : metres) {
            lesson.Metre(tick, static_cast<std::uint8_t>(metre.numerator),
                         static_cast<std::uint8_t>(metre.power));
            firstMeasures.push_back(measure);
            // Keeps the tick and the measure number in step. At 480 the three measures of 2/4 take
            // 3 * 2 * 4 * 480 / 4 = 2880 ticks, so the 3/4 event goes to tick 2880 and must be
            // numbered 3.
            tick += metre.measures * metre.numerator * 4 * tpq / (1 << metre.power);
            measure += metre.measures;
        }
        ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
        TrackHeader* track = TrackListFind(lesson.list(), MetreTrack);
        for (std::uint32_t i = 0; i < track->count; ++i) {
            // The events were added in rising tick order, so event i is metre i.
            EXPECT_EQ(EventGetMeasure(&track->events[i]), firstMeasures[i]) << "event " << i;
        }
        // By now measure is one past the last listed measure and tick is its bar line, reached
        // through all seven changes. The length output may be null.
        EXPECT_EQ(MeasureToTicks(lesson.list(), measure, nullptr), static_cast<int>(tick));
        // Goes two measures and 200 ticks past the listed end, where the closing 3/16 is still in
        // force.
        CheckRoundTrip(lesson.list(), measure + 2, static_cast<int>(tick) + 200);
    }
}

// Where the tick rate is not a multiple of the denominator the measure length is truncated; the
// measure start must still be one and the same whichever way it is computed.
TEST(MetreMap, TruncatedMeasureLengthStaysConsistent) {
    struct Case {
        int tpq;
        int numerator;
        int power;
        int length;
    };
    // The product is formed before the division: 7/32 at 90 is 7 * 4 * 90 / 32 = 78.75, cut to 78,
    // while cutting a single 32nd first would give 7 * 11 = 77. 1/32 at 100 is 12.5, cut to 12;
    // the other three come out whole.
    for (const Case& c : {Case{120, 5, 5, 75}, Case{120, 3, 4, 90}, Case{100, 1, 5, 12},
                          Case{100, 3, 4, 75}, Case{90, 7, 5, 78}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(1 << c.power) + " at " +
                     std::to_string(c.tpq));
        LessonList lesson(c.tpq);
        lesson.Metre(0, static_cast<std::uint8_t>(c.numerator), static_cast<std::uint8_t>(c.power));
        ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
        int length = 0;
        // Measures are laid end to end at the truncated length, so the lost fractions don't build
        // up: measure 10 of 1/32 at 100 starts at 120, not at 125.
        EXPECT_EQ(MeasureToTicks(lesson.list(), 10, &length), 10 * c.length);
        EXPECT_EQ(length, c.length);
        int measure = 0, start = 0;
        // One tick past the bar line must give offset 1 in measure 10. Had the start been worked
        // out from the untruncated length, this tick would fall in an earlier measure.
        EXPECT_EQ(TicksToMeasure(lesson.list(), 10 * c.length + 1, &measure, nullptr, &start), 1);
        EXPECT_EQ(measure, 10);
        EXPECT_EQ(start, 10 * c.length);
        CheckRoundTrip(lesson.list(), 12, 12 * c.length);
    }
}

// Sixty-fourth and 128th metres take their exact length wherever it is a whole number of ticks;
// only where it is not does the truncating rule decide (and a length of 0 is refused).
TEST(MetreMap, SixtyFourthAndHundredTwentyEighthMetresKeepTheirExactLength) {
    struct Case {
        int tpq;
        int numerator;
        int power;
        int length; // 0: refused
    };
    // 3/64 at 960 is 3 * 3840 / 64 = 180 and 1/128 at 96 is 384 / 128 = 3, both exact. 7/64 at 100
    // would be 43.75, and the length expected is then 37 rather than 43, so the fallback is not
    // the exact length rounded down. 1/64 at 10 comes to 0 and is refused.
    for (const Case& c : {Case{960, 3, 6, 180}, Case{480, 3, 6, 90}, Case{960, 5, 7, 150},
                          Case{96, 7, 7, 21}, Case{960, 1, 6, 60}, Case{120, 3, 6, 15},
                          Case{100, 7, 6, 37}, Case{10, 1, 6, 0}, Case{96, 1, 7, 3}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(1 << c.power) + " at " +
                     std::to_string(c.tpq));
        LessonList lesson(c.tpq);
        lesson.Metre(0, static_cast<std::uint8_t>(c.numerator), static_cast<std::uint8_t>(c.power));
        // Created before the build, because the refusal message is sent during that call.
        RecordingMessageHook hook;
        ASSERT_EQ(BuildMetreMap(lesson.list()), c.length > 0 ? 1 : 0);
        if (c.length == 0) {
            EXPECT_EQ(hook.Messages(), (std::vector<RecordedMessage>{kMetreError}));
            // A refused metre has no measure length, so there is nothing to look up or round-trip.
            continue;
        }
        int length = 0;
        EXPECT_EQ(MeasureToTicks(lesson.list(), 4, &length), 4 * c.length);
        EXPECT_EQ(length, c.length);
        CheckRoundTrip(lesson.list(), 6, 6 * c.length);
    }
}

// BuildMetreMap adds an event of its own when the metre track holds none, so the lookups have a
// metre to work from.
TEST(MetreMap, EmptyMetreTrackGetsFourFour) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    TrackHeader* track = TrackListFind(lesson.list(), MetreTrack);
    ASSERT_EQ(track->count, 1u);
    const TrackEvent& metre = track->events[0];
    EXPECT_EQ(metre.kind, EventKind::TimeSig);
    EXPECT_EQ(EventGetTime(&metre), 0u);
    // The first two bytes are the numerator and the power of the denominator, so 4 and 2 mean 4/4.
    // The other two complete the payload of a MIDI time signature.
    EXPECT_EQ(std::vector<int>(metre.bytes, metre.bytes + 4), (std::vector<int>{4, 2, 24, 8}));
    EXPECT_EQ(EventGetMeasure(&metre), 0);
    // The cursor must end up past the inserted event, not on it.
    EXPECT_EQ(track->cursor, track->count);

    int tpm = 0;
    // A 4/4 measure at 480 is 1920 ticks, so measure 5 starts at 5 * 1920 = 9600, and tick 9700
    // below lies 100 ticks into it.
    EXPECT_EQ(MeasureToTicks(lesson.list(), 5, &tpm), 9600);
    EXPECT_EQ(tpm, 1920);
    int measure = 0, start = 0;
    EXPECT_EQ(TicksToMeasure(lesson.list(), 9700, &measure, &tpm, &start), 100);
    EXPECT_EQ(measure, 5);
    EXPECT_EQ(start, 9600);
}

// Covers metre changes that fall on a bar line and ones that cut a measure short.
TEST(MetreMap, NumbersTimeSignatures) {
    LessonList lesson(480);
    lesson.Metre(0, 4, 2);
    lesson.Metre(7680, 3, 2);
    lesson.Metre(9000, 2, 2); // inside a 3/4 measure (7680 + 1440 = 9120)
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    TrackHeader* track = TrackListFind(lesson.list(), MetreTrack);
    // 7680 / 1920 = 4 full measures of 4/4 come before this event.
    EXPECT_EQ(EventGetMeasure(&track->events[1]), 4);
    // The partial measure counts as the measure it began.
    EXPECT_EQ(EventGetMeasure(&track->events[2]), 4);
    EXPECT_EQ(MeasureToTicks(lesson.list(), 4, nullptr), 7680);
    // The 2/4 event at 9000 is number 4 as well, so measure 6 lies two measures of 960 after it.
    // Asking for measure 4 still gives 7680, the start of the earlier event with that number.
    EXPECT_EQ(MeasureToTicks(lesson.list(), 6, nullptr), 9000 + 2 * 960);

    LessonList partial(480);
    partial.Metre(0, 4, 2);
    partial.Metre(1000, 3, 2);
    ASSERT_EQ(BuildMetreMap(partial.list()), 1);
    // Tick 1000 is still inside the first 4/4 measure, so the 3/4 event keeps number 0.
    EXPECT_EQ(EventGetMeasure(&TrackListFind(partial.list(), MetreTrack)->events[1]), 0);
    int measure = -1;
    // Counting restarts at the 3/4 event: measure 0 runs on from 1000 to 2440, and tick 2445 is
    // then 5 ticks into measure 1.
    EXPECT_EQ(TicksToMeasure(partial.list(), 1000 + 1440 + 5, &measure, nullptr, nullptr), 5);
    EXPECT_EQ(measure, 1);
}

TEST(MetreMap, RefusesUnmeasurableMetres) {
    // Hides the Metre of the enclosing namespace inside this test. The fields are in another
    // order, with the tick rate first.
    struct Metre {
        int tpq;
        int numerator;
        int power;
    };
    // The causes are a zero numerator, a length too short to measure (1/32 at 4 is half a tick), a
    // power above 7 and a tick rate of 0. Power 8 is refused even though 4/256 at 480 would be 30
    // whole ticks. 1/128 at 100 is refused although 400 / 128 is more than 3, because it isn't
    // whole and the fallback yields no length.
    const std::vector<Metre> bad = {
        {480, 0, 2}, {10, 1, 6},    {100, 1, 7}, {480, 4, 8},
        {480, 4, 9}, {480, 4, 255}, {4, 1, 5},   {0, 4, 2},
    };
    // The bad metre alone, last after a good one, and between good ones.
    for (const Metre& m : bad) {
        for (int place = 0; place < 3; ++place) {
            SCOPED_TRACE(std::to_string(m.numerator) + " power " + std::to_string(m.power) +
                         " at " + std::to_string(m.tpq) + ", place " + std::to_string(place));
            RecordingMessageHook hook;
            LessonList lesson(m.tpq);
            // 3840 is two measures of the leading 2/2 at 480, so at that rate the bad event starts
            // on a bar line.
            const auto badTick = place == 0 ? 0u : 3840u;
            if (place > 0) {
                lesson.Metre(0, 2, 1);
            }
            lesson.Metre(badTick, static_cast<std::uint8_t>(m.numerator),
                         static_cast<std::uint8_t>(m.power));
            if (place == 2) {
                // A good metre afterwards must not hide the failure or bring a second message.
                lesson.Metre(7680, 4, 2);
            }
            lesson.Marker(8000, "late");

            EXPECT_EQ(BuildMetreMap(lesson.list()), 0);
            // One message per build, however many metres come before or after the bad one.
            EXPECT_EQ(hook.Messages(), std::vector<RecordedMessage>{kMetreError});

            // Lookups that land on the bad metre fail instead of dividing by zero, and leave
            // their outputs alone.
            int measure = -7, tpm = -7, start = -7;
            // Ten ticks past the bad event puts the lookup under that metre, before the good one
            // at 7680 in the third placing.
            EXPECT_EQ(TicksToMeasure(lesson.list(), static_cast<int>(badTick) + 10, &measure, &tpm,
                                     &start),
                      0);
            EXPECT_EQ(measure, -7);
            EXPECT_EQ(tpm, -7);
            EXPECT_EQ(start, -7);
            // Indexes the marker at 8000, which lies past the bad metre. The call must get through
            // without a message of its own, as the count below confirms.
            IndexSections(lesson.list());
            // Measure 1 lies under the good 2/2, which stays usable after the failed build. With a
            // tick rate of 0 that metre has no length either, so the case is left out.
            if (place > 0 && m.tpq > 0) {
                EXPECT_GT(MeasureToTicks(lesson.list(), 1, &tpm), 0);
            }
            EXPECT_EQ(hook.Messages().size(), 1u);
        }
    }
}

TEST(MetreMap, FailureKeepsNumbersBeforeTheFailingEvent) {
    RecordingMessageHook hook;
    LessonList lesson(480);
    lesson.Metre(0, 4, 2);
    lesson.Metre(3840, 0, 2);
    lesson.Metre(7680, 3, 2);
    TrackHeader* track = TrackListFind(lesson.list(), MetreTrack);
    // 99 is planted to tell "not reached" from "numbered": the build must stop before it gets to
    // this event.
    EventSetMeasure(&track->events[2], 99);
    EXPECT_EQ(BuildMetreMap(lesson.list()), 0);
    EXPECT_EQ(EventGetMeasure(&track->events[0]), 0);
    // The failing event is numbered too, since its number depends only on the metre before it:
    // 3840 / 1920 = 2. The failure comes when its own length is needed.
    EXPECT_EQ(EventGetMeasure(&track->events[1]), 2);
    EXPECT_EQ(EventGetMeasure(&track->events[2]), 99);
}

// A missing track and a null list give 0 without a message, unlike a metre that can't be measured.
TEST(MetreMap, WithoutMetreTrackFailsQuietly) {
    RecordingMessageHook hook;
    LessonList lesson(480);
    lesson.RemoveTrack(MetreTrack);
    EXPECT_EQ(BuildMetreMap(lesson.list()), 0);
    EXPECT_EQ(BuildMetreMap(nullptr), 0);
    int measure = -7;
    // 0 is also the offset of a tick on a bar line, so the untouched output is what tells failure
    // from success here.
    EXPECT_EQ(TicksToMeasure(lesson.list(), 100, &measure, nullptr, nullptr), 0);
    EXPECT_EQ(measure, -7);
    EXPECT_EQ(MeasureToTicks(lesson.list(), 3, nullptr), 0);
    EXPECT_TRUE(hook.Messages().empty());
}

TEST(MetreMap, LookupsByMeasure) {
    LessonList lesson(480);
    lesson.Metre(1920, 4, 2); // measure 0 starts late: ticks before it count back from it
    // Two 4/4 measures after tick 1920 make this tick 5760 and measure 2. The 6/8 event follows
    // one 3/4 measure later, at tick 7200 and measure 3.
    lesson.Metre(1920 + 2 * 1920, 3, 2);
    lesson.Metre(1920 + 2 * 1920 + 1440, 6, 3);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);

    TrackEvent event{};
    // A measure before the first metre event takes the first metre and a measure past the last
    // takes the last, so -3 gives 4/4 and 50 gives 6/8.
    for (auto [measure, numerator] : {std::pair{-3, 4}, std::pair{0, 4}, std::pair{1, 4},
                                      std::pair{2, 3}, std::pair{3, 6}, std::pair{50, 6}}) {
        ASSERT_EQ(MetreAtMeasure(lesson.list(), measure, &event), 1);
        EXPECT_EQ(event.bytes[0], numerator) << "measure " << measure;
    }
    // A time before the first metre event also gets the first metre, here the one at 1920.
    ASSERT_EQ(MetreAtTime(lesson.list(), 0, &event), 1);
    EXPECT_EQ(EventGetTime(&event), 1920u);
    // Tick 7199 is the last one before the 6/8 event at 7200.
    ASSERT_EQ(MetreAtTime(lesson.list(), 1920 * 3 + 1439, &event), 1);
    EXPECT_EQ(event.bytes[0], 3);

    int measure = -7, start = -7;
    // Before the first metre the measure stays 0 and the offset goes negative: 100 - 1920 = -1820.
    EXPECT_EQ(TicksToMeasure(lesson.list(), 100, &measure, nullptr, &start), -1820);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(start, 1920);

    // The first of several events with the same measure number wins.
    LessonList same(480);
    same.Metre(0, 4, 2);
    // Tick 100 is inside measure 0, so both events carry number 0.
    same.Metre(100, 2, 2);
    ASSERT_EQ(BuildMetreMap(same.list()), 1);
    ASSERT_EQ(MetreAtMeasure(same.list(), 0, &event), 1);
    EXPECT_EQ(event.bytes[0], 4);
}

TEST(MetreMap, ATemposMicrosecondsGiveItsBeatsAMinuteToTheTenth) {
    // The value is 60000000 / micros rounded to one decimal: 499800 gives 120.048, which becomes
    // 120.0, and 16777215, the largest 24-bit tempo, gives 3.576, which becomes 3.6. A tempo of 0
    // yields 120 in place of a division by zero.
    const std::pair<std::uint32_t, float> tempos[] = {
        {500000, 120.0f}, {789474, 76.0f}, {499800, 120.0f}, {1000000, 60.0f},
        {0, 120.0f},      {16777215, 3.6f}, {1, 60000000.0f},
    };
    for (auto [micros, bpm] : tempos)
        EXPECT_FLOAT_EQ(BeatsPerMinuteOf(micros), bpm) << micros;
}

TEST(MetreMap, TempoKeyAndSections) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    int mode = -1;
    // With no key events the lookup reports 0 and still writes the mode, so the -1 is overwritten.
    EXPECT_EQ(KeySignatureAtMeasure(lesson.list(), 3, &mode), 0);
    EXPECT_EQ(mode, 0);
    TrackEvent event{};
    EXPECT_EQ(TempoAtTime(lesson.list(), 0, &event), 0);

    lesson.Tempo(0, 500000);
    lesson.Tempo(3840, 400000);
    lesson.Key(0, -3, 1);
    lesson.Key(3840, 2, 0);
    // A tempo holds from its own tick up to the tick before the next one, so 3839 has the old
    // value and 3840 the new.
    ASSERT_EQ(TempoAtTime(lesson.list(), 3839, &event), 1);
    EXPECT_EQ(event.value, 500000u);
    ASSERT_EQ(TempoAtTime(lesson.list(), 3840, &event), 1);
    EXPECT_EQ(event.value, 400000u);
    EXPECT_EQ(KeySignatureAtMeasure(lesson.list(), 1, &mode), -3);
    EXPECT_EQ(mode, 1);
    // Measure 2 starts at 3840, exactly where the second key is placed, so it takes that key.
    EXPECT_EQ(KeySignatureAtMeasure(lesson.list(), 2, &mode), 2);
    EXPECT_EQ(mode, 0);

    lesson.Marker(0, "A");
    lesson.Marker(4 * 1920 + 5, "B");
    lesson.Marker(4 * 1920 + 10, "C");
    EXPECT_EQ(IndexSections(lesson.list()), 3);
    // B and C both lie in measure 4, and the first of them is returned. Measure 6 has no marker,
    // so the latest one before it, C, applies.
    ASSERT_EQ(MarkerAtMeasure(lesson.list(), 4, &event), 1);
    EXPECT_STREQ(event.text, "B");
    ASSERT_EQ(MarkerAtMeasure(lesson.list(), 6, &event), 1);
    EXPECT_STREQ(event.text, "C");
    int first = -7, next = -7;
    ASSERT_EQ(SectionMeasuresByIndex(lesson.list(), 0, &first, &next), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(next, 4);
    // The last section has no successor, and its next measure is then the same as its first.
    ASSERT_EQ(SectionMeasuresByIndex(lesson.list(), 2, &first, &next), 1);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(next, 4);
    first = next = -7;
    // An index on either side of the range gives 0 and leaves the outputs as they were.
    EXPECT_EQ(SectionMeasuresByIndex(lesson.list(), 3, &first, &next), 0);
    EXPECT_EQ(SectionMeasuresByIndex(lesson.list(), -1, &first, &next), 0);
    EXPECT_EQ(first, -7);
}

TEST(MetreMap, TrackExtent) {
    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    lesson.Note(1, 0, 60, 1920);
    int measure = -7, tick = -7;
    ASSERT_EQ(TrackLastMeasure(lesson.list(), 1, 1, &measure, &tick), 1);
    // A note's last tick is start + duration - 1. Without the - 1 this note would end on the bar
    // line at 1920 and be counted in measure 1.
    EXPECT_EQ(tick, 1919);
    EXPECT_EQ(measure, 0);

    lesson.Note(1, 2000, 62, 100);
    lesson.Note(1, 2100, 64, 5000); // the longest end, though not the last start
    lesson.Note(1, 5000, 65, 10);
    lesson.Control(1, 9000);
    TrackHeader* track = TrackListFind(lesson.list(), 1);
    // Planted so that the check further down can show the lookups leave the caller's cursor where
    // it was.
    track->cursor = 2;
    ASSERT_EQ(TrackFirstMeasure(lesson.list(), 1, &measure, &tick), 1);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(tick, 0);
    ASSERT_EQ(TrackLastMeasure(lesson.list(), 1, 1, &measure, &tick), 1);
    // 2100 + 5000 - 1 = 7099, which is in measure 3. Looking only at the last note, which ends at
    // 5009, would give measure 2.
    EXPECT_EQ(tick, 7099);
    EXPECT_EQ(measure, 3);
    // With the third argument 0 other events count too, so the controller at 9000 in measure 4
    // sets the end.
    ASSERT_EQ(TrackLastMeasure(lesson.list(), 1, 0, &measure, &tick), 1);
    EXPECT_EQ(tick, 9000);
    EXPECT_EQ(measure, 4);
    EXPECT_EQ(track->cursor, 2u);

    lesson.Control(2, 500);
    measure = tick = -7;
    // Track 2 holds only a controller, so a search for notes alone finds nothing and writes
    // nothing.
    EXPECT_EQ(TrackLastMeasure(lesson.list(), 2, 1, &measure, &tick), 0);
    EXPECT_EQ(TrackFirstMeasure(lesson.list(), 3, &measure, &tick), 0);
    EXPECT_EQ(measure, -7);
}

TEST(MetreMap, NoteAcrossMeasure) {
    struct Case {
        std::uint16_t duration;
        int found;
    };
    // The first note starts at 1800 and the line is at 1920. 400 ticks cross it and 100 stop short
    // at 1900; 120 end exactly on the line, and that counts as reaching it.
    for (const Case& c : {Case{400, 1}, Case{100, 0}, Case{120, 1}}) {
        SCOPED_TRACE("duration " + std::to_string(c.duration));
        LessonList lesson(480);
        ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
        lesson.Note(1, 1800, 60, c.duration);
        // Puts an event at the start of measure 1, the measure whose line is tested.
        lesson.Note(1, 1920, 62, 480);
        TrackHeader* track = TrackListFind(lesson.list(), 1);
        track->cursor = 1;
        int noteMeasure = -7, noteStart = -7, startOfA = -7, tpm = -7;
        EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 1, 0, &noteMeasure, &noteStart,
                                         &startOfA, &tpm),
                  c.found);
        EXPECT_EQ(track->cursor, 1u);
        if (c.found) {
            EXPECT_EQ(noteMeasure, 0);
            // The start reported is that of the measure the note began in, tick 0, not the note's
            // own start at 1800.
            EXPECT_EQ(noteStart, 0);
            EXPECT_EQ(startOfA, 1920);
            EXPECT_EQ(tpm, 1920);
        } else {
            EXPECT_EQ(noteMeasure, -7);
        }
    }

    LessonList lesson(480);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    lesson.Note(1, 100, 60, 6000); // sounds from measure 0 into measure 3
    // A later short note, so the search can't simply take the event just before the line.
    lesson.Note(1, 200, 62, 10);
    int noteMeasure = -7, noteStart = -7, startOfA = -7;
    EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 3, 0, &noteMeasure, &noteStart, &startOfA,
                                     nullptr),
              1);
    EXPECT_EQ(noteMeasure, 0);
    // Measure 3 starts at 3 * 1920 = 5760. The first note lasts until 6100 and so sounds across
    // it.
    EXPECT_EQ(startOfA, 5760);
    // Searching from measure 1 on misses the note that started before it.
    EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 3, 1, nullptr, nullptr, nullptr, nullptr),
              0);
    // b after a, the first event in measure a or later, and a track that is not a note track.
    EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 3, 4, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 0, 0, nullptr, nullptr, nullptr, nullptr),
              0);
    TrackSetKind(TrackListFind(lesson.list(), 1), TrackKind::Fingering);
    EXPECT_EQ(TrackNoteAcrossMeasure(lesson.list(), 1, 3, 0, nullptr, nullptr, nullptr, nullptr),
              0);

    // The longest note a track can hold, ending exactly on a line's start far into the piece: the
    // search from the section's start still finds it.
    LessonList longNote(480);
    ASSERT_EQ(BuildMetreMap(longNote.list()), 1);
    longNote.Note(1, 0, 60, 10);
    // 76800 - 65535 = 11265, which is in measure 5 (9600 to 11519). Duration has 16 bits, so no
    // note can reach the line at measure 40 from further back.
    longNote.Note(1, 40 * 1920 - 0xFFFF, 64, 0xFFFF);
    longNote.Note(1, 6 * 1920, 67, 40 * 1920 - 6 * 1920); // reaches it too, from measure 6
    EXPECT_EQ(TrackNoteAcrossMeasure(longNote.list(), 1, 40, 0, &noteMeasure, &noteStart, &startOfA,
                                     nullptr),
              1);
    // Both notes reach the line; the earlier one, from measure 5, is the one reported.
    EXPECT_EQ(noteMeasure, 5);
    EXPECT_EQ(startOfA, 40 * 1920);
}
