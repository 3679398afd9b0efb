#pragma once

// Accelerator tables: keys that run commands, as window-level shortcuts of the main frame. They
// work wherever the focus is inside the main window (a child frame's view, a toolbar control),
// and not while a dialog or another window has the focus. A key runs its command like a menu
// item: the command rule on the main frame's route, so a disabled command does nothing.
//
//   fw::AccelTable keys = {{Qt::Key_Space, 0, ID_GAME_STARTSTOP},
//                          {Qt::Key_Space, fw::kAccelShift, ID_GAME_LISTEN},
//                          {Qt::Key_Plus, fw::kAccelCtrl | fw::kAccelKeypad, ID_GAME_NEXTSTAGE}};
//   fw::Accelerators accel(actions, keys);
//
// Keys are Qt key codes; kAccelKeypad asks for the key on the numeric key pad only. UI thread.

#include "framework/CmdTarget.h"

#include <QPointer>
#include <QShortcut>

#include <vector>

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
    Accelerators(CommandActions& actions, const AccelTable& table);
    ~Accelerators();
    Accelerators(const Accelerators&) = delete;
    Accelerators& operator=(const Accelerators&) = delete;

private:
    std::vector<QPointer<QShortcut>> m_shortcuts;
};

} // namespace fw
