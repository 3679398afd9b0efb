#pragma once

// NoteGame: the note-mode game of the note view (CChordVw), apart from its widget. It keeps the
// game's states on the view's 40-ms timer, the timing taken from the [NoteMode] settings, the
// target chords drawn from the lesson's section, the chords played against them, the hit times,
// points, shields and counters, and when a session ends. Everything it does outside itself goes
// through NoteGameHost: the view's timer, drawing and status panes, the timer pane's messages,
// MIDI capture, the clock, the random numbers and the lesson document. Tests drive it with a
// scripted host (manual clock, scripted MIDI messages).
//
// Units: steps of 40 ms; ticks are the lesson's song positions; staff 0 is the treble, staff 1
// the bass game staff. User-interface thread only.

#include "lesson/ScoreItem.h"
#include "platform/Window.h"
#include "score/ScoreRenderer.h"

#include <array>
#include <cstdint>

// The game's states.
enum NoteGameState : std::int32_t {
    NOTESTATE_IDLE = 0,       // no game; timer off; MIDI capture off
    NOTESTATE_NEXTTARGET = 1, // next tick: judge the last target, present the next one
    NOTESTATE_WAITING = 2,    // target shown, bomb falling
    NOTESTATE_EXPLODING = 3,  // the bomb reached the bottom; 10 explosion frames
    NOTESTATE_COMPLETED = 4,  // the target was played completely
    NOTESTATE_MISSED = 5,     // the explosion has ended
    NOTESTATE_BETWEEN = 6,    // one tick's rest, then waiting until all keys are released
    NOTESTATE_PAUSED = 7,     // timer off; MIDI capture off
};

// Between the note view and its timer pane: wParam a BombInfoCode, lParam its value.
inline constexpr platform::UINT WM_BOMBINFO = platform::WM_USER + 1;
// From the note view to its pane: lParam the shields (0 to 100).
inline constexpr platform::UINT WM_SHIELDSINFO = platform::WM_USER + 2;

enum BombInfoCode : std::int32_t {
    BOMB_SETPOS = 2,    // the target's x in the note view
    BOMB_STARTGAME = 3, // the range in steps: the bomb starts falling
    BOMB_PAUSE = 4,     // 0
    BOMB_UNPAUSE = 5,   // 0
    BOMB_HIT = 6,       // 0: a target was completed, or the game restarted
    BOMB_STOP = 8,      // 0, sent: the frame closes
    BOMB_RESET = 9,     // range << 16 | pass steps
    BOMB_SETRANGE = 10, // range << 16 | pass steps
    BOMB_ADDHIT = 11,   // average << 16 | last hit time, or | kHitMissed
    BOMB_EXPLODED = 12, // 0: from the pane, the bomb reached the bottom
};

// The hit value of a missed target in BOMB_ADDHIT.
inline constexpr std::uint32_t kHitMissed = 0xFFFE;

// Both halves of a packed pane value are 16-bit.
constexpr std::uint32_t PackBombValue(std::uint32_t high, std::uint32_t low) {
    return ((high & 0xFFFF) << 16) | (low & 0xFFFF);
}

// Colour modes of the chord drawing in note mode: 1 to 10 the explosion frames, then these and
// kModeErase.
inline constexpr int kModeTarget = kModeBlack;
inline constexpr int kModeComplete = kModeGreen; // also the played chord
inline constexpr int kModeWrong = kModeRed;

// The [NoteMode] settings the game and the timer pane read, as stored (unchecked).
struct NoteGameSettings {
    std::int32_t NotePassLevel = 3;
    std::int32_t NoteModeCustomPassTime = 880;
    std::int32_t MissedTargetRepeatCount = 3;
    std::int32_t SessionLengthType = 0;
    std::int32_t SessionLengthSectionTraverseCount = 2;
    std::int32_t SessionLengthTargetCount = 50;
    std::int32_t TimerWindowRescale = 0;
    std::int32_t TimerWindowPassAreaRatio = 2;
    std::int32_t TimerWindowShowHitGraph = 1;
    std::int32_t TimerWindowShowShieldsBar = 1;
};

// Pass time in ms of a pass level; level 0 takes the custom time, kept to 0..10,000 ms; a level
// outside 0..10 counts as level 1.
std::uint32_t PassTimeOfLevel(std::int32_t level, std::int32_t customMs);
// TimerWindowPassAreaRatio kept to 1..10.
std::int32_t ClampPassAreaRatio(std::int32_t ratio);
// The bomb's range after a judgement with the dynamic rescale on: from the new and previous
// average hit time, the pass steps, the area factor, the current and the maximum range.
std::uint32_t RescaledRange(std::uint32_t average, std::uint32_t previousAverage,
                            std::uint32_t passSteps, float areaFactor, std::uint32_t range,
                            std::uint32_t maxRange);

class NoteGameHost {
public:
    virtual ~NoteGameHost() = default;

    // The game timer (the view's timer 1); false when it could not be started.
    virtual bool StartTimer(unsigned periodMs) = 0;
    virtual void KillTimer() = 0;
    virtual void CaptureOn() = 0;
    virtual void CaptureOff() = 0;

    // The timer pane of the same frame: looked up again, known, posted to, sent its stop.
    virtual void LookUpPane() = 0;
    virtual bool HasPane() const = 0;
    virtual void PostPane(platform::UINT message, std::int32_t code, std::uint32_t value) = 0;
    virtual void SendPaneStop() = 0;

    // Seconds since 1970; 0..32767.
    virtual std::uint32_t Now() = 0;
    virtual int Random() = 0;
    virtual void ShowMessage(const char* text, const char* caption) = 0;
    virtual const NoteGameSettings& Settings() const = 0;
    virtual void AddNoteModeTime(std::int32_t seconds) = 0;
    // Status pane 4 to 7 of the note frame's bar gets a counter.
    virtual void SetCounterPane(int pane, std::int32_t value) = 0;

    // The lesson document; the others do nothing without one.
    virtual bool HasDocument() const = 0;
    virtual int GetNextTargetChords(CChordItem* treble, CChordItem* bass, int* trebleStart,
                                    int* bassStart, int* trebleFound, int* bassFound) = 0;
    virtual void LocateMeasure(int measure) = 0;
    virtual int SectionFirstMeasure() const = 0;
    virtual int CurrentStage() const = 0;
    virtual void SetStage(int stage) = 0;
    virtual int MeasureOfTick(int tick) = 0;
    virtual void GameEvent(std::int32_t event) = 0;
    virtual void ClearNoteModeHint() = 0;

    // The view: the key signature of a measure to both staves (true when the key changed), a
    // redraw of the staves with their key signatures, a full invalidation, closing the frame,
    // the frame title.
    virtual bool ApplyKeySignature(int measure) = 0;
    virtual void RedrawStavesAndKeys() = 0;
    virtual void InvalidateAll() = 0;
    virtual void CloseFrame() = 0;
    virtual void UpdateTitle() = 0;
    // Left and right x of the treble staff.
    virtual int TrebleLeft() const = 0;
    virtual int TrebleRight() const = 0;
    // Chord drawing on a game staff: stem direction stored in the chord, layout and draw at x
    // with a display form (0 whole, 1 half, 2 quarter head) and colour mode (answers whether
    // anything was drawn), the lines of a staff under a chord that was erased.
    virtual int ChooseStemDirection(int staff, CChordItem& chord) = 0;
    virtual int DrawChord(int staff, CChordItem& chord, int form, int x, int mode) = 0;
    virtual void RedrawStaffUnder(int staff, const CChordItem& chord) = 0;
};

// Redraw flags of one chord.
enum class Redraw : std::uint8_t { None = 0, Draw = 1, Erase = 2, Erased = 3 };

class NoteGame {
public:
    static constexpr int kRingSize = 15;
    static constexpr int kCandidates = 9;
    static constexpr unsigned kTickMs = 40;
    static constexpr unsigned kSlowTickMs = 120;

    explicit NoteGame(NoteGameHost& host);

    // ---- Timing, reset, commands
    void InitTiming();
    void ResetGame(bool setStage);
    void ResetCounters();
    // Start/Stop: starts when idle, resumes when paused, else pauses.
    void OnGameStart();
    // Pause; also for the document when the application is deactivated. True when a running
    // game was paused.
    bool Pause();
    void Stop();
    void Restart();
    // New Stage (and hints 18, 20) with setStage; the stage reset of hint 31 without.
    void NewStage(bool setStage);

    // ---- Messages
    void OnTimer();
    int OnBombInfo(std::int32_t code, std::uint32_t value);
    int OnMidiInput(std::uint32_t message);

    // ---- Targets and scoring
    int LoadCandidates(int* passes);
    int GetNextChordPair(CChordItem& treble, CChordItem& bass, int* trebleStart, int* bassStart,
                         int* wrapped);
    int PresentTarget(bool newTarget);
    void ScoreHit();
    int JudgeLastTarget();
    // The range minus the countdown, signed: a countdown above the range (an explosion with a
    // range below 10) gives the range; at least 1.
    std::uint32_t HitTime() const;

    // ---- Chord redraw
    void SetStaffRedrawFlags();
    void RedrawTargets();

    // ---- Counters (each sent to its pane)
    std::int32_t SetTargetCount(std::int32_t n);
    std::int32_t SetPassedCount(std::int32_t n);
    std::int32_t SetLateCount(std::int32_t n);
    std::int32_t SetMissedCount(std::int32_t n);
    void PostShields();
    // Sends the four counters to their panes.
    void SendCounters();

    // ---- State, read by the view and tests
    NoteGameState State() const { return m_state; }
    NoteGameState SavedState() const { return m_savedState; }
    bool Running() const { return m_state != NOTESTATE_IDLE && m_state != NOTESTATE_PAUSED; }
    std::uint32_t PassSteps() const { return m_passSteps; }
    std::uint32_t Range() const { return m_range; }
    std::uint32_t MaxRange() const { return m_maxRange; }
    std::uint32_t Countdown() const { return m_countdown; }
    std::uint32_t Average() const { return m_average; }
    std::uint32_t LastHitTime() const { return m_lastHitTime; }
    std::uint32_t Streak() const { return m_streak; }
    std::int32_t Targets() const { return m_targets; }
    std::int32_t Passed() const { return m_passed; }
    std::int32_t Late() const { return m_late; }
    std::int32_t Missed() const { return m_missed; }
    std::int32_t Points() const { return m_points; }
    std::int32_t Shields() const { return m_shields; }
    int SectionPasses() const { return m_sectionPasses; }
    int RepeatCount() const { return m_repeatCount; }
    int CurrentMeasure() const { return m_currentMeasure; }
    void SetCurrentMeasure(int measure) { m_currentMeasure = measure; }
    int TargetX() const { return m_targetX; }
    int PlayedX() const { return m_playedX; }
    int WrongX() const { return m_wrongX; }
    int DisplayForm(int staff) const { return m_form[staff]; }
    bool KeysReleased() const { return m_keysReleased; }
    bool TargetComplete(int staff) const { return m_complete[staff]; }
    const CChordItem& Target(int staff) const { return m_target[staff]; }
    const CChordItem& Played(int staff) const { return m_played[staff]; }
    const CChordItem& Wrong(int staff) const { return m_wrong[staff]; }
    Redraw TargetFlag(int staff) const { return m_targetFlag[staff]; }
    // Seconds of the running period not yet added to the practice times.
    std::int32_t ElapsedSeconds() const { return m_elapsedSeconds; }

private:
    void AddPlayTime();
    bool StartTimerAt(unsigned periodMs);
    void DrawBothTargets(int mode);
    bool TickRedrawsChords() const;
    int WrongStaff(std::uint8_t note) const;
    void RecordHit(std::uint32_t hit);

    NoteGameHost& m_host;

    // Timing.
    std::uint32_t m_passSteps = 0;
    float m_areaFactor = 3.0f;
    std::uint32_t m_range = 0;
    std::uint32_t m_maxRange = 0;
    std::uint32_t m_countdown = 0;
    unsigned m_timerPeriod = 0; // 0 while the timer is off

    // Hit statistics.
    std::array<std::uint32_t, kRingSize> m_ring{};
    int m_writeIndex = 0;
    std::uint32_t m_lastHitTime = 0;
    std::uint32_t m_average = 0;
    std::uint32_t m_previousAverage = 0;
    bool m_skipJudgement = true;
    std::uint32_t m_streak = 0;

    // Counters.
    std::int32_t m_targets = 0;
    std::int32_t m_passed = 0;
    std::int32_t m_late = 0;
    std::int32_t m_missed = 0;
    std::int32_t m_points = 0;
    std::int32_t m_shields = 100;
    std::int32_t m_lastShieldsPosted = 0;

    // Control.
    NoteGameState m_state = NOTESTATE_IDLE;
    NoteGameState m_savedState = NOTESTATE_IDLE;
    int m_repeatCount = 0;
    bool m_forceNewTarget = true;
    bool m_lastTargetHit = true;
    bool m_keysReleased = true;
    bool m_complete[2] = {true, true};
    int m_refillCounter = 0;
    int m_sectionPasses = 0;
    std::uint32_t m_startTime = 0;
    std::int32_t m_elapsedSeconds = 0;

    // Targets.
    CChordItem m_target[2];
    CChordItem m_played[2];
    CChordItem m_wrong[2];
    CChordItem m_lastPlayed[2];
    CChordItem m_lastWrong[2];
    CChordItem m_candidates[kCandidates][2];
    int m_candidateStart[kCandidates][2] = {};
    int m_form[2] = {0, 0};
    Redraw m_targetFlag[2] = {Redraw::None, Redraw::None};
    Redraw m_playedFlag[2] = {Redraw::None, Redraw::None};
    Redraw m_wrongFlag[2] = {Redraw::None, Redraw::None};
    int m_targetX = 0;
    int m_startX = 0;
    int m_playedX = 0;
    int m_wrongX = 0;
    int m_currentMeasure = 0;
};
