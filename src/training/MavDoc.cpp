#include "training/MavDoc.h"

#include "framework/DocTemplate.h"
#include "lesson/MetreMap.h"
#include "lesson/MidiFile.h"
#include "lesson/ParseNextInt.h"
#include "lesson/PhraseScore.h"
#include "lesson/Quantise.h"
#include "lesson/ScoreItem.h"
#include "lesson/Sections.h"
#include "lesson/Tempo.h"
#include "platform/Profile.h"
#include "seq/MavonSeq.h"
#include "training/MidiSettings.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

constexpr const char* kDocSettings = "DocSettings";
constexpr const char* kScore = "Score";

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

std::int32_t ClampToInt(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), kIntMax));
}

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

std::string FormatString1(const char* format, const std::string& argument) {
    std::string out(format);
    const std::size_t at = out.find("%1");
    if (at != std::string::npos)
        out.replace(at, 2, argument);
    return out;
}

// The names of the nine score options in the order they are stored.
struct ScoreOptionKey {
    const char* key;
    const char* defaultValue;
    std::int32_t CLessonState::*member;
    std::int32_t ScoreOptions::*option;
};
constexpr ScoreOptionKey kScoreOptionKeys[] = {
    {"WrongNoteHeads", "0", &CLessonState::WrongNoteHeads, &ScoreOptions::WrongNoteHeads},
    {"WrongNoteRolls", "1", &CLessonState::WrongNoteRolls, &ScoreOptions::WrongNoteRolls},
    {"SoftenSyncopation", "1", &CLessonState::SoftenSyncopation, &ScoreOptions::SoftenSyncopation},
    {"CompMultbeatRests", "1", &CLessonState::CompMultbeatRests, &ScoreOptions::CompMultbeatRests},
    {"ShowMeasureMarkers", "1", &CLessonState::ShowMeasureMarkers,
     &ScoreOptions::ShowMeasureMarkers},
    {"EnableExceptionBeaming", "1", &CLessonState::EnableExceptionBeaming,
     &ScoreOptions::EnableExceptionBeaming},
    {"FlatBeams", "0", &CLessonState::FlatBeams, &ScoreOptions::FlatBeams},
    {"SmoothBeamLines", "1", &CLessonState::SmoothBeamLines, &ScoreOptions::SmoothBeamLines},
    {"ShowFingering", "1", &CLessonState::ShowFingering, &ScoreOptions::ShowFingering},
};

TrackEvent NoteEvent(const MidiEvent& captured) {
    TrackEvent event{};
    EventSetTime(&event, std::min<std::uint32_t>(captured.ticks, kMaxEventTime));
    event.kind = EventKind::Midi;
    event.bytes[0] = static_cast<std::uint8_t>(captured.message);
    event.bytes[1] = static_cast<std::uint8_t>(captured.message >> 8);
    event.bytes[2] = static_cast<std::uint8_t>(captured.message >> 16);
    return event;
}

// Note lengths are 16 bits: a longer note is kept at the longest length, not wrapped round.
std::uint16_t NoteDuration(std::int64_t from, std::int64_t to) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(to - from, 0, 0xFFFF));
}

} // namespace

std::int64_t IntPower(std::int64_t base, int exponent) {
    if (exponent < 0) {
        // 1 divided by the power: 0 for every base but 1 and -1, and 0 for 0 (no division).
        if (base == 1)
            return 1;
        if (base == -1)
            return (exponent % 2 != 0) ? -1 : 1;
        return 0;
    }
    // Unsigned, so an overflowing power wraps instead of being undefined.
    std::uint64_t result = 1;
    auto factor = static_cast<std::uint64_t>(base);
    for (unsigned e = static_cast<unsigned>(exponent); e > 0; e >>= 1) {
        if (e & 1)
            result *= factor;
        factor *= factor;
    }
    return static_cast<std::int64_t>(result);
}

std::string LessonSectionName(const std::string& path) {
    if (path.empty())
        return {};
    return platform::ProfileSectionName(fw::NormalisePath(path));
}

CLessonState::CLessonState() {
    stageDirectives.resolution = kResolutionNone;
}

// =============================================================================================
// Construction, opening, closing

namespace {
const DocServices* g_newDocumentServices = nullptr;
} // namespace

// Open lessons share the one sequencer: a stop in one lesson may end another's recording, and
// one lesson's views may take over windows another registered.
std::vector<CMavDoc*>& CMavDoc::LiveDocuments() {
    static std::vector<CMavDoc*> documents;
    return documents;
}

template <typename Action> void CMavDoc::ForOthersOnThisSequencer(Action action) {
    for (CMavDoc* doc : LiveDocuments()) {
        if (doc != this && &doc->m_services.seq == &m_services.seq)
            action(*doc);
    }
}

void CMavDoc::InstallServices(const DocServices* services) {
    g_newDocumentServices = services;
}

CMavDoc::CMavDoc() : CMavDoc((assert(g_newDocumentServices), *g_newDocumentServices)) {}

CMavDoc::CMavDoc(const DocServices& services) : m_services(services) {
    OnCommand(kCmdScoreOptions, &CMavDoc::OnScoreOptions);
    OnCommand(kCmdFileSave, &CMavDoc::OnFileSave);
    TrackListInit(&m_list);
    InitTupletGrid(60);
    m_state.stageDirectives.grid = &m_grid;
    LiveDocuments().push_back(this);
}

CMavDoc::~CMavDoc() {
    ReleaseSequencer();
    std::erase(LiveDocuments(), this);
    TrackListFree(&m_list);
    if (m_recordTrack)
        TrackFree(m_recordTrack);
    if (m_pendingTrack)
        TrackFree(m_pendingTrack);
    FreeMidiEventBuffer(m_eventBuffer);
}

int CMavDoc::ReadInt(const char* section, const char* key, const char* defaultValue,
                     std::size_t size) {
    // An empty section name is that of a lesson that keeps no progress.
    const std::string text = section[0] != '\0'
                                 ? m_services.profile.GetString(section, key, defaultValue, size)
                                 : std::string(defaultValue);
    const char* cursor = text.c_str();
    return ParseNextInt(&cursor);
}

bool CMavDoc::WriteInt(const char* section, const char* key, int value) {
    if (section[0] == '\0')
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return m_services.profile.WriteString(section, key, text);
}

bool CMavDoc::OnOpenDocument(const std::string& path) {
    m_services.random.Seed(static_cast<unsigned>(std::time(nullptr)));
    if (!fw::Document::OnOpenDocument(path))
        return false;
    m_path = path;
    m_section = LessonSectionName(path);

    if (!ReadMidiFile(path.c_str(), &m_list, 0)) {
        TrackListFree(&m_list);
        return false;
    }
    TrackListInfo info{};
    if (!TrackListGetInfo(&m_list, &info, 1))
        return false;
    m_firstEventHandled = 0;

    TrackHeader* keys = TrackListFind(&m_list, KeySigTrack);
    if (!keys && TrackListReplace(&m_list, KeySigTrack, TrackKind::KeySig))
        keys = TrackListFind(&m_list, KeySigTrack);
    if (keys && keys->count == 0) {
        TrackEvent cMajor{};
        cMajor.kind = EventKind::KeySig;
        TrackInsertEvent(keys, &cMajor);
    }
    if (!TrackListReplace(&m_list, WrongNotesUpperTrack, TrackKind::Notes) ||
        !TrackListReplace(&m_list, WrongNotesLowerTrack, TrackKind::Notes))
        return false;
    TrackListMuteAll(&m_list);
    if (!BuildMetreMap(&m_list))
        return false;

    m_state.sectionMode = ReadInt(kDocSettings, "DocSectionMode", "1", 32);
    m_state.sectionLength = ReadInt(kDocSettings, "DocSectionLength", "16", 32);
    for (const ScoreOptionKey& option : kScoreOptionKeys)
        m_state.*option.member = ReadInt(kScore, option.key, option.defaultValue, 32);

    IndexSections(&m_list);
    TrackListDetectChannels(&m_list);
    TrackListReadPrograms(&m_list);

    // Another lesson may be playing: the library keeps one list, so it must stop first.
    if (m_services.seq.GetState() & (SEQ_RECORDING | SEQ_PLAYING))
        StopSequencer();
    m_services.seq.RegisterTrackList(&m_list);
    m_services.seq.SetTicksPerQ(static_cast<float>(info.ticksPerQuarter));
    TrackListSeek(&m_list, 0);
    TrackListMark(&m_list);
    m_services.seq.SetTime(0);
    SetTempoFactor(100);
    m_services.seq.SetTempo(TempoAt(0));
    ShowFactoredTempo();

    CountStages(1);
    m_services.mainFrame.SetStageRange(m_state.stage, m_state.firstStage, m_state.lastStage);
    SetStage(m_state.stage);
    m_state.userResolution = kResolutionNone;
    SetScoreResolution(m_resolutionIndex, 0);
    NotifyViews(nullptr, HINT_REFRESH);
    m_services.mainFrame.ShowNoteModeHint(GetNoteModeHint() ? 1 : 0);
    m_open = true;
    return true;
}

void CMavDoc::OnCloseDocument() {
    if (m_open && !Views().empty())
        WriteInt(m_section.c_str(), "LastMode", m_state.mode);
    m_open = false;
    ReleaseSequencer();
    // A document whose views are all gone is freed too, without writing its mode.
    fw::Document::OnCloseDocument();
}

// A lesson whose path cannot name a section keeps no progress: reads give the defaults and
// nothing is written.
void CMavDoc::LoadLessonState() {
    m_state.lastMode = ReadInt(m_section.c_str(), "LastMode", "1", 10);
    if (m_state.lastMode != GAMEMODE_NOTE && m_state.lastMode != GAMEMODE_PHRASE)
        m_state.lastMode = GAMEMODE_NOTE;
    const int highest = ReadInt(m_section.c_str(), "PhHighestStagePassed", "0", 128);
    m_state.highestStagePassed = std::clamp(highest, 0, std::max(m_state.stageCount, 0));
    m_state.stage = m_state.highestStagePassed;
    LoadStageSettings(m_state.stage);
}

int CMavDoc::LoadStageSettings(int stage) {
    char key[32];
    std::snprintf(key, sizeof key, "PhStage%d", stage);
    const std::string text =
        m_section.empty() ? std::string("0 100 -1 0")
                          : m_services.profile.GetString(m_section.c_str(), key, "0 100 -1 0", 32);
    const char* cursor = text.c_str();
    ParseNextInt(&cursor); // passed: not used here
    const int factor = ParseNextInt(&cursor);
    const int noteValue = ParseNextInt(&cursor);
    switch (noteValue) {
    case 4:
        m_state.stageResolution = 0;
        break;
    case 8:
        m_state.stageResolution = 1;
        break;
    case 16:
        m_state.stageResolution = 2;
        break;
    case 32:
        m_state.stageResolution = 3;
        break;
    default:
        m_state.stageResolution = kResolutionNone;
        break;
    }
    SetTempoFactor(factor);
    return 1;
}

int CMavDoc::SaveStageSettings() {
    if (m_section.empty())
        return 1;
    const int factor = m_services.seq.GetTempoFactor();
    const int stored = ReadInt(m_section.c_str(), "PhHighestStagePassed", "0", 128);
    if (m_state.highestStagePassed > stored || stored > m_state.stageCount)
        WriteInt(m_section.c_str(), "PhHighestStagePassed", m_state.highestStagePassed);
    else if (stored == 0)
        WriteInt(m_section.c_str(), "PhHighestStagePassed", 0);
    char key[32];
    std::snprintf(key, sizeof key, "PhStage%d", m_state.stage);
    char value[64];
    std::snprintf(value, sizeof value, "%d %d %d %d", m_state.phrasePassed ? 1 : 0, factor,
                  static_cast<int>(4 * IntPower(2, m_resolutionIndex)), m_results.percent);
    m_services.profile.WriteString(m_section.c_str(), key, value);
    return 1;
}

std::vector<LessonView*> CMavDoc::Views() const {
    if (m_services.views)
        return m_services.views->Views();
    std::vector<LessonView*> views;
    for (fw::View* view : GetViews()) {
        if (auto* lessonView = dynamic_cast<LessonView*>(view))
            views.push_back(lessonView);
    }
    return views;
}

// =============================================================================================
// Stages and sections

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
        s.stageDirectives.resolution = kResolutionNone;
        // A load that takes no track would give the same first track again for ever.
        if (!LoadTrackDirectives(&m_list, first, &s.stageDirectives) ||
            s.stageDirectives.trackCount <= 0)
            break;
        s.stageStart[++count] = static_cast<std::int32_t>(first);
        first += static_cast<std::uint32_t>(s.stageDirectives.trackCount);
    }
    if (count == 0) {
        count = 1;
        s.stageStart[1] = 1;
    }
    s.stageCount = s.lastStage = count;
    s.firstStage = 1;
    if (info.noteTracks == 1)
        single();
    return s.stageCount;
}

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
    s.stage = std::clamp(stage, 1, kMaxStages);

    std::fill(std::begin(s.stageDirectives.tuplets), std::end(s.stageDirectives.tuplets), 0);
    s.stageDirectives.resolution = kResolutionNone;
    LoadTrackDirectives(&m_list, static_cast<std::uint32_t>(s.stageStart[s.stage]),
                        &s.stageDirectives);
    GetStageTargetTracks(s.stage, &s.targetTrack1, &s.targetTrack2);
    GetStageFingeringTracks(s.stage, &s.fingeringTrackRH, &s.fingeringTrackLH);
    ApplyMidiSettings();
    LoadStageSettings(s.stage);
    s.drawingVariant = m_services.random.Next() % 3 == 0 ? 1 : 0;
    UpdateSection();
    ApplyStageTupletDirectives();
    m_services.mainFrame.ShowNoteModeHint(GetNoteModeHint() ? 1 : 0);
    return 1;
}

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

int CMavDoc::UpdateSection() {
    CLessonState& s = m_state;
    SelectSectionOrExample(&m_list, s.sectionMode, s.sectionRequest, s.sectionLength,
                           &s.sectionIndex, &s.candidatePosition, &s.sectionCount, &s.exampleCount,
                           static_cast<std::uint32_t>(s.targetTrack1),
                           static_cast<std::uint32_t>(s.targetTrack2), &s.firstMeasure,
                           &s.lastMeasure, &s.exampleAvailable, &s.sectionAvailable, &s.isExample);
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
    const std::int64_t recordEnd =
        static_cast<std::int64_t>(s.sectionEndTick) + static_cast<std::int64_t>(window) + 1;
    m_recordEndTick = static_cast<std::uint32_t>(std::clamp<std::int64_t>(recordEnd, 0, kIntMax));

    UpdateResultFlags(1);
    SectionTextAtMeasure(&m_list, s.firstMeasure, s.sectionText, sizeof s.sectionText,
                         &s.sectionDirectives, &m_grid);
    if (s.sectionDirectives.resolution >= 0)
        s.userResolution = kResolutionNone;

    const long long first = static_cast<long long>(s.firstMeasure) + 1;
    const long long last = static_cast<long long>(s.lastMeasure) + 1;
    switch (s.sectionMode) {
    case kSectionModeWhole:
        std::snprintf(s.statusText, sizeof s.statusText,
                      "Section: Whole Stage (Measures %lld-%lld)", first, last);
        break;
    case kSectionModeMarkers:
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

    int index = m_resolutionIndex;
    if (s.userResolution >= 0)
        index = s.userResolution;
    else if (s.stageResolution >= 0)
        index = s.stageResolution;
    else if (s.sectionDirectives.resolution >= 0)
        index = s.sectionDirectives.resolution;
    else if (s.stageDirectives.resolution >= 0)
        index = s.stageDirectives.resolution;
    SetScoreResolution(index, 0);
    ApplySectionTupletDirectives();
    NotifyViews(nullptr, HINT_SECTION_CHANGED);
    m_services.mainFrame.SetSectionImage(s.isExample);
    s.verdictShown = 0;
    return 1;
}

int CMavDoc::SelectSection(int stage, int request, int* sectionIndex, int* firstMeasure,
                           int* lastMeasure) {
    CLessonState& s = m_state;
    int a = 0;
    int b = 0;
    GetStageTargetTracks(stage, &a, &b);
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

void CMavDoc::ResetSectionChoice() {
    m_state.exampleRequested = 0;
    m_state.sectionRequest = SectionChoiceRandom;
    NotifyViews(nullptr, HINT_SECTIONCHOICE);
}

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
    return m_state.stageEntered ? m_state.stageDirectives.nmActivate : 0;
}

int CMavDoc::ClearNoteModeHint() {
    m_state.stageEntered = 0;
    m_services.mainFrame.ShowNoteModeHint(0);
    return 1;
}

// =============================================================================================
// Game state machine and hints

void CMavDoc::ShowMessage(int id, const std::string& argument) {
    for (const GameMessage& message : kGameMessages) {
        if (message.id == id) {
            m_services.app.ShowMessage(FormatString1(message.text, argument).c_str());
            return;
        }
    }
}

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
        m_firstEventHandled = 1;
        if (s.lastMode == GAMEMODE_PHRASE)
            m_services.mainFrame.PostCommand(kCmdPhraseMode);
        else if (s.lastMode == GAMEMODE_NOTE)
            s.gameState = GAMESTATE_NOTE;
        GoToStage(s.stage, HINT_STAGE_CHANGED);
        m_services.mainFrame.SetStage(s.stage);
        return 1;
    }

    const bool fullTempo = s.phrasePassed == 1 && s.verdictTempoFactor >= 100;
    std::int32_t hint = -1;
    switch (s.gameState) {
    case GAMESTATE_NONE:
        switch (event) {
        case GAME_NOTEVIEW_ACTIVE:
            s.gameState = GAMESTATE_NOTE;
            hint = HINT_NOTE_ENTERED;
            break;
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
            s.gameState = GAMESTATE_PHRASE;
            m_services.mainFrame.SendCommand(kCmdPhraseMode);
            hint = HINT_PHRASE_RESTART;
            break;
        case GAME_SHIELDS_DEPLETED:
            ShowMessage(41001, "");
            UpdateSection();
            s.gameState = GAMESTATE_NOTE;
            hint = HINT_NOTE_RESTART;
            break;
        case GAME_NOTE_SESSION_COMPLETE: {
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
        const int state = s.gameState;
        if (event == GAME_PHRASE_ACCURATE) {
            VerdictAccurate(sender);
        } else if (event == GAME_PHRASE_INACCURATE) {
            VerdictInaccurate(sender);
        } else if (event == GAME_NOTEVIEW_ACTIVE) {
            if (fullTempo) {
                ResetPassAndRestage();
                s.gameState = GAMESTATE_NOTE;
                if (state != GAMESTATE_PHRASE)
                    m_services.mainFrame.SendCommand(kCmdNoteMode);
                hint = HINT_NOTE_RESTART;
            } else {
                s.gameState = GAMESTATE_NOTE;
                if (state != GAMESTATE_PHRASE)
                    m_services.mainFrame.SendCommand(kCmdNoteMode);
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
            ClearResults(s.targetTrack1, s.targetTrack2);
            SetStage(s.stage);
            UpdatePassState(1);
            s.gameState = GAMESTATE_PHRASE;
            hint = HINT_PHRASE_RESTART;
        } else if (state == GAMESTATE_RETRY &&
                   (event == GAME_PHRASEMODE || event == GAME_NEW_SECTION)) {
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
    if (s.verdictTempoFactor < 100) {
        UpdatePassState(1);
        ShowMessage(41002, text);
        s.gameState = GAMESTATE_RETRY;
    } else {
        SetHighestStagePassed(s.stage);
        UpdatePassState(1);
        ShowMessage(41003, text);
        s.gameState = GAMESTATE_PASSED;
    }
    s.verdictShown = 1;
    SaveStageSettings();
}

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
    s.targetPlayable = s.stage <= s.highestStagePassed || s.isExample ? 1 : 0;
    s.resultsPlayable =
        s.resultsValid && s.resultsStage == s.stage && s.resultsSection == s.sectionIndex ? 1 : 0;
    return s.targetPlayable;
}

int CMavDoc::SetHighestStagePassed(int stage) {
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
        flags = s.WrongNoteRolls ? (flags | kDrawWrongNoteRolls) : (flags & ~kDrawWrongNoteRolls);
        flags = s.WrongNoteHeads ? (flags | kDrawWrongNoteHeads) : (flags & ~kDrawWrongNoteHeads);
    } else {
        flags &= ~(kDrawResultBars | kDrawWrongNoteRolls | kDrawResults | kDrawWrongNoteHeads);
    }
    s.drawingFlags = flags;
    if (notify)
        NotifyViews(nullptr, HINT_PHRASE_SETTINGS);
    return flags;
}

// =============================================================================================
// Sequencer

std::uint8_t CMavDoc::GetSeqState() {
    return m_services.seq.GetState();
}

unsigned CMavDoc::GetSeqTime() {
    return m_services.seq.GetTime();
}

// The library holds one metronome window and one capture window: whoever registers last holds
// it, and a lesson's close clears only what its own views still hold.
int CMavDoc::RegisterMetronomeWnd(platform::HWND window, int notify) {
    m_metronomeWindow = window;
    ForOthersOnThisSequencer([](CMavDoc& other) { other.m_metronomeWindow = nullptr; });
    return m_services.seq.RegisterMetronomeWnd(window, notify);
}

int CMavDoc::CaptureOn(platform::HWND window) {
    m_captureWindow = window;
    ForOthersOnThisSequencer([](CMavDoc& other) { other.m_captureWindow = nullptr; });
    return m_services.seq.CaptureOn(window);
}

int CMavDoc::CaptureOff() {
    // Another lesson's note game that took the capture over keeps it.
    if (!m_captureWindow)
        return 0;
    m_captureWindow = nullptr;
    return m_services.seq.CaptureOff();
}

bool CMavDoc::SequencerHoldsThisLesson() {
    return m_services.seq.RegisteredTrackList() == &m_list;
}

void CMavDoc::StopIfPlayingThisLesson() {
    if (SequencerHoldsThisLesson() && (m_services.seq.GetState() & (SEQ_RECORDING | SEQ_PLAYING)))
        StopSequencer();
}

// Before the tracks go, the timer thread must stop walking them and the library must not keep
// their address, nor windows of views about to be destroyed.
void CMavDoc::ReleaseSequencer() {
    if (SequencerHoldsThisLesson()) {
        StopSequencer();
        m_services.seq.RegisterTrackList(nullptr);
    }
    if (m_metronomeWindow) {
        m_services.seq.RegisterMetronomeWnd(nullptr, 0);
        m_metronomeWindow = nullptr;
    }
    if (m_captureWindow) {
        m_services.seq.CaptureOff();
        m_captureWindow = nullptr;
    }
}

float CMavDoc::TempoAt(std::uint32_t tick) {
    TrackEvent tempo{};
    if (!TempoAtTime(&m_list, tick, &tempo))
        return 120.0f;
    return BeatsPerMinuteOf(tempo.value & 0xFFFFFF);
}

void CMavDoc::ShowFactoredTempo() {
    float tempo = 0.0f;
    m_services.seq.GetFactoredTempo(&tempo);
    m_services.mainFrame.ShowTempo(tempo);
}

// The library keeps one list, one tick rate and one tempo for all open lessons: each start and
// locate binds this lesson again. Only while stopped.
void CMavDoc::BindSequencer(std::uint32_t tick) {
    m_services.seq.RegisterTrackList(&m_list);
    m_services.seq.SetTicksPerQ(static_cast<float>(TrackListGetTicksPerQuarter(&m_list)));
    m_services.seq.SetTempo(TempoAt(tick));
    ShowFactoredTempo();
}

int CMavDoc::ApplyMidiSettings() {
    MidiSettings* settings = m_services.app.GetMidiDevices();
    if (!settings)
        return 0;
    const CLessonState& s = m_state;
    auto port = [](std::uint8_t p) { return p > 0 ? p - 1 : 0; };
    for (int target : {s.targetTrack1, s.targetTrack2}) {
        TrackListSetChannel(&m_list, static_cast<std::uint32_t>(target), settings->ChanTarget);
        TrackListSetPort(&m_list, static_cast<std::uint32_t>(target), port(settings->PortTarget));
    }
    TrackListSetChannel(&m_list, PlayedTrack, settings->ChanResult);
    TrackListSetPort(&m_list, PlayedTrack, port(settings->PortResult));
    TrackListSetMute(&m_list, WrongNotesUpperTrack, 1);
    TrackListSetMute(&m_list, WrongNotesLowerTrack, 1);
    m_services.seq.SetMidiThru(settings->ThruOn, settings->PortThru, settings->ChanThru);
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack1), 1);
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack2), 1);
    MuteTargetTracks(settings->playTarget);
    TrackListSetMute(&m_list, PlayedTrack, 1);
    MutePlayedTrack(settings->playResults);
    MuteFlaggedTracks(settings->accompaniment);
    return 1;
}

int CMavDoc::MuteTargetTracks(int play) {
    const CLessonState& s = m_state;
    const auto a = static_cast<std::uint32_t>(s.targetTrack1);
    const auto b = static_cast<std::uint32_t>(s.targetTrack2);
    if (!play) {
        TrackListSetMute(&m_list, a, 1);
        TrackListSetMute(&m_list, b, 1);
    } else if (!s.targetsMutedForRecording && s.targetPlayable) {
        TrackListSetMute(&m_list, a, 0);
        TrackListSetMute(&m_list, b, 0);
    }
    return 1;
}

int CMavDoc::MutePlayedTrack(int play) {
    if (!play)
        TrackListSetMute(&m_list, PlayedTrack, 1);
    else if (!m_state.playedMutedForRecording && m_state.resultsPlayable)
        TrackListSetMute(&m_list, PlayedTrack, 0);
    return 1;
}

int CMavDoc::MuteFlaggedTracks(int play) {
    const StageDirectives& block = m_state.stageDirectives;
    for (int i = 2; i < std::min(block.trackCount, kStageTrackLimit); ++i) {
        if (block.tracks[i].roles & kRoleAccomp)
            TrackListSetMute(&m_list,
                             static_cast<std::uint32_t>(m_state.stageStart[m_state.stage] + i),
                             play ? 0 : 1);
    }
    return 1;
}

int CMavDoc::StartStopRecording() {
    CLessonState& s = m_state;
    const std::uint8_t state = m_services.seq.GetState();
    auto endRecordingMutes = [this, &s] {
        TrackListSetMute(&m_list, PlayedTrack, 0);
        TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack1), 0);
        TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack2), 0);
        s.playedMutedForRecording = 0;
        s.targetsMutedForRecording = 0;
    };
    if ((state & (SEQ_RECORDING | SEQ_PLAYING)) && !SequencerHoldsThisLesson()) {
        // Another lesson records or plays: stop it; its notes are not this lesson's to store.
        StopSequencer();
        return 1;
    }
    if (state & SEQ_RECORDING) {
        m_services.seq.StopRecord();
        StoreCapturedNotes(1, m_recordEndTick);
        if (m_recordTrack && m_recordTrack->count > 0 && !MergeRecordedTrack(PlayedTrack))
            return 0;
        endRecordingMutes();
        MidiSettings* settings = m_services.app.GetMidiDevices();
        if (settings && settings->ThruOn)
            m_services.seq.AllNotesOff(settings->PortThru, settings->ChanThru);
        return 1;
    }
    if (state & SEQ_PLAYING) {
        m_services.seq.StopPlay();
        endRecordingMutes();
        return 1;
    }

    if (s.gameState == GAMESTATE_PHRASE && s.exampleRequested) {
        s.sectionRequest = SectionChoiceRandom;
        s.exampleRequested = 0;
        OnGameEvent(nullptr, GAME_PHRASEMODE);
    } else if ((s.gameState == GAMESTATE_PASSED || s.gameState == GAMESTATE_RETRY) &&
               (s.exampleRequested || s.verdictShown)) {
        s.sectionRequest = SectionChoiceRandom;
        s.exampleRequested = 0;
        OnGameEvent(nullptr, GAME_NEW_SECTION);
    }
    ClearResults(s.targetTrack1, s.targetTrack2);
    TrackListSetMute(&m_list, PlayedTrack, 1);
    s.playedMutedForRecording = 1;
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack1), 1);
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack2), 1);
    s.targetsMutedForRecording = 1;
    if (!StartRecording()) {
        endRecordingMutes();
        return 0;
    }
    return 1;
}

int CMavDoc::StartRecording() {
    ClearNoteModeHint();
    if (m_recordTrack) {
        TrackFree(m_recordTrack);
        m_recordTrack = nullptr;
    }
    m_recordTrack = TrackAlloc(kRecordTrackCapacity);
    if (!m_recordTrack || !TrackLock(m_recordTrack))
        return 0;
    m_recordTrack->kind = TrackKind::Recording;
    m_recordTrack->number = RecordTrack;
    if (!TrackListReplace(&m_list, WrongNotesUpperTrack, TrackKind::Notes) ||
        !TrackListReplace(&m_list, WrongNotesLowerTrack, TrackKind::Notes))
        return 0;
    if (m_pendingTrack) {
        TrackFree(m_pendingTrack);
        m_pendingTrack = nullptr;
    }
    m_pendingTrack = TrackAlloc(kNoteOnTrackCapacity);
    if (!m_pendingTrack)
        return 0;
    m_pendingTrack->kind = TrackKind::Recording;
    m_pendingTrack->number = NoteOnTrack;
    FreeMidiEventBuffer(m_eventBuffer);
    m_eventBuffer = AllocMidiEventBuffer(kRecordBufferEvents);
    if (!m_eventBuffer)
        return 0;

    m_playStartTick = m_recordStartTick = m_services.seq.GetTime();
    TrackListSeek(&m_list,
                  static_cast<std::int32_t>(std::min<std::uint32_t>(m_recordStartTick, kIntMax)));
    TrackListMark(&m_list);
    BindSequencer(m_recordStartTick);
    // A start that failed records nothing; the caller undoes its mutes.
    return m_services.seq.StartRecord(m_recordEndTick, m_eventBuffer) ? 1 : 0;
}

int CMavDoc::StoreCapturedNotes(int closeOpenNotes, std::uint32_t closeTick) {
    if (!m_eventBuffer || !m_recordTrack || !m_pendingTrack)
        return 0;
    auto insertFailed = [this] {
        m_services.seq.StopRecord();
        return 0;
    };
    MidiEvent captured{};
    while (GetMidiEvent(m_eventBuffer, &captured)) {
        TrackEvent event = NoteEvent(captured);
        const std::uint8_t type = event.bytes[0] & 0xF0;
        const bool noteOff = type == 0x80 || (type == 0x90 && event.bytes[2] == 0);
        if (noteOff) {
            TrackEvent key = event;
            key.bytes[0] = static_cast<std::uint8_t>(0x90 | (event.bytes[0] & 0x0F));
            if (m_pendingTrack->count == 0 || !TrackFindEvent(m_pendingTrack, &key))
                continue;
            TrackEvent on{};
            TrackCurrentEvent(m_pendingTrack, &on);
            on.duration = NoteDuration(EventGetTime(&on), EventGetTime(&event));
            TrackDeleteEvent(m_pendingTrack);
            if (on.duration != 0 && !TrackInsertEvent(m_recordTrack, &on))
                return insertFailed();
        } else if (type == 0x90) {
            if (!TrackInsertEvent(m_pendingTrack, &event))
                return insertFailed();
        }
    }
    if (closeOpenNotes) {
        while (m_pendingTrack->count > 0) {
            TrackEvent on{};
            TrackFirstEvent(m_pendingTrack, &on, nullptr);
            on.duration = NoteDuration(EventGetTime(&on), closeTick);
            if (on.duration != 0 && !TrackInsertEvent(m_recordTrack, &on))
                return insertFailed();
            TrackFirstEvent(m_pendingTrack, nullptr, nullptr);
            TrackDeleteEvent(m_pendingTrack);
        }
    }
    return 1;
}

int CMavDoc::MergeRecordedTrack(std::uint32_t trackNumber) {
    if (!TrackListCopyTrack(&m_list, trackNumber, m_recordTrack))
        return 0;
    if (TrackHeader* track = TrackListFind(&m_list, trackNumber))
        TrackSetKind(track, TrackKind::Notes);
    return 1;
}

int CMavDoc::IsPastSectionEnd() {
    return m_services.seq.GetTime() > m_recordEndTick ? 1 : 0;
}

int CMavDoc::ScorePhrase(int firstTarget, int secondTarget, std::int32_t* total,
                         std::int32_t* correct) {
    CLessonState& s = m_state;
    // Scoring inserts into the wrong-note tracks, which may move their events.
    StopIfPlayingThisLesson();
    TrackListSeek(&m_list,
                  static_cast<std::int32_t>(std::min<std::uint32_t>(m_recordStartTick, kIntMax)));
    const int result = ::ScorePhrase(
        &m_list, PlayedTrack, static_cast<std::uint32_t>(firstTarget),
        static_cast<std::uint32_t>(secondTarget), WrongNotesUpperTrack, WrongNotesLowerTrack,
        m_grid, static_cast<std::int32_t>(m_services.app.AccuracyStartPercentage()),
        static_cast<std::int32_t>(m_services.app.AccuracyEndPercentage()), total, correct,
        s.sectionStartTick, s.sectionEndTick);
    s.resultsStage = s.stage;
    s.resultsSection = s.sectionIndex;
    s.resultsValid = 1;
    UpdateResultFlags(1);
    return result;
}

int CMavDoc::StartStopPlayback() {
    const std::uint8_t state = m_services.seq.GetState();
    if ((state & (SEQ_RECORDING | SEQ_PLAYING)) && !SequencerHoldsThisLesson()) {
        StopSequencer();
        return 1;
    }
    if (state & SEQ_RECORDING) {
        StartStopRecording();
        return 1;
    }
    if (state & SEQ_PLAYING) {
        m_services.seq.StopPlay();
        return 1;
    }
    m_playStartTick = m_services.seq.GetTime();
    TrackListSeek(&m_list,
                  static_cast<std::int32_t>(std::min<std::uint32_t>(m_playStartTick, kIntMax)));
    TrackListMark(&m_list);
    BindSequencer(m_playStartTick);
    ApplyMidiSettings();
    m_services.seq.StartPlay(m_playStartTick, static_cast<unsigned>(m_state.sectionEndTick));
    return 1;
}

int CMavDoc::LocateMeasure(int measure) {
    const int tick = MeasureToTicks(&m_list, measure, nullptr);
    TrackListSeek(&m_list, tick);
    if (!(m_services.seq.GetState() & (SEQ_RECORDING | SEQ_PLAYING))) {
        TrackListMark(&m_list);
        m_services.seq.RegisterTrackList(&m_list);
        m_services.seq.SetTicksPerQ(static_cast<float>(TrackListGetTicksPerQuarter(&m_list)));
        m_services.seq.SetTime(static_cast<unsigned>(tick));
        m_services.seq.SetTempo(TempoAt(static_cast<std::uint32_t>(tick)));
        ShowFactoredTempo();
    }
    return 1;
}

int CMavDoc::StopSequencer() {
    if (m_services.seq.GetState() & SEQ_RECORDING)
        m_services.seq.StopRecord();
    if (m_services.seq.GetState() & SEQ_PLAYING)
        m_services.seq.StopPlay();
    // Without this a recording stopped from outside would keep its mutes for good; the recording
    // may be another lesson's, the one whose list the sequencer holds.
    auto endMutes = [](CLessonState& s) {
        s.targetsMutedForRecording = 0;
        s.playedMutedForRecording = 0;
    };
    endMutes(m_state);
    TrackList* registered = m_services.seq.RegisteredTrackList();
    ForOthersOnThisSequencer([&](CMavDoc& other) {
        if (&other.m_list == registered)
            endMutes(other.m_state);
    });
    return 1;
}

int CMavDoc::PauseNoteViews() {
    bool paused = false;
    for (LessonView* view : Views()) {
        if (view->ViewKind() == LessonViewKind::Note && view->PauseGame())
            paused = true;
    }
    return paused ? 1 : 0;
}

// =============================================================================================
// Resolution, tuplet grid, tempo factor, score options

int CMavDoc::SetScoreResolution(int index, int byUser) {
    if (index < 0 || index > 3)
        return 0;
    if (byUser)
        m_state.userResolution = index;
    m_resolutionIndex = index;
    TrackListInfo info{};
    if (!TrackListGetInfo(&m_list, &info, 0) || info.ticksPerQuarter <= 0)
        return 0;
    // A coarse division (under 8 ticks per quarter) would give a zero step, which the
    // quantiser divides by.
    const auto ticks = static_cast<int>(static_cast<double>(info.ticksPerQuarter) /
                                        static_cast<double>(IntPower(2, index)));
    m_resolutionTicks = std::max(ticks, 1);
    m_groupingWindow = m_resolutionTicks;
    UpdateTupletGrid(m_resolutionTicks);
    SetViewsResolution(m_resolutionTicks);
    NotifyViews(nullptr, HINT_NOTATION_CHANGED);
    m_services.mainFrame.SetScoreResolution(index);
    return 1;
}

int CMavDoc::InitTupletGrid(int resolutionTicks) {
    m_grid = TupletGrid{};
    TupletGridSetSteps(m_grid, resolutionTicks);
    SetViewsTupletGrid(m_grid);
    return 1;
}

int CMavDoc::UpdateTupletGrid(int resolutionTicks) {
    TupletGridSetSteps(m_grid, resolutionTicks);
    const TupletGrid defaults;
    std::copy(std::begin(defaults.tupletNumber), std::end(defaults.tupletNumber),
              std::begin(m_grid.tupletNumber));
    m_grid.enabled[0] = 1;
    SetViewsTupletGrid(m_grid);
    return 1;
}

void CMavDoc::SetViewsResolution(int resolutionTicks) {
    for (LessonView* view : Views()) {
        if (view->ViewKind() != LessonViewKind::Other)
            view->SetResolution(resolutionTicks);
    }
}

void CMavDoc::SetViewsTupletGrid(const TupletGrid& grid) {
    for (LessonView* view : Views()) {
        if (view->ViewKind() != LessonViewKind::Other)
            view->SetTupletGrid(grid);
    }
}

int CMavDoc::IsTupletEnabled(int grid) const {
    return grid >= 0 && grid < kTupletGridCount ? m_grid.enabled[grid] : 0;
}

void CMavDoc::ToggleTuplet(int grid) {
    if (grid >= 0 && grid < kTupletGridCount) {
        m_grid.enabled[grid] = m_grid.enabled[grid] == 1 ? 0 : 1;
        SetViewsTupletGrid(m_grid);
    }
    NotifyViews(nullptr, HINT_NOTATION_CHANGED);
}

int CMavDoc::SetTempoFactor(int factor) {
    auto percent = static_cast<std::uint16_t>(factor);
    percent = std::clamp<std::uint16_t>(percent, 10, 400);
    m_services.seq.SetTempoFactor(percent);
    ShowFactoredTempo();
    m_services.mainFrame.SetTempoFactor(percent);
    return percent;
}

void CMavDoc::OnScoreOptions() {
    ScoreOptions options;
    for (const ScoreOptionKey& key : kScoreOptionKeys)
        options.*key.option = m_state.*key.member;
    if (!m_services.scoreOptions.Run(options))
        return;
    bool changed = false;
    for (const ScoreOptionKey& key : kScoreOptionKeys) {
        if (m_state.*key.member != options.*key.option) {
            m_state.*key.member = options.*key.option;
            changed = true;
        }
    }
    if (!changed)
        return;
    for (const ScoreOptionKey& key : kScoreOptionKeys)
        WriteInt(kScore, key.key, m_state.*key.member);
    UpdateResultFlags(1);
}

int CMavDoc::CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList* list,
                                  int* advanced) {
    const CLessonState& s = m_state;
    const int count = CollectQuantisedChords(&m_list, track, measure, m_grid, list, advanced);
    if (track == static_cast<std::uint32_t>(s.targetTrack1) && s.fingeringPresentRH)
        AttachFingerings(&m_list, static_cast<std::uint32_t>(s.fingeringTrackRH), measure, m_grid,
                         list);
    else if (track == static_cast<std::uint32_t>(s.targetTrack2) && s.fingeringPresentLH)
        AttachFingerings(&m_list, static_cast<std::uint32_t>(s.fingeringTrackLH), measure, m_grid,
                         list);
    return count;
}

int CMavDoc::CollectChords(std::uint32_t track, int measure, CScoreItemList* list, int* advanced) {
    return ::CollectChords(&m_list, track, measure, m_grid, list, advanced);
}

int CMavDoc::GetMetreAtMeasure(int measure, int* numerator, int* denominator) {
    TrackEvent metre{};
    if (!MetreAtMeasure(&m_list, measure, &metre))
        return 0;
    if (numerator)
        *numerator = metre.bytes[0];
    if (denominator)
        *denominator = static_cast<std::uint8_t>(IntPower(2, metre.bytes[1] & 7));
    return 1;
}

int CMavDoc::GetNextTargetChords(CChordItem* chord1, CChordItem* chord2, int* start1, int* start2,
                                 int* advanced1, int* advanced2) {
    const CLessonState& s = m_state;
    const auto t1 = static_cast<std::uint32_t>(s.targetTrack1);
    const auto t2 = static_cast<std::uint32_t>(s.targetTrack2);
    const std::int64_t sectionStart = MeasureToTicks(&m_list, s.firstMeasure, nullptr);
    int lastLength = 0;
    const std::int64_t sectionEnd =
        static_cast<std::int64_t>(MeasureToTicks(&m_list, s.lastMeasure, &lastLength)) + lastLength;

    std::int32_t a = 0;
    std::int32_t b = 0;
    int adv1 = 0;
    int adv2 = 0;
    int count1 = GroupChordLoose(&m_list, t1, m_resolutionTicks, m_groupingWindow,
                                 m_grid.endRoundUp, m_grid.endRoundDown, chord1, &a, &adv1);
    int count2 = GroupChordLoose(&m_list, t2, m_resolutionTicks, m_groupingWindow,
                                 m_grid.endRoundUp, m_grid.endRoundDown, chord2, &b, &adv2);
    if (count1 == 0 && count2 == 0) {
        if (advanced1)
            *advanced1 = adv1;
        if (advanced2)
            *advanced2 = adv2;
        return 0;
    }
    if (count1 > 0 && (a < sectionStart || a >= sectionEnd)) {
        if (chord1)
            chord1->ClearNotes();
        adv1 = 0;
        count1 = 0;
    }
    if (count2 > 0 && (b < sectionStart || b >= sectionEnd)) {
        if (chord2)
            chord2->ClearNotes();
        adv2 = 0;
        count2 = 0;
    }
    if (count1 > 0 && count2 > 0 &&
        std::abs(static_cast<std::int64_t>(a) - b) > m_resolutionTicks) {
        if (b <= a) {
            TrackSeek(TrackListFind(&m_list, t1), b, nullptr);
            if (chord1)
                chord1->ClearNotes();
            count1 = 0;
        } else {
            TrackSeek(TrackListFind(&m_list, t2), a, nullptr);
            if (chord2)
                chord2->ClearNotes();
            count2 = 0;
        }
    }
    if (start1)
        *start1 = a;
    if (start2)
        *start2 = b;
    if (advanced1)
        *advanced1 = adv1;
    if (advanced2)
        *advanced2 = adv2;
    return count1 + count2;
}
