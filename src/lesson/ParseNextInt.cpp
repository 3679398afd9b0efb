#include "lesson/ParseNextInt.h"

std::int32_t ParseNextInt(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr)
        return 0;
    const char*& text = *cursor;
    while (*text == ' ')
        ++text;
    // Unsigned arithmetic: a hand-edited run of digits wraps instead of overflowing; within the
    // 32-bit range the result is the same.
    std::uint32_t value = 0;
    bool negative = false;
    while (*text != '\0') {
        char c = *text++;
        if (c == '-') {
            negative = !negative;
        } else if (c >= '0' && c <= '9') {
            value = value * 10u + static_cast<std::uint32_t>(c - '0');
        } else {
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}
