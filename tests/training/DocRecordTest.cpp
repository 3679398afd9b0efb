// Recording and playback through the sequencer: captured messages into notes, mutes and routing,
// listening, locating, scoring, and two lessons sharing the one sequencer.

#include "DocFakes.h"

using namespace doc_test;

namespace {

// A note-on event reduced to the three values the tests compare, so that the content of a track
// can be checked against a literal list.
struct Note {
    std::uint32_t tick;
    int key;
    int duration;
    bool operator==(const Note&) const = default;
};

// googletest finds this operator through the type's namespace and uses it to print differing notes
// readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.tick << ", " << n.key << ", " << n.duration << "}";
}

// The track is looked up by number on each call, so a track replaced in the meantime is read in
// its new form. A track that is not in the list gives the same empty result as one without notes.
std::vector<Note> NotesOf(TrackList* list, std::uint32_t number) {
    std::vector<Note> notes;
    TrackHeader* track = TrackListFind(list, number);
    for (std::uint32_t i = 0; track && i < track->count; ++i) {
        const TrackEvent& e = track->events[i];
        if (EventIsNoteOn(&e))
            notes.push_back({EventGetTime(&e), e.bytes[1], e.duration});
    }
    return notes;
}

// A missing track gives -1, so comparing with 0 or 1 also checks that the track exists, while a
// check for "not 0" accepts a missing track.
int Muted(TrackList* list, std::uint32_t number) {
    TrackHeader* track = TrackListFind(list, number);
    return track ? track->mute : -1;
}

// The fixture opens a lesson of four measures and puts it straight into the phrase game, where a
// recording can start. Tests send MIDI messages to the fake sequencer, let the document stop or
// score, and then read notes and mutes from its track list.
class DocRecord : public DocFixture {
protected:
    void SetUp() override {
        views.views = {&noteView, &phraseView};
        doc = OpenActive(TwoHands(4));
        ASSERT_NE(doc, nullptr);
        doc->GetLessonState().mode = GAMEMODE_PHRASE;
        doc->GetLessonState().gameState = GAMESTATE_PHRASE;
        list = doc->GetTrackList();
    }

    CMavDoc* doc = nullptr;
    TrackList* list = nullptr;
};

// Four measures of four quarters at 480 ticks make 7680.
constexpr std::uint32_t kSectionEnd = 4 * 1920;
// The section end plus 120 % of a sixteenth (120 ticks, truncated) plus one.
constexpr std::uint32_t kRecordEnd = kSectionEnd + 143 + 1;

// A note is built from a note-on and the next matching end on the same channel and key. What has
// no partner is either dropped, as a stray note-off is, or closed at the record end, as a held key
// is.
TEST_F(DocRecord, CapturedMessagesBecomeNotes) {
    struct Played {
        std::uint32_t tick;
        // The high half of the byte is the kind of message and the low half the channel, so 0x91
        // is a note-on one channel above 0x90.
        std::uint8_t status;
        std::uint8_t key;
        std::uint8_t velocity;
    };
    struct Case {
        const char* name;
        std::vector<Played> played;
        std::vector<Note> notes;
    };
    // The record end is 7680 + 143 + 1 = 7824, so the key held from 7000 lasts 824 ticks. In the
    // last case 70010 - 10 = 70000 does not fit in 16 bits, and the duration is held at 65535
    // instead of wrapping to 4464.
    const std::vector<Case> cases = {
        {"note-on and note-off", {{1000, 0x90, 60, 90}, {1240, 0x80, 60, 0}}, {{1000, 60, 240}}},
        {"a zero velocity ends the note",
         {{1000, 0x90, 60, 90}, {1240, 0x90, 60, 0}},
         {{1000, 60, 240}}},
        {"a note-off whose note-on came before the start", {{500, 0x80, 62, 0}}, {}},
        {"a key still held ends at the record end",
         {{7000, 0x91, 64, 90}},
         {{7000, 64, static_cast<int>(kRecordEnd - 7000)}}},
        {"a note-off on another channel ends nothing",
         {{100, 0x90, 60, 90}, {200, 0x81, 60, 0}},
         {{100, 60, static_cast<int>(kRecordEnd - 100)}}},
        {"a note of no length is dropped", {{300, 0x90, 60, 90}, {300, 0x80, 60, 0}}, {}},
        {"other messages are skipped", {{100, 0xB0, 64, 127}, {150, 0xE0, 0, 64}}, {}},
        {"nothing played", {}, {}},
        {"longer than 16 bits keeps the longest length",
         {{10, 0x90, 60, 90}, {70010, 0x80, 60, 0}},
         {{10, 60, 65535}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recording starts from the sequencer's position, and the case before has moved it.
        seq.time = 0;
        // The same call starts and stops, and returns 1 for both, so the sequencer's state has to
        // be checked to know which of them happened.
        ASSERT_EQ(doc->StartStopRecording(), 1);
        ASSERT_TRUE(seq.state & SEQ_RECORDING);
        EXPECT_EQ(seq.recordEnd, kRecordEnd);
        // A message the sequencer did not take fails here, and not later as a puzzling missing
        // note.
        for (const Played& p : c.played)
            ASSERT_TRUE(seq.Play(p.tick, p.status, p.key, p.velocity));
        // Stopping turns the captured messages into notes and puts them on the played track. They
        // replace the notes of the case before, which is why the comparison needs no cleanup
        // between cases.
        ASSERT_EQ(doc->StartStopRecording(), 1);
        EXPECT_FALSE(seq.Busy());
        EXPECT_EQ(NotesOf(list, PlayedTrack), c.notes);
        EXPECT_EQ(NotesOf(list, RecordTrack), std::vector<Note>{}); // unlisted
    }
}

// Notes may be stored several times during one recording. Each pass takes the finished notes and
// leaves an open note-on waiting, so the result after the stop has no note twice and none cut in
// two.
TEST_F(DocRecord, NotesStoredAtEachMeasureWhileRecording) {
    seq.time = 0;
    ASSERT_EQ(doc->StartStopRecording(), 1);
    seq.Play(0, 0x90, 72, 90);
    seq.Play(480, 0x80, 72, 0);
    seq.Play(960, 0x90, 74, 90);
    // At this point key 72 is complete from 0 to 480, while key 74 has been down since 960 and has
    // no length yet.
    ASSERT_EQ(doc->StoreCapturedNotes(0, 0), 1);
    TrackHeader* record = doc->GetRecordTrack();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 1u); // the held note waits for its note-off
    // This note-off finds the note-on captured before the intermediate store, which gives 1440 -
    // 960 = 480 ticks.
    seq.Play(1440, 0x80, 74, 0);
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_EQ(NotesOf(list, PlayedTrack), (std::vector<Note>{{0, 72, 480}, {960, 74, 480}}));
}

TEST_F(DocRecord, RecordingMutesAndItsEnd) {
    CLessonState& s = doc->GetLessonState();
    s.highestStagePassed = 1; // so the targets may be heard
    // Setting the highest stage has no effect on the mutes by itself; this call derives from it
    // whether the targets may be played.
    ASSERT_EQ(doc->UpdatePassState(1), 1);
    app.midi.ThruOn = 1;
    app.midi.PortThru = 2;
    app.midi.ChanThru = 3;
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_EQ(Muted(list, PlayedTrack), 1);
    EXPECT_EQ(Muted(list, 1), 1);
    EXPECT_EQ(Muted(list, 2), 1);
    EXPECT_EQ(s.targetsMutedForRecording, 1);
    EXPECT_EQ(s.playedMutedForRecording, 1);
    EXPECT_EQ(s.stageEntered, 0);
    EXPECT_EQ(frame.noteModeHint, 0);
    // Play Target while recording does not unmute the targets.
    doc->MuteTargetTracks(1);
    EXPECT_EQ(Muted(list, 1), 1);
    // Stopping gives back the mutes that the start imposed. The targets become audible again
    // because their stage is passed.
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_EQ(Muted(list, PlayedTrack), 0);
    EXPECT_EQ(Muted(list, 1), 0);
    EXPECT_EQ(s.targetsMutedForRecording, 0);
    EXPECT_EQ(s.playedMutedForRecording, 0);
    // Exactly one all-notes-off is sent over the whole start and stop. It goes to the thru port
    // and channel, where a key still held would otherwise keep sounding.
    EXPECT_EQ(seq.allNotesOff, (std::vector<std::pair<int, int>>{{2, 3}}));
}

TEST_F(DocRecord, AFailedStartRecordsNothingAndKeepsNoMutes) {
    CLessonState& s = doc->GetLessonState();
    // The start now fails inside the sequencer, and the document must return 0 with no recording
    // mute left behind, or the tracks would stay silent with nothing to end it.
    seq.failStart = true;
    EXPECT_EQ(doc->StartStopRecording(), 0);
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(s.targetsMutedForRecording, 0);
    EXPECT_EQ(s.playedMutedForRecording, 0);
    EXPECT_EQ(Muted(list, 1), 0);
    EXPECT_EQ(Muted(list, PlayedTrack), 0);
}

TEST_F(DocRecord, StoppingFromOutsideEndsTheRecordingMutes) {
    CLessonState& s = doc->GetLessonState();
    s.highestStagePassed = 1;
    doc->UpdatePassState(1);
    ASSERT_EQ(doc->StartStopRecording(), 1);
    // This note is captured but not stored, because StopSequencer discards what StartStopRecording
    // would have kept.
    seq.Play(100, 0x90, 72, 90);
    // The application loses the focus: everything stops, the notes are not stored, the note
    // views pause.
    EXPECT_EQ(doc->StopSequencer(), 1);
    // Pausing does not follow the game mode: the note view is paused although the lesson is in
    // phrase mode.
    EXPECT_EQ(doc->PauseNoteViews(), 1);
    EXPECT_EQ(noteView.pauses, 1);
    EXPECT_EQ(phraseView.pauses, 0);
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(s.targetsMutedForRecording, 0);
    EXPECT_EQ(s.playedMutedForRecording, 0);
    EXPECT_TRUE(NotesOf(list, PlayedTrack).empty());
    // So Play Target is heard again.
    doc->MuteTargetTracks(1);
    EXPECT_EQ(Muted(list, 1), 0);
}

TEST_F(DocRecord, ListenPlaysTheSectionWithTheTracksThatMayBeHeard) {
    CLessonState& s = doc->GetLessonState();
    ASSERT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_TRUE(seq.state & SEQ_PLAYING);
    EXPECT_EQ(seq.playStart, 0u);
    // Playback ends at the section end itself, without the extra ticks a recording is given for
    // late notes.
    EXPECT_EQ(seq.playEnd, kSectionEnd);
    // Not passed yet: the targets stay silent.
    EXPECT_EQ(Muted(list, 1), 1);
    EXPECT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_FALSE(seq.Busy());

    s.highestStagePassed = 1;
    // The pass has to be worked out again before the next start, since the start takes its mutes
    // from the stored result.
    doc->UpdatePassState(1);
    ASSERT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_EQ(Muted(list, 1), 0);
    EXPECT_EQ(Muted(list, 2), 0);
    // Either a muted or a missing played track is accepted here.
    EXPECT_NE(Muted(list, PlayedTrack), 0); // no results yet
    // Start/Stop ends a playback too.
    EXPECT_EQ(doc->StartStopRecording(), 1);
    EXPECT_FALSE(seq.Busy());

    // Listen during a recording stops it and keeps what was played.
    ASSERT_EQ(doc->StartStopRecording(), 1);
    seq.Play(0, 0x90, 72, 90);
    seq.Play(480, 0x80, 72, 0);
    // This call ends the recording and starts no playback; a further call would be needed to
    // listen.
    EXPECT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(NotesOf(list, PlayedTrack).size(), 1u);
}

TEST_F(DocRecord, RecordingAgainAfterAVerdictTakesANewSection) {
    CLessonState& s = doc->GetLessonState();
    s.gameState = GAMESTATE_RETRY;
    // With a verdict on display, the next start has to go through the state machine first, which
    // returns the game to the phrase state and sends the restart hint.
    s.verdictShown = 1;
    phraseView.hints.clear();
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_EQ(s.gameState, GAMESTATE_PHRASE);
    EXPECT_EQ(phraseView.Hints().back(), HINT_PHRASE_RESTART);
    ASSERT_EQ(doc->StartStopRecording(), 1);

    // A request for the example is used up by one start: the flag is cleared and the section
    // choice falls back to random, so the recording after it is not tied to the example again.
    s.exampleRequested = 1;
    s.sectionRequest = SectionChoiceExample;
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_EQ(s.exampleRequested, 0);
    EXPECT_EQ(s.sectionRequest, SectionChoiceRandom);
    EXPECT_EQ(s.gameState, GAMESTATE_PHRASE);
    doc->StartStopRecording();
}

TEST_F(DocRecord, ARecordingMergedAndScored) {
    CLessonState& s = doc->GetLessonState();
    seq.time = 0;
    ASSERT_EQ(doc->StartStopRecording(), 1);
    // The right hand exactly, the left hand a semitone off in the first measure.
    for (std::uint32_t beat = 0; beat < 16; ++beat) {
        const std::uint32_t t = beat * 480;
        seq.Play(t, 0x90, 72, 90);
        // The lesson's left hand plays 48, so the four beats with 49 are wrong. That leaves 32 - 4
        // = 28 correct notes.
        seq.Play(t, 0x90, beat < 4 ? 49 : 48, 90);
        // The keys are released ten ticks before the next beat, so each note-off comes before the
        // next note-on of the same key.
        seq.Play(t + 470, 0x80, 72, 0);
        seq.Play(t + 470, 0x80, beat < 4 ? 49 : 48, 0);
    }
    ASSERT_EQ(doc->StartStopRecording(), 1);
    ASSERT_EQ(NotesOf(list, PlayedTrack).size(), 32u);
    std::int32_t total = 0;
    std::int32_t correct = 0;
    // The start and stop may have sent hints of their own; after this, the single hint expected
    // below must come from the scoring.
    phraseView.hints.clear();
    ASSERT_EQ(doc->ScorePhrase(s.targetTrack1, s.targetTrack2, &total, &correct), 1);
    EXPECT_EQ(total, 32);
    EXPECT_EQ(correct, 28);
    // Wrong notes are split over an upper and a lower track. The test adds them up and does not
    // depend on which track a note is put on.
    EXPECT_EQ(NotesOf(list, WrongNotesUpperTrack).size() +
                  NotesOf(list, WrongNotesLowerTrack).size(),
              4u);
    EXPECT_EQ(s.resultsValid, 1);
    EXPECT_EQ(phraseView.Hints(), std::vector<std::int32_t>{HINT_PHRASE_SETTINGS});
    EXPECT_TRUE(s.drawingFlags & kDrawResults);

    // Play Results now hears the recording.
    doc->UpdatePassState(1);
    ASSERT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_EQ(Muted(list, PlayedTrack), 0);
    // Clearing the results while that plays stops it before the tracks are replaced.
    doc->ClearResults(s.targetTrack1, s.targetTrack2);
    // A running playback reads the tracks that clearing replaces, so it has to end first.
    EXPECT_FALSE(seq.Busy());
    EXPECT_TRUE(NotesOf(list, PlayedTrack).empty());
    EXPECT_EQ(s.resultsValid, 0);
}

// Ports in the settings are one higher than the device numbers on the tracks: target port 3
// becomes device 2 and result port 2 becomes device 1. Channels are passed on as they are, and
// thru keeps the port as set.
TEST_F(DocRecord, RoutingFromTheMidiSettings) {
    app.midi.PortTarget = 3;
    app.midi.ChanTarget = 5;
    app.midi.PortResult = 2;
    app.midi.ChanResult = 0;
    app.midi.ThruOn = 1;
    app.midi.PortThru = 4;
    app.midi.ChanThru = 2;
    // The played track exists from the first recording on.
    doc->ClearResults(1, 2);
    ASSERT_EQ(doc->ApplyMidiSettings(), 1);
    for (std::uint32_t target : {1u, 2u}) {
        TrackHeader* t = TrackListFind(list, target);
        EXPECT_EQ(t->device, 2);
        EXPECT_EQ(t->channel, 5);
    }
    EXPECT_EQ(TrackListFind(list, PlayedTrack)->device, 1);
    EXPECT_EQ(seq.thru, std::make_tuple(1, 4, 2));
    // Without MIDI settings there is nothing to apply, and the call reports 0.
    app.haveMidi = false;
    EXPECT_EQ(doc->ApplyMidiSettings(), 0);
}

// The tag in the track name marks the track as accompaniment. Such a track is muted when the
// lesson opens and then follows the argument: 1 makes it heard, 0 silences it.
TEST_F(DocRecord, AccompanimentTracksFollowTheirSwitch) {
    LessonSpec spec = TwoHands(2);
    spec.tracks.push_back({"Band {/Accomp}", {{0, 40, 960}}});
    CMavDoc* other = Open(spec, "band.mav");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Muted(other->GetTrackList(), 3), 1);
    other->MuteFlaggedTracks(1);
    EXPECT_EQ(Muted(other->GetTrackList(), 3), 0);
    other->MuteFlaggedTracks(0);
    EXPECT_EQ(Muted(other->GetTrackList(), 3), 1);
}

// Each track has two cursors, one for the program and one for playback. While the sequencer is
// stopped, locating moves both and the song position; during playback it moves the program's
// cursor alone, so the running sound does not jump.
TEST_F(DocRecord, LocateMovesOnlyTheProgramsCursorsWhilePlaying) {
    ASSERT_EQ(doc->LocateMeasure(2), 1);
    EXPECT_EQ(seq.time, 2u * 1920);
    TrackHeader* rh = TrackListFind(list, 1);
    EXPECT_EQ(rh->playCursor, rh->cursor);
    EXPECT_EQ(EventGetTime(&rh->events[rh->cursor]), 2u * 1920);

    ASSERT_EQ(doc->StartStopPlayback(), 1);
    // Playback begins at the located measure, 2 * 1920 = 3840, and not at the section start.
    EXPECT_EQ(seq.playStart, 2u * 1920);
    const std::uint32_t play = rh->playCursor;
    ASSERT_EQ(doc->LocateMeasure(0), 1);
    EXPECT_EQ(rh->playCursor, play);
    EXPECT_EQ(rh->cursor, 0u);
    EXPECT_EQ(seq.time, 2u * 1920);
    EXPECT_EQ(doc->IsPastSectionEnd(), 0);
    // The limit includes the extra ticks for late notes even during playback, so 7824 is still
    // inside and 7825 is past it.
    seq.Advance(kRecordEnd); // the end tick itself is not past it
    EXPECT_EQ(doc->IsPastSectionEnd(), 0);
    seq.Advance(kRecordEnd + 1);
    EXPECT_EQ(doc->IsPastSectionEnd(), 1);
}

// The sequencer holds one track list, tick rate and tempo at a time, so each start must bind those
// of its own lesson. Stopping and closing must in turn respect a recording that belongs to the
// other lesson.
TEST_F(DocRecord, TwoLessonsShareTheSequencer) {
    // The second lesson differs in both tick rate and tempo, so a value left over from the first
    // would be noticed. One million microseconds per quarter is 60 beats per minute.
    LessonSpec slow = TwoHands(2, 240);
    slow.microsPerQuarter = 1000000; // 60 bpm
    FakeViewList otherViews;
    // Everything but the view list is shared with the first lesson.
    DocServices otherServices{seq, frame, app, profile, random, scoreOptions, &otherViews};
    CMavDoc second(otherServices);
    const std::string path = dir.File("slow.mav");
    ASSERT_TRUE(testing_support::SmfBuilder::Write(path, slow.Build()));
    ASSERT_TRUE(second.OnOpenDocument(path));
    ASSERT_EQ(seq.RegisteredTrackList(), second.GetTrackList());

    // Each start binds its own lesson: list, tick rate and tempo.
    ASSERT_EQ(doc->StartStopPlayback(), 1);
    EXPECT_EQ(seq.RegisteredTrackList(), list);
    EXPECT_FLOAT_EQ(seq.ticksPerQuarter, 480.0f);
    EXPECT_FLOAT_EQ(seq.tempo, 120.0f);
    // The sequencer must be idle before the next call, which would otherwise stop this playback
    // instead of starting a recording.
    doc->StartStopPlayback();
    ASSERT_EQ(second.StartStopRecording(), 1);
    EXPECT_EQ(seq.RegisteredTrackList(), second.GetTrackList());
    EXPECT_FLOAT_EQ(seq.ticksPerQuarter, 240.0f);
    EXPECT_FLOAT_EQ(seq.tempo, 60.0f);

    // Start/Stop in the other lesson stops the recording without taking its notes.
    seq.Play(100, 0x90, 60, 90);
    ASSERT_EQ(doc->StartStopRecording(), 1);
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(NotesOf(list, PlayedTrack), std::vector<Note>{});
    // The sequencer is idle again, so this starts a new recording, which runs on into the two
    // closings below.
    ASSERT_EQ(second.StartStopRecording(), 1);

    // Closing the first lesson leaves the second one's recording alone.
    doc->OnCloseDocument();
    EXPECT_TRUE(seq.state & SEQ_RECORDING);
    EXPECT_EQ(seq.RegisteredTrackList(), second.GetTrackList());
    // Closing the lesson that records stops the recording and clears the registration.
    second.RegisterMetronomeWnd(reinterpret_cast<platform::HWND>(0x10), 1);
    second.OnCloseDocument();
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(seq.RegisteredTrackList(), nullptr);
    EXPECT_EQ(seq.metronomeWindow, nullptr);
}

// A second lesson on the same sequencer, with views of its own.
class TwoLessons : public DocRecord {
protected:
    // The first lesson is opened before the second, so at the start of each test the sequencer was
    // last set up by the second lesson.
    void SetUp() override {
        DocRecord::SetUp();
        second = std::make_unique<CMavDoc>(secondServices);
        const std::string path = dir.File("second.mav");
        ASSERT_TRUE(testing_support::SmfBuilder::Write(path, TwoHands(2).Build()));
        ASSERT_TRUE(second->OnOpenDocument(path));
    }
    void TearDown() override {
        // A test may already have closed the second lesson, in which case OnCloseDocument runs
        // twice on it and has to tolerate that.
        if (second)
            second->OnCloseDocument();
    }

    FakeViewList secondViews;
    DocServices secondServices{seq, frame, app, profile, random, scoreOptions, &secondViews};
    // This is declared last so that it is destroyed first, while the services and the view list it
    // refers to still exist.
    std::unique_ptr<CMavDoc> second;
};

TEST_F(TwoLessons, AStopFromTheOtherLessonEndsTheRecordingsMutes) {
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    // Each action stops the sequencer from outside the recording lesson. The mute flags belong to
    // the first lesson, so that lesson has to be told of a stop it did not make.
    const std::vector<Case> cases = {
        {"Start/Stop", [this] { second->StartStopRecording(); }},
        {"Listen", [this] { second->StartStopPlayback(); }},
        {"a hint's stop", [this] { second->StopSequencer(); }},
        {"opening a third lesson", [this] { EXPECT_NE(Open(TwoHands(1), "third.mav"), nullptr); }},
    };
    CLessonState& s = doc->GetLessonState();
    s.highestStagePassed = 1;
    ASSERT_EQ(doc->UpdatePassState(1), 1);
    // The loop uses one lesson throughout, so each stop must also leave it able to start the next
    // recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(doc->StartStopRecording(), 1);
        // Without this check, the zeros expected after the stop could pass simply because no mute
        // was ever set.
        ASSERT_EQ(s.targetsMutedForRecording, 1);
        c.stop();
        EXPECT_FALSE(seq.Busy());
        EXPECT_EQ(s.targetsMutedForRecording, 0);
        EXPECT_EQ(s.playedMutedForRecording, 0);
        // So Play Target is heard again.
        doc->MuteTargetTracks(1);
        EXPECT_EQ(Muted(list, 1), 0);
    }
}

TEST_F(TwoLessons, ClosingClearsOnlyTheWindowsThisLessonStillHolds) {
    const auto a = reinterpret_cast<platform::HWND>(0x10);
    const auto b = reinterpret_cast<platform::HWND>(0x20);
    doc->RegisterMetronomeWnd(a, 1);
    doc->CaptureOn(a);
    // The sequencer keeps one metronome window and one capture window, so these calls replace
    // those of the first lesson. From here on the first lesson holds neither, and its stop and its
    // closing must leave both alone.
    second->RegisterMetronomeWnd(b, 1);
    second->CaptureOn(b);
    // A pause or stop in the first lesson leaves the second one's capture on.
    EXPECT_EQ(doc->CaptureOff(), 0);
    EXPECT_EQ(seq.captureWindow, b);
    doc->OnCloseDocument();
    EXPECT_EQ(seq.metronomeWindow, b);
    EXPECT_EQ(seq.captureWindow, b);
    second->OnCloseDocument();
    EXPECT_EQ(seq.metronomeWindow, nullptr);
    EXPECT_EQ(seq.captureWindow, nullptr);
}

} // namespace
