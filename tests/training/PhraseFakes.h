/*
 * Answers the phrase follower's questions from public fields and keeps its requests in logs and
 * counters, so a test sets fields, calls the follower and reads back what arrived. The start and
 * stop calls drive seqState, while time moves only when a test writes it or an idle sequencer is
 * told to locate. No clock runs here: for a tick, a test sets time and calls the follower's
 * OnTimer itself. The section bounds exist both in the lesson state and in the measure source, so
 * a test that changes one must change the other.
 */
#pragma once

// Fakes for the phrase view's logic: a lesson of uniform measures and a host that plays the
// document, the sequencer (a manual song position) and the view's window.

#include "training/PhraseFollow.h"

#include "score/ScoreRenderer.h"
#include "seq/MavonSeq.h"

#include <map>
#include <string>
#include <vector>

namespace phrase_test {

// MeasureOfTick divides by this whatever the metre table says, so a metre change alters the
// layout's input but not the song's timing.
inline constexpr unsigned kTicksPerMeasure = 1920;

// Measures of a lesson: 4/4 and C major unless a table says otherwise; every measure's notes
// need `width` pixels (lead-in 9).
class FakeMeasures : public PhraseMeasureSource {
public:
    MetrePair MetreAt(int m) override {
        // upper_bound finds the first change after m, so the entry before it is in force. With a
        // single entry at 4, measures 0 to 3 get the default and 4 onwards get the entry.
        auto it = metres.upper_bound(m);
        return it == metres.begin() ? MetrePair{4, 4} : std::prev(it)->second;
    }
    int KeyAt(int m) override {
        auto it = keys.upper_bound(m);
        return it == keys.begin() ? 0 : std::prev(it)->second;
    }
    int SectionFirstMeasure() override { return first; }
    int SectionLastMeasure() override { return last; }
    void BeginLine(int m) override { lineStarts.push_back(m); }
    void MeasureWidth(int, int, int m, MetrePair, std::int32_t& w, std::int32_t& leadIn) override {
        // An exact match, unlike metres and keys: a width entry does not carry over to later
        // measures.
        auto it = widths.find(m);
        w = it == widths.end() ? width : it->second;
        leadIn = 9;
    }

    std::map<int, MetrePair> metres; // from that measure on
    std::map<int, int> keys;         // from that measure on
    std::map<int, int> widths;       // single measures
    int width = 150;
    int first = 0;
    int last = 11;
    // Grows with every line begun and is not reset here, so compare sizes before and after a call
    // to count the lines laid out.
    std::vector<int> lineStarts;
};

class FakeHost : public PhraseHost {
public:
    FakeHost() {
        state.mode = GAMEMODE_PHRASE;
        state.firstMeasure = 0;
        state.lastMeasure = 11;
        // The end is exclusive: the first tick after measure 11, 12 * 1920 = 23040.
        state.sectionEndTick = 12 * kTicksPerMeasure;
    }

    CLessonState* LessonState() override { return hasDocument ? &state : nullptr; }
    std::uint8_t SeqState() override { return seqState; }
    unsigned SeqTime() override { return time; }
    int MeasureOfTick(unsigned tick) override { return static_cast<int>(tick / kTicksPerMeasure); }
    void GameEvent(std::int32_t event) override {
        events.push_back(event);
        // The section changes inside the event call, so the caller finds a different sectionIndex
        // when it returns.
        if (event == GAME_PHRASE_START && changeSectionAtStart)
            ++state.sectionIndex;
    }
    void RegisterMetronome() override { ++metronomeRegistrations; }
    void StartStopRecording() override {
        // A plain playback matches neither branch: its state stays and only the counter rises.
        if (seqState & SEQ_RECORDING)
            seqState = 0;
        else if (!seqState)
            seqState = SEQ_RECORDING | SEQ_PLAYING;
        ++recordToggles;
    }
    void StartStopPlayback() override {
        // Any running state counts as on, so this also ends a recording.
        seqState = seqState ? 0 : SEQ_PLAYING;
        ++playToggles;
    }
    void StoreCapturedNotes() override { ++stores; }
    bool IsPastSectionEnd() override {
        // The window's last tick still belongs to the section: with the end at 23040 and a window
        // of 30, 23070 is inside and 23071 is past.
        return time > static_cast<unsigned>(state.sectionEndTick) + endWindow;
    }
    void LocateMeasure(int m) override {
        located.push_back(m);
        // While the sequencer runs, the request is logged but the song position stays.
        if (!seqState)
            time = static_cast<unsigned>(m) * kTicksPerMeasure;
    }
    void ScorePhrase(int, int, std::int32_t& t, std::int32_t& c) override {
        t = total;
        c = correct;
        ++scorings;
    }
    void StopSequencer() override {
        // The song position is left where it was, so a later start continues from there unless
        // something locates first.
        seqState = 0;
        ++stops;
    }
    void ClearResults(int, int) override { ++clears; }

    unsigned SetTimer(unsigned id, unsigned ms) override {
        // Zero reports the failure, and no entry is made in timers.
        if (failTimers)
            return 0;
        timers[id] = ms;
        return id;
    }
    void KillTimer(unsigned id) override { timers.erase(id); }
    void ShowTimerError() override { ++timerErrors; }
    void ShowMessage(const char* text, const char* caption) override {
        messages.push_back(std::string(caption) + ": " + text);
    }
    gdi::Rect ClientRect() override { return {0, 0, clientWidth, clientHeight}; }
    void InvalidateClient() override { ++clientInvalidations; }
    void InvalidateBand(const gdi::Rect& band) override { bands.push_back(band); }
    void DrawMeasureCursor() override { ++cursorDraws; }
    struct Beat {
        bool active, countIn;
        int beat;
        bool blank;
    };
    void DrawBeatIndicator(bool active, bool countIn, int beat, bool blank) override {
        beats.push_back({active, countIn, beat, blank});
    }
    void LoadSectionSettings(const CLessonState&) override { ++settingsLoads; }
    void UpdateFrameTitle() override {}
    void UpdateSectionPane() override {}
    void SetWaitCursor(bool) override {}
    void ShowTempo(std::uint32_t bits) override { tempos.push_back(bits); }
    PhraseMeasureSource& MeasureSource() override { return measures; }
    CScoreRenderer& Renderer() override { return renderer; }
    void InitialUpdate() override { ++initialUpdates; }
    PhraseSettings Settings() override { return settings; }
    std::int64_t Now() override { return now; }
    void AddPhraseModeTime(std::int32_t s) override { practice.push_back(s); }

    bool Timer(unsigned id) const { return timers.count(id) != 0; }

    CLessonState state;
    FakeMeasures measures;
    CScoreRenderer renderer;
    PhraseSettings settings;
    bool hasDocument = true;
    bool changeSectionAtStart = false;
    bool failTimers = false;
    std::uint8_t seqState = 0;
    unsigned time = 0;
    unsigned endWindow = 30;
    std::int32_t total = 10;
    std::int32_t correct = 9;
    std::int64_t now = 1000;
    int clientWidth = 800;
    int clientHeight = 750;

    std::vector<std::int32_t> events;
    std::vector<int> located;
    std::vector<gdi::Rect> bands;
    std::vector<Beat> beats;
    std::vector<std::uint32_t> tempos;
    std::vector<std::int32_t> practice;
    // Maps a timer's id to its period in milliseconds; setting the same id again replaces the
    // period, and an entry lasts until KillTimer.
    std::map<unsigned, unsigned> timers;
    std::vector<std::string> messages;
    int metronomeRegistrations = 0, recordToggles = 0, playToggles = 0, stores = 0;
    int scorings = 0, stops = 0, clears = 0, timerErrors = 0, clientInvalidations = 0;
    int cursorDraws = 0, settingsLoads = 0, initialUpdates = 0;
};

} // namespace phrase_test
