#pragma once

// CMavDoc: the lesson document. One object per open lesson, shared by the views of both modes.
// It owns the lesson's TrackList, its CLessonState (passed with every update hint), its
// TupletGrid, the two recording work tracks and the recorded-event buffer; it opens the lesson,
// keeps its per-lesson progress in "user.ini", counts and steps through the stages, chooses the
// current section, runs the game state machine between note mode and phrase mode, records and
// plays through MavonSeq, and holds the score resolution, tuplet grid and score options.
//
// It reaches the outside world only through the services it is built with (DocServices). Lesson
// files are read, never written.
//
// Units: ticks are the lesson's song positions; stages count from 1, measures from 0; the tempo
// factor is a percentage from 10 to 400; resolution indices are 0 quarter, 1 eighth,
// 2 sixteenth, 3 thirty-second note. Results are 1 for success, 0 for failure, unless stated.
//
// Threads: user-interface thread only. MavonSeq's timer thread reads the registered list while
// it plays, so the document moves play cursors, sets the song time, registers its list and
// replaces or frees listed tracks only while the sequencer is stopped.

#include "framework/Document.h"
#include "lesson/Directives.h"
#include "lesson/MidiEventBuffer.h"
#include "lesson/TrackList.h"
#include "lesson/TupletGrid.h"
#include "platform/Window.h"
#include "training/AppServices.h"
#include "training/GameEvent.h"
#include "training/LessonProfile.h"
#include "training/LessonState.h"
#include "training/LessonView.h"
#include "training/MainFrameDisplay.h"
#include "training/RandomSource.h"
#include "training/ScoreOptionsDialog.h"
#include "training/SeqService.h"
#include "training/ViewHint.h"

#include <cstdint>
#include <string>
#include <vector>

class CChordItem;
class CScoreItemList;

// The services a document is built with; none is owned, all outlive the document.
struct DocServices {
    SeqService& seq;
    MainFrameDisplay& mainFrame;
    AppServices& app;
    LessonProfile& profile;
    RandomSource& random;
    ScoreOptionsDialog& scoreOptions;
    // Null: the document's own framework views that implement LessonView, in creation order.
    LessonViewList* views = nullptr;
};

// Command ids the document handles: "Settings for Music Notation" and the framework's "Save the
// active document", which does nothing (lessons are never written).
inline constexpr fw::UINT kCmdScoreOptions = 40016;
inline constexpr fw::UINT kCmdFileSave = 57603;

// Events the recording buffer holds.
inline constexpr std::uint32_t kRecordBufferEvents = 24000;

// base to the power of exponent in integers, by repeated squaring; a negative exponent gives 1
// divided by the power (integer division), and 0 for a base of 0.
std::int64_t IntPower(std::int64_t base, int exponent);

// The name of a lesson's own section in "user.ini": the absolute, normalised path, so one lesson
// always has one section; a path that cannot be a section name as it stands (one holding "]", for
// example) in the encoded form of platform::ProfileSectionName. Empty for an empty path.
std::string LessonSectionName(const std::string& path);

class CMavDoc : public fw::Document {
public:
    // The document templates create documents with the default constructor, which takes the
    // services installed here; the program installs them once at start-up, before the first
    // lesson opens, and keeps them alive while documents exist.
    static void InstallServices(const DocServices* services);
    CMavDoc();
    explicit CMavDoc(const DocServices& services);
    ~CMavDoc() override;

    // ---- Opening and closing

    // Reads the lesson at `path`, builds its metre map, section index and special tracks, reads
    // the section settings and score options, binds it to the sequencer (stopping a running
    // sequencer first), counts the stages, makes stage 1 current and sets the score resolution.
    // False for a file the reader refuses (its own message was shown) or a broken metre map.
    // The saved mode and stage are restored by the first game event, not here.
    bool OnOpenDocument(const std::string& path) override;
    // Writes "LastMode" when the document has views, lets go of the sequencer (stops it when it
    // plays or records this lesson, clears the registration and the metronome and capture
    // windows this document's views still hold, not those another lesson took over since),
    // then runs the framework's close, which
    // destroys the frames and views and deletes the document. Safe to call more than once.
    void OnCloseDocument() override;
    // Lessons are never written: the framework's save command does nothing.
    void OnFileSave() {}
    // The path given at opening, and the name of the lesson's section in "user.ini".
    const std::string& PathName() const { return m_path; }
    const std::string& LessonSection() const { return m_section; }

    // ---- Per-lesson settings

    // Reads "LastMode" (not 1 or 2: 1) and "PhHighestStagePassed" (kept to the stage count);
    // the current stage becomes the highest stage passed; LoadStageSettings of it.
    void LoadLessonState();
    // Applies the stage's saved tempo factor and resolution ("PhStage%d"). 1.
    int LoadStageSettings(int stage);
    // Writes "PhHighestStagePassed" and "PhStage%d" of the current stage. 1.
    int SaveStageSettings();

    // ---- Stages and sections

    // With recount 0 only returns the stage count; with 1 counts the stages from the track
    // directives (at most 125; at least 1) and fills the stage start table.
    int CountStages(int recount);
    // The targets of `stage` from the directive block as loaded for it; 0 for a stage below 1.
    int GetStageTargetTracks(int stage, int* firstTarget, int* secondTarget);
    // The fingering tracks; 1 when the stage has either; sets the two presence flags.
    int GetStageFingeringTracks(int stage, int* rightHand, int* leftHand);
    // Makes a stage (kept within the range) current: directives, targets, routing, saved
    // settings, drawing variant, section, tuplet directives, note-mode hint. 1.
    int SetStage(int stage);
    // SetStage, the pass state, and the hint to the views. 1.
    int GoToStage(int stage, std::int32_t hint);
    // Stage commands; return the current stage (unchanged at the ends).
    int NextStage();
    int PreviousStage();
    // Stores and saves the section mode (0 to 2, else 0 and nothing changes) and length.
    int SetSectionMode(int mode, int length);
    // Chooses and describes the current section. 1.
    int UpdateSection();
    // The phrase view's first look at a stage: a section of `stage` chosen without changing the
    // document's own. Returns SelectSectionOrExample's result.
    int SelectSection(int stage, int request, int* sectionIndex, int* firstMeasure,
                      int* lastMeasure);
    // The Example command: toggles between the example and a normal section (section mode 1
    // only). Returns the example-requested flag.
    int SelectExample();
    // Before the main frame switches modes.
    void ResetSectionChoice();
    // Switch on the grids the section's (stage's) tuplet directives name, and push the grid to
    // the views when one was switched on. 1 when a grid was switched on.
    int ApplySectionTupletDirectives();
    int ApplyStageTupletDirectives();
    // The stage's NmActivate flag while the stage-entered flag is set, else 0; 0 in note mode.
    int GetNoteModeHint() const;
    // Clears the stage-entered flag and hides the hint (a note game starts). 1.
    int ClearNoteModeHint();

    // ---- Game state machine and hints

    // A game event from `sender` (or null). The first event after opening restores the saved
    // mode and stage instead of being handled. May re-enter itself: a mode switch it sends to
    // the main frame activates a view, which reports its own event before the switch returns.
    int OnGameEvent(LessonView* sender, std::int32_t event);
    // "Select new Section".
    int RequestNewSection();
    // The hint to every view of the current mode except `sender`.
    void NotifyViews(LessonView* sender, std::int32_t hint);
    // Target playable and results playable; returns target playable.
    int UpdatePassState(int on);
    int SetHighestStagePassed(int stage);
    // Clears the match flags of both targets and empties the played and wrong-note tracks
    // (stopping the sequencer first when it plays this lesson).
    int ClearResults(int firstTarget, int secondTarget);
    // Keeps the result bits of the drawing flags; with notify sends HINT_PHRASE_SETTINGS.
    std::uint16_t UpdateResultFlags(int notify);

    // ---- Recording and playback

    std::uint8_t GetSeqState();
    unsigned GetSeqTime();
    // Forward to the sequencer and remember the window, so that closing the lesson clears it:
    // the views register their metronome and capture windows through these, not directly.
    // The last lesson to register holds the window; CaptureOff turns the capture off only while
    // this lesson holds it (0 otherwise).
    int RegisterMetronomeWnd(platform::HWND window, int notify);
    int CaptureOn(platform::HWND window);
    int CaptureOff();
    // Start/Stop: stops and stores a recording, stops a playback, or starts a recording (0 when
    // it could not start: nothing records and no track stays muted for it). While another
    // lesson records or plays, only stops it.
    int StartStopRecording();
    // Listen: stops a recording (storing it) or a playback, or plays the section from the song
    // position. While another lesson records or plays, only stops it.
    int StartStopPlayback();
    // Work tracks, buffer and SeqStartRecord; 0 (nothing recording) when any step fails.
    int StartRecording();
    // Turns the captured messages into notes in the record track; with closeOpenNotes the notes
    // still held end at closeTick. 0 without a buffer or after a failed insertion.
    int StoreCapturedNotes(int closeOpenNotes, std::uint32_t closeTick);
    // Copies the record track into a listed track (the played track 256). 1 or 0.
    int MergeRecordedTrack(std::uint32_t trackNumber);
    // 1 when the song position is past the record end tick.
    int IsPastSectionEnd();
    // Moves the song position to a measure (only the program's cursors while the sequencer runs).
    int LocateMeasure(int measure);
    // Scores the played track against the targets over the current section.
    int ScorePhrase(int firstTarget, int secondTarget, std::int32_t* total, std::int32_t* correct);
    // Channels, outputs and mutes of the stage's tracks, and MIDI through. 0 without settings.
    int ApplyMidiSettings();
    int MuteTargetTracks(int play);
    int MutePlayedTrack(int play);
    int MuteFlaggedTracks(int play);
    // Stops recording and playback (captured notes are not stored) and ends the recording mutes
    // of the lesson that recorded, also when that is another lesson.
    int StopSequencer();
    // Pauses every note view; 1 when one was paused.
    int PauseNoteViews();

    // ---- Score resolution, tuplet grid, tempo factor, score options

    // Index 0 to 3 (else 0); by user: the user's choice for this stage. Resolution ticks are at
    // least 1. Pushes the resolution and grid to the views and sends HINT_NOTATION_CHANGED.
    int SetScoreResolution(int index, int byUser);
    int InitTupletGrid(int resolutionTicks);
    int UpdateTupletGrid(int resolutionTicks);
    void SetViewsResolution(int resolutionTicks);
    void SetViewsTupletGrid(const TupletGrid& grid);
    int IsTupletEnabled(int grid) const;
    // Tuplet commands (grids 2, 3, 4); pushes the grid to the views.
    void ToggleTuplet(int grid);
    // Clamps to 10..400, sets it in the sequencer and shows it; returns the factor applied.
    int SetTempoFactor(int factor);
    // Command 40016: the Score Options dialog; all nine keys are saved when one changed.
    void OnScoreOptions();
    // Chord lists of one track over one measure for the score engine: quantised with
    // fingerings, or as played. Return the number of items.
    int CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList* list, int* advanced);
    int CollectChords(std::uint32_t track, int measure, CScoreItemList* list, int* advanced);
    // The metre of a measure; 0 when none is found.
    int GetMetreAtMeasure(int measure, int* numerator, int* denominator);
    // The note view's next target pair from both targets' cursors; returns the notes found.
    int GetNextTargetChords(CChordItem* chord1, CChordItem* chord2, int* start1, int* start2,
                            int* advanced1, int* advanced2);

    // ---- Access

    CLessonState& GetLessonState() { return m_state; }
    TrackList* GetTrackList() { return &m_list; }
    const TupletGrid& GetTupletGrid() const { return m_grid; }
    int ResolutionTicks() const { return m_resolutionTicks; }
    int ResolutionIndex() const { return m_resolutionIndex; }
    const ViewResults& Results() const { return m_results; }
    std::uint32_t RecordEndTick() const { return m_recordEndTick; }
    std::uint32_t RecordStartTick() const { return m_recordStartTick; }
    TrackHeader* GetRecordTrack() { return m_recordTrack; }
    MidiEventBuffer* GetEventBuffer() { return m_eventBuffer; }

private:
    int ReadInt(const char* section, const char* key, const char* defaultValue, std::size_t size);
    bool WriteInt(const char* section, const char* key, int value);
    std::vector<LessonView*> Views() const;
    bool SequencerHoldsThisLesson();
    void StopIfPlayingThisLesson();
    void ReleaseSequencer();
    void BindSequencer(std::uint32_t tick);
    float TempoAt(std::uint32_t tick);
    void ShowFactoredTempo();
    void ShowMessage(int id, const std::string& argument);
    std::string CorrectNotesText() const;
    void VerdictAccurate(LessonView* sender);
    void VerdictInaccurate(LessonView* sender);
    void ResetPassAndRestage();
    static std::vector<CMavDoc*>& LiveDocuments();
    // Runs action on every other open lesson that shares this lesson's sequencer.
    template <typename Action> void ForOthersOnThisSequencer(Action action);

    DocServices m_services;
    std::string m_path;
    std::string m_section;
    bool m_open = false;

    int m_firstEventHandled = 0;
    TrackList m_list{};
    CLessonState m_state;
    ViewResults m_results;
    std::uint32_t m_playStartTick = 0;
    std::uint32_t m_recordStartTick = 0;
    std::uint32_t m_recordEndTick = 0;
    int m_resolutionTicks = 60;
    int m_resolutionIndex = 2;
    int m_groupingWindow = 60;
    TupletGrid m_grid;
    TrackHeader* m_recordTrack = nullptr;
    TrackHeader* m_pendingTrack = nullptr;
    MidiEventBuffer* m_eventBuffer = nullptr;

    platform::HWND m_metronomeWindow = nullptr;
    platform::HWND m_captureWindow = nullptr;
};
