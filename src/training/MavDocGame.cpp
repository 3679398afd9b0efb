/*
 * Moves a lesson between note mode and phrase mode in answer to events from the views. OnGameEvent
 * combines the current game state with the event, runs the stage, section or verdict work, then
 * sends at most one hint to the views and refreshes the main frame. Verdicts copy the sender's
 * results, update the pass state and save the stage. All steps share m_state, so flags such as
 * phrasePassed and highestStagePassed must be set before the helpers that derive from or store
 * them. Mode switches can re-enter OnGameEvent, which is why the new state is set before the
 * command is sent.
 */
#include "training/MavDoc.h"

#include "lesson/PhraseScore.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The verdicts of the string table; %1 takes the argument.
struct GameMessage {
    int id;
    const char* text;
};
constexpr GameMessage kGameMessages[] = {
    {41000, "Well Done!  Try the following Passage:"},
    {41001, "Shields depleted.  Try Again."},
    {41002, "Well Done!  %1  Try it a bit faster."},
    {41003, "Pass!  %1  Listen to the phrase if you wish, or continue with the next Stage."},
    {41004, "OK.  %1  Try Again."},
    {710, "Session Completed\r\n%1 "},
};

// Replaces only the first %1 and copies the argument literally, so a percent sign in it, as in
// "90% correct", is not read as a format. Text without %1 comes back unchanged.
std::string FormatString1(const char* format, const std::string& argument) {
    std::string out(format);
    const std::size_t at = out.find("%1");
    if (at != std::string::npos)
        out.replace(at, 2, argument);
    return out;
}

} // namespace

// An id that is not in the table shows nothing.
void CMavDoc::ShowMessage(int id, const std::string& argument) {
    for (const GameMessage& message : kGameMessages) {
        if (message.id == id) {
            m_services.app.ShowMessage(FormatString1(message.text, argument).c_str());
            return;
        }
    }
}

// The casts make the counts match %ld whatever their integer type. With 18 correct of 20 and a
// percent of 90, the text is "18 out of 20 = 90% correct."
std::string CMavDoc::CorrectNotesText() const {
    char text[96];
    std::snprintf(text, sizeof text, "%ld out of %ld = %d%% correct.",
                  static_cast<long>(m_results.correct), static_cast<long>(m_results.total),
                  m_results.percent);
    return text;
}

int CMavDoc::RequestNewSection() {
    return OnGameEvent(nullptr, GAME_NEW_SECTION);
}

// "R, S" of the transitions back to note mode after a pass at full tempo.
void CMavDoc::ResetPassAndRestage() {
    // On the last stage this step leaves the pass and its tempo alone. On earlier stages both are
    // cleared before SetStage runs, so the stage starts as not yet passed.
    if (m_state.stage < m_state.lastStage) {
        m_state.phrasePassed = 0;
        m_state.verdictTempoFactor = 0;
    }
    SetStage(m_state.stage);
}

int CMavDoc::OnGameEvent(LessonView* sender, std::int32_t event) {
    CLessonState& s = m_state;
    if (!m_firstEventHandled) {
        LoadLessonState();
        // Set before the commands and hints below, so an event they cause is handled normally
        // instead of restoring the lesson a second time.
        m_firstEventHandled = 1;
        // Only the note case sets the game state here. For phrase mode it is left unchanged, for a
        // later event to set.
        if (s.lastMode == GAMEMODE_PHRASE)
            m_services.mainFrame.PostCommand(kCmdPhraseMode);
        else if (s.lastMode == GAMEMODE_NOTE)
            s.gameState = GAMESTATE_NOTE;
        GoToStage(s.stage, HINT_STAGE_CHANGED);
        m_services.mainFrame.SetStage(s.stage);
        return 1;
    }

    // Taken before the switch because ResetPassAndRestage may clear both values. It looks at the
    // tempo of the verdict, not the present one: a pass at 80 gives false, one at 100 gives true.
    const bool fullTempo = s.phrasePassed == 1 && s.verdictTempoFactor >= 100;
    std::int32_t hint = -1;
    switch (s.gameState) {
    case GAMESTATE_NONE:
        switch (event) {
        case GAME_NOTEVIEW_ACTIVE:
            s.gameState = GAMESTATE_NOTE;
            hint = HINT_NOTE_ENTERED;
            break;
        // The stage is set up again here, whereas a phrase view that merely became active only
        // needs its flags and settings refreshed.
        case GAME_PHRASEMODE:
        case GAME_NEW_SECTION:
            SetStage(s.stage);
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
            break;
        case GAME_PHRASEVIEW_ACTIVE:
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_SETTINGS;
            break;
        default:
            break;
        }
        break;
    case GAMESTATE_NOTE:
        switch (event) {
        case GAME_PHRASEMODE:
        case GAME_PHRASEVIEW_ACTIVE:
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
            break;
        case GAME_NOTE_PASSED:
            ShowMessage(41000, "");
            UpdatePassState(1);
            // Set before the mode switch, because the phrase view reports its activation while the
            // switch is running. That nested event then finds the phrase state, matches no branch
            // and sends no hint, leaving the restart hint to this call.
            s.gameState = GAMESTATE_PHRASE;
            m_services.mainFrame.SendCommand(kCmdPhraseMode);
            hint = HINT_PHRASE_RESTART;
            break;
        case GAME_SHIELDS_DEPLETED:
            ShowMessage(41001, "");
            // A failed note game stays on the same stage but has its section chosen again before
            // the restart.
            UpdateSection();
            s.gameState = GAMESTATE_NOTE;
            hint = HINT_NOTE_RESTART;
            break;
        case GAME_NOTE_SESSION_COMPLETE: {
            // Without a sender there are no counters to ask for, so default ones are shown.
            const NoteSessionCounters c =
                sender ? sender->SessionCounters() : NoteSessionCounters{};
            char text[160];
            std::snprintf(text, sizeof text, "Targets: %d\r\nPassed: %d\r\nLate: %d\r\nMissed: %d",
                          c.targets, c.passed, c.late, c.missed);
            ShowMessage(710, text);
            UpdateSection();
            s.gameState = GAMESTATE_NOTE;
            hint = HINT_NOTE_RESTART;
            break;
        }
        default:
            break;
        }
        break;
    case GAMESTATE_PHRASE:
    case GAMESTATE_PASSED:
    case GAMESTATE_RETRY: {
        // Kept because the branches overwrite s.gameState and still need to know which state the
        // event arrived in.
        const int state = s.gameState;
        // Verdicts are accepted in all three states and leave hint at -1, so no view update is
        // sent from here after one.
        if (event == GAME_PHRASE_ACCURATE) {
            VerdictAccurate(sender);
        } else if (event == GAME_PHRASE_INACCURATE) {
            VerdictInaccurate(sender);
        } else if (event == GAME_NOTEVIEW_ACTIVE) {
            if (fullTempo) {
                ResetPassAndRestage();
                // As with the phrase switch, the state changes first: the note view's nested
                // activation event then falls through the note state without effect. From the
                // plain phrase state no mode command is sent.
                s.gameState = GAMESTATE_NOTE;
                if (state != GAMESTATE_PHRASE)
                    m_services.mainFrame.SendCommand(kCmdNoteMode);
                hint = HINT_NOTE_RESTART;
            } else {
                s.gameState = GAMESTATE_NOTE;
                if (state != GAMESTATE_PHRASE)
                    m_services.mainFrame.SendCommand(kCmdNoteMode);
                // Reached without a full-tempo pass: coming from a retry verdict gives the entered
                // hint, coming from the phrase or passed state gives the reset hint.
                hint = state == GAMESTATE_RETRY ? HINT_NOTE_ENTERED : HINT_NOTE_RESET;
            }
        } else if (state == GAMESTATE_PHRASE &&
                   (event == GAME_PHRASEMODE || event == GAME_NEW_SECTION)) {
            UpdateSection();
            UpdatePassState(1);
            hint = HINT_PHRASE_RESTART;
        } else if (state == GAMESTATE_PASSED && event == GAME_PHRASEMODE) {
            ResetPassAndRestage();
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
        } else if (state == GAMESTATE_PASSED && event == GAME_NEW_SECTION) {
            // The results go before SetStage, since ClearResults needs the old targets and
            // compares the scored section with the current one to decide whether the views must
            // redraw. Unlike the phrase mode event above, this path does not itself clear the
            // pass.
            ClearResults(s.targetTrack1, s.targetTrack2);
            SetStage(s.stage);
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
        } else if (state == GAMESTATE_RETRY &&
                   (event == GAME_PHRASEMODE || event == GAME_NEW_SECTION)) {
            // Cleared before UpdateSection for the same reason: a new section index would make the
            // displayed results look as if they were not on screen.
            ClearResults(s.targetTrack1, s.targetTrack2);
            UpdateSection();
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
        }
        break;
    }
    default:
        break;
    }
    // The null sender excludes no view, so the view that raised the event gets the hint too, if it
    // belongs to the current mode.
    if (hint >= 0)
        NotifyViews(nullptr, hint);
    m_services.mainFrame.SetStage(s.stage);
    // The mode may have changed: "Try Note Mode" again in phrase mode, not in note mode.
    m_services.mainFrame.ShowNoteModeHint(GetNoteModeHint() ? 1 : 0);
    return 1;
}

void CMavDoc::VerdictAccurate(LessonView* sender) {
    CLessonState& s = m_state;
    s.verdictTempoFactor = m_services.seq.GetTempoFactor();
    m_results = sender ? sender->GetResults() : ViewResults{};
    const std::string text = CorrectNotesText();
    s.phrasePassed = 1;
    // An accurate phrase below full tempo counts as passed but does not raise the highest stage.
    // At 80 the player is asked to go faster and the state is retry; at 100 the stage is recorded.
    if (s.verdictTempoFactor < 100) {
        UpdatePassState(1);
        ShowMessage(41002, text);
        s.gameState = GAMESTATE_RETRY;
    } else {
        // Must precede UpdatePassState, which compares the stage with the highest one passed to
        // decide whether the target may be played.
        SetHighestStagePassed(s.stage);
        UpdatePassState(1);
        ShowMessage(41003, text);
        s.gameState = GAMESTATE_PASSED;
    }
    s.verdictShown = 1;
    // Comes last because it writes the pass flag, the percent and the highest stage set above.
    SaveStageSettings();
}

// Clears the pass of this attempt and saves it over the stage's record, but leaves the highest
// stage passed as it was, so an earlier success still unlocks the target.
void CMavDoc::VerdictInaccurate(LessonView* sender) {
    CLessonState& s = m_state;
    s.phrasePassed = 0;
    UpdatePassState(1);
    m_results = sender ? sender->GetResults() : ViewResults{};
    ShowMessage(41004, CorrectNotesText());
    s.gameState = GAMESTATE_RETRY;
    s.verdictShown = 1;
    SaveStageSettings();
}

// The mode, not the game state, picks the receivers, so a hint sent after a mode switch reaches
// the views of the new mode. In other modes nobody is told.
void CMavDoc::NotifyViews(LessonView* sender, std::int32_t hint) {
    const LessonViewKind wanted = m_state.mode == GAMEMODE_NOTE     ? LessonViewKind::Note
                                  : m_state.mode == GAMEMODE_PHRASE ? LessonViewKind::Phrase
                                                                    : LessonViewKind::Other;
    if (wanted == LessonViewKind::Other)
        return;
    for (LessonView* view : Views()) {
        if (view != sender && view->ViewKind() == wanted)
            view->OnUpdateHint(sender, hint, &m_state);
    }
}

int CMavDoc::UpdatePassState(int on) {
    CLessonState& s = m_state;
    if (!on) {
        s.targetPlayable = 0;
        s.resultsPlayable = 0;
        return 0;
    }
    // The conditional covers the whole "or": with stage 2 passed, stage 3 is not playable unless
    // its section is an example.
    s.targetPlayable = s.stage <= s.highestStagePassed || s.isExample ? 1 : 0;
    // Results count only for the stage and section they were scored on, so moving elsewhere
    // disables them without erasing them.
    s.resultsPlayable =
        s.resultsValid && s.resultsStage == s.stage && s.resultsSection == s.sectionIndex ? 1 : 0;
    return s.targetPlayable;
}

int CMavDoc::SetHighestStagePassed(int stage) {
    // Takes the larger value, so repeating stage 2 after passing stage 4 leaves 4.
    m_state.highestStagePassed = std::max(m_state.highestStagePassed, stage);
    return 1;
}

int CMavDoc::ClearResults(int firstTarget, int secondTarget) {
    CLessonState& s = m_state;
    // The played and wrong-note tracks are replaced, which frees listed tracks.
    StopIfPlayingThisLesson();
    const int result = PhraseClearResults(
        &m_list, PlayedTrack, static_cast<std::uint32_t>(firstTarget),
        static_cast<std::uint32_t>(secondTarget), WrongNotesUpperTrack, WrongNotesLowerTrack);
    // Worked out before resultsValid is cleared, as it would otherwise be false every time. The
    // views are told only if results were on display.
    const bool shown = s.resultsValid && s.showResults && s.resultsStage == s.stage &&
                       s.resultsSection == s.sectionIndex;
    s.resultsValid = 0;
    s.resultsPlayable = 0;
    UpdateResultFlags(shown ? 1 : 0);
    return result;
}

std::uint16_t CMavDoc::UpdateResultFlags(int notify) {
    CLessonState& s = m_state;
    std::uint16_t flags = s.drawingFlags;
    if (s.resultsValid && s.showResults && s.resultsStage == s.stage &&
        s.resultsSection == s.sectionIndex) {
        flags |= kDrawResults | kDrawResultBars;
        // Each option sets or clears its own bit, so switching one off removes a bit left by an
        // earlier call. Bits unrelated to results are kept.
        flags = s.WrongNoteRolls ? (flags | kDrawWrongNoteRolls) : (flags & ~kDrawWrongNoteRolls);
        flags = s.WrongNoteHeads ? (flags | kDrawWrongNoteHeads) : (flags & ~kDrawWrongNoteHeads);
    } else {
        flags &= ~(kDrawResultBars | kDrawWrongNoteRolls | kDrawResults | kDrawWrongNoteHeads);
    }
    // Stored before the hint goes out, because the views receive a pointer to this state with it.
    s.drawingFlags = flags;
    if (notify)
        NotifyViews(nullptr, HINT_PHRASE_SETTINGS);
    return flags;
}
