#include "framework/Accel.h"

#include "framework/Frame.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>

namespace fw {

Accelerators::Accelerators(CommandActions& actions, const AccelTable& table) {
    QMainWindow* window = QtFrameWindow(actions.Frame());
    if (!window)
        return;
    for (const AccelEntry& entry : table) {
        int combination = entry.key;
        if (entry.modifiers & kAccelShift)
            combination |= Qt::ShiftModifier;
        if (entry.modifiers & kAccelCtrl)
            combination |= Qt::ControlModifier;
        if (entry.modifiers & kAccelAlt)
            combination |= Qt::AltModifier;
        if (entry.modifiers & kAccelKeypad)
            combination |= Qt::KeypadModifier;
        auto* shortcut = new QShortcut(QKeySequence(combination), window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        const UINT id = entry.command;
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [&actions, id] { actions.Run(id); });
        m_shortcuts.emplace_back(shortcut);
    }
}

Accelerators::~Accelerators() {
    for (QPointer<QShortcut>& shortcut : m_shortcuts)
        delete shortcut.data();
}

} // namespace fw
