/*
 * Stores each target's command and update handlers as id ranges and answers run, update and probe
 * requests from them. UpdateCommandUI and ExecuteCommand work through the route's OnCmdMsg, so
 * overrides decide which objects are asked. One CmdUI travels along the route and brings the
 * item's state back.
 */
#include "framework/CmdTarget.h"

namespace fw {

Object::~Object() = default;

void CmdUI::Enable(bool on) {
    m_enabled = on;
    m_enableCalled = true;
}

void CmdUI::SetCheck(int state) {
    m_check = state;
    m_checkCalled = true;
}

void CmdUI::SetRadio(bool on) {
    m_radio = on;
    m_check = on ? 1 : 0;
    m_checkCalled = true;
}

void CmdUI::SetText(std::string_view text) {
    m_text = std::string(text);
}

CmdTarget::~CmdTarget() = default;

bool CmdTarget::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    return DispatchOwn(id, code, ui);
}

bool CmdTarget::HasCommandHandler(UINT id) const {
    for (const auto& entry : m_commands) {
        if (id >= entry.first && id <= entry.last) {
            return true;
        }
    }
    return false;
}

void CmdTarget::AddCommand(UINT first, UINT last, std::function<void(UINT)> handler) {
    m_commands.push_back({first, last, std::move(handler)});
}

void CmdTarget::AddUpdate(UINT first, UINT last, std::function<void(CmdUI&)> handler) {
    m_updates.push_back({first, last, std::move(handler)});
}

bool CmdTarget::DispatchOwn(UINT id, CmdCode code, CmdUI* ui) {
    switch (code) {
    case CmdCode::Probe:
        return HasCommandHandler(id);
    case CmdCode::Run:
        // The first registered match wins: with 100-110 added before 105-105, id 105 runs the
        // range's handler.
        for (const auto& entry : m_commands) {
            if (id >= entry.first && id <= entry.last) {
                // A copy: the handler may register or remove handlers, or end this object's
                // life as a window (the deletion waits for the dispatch to end).
                auto handler = entry.handler;
                handler(id);
                return true;
            }
        }
        return false;
    case CmdCode::Update:
        if (!ui) {
            return false;
        }
        for (const auto& entry : m_updates) {
            if (id >= entry.first && id <= entry.last) {
                // Clears a ContinueRouting left by an earlier handler, which would otherwise make
                // this one seem to pass the item on.
                ui->BeginHandler();
                auto handler = entry.handler;
                handler(*ui);
                if (!ui->ContinuesRouting()) {
                    ui->SetHandled();
                    return true;
                }
            }
        }
        // Handlers that continued routing also end here; what they set in the CmdUI stays.
        return false;
    }
    return false;
}

CmdUI& UpdateCommandUI(CmdTarget& route, CmdUI& ui, bool disableIfNoHandler) {
    if (!route.OnCmdMsg(ui.GetId(), CmdCode::Update, &ui) && disableIfNoHandler) {
        // The probe's answer replaces any enabling set by a handler that continued routing.
        ui.SetEnabledDirect(route.OnCmdMsg(ui.GetId(), CmdCode::Probe, nullptr));
    }
    return ui;
}

bool ExecuteCommand(CmdTarget& route, UINT id) {
    CmdUI ui(id);
    UpdateCommandUI(route, ui);
    if (!ui.IsEnabled()) {
        return false;
    }
    return route.OnCmdMsg(id, CmdCode::Run, nullptr);
}

} // namespace fw
