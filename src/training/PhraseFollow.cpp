/*
 * Follows the sequencer through a lesson section, turning its position into cursor moves, line
 * changes and page turns, and scores a recording when it ends. The start and listen commands start
 * the song and a play timer; each tick compares the song's measure with the view's and raises
 * hints when it has changed. OnUpdateHint carries out the hints: it reloads the section and
 * targets from the lesson record, then redraws or lays out pages. The hints work on the layout's
 * current measure and line, so callers must set these, and m_pageStart for a jump to a page, in
 * the right order around each hint.
 */
#include "training/PhraseFollow.h"

#include "seq/MavonSeq.h"
#include "training/ViewHint.h"

#include <algorithm>

// Kept to 40..5000 ms: 10 becomes 40 and 9000 becomes 5000.
unsigned ClampTimerPeriod(unsigned periodMs) {
    return std::clamp(periodMs, 40u, 5000u);
}

PhraseFollower::PhraseFollower(PhraseHost& host) : m_host(host) {}

// Moves the view's measure and the song position together; code that must move only one of them
// sets it directly instead.
void PhraseFollower::Locate(int measure) {
    m_layout.m_currentMeasure = measure;
    m_host.LocateMeasure(measure);
}

// The ids are kept, so the next TimerStart asks for the same play timer again.
void PhraseFollower::StopTimers() {
    m_host.KillTimer(m_playTimer);
    m_host.KillTimer(m_beatTimer);
}

// An id of 0, meaning no timer yet, asks for timer 1. The caller must store the answer, because
// OnTimer recognises the play timer by it; 0 means failure, which the user has been told about.
unsigned PhraseFollower::TimerStart(unsigned id, unsigned periodMs) {
    const unsigned answer = m_host.SetTimer(id == 0 ? 1 : id, ClampTimerPeriod(periodMs));
    if (answer == 0)
        m_host.ShowTimerError();
    return answer;
}

// ---- Start, stop and following the song

void PhraseFollower::OnStartStop() {
    // Recording is tested before playing because a running recording has the playing bit set too:
    // OnPlayTimer stops its timers as soon as that bit is clear. A song time still equal to
    // m_recordStart counts as the count-in, so stopping there gives no verdict.
    const std::uint8_t state = m_host.SeqState();
    if ((state & SEQ_RECORDING) && m_host.SeqTime() <= m_recordStart)
        StopBeforeThePassage();
    else if (state & SEQ_RECORDING)
        StopAndScore();
    else if (state & SEQ_PLAYING)
        OnListen();
    else
        StartRecording();
}

void PhraseFollower::StartRecording() {
    CLessonState* lesson = m_host.LessonState();
    if (!lesson)
        return;
    const PhraseSettings settings = m_host.Settings();
    m_settings.showBeatCount = settings.showBeatCount;
    m_settings.showBeatFlash = settings.showBeatFlash;

    // The first event after opening restores the saved stage and chooses a section instead: the
    // user then starts again on the section shown.
    const std::int32_t section = lesson->sectionIndex;
    // The section index is copied before this event because the event may change the lesson
    // record; comparing the two afterwards shows whether another section was chosen.
    m_host.GameEvent(GAME_PHRASE_START);
    if (lesson->sectionIndex != section || RefusedWithoutNotes(*lesson))
        return;

    m_host.RegisterMetronome();
    m_startTime = m_host.Now();
    m_host.StartStopRecording();
    // The song waits here through the count-in.
    m_recordStart = m_host.SeqTime();
    if (settings.midiRecordOn == 0)
        Hint(HINT_PLAY_BEGIN);
    else if (settings.countIn > 0)
        Hint(HINT_COUNTIN_BEGIN);
    m_playTimer = TimerStart(m_playTimer, kPlayTimerMs);
}

void PhraseFollower::StopAndScore() {
    // The song returns to the first measure before scoring, and the cursor and page are refreshed
    // before the verdict goes out. The game event comes last, so whatever it changes in the lesson
    // finds the results already stored.
    StopTimers();
    m_host.StartStopRecording();
    AddPracticeTime();
    const int first = m_layout.FirstMeasure();
    Locate(first);
    std::int32_t total = 0;
    std::int32_t correct = 0;
    m_host.ScorePhrase(m_target1, m_target2, total, correct);
    m_total = total;
    m_correct = correct;
    GetResults();
    // The sign test must come before the cast, since a negative percentage would become a huge
    // unsigned number and pass. With no notes to judge the percentage is 0, which passes only if
    // the pass mark is 0 as well.
    const bool passed =
        m_percent >= 0 && static_cast<std::uint32_t>(m_percent) >= m_host.Settings().passPercentage;
    // Scoring moved the track cursors.
    Locate(first);
    Hint(HINT_REFRESH);
    m_host.GameEvent(passed ? GAME_PHRASE_ACCURATE : GAME_PHRASE_INACCURATE);
}

// A last measure of kPhraseNoSection marks a lesson without a section. The message is shown here,
// so callers only have to return on true.
bool PhraseFollower::RefusedWithoutNotes(const CLessonState& lesson) {
    if (lesson.lastMeasure != kPhraseNoSection)
        return false;
    m_host.ShowMessage("No notes found", "Error");
    return true;
}

// Stopped during the count-in, before the passage's first beat: nothing was played to judge, so
// there is no verdict; the view returns to the section's start with its cursor.
void PhraseFollower::StopBeforeThePassage() {
    StopTimers();
    m_host.StartStopRecording();
    AddPracticeTime();
    Locate(m_layout.FirstMeasure());
    m_layout.m_currentLine = 0;
    m_cursorFlags = kCursorPlaying;
    Hint(HINT_REFRESH);
}

// The percentage is cut, not rounded: 2 correct of 3 gives 200 / 3 = 66. An empty total gives 0
// instead of a division by zero. In 32 bits, 30,000,000 correct notes times 100 would already
// overflow.
ViewResults PhraseFollower::GetResults() {
    // In 64 bits: a count near the int range must not wrap the percentage.
    m_percent =
        m_total == 0
            ? 0
            : static_cast<std::int32_t>(static_cast<std::int64_t>(m_correct) * 100 / m_total);
    return {m_correct, m_total, m_percent};
}

// Works as a toggle: while the song plays, a call only stops it, which OnPlayTimer uses at the
// section's end. Otherwise playback starts from the present position, or from the section's start
// if the song is at or past its end tick.
void PhraseFollower::OnListen() {
    CLessonState* lesson = m_host.LessonState();
    if (!lesson)
        return;
    if (m_host.SeqState() & SEQ_PLAYING) {
        StopTimers();
        m_host.StartStopPlayback();
        return;
    }
    if (RefusedWithoutNotes(*lesson))
        return;
    if (m_host.SeqTime() >= static_cast<unsigned>(lesson->sectionEndTick))
        OnRewind();
    const PhraseSettings settings = m_host.Settings();
    m_settings.showBeatCount = settings.showBeatCount;
    m_settings.showBeatFlash = settings.showBeatFlash;
    m_host.RegisterMetronome();
    m_playTimer = TimerStart(m_playTimer, kPlayTimerMs);
    m_host.StartStopPlayback();
}

// The test for 0 keeps an unset m_playTimer from matching. A timer that belongs to neither use is
// killed so that it doesn't keep firing.
void PhraseFollower::OnTimer(unsigned id) {
    if (id == m_playTimer && id != 0)
        OnPlayTimer();
    else if (id == m_beatTimer)
        OnBeatIndicatorTimer(id);
    else
        m_host.KillTimer(id);
}

void PhraseFollower::OnPlayTimer() {
    const std::uint8_t state = m_host.SeqState();
    // The tick that finds the song stopped is the last one; it still moves the view.
    if (!(state & SEQ_PLAYING))
        StopTimers();
    const int measure = m_host.MeasureOfTick(m_host.SeqTime());
    // Several ticks fall within one measure; only the first tick in a new measure does any work
    // below.
    if (measure == m_layout.m_currentMeasure)
        return;
    // Past the last measure the view stays where it is. A recording goes on until the host reports
    // the section's end as passed, then it is scored; plain playback is stopped through OnListen's
    // toggle.
    if (measure > m_layout.LastMeasure()) {
        if (state & SEQ_RECORDING) {
            if (m_host.IsPastSectionEnd())
                StopAndScore();
        } else if (state & SEQ_PLAYING) {
            OnListen();
        }
        return;
    }
    // Captured notes are handed over at each measure change, before the view and song position are
    // moved.
    if (state & SEQ_RECORDING)
        m_host.StoreCapturedNotes();
    Hint(HINT_CURSOR_OFF);
    Locate(measure);
    FollowLineChange();
}

void PhraseFollower::FollowLineChange() {
    if (m_layout.m_currentMeasure <= m_layout.Current().LastMeasureOfLine(static_cast<std::size_t>(
                                         std::max(0, m_layout.m_currentLine)))) {
        Hint(HINT_CURSOR_ON);
        return;
    }
    Hint(HINT_LINE_CHANGE);
    if (m_layout.m_currentLine + 1 < m_layout.Lines()) {
        Hint(HINT_LINE_PLAYED);
        ++m_layout.m_currentLine;
    } else {
        Hint(HINT_LINE_PLAYED);
        Hint(HINT_PAGE_TURN);
        Hint(HINT_LINE_PLAYED);
        m_layout.m_currentLine = 0;
    }
    m_layout.SelectVisibleLines();
    Hint(HINT_CURSOR_ON);
}

void PhraseFollower::OnMetronomeBeat(std::uintptr_t wParam, std::intptr_t lParam) {
    const int beat = static_cast<int>(wParam) + 1;
    // The low 16 bits are read as signed, so 0xFFFF is -1. Negative counters belong to the
    // count-in; the step from negative to 0 marks the first beat of the passage.
    const auto counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
    m_lastBeat = beat;
    const bool afterCountIn = counter == 0 && m_lastCounter < 0;
    if (counter < 0) {
        m_host.DrawBeatIndicator(true, true, beat, false);
    } else {
        if (afterCountIn)
            m_host.DrawBeatIndicator(false, false, beat, true);
        m_host.DrawBeatIndicator(true, false, beat, false);
    }
    // Beat 1 at counter -1 announces that the passage is about to begin, and the cursor changes to
    // its coming form.
    if (counter == -1 && wParam == 0)
        Hint(HINT_COUNTIN_LAST);
    if (afterCountIn)
        Hint(HINT_PLAY_BEGIN);
    // Stored only after afterCountIn has been worked out from the old value; otherwise the change
    // from count-in to passage would never be seen.
    m_lastCounter = counter;
    m_beatTimer = m_host.SetTimer(kBeatBoxTimerId, kBeatBoxTimerMs);
}

// Killing the timer first makes it a one-shot: each beat lights the box and starts it anew, and
// this turns the box off.
void PhraseFollower::OnBeatIndicatorTimer(unsigned id) {
    m_host.KillTimer(id);
    m_host.DrawBeatIndicator(false, false, m_lastBeat, false);
}

void PhraseFollower::OnTempoChange(std::intptr_t lParam) {
    m_host.ShowTempo(static_cast<std::uint32_t>(lParam));
}

// Counts recordings only: StartRecording sets the start time and the two ways of stopping a
// recording call this, while listening adds nothing. A start at 1000 and a stop at 1042 add 42
// seconds.
void PhraseFollower::AddPracticeTime() {
    if (m_startTime == 0)
        return;
    m_elapsedSeconds = static_cast<std::int32_t>(m_host.Now() - m_startTime);
    m_host.AddPhraseModeTime(m_elapsedSeconds);
    m_elapsedSeconds = 0;
}

// ---- Hints

void PhraseFollower::LayoutFrom(int start, int firstIndex, int lastIndex) {
    m_host.SetWaitCursor(true);
    m_layout.LayoutPage(m_host.MeasureSource(), m_host.Renderer(), start, firstIndex, lastIndex);
    m_layout.SelectVisibleLines();
    m_host.SetWaitCursor(false);
}

// With toSectionStart false the current measure and line stay, so a change of notation doesn't
// lose the user's place. The band from InvalidateCurrentLine is ignored because the whole client
// area is invalidated anyway.
void PhraseFollower::Refresh(const CLessonState& state, bool toSectionStart) {
    m_host.LoadSectionSettings(state);
    m_layout.ResetLayoutIndexes();
    if (toSectionStart) {
        Locate(m_layout.FirstMeasure());
        m_layout.m_currentLine = 0;
    }
    m_layout.InvalidateCurrentLine(nullptr);
    m_layout.m_redrawAll = true;
    m_host.UpdateFrameTitle();
    m_host.InvalidateClient();
}

// A null state means the host's own lesson record. Hints that change the section, stage or mode
// stop the sequencer before anything is laid out. The switch then only picks a start measure and a
// range of layouts; the layout itself is done once, at the end.
void PhraseFollower::OnUpdateHint(std::int32_t hint, CLessonState* state) {
    CLessonState* record = state ? state : m_host.LessonState();
    const bool stops = hint == HINT_SECTIONCHOICE || hint == HINT_PHRASE_SETTINGS ||
                       hint == HINT_PHRASE_RESTART || hint == HINT_STAGE_CHANGED ||
                       hint == HINT_SECTION_CHANGED || (record && record->mode != GAMEMODE_PHRASE);
    if (!m_layout.HasLines()) {
        // A window too small for a line must still not record on across a mode or stage change.
        if (stops && record) {
            m_host.StopSequencer();
            StopTimers();
        }
        return;
    }
    if (!record)
        return;
    // Must precede the switch, whose cases read the first and last measure and the targets.
    m_layout.SetSection(record->firstMeasure, record->lastMeasure);
    m_target1 = record->targetTrack1;
    m_target2 = record->targetTrack2;
    if (stops) {
        m_host.StopSequencer();
        StopTimers();
    }

    // -1 means no layout is needed. By default layouts 0 and 1, the current and the next page, are
    // both filled.
    int layoutStart = -1;
    int firstIndex = 0;
    int lastIndex = 1;
    switch (hint) {
    case HINT_PHRASE_RESTART:
        Locate(m_layout.FirstMeasure());
        m_layout.m_currentLine = 0;
        [[fallthrough]];
    case HINT_REFRESH:
    case HINT_STAGE_CHANGED:
        // The page list stays: it is made again only when the section, the targets or what the
        // measures' widths follow has changed (HINT_LAYOUT_SECTION checks).
        Refresh(*record, true);
        layoutStart = m_layout.m_currentMeasure;
        break;
    case HINT_NOTATION_CHANGED:
        Refresh(*record, false);
        layoutStart = m_layout.m_currentMeasure;
        break;
    case HINT_PAGE_TURN: {
        const int lastLine = std::max(0, m_layout.Lines() - 1);
        // The start is taken from the next page before the swap. If the pages hold measures 1 to 8
        // and 9 to 16, the start is 17; the swap then shows 9 to 16, and only the layout that has
        // become the next one is filled from 17.
        layoutStart = m_layout.Next().LastMeasureOfLine(static_cast<std::size_t>(lastLine)) + 1;
        m_layout.SwapLayouts();
        firstIndex = lastIndex = m_layout.NextIndex();
        break;
    }
    case HINT_LINE_PLAYED: {
        const gdi::Rect client = m_host.ClientRect();
        if (auto band = m_layout.InvalidateCurrentLine(&client))
            m_host.InvalidateBand(*band);
        break;
    }
    case HINT_CURSOR_OFF:
    case HINT_COUNTIN_BEGIN:
        m_cursorFlags = 0;
        m_host.DrawMeasureCursor();
        break;
    case HINT_CURSOR_ON:
    case HINT_PLAY_BEGIN:
        m_cursorFlags = kCursorPlaying;
        m_host.DrawMeasureCursor();
        break;
    case HINT_COUNTIN_LAST:
        m_cursorFlags = kCursorComing;
        m_host.DrawMeasureCursor();
        break;
    case HINT_PHRASE_SETTINGS:
        m_layout.ForgetSectionLayout();
        m_host.InvalidateClient();
        m_host.LoadSectionSettings(*record);
        break;
    case HINT_REDRAW:
        m_layout.m_redrawAll = true;
        m_layout.SelectVisibleLines();
        m_host.InvalidateClient();
        break;
    // Skipped while the section's page list still fits the targets and renderer, so commands can
    // raise this hint freely before they use Pages().
    case HINT_LAYOUT_SECTION:
        if (!m_layout.SectionLaidOutFor(m_target1, m_target2, m_host.Renderer()) &&
            m_layout.LastMeasure() != kPhraseNoSection) {
            m_host.SetWaitCursor(true);
            m_layout.LayoutSection(m_host.MeasureSource(), m_host.Renderer(), m_target1, m_target2);
            m_host.SetWaitCursor(false);
        }
        break;
    case HINT_LAYOUT_AT_PAGE:
        m_layout.ResetLayoutIndexes();
        layoutStart = m_pageStart;
        break;
    default:
        break;
    }
    m_host.UpdateSectionPane();
    // Without a section there is nothing to lay out, not 32767 empty measures; the pages of an
    // earlier section go.
    if (record->lastMeasure == kPhraseNoSection) {
        if (layoutStart >= 0 || hint == HINT_PAGE_TURN) {
            for (int i = 0; i < 3; ++i)
                m_layout.Layout(i).DeleteAll();
            m_layout.SelectVisibleLines();
        }
        return;
    }
    if (layoutStart >= 0 || hint == HINT_PAGE_TURN)
        LayoutFrom(std::max(0, layoutStart), firstIndex, lastIndex);
}

// ---- Commands

void PhraseFollower::OnNextMeasure() {
    // The sentinel needs its own test: as a very large measure number it would let the first test
    // pass.
    if (m_layout.m_currentMeasure + 1 > m_layout.LastMeasure() ||
        m_layout.LastMeasure() == kPhraseNoSection)
        return;
    Hint(HINT_CURSOR_OFF);
    Locate(m_layout.m_currentMeasure + 1);
    FollowLineChange();
}

// The page list is brought up to date first, because stepping back over the top of a page looks up
// the earlier page's start in it. It doesn't go before measure 0 or the section's first measure.
void PhraseFollower::OnPreviousMeasure() {
    Hint(HINT_LAYOUT_SECTION);
    const int current = m_layout.m_currentMeasure;
    if (current < 1 || current - 1 < m_layout.FirstMeasure())
        return;
    Hint(HINT_CURSOR_OFF);
    Locate(current - 1);
    const int lineFirst = m_layout.Current().FirstMeasureOfLine(
        static_cast<std::size_t>(std::max(0, m_layout.m_currentLine)));
    if (m_layout.m_currentMeasure >= lineFirst) {
        Hint(HINT_CURSOR_ON);
        return;
    }
    Hint(HINT_LINE_CHANGE);
    if (m_layout.m_currentLine > 0) {
        --m_layout.m_currentLine;
        Hint(HINT_LINE_PLAYED);
    } else {
        std::int32_t pageStart = 0;
        if (m_layout.Pages().LineStartOfMeasure(m_layout.m_currentMeasure, &pageStart)) {
            // m_pageStart must be set before the hint that reads it. The measure stepped back to
            // is at the end of the earlier page, so the bottom line becomes current. If the list
            // doesn't hold the measure, the refresh returns to the section's start.
            m_pageStart = pageStart;
            Hint(HINT_LAYOUT_AT_PAGE);
            m_layout.m_currentLine = m_layout.Lines() - 1;
            Hint(HINT_REDRAW);
        } else {
            Hint(HINT_REFRESH);
        }
    }
    m_layout.SelectVisibleLines();
    Hint(HINT_CURSOR_ON);
}

void PhraseFollower::OnEndOfSection() {
    Hint(HINT_LAYOUT_SECTION);
    if (m_layout.LastMeasure() == kPhraseNoSection)
        return;
    // The song position stays: only the view moves to the section's end.
    m_layout.m_currentMeasure = m_layout.LastMeasure();
    std::int32_t pageStart = 0;
    if (m_layout.Pages().LineStartOfMeasure(m_layout.m_currentMeasure, &pageStart)) {
        m_pageStart = pageStart;
        Hint(HINT_LAYOUT_AT_PAGE);
        Hint(HINT_REDRAW);
        m_layout.m_redrawAll = true;
    } else {
        Hint(HINT_REFRESH);
    }
}

// The move is made here as well as in the refresh, because hints return early when the window has
// no room for a line, and OnListen still needs the song back at the start.
void PhraseFollower::OnRewind() {
    Locate(m_layout.FirstMeasure());
    m_layout.m_currentLine = 0;
    Hint(HINT_REFRESH);
    m_host.InvalidateClient();
}

// The song is put at the view's measure for the clearing; the refresh afterwards takes both to the
// section's first measure.
void PhraseFollower::OnClearResults() {
    m_host.LocateMeasure(m_layout.m_currentMeasure);
    m_layout.m_currentLine = 0;
    m_host.ClearResults(m_target1, m_target2);
    Hint(HINT_REFRESH);
}

// False means the geometry was not accepted and nothing further was done. An activated view is
// laid out again from its current measure, others get their initial update. The section's page
// list is dropped last, as it was made for the former size.
bool PhraseFollower::OnSize(int w, int h, int screenRows, bool activated) {
    if (!m_layout.SetGeometry(w, h, screenRows, m_host.Renderer()))
        return false;
    if (activated) {
        m_layout.m_currentLine = 1;
        Hint(HINT_NOTATION_CHANGED);
    } else {
        m_host.InitialUpdate();
    }
    m_layout.ForgetSectionLayout();
    return true;
}
