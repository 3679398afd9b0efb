/*
 * Checks how seconds are split into hours, minutes and seconds and how practice times are kept
 * over runs of the program. A reset clears the session counters and reads the totals from the
 * settings file; additions raise both, and saving writes the totals and their sum back. The file
 * tests write their input with the fixture and compare the result with its contents or by loading
 * it again.
 */
#include "shell/PracticeTime.h"

#include "SettingsFile.h"

#include <cstdint>
#include <string>

namespace {

using shell_test::SettingsFileTest;

TEST(SplitSecondsTest, TruncatingParts) {
    struct Case {
        std::int32_t total, hours, minutes, seconds;
    };
    // Each part carries the sign of the total. The lowest value still adds up: 596523 * 3600 + 14
    // * 60 + 8 = 2147483648.
    const Case cases[] = {
        {0, 0, 0, 0},
        {59, 0, 0, 59},
        {3599, 0, 59, 59},
        {3723, 1, 2, 3},
        {86400, 24, 0, 0},
        {-3723, -1, -2, -3},
        {INT32_MAX, 596523, 14, 7},
        {INT32_MIN, -596523, -14, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // Values that no case expects, so a part left unwritten shows.
        std::int32_t h = -99, m = -99, s = -99;
        SplitSeconds(c.total, h, m, s);
        EXPECT_EQ(h, c.hours);
        EXPECT_EQ(m, c.minutes);
        EXPECT_EQ(s, c.seconds);
    }
}

class PracticeTimeTest : public SettingsFileTest {};

TEST_F(PracticeTimeTest, LoadAddAndSaveTotals) {
    Put("[ActiveTime]\nNoteModeActiveTotal=1 2 3\nPhraseModeActiveTotal=0 30\n");
    PracticeTimes times;
    times.ResetActiveTimes(m_file);
    EXPECT_EQ(times.NoteModeTotal, 3723);
    EXPECT_EQ(times.PhraseModeTotal, 1800) << "a missing number reads as 0";

    times.AddNoteModeTime(60);
    times.AddPhraseModeTime(5);
    times.AddPhraseModeTime(7);
    EXPECT_EQ(times.NoteModeSession, 60);
    EXPECT_EQ(times.NoteModeTotal, 3783);
    EXPECT_EQ(times.PhraseModeSession, 12);
    EXPECT_EQ(times.PhraseModeTotal, 1812);

    ASSERT_TRUE(times.SaveActiveTimes(m_file));
    // The third key is the sum of both totals: 3783 + 1812 = 5595 s, which is 1 33 15.
    EXPECT_EQ(Contents(), "[ActiveTime]\nNoteModeActiveTotal=1 3 3\nPhraseModeActiveTotal=0 30 "
                          "12\nActiveTotal=1 33 15\n");

    // A new run starts its session counters at 0 and reads the totals back.
    times.ResetActiveTimes(m_file);
    EXPECT_EQ(times.NoteModeSession, 0);
    EXPECT_EQ(times.PhraseModeSession, 0);
    EXPECT_EQ(times.NoteModeTotal, 3783);
    EXPECT_EQ(times.PhraseModeTotal, 1812);
}

TEST_F(PracticeTimeTest, MissingFileGivesZeroAndSaveCreatesIt) {
    PracticeTimes times;
    // Added before the reset, so these 30 seconds must be gone afterwards.
    times.AddNoteModeTime(30);
    times.ResetActiveTimes(m_file);
    EXPECT_EQ(times.NoteModeSession, 0);
    EXPECT_EQ(times.NoteModeTotal, 0);
    EXPECT_EQ(times.PhraseModeTotal, 0);
    ASSERT_TRUE(times.SaveActiveTimes(m_file));
    EXPECT_EQ(Contents(), "[ActiveTime]\nNoteModeActiveTotal=0 0 0\nPhraseModeActiveTotal=0 0 "
                          "0\nActiveTotal=0 0 0\n");
}

TEST_F(PracticeTimeTest, HugeTotalsWrapAndStillRoundTrip) {
    // 999999 hours do not fit a 32-bit count of seconds: the sum wraps instead of overflowing.
    Put("[ActiveTime]\nNoteModeActiveTotal=999999 0 0\nPhraseModeActiveTotal=0 0 2147483647\n");
    PracticeTimes times;
    times.LoadActiveTimes(m_file);
    // Unsigned arithmetic wraps by definition: 3599996400 - 4294967296 = -694970896.
    EXPECT_EQ(times.NoteModeTotal, static_cast<std::int32_t>(999999u * 3600u));
    EXPECT_EQ(times.PhraseModeTotal, INT32_MAX);
    times.AddPhraseModeTime(1);
    EXPECT_EQ(times.PhraseModeTotal, INT32_MIN);

    ASSERT_TRUE(times.SaveActiveTimes(m_file));
    PracticeTimes reloaded;
    reloaded.LoadActiveTimes(m_file);
    EXPECT_EQ(reloaded.NoteModeTotal, times.NoteModeTotal);
    EXPECT_EQ(reloaded.PhraseModeTotal, INT32_MIN);
}

} // namespace
