/*
 * Answers lookups by scanning a layout's items in order and scales dialog units to pixels by the
 * font's base units, keeping no state.
 */
#include "framework/DialogLayout.h"

#include <cstdint>

namespace fw {

const DialogItem* DialogLayout::Find(int id) const {
    for (const DialogItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

std::vector<int> DialogLayout::RadioGroup(int firstId) const {
    std::vector<int> ids;
    std::size_t i = 0;
    while (i < items.size() && items[i].id != firstId)
        ++i;
    if (i == items.size() || items[i].kind != ControlKind::RadioButton)
        return ids;
    ids.push_back(firstId);
    // The scan starts after the first button, so that button's own kGroup mark does not end the
    // group at once.
    for (++i; i < items.size() && !(items[i].style & kGroup); ++i)
        if (items[i].kind == ControlKind::RadioButton)
            ids.push_back(items[i].id);
    return ids;
}

namespace {
// value * num / den rounded half away from zero, in 64 bits so no layout size overflows.
int MulDivRound(int value, int num, int den) {
    const std::int64_t p = static_cast<std::int64_t>(value) * num;
    // Integer division truncates toward zero, so half the divisor is added first and negatives are
    // mirrored: x 7 with cx 6 gives (42 + 2) / 4 = 11.
    const std::int64_t q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
    return static_cast<int>(q);
}
} // namespace

PixelRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units) {
    return {MulDivRound(x, units.cx, 4), MulDivRound(y, units.cy, 8),
            MulDivRound(width, units.cx, 4), MulDivRound(height, units.cy, 8)};
}

} // namespace fw
