#pragma once

// The backend for tests: windows without a display, a manual clock for window timers, and a record
// of what the toolkit was asked to show, so the rules run deterministically. Install it with
// SetBackend (the constructor does) and step time with Advance. UI thread only.

#include "framework/Backend.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fw {

class NullBackend : public Backend {
public:
    // Installs itself; the destructor restores the previous backend.
    NullBackend();
    ~NullBackend() override;

    std::unique_ptr<WindowPeer> CreatePeer(Wnd& wnd, WindowKind kind, Wnd* parent) override;
    bool SetTimer(platform::HWND window, platform::UINT id, platform::UINT ms) override;
    bool KillTimer(platform::HWND window, platform::UINT id) override;
    // Delivers posted messages and runs the idle pass until Quit or until nothing is queued.
    int Run() override;
    void Quit(int exitCode) override;
    void ClearQuit() override { m_quit = false; }
    void SetCursor(Cursor cursor) override { m_cursor = cursor; }
    // The screen set with SetScreenSize, 16-pixel scroll bars, 4-pixel frame borders.
    int GetSystemMetric(SystemMetric metric) const override;

    // Moves the clock by `ms` milliseconds, firing due timers in deadline order (a timer due
    // several times fires that many times). Answers the number of timer calls.
    int Advance(std::uint64_t ms);
    std::uint64_t Now() const { return m_now; }
    bool HasTimer(platform::HWND window, platform::UINT id) const;
    Cursor GetCursor() const { return m_cursor; }
    // The screen size, which new main frames are also given as their size.
    void SetScreenSize(int cx, int cy) {
        m_screen.cx = cx;
        m_screen.cy = cy;
    }
    // The number of MirrorActivation calls made so far on `wnd`'s peer.
    int MirrorCount(const Wnd& wnd) const;

private:
    struct Timer {
        std::uint64_t period = 0;
        std::uint64_t due = 0;
        std::uint64_t order = 0;
    };
    Backend* m_previous = nullptr;
    std::map<std::pair<platform::HWND, platform::UINT>, Timer> m_timers;
    std::uint64_t m_now = 0;
    std::uint64_t m_order = 0;
    Cursor m_cursor = Cursor::Arrow;
    gdi::Size m_screen{800, 600};
    bool m_quit = false;
    int m_exitCode = 0;
    std::map<const Wnd*, int> m_mirrors;
    friend class NullPeer;
};

} // namespace fw
