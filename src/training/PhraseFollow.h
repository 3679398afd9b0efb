#pragma once

// PhraseFollower: what the phrase view does apart from painting, without a window. It starts and
// stops recording and listening, follows the sequencer's song position on the 40-ms play timer
// measure by measure (turning lines and pages), ends and scores a recording that passed the
// section's end, answers the metronome's beats, runs the view's update hints and its measure
// commands. CPhraseVw owns one and forwards its messages; tests drive it through a fake host on a
// manual clock, with beats given as MavonSeq posts them.
//
// Units: ticks for song positions, measures from 0, milliseconds for timers, seconds of calendar
// time for practice times. User-interface thread only: MavonSeq's threads reach it only through
// the posted WM_METRONOMEBEAT and WM_TEMPOCHANGE, whose parameters are passed on unchanged.

#include "gdi/Types.h"
#include "training/GameEvent.h"
#include "training/LessonState.h"
#include "training/PhraseLayout.h"

#include <cstdint>

class CScoreRenderer;

// The phrase view's own hint codes, beside the document's (ViewHint.h).
enum PhraseHint : std::int32_t {
    HINT_PAGE_TURN = 1,
    HINT_LINE_PLAYED = 2,
    HINT_LINE_CHANGE = 4,
    HINT_CURSOR_OFF = 5,
    HINT_CURSOR_ON = 6,
    HINT_COUNTIN_BEGIN = 7,
    HINT_PLAY_BEGIN = 8,
    HINT_COUNTIN_LAST = 9,
    HINT_REDRAW = 25,
    HINT_LAYOUT_SECTION = 26,
    HINT_LAYOUT_AT_PAGE = 27,
};

// Measure cursor flags.
inline constexpr std::uint16_t kCursorCurrent = 0x01;
inline constexpr std::uint16_t kCursorComing = 0x10; // current measure marked as the coming one
inline constexpr std::uint16_t kCursorNext = 0x100;  // next measure marked (while recording)
inline constexpr std::uint16_t kCursorPlaying = 0x101;

inline constexpr unsigned kPlayTimerMs = 40;
inline constexpr unsigned kBeatBoxTimerId = 2;
inline constexpr unsigned kBeatBoxTimerMs = 80;

// A window timer's period as the view sets it: 40 to 5000 ms.
unsigned ClampTimerPeriod(unsigned periodMs);

// The application settings the phrase view reads at each Start and Listen.
struct PhraseSettings {
    std::int32_t midiRecordOn = 1;
    std::int32_t countIn = 0;
    std::int32_t showBeatCount = 0;
    std::int32_t showBeatFlash = 0;
    std::uint32_t passPercentage = 90;
};

// What the follower asks of its view, the lesson document and the application.
class PhraseHost {
public:
    virtual ~PhraseHost() = default;

    // ---- Document (null lesson state: no document; the follower then does nothing)
    virtual CLessonState* LessonState() = 0;
    virtual std::uint8_t SeqState() = 0; // SEQ_RECORDING 1, SEQ_PLAYING 2
    virtual unsigned SeqTime() = 0;
    virtual int MeasureOfTick(unsigned tick) = 0;
    virtual void GameEvent(std::int32_t event) = 0;
    virtual void RegisterMetronome() = 0;
    virtual void StartStopRecording() = 0;
    virtual void StartStopPlayback() = 0;
    virtual void StoreCapturedNotes() = 0;
    virtual bool IsPastSectionEnd() = 0;
    virtual void LocateMeasure(int measure) = 0;
    virtual void ScorePhrase(int target1, int target2, std::int32_t& total,
                             std::int32_t& correct) = 0;
    virtual void StopSequencer() = 0;
    virtual void ClearResults(int target1, int target2) = 0;

    // ---- View window
    // SetTimer answers the id, 0 on failure.
    virtual unsigned SetTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;
    // "Couldn't create Windows timer." in a message box.
    virtual void ShowTimerError() = 0;
    virtual void ShowMessage(const char* text, const char* caption) = 0;
    virtual gdi::Rect ClientRect() = 0;
    virtual void InvalidateClient() = 0;
    virtual void InvalidateBand(const gdi::Rect& band) = 0;
    virtual void DrawMeasureCursor() = 0;
    virtual void DrawBeatIndicator(bool active, bool countIn, int beat, bool blank) = 0;
    // The record's notation options into the renderer.
    virtual void LoadSectionSettings(const CLessonState& state) = 0;
    virtual void UpdateFrameTitle() = 0;
    virtual void UpdateSectionPane() = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    virtual void ShowTempo(std::uint32_t tempoBits) = 0;
    virtual PhraseMeasureSource& MeasureSource() = 0;
    virtual CScoreRenderer& Renderer() = 0;
    // The view's initial update (a resize before the first activation runs it).
    virtual void InitialUpdate() = 0;

    // ---- Application
    virtual PhraseSettings Settings() = 0;
    virtual std::int64_t Now() = 0; // calendar seconds
    virtual void AddPhraseModeTime(std::int32_t seconds) = 0;
};

class PhraseFollower {
public:
    explicit PhraseFollower(PhraseHost& host);

    PhraseLayout& Layout() { return m_layout; }
    const PhraseLayout& Layout() const { return m_layout; }

    // ---- Start, stop and following the song
    void OnStartStop();
    void OnListen();
    // Sets a window timer of a clamped period (id 0 becomes 1); shows the error on failure.
    unsigned TimerStart(unsigned id, unsigned periodMs);
    void OnTimer(unsigned id);
    void OnPlayTimer();
    // WM_METRONOMEBEAT: wParam the beat index, lParam's low 16 bits the measure counter
    // (negative during the count-in).
    void OnMetronomeBeat(std::uintptr_t wParam, std::intptr_t lParam);
    void OnBeatIndicatorTimer(unsigned id);
    void OnTempoChange(std::intptr_t lParam);
    void AddPracticeTime();
    ViewResults GetResults();
    std::int32_t ElapsedSeconds() const { return m_elapsedSeconds; }

    // ---- Hints and commands
    // `state` null: the document's own record.
    void OnUpdateHint(std::int32_t hint, CLessonState* state);
    void Hint(std::int32_t hint) { OnUpdateHint(hint, nullptr); }
    void OnNextMeasure();
    void OnPreviousMeasure();
    void OnEndOfSection();
    void OnRewind();
    void OnClearResults();
    // WM_SIZE: the line geometry; `activated` tells whether the view was activated before
    // (else the host runs its initial update). Answers whether the area holds a line.
    bool OnSize(int w, int h, int screenRows, bool activated);

    int Target1() const { return m_target1; }
    int Target2() const { return m_target2; }
    void SetTargets(int target1, int target2) {
        m_target1 = target1;
        m_target2 = target2;
    }
    std::uint16_t CursorFlags() const { return m_cursorFlags; }
    const PhraseSettings& ShownSettings() const { return m_settings; }
    unsigned PlayTimerId() const { return m_playTimer; }
    int PageStart() const { return m_pageStart; }

private:
    void StartRecording();
    void StopAndScore();
    void StopBeforeThePassage();
    // A lesson whose targets hold no note has no section: it is neither laid out nor played.
    bool RefusedWithoutNotes(const CLessonState& lesson);
    void StopTimers();
    void FollowLineChange();
    void LayoutFrom(int start, int firstIndex, int lastIndex);
    void Refresh(const CLessonState& state, bool toSectionStart);
    void Locate(int measure);

    PhraseHost& m_host;
    PhraseLayout m_layout;
    PhraseSettings m_settings{0, 0, 0, 0, 90};
    int m_target1 = 1;
    int m_target2 = 2;
    std::uint16_t m_cursorFlags = kCursorPlaying;
    std::int32_t m_correct = 0;
    std::int32_t m_total = 0;
    std::int32_t m_percent = 0;
    std::int64_t m_startTime = 0;
    unsigned m_recordStart = 0; // the song position at which the recording started
    std::int32_t m_elapsedSeconds = 0;
    unsigned m_playTimer = 0;
    unsigned m_beatTimer = kBeatBoxTimerId;
    int m_lastBeat = 0;
    std::int16_t m_lastCounter = 0;
    int m_pageStart = 0;
};
