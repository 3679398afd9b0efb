#include "framework/Accel.h"

#include "framework/Frame.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>

namespace fw {

class Accelerators::Filter : public QObject {
public:
    Filter(Accelerators& owner, QMainWindow* window) : m_owner(owner), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys meant for the main window, a widget inside it or one of its floating
        // toolbars; none while a modal dialog runs, none in a dialog.
        if (!widget || !m_window || QApplication::activeModalWidget())
            return false;
        // With a menu open (or the menu bar taking keys) the arrows and letters move between
        // and inside the menus; an open menu hands keys it does not use to the menu bar.
        if (QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(widget) ||
            qobject_cast<QMenu*>(widget))
            return false;
        QWidget* top = widget->window();
        const bool ours = top == m_window.data() ||
                          (qobject_cast<QToolBar*>(top) && top->parentWidget() == m_window.data());
        if (!ours)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const UINT command = m_owner.Find(key->key(), key->modifiers().toInt());
        if (command == 0)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Claimed here: no shortcut sees the key, and its key press comes to this filter.
            key->accept();
            return true;
        }
        m_owner.m_actions.Run(command);
        return true;
    }

private:
    Accelerators& m_owner;
    QPointer<QMainWindow> m_window;
};

Accelerators::Accelerators(CommandActions& actions, AccelTable table)
    : m_actions(actions), m_table(std::move(table)) {
    QMainWindow* window = QtFrameWindow(actions.Frame());
    if (!window || !qApp)
        return;
    m_filter = std::make_unique<Filter>(*this, window);
    qApp->installEventFilter(m_filter.get());
}

Accelerators::~Accelerators() {
    if (m_filter && qApp)
        qApp->removeEventFilter(m_filter.get());
}

UINT Accelerators::Find(int key, unsigned qtModifiers) const {
    const Qt::KeyboardModifiers mods =
        Qt::KeyboardModifiers::fromInt(static_cast<int>(qtModifiers));
    unsigned wanted = 0;
    if (mods & Qt::ShiftModifier)
        wanted |= kAccelShift;
    if (mods & Qt::ControlModifier)
        wanted |= kAccelCtrl;
    if (mods & Qt::AltModifier)
        wanted |= kAccelAlt;
    const bool keypad = mods & Qt::KeypadModifier;
    // A key-pad key takes a key-pad entry first, then one for either place.
    for (const bool needKeypad : {true, false}) {
        if (needKeypad && !keypad)
            continue;
        for (const AccelEntry& entry : m_table) {
            const bool entryKeypad = entry.modifiers & kAccelKeypad;
            if (entry.key == key && (entry.modifiers & ~kAccelKeypad) == wanted &&
                entryKeypad == needKeypad)
                return entry.command;
        }
    }
    return 0;
}

} // namespace fw
