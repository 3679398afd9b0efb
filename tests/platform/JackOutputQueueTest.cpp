// The JACK output queue on simulated cycles: which message the process callback writes in which
// cycle and at which frame, with cycles missed and a full port buffer. No server is needed.

#include "platform/JackOutputQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::midi::JackOutputQueue;

namespace {

constexpr jack_nframes_t kFrames = 64;
constexpr jack_time_t kPeriodUs = 1000; // 64 frames at 64 kHz: one frame is 15.625 us

struct Written {
    int cycle;
    jack_nframes_t frame;
    std::uint32_t message;
    bool operator==(const Written&) const = default;
};

// Runs the process callback for the given cycles (cycle n spans n ms to n + 1 ms); a port buffer
// holds at most `room` events per cycle.
std::vector<Written> RunCycles(JackOutputQueue& queue, const std::vector<int>& cycles,
                               std::size_t room = 100) {
    std::vector<Written> written;
    for (int cycle : cycles) {
        std::size_t used = 0;
        const jack_time_t start = static_cast<jack_time_t>(cycle) * kPeriodUs;
        queue.WriteCycle(kFrames, start, start + kPeriodUs,
                         [&](jack_nframes_t frame, std::uint32_t message) {
                             if (used == room)
                                 return false;
                             ++used;
                             written.push_back({cycle, frame, message});
                             return true;
                         });
    }
    return written;
}

} // namespace

TEST(JackOutputQueue, TimedMessagesPlayOnePeriodLaterAtTheirFrameAndOnlyOnce) {
    JackOutputQueue queue(16);
    ASSERT_TRUE(queue.Ok());
    // Sent during cycle 10: due in cycle 11 at the same place.
    ASSERT_TRUE(queue.Push(10'000, 0x403C90, false)); // its start: frame 0
    ASSERT_TRUE(queue.Push(10'500, 0x403E90, false)); // the middle: frame 32
    ASSERT_TRUE(queue.Push(11'250, 0x404090, false)); // due in cycle 12 at frame 16
    EXPECT_EQ(RunCycles(queue, {10, 11, 12, 13}),
              (std::vector<Written>{{11, 0, 0x403C90}, {11, 32, 0x403E90}, {12, 16, 0x404090}}));
    EXPECT_TRUE(queue.Empty());
}

// A cycle the process callback misses leaves what was due in it for the next one written, at its
// first frame and in order; nothing is written twice, neither then nor in later cycles.
TEST(JackOutputQueue, AMissedCycleMakesItsMessagesLateNeverRepeated) {
    struct Case {
        const char* name;
        std::vector<int> cycles;
        std::size_t room;
        std::vector<Written> expected;
    };
    const std::vector<Case> cases = {
        {"cycle 11 missed",
         {10, 12, 13},
         100,
         {{12, 0, 0x403C90}, {12, 0, 0x403E90}, {12, 16, 0x404090}}},
        {"cycles 11 and 12 missed",
         {10, 13, 14},
         100,
         {{13, 0, 0x403C90}, {13, 0, 0x403E90}, {13, 0, 0x404090}}},
        {"a full buffer in the late cycle",
         {10, 12, 13, 14},
         1,
         {{12, 0, 0x403C90}, {13, 0, 0x403E90}, {14, 0, 0x404090}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JackOutputQueue queue(16);
        queue.Push(10'000, 0x403C90, false);
        queue.Push(10'500, 0x403E90, false);
        queue.Push(11'250, 0x404090, false);
        EXPECT_EQ(RunCycles(queue, c.cycles, c.room), c.expected);
        EXPECT_TRUE(queue.Empty());
    }
}

// MIDI through goes out at the first frame of the next cycle written, ahead of timed messages
// still waiting for their frame, which keep theirs.
TEST(JackOutputQueue, ImmediateMessagesGoOutAtTheNextCyclesFirstFrame) {
    JackOutputQueue queue(16);
    queue.Push(10'500, 0x403E90, false); // due at cycle 11, frame 32
    queue.Push(10'600, 0x7F3C90, true);
    queue.Push(10'700, 0x003C80, true);
    EXPECT_EQ(RunCycles(queue, {11}),
              (std::vector<Written>{{11, 0, 0x7F3C90}, {11, 0, 0x003C80}, {11, 32, 0x403E90}}));
}

TEST(JackOutputQueue, AFullQueueRefusesAndKeepsWhatItHolds) {
    JackOutputQueue queue(2);
    int accepted = 0;
    while (queue.Push(10'000, 0x403C90, false) && accepted < 10000)
        ++accepted;
    EXPECT_GE(accepted, 2);
    EXPECT_EQ(RunCycles(queue, {11}).size(), static_cast<std::size_t>(accepted));
}
