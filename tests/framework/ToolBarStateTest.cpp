// The saved bar layout in the profile file.

#include "framework/ToolBarState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace fw;

// Writes bar layouts to a profile file and reads them back, and checks the hex text that carries
// the toolkit's state bytes. A layout is stored under a name: one summary section plus a numbered
// section for each bar, counted from 0. Reading needs the same name as writing. The fixture
// removes its file before and after each test, so sections found there come from the running test.
class ToolBarStateTest : public testing::Test {
protected:
    void SetUp() override {
        m_ini = (std::filesystem::temp_directory_path() /
                 ("fw_bars_" + std::to_string(::getpid()) + ".ini"))
                    .string();
        std::filesystem::remove(m_ini);
    }
    void TearDown() override { std::filesystem::remove(m_ini); }
    std::string m_ini;
};

TEST_F(ToolBarStateTest, RoundTripsEveryBarAndDropsSectionsOfBarsNoLongerThere) {
    SavedBarLayout layout;
    // The floating bar carries a negative value to show that signs survive the text form.
    layout.bars = {{59392, true, BarDock::Left, 0, 0, 0},
                   {520, false, BarDock::Floating, 1, -40, 300},
                   {7, true, BarDock::Bottom, 2, 0, 0}};
    // Includes 0x00 and 0xFF, so a zero byte must not end the data early.
    layout.toolkitState = {0x00, 0xFF, 0x12, 0xAB};
    const std::string name = m_ini; // the program names the state after its settings file
    ASSERT_TRUE(WriteBarLayout(m_ini, name, layout));
    std::optional<SavedBarLayout> back = ReadBarLayout(m_ini, name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bars, layout.bars);
    EXPECT_EQ(back->toolkitState, layout.toolkitState);

    // Two bars remain, numbered 0 and 1. The second write has to delete the Bar2 section left by
    // the first, not just overwrite the others.
    layout.bars.pop_back();
    layout.toolkitState.clear();
    ASSERT_TRUE(WriteBarLayout(m_ini, name, layout));
    back = ReadBarLayout(m_ini, name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bars, layout.bars);
    EXPECT_TRUE(back->toolkitState.empty());
    std::ifstream in(m_ini);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("-Bar2]"), std::string::npos);
    EXPECT_NE(text.find("[" + name + "-Bar1]"), std::string::npos);

    // A settings file in a folder whose name holds a "]" keeps its bars all the same.
    const std::string bracketed = "/opt/Mavon [2]/User/user.ini";
    ASSERT_TRUE(WriteBarLayout(m_ini, bracketed, layout));
    back = ReadBarLayout(m_ini, bracketed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bars, layout.bars);
}

TEST_F(ToolBarStateTest, HandEditedValuesReadSafely) {
    // Layout is not hex, so the toolkit state comes back empty. Bar0's unknown dock 9 falls back
    // to Top, Bar1 has no BarID and is skipped, and Bar2 shows that a missing Visible means
    // visible.
    std::ofstream(m_ini) << "[s-Summary]\nBars=3\nLayout=XYZ\n"
                            "[s-Bar0]\nBarID=520\nVisible=0\nDock=9\n"
                            "[s-Bar1]\nVisible=1\n"
                            "[s-Bar2]\nBarID=59392\n";
    std::optional<SavedBarLayout> layout = ReadBarLayout(m_ini, "s");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->toolkitState.empty());
    EXPECT_EQ(layout->bars, (std::vector<BarState>{{520, false, BarDock::Top, 0, 0, 0},
                                                   {59392, true, BarDock::Top, 0, 0, 0}}));
    // Without a section for the name there is no layout at all, which differs from a layout with
    // no bars.
    EXPECT_FALSE(ReadBarLayout(m_ini, "other"));
}

TEST(HexTest, RoundTripAndRefusals) {
    EXPECT_EQ(ToHex({0x01, 0xA0}), "01A0");
    EXPECT_EQ(FromHex("01a0"), (std::vector<std::uint8_t>{0x01, 0xA0}));
    // One digit is half a byte, and G is no hex digit. Both refuse the whole text.
    EXPECT_FALSE(FromHex("1"));
    EXPECT_FALSE(FromHex("0G"));
}

} // namespace
