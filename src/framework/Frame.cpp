/*
 * Decides which view and which child frame are active, and sends commands, idle updates and the
 * caption along that choice. Frame holds plain pointers to its views and bars plus one active
 * view; MainFrame holds the child frames in activation order plus one active child, and ChildFrame
 * calls back into it when shown, hidden or destroyed. Handlers called on the way may activate or
 * destroy something else, so activation state is set before they run and checked again afterwards.
 * The loops that update views and bars run over copies for the same reason.
 */
#include "framework/Frame.h"

#include "framework/App.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/Splitter.h"

#include <algorithm>

namespace fw {

MessageBar::~MessageBar() = default;

// ---- Frame ----

Frame::Frame() = default;

// Runs while the view and bar lists still exist, so a child that is going away can still reach
// them.
Frame::~Frame() {
    DeleteChildren();
}

void Frame::SetActiveView(View* view, bool notify) {
    View* old = m_activeView;
    if (view == old) {
        return;
    }
    // Only a view registered through AddFrameView can become active; a foreign one is ignored,
    // which keeps a stray pointer out of m_activeView.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        return;
    }
    DispatchScope scope;
    // Set before the handlers run, so a handler that asks for the active view, or sets another,
    // works on the new state.
    m_activeView = view;
    if (old && old->IsAlive()) {
        old->OnActivateView(false, view, old);
    }
    // A handler may have chosen another view meanwhile; its choice stands.
    if (m_activeView != view) {
        return;
    }
    // In an inactive child frame the view is only recorded here; MainFrame::MDIActivate notifies
    // it when its frame becomes active.
    if (view && notify && IsActiveFrame()) {
        view->OnActivateView(true, view, old);
    }
    MirrorFocus();
}

void Frame::MirrorFocus() {
    // The toolkit's focus follows the layer's active view of the active frame.
    if (m_activeView && m_activeView->IsAlive() && IsActiveFrame() && m_activeView->GetPeer()) {
        m_activeView->GetPeer()->MirrorActivation();
    }
}

Document* Frame::GetActiveDocument() const {
    if (m_activeView && m_activeView->GetDocument()) {
        return m_activeView->GetDocument();
    }
    for (View* view : m_views) {
        if (view->GetDocument()) {
            return view->GetDocument();
        }
    }
    return nullptr;
}

// Until a parent adopts the view, `owned` holds it, so each early return deletes it. A failure
// after registration must therefore first take the view out of the frame's and the document's
// lists, or both would keep a dangling pointer.
View* Frame::CreateView(CreateContext& context, Wnd* parent, gdi::Size initial,
                        const ViewClass* viewClass) {
    const ViewClass* cls = viewClass ? viewClass : context.viewClass;
    if (!cls) {
        return nullptr;
    }
    std::unique_ptr<View> owned = cls->CreateObject();
    if (!owned) {
        return nullptr;
    }
    DispatchScope scope;
    View* view = owned.get();
    Wnd* host = parent ? parent : this;
    // Document and frame know the view before its window is made, so code that runs during
    // CreateWindowOf can already reach both.
    if (context.document) {
        context.document->AddView(view);
    }
    AddFrameView(view);
    if (!view->CreateWindowOf(WindowKind::View, host)) {
        RemoveFrameView(view);
        if (Document* document = view->GetDocument()) {
            document->DetachView(view); // a view that never existed closes nothing
        }
        return nullptr;
    }
    host->AdoptChild(std::move(owned));
    // An empty initial size, the default, leaves the view's placement to the layout.
    if (initial.cx > 0 && initial.cy > 0) {
        view->MoveWindow(0, 0, initial.cx, initial.cy, false);
    }
    view->ShowWindow(SW_SHOW);
    return view;
}

bool Frame::OnCreateClient(CreateContext& context) {
    return CreateView(context) != nullptr;
}

void Frame::InitialUpdateFrame(Document* document, bool makeVisible) {
    DispatchScope scope;
    // No notification here: the views have not had OnInitialUpdate yet.
    if (!m_activeView && !m_views.empty()) {
        SetActiveView(m_views.front(), false);
    }
    // Layout comes before the updates so that OnInitialUpdate meets a view already at its laid-out
    // size.
    RecalcLayout();
    auto views = m_views;
    for (View* view : views) {
        // An earlier view's handler may have removed this one. The list is searched first because
        // that only compares pointers; IsAlive on a deleted view would read freed memory.
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end() && view->IsAlive()) {
            view->OnInitialUpdate();
        }
    }
    if (document && m_addToTitle) {
        SetWindowText(document->GetTitle());
    }
    // An OnInitialUpdate handler may have destroyed the frame's window.
    if (makeVisible && IsAlive()) {
        ActivateFrame(-1);
    }
}

void Frame::ActivateFrame(int showCmd) {
    ShowWindow(showCmd == -1 ? SW_SHOW : showCmd);
    if (showCmd != SW_HIDE && GetPeer()) {
        GetPeer()->MirrorActivation();
    }
}

void Frame::AddControlBar(ControlBar* bar) {
    if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) {
        m_bars.push_back(bar);
    }
}

void Frame::RemoveControlBar(ControlBar* bar) {
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

ControlBar* Frame::GetControlBar(UINT barId) const {
    for (ControlBar* bar : m_bars) {
        if (bar->GetBarId() == barId) {
            return bar;
        }
    }
    return nullptr;
}

void Frame::UpdateControlBars() {
    DispatchScope scope;
    auto bars = m_bars;
    for (ControlBar* bar : bars) {
        // As with the views, membership is checked before the bar is touched, since updating one
        // bar may remove another. Hidden bars are skipped.
        if (std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end() && bar->IsAlive() &&
            bar->IsWindowVisible()) {
            bar->OnUpdateCmdUI(*this, true);
        }
    }
}

// The first target that answers true ends the route, so a view can take over a command that the
// frame or application also handles.
bool Frame::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    if (m_activeView && m_activeView->IsAlive() && m_activeView->OnCmdMsg(id, code, ui)) {
        return true;
    }
    if (DispatchOwn(id, code, ui)) {
        return true;
    }
    App* app = GetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

bool Frame::DestroyWindow() {
    return Wnd::DestroyWindow();
}

// Views and bars are not owned through these pointers, so they are only forgotten; afterwards
// commands skip the view and the idle pass finds no bars.
void Frame::OnDestroying() {
    m_activeView = nullptr;
    m_bars.clear();
    m_messageBar = nullptr;
}

void Frame::RecalcLayout() {
    if (GetBackend().LaysOutChildren() || !IsAlive()) {
        return;
    }
    // The client is the first child that is not a bar; bars take no room without a toolkit.
    for (Wnd* child : GetChildren()) {
        if (!dynamic_cast<ControlBar*>(child)) {
            const gdi::Rect client = GetClientRect();
            child->MoveWindow(client, false);
            break;
        }
    }
}

void Frame::OnFrameworkSize(int, int) {
    RecalcLayout();
}

void Frame::AddFrameView(View* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
    }
}

// The active view is cleared without notice and without a successor; a caller that wants another
// view active must set it.
void Frame::RemoveFrameView(View* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    if (m_activeView == view) {
        m_activeView = nullptr;
    }
}

bool Frame::IsActiveFrame() const {
    return IsAlive();
}

// ---- ChildFrame ----

ChildFrame::ChildFrame() = default;
ChildFrame::~ChildFrame() = default;

// Walks up the parents because the direct parent is the MDI area, not the main frame.
MainFrame* ChildFrame::GetMDIFrame() const {
    for (Wnd* w = GetParent(); w; w = w->GetParent()) {
        if (auto* main = dynamic_cast<MainFrame*>(w)) {
            return main;
        }
    }
    return nullptr;
}

void ChildFrame::MDIActivate() {
    if (MainFrame* main = GetMDIFrame()) {
        main->MDIActivate(this);
    }
}

void ChildFrame::MDIDestroy() {
    DestroyWindow();
}

bool ChildFrame::DestroyWindow() {
    if (!IsAlive()) {
        return false;
    }
    DispatchScope scope;
    // The main frame is told while this window is still alive, so the active view still gets its
    // deactivation and the next frame is active before this one goes.
    if (MainFrame* main = GetMDIFrame()) {
        main->OnChildGone(this, true);
    }
    return Frame::DestroyWindow();
}

void ChildFrame::ActivateFrame(int showCmd) {
    if (!IsAlive()) {
        return;
    }
    DispatchScope scope;
    MainFrame* main = GetMDIFrame();
    if (showCmd == SW_HIDE) {
        const bool wasVisible = ShowWindow(SW_HIDE);
        // Hiding a frame that was already hidden must not make the main frame look for a successor
        // again.
        if (main && wasVisible) {
            main->OnChildGone(this, false);
        }
        return;
    }
    ShowWindow(showCmd == -1 ? SW_SHOW : showCmd);
    if (main && showCmd != SW_SHOWNOACTIVATE) {
        main->MDIActivate(this);
    }
}

bool ChildFrame::IsActiveFrame() const {
    MainFrame* main = GetMDIFrame();
    // Without a main frame above it, a living child frame counts as active.
    return IsAlive() && (!main || main->MDIGetActive() == this);
}

bool ChildFrame::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    View* view = GetActiveView();
    if (view && view->IsAlive() && view->OnCmdMsg(id, code, ui)) {
        return true;
    }
    if (DispatchOwn(id, code, ui)) {
        return true;
    }
    if (MainFrame* main = GetMDIFrame()) {
        // Enters the main frame's route after its child step. Calling its OnCmdMsg instead would
        // send the command back to the active child and, from there, round without end.
        return main->OnCmdMsgFrameAndApp(id, code, ui);
    }
    App* app = GetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

// ---- MainFrame ----

MainFrame::MainFrame() = default;

// The children go here, not in ~Frame: by then m_zOrder and m_activeChild are destroyed, and
// GetMDIFrame's cast no longer finds a MainFrame.
MainFrame::~MainFrame() {
    DeleteChildren();
}

bool MainFrame::Create(const std::string& title, UINT menuId) {
    m_menuId = menuId;
    m_baseTitle = title;
    SetWindowText(title);
    if (!CreateWindowOf(WindowKind::MainFrame, nullptr)) {
        return false;
    }
    if (GetPeer()) {
        GetPeer()->SetTitle(title);
    }
    // Shows the base menu if a switch function is already installed. One installed later is first
    // called at the next change of active child.
    if (m_switchMenu) {
        m_switchMenu(m_menuId);
    }
    return true;
}

void MainFrame::OnFrameworkCreate() {
    auto client = std::make_unique<MdiClient>();
    m_mdiClient = client.get();
    client->CreateWindowOf(WindowKind::MdiClient, this);
    client->ShowWindow(SW_SHOW);
    // The child list takes ownership; m_mdiClient remains as a plain pointer to the same object.
    AdoptChild(std::move(client));
    RecalcLayout();
}

void MainFrame::RecalcLayout() {
    if (GetBackend().LaysOutChildren() || !m_mdiClient || !m_mdiClient->IsAlive()) {
        return;
    }
    m_mdiClient->MoveWindow(GetClientRect(), false);
}

ChildFrame* MainFrame::AddChildFrame(std::unique_ptr<ChildFrame> child, CreateContext& context) {
    if (!child || !m_mdiClient || !IsAlive()) {
        return nullptr;
    }
    DispatchScope scope;
    ChildFrame* frame = child.get();
    if (!frame->CreateWindowOf(WindowKind::ChildFrame, m_mdiClient)) {
        return nullptr; // never adopted: `child` deletes it
    }
    m_mdiClient->AdoptChild(std::move(child));
    // A new frame goes to the end, as the least recently active, until MDIActivate moves it to the
    // front.
    m_zOrder.push_back(frame);
    // Cascade-like first placement: each new frame a little below and right of the last.
    const gdi::Rect area = m_mdiClient->GetClientRect();
    // The offset wraps after eight frames: the first is at 0, the second at 24, the eighth at 168
    // and the ninth at 0 again. An area 800 wide gives a frame 600 wide.
    const int step = 24 * static_cast<int>((m_zOrder.size() - 1) % 8);
    const int width = std::max(area.Width() * 3 / 4, 100);
    const int height = std::max(area.Height() * 3 / 4, 80);
    frame->MoveWindow(step, step, width, height, false);
    if (!frame->OnCreateClient(context)) {
        // Destroying also takes the frame out of m_zOrder, through OnChildGone.
        frame->DestroyWindow();
        return nullptr;
    }
    frame->RecalcLayout();
    return frame;
}

void MainFrame::MDIActivate(ChildFrame* child) {
    if (!child || !child->IsAlive() || child->GetMDIFrame() != this) {
        return;
    }
    DispatchScope scope;
    if (!child->IsWindowVisible()) {
        child->ShowWindow(SW_SHOW);
    }
    ChildFrame* old = m_activeChild;
    // Already active: no view is notified, and the toolkit's activation is just brought back in
    // line.
    if (old == child) {
        if (child->GetPeer()) {
            child->GetPeer()->MirrorActivation();
        }
        return;
    }
    // The active child and the order change before any handler runs, so a nested activation starts
    // from a consistent state.
    m_activeChild = child;
    auto it = std::find(m_zOrder.begin(), m_zOrder.end(), child);
    if (it != m_zOrder.end()) {
        m_zOrder.erase(it);
    }
    m_zOrder.insert(m_zOrder.begin(), child);
    if (old && old->IsAlive()) {
        if (View* view = old->GetActiveView()) {
            // Both view arguments are the same, unlike in SetActiveView: the frame changes here,
            // not the view within it.
            view->OnActivateView(false, view, view);
        }
    }
    if (m_activeChild != child) {
        return; // a handler activated another frame meanwhile
    }
    if (child->GetPeer()) {
        child->GetPeer()->MirrorActivation();
    }
    if (m_switchMenu) {
        m_switchMenu(child->GetDocTemplate() ? child->GetDocTemplate()->GetResourceId() : m_menuId);
    }
    if (View* view = child->GetActiveView()) {
        view->OnActivateView(true, view, view);
    }
    // The menu switch and the view's handler may also have activated another frame, whose focus
    // and caption must then stand.
    if (m_activeChild == child) {
        child->MirrorFocus();
        UpdateFrameTitle();
    }
}

void MainFrame::SetTitle(const std::string& title) {
    m_baseTitle = title;
    UpdateFrameTitle();
}

void MainFrame::UpdateFrameTitle() {
    // "Program - document" while a child frame shows a document, as the main window's style asks.
    Document* document = m_activeChild ? m_activeChild->GetActiveDocument() : nullptr;
    // A document with an empty title would leave a bare " - " at the end, so the program's title
    // then stands alone.
    if (GetAddToTitle() && document && !document->GetTitle().empty()) {
        SetWindowText(m_baseTitle + " - " + document->GetTitle());
    } else {
        SetWindowText(m_baseTitle);
    }
}

void MainFrame::OnChildGone(ChildFrame* child, bool destroyed) {
    DispatchScope scope;
    // A hidden frame keeps its place in the activation order; only a destroyed one leaves it.
    if (destroyed) {
        m_zOrder.erase(std::remove(m_zOrder.begin(), m_zOrder.end(), child), m_zOrder.end());
    }
    if (child != m_activeChild) {
        return;
    }
    if (View* view = child->GetActiveView()) {
        view->OnActivateView(false, view, view);
    }
    if (m_activeChild != child) {
        return;
    }
    // Cleared before a successor is chosen, so MDIActivate sees no old frame and does not
    // deactivate the same view a second time.
    m_activeChild = nullptr;
    for (ChildFrame* next : m_zOrder) {
        if (next != child && next->IsAlive() && next->IsWindowVisible()) {
            // MDIActivate reorders m_zOrder, which invalidates this loop's iterator, so the loop
            // must end here.
            MDIActivate(next);
            return;
        }
    }
    // No visible child is left: the caption and the menu go back to the program's own.
    UpdateFrameTitle();
    if (m_switchMenu) {
        m_switchMenu(m_menuId);
    }
}

// Only stores the function; it does not call it for the present state.
void MainFrame::SetMenuSwitch(std::function<void(UINT)> switchMenu) {
    m_switchMenu = std::move(switchMenu);
}

void MainFrame::OnActivateApp(bool) {}

bool MainFrame::OnEraseMDIClient(gdi::DeviceContext&) {
    return false;
}

const gdi::Bitmap* MainFrame::GetMDIClientTile(gdi::DeviceContext&) {
    return nullptr;
}

void MainFrame::RepaintMDIClient() {
    if (m_mdiClient) {
        m_mdiClient->Invalidate(true);
    }
}

Document* MainFrame::GetActiveDocument() const {
    return m_activeChild ? m_activeChild->GetActiveDocument() : nullptr;
}

bool MainFrame::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    if (m_activeChild && m_activeChild->IsAlive()) {
        // The child's answer is final, because its route already ends with this frame and the
        // application. Going on after a false would ask both twice.
        return m_activeChild->OnCmdMsg(id, code, ui);
    }
    return OnCmdMsgFrameAndApp(id, code, ui);
}

bool MainFrame::OnCmdMsgFrameAndApp(UINT id, CmdCode code, CmdUI* ui) {
    if (DispatchOwn(id, code, ui)) {
        return true;
    }
    App* app = GetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

void MainFrame::ActivateFrame(int showCmd) {
    Frame::ActivateFrame(showCmd);
}

bool MainFrame::DestroyWindow() {
    if (!IsAlive()) {
        return false;
    }
    DispatchScope scope;
    // With no active child, a child that reports through OnChildGone during the teardown returns
    // early there, so no frame about to go is activated in its place.
    m_activeChild = nullptr;
    const bool done = Frame::DestroyWindow();
    m_zOrder.clear();
    if (App* app = GetApp()) {
        app->OnMainWndDestroyed(this);
    }
    return done;
}

void MainFrame::UpdateControlBars() {
    DispatchScope scope;
    Frame::UpdateControlBars();
    // Only the active child's bars take part in the idle pass; those of other child frames wait
    // until their frame is active.
    if (m_activeChild && m_activeChild->IsAlive()) {
        m_activeChild->UpdateControlBars();
    }
}

void MainFrame::OnClose() {
    DispatchScope scope;
    if (App* app = GetApp()) {
        // Documents close first, while their frames and views still exist.
        app->GetDocManager().CloseAllDocuments();
    }
    DestroyWindow();
}

} // namespace fw
