// Posted messages from other threads, window timers, and the string table.

#include "Fixture.h"

#include "framework/QtText.h"
#include "framework/StringTable.h"
#include "platform/Window.h"

#include <atomic>
#include <thread>

namespace fwtest {
namespace {

// Receiver registers its handler under this number and the posting thread sends it, so both ends
// must use the same constant.
constexpr fw::UINT kMidiInput = fw::WM_USER + 1;

// Keeps what reaches it in arrival order, posted values in one list and timer ids in the other, so
// a test can compare a whole sequence and not just a count.
class Receiver : public fw::Wnd {
public:
    Receiver() { OnMessage(kMidiInput, &Receiver::OnMidiInput); }
    fw::LRESULT OnMidiInput(fw::WPARAM wParam, fw::LPARAM) {
        m_values.push_back(static_cast<int>(wParam));
        return 0;
    }
    void OnTimer(fw::UINT id) override {
        m_ticks.push_back(id);
        // Zero means the timer is never stopped from here. With 1 the kill happens inside the
        // timer's own first call.
        if (m_stopAt && m_ticks.size() == m_stopAt) {
            KillTimer(id);
        }
    }
    std::vector<int> m_values;
    std::vector<fw::UINT> m_ticks;
    std::size_t m_stopAt = 0;
};

TEST(PostedMessageTest, MessagesFromAnotherThreadArriveInOrderAndADeadWindowGetsNone) {
    fw::NullBackend backend;
    auto live = std::make_unique<Receiver>();
    auto dead = std::make_unique<Receiver>();
    ASSERT_TRUE(live->CreateWindowOf(fw::WindowKind::Other, nullptr));
    ASSERT_TRUE(dead->CreateWindowOf(fw::WindowKind::Other, nullptr));
    // The thread works with plain handle values taken beforehand and never touches the Receiver
    // objects, which belong to this thread.
    const platform::HWND liveHandle = live->GetSafeHwnd();
    const platform::HWND deadHandle = dead->GetSafeHwnd();

    // Raised after fifty posts to each window, so the destruction below finds messages already
    // queued while up to fifty more are still being posted.
    std::atomic<bool> halfway{false};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            platform::PostMessage(liveHandle, kMidiInput, static_cast<platform::WPARAM>(i), 0);
            platform::PostMessage(deadHandle, kMidiInput, static_cast<platform::WPARAM>(i), 0);
            if (i == 49) {
                halfway = true;
            }
        }
    });
    while (!halfway) {
        std::this_thread::yield();
    }
    dead->DestroyWindow(); // messages queued for it so far are dropped too
    // Joining first means all 100 messages for the live window are queued when the one dispatch
    // runs. The thread also uses locals by reference, so it has to end before they do.
    poster.join();
    platform::DispatchPostedMessages();

    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(live->m_values, expected);
    EXPECT_TRUE(dead->m_values.empty());
    // A post to a destroyed window's handle reports failure.
    EXPECT_FALSE(platform::PostMessage(deadHandle, kMidiInput, 0, 0));
}

TEST(TimerTest, TimersFireByTheirPeriodsUntilKilledAndStopWithTheirWindow) {
    fw::NullBackend backend;
    Receiver window;
    ASSERT_TRUE(window.CreateWindowOf(fw::WindowKind::Other, nullptr));
    EXPECT_EQ(window.SetTimer(1, 40), 1u);
    EXPECT_EQ(window.SetTimer(2, 100), 2u);
    EXPECT_EQ(window.SetTimer(0, 100), 0u); // id 0 is no timer
    window.m_stopAt = 0;
    // Timer 1 is due at 40, 80, 120, 160 and 200 ms and timer 2 at 100 and 200 ms: five calls and
    // two make 7.
    EXPECT_EQ(backend.Advance(200), 7);
    // At 200 ms both are due: the one set first fires first.
    EXPECT_EQ(window.m_ticks, (std::vector<fw::UINT>{1, 1, 2, 1, 1, 1, 2}));
    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    window.m_ticks.clear();
    // Time goes from 200 to 300 ms, where only timer 2 still has a call due.
    backend.Advance(100);
    EXPECT_EQ(window.m_ticks, (std::vector<fw::UINT>{2}));
    // Taken before the window goes, so that the backend can still be asked about its timer
    // afterwards.
    const platform::HWND handle = window.GetSafeHwnd();
    window.DestroyWindow();
    EXPECT_FALSE(backend.HasTimer(handle, 2));
    EXPECT_EQ(window.SetTimer(3, 10), 0u);
}

TEST(TimerTest, AHandlerMayKillItsOwnTimer) {
    fw::NullBackend backend;
    Receiver window;
    ASSERT_TRUE(window.CreateWindowOf(fw::WindowKind::Other, nullptr));
    window.m_stopAt = 1; // the beat box's one-shot use of a window timer
    window.SetTimer(5, 80);
    // Left running, an 80 ms timer would fire twelve times in this second; killing it in the first
    // call leaves one.
    backend.Advance(1000);
    EXPECT_EQ(window.m_ticks, (std::vector<fw::UINT>{5}));
}

TEST(StringTableTest, PromptsTooltipsAndSubstitution) {
    // A newline splits an entry into prompt and tooltip. An entry without one is all prompt and
    // has an empty tooltip, and an id that is not in the table loads as empty text.
    fw::SetStrings({{57601, "Open an existing document\nOpen"},
                    {750, "M Try Note Mode for this Stage"},
                    {61000, "Please enter an integer between %1 and %2."}});
    EXPECT_EQ(fw::GetPrompt(57601), "Open an existing document");
    EXPECT_EQ(fw::GetTooltip(57601), "Open");
    EXPECT_EQ(fw::GetPrompt(750), "M Try Note Mode for this Stage");
    EXPECT_EQ(fw::GetTooltip(750), "");
    EXPECT_EQ(fw::LoadString(1), "");
    // With "0" and "16" as arguments, "%2%1" gives "16" then "0", hence "160". A marker may
    // repeat, and a percent sign not followed by 1 or 2 stays as it is, even at the end.
    struct Case {
        const char* format;
        const char* expected;
    } const cases[] = {
        {"Please enter an integer between %1 and %2.", "Please enter an integer between 0 and 16."},
        {"%2%1", "160"},
        {"100% sure, %3 %", "100% sure, %3 %"},
        {"%1%1", "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(fw::FormatString2(c.format, "0", "16"), c.expected);
    }
    EXPECT_EQ(fw::FormatString1("%1 and %2", "x"), "x and %2");
}

TEST(QtTextTest, Windows1252BytesBecomeTheirCharactersAndEveryByteComesBack) {
    // The literal is split before "Caf" because C, a and f are hex digits and would be read as
    // part of the \x93 escape. Byte 81 has no printable character and comes out as U+0081.
    EXPECT_EQ(fw::FromWindows1252("\x80 \x93"
                                  "Caf\xE9\x94 \x81"),
              QString::fromUtf8("\u20AC \u201C"
                                "Caf\u00E9\u201D \u0081"));
    std::string all;
    for (int byte = 1; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(fw::ToWindows1252(fw::FromWindows1252(all)), all);
    // A character with a Windows-1252 byte becomes that single byte; one without, like the
    // snowman, becomes a question mark.
    EXPECT_EQ(fw::ToWindows1252(QString::fromUtf8("\u00FC \u2603")), "\xFC ?");
}

} // namespace
} // namespace fwtest
