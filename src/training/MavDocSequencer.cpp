/*
 * Drives the MIDI sequencer for a lesson: binds its track list, tempo and mutes, then records,
 * plays, locates or stops. Several open lessons can share one sequencer, so the methods first ask
 * whose track list is registered before they act on a running one. In a recording, captured events
 * go from the event buffer to m_pendingTrack while a note is held, then with their length to
 * m_recordTrack, and at the end into the played track, which ScorePhrase compares with the
 * targets. Two flags in the lesson state hold the mutes of a recording against the user's play
 * settings.
 */
#include "training/MavDoc.h"

#include "lesson/MetreMap.h"
#include "lesson/PhraseScore.h"
#include "lesson/Tempo.h"
#include "seq/MavonSeq.h"
#include "training/MavDocInternal.h"
#include "training/MidiSettings.h"

#include <algorithm>

using mavdoc::kIntMax;

namespace {

// Unpacks a short MIDI message, lowest byte first: 0x00403C90 gives status 0x90, note 0x3C and
// velocity 0x40. A time beyond kMaxEventTime is held at that limit.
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
    // An end before the start gives 0, and StoreCapturedNotes drops notes of length 0. From 480 to
    // 960 gives 480; a span of 70000 gives 65535.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(to - from, 0, 0xFFFF));
}

} // namespace

// Lessons count as sharing a sequencer when their services refer to the same object, so the
// addresses are compared.
template <typename Action> void CMavDoc::ForOthersOnThisSequencer(Action action) {
    for (CMavDoc* doc : LiveDocuments()) {
        if (doc != this && &doc->m_services.seq == &m_services.seq)
            action(*doc);
    }
}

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
    // The others forget their window, so that closing one of them does not unregister the window
    // just set.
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

// Compares addresses: this is true only while the sequencer's registered list is this document's
// own m_list.
bool CMavDoc::SequencerHoldsThisLesson() {
    return m_services.seq.RegisteredTrackList() == &m_list;
}

// Leaves the sequencer running when it plays another lesson's list.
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

// Without a tempo event the MIDI default of 120 beats per minute applies. The mask keeps the 24
// bits a MIDI tempo has, in microseconds per quarter note: 500000 is 120 beats per minute.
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
    // Reads the tempo back from the sequencer, so it has to follow SetTempo.
    ShowFactoredTempo();
}

// Sends the user's channels, ports and play choices to the tracks. Returns 0 and changes nothing
// when there are no settings. The target tracks must already be those of the current stage, which
// is why SetStage looks them up before calling this.
int CMavDoc::ApplyMidiSettings() {
    MidiSettings* settings = m_services.app.GetMidiDevices();
    if (!settings)
        return 0;
    const CLessonState& s = m_state;
    // The settings count track ports from 1 and the tracks from 0; a port of 0 also becomes 0
    // rather than -1.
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
    // Muted first because MuteTargetTracks leaves the mutes alone when play is wanted but not
    // allowed just now. The played track below is handled in the same way for MutePlayedTrack.
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack1), 1);
    TrackListSetMute(&m_list, static_cast<std::uint32_t>(s.targetTrack2), 1);
    MuteTargetTracks(settings->playTarget);
    TrackListSetMute(&m_list, PlayedTrack, 1);
    MutePlayedTrack(settings->playResults);
    MuteFlaggedTracks(settings->accompaniment);
    return 1;
}

// Muting works at once, but unmuting is refused during a recording or when the targets are not
// playable. The method returns 1 in either case, so the result does not tell whether the tracks
// now sound.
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

// Follows the rule of MuteTargetTracks, with resultsPlayable and the recording flag of the played
// track as its conditions.
int CMavDoc::MutePlayedTrack(int play) {
    if (!play)
        TrackListSetMute(&m_list, PlayedTrack, 1);
    else if (!m_state.playedMutedForRecording && m_state.resultsPlayable)
        TrackListSetMute(&m_list, PlayedTrack, 0);
    return 1;
}

int CMavDoc::MuteFlaggedTracks(int play) {
    const StageDirectives& block = m_state.stageDirectives;
    // Starts at the stage's third track, so an accompaniment role on the first two is ignored. A
    // stage that begins at track 5 has its entry 2 in track 7. The limit keeps the index inside
    // the directive table when trackCount is larger.
    for (int i = 2; i < std::min(block.trackCount, kStageTrackLimit); ++i) {
        if (block.tracks[i].roles & kRoleAccomp)
            TrackListSetMute(&m_list,
                             static_cast<std::uint32_t>(m_state.stageStart[m_state.stage] + i),
                             play ? 0 : 1);
    }
    return 1;
}

// One command both starts and stops. A running recording is stopped, stored and merged; running
// playback is only stopped; when idle, a new recording is prepared and begun. Returns 0 if the
// merge or the start fails.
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
        // Drains what is left in the buffer and gives notes still held down an end at
        // m_recordEndTick, so the last notes are not missing from the result.
        StoreCapturedNotes(1, m_recordEndTick);
        // An empty recording is not merged, so the played track stays as it was when the recording
        // began.
        if (m_recordTrack && m_recordTrack->count > 0 && !MergeRecordedTrack(PlayedTrack))
            return 0;
        endRecordingMutes();
        MidiSettings* settings = m_services.app.GetMidiDevices();
        // Keys held at the moment of stopping may still sound on the thru port, so they are
        // silenced.
        if (settings && settings->ThruOn)
            m_services.seq.AllNotesOff(settings->PortThru, settings->ChanThru);
        return 1;
    }
    if (state & SEQ_PLAYING) {
        m_services.seq.StopPlay();
        endRecordingMutes();
        return 1;
    }

    // A recording is for the student's own attempt, so a requested example or a section whose
    // verdict has been shown is left first. The request is set to random before the event goes
    // out, since the section is chosen from it.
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
    // While these flags are set, MutePlayedTrack and MuteTargetTracks cannot unmute the tracks,
    // even if the user changes the play settings during the recording.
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

// Sets up fresh tracks and a fresh event buffer, then starts at the sequencer's present time. A
// failure on the way returns 0; what was allocated stays in the members and is released by the
// next start.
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
    // Wrong notes found in the previous attempt must not be left for the new one.
    if (!TrackListReplace(&m_list, WrongNotesUpperTrack, TrackKind::Notes) ||
        !TrackListReplace(&m_list, WrongNotesLowerTrack, TrackKind::Notes))
        return 0;
    if (m_pendingTrack) {
        TrackFree(m_pendingTrack);
        m_pendingTrack = nullptr;
    }
    // Holds the note-ons that still wait for their note-off.
    m_pendingTrack = TrackAlloc(kNoteOnTrackCapacity);
    if (!m_pendingTrack)
        return 0;
    m_pendingTrack->kind = TrackKind::Recording;
    m_pendingTrack->number = NoteOnTrack;
    FreeMidiEventBuffer(m_eventBuffer);
    m_eventBuffer = AllocMidiEventBuffer(kRecordBufferEvents);
    if (!m_eventBuffer)
        return 0;

    // m_recordStartTick is kept because ScorePhrase later moves the tracks back to it.
    m_playStartTick = m_recordStartTick = m_services.seq.GetTime();
    // The sequencer's time is unsigned and the seek takes a signed position, so large values are
    // capped instead of turning negative.
    TrackListSeek(&m_list,
                  static_cast<std::int32_t>(std::min<std::uint32_t>(m_recordStartTick, kIntMax)));
    TrackListMark(&m_list);
    BindSequencer(m_recordStartTick);
    // A start that failed records nothing; the caller undoes its mutes.
    return m_services.seq.StartRecord(m_recordEndTick, m_eventBuffer) ? 1 : 0;
}

// Empties the event buffer and joins each note-off with its waiting note-on into one note with a
// length. It can run repeatedly during a recording, since unfinished notes stay in m_pendingTrack
// between calls. closeTick matters only when closeOpenNotes is set. Returns 0 if the tracks or
// buffer are missing, or if an insertion fails, which also stops the recording.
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
        // MIDI allows a note-on with velocity 0 to stand for a note-off, and many keyboards send
        // it.
        const bool noteOff = type == 0x80 || (type == 0x90 && event.bytes[2] == 0);
        if (noteOff) {
            TrackEvent key = event;
            // The waiting event was stored as a note-on, so the search key gets that status with
            // the same channel: 0x83 becomes 0x93.
            key.bytes[0] = static_cast<std::uint8_t>(0x90 | (event.bytes[0] & 0x0F));
            // A note-off without a waiting note-on, such as for a key pressed before the recording
            // began, is skipped. A successful search also sets the position that the read and the
            // delete below work on.
            if (m_pendingTrack->count == 0 || !TrackFindEvent(m_pendingTrack, &key))
                continue;
            TrackEvent on{};
            TrackCurrentEvent(m_pendingTrack, &on);
            on.duration = NoteDuration(EventGetTime(&on), EventGetTime(&event));
            TrackDeleteEvent(m_pendingTrack);
            if (on.duration != 0 && !TrackInsertEvent(m_recordTrack, &on))
                return insertFailed();
        } else if (type == 0x90) {
            // Other messages, such as pedal or pitch bend, match neither branch and are not
            // recorded.
            if (!TrackInsertEvent(m_pendingTrack, &event))
                return insertFailed();
        }
    }
    if (closeOpenNotes) {
        // Each pass removes the first waiting note, so the loop ends. A note begun at 1000 with
        // closeTick 1480 gets length 480; one begun at or after closeTick gets 0 and is removed
        // without being stored.
        while (m_pendingTrack->count > 0) {
            TrackEvent on{};
            TrackFirstEvent(m_pendingTrack, &on, nullptr);
            on.duration = NoteDuration(EventGetTime(&on), closeTick);
            if (on.duration != 0 && !TrackInsertEvent(m_recordTrack, &on))
                return insertFailed();
            // Goes back to the first event so that the delete removes the note just handled.
            TrackFirstEvent(m_pendingTrack, nullptr, nullptr);
            TrackDeleteEvent(m_pendingTrack);
        }
    }
    return 1;
}

int CMavDoc::MergeRecordedTrack(std::uint32_t trackNumber) {
    if (!TrackListCopyTrack(&m_list, trackNumber, m_recordTrack))
        return 0;
    // m_recordTrack has the kind Recording, so the track in the list is set to Notes after the
    // copy.
    if (TrackHeader* track = TrackListFind(&m_list, trackNumber))
        TrackSetKind(track, TrackKind::Notes);
    return 1;
}

// m_recordEndTick already includes the allowance for late notes, so this turns true later than the
// section's written end.
int CMavDoc::IsPastSectionEnd() {
    return m_services.seq.GetTime() > m_recordEndTick ? 1 : 0;
}

// Compares the played track with both targets between the section's start and end ticks, and
// passes on the result of the free function of the same name. The wrong notes go into their own
// two tracks, and the counts into total and correct.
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
    // Records which stage and section the results belong to before the flags are worked out again.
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
        // Ends the recording through its own method, so that the notes are stored and the mutes
        // lifted; StopPlay alone would do neither.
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
    // Sets the mutes and channels before the first note sounds. Playback then runs from the
    // present position to the end of the section.
    ApplyMidiSettings();
    m_services.seq.StartPlay(m_playStartTick, static_cast<unsigned>(m_state.sectionEndTick));
    return 1;
}

// Always moves the tracks, but touches the sequencer's list, rate, time and tempo only when it is
// idle. The time has to be set here as well, which BindSequencer does not do.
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
    // The state is read afresh, because stopping the recording may have changed it.
    if (m_services.seq.GetState() & SEQ_PLAYING)
        m_services.seq.StopPlay();
    // Without this a recording stopped from outside would keep its mutes for good; the recording
    // may be another lesson's, the one whose list the sequencer holds.
    auto endMutes = [](CLessonState& s) {
        // With the flags at 0, MuteTargetTracks and MutePlayedTrack can unmute the tracks again.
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

// Asks every note view to pause, without stopping at the first that does, and returns 1 if at
// least one was paused.
int CMavDoc::PauseNoteViews() {
    bool paused = false;
    for (LessonView* view : Views()) {
        if (view->ViewKind() == LessonViewKind::Note && view->PauseGame())
            paused = true;
    }
    return paused ? 1 : 0;
}
