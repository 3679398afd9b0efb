#pragma once

// The rules of the spin button (an up-down control without an edit): a signed 16-bit range and
// position, arrow steps of one clamped to the range, and a page step for the right click.
// Qt-free; the widget (SpinButton.h) shows it.

#include <cstdint>

namespace fw {

// Scroll codes of the spin's change notification (as WM_VSCROLL carries them).
enum : int { SB_THUMBPOSITION = 4, SB_ENDSCROLL = 8 };

class SpinButtonModel {
public:
    // Each limit is cut to the signed 16-bit range. The lower limit may lie above the upper one:
    // the up arrow then lowers the position. The position is kept within the range.
    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }

    // Sets the position, cut to the signed 16-bit range and then to the range; answers the
    // previous position.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }

    // One arrow step: up moves towards the upper limit. Answers whether the position changed (a
    // step at the limit changes nothing).
    bool Step(bool up);

    void SetPageStep(int step) { m_pageStep = step; }
    int GetPageStep() const { return m_pageStep; }
    // A right click at (x, y) in a control of `width` x `height`: upward when a horizontal
    // control is clicked right of its middle, or a vertical one in its upper half (y at most half
    // the height); then the position moves by the page step, up to the upper limit or down to
    // the lower one. Answers the new position (also set).
    int PageClick(int x, int y, int width, int height, bool horizontal);

private:
    int Clamp(int pos) const;

    std::int16_t m_lower = 0;
    std::int16_t m_upper = 100;
    std::int16_t m_pos = 0;
    int m_pageStep = 0;
};

} // namespace fw
