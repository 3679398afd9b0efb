// Stages and sections: counting, stepping, section choice and its texts, resolution priority and
// tuplet directives.

#include "DocFakes.h"

#include <string>

using namespace doc_test;

namespace {

class DocStages : public DocFixture {};

// A stage of two target tracks over `measures` 4/4 measures.
void AddStage(LessonSpec& spec, const std::string& rhName, int measures, int division = 480,
              const std::string& lhName = "LH") {
    TrackSpec rh{rhName, {}};
    TrackSpec lh{lhName, {}};
    const auto q = static_cast<std::uint32_t>(division);
    for (std::uint32_t beat = 0; beat < static_cast<std::uint32_t>(measures) * 4; ++beat) {
        rh.notes.push_back({beat * q, 72, q});
        lh.notes.push_back({beat * q, 48, q});
    }
    spec.tracks.push_back(rh);
    spec.tracks.push_back(lh);
}

TEST_F(DocStages, CountsStagesFromTheDirectives) {
    struct Case {
        const char* name;
        std::vector<std::string> tracks; // names of tracks 1, 2, ...
        int stages;
        std::vector<int> starts; // first track of each stage
    };
    // Stages of two tracks each (a second track starting a stage breaks the first): 126 of them
    // fill the file's track numbers.
    std::vector<std::string> many;
    std::vector<int> manyStarts;
    for (int i = 0; i < 126; ++i) {
        many.push_back("{/NewStage} S" + std::to_string(i));
        many.push_back("L");
        if (i < 125)
            manyStarts.push_back(1 + 2 * i);
    }
    const std::vector<Case> cases = {
        {"one note track, whatever its directives", {"{/NewStage} {/Tuplet 3}"}, 1, {1}},
        {"three stages",
         {"{/NewStage} A", "B", "{/NewStage} C", "D", "{/NewStage} E"},
         3,
         {1, 3, 5}},
        {"a third plain track starts a stage", {"A", "B", "C", "D"}, 2, {1, 3}},
        {"no stage loads", {"{/Accomp} band", "B"}, 1, {1}},
        {"a later load that takes no track ends the count",
         {"{/NewStage} A", "B", "{/NewStage} C", "{/NewStage} D"},
         1,
         {1}},
        {"at most 125 stages", many, 125, manyStarts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LessonSpec spec;
        for (const std::string& name : c.tracks)
            spec.tracks.push_back({name, {{0, 60, 480}}});
        CMavDoc* doc = Open(spec);
        ASSERT_NE(doc, nullptr);
        const CLessonState& s = doc->GetLessonState();
        EXPECT_EQ(s.stageCount, c.stages);
        EXPECT_EQ(s.firstStage, 1);
        EXPECT_EQ(s.lastStage, c.stages);
        EXPECT_EQ(std::get<2>(frame.range), c.stages);
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(s.stageStart[i + 1], c.starts[i]) << "stage " << i + 1;
    }
}

TEST_F(DocStages, StepsBetweenStages) {
    LessonSpec spec;
    AddStage(spec, "{/NewStage} A", 2);
    AddStage(spec, "{/NewStage} B", 2);
    AddStage(spec, "{/NewStage} C", 2);
    views.views = {&noteView};
    CMavDoc* doc = OpenActive(spec);
    ASSERT_NE(doc, nullptr);
    CLessonState& s = doc->GetLessonState();
    ASSERT_EQ(s.stage, 1);
    EXPECT_EQ(doc->PreviousStage(), 1);

    // The stage commands change the stage but keep the user's resolution and the stage-entered
    // flag; the stage spin drops both.
    s.userResolution = 1;
    s.stageEntered = 0;
    noteView.hints.clear();
    EXPECT_EQ(doc->NextStage(), 2);
    EXPECT_EQ(s.targetTrack1, 3);
    EXPECT_EQ(s.targetTrack2, 4);
    EXPECT_EQ(s.userResolution, 1);
    EXPECT_EQ(s.stageEntered, 0);
    EXPECT_EQ(noteView.Hints().back(), HINT_STAGE_CHANGED);
    EXPECT_EQ(doc->NextStage(), 3);
    EXPECT_EQ(doc->NextStage(), 3);

    doc->GoToStage(1, HINT_STAGE_CHANGED);
    EXPECT_EQ(s.stage, 1);
    EXPECT_EQ(s.userResolution, kResolutionNone);
    EXPECT_EQ(s.stageEntered, 1);
    // A stage outside the range is kept within it.
    doc->GoToStage(9, HINT_STAGE_CHANGED);
    EXPECT_EQ(s.stage, 3);
}

TEST_F(DocStages, DescribesTheSection) {
    struct Case {
        const char* name;
        int mode;
        int length;
        std::vector<std::pair<std::uint32_t, std::string>> markers;
        std::vector<int> script;
        const char* status;
        const char* text;
        int first;
        int last;
    };
    constexpr std::uint32_t kBar = 4 * 480;
    const std::vector<Case> cases = {
        {"whole stage", 0, 16, {}, {0}, "Section: Whole Stage (Measures 1-16)", "", 0, 15},
        {"blocks", 2, 4, {}, {1}, "Section 2/4: 4 measures (5-8)", "", 4, 7},
        {"markers",
         1,
         16,
         {{0, "Intro"}, {4 * kBar, "Tune {/Example}"}, {8 * kBar, "Ending"}, {16 * kBar, "End"}},
         {1},
         "Section 2/1+2  Ending",
         "Ending",
         8,
         15},
        {"no markers", 1, 16, {}, {0}, "Section (Whole Stage)/0+0  ", "", 0, 15},
        {"unknown mode", 5, 16, {}, {0}, "", "", 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            profile.WriteString("DocSettings", "DocSectionMode", std::to_string(c.mode).c_str()));
        ASSERT_TRUE(profile.WriteString("DocSettings", "DocSectionLength",
                                        std::to_string(c.length).c_str()));
        random.Script(c.script);
        LessonSpec spec = TwoHands(16);
        spec.markers = c.markers;
        CMavDoc* doc = Open(spec);
        ASSERT_NE(doc, nullptr);
        const CLessonState& s = doc->GetLessonState();
        EXPECT_STREQ(s.statusText, c.status);
        EXPECT_STREQ(s.sectionText, c.text);
        if (c.mode != 5) {
            EXPECT_EQ(s.firstMeasure, c.first);
            EXPECT_EQ(s.lastMeasure, c.last);
            EXPECT_EQ(s.sectionStartTick, c.first * static_cast<int>(kBar));
            EXPECT_EQ(s.sectionEndTick, (c.last + 1) * static_cast<int>(kBar));
        }
    }
}

TEST_F(DocStages, RecordingEndsPastTheSectionByTheEndWindow) {
    ASSERT_TRUE(profile.WriteString("DocSettings", "DocSectionMode", "0"));
    CMavDoc* doc = Open(TwoHands(16, 240));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTupletGrid().step[0], 60);
    EXPECT_EQ(doc->GetLessonState().sectionEndTick, 16 * 960);
    EXPECT_EQ(doc->RecordEndTick(), 16u * 960 + 71 + 1);
}

TEST_F(DocStages, ASectionWithoutNotesEndsAtTheLargestTick) {
    // No target has a note: the section is the open-ended sentinel, whose end is computed wide;
    // in measures of 255 whole notes it lies beyond the 32-bit range and is clamped.
    for (int numerator : {4, 255}) {
        SCOPED_TRACE(numerator);
        LessonSpec spec;
        spec.metres = {{0, {numerator, numerator == 4 ? 2 : 0}}};
        spec.tracks = {{"RH", {}}, {"LH", {}}};
        CMavDoc* doc = Open(spec, "empty" + std::to_string(numerator) + ".mav");
        ASSERT_NE(doc, nullptr);
        const CLessonState& s = doc->GetLessonState();
        EXPECT_EQ(s.lastMeasure, 32766);
        EXPECT_GT(s.sectionEndTick, 0);
        EXPECT_LE(doc->RecordEndTick(), 0x7FFFFFFFu);
        EXPECT_GE(doc->RecordEndTick(), static_cast<std::uint32_t>(s.sectionEndTick));
    }
}

TEST_F(DocStages, ExampleRequestsToggle) {
    constexpr std::uint32_t kBar = 4 * 480;
    LessonSpec spec = TwoHands(12);
    spec.markers = {{0, "Play {/Example}"}, {4 * kBar, "A"}, {8 * kBar, "B"}};
    random.Script({0});
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    CLessonState& s = doc->GetLessonState();
    ASSERT_EQ(s.exampleAvailable, 1);
    EXPECT_EQ(s.isExample, 0);
    EXPECT_EQ(doc->SelectExample(), 1);
    // A stage change drops the request.
    doc->GoToStage(1, HINT_STAGE_CHANGED);
    EXPECT_EQ(s.exampleRequested, 0);
    EXPECT_EQ(doc->SelectExample(), 1);
    EXPECT_EQ(s.isExample, 1);
    EXPECT_EQ(s.firstMeasure, 0);
    EXPECT_EQ(frame.sectionImage, 1);
    // The example is heard even before the stage is passed.
    EXPECT_EQ(s.targetPlayable, 1);
    EXPECT_EQ(doc->SelectExample(), 0);
    EXPECT_EQ(s.isExample, 0);
    EXPECT_EQ(frame.sectionImage, 0);

    // Outside section mode 1 the request is ignored.
    ASSERT_EQ(doc->SetSectionMode(2, 4), 1);
    EXPECT_EQ(doc->SelectExample(), 0);
    EXPECT_EQ(s.exampleRequested, 0);
    EXPECT_EQ(Ini("DocSettings", "DocSectionMode"), "2");
    EXPECT_EQ(Ini("DocSettings", "DocSectionLength"), "4");
    EXPECT_EQ(doc->SetSectionMode(3, 4), 0);
    EXPECT_EQ(s.sectionMode, 2);
}

TEST_F(DocStages, ResolutionByPriority) {
    constexpr std::uint32_t kBar = 4 * 480;
    LessonSpec spec = TwoHands(8);
    spec.tracks[0].name = "RH {/Res 4}";
    spec.markers = {{0, "A {/Res 32}"}, {4 * kBar, "B"}};
    random.Script({0});
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    CLessonState& s = doc->GetLessonState();
    s.sectionRequest = 0; // marker A
    doc->UpdateSection();
    ASSERT_EQ(s.firstMeasure, 0);
    // The marker's directive wins over the stage's.
    EXPECT_EQ(doc->ResolutionIndex(), 3);
    // The user's choice holds until a marker with a resolution directive cancels it.
    ASSERT_EQ(doc->SetScoreResolution(1, 1), 1);
    EXPECT_EQ(s.userResolution, 1);
    EXPECT_EQ(frame.resolution, 1);
    s.sectionRequest = 0; // marker A again
    doc->UpdateSection();
    EXPECT_EQ(s.userResolution, kResolutionNone);
    EXPECT_EQ(doc->ResolutionIndex(), 3);
    // A saved stage resolution wins over the marker's.
    s.stageResolution = 1;
    doc->UpdateSection();
    EXPECT_EQ(doc->ResolutionIndex(), 1);
    // Marker B has no directive: the stage's own applies once nothing else does.
    s.stageResolution = kResolutionNone;
    s.sectionRequest = 1;
    doc->UpdateSection();
    EXPECT_EQ(doc->ResolutionIndex(), 0);
}

TEST_F(DocStages, TupletDirectivesSwitchGridsOnAndReachTheViews) {
    LessonSpec spec;
    AddStage(spec, "{/NewStage} A {/Tuplet 3}", 2);
    AddStage(spec, "{/NewStage} B", 2);
    views.views = {&noteView, &phraseView, &timerPane};
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->IsTupletEnabled(2), 1);
    EXPECT_EQ(doc->IsTupletEnabled(4), 0);
    EXPECT_EQ(phraseView.grid.enabled[2], 1);
    EXPECT_EQ(noteView.grid.enabled[2], 1);
    EXPECT_EQ(timerPane.gridPushes, 0);

    // Directives only switch grids on; the user switches them off, and the views follow.
    doc->ToggleTuplet(2);
    EXPECT_EQ(doc->IsTupletEnabled(2), 0);
    EXPECT_EQ(phraseView.grid.enabled[2], 0);
    doc->ToggleTuplet(4);
    EXPECT_EQ(phraseView.grid.enabled[4], 1);
    doc->GoToStage(1, HINT_STAGE_CHANGED);
    EXPECT_EQ(phraseView.grid.enabled[2], 1);
    doc->GoToStage(2, HINT_STAGE_CHANGED);
    EXPECT_EQ(doc->IsTupletEnabled(2), 1);
    EXPECT_EQ(doc->IsTupletEnabled(7), 0);
}

TEST_F(DocStages, NoteModeHintFollowsTheStageEnteredFlag) {
    LessonSpec spec;
    AddStage(spec, "{/NewStage} A {/NmActivate}", 2);
    AddStage(spec, "{/NewStage} B", 2);
    CMavDoc* doc = Open(spec);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(frame.noteModeHint, 1);
    EXPECT_EQ(doc->GetNoteModeHint(), 1);
    doc->ClearNoteModeHint();
    EXPECT_EQ(frame.noteModeHint, 0);
    EXPECT_EQ(doc->GetNoteModeHint(), 0);
    doc->GoToStage(2, HINT_STAGE_CHANGED);
    EXPECT_EQ(frame.noteModeHint, 0);
    doc->GoToStage(1, HINT_STAGE_CHANGED);
    EXPECT_EQ(frame.noteModeHint, 1);

    // Not while the lesson is in note mode; back in phrase mode it shows again.
    doc->GetLessonState().mode = GAMEMODE_NOTE;
    EXPECT_EQ(doc->GetNoteModeHint(), 0);
    doc->GoToStage(2, HINT_STAGE_CHANGED);
    doc->GoToStage(1, HINT_STAGE_CHANGED);
    EXPECT_EQ(frame.noteModeHint, 0);
    doc->OnGameEvent(nullptr, GAME_NOTEVIEW_ACTIVE); // the first event restores the lesson
    doc->GetLessonState().mode = GAMEMODE_PHRASE;
    doc->OnGameEvent(nullptr, GAME_PHRASEVIEW_ACTIVE);
    EXPECT_EQ(frame.noteModeHint, 1);
    doc->GetLessonState().mode = GAMEMODE_NOTE;
    doc->OnGameEvent(nullptr, GAME_NOTEVIEW_ACTIVE);
    EXPECT_EQ(frame.noteModeHint, 0);
}

} // namespace
