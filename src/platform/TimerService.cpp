/*
 * Two timer services share one scheduling scheme: one keeps a simulated clock that Advance moves,
 * the other sleeps on a thread started by the first valid SetEvent. In both, a mutex guards an
 * unsorted vector of timers, and a scan picks the earliest deadline, ties going to the timer set
 * first. The chosen record is updated before the lock is released for the callback, so kills and
 * SetNextDeadline calls made meanwhile act on current state. Afterwards the timer is looked up
 * again by id, since iterators into the vector may be stale, and a finished one-shot is erased.
 */
#include "platform/TimerService.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

TimerService::~TimerService() = default;

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

bool InCaps(UINT ms) {
    return ms >= kPeriodMin && ms <= kPeriodMax;
}

MMRESULT FillCaps(TimeCaps* caps) {
    if (!caps)
        return MMSYSERR_INVALPARAM;
    *caps = TimeCaps{kPeriodMin, kPeriodMax};
    return MMSYSERR_NOERROR;
}

// Outstanding BeginPeriod requests: each EndPeriod must match one, as on the original platform.
class PeriodRequests {
public:
    // Takes no lock of its own; both services call this and End under their mutex. Equal periods
    // are stored separately, so two Begin(5) calls need two End(5) calls.
    MMRESULT Begin(UINT ms) {
        if (!InCaps(ms))
            return TIMERR_NOCANDO;
        m_periods.push_back(ms);
        return MMSYSERR_NOERROR;
    }
    MMRESULT End(UINT ms) {
        auto it = std::find(m_periods.begin(), m_periods.end(), ms);
        if (it == m_periods.end())
            return TIMERR_NOCANDO;
        m_periods.erase(it);
        return MMSYSERR_NOERROR;
    }

private:
    std::vector<UINT> m_periods;
};

} // namespace

// ---- ManualTimerService ----

struct ManualTimerService::Impl {
    struct Timer {
        UINT id;
        std::uint64_t deadline;
        std::uint64_t last; // deadline of the last call, or the start
        UINT period;
        bool periodic;
        bool firing; // a one-shot whose callback runs now
        TimerCallback callback;
        DWORD_PTR user;
        std::uint64_t order;
    };

    mutable std::mutex mutex;
    std::uint64_t now = 0;
    std::vector<Timer> timers;
    UINT nextId = 1;
    std::uint64_t nextOrder = 0;
    bool failing = false;
    PeriodRequests periods;

    std::vector<Timer>::iterator Find(UINT id) {
        return std::find_if(timers.begin(), timers.end(),
                            [id](const Timer& t) { return t.id == id; });
    }
};

ManualTimerService::ManualTimerService() : m_impl(std::make_unique<Impl>()) {}
ManualTimerService::~ManualTimerService() = default;

UINT ManualTimerService::SetEvent(UINT delayMs, UINT, TimerCallback callback, DWORD_PTR user,
                                  UINT flags) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->failing || !callback || !InCaps(delayMs))
        return 0;
    UINT id = m_impl->nextId;
    // After a 32-bit wrap-around this skips 0, which reports failure, and ids still held by
    // long-lived timers.
    while (id == 0 || m_impl->Find(id) != m_impl->timers.end())
        ++id;
    m_impl->nextId = id + 1;
    m_impl->timers.push_back({id, m_impl->now + delayMs, m_impl->now, delayMs,
                              (flags & TIME_PERIODIC) != 0, false, callback, user,
                              m_impl->nextOrder++});
    return id;
}

MMRESULT ManualTimerService::KillEvent(UINT id) {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->Find(id);
    if (id == 0 || it == m_impl->timers.end())
        return MMSYSERR_INVALPARAM;
    m_impl->timers.erase(it);
    return MMSYSERR_NOERROR;
}

MMRESULT ManualTimerService::BeginPeriod(UINT periodMs) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->periods.Begin(periodMs);
}

MMRESULT ManualTimerService::EndPeriod(UINT periodMs) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->periods.End(periodMs);
}

MMRESULT ManualTimerService::GetDevCaps(TimeCaps* caps) {
    return FillCaps(caps);
}

MMRESULT ManualTimerService::SetNextDeadline(UINT id, UINT periods) {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->Find(id);
    if (id == 0 || it == m_impl->timers.end() || !it->periodic)
        return MMSYSERR_INVALPARAM;
    // Counts from last and not from now, which keeps the timer on its grid: with last 6, period 3
    // and periods 4 the deadline becomes 18, whatever the clock reads. Zero periods count as one.
    // The 64-bit factor keeps the product from wrapping at 32 bits.
    it->deadline = it->last + std::uint64_t{std::max(periods, 1u)} * it->period;
    return MMSYSERR_NOERROR;
}

std::uint64_t ManualTimerService::NowMs() {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->now;
}

// Steps the clock from deadline to deadline up to the target. A 3 ms periodic timer set at 0 fires
// at 3, 6 and 9 during Advance(10), then waits for 12 while the clock ends at 10. The scan
// restarts after each callback, so a timer that a callback sets is also run in this call if it
// falls due by the target.
void ManualTimerService::Advance(std::uint64_t ms) {
    std::unique_lock lock(m_impl->mutex);
    const std::uint64_t target = m_impl->now + ms;
    for (;;) {
        auto due = m_impl->timers.end();
        for (auto it = m_impl->timers.begin(); it != m_impl->timers.end(); ++it) {
            if (it->firing || it->deadline > target)
                continue;
            if (due == m_impl->timers.end() || it->deadline < due->deadline ||
                (it->deadline == due->deadline && it->order < due->order))
                due = it;
        }
        if (due == m_impl->timers.end())
            break;
        // Moved before the callback, so NowMs and SetEvent inside it work from this deadline
        // instead of the target.
        m_impl->now = due->deadline;
        const UINT id = due->id;
        const TimerCallback callback = due->callback;
        const DWORD_PTR user = due->user;
        due->last = due->deadline;
        // A one-shot stays in the list, marked, while its callback runs: the scan passes over it,
        // yet KillEvent on its id still succeeds.
        if (due->periodic)
            due->deadline += due->period;
        else
            due->firing = true;
        // Unlocked, so the callback may set and kill timers, its own included.
        lock.unlock();
        callback(id, 0, user, 0, 0);
        lock.lock();
        // Finds nothing if the callback killed the timer; a periodic one is found but has firing
        // false and stays.
        if (auto it = m_impl->Find(id); it != m_impl->timers.end() && it->firing)
            m_impl->timers.erase(it);
    }
    m_impl->now = std::max(m_impl->now, target);
}

std::size_t ManualTimerService::ActiveTimers() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<std::size_t>(std::count_if(m_impl->timers.begin(), m_impl->timers.end(),
                                                  [](const Impl::Timer& t) { return !t.firing; }));
}

void ManualTimerService::SetFailing(bool failing) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->failing = failing;
}

// ---- the system service ----

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// A periodic timer that fell this far behind (the machine was suspended, the process stopped)
// drops the missed ticks instead of firing them in a burst.
constexpr std::int64_t kMaxCatchUpNs = 100'000'000;

void TuneTimerThread() {
    pthread_setname_np(pthread_self(), "mavon-timer");
    // The default 50 us slack is a twentieth of a tick; with 1 ns the kernel wakes the thread
    // at the deadline itself, so the wait needs no spinning (which cost a tenth of a core).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Real-time priority where the process may have it; silently normal otherwise.
    sched_param param{};
    // On Linux the minimum is 1, so this asks for 10 of 99, near the low end of the real-time
    // range.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

class SystemTimerService final : public TimerService {
public:
    ~SystemTimerService() override {
        {
            // Set under the mutex so that Run cannot check m_stop, miss the notification and then
            // sleep for good.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // Waits for a callback in progress; timers still pending are discarded unfired. Without a
        // valid SetEvent no thread was started and there is nothing to join.
        if (m_thread.joinable())
            m_thread.join();
    }

    UINT SetEvent(UINT delayMs, UINT, TimerCallback callback, DWORD_PTR user, UINT flags) override {
        std::unique_lock lock(m_mutex);
        // StartThread comes last, so a rejected request does not create the thread.
        if (!callback || !InCaps(delayMs) || !StartThread())
            return 0;
        UINT id = m_nextId;
        while (id == 0 || Find(id) != m_timers.end())
            ++id;
        m_nextId = id + 1;
        // Widened before multiplying: 5000 ms is 5,000,000,000 ns, beyond 32 bits.
        const std::int64_t period = std::int64_t{delayMs} * 1'000'000;
        try {
            const std::int64_t now = NowNs();
            m_timers.push_back({id, now + period, now, period, (flags & TIME_PERIODIC) != 0,
                                false, callback, user, m_nextOrder++});
        } catch (...) {
            // The vector could not grow: the existing timers are unchanged and the id is merely
            // skipped.
            return 0;
        }
        lock.unlock();
        // The new timer may be due before the deadline Run is sleeping towards.
        m_wake.notify_all();
        return id;
    }

    MMRESULT KillEvent(UINT id) override {
        std::unique_lock lock(m_mutex);
        auto it = Find(id);
        if (id == 0 || it == m_timers.end())
            return MMSYSERR_INVALPARAM;
        // Erased before the wait, so the timer cannot be picked again once its current callback
        // returns. Run copes with the missing record through its own lookup.
        m_timers.erase(it);
        // A callback of this timer running now on the timer thread is waited for, unless this
        // is that callback.
        if (std::this_thread::get_id() != m_thread.get_id())
            m_idle.wait(lock, [&] { return m_running != id; });
        lock.unlock();
        m_wake.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT BeginPeriod(UINT periodMs) override {
        std::lock_guard lock(m_mutex);
        return m_periods.Begin(periodMs);
    }

    MMRESULT EndPeriod(UINT periodMs) override {
        std::lock_guard lock(m_mutex);
        return m_periods.End(periodMs);
    }

    MMRESULT GetDevCaps(TimeCaps* caps) override { return FillCaps(caps); }

    MMRESULT SetNextDeadline(UINT id, UINT periods) override {
        {
            std::lock_guard lock(m_mutex);
            auto it = Find(id);
            if (id == 0 || it == m_timers.end() || !it->periodic)
                return MMSYSERR_INVALPARAM;
            it->deadline = it->last + std::int64_t{std::max(periods, 1u)} * it->period;
        }
        // The timer thread may be waiting for a later deadline.
        m_wake.notify_all();
        return MMSYSERR_NOERROR;
    }

    // Rounds down, and whole-millisecond periods keep the fraction: a 5 ms timer set at 12.7 ms
    // reads as set at 12, with deadlines 17.7 and 22.7 reading as 17 and 22.
    std::uint64_t NowMs() override { return static_cast<std::uint64_t>(NowNs() / 1'000'000); }

private:
    struct Timer {
        UINT id;
        std::int64_t deadline; // ns on the steady clock
        std::int64_t last;     // deadline of the last call, or the start
        std::int64_t period;
        bool periodic;
        bool firing; // a one-shot whose callback runs now
        TimerCallback callback;
        DWORD_PTR user;
        std::uint64_t order;
    };

    std::vector<Timer>::iterator Find(UINT id) {
        return std::find_if(m_timers.begin(), m_timers.end(),
                            [id](const Timer& t) { return t.id == id; });
    }

    // Called with m_mutex held, which stops the new thread at its first lock until SetEvent has
    // stored the timer. A failed start leaves m_thread unjoinable, so the next SetEvent tries
    // again.
    bool StartThread() {
        if (m_thread.joinable())
            return true;
        try {
            m_thread = std::thread([this] { Run(); });
            return true;
        } catch (...) {
            return false;
        }
    }

    std::vector<Timer>::iterator Earliest() {
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (!it->firing && (due == m_timers.end() || it->deadline < due->deadline ||
                                (it->deadline == due->deadline && it->order < due->order)))
                due = it;
        return due;
    }

    void Run() {
        TuneTimerThread();
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            auto due = Earliest();
            if (due == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            const std::int64_t deadline = due->deadline;
            std::int64_t now = NowNs();
            if (now < deadline) {
                // An absolute wait on the monotonic clock (steady_clock), so a late wake-up
                // never shifts the later deadlines.
                m_wake.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(deadline)));
                continue; // the timers may have changed meanwhile
            }

            const UINT id = due->id;
            const TimerCallback callback = due->callback;
            const DWORD_PTR user = due->user;
            // Recorded before the callback, whose SetNextDeadline call then counts from this tick
            // and overrides the deadline set below.
            due->last = due->deadline;
            if (due->periodic) {
                due->deadline += due->period;
                // Skips whole periods, so the grid holds. With a 10 ms period, a deadline of 1000
                // and now at 1255, the next deadline is first 1010, 245 ms behind; adding 240
                // gives 1250, so a single late tick follows at once and then 1260.
                if (now - due->deadline > kMaxCatchUpNs)
                    due->deadline += (now - due->deadline) / due->period * due->period;
            } else {
                due->firing = true;
            }
            // Set in the same locked section that chose the timer, so KillEvent either removes it
            // before it is chosen or sees it running and waits.
            m_running = id;
            lock.unlock();
            try {
                callback(id, 0, user, 0, 0);
            } catch (...) {
                // A callback's exception must not end the timer thread.
            }
            lock.lock();
            m_running = 0;
            if (auto it = Find(id); it != m_timers.end() && it->firing)
                m_timers.erase(it);
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // the timers changed or the service ends
    std::condition_variable m_idle; // a callback returned
    std::vector<Timer> m_timers;
    UINT m_nextId = 1;
    std::uint64_t m_nextOrder = 0;
    UINT m_running = 0; // id whose callback runs now, 0 for none
    bool m_stop = false;
    PeriodRequests m_periods;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<TimerService> CreateSystemTimerService() {
    try {
        return std::make_unique<SystemTimerService>();
    } catch (...) {
        return nullptr;
    }
}

} // namespace platform
