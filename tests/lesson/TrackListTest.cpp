/*
 * Checks the in-memory MIDI event tracks and the numbered track list that holds them: sorted
 * insertion, deletion, cursor movement, searches, copying, and reports when memory runs out. Small
 * helpers build events with a recognisable data byte, and a fixture owns the tracks a test
 * creates, either through the list or through a separate vector. The heap block count taken before
 * a test is compared after both owners are released, so a lost or left-over block fails the test.
 * Messages are captured by a hook object, which must exist before the call that is expected to
 * report.
 */
#include "lesson/TrackList.h"

#include "support/RecordingMessageHook.h"
#include "support/TrackEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using testing_support::RecordedMessage;
using testing_support::RecordingMessageHook;

namespace {

// A kind-0 event at a time, tagged through its first data byte so tests can tell events apart.
TrackEvent Midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return testing_support::MakeMidiEvent(time, status, data1, data2);
}

// The tag sits in bytes[1], where Tags reads it back. Status 0xB0 is a control change, so these
// events are neither notes nor program changes.
TrackEvent Tagged(std::uint32_t time, std::uint8_t tag) {
    return Midi(time, 0xB0, tag, 0);
}

// TrackTextCopy makes a heap copy that the event points to. Insert the result into one track only:
// that track's release is expected to free the text, and an event that is never inserted would
// fail the block count.
TrackEvent TextEvent(std::uint32_t time, EventKind kind, const char* text) {
    TrackEvent event = testing_support::MakeEvent(time, kind);
    event.text = TrackTextCopy(text);
    return event;
}

// Reads the array directly instead of stepping through the track, so the cursor a test wants to
// check is not moved.
std::vector<std::uint32_t> Times(const TrackHeader* track) {
    std::vector<std::uint32_t> times;
    for (std::uint32_t i = 0; i < track->count; ++i)
        times.push_back(EventGetTime(&track->events[i]));
    return times;
}

std::vector<int> Tags(const TrackHeader* track) {
    std::vector<int> tags;
    for (std::uint32_t i = 0; i < track->count; ++i)
        tags.push_back(track->events[i].bytes[1]);
    return tags;
}

// Builds the full expected message, so a comparison covers text, caption and flags together. The
// caption is a parameter because the damaged-count report uses a different one.
RecordedMessage Error(const char* text, const char* caption = "Mavon: Error") {
    return {text, caption, platform::MB_OK | platform::MB_ICONERROR};
}

// Every test starts and ends with the same number of heap blocks: nothing leaks.
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the list is initialised, so whatever the list or the test allocates later
        // is measured against this value.
        m_blocks = platform::GlobalBlockCount();
        TrackListInit(&m_list);
    }
    void TearDown() override {
        // Allocation failure injection is global state. Turning it off here keeps a failure armed
        // by one test from reaching the next one.
        platform::InjectGlobalAllocFailure(-1);
        // The list frees the tracks linked into it and the loop below frees the others. A track
        // must therefore never be in both places, or it would be freed twice.
        TrackListFree(&m_list);
        for (TrackHeader* track : m_unlisted)
            TrackFree(track);
        EXPECT_EQ(platform::GlobalBlockCount(), m_blocks);
    }

    TrackHeader* NewTrack(std::uint32_t capacity = kTrackInitialCapacity) {
        TrackHeader* track = TrackAlloc(capacity);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_NE(track, nullptr);
        // From here the fixture owns the track. A test that frees it by hand must also take it out
        // of m_unlisted.
        m_unlisted.push_back(track);
        return track;
    }
    TrackHeader* TrackWithTimes(std::initializer_list<std::uint32_t> times) {
        TrackHeader* track = NewTrack();
        // Tags number the events in the order they are inserted, not in time order. For times {10,
        // 10, 5} the track ends up with tags 2, 0, 1, which shows where equal times were placed.
        std::uint8_t tag = 0;
        for (std::uint32_t time : times) {
            TrackEvent event = Tagged(time, tag++);
            TrackInsertEvent(track, &event);
        }
        return track;
    }
    TrackHeader* ListedTrack(std::uint32_t number, TrackKind kind = TrackKind::Notes) {
        TrackHeader* track = TrackAlloc(kTrackInitialCapacity);
        EXPECT_NE(track, nullptr);
        // The number has to be set before the insertion, because the list places a track by its
        // number. The list owns the track afterwards, so it is not added to m_unlisted.
        track->number = number;
        track->kind = kind;
        TrackListInsert(&m_list, track);
        return track;
    }
    std::vector<std::uint32_t> Numbers() const {
        std::vector<std::uint32_t> numbers;
        for (TrackHeader* t = m_list.first; t; t = t->next)
            numbers.push_back(t->number);
        return numbers;
    }
    // The links, the last pointer and the count agree.
    void ExpectListConsistent() const {
        std::uint16_t count = 0;
        TrackHeader* previous = nullptr;
        for (TrackHeader* t = m_list.first; t; t = t->next) {
            // Compares the back link with the node just visited, so a removal that repairs only
            // the forward links is caught. For an empty list the loop does not run, and last must
            // then be null and count zero.
            EXPECT_EQ(t->previous, previous);
            previous = t;
            ++count;
        }
        EXPECT_EQ(m_list.last, previous);
        EXPECT_EQ(m_list.count, count);
    }

    TrackList m_list{};
    // Tracks that are not linked into m_list. TearDown frees what is still here.
    std::vector<TrackHeader*> m_unlisted;
    std::size_t m_blocks = 0;
};

// ---------------------------------------------------------------------------------------------
// Event fields and memory

TEST_F(TrackTest, EventFieldsKeep24BitTimesAndChannelNibble) {
    TrackEvent event = Midi(0, 0x93, 60, 100);
    EventSetTime(&event, 0x12345678);
    // Only the low 24 bits are kept: 0x12345678 becomes 0x345678. The dropped top byte must not
    // spill into the reserved field.
    EXPECT_EQ(EventGetTime(&event), 0x345678u);
    EXPECT_EQ(event.reserved, 0);
    // Setting the status replaces the high nibble and keeps the channel in the low one, so 0x93
    // becomes 0x83.
    EventSetStatus(&event, 0x80);
    EXPECT_EQ(event.bytes[0], 0x83);
    EXPECT_EQ(EventGetTime(nullptr), 0u);

    EventSetMeasure(&event, -7);
    EXPECT_EQ(EventGetMeasure(&event), -7);
}

TEST_F(TrackTest, AllocGivesAZeroedLockedTrack) {
    TrackHeader* track = NewTrack(40);
    EXPECT_EQ(track->capacity, 40u);
    EXPECT_EQ(track->eventsLocked, 1);
    EXPECT_EQ(track->count, 0u);
    EXPECT_EQ(track->cursor, 0u);
    EXPECT_EQ(track->number, 0u);
    EXPECT_EQ(track->TrackName, nullptr);
    // A new track already carries a program change event, status 0xC0 with program 0, although its
    // event array is empty.
    EXPECT_EQ(track->programEvent.bytes[0], 0xC0);
    EXPECT_EQ(track->programEvent.bytes[1], 0);
    EXPECT_NE(track->events, nullptr);
    EXPECT_EQ(platform::GlobalSize(track->eventsHandle), 40 * sizeof(TrackEvent));
}

TEST_F(TrackTest, AllocFailuresAreReportedAndReleaseEverything) {
    struct Case {
        // Number of allocations that still succeed before one fails. With 0 the first allocation
        // of TrackAlloc fails, with 1 the second one, for the events.
        int failAfter;
        RecordedMessage message;
    };
    const Case cases[] = {
        {0, Error("Track Alloc failed")},
        {1, Error("Track Alloc - events alloc failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAfter);
        // A new hook per case, so the messages of the previous case are not compared again.
        RecordingMessageHook hook;
        std::size_t before = platform::GlobalBlockCount();
        platform::InjectGlobalAllocFailure(c.failAfter);
        EXPECT_EQ(TrackAlloc(32), nullptr);
        EXPECT_EQ(hook.Messages(), std::vector<RecordedMessage>{c.message});
        // With failAfter 1 one block was already allocated when the failure came, so an equal
        // count shows that it was given back.
        EXPECT_EQ(platform::GlobalBlockCount(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Insertion and deletion

TEST_F(TrackTest, InsertionKeepsTimeOrderWithNewEventsAfterEqualTimes) {
    TrackHeader* track = TrackWithTimes({10, 10, 5});
    EXPECT_EQ(Times(track), (std::vector<std::uint32_t>{5, 10, 10}));
    EXPECT_EQ(Tags(track), (std::vector<int>{2, 0, 1}));
    // The last insertion, time 5, went to index 0, and the cursor follows the event just inserted.
    EXPECT_EQ(track->cursor, 0u);

    // Set by hand to show that a successful insertion clears it again. Time 7 lands between 5 and
    // 10, at index 1.
    track->done = 1;
    TrackEvent late = Tagged(7, 9);
    ASSERT_EQ(TrackInsertEvent(track, &late), 1);
    EXPECT_EQ(track->cursor, 1u);
    EXPECT_EQ(track->done, 0);
}

TEST_F(TrackTest, InsertionGrowsAFullTrackAndKeepsOrder) {
    TrackHeader* track = NewTrack(32);
    for (std::uint32_t i = 0; i < 33; ++i) {
        // Times fall from 1000 to 680, so each new event goes to the front and moves the others.
        // The 33rd insertion meets a full array of 32 and has to grow it.
        TrackEvent event = Tagged(1000 - i * 10, static_cast<std::uint8_t>(i));
        ASSERT_EQ(TrackInsertEvent(track, &event), 1);
    }
    EXPECT_GE(track->capacity, 64u);
    EXPECT_EQ(track->count, 33u);
    std::vector<std::uint32_t> times = Times(track);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(TrackTest, FailedGrowthLeavesTheTrackAsItWas) {
    TrackHeader* track = NewTrack(2);
    TrackEvent a = Tagged(5, 1);
    TrackEvent b = Tagged(6, 2);
    TrackInsertEvent(track, &a);
    TrackInsertEvent(track, &b);
    track->done = 1;

    RecordingMessageHook hook;
    platform::InjectGlobalAllocFailure(0);
    // Time 1 would belong in front of both events. If the insertion moved events before it had
    // secured the memory, the tags checked below would no longer be 1, 2.
    TrackEvent c = Tagged(1, 3);
    EXPECT_EQ(TrackInsertEvent(track, &c), 0);
    EXPECT_EQ(hook.Messages(), std::vector<RecordedMessage>{Error("Out of Memory")});
    EXPECT_EQ(track->count, 2u);
    EXPECT_EQ(track->capacity, 2u);
    EXPECT_EQ(Tags(track), (std::vector<int>{1, 2}));
    EXPECT_EQ(track->done, 1);
}

TEST_F(TrackTest, DeleteRemovesAtTheCursorAndKeepsItInRange) {
    struct Case {
        std::uint32_t cursor;
        std::vector<int> tagsAfter;
        std::uint32_t cursorAfter;
    };
    const Case cases[] = {
        {0, {1, 2}, 0},
        {1, {0, 2}, 1},
        {2, {0, 1}, 1}, // the last event: cursor on the new last
        {7, {0, 1}, 1}, // past the end: the last event goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        TrackHeader* track = TrackWithTimes({0, 10, 20});
        track->cursor = c.cursor;
        ASSERT_EQ(TrackDeleteEvent(track), 1);
        EXPECT_EQ(Tags(track), c.tagsAfter);
        EXPECT_EQ(track->cursor, c.cursorAfter);
    }
    TrackHeader* single = TrackWithTimes({4});
    EXPECT_EQ(TrackDeleteEvent(single), 1);
    EXPECT_EQ(single->count, 0u);
    EXPECT_EQ(single->cursor, 0u);
    // Deleting from an empty track returns 0 and must not let the count drop below zero.
    EXPECT_EQ(TrackDeleteEvent(single), 0);
}

// ---------------------------------------------------------------------------------------------
// Analysis

TEST_F(TrackTest, SingleChannelLooksAtChannelMessagesOnly) {
    TrackHeader* texts = NewTrack();
    TrackEvent text = TextEvent(0, EventKind::Text, "1");
    TrackInsertEvent(texts, &text);
    // A text event and status 0xF0 carry no channel. A track that has events but no channel
    // message still reports success with channel 1, while the empty track at the end of this test
    // reports 0.
    TrackEvent sysLike = Midi(0, 0xF0, 0, 0);
    TrackInsertEvent(texts, &sysLike);
    int channel = -1;
    EXPECT_EQ(TrackSingleChannel(texts, &channel), 1);
    EXPECT_EQ(channel, 1);

    TrackHeader* one = NewTrack();
    for (TrackEvent e : {Midi(0, 0x85, 60, 0), Midi(0, 0x93, 60, 9), Midi(5, 0xE3, 0, 64)})
        TrackInsertEvent(one, &e); // note-off status 0x8n is not looked at
    EXPECT_EQ(TrackSingleChannel(one, &channel), 1);
    // Channels are reported from 1, so the low nibble 3 of 0x93 and 0xE3 gives 4. Had 0x85 been
    // counted, the result would have been a conflict.
    EXPECT_EQ(channel, 4);

    TrackHeader* two = NewTrack();
    for (TrackEvent e : {Midi(0, 0x90, 60, 9), Midi(5, 0x99, 36, 9)})
        TrackInsertEvent(two, &e);
    // Low nibbles 0 and 9 disagree, so the call returns 0 and also resets the output, which still
    // held 4.
    EXPECT_EQ(TrackSingleChannel(two, &channel), 0);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(TrackSingleChannel(NewTrack(), &channel), 0);
}

TEST_F(TrackTest, FirstProgramChangeOnlyAtTickZero) {
    TrackHeader* late = NewTrack();
    TrackEvent at1 = Midi(1, 0xC2, 5, 0);
    TrackInsertEvent(late, &at1);
    TrackEvent found{};
    EXPECT_EQ(TrackFirstProgramChange(late, &found), 0);

    TrackHeader* early = NewTrack();
    for (TrackEvent e : {Midi(0, 0xB0, 7, 100), Midi(0, 0xC1, 19, 0), Midi(0, 0xC1, 20, 0)})
        TrackInsertEvent(early, &e);
    // Parked on an arbitrary event to show that the search does not move the caller's cursor. Of
    // the two program changes at tick 0, the first one inserted, 19, is the result.
    early->cursor = 2;
    ASSERT_EQ(TrackFirstProgramChange(early, &found), 1);
    EXPECT_EQ(found.bytes[1], 19);
    EXPECT_EQ(early->cursor, 2u);
}

// ---------------------------------------------------------------------------------------------
// List

TEST_F(TrackTest, ListInsertsInAscendingNumberBeforeEqualNumbers) {
    TrackHeader* firstFive = ListedTrack(5);
    ListedTrack(2);
    TrackHeader* secondFive = ListedTrack(5);
    ListedTrack(300);
    ListedTrack(0);
    EXPECT_EQ(Numbers(), (std::vector<std::uint32_t>{0, 2, 5, 5, 300}));
    // The track numbered 5 that was inserted later stands before the earlier one, the reverse of
    // how events with equal times are placed. A find returns the first of the equals.
    EXPECT_EQ(m_list.first->next->next, secondFive);
    EXPECT_EQ(secondFive->next, firstFive);
    EXPECT_EQ(TrackListFind(&m_list, 5), secondFive);
    EXPECT_EQ(TrackListFind(&m_list, 6), nullptr);
    ExpectListConsistent();

    // Near the list's end the search comes from the end and still gives the first of equals.
    TrackHeader* first298 = ListedTrack(298);
    TrackHeader* second298 = ListedTrack(298);
    ListedTrack(299);
    EXPECT_EQ(second298->next, first298);
    EXPECT_EQ(TrackListFind(&m_list, 298), second298);
    EXPECT_EQ(TrackListFind(&m_list, 300), m_list.last);
    EXPECT_EQ(TrackListFind(&m_list, 0), m_list.first);
    // Covers a gap near each end of the list, a number just above the last track, and the largest
    // 32-bit value.
    for (const std::uint32_t missing : {1u, 297u, 301u, 0xFFFFFFFFu})
        EXPECT_EQ(TrackListFind(&m_list, missing), nullptr) << missing;
}

TEST_F(TrackTest, ListRemoveKeepsEndsAndCount) {
    RecordingMessageHook hook;
    TrackHeader* a = ListedTrack(1);
    TrackHeader* b = ListedTrack(2);
    TrackHeader* c = ListedTrack(3);
    // The return value is the first track of the list after the removal: a, then b, then null.
    // Removal only unlinks, so the test frees the three tracks itself.
    EXPECT_EQ(TrackListRemove(&m_list, c), a);
    EXPECT_EQ(m_list.last, b);
    EXPECT_EQ(TrackListRemove(&m_list, a), b);
    ExpectListConsistent();
    EXPECT_EQ(TrackListRemove(&m_list, b), nullptr);
    EXPECT_EQ(m_list.first, nullptr);
    EXPECT_EQ(m_list.last, nullptr);
    EXPECT_EQ(m_list.count, 0);
    EXPECT_TRUE(hook.Messages().empty());
    for (TrackHeader* t : {a, b, c})
        TrackFree(t);

    TrackHeader* d = ListedTrack(4);
    // The list holds one track but claims three. Removing it empties the links while the count
    // does not reach zero, and that mismatch is reported.
    m_list.count = 3; // damaged count
    TrackListRemove(&m_list, d);
    EXPECT_EQ(hook.Messages(), std::vector<RecordedMessage>{Error("Track count error", "Error")});
    TrackFree(d);
}

TEST_F(TrackTest, ListFreeReleasesTracksTextsAndEventTexts) {
    TrackHeader* notes = ListedTrack(0);
    notes->TrackName = TrackTextCopy("Piano");
    notes->InstrName = TrackTextCopy("Grand");
    TrackEvent fingering = TextEvent(3, EventKind::Text, "2");
    TrackInsertEvent(notes, &fingering);
    TrackHeader* markers = ListedTrack(MarkerTrack, TrackKind::Marker);
    TrackEvent marker = TextEvent(0, EventKind::Marker, "A");
    TrackInsertEvent(markers, &marker);
    m_list.Title = TrackTextCopy("T");
    m_list.songText = TrackTextCopy("words");
    markers->eventsLocked = 0; // locked again before it is freed

    m_list.ticksPerQuarter = 480;
    EXPECT_EQ(TrackListFree(&m_list), 1);
    EXPECT_EQ(m_list.first, nullptr);
    EXPECT_EQ(m_list.count, 0);
    EXPECT_EQ(m_list.Title, nullptr);
    // Freeing clears the tracks and texts but keeps the timing value.
    EXPECT_EQ(m_list.ticksPerQuarter, 480);
    // Checked here as well because TearDown calls TrackListFree a second time, which has to work
    // on a list that is already empty.
    EXPECT_EQ(platform::GlobalBlockCount(), m_blocks); // TearDown checks it again
}

TEST_F(TrackTest, ReplaceGivesAnEmptyTrackOfTheKind) {
    TrackHeader* old = ListedTrack(WrongNotesUpperTrack);
    TrackEvent e = Tagged(0, 1);
    TrackInsertEvent(old, &e);
    // The number exists here, so its track is exchanged and the pointer old must not be used
    // afterwards. PlayedTrack in the next call does not exist yet and is created.
    ASSERT_EQ(TrackListReplace(&m_list, WrongNotesUpperTrack, TrackKind::Notes), 1);
    ASSERT_EQ(TrackListReplace(&m_list, PlayedTrack, TrackKind::Recording), 1);
    TrackHeader* fresh = TrackListFind(&m_list, WrongNotesUpperTrack);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count, 0u);
    EXPECT_EQ(fresh->capacity, kTrackInitialCapacity);
    EXPECT_EQ(TrackListFind(&m_list, PlayedTrack)->kind, TrackKind::Recording);
    EXPECT_EQ(Numbers(), (std::vector<std::uint32_t>{WrongNotesUpperTrack, PlayedTrack}));
}

TEST_F(TrackTest, CopyTrackMergesInTimeOrderAndCopiesTexts) {
    TrackHeader* source = NewTrack();
    for (TrackEvent e : {Tagged(10, 1), Tagged(30, 2)})
        TrackInsertEvent(source, &e);
    TrackEvent text = TextEvent(20, EventKind::Text, "3");
    TrackInsertEvent(source, &text);
    source->cursor = 0;

    ASSERT_EQ(TrackListCopyTrack(&m_list, PlayedTrack, source), 1);
    TrackHeader* copy = TrackListFind(&m_list, PlayedTrack);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, TrackKind::Notes);
    // The copy gets room for the three source events plus one growth step.
    EXPECT_EQ(copy->capacity, 3 + kTrackGrowStep);
    // Copying walks the source with its own cursor and leaves it on the last event, index 2, so a
    // caller cannot rely on the old position.
    EXPECT_EQ(source->cursor, 2u);
    EXPECT_EQ(Times(copy), (std::vector<std::uint32_t>{10, 20, 30}));
    ASSERT_EQ(copy->events[1].kind, EventKind::Text);
    // The copy needs its own text block. A shared pointer would be freed by both tracks.
    EXPECT_NE(copy->events[1].text, source->events[1].text);
    EXPECT_STREQ(copy->events[1].text, "3");

    // A second copy into the existing track merges, later copies after equal times.
    ASSERT_EQ(TrackListCopyTrack(&m_list, PlayedTrack, source), 1);
    EXPECT_EQ(Times(copy), (std::vector<std::uint32_t>{10, 10, 20, 20, 30, 30}));
    // Freeing the source first must leave the copies' texts intact (and freed once each).
    m_unlisted.clear();
    TrackFree(source);
    EXPECT_STREQ(copy->events[2].text, "3");
    EXPECT_STREQ(copy->events[3].text, "3");
}

TEST_F(TrackTest, ChannelsProgramsAndMute) {
    TrackHeader* piano = ListedTrack(1);
    for (TrackEvent e : {Midi(0, 0xC2, 40, 0), Midi(0, 0x92, 60, 90)})
        TrackInsertEvent(piano, &e);
    TrackHeader* tempo = ListedTrack(TempoTrack, TrackKind::Tempo);
    TrackHeader* empty = ListedTrack(2);

    EXPECT_EQ(TrackListDetectChannels(&m_list), 1);
    // Channel and program are stored counting from 1: nibble 2 becomes channel 3 and program 40
    // becomes 41. The value 0 is left for tracks where none was found, and programEvent keeps the
    // raw status 0xC2.
    EXPECT_EQ(piano->channel, 3);
    EXPECT_EQ(empty->channel, 0); // empty tracks have no single channel
    EXPECT_EQ(tempo->channel, 0);

    EXPECT_EQ(TrackListReadPrograms(&m_list), 1);
    EXPECT_EQ(piano->program, 41);
    EXPECT_EQ(piano->programEvent.bytes[0], 0xC2);
    EXPECT_EQ(empty->program, 0);

    EXPECT_EQ(TrackListSetChannel(&m_list, 1, 20), 1);
    // A channel above the range is limited to 16 instead of being refused. Only an unknown track
    // number makes the call return 0.
    EXPECT_EQ(piano->channel, 16);
    EXPECT_EQ(TrackListSetChannel(&m_list, 99, 1), 0);
    EXPECT_EQ(TrackListSetPort(&m_list, 2, 3), 1);
    EXPECT_EQ(empty->device, 3);

    EXPECT_EQ(TrackListSetMute(&m_list, 2, 5), 1);
    // The mute value is reduced to 0 or 1, so 5 is stored as 1.
    EXPECT_EQ(empty->mute, 1);
    EXPECT_EQ(TrackListSetMute(&m_list, 3, 1), 0);
    EXPECT_EQ(TrackListMuteAll(&m_list), 1);
    EXPECT_EQ(piano->mute, 1);
    // Muting everything passes over the tempo track, which is not a notes track.
    EXPECT_EQ(tempo->mute, 0);

    TrackListInfo info{};
    m_list.ticksPerQuarter = 96;
    ListedTrack(0);
    EXPECT_EQ(TrackListGetInfo(&m_list, &info, 1), 1);
    EXPECT_EQ(info.noteTracks, 2); // tracks 1 and 2; track 0 and the tempo track do not count
    EXPECT_EQ(info.ticksPerQuarter, 96);
}

TEST(TrackNullArguments, FailQuietly) {
    RecordingMessageHook hook;
    TrackEvent event{};
    int flag = 0;
    EXPECT_EQ(TrackInsertEvent(nullptr, &event), 0);
    EXPECT_EQ(TrackDeleteEvent(nullptr), 0);
    EXPECT_EQ(TrackFree(nullptr), 0);
    EXPECT_EQ(TrackListInsert(nullptr, nullptr), nullptr);
    EXPECT_EQ(TrackListFree(nullptr), 0);
    EXPECT_EQ(TrackFirstEvent(nullptr, &event, &flag), 0);
    EXPECT_EQ(TrackSeek(nullptr, 0, &event), 0);
    EXPECT_EQ(TrackListSeek(nullptr, 0), 0);
    // Null arguments are answered through the return value alone, without a message to the user.
    EXPECT_TRUE(hook.Messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Cursor and search

TEST_F(TrackTest, SeeksFindFirstAtOrAfterAndLastAtOrBefore) {
    TrackHeader* track = TrackWithTimes({0, 10, 10, 20});
    struct Case {
        std::int32_t time;
        std::uint32_t seek;
        std::uint32_t seekBack;
    };
    // With times 0, 10, 10, 20, seeking 15 gives index 3 forward and 2 backward. Past the end, 25
    // stays on the last event in both directions. The value -5 seeks to the start, but as an
    // unsigned number it becomes 4294967291, so the backward search ends on the last event.
    const Case cases[] = {{10, 1, 2}, {15, 3, 2}, {25, 3, 3}, {-5, 0, 3}, {0, 0, 0}, {20, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        TrackEvent event{};
        TrackSeek(track, c.time, &event);
        EXPECT_EQ(track->cursor, c.seek);
        // Tags equal the indexes here because the times were inserted in ascending order, so this
        // shows that the returned event is the one under the cursor.
        EXPECT_EQ(event.bytes[1], c.seek);
        TrackSeekBack(track, static_cast<std::uint32_t>(c.time), &event);
        EXPECT_EQ(track->cursor, c.seekBack);
    }
    TrackHeader* late = TrackWithTimes({5, 9});
    TrackSeekBack(late, 2, nullptr);
    // No event lies at or before time 2, and the cursor falls back to the first event.
    EXPECT_EQ(late->cursor, 0u);
}

// The two binary searches against a plain scan, on tracks with many equal times.
TEST_F(TrackTest, SeeksAgreeWithALinearScan) {
    // A fixed seed gives the same tracks on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        TrackHeader* track = NewTrack();
        const int size = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < size; ++i) {
            // Up to 40 events share 30 possible times, which makes duplicates frequent. The search
            // times run to 31 and so also pass the end of the track.
            TrackEvent e = Tagged(random() % 30, 0);
            TrackInsertEvent(track, &e);
        }
        const std::vector<std::uint32_t> times = Times(track);
        for (std::uint32_t t = 0; t < 32; ++t) {
            // Starts on the last index, the expected result when no event is late enough.
            std::uint32_t seek = times.size() - 1;
            for (std::uint32_t i = 0; i < times.size(); ++i) {
                if (times[i] >= t) {
                    seek = i;
                    break;
                }
            }
            std::uint32_t back = 0;
            for (std::uint32_t i = 0; i < times.size(); ++i) {
                if (times[i] <= t)
                    back = i;
            }
            TrackSeek(track, static_cast<std::int32_t>(t), nullptr);
            ASSERT_EQ(track->cursor, seek) << "round " << round << " time " << t;
            TrackSeekBack(track, t, nullptr);
            ASSERT_EQ(track->cursor, back) << "round " << round << " time " << t;
        }
        TrackFree(track);
        // The track was freed just above, so its entry goes too. Freeing inside the loop keeps 200
        // tracks from piling up until TearDown.
        m_unlisted.pop_back();
    }
}

TEST_F(TrackTest, IndexRangeRestoresTheCursor) {
    TrackHeader* track = TrackWithTimes({0, 10, 10, 20});
    track->cursor = 1;
    std::uint32_t first = 9, last = 9;
    ASSERT_EQ(TrackIndexRange(track, 5, 15, &first, &last), 1);
    // The range encloses the interval instead of lying inside it: the last event at or before 5 is
    // index 0, and the first at or after 15 is index 3.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(track->cursor, 1u);
    EXPECT_EQ(TrackIndexRange(NewTrack(), 5, 15, &first, &last), 0);
    // The outputs held 0 and 3 from the call before, so an empty track is shown to reset them even
    // though it returns 0.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

TEST_F(TrackTest, SteppingStopsOnTheLastEvent) {
    TrackHeader* track = TrackWithTimes({0, 10, 20});
    TrackEvent event{};
    int isLast = -1;
    ASSERT_EQ(TrackFirstEvent(track, &event, &isLast), 1);
    EXPECT_EQ(isLast, 0);
    std::vector<int> walked{event.bytes[1]};
    while (!isLast) {
        ASSERT_EQ(TrackNextEvent(track, &event, &isLast), 1);
        walked.push_back(event.bytes[1]);
    }
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2}));
    // Stepping on from the last event still succeeds and delivers the same event again. A loop
    // therefore has to end on isLast, not on the return value.
    ASSERT_EQ(TrackNextEvent(track, &event, &isLast), 1);
    EXPECT_EQ(event.bytes[1], 2);
    EXPECT_EQ(isLast, 1);

    // A cursor equal to the count is a valid position after the last event and is kept. The larger
    // value 9 below is pulled back to 3.
    track->cursor = 3;
    EXPECT_EQ(TrackCurrentEvent(track, &event), 0);
    EXPECT_EQ(track->cursor, 3u);
    EXPECT_EQ(TrackAdvance(track), 0);
    track->cursor = 9;
    EXPECT_EQ(TrackCurrentEvent(track, &event), 0);
    EXPECT_EQ(track->cursor, 3u);

    track->cursor = 1;
    std::uint32_t index = 0;
    ASSERT_EQ(TrackCurrentEventIndex(track, &event, &index), 1);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(TrackAdvance(track), 1);
    EXPECT_EQ(TrackAdvance(track), 1);
    // TrackAdvance may move from the last event to the end position, unlike TrackNextEvent, which
    // stays on the last event.
    EXPECT_EQ(track->cursor, 3u);

    EXPECT_EQ(TrackEventAt(track, 2, &event), 1);
    EXPECT_EQ(TrackEventAt(track, 3, &event), 0);
    TrackHeader* one = TrackWithTimes({7});
    // A cursor far outside a track of one event is brought back to that event, which is then also
    // the last.
    one->cursor = 5;
    ASSERT_EQ(TrackNextEvent(one, &event, &isLast), 1);
    EXPECT_EQ(one->cursor, 0u);
    EXPECT_EQ(isLast, 1);
}

TEST_F(TrackTest, NextNoteOnSkipsSilentNotesAndTexts) {
    TrackHeader* track = NewTrack();
    TrackEvent text = TextEvent(2, EventKind::Text, "1");
    for (TrackEvent e : {Midi(0, 0x90, 60, 80), Midi(1, 0x90, 62, 0), text, Midi(3, 0xB0, 64, 1),
                         Midi(4, 0x91, 64, 70)})
        TrackInsertEvent(track, &e);
    // The insertions left the cursor on the last event. The search starts after the cursor, so the
    // note at index 0 is not found, and the one at index 1 is skipped for its velocity of 0.
    track->cursor = 0;
    ASSERT_EQ(TrackNextNoteOn(track), 1);
    EXPECT_EQ(track->cursor, 4u);
    EXPECT_EQ(TrackNextNoteOn(track), 0);
    // When nothing more is found the cursor rests at the count, and a further call stays without a
    // result.
    EXPECT_EQ(track->cursor, 5u);
    EXPECT_EQ(TrackNextNoteOn(track), 0);
}

TEST_F(TrackTest, FindEventGivesTheEarliestMatchOfChannelAndKey) {
    TrackHeader* track = NewTrack();
    for (TrackEvent e :
         {Midi(0, 0x91, 60, 1), Midi(1, 0x90, 60, 2), Midi(2, 0x90, 60, 3), Midi(3, 0x90, 61, 4)})
        TrackInsertEvent(track, &e);
    // Time 0 and velocity 0 match none of the wanted notes, so only status with channel and the
    // key number can decide. Index 0 has the right key on another channel, which leaves index 1 as
    // the earliest match.
    TrackEvent key = Midi(0, 0x90, 60, 0);
    ASSERT_EQ(TrackFindEvent(track, &key), 1);
    EXPECT_EQ(track->cursor, 1u);
    TrackEvent missing = Midi(0, 0x92, 60, 0);
    EXPECT_EQ(TrackFindEvent(track, &missing), 0);
    // A failed search does not restore the cursor but leaves it on the last event.
    EXPECT_EQ(track->cursor, 3u);
}

TEST_F(TrackTest, ResultFlags) {
    TrackHeader* track = TrackWithTimes({0, 5});
    EXPECT_EQ(TrackSetEventFlags(track, 1, kEventMatched), 1);
    // Setting flags on one event adds to those already there, while TrackSetAllFlags below
    // overwrites them, so 0 clears them.
    EXPECT_EQ(TrackSetEventFlags(track, 1, kEventWrongCopy), 1);
    std::uint16_t flags = 0;
    EXPECT_EQ(TrackGetEventFlags(track, 1, &flags), 1);
    EXPECT_EQ(flags, kEventMatched | kEventWrongCopy);
    EXPECT_EQ(TrackGetEventFlags(track, 2, &flags), 0);
    EXPECT_EQ(TrackSetEventFlags(track, 2, 1), 0);
    EXPECT_EQ(TrackSetAllFlags(track, 0), 1);
    EXPECT_EQ(TrackGetEventFlags(track, 1, &flags), 1);
    EXPECT_EQ(flags, 0);
}

TEST_F(TrackTest, ListSeekAndMarkPositionEveryTrack) {
    TrackHeader* a = ListedTrack(0);
    TrackHeader* b = ListedTrack(1);
    TrackHeader* empty = ListedTrack(2);
    for (std::uint32_t t : {0u, 100u, 200u}) {
        TrackEvent e = Tagged(t, 0);
        TrackInsertEvent(a, &e);
    }
    for (std::uint32_t t : {50u, 150u}) {
        TrackEvent e = Tagged(t, 0);
        TrackInsertEvent(b, &e);
    }
    // An empty track has nothing to seek to, so its cursor keeps even this odd value, and marking
    // copies it unchanged.
    empty->cursor = 4;
    ASSERT_EQ(TrackListSeek(&m_list, 120), 1);
    ASSERT_EQ(TrackListMark(&m_list), 1);
    // The seek picks the first event at or after 120, which is 200 at index 2 here and 150 at
    // index 1 in the other track. TrackListMark then copies the cursors into playCursor, so it has
    // to come after the seek.
    EXPECT_EQ(a->playCursor, 2u);
    EXPECT_EQ(b->playCursor, 1u);
    EXPECT_EQ(empty->cursor, 4u);
    EXPECT_EQ(empty->playCursor, 4u);
}

} // namespace
