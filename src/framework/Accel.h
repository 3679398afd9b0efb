#pragma once

// Accelerator tables: keys that run commands in the main window. Like the platform's accelerator
// translation, a key of the table is taken before the window with the focus and before any
// other shortcut sees it (so an MDI child's own window shortcuts never take a key of the table),
// wherever the focus is inside the main window: a child frame's view, a toolbar control, a
// floating toolbar. Keys typed into a dialog or another window are left alone. A key runs its
// command like a menu item: the command rule on the main frame's route, so a disabled command does
// nothing. Held keys repeat.
//
//   fw::AccelTable keys = {{Qt::Key_Space, 0, ID_GAME_STARTSTOP},
//                          {Qt::Key_Space, fw::kAccelShift, ID_GAME_LISTEN},
//                          {Qt::Key_Plus, fw::kAccelCtrl | fw::kAccelKeypad, ID_GAME_NEXTSTAGE}};
//   fw::Accelerators accel(actions, keys);
//
// Keys are Qt key codes; kAccelKeypad asks for the key on the numeric key pad only, and an entry
// without it takes the key from either place. UI thread.

#include "framework/CmdTarget.h"

#include <memory>
#include <vector>

class QObject;

namespace fw {

class CommandActions;

enum : unsigned {
    kAccelShift = 0x1,
    kAccelCtrl = 0x2,
    kAccelAlt = 0x4,
    kAccelKeypad = 0x8,
};

struct AccelEntry {
    int key; // Qt::Key
    unsigned modifiers;
    UINT command;
};
using AccelTable = std::vector<AccelEntry>;

class Accelerators {
public:
    // Installs the table on the main frame of `actions`, which must outlive this object.
    Accelerators(CommandActions& actions, AccelTable table);
    ~Accelerators();
    Accelerators(const Accelerators&) = delete;
    Accelerators& operator=(const Accelerators&) = delete;

    // The command of a key press (Qt key, Qt keyboard modifiers), or 0 when the table has none.
    UINT Find(int key, unsigned qtModifiers) const;

private:
    class Filter;
    CommandActions& m_actions;
    AccelTable m_table;
    std::unique_ptr<Filter> m_filter;
};

} // namespace fw
