#include "lesson/Quantise.h"

#include "LessonListFixture.h"
#include "lesson/MetreMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lesson_test::LessonList;

namespace {

constexpr std::uint32_t kTrack = 1;

// Grid for a resolution of `a` ticks with the given grids (besides grid 0) enabled.
TupletGrid Grid(std::int32_t a, std::initializer_list<int> enabled = {2}) {
    TupletGrid g;
    TupletGridSetSteps(g, a);
    for (int i = 1; i < kTupletGridCount; ++i)
        g.enabled[i] = 0;
    for (int i : enabled)
        g.enabled[i] = 1;
    return g;
}

// A 4/4 lesson at 480 ticks per quarter with one note track.
struct FourFour {
    LessonList lesson{480};
    FourFour() {
        lesson.Metre(0, 4, 2);
        EXPECT_EQ(BuildMetreMap(lesson.list()), 1);
        lesson.Track(kTrack);
    }
    TrackList* list() { return lesson.list(); }
    TrackHeader* track() { return lesson.Track(kTrack); }
    void Note(std::uint32_t tick, int pitch, std::uint16_t duration) {
        lesson.Note(kTrack, tick, pitch, duration);
    }
    void Text(std::uint32_t number, std::uint32_t tick, const char* text) {
        TrackEvent e{};
        EventSetTime(&e, tick);
        e.kind = EventKind::Text;
        e.text = TrackTextCopy(text);
        ASSERT_EQ(TrackInsertEvent(lesson.Track(number, TrackKind::Fingering), &e), 1);
    }
};

std::vector<int> Pitches(const CChordItem& c) {
    std::vector<int> p;
    for (int i = 0; i < c.Count(); ++i)
        p.push_back(c.m_notes[i].pitch);
    return p;
}

struct Item {
    std::int32_t start;
    std::int32_t length;
    std::vector<int> pitches;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const CScoreItemList& list) {
    std::vector<Item> out;
    for (ScorePosition pos = list.GetHeadPosition(); pos;) {
        auto* c = static_cast<CChordItem*>(list.GetNext(pos));
        out.push_back({c->m_start, c->m_length, Pitches(*c)});
    }
    return out;
}

} // namespace

TEST(QuantiseNote, SnapsToTheNearestGridPoint) {
    struct Case {
        const char* what;
        TupletGrid grid;
        std::int32_t start, duration;
        std::int32_t wantStart, wantEnd, wantGrid;
    } cases[] = {
        {"straight, off by 10", Grid(120), 130, 240, 120, 360, 0},
        {"on the triplet grid", Grid(120), 160, 160, 160, 320, 2},
        {"equal errors keep the earlier grid", Grid(120), 140, 240, 120, 360, 0},
        {"exactly half rounds down; triplet wins", Grid(120), 180, 240, 160, 360, 2},
        {"shorter than a step", Grid(120), 130, 100, 120, 240, 0},
        {"shorter than a step, late in it", Grid(120), 235, 10, 120, 240, 0},
        {"swung eighth without triplets", Grid(240, {}), 320, 320, 240, 720, 0},
        {"swung eighth with triplets", Grid(240), 320, 320, 320, 640, 2},
        {"quintuplet", Grid(120, {3}), 192, 192, 192, 384, 3},
        {"quintuplet grid off", Grid(120), 192, 192, 160, 360, 2},
        {"septuplet", Grid(120, {4}), 274, 137, 274, 411, 4},
        {"sixteenths, triplet onset", Grid(60), 85, 80, 80, 160, 2},
        {"thirty-seconds at 480 per quarter", Grid(60, {}), 89, 60, 60, 120, 0},
        {"triplet start, plain end", Grid(120), 160, 320, 160, 480, 2},
        {"exactly one step long is rounded, not cut to one step", Grid(120), 190, 120, 160, 320, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t qs = -1, qe = -1;
        GridPosition pos;
        EXPECT_EQ(QuantiseNote(c.start, c.duration, c.grid, &pos, &qs, &qe), c.wantGrid);
        EXPECT_EQ(qs, c.wantStart);
        EXPECT_EQ(qe, c.wantEnd);
        EXPECT_EQ(pos.start[GridPosition::kGridChosen], c.wantGrid);
    }
}

TEST(QuantiseNote, GridPositionHoldsQuotientsOfEnabledGridsOnly) {
    GridPosition pos;
    std::fill(std::begin(pos.start), std::end(pos.start), -7);
    std::fill(std::begin(pos.end), std::end(pos.end), -7);
    QuantiseNote(130, 240, Grid(120), &pos, nullptr, nullptr);
    EXPECT_EQ(pos.start[0], 1);
    EXPECT_EQ(pos.start[1], 10);
    EXPECT_EQ(pos.start[4], 0);
    EXPECT_EQ(pos.start[5], 130);
    EXPECT_EQ(pos.start[2], -7); // grid 1 is off and keeps what it held
    EXPECT_EQ(pos.start[6], -7);
    EXPECT_EQ(pos.end[0], 3); // end 370
    EXPECT_EQ(pos.end[1], 10);
    EXPECT_EQ(pos.end[4], 2);
    EXPECT_EQ(pos.end[5], 50);
    EXPECT_EQ(pos.end[GridPosition::kGridChosen], 0);
}

// A lesson with fewer than 8 ticks per quarter gives steps of 0 at the finest resolution.
TEST(QuantiseNote, ZeroStepsDisableTheirGrids) {
    TupletGrid zero = Grid(0, {1, 2, 3, 4});
    std::int32_t qs = -1, qe = -1;
    GridPosition pos;
    EXPECT_EQ(QuantiseNote(130, 240, zero, &pos, &qs, &qe), 0);
    EXPECT_EQ(qs, 130);
    EXPECT_EQ(qe, 370);

    TupletGrid partly = Grid(120);
    partly.step[2] = 0;
    EXPECT_EQ(QuantiseNote(160, 160, partly, &pos, &qs, &qe), 0);
    EXPECT_EQ(qs, 120);
}

TEST(ReadQuantisedChord, GroupsEqualStartsAndEndsUpToSix) {
    FourFour f;
    for (int p : {64, 60, 67, 60}) // the second 60 is passed over
        f.Note(0, p, 480);
    f.Note(5, 72, 960);           // same start, twice as long: the next chord
    for (int p = 50; p < 57; ++p) // seven notes that quantise alike: six, then one
        f.Note(960 + static_cast<std::uint32_t>(p % 3), p, 470);
    f.lesson.Control(kTrack, 2000); // other events are stepped over
    f.Note(2010, 40, 100);

    TupletGrid g = Grid(120);
    TrackSeek(f.track(), 0, nullptr);
    CChordItem chord;
    std::int32_t qs = -1;
    int advanced = -1;
    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 0, &chord, &qs, &advanced), 3);
    EXPECT_EQ(Pitches(chord), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(qs, 0);
    EXPECT_EQ(chord.m_length, 480);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(chord.m_notes[0].source, 1u); // equal times keep their insertion order

    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 0, &chord, &qs, &advanced), 1);
    EXPECT_EQ(Pitches(chord), (std::vector<int>{72}));
    EXPECT_EQ(chord.m_length, 960);
    EXPECT_EQ(chord.m_notes[0].onset, 5);

    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 480, &chord, &qs, &advanced), 6);
    EXPECT_EQ(Pitches(chord), (std::vector<int>{50, 51, 52, 53, 54, 55}));
    EXPECT_EQ(qs, 960);
    EXPECT_EQ(chord.m_notes[0].onset, 962 - 480);    // relative to the base
    EXPECT_EQ(chord.GetGridPositions().start[0], 4); // (960 - 480) / 120
    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 0, &chord, &qs, &advanced), 1);
    EXPECT_EQ(Pitches(chord), (std::vector<int>{56}));

    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 0, &chord, &qs, &advanced), 1);
    EXPECT_EQ(qs, 1920);
    EXPECT_EQ(chord.m_length, 120);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ReadQuantisedChord(f.list(), kTrack, g, 0, &chord, &qs, &advanced), 0);
    EXPECT_EQ(advanced, 0);
    EXPECT_EQ(chord.Count(), 0);
    EXPECT_EQ(ReadQuantisedChord(f.list(), 99, g, 0, &chord, &qs, &advanced), 0);
}

// A release near a triplet point ends on it only where the note started on the triplet grid or
// the next onset lies on it; phrase scoring's pitch sets keep the plain nearest point.
TEST(ReadQuantisedChord, EndsSnapToATupletGridOnlyWhereTheMusicIsOnIt) {
    struct Case {
        const char* what;
        std::uint32_t nextOnset;
        int length, setLength;
    };
    const Case cases[] = {
        {"straight: the next onset is on the beat", 960, 600, 640},
        {"the next onset is a triplet point", 640, 640, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FourFour f;
        f.Note(0, 60, 640); // 600 is 40 away on the 120 grid, 640 on the 160 grid exactly
        f.Note(c.nextOnset, 62, 320);
        CChordItem chord;
        TrackSeek(f.track(), 0, nullptr);
        ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, Grid(120), 0, &chord, nullptr, nullptr), 1);
        EXPECT_EQ(chord.m_length, c.length);
        CPitchSet set;
        TrackSeek(f.track(), 0, nullptr);
        ASSERT_EQ(ReadQuantisedPitchSet(f.list(), kTrack, Grid(120), &set, nullptr, nullptr), 1);
        EXPECT_EQ(set.m_quantisedLength, c.setLength);
    }
    // Released a little early before a triplet onset (600 on the plain grid, 40 short of the
    // triplet point 640 where the next note starts): it lasts to that onset, a triplet eighth.
    for (std::uint16_t duration : {100, 125}) {
        SCOPED_TRACE(duration);
        FourFour f;
        f.Note(480, 60, duration);
        f.Note(640, 62, 160);
        CChordItem chord;
        TrackSeek(f.track(), 0, nullptr);
        ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, Grid(120), 0, &chord, nullptr, nullptr), 1);
        EXPECT_EQ(chord.m_length, 160);
        EXPECT_EQ(chord.GetGridPositions().end[GridPosition::kGridChosen], 2);
    }
    // A staccato triplet note, shorter than a plain step, starts at its nearest (triplet) point
    // rather than the plain one below, and lasts a triplet step.
    {
        FourFour f;
        f.Note(633, 62, 104);
        f.Note(798, 64, 160);
        CChordItem chord;
        std::int32_t qs = 0;
        TrackSeek(f.track(), 0, nullptr);
        ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, Grid(120), 0, &chord, &qs, nullptr), 1);
        EXPECT_EQ(qs, 640);
        EXPECT_EQ(chord.m_length, 160);
    }
    // A note that starts on the triplet grid may end on it.
    FourFour f;
    f.Note(160, 60, 480);
    f.Note(1440, 62, 320);
    CChordItem chord;
    TrackSeek(f.track(), 0, nullptr);
    ASSERT_EQ(ReadQuantisedChord(f.list(), kTrack, Grid(120), 0, &chord, nullptr, nullptr), 1);
    EXPECT_EQ(chord.m_length, 480);
}

TEST(ReadQuantisedPitchSet, AbsoluteTimesWithOwnDurations) {
    FourFour f;
    f.Note(1910, 62, 470);
    f.Note(1925, 55, 480);
    TrackSeek(f.track(), 0, nullptr);
    CPitchSet set;
    std::int32_t qs = -1;
    int advanced = -1;
    ASSERT_EQ(ReadQuantisedPitchSet(f.list(), kTrack, Grid(120), &set, &qs, &advanced), 2);
    EXPECT_EQ(qs, 1920);
    EXPECT_EQ(set.m_quantisedLength, 480);
    EXPECT_EQ(set.m_entries[0].pitch, 55u);
    EXPECT_EQ(set.m_entries[0].duration, 480);
    EXPECT_EQ(set.m_entries[0].source, 1u);
    EXPECT_EQ(set.m_entries[1].duration, 470);
}

TEST(GroupChordLoose, StartAndEndWindows) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> notes; // tick, duration
        int roundUp, roundDown;
        int wantCount;
        std::int32_t wantStart, wantLength;
        std::int32_t startWindow = 120, endStep = 120;
    } cases[] = {
        {"notes 50 apart group", {{0, 480}, {50, 480}}, 1, 1, 2, 0, 480},
        {"60 apart is half the window", {{0, 480}, {60, 480}}, 1, 1, 1, 0, 480},
        {"first note at 70 rounds up", {{70, 480}}, 1, 1, 1, 120, 480},
        {"end rounds down", {{0, 500}}, 1, 1, 1, 0, 480},
        {"end rounds up", {{0, 430}}, 1, 1, 1, 0, 480},
        {"end kept without round-down", {{0, 500}}, 1, 0, 1, 0, 500},
        {"end kept without round-up", {{0, 430}}, 0, 1, 1, 0, 430},
        {"short note lasts one end step", {{0, 10}}, 1, 1, 1, 0, 120},
        {"lengths differing by half a step split", {{0, 480}, {10, 540}}, 0, 0, 1, 0, 480},
        {"lengths within half a step group", {{0, 480}, {10, 520}}, 0, 0, 2, 0, 480},
        // Start window and end step apart, so that neither stands in for the other.
        {"the start window alone decides joining", {{0, 480}, {60, 480}}, 1, 1, 1, 0, 480, 120, 60},
        {"within the start window though beyond the end step",
         {{0, 480}, {50, 480}},
         1,
         1,
         2,
         0,
         480,
         120,
         60},
        {"a start at exactly half the window rounds up", {{60, 480}}, 1, 1, 1, 120, 480, 120, 60},
        {"an end at exactly half a step rounds up", {{0, 510}}, 1, 1, 1, 0, 540, 120, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FourFour f;
        int pitch = 60;
        for (auto [tick, duration] : c.notes)
            f.Note(tick, pitch++, duration);
        TrackSeek(f.track(), 0, nullptr);
        CChordItem chord;
        std::int32_t qs = -1;
        int advanced = -1;
        EXPECT_EQ(GroupChordLoose(f.list(), kTrack, c.startWindow, c.endStep, c.roundUp,
                                  c.roundDown, &chord, &qs, &advanced),
                  c.wantCount);
        EXPECT_EQ(qs, c.wantStart);
        EXPECT_EQ(chord.m_length, c.wantLength);
        EXPECT_EQ(chord.m_notes[0].source, 0u);
    }
}

TEST(GroupChordLoose, WindowsOfZeroCountAsOne) {
    FourFour f;
    f.Note(7, 60, 480);
    f.Note(7, 64, 480);
    TrackSeek(f.track(), 0, nullptr);
    CChordItem chord;
    std::int32_t qs = -1;
    int advanced = 0;
    EXPECT_EQ(GroupChordLoose(f.list(), kTrack, 0, 0, 1, 1, &chord, &qs, &advanced), 1);
    EXPECT_EQ(qs, 7);
    EXPECT_EQ(chord.m_length, 480);
}

TEST(CollectChords, OneItemPerNoteOfTheMeasure) {
    FourFour f;
    f.Note(1800, 50, 240); // measure 0
    f.Note(1920, 60, 480); // measure 1
    f.Note(2000, 61, 0);   // dropped
    f.Note(2400, 62, 100);
    f.Note(3840, 63, 480); // measure 2 ends the list
    CScoreItemList items;
    int advanced = -1;
    EXPECT_EQ(CollectChords(f.list(), kTrack, 1, Grid(120), &items, &advanced), 2);
    EXPECT_EQ(Items(items), (std::vector<Item>{{0, 480, {60}}, {480, 100, {62}}}));
    EXPECT_EQ(items.m_measureStart, 1920);
    EXPECT_EQ(items.m_measureLength, 1920);
    EXPECT_EQ(items.m_measureNumber, 1);
    EXPECT_EQ(advanced, 1);
    items.DeleteAll();

    EXPECT_EQ(CollectChords(f.list(), kTrack, 5, Grid(120), &items, &advanced), 0);
    EXPECT_EQ(items.GetCount(), 0u);
    EXPECT_EQ(CollectChords(f.list(), 42, 1, Grid(120), &items, &advanced), 0);
}

TEST(CollectChords, KeepsAtMost128Items) {
    FourFour f;
    for (std::uint32_t i = 0; i < 200; ++i)
        f.Note(i * 9, 60 + static_cast<int>(i % 12), 9);
    CScoreItemList items;
    EXPECT_EQ(CollectChords(f.list(), kTrack, 0, Grid(120), &items, nullptr), 128);
    EXPECT_EQ(items.GetCount(), 128u);
    items.DeleteAll();
}

TEST(CollectQuantisedChords, ChordsOfOneToSixNotesAndMore) {
    FourFour f;
    f.Note(0, 60, 480); // one note
    for (int i = 0; i < 6; ++i)
        f.Note(480 + static_cast<std::uint32_t>(i), 48 + 2 * i, 480); // six
    for (int i = 0; i < 8; ++i)
        f.Note(960, 70 + i, 960); // eight: six and two
    CScoreItemList items;
    EXPECT_EQ(CollectQuantisedChords(f.list(), kTrack, 0, Grid(120), &items, nullptr), 4);
    EXPECT_EQ(Items(items), (std::vector<Item>{{0, 480, {60}},
                                               {480, 480, {48, 50, 52, 54, 56, 58}},
                                               {960, 960, {70, 71, 72, 73, 74, 75}},
                                               {960, 960, {76, 77}}}));
    items.DeleteAll();
}

// A note just before the bar line that quantises onto the next measure's start is shown in that
// measure, once; a late note that quantises back stays where it is.
TEST(CollectQuantisedChords, NoteQuantisedOntoTheBarLineBelongsToTheNextMeasure) {
    FourFour f;
    f.Note(1850, 50, 480); // quantises to 1800: measure 0
    f.Note(1910, 62, 470); // quantises to 1920: measure 1
    f.Note(1925, 55, 475); // the same chord, played a little late
    f.Note(2400, 64, 480);
    TupletGrid g = Grid(120);

    CScoreItemList m0, m1;
    EXPECT_EQ(CollectQuantisedChords(f.list(), kTrack, 0, g, &m0, nullptr), 1);
    EXPECT_EQ(Items(m0), (std::vector<Item>{{1800, 480, {50}}}));
    EXPECT_EQ(CollectQuantisedChords(f.list(), kTrack, 1, g, &m1, nullptr), 2);
    EXPECT_EQ(Items(m1), (std::vector<Item>{{0, 480, {55, 62}}, {480, 480, {64}}}));
    auto* first = static_cast<CChordItem*>(m1.GetAt(0));
    EXPECT_EQ(first->m_notes[1].onset, -10); // the early note keeps its own onset
    EXPECT_EQ(first->GetGridPositions().start[0], 0);
    m0.DeleteAll();
    m1.DeleteAll();
}

// Truncated tuplet steps can put a grid point one tick before the bar line (7 x 137 = 959 in 2/4
// at 120 ticks): a measure leaves such a chord to the next one, which must then show it, on its
// bar line and ending where it was quantised to end.
TEST(CollectQuantisedChords, ChordOneTickBeforeTheBarLineIsShownInTheNextMeasure) {
    LessonList lesson{480};
    lesson.Metre(0, 2, 2);
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    lesson.Note(kTrack, 958, 60, 480); // quantises to 959 .. 1440
    lesson.Note(kTrack, 1440, 62, 480);
    const TupletGrid g = Grid(120, {4});

    CScoreItemList m0, m1;
    EXPECT_EQ(CollectQuantisedChords(lesson.list(), kTrack, 0, g, &m0, nullptr), 0);
    EXPECT_EQ(CollectQuantisedChords(lesson.list(), kTrack, 1, g, &m1, nullptr), 2);
    EXPECT_EQ(Items(m1), (std::vector<Item>{{0, 480, {60}}, {480, 480, {62}}}));
    m0.DeleteAll();
    m1.DeleteAll();
}

TEST(AttachFingerings, TextNearTheChordStart) {
    FourFour f;
    constexpr std::uint32_t kFingers = 5;
    f.Text(kFingers, 535, "3");
    f.Text(kFingers, 1200, "too far");
    f.Text(kFingers, 1500, "1-2");
    f.lesson.Control(kFingers, 1700); // not a text
    CScoreItemList items;
    items.m_measureStart = 0;
    for (std::int32_t start : {533, 1000, 1500, 1690}) {
        items.AddChordItem()->m_start = start;
    }
    EXPECT_EQ(AttachFingerings(f.list(), kFingers, 0, Grid(120), &items), 2);
    std::vector<std::string> got;
    for (ScorePosition pos = items.GetHeadPosition(); pos;) {
        const char* text = items.GetNext(pos)->GetFingering();
        got.push_back(text ? text : "-");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"3", "-", "1-2", "-"}));

    // A text exactly one step after the chord is too far; one tick less is near enough.
    FourFour g;
    g.Text(kFingers, 720, "4");
    for (const auto& [start, attached] : {std::pair{600, 0}, std::pair{601, 1}}) {
        SCOPED_TRACE(start);
        CScoreItemList one;
        one.m_measureStart = 0;
        one.AddChordItem()->m_start = start;
        EXPECT_EQ(AttachFingerings(g.list(), kFingers, 0, Grid(120), &one), attached);
        one.DeleteAll();
    }

    EXPECT_EQ(AttachFingerings(f.list(), 77, 0, Grid(120), &items), 0);
    EXPECT_EQ(AttachFingerings(f.list(), kFingers, 0, Grid(0), &items), 1); // step 0 counts as 1
    items.DeleteAll();
}
