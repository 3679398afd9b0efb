#pragma once

// The multimedia timer service: periodic and one-shot timers with millisecond periods.
// The real service runs every callback on one long-lived timer thread, serially, with absolute
// deadlines on the monotonic clock (a late tick does not shift later ones). Callbacks run
// outside the service's own lock, so a callback may kill its own or other timers and start new
// ones. Timer ids are never 0. After KillEvent returns, the killed timer's callback is not
// entered again (see KillEvent for a callback running at that moment).

#include "platform/Export.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Called on the timer thread with the timer's id and the user data given at SetEvent; msg, dw1
// and dw2 are 0.
using TimerCallback = void (*)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

enum : UINT { TIME_ONESHOT = 0x0000, TIME_PERIODIC = 0x0001 };

struct TimeCaps {
    UINT periodMin;
    UINT periodMax;
};

class PLATFORM_API TimerService {
public:
    virtual ~TimerService();
    // Starts a timer that first fires `delayMs` after now (then every `delayMs` when periodic).
    // Returns its id, or 0 when the delay is outside the caps or no timer can be made.
    virtual UINT SetEvent(UINT delayMs, UINT resolutionMs, TimerCallback callback, DWORD_PTR user,
                          UINT flags) = 0;
    // Returns MMSYSERR_NOERROR, or MMSYSERR_INVALPARAM for an unknown id (also a one-shot
    // timer whose callback has returned).
    // Called from any thread other than the timer thread, the real service waits until a
    // running callback of that timer has returned, so it must never be called while holding a
    // lock that the callback takes. Called from the timer thread, the timer's own callback
    // included, it returns at once. An id already killed is not waited for. The manual service
    // runs callbacks on the thread of Advance and never waits.
    virtual MMRESULT KillEvent(UINT id) = 0;
    // Requests of a timer resolution; each EndPeriod must match an earlier BeginPeriod of the
    // same period, else TIMERR_NOCANDO (also for a period outside the caps). The real service
    // always runs at its finest resolution, so these only keep the books.
    virtual MMRESULT BeginPeriod(UINT periodMs) = 0;
    virtual MMRESULT EndPeriod(UINT periodMs) = 0;
    virtual MMRESULT GetDevCaps(TimeCaps* caps) = 0;
    // Moves a periodic timer's next call to `periods` periods (at least 1) after the deadline of
    // its last call (after its start before the first call), on the same grid: a timer with
    // nothing to do for a while sleeps instead of waking every period. From any thread, its own
    // callback included; never waits. MMSYSERR_INVALPARAM for an unknown id or a one-shot timer.
    virtual MMRESULT SetNextDeadline(UINT id, UINT periods) = 0;
    // Milliseconds on the service's clock (monotonic). Periods are whole milliseconds, so a
    // timer set at NowMs T has its deadlines at T + P, T + 2P, ... on this count.
    virtual std::uint64_t NowMs() = 0;
};

// The real service on a thread of its own (created on first use, joined on destruction, which
// must not happen on that thread). The thread runs at real-time priority where the process may
// have it. A periodic timer more than 100 ms behind (a stalled machine) skips the missed ticks
// instead of firing them in a burst. Null only when the service cannot be made.
PLATFORM_API std::unique_ptr<TimerService> CreateSystemTimerService();

// A service whose clock moves only when told: Advance runs every due callback on the calling
// thread, in deadline order (equal deadlines in the order the timers were set), with NowMs at
// each callback's deadline. Callbacks may set and kill timers but must not call Advance.
class PLATFORM_API ManualTimerService : public TimerService {
public:
    ManualTimerService();
    ~ManualTimerService() override;
    UINT SetEvent(UINT delayMs, UINT resolutionMs, TimerCallback callback, DWORD_PTR user,
                  UINT flags) override;
    MMRESULT KillEvent(UINT id) override;
    MMRESULT BeginPeriod(UINT periodMs) override;
    MMRESULT EndPeriod(UINT periodMs) override;
    MMRESULT GetDevCaps(TimeCaps* caps) override;
    MMRESULT SetNextDeadline(UINT id, UINT periods) override;
    std::uint64_t NowMs() override;

    void Advance(std::uint64_t ms);
    std::size_t ActiveTimers() const;
    // Makes the next SetEvent calls fail (return 0) while set.
    void SetFailing(bool failing);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
