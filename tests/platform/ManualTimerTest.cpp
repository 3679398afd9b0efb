/*
 * Drives a timer service whose clock the tests move with Advance, so tick times can be checked
 * exactly. The callback gets the log's address back through the user argument, appends the current
 * time and timer id to one list, then runs an optional hook that may change the timers from inside
 * the tick. The tests compare that list with schedules worked out by hand, then try refused
 * arguments, paired period calls and moved deadlines.
 */
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Records (time, id) of every tick; `onTick` may act on the service from inside the callback.
struct TickLog {
    ManualTimerService timers;
    std::vector<std::pair<std::uint64_t, UINT>> ticks;
    std::function<void(UINT)> onTick;

    static void Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* log = reinterpret_cast<TickLog*>(user);
        // The time is read inside the callback, so it is the tick's own deadline and not the end
        // of the Advance that ran it: Advance(6) from 4 logs 5, 6, 9 and 10.
        log->ticks.emplace_back(log->timers.NowMs(), id);
        // The tick is logged before the hook runs, so a timer that kills itself in the hook still
        // has that tick in the list.
        if (log->onTick)
            log->onTick(id);
    }
    UINT Set(UINT delay, UINT flags) {
        return timers.SetEvent(delay, 1, &Callback, reinterpret_cast<DWORD_PTR>(this), flags);
    }
};

TEST(ManualTimerTest, RunsDueTicksInDeadlineThenSetOrder) {
    TickLog log;
    UINT every5 = log.Set(5, TIME_PERIODIC);
    UINT every3 = log.Set(3, TIME_PERIODIC);
    UINT once5 = log.Set(5, TIME_ONESHOT);
    ASSERT_NE(every5, 0u);
    EXPECT_NE(every5, every3);
    EXPECT_NE(every3, once5);

    log.timers.Advance(4);
    // Crosses several deadlines in one step. At 5 both every5 and once5 are due, and every5 runs
    // first because it was set first.
    log.timers.Advance(6);
    using Tick = std::pair<std::uint64_t, UINT>;
    EXPECT_EQ(log.ticks,
              (std::vector<Tick>{
                  {3, every3}, {5, every5}, {5, once5}, {6, every3}, {9, every3}, {10, every5}}));
    EXPECT_EQ(log.timers.NowMs(), 10u);
    // The one-shot left the service when it ran, so two periodic timers remain and its id is
    // refused as unknown.
    EXPECT_EQ(log.timers.ActiveTimers(), 2u);
    EXPECT_EQ(log.timers.KillEvent(once5), MMSYSERR_INVALPARAM);
}

TEST(ManualTimerTest, CallbacksMayKillAndStartTimers) {
    TickLog log;
    UINT self = log.Set(2, TIME_PERIODIC);
    UINT victim = log.Set(4, TIME_PERIODIC);
    UINT started = 0;
    log.onTick = [&](UINT id) {
        // At 4 both timers are due, but self was set first and so can remove victim before its
        // turn. The one-shot set here is due at 4 + 3 = 7, still within the same Advance.
        if (id == self && log.timers.NowMs() == 4) {
            EXPECT_EQ(log.timers.KillEvent(victim), MMSYSERR_NOERROR); // due now, never runs
            started = log.Set(3, TIME_ONESHOT);
        }
        if (id == self && log.timers.NowMs() == 6) {
            EXPECT_EQ(log.timers.KillEvent(self), MMSYSERR_NOERROR);
        }
    };
    log.timers.Advance(20);
    using Tick = std::pair<std::uint64_t, UINT>;
    EXPECT_EQ(log.ticks, (std::vector<Tick>{{2, self}, {4, self}, {6, self}, {7, started}}));
    EXPECT_EQ(log.timers.ActiveTimers(), 0u);
}

TEST(ManualTimerTest, RefusesBadRequests) {
    TickLog log;
    EXPECT_EQ(log.Set(0, TIME_PERIODIC), 0u);
    EXPECT_EQ(log.timers.SetEvent(5, 1, nullptr, 0, TIME_PERIODIC), 0u);
    TimeCaps caps{};
    ASSERT_EQ(log.timers.GetDevCaps(&caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.periodMin, 1u);
    EXPECT_EQ(log.Set(caps.periodMax + 1, TIME_PERIODIC), 0u);
    log.timers.SetFailing(true);
    EXPECT_EQ(log.Set(5, TIME_PERIODIC), 0u);
    log.timers.SetFailing(false);
    EXPECT_NE(log.Set(5, TIME_PERIODIC), 0u);
    EXPECT_EQ(log.timers.KillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(log.timers.KillEvent(12345), MMSYSERR_INVALPARAM);

    // EndPeriod needs an open BeginPeriod to match: it fails before one, succeeds once after it
    // and fails again when the pair is used up.
    EXPECT_EQ(log.timers.EndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(log.timers.BeginPeriod(1), MMSYSERR_NOERROR);
    EXPECT_EQ(log.timers.EndPeriod(1), MMSYSERR_NOERROR);
    EXPECT_EQ(log.timers.EndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(log.timers.BeginPeriod(0), TIMERR_NOCANDO);
}

} // namespace

namespace {

// The count given to SetNextDeadline is in whole periods from the last tick, not from the current
// time: 3 at tick 5 gives 5 + 3 * 5 = 20. A count of 0 still moves on by one period.
TEST(ManualTimerTest, NextDeadlineMovesOnTheTimersGrid) {
    TickLog log;
    const UINT id = log.Set(5, TIME_PERIODIC);
    log.onTick = [&](UINT) {
        if (log.timers.NowMs() == 5) {
            EXPECT_EQ(log.timers.SetNextDeadline(id, 3), MMSYSERR_NOERROR); // 20, not 10
        }
    };
    log.timers.Advance(27);
    EXPECT_EQ(log.timers.SetNextDeadline(id, 0), MMSYSERR_NOERROR); // from outside: 25 + 5
    log.timers.Advance(3);
    EXPECT_EQ(log.timers.SetNextDeadline(id, 4), MMSYSERR_NOERROR); // 30 + 20
    // Runs from 30 to 55, so the list also shows that the period of 5 goes on from the moved
    // deadline.
    log.timers.Advance(25);
    using Tick = std::pair<std::uint64_t, UINT>;
    EXPECT_EQ(log.ticks, (std::vector<Tick>{{5, id}, {20, id}, {25, id}, {30, id}, {50, id},
                                            {55, id}}));
    const UINT once = log.Set(5, TIME_ONESHOT);
    EXPECT_EQ(log.timers.SetNextDeadline(once, 2), MMSYSERR_INVALPARAM);
    EXPECT_EQ(log.timers.SetNextDeadline(0, 2), MMSYSERR_INVALPARAM);
}

} // namespace
