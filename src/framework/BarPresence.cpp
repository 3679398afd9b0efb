/*
 * Keeps a bar's visible widget and its framework window in the same shown state.
 */
#include "framework/BarPresence.h"

#include "framework/QtBackend.h"
#include "framework/Wnd.h"

#include <QWidget>

namespace fw {

void ShowBarPresence(Wnd& bar, int showCmd) {
    bar.ShowWindow(showCmd);
    // Hidden after ShowWindow, which may have shown it.
    if (QWidget* standIn = QtWidget(bar))
        standIn->hide();
}

void ShowBarWidget(Wnd& bar, QWidget* widget, bool show) {
    if (!widget)
        return;
    widget->setVisible(show);
    ShowBarPresence(bar, show ? SW_SHOW : SW_HIDE);
}

bool IsBarWidgetShown(const QWidget* widget) {
    // isHidden ignores a parent that is not shown yet.
    return widget && !widget->isHidden();
}

} // namespace fw
