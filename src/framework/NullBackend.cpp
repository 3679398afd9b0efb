/*
 * Stands in for a display: peers store show state and geometry in plain fields, and window timers
 * run on a clock that moves only when Advance is called. Peers write their activation counts into
 * a map in the backend, where MirrorCount reads them. Run alternates posted messages with idle
 * passes and ends at the first round that delivers nothing. Nothing here waits for real time, so
 * the same calls give the same order of events.
 */
#include "framework/NullBackend.h"

#include "framework/App.h"
#include "framework/Wnd.h"

#include <algorithm>
#include <vector>

namespace fw {

// Holds a reference to the backend, which must outlive its peers because the destructor still
// writes to the backend's map.
class NullPeer : public WindowPeer {
public:
    NullPeer(NullBackend& backend, const Wnd& wnd, gdi::Rect geometry)
        : m_backend(backend), m_wnd(wnd), m_geometry(geometry) {}
    void SetTitle(const std::string&) override {}
    void SetVisible(bool visible) override { m_state = visible ? 1 : 0; }
    void Show(int showCmd) override {
        // Show commands as the desktop keeps them: a plain show keeps the maximised state.
        switch (showCmd) {
        case 0:
            m_state = 0;
            break;
        case 3:
            m_state = 3;
            break;
        case 2:
        case 6:
            m_state = 2;
            break;
        case 1:
        case 9:
            m_state = 1;
            break;
        default:
            // Other commands show a hidden window as it was last shown: after 3 and then 0,
            // command 5 brings back 3. A window already visible keeps its state.
            if (m_state == 0) {
                m_state = m_lastShown;
            }
            break;
        }
        if (m_state != 0) {
            m_lastShown = m_state;
        }
    }
    int GetShowState() const override { return m_state; }
    void SetGeometry(const gdi::Rect& rect) override { m_geometry = rect; }
    gdi::Rect GetGeometry() const override { return m_geometry; }
    gdi::Size GetClientSize() const override {
        // An inverted rectangle gives 0, never a negative size.
        return gdi::Size{std::max(m_geometry.Width(), 0), std::max(m_geometry.Height(), 0)};
    }
    void MirrorActivation() override { ++m_backend.m_mirrors[&m_wnd]; }
    void Invalidate(const gdi::Rect*, bool) override {}
    void ShowBackBuffer(const gdi::Rect*) override {}
    // The map is keyed by address, so a later window at the same address must not inherit this
    // count.
    ~NullPeer() override { m_backend.m_mirrors.erase(&m_wnd); }

private:
    NullBackend& m_backend;
    const Wnd& m_wnd;
    gdi::Rect m_geometry;
    int m_state = 0;
    int m_lastShown = 1;
};

NullBackend::NullBackend() : m_previous(SetBackend(this)) {}

NullBackend::~NullBackend() {
    SetBackend(m_previous);
}

std::unique_ptr<WindowPeer> NullBackend::CreatePeer(Wnd& wnd, WindowKind kind, Wnd*) {
    const gdi::Rect geometry =
        kind == WindowKind::MainFrame ? gdi::Rect{0, 0, m_screen.cx, m_screen.cy} : gdi::Rect{};
    return std::make_unique<NullPeer>(*this, wnd, geometry);
}

bool NullBackend::SetTimer(platform::HWND window, platform::UINT id, platform::UINT ms) {
    if (!platform::IsWindow(window)) {
        return false;
    }
    // Setting an existing id again reuses its entry: the period is replaced and the deadline
    // restarts from now.
    Timer& timer = m_timers[{window, id}];
    timer.period = std::max<platform::UINT>(ms, 1);
    timer.due = m_now + timer.period;
    timer.order = m_order++;
    return true;
}

bool NullBackend::KillTimer(platform::HWND window, platform::UINT id) {
    return m_timers.erase({window, id}) != 0;
}

bool NullBackend::HasTimer(platform::HWND window, platform::UINT id) const {
    return m_timers.count({window, id}) != 0;
}

int NullBackend::Advance(std::uint64_t ms) {
    const std::uint64_t end = m_now + ms;
    int calls = 0;
    for (;;) {
        // The earliest due timer (set first on a tie); handlers may set and kill timers.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end &&
                (next == m_timers.end() || it->second.due < next->second.due ||
                 (it->second.due == next->second.due && it->second.order < next->second.order))) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            break;
        }
        // The key is copied because the handler may kill this timer, which would leave the
        // iterator invalid.
        const auto key = next->first;
        m_now = next->second.due;
        // Rescheduling comes before the call, from the old deadline, so no drift builds up. A 30
        // ms timer set at 0 fires at 30, 60 and 90 during Advance(100), and is then due at 120.
        next->second.due += next->second.period;
        // Timers of destroyed windows are dropped here and not counted.
        if (!platform::IsWindow(key.first)) {
            m_timers.erase(next);
            continue;
        }
        platform::SendMessage(key.first, WM_TIMER, key.second, 0);
        ++calls;
    }
    m_now = end;
    return calls;
}

int NullBackend::Run() {
    long idleCount = 0;
    while (!m_quit) {
        const std::size_t delivered = platform::DispatchPostedMessages();
        if (App* app = GetApp()) {
            app->OnIdle(idleCount++);
        }
        if (delivered == 0) {
            break; // nothing can arrive without a toolkit: the loop would only spin
        }
    }
    return m_exitCode;
}

void NullBackend::Quit(int exitCode) {
    m_exitCode = exitCode;
    m_quit = true;
}

int NullBackend::GetSystemMetric(SystemMetric metric) const {
    switch (metric) {
    case SystemMetric::CxScreen:
        return m_screen.cx;
    case SystemMetric::CyScreen:
        return m_screen.cy;
    case SystemMetric::CxVScroll:
    case SystemMetric::CyHScroll:
        return 16;
    case SystemMetric::CxFrame:
    case SystemMetric::CyFrame:
        return 4;
    }
    return 0;
}

int NullBackend::MirrorCount(const Wnd& wnd) const {
    auto it = m_mirrors.find(&wnd);
    return it == m_mirrors.end() ? 0 : it->second;
}

} // namespace fw
