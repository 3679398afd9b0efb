/*
 * Turns menu tables into Qt popups and runs the commands chosen from them. A chosen action goes to
 * CommandActions::Run, which uses a registered built-in if the frame's route has no handler for
 * the id, and otherwise sends WM_COMMAND to the frame. Before a popup shows, MenuManager rebuilds
 * its recent-file and window entries and then has CommandActions::Update refresh the remaining
 * commands. The actions of command ids belong to CommandActions and outlast the popups, while
 * placeholders, separators and window entries belong to the popup that shows them.
 */
#include "framework/Menu.h"

#include "framework/App.h"
#include "framework/DialogWindow.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FileDialog.h"
#include "framework/Frame.h"
#include "framework/Globals.h"
#include "framework/Help.h"
#include "framework/Print.h"
#include "framework/QtBackend.h"
#include "framework/RecentFileList.h"
#include "framework/StringTable.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace fw {

namespace {

// Both ends are included: 57616 to 57631, room for sixteen recent files.
bool IsRecentId(UINT id) {
    return id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST;
}

// Relies on the window command ids being consecutive, 57648 to 57652. An id added inside this
// range also gives its popup a window list.
bool IsWindowCommand(UINT id) {
    return id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT;
}

constexpr int kMaxListedWindows = 9;

} // namespace

// Registers the built-ins that need nothing but the frame and the application. Their lambdas look
// up the application, active child and document at each call instead of keeping pointers, because
// these can change or close between two commands.
CommandActions::CommandActions(MainFrame& frame) : m_frame(frame), m_owner(new QObject) {
    auto always = [] { return true; };
    auto activeView = [this]() -> View* {
        ChildFrame* child = m_frame.MDIGetActive();
        return child ? child->GetActiveView() : nullptr;
    };
    SetBuiltIn(
        ID_FILE_NEW,
        [] {
            if (App* app = GetApp())
                app->GetDocManager().OnFileNew();
        },
        [] { return GetApp() != nullptr; });
    SetBuiltIn(
        ID_FILE_OPEN,
        [] {
            if (App* app = GetApp())
                FileOpen(*app);
        },
        [] { return GetApp() != nullptr; });
    SetBuiltIn(
        ID_FILE_CLOSE,
        [this] {
            if (Document* doc = m_frame.GetActiveDocument())
                doc->OnCloseDocument();
        },
        [this] { return m_frame.MDIGetActive() && m_frame.GetActiveDocument(); });
    SetBuiltIn(
        ID_FILE_PRINT,
        [activeView] {
            if (View* view = activeView())
                FilePrint(*view);
        },
        [activeView] { return activeView() != nullptr; });
    SetBuiltIn(
        ID_APP_EXIT, [this] { m_frame.SendMessage(WM_CLOSE); }, always);
    SetBuiltIn(
        ID_HELP_INDEX, [] { OpenHelp(GetHelpFile()); }, always);
    SetBuiltIn(
        ID_HELP_USING,
        [] { MessageBox(kMsgUsingHelp, platform::MB_OK | platform::MB_ICONINFORMATION); }, always);
    // Registers both directions from one body; `next` is captured by value, so each built-in keeps
    // its own direction.
    for (const bool next : {true, false})
        SetBuiltIn(
            next ? ID_NEXT_PANE : ID_PREV_PANE,
            [this, next] {
                ChildFrame* child = m_frame.MDIGetActive();
                if (!child || child->GetViews().size() < 2)
                    return;
                const auto& views = child->GetViews();
                const auto at = std::find(views.begin(), views.end(), child->GetActiveView());
                // An active view that is not in the list counts as index 0, so Next then goes to
                // the second view.
                const std::size_t i = at == views.end() ? 0 : at - views.begin();
                const std::size_t n = views.size();
                // Wraps at both ends: with three views, Next from 2 gives 3 % 3 = 0, and Previous
                // from 0 gives (0 + 3 - 1) % 3 = 2. Adding n first keeps the unsigned index from
                // going below zero.
                child->SetActiveView(views[next ? (i + 1) % n : (i + n - 1) % n]);
            },
            [this] {
                ChildFrame* child = m_frame.MDIGetActive();
                return child && child->GetViews().size() > 1;
            });
}

CommandActions::~CommandActions() = default;

// Each id gets its action once and every later call returns the same pointer, so a state set by
// Update appears wherever the action is used. m_owner is the parent, so deleting a menu does not
// delete it.
QAction* CommandActions::Action(UINT id) {
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(m_owner.get());
    const std::string tip = GetTooltip(id);
    // With no tooltip set, Qt derives one from the action's text.
    if (!tip.empty())
        action->setToolTip(TextToQt(tip));
    QObject::connect(action, &QAction::triggered, action, [this, id] { Run(id); });
    QObject::connect(action, &QAction::hovered, action, [this, id] { ShowPrompt(id); });
    m_actions[id] = action;
    return action;
}

// A second registration for the same id replaces the first. `run` and `enabled` are called without
// a test and must not be empty; `check` may be.
void CommandActions::SetBuiltIn(UINT id, std::function<void()> run, std::function<bool()> enabled,
                                std::function<int()> check) {
    m_builtIns[id] = {std::move(run), std::move(enabled), std::move(check)};
}

bool CommandActions::Run(UINT id) {
    if (!m_frame.IsAlive())
        return false;
    auto builtIn = m_builtIns.find(id);
    // The probe asks the route whether a handler exists without running it. With one present, the
    // built-in is passed over and the command goes out as WM_COMMAND below.
    if (builtIn != m_builtIns.end() && !m_frame.OnCmdMsg(id, CmdCode::Probe, nullptr)) {
        // Asked again at run time, since the state last written to the action may be out of date,
        // for example after the active child has closed.
        if (!builtIn->second.enabled())
            return false;
        builtIn->second.run();
        return true;
    }
    // Through the window's message handler: the command rule runs inside a framework call, so a
    // frame closed by the command is deleted only after it returns.
    return m_frame.SendMessage(WM_COMMAND, id, 0) != 0;
}

// Creates the action if needed, even when the frame is gone, but leaves its state alone in that
// case.
void CommandActions::Update(UINT id) {
    QAction* action = Action(id);
    if (!m_frame.IsAlive())
        return;
    CmdUI ui(id);
    UpdateCommandUI(m_frame, ui);
    auto builtIn = m_builtIns.find(id);
    // The built-in decides the state only if no update handler answered and no command handler
    // exists. This mirrors the choice made in Run, so an item is not enabled on behalf of a
    // built-in that would not be used.
    if (!ui.WasHandled() && builtIn != m_builtIns.end() &&
        !m_frame.OnCmdMsg(id, CmdCode::Probe, nullptr)) {
        ui.SetEnabledDirect(builtIn->second.enabled());
        if (builtIn->second.check)
            ui.SetCheck(builtIn->second.check());
    }
    // Applied to the shared action, so toolbar buttons using it change together with the menu
    // item.
    action->setEnabled(ui.IsEnabled());
    // A radio mark draws as a radio button: an exclusive group of the one action.
    if (ui.IsRadio() && !action->actionGroup()) {
        auto* group = new QActionGroup(m_owner.get());
        group->setExclusive(true);
        group->addAction(action);
    }
    // An indeterminate check shows unchecked.
    const bool checked = ui.GetCheck() == 1 || ui.IsRadio();
    // Checkable has to come before the mark, since an action that is not checkable shows none.
    // Once checkable it stays so, and setting the mark at each update also overrides the toggle Qt
    // performs itself when such an action is triggered.
    action->setCheckable(checked || action->isCheckable());
    action->setChecked(checked);
    // Without a text from the handler, the one set from the menu table stays.
    if (ui.GetText())
        action->setText(TextToQt(*ui.GetText()));
}

void CommandActions::ShowPrompt(UINT id) {
    if (!m_frame.IsAlive())
        return;
    MessageBar* bar = m_frame.GetMessageBar();
    if (!bar)
        return;
    // All recent-file ids share the prompt of the first: 57620 looks up 57616. Id 0 is what the
    // popups pass when they hide.
    if (id == 0)
        bar->SetIdleText();
    else
        bar->SetMessageText(GetPrompt(IsRecentId(id) ? ID_FILE_MRU_FILE1 : id));
}

std::vector<gdi::Rect> TileRects(int count, const gdi::Rect& area, bool horizontal) {
    std::vector<gdi::Rect> rects;
    // Also keeps the division below from dividing by zero.
    if (count <= 0)
        return rects;
    const int total = horizontal ? area.Height() : area.Width();
    const int each = total / count;
    for (int i = 0; i < count; ++i) {
        const int from = i * each;
        // With three rows in a height of 100, `each` is 33 and the rows run 0 to 33, 33 to 66 and
        // 66 to 100, so the last is 34 high and no strip stays uncovered.
        const int to = i == count - 1 ? total : from + each;
        rects.push_back(horizontal
                            ? gdi::Rect{area.left, area.top + from, area.right, area.top + to}
                            : gdi::Rect{area.left + from, area.top, area.left + to, area.bottom});
    }
    return rects;
}

// The frame and the actions are held by reference and must outlive the manager. The window
// commands are registered here rather than in CommandActions, but run through the same built-in
// table.
MenuManager::MenuManager(MainFrame& frame, CommandActions& actions)
    : m_frame(frame), m_actions(actions) {
    m_frame.SetMenuSwitch([this](UINT menuId) { ShowMenu(menuId); });

    auto activeChild = [this] { return m_frame.MDIGetActive(); };
    m_actions.SetBuiltIn(
        ID_WINDOW_NEW,
        [this] {
            ChildFrame* child = m_frame.MDIGetActive();
            Document* doc = child ? child->GetActiveDocument() : nullptr;
            DocTemplate* tmpl = child ? child->GetDocTemplate() : nullptr;
            // Checked again although `enabled` asks the same, because each lambda fetches the
            // child, document and template afresh.
            if (!doc || !tmpl)
                return;
            // The current child is passed along with its document, so the new frame opens on the
            // same document; it gets its initial update only if creation succeeded.
            if (ChildFrame* frame = tmpl->CreateNewFrame(doc, child))
                tmpl->InitialUpdateFrame(frame, doc);
        },
        [this] {
            ChildFrame* child = m_frame.MDIGetActive();
            return child && child->GetActiveDocument() && child->GetDocTemplate();
        });
    m_actions.SetBuiltIn(
        ID_WINDOW_CASCADE,
        [this] {
            if (QMdiArea* area = QtMdiArea(m_frame))
                area->cascadeSubWindows();
        },
        [activeChild] { return activeChild() != nullptr; });
    m_actions.SetBuiltIn(
        ID_WINDOW_ARRANGE,
        [this] {
            QMdiArea* area = QtMdiArea(m_frame);
            if (!area)
                return;
            // Minimised frames in a row along the bottom, in their order.
            int x = 0;
            // Each icon starts where the previous one ended: widths of 160 and 200 put the first
            // at 0, the second at 160 and a third at 360. Frames that are not minimised are passed
            // over and take no space.
            for (QMdiSubWindow* sub : area->subWindowList()) {
                if (!sub->isMinimized())
                    continue;
                const QSize size = sub->size();
                sub->move(x, area->viewport()->height() - size.height());
                x += size.width();
            }
        },
        [activeChild] { return activeChild() != nullptr; });
    for (const bool horizontal : {true, false}) {
        m_actions.SetBuiltIn(
            horizontal ? ID_WINDOW_TILE_HORZ : ID_WINDOW_TILE_VERT,
            [this, horizontal] {
                QMdiArea* area = QtMdiArea(m_frame);
                std::vector<ChildFrame*> shown;
                // Hidden and minimised frames are left out before counting, so they leave no empty
                // tiles.
                for (ChildFrame* child : m_frame.GetChildFrames()) {
                    QWidget* w = QtWidget(*child);
                    if (child->IsWindowVisible() && !(w && w->isMinimized()))
                        shown.push_back(child);
                }
                // Used only if there is no MDI area. Otherwise the viewport's size replaces it,
                // with origin 0,0 because child positions are relative to the viewport.
                gdi::Rect client = m_frame.GetMdiClient().GetClientRect();
                if (area)
                    client = {0, 0, area->viewport()->width(), area->viewport()->height()};
                const std::vector<gdi::Rect> rects =
                    TileRects(static_cast<int>(shown.size()), client, horizontal);
                // `rects` holds one entry per frame in `shown`, so the same index fits both; with
                // no frame shown both are empty and nothing moves.
                for (std::size_t i = 0; i < shown.size(); ++i) {
                    // A maximised frame is restored first, so that the tile applies to its normal
                    // geometry.
                    if (QWidget* w = QtWidget(*shown[i]); w && w->isMaximized())
                        w->showNormal();
                    shown[i]->MoveWindow(rects[i]);
                }
            },
            [activeChild] { return activeChild() != nullptr; });
    }
}

MenuManager::~MenuManager() {
    // The switch captures this manager, so a living frame must let go of it before the manager is
    // gone.
    if (m_frame.IsAlive())
        m_frame.SetMenuSwitch(nullptr);
}

void MenuManager::AddMenu(UINT menuId, MenuTable table) {
    // Only stores the table. ShowMenu returns early for the id already shown, so a new table for
    // that id appears after another menu has been shown in between.
    m_tables[menuId] = std::move(table);
}

// Calls itself for submenus, each owned by the popup above it, so deleting a top-level popup
// deletes the whole tree.
QMenu* MenuManager::BuildPopup(const MenuItem& item, QWidget* parent) {
    auto* menu = new QMenu(TextToQt(item.text), parent);
    for (const MenuItem& sub : item.items) {
        // Must be tested before the id: a submenu entry has id 0 too and would otherwise become a
        // separator.
        if (!sub.items.empty()) {
            menu->addMenu(BuildPopup(sub, menu));
        } else if (sub.id == 0) {
            menu->addSeparator();
        } else if (IsRecentId(sub.id)) {
            // The placeholder: its own action, replaced by the entries when the menu shows.
            QAction* placeholder = menu->addAction(TextToQt(sub.text));
            placeholder->setData(static_cast<uint>(ID_FILE_MRU_FILE1));
            placeholder->setEnabled(false);
            // The placeholder stays at the front of this list; UpdateMenu appends the current
            // entries behind it.
            m_recentActions[menu] = {placeholder};
        } else {
            QAction* action = m_actions.Action(sub.id);
            action->setText(TextToQt(sub.text));
            // The id travels in the action's data, where UpdateMenu reads it back to choose what
            // to update.
            action->setData(static_cast<uint>(sub.id));
            menu->addAction(action);
            // The bare lookup is intended: operator[] creates an empty list, and its presence
            // marks this popup as one that shows the open windows.
            if (IsWindowCommand(sub.id))
                m_windowLists[menu];
        }
    }
    // The menu is the context object of both connections, so they end when the popup is deleted.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { UpdateMenu(menu); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { m_actions.ShowPrompt(0); });
    return menu;
}

void MenuManager::ShowMenu(UINT menuId) {
    auto table = m_tables.find(menuId);
    QMainWindow* window = QtFrameWindow(m_frame);
    if (table == m_tables.end() || !window || menuId == m_shown)
        return;
    QMenuBar* bar = window->menuBar();
    // deleteLater leaves the popups alive until control returns to the event loop, so one whose
    // signal is still being handled is not destroyed during the call.
    for (QMenu* popup : m_popups)
        popup->deleteLater();
    m_popups.clear();
    // Both maps are keyed by popup pointers and hold actions the popups own, so they must be
    // emptied before new popups are built.
    m_recentActions.clear();
    m_windowLists.clear();
    bar->clear();
    for (const MenuItem& item : table->second) {
        QMenu* popup = BuildPopup(item, bar);
        bar->addMenu(popup);
        m_popups.push_back(popup);
    }
    m_shown = menuId;
}

std::vector<QMenu*> MenuManager::Popups() const {
    return m_popups;
}

// Order matters: recent files and windows are put in place first, then the update pass walks the
// finished menu.
void MenuManager::UpdateMenu(QMenu* menu) {
    auto recent = m_recentActions.find(menu);
    if (recent != m_recentActions.end()) {
        std::vector<QAction*>& slot = recent->second;
        QAction* placeholder = slot.front();
        // Starts at 1 to keep the placeholder. The old entries are only taken out of the menu, not
        // deleted, because they are shared actions that are used again below.
        for (std::size_t i = 1; i < slot.size(); ++i)
            menu->removeAction(slot[i]);
        slot.resize(1);
        const int count = m_recent ? m_recent->Size() : 0;
        placeholder->setVisible(count == 0);
        const std::string folder = GetCurrentFolder();
        QAction* before = nullptr;
        // Read after the old entries are gone, so the action following the placeholder is the
        // table's next item. If there is none, `before` stays null and insertAction appends.
        const QList<QAction*> all = menu->actions();
        const qsizetype at = all.indexOf(placeholder);
        if (at >= 0 && at + 1 < all.size())
            before = all[at + 1];
        // Stops at the end of the id range, so a longer list shows its first sixteen files.
        for (int i = 0; i < count && ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_LAST; ++i) {
            const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
            QAction* action = m_actions.Action(id);
            action->setText(TextToQt(m_recent->MenuText(i, folder)));
            action->setData(static_cast<uint>(id));
            menu->insertAction(before, action);
            slot.push_back(action);
        }
    }
    if (auto list = m_windowLists.find(menu); list != m_windowLists.end())
        UpdateWindowList(menu, list->second);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu() || !action->isVisible())
            continue;
        // Actions without data give 0 and are skipped. The placeholder carries the same id as the
        // first recent entry, so it is told apart by pointer; updating it would act on the shared
        // action instead.
        const UINT id = action->data().toUInt();
        // The window list's entries are not commands: they carry their own activation.
        if (id != 0 && id < AFX_IDM_FIRST_MDICHILD &&
            !(IsRecentId(id) &&
              action == (recent != m_recentActions.end() ? recent->second.front() : nullptr)))
            m_actions.Update(id);
    }
}

void MenuManager::UpdateWindowList(QMenu* menu, std::vector<QAction*>& listed) {
    // Unlike the recent-file entries, these were made for this menu alone, the separator included,
    // so they are deleted as well as removed.
    for (QAction* action : listed) {
        menu->removeAction(action);
        action->deleteLater();
    }
    listed.clear();
    // The shown frames in the order they were made, as the area keeps them.
    std::vector<ChildFrame*> frames;
    for (ChildFrame* child : m_frame.GetChildFrames())
        if (child->IsAlive() && child->IsWindowVisible())
            frames.push_back(child);
    if (QMdiArea* area = QtMdiArea(m_frame)) {
        const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::CreationOrder);
        // Gives a frame's position in creation order, whether its widget is the sub-window, its
        // content or something deeper inside. A frame not found ranks after all others, and the
        // stable sort keeps such frames in the frame list's order.
        auto rank = [&order](ChildFrame* child) {
            QWidget* widget = QtWidget(*child);
            for (qsizetype i = 0; i < order.size(); ++i)
                if (order[i] == widget || order[i]->widget() == widget ||
                    (widget && order[i]->isAncestorOf(widget)))
                    return i;
            return order.size();
        };
        std::stable_sort(frames.begin(), frames.end(),
                         [&](ChildFrame* a, ChildFrame* b) { return rank(a) < rank(b); });
    }
    // Returns before the separator is added, so a menu without windows does not end in a stray
    // line.
    if (frames.empty())
        return;
    QAction* separator = menu->addSeparator();
    listed.push_back(separator);
    ChildFrame* active = m_frame.MDIGetActive();
    for (std::size_t i = 0; i < frames.size() && i < kMaxListedWindows; ++i) {
        ChildFrame* child = frames[i];
        // A frame without a title of its own (a new window not yet drawn) shows its lesson's.
        std::string title = child->GetWindowText();
        if (title.empty())
            if (Document* doc = child->GetActiveDocument())
                title = doc->GetTitle();
        // The digit after "&" is the mnemonic, so the second frame reads "2" and can be chosen
        // with that key.
        QAction* action =
            menu->addAction(QStringLiteral("&%1 ").arg(i + 1) + TextToQt(title));
        action->setData(static_cast<uint>(AFX_IDM_FIRST_MDICHILD + i));
        action->setCheckable(true);
        action->setChecked(child == active);
        MainFrame* frame = &m_frame;
        QObject::connect(action, &QAction::triggered, action, [frame, child] {
            // The frame may have closed while the menu was open.
            const auto& open = frame->GetChildFrames();
            // The captured pointer is looked up in the frame's list before it is used; only a
            // child still listed is asked whether it is alive.
            if (std::find(open.begin(), open.end(), child) == open.end() || !child->IsAlive())
                return;
            DispatchScope scope;
            // A minimised frame is restored before it is activated.
            if (QWidget* widget = QtWidget(*child); widget && widget->isMinimized())
                child->ActivateFrame(SW_RESTORE);
            frame->MDIActivate(child);
        });
        listed.push_back(action);
    }
}

} // namespace fw
