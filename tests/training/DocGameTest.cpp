// The game state machine: transitions, verdicts and their messages, the stage's saved progress,
// and the delivery of update hints.

#include "DocFakes.h"

using namespace doc_test;

namespace {

// The fixture opens a lesson of two stages and loops the fake frame back to the document, so a
// mode command sent during OnGameEvent returns as a nested view-activation event before that call
// ends. The tests write the lesson state directly, raise an event and read what the fake views,
// frame and application collected.
class DocGame : public DocFixture {
protected:
    void SetUp() override {
        views.views = {&timerPane, &noteView, &phraseView};
        // The lesson needs a second stage because a pass is reset only when the current stage is
        // not the last one. The tag on the first and third track names opens a stage each, so the
        // four tracks make two stages of two hands.
        LessonSpec spec = TwoHands(4);
        spec.tracks[0].name = "{/NewStage} RH";
        TrackSpec rh2{"{/NewStage} RH2", spec.tracks[0].notes};
        TrackSpec lh2{"LH2", spec.tracks[1].notes};
        spec.tracks.push_back(rh2);
        spec.tracks.push_back(lh2);
        doc = OpenActive(spec);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetLessonState().stageCount, 2);
        // A mode command activates the other mode's view, which reports itself at once.
        frame.onSend = [this](int id) {
            // The mode is set before the event is raised, so hints sent from then on reach the
            // view that has just become active. The event runs nested inside the OnGameEvent call
            // that sent the command.
            if (id == kCmdPhraseMode) {
                doc->GetLessonState().mode = GAMEMODE_PHRASE;
                doc->OnGameEvent(&phraseView, GAME_PHRASEVIEW_ACTIVE);
            } else if (id == kCmdNoteMode) {
                doc->GetLessonState().mode = GAMEMODE_NOTE;
                doc->OnGameEvent(&noteView, GAME_NOTEVIEW_ACTIVE);
            }
        };
        Clear();
    }
    // The fakes append to these lists, so without a call between steps a check would also see what
    // earlier steps left. The hooks, the view counters and frame.shownStage are not touched; a
    // test that needs them fresh sets them itself.
    void Clear() {
        noteView.hints.clear();
        phraseView.hints.clear();
        timerPane.hints.clear();
        frame.sent.clear();
        app.messages.clear();
    }

    CMavDoc* doc = nullptr;
};

// The rows are independent and not a chain: each one overwrites the state, the mode and the pass
// fields before it raises a single event. For example, state 3 with a pass at full tempo and
// GAME_NOTEVIEW_ACTIVE must send kCmdNoteMode, end in state 1 and leave both phrasePassed and
// verdictTempoFactor at 0.
TEST_F(DocGame, Transitions) {
    struct Row {
        int state;
        // This is the mode before the event; a row that sends a mode command ends in the other
        // one.
        int mode;
        // True starts the row with phrasePassed 1 and a verdict tempo factor of 100, false with 0
        // and 80.
        bool fullTempo;
        int event;
        int newState;
        int hint; // the last hint the views of the final mode receive; -1 none
        // An empty list also means that the view of the other mode must receive no hint.
        std::vector<int> sent;
        int message; // id of the verdict shown, 0 none
        // C: the results are cleared; R: the pass is reset (phrase passed and the verdict
        // tempo factor 0, this not being the last stage).
        const char* effects = "";
    };
    constexpr int N = GAMEMODE_NOTE;
    constexpr int P = GAMEMODE_PHRASE;
    const std::vector<Row> rows = {
        {0, N, false, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_ENTERED, {}, 0},
        {0, P, false, GAME_PHRASEMODE, 2, HINT_PHRASE_RESTART, {}, 0},
        {0, P, false, GAME_PHRASEVIEW_ACTIVE, 2, HINT_PHRASE_SETTINGS, {}, 0},
        {0, P, false, GAME_NEW_SECTION, 2, HINT_PHRASE_RESTART, {}, 0},
        {1, P, false, GAME_PHRASEMODE, 2, HINT_PHRASE_RESTART, {}, 0},
        {1, P, false, GAME_PHRASEVIEW_ACTIVE, 2, HINT_PHRASE_RESTART, {}, 0},
        {1, N, false, GAME_NOTE_PASSED, 2, HINT_PHRASE_RESTART, {kCmdPhraseMode}, 41000},
        {1, N, false, GAME_SHIELDS_DEPLETED, 1, HINT_NOTE_RESTART, {}, 41001},
        {1, N, false, GAME_NOTE_SESSION_COMPLETE, 1, HINT_NOTE_RESTART, {}, 710},
        {2, N, true, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_RESTART, {}, 0, "R"},
        {2, N, false, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_RESET, {}, 0},
        {2, P, false, GAME_PHRASEMODE, 2, HINT_PHRASE_RESTART, {}, 0},
        {2, P, false, GAME_NEW_SECTION, 2, HINT_PHRASE_RESTART, {}, 0},
        {3, P, true, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_RESTART, {kCmdNoteMode}, 0, "R"},
        {3, P, false, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_RESET, {kCmdNoteMode}, 0},
        {3, P, true, GAME_PHRASEMODE, 2, HINT_PHRASE_RESTART, {}, 0, "R"},
        {3, P, true, GAME_NEW_SECTION, 2, HINT_PHRASE_RESTART, {}, 0, "C"},
        {4, P, true, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_RESTART, {kCmdNoteMode}, 0, "R"},
        {4, P, false, GAME_NOTEVIEW_ACTIVE, 1, HINT_NOTE_ENTERED, {kCmdNoteMode}, 0},
        {4, P, false, GAME_PHRASEMODE, 2, HINT_PHRASE_RESTART, {}, 0, "C"},
        {4, P, false, GAME_NEW_SECTION, 2, HINT_PHRASE_RESTART, {}, 0, "C"},
        // No row: nothing but the stage display.
        {0, N, false, GAME_PHRASE_START, 0, -1, {}, 0},
        {1, N, false, GAME_NOTE_RESTAGE, 1, -1, {}, 0},
        {2, P, false, GAME_PHRASEVIEW_ACTIVE, 2, -1, {}, 0},
        {3, P, true, GAME_PHRASE_START, 3, -1, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " event " << r.event
                                        << (r.fullTempo ? " full tempo" : ""));
        // This is a reference, so the checks after the event read the state the document left
        // behind.
        CLessonState& s = doc->GetLessonState();
        s.gameState = r.state;
        s.mode = r.mode;
        s.phrasePassed = r.fullTempo ? 1 : 0;
        // Neither starting value is 0, so an unwanted reset shows up in rows without R as well.
        s.verdictTempoFactor = r.fullTempo ? 100 : 80;
        // Starting from valid results makes a clearing visible in every row.
        s.resultsValid = 1;
        // The stage display is set to a number that is not a stage, so the later comparison holds
        // only if this event refreshed it, which is required even of events without a transition.
        frame.shownStage = -1;
        Clear();
        // The note view is passed as the reporting view in all rows, including those in phrase
        // mode. The call returns 1 even when the state has no transition for the event.
        EXPECT_EQ(doc->OnGameEvent(&noteView, r.event), 1);
        EXPECT_EQ(s.gameState, r.newState);
        EXPECT_EQ(frame.sent, r.sent);
        EXPECT_EQ(frame.shownStage, s.stage);
        // The views are picked after the event because the mode may have changed: GAME_NOTE_PASSED
        // starts in note mode, but its hint must be looked for in the phrase view.
        FakeView& current = s.mode == GAMEMODE_NOTE ? noteView : phraseView;
        FakeView& other = s.mode == GAMEMODE_NOTE ? phraseView : noteView;
        if (r.hint < 0) {
            EXPECT_TRUE(current.hints.empty());
        } else {
            // This check has to end the test on failure, since back() on an empty vector is
            // undefined.
            ASSERT_FALSE(current.hints.empty());
            EXPECT_EQ(current.hints.back().hint, r.hint);
            // The document sends without a sender, so the reporting view hears it too.
            EXPECT_EQ(current.hints.back().sender, nullptr);
        }
        // When a mode command was sent, the view of the mode just left may have heard something
        // before the switch, so silence is required only without a command.
        if (r.sent.empty()) {
            EXPECT_TRUE(other.hints.empty());
        }
        EXPECT_TRUE(timerPane.hints.empty());
        EXPECT_EQ(app.messages.size(), r.message ? 1u : 0u);
        // The letters are tested separately, and a missing letter demands that its fields keep
        // their starting values.
        const std::string effects = r.effects;
        EXPECT_EQ(s.resultsValid, effects.find('C') == std::string::npos ? 1 : 0);
        if (effects.find('R') != std::string::npos) {
            EXPECT_EQ(s.phrasePassed, 0);
            EXPECT_EQ(s.verdictTempoFactor, 0);
        } else {
            EXPECT_EQ(s.phrasePassed, r.fullTempo ? 1 : 0);
            EXPECT_EQ(s.verdictTempoFactor, r.fullTempo ? 100 : 80);
        }
    }
}

TEST_F(DocGame, MessagesOfTheNoteGame) {
    CLessonState& s = doc->GetLessonState();
    s.gameState = GAMESTATE_NOTE;
    s.mode = GAMEMODE_NOTE;
    // The message is modal: the switch to phrase mode comes after the user closed it.
    app.onMessage = [this](const char*) { EXPECT_TRUE(frame.sent.empty()); };
    // Everything happens inside this call, in this order: the message, the mode command, the
    // nested activation of the phrase view, and the restart hint. The hook above fails if the
    // command comes before the message.
    doc->OnGameEvent(&noteView, GAME_NOTE_PASSED);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0], "Well Done!  Try the following Passage:");
    EXPECT_EQ(s.mode, GAMEMODE_PHRASE);
    // The inner activation found state 2 with no row; only the outer hint reached the view.
    EXPECT_EQ(phraseView.Hints(), std::vector<std::int32_t>{HINT_PHRASE_RESTART});

    app.onMessage = nullptr;
    // The pass has moved the game on to phrase mode, so both fields go back before the next note
    // game event.
    s.gameState = GAMESTATE_NOTE;
    s.mode = GAMEMODE_NOTE;
    // The four counters are targets, passed, late and missed. They all differ, so two swapped
    // numbers in the message would be noticed.
    noteView.counters = {50, 40, 7, 3};
    Clear();
    doc->OnGameEvent(&noteView, GAME_NOTE_SESSION_COMPLETE);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0],
              "Session Completed\r\nTargets: 50\r\nPassed: 40\r\nLate: 7\r\nMissed: 3 ");
    // No state has to be restored here, because a completed session leaves the game in the note
    // state, where the shields event is handled too.
    Clear();
    doc->OnGameEvent(&noteView, GAME_SHIELDS_DEPLETED);
    EXPECT_EQ(app.messages, std::vector<std::string>{"Shields depleted.  Try Again."});
}

// Two things decide a verdict: the event says whether the phrase was accurate, and the sequencer's
// tempo factor says whether it was fast enough. Accurate at 100 passes the stage, accurate at 80
// asks for a retry at a higher tempo, and inaccurate asks for a retry even at 100.
TEST_F(DocGame, PhraseVerdicts) {
    struct Case {
        const char* name;
        int event;
        std::uint16_t factor;
        // The values are correct notes, total notes and percentage, so {45, 50, 90} reads as "45
        // out of 50 = 90%".
        ViewResults results;
        const char* message;
        int newState;
        int highest;
        // In the saved text the first number is 1 for an accurate phrase, the second is the
        // sequencer's tempo factor and the last is the percentage. "1 80 16 90" is thus accurate,
        // at 80, with 90% correct.
        const char* saved;
        const char* stored = "0"; // "PhHighestStagePassed" before the verdict
    };
    const std::vector<Case> cases = {
        {"pass at full tempo",
         GAME_PHRASE_ACCURATE,
         100,
         {45, 50, 90},
         "Pass!  45 out of 50 = 90% correct.  Listen to the phrase if you wish, or continue with "
         "the next Stage.",
         GAMESTATE_PASSED,
         1,
         "1 100 16 90"},
        {"accurate but slow",
         GAME_PHRASE_ACCURATE,
         80,
         {45, 50, 90},
         "Well Done!  45 out of 50 = 90% correct.  Try it a bit faster.",
         GAMESTATE_RETRY,
         0,
         "1 80 16 90"},
        {"inaccurate",
         GAME_PHRASE_INACCURATE,
         100,
         {20, 50, 40},
         "OK.  20 out of 50 = 40% correct.  Try Again.",
         GAMESTATE_RETRY,
         0,
         "0 100 16 40"},
        {"a stale highest stage above the stage count is written over",
         GAME_PHRASE_INACCURATE,
         100,
         {20, 50, 40},
         "OK.  20 out of 50 = 40% correct.  Try Again.",
         GAMESTATE_RETRY,
         0,
         "0 100 16 40",
         "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLessonState& s = doc->GetLessonState();
        s.gameState = GAMESTATE_PHRASE;
        s.mode = GAMEMODE_PHRASE;
        // The passing case raises this to 1, which would spoil the 0 expected by the cases after
        // it.
        s.highestStagePassed = 0;
        s.verdictShown = 0;
        // No case uses 77 as its factor, so the value left afterwards tells whether the verdict
        // wrote the field. The inaccurate case keeps 77 here although its saved progress records
        // 100.
        s.verdictTempoFactor = 77;
        seq.factor = c.factor;
        phraseView.results = c.results;
        // Each verdict writes this key, so it is set again for every case. The stored 9 lies above
        // the lesson's two stages and must end up as 0.
        ASSERT_TRUE(
            profile.WriteString(doc->LessonSection().c_str(), "PhHighestStagePassed", c.stored));
        Clear();
        doc->OnGameEvent(&phraseView, c.event);
        EXPECT_EQ(app.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(s.gameState, c.newState);
        EXPECT_EQ(s.highestStagePassed, c.highest);
        EXPECT_EQ(s.verdictShown, 1);
        EXPECT_EQ(s.phrasePassed, c.event == GAME_PHRASE_ACCURATE ? 1 : 0);
        // An inaccurate phrase leaves the verdict tempo factor as it was.
        EXPECT_EQ(s.verdictTempoFactor, c.event == GAME_PHRASE_ACCURATE ? c.factor : 77);
        EXPECT_EQ(Ini(doc->LessonSection().c_str(), "PhStage1"), c.saved);
        EXPECT_EQ(Ini(doc->LessonSection().c_str(), "PhHighestStagePassed"),
                  std::to_string(c.highest));
        // A verdict sends no hint of its own.
        EXPECT_TRUE(phraseView.hints.empty());
    }
}

TEST_F(DocGame, HintsReachOnlyTheViewsOfTheCurrentMode) {
    CLessonState& s = doc->GetLessonState();
    s.mode = GAMEMODE_NOTE;
    doc->NotifyViews(nullptr, HINT_REFRESH);
    s.mode = GAMEMODE_PHRASE;
    // A view named as the sender is skipped. It is the one view of the current mode here, so this
    // hint reaches nobody.
    doc->NotifyViews(&phraseView, HINT_NOTATION_CHANGED);
    doc->NotifyViews(nullptr, HINT_SECTION_CHANGED);
    // Mode 0 is neither game, so the refresh that follows is delivered to no view.
    s.mode = 0;
    doc->NotifyViews(nullptr, HINT_REFRESH);
    EXPECT_EQ(noteView.hints, (std::vector<HintSeen>{{nullptr, HINT_REFRESH}}));
    EXPECT_EQ(phraseView.hints, (std::vector<HintSeen>{{nullptr, HINT_SECTION_CHANGED}}));
    EXPECT_TRUE(timerPane.hints.empty());
}

TEST_F(DocGame, ResultFlagsFollowTheResultsOfTheCurrentSection) {
    CLessonState& s = doc->GetLessonState();
    s.mode = GAMEMODE_PHRASE;
    // Results count as current when they are valid and both their stage and their section match
    // the present ones. The steps below break the stage match and then the section match.
    s.resultsValid = 1;
    s.resultsStage = s.stage;
    s.resultsSection = s.sectionIndex;
    s.WrongNoteHeads = 1;
    s.WrongNoteRolls = 0;
    // The roll flag starts set while its option is off, so the update has to clear it as well as
    // set flags. The remaining bits must come through unchanged.
    s.drawingFlags = 0x0F8F | kDrawWrongNoteRolls;
    const int kept = 0x0F8F & ~(kDrawResultBars | kDrawWrongNoteRolls);
    EXPECT_EQ(doc->UpdateResultFlags(1),
              kept | kDrawResults | kDrawResultBars | kDrawWrongNoteHeads);
    EXPECT_EQ(phraseView.Hints(), std::vector<std::int32_t>{HINT_PHRASE_SETTINGS});
    // The return value concerns the targets, which stay unplayable because the stage is not passed
    // yet. Whether the results may be played is decided separately and left in resultsPlayable.
    EXPECT_EQ(doc->UpdatePassState(1), 0);
    EXPECT_EQ(s.resultsPlayable, 1);
    // Results of another stage are neither drawn nor playable.
    s.resultsStage = s.stage + 1;
    EXPECT_EQ(doc->UpdateResultFlags(0), kept);
    doc->UpdatePassState(1);
    EXPECT_EQ(s.resultsPlayable, 0);
    // Nor are those of another section of this stage.
    s.resultsStage = s.stage;
    s.resultsSection = s.sectionIndex + 1;
    doc->UpdatePassState(1);
    EXPECT_EQ(s.resultsPlayable, 0);
    // A highest passed stage equal to the current one is enough to make the targets playable.
    s.highestStagePassed = s.stage;
    EXPECT_EQ(doc->UpdatePassState(1), 1);
    // An argument of 0 withdraws the targets even though the stage is still passed.
    EXPECT_EQ(doc->UpdatePassState(0), 0);
    EXPECT_EQ(s.targetPlayable, 0);
}

} // namespace
