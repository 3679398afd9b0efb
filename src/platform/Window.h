#pragma once

// Window handles and posted messages. A window is any object that handles messages; it is
// registered on the user-interface thread and gets a handle that is never reused while the
// process runs, so a stale handle is simply not a window any more.
//
// PostMessage may be called from any thread. Posted messages are delivered on the
// user-interface thread, in order, by DispatchPostedMessages; a message whose window was
// destroyed before delivery is dropped. The framework installs a wake-up function so delivery
// also happens inside modal loops; tests call DispatchPostedMessages by hand.

#include "platform/Export.h"
#include "platform/Types.h"

#include <cstddef>

namespace platform {

struct WindowTag;
using HWND = WindowTag*;

constexpr UINT WM_USER = 0x0400;

class PLATFORM_API MessageTarget {
public:
    virtual ~MessageTarget();
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// UI thread. `target` is not owned and must outlive the handle (destroy the handle first).
PLATFORM_API HWND CreateWindowHandle(MessageTarget* target);
// UI thread. Queued messages for the window are dropped.
PLATFORM_API void DestroyWindowHandle(HWND window);
PLATFORM_API bool IsWindow(HWND window);

// Any thread. Returns false (and queues nothing) when `window` is not a live window, or when
// 10000 messages already wait undelivered. Never blocks on the user interface (the lock it takes
// is held only for short bookkeeping, never while a handler runs); allocation-free once the queue
// has grown to its working size, so the timer and MIDI-in callbacks may call it.
PLATFORM_API bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// UI thread: calls the window's handler directly. Returns 0 for a dead window.
PLATFORM_API LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// UI thread: delivers every message queued so far (not those posted during delivery).
// A handler may itself call it (a modal loop); each message is delivered once, in order.
// Returns the number delivered by this call.
PLATFORM_API std::size_t DispatchPostedMessages();

// Called (from the posting thread) after each successful post, so the UI's event loop can
// schedule DispatchPostedMessages. Null clears it. Must be cheap, never block and never call the
// functions of this header (it runs under the queue's lock). Once SetPostWakeup returns, the
// previous function is not entered again.
using PostWakeup = void (*)(void* context);
PLATFORM_API void SetPostWakeup(PostWakeup wakeup, void* context);

// A replaceable poster, for code built with its services (the sequencer).
class PLATFORM_API MessagePoster {
public:
    virtual ~MessagePoster();
    virtual bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Forwards to PostMessage.
class PLATFORM_API WindowMessagePoster final : public MessagePoster {
public:
    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace platform
