#pragma once

// A track list built in code: the four special tracks of a read lesson plus whatever note tracks
// a test adds, freed at the end of the test.

#include "lesson/TrackList.h"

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
        for (auto [number, kind] :
             {std::pair{TempoTrack, TrackKind::Tempo}, std::pair{MetreTrack, TrackKind::Metre},
              std::pair{MarkerTrack, TrackKind::Marker},
              std::pair{KeySigTrack, TrackKind::KeySig}}) {
            Track(number, kind);
        }
    }
    ~LessonList() { TrackListFree(&m_list); }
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
        TrackTextFree(track->TrackName);
        track->TrackName = name != nullptr ? TrackTextCopy(name) : nullptr;
        return track;
    }

    void RemoveTrack(std::uint32_t number) {
        if (TrackHeader* track = TrackListFind(&m_list, number)) {
            TrackListRemove(&m_list, track);
            TrackFree(track);
        }
    }

    void Metre(std::uint32_t tick, std::uint8_t numerator, std::uint8_t power) {
        TrackEvent event = At(tick, EventKind::TimeSig);
        event.bytes[0] = numerator;
        event.bytes[1] = power;
        event.bytes[2] = 24;
        event.bytes[3] = 8;
        Insert(MetreTrack, event);
    }

    void Marker(std::uint32_t tick, const char* text) {
        TrackEvent event = At(tick, EventKind::Marker);
        event.text = TrackTextCopy(text);
        Insert(MarkerTrack, event);
    }

    void Key(std::uint32_t tick, int sharps, int mode) {
        TrackEvent event = At(tick, EventKind::KeySig);
        event.bytes[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps));
        event.bytes[1] = static_cast<std::uint8_t>(mode);
        Insert(KeySigTrack, event);
    }

    void Tempo(std::uint32_t tick, std::uint32_t microsPerQuarter) {
        TrackEvent event = At(tick, EventKind::Tempo);
        event.value = microsPerQuarter;
        Insert(TempoTrack, event);
    }

    void Note(std::uint32_t track, std::uint32_t tick, int pitch, std::uint16_t duration,
              int velocity = 64) {
        TrackEvent event = At(tick, EventKind::Midi);
        event.bytes[0] = 0x90;
        event.bytes[1] = static_cast<std::uint8_t>(pitch);
        event.bytes[2] = static_cast<std::uint8_t>(velocity);
        event.duration = duration;
        Insert(track, event);
    }

    void Control(std::uint32_t track, std::uint32_t tick) {
        TrackEvent event = At(tick, EventKind::Midi);
        event.bytes[0] = 0xB0;
        event.bytes[1] = 7;
        event.bytes[2] = 100;
        Insert(track, event);
    }

private:
    static TrackEvent At(std::uint32_t tick, EventKind kind) {
        TrackEvent event{};
        EventSetTime(&event, tick);
        event.kind = kind;
        return event;
    }
    void Insert(std::uint32_t number, const TrackEvent& event) {
        ASSERT_EQ(TrackInsertEvent(Track(number), &event), 1);
    }

    TrackList m_list{};
};

} // namespace lesson_test
