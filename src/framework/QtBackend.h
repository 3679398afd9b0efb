#pragma once

// The Qt 6 Widgets backend: the main frame is a QMainWindow around a QMdiArea, child frames are
// QMainWindows (client widget, status-bar area) inside QMdiSubWindows, the splitter a QSplitter,
// and views widgets that show their back buffer. Window timers are QTimers; posted messages wake
// the event loop through platform::SetPostWakeup and a queued invocation, so they arrive also
// inside modal dialogs. The platform's message hook is served by Qt message boxes.
//
// Construct it after the QApplication; it installs itself (and the message hook and the post
// wake-up) and uninstalls in its destructor. UI thread only.

#include "framework/Backend.h"

#include <memory>

class QMainWindow;
class QMdiArea;
class QWidget;

namespace fw {

class Frame;
class MainFrame;
class Wnd;

class QtBackend : public Backend {
public:
    QtBackend();
    ~QtBackend() override;

    std::unique_ptr<WindowPeer> CreatePeer(Wnd& wnd, WindowKind kind, Wnd* parent) override;
    bool SetTimer(platform::HWND window, platform::UINT id, platform::UINT ms) override;
    bool KillTimer(platform::HWND window, platform::UINT id) override;
    int Run() override;
    void Quit(int exitCode) override;
    void ClearQuit() override;
    void SetCursor(Cursor cursor) override;
    int GetSystemMetric(SystemMetric metric) const override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The widgets behind the framework's windows, for the user-interface helpers (menus, toolbars,
// status bars, dialogs). Null when the window has no Qt presence.
QWidget* QtWidget(const Wnd& wnd);
// The main frame's and the child frames' QMainWindow (menu bar, toolbar and status-bar areas).
QMainWindow* QtFrameWindow(const Frame& frame);
QMdiArea* QtMdiArea(const MainFrame& frame);

} // namespace fw
