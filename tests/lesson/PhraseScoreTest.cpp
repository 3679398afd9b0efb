/*
 * Runs phrase scoring on small hand-built lessons and checks both the counts it returns and the
 * marks it leaves in the tracks. Played notes are matched against two target tracks by pitch,
 * start and end; a match sets the target's result flag to 1, and a played note without a match is
 * copied into one of two wrong-note tracks. A fixture builds the metre map and the five tracks
 * first, tests add notes next, and scoring comes last because it works on the tracks as they then
 * stand. The remaining tests cover the tolerance window, clearing the results, and chords held
 * into a later measure.
 */
#include "lesson/PhraseScore.h"

#include "LessonListFixture.h"
#include "lesson/MetreMap.h"

#include <gtest/gtest.h>

#include <vector>

using lesson_test::LessonList;

namespace {

// When both targets hold the same pitch at the same tick, the track passed first is matched first.
constexpr std::uint32_t kUpper = 1; // first target, upper staff
constexpr std::uint32_t kLower = 2; // second target, lower staff

// The field order is what the case tables rely on: {480, 60, 400} starts at tick 480 with pitch 60
// and ends at tick 880.
struct N {
    std::uint32_t tick;
    int pitch;
    std::uint16_t duration;
};

// A step of 120 ticks with the default 50 percent gives a window of 59 ticks, the figure behind
// the boundary cases below.
TupletGrid Grid120() {
    TupletGrid g;
    TupletGridSetSteps(g, 120);
    return g;
}

// A 4/4 lesson at 480 ticks per quarter with the two targets and the three result tracks.
struct Phrase {
    LessonList lesson{480};
    // The metre event has to be in the list before the map is built from it. EXPECT is used since
    // the ASSERT macros return from the function, which a constructor does not allow. All five
    // tracks are created even when a test leaves some empty, because scoring fails if a target
    // track is missing.
    Phrase() {
        lesson.Metre(0, 4, 2);
        EXPECT_EQ(BuildMetreMap(lesson.list()), 1);
        for (std::uint32_t t :
             {kUpper, kLower, WrongNotesUpperTrack, WrongNotesLowerTrack, PlayedTrack})
            lesson.Track(t);
    }
    TrackList* list() { return lesson.list(); }
    void Add(std::uint32_t track, const std::vector<N>& notes) {
        for (const N& n : notes)
            lesson.Note(track, n.tick, n.pitch, n.duration);
    }
    // The default range of 0 to 7680 covers four 4/4 measures of 1920 ticks. Start and end
    // tolerances are separate percentages, both 50 unless a test says otherwise.
    int Score(std::int32_t* total, std::int32_t* correct, std::int32_t from = 0,
              std::int32_t to = 7680, std::int32_t startPct = 50, std::int32_t endPct = 50) {
        return ScorePhrase(list(), PlayedTrack, kUpper, kLower, WrongNotesUpperTrack,
                           WrongNotesLowerTrack, Grid120(), startPct, endPct, total, correct, from,
                           to);
    }
    // Result flags of the track's events, in order.
    std::vector<int> Flags(std::uint32_t track) {
        std::vector<int> out;
        // A missing track gives an empty vector, the same as a track without events.
        TrackHeader* t = TrackListFind(list(), track);
        for (std::uint32_t i = 0; t && i < t->count; ++i)
            out.push_back(t->events[i].flags);
        return out;
    }
    // Reads the second message byte of each event whatever its type, so an empty result means that
    // nothing at all was copied, not just no notes.
    std::vector<int> Pitches(std::uint32_t track) {
        std::vector<int> out;
        TrackHeader* t = TrackListFind(list(), track);
        for (std::uint32_t i = 0; t && i < t->count; ++i)
            out.push_back(t->events[i].bytes[1]);
        return out;
    }
};

} // namespace

// As a float, 0.01 lies slightly below one hundredth, so 50 percent of 120 comes out just under 60
// and truncates to 59. Rounding, or computing in integers, would give 60 and accept notes one tick
// further away.
TEST(PhraseWindow, SinglePrecisionHundredthTruncated) {
    EXPECT_EQ(PhraseWindow(120, 50), 59);
    EXPECT_EQ(PhraseWindow(120, 100), 119);
    EXPECT_EQ(PhraseWindow(120, 25), 29);
    EXPECT_EQ(PhraseWindow(120, 0), 0);
    EXPECT_EQ(PhraseWindow(480, 50), 239);
    EXPECT_EQ(PhraseWindow(0, 50), 0);
}

TEST(ScorePhrase, PlayedAgainstTargets) {
    // With a target at 480, a start at 421 is 59 ticks early and matches, while 420 is 60 early
    // and fails. Ends follow the same limit: 1019 against 960 matches, 880 does not. A wrong note
    // goes to the staff with a target nearby; if neither has one, middle C divides them, 64 up and
    // 59 down. If both have one, the nearer average pitch wins: with averages 74 and 50, 60 goes
    // lower, and 62, at 12 from each, goes upper.
    struct Case {
        const char* what;
        std::vector<N> upper, lower, played;
        std::int32_t total, correct;
        std::vector<int> upperFlags, lowerFlags; // result flags of the target notes
        std::vector<int> wrongUpper, wrongLower; // pitches in the wrong-note tracks
        // Being last and having a default, it can be left out of a row; only the final row sets
        // it.
        std::int32_t to = 7680;
    } cases[] = {
        {"exact", {{0, 60, 480}}, {}, {{0, 60, 480}}, 1, 1, {1}, {}, {}, {}},
        {"same note twice",
         {{0, 60, 480}},
         {},
         {{0, 60, 480}, {0, 60, 480}},
         1,
         1,
         {1},
         {},
         {60},
         {}},
        {"early, inside the window", {{480, 60, 480}}, {}, {{421, 60, 539}}, 1, 1, {1}, {}, {}, {}},
        {"early, outside the window",
         {{480, 60, 480}},
         {},
         {{420, 60, 540}},
         1,
         0,
         {0},
         {},
         {60},
         {}},
        {"late, inside the window", {{480, 60, 480}}, {}, {{539, 60, 421}}, 1, 1, {1}, {}, {}, {}},
        {"late, outside the window",
         {{480, 60, 480}},
         {},
         {{540, 60, 420}},
         1,
         0,
         {0},
         {},
         {60},
         {}},
        {"end outside the window", {{480, 60, 480}}, {}, {{480, 60, 400}}, 1, 0, {0}, {}, {60}, {}},
        {"end inside the window", {{480, 60, 480}}, {}, {{480, 60, 539}}, 1, 1, {1}, {}, {}, {}},
        {"wrong pitch near the upper target",
         {{0, 60, 480}},
         {},
         {{0, 50, 480}},
         1,
         0,
         {0},
         {},
         {50},
         {}},
        {"wrong notes near neither, by middle C",
         {{0, 60, 480}},
         {},
         {{1920, 64, 480}, {1920, 59, 480}},
         1,
         0,
         {0},
         {},
         {64},
         {59}},
        {"near the lower target only", {}, {{0, 48, 480}}, {{0, 72, 480}}, 1, 0, {}, {0}, {}, {72}},
        {"extra and missing notes",
         {{0, 60, 480}, {480, 62, 480}, {960, 64, 480}},
         {},
         {{0, 60, 480}, {240, 61, 240}, {960, 64, 480}},
         3,
         2,
         {1, 0, 1},
         {},
         {61},
         {}},
        {"chord",
         {{0, 60, 480}, {0, 64, 480}, {0, 67, 480}},
         {},
         {{3, 67, 470}, {0, 60, 480}, {10, 64, 475}},
         3,
         3,
         {1, 1, 1},
         {},
         {},
         {}},
        {"two staves",
         {{0, 72, 960}},
         {{0, 48, 960}, {960, 43, 960}},
         {{0, 48, 960}, {5, 72, 950}, {960, 43, 960}},
         3,
         3,
         {1},
         {1, 1},
         {},
         {}},
        {"both near: nearer average decides",
         {{0, 72, 480}, {0, 76, 480}},
         {{0, 48, 480}, {0, 52, 480}},
         {{0, 60, 480}, {0, 62, 480}},
         4,
         0,
         {0, 0},
         {0, 0},
         {62},
         {60}},
        {"both near, later chords after them",
         {{0, 72, 480}, {0, 76, 480}, {960, 74, 480}},
         {{0, 48, 480}, {0, 52, 480}, {960, 50, 480}},
         {{0, 60, 480}},
         6,
         0,
         {0, 0, 0},
         {0, 0, 0},
         {},
         {60}},
        {"both near: overlapping ranges go upper",
         {{0, 48, 480}, {0, 76, 480}},
         {{0, 48, 480}, {0, 52, 480}},
         {{0, 50, 480}},
         4,
         0,
         {0, 0},
         {0, 0},
         {50},
         {}},
        {"same pitch in both staves: the first target first",
         {{0, 60, 480}},
         {{0, 60, 480}},
         {{0, 60, 480}, {0, 60, 480}},
         2,
         2,
         {1},
         {1},
         {},
         {}},
        {"tied across the bar line",
         {{1440, 67, 960}},
         {},
         {{1445, 67, 955}},
         1,
         1,
         {1},
         {},
         {},
         {}},
        {"after the to tick",
         {{0, 60, 480}, {1920, 62, 480}},
         {},
         {{0, 60, 480}, {1920, 62, 480}},
         1,
         1,
         {1, 0},
         {},
         {62},
         {},
         1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each row keeps flags and wrong-note copies of one case out of the
        // next.
        Phrase ph;
        ph.Add(kUpper, c.upper);
        ph.Add(kLower, c.lower);
        ph.Add(PlayedTrack, c.played);
        // Starting at -1 exposes a call that returns 1 without writing the counts, which zeros
        // would hide in rows expecting 0.
        std::int32_t total = -1, correct = -1;
        // The call succeeds even if no note is correct; 1 means that scoring ran, not that the
        // phrase was played well.
        ASSERT_EQ(ph.Score(&total, &correct, 0, c.to), 1);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(correct, c.correct);
        // Flags show which target was matched, which the count alone cannot: in the row with a
        // missing note, 2 of 3 must be the first and last. A target is used up by its match, so
        // playing the same note twice sends the second one to the wrong notes.
        EXPECT_EQ(ph.Flags(kUpper), c.upperFlags);
        EXPECT_EQ(ph.Flags(kLower), c.lowerFlags);
        // In the row with overlapping ranges, pitch 50 equals the lower average exactly, yet it is
        // expected on the upper staff because the overlap rules out comparing averages.
        EXPECT_EQ(ph.Pitches(WrongNotesUpperTrack), c.wrongUpper);
        EXPECT_EQ(ph.Pitches(WrongNotesLowerTrack), c.wrongLower);
        for (int f : ph.Flags(WrongNotesUpperTrack))
            EXPECT_EQ(f, kEventWrongCopy);
        for (int f : ph.Flags(WrongNotesLowerTrack))
            EXPECT_EQ(f, kEventWrongCopy);
    }
}

// The range includes its start and excludes its end. From 1920 to 3840 the targets at 1920 and
// 1925 and the lower one at 1920 count, giving 3; those at 0, 3840 and 3850 do not.
TEST(ScorePhrase, TotalCountsOnlyChordsInsideTheSection) {
    Phrase ph;
    ph.Add(kUpper, {{0, 60, 480}, {1920, 62, 480}, {1925, 64, 475}, {3840, 65, 480}});
    ph.Add(kLower, {{1920, 48, 960}, {3850, 50, 480}});
    ph.Add(PlayedTrack, {{1920, 62, 480}});
    std::int32_t total = 0, correct = 0;
    ASSERT_EQ(ph.Score(&total, &correct, 1920, 3840), 1);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(correct, 1);
    ASSERT_EQ(ph.Score(&total, &correct, 1920, 1920), 1); // an empty range counts nothing
    EXPECT_EQ(total, 0);
}

// A failed call must not leave the counts of the previous attempt for the caller to judge.
TEST(ScorePhrase, FailureResetsTheCounts) {
    Phrase ph;
    ph.Add(kUpper, {{0, 60, 480}});
    std::int32_t total = 7, correct = 7;
    EXPECT_EQ(ph.Score(&total, &correct), 0); // empty played track: total still given
    EXPECT_EQ(total, 1);
    EXPECT_EQ(correct, 0);

    ph.Add(PlayedTrack, {{0, 60, 480}});
    ASSERT_EQ(ph.Score(&total, &correct), 1);
    EXPECT_EQ(correct, 1);
    // Removing the track differs from leaving it empty: an empty lower target was accepted by the
    // call above, a missing one makes scoring fail with both counts at zero.
    ph.lesson.RemoveTrack(kLower);
    EXPECT_EQ(ph.Score(&total, &correct), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(correct, 0);

    total = correct = 5;
    // The lower target is gone by now, so the upper one is passed for both; the wrong notes of the
    // upper staff are directed into the played track itself.
    EXPECT_EQ(ScorePhrase(ph.list(), PlayedTrack, kUpper, kUpper, PlayedTrack, WrongNotesLowerTrack,
                          Grid120(), 50, 50, &total, &correct, 0, 7680),
              0); // copies into the walked track would never end
    EXPECT_EQ(total, 0);
    EXPECT_EQ(correct, 0);
}

TEST(ScorePhrase, OtherEventsOfThePlayedTrackAreNotScored) {
    Phrase ph;
    ph.Add(kUpper, {{0, 60, 480}});
    // One control event goes in before the note and one after it, so skipping must work on both
    // sides of a scored note.
    ph.lesson.Control(PlayedTrack, 0);
    ph.Add(PlayedTrack, {{0, 60, 480}});
    ph.lesson.Control(PlayedTrack, 100);
    std::int32_t total = 0, correct = 0;
    ASSERT_EQ(ph.Score(&total, &correct), 1);
    EXPECT_EQ(correct, 1);
    EXPECT_TRUE(ph.Pitches(WrongNotesUpperTrack).empty());
    EXPECT_TRUE(ph.Pitches(WrongNotesLowerTrack).empty());
}

TEST(PhraseClearResults, ClearsFlagsAndEmptiesResultTracks) {
    Phrase ph;
    ph.Add(kUpper, {{0, 60, 480}, {480, 62, 480}});
    ph.Add(kLower, {{0, 48, 960}});
    // Pitch 61 misses the target 62, so there is a wrong-note copy to clear as well as set flags.
    ph.Add(PlayedTrack, {{0, 60, 480}, {480, 61, 480}, {0, 48, 960}});
    std::int32_t total = 0, correct = 0;
    ASSERT_EQ(ph.Score(&total, &correct), 1);
    ASSERT_EQ(ph.Flags(kUpper), (std::vector<int>{1, 0}));

    EXPECT_EQ(PhraseClearResults(ph.list(), PlayedTrack, kUpper, kLower, WrongNotesUpperTrack,
                                 WrongNotesLowerTrack),
              1);
    // The target notes themselves must survive: the vectors keep their lengths and only the flags
    // return to 0.
    EXPECT_EQ(ph.Flags(kUpper), (std::vector<int>{0, 0}));
    EXPECT_EQ(ph.Flags(kLower), (std::vector<int>{0}));
    // The tracks are emptied but stay in the list as note tracks, so another attempt can be
    // recorded and scored without creating them again.
    for (std::uint32_t t : {PlayedTrack, WrongNotesUpperTrack, WrongNotesLowerTrack}) {
        TrackHeader* track = TrackListFind(ph.list(), t);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->count, 0u);
        EXPECT_EQ(track->kind, TrackKind::Notes);
    }
}

TEST(TiedChordIntoMeasure, PartAfterTheBarLine) {
    // Measures count from zero, so measure 4 starts at tick 7680. A chord from 7200 lasting 960
    // ends at 8160 and reaches 480 ticks into it. The value must be constexpr, or
    // brace-initialising the unsigned tick from it would be a narrowing error.
    constexpr std::int32_t kBar4 = 4 * 1920;
    struct Case {
        const char* what;
        std::vector<N> notes;
        int wantCount;
        std::int32_t wantLength;
    } cases[] = {
        {"held from the last beat", {{kBar4 - 480, 60, 960}, {kBar4 - 480, 64, 960}}, 2, 480},
        {"ending exactly on the bar line", {{kBar4 - 480, 60, 480}}, 0, 0},
        {"held over two bar lines", {{kBar4 - 1920 - 480, 55, 2880}}, 1, 480},
        {"no note before the measure", {{kBar4, 60, 480}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Phrase ph;
        ph.Add(kUpper, c.notes);
        CChordItem chord;
        // The chord starts with an unrelated note so that the rows expecting 0 prove the call
        // empties it, rather than merely adding nothing.
        chord.AddNote(ChordNote{99, 1, 0, 0, 0});
        EXPECT_EQ(TiedChordIntoMeasure(ph.list(), kUpper, 4, 2, Grid120(), &chord), c.wantCount);
        EXPECT_EQ(chord.Count(), c.wantCount);
        EXPECT_EQ(chord.m_start, 0);
        EXPECT_EQ(chord.m_length, c.wantLength);
        // Each note's onset counts from measure 4: it ends where the chord does.
        for (int i = 0; i < chord.Count(); ++i)
            EXPECT_EQ(chord.m_notes[i].onset + chord.m_notes[i].duration, c.wantLength) << i;
    }
}
