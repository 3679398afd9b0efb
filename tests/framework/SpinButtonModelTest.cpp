// The spin button's range, arrow steps and right-click page step.

#include "framework/SpinButtonModel.h"

#include <gtest/gtest.h>

namespace {

using fw::SpinButtonModel;

TEST(SpinButtonModelTest, ArrowStepsStayInsideTheRange) {
    SpinButtonModel spin;
    spin.SetRange(10, 400);
    EXPECT_EQ(spin.GetPos(), 10); // the old position 0 was below the range
    spin.SetPos(399);
    EXPECT_TRUE(spin.Step(true));
    EXPECT_FALSE(spin.Step(true));
    EXPECT_EQ(spin.GetPos(), 400);
    spin.SetPos(-5);
    EXPECT_EQ(spin.GetPos(), 10);
    EXPECT_FALSE(spin.Step(false));
}

TEST(SpinButtonModelTest, LimitsAndPositionsAreSigned16Bit) {
    SpinButtonModel spin;
    spin.SetRange(-100000, 100000);
    EXPECT_EQ(spin.Lower(), -32768);
    EXPECT_EQ(spin.Upper(), 32767);
    spin.SetPos(70000);
    EXPECT_EQ(spin.GetPos(), 32767);
    EXPECT_FALSE(spin.Step(true));
}

TEST(SpinButtonModelTest, AnInvertedRangeStepsDownWithTheUpArrow) {
    SpinButtonModel spin;
    spin.SetRange(5, 1);
    spin.SetPos(3);
    spin.Step(true);
    EXPECT_EQ(spin.GetPos(), 2);
}

struct PageCase {
    int pos;
    int x, y;
    bool horizontal;
    int expected;
};

TEST(SpinButtonModelTest, RightClickJumpsByThePageStepUpToTheLimits) {
    // A 16 x 22 control, tempo-factor range 10 to 400, page step 10.
    const PageCase cases[] = {
        {395, 8, 3, false, 400},  // upper half, clamped
        {15, 8, 20, false, 10},   // lower half, clamped
        {100, 8, 11, false, 110}, // y at exactly half the height counts as upper
        {100, 8, 12, false, 90},  {100, 9, 20, true, 110}, // horizontal: right of the middle
        {100, 8, 0, true, 90}, // horizontal: x at the middle is not right of it
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.pos);
        SpinButtonModel spin;
        spin.SetRange(10, 400);
        spin.SetPageStep(10);
        spin.SetPos(c.pos);
        EXPECT_EQ(spin.PageClick(c.x, c.y, 16, 22, c.horizontal), c.expected);
        EXPECT_EQ(spin.GetPos(), c.expected);
    }
}

TEST(SpinButtonModelTest, AHugePageStepDoesNotWrap) {
    SpinButtonModel spin;
    spin.SetRange(-32768, 32767);
    spin.SetPageStep(2000000000);
    spin.SetPos(30000);
    EXPECT_EQ(spin.PageClick(0, 0, 10, 10, false), 32767);
    EXPECT_EQ(spin.PageClick(0, 10, 10, 10, false), -32768);
}

} // namespace
