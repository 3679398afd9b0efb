// Key-binding commands, the MIDI lamp state and window placement.

#include "shell/KeyBindingCommands.h"
#include "shell/MidiStatus.h"
#include "shell/WindowPlacement.h"
#include "training/CommandIds.h"

#include <gtest/gtest.h>

#include <climits>

#include <vector>

namespace {

TEST(KeyBindingCommands, EachBindingRunsItsCommandAndTheSparesNone) {
    const KeyBindingCommands table = InitKeyBindingCommands();
    const std::uint32_t expected[] = {ID_GAME_STARTSTOP, ID_GAME_LISTEN,    ID_GAME_REWIND,
                                      ID_MODE_NOTE,      ID_MODE_PHRASE,    ID_GAME_EXAMPLE,
                                      ID_GAME_NEXTSTAGE, ID_GAME_PREVSTAGE, ID_GAME_NEWSECTION};
    // The index is the binding number, so the order of expected is part of what is checked.
    for (int i = 0; i < 9; ++i) {
        std::uint32_t command = 0;
        EXPECT_TRUE(GetKeyBindingCommand(table, i, command)) << i;
        EXPECT_EQ(command, expected[i]) << i;
    }
    // Starting from 77 shows that a failed lookup returns false and also leaves the caller's
    // command alone. The indexes cover the two right after the last command, a negative one and
    // larger ones.
    for (int i : {9, 10, -1, 11, 1000}) {
        std::uint32_t command = 77;
        EXPECT_FALSE(GetKeyBindingCommand(table, i, command)) << i;
        EXPECT_EQ(command, 77u) << i;
    }
}

// Sets only counts and statuses. Names and the selected flags stay zero, so the expected states
// below can't depend on them.
MidiDeviceTable Table(std::vector<std::int32_t> inputs, std::vector<std::int32_t> outputs) {
    MidiDeviceTable t{};
    t.inputCount = static_cast<std::uint16_t>(inputs.size());
    t.outputCount = static_cast<std::uint16_t>(outputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        t.inputs[i].status = inputs[i];
    for (std::size_t i = 0; i < outputs.size(); ++i)
        t.outputs[i].status = outputs[i];
    return t;
}

TEST(MidiStatus, StateFromTheDeviceStatuses) {
    constexpr std::int32_t O = MIDIDEV_OPENED, C = MIDIDEV_CLOSED, F = MIDIDEV_FAILED;
    struct Case {
        const char* name;
        MidiDeviceTable table;
        int mode;
        int expected;
    };
    // Mode 2 gives 2 when everything is open, 3 when nothing is and 4 for a mixture or when there
    // are no inputs. Mode 1 gives 1 once all devices are closed and 4 while one is still open. A
    // table without devices gives 0 in either mode tried, ahead of the rule that mode 4 is
    // returned as it is.
    const Case cases[] = {
        {"all open", Table({O}, {O, O}), 2, 2},
        {"no inputs, outputs open", Table({}, {O}), 2, 4},
        {"one output failed", Table({O}, {O, F}), 2, 4},
        {"none open", Table({F}, {C}), 2, 3},
        {"handed over", Table({C}, {C}), 1, 1},
        {"one still open after hand-over", Table({C}, {C, O}), 1, 4},
        {"nothing chosen", Table({}, {}), 2, 0},
        {"nothing chosen, other mode", Table({}, {}), 4, 0},
        {"other mode is the state", Table({O}, {O}), 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidiStatusState(c.table, c.mode), c.expected) << c.name;
}

TEST(WindowPlacement, DefaultNearlyFillsTheScreen) {
    const ScreenMetrics screen{1024, 768, 16, 16, 4, 4};
    const WindowPlacement p = ParseWindowPlacement("", screen);
    // A margin of 8 pixels on each side: 1024 - 8 = 1016 and 768 - 8 = 760.
    EXPECT_EQ(p.normal, (gdi::Rect{8, 8, 1016, 760}));
    EXPECT_EQ(p.showCmd, kShowNormal);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.maxPosition, (gdi::Point{-4, -4}));
    // All eleven numbers are present, but the text starts with 11 where a saved one starts with
    // 12, so it is dropped as a whole and the default is used.
    EXPECT_EQ(ParseWindowPlacement("11 2 3 -1 -1 0 0 10 10 500 400", screen), p);
}

TEST(WindowPlacement, SavedTextReadsBackAndOddShowCommandsBecomeNormal) {
    const ScreenMetrics screen;
    WindowPlacement p;
    p.flags = kPlacementRestoreToMaximized;
    p.showCmd = kShowMaximized;
    p.minPosition = {-32000, -32000};
    p.maxPosition = {-4, -4};
    p.normal = {100, 50, 900, 650};
    const std::string text = FormatWindowPlacement(p);
    // The order is the leading 12, flags, show command, minimised position, maximised position,
    // then the normal rectangle. Changing it would make texts already saved unreadable.
    EXPECT_EQ(text, "12 2 3 -32000 -32000 -4 -4 100 50 900 650");
    EXPECT_EQ(ParseWindowPlacement(text, screen), p);

    p.showCmd = 2; // minimised
    // Show command 2 is written as 1, so a window closed while minimised doesn't reopen that way.
    // The flags keep their 2.
    EXPECT_EQ(FormatWindowPlacement(p).substr(0, 6), "12 2 1");
    // A show command of 7 is read as normal. The text also stops early, and the numbers it lacks
    // become 0 instead of bringing in the default rectangle, as the next check shows.
    EXPECT_EQ(ParseWindowPlacement("12 0 7 1 2", screen).showCmd, kShowNormal);
    EXPECT_EQ(ParseWindowPlacement("12 0 7 1 2", screen).normal, (gdi::Rect{}));
}

TEST(WindowPlacement, MessageWindowPositionAndScreens) {
    EXPECT_EQ(ParseMessageWindowPos(kDefaultMessageWindowPos), (gdi::Rect{214, 193, 560, 295}));
    // Missing numbers read as 0 here too, which gives an empty rectangle that RectMeetsAScreen
    // rejects below.
    EXPECT_EQ(ParseMessageWindowPos("5 6"), (gdi::Rect{5, 6, 0, 0}));
    EXPECT_EQ(FormatMessageWindowPos({-10, 20, 336, 122}), "-10 20 336 122");

    const std::vector<gdi::Rect> screens = {{0, 0, 1280, 1000}, {1280, 0, 2560, 1024}};
    EXPECT_TRUE(RectMeetsAScreen({214, 193, 560, 295}, screens));
    // Overlap is enough: columns 2500 to 2560 and rows 900 to 1024 lie on the second screen.
    EXPECT_TRUE(RectMeetsAScreen({2500, 900, 2800, 1100}, screens)); // partly on the second
    EXPECT_FALSE(RectMeetsAScreen({3000, 100, 3300, 200}, screens)); // a screen unplugged
    EXPECT_FALSE(RectMeetsAScreen({-400, 100, -10, 200}, screens));
    EXPECT_FALSE(RectMeetsAScreen({5, 6, 0, 0}, screens)); // empty
    EXPECT_FALSE(RectMeetsAScreen({0, 0, 100, 100}, {}));
}

// Screens of different sizes: a wide one, a smaller one to its right whose bottom ends higher,
// and one stacked above the first (negative coordinates).
TEST(WindowPlacement, ASavedRectangleIsClampedToTheScreensAttachedNow) {
    const std::vector<gdi::Rect> screens = {
        {0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {0, -900, 1600, 0}};
    struct Case {
        const char* name;
        gdi::Rect saved;
        gdi::Rect opens;
    };
    // A rectangle the screens cover completely stays, even across two. Otherwise it moves onto one
    // screen and shrinks only if it is too large. In the corner case, 600 by 460 pixels overlap
    // the second screen by 380 by 424 and the first by 220 by 460; it goes to the second, with
    // left raised to 1920 and top to 1024 - 460 = 564. In the last case, INT_MAX - INT_MIN doesn't
    // fit in a 32-bit int, so sizes need wider arithmetic.
    const Case cases[] = {
        {"on one screen", {100, 80, 900, 680}, {100, 80, 900, 680}},
        {"across two screens", {1500, 100, 2300, 700}, {1500, 100, 2300, 700}},
        {"on the screen above", {200, -800, 1000, -200}, {200, -800, 1000, -200}},
        {"into the corner no screen covers", {1700, 600, 2300, 1060}, {1920, 564, 2520, 1024}},
        {"partly off the left edge", {-300, 100, 500, 700}, {0, 100, 800, 700}},
        {"on a screen unplugged", {4000, 300, 4800, 900}, {2400, 300, 3200, 900}},
        {"far below every screen", {300, 5000, 1100, 5600}, {300, 480, 1100, 1080}},
        {"larger than any screen", {-50, -50, 2500, 1500}, {0, 0, 1920, 1080}},
        {"one pixel on the screen", {-345, 200, 1, 302}, {0, 200, 346, 302}},
        {"empty", {50, 50, 50, 400}, {50, 50, 50, 400}},
        // Hand-edited numbers at the ends of the 32-bit range.
        {"near the lowest numbers", {INT_MIN + 100, INT_MIN + 100, INT_MIN + 900, INT_MIN + 700},
         {0, -900, 800, -300}},
        {"near the highest numbers", {INT_MAX - 900, INT_MAX - 700, INT_MAX - 100, INT_MAX - 100},
         {2400, 424, 3200, 1024}},
        {"across the whole range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToScreens(c.saved, screens), c.opens) << c.name;
    // With no screens known there is nothing to clamp to, so the rectangle comes back unchanged.
    EXPECT_EQ(ClampToScreens({4000, 300, 4800, 900}, {}), (gdi::Rect{4000, 300, 4800, 900}));

    // Without placing (Wayland): the position stays, the size is that of the largest screen.
    EXPECT_EQ(ClampToScreens({4000, 300, 4800, 900}, screens, false),
              (gdi::Rect{4000, 300, 4800, 900}));
    EXPECT_EQ(ClampToScreens({0, 0, 2500, 1500}, screens, false), (gdi::Rect{0, 0, 1920, 1080}));
}

} // namespace
