/*
 * Keeps a position within 16-bit bounds that may be given in either order. Each change of position
 * passes through Clamp, so setting, stepping and paging share one limit rule.
 */
#include "framework/SpinButtonModel.h"

#include <algorithm>

namespace fw {

namespace {
std::int16_t To16(int v) {
    // Saturates instead of wrapping: 40000 becomes 32767, not a negative number.
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}
} // namespace

int SpinButtonModel::Clamp(int pos) const {
    const int lo = std::min<int>(m_lower, m_upper);
    const int hi = std::max<int>(m_lower, m_upper);
    return std::clamp(static_cast<int>(To16(pos)), lo, hi);
}

void SpinButtonModel::SetRange(int lower, int upper) {
    m_lower = To16(lower);
    m_upper = To16(upper);
    m_pos = static_cast<std::int16_t>(Clamp(m_pos));
}

int SpinButtonModel::SetPos(int pos) {
    const int previous = m_pos;
    m_pos = static_cast<std::int16_t>(Clamp(pos));
    return previous;
}

bool SpinButtonModel::Step(bool up) {
    // A reversed range turns the arrows round: with lower 10 and upper 0, up moves 5 to 4.
    const int direction = m_upper >= m_lower ? 1 : -1;
    const int previous = m_pos;
    m_pos = static_cast<std::int16_t>(Clamp(m_pos + (up ? direction : -direction)));
    return m_pos != previous;
}

int SpinButtonModel::PageClick(int x, int y, int width, int height, bool horizontal) {
    // The exact middle counts as up vertically but as down horizontally: y 11 of 22 against x 8 of
    // 16.
    const bool upward = horizontal ? x > width / 2 : y <= height / 2;
    // Computed in int, so a page step beyond the 16-bit range cannot wrap.
    const int target = upward ? std::min(m_pos + m_pageStep, static_cast<int>(m_upper))
                              : std::max(m_pos - m_pageStep, static_cast<int>(m_lower));
    SetPos(target);
    return m_pos;
}

} // namespace fw
