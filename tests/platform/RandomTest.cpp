/*
 * Checks platform::Rand both ways it gets its values, from a seed and from a script. That source
 * is shared by the whole process, so the fixture clears the script and reseeds with 1 after each
 * test.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ScriptRand({});
        platform::SRand(1);
    }
};

std::vector<int> Draw(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(platform::Rand());
    return values;
}

TEST_F(RandomTest, SeedOneGivesTheClassicSequence) {
    platform::SRand(1);
    EXPECT_EQ(Draw(3), (std::vector<int>{16838, 5758, 10113}));
}

TEST_F(RandomTest, SameSeedRepeatsAndValuesStayIn15Bits) {
    platform::SRand(12345);
    std::vector<int> first = Draw(1000);
    platform::SRand(12345);
    EXPECT_EQ(Draw(1000), first);
    for (int v : first) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::kRandMax);
    }
    platform::SRand(54321);
    EXPECT_NE(Draw(1000), first);
}

TEST_F(RandomTest, ScriptPlaysInOrderThenRepeatsTheLastValue) {
    // A scripted value keeps its low 15 bits: 32768 + 5 comes back as 5, and -1 as 32767.
    platform::ScriptRand({3, 32768 + 5, -1, 7});
    EXPECT_EQ(Draw(6), (std::vector<int>{3, 5, 32767, 7, 7, 7}));
}

TEST_F(RandomTest, EmptyScriptRestoresTheSeededSource) {
    platform::SRand(1);
    platform::ScriptRand({42});
    EXPECT_EQ(platform::Rand(), 42);
    platform::ScriptRand({});
    // This is the first value of seed 1, so the scripted draw did not advance the seeded sequence.
    EXPECT_EQ(platform::Rand(), 16838);
}

} // namespace
