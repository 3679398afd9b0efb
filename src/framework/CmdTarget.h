#pragma once

// Command routing and command-UI updates.
//
// Every command id (menu item, accelerator, toolbar button, MIDI key binding, posted command) is
// offered along one route: the active view -> its document -> the active child frame -> the main
// frame -> the application; the first object with a handler for the id runs it and the route
// stops. The update pass for an item walks the same route with a CmdUI and stops at the first
// update handler that does not call ContinueRouting.
//
// The rule every source keeps (Frame::ExecuteCommand): before a command runs, its update pass
// runs; a command whose update handler leaves it disabled is not run. An id with no update
// handler is enabled exactly when some object on the route has a command handler for it.
//
// Handlers are registered in constructors (the message map), e.g.
//     OnCommand(ID_GAME_PAUSE, &CChordVw::OnPause);
//     OnUpdateCommand(ID_GAME_PAUSE, &CChordVw::OnUpdatePause);
// UI thread only.

#include "framework/Object.h"
#include "platform/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// The state an update handler gives one item. The item's owner (menu, toolbar button, status
// pane, the command rule) reads it after the pass. A fresh CmdUI is enabled, unchecked, not a
// radio item, without a text change; a handler that does not call Enable leaves the item's
// enabling as it was (EnableCalled tells the owner whether it did).
class CmdUI {
public:
    explicit CmdUI(UINT id) : m_id(id) {}
    virtual ~CmdUI() = default;

    UINT GetId() const { return m_id; }

    virtual void Enable(bool on = true);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int state = 1);
    virtual void SetRadio(bool on = true);
    virtual void SetText(std::string_view text);
    // The handler lets the route go on to the next object.
    void ContinueRouting() { m_continueRouting = true; }

    bool IsEnabled() const { return m_enabled; }
    // Whether the pass decided the enabling (a handler called Enable, or no handler took it).
    bool EnableCalled() const { return m_enableCalled; }
    bool CheckCalled() const { return m_checkCalled; }
    int GetCheck() const { return m_check; }
    bool IsRadio() const { return m_radio; }
    const std::optional<std::string>& GetText() const { return m_text; }
    // Set by the router: an update handler ran (and did not continue routing).
    bool WasHandled() const { return m_handled; }

    // Router use.
    void BeginHandler() { m_continueRouting = false; }
    bool ContinuesRouting() const { return m_continueRouting; }
    void SetHandled() { m_handled = true; }
    void SetEnabledDirect(bool on) {
        m_enabled = on;
        m_enableCalled = true;
    }

private:
    UINT m_id;
    bool m_enabled = true;
    bool m_enableCalled = false;
    bool m_checkCalled = false;
    int m_check = 0;
    bool m_radio = false;
    std::optional<std::string> m_text;
    bool m_continueRouting = false;
    bool m_handled = false;
};

// What a step of the route is asked.
enum class CmdCode {
    Run,    // run the command handler
    Update, // run the update handler with the CmdUI
    Probe,  // answer whether a command handler exists, running nothing
};

class CmdTarget : public Object {
public:
    ~CmdTarget() override;

    // One step of the route: answers whether this object (or an object it routes to) took the
    // id. Run: a command handler ran. Update: an update handler took the item (did not continue
    // routing); `ui` is not null. Probe: a command handler exists. Overrides add objects to the
    // route (a view adds its document, a frame puts its active view first) and call
    // DispatchOwn for their own step.
    virtual bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui);

    // Whether this object alone (not its route) has a command handler for `id`.
    bool HasCommandHandler(UINT id) const;

protected:
    template <class T> void OnCommand(UINT id, void (T::*handler)()) {
        T* self = static_cast<T*>(this);
        AddCommand(id, id, [self, handler](UINT) { (self->*handler)(); });
    }
    // Handlers of a range get the id.
    template <class T> void OnCommandRange(UINT first, UINT last, void (T::*handler)(UINT)) {
        T* self = static_cast<T*>(this);
        AddCommand(first, last, [self, handler](UINT id) { (self->*handler)(id); });
    }
    template <class T> void OnUpdateCommand(UINT id, void (T::*handler)(CmdUI&)) {
        T* self = static_cast<T*>(this);
        AddUpdate(id, id, [self, handler](CmdUI& ui) { (self->*handler)(ui); });
    }
    template <class T>
    void OnUpdateCommandRange(UINT first, UINT last, void (T::*handler)(CmdUI&)) {
        T* self = static_cast<T*>(this);
        AddUpdate(first, last, [self, handler](CmdUI& ui) { (self->*handler)(ui); });
    }
    void AddCommand(UINT first, UINT last, std::function<void(UINT)> handler);
    void AddUpdate(UINT first, UINT last, std::function<void(CmdUI&)> handler);

    // This object's own handlers (no routing): what OnCmdMsg overrides call for their own step.
    bool DispatchOwn(UINT id, CmdCode code, CmdUI* ui);

private:
    struct CommandEntry {
        UINT first, last;
        std::function<void(UINT)> handler;
    };
    struct UpdateEntry {
        UINT first, last;
        std::function<void(CmdUI&)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

// Runs the update pass for `ui`'s id along `route` (its OnCmdMsg), then, when no update handler
// took it, enables it exactly when a command handler exists on the route (`disableIfNoHandler`
// false leaves such an item as it is, for items that are not commands). Answers `ui`.
CmdUI& UpdateCommandUI(CmdTarget& route, CmdUI& ui, bool disableIfNoHandler = true);

// The command rule: the update pass, then the command when the item is enabled. Answers whether
// a handler ran.
bool ExecuteCommand(CmdTarget& route, UINT id);

} // namespace fw
