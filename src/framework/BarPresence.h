#pragma once

// What toolbars and status bars share: the bar's own toolkit widget is what the user sees, while
// the framework's window stands in for the bar in the frame's bookkeeping (the idle pass skips
// hidden bars). UI thread only.

class QWidget;

namespace fw {

class Wnd;

// ShowWindow of `bar` for the bookkeeping; the window's plain stand-in stays hidden.
void ShowBarPresence(Wnd& bar, int showCmd);
// Shows or hides the bar's widget and its presence with it; nothing without a widget.
void ShowBarWidget(Wnd& bar, QWidget* widget, bool show);
// Whether the bar's widget exists and is not hidden.
bool IsBarWidgetShown(const QWidget* widget);

} // namespace fw
