#pragma once

// A tempo event's microseconds a quarter as beats a minute, rounded to the tenth. A lesson
// written at 76 beats a minute stores 789,474 us (60,000,000 / 76, rounded); a whole-number
// division would turn that into 75. Any thread.

#include <cmath>
#include <cstdint>

// 120 for 0 (no tempo).
inline float BeatsPerMinuteOf(std::uint32_t usPerQuarter) {
    if (usPerQuarter == 0)
        return 120.0f;
    return static_cast<float>(std::round(600000000.0 / usPerQuarter) / 10.0);
}
