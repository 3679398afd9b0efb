/*
 * Opens a lesson, ties it to the shared sequencer, and loads and stores its progress. Opening
 * builds the track list, reads the settings, binds the list to the stopped sequencer and only then
 * makes a stage current, since each step uses what the one before left in m_list and m_state.
 * Saved mode and stage come in later, when the first game event calls LoadLessonState. Progress
 * passes through the profile service under m_section, and an empty section turns reads into
 * defaults and suppresses writes.
 */
#include "training/MavDoc.h"

#include "framework/DocTemplate.h"
#include "lesson/MetreMap.h"
#include "lesson/MidiFile.h"
#include "lesson/ParseNextInt.h"
#include "platform/Profile.h"
#include "seq/MavonSeq.h"
#include "training/MavDocInternal.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ctime>

using mavdoc::kDocSettings;
using mavdoc::kScore;
using mavdoc::kScoreOptionKeys;
using mavdoc::ScoreOptionKey;

std::int64_t IntPower(std::int64_t base, int exponent) {
    if (exponent < 0) {
        // 1 divided by the power: 0 for every base but 1 and -1, and 0 for 0 (no division).
        if (base == 1)
            return 1;
        // Tested against 0 because the remainder of a negative odd number is -1: an exponent of -3
        // gives -3 % 2 = -1, so the result is -1.
        if (base == -1)
            return (exponent % 2 != 0) ? -1 : 1;
        return 0;
    }
    // Unsigned, so an overflowing power wraps instead of being undefined.
    std::uint64_t result = 1;
    auto factor = static_cast<std::uint64_t>(base);
    // Each round handles one bit of the exponent while factor holds the matching square. For 3 to
    // the 5th (binary 101), result becomes 3, factor goes 9 then 81, and the last set bit gives 3
    // * 81 = 243.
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

void CMavDoc::InstallServices(const DocServices* services) {
    g_newDocumentServices = services;
}

// The comma expression lets the assertion run before the pointer is dereferenced in the delegated
// call, so InstallServices must come first.
CMavDoc::CMavDoc() : CMavDoc((assert(g_newDocumentServices), *g_newDocumentServices)) {}

CMavDoc::CMavDoc(const DocServices& services) : m_services(services) {
    OnCommand(kCmdScoreOptions, &CMavDoc::OnScoreOptions);
    OnCommand(kCmdFileSave, &CMavDoc::OnFileSave);
    TrackListInit(&m_list);
    InitTupletGrid(60);
    // The directive block points into this object, so a document must stay at one address while
    // its state is in use.
    m_state.stageDirectives.grid = &m_grid;
    LiveDocuments().push_back(this);
}

CMavDoc::~CMavDoc() {
    // Comes before the lists and tracks are freed, because the sequencer's timer thread reads the
    // registered list while playing.
    ReleaseSequencer();
    std::erase(LiveDocuments(), this);
    TrackListFree(&m_list);
    if (m_recordTrack)
        TrackFree(m_recordTrack);
    if (m_pendingTrack)
        TrackFree(m_pendingTrack);
    FreeMidiEventBuffer(m_eventBuffer);
}

// The default is text, parsed like a stored value, so both routes give numbers by the same rules.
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

    // On a refusal the list is emptied at once, and m_open stays false, so a later close writes no
    // mode.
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
    // An empty key signature track gets one event, zeroed except for its kind, so code reading the
    // track finds a key to start from.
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
    // The table pairs each key with a pointer to a member of CLessonState, so a new option needs a
    // table entry rather than a new read here.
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
    // Cursors and song time are moved only now, with the sequencer stopped and the new list
    // registered.
    TrackListSeek(&m_list, 0);
    TrackListMark(&m_list);
    m_services.seq.SetTime(0);
    SetTempoFactor(100);
    m_services.seq.SetTempo(TempoAt(0));
    ShowFactoredTempo();

    // Counting comes before SetStage, which keeps the stage within the range found here.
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
    // m_open is cleared right after this, so a second close does not write the mode again.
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
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs bounds in order. A
    // stored 9 in a lesson of 5 stages becomes 5.
    m_state.highestStagePassed = std::clamp(highest, 0, std::max(m_state.stageCount, 0));
    // This is 0 when no stage has been passed; GoToStage, called next by OnGameEvent, brings it
    // into the valid range.
    m_state.stage = m_state.highestStagePassed;
    LoadStageSettings(m_state.stage);
}

// The stored text holds four numbers: passed, tempo factor, note value and percent. "1 80 16 95"
// gives a factor of 80 and resolution index 2; the default's -1 matches no case and leaves the
// stage without a resolution of its own.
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
    // A lower value does not replace a stored one, unless the stored one exceeds the stage count:
    // with 5 stages, a stored 4 survives a current 2, but a stored 9 is overwritten. The second
    // branch writes an explicit 0 when nothing has been passed yet.
    if (m_state.highestStagePassed > stored || stored > m_state.stageCount)
        WriteInt(m_section.c_str(), "PhHighestStagePassed", m_state.highestStagePassed);
    else if (stored == 0)
        WriteInt(m_section.c_str(), "PhHighestStagePassed", 0);
    char key[32];
    std::snprintf(key, sizeof key, "PhStage%d", m_state.stage);
    char value[64];
    // The resolution is saved as a note value, the inverse of the switch in LoadStageSettings:
    // index 2 gives 4 * 2^2 = 16. The order of the four numbers must match the reads there.
    std::snprintf(value, sizeof value, "%d %d %d %d", m_state.phrasePassed ? 1 : 0, factor,
                  static_cast<int>(4 * IntPower(2, m_resolutionIndex)), m_results.percent);
    m_services.profile.WriteString(m_section.c_str(), key, value);
    return 1;
}

// Returns a fresh list of borrowed pointers, so a loop over it is not disturbed when the
// framework's own view list changes. Views that do not implement LessonView are left out.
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
