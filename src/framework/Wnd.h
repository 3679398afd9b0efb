#pragma once

// Windows of the framework: a command target with a platform window handle (so posted messages
// reach it from any thread and are dropped once it is gone), a message handler table, window
// timers, geometry, title and visibility, and a presence given by the backend.
//
// Lifetime: DestroyWindow takes effect at once (the handle dies, the window leaves its parent's
// lists, its timers stop, it is hidden); the object itself is deleted only when the outermost
// framework call running returns, so a window may close itself from inside its own handler.
// UI thread only.

#include "framework/Backend.h"
#include "framework/CmdTarget.h"
#include "gdi/DeviceContext.h"
#include "gdi/Types.h"
#include "platform/DialogHost.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace fw {

using platform::HWND;
using platform::WM_CLOSE;
using platform::WM_COMMAND;
using platform::WM_USER;

// Window messages the framework delivers through the message handler.
enum : UINT {
    WM_SIZE = 0x0005,
    WM_TIMER = 0x0113,
};

// Show commands (ShowWindow, ActivateFrame).
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// Where a top-level window is: the platform's window-placement record, field for field.
struct WindowPlacement {
    UINT length = sizeof(WindowPlacement);
    UINT flags = 0;   // WPF_RESTORETOMAXIMIZED when a minimised window restores to maximised
    UINT showCmd = 1; // SW_SHOWNORMAL, SW_SHOWMAXIMIZED or SW_SHOWMINIMIZED
    gdi::Point minPosition;
    gdi::Point maxPosition;
    gdi::Rect normalPosition;
};
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 2;

// The desktop's metric (GetSystemMetrics).
int GetSystemMetrics(SystemMetric metric);

class Frame;

class Wnd : public CmdTarget, public platform::MessageTarget {
public:
    Wnd();
    ~Wnd() override;

    // The handle for posted messages; null before creation and after DestroyWindow.
    HWND GetSafeHwnd() const { return m_hwnd; }
    bool IsAlive() const { return m_hwnd != nullptr; }

    // Gives the window its presence (the backend's peer) inside `parent`; answers false when it
    // was created before. Frames and views are created by the framework (templates, splitter).
    bool CreateWindowOf(WindowKind kind, Wnd* parent);
    // Closes the window for good (see the header comment). Children go first. Answers false when
    // it was destroyed before.
    virtual bool DestroyWindow();

    Wnd* GetParent() const { return m_parent; }
    // The nearest frame above this window (not the window itself); null when there is none.
    Frame* GetParentFrame() const;

    // Messages. SendMessage runs the handler now (0 for a destroyed window); PostMessage queues
    // it (any thread may post to the handle; see platform/Window.h).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Commands: WM_COMMAND with the id, sent (the rule and the handler run before it returns;
    // answers whether a handler ran) or posted (queued, same rule on delivery).
    bool SendCommand(UINT id) { return SendMessage(WM_COMMAND, id, 0) != 0; }
    bool PostCommand(UINT id) { return PostMessage(WM_COMMAND, id, 0); }

    // Window timers (milliseconds); delivered as OnTimer on the UI thread. SetTimer answers the id,
    // or 0 when the timer could not be made (a destroyed window, id 0 or the backend refused).
    UINT SetTimer(UINT id, UINT elapseMs);
    bool KillTimer(UINT id);

    // Title, visibility, geometry (device pixels, in the parent's client area).
    void SetWindowText(const std::string& text);
    const std::string& GetWindowText() const { return m_title; }
    // Answers whether the window was visible before.
    bool ShowWindow(int showCmd);
    bool IsWindowVisible() const { return m_visible; }
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const gdi::Rect& rect, bool repaint = true);
    gdi::Rect GetWindowRect() const;
    // (0, 0, client width, client height).
    gdi::Rect GetClientRect() const;

    // Placement of a top-level window; its normal rectangle is the outer one, the window
    // manager's frame included. GetWindowPlacement answers false for a destroyed window;
    // SetWindowPlacement moves the window to the normal rectangle and shows it by showCmd when it
    // is visible (a hidden window keeps it for its first show).
    bool GetWindowPlacement(WindowPlacement& placement) const;
    bool SetWindowPlacement(const WindowPlacement& placement);
    bool IsZoomed() const;
    bool IsIconic() const;

    // Schedules a repaint (views draw their back buffer; other windows repaint themselves).
    void Invalidate(bool erase = true);
    void InvalidateRect(const gdi::Rect* rect, bool erase = true);
    // Repaints now what is invalid.
    virtual void UpdateWindow();

    // The message handler: the registered handler of the message, else the built-in ones
    // (WM_COMMAND -> the command rule on this window's route, WM_TIMER -> OnTimer, WM_CLOSE ->
    // OnClose, WM_SIZE -> OnSize). Runs inside a framework call (see the header comment).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) final;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Backend use: the peer reports its client size and position.
    void NotifySize(int cx, int cy);
    void NotifyMove(int x, int y);
    WindowPeer* GetPeer() const { return m_peer.get(); }

protected:
    // WM_COMMAND with lParam 0 (menus, accelerators, toolbars, posted and sent commands).
    // Default: the command rule (ExecuteCommand) on this window's route. Answers whether a
    // handler ran.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT id);
    // Default: DestroyWindow.
    virtual void OnClose();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    // After the peer exists (WM_CREATE). Answers 0, or -1 to fail the creation.
    virtual int OnCreate();

    // Message map entries for other messages (program messages, MavonSeq's messages).
    template <class T> void OnMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
        T* self = static_cast<T*>(this);
        AddMessage(message, [self, handler](WPARAM w, LPARAM l) { return (self->*handler)(w, l); });
    }
    void AddMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

    // Ownership of a child created inside this window (views, frames made by the framework);
    // destroying the child hands it to the deferred deletion. Children held as members of their
    // parent (a frame's status bar, its splitter) are not adopted.
    void AdoptChild(std::unique_ptr<Wnd> child);
    const std::vector<Wnd*>& GetChildren() const { return m_childList; }
    // Hands a destroyed child over for deferred deletion.
    std::unique_ptr<Wnd> ReleaseChild(Wnd* child);

    // Deletes the owned children now; destructors of classes whose members the children reach
    // call it first.
    void DeleteChildren();

    // Hooks for the framework's own classes: before the children are destroyed, before OnCreate,
    // after an invalidation, before OnSize.
    virtual void OnDestroying() {}
    virtual void OnFrameworkCreate() {}
    virtual void OnInvalidated(bool erase) { (void)erase; }
    virtual void OnFrameworkSize(int cx, int cy) {
        (void)cx;
        (void)cy;
    }
    WindowKind GetKind() const { return m_kind; }

private:
    friend class Frame;
    friend class MainFrame;
    friend class SplitterWnd;

    HWND m_hwnd = nullptr;
    Wnd* m_parent = nullptr;
    WindowKind m_kind = WindowKind::Other;
    std::unique_ptr<WindowPeer> m_peer;
    std::string m_title;
    bool m_visible = false;
    bool m_destroyed = false;
    int m_pendingShow = -1; // a placement's show command kept for the first show
    gdi::Size m_size;
    bool m_sizeKnown = false;
    std::unordered_map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messages;
    std::vector<std::unique_ptr<Wnd>> m_ownedChildren;
    std::vector<Wnd*> m_childList; // creation order, owned or not
    std::vector<UINT> m_timers;
};

// While one lives, deletions of destroyed windows and closed documents wait; the outermost one
// carries them out when it ends. Every framework entry point (message delivery, the document
// manager, commands) holds one.
class DispatchScope {
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// Hands `object` to the deferred deletion (at once when no DispatchScope is running).
void DeleteLater(std::unique_ptr<Object> object);

} // namespace fw
