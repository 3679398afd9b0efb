/*
 * Lets a test state the content of a lesson in a few calls. The event helpers build a TrackEvent
 * and pass it to Insert, which finds or creates the track through Track and hands the event to
 * TrackInsertEvent. Code under test works on the same list through list(), so its changes are
 * visible to later calls. The fixture owns the list, and pointers into it end with the fixture.
 */
#pragma once

// A track list built in code: the four special tracks of a read lesson plus whatever note tracks
// a test adds, freed at the end of the test.

#include "lesson/TrackList.h"
#include "support/TrackEvents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace lesson_test {

class LessonList {
public:
    explicit LessonList(std::int32_t ticksPerQuarter) {
        TrackListInit(&m_list);
        m_list.ticksPerQuarter = ticksPerQuarter;
        // Made up front with their proper kinds: a track that Insert has to create itself becomes
        // a note track.
        for (auto [number, kind] :
             {std::pair{TempoTrack, TrackKind::Tempo}, std::pair{MetreTrack, TrackKind::Metre},
              std::pair{MarkerTrack, TrackKind::Marker},
              std::pair{KeySigTrack, TrackKind::KeySig}}) {
            Track(number, kind);
        }
    }
    ~LessonList() { TrackListFree(&m_list); }
    // A copy would free the same tracks a second time.
    LessonList(const LessonList&) = delete;
    LessonList& operator=(const LessonList&) = delete;

    TrackList* list() { return &m_list; }

    // The listed track of that number, created (empty, of that kind) when missing.
    TrackHeader* Track(std::uint32_t number, TrackKind kind = TrackKind::Notes) {
        if (TrackHeader* found = TrackListFind(&m_list, number)) {
            return found;
        }
        TrackHeader* track = TrackAlloc(kTrackInitialCapacity);
        EXPECT_NE(track, nullptr);
        track->number = number;
        track->kind = kind;
        TrackListInsert(&m_list, track);
        return track;
    }

    // A note track with that name (copied), created when missing.
    TrackHeader* NamedTrack(std::uint32_t number, const char* name) {
        TrackHeader* track = Track(number);
        // A second call renames the track, so the old text is freed before its pointer is
        // replaced. A null name leaves the track without one.
        TrackTextFree(track->TrackName);
        track->TrackName = name != nullptr ? TrackTextCopy(name) : nullptr;
        return track;
    }

    void RemoveTrack(std::uint32_t number) {
        if (TrackHeader* track = TrackListFind(&m_list, number)) {
            // Unlinked before it is freed, or the list would still hold the dead track. A number
            // not listed is ignored.
            TrackListRemove(&m_list, track);
            TrackFree(track);
        }
    }

    // The denominator is given as a power of two, as in MIDI files: 6/8 is numerator 6, power 3.
    void Metre(std::uint32_t tick, std::uint8_t numerator, std::uint8_t power) {
        Insert(MetreTrack, testing_support::MakeTimeSigEvent(tick, numerator, power));
    }

    void Marker(std::uint32_t tick, const char* text) {
        TrackEvent event = At(tick, EventKind::Marker);
        event.text = TrackTextCopy(text);
        Insert(MarkerTrack, event);
    }

    void Key(std::uint32_t tick, int sharps, int mode) {
        TrackEvent event = At(tick, EventKind::KeySig);
        // Flats are negative and stored as a signed byte: -3 becomes 0xFD.
        event.bytes[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps));
        event.bytes[1] = static_cast<std::uint8_t>(mode);
        Insert(KeySigTrack, event);
    }

    // Microseconds a quarter: 500000 is 120 quarters a minute.
    void Tempo(std::uint32_t tick, std::uint32_t microsPerQuarter) {
        TrackEvent event = At(tick, EventKind::Tempo);
        event.value = microsPerQuarter;
        Insert(TempoTrack, event);
    }

    void Note(std::uint32_t track, std::uint32_t tick, int pitch, std::uint16_t duration,
              int velocity = 64) {
        // A note-on that carries its own duration, so no note-off is inserted.
        Insert(track,
               testing_support::MakeMidiEvent(tick, 0x90, static_cast<std::uint8_t>(pitch),
                                              static_cast<std::uint8_t>(velocity), duration));
    }

    void Control(std::uint32_t track, std::uint32_t tick) {
        // A volume change, for tests that need an event other than a note.
        Insert(track, testing_support::MakeMidiEvent(tick, 0xB0, 7, 100));
    }

private:
    static TrackEvent At(std::uint32_t tick, EventKind kind) {
        return testing_support::MakeEvent(tick, kind);
    }
    void Insert(std::uint32_t number, const TrackEvent& event) {
        // A failed assertion leaves just this function: the test is marked as failed but runs on.
        ASSERT_EQ(TrackInsertEvent(Track(number), &event), 1);
    }

    TrackList m_list{};
};

} // namespace lesson_test
