#include "platform/TimerService.h"

#include <algorithm>
#include <mutex>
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
    while (id == 0 || m_impl->Find(id) != m_impl->timers.end())
        ++id;
    m_impl->nextId = id + 1;
    m_impl->timers.push_back({id, m_impl->now + delayMs, delayMs, (flags & TIME_PERIODIC) != 0,
                              false, callback, user, m_impl->nextOrder++});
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

std::uint64_t ManualTimerService::NowMs() {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->now;
}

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
        m_impl->now = due->deadline;
        const UINT id = due->id;
        const TimerCallback callback = due->callback;
        const DWORD_PTR user = due->user;
        if (due->periodic)
            due->deadline += due->period;
        else
            due->firing = true;
        // Unlocked, so the callback may set and kill timers, its own included.
        lock.unlock();
        callback(id, 0, user, 0, 0);
        lock.lock();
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

} // namespace platform
