/*
 * Builds MIDI files byte by byte, reads them from a temporary path with ReadMidiFile and compares
 * the track list, the result and the messages with what the bytes should give. Notes end up as
 * note-on events that carry their duration, while tempo, metre, key and marker events move to
 * tracks of their own. The fixture owns the list and checks after each test that freeing it
 * returns the block count to its starting value. Malformed files run through a table of cases, and
 * failed allocations are swept one at a time.
 */
#include "lesson/MidiFile.h"

#include "support/RecordingMessageHook.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using testing_support::Bytes;
using testing_support::RecordedMessage;
using testing_support::RecordingMessageHook;
using testing_support::SmfBuilder;
using testing_support::SmfTrack;

namespace {

// Messages are compared as a whole, so caption and flags have to match along with the text. Errors
// and warnings differ in both.
RecordedMessage FileError(const std::string& text) {
    return {text, "File: Error", platform::MB_OK | platform::MB_ICONERROR};
}
RecordedMessage FileWarning(const std::string& text) {
    return {text, "File: Warning", platform::MB_OK | platform::MB_ICONINFORMATION};
}
// Closes the message list of each failed read tested here, except for a file that can't be opened,
// which stays silent.
const RecordedMessage kReadError = FileError("Error reading file");

// A note as the tests compare it.
struct Note {
    std::uint32_t time;
    int channel;
    int key;
    int velocity;
    int duration;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.time << ", ch " << n.channel << ", key " << n.key << ", vel "
               << n.velocity << ", dur " << n.duration << "}";
}

std::vector<Note> NotesOf(const TrackHeader* track) {
    std::vector<Note> notes;
    // A null track gives an empty list, so a test can compare a track that was not kept without
    // crashing.
    for (std::uint32_t i = 0; track && i < track->count; ++i) {
        const TrackEvent& e = track->events[i];
        // Controllers, texts and the like are skipped, so tests that care about them look at the
        // events directly.
        if (EventIsNoteOn(&e))
            notes.push_back(
                {EventGetTime(&e), e.bytes[0] & 0x0F, e.bytes[1], e.bytes[2], e.duration});
    }
    return notes;
}

// Reads bytes through a temporary file; every test checks that freeing the list leaves no block.
class MidiFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the list exists, so the comparison in TearDown covers everything the test
        // allocated through it.
        m_blocks = platform::GlobalBlockCount();
        TrackListInit(&m_list);
    }
    void TearDown() override {
        // A test that stopped at an ASSERT may have left a failure armed, so it is switched off
        // before anything else.
        platform::InjectGlobalAllocFailure(-1);
        TrackListFree(&m_list);
        EXPECT_EQ(platform::GlobalBlockCount(), m_blocks);
    }

    std::string PathFor(const std::string& name) const {
        // The test's own name is part of the path, which keeps two tests running at the same time
        // off each other's files.
        return ::testing::TempDir() + "mavon_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name +
               ".mav";
    }
    int Read(const Bytes& bytes, std::uint32_t firstNumber = 0, const std::string& name = "a") {
        const std::string path = PathFor(name);
        EXPECT_TRUE(SmfBuilder::Write(path, bytes));
        // firstNumber is the number the first chunk's track gets; later chunks count up from it.
        int result = ReadMidiFile(path.c_str(), &m_list, firstNumber);
        std::remove(path.c_str());
        return result;
    }
    int Read(const SmfBuilder& file) { return Read(file.Build()); }
    // Lets one test read several files without carrying tracks over from the last one.
    void Reset() {
        TrackListFree(&m_list);
        TrackListInit(&m_list);
    }
    TrackHeader* Track(std::uint32_t number) { return TrackListFind(&m_list, number); }
    // Follows the list itself, so the order of the tracks is checked along with their numbers.
    std::vector<std::uint32_t> Numbers() const {
        std::vector<std::uint32_t> numbers;
        for (TrackHeader* t = m_list.first; t; t = t->next)
            numbers.push_back(t->number);
        return numbers;
    }

    TrackList m_list{};
    RecordingMessageHook m_hook;
    std::size_t m_blocks = 0;
};

// ---------------------------------------------------------------------------------------------
// Whole files

TEST_F(MidiFileTest, ReadsTracksSpecialTracksAndTexts) {
    SmfTrack conductor;
    // In the first track the names go to the list and not to the track: the first becomes the
    // title, the second the subtitle, and a third is dropped without a message.
    conductor.TrackName(0, "Lesson")
        .TrackName(0, "Basics")
        .TrackName(0, "ignored")
        .Copyright(0, "(c) us")
        .Tempo(0, 500000)
        .TimeSig(0, 3, 2, 24, 8)
        .KeySig(0, -3, 1)
        .Marker(0, "Section A")
        .Tempo(960, 400000)
        .EndOfTrack();
    // Times are deltas from the event before, so the second note starts at 240 and the pitch bend
    // falls at 480.
    SmfTrack piano;
    piano.TrackName(0, "RH")
        .InstrName(0, "Piano")
        .Channel(0, 0xC1, 5)      // program change: one data byte
        .Channel(0, 0xB1, 7, 100) // controller
        .NoteOn(0, 1, 60, 90)
        .Text(0, "3") // a fingering on a track other than 0
        .NoteOn(240, 1, 64, 80)
        .NoteOff(240, 1, 60)     // 60 held 480
        .NoteOn(0, 1, 64, 0)     // velocity 0 ends 64 after 240
        .Channel(0, 0xE1, 0, 64) // pitch bend
        .Channel(0, 0xD1, 33)    // channel pressure
        .EndOfTrack();
    ASSERT_EQ(Read(SmfBuilder(1, 480).Track(conductor).Track(piano)), 1);
    EXPECT_TRUE(m_hook.Messages().empty());

    // Tracks from chunks come first, then the four special ones.
    EXPECT_EQ(Numbers(),
              (std::vector<std::uint32_t>{0, 1, KeySigTrack, MetreTrack, MarkerTrack, TempoTrack}));
    EXPECT_EQ(m_list.ticksPerQuarter, 480);
    EXPECT_STREQ(m_list.Title, "Lesson");
    EXPECT_STREQ(m_list.SubTitle, "Basics");
    EXPECT_STREQ(m_list.Copyright, "(c) us");
    EXPECT_EQ(m_list.songText, nullptr);
    EXPECT_EQ(Track(0)->TrackName, nullptr);
    // Everything in the first chunk went to the list or to a special track, yet the empty track
    // stays because another one follows it.
    EXPECT_EQ(Track(0)->count, 0u);

    TrackHeader* tempo = Track(TempoTrack);
    EXPECT_EQ(tempo->kind, TrackKind::Tempo);
    ASSERT_EQ(tempo->count, 2u);
    EXPECT_EQ(tempo->events[0].kind, EventKind::Tempo);
    EXPECT_EQ(tempo->events[0].value, 500000u);
    EXPECT_EQ(EventGetTime(&tempo->events[1]), 960u);
    EXPECT_EQ(tempo->events[1].value, 400000u);

    TrackHeader* metre = Track(MetreTrack);
    EXPECT_EQ(metre->kind, TrackKind::Metre);
    ASSERT_EQ(metre->count, 1u);
    EXPECT_EQ(metre->events[0].kind, EventKind::TimeSig);
    EXPECT_EQ(metre->events[0].value, 0x08180203u); // 3, 2, 24, 8 as payload bytes 8 to 11

    TrackHeader* keys = Track(KeySigTrack);
    EXPECT_EQ(keys->kind, TrackKind::KeySig);
    ASSERT_EQ(keys->count, 1u);
    // The count of sharps or flats is signed, but the payload bytes are not: three flats are
    // stored as 0xFD and only read as -3 after the cast.
    EXPECT_EQ(static_cast<std::int8_t>(keys->events[0].bytes[0]), -3);
    EXPECT_EQ(keys->events[0].bytes[1], 1);
    EXPECT_EQ(keys->events[0].bytes[2], 0);

    TrackHeader* markers = Track(MarkerTrack);
    EXPECT_EQ(markers->kind, TrackKind::Marker);
    ASSERT_EQ(markers->count, 1u);
    EXPECT_EQ(markers->events[0].kind, EventKind::Marker);
    EXPECT_STREQ(markers->events[0].text, "Section A");

    TrackHeader* rh = Track(1);
    EXPECT_EQ(rh->kind, TrackKind::Notes);
    EXPECT_STREQ(rh->TrackName, "RH");
    EXPECT_STREQ(rh->InstrName, "Piano");
    EXPECT_EQ(NotesOf(rh), (std::vector<Note>{{0, 1, 60, 90, 480}, {240, 1, 64, 80, 240}}));
    // Every event in time order with exactly the bytes it should hold.
    ASSERT_EQ(rh->count, 7u);
    struct Expected {
        std::uint32_t time;
        EventKind kind;
        std::uint32_t payload;
    };
    // The message is packed with the status in the lowest byte: 0x005A3C91 is status 0x91, key
    // 0x3C (60) and velocity 0x5A (90).
    const Expected expected[] = {
        {0, EventKind::Midi, 0x000005C1},
        {0, EventKind::Midi, 0x006407B1},
        {0, EventKind::Text, 0}, // read before the note-on at 0 was paired
        {0, EventKind::Midi, 0x005A3C91},
        {240, EventKind::Midi, 0x00504091},
        {480, EventKind::Midi, 0x004000E1},
        {480, EventKind::Midi, 0x000021D1},
    };
    for (std::uint32_t i = 0; i < rh->count; ++i) {
        SCOPED_TRACE(i);
        const TrackEvent& e = rh->events[i];
        EXPECT_EQ(EventGetTime(&e), expected[i].time);
        EXPECT_EQ(e.reserved, 0);
        EXPECT_EQ(e.kind, expected[i].kind);
        if (e.kind == EventKind::Midi) {
            EXPECT_EQ(e.value, expected[i].payload);
            // Only the first four payload bytes hold the message, and the ones after it must be
            // cleared.
            for (std::size_t b = 4; b < sizeof e.bytes; ++b)
                EXPECT_EQ(e.bytes[b], 0);
            if (!EventIsNoteOn(&e)) {
                EXPECT_EQ(e.duration, 0);
            }
            EXPECT_EQ(e.flags, 0);
        } else {
            EXPECT_STREQ(e.text, "3");
        }
    }
}

TEST_F(MidiFileTest, PairsNotesFirstInFirstOut) {
    SmfTrack t;
    // The note-off at 200 ends the older 60 (200 - 0) and the one at 300 the younger (300 - 100),
    // so both last 200. Pairing with the latest note instead would give 300 and 100.
    t.NoteOn(0, 0, 60, 10)
        .NoteOn(100, 0, 60, 20) // overlaps the first
        .NoteOff(100, 0, 60)    // ends the first at 200
        .NoteOff(100, 0, 60)    // ends the second at 300
        .NoteOn(0, 2, 70, 30)
        .NoteOff(0, 2, 70) // same tick: duration 0
        .NoteOn(0, 3, 71, 40)
        .NoteOff(10, 4, 71) // another channel: unpaired; the note-on is dropped at the end
        .EndOfTrack();
    ASSERT_EQ(Read(SmfBuilder(0).Track(t)), 1);
    EXPECT_EQ(NotesOf(Track(0)),
              (std::vector<Note>{{0, 0, 60, 10, 200}, {100, 0, 60, 20, 200}, {300, 2, 70, 30, 0}}));
    // Only the unmatched note-off is reported. The note-on on channel 3 that never ends disappears
    // without a message.
    EXPECT_EQ(m_hook.Messages(),
              std::vector<RecordedMessage>{FileWarning("Unpaired NoteOff in Event Stream")});
}

// A note held over the whole track keeps the pending note-ons from ever running out, so their
// room is reclaimed while others wait; pairing stays first in, first out throughout.
TEST_F(MidiFileTest, PairingSurvivesManyNotesWhileOthersAreHeld) {
    SmfTrack t;
    // These two stay pending to the end of the track, while 600 other notes start and finish
    // around them.
    t.NoteOn(0, 0, 30, 1).NoteOn(0, 0, 31, 2);
    std::vector<Note> expected{{0, 0, 30, 1, 0}, {0, 0, 31, 2, 0}};
    std::uint32_t now = 0;
    for (int i = 0; i < 300; ++i) {
        // Keys 40 to 89 stay clear of the held 30 and 31, and with three channels the same key
        // also turns up on different ones.
        const int key = 40 + i % 50;
        const int channel = i % 3;
        // Two notes of one key overlapping: the first note-off ends the first note.
        t.NoteOn(0, channel, key, 10).NoteOn(5, channel, key, 11);
        t.NoteOff(5, channel, key).NoteOff(5, channel, key);
        expected.push_back({now, channel, key, 10, 10});
        expected.push_back({now + 5, channel, key, 11, 10});
        now += 15;
    }
    // The younger held note is released first, so pairing must go by key and not just take the
    // oldest pending note.
    t.NoteOff(1, 0, 31).NoteOff(0, 0, 30);
    // 300 rounds of 15 ticks and one more make 4501 for both.
    expected[0].duration = expected[1].duration = static_cast<int>(now + 1);
    ASSERT_EQ(Read(SmfBuilder(0).Track(t)), 1);
    std::vector<Note> notes = NotesOf(Track(0));
    auto byStart = [](const Note& a, const Note& b) {
        // Time, key and velocity tell these notes apart, so after sorting, the order in which they
        // were stored no longer affects the comparison.
        return std::tie(a.time, a.key, a.velocity) < std::tie(b.time, b.key, b.velocity);
    };
    std::sort(notes.begin(), notes.end(), byStart);
    std::sort(expected.begin(), expected.end(), byStart);
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(m_hook.Messages().empty());
}

TEST_F(MidiFileTest, RunningStatusCarriesAcrossMetaAndTracksButNotFiles) {
    SmfTrack first;
    // Running sends data bytes without a status, so these still belong to the note-on of channel
    // 5. The text in between doesn't end that status, and velocity 0 ends the 60 after 10 ticks.
    first.NoteOn(0, 5, 60, 50).Text(0, "x").Running(10, 60, 0).Running(0, 62, 51);
    SmfTrack second; // starts under the status the first track ended with
    // Here 62 with velocity 0 has no partner, since pending notes don't carry over to the next
    // track although the status does. The 64 is ended by the last event at tick 20.
    second.Running(0, 64, 52).Running(20, 62, 0).Running(0, 64, 0).EndOfTrack();
    ASSERT_EQ(Read(SmfBuilder(1).Track(first).Track(second)), 1);
    EXPECT_EQ(NotesOf(Track(0)), (std::vector<Note>{{0, 5, 60, 50, 10}}));
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note>{{0, 5, 64, 52, 20}}));
    // The first track's pending 62 was dropped at its end; the second track's 62-off is unpaired.
    EXPECT_EQ(m_hook.Messages(),
              std::vector<RecordedMessage>{FileWarning("Unpaired NoteOff in Event Stream")});

    // A new file starts without running status: its data bytes belong to no message.
    Reset();
    m_hook.Clear();
    SmfTrack orphan;
    // With no status to belong to, each of these data bytes is passed over together with its delta
    // time, and reading resumes properly at the note-on.
    orphan.Running(0, 64).Running(0, 52).NoteOn(20, 1, 65, 9).NoteOff(5, 1, 65);
    ASSERT_EQ(Read(SmfBuilder(0).Track(orphan)), 1);
    EXPECT_EQ(NotesOf(Track(0)), (std::vector<Note>{{20, 1, 65, 9, 5}}));
    EXPECT_TRUE(m_hook.Messages().empty());
}

TEST_F(MidiFileTest, SongTextJoinsTheFirstTracksTexts) {
    struct Case {
        std::vector<std::string> texts;
        std::string song;
    };
    // A newline that ends a text becomes a carriage return and newline only when another text is
    // joined on, so the one after "Three" stays as it is. Texts without a newline are joined with
    // nothing between them. A zero byte ends a text early, and the explicit length 8 is needed to
    // get it into the string.
    const Case cases[] = {
        {{"One\n", "Two"}, "One\r\nTwo"},
        {{"One", "Two", "Three\n"}, "OneTwoThree\n"},
        {{"\n", "Two"}, "\nTwo"}, // one character: left alone
        {{std::string("Cut\0here", 8)}, "Cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        // Song text is gathered in the list, so without this the texts of the case before would
        // still be there.
        Reset();
        SmfTrack t;
        for (const std::string& text : c.texts)
            t.Text(0, text);
        ASSERT_EQ(Read(SmfBuilder(0).Track(t)), 1);
        ASSERT_NE(m_list.songText, nullptr);
        EXPECT_EQ(std::string(m_list.songText), c.song);
    }
}

TEST_F(MidiFileTest, EmptyLastChunkLeavesNoTrackButEmptyMiddleStays) {
    SmfTrack notes;
    notes.NoteOn(0, 0, 60, 1).NoteOff(1, 0, 60);
    SmfTrack empty;
    empty.EndOfTrack();
    // Four chunks starting at 10 would be 10 to 13. Chunk 13 is last and empty, so it leaves no
    // track, while 11 is just as empty but stays in the middle.
    ASSERT_EQ(Read(SmfBuilder(1).Track(notes).Track(empty).Track(notes).Track(empty).Build(), 10),
              1);
    EXPECT_EQ(Numbers(), (std::vector<std::uint32_t>{10, 11, 12, KeySigTrack, MetreTrack,
                                                     MarkerTrack, TempoTrack}));
    Reset();
    SmfTrack named;
    // A name alone is enough to keep a last track that has no events.
    named.TrackName(0, "kept");
    ASSERT_EQ(Read(SmfBuilder(1).Track(notes).Track(named)), 1);
    ASSERT_NE(Track(1), nullptr);
    EXPECT_STREQ(Track(1)->TrackName, "kept");
}

TEST_F(MidiFileTest, ExistingSpecialTracksAreKept) {
    ASSERT_EQ(TrackListReplace(&m_list, TempoTrack, TrackKind::Tempo), 1);
    TrackHeader* tempo = Track(TempoTrack);
    SmfTrack t;
    t.Tempo(0, 600000);
    ASSERT_EQ(Read(SmfBuilder(0).Track(t)), 1);
    // The same pointer shows that the reader added to the track already in the list and did not
    // replace it.
    EXPECT_EQ(Track(TempoTrack), tempo);
    EXPECT_EQ(tempo->count, 1u);
    EXPECT_EQ(m_list.count, 4); // the file's only track held nothing of its own
}

// ---------------------------------------------------------------------------------------------
// Messages and bad input

struct FileCase {
    const char* name;
    std::function<Bytes()> bytes;
    int result;
    std::vector<RecordedMessage> messages;
    std::function<void(TrackList&)> check = nullptr;
};

Bytes OneTrack(const SmfTrack& t, int format = 0) {
    return SmfBuilder(format).Track(t).Build();
}

// Each note lasts one tick and the next starts where it ended, so only one is pending at a time.
Bytes Notes(int count) {
    SmfTrack t;
    for (int i = 0; i < count; ++i)
        t.NoteOn(0, 0, 60, 64).NoteOff(1, 0, 60);
    return OneTrack(t);
}

// A listed track; a missing one fails the test without a crash.
TrackHeader* Find(TrackList& list, std::uint32_t number) {
    static TrackHeader missing{};
    TrackHeader* track = TrackListFind(&list, number);
    EXPECT_NE(track, nullptr) << "no track " << number;
    return track ? track : &missing;
}

std::vector<FileCase> FileCases() {
    const std::string long200(200, 'm');
    return {
        {"format 0 with two chunks",
         [] { return SmfBuilder(0).Track(SmfTrack()).Track(SmfTrack()).Build(); },
         0,
         {kReadError}},
        {"format 1 without chunks",
         [] { return SmfBuilder(1).Build(); },
         1,
         {},
         [](TrackList& list) { EXPECT_EQ(list.count, 4); }},
        {"time-code division",
         [] { return SmfBuilder(1, 0xE728).Build(); },
         0,
         {FileError("Cannot Read Time Code / SMPTE file"), kReadError}},
        {"zero division", [] { return SmfBuilder(1, 0).Build(); }, 0, {kReadError}},
        {"empty file", [] { return Bytes{}; }, 0, {kReadError}},
        {"truncated header",
         [] { return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0}; },
         0,
         {kReadError}},
        {"header length not 6",
         [] {
             Bytes b = SmfBuilder(1).Build();
             // Offset 7 is the low byte of the header length. Two bytes are added to match, so the
             // file is consistent in itself and fails only because the length is not 6.
             b[7] = 8;
             b.push_back(0);
             b.push_back(0);
             return b;
         },
         0,
         {kReadError}},
        {"not a MIDI file",
         [] { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0}; },
         0,
         {kReadError}},
        {"fewer chunks than the header says",
         [] { return SmfBuilder(1).TrackCount(2).Track(SmfTrack()).Build(); },
         0,
         {kReadError}},
        {"other chunk where a track is expected",
         [] { return SmfBuilder(1).TrackCount(1).Chunk("XFIH", 0, {}).Build(); },
         0,
         {kReadError}},
        {"truncated chunk header",
         [] {
             return SmfBuilder(1).TrackCount(1).Raw({'M', 'T', 'r', 'k', 0, 0}).Build();
         },
         0,
         {kReadError}},
        {"chunk data shorter than its length",
         [] {
             // The chunk claims 40 bytes and supplies 4.
             return SmfBuilder(1).TrackCount(1).Chunk("MTrk", 40, {0, 0x90, 60, 1}).Build();
         },
         0,
         {kReadError}},
        {"absurd chunk length",
         [] { return SmfBuilder(1).TrackCount(1).Chunk("MTrk", 0xFFFFFFF0, {0}).Build(); },
         0,
         {FileError("File Chunk Data too big"), kReadError}},
        {"chunk just too big",
         [] { return SmfBuilder(1).TrackCount(1).Chunk("MTrk", 65535, Bytes(65535, 0)).Build(); },
         0,
         {FileError("File Chunk Data too big"), kReadError}},
        {"delta time longer than 4 bytes",
         [] {
             // The high bit marks a byte that is followed by another, so this delta takes five
             // bytes, one more than is accepted.
             return OneTrack(SmfTrack().Raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}));
         },
         0,
         {kReadError}},
        {"meta length longer than 4 bytes",
         [] {
             // The same limit for the length of a meta event: four bytes with the high bit set and
             // a fifth to end it.
             return OneTrack(SmfTrack().Raw({0, 0xFF, 1, 0x81, 0x81, 0x81, 0x81, 0x01}));
         },
         0,
         {kReadError}},
        {"meta running past the chunk",
         [] {
             // A marker that claims 20 bytes with 2 left. Nothing of it may reach the marker
             // track.
             return OneTrack(SmfTrack().Raw({0, 0xFF, 6, 20, 'a', 'b'}));
         },
         0,
         {kReadError},
         [](TrackList& list) { EXPECT_EQ(Find(list, MarkerTrack)->count, 0u); }},
        {"meta type cut off",
         [] {
             return OneTrack(SmfTrack().Raw({0, 0xFF}));
         },
         0,
         {kReadError}},
        {"system exclusive running past the chunk",
         [] {
             return OneTrack(SmfTrack().Raw({0, 0xF0, 5, 1, 2}));
         },
         0,
         {kReadError}},
        {"system exclusive skipped",
         [] {
             // The skipped data holds 0x90 and 60, which would look like a note-on if it were read
             // byte by byte. Going by the length of 3, the reader lands on the real note after it.
             return OneTrack(SmfTrack()
                                 .Raw({0, 0xF0, 3, 0x90, 60, 0xF7})
                                 .NoteOn(0, 0, 61, 5)
                                 .NoteOff(2, 0, 61));
         },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(NotesOf(Find(list, 0)), (std::vector<Note>{{0, 0, 61, 5, 2}}));
         }},
        {"channel message cut off",
         [] {
             return OneTrack(SmfTrack().Raw({0, 0x90, 60}));
         },
         0,
         {kReadError}},
        {"delta time cut off", [] { return OneTrack(SmfTrack().Raw({0x81})); }, 0, {kReadError}},
        {"data bytes before any status byte",
         [] {
             // The first four bytes are two pairs of delta time and orphan data byte. The 0x80
             // after them is the first real message, and its note-off has no partner.
             return OneTrack(SmfTrack().Raw({0, 60, 0, 61, 0, 0x80, 60, 0}));
         },
         1,
         {FileWarning("Unpaired NoteOff in Event Stream")},
         [](TrackList& list) {
             // Looked up directly, because the helper Find would record a failure for a track that
             // is meant to be absent.
             EXPECT_EQ(TrackListFind(&list, 0), nullptr);
         }}, // left empty, so dropped
        {"stray high bit in a data byte",
         [] {
             // The high bit is masked off: 0xBC becomes 60 and 0xC0 becomes velocity 64. Neither
             // may be taken for a new status byte.
             return OneTrack(SmfTrack().Raw({0, 0x90, 0xBC, 0xC0, 5, 0x80, 60, 0}));
         },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(NotesOf(Find(list, 0)), (std::vector<Note>{{0, 0, 60, 64, 5}}));
         }},
        {"unpaired note-offs, one warning with their count",
         [] { return OneTrack(SmfTrack().NoteOff(0, 0, 60).NoteOff(0, 1, 61)); },
         1,
         {FileWarning("Unpaired NoteOff in Event Stream (2 times)")}},
        {"warnings of two kinds in the order they first came, then the error that ends the file",
         [] {
             SmfTrack track;
             // The first InstrName is stored, so 100 of them bring 99 warnings. Repeats are folded
             // into one message per kind, and the waiting warnings are shown before the error.
             for (int i = 0; i < 100; ++i)
                 track.NoteOff(0, 0, 60).InstrName(0, "n");
             return OneTrack(track.Raw({0, 0x90, 60}));
         },
         0,
         {FileWarning("Unpaired NoteOff in Event Stream (100 times)"),
          FileWarning("InstrName already allocated (99 times)"), kReadError}},
        {"255 chunks",
         [] {
             SmfBuilder file(1);
             // One chunk more than fits. The file is refused before any track is made, so not even
             // the special ones exist.
             for (int i = 0; i < 255; ++i)
                 file.Track(SmfTrack());
             return file.Build();
         },
         0,
         {kReadError},
         [](TrackList& list) { EXPECT_EQ(list.first, nullptr); }},
        {"254 chunks",
         [] {
             SmfBuilder file(1);
             // The largest count accepted, numbered 0 to 253 and followed by the four special
             // tracks.
             for (int i = 0; i < 254; ++i)
                 file.Track(SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(1, 0, 60));
             return file.Build();
         },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(list.count, 254 + 4);
             EXPECT_NE(Find(list, kLastFileTrack), nullptr);
         }},
        {"time beyond 24 bits",
         [] { return OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(0x1000000, 0, 60)); },
         0,
         {kReadError}},
        {"last tick of 24 bits",
         [] { return OneTrack(SmfTrack().NoteOn(0xFFFFFF, 0, 60, 1).NoteOff(0, 0, 60)); },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(NotesOf(Find(list, 0)), (std::vector<Note>{{0xFFFFFF, 0, 60, 1, 0}}));
         }},
        {"end of track beyond 24 bits is ignored",
         [] {
             return OneTrack(
                 SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(5, 0, 60).EndOfTrack(0x1000000));
         },
         1,
         {}},
        {"duration beyond 16 bits",
         [] { return OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(70000, 0, 60)); },
         1,
         {},
         [](TrackList& list) {
             // The duration field has 16 bits, so 70000 is capped at 65535. Letting it wrap would
             // leave 4464.
             EXPECT_EQ(NotesOf(Find(list, 0)), (std::vector<Note>{{0, 0, 60, 1, 65535}}));
         }},
        {"meta events shorter than their type needs",
         [] {
             // Each of these lacks bytes its type needs, so it is passed over without a message
             // and reading goes on with the note.
             return OneTrack(SmfTrack()
                                 .Meta(0, 0x51, Bytes{7, 0xA1})
                                 .Meta(0, 0x58, Bytes{3, 2, 24})
                                 .Meta(0, 0x59, Bytes{2})
                                 .Meta(0, 0x20, Bytes{})
                                 .NoteOn(0, 0, 60, 70)
                                 .NoteOff(4, 0, 60));
         },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(Find(list, TempoTrack)->count, 0u);
             EXPECT_EQ(Find(list, MetreTrack)->count, 0u);
             EXPECT_EQ(Find(list, KeySigTrack)->count, 0u);
             EXPECT_EQ(Find(list, 0)->channel, 0);
             EXPECT_EQ(NotesOf(Find(list, 0)), (std::vector<Note>{{0, 0, 60, 70, 4}}));
         }},
        {"longer meta events use their first bytes",
         [] {
             // The first three bytes 07 A1 20 make 500000 and the fourth is ignored. The channel
             // is stored counting from 1 and capped, so prefix 20 gives 16, while prefix 9 in the
             // next case gives 10 and a track without one keeps 0.
             return OneTrack(SmfTrack()
                                 .Meta(0, 0x51, Bytes{0x07, 0xA1, 0x20, 0x99})
                                 .Meta(0, 0x20, Bytes{20, 1})
                                 .NoteOn(0, 0, 60, 1)
                                 .NoteOff(1, 0, 60));
         },
         1,
         {},
         [](TrackList& list) {
             EXPECT_EQ(Find(list, TempoTrack)->events[0].value, 500000u);
             EXPECT_EQ(Find(list, 0)->channel, 16);
         }},
        {"channel prefix",
         [] { return OneTrack(SmfTrack().Meta(0, 0x20, Bytes{9}).InstrName(0, "x")); },
         1,
         {},
         [](TrackList& list) { EXPECT_EQ(Find(list, 0)->channel, 10); }},
        {"second names and copyright",
         [] {
             SmfTrack first;
             first.Copyright(0, "c1").Copyright(0, "c2");
             SmfTrack second;
             // The names are in the second track on purpose: in the first, a second name would
             // become the subtitle without a warning.
             second.TrackName(0, "one").TrackName(0, "two").InstrName(0, "i1").InstrName(0, "i2");
             return SmfBuilder(1).Track(first).Track(second).Build();
         },
         1,
         {FileWarning("Additional Copyright string ignored"),
          FileWarning("TrackName already allocated"), FileWarning("InstrName already allocated")},
         [](TrackList& list) {
             EXPECT_STREQ(list.Copyright, "c1");
             EXPECT_STREQ(Find(list, 1)->TrackName, "one");
             EXPECT_STREQ(Find(list, 1)->InstrName, "i1");
         }},
        {"meta texts of 128 bytes and more",
         [=] {
             SmfTrack first;
             SmfTrack third;
             // Two limits show here. Markers and names are cut to 126 characters without a
             // warning, while a plain text or tempo of 128 bytes or more is dropped with one. The
             // 127 bytes of type 0x7F are still under the limit.
             third.Marker(0, long200)
                 .TrackName(0, long200)
                 .Text(5, long200)
                 .Meta(0, 0x51, Bytes(128, 1))
                 .Meta(0, 0x51, Bytes(300, 1))
                 .Meta(0, 0x7F, Bytes(127, 1))
                 .NoteOn(0, 0, 60, 9)
                 .NoteOff(1, 0, 60);
             return SmfBuilder(1).Track(first).Track(first).Track(third).Build();
         },
         1,
         {FileWarning("MIDI File Meta event 1\ntoo big: 200 bytes"),
          FileWarning("MIDI File Meta event 51\ntoo big: 128 bytes (2 times)")},
         [=](TrackList& list) {
             EXPECT_EQ(std::string(Find(list, MarkerTrack)->events[0].text),
                       long200.substr(0, 126));
             EXPECT_EQ(std::string(Find(list, 2)->TrackName), long200.substr(0, 126));
             // The dropped text still moves time on by its delta, so the note starts at 5.
             EXPECT_EQ(NotesOf(Find(list, 2)), (std::vector<Note>{{5, 0, 60, 9, 1}}));
             EXPECT_EQ(Find(list, 2)->count, 1u); // the long text left no event
         }},
        {"format string in a text",
         [] { return OneTrack(SmfTrack().TrackName(0, "%s%n%x").Text(0, "%s%n")); },
         1,
         {},
         [](TrackList& list) {
             // Text from a file must come through as plain characters and not be used as a format.
             EXPECT_STREQ(list.Title, "%s%n%x");
             EXPECT_STREQ(list.songText, "%s%n");
         }},
        {"many notes grow the tracks",
         [] { return Notes(500); },
         1,
         {},
         [](TrackList& list) { EXPECT_EQ(Find(list, 0)->count, 500u); }},
    };
}

TEST_F(MidiFileTest, FileCasesGiveTheirResultAndMessages) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        // The list and the messages are both cleared, so each case is judged on its own file.
        Reset();
        m_hook.Clear();
        EXPECT_EQ(Read(c.bytes()), c.result);
        EXPECT_EQ(m_hook.Messages(), c.messages);
        if (c.check)
            c.check(m_list);
    }
}

TEST_F(MidiFileTest, FileThatCannotBeOpenedGivesNoMessage) {
    // The only failing read in these tests without the closing read error, and it leaves the list
    // empty.
    EXPECT_EQ(ReadMidiFile((::testing::TempDir() + "no/such/lesson.mav").c_str(), &m_list, 0), 0);
    EXPECT_TRUE(m_hook.Messages().empty());
    EXPECT_EQ(m_list.first, nullptr);
}

TEST_F(MidiFileTest, FailureKeepsWhatWasReadSoFar) {
    SmfTrack good;
    good.TrackName(0, "A").NoteOn(0, 0, 60, 1).NoteOff(1, 0, 60);
    SmfTrack bad;
    // The lone 0x81 is a delta time that breaks off. The note before it is already complete and so
    // survives.
    bad.TrackName(0, "B").NoteOn(0, 0, 62, 1).NoteOff(3, 0, 62).Raw({0x81});
    EXPECT_EQ(Read(SmfBuilder(1).Track(good).Track(good).Track(bad).Track(good)), 0);
    EXPECT_EQ(m_hook.Messages(), std::vector<RecordedMessage>{kReadError});
    // Number 3 is missing because reading stopped in the third chunk, while the special tracks are
    // there all the same.
    EXPECT_EQ(Numbers(), (std::vector<std::uint32_t>{0, 1, 2, KeySigTrack, MetreTrack, MarkerTrack,
                                                     TempoTrack}));
    EXPECT_STREQ(Track(2)->TrackName, "B");
    EXPECT_EQ(NotesOf(Track(2)), (std::vector<Note>{{0, 0, 62, 1, 3}}));
}

// Every allocation of a rich file fails in turn: each failure gives its own message, or none
// beyond the track-memory one, then "Error reading file"; nothing leaks and nothing crashes.
TEST_F(MidiFileTest, EveryAllocationFailureIsReported) {
    SmfTrack first;
    first.TrackName(0, "T").TrackName(0, "S").Copyright(0, "C").Text(0, "a\n").Text(0, "b");
    // Forty of each make the special tracks allocate more room while the file is being read, so a
    // failed insert can be provoked in each of them.
    for (int i = 0; i < 40; ++i)
        first.Tempo(0, 500000).TimeSig(0, 4, 2).KeySig(0, 1, 0).Marker(0, "m").Channel(0, 0xB0, 1,
                                                                                       1);
    SmfTrack second; // more note-ons waiting at once than the pending track first holds
    second.TrackName(0, "N").InstrName(0, "I");
    // Seventy notes start at tick 0 before the first one ends, so they are all pending together.
    for (int i = 0; i < 70; ++i)
        second.NoteOn(0, 0, i, 1);
    for (int i = 0; i < 70; ++i)
        second.NoteOff(1, 0, i);
    SmfTrack third;
    // Texts outside the first track are stored as fingerings, which brings out the two fingering
    // messages.
    for (int i = 0; i < 40; ++i)
        third.Text(1, "1");
    const Bytes file = SmfBuilder(1).Track(first).Track(second).Track(third).Build();

    // The messages a failed allocation may cause, with their captions. It is checked both ways: a
    // message not listed here fails the test, and so does an entry that no failure brought out.
    const std::map<std::string, std::string> captions = {
        {"Track Alloc failed", "Mavon: Error"},
        {"Track Alloc - events alloc failed", "Mavon: Error"},
        {"Out of Memory", "Mavon: Error"},
        {"File Data MemoryAlloc Failed", "File: Error"},
        {"InsertEvent failed in NoteOn Track", "File: Error"},
        {"InsertEvent failed in Track", "File: Error"},
        {"Non-note InsertEvent failed in MIDI Track", "File: Error"},
        {"InsertEvent failed in Marker Track", "File: Error"},
        {"InsertEvent failed in Tempo Track", "File: Error"},
        {"InsertEvent failed in Metre Track", "File: Error"},
        {"InsertEvent failed in KeySig Track", "File: Error"},
        {"Memory alloc fail for Text", "File: Error"},
        {"Memory alloc fail for Copyright", "File: Error"},
        {"Memory alloc fail for Title", "File: Error"},
        {"Memory alloc fail for SubTitle", "File: Error"},
        {"Memory alloc fail for TrackName", "File: Error"},
        {"Memory alloc fail for InstrName event", "File: Error"},
        {"Memory alloc fail for Marker event", "File: Error"},
        {"Memory alloc fail for Fingering event", "File: Error"},
        {"InsertEvent failed in Fingering Track", "File: Error"},
    };
    std::set<std::string> seen;
    int failAfter = 0;
    // Lets one more allocation succeed on each round until the file reads without meeting the
    // failure.
    for (;; ++failAfter) {
        // Ends the test if the read never succeeds, where the loop would otherwise run on.
        ASSERT_LT(failAfter, 2000);
        SCOPED_TRACE(failAfter);
        Reset();
        m_hook.Clear();
        const std::string path = PathFor("sweep");
        ASSERT_TRUE(SmfBuilder::Write(path, file));
        // Armed only around the read, so neither writing the file nor the checks afterwards can
        // trip it.
        platform::InjectGlobalAllocFailure(failAfter);
        const int result = ReadMidiFile(path.c_str(), &m_list, 0);
        platform::InjectGlobalAllocFailure(-1);
        std::remove(path.c_str());
        const std::vector<RecordedMessage> messages = m_hook.Messages();
        if (result == 1) {
            // Success means the failure point lies beyond the last allocation. A message here
            // would mean that a failure had been reported and then ignored.
            EXPECT_TRUE(messages.empty());
            break;
        }
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages.back(), kReadError);
        // Goes through all messages but the last, which was checked above. The list may hold only
        // that one, and then the loop does nothing.
        for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
            auto found = captions.find(messages[i].text);
            ASSERT_NE(found, captions.end()) << messages[i].text;
            EXPECT_EQ(messages[i].caption, found->second);
            EXPECT_EQ(messages[i].type, platform::MB_OK | platform::MB_ICONERROR);
            seen.insert(messages[i].text);
        }
        if (messages[0].text == "File Data MemoryAlloc Failed") {
            // Running out of memory for the chunk data also sounds one beep.
            EXPECT_EQ(m_hook.Beeps().size(), 1u);
        }
        // Freed here so that leaks are checked on each round. The Reset of the next round frees
        // the list again, so an already freed list must stand that.
        TrackListFree(&m_list);
        EXPECT_EQ(platform::GlobalBlockCount(), m_blocks);
    }
    for (const auto& [text, caption] : captions)
        EXPECT_TRUE(seen.count(text)) << "never reported: " << text;
}

} // namespace

namespace {

// Files written by another tool (fixtures/make_fixtures.py) read note for note as that tool
// listed them.
TEST_F(MidiFileTest, FixturesReadAsTheirWriterListedThem) {
    for (const char* name : {"two_hands.mav", "format0.mid", "long_notes.mav"}) {
        SCOPED_TRACE(name);
        Reset();
        m_hook.Clear();
        const std::string path = std::string(MAVON_LESSON_FIXTURES) + "/" + name;
        ASSERT_EQ(ReadMidiFile(path.c_str(), &m_list, 0), 1);
        EXPECT_TRUE(m_hook.Messages().empty());

        std::ifstream listing(path + ".notes");
        // The expected notes are in a file next to the fixture, with ".notes" added to its name.
        // Each line has five numbers: track, time, key, velocity and duration.
        ASSERT_TRUE(listing.good());
        std::vector<std::array<std::uint32_t, 5>> expected;
        std::array<std::uint32_t, 5> line{};
        while (listing >> line[0] >> line[1] >> line[2] >> line[3] >> line[4])
            expected.push_back(line);
        // An unreadable listing would give no notes to compare, so it has to fail here.
        ASSERT_FALSE(expected.empty());

        std::vector<std::array<std::uint32_t, 5>> read;
        for (TrackHeader* t = m_list.first; t; t = t->next) {
            // Special tracks hold no notes from the file and are not in the listing.
            if (t->number > kLastFileTrack)
                continue;
            std::vector<std::uint32_t> times;
            for (std::uint32_t i = 0; i < t->count; ++i)
                times.push_back(EventGetTime(&t->events[i]));
            // Checked before sorting, since the sort below would hide events stored out of order.
            EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "track " << t->number;
            for (const Note& n : NotesOf(t))
                read.push_back({t->number, n.time, static_cast<std::uint32_t>(n.key),
                                static_cast<std::uint32_t>(n.velocity),
                                static_cast<std::uint32_t>(n.duration)});
        }
        // Only the notes read are sorted, by track, time, key, velocity and duration, so the
        // listing must already be in that order.
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, expected);
    }
}

} // namespace
