#include "platform/Window.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

MessageTarget::~MessageTarget() = default;
MessagePoster::~MessagePoster() = default;

namespace {

struct PostedMessage {
    std::uint64_t sequence;
    std::uintptr_t window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// As on the original platform, a queue that nobody drains stops taking messages instead of
// growing without bound.
constexpr std::size_t kMaxQueuedMessages = 10000;
constexpr std::size_t kInitialQueueCapacity = 256;

// One short mutex guards the window table and the queue: posting threads hold it only for a
// table lookup and a ring-buffer store, and no handler ever runs under it.
struct WindowState {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, MessageTarget*> windows;
    std::uintptr_t nextWindow = 1;

    std::vector<PostedMessage> ring;
    std::size_t head = 0;
    std::size_t count = 0;
    std::uint64_t nextSequence = 0;

    PostWakeup wakeup = nullptr;
    void* wakeupContext = nullptr;

    // Grows the ring, keeping the order; only until the working size is reached.
    bool Grow() {
        std::size_t capacity =
            ring.empty() ? kInitialQueueCapacity : std::min(ring.size() * 2, kMaxQueuedMessages);
        std::vector<PostedMessage> grown;
        try {
            grown.resize(capacity);
        } catch (...) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i)
            grown[i] = ring[(head + i) % ring.size()];
        ring.swap(grown);
        head = 0;
        return true;
    }
};

WindowState& State() {
    static WindowState* state = new WindowState; // never destroyed: posts may come during exit
    return *state;
}

std::uintptr_t Id(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

MessageTarget* FindLocked(WindowState& s, std::uintptr_t id) {
    auto it = s.windows.find(id);
    return it == s.windows.end() ? nullptr : it->second;
}

} // namespace

HWND CreateWindowHandle(MessageTarget* target) {
    if (!target)
        return nullptr;
    WindowState& s = State();
    std::lock_guard lock(s.mutex);
    std::uintptr_t id = s.nextWindow++;
    s.windows.emplace(id, target);
    return reinterpret_cast<HWND>(id);
}

void DestroyWindowHandle(HWND window) {
    WindowState& s = State();
    std::lock_guard lock(s.mutex);
    // Queued messages stay in the ring and are dropped at delivery: the id is never reused.
    s.windows.erase(Id(window));
}

bool IsWindow(HWND window) {
    WindowState& s = State();
    std::lock_guard lock(s.mutex);
    return FindLocked(s, Id(window)) != nullptr;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& s = State();
    std::lock_guard lock(s.mutex);
    if (!FindLocked(s, Id(window)))
        return false;
    if (s.count >= kMaxQueuedMessages || (s.count == s.ring.size() && !s.Grow()))
        return false;
    s.ring[(s.head + s.count) % s.ring.size()] =
        PostedMessage{s.nextSequence++, Id(window), message, wParam, lParam};
    ++s.count;
    // Called under the lock so that once SetPostWakeup has replaced it, the old function is
    // never entered again and its context may go.
    if (s.wakeup)
        s.wakeup(s.wakeupContext);
    return true;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageTarget* target;
    {
        WindowState& s = State();
        std::lock_guard lock(s.mutex);
        target = FindLocked(s, Id(window));
    }
    return target ? target->HandleMessage(message, wParam, lParam) : 0;
}

std::size_t DispatchPostedMessages() {
    WindowState& s = State();
    std::uint64_t end;
    {
        std::lock_guard lock(s.mutex);
        end = s.nextSequence;
    }
    // One message at a time, so a handler may post, destroy windows or run a nested dispatch
    // (a modal loop); the sequence bound keeps out what was posted after this call began.
    std::size_t delivered = 0;
    for (;;) {
        PostedMessage m;
        MessageTarget* target;
        {
            std::lock_guard lock(s.mutex);
            if (s.count == 0 || s.ring[s.head].sequence >= end)
                break;
            m = s.ring[s.head];
            s.head = (s.head + 1) % s.ring.size();
            --s.count;
            target = FindLocked(s, m.window);
        }
        if (!target)
            continue;
        target->HandleMessage(m.message, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

void SetPostWakeup(PostWakeup wakeup, void* context) {
    WindowState& s = State();
    std::lock_guard lock(s.mutex);
    s.wakeup = wakeup;
    s.wakeupContext = wakeup ? context : nullptr;
}

bool WindowMessagePoster::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessage(window, message, wParam, lParam);
}

} // namespace platform
