// Score resolution, tuplet grid, tempo factor, score options and the chord questions of the
// score engine and the note view.

#include "DocFakes.h"

#include "lesson/ScoreItem.h"

using namespace doc_test;

namespace {

// The views include the timer pane, which is not a score view, to show that it gets no score
// settings. Each test opens its own lesson, since resolution, metres and markers differ between
// them.
class DocScore : public DocFixture {
protected:
    void SetUp() override { views.views = {&noteView, &phraseView, &timerPane}; }
};

TEST_F(DocScore, ResolutionAndItsGrid) {
    CMavDoc* doc = Open(TwoHands(2));
    ASSERT_NE(doc, nullptr);
    // The index halves the quarter that many times: with 480 ticks, index 2 gives 120 and index 0
    // gives 480.
    ASSERT_EQ(doc->SetScoreResolution(2, 0), 1);
    EXPECT_EQ(doc->ResolutionTicks(), 120);
    const TupletGrid& g = doc->GetTupletGrid();
    // Steps are whole ticks with the fraction cut off: a triplet step is 480 / 3 = 160, a
    // quintuplet step 960 / 5 = 192 and a septuplet step 960 / 7 = 137.
    EXPECT_EQ(std::vector<int>(g.step, g.step + 5), (std::vector<int>{120, 160, 160, 192, 137}));
    EXPECT_EQ(std::vector<int>(g.tupletNumber, g.tupletNumber + 5),
              (std::vector<int>{2, 6, 3, 5, 7}));
    // Every score view has them, whatever the mode; the timer pane does not.
    EXPECT_EQ(noteView.resolution, 120);
    EXPECT_EQ(phraseView.grid.step[4], 137);
    EXPECT_EQ(timerPane.resolution, -1);

    // A grid the user switched on stays on through a change of resolution; grid 0 always is.
    doc->ToggleTuplet(3);
    ASSERT_EQ(doc->IsTupletEnabled(3), 1);
    ASSERT_EQ(doc->SetScoreResolution(0, 1), 1);
    EXPECT_EQ(doc->IsTupletEnabled(3), 1);
    EXPECT_EQ(doc->IsTupletEnabled(0), 1);
    EXPECT_EQ(doc->ResolutionTicks(), 480);
    EXPECT_EQ(doc->GetLessonState().userResolution, 0);
    EXPECT_EQ(frame.resolution, 0);
    // An index outside the range returns 0 and changes nothing, neither in the document nor on the
    // frame.
    for (int refused : {4, -1}) {
        EXPECT_EQ(doc->SetScoreResolution(refused, 1), 0);
        EXPECT_EQ(doc->ResolutionIndex(), 0);
        EXPECT_EQ(doc->ResolutionTicks(), 480);
        EXPECT_EQ(frame.resolution, 0);
    }
}

TEST_F(DocScore, TempoFactorIsKeptInRange) {
    CMavDoc* doc = Open(TwoHands(2));
    ASSERT_NE(doc, nullptr);
    // The factor is cut to 16 unsigned bits before it is limited to 10 to 400. So -1 becomes 65535
    // and ends at 400, while 65546 becomes 10 and is already in range.
    const std::vector<std::pair<int, int>> cases = {{5, 10},    {10, 10},  {80, 80},   {400, 400},
                                                    {450, 400}, {-1, 400}, {65546, 10}};
    for (auto [given, applied] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(doc->SetTempoFactor(given), applied);
        EXPECT_EQ(seq.factor, applied);
        EXPECT_EQ(frame.factor, applied);
        // The frame shows the resulting tempo and not the song's own: at a factor of 80 the 120
        // beats become 96.
        EXPECT_FLOAT_EQ(frame.tempo, 120.0f * static_cast<float>(applied) * 0.01f);
    }
}

TEST_F(DocScore, ScoreOptionsAreSavedWhenOneChanged) {
    CMavDoc* doc = Open(TwoHands(2));
    ASSERT_NE(doc, nullptr);
    CLessonState& s = doc->GetLessonState();
    s.mode = GAMEMODE_PHRASE;
    const char* const keys[] = {"WrongNoteHeads",    "WrongNoteRolls",     "SoftenSyncopation",
                                "CompMultbeatRests", "ShowMeasureMarkers", "EnableExceptionBeaming",
                                "FlatBeams",         "SmoothBeamLines",    "ShowFingering"};

    // OK without a change and Cancel write nothing and send nothing.
    doc->OnScoreOptions();
    EXPECT_EQ(scoreOptions.shown.ShowFingering, 1);
    EXPECT_EQ(scoreOptions.shown.EnableExceptionBeaming, 1);
    // The dialog edits a copy of the options, so a change followed by Cancel must not reach the
    // lesson state.
    scoreOptions.ok = false;
    scoreOptions.edit = [](ScoreOptions& o) { o.FlatBeams = 1; };
    doc->OnScoreOptions();
    EXPECT_EQ(s.FlatBeams, 0);
    for (const char* key : keys)
        EXPECT_EQ(Ini("Score", key), "<none>") << key;
    EXPECT_TRUE(phraseView.hints.empty());

    scoreOptions.ok = true;
    scoreOptions.edit = [](ScoreOptions& o) { o.ShowFingering = 0; };
    doc->OnScoreOptions();
    EXPECT_EQ(s.ShowFingering, 0);
    // All nine options are written when one has changed, in the order of the keys above. FlatBeams
    // is still 0, so the cancelled edit was not carried over.
    const char* const values[] = {"0", "1", "1", "1", "1", "1", "0", "1", "0"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Ini("Score", keys[i]), values[i]) << keys[i];
    EXPECT_EQ(phraseView.Hints(), std::vector<std::int32_t>{HINT_PHRASE_SETTINGS});

    // Every lesson opened later reads them.
    CMavDoc* later = Open(TwoHands(2), "later.mav");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetLessonState().ShowFingering, 0);
}

TEST_F(DocScore, MetreOfAMeasure) {
    LessonSpec spec = TwoHands(2);
    // The second number of a metre is a power of two, as in a MIDI file: {6, 3} is 6/8 because 2
    // to the power 3 is 8. The change at tick 1920 is the start of measure 1, counted from 0.
    spec.metres = {{0, {4, 2}}, {1920, {6, 3}}};
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    int numerator = 0;
    int denominator = 0;
    ASSERT_EQ(doc->GetMetreAtMeasure(1, &numerator, &denominator), 1);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
    ASSERT_EQ(doc->GetMetreAtMeasure(0, &numerator, &denominator), 1);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
}

// A target is made of one chord from each hand when the two lie close enough together. At 960 and
// 1000 they are 40 ticks apart and both are kept; at 960 and 1080 they are 120 apart, so the
// earlier one is the target.
TEST_F(DocScore, NextTargetChords) {
    struct Case {
        const char* name;
        std::uint32_t upper;
        std::uint32_t lower;
        int found;
        bool upperKept;
        bool lowerKept;
    };
    // Resolution ticks 60 (240 per quarter, sixteenths): chords more than 60 apart are not one
    // target; the later one is given back.
    const std::vector<Case> cases = {
        {"close together", 960, 1000, 2, true, true},
        {"lower later", 960, 1080, 1, true, false},
        {"upper later", 1080, 960, 1, false, true},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        LessonSpec spec;
        spec.division = 240;
        // The second note of each hand at 2000 lies far from the first, so it cannot be drawn into
        // the chord under test.
        spec.tracks = {{"RH", {{c.upper, 72, 240}, {2000, 74, 240}}},
                       {"LH", {{c.lower, 48, 240}, {2000, 50, 240}}}};
        CMavDoc* doc = Open(spec, "chords" + std::to_string(n) + ".mav");
        ASSERT_NE(doc, nullptr);
        // The ticks in the table are chosen for this value, so a different default resolution
        // should end the test here.
        ASSERT_EQ(doc->ResolutionTicks(), 60);
        TrackList* list = doc->GetTrackList();
        // The search starts from the track cursors, which must stand before the first chord.
        TrackListSeek(list, 0);
        CChordItem upper;
        CChordItem lower;
        int start1 = 0;
        int start2 = 0;
        int adv1 = 0;
        int adv2 = 0;
        // The return value is the number of chords kept.
        EXPECT_EQ(doc->GetNextTargetChords(&upper, &lower, &start1, &start2, &adv1, &adv2),
                  c.found);
        EXPECT_EQ(upper.Count() > 0, c.upperKept);
        EXPECT_EQ(lower.Count() > 0, c.lowerKept);
        // The chord given back is found again by the next call.
        if (!c.lowerKept) {
            EXPECT_EQ(EventGetTime(&TrackListFind(list, 2)->events[TrackListFind(list, 2)->cursor]),
                      c.lower);
        }
        if (!c.upperKept) {
            EXPECT_EQ(EventGetTime(&TrackListFind(list, 1)->events[TrackListFind(list, 1)->cursor]),
                      c.upper);
        }
    }
}

TEST_F(DocScore, TargetChordsOutsideTheSectionAreDropped) {
    constexpr std::uint32_t kBar = 4 * 480;
    LessonSpec spec = TwoHands(8);
    spec.markers = {{0, "A"}, {4 * kBar, "B"}, {8 * kBar, "End"}};
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    CLessonState& s = doc->GetLessonState();
    // The request takes effect when UpdateSection runs. Measures count from 0, so the four
    // measures before marker B end with measure 3.
    s.sectionRequest = 0; // the first marker's section: measures 1 to 4
    doc->UpdateSection();
    ASSERT_EQ(s.lastMeasure, 3);
    TrackList* list = doc->GetTrackList();
    // The cursors are placed on the first tick after the section, where notes do exist, so finding
    // nothing is due to the section limit and not to the end of the tracks.
    TrackListSeek(list, static_cast<std::int32_t>(4 * kBar));
    CChordItem upper;
    CChordItem lower;
    int start1 = 0;
    int start2 = 0;
    // Both start at 1 so that the zeros checked below must have been written by the call.
    int adv1 = 1;
    int adv2 = 1;
    EXPECT_EQ(doc->GetNextTargetChords(&upper, &lower, &start1, &start2, &adv1, &adv2), 0);
    EXPECT_EQ(upper.Count(), 0);
    EXPECT_EQ(adv1, 0);
    EXPECT_EQ(adv2, 0);
}

TEST_F(DocScore, FingeringsJoinTheDisplayChordsOfTheirHand) {
    LessonSpec spec = TwoHands(1);
    spec.tracks.push_back({"Fingers {/FingeringRH}", {}});
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    TrackHeader* fingers = TrackListFind(doc->GetTrackList(), 3);
    ASSERT_NE(fingers, nullptr);
    // The empty braces zero the remaining fields, which puts the text at tick 0, together with the
    // first chord.
    TrackEvent text{};
    text.kind = EventKind::Text;
    text.text = TrackTextCopy("3");
    ASSERT_EQ(TrackInsertEvent(fingers, &text), 1);
    // The two output pointers may be null; the track found is also kept in the lesson state, where
    // the display chords get it from.
    ASSERT_EQ(doc->GetStageFingeringTracks(1, nullptr, nullptr), 1);
    EXPECT_EQ(doc->GetLessonState().fingeringTrackRH, 3);

    CScoreItemList items;
    int advanced = 0;
    // One measure of quarter notes gives four chords for the right hand.
    ASSERT_EQ(doc->CollectDisplayChords(1, 0, &items, &advanced), 4);
    // The list holds general score items, so the cast yields null if the first one is not a chord.
    auto* first = dynamic_cast<CChordItem*>(items.GetAt(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetFingering(), nullptr);
    EXPECT_STREQ(first->GetFingering(), "3");
    // The items have to go before the list is used again, or GetAt(0) would still return the right
    // hand's chord.
    items.DeleteAll();
    ASSERT_EQ(doc->CollectDisplayChords(2, 0, &items, &advanced), 4);
    first = dynamic_cast<CChordItem*>(items.GetAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFingering(), nullptr);
    items.DeleteAll();
}

// Negative exponents follow integer division: 2 to the power -1 is a half and becomes 0, while the
// bases 1 and -1 keep their exact result. Zero to a negative power gives 0 instead of dividing by
// zero, and 10 to the power 18 still fits in 64 signed bits.
TEST(IntPower, IntegerPowers) {
    struct Case {
        std::int64_t base;
        int exponent;
        std::int64_t power;
    };
    const std::vector<Case> cases = {
        {2, 0, 1},  {2, 3, 8},    {3, 5, 243}, {-2, 3, -8}, {2, -1, 0},
        {1, -5, 1}, {-1, -3, -1}, {0, -1, 0},  {0, 0, 1},   {10, 18, 1000000000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << "^" << c.exponent);
        EXPECT_EQ(IntPower(c.base, c.exponent), c.power);
    }
}

} // namespace
