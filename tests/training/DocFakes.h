/*
 * Lets a CMavDoc run in a test without the real program, on fakes that record what the document
 * asks of them. A LessonSpec is turned into the bytes of a MIDI file, DocFixture writes them to a
 * temporary folder, and a document is opened on that path with the fixture's services. Tests steer
 * the fakes through public flags and callbacks and read the recorded values afterwards. Documents
 * opened by one fixture share its fakes, so the registered track list and the clock carry over
 * between them. The sequencer fake reports test failures itself when it is called in a wrong
 * order.
 */
#pragma once

// Fakes of the lesson document's services and a fixture that builds documents on them.

#include "training/MavDoc.h"
#include "training/MidiSettings.h"

#include "lesson/MidiEventBuffer.h"
#include "platform/Random.h"
#include "seq/MavonSeq.h"
#include "support/RecordingMessageHook.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace doc_test {

// A sequencer with a state, a clock and a tempo. While it plays it checks at every call that no
// track of the list it plays was replaced or freed, nor had its events moved.
class FakeSeq : public SeqService {
public:
    // Catches a track change made after the last call, provided the sequencer is still running.
    ~FakeSeq() override { Check(); }

    // A null list unregisters and is let through even while running. If tracks were being played,
    // the next Check then finds none and reports it.
    int RegisterTrackList(TrackList* list) override {
        Check();
        if (list && Busy())
            ADD_FAILURE() << "a list was registered while the sequencer runs";
        m_list = list;
        ++registrations;
        return list ? 1 : 0;
    }
    TrackList* RegisteredTrackList() const override { return m_list; }
    unsigned SetTicksPerQ(float ticksPerQuarter) override {
        Check();
        this->ticksPerQuarter = ticksPerQuarter;
        return 1;
    }
    int SetTime(unsigned tick) override {
        Check();
        // The failure is reported but the time is still stored, so the test runs on and can show
        // further effects.
        if (Busy())
            ADD_FAILURE() << "the song time was set while the sequencer runs";
        time = tick;
        return 1;
    }
    unsigned GetTime() override {
        Check();
        return time;
    }
    unsigned SetTempo(float beatsPerMinute) override {
        Check();
        // Tempos below 10 are raised to 10, so a request for 4 is stored as 10.
        tempo = std::max(beatsPerMinute, 10.0f);
        return 1;
    }
    std::uint16_t SetTempoFactor(std::uint16_t percent) override {
        Check();
        // The percentage is held within 10 to 400, and the caller gets back the value in force:
        // 500 returns 400, and 5 returns 10.
        factor = std::clamp<std::uint16_t>(percent, 10, 400);
        return factor;
    }
    std::uint16_t GetTempoFactor() override { return factor; }
    std::uint16_t GetFactoredTempo(float* out) override {
        // The factor is a percentage: tempo 120 at factor 50 gives 60. A caller that wants only
        // the factor may pass null.
        if (out)
            *out = tempo * static_cast<float>(factor) * 0.01f;
        return factor;
    }
    std::uint8_t GetState() override {
        Check();
        return state;
    }
    int StartPlay(unsigned start, unsigned end) override {
        Check();
        if (Busy())
            ADD_FAILURE() << "started while running";
        // Without a list, or with failStart set, the start is refused and neither the state nor
        // the range changes.
        if (!m_list || failStart)
            return 0;
        playStart = start;
        playEnd = end;
        state |= SEQ_PLAYING;
        Snapshot();
        return 1;
    }
    void StopPlay() override {
        // The check comes before the snapshot is dropped, so a track changed during play is still
        // reported at the stop.
        Check();
        state &= static_cast<std::uint8_t>(~SEQ_PLAYING);
        m_snapshot.clear();
    }
    int StartRecord(unsigned end, MidiEventBuffer* buffer) override {
        Check();
        if (Busy())
            ADD_FAILURE() << "started while running";
        if (!buffer || !m_list || failStart)
            return 0;
        recordEnd = end;
        m_buffer = buffer;
        // Recording has no start argument and begins at the current song time. It sets the playing
        // bit as well, so the tracks are watched just as in plain playback.
        playStart = time;
        state |= SEQ_RECORDING | SEQ_PLAYING;
        Snapshot();
        return 1;
    }
    int StopRecord() override {
        Check();
        // Letting go of the buffer makes later calls of Play return false, and nothing more is
        // written into memory the caller owns.
        m_buffer = nullptr;
        state &= static_cast<std::uint8_t>(~(SEQ_RECORDING | SEQ_PLAYING));
        m_snapshot.clear();
        return 1;
    }
    int AllNotesOff(std::uint8_t device, std::uint8_t channel) override {
        allNotesOff.push_back({device, channel});
        return 1;
    }
    int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) override {
        thru = {on, device, channel};
        return 1;
    }
    int RegisterMetronomeWnd(platform::HWND window, int notify) override {
        metronomeWindow = window;
        // The window is remembered in either case, but success needs both a window and a non-zero
        // notify value.
        return window && notify ? 1 : 0;
    }
    int CaptureOn(platform::HWND window) override {
        captureWindow = window;
        return 1;
    }
    int CaptureOff() override {
        captureWindow = nullptr;
        return 1;
    }
    int Capture2On(platform::HWND) override { return 1; }
    int Capture2Off() override { return 1; }

    // A message arriving at the MIDI input while recording, at song position `tick`, appended
    // as the library's input handler appends it.
    bool Play(std::uint32_t tick, std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
        // Input counts only while a recording buffer is set, that is between StartRecord and
        // StopRecord.
        if (!m_buffer)
            return false;
        MidiEvent event{};
        event.ticks = tick;
        // Same layout as a short MIDI message: status in the low byte, then key, then velocity.
        event.message = status | (key << 8) | (velocity << 16);
        // The clock moves to the event's tick, so a document asking for the time afterwards sees
        // the position at which the key was played.
        time = tick;
        return PutMidiEvent(m_buffer, &event) == 1;
    }
    // The song position moves on while playing.
    void Advance(std::uint32_t tick) { time = tick; }

    bool Busy() const { return (state & (SEQ_RECORDING | SEQ_PLAYING)) != 0; }

    std::uint8_t state = 0;
    unsigned time = 0;
    float tempo = 120.0f;
    float ticksPerQuarter = 0.0f;
    std::uint16_t factor = 100;
    unsigned playStart = 0;
    unsigned playEnd = 0;
    unsigned recordEnd = 0;
    int registrations = 0;
    // When set, StartPlay and StartRecord both return 0, which lets a test take the document
    // through a failed start.
    bool failStart = false;
    std::vector<std::pair<int, int>> allNotesOff;
    // The -1 values mean that SetMidiThru has not been called yet.
    std::tuple<int, int, int> thru{-1, -1, -1};
    platform::HWND metronomeWindow = nullptr;
    platform::HWND captureWindow = nullptr;

private:
    // Remembers a track by address and by the address of its events, which is enough to notice
    // that either was replaced.
    struct Seen {
        TrackHeader* track;
        std::uint32_t number;
        TrackEvent* events;
    };
    void Snapshot() {
        m_snapshot.clear();
        for (TrackHeader* t = m_list ? m_list->first : nullptr; t; t = t->next)
            m_snapshot.push_back({t, t->number, t->events});
    }
    // Walks the live list and compares it with the snapshot in order. Remembered pointers are only
    // compared, not followed, so a freed track can still be detected. Without a snapshot, or when
    // stopped, list changes are allowed.
    void Check() {
        if (m_snapshot.empty() || !Busy())
            return;
        std::vector<Seen> now;
        for (TrackHeader* t = m_list ? m_list->first : nullptr; t; t = t->next)
            now.push_back({t, t->number, t->events});
        bool same = now.size() == m_snapshot.size();
        // The loop ends at the first difference and is not entered when the sizes differ, so both
        // indexes stay in range.
        for (std::size_t i = 0; same && i < now.size(); ++i)
            same = now[i].track == m_snapshot[i].track && now[i].events == m_snapshot[i].events;
        if (!same) {
            ADD_FAILURE() << "a listed track was replaced or moved while the sequencer plays it";
            // The changed list becomes the new reference, so one change is reported once and not
            // again at every later call.
            m_snapshot = now;
        }
    }

    TrackList* m_list = nullptr;
    MidiEventBuffer* m_buffer = nullptr;
    std::vector<Seen> m_snapshot;
};

// Keeps the last value the document sent to each display. The starting value -1 shows that a
// setter was not called.
class FakeMainFrame : public MainFrameDisplay {
public:
    void SetStage(int stage) override { shownStage = stage; }
    void SetStageRange(int position, int lowest, int highest) override {
        range = {position, lowest, highest};
    }
    void ShowTempo(float beatsPerMinute) override { tempo = beatsPerMinute; }
    void SetTempoFactor(int percent) override { factor = percent; }
    void SetScoreResolution(int index) override { resolution = index; }
    void SetSectionImage(int isExample) override { sectionImage = isExample; }
    void ShowNoteModeHint(int show) override { noteModeHint = show; }
    void SendCommand(int id) override {
        // The id is stored before the callback runs, so a re-entrant call finds it already in the
        // list. PostCommand only stores its id, as a posted command would not run inside the call.
        sent.push_back(id);
        if (onSend)
            onSend(id);
    }
    void PostCommand(int id) override { posted.push_back(id); }

    int shownStage = -1;
    std::tuple<int, int, int> range{-1, -1, -1};
    float tempo = -1.0f;
    int factor = -1;
    int resolution = -1;
    int sectionImage = -1;
    int noteModeHint = -1;
    std::vector<int> sent;
    std::vector<int> posted;
    // Runs inside SendCommand: the re-entry of a view's activation.
    std::function<void(int)> onSend;
};

class FakeApp : public AppServices {
public:
    FakeApp() { midi.playTarget = 1; }
    void ShowMessage(const char* text) override {
        // Stored first, so that the callback can already see the message in the list.
        messages.emplace_back(text);
        if (onMessage)
            onMessage(text);
    }
    // Clearing haveMidi makes this return null, the case of an application without MIDI settings.
    MidiSettings* GetMidiDevices() override { return haveMidi ? &midi : nullptr; }
    std::uint32_t AccuracyStartPercentage() const override { return accuracyStart; }
    std::uint32_t AccuracyEndPercentage() const override { return accuracyEnd; }

    std::vector<std::string> messages;
    std::function<void(const char*)> onMessage;
    MidiSettings midi;
    bool haveMidi = true;
    std::uint32_t accuracyStart = 100;
    std::uint32_t accuracyEnd = 120;
};

// The values of Rand in order (section choice and drawing variant); seeding changes nothing.
class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom() { platform::ScriptRand({0}); }
    // The script belongs to the platform layer and not to this object, so it has to be emptied or
    // it would reach into the next test.
    ~ScriptedRandom() override { platform::ScriptRand({}); }
    void Script(std::vector<int> values) { platform::ScriptRand(std::move(values)); }
    void Seed(unsigned) override {}
    int Next() override { return platform::Rand(); }
};

class FakeScoreOptions : public ScoreOptionsDialog {
public:
    bool Run(ScoreOptions& options) override {
        ++runs;
        // Keeps the options as the document passed them, before edit changes them. With ok false
        // the dialog counts as cancelled and the options stay untouched.
        shown = options;
        if (!ok)
            return false;
        if (edit)
            edit(options);
        return true;
    }
    bool ok = true;
    std::function<void(ScoreOptions&)> edit;
    ScoreOptions shown;
    int runs = 0;
};

// Equality is defaulted so that tests can compare whole hint lists; senders are compared by
// address.
struct HintSeen {
    LessonView* sender;
    std::int32_t hint;
    bool operator==(const HintSeen&) const = default;
};

class FakeView : public LessonView {
public:
    explicit FakeView(LessonViewKind kind) : m_kind(kind) {}
    LessonViewKind ViewKind() const override { return m_kind; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState*) override {
        // Recorded before the callback, so hints that the callback provokes come later in the
        // list, in true order.
        hints.push_back({sender, hint});
        if (onHint)
            onHint(hint);
    }
    ViewResults GetResults() override { return results; }
    void SetResolution(int ticks) override { resolution = ticks; }
    void SetTupletGrid(const TupletGrid& g) override {
        grid = g;
        ++gridPushes;
    }
    bool PauseGame() override {
        ++pauses;
        // Only a view of the note kind reports that it paused a game; the others still count the
        // call.
        return m_kind == LessonViewKind::Note;
    }
    NoteSessionCounters SessionCounters() const override { return counters; }

    // Drops the senders, for tests that care only about which hints came and in what order.
    std::vector<std::int32_t> Hints() const {
        std::vector<std::int32_t> out;
        for (const HintSeen& h : hints)
            out.push_back(h.hint);
        return out;
    }

    std::vector<HintSeen> hints;
    std::function<void(std::int32_t)> onHint;
    ViewResults results;
    NoteSessionCounters counters;
    int resolution = -1;
    TupletGrid grid;
    int gridPushes = 0;
    int pauses = 0;

private:
    LessonViewKind m_kind;
};

class FakeViewList : public LessonViewList {
public:
    // Returns a copy, so the caller's loop is not disturbed when a test changes the list
    // meanwhile. The views are not owned.
    std::vector<LessonView*> Views() const override { return views; }
    std::vector<LessonView*> views;
};

// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mavdoc-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so on success the pattern itself holds the
        // folder's name. On failure the path stays empty and the check below reports it.
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        EXPECT_FALSE(m_path.empty());
    }
    ~TempDir() {
        // The overload with an error code is used so that a failed removal does not throw from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// One lesson track: its name and notes (tick, key, length).
struct NoteSpec {
    std::uint32_t tick;
    int key;
    std::uint32_t length;
};
struct TrackSpec {
    std::string name;
    std::vector<NoteSpec> notes;
};

// A lesson file: a conductor track (tempo, metres, key, markers) and note tracks 1, 2, ...
struct LessonSpec {
    int division = 480;
    std::uint32_t microsPerQuarter = 500000; // 120 bpm
    // Each entry is a tick with a numerator and the power of two of the denominator: {4, 2} is
    // 4/4, and {6, 3} would be 6/8.
    std::vector<std::pair<std::uint32_t, std::pair<int, int>>> metres = {{0, {4, 2}}};
    bool keySignature = false;
    std::vector<std::pair<std::uint32_t, std::string>> markers;
    std::vector<TrackSpec> tracks;

    // Events are gathered with absolute ticks, sorted, and only then written with the time since
    // the previous event, as MIDI tracks store them. The lists in the spec therefore need not be
    // in time order.
    testing_support::Bytes Build() const {
        using testing_support::SmfTrack;
        struct Timed {
            std::uint32_t tick;
            // Decides between events at the same tick; the lower value is written first.
            int order;
            std::function<void(SmfTrack&, std::uint32_t)> write;
        };
        auto emit = [](std::vector<Timed> events, SmfTrack& track) {
            // A stable sort keeps events of equal tick and order as they were added, so the notes
            // of a chord stay in the order of the spec.
            std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
                return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
            });
            std::uint32_t now = 0;
            for (const Timed& e : events) {
                // Ticks 0, 480 and 480 are written as deltas 0, 480 and 0.
                e.write(track, e.tick - now);
                now = e.tick;
            }
            track.EndOfTrack(0);
        };
        testing_support::SmfBuilder file(1, division);
        {
            std::vector<Timed> events;
            const std::uint32_t tempo = microsPerQuarter;
            // Orders 0 to 3 place tempo, metre, key and marker in that sequence at a shared tick.
            // The lambdas capture by value because they run after the loops that made them.
            events.push_back({0, 0, [tempo](SmfTrack& t, std::uint32_t d) { t.Tempo(d, tempo); }});
            for (const auto& [tick, metre] : metres) {
                const auto [n, p] = metre;
                events.push_back(
                    {tick, 1, [n, p](SmfTrack& t, std::uint32_t d) { t.TimeSig(d, n, p); }});
            }
            if (keySignature)
                events.push_back({0, 2, [](SmfTrack& t, std::uint32_t d) { t.KeySig(d, 2, 0); }});
            for (const auto& [tick, text] : markers)
                events.push_back(
                    {tick, 3, [text](SmfTrack& t, std::uint32_t d) { t.Marker(d, text); }});
            SmfTrack conductor;
            emit(events, conductor);
            file.Track(conductor);
        }
        for (const TrackSpec& spec : tracks) {
            SmfTrack track;
            // Written straight to the track, ahead of the sorted events, so the name comes first.
            track.TrackName(0, spec.name);
            std::vector<Timed> events;
            for (const NoteSpec& n : spec.notes) {
                const int key = n.key;
                events.push_back(
                    {n.tick, 1, [key](SmfTrack& t, std::uint32_t d) { t.NoteOn(d, 0, key, 90); }});
                // The note-off has order 0 and the note-on order 1. When a key ends at 480 and
                // starts again at 480, the off must come first, or it would end the new note.
                events.push_back({n.tick + n.length, 0,
                                  [key](SmfTrack& t, std::uint32_t d) { t.NoteOff(d, 0, key); }});
            }
            emit(events, track);
            file.Track(track);
        }
        return file.Build();
    }
};

// A lesson of `measures` 4/4 measures with one quarter note per beat on both targets.
inline LessonSpec TwoHands(int measures, int division = 480) {
    LessonSpec spec;
    spec.division = division;
    TrackSpec rh{"RH", {}};
    TrackSpec lh{"LH", {}};
    const auto q = static_cast<std::uint32_t>(division);
    // Two measures give 8 beats; at 480 ticks per quarter the last note starts at 3360 and ends at
    // 3840.
    for (std::uint32_t beat = 0; beat < static_cast<std::uint32_t>(measures) * 4; ++beat) {
        rh.notes.push_back({beat * q, 72, q});
        lh.notes.push_back({beat * q, 48, q});
    }
    spec.tracks = {rh, lh};
    return spec;
}

// The services and a temporary "user.ini"; documents made by Open live until the fixture ends.
class DocFixture : public ::testing::Test {
protected:
    DocFixture()
        : profile(dir.File("user.ini")), services{seq,    frame,        app,   profile,
                                                  random, scoreOptions, &views} {}

    // Runs while the fakes are still alive, so that closing can stop the sequencer and save
    // settings.
    ~DocFixture() override {
        for (auto& doc : docs)
            doc->OnCloseDocument();
    }

    // Writes the lesson and opens it; null (with the document destroyed) when opening fails.
    CMavDoc* Open(const LessonSpec& spec, const std::string& name = "lesson.mav") {
        const std::string path = dir.File(name);
        EXPECT_TRUE(testing_support::SmfBuilder::Write(path, spec.Build()));
        return OpenPath(path);
    }
    CMavDoc* OpenPath(const std::string& path) {
        auto doc = std::make_unique<CMavDoc>(services);
        // A document that fails to open is destroyed on return and is not added to docs, so the
        // destructor does not close it.
        if (!doc->OnOpenDocument(path))
            return nullptr;
        // The vector holds owning pointers, so the returned address stays valid when later
        // documents make it grow.
        docs.push_back(std::move(doc));
        return docs.back().get();
    }
    // Opens and consumes the first game event as the note view's activation.
    CMavDoc* OpenActive(const LessonSpec& spec, const std::string& name = "lesson.mav") {
        CMavDoc* doc = Open(spec, name);
        if (doc) {
            // The mode has to be in place before the event is reported. The sender is the
            // fixture's own fake view, and a failed open passes through as null.
            doc->GetLessonState().mode = GAMEMODE_NOTE;
            doc->OnGameEvent(&noteView, GAME_NOTEVIEW_ACTIVE);
        }
        return doc;
    }

    std::string Ini(const char* section, const char* key) {
        // The default text tells a missing key apart from one saved with an empty value.
        return profile.GetString(section, key, "<none>", 256);
    }

    testing_support::RecordingMessageHook hook;
    // Declaration order matters here. The folder must exist before the profile is given a path in
    // it, and the documents come last so that they are destroyed before the services they use.
    TempDir dir;
    FakeSeq seq;
    FakeMainFrame frame;
    FakeApp app;
    UserIniProfile profile;
    ScriptedRandom random;
    FakeScoreOptions scoreOptions;
    FakeViewList views;
    FakeView noteView{LessonViewKind::Note};
    FakeView phraseView{LessonViewKind::Phrase};
    FakeView timerPane{LessonViewKind::Other};
    DocServices services;
    std::vector<std::unique_ptr<CMavDoc>> docs;
};

} // namespace doc_test
