#pragma once

// The lesson state: everything the views need to know about a lesson's progress. One record is
// embedded in each CMavDoc and passed as the third argument of every update hint; views read it,
// and only the active view writes `mode` (before it reports its activation event).
//
// Stages count from 1, measures from 0 (shown from 1), ticks are the lesson's song positions.

#include "framework/Object.h"
#include "lesson/Directives.h"
#include "lesson/Sections.h"

#include <cstddef>
#include <cstdint>

// The document's game states (CLessonState::gameState).
enum LessonGameState : std::int32_t {
    GAMESTATE_NONE = 0,   // lesson open, no mode entered yet
    GAMESTATE_NOTE = 1,   // note mode
    GAMESTATE_PHRASE = 2, // phrase mode, stage not yet judged
    GAMESTATE_PASSED = 3, // phrase passed at full tempo
    GAMESTATE_RETRY = 4,  // phrase to be tried again (too slow or not accurate)
};

// The current mode (CLessonState::mode); 0 before any view was active. Saved per lesson as
// "LastMode".
enum GameMode : std::int32_t {
    GAMEMODE_NOTE = 1,
    GAMEMODE_PHRASE = 2,
};

// Section modes (CLessonState::sectionMode).
inline constexpr std::int32_t kSectionModeWhole = 0;   // the whole stage
inline constexpr std::int32_t kSectionModeMarkers = 1; // the lesson's section markers
inline constexpr std::int32_t kSectionModeBlocks = 2;  // a fixed number of measures

// Stages a lesson holds at most; the stage start table has one entry more (entry 0 unused).
inline constexpr int kMaxStages = 125;

inline constexpr std::size_t kSectionTextSize = 128;
inline constexpr std::size_t kStatusTextSize = 416;

// Bits of the phrase view's drawing flags that the document keeps (UpdateResultFlags).
inline constexpr std::uint16_t kDrawResultBars = 0x0200;
inline constexpr std::uint16_t kDrawWrongNoteRolls = 0x0400;
inline constexpr std::uint16_t kDrawResults = 0x2000;
inline constexpr std::uint16_t kDrawWrongNoteHeads = 0x4000;

class CLessonState : public fw::Object {
public:
    CLessonState();

    std::int32_t gameState = GAMESTATE_NONE; // a LessonGameState
    std::int32_t mode = 0;                   // a GameMode, 0 until a view was active
    std::int32_t lastMode = 0;               // the saved "LastMode", read at the first event

    // Score options (section "Score" of the settings file).
    std::int32_t WrongNoteHeads = 0;
    std::int32_t WrongNoteRolls = 1;
    std::int32_t SoftenSyncopation = 1;
    std::int32_t CompMultbeatRests = 1;
    std::int32_t ShowMeasureMarkers = 1;
    std::int32_t EnableExceptionBeaming = 0;
    std::int32_t FlatBeams = 0;
    std::int32_t SmoothBeamLines = 1;

    std::uint16_t drawingFlags = 0x0F8F; // the phrase view's drawing flags
    std::int32_t resultsValid = 0;       // 1 after a phrase was scored, 0 after clearing
    std::int32_t showResults = 1;        // the phrase view's show-results switch

    std::int32_t ShowFingering = 1; // score option

    std::int32_t stage = 1;        // current stage
    std::int32_t resultsStage = 1; // stage of the last scoring
    std::int32_t stageCount = 0;
    std::int32_t firstStage = 0;
    std::int32_t lastStage = 0;

    std::int32_t targetPlayable = 0;  // stage passed, or the section is an example
    std::int32_t resultsPlayable = 0; // valid results of the current stage and section
    std::int32_t targetsMutedForRecording = 0;
    std::int32_t playedMutedForRecording = 0;
    std::int32_t phrasePassed = 0;       // the last phrase verdict was accurate enough
    std::int32_t highestStagePassed = 0; // "PhHighestStagePassed"
    std::uint16_t verdictTempoFactor = 100;

    std::int32_t stageResolution = kResolutionNone; // saved for the current stage ("PhStage%d")
    std::int32_t userResolution = kResolutionNone;  // chosen by the user for this stage
    SectionDirectives sectionDirectives;            // of the current section's marker
    std::int32_t stageEntered = 1; // after a stage change until a recording or note game starts

    std::int32_t targetTrack1 = 1; // upper staff
    std::int32_t targetTrack2 = 2; // lower staff
    std::int32_t fingeringTrackRH = 0;
    std::int32_t fingeringTrackLH = 0;

    std::int32_t sectionMode = kSectionModeMarkers;
    std::int32_t verdictShown = 0;   // from a phrase verdict until the next section is computed
    std::int32_t sectionLength = 16; // measures per section in section mode 2
    std::int32_t sectionRequest = SectionChoiceRandom;
    std::int32_t sectionIndex = 0;      // marker index or block index of the chosen section
    std::int32_t candidatePosition = 0; // its place among the candidates
    std::int32_t sectionCount = 0;      // plain markers of the stage, or blocks
    std::int32_t exampleCount = 0;
    std::int32_t resultsSection = 0; // section index of the last scoring
    std::int32_t exampleAvailable = 0;
    std::int32_t sectionAvailable = 0;
    std::int32_t isExample = 0;
    std::int32_t exampleRequested = 0;
    std::int32_t fingeringPresentRH = 0;
    std::int32_t fingeringPresentLH = 0;

    std::int32_t firstMeasure = 0;            // of the section, 0-based
    std::int32_t lastMeasure = 32766;         // inclusive
    std::int32_t sectionStartTick = 0;        // start of the first measure
    std::int32_t sectionEndTick = 0x7FFFFFFF; // start of the measure after the last

    std::int32_t drawingVariant = 0; // drawn anew at each stage change
    char sectionText[kSectionTextSize] = {};
    char statusText[kStatusTextSize] = {};

    StageDirectives stageDirectives;              // of the stage last loaded
    std::int32_t stageStart[kMaxStages + 1] = {}; // entry n: first track of stage n
};
