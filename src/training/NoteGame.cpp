/*
 * Runs the note game as a state machine: OnTimer steps it, OnMidiInput compares the held keys with
 * the target chords, and OnBombInfo starts the explosion when the pane reports one. A target goes
 * from NEXTTARGET to WAITING, then to COMPLETED or through EXPLODING to MISSED, and back by way of
 * BETWEEN. Times are counted in 40 ms steps, and m_countdown serves in turn as answer time,
 * explosion frames and rest between targets. InitTiming has to run before ResetGame, which fills
 * the hit history from m_range.
 */
#include "training/NoteGame.h"

#include "training/GameEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Rescale factors of the bomb's range, single precision as the settings were designed with.
constexpr float kRiseFast = 1.9f;
constexpr float kRiseSlow = 1.3f;
constexpr float kRiseAbove = 1.6f;
constexpr float kFall = 1.2f;

constexpr int kTargetOffset = 191; // first target x from the treble staff's left edge
constexpr int kTargetStep = 27;
constexpr int kTargetMargin = 192; // from the treble staff's right edge
constexpr int kChordGap = 96;      // played chord right of the target, wrong chord left

constexpr char kTimerCaption[] = "Error in ChordView OnGameStart";
constexpr char kTimerText[] = "Couldn't create Windows timer (FrameTimer).";

// Rounds toward zero and turns negative values into 0, since converting a negative double to an
// unsigned type is undefined.
std::uint32_t Truncate(double value) {
    return value <= 0.0 ? 0u : static_cast<std::uint32_t>(value);
}

// Highest and Lowest read the last and first note, so they rely on m_notes being in ascending
// pitch order; an empty chord gives 0.
int Highest(const CChordItem& chord) {
    return chord.Count() ? chord.m_notes[chord.Count() - 1].pitch : 0;
}
int Lowest(const CChordItem& chord) {
    return chord.Count() ? chord.m_notes[0].pitch : 0;
}

} // namespace

// Milliseconds allowed for a pass. Level 0 takes the custom time, held to 0..10000; a level
// outside 0..10 counts as level 1, so 12 gives 5000. The table's first entry just keeps index and
// level equal.
std::uint32_t PassTimeOfLevel(std::int32_t level, std::int32_t customMs) {
    static constexpr std::uint32_t kLevels[] = {0,   5000, 2000, 1500, 1250, 1000,
                                                800, 600,  500,  400,  300};
    if (level == 0)
        return static_cast<std::uint32_t>(std::clamp(customMs, 0, 10000));
    if (level < 0 || level > 10)
        level = 1;
    return kLevels[level];
}

std::int32_t ClampPassAreaRatio(std::int32_t ratio) {
    return std::clamp(ratio, 1, 10);
}

// Widens or narrows the answer time after the average moves. With passSteps 50 and areaFactor 2,
// low is 100: a rise to 120 gives 192, a rise to 95 gives 123, and a rise that stays below 94
// keeps the old range.
std::uint32_t RescaledRange(std::uint32_t average, std::uint32_t previousAverage,
                            std::uint32_t passSteps, float areaFactor, std::uint32_t range,
                            std::uint32_t maxRange) {
    // Single-precision factors in double arithmetic: 100 x 1.3f truncates to 129.
    const std::uint32_t low = Truncate(static_cast<double>(passSteps) * areaFactor);
    const double avg = average;
    if (average >= previousAverage) {
        if (average >= low)
            range = Truncate(avg * kRiseAbove);
        else if (average >= Truncate(static_cast<double>(passSteps) * kRiseFast))
            range = Truncate(avg * kRiseSlow);
    } else if (average >= low) {
        // A falling average narrows the range to the average divided by 1.2, but not below low:
        // with low 100, an average of 150 gives 124 and one of 110 gives 100.
        range = std::max(Truncate(avg / kFall), low);
    }
    // The lower bound is applied last and so wins over maxRange when the pass time is long: 250
    // steps with factor 2 give low 500 against a maximum of 250.
    return std::max(std::min(range, maxRange), low);
}

NoteGame::NoteGame(NoteGameHost& host) : m_host(host) {}

// ---- Timing, reset, commands

void NoteGame::InitTiming() {
    // The game is halted first, so that no tick counts down while the range beneath it changes.
    Pause();
    const NoteGameSettings& s = m_host.Settings();
    const std::int32_t ratio = ClampPassAreaRatio(s.TimerWindowPassAreaRatio);
    m_areaFactor = static_cast<float>(ratio + 1);
    // Integer division turns milliseconds into 40 ms steps: level 4 is 1250 ms, hence 31 steps.
    // With ratio 3 the factor is 4, the starting range 124 and the maximum 500.
    m_passSteps = PassTimeOfLevel(s.NotePassLevel, s.NoteModeCustomPassTime) / 40;
    m_maxRange = 125u * static_cast<std::uint32_t>(ratio + 1);
    m_range = Truncate(static_cast<double>(m_passSteps) * m_areaFactor);
    m_countdown = m_range;
    m_writeIndex = 0;
}

// Returns the game to the section's start without touching m_state or the counters other than
// m_sectionPasses. Without a document it does nothing at all.
void NoteGame::ResetGame(bool setStage) {
    if (!m_host.HasDocument())
        return;
    if (setStage)
        m_host.SetStage(m_host.CurrentStage());
    m_currentMeasure = m_host.SectionFirstMeasure();
    m_host.LocateMeasure(m_currentMeasure);
    // The history is filled with the full range, so the average starts at the slowest answer and
    // has to be brought down by real hits.
    m_ring.fill(m_range);
    m_lastHitTime = m_average = m_previousAverage = m_range;
    // No target has been shown since the reset, so the next JudgeLastTarget clears this flag and
    // returns without judging.
    m_skipJudgement = true;
    if (m_host.HasPane()) {
        m_host.PostPane(WM_BOMBINFO, BOMB_RESET, PackBombValue(m_range, m_passSteps));
        m_host.PostPane(WM_BOMBINFO, BOMB_SETRANGE, PackBombValue(m_range, m_passSteps));
    }
    m_sectionPasses = 0;
    if (m_host.ApplyKeySignature(m_currentMeasure))
        m_host.RedrawStavesAndKeys();
    SetStaffRedrawFlags();
    RedrawTargets();
    m_forceNewTarget = true;
}

void NoteGame::ResetCounters() {
    m_shields = 100;
    PostShields();
    SetTargetCount(0);
    SetPassedCount(0);
    SetLateCount(0);
    SetMissedCount(0);
    // Zero makes the next new target load fresh candidates.
    m_refillCounter = 0;
}

// m_timerPeriod mirrors the running timer, with 0 for none; OnTimer compares it with kTickMs to
// see whether the period must change.
bool NoteGame::StartTimerAt(unsigned periodMs) {
    if (!m_host.StartTimer(periodMs)) {
        m_timerPeriod = 0;
        return false;
    }
    m_timerPeriod = periodMs;
    return true;
}

// One command with three effects: an idle game starts anew, a paused one resumes in its saved
// state, and a running one is paused.
void NoteGame::OnGameStart() {
    m_host.LookUpPane();
    if (m_state == NOTESTATE_IDLE) {
        ResetGame(false);
        ResetCounters();
        // m_startX is also where PresentTarget returns to after the last position. With the
        // staff's left edge at 50, the target is at 241, the played chord at 337 and the wrong
        // chord at 145.
        m_targetX = m_startX = m_host.TrebleLeft() + kTargetOffset;
        m_playedX = m_targetX + kChordGap;
        m_wrongX = m_targetX - kChordGap;
        m_state = NOTESTATE_NEXTTARGET;
        m_host.InvalidateAll();
        if (!StartTimerAt(kTickMs)) {
            m_host.ShowMessage(kTimerText, kTimerCaption);
            return;
        }
        m_host.CaptureOn();
        m_startTime = m_host.Now();
    } else if (m_state == NOTESTATE_PAUSED) {
        m_state = m_savedState;
        if (m_host.HasPane())
            m_host.PostPane(WM_BOMBINFO, BOMB_UNPAUSE, 0);
        // These three states need the 40 ms tick at once. The others may resume slowly, because
        // OnTimer restores the fast period when it presents the next target.
        const bool fast = m_state == NOTESTATE_WAITING || m_state == NOTESTATE_EXPLODING ||
                          m_state == NOTESTATE_COMPLETED;
        if (!StartTimerAt(fast ? kTickMs : kSlowTickMs)) {
            m_host.ShowMessage(kTimerText, kTimerCaption);
            return;
        }
        // Keys held at the pause are forgotten and taken as released; otherwise BETWEEN could wait
        // for a note-off that came or went unnoticed during the pause.
        for (int s = 0; s < 2; ++s) {
            m_played[s].ClearNotes();
            m_wrong[s].ClearNotes();
        }
        m_keysReleased = true;
        m_host.CaptureOn();
        m_startTime = m_host.Now();
    } else {
        Pause();
    }
    SetStaffRedrawFlags();
    RedrawTargets();
    m_host.ClearNoteModeHint();
}

// Returns true only if this call moved a game into PAUSED. An idle game stays idle, though its
// timer and capture are still turned off.
bool NoteGame::Pause() {
    bool paused = false;
    // A second call must not get in here: it would save PAUSED as the state to resume and add the
    // same play time twice.
    if (m_state != NOTESTATE_PAUSED) {
        m_host.CaptureOff();
        m_host.KillTimer();
        m_timerPeriod = 0;
        if (m_state != NOTESTATE_IDLE)
            AddPlayTime();
        if (m_host.HasPane())
            m_host.PostPane(WM_BOMBINFO, BOMB_PAUSE, 0);
        if (m_state == NOTESTATE_IDLE) {
            m_savedState = NOTESTATE_IDLE;
        } else {
            m_savedState = m_state;
            m_state = NOTESTATE_PAUSED;
            paused = true;
        }
    }
    // The flags depend on m_state, so they are set after the change; in PAUSED and IDLE they erase
    // the chords from the staves.
    SetStaffRedrawFlags();
    RedrawTargets();
    return paused;
}

// Ends the game for good: nothing is saved for resuming, the pane is told to stop, and the frame
// is closed as the last step.
void NoteGame::Stop() {
    m_host.CaptureOff();
    m_host.KillTimer();
    m_timerPeriod = 0;
    m_host.SendPaneStop();
    m_state = m_savedState = NOTESTATE_IDLE;
    m_host.InvalidateAll();
    m_host.CloseFrame();
}

// The order matters: InitTiming works out the range from the settings, then ResetGame fills the
// history with it and posts it to the pane.
void NoteGame::Restart() {
    Pause();
    InitTiming();
    ResetGame(true);
    if (m_host.HasPane())
        m_host.PostPane(WM_BOMBINFO, BOMB_HIT, 0);
    // Clearing the saved state as well makes the next OnGameStart begin a new game instead of
    // resuming the old one.
    m_state = m_savedState = NOTESTATE_IDLE;
}

void NoteGame::NewStage(bool setStage) {
    // A game still running would keep its timer and capture after going idle.
    if (Running())
        Pause();
    ResetGame(setStage);
    m_streak = 0;
    m_shields = 100;
    PostShields();
    m_host.UpdateTitle();
    m_sectionPasses = 0;
    // Each time the search wraps to the section's first measure while loading, one pass is added
    // to the count.
    LoadCandidates(&m_sectionPasses);
    m_refillCounter = 0;
    m_state = m_savedState = NOTESTATE_IDLE;
}

void NoteGame::AddPlayTime() {
    // A start time of 0 means that no game has been timed yet. The time is not cleared afterwards,
    // so a second call would count the same span again.
    if (m_startTime == 0)
        return;
    m_elapsedSeconds += static_cast<std::int32_t>(m_host.Now() - m_startTime);
    m_host.AddNoteModeTime(m_elapsedSeconds);
    m_elapsedSeconds = 0;
}

// ---- Timer

void NoteGame::DrawBothTargets(int mode) {
    for (int s = 0; s < 2; ++s)
        m_host.DrawChord(s, m_target[s], m_form[s], m_targetX, mode);
}

// Overwrites the oldest entry of the ring. m_lastHitTime keeps the value for the pane message that
// JudgeLastTarget sends.
void NoteGame::RecordHit(std::uint32_t hit) {
    m_ring[static_cast<std::size_t>(m_writeIndex)] = hit;
    m_lastHitTime = hit;
    m_writeIndex = (m_writeIndex + 1) % kRingSize;
}

void NoteGame::OnTimer() {
    switch (m_state) {
    case NOTESTATE_NEXTTARGET: {
        // A result of 0 means the session has ended and the game is already paused, so no further
        // target may be shown.
        if (JudgeLastTarget() == 0)
            return;
        // With a count of 3, a target that keeps being missed is shown three times before a new
        // one is picked; 0 and 1 both give a new target each time.
        const std::int32_t repeat = m_host.Settings().MissedTargetRepeatCount;
        bool newTarget =
            m_forceNewTarget || m_lastTargetHit || repeat == 1 || m_repeatCount >= repeat;
        m_forceNewTarget = false;
        if (PresentTarget(newTarget) == 0)
            return;
        // A game resumed in a rest state ticks slowly; the bomb's countdown needs 40 ms again.
        if (m_timerPeriod != kTickMs && !StartTimerAt(kTickMs))
            m_host.ShowMessage(kTimerText, kTimerCaption);
        if (m_host.HasPane()) {
            m_host.PostPane(WM_BOMBINFO, BOMB_SETPOS, static_cast<std::uint32_t>(m_targetX));
            m_host.PostPane(WM_BOMBINFO, BOMB_STARTGAME, m_range);
        }
        // The pane was sent the same range just above, so both count from one value; this copy is
        // what HitTime measures against.
        m_countdown = m_range;
        m_state = NOTESTATE_WAITING;
        break;
    }
    // Reaching zero does not end this state. It is left when the pane reports the explosion or
    // when the right notes are played.
    case NOTESTATE_WAITING:
        if (m_countdown > 0)
            --m_countdown;
        RedrawTargets();
        break;
    case NOTESTATE_EXPLODING:
        RedrawTargets();
        if (m_countdown > 0)
            --m_countdown;
        // OnBombInfo draws frame 1 and sets ten ticks; counts 9 to 1 then draw frames 2 to 10, and
        // the tenth tick erases the target. The miss enters the history as a full range, which
        // raises the average.
        if (m_countdown == 0) {
            DrawBothTargets(kModeErase);
            m_state = NOTESTATE_MISSED;
            SetMissedCount(m_missed + 1);
            RecordHit(m_range);
        } else {
            DrawBothTargets(11 - static_cast<int>(m_countdown));
        }
        break;
    // Both outcomes last a single tick. The countdown of 1 gives BETWEEN one tick of rest before
    // it looks at the keys.
    case NOTESTATE_COMPLETED:
    case NOTESTATE_MISSED:
        RedrawTargets();
        m_countdown = 1;
        m_state = NOTESTATE_BETWEEN;
        break;
    case NOTESTATE_BETWEEN:
        RedrawTargets();
        if (m_countdown > 0) {
            // The next target waits until the keys are up, so that notes still held from this one
            // are not carried into it.
            --m_countdown;
        } else if (m_keysReleased) {
            DrawBothTargets(kModeErase);
            m_state = NOTESTATE_NEXTTARGET;
        }
        break;
    case NOTESTATE_PAUSED:
        m_host.CaptureOff();
        m_host.KillTimer();
        m_timerPeriod = 0;
        break;
    default:
        break;
    }
}

int NoteGame::OnBombInfo(std::int32_t code, std::uint32_t) {
    // A report arriving after the state has moved on, such as one that crosses with a correct
    // answer, is ignored and cannot turn a hit into a miss.
    if (code != BOMB_EXPLODED || m_state != NOTESTATE_WAITING)
        return 0;
    DrawBothTargets(1);
    m_countdown = 10;
    if (!StartTimerAt(kTickMs)) {
        m_host.ShowMessage("Couldn't create Windows timer (ExplodingTimer).",
                           "Error in ChordView OnBombInfo");
        return -1;
    }
    m_state = NOTESTATE_EXPLODING;
    return 0;
}

// ---- Targets

int NoteGame::GetNextChordPair(CChordItem& treble, CChordItem& bass, int* trebleStart,
                               int* bassStart, int* wrapped) {
    if (!m_host.HasDocument())
        return 0;
    int found[2] = {0, 0};
    int notes =
        m_host.GetNextTargetChords(&treble, &bass, trebleStart, bassStart, &found[0], &found[1]);
    // When neither staff yields a chord, the search goes back to the section's first measure and
    // is tried once more. The single retry keeps a section without notes from looping.
    if (!found[0] && !found[1]) {
        m_host.LocateMeasure(m_host.SectionFirstMeasure());
        notes = m_host.GetNextTargetChords(&treble, &bass, trebleStart, bassStart, &found[0],
                                           &found[1]);
        *wrapped = 1;
    } else {
        *wrapped = 0;
    }
    treble.AveragePitch();
    bass.AveragePitch();
    return notes;
}

// Returns the total number of notes loaded; PresentTarget takes 0 as a section with nothing to
// play. passes may be null when the wraps need not be counted.
int NoteGame::LoadCandidates(int* passes) {
    int total = 0;
    for (int c = 0; c < kCandidates; ++c) {
        // Both emptied: a staff the document leaves alone must not keep an older chord.
        m_candidates[c][0].ClearNotes();
        m_candidates[c][1].ClearNotes();
        int wrapped = 0;
        total += GetNextChordPair(m_candidates[c][0], m_candidates[c][1], &m_candidateStart[c][0],
                                  &m_candidateStart[c][1], &wrapped);
        if (wrapped && passes)
            ++*passes;
    }
    return total;
}

// Shows a new target, or the same one again at the next position. Returns 0 only when no notes
// were found, after pausing the game.
int NoteGame::PresentTarget(bool newTarget) {
    if (newTarget) {
        m_repeatCount = 1;
        int passes = 0;
        // Candidates are reloaded when the counter is 0. It runs from 1 to 9 and back to 0, so one
        // load serves ten new targets; a failed load leaves it at 0 and the next attempt loads
        // again.
        if (m_refillCounter == 0 && LoadCandidates(&passes) == 0) {
            Pause();
            m_host.ShowMessage("No notes found", "Error");
            return 0;
        }
        m_sectionPasses += passes;
        m_target[0].ClearNotes();
        m_target[1].ClearNotes();
        // A draw of 0 is repeated once, so the first candidate comes up only when both draws give
        // 0 and is the least frequent.
        int c = m_host.Random() % kCandidates;
        if (c == 0)
            c = m_host.Random() % kCandidates;
        m_target[0].CopyNotes(m_candidates[c][0]);
        m_target[1].CopyNotes(m_candidates[c][1]);
        if (++m_refillCounter == 10)
            m_refillCounter = 0;
        // The measure is taken from the treble chord's start tick, or from the bass chord's when
        // the treble staff has no notes.
        const int start =
            m_candidates[c][0].Count() ? m_candidateStart[c][0] : m_candidateStart[c][1];
        const int previous = m_currentMeasure;
        m_currentMeasure = m_host.MeasureOfTick(start);
        if (m_currentMeasure != previous && m_host.ApplyKeySignature(m_currentMeasure))
            m_host.InvalidateAll();
    } else {
        ++m_repeatCount;
    }
    if (m_host.ApplyKeySignature(m_currentMeasure))
        m_host.RedrawStavesAndKeys();

    // The step comes before drawing, so the first target is one step right of m_startX. With staff
    // edges at 50 and 800 the positions run 268, 295 and so on to 592; 619 would pass 608, so the
    // next is 241.
    m_targetX += kTargetStep;
    if (m_targetX > m_host.TrebleRight() - kTargetMargin)
        m_targetX = m_startX;
    m_playedX = m_targetX + kChordGap;
    m_wrongX = m_targetX - kChordGap;

    bool shown = false;
    for (int s = 0; s < 2; ++s) {
        CChordItem& target = m_target[s];
        if (target.Count() == 0)
            continue;
        shown = true;
        // Form 0 has one chance in six, form 1 three and form 2 two. Form 0 keeps stem direction
        // 0, and RedrawTargets likewise chooses no stem for it.
        const int r = m_host.Random() % 6;
        std::int32_t stem = 0;
        if (r == 0) {
            m_form[s] = 0;
        } else {
            m_form[s] = r <= 3 ? 1 : 2;
            stem = m_host.ChooseStemDirection(s, target);
        }
        target.m_stemDirection = stem;
        m_played[s].ClearNotes();
        m_wrong[s].ClearNotes();
        m_played[s].m_stemDirection = m_wrong[s].m_stemDirection = stem;
        m_host.DrawChord(s, target, m_form[s], m_targetX, kModeTarget);
        m_targetFlag[s] = Redraw::None;
        m_complete[s] = false;
    }
    // One target however many staves it takes, as passed, late and missed count it.
    if (shown)
        SetTargetCount(m_targets + 1);
    m_lastTargetHit = false;
    m_keysReleased = true;
    return 1;
}

// ---- Played notes

int NoteGame::WrongStaff(std::uint8_t note) const {
    const CChordItem& treble = m_target[0];
    const CChordItem& bass = m_target[1];
    if (bass.Count() == 0)
        return 0;
    if (treble.Count() == 0)
        return 1;
    // If the pitch ranges of the two chords overlap, nearness says little and the note goes to the
    // treble staff.
    if (Highest(bass) >= Lowest(treble) && Highest(treble) >= Lowest(bass))
        return 0;
    // The nearer average wins and a tie goes to treble: with averages 72 and 48, note 60 is treble
    // and 59 is bass.
    return std::abs(note - treble.m_averagePitch) <= std::abs(note - bass.m_averagePitch) ? 0 : 1;
}

// Steps used so far: range 100 with 70 left gives 30. An answer before the first tick counts as 1,
// and a countdown above the range gives the whole range.
std::uint32_t NoteGame::HitTime() const {
    std::int64_t hit = static_cast<std::int64_t>(m_range) - static_cast<std::int64_t>(m_countdown);
    if (hit < 0)
        hit = m_range;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(hit, 1));
}

int NoteGame::OnMidiInput(std::uint32_t message) {
    // The status is in the low byte, then note and velocity; 0x403C90 is note 60 on with velocity
    // 64. The channel bits are masked off, and a note-on with velocity 0 counts as a release.
    const std::uint32_t status = message & 0xF0;
    const auto note = static_cast<std::uint8_t>((message >> 8) & 0x7F);
    const std::uint32_t velocity = (message >> 16) & 0xFF;
    const bool on = status == 0x90 && velocity > 0;
    const bool off = status == 0x80 || (status == 0x90 && velocity == 0);
    if (!on && !off)
        return 0;
    // Messages queued before capture went off still arrive: they keep the chords current but
    // neither judge nor restart a stopped game.
    const bool live = Running();

    ChordNote played;
    played.pitch = note;
    played.duration = 120;
    if (on) {
        m_keysReleased = false;
        bool inTarget = false;
        // A pitch that occurs in both targets is added on both staves, so one key can serve both
        // chords.
        for (int s = 0; s < 2; ++s) {
            if (m_target[s].HasNote(note)) {
                m_played[s].AddNote(played);
                m_playedFlag[s] = Redraw::Draw;
                inTarget = true;
            }
        }
        if (!inTarget) {
            const int s = WrongStaff(note);
            m_wrong[s].AddNote(played);
            m_wrongFlag[s] = Redraw::Draw;
            // Each wrong note costs 2 shields, so a full 100 is used up by 50 of them. The value
            // stops at 0.
            if (live && m_shields > 0) {
                m_shields = std::max(0, m_shields - 2);
                PostShields();
            }
        }
    } else {
        // The staff a note went to is not remembered, so a release is looked for in both chords of
        // both staves.
        for (int s = 0; s < 2; ++s) {
            if (m_played[s].RemoveNote(note))
                m_playedFlag[s] = Redraw::Draw;
            if (m_wrong[s].RemoveNote(note))
                m_wrongFlag[s] = Redraw::Draw;
        }
    }

    if (live) {
        for (int s = 0; s < 2; ++s) {
            if (m_target[s].SameNotes(m_played[s])) {
                m_complete[s] = true;
                m_targetFlag[s] = Redraw::Draw;
                m_playedFlag[s] = Redraw::Erase;
            } else {
                // A chord that was complete and no longer is gets redrawn, to lose its completed
                // look.
                if (m_complete[s])
                    m_targetFlag[s] = Redraw::Draw;
                m_complete[s] = false;
            }
        }
        if (m_complete[0] && m_complete[1] && m_wrong[0].Count() == 0 && m_wrong[1].Count() == 0) {
            // Further notes that arrive while the state is still COMPLETED must not score the same
            // target twice. The time is read before the state changes and decides between passed
            // and late.
            if (m_state != NOTESTATE_COMPLETED) {
                const std::uint32_t hit = HitTime();
                m_lastTargetHit = true;
                ScoreHit();
                if (hit <= m_passSteps)
                    SetPassedCount(m_passed + 1);
                else
                    SetLateCount(m_late + 1);
            }
            m_targetFlag[0] = m_targetFlag[1] = Redraw::Draw;
            m_complete[0] = m_complete[1] = true;
            if (m_host.HasPane())
                m_host.PostPane(WM_BOMBINFO, BOMB_HIT, 0);
            if (!StartTimerAt(kTickMs)) {
                m_host.ShowMessage("Couldn't create Windows timer (Frame Timer).",
                                   "Error in ChordView OnMidiInput");
                return -1;
            }
            m_state = NOTESTATE_COMPLETED;
        }
    }
    // With no key left in any of the four chords, BETWEEN may move on to the next target.
    if (m_played[0].Count() == 0 && m_played[1].Count() == 0 && m_wrong[0].Count() == 0 &&
        m_wrong[1].Count() == 0)
        m_keysReleased = true;
    // The chords the note changed are drawn now rather than at the next tick (up to 40 ms
    // later), in the states whose tick would draw them; the game's timing is untouched.
    if (TickRedrawsChords()) {
        RedrawTargets();
        // The tick draws an explosion frame over a redrawn target; so does this.
        if (m_state == NOTESTATE_EXPLODING && m_countdown > 0 && m_countdown <= 10)
            DrawBothTargets(11 - static_cast<int>(m_countdown));
    }
    return 0;
}

// NEXTTARGET is left out because its tick replaces the target, and IDLE and PAUSED because their
// chords are erased.
bool NoteGame::TickRedrawsChords() const {
    return m_state == NOTESTATE_WAITING || m_state == NOTESTATE_EXPLODING ||
           m_state == NOTESTATE_COMPLETED || m_state == NOTESTATE_MISSED ||
           m_state == NOTESTATE_BETWEEN;
}

// ---- Scoring and judging

void NoteGame::ScoreHit() {
    const std::uint32_t e = HitTime();
    RecordHit(e);
    const double notes = m_target[0].Count() + m_target[1].Count();
    // Faster answers earn more per note: with m_maxRange 250 and four notes, 22 steps give (1 +
    // 250/125) x 4 = 12 points and 97 steps give 5. Fractions are dropped.
    const double gain =
        (1.0 + static_cast<double>(m_maxRange) / std::pow(static_cast<double>(e) + 3.0, 1.5)) *
        notes;
    m_points += static_cast<std::int32_t>(gain);
}

// Closes the books on the last target before the next is shown: updates average, range and streak,
// then checks for the session's end. Returns 0 when the session is over.
int NoteGame::JudgeLastTarget() {
    if (m_skipJudgement) {
        m_skipJudgement = false;
        return 1;
    }
    m_previousAverage = m_average;
    std::uint64_t sum = 0;
    for (std::uint32_t hit : m_ring)
        sum += hit;
    m_average = static_cast<std::uint32_t>(sum / kRingSize);

    const NoteGameSettings& s = m_host.Settings();
    if (s.TimerWindowRescale != 0)
        m_range = RescaledRange(m_average, m_previousAverage, m_passSteps, m_areaFactor, m_range,
                                m_maxRange);

    // Counts judgements in a row with the average, not the single hit, below the pass time; one
    // slower average resets it to 0.
    m_streak = m_average < m_passSteps ? m_streak + 1 : 0;

    // Type 1 ends after a set number of targets and checks neither shields nor streak. Otherwise
    // the section must be traversed often enough with a streak of at least eight, or the shields
    // run out.
    if (s.SessionLengthType == 1) {
        if (m_targets >= s.SessionLengthTargetCount) {
            if (m_targets > s.SessionLengthTargetCount && m_targets > 0)
                SetTargetCount(m_targets - 1);
            Pause();
            // A target counted as neither passed, late nor missed is added to the missed ones.
            if (m_targets > m_passed + m_late + m_missed)
                SetMissedCount(m_missed + 1);
            m_host.GameEvent(GAME_NOTE_SESSION_COMPLETE);
            return 0;
        }
    } else if (m_sectionPasses >= s.SessionLengthSectionTraverseCount && m_streak > 7) {
        Pause();
        m_host.GameEvent(GAME_NOTE_PASSED);
        return 0;
    } else if (m_shields < 1) {
        Pause();
        m_host.GameEvent(GAME_SHIELDS_DEPLETED);
        return 0;
    }

    if (m_host.HasPane())
        m_host.PostPane(WM_BOMBINFO, BOMB_ADDHIT,
                        PackBombValue(m_average, m_lastTargetHit ? m_lastHitTime : kHitMissed));
    return 1;
}

// ---- Chord redraw

void NoteGame::SetStaffRedrawFlags() {
    // Reads m_state, so callers change the state first. The flags take effect at the next
    // RedrawTargets.
    const bool erase =
        m_state == NOTESTATE_IDLE || m_state == NOTESTATE_NEXTTARGET || m_state == NOTESTATE_PAUSED;
    const Redraw flag = erase ? Redraw::Erase : Redraw::Draw;
    for (int s = 0; s < 2; ++s)
        m_targetFlag[s] = m_playedFlag[s] = m_wrongFlag[s] = flag;
}

// Carries out the flags and clears them: Draw becomes None, and Erase becomes Erased for played
// and wrong chords so they are erased once. A target's Erase flag stays set.
void NoteGame::RedrawTargets() {
    for (int s = 0; s < 2; ++s) {
        const int other = 1 - s;
        if (m_targetFlag[s] == Redraw::Draw) {
            m_host.DrawChord(s, m_target[s], m_form[s], m_targetX, kModeErase);
            m_host.DrawChord(s, m_target[s], m_form[s], m_targetX,
                             m_complete[s] ? kModeComplete : kModeTarget);
            m_targetFlag[s] = Redraw::None;
        } else if (m_targetFlag[s] == Redraw::Erase) {
            m_host.DrawChord(s, m_target[s], m_form[s], m_targetX, kModeErase);
        }

        if (m_wrongFlag[s] == Redraw::Draw || m_wrongFlag[s] == Redraw::Erase) {
            // Erasing uses the chord as last drawn, because m_wrong may have gained or lost notes
            // since. When DrawChord returns true, the other staff is repaired under that chord.
            if (m_host.DrawChord(s, m_lastWrong[s], m_form[s], m_wrongX, kModeErase))
                m_host.RedrawStaffUnder(other, m_lastWrong[s]);
            if (m_wrongFlag[s] == Redraw::Draw) {
                if (m_form[s] != 0)
                    m_host.ChooseStemDirection(s, m_wrong[s]);
                m_host.DrawChord(s, m_wrong[s], m_form[s], m_wrongX, kModeWrong);
                m_lastWrong[s] = m_wrong[s];
                m_wrongFlag[s] = Redraw::None;
            } else {
                m_wrongFlag[s] = Redraw::Erased;
            }
        }

        if (m_playedFlag[s] == Redraw::Draw || m_playedFlag[s] == Redraw::Erase) {
            m_host.DrawChord(s, m_lastPlayed[s], m_form[s], m_playedX, kModeErase);
            if (m_playedFlag[s] == Redraw::Draw) {
                if (m_form[s] != 0)
                    m_host.ChooseStemDirection(s, m_played[s]);
                m_host.DrawChord(s, m_played[s], m_form[s], m_playedX, kModeComplete);
                m_lastPlayed[s] = m_played[s];
                m_playedFlag[s] = Redraw::None;
            } else {
                m_playedFlag[s] = Redraw::Erased;
            }
        }
    }
}

// ---- Counters

std::int32_t NoteGame::SetTargetCount(std::int32_t n) {
    m_targets = n;
    // The pane index follows the order of the indicators in ZSplitFrame::OnCreate: 4 targets, 5
    // passed, 6 late, 7 missed.
    m_host.SetCounterPane(4, n);
    return n;
}
std::int32_t NoteGame::SetPassedCount(std::int32_t n) {
    m_passed = n;
    m_host.SetCounterPane(5, n);
    return n;
}
std::int32_t NoteGame::SetLateCount(std::int32_t n) {
    m_late = n;
    m_host.SetCounterPane(6, n);
    return n;
}
std::int32_t NoteGame::SetMissedCount(std::int32_t n) {
    m_missed = n;
    m_host.SetCounterPane(7, n);
    return n;
}

// Sends the stored counts to the panes again without changing them.
void NoteGame::SendCounters() {
    m_host.SetCounterPane(4, m_targets);
    m_host.SetCounterPane(5, m_passed);
    m_host.SetCounterPane(6, m_late);
    m_host.SetCounterPane(7, m_missed);
}

void NoteGame::PostShields() {
    // An unchanged value is not sent again. Without a pane the last posted value stays as it was,
    // so a later call can still deliver the current one.
    if (m_shields == m_lastShieldsPosted || !m_host.HasPane())
        return;
    m_host.PostPane(WM_SHIELDSINFO, 0, static_cast<std::uint32_t>(m_shields));
    m_lastShieldsPosted = m_shields;
}
