#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Waits (generously: sanitizers and a loaded machine are slow) until `done` holds.
template <typename Done> bool WaitFor(Done done) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Ticker {
    TimerService* timers = nullptr;
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
    std::atomic<UINT> lastId{0};
    std::chrono::microseconds work{0};
    int killSelfAt = 0; // kill its own timer at this tick
    int overrunAt = 0;  // this tick (1-based) takes `overrun` instead of `work`
    std::chrono::milliseconds overrun{0};
    std::mutex mutex;
    std::vector<std::int64_t> times;

    static void Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* t = reinterpret_cast<Ticker*>(user);
        t->inside = true;
        t->lastId = id;
        {
            std::lock_guard lock(t->mutex);
            t->times.push_back(SteadyNs());
        }
        if (t->overrunAt == t->ticks + 1)
            std::this_thread::sleep_for(t->overrun);
        else if (t->work.count() > 0)
            std::this_thread::sleep_for(t->work);
        int n = ++t->ticks;
        if (n == t->killSelfAt) {
            EXPECT_EQ(t->timers->KillEvent(id), MMSYSERR_NOERROR);
        }
        t->inside = false;
    }
    UINT Start(UINT delayMs, UINT flags) {
        return timers->SetEvent(delayMs, 1, &Callback, reinterpret_cast<DWORD_PTR>(this), flags);
    }
};

TEST(SystemTimerTest, PeriodicTicksNeverComeEarly) {
    auto timers = CreateSystemTimerService();
    Ticker t;
    t.timers = timers.get();
    const std::int64_t start = SteadyNs();
    UINT id = t.Start(2, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return t.ticks >= 20; }));
    EXPECT_EQ(timers->KillEvent(id), MMSYSERR_NOERROR);
    EXPECT_EQ(t.lastId.load(), id);
    std::lock_guard lock(t.mutex);
    for (std::size_t n = 0; n < t.times.size(); ++n)
        EXPECT_GE(t.times[n] - start, static_cast<std::int64_t>(n + 1) * 2'000'000) << n;
    EXPECT_EQ(timers->KillEvent(id), MMSYSERR_INVALPARAM);
}

// One callback that overruns by many periods delays the ticks behind it but not their deadlines:
// they catch up, where a timer that counted from the late tick would be an overrun behind for good.
TEST(SystemTimerTest, AnOverrunOnceDoesNotShiftLaterDeadlines) {
    // Tick 60 is due at 120 ms. Had the overrun shifted the deadlines, counting from the late
    // tick it could never come before 180 ms; a busy machine can only make it later. So one of
    // a few tries coming in before 180 ms shows the deadlines stayed, and none ever does if
    // they moved.
    std::int64_t best = INT64_MAX;
    for (int attempt = 0; attempt < 3 && best >= 180'000'000; ++attempt) {
        auto timers = CreateSystemTimerService();
        Ticker t;
        t.timers = timers.get();
        t.overrunAt = 3;
        t.overrun = 60ms;
        const std::int64_t start = SteadyNs();
        UINT id = t.Start(2, TIME_PERIODIC);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(WaitFor([&] { return t.ticks >= 61; }));
        EXPECT_EQ(timers->KillEvent(id), MMSYSERR_NOERROR);
        std::lock_guard lock(t.mutex);
        EXPECT_GE(t.times[59] - start, 120'000'000);
        best = std::min(best, t.times[59] - start);
    }
    EXPECT_LT(best, 180'000'000);
}

// A timer told from its callback to sleep for many periods keeps to it, and a later call from
// another thread wakes it again at once.
TEST(SystemTimerTest, NextDeadlineSleepsAndAnotherThreadWakes) {
    auto timers = CreateSystemTimerService();
    Ticker t;
    t.timers = timers.get();
    std::atomic<UINT> id{0};
    struct Sleeper {
        Ticker* ticker;
        std::atomic<UINT>* id;
        static void Callback(UINT timer, UINT msg, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b) {
            auto* self = reinterpret_cast<Sleeper*>(user);
            Ticker::Callback(timer, msg, reinterpret_cast<DWORD_PTR>(self->ticker), a, b);
            if (self->ticker->ticks == 1) { // a minute
                EXPECT_EQ(self->ticker->timers->SetNextDeadline(timer, 30000), MMSYSERR_NOERROR);
            }
        }
    } sleeper{&t, &id};
    const std::int64_t start = SteadyNs();
    id = timers->SetEvent(2, 1, &Sleeper::Callback, reinterpret_cast<DWORD_PTR>(&sleeper),
                          TIME_PERIODIC);
    ASSERT_NE(id.load(), 0u);
    ASSERT_TRUE(WaitFor([&] { return t.ticks >= 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(t.ticks.load(), 1);
    EXPECT_EQ(timers->SetNextDeadline(id, 1), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return t.ticks >= 3; }));
    EXPECT_EQ(timers->KillEvent(id), MMSYSERR_NOERROR);
    std::lock_guard lock(t.mutex);
    EXPECT_GE(t.times[1] - start, 30'000'000);
}

TEST(SystemTimerTest, KillWaitsForARunningCallbackAndStopsTheTimer) {
    auto timers = CreateSystemTimerService();
    Ticker t;
    t.timers = timers.get();
    t.work = 3ms;
    UINT id = t.Start(1, TIME_PERIODIC);
    ASSERT_TRUE(WaitFor([&] { return t.inside.load(); }));
    ASSERT_EQ(timers->KillEvent(id), MMSYSERR_NOERROR);
    EXPECT_FALSE(t.inside.load());
    int ticks = t.ticks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.ticks.load(), ticks);
}

TEST(SystemTimerTest, CallbackKillsItsOwnTimer) {
    auto timers = CreateSystemTimerService();
    Ticker t;
    t.timers = timers.get();
    t.killSelfAt = 3;
    UINT id = t.Start(1, TIME_PERIODIC);
    ASSERT_TRUE(WaitFor([&] { return t.ticks >= 3; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.ticks.load(), 3);
    EXPECT_EQ(timers->KillEvent(id), MMSYSERR_INVALPARAM);
}

// A tick that starts a one-shot and kills another periodic timer: the one-shot runs once, the
// killed timer never again, and ids stay distinct and non-zero.
struct Switcher {
    TimerService* timers;
    Ticker* other;
    UINT otherId = 0;
    Ticker* once;
    std::atomic<UINT> onceId{0};
    std::atomic<int> ticks{0};

    static void Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* s = reinterpret_cast<Switcher*>(user);
        if (++s->ticks == 2) {
            EXPECT_EQ(s->timers->KillEvent(s->otherId), MMSYSERR_NOERROR);
            s->onceId = s->once->Start(1, TIME_ONESHOT);
            EXPECT_EQ(s->timers->KillEvent(id), MMSYSERR_NOERROR);
        }
    }
};

TEST(SystemTimerTest, CallbacksMayStartAndKillOtherTimers) {
    auto timers = CreateSystemTimerService();
    Ticker other, once;
    other.timers = once.timers = timers.get();
    Switcher s{timers.get(), &other, 0, &once};
    s.otherId = other.Start(1, TIME_PERIODIC);
    UINT switcher =
        timers->SetEvent(5, 1, &Switcher::Callback, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(switcher, 0u);
    ASSERT_TRUE(WaitFor([&] { return once.ticks >= 1; }));
    int otherTicks = other.ticks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(once.ticks.load(), 1);
    EXPECT_EQ(other.ticks.load(), otherTicks);
    EXPECT_EQ(s.ticks.load(), 2);
    UINT ids[] = {s.otherId, switcher, s.onceId.load()};
    for (UINT a : ids)
        EXPECT_NE(a, 0u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(timers->KillEvent(s.onceId), MMSYSERR_INVALPARAM); // one-shot already done
}

TEST(SystemTimerTest, DestroyingTheServiceStopsEveryTimer) {
    Ticker t;
    {
        auto timers = CreateSystemTimerService();
        t.timers = timers.get();
        t.Start(1, TIME_PERIODIC);
        t.Start(1, TIME_PERIODIC);
        ASSERT_TRUE(WaitFor([&] { return t.ticks >= 4; }));
    }
    int ticks = t.ticks;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(t.ticks.load(), ticks);
    EXPECT_FALSE(t.inside.load());
}

TEST(SystemTimerTest, RefusesBadRequests) {
    auto timers = CreateSystemTimerService();
    Ticker t;
    t.timers = timers.get();
    EXPECT_EQ(t.Start(0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timers->SetEvent(1, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timers->KillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timers->EndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(timers->BeginPeriod(1), MMSYSERR_NOERROR);
    EXPECT_EQ(timers->EndPeriod(1), MMSYSERR_NOERROR);
}

} // namespace
