#pragma once

// A dialog host for tests, installed for the life of the object. DialogBoxParam runs the dialog
// procedure through a script instead of a user: WM_INITDIALOG (lParam = the init parameter),
// then the scripted list selections, then one WM_COMMAND with the scripted button. It records
// the template, the list contents and selections as the procedure left them, and EndDialog.
//
// Lists are the template's MultiSelectList controls; list calls on other ids, or on another
// window than the running dialog, fail as on the original platform (-1 or false).

#include "platform/DialogHost.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ScriptedSelection {
    int control;
    int index; // -1: every item
    bool selected;
};

struct DialogScript {
    std::vector<ScriptedSelection> selections;
    int button = platform::IDOK;
    bool cannotShow = false; // DialogBoxParam returns -1 without running the procedure
};

struct ListItem {
    std::string text;
    bool selected = false;
    bool operator==(const ListItem&) const = default;
};

class ScriptedDialogHost : public platform::DialogHost {
public:
    ScriptedDialogHost() : m_previous(platform::SetDialogHost(this)) {}
    ~ScriptedDialogHost() override { platform::SetDialogHost(m_previous); }
    ScriptedDialogHost(const ScriptedDialogHost&) = delete;
    ScriptedDialogHost& operator=(const ScriptedDialogHost&) = delete;

    // The script of the next dialog (and of every later one until replaced).
    void SetScript(DialogScript script) { m_script = std::move(script); }

    platform::LRESULT DialogBoxParam(const platform::DialogTemplate& dialog, platform::HWND owner,
                                     platform::DialogProc proc,
                                     platform::LPARAM initParam) override {
        ++m_runs;
        m_template = dialog;
        m_owner = owner;
        m_lists.clear();
        m_listsAfterInit.clear();
        m_listsAtCommand.clear();
        m_result.reset();
        if (m_script.cannotShow || !proc)
            return -1;
        for (const platform::DialogControl& c : dialog.controls)
            if (c.kind == platform::DialogControl::Kind::MultiSelectList)
                m_lists[c.id];

        Window window;
        m_dialog = platform::CreateWindowHandle(&window);
        m_initResult = proc(m_dialog, platform::WM_INITDIALOG, 0, initParam);
        m_listsAfterInit = m_lists;
        if (!m_result) {
            for (const ScriptedSelection& s : m_script.selections)
                ListSetSel(m_dialog, s.control, s.index, s.selected);
            m_listsAtCommand = m_lists;
            m_commandResult = proc(m_dialog, platform::WM_COMMAND,
                                   static_cast<platform::WPARAM>(m_script.button), 0);
        }
        platform::DestroyWindowHandle(m_dialog);
        m_dialog = nullptr;
        return m_result.value_or(0);
    }

    bool EndDialog(platform::HWND dialog, platform::LRESULT result) override {
        if (!dialog || dialog != m_dialog)
            return false;
        m_result = result;
        return true;
    }

    void ListResetContent(platform::HWND dialog, int control) override {
        if (auto* list = Find(dialog, control))
            list->clear();
    }
    int ListAddString(platform::HWND dialog, int control, const std::string& text) override {
        auto* list = Find(dialog, control);
        if (!list)
            return -1;
        list->push_back({text, false});
        return static_cast<int>(list->size()) - 1;
    }
    int ListCount(platform::HWND dialog, int control) override {
        auto* list = Find(dialog, control);
        return list ? static_cast<int>(list->size()) : -1;
    }
    bool ListSetSel(platform::HWND dialog, int control, int index, bool selected) override {
        auto* list = Find(dialog, control);
        if (!list || index < -1 || index >= static_cast<int>(list->size()))
            return false;
        for (std::size_t i = 0; i < list->size(); ++i)
            if (index == -1 || static_cast<int>(i) == index)
                (*list)[i].selected = selected;
        return true;
    }
    bool ListGetSel(platform::HWND dialog, int control, int index) override {
        auto* list = Find(dialog, control);
        return list && index >= 0 && index < static_cast<int>(list->size()) &&
               (*list)[static_cast<std::size_t>(index)].selected;
    }

    // What the last dialog showed and how it ended.
    int Runs() const { return m_runs; }
    const platform::DialogTemplate& Template() const { return m_template; }
    platform::HWND Owner() const { return m_owner; }
    bool Ended() const { return m_result.has_value(); }
    platform::LRESULT InitResult() const { return m_initResult; }
    platform::LRESULT CommandResult() const { return m_commandResult; }
    // A list's items and selections as the procedure left them after WM_INITDIALOG, when the
    // command arrived (scripted selections applied), and at the end.
    std::vector<ListItem> ListAfterInit(int control) const {
        return Get(m_listsAfterInit, control);
    }
    std::vector<ListItem> ListAtCommand(int control) const {
        return Get(m_listsAtCommand, control);
    }
    std::vector<ListItem> List(int control) const { return Get(m_lists, control); }
    // The texts of a list after WM_INITDIALOG.
    std::vector<std::string> ListTexts(int control) const {
        std::vector<std::string> texts;
        for (const ListItem& item : ListAfterInit(control))
            texts.push_back(item.text);
        return texts;
    }

private:
    struct Window : platform::MessageTarget {
        platform::LRESULT HandleMessage(platform::UINT, platform::WPARAM,
                                        platform::LPARAM) override {
            return 0;
        }
    };

    std::vector<ListItem>* Find(platform::HWND dialog, int control) {
        if (!dialog || dialog != m_dialog)
            return nullptr;
        auto it = m_lists.find(control);
        return it == m_lists.end() ? nullptr : &it->second;
    }
    static std::vector<ListItem> Get(const std::map<int, std::vector<ListItem>>& lists,
                                     int control) {
        auto it = lists.find(control);
        return it == lists.end() ? std::vector<ListItem>{} : it->second;
    }

    platform::DialogHost* m_previous;
    DialogScript m_script;
    int m_runs = 0;
    platform::DialogTemplate m_template{};
    platform::HWND m_owner = nullptr;
    platform::HWND m_dialog = nullptr;
    std::map<int, std::vector<ListItem>> m_lists;
    std::map<int, std::vector<ListItem>> m_listsAfterInit;
    std::map<int, std::vector<ListItem>> m_listsAtCommand;
    std::optional<platform::LRESULT> m_result;
    platform::LRESULT m_initResult = 0;
    platform::LRESULT m_commandResult = 0;
};

} // namespace testing_support
