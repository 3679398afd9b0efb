/*
 * Checks how ParseNextInt reads one number per call and moves the caller's cursor through the
 * text. A table covers signs, blanks, other characters and 32-bit wrapping; two further tests
 * cover the cursor's place and null input.
 */
#include "lesson/ParseNextInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* text;
    std::vector<std::int32_t> values; // successive calls; every further call gives 0
};

TEST(ParseNextIntTest, ReadsSuccessiveNumbers) {
    // A minus does not end a number but flips its sign: "--5" flips twice and gives 5, "1-2" gives
    // -12. Other characters end it and are consumed, so "abc" takes three calls.
    const Case cases[] = {
        {"12 34", {12, 34}},
        {"  -7,3", {-7, 3}},
        {"12  34", {12, 34}},
        {"1 80 8 95", {1, 80, 8, 95}},
        {"0 100 -1 0", {0, 100, -1, 0}},
        {"", {}},
        {"abc", {0, 0, 0}},
        {"--5", {5}},
        {"1-2", {-12}},
        {"-", {0}},
        {"\t5", {0, 5}}, // only " " is a blank
        {"7x 8", {7, 8}},
        {"2147483647", {2147483647}},
        {"-2147483648", {INT32_MIN}},
        {"2147483648", {INT32_MIN}},   // wraps
        {"4294967297", {1}},           // wraps
        {"99999999999", {1215752191}}, // 99999999999 mod 2^32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const char* cursor = c.text;
        for (std::int32_t expected : c.values)
            EXPECT_EQ(ParseNextInt(&cursor), expected);
        EXPECT_EQ(ParseNextInt(&cursor), 0);
        EXPECT_EQ(ParseNextInt(&cursor), 0);
        EXPECT_EQ(cursor, c.text + std::strlen(c.text)) << "stays on the terminator";
    }
}

TEST(ParseNextIntTest, CursorStandsBehindTheEndingCharacter) {
    const char* text = "12 34";
    const char* cursor = text;
    EXPECT_EQ(ParseNextInt(&cursor), 12);
    // Two digits and the blank that ended them: 2 + 1 = 3.
    EXPECT_EQ(cursor, text + 3);
}

TEST(ParseNextIntTest, NoCursorOrNoTextGivesZero) {
    EXPECT_EQ(ParseNextInt(nullptr), 0);
    const char* none = nullptr;
    EXPECT_EQ(ParseNextInt(&none), 0);
    EXPECT_EQ(none, nullptr);
}

} // namespace
