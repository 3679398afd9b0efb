#pragma once

// Menus from tables, on the main frame's Qt menu bar.
//
// A menu is a table of popups; each item has a text ("&" marks the mnemonic, "\t" separates the
// accelerator text shown at the right, e.g. "&Open...\tCtrl+O") and a command id; an item with
// id 0 and no sub-items is a separator; an item with sub-items is a submenu.
//
//   menus.AddMenu(2, {{"&File", {{"&Open...\tCtrl+O", ID_FILE_OPEN}, {},
//                                {"Recent File", ID_FILE_MRU_FILE1}, {},
//                                {"E&xit", ID_APP_EXIT}}},
//                     {"&View", {{"&Toolbar", 59392}}}});
//
// Every command id has one QAction per main frame (CommandActions), shared by its menu items and
// toolbar buttons, so an item shows the image of its toolbar button. Choosing an item runs the
// command through the main frame's route with the command rule (the update pass first; a
// command left disabled is not run). When a menu is about to show, the update handlers of its
// items run (enable, check mark, radio mark, text); an item without a handler on the route is
// disabled. Hovering an item shows its prompt (the string-table text before "\n") in the main
// frame's message pane; closing the menu brings the idle text back.
//
// The item with ID_FILE_MRU_FILE1 is the recent-file placeholder: it shows the entries of the
// recent-file list ("&1 name", ...; ids ID_FILE_MRU_FILE1 + index), or itself, disabled, when
// the list is empty.
//
// The frame's menu follows the active child frame's template (MainFrame::SetMenuSwitch); a menu
// id without a table leaves the menu bar as it is.
//
// The framework's commands work without handlers of their own: File New, Open (the open-file
// dialog, FileDialog.h), Close (the active document), Print (the active view, Print.h), Exit
// (closes the main window), Help Index (opens the help file, Help.h), Using Help, Next and
// Previous Pane (the active child frame's views in turn). The MDI window commands likewise: New
// Window opens another frame of the active document's template, Cascade and Arrange Icons use the
// MDI area's arrangement, and the two tiles lay the visible child frames out in rows (horizontal)
// or in columns (vertical). A handler on the route, when there is one, takes the command instead.
// UI thread.

#include "framework/CmdTarget.h"
#include "gdi/Types.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QIcon;
class QMenu;

namespace fw {

class MainFrame;
class RecentFileList;

// Command ids of the framework's own commands.
enum : UINT {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_PRINT = 57607,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57668,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    // The window list of the Window menu: the first of at most nine entries.
    AFX_IDM_FIRST_MDICHILD = 0xFF00,
};

struct MenuItem {
    MenuItem() = default; // a separator ({} in a table)
    MenuItem(std::string text, UINT id) : text(std::move(text)), id(id) {}
    MenuItem(std::string text, std::vector<MenuItem> items)
        : text(std::move(text)), items(std::move(items)) {}

    std::string text;
    UINT id = 0;
    std::vector<MenuItem> items;
};
using MenuTable = std::vector<MenuItem>;

// The shared QAction of each command id of one main frame.
class CommandActions {
public:
    explicit CommandActions(MainFrame& frame);
    ~CommandActions();
    CommandActions(const CommandActions&) = delete;
    CommandActions& operator=(const CommandActions&) = delete;

    // The action of `id`, made on first use (its tooltip from the string table). Triggering it
    // runs the command.
    QAction* Action(UINT id);
    // Runs `id` as a menu, toolbar or accelerator does: the command rule on the main frame's
    // route, then, for a framework command nobody handles, its built-in. Answers whether
    // something ran.
    bool Run(UINT id);
    // The update pass of `id` onto its action: enabled, checked (an indeterminate check shows
    // unchecked), its text when the handler set one.
    void Update(UINT id);
    // The message pane shows the prompt of `id`; id 0 brings the idle text back.
    void ShowPrompt(UINT id);

    MainFrame& Frame() { return m_frame; }

    // Built-ins for framework commands: `run` when no handler on the route takes the id,
    // enabled as `enabled` answers, with the check mark `check` answers (0 or 1) when given.
    void SetBuiltIn(UINT id, std::function<void()> run, std::function<bool()> enabled,
                    std::function<int()> check = nullptr);

private:
    MainFrame& m_frame;
    std::unique_ptr<QObject> m_owner; // parent of the actions
    std::map<UINT, QAction*> m_actions;
    struct BuiltIn {
        std::function<void()> run;
        std::function<bool()> enabled;
        std::function<int()> check;
    };
    std::map<UINT, BuiltIn> m_builtIns;
};

class MenuManager {
public:
    // Installs itself as the frame's menu switch and registers the window commands' built-ins.
    MenuManager(MainFrame& frame, CommandActions& actions);
    ~MenuManager();
    MenuManager(const MenuManager&) = delete;
    MenuManager& operator=(const MenuManager&) = delete;

    void AddMenu(UINT menuId, MenuTable table);
    // The list shown at the recent-file placeholder (not owned; null: none).
    void SetRecentFiles(const RecentFileList* list) { m_recent = list; }
    // Shows the menu `menuId` on the frame's menu bar now.
    void ShowMenu(UINT menuId);
    UINT GetShownMenu() const { return m_shown; }

    // What happens when `menu` is about to show: the recent-file entries, the window list (a
    // popup holding the window commands lists the shown lesson frames, "&1 " and the title, at
    // most nine, the active one checked; choosing one activates it), then the update pass of
    // each item. Public for tests.
    void UpdateMenu(QMenu* menu);
    // The popups of the shown menu bar, in order.
    std::vector<QMenu*> Popups() const;

private:
    QMenu* BuildPopup(const MenuItem& item, QWidget* parent);
    void UpdateWindowList(QMenu* menu, std::vector<QAction*>& listed);

    MainFrame& m_frame;
    CommandActions& m_actions;
    std::map<UINT, MenuTable> m_tables;
    const RecentFileList* m_recent = nullptr;
    UINT m_shown = 0;
    std::vector<QMenu*> m_popups;
    std::map<QMenu*, std::vector<QAction*>> m_recentActions; // per popup holding the placeholder
    std::map<QMenu*, std::vector<QAction*>> m_windowLists;   // per popup with window commands
};

// The rectangles of `count` tiled windows in `area`: horizontal stacks them in rows of the full
// width, vertical puts them side by side in columns of the full height; the last window takes
// what the division leaves.
std::vector<gdi::Rect> TileRects(int count, const gdi::Rect& area, bool horizontal);

} // namespace fw
