#pragma once

// Dialog layouts as data: the controls of a dialog with their ids, texts and rectangles in
// dialog units, listed in tab order. One layout serves every backend: the Qt host builds
// widgets from it, the test runner builds a fake control map from it, so radio groups and
// control kinds mean the same everywhere.
//
// Dialog units: x and width in quarters of the dialog font's average character width, y and
// height in eighths of its character height (the base units). Qt-free.

#include <string>
#include <vector>

namespace fw {

// Control ids of the standard buttons.
enum : int { IDOK = 1, IDCANCEL = 2, IDC_STATIC = -1 };

enum class ControlKind {
    Label,         // static text
    GroupBox,      // frame with a title; not a control of the data exchange
    Edit,          // single-line edit unless kMultiLine
    Button,        // push button
    DefaultButton, // push button taking Enter
    CheckBox,      // two-state check box (the exchange also accepts 2, shown as unchecked)
    RadioButton,   // one of a group; the group runs from a control with kGroup to the next one
    DropList,      // drop-down list without an edit
    ListBox,       // single selection unless kMultiSelect
    Picture,       // an icon or bitmap; shows nothing of its own here
};

// Style flags, combined with |.
enum : unsigned {
    kGroup = 0x1,        // starts a group (radio groups, tab groups)
    kCentre = 0x2,       // centred text (labels)
    kSunken = 0x4,       // sunken border (labels)
    kReadOnly = 0x8,     // edits
    kMultiLine = 0x10,   // edits: several lines with a vertical scroll bar
    kMultiSelect = 0x20, // list boxes: a click toggles an item
    kDisabled = 0x40,
};

struct DialogItem {
    ControlKind kind = ControlKind::Label;
    int id = IDC_STATIC;
    std::string text;                        // "&" marks the mnemonic
    int x = 0, y = 0, width = 0, height = 0; // dialog units
    unsigned style = 0;
};

struct DialogLayout {
    std::string caption;
    int width = 0, height = 0; // dialog units
    std::vector<DialogItem> items;

    // The item with that id (the first one for IDC_STATIC), or null.
    const DialogItem* Find(int id) const;
    // The ids of the radio buttons of the group that starts at `firstId`, in tab order: from that
    // button up to, not including, the next item marked kGroup. Other kinds inside the group are
    // skipped. Empty when `firstId` is no radio button.
    std::vector<int> RadioGroup(int firstId) const;
};

// The dialog font's base units in pixels: the average width of the letters A-Z and a-z (rounded)
// and the font's cell height.
struct DialogBaseUnits {
    int cx = 6;
    int cy = 13;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Dialog units to pixels, rounded to the nearest pixel.
PixelRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units);

} // namespace fw
