/*
 * Splits a lesson's tracks into stages and picks the stage and section to practise. CountStages
 * fills stageStart; SetStage then loads the stage's directives, derives target and fingering
 * tracks from them and calls UpdateSection. That one chooses the measures, works out their tick
 * range, the recording's end, the status text and the resolution, and tells the views. Most other
 * methods here change a request or mode in the lesson state and go through this same path, so its
 * order matters: each step reads what the one before it stored.
 */
#include "training/MavDoc.h"

#include "lesson/MetreMap.h"
#include "lesson/Sections.h"
#include "training/MavDocInternal.h"

#include <algorithm>
#include <cstdio>
#include <limits>

using mavdoc::kDocSettings;
using mavdoc::kIntMax;

namespace {

// Holds a wide sum to the 32-bit range: 2147483647 + 1920 stays at 2147483647 instead of turning
// negative.
std::int32_t ClampToInt(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), kIntMax));
}

} // namespace

// Walks the tracks from 1, each stage taking as many as its directives say: a first stage of 4
// tracks starts at 1 and the next at 5. Without recount the stored number is returned. The walk
// overwrites stageDirectives, so SetStage has to load the block of the wanted stage afterwards.
int CMavDoc::CountStages(int recount) {
    if (!recount)
        return m_state.stageCount;
    CLessonState& s = m_state;
    auto single = [&s] {
        s.stage = s.firstStage = s.lastStage = s.stageCount = 1;
        s.stageStart[1] = 1;
    };
    // The count taken when the file was read: the wrong-note tracks made since are not the
    // lesson's.
    TrackListInfo info{};
    TrackListGetInfo(&m_list, &info, 0);
    if (info.noteTracks <= 0) {
        single();
        return 1;
    }
    int count = 0;
    std::uint32_t first = 1;
    while (count < kMaxStages && first <= kLastFileTrack) {
        // The same block is used for each load, so a resolution from the stage before must not
        // remain in it.
        s.stageDirectives.resolution = kResolutionNone;
        // A load that takes no track would give the same first track again for ever.
        if (!LoadTrackDirectives(&m_list, first, &s.stageDirectives) ||
            s.stageDirectives.trackCount <= 0)
            break;
        // Stages are numbered from 1, so entry 0 is not filled.
        s.stageStart[++count] = static_cast<std::int32_t>(first);
        first += static_cast<std::uint32_t>(s.stageDirectives.trackCount);
    }
    if (count == 0) {
        count = 1;
        s.stageStart[1] = 1;
    }
    s.stageCount = s.lastStage = count;
    s.firstStage = 1;
    // A single note track makes one stage, whatever the walk found.
    if (info.noteTracks == 1)
        single();
    return s.stageCount;
}

// Takes the stage's first two tracks as targets unless a role flag names others; if several tracks
// carry a flag, the last one wins. With a stage start of 5 and the first-target role on entry 2,
// the targets are 7 and 6. The roles come from the block now in stageDirectives, so it has to be
// loaded first.
int CMavDoc::GetStageTargetTracks(int stage, int* firstTarget, int* secondTarget) {
    if (stage < 1 || stage > kMaxStages)
        return 0;
    const StageDirectives& block = m_state.stageDirectives;
    const int first = m_state.stageStart[stage];
    int a = first;
    int b = first + 1;
    for (int i = 0; i < std::min(block.trackCount, kStageTrackLimit); ++i) {
        if (block.tracks[i].roles & kRoleFirstTarget)
            a = first + i;
        if (block.tracks[i].roles & kRoleSecondTarget)
            b = first + i;
    }
    if (firstTarget)
        *firstTarget = a;
    if (secondTarget)
        *secondTarget = b;
    return 1;
}

// Finds the fingering tracks by their role flags and records in the state which hands have one.
// The returned numbers fall back to the stage's first two tracks, so the presence flags, not the
// numbers, tell whether there is fingering.
int CMavDoc::GetStageFingeringTracks(int stage, int* rightHand, int* leftHand) {
    if (stage < 1 || stage > kMaxStages)
        return 0;
    const StageDirectives& block = m_state.stageDirectives;
    const int first = m_state.stageStart[stage];
    int rh = first;
    int lh = first + 1;
    m_state.fingeringPresentRH = 0;
    m_state.fingeringPresentLH = 0;
    for (int i = 0; i < std::min(block.trackCount, kStageTrackLimit); ++i) {
        if (block.tracks[i].roles & kRoleFingeringRH) {
            rh = first + i;
            m_state.fingeringPresentRH = 1;
        }
        if (block.tracks[i].roles & kRoleFingeringLH) {
            lh = first + i;
            m_state.fingeringPresentLH = 1;
        }
    }
    if (rightHand)
        *rightHand = rh;
    if (leftHand)
        *leftHand = lh;
    return m_state.fingeringPresentRH || m_state.fingeringPresentLH ? 1 : 0;
}

// Makes a stage current and rebuilds what depends on it. The tracks are all muted first, and
// ApplyMidiSettings opens those that should sound once the new targets are known.
int CMavDoc::SetStage(int stage) {
    CLessonState& s = m_state;
    TrackListMuteAll(&m_list);
    if (stage != s.stage) {
        s.stageEntered = 1;
        s.userResolution = kResolutionNone;
    }
    if (stage < s.firstStage)
        stage = s.firstStage;
    if (stage > s.lastStage)
        stage = s.lastStage;
    // Held to the table's range too, since the stage is used as an index into stageStart just
    // below.
    s.stage = std::clamp(stage, 1, kMaxStages);

    // Cleared before loading, so that tuplets and resolution of the previous stage cannot carry
    // over if the new one sets none.
    std::fill(std::begin(s.stageDirectives.tuplets), std::end(s.stageDirectives.tuplets), 0);
    s.stageDirectives.resolution = kResolutionNone;
    LoadTrackDirectives(&m_list, static_cast<std::uint32_t>(s.stageStart[s.stage]),
                        &s.stageDirectives);
    GetStageTargetTracks(s.stage, &s.targetTrack1, &s.targetTrack2);
    GetStageFingeringTracks(s.stage, &s.fingeringTrackRH, &s.fingeringTrackLH);
    ApplyMidiSettings();
    LoadStageSettings(s.stage);
    // The variant is 1 when the random number is divisible by three: 6 gives 1, while 7 and 8 give
    // 0.
    s.drawingVariant = m_services.random.Next() % 3 == 0 ? 1 : 0;
    UpdateSection();
    ApplyStageTupletDirectives();
    m_services.mainFrame.ShowNoteModeHint(GetNoteModeHint() ? 1 : 0);
    return 1;
}

// The common way into a stage: a request for an example is dropped, and in marker mode the next
// section is drawn at random. The main frame is told the stage number only for hints other than
// HINT_STAGE_CHANGED.
int CMavDoc::GoToStage(int stage, std::int32_t hint) {
    m_state.exampleRequested = 0;
    if (m_state.sectionMode == kSectionModeMarkers)
        m_state.sectionRequest = SectionChoiceRandom;
    SetStage(stage);
    UpdatePassState(1);
    NotifyViews(nullptr, hint);
    if (hint != HINT_STAGE_CHANGED)
        m_services.mainFrame.SetStage(m_state.stage);
    return 1;
}

// Returns the stage number in force afterwards; on the last stage nothing is reloaded.
int CMavDoc::NextStage() {
    if (m_state.stage >= m_state.stageCount)
        return m_state.stage;
    ++m_state.stage;
    GoToStage(m_state.stage, HINT_STAGE_CHANGED);
    return m_state.stage;
}

int CMavDoc::PreviousStage() {
    if (m_state.stage <= 1)
        return m_state.stage;
    --m_state.stage;
    GoToStage(m_state.stage, HINT_STAGE_CHANGED);
    return m_state.stage;
}

// An unknown mode is refused before anything is stored. The current stage is then entered again,
// because the old section was chosen under the old mode.
int CMavDoc::SetSectionMode(int mode, int length) {
    if (mode < kSectionModeWhole || mode > kSectionModeBlocks)
        return 0;
    m_state.sectionMode = mode;
    m_state.sectionLength = length;
    WriteInt(kDocSettings, "DocSectionMode", mode);
    WriteInt(kDocSettings, "DocSectionLength", length);
    GoToStage(m_state.stage, HINT_STAGE_CHANGED);
    return 1;
}

// Chooses the section from the mode and request in the state and derives the rest from its first
// and last measure. It needs the target tracks of the current stage, so SetStage sets those first.
int CMavDoc::UpdateSection() {
    CLessonState& s = m_state;
    SelectSectionOrExample(&m_list, s.sectionMode, s.sectionRequest, s.sectionLength,
                           &s.sectionIndex, &s.candidatePosition, &s.sectionCount, &s.exampleCount,
                           static_cast<std::uint32_t>(s.targetTrack1),
                           static_cast<std::uint32_t>(s.targetTrack2), &s.firstMeasure,
                           &s.lastMeasure, &s.exampleAvailable, &s.sectionAvailable, &s.isExample);
    // Examples exist only in marker mode, so an old request must not survive a change of mode.
    if (s.sectionMode != kSectionModeMarkers) {
        s.exampleAvailable = 0;
        s.exampleRequested = 0;
    }
    // The last measure may be the open-ended sentinel: its end is computed wide and clamped.
    s.sectionStartTick = MeasureToTicks(&m_list, s.firstMeasure, nullptr);
    int lastLength = 0;
    const std::int64_t lastStart = MeasureToTicks(&m_list, s.lastMeasure, &lastLength);
    s.sectionEndTick = ClampToInt(lastStart + lastLength);

    const double window = static_cast<double>(m_services.app.AccuracyEndPercentage()) *
                          static_cast<double>(0.01f) * static_cast<double>(m_grid.step[0]);
    // Leaves room for a last note played late. With 25 percent and a step of 120 the window comes
    // to just under 30, as 0.01f lies slightly below 0.01; it is cut to 29, and with the added 1 a
    // section ending at 7680 records until 7710.
    const std::int64_t recordEnd =
        static_cast<std::int64_t>(s.sectionEndTick) + static_cast<std::int64_t>(window) + 1;
    m_recordEndTick = static_cast<std::uint32_t>(std::clamp<std::int64_t>(recordEnd, 0, kIntMax));

    UpdateResultFlags(1);
    SectionTextAtMeasure(&m_list, s.firstMeasure, s.sectionText, sizeof s.sectionText,
                         &s.sectionDirectives, &m_grid);
    // A section that names its own resolution cancels the user's choice.
    if (s.sectionDirectives.resolution >= 0)
        s.userResolution = kResolutionNone;

    // Measures count from 0 inside and from 1 on screen. The sum is made in 64 bits because the
    // open-ended last measure could overflow an int.
    const long long first = static_cast<long long>(s.firstMeasure) + 1;
    const long long last = static_cast<long long>(s.lastMeasure) + 1;
    switch (s.sectionMode) {
    case kSectionModeWhole:
        std::snprintf(s.statusText, sizeof s.statusText,
                      "Section: Whole Stage (Measures %lld-%lld)", first, last);
        break;
    case kSectionModeMarkers:
        // Without markers the whole stage serves as the section. Otherwise position 0 with 2
        // examples and 5 sections reads "Section 1/2+5".
        if (s.exampleCount == 0 && s.sectionCount == 0)
            std::snprintf(s.statusText, sizeof s.statusText, "Section (Whole Stage)/%d+%d  %s", 0,
                          0, s.sectionText);
        else
            std::snprintf(s.statusText, sizeof s.statusText, "Section %lld/%d+%d  %s",
                          static_cast<long long>(s.candidatePosition) + 1, s.exampleCount,
                          s.sectionCount, s.sectionText);
        break;
    case kSectionModeBlocks:
        std::snprintf(s.statusText, sizeof s.statusText, "Section %lld/%d: %d measures (%lld-%lld)",
                      static_cast<long long>(s.sectionIndex) + 1, s.sectionCount, s.sectionLength,
                      first, last);
        break;
    default:
        s.sectionText[0] = '\0';
        s.statusText[0] = '\0';
        break;
    }

    // The first value that is not negative wins, in this order: user, stage settings, section
    // directive, stage directive, and last the index in use. A stage setting of 2 thus beats a
    // section directive of 3.
    int index = m_resolutionIndex;
    if (s.userResolution >= 0)
        index = s.userResolution;
    else if (s.stageResolution >= 0)
        index = s.stageResolution;
    else if (s.sectionDirectives.resolution >= 0)
        index = s.sectionDirectives.resolution;
    else if (s.stageDirectives.resolution >= 0)
        index = s.stageDirectives.resolution;
    // Passing 0 keeps a resolution taken from directives from being stored as the user's choice.
    SetScoreResolution(index, 0);
    // Comes before the section hint, so that the views already have the tuplets when they react to
    // it.
    ApplySectionTupletDirectives();
    NotifyViews(nullptr, HINT_SECTION_CHANGED);
    m_services.mainFrame.SetSectionImage(s.isExample);
    s.verdictShown = 0;
    return 1;
}

// Chooses a section for the given stage and writes its index and measures to the caller's
// variables. It is not free of side effects: the candidate position, the counts and the example
// flags in the lesson state change too.
int CMavDoc::SelectSection(int stage, int request, int* sectionIndex, int* firstMeasure,
                           int* lastMeasure) {
    CLessonState& s = m_state;
    int a = 0;
    int b = 0;
    GetStageTargetTracks(stage, &a, &b);
    // A mode out of range is replaced by marker mode for good, not just for this call.
    if (s.sectionMode < kSectionModeWhole || s.sectionMode > kSectionModeBlocks)
        s.sectionMode = kSectionModeMarkers;
    if (s.sectionMode == kSectionModeWhole)
        request = SectionChoiceWhole;
    return SelectSectionOrExample(&m_list, s.sectionMode, request, s.sectionLength, sectionIndex,
                                  &s.candidatePosition, &s.sectionCount, &s.exampleCount,
                                  static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                  firstMeasure, lastMeasure, &s.exampleAvailable,
                                  &s.sectionAvailable, &s.isExample);
}

// Switches between the example and a random section. Asking for an example when none is available
// also ends in a random section. Outside marker mode nothing changes and the present request flag
// is returned.
int CMavDoc::SelectExample() {
    CLessonState& s = m_state;
    if (s.sectionMode != kSectionModeMarkers)
        return s.exampleRequested;
    if (!s.exampleRequested && s.exampleAvailable) {
        s.sectionRequest = SectionChoiceExample;
        s.exampleRequested = 1;
    } else {
        s.sectionRequest = SectionChoiceRandom;
        s.exampleRequested = 0;
    }
    UpdateSection();
    UpdatePassState(1);
    return s.exampleRequested;
}

// Only resets the request; the present section stays until UpdateSection next runs.
void CMavDoc::ResetSectionChoice() {
    m_state.exampleRequested = 0;
    m_state.sectionRequest = SectionChoiceRandom;
    NotifyViews(nullptr, HINT_SECTIONCHOICE);
}

// Switches on the tuplet grids the section asks for and never switches one off. Grid 0 is left out
// because UpdateTupletGrid keeps it on. Returns 1 only if a grid was newly enabled.
int CMavDoc::ApplySectionTupletDirectives() {
    bool changed = false;
    for (int k = 1; k < kTupletGridCount; ++k) {
        if (m_state.sectionDirectives.tuplets[k] == 1 && !m_grid.enabled[k]) {
            m_grid.enabled[k] = 1;
            changed = true;
        }
    }
    // The views draw with their own copy of the grid: without it they would place notes on
    // triplet positions without brackets.
    if (changed)
        SetViewsTupletGrid(m_grid);
    return changed ? 1 : 0;
}

int CMavDoc::ApplyStageTupletDirectives() {
    bool changed = false;
    for (int k = 1; k < kTupletGridCount; ++k) {
        // The stage block keeps the entry for grid k at k - 1, so its entry 0 enables grid 1; the
        // section block is read at k itself.
        if (m_state.stageDirectives.tuplets[k - 1] == 1 && !m_grid.enabled[k]) {
            m_grid.enabled[k] = 1;
            changed = true;
        }
    }
    if (changed)
        SetViewsTupletGrid(m_grid);
    return changed ? 1 : 0;
}

// "Try Note Mode" is pointless while the lesson is in note mode.
int CMavDoc::GetNoteModeHint() const {
    if (m_state.mode == GAMEMODE_NOTE)
        return 0;
    // The hint needs both a newly entered stage and a directive that asks for it.
    return m_state.stageEntered ? m_state.stageDirectives.nmActivate : 0;
}

int CMavDoc::ClearNoteModeHint() {
    // With the flag cleared, GetNoteModeHint returns 0 until stageEntered is set again.
    // StartRecording calls this, so the hint goes away once the student starts to record.
    m_state.stageEntered = 0;
    m_services.mainFrame.ShowNoteModeHint(0);
    return 1;
}
