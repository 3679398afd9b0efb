#pragma once

// The toolkit under the framework. The core (App, Document, View, Frame, routing, activation,
// the document manager) decides everything; a backend only gives windows a screen presence and
// runs the event loop. Two backends exist: the null backend (NullBackend.h) on which tests run the
// rules without a display, and Qt 6 Widgets (QtBackend.h) for the program.
//
// UI thread only, except where a function says otherwise.

#include "gdi/Types.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <memory>
#include <string>

namespace fw {

class Wnd;

enum class WindowKind {
    MainFrame,  // top-level window with an MDI area
    MdiClient,  // the MDI area of the main frame (owned by the main frame's peer)
    ChildFrame, // MDI child: a client area and a bottom status-bar area
    Splitter,   // a static splitter of rows inside a frame
    View,       // shows its view's back buffer
    Other,      // control bars and controls made by the user-interface helpers
};

enum class Cursor { Arrow, Wait };

// Sizes of the desktop and its standard parts, pixels.
enum class SystemMetric {
    CxScreen,  // primary screen width
    CyScreen,  // primary screen height
    CxVScroll, // width of a vertical scroll bar
    CyHScroll, // height of a horizontal scroll bar
    CxFrame,   // width of a sizing frame border
    CyFrame,   // height of a sizing frame border
};

// A window's presence in the toolkit. Coordinates are device pixels in the parent's client area.
class WindowPeer {
public:
    static constexpr int SW_SHOWNORMAL_STATE = 1;
    virtual ~WindowPeer();
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Shows by a show command (SW_..., Wnd.h): maximised, minimised, normal; SW_HIDE hides.
    virtual void Show(int showCmd) { SetVisible(showCmd != 0); }
    virtual void SetGeometry(const gdi::Rect& rect) = 0;
    virtual gdi::Rect GetGeometry() const = 0;
    // Client area size (0, 0)-(cx, cy).
    virtual gdi::Size GetClientSize() const = 0;
    // Shows what the core decided is active (MDI child, focused view); never decides itself.
    virtual void MirrorActivation() = 0;
    // Repaint: schedules a paint of `area` (null: everything) of a view; the paint calls back
    // View::PaintBackBuffer and shows the buffer. Cheap, may be called often.
    virtual void Invalidate(const gdi::Rect* area, bool erase) = 0;
    // Shows the back buffer as it is now (after drawing through a window device context): only
    // `area` of it when given, else all of it.
    virtual void ShowBackBuffer(const gdi::Rect* area = nullptr) = 0;
    // SW_SHOWNORMAL, SW_SHOWMAXIMIZED or SW_SHOWMINIMIZED (SW_HIDE when hidden).
    virtual int GetShowState() const { return SW_SHOWNORMAL_STATE; }
    // The rectangle the window has when neither maximised nor minimised.
    virtual gdi::Rect GetNormalGeometry() const { return GetGeometry(); }
    virtual void SetNormalGeometry(const gdi::Rect& rect) { SetGeometry(rect); }
    // The splitter's row heights (Splitter peers only).
    virtual void SetRowHeights(const int* heights, int rows) {
        (void)heights;
        (void)rows;
    }
};

class Backend {
public:
    virtual ~Backend();
    // Creates the presence of `wnd` of `kind` inside `parent` (null for the main frame). The peer
    // reports size changes with Wnd::NotifySize and move with Wnd::NotifyMove.
    virtual std::unique_ptr<WindowPeer> CreatePeer(Wnd& wnd, WindowKind kind, Wnd* parent) = 0;

    // Window timers: `window` gets WM_TIMER with `id` every `ms` milliseconds (at least 1) on the
    // UI thread until KillTimer; setting an id again restarts it. Delivery goes through the
    // window's handle, so a destroyed window gets nothing.
    virtual bool SetTimer(platform::HWND window, platform::UINT id, platform::UINT ms) = 0;
    virtual bool KillTimer(platform::HWND window, platform::UINT id) = 0;

    // Runs the event loop until Quit; answers the exit code. The loop delivers posted messages
    // (platform::DispatchPostedMessages) and runs App::OnIdle after each batch of events.
    virtual int Run() = 0;
    // Ends the loop; asked before Run, it makes the next Run return at once.
    virtual void Quit(int exitCode) = 0;
    // Forgets a Quit asked before (the application's start calls it).
    virtual void ClearQuit() = 0;

    virtual void SetCursor(Cursor cursor) = 0;
    virtual int GetSystemMetric(SystemMetric metric) const = 0;

    // Whether the toolkit lays out frames' clients and splitter panes itself (reporting the sizes
    // with NotifySize); when not, the core does.
    virtual bool LaysOutChildren() const { return false; }
};

// The installed backend (not owned). Without one the core uses an internal null backend, so the
// rules run in any test. Returns the previous one.
Backend* SetBackend(Backend* backend);
Backend& GetBackend();

} // namespace fw
