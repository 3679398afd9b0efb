#pragma once

// Track events built in code for tests.

#include "lesson/TrackList.h"

#include <cstdint>

namespace testing_support {

inline TrackEvent MakeEvent(std::uint32_t tick, EventKind kind) {
    TrackEvent event{};
    EventSetTime(&event, tick);
    event.kind = kind;
    return event;
}

// A MIDI channel message; a note-on carries its duration in ticks.
inline TrackEvent MakeMidiEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t data1,
                                std::uint8_t data2, std::uint16_t duration = 0) {
    TrackEvent event = MakeEvent(tick, EventKind::Midi);
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    event.duration = duration;
    return event;
}

// A time signature of numerator / 2^power, with the usual clocks and 32nds per quarter.
inline TrackEvent MakeTimeSigEvent(std::uint32_t tick, std::uint8_t numerator, std::uint8_t power) {
    TrackEvent event = MakeEvent(tick, EventKind::TimeSig);
    event.bytes[0] = numerator;
    event.bytes[1] = power;
    event.bytes[2] = 24;
    event.bytes[3] = 8;
    return event;
}

} // namespace testing_support
