/*
 * Carries a window from creation through message delivery to teardown, and holds back the deletion
 * of dead windows until no framework call is using them. CreateWindowOf ties a platform handle to
 * a backend peer, HandleMessage routes messages to the handler table or the virtual handlers, and
 * NotifySize and NotifyMove pass on geometry changes. DestroyWindow unhooks the window and gives
 * an owned one to DeleteLater. The dispatch depth, the graveyard and the backend pointer are
 * shared by all windows, and the scope that brings the depth back to zero frees what has gathered.
 */
#include "framework/Wnd.h"

#include "framework/Frame.h"
#include "framework/NullBackend.h"
#include "framework/OwnedList.h"

#include <algorithm>

namespace fw {

namespace {

// Live DispatchScopes, plus one while the graveyard is being emptied; at zero, DeleteLater frees
// its object before it returns.
int g_dispatchDepth = 0;
std::vector<std::unique_ptr<Object>> g_graveyard;
Backend* g_backend = nullptr;

// Raising the depth makes a DeleteLater call from a destructor queue its object instead of
// starting a second flush inside this one; the loop then picks it up.
void FlushGraveyard() {
    // Deleting may hand over more objects (a frame's views); keep going until none is left.
    ++g_dispatchDepth;
    while (!g_graveyard.empty()) {
        // The batch is moved out first because destructors may push onto g_graveyard, which must
        // not be the vector being cleared at that moment.
        auto batch = std::move(g_graveyard);
        g_graveyard.clear();
        batch.clear();
    }
    --g_dispatchDepth;
}

} // namespace

WindowPeer::~WindowPeer() = default;
Backend::~Backend() = default;

// Ownership stays with the caller, who can put the returned backend back later. After a null, the
// next GetBackend installs the fallback.
Backend* SetBackend(Backend* backend) {
    Backend* previous = g_backend;
    g_backend = backend;
    return previous;
}

Backend& GetBackend() {
    if (!g_backend) {
        static NullBackend fallback;
        // Tested again so that a backend set while the fallback was being constructed is kept.
        if (!g_backend) {
            g_backend = &fallback;
        }
    }
    return *g_backend;
}

DispatchScope::DispatchScope() {
    ++g_dispatchDepth;
}

// With two nested scopes the inner end takes the depth from 2 to 1 and frees nothing; the outer
// end reaches 0 and flushes.
DispatchScope::~DispatchScope() {
    if (--g_dispatchDepth == 0 && !g_graveyard.empty()) {
        FlushGraveyard();
    }
}

void DeleteLater(std::unique_ptr<Object> object) {
    if (!object) {
        return;
    }
    g_graveyard.push_back(std::move(object));
    if (g_dispatchDepth == 0) {
        FlushGraveyard();
    }
}

Wnd::Wnd() = default;

// Owned children go first and take themselves off m_childList. Those still listed belong to
// someone else, so their parent pointer is cleared to keep their own destructors away from this
// dead list. After a DestroyWindow the handle is null and the timer block is skipped.
Wnd::~Wnd() {
    DeleteChildren();
    for (Wnd* child : m_childList) {
        child->m_parent = nullptr;
    }
    if (m_hwnd) {
        for (UINT id : m_timers) {
            GetBackend().KillTimer(m_hwnd, id);
        }
        platform::DestroyWindowHandle(m_hwnd);
        m_hwnd = nullptr;
    }
    if (m_parent) {
        auto& list = m_parent->m_childList;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// The list is moved to a local first, so code run by a child's destructor finds m_ownedChildren
// empty rather than half taken down.
void Wnd::DeleteChildren() {
    auto owned = std::move(m_ownedChildren);
    m_ownedChildren.clear();
    // Last created first, so a pane goes before what it was created after.
    while (!owned.empty()) {
        owned.pop_back();
    }
}

// Works once per object, since m_destroyed is not reset. A negative OnCreate destroys the window
// again; if the parent had adopted it and no outer scope is running, the object may already be
// deleted when false comes back.
bool Wnd::CreateWindowOf(WindowKind kind, Wnd* parent) {
    if (m_hwnd || m_destroyed) {
        return false;
    }
    DispatchScope scope;
    m_kind = kind;
    m_parent = parent;
    m_hwnd = platform::CreateWindowHandle(this);
    if (parent) {
        parent->m_childList.push_back(this);
    }
    m_peer = GetBackend().CreatePeer(*this, kind, parent);
    if (m_peer) {
        // Stored directly, so the starting size causes no OnSize, and a later NotifySize with the
        // same numbers is dropped too.
        const gdi::Size size = m_peer->GetClientSize();
        m_size = size;
        m_sizeKnown = true;
    }
    OnFrameworkCreate();
    if (OnCreate() < 0) {
        DestroyWindow();
        return false;
    }
    return true;
}

bool Wnd::DestroyWindow() {
    if (m_destroyed) {
        return false;
    }
    DispatchScope scope;
    // Set before any hook runs, so a second DestroyWindow from inside one returns false, and
    // messages or size notices arriving meanwhile are ignored.
    m_destroyed = true;
    OnDestroying();
    // Children first, newest first.
    auto children = m_childList;
    // Walks a copy, since each child erases itself from m_childList as it goes. The scope keeps
    // released children allocated until the walk is over.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (*it)->DestroyWindow();
    }
    if (m_hwnd) {
        for (UINT id : m_timers) {
            GetBackend().KillTimer(m_hwnd, id);
        }
        m_timers.clear();
        platform::DestroyWindowHandle(m_hwnd);
        m_hwnd = nullptr;
    }
    if (m_peer) {
        m_peer->SetVisible(false);
    }
    m_visible = false;
    if (m_parent) {
        Wnd* parent = m_parent;
        auto& list = parent->m_childList;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_parent = nullptr;
        // An empty result means the parent had no ownership to give up, and the object stays with
        // its holder. Otherwise the scope above keeps this object alive until the function ends.
        if (auto self = parent->ReleaseChild(this)) {
            DeleteLater(std::move(self));
        }
    }
    return true;
}

Frame* Wnd::GetParentFrame() const {
    for (Wnd* w = m_parent; w; w = w->m_parent) {
        if (auto* frame = dynamic_cast<Frame*>(w)) {
            return frame;
        }
    }
    return nullptr;
}

LRESULT Wnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hwnd ? platform::SendMessage(m_hwnd, message, wParam, lParam) : 0;
}

bool Wnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hwnd && platform::PostMessage(m_hwnd, message, wParam, lParam);
}

// An interval of 0 is raised to 1 ms. Setting an id again reaches the backend but adds no second
// entry, so teardown kills each id once.
UINT Wnd::SetTimer(UINT id, UINT elapseMs) {
    if (!m_hwnd || id == 0) {
        return 0;
    }
    if (!GetBackend().SetTimer(m_hwnd, id, std::max<UINT>(elapseMs, 1))) {
        return 0;
    }
    if (std::find(m_timers.begin(), m_timers.end(), id) == m_timers.end()) {
        m_timers.push_back(id);
    }
    return id;
}

bool Wnd::KillTimer(UINT id) {
    auto it = std::find(m_timers.begin(), m_timers.end(), id);
    if (it == m_timers.end() || !m_hwnd) {
        return false;
    }
    m_timers.erase(it);
    return GetBackend().KillTimer(m_hwnd, id);
}

void Wnd::SetWindowText(const std::string& text) {
    m_title = text;
    if (m_peer) {
        m_peer->SetTitle(text);
    }
}

int GetSystemMetrics(SystemMetric metric) {
    return GetBackend().GetSystemMetric(metric);
}

// While the window is hidden, a kept show command wins over the peer's state: after placing a
// hidden window with showCmd 3, this reports showCmd 3 and flags 2. A hidden state without one is
// reported as normal.
bool Wnd::GetWindowPlacement(WindowPlacement& placement) const {
    if (m_destroyed || !m_peer) {
        return false;
    }
    placement = WindowPlacement{};
    int state = m_peer->GetShowState();
    if (m_pendingShow >= 0 && !m_visible) {
        state = m_pendingShow;
    }
    placement.showCmd = static_cast<UINT>(state == SW_HIDE ? SW_SHOWNORMAL : state);
    placement.flags = state == SW_SHOWMAXIMIZED ? WPF_RESTORETOMAXIMIZED : 0;
    placement.minPosition = gdi::Point{-1, -1};
    placement.maxPosition = gdi::Point{-GetSystemMetrics(SystemMetric::CxFrame),
                                       -GetSystemMetrics(SystemMetric::CyFrame)};
    placement.normalPosition = m_peer->GetNormalGeometry();
    return true;
}

bool Wnd::SetWindowPlacement(const WindowPlacement& placement) {
    if (m_destroyed || !m_peer) {
        return false;
    }
    DispatchScope scope;
    m_peer->SetNormalGeometry(placement.normalPosition);
    // Read back from the peer because the normal rectangle includes the window manager's frame and
    // the client area does not.
    const gdi::Size size = m_peer->GetClientSize();
    NotifySize(size.cx, size.cy);
    const int showCmd = static_cast<int>(placement.showCmd);
    if (m_visible) {
        ShowWindow(showCmd);
    } else {
        m_pendingShow = showCmd;
    }
    return true;
}

bool Wnd::IsZoomed() const {
    return m_peer && m_visible && m_peer->GetShowState() == SW_SHOWMAXIMIZED;
}

bool Wnd::IsIconic() const {
    return m_peer && m_visible && m_peer->GetShowState() == SW_SHOWMINIMIZED;
}

// With a kept command of 3, SW_SHOW becomes 3, SW_SHOWNORMAL shows normally and drops it, and
// SW_HIDE leaves it for the next show.
bool Wnd::ShowWindow(int showCmd) {
    const bool was = m_visible;
    if (m_destroyed) {
        return was;
    }
    // A plain show of a window that was placed but never shown uses the placement's command.
    if (m_pendingShow >= 0 && showCmd == SW_SHOW) {
        showCmd = m_pendingShow;
    }
    if (showCmd != SW_HIDE) {
        m_pendingShow = -1;
    }
    m_visible = showCmd != SW_HIDE;
    if (m_peer) {
        m_peer->Show(showCmd);
    }
    return was;
}

void Wnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
    MoveWindow(gdi::Rect{x, y, x + width, y + height}, repaint);
}

// Without a peer the rectangle itself counts as the client size. A size or move handler may
// destroy the window: the scope keeps the object alive, and the later steps check m_destroyed
// themselves.
void Wnd::MoveWindow(const gdi::Rect& rect, bool repaint) {
    if (m_destroyed) {
        return;
    }
    DispatchScope scope;
    if (m_peer) {
        m_peer->SetGeometry(rect);
        const gdi::Size size = m_peer->GetClientSize();
        NotifySize(size.cx, size.cy);
    } else {
        NotifySize(rect.Width(), rect.Height());
    }
    NotifyMove(rect.left, rect.top);
    if (repaint) {
        Invalidate();
    }
}

gdi::Rect Wnd::GetWindowRect() const {
    if (m_peer) {
        return m_peer->GetGeometry();
    }
    return gdi::Rect{0, 0, m_size.cx, m_size.cy};
}

gdi::Rect Wnd::GetClientRect() const {
    return gdi::Rect{0, 0, m_size.cx, m_size.cy};
}

void Wnd::Invalidate(bool erase) {
    InvalidateRect(nullptr, erase);
}

void Wnd::InvalidateRect(const gdi::Rect* rect, bool erase) {
    if (m_destroyed) {
        return;
    }
    OnInvalidated(erase);
    if (m_peer) {
        m_peer->Invalidate(rect, erase);
    }
}

void Wnd::UpdateWindow() {}

LRESULT Wnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    DispatchScope scope;
    if (m_destroyed) {
        return 0;
    }
    return WindowProc(message, wParam, lParam);
}

// A table entry comes before the built-in cases, so registering WM_CLOSE or WM_TIMER replaces
// OnClose or OnTimer.
LRESULT Wnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto it = m_messages.find(message); it != m_messages.end()) {
        auto handler = it->second; // the handler may change the table
        return handler(wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND:
        return OnCommand(wParam, lParam) ? 1 : 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SIZE:
        // Width sits in the low 16 bits and height in the next 16: 0x00C80140 gives 320 by 200.
        // m_size is left alone here.
        OnSize(static_cast<UINT>(wParam), static_cast<int>(lParam & 0xFFFF),
               static_cast<int>((lParam >> 16) & 0xFFFF));
        return 0;
    default:
        return 0;
    }
}

// Unchanged sizes stop here, which also ends loops where a handler reports the same size again.
// m_sizeKnown lets the first report through even if it equals the initial m_size. The size is
// stored before the hooks so GetClientRect is already right inside them.
void Wnd::NotifySize(int cx, int cy) {
    if (m_destroyed || (m_sizeKnown && m_size.cx == cx && m_size.cy == cy)) {
        return;
    }
    DispatchScope scope;
    m_size = gdi::Size{cx, cy};
    m_sizeKnown = true;
    OnFrameworkSize(cx, cy);
    OnSize(0, cx, cy);
}

void Wnd::NotifyMove(int x, int y) {
    if (m_destroyed) {
        return;
    }
    DispatchScope scope;
    OnMove(x, y);
}

bool Wnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam != 0) {
        return false; // notifications from controls have their own handlers
    }
    return ExecuteCommand(*this, static_cast<UINT>(wParam & 0xFFFF));
}

void Wnd::OnTimer(UINT) {}

void Wnd::OnClose() {
    DestroyWindow();
}

void Wnd::OnSize(UINT, int, int) {}

void Wnd::OnMove(int, int) {}

int Wnd::OnCreate() {
    return 0;
}

void Wnd::AddMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_messages[message] = std::move(handler);
}

void Wnd::AdoptChild(std::unique_ptr<Wnd> child) {
    if (child) {
        m_ownedChildren.push_back(std::move(child));
    }
}

std::unique_ptr<Wnd> Wnd::ReleaseChild(Wnd* child) {
    return TakeOwned(m_ownedChildren, child);
}

} // namespace fw
