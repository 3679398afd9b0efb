/*
 * Checks window handles and the message queue behind them. A handle leads to a MessageTarget:
 * SendMessage calls it directly, while PostMessage queues the message until DispatchPostedMessages
 * runs. RecordingTarget logs what arrives and can run a hook, which lets tests post, destroy or
 * dispatch from inside a handler. The queue and the wakeup are shared by all tests, so the fixture
 * resets both after each one.
 */
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using namespace platform;

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Lets whole vectors of messages be compared in one expectation.
    bool operator==(const Received&) const = default;
};

class RecordingTarget : public MessageTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the hook runs, so messages delivered by a dispatch inside the hook land
        // after this one and the log shows the true order.
        received.push_back({message, wParam, lParam});
        if (onMessage)
            onMessage(message);
        // The result depends on the message, so a test can tell that SendMessage returned the
        // handler's own value.
        return static_cast<LRESULT>(message) + 1;
    }
    std::vector<Received> received;
    std::function<void(UINT)> onMessage;
};

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The wakeup goes first because its context may be a local of the test that just ended.
        SetPostWakeup(nullptr, nullptr);
        // Handlers may post again while this drains, so it repeats until a dispatch delivers
        // nothing.
        while (DispatchPostedMessages() > 0) {
        }
    }
};

TEST_F(WindowTest, PostedMessagesArriveInOrderOnlyWhenDispatched) {
    RecordingTarget a, b;
    HWND wa = CreateWindowHandle(&a);
    HWND wb = CreateWindowHandle(&b);
    ASSERT_NE(wa, nullptr);
    ASSERT_NE(wa, wb);
    EXPECT_TRUE(PostMessage(wa, WM_USER, 1, 10));
    EXPECT_TRUE(PostMessage(wb, WM_USER + 1, 2, 20));
    EXPECT_TRUE(PostMessage(wa, WM_USER + 2, 3, -30));
    EXPECT_TRUE(a.received.empty());

    EXPECT_EQ(DispatchPostedMessages(), 3u);
    EXPECT_EQ(a.received, (std::vector<Received>{{WM_USER, 1, 10}, {WM_USER + 2, 3, -30}}));
    EXPECT_EQ(b.received, (std::vector<Received>{{WM_USER + 1, 2, 20}}));
    EXPECT_EQ(DispatchPostedMessages(), 0u);
    DestroyWindowHandle(wa);
    DestroyWindowHandle(wb);
}

TEST_F(WindowTest, DeadWindowsGetNothingAndHandlesAreNeverReused) {
    RecordingTarget a, b;
    HWND wa = CreateWindowHandle(&a);
    HWND wb = CreateWindowHandle(&b);
    EXPECT_TRUE(PostMessage(wa, WM_USER, 0, 1));
    EXPECT_TRUE(PostMessage(wb, WM_USER, 0, 2));
    DestroyWindowHandle(wa); // its queued message is dropped

    EXPECT_FALSE(IsWindow(wa));
    EXPECT_FALSE(PostMessage(wa, WM_USER, 0, 3));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 4));
    // A live window would have returned WM_USER + 1.
    EXPECT_EQ(SendMessage(wa, WM_USER, 0, 5), 0);
    // The message dropped with its window is not counted.
    EXPECT_EQ(DispatchPostedMessages(), 1u);
    EXPECT_TRUE(a.received.empty());
    EXPECT_EQ(b.received, (std::vector<Received>{{WM_USER, 0, 2}}));

    std::set<HWND> seen{wa, wb};
    // insert reports false for a handle seen before, so this fails if any destroyed handle is
    // given out again.
    for (int i = 0; i < 100; ++i) {
        HWND w = CreateWindowHandle(&a);
        EXPECT_TRUE(seen.insert(w).second);
        DestroyWindowHandle(w);
    }
    EXPECT_FALSE(IsWindow(wa));
    EXPECT_EQ(CreateWindowHandle(nullptr), nullptr);
    DestroyWindowHandle(wb);
}

TEST_F(WindowTest, SendMessageCallsTheHandlerAtOnce) {
    RecordingTarget a;
    HWND w = CreateWindowHandle(&a);
    EXPECT_EQ(SendMessage(w, WM_USER + 7, 1, 2), static_cast<LRESULT>(WM_USER + 8));
    EXPECT_EQ(a.received, (std::vector<Received>{{WM_USER + 7, 1, 2}}));
    DestroyWindowHandle(w);
}

TEST_F(WindowTest, HandlersMayPostDestroyAndDispatchAgain) {
    RecordingTarget a, b;
    HWND wa = CreateWindowHandle(&a);
    HWND wb = CreateWindowHandle(&b);
    a.onMessage = [&](UINT message) {
        if (message == WM_USER) {
            PostMessage(wa, WM_USER + 9, 0, 0); // waits for the next dispatch
            DestroyWindowHandle(wb);            // drops b's queued message
        }
    };
    PostMessage(wa, WM_USER, 0, 0);
    PostMessage(wb, WM_USER, 0, 0);
    PostMessage(wa, WM_USER + 1, 0, 0);
    // Window a gets WM_USER and WM_USER + 1. The message to b is gone, and WM_USER + 9 was posted
    // too late for this dispatch.
    EXPECT_EQ(DispatchPostedMessages(), 2u);
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(DispatchPostedMessages(), 1u);
    EXPECT_EQ(a.received.back().message, WM_USER + 9);

    // A modal loop inside a handler delivers the rest; the outer loop then finds nothing.
    a.onMessage = [&](UINT message) {
        if (message == WM_USER) {
            EXPECT_EQ(DispatchPostedMessages(), 2u);
        }
    };
    a.received.clear();
    PostMessage(wa, WM_USER, 0, 0);
    PostMessage(wa, WM_USER + 1, 0, 0);
    PostMessage(wa, WM_USER + 2, 0, 0);
    // The outer call counts only what it delivered itself, not the two that went through the
    // nested one.
    EXPECT_EQ(DispatchPostedMessages(), 1u);
    std::vector<UINT> order;
    for (const Received& r : a.received)
        order.push_back(r.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
    DestroyWindowHandle(wa);
}

TEST_F(WindowTest, FullQueueRefusesUntilDrained) {
    RecordingTarget a;
    HWND w = CreateWindowHandle(&a);
    int accepted = 0;
    // The bound of 20000 ends the loop if the queue should accept without limit.
    while (accepted < 20000 && PostMessage(w, WM_USER, 0, accepted))
        ++accepted;
    // Values 0 to 9999 fit, and the next post is refused.
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(DispatchPostedMessages(), 10000u);
    EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0));
    DestroyWindowHandle(w);
}

TEST_F(WindowTest, WakeupRunsForEachAcceptedPost) {
    std::atomic<int> wakeups{0};
    // The lambda captures nothing, so it converts to a plain function pointer and reaches the
    // counter through the context.
    SetPostWakeup([](void* context) { ++*static_cast<std::atomic<int>*>(context); }, &wakeups);
    RecordingTarget a;
    HWND w = CreateWindowHandle(&a);
    PostMessage(w, WM_USER, 0, 0);
    // A refused post must not wake anyone; the two posts to w, one of them from another thread,
    // make the count 2.
    PostMessage(nullptr, WM_USER, 0, 0);
    std::thread([&] { PostMessage(w, WM_USER, 0, 0); }).join();
    EXPECT_EQ(wakeups.load(), 2);
    SetPostWakeup(nullptr, nullptr);
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_EQ(wakeups.load(), 2);
    DestroyWindowHandle(w);
}

// Several threads post while the UI thread dispatches and finally destroys the window: every
// accepted message arrives once, each thread's in its own order, and none after the destroy.
TEST_F(WindowTest, PostingFromManyThreadsKeepsEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    RecordingTarget a;
    HWND w = CreateWindowHandle(&a);
    std::atomic<int> accepted{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            // The threads offer 20000 messages, more than the queue holds at once, so posts can be
            // refused. Those are not retried, and only accepted ones are counted.
            for (int i = 0; i < kPerThread; ++i)
                if (PostMessage(w, WM_USER, static_cast<WPARAM>(t), i))
                    ++accepted;
            --running;
        });
    }
    while (running.load() > 0)
        DispatchPostedMessages();
    for (std::thread& p : posters)
        p.join();
    // Collects what was posted after the loop's last dispatch; with the threads joined, nothing
    // more can arrive.
    DispatchPostedMessages();

    EXPECT_EQ(static_cast<int>(a.received.size()), accepted.load());
    // Starting at -1 lets value 0 pass the strict comparison, which then catches duplicates and
    // reordering but allows gaps left by refused posts.
    std::vector<LPARAM> last(kThreads, -1);
    for (const Received& r : a.received) {
        ASSERT_LT(r.wParam, static_cast<WPARAM>(kThreads));
        ASSERT_GT(r.lParam, last[r.wParam]);
        last[r.wParam] = r.lParam;
    }

    std::thread late([&] {
        // Runs until a post is refused, which the destroy below brings about at the latest, so the
        // join returns.
        while (PostMessage(w, WM_USER, 0, 0)) {
        }
    });
    DestroyWindowHandle(w);
    late.join();
    std::size_t before = a.received.size();
    DispatchPostedMessages();
    // Whatever this thread queued before the destroy was dropped with the window.
    EXPECT_EQ(a.received.size(), before);
}

} // namespace
