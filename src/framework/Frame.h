#pragma once

// Frames: the main frame (a top-level window with an MDI area, menus, toolbars and a status bar)
// and MDI child frames (one client area, their own status bar). A frame keeps its own active
// view; the main frame keeps the active child frame. Activation is decided here, synchronously;
// the toolkit only mirrors it.
//
// Routing: a child frame routes a command to its active view (which routes to its document),
// then to itself; the main frame to the active child frame, then to itself, then to the
// application. Command sources (menus, accelerators, toolbars, sent and posted WM_COMMAND) enter
// at the main frame and keep the command rule (CmdTarget.h). UI thread only.

#include "framework/Object.h"
#include "framework/View.h"
#include "framework/Wnd.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace fw {

class App;
class ChildFrame;
class DocTemplate;
class Document;
class Frame;
class MainFrame;

using ViewClass = RuntimeClass<View>;
using FrameClass = RuntimeClass<Frame>;
using DocClass = RuntimeClass<Document>;

// What a new frame needs to make its views.
struct CreateContext {
    const ViewClass* viewClass = nullptr;
    Document* document = nullptr;
    DocTemplate* docTemplate = nullptr;
    View* lastView = nullptr; // a view of the document to copy settings from, or null
};

// Bars docked in a frame: toolbars and status bars (built by the user-interface helpers). The
// frame updates them in the idle pass and lays them out around its client area.
class ControlBar : public Wnd {
public:
    enum class Dock { Top, Bottom, Left, Right, Floating };

    // The idle pass: update the bar's items through `target`'s route (the frame).
    virtual void OnUpdateCmdUI(Frame& target, bool disableIfNoHandler) = 0;
    virtual UINT GetBarId() const = 0;
    virtual Dock GetDock() const { return Dock::Top; }
};

// Messages in the frame's message pane (the main status bar's pane 0), for fly-by prompts.
class MessageBar {
public:
    virtual ~MessageBar();
    virtual void SetMessageText(const std::string& text) = 0;
    // The idle text ("Ready") back.
    virtual void SetIdleText() = 0;
};

class Frame : public Wnd {
public:
    Frame();
    ~Frame() override;

    View* GetActiveView() const { return m_activeView; }
    // Makes `view` (a view of this frame, or null) the active view: the old view gets
    // OnActivateView(false, view, old), then, when `notify` and the frame is active, the new view
    // OnActivateView(true, view, old). A change made by a handler during the call stands.
    void SetActiveView(View* view, bool notify = true);
    // The active view's document, else the document of the first view.
    virtual Document* GetActiveDocument() const;

    // Views of this frame in creation order (also those inside a splitter).
    const std::vector<View*>& GetViews() const { return m_views; }
    // Creates a view of `context`'s class (or `viewClass`) inside `parent` (null: the frame) for
    // the context's document, with the initial client size. Answers it, or null.
    View* CreateView(CreateContext& context, Wnd* parent = nullptr, gdi::Size initial = {},
                     const ViewClass* viewClass = nullptr);

    // Called while the frame is made: creates the client (views, splitter). Default: one view of
    // the context's class filling the client area. Answers false to fail the frame.
    virtual bool OnCreateClient(CreateContext& context);
    // Runs OnInitialUpdate of every view (creation order), makes the first view active without
    // notification when none is, then shows and activates the frame when `makeVisible`.
    virtual void InitialUpdateFrame(Document* document, bool makeVisible);
    // Shows (SW_SHOW..., activating it) or hides (SW_HIDE) the frame; -1 is SW_SHOW.
    virtual void ActivateFrame(int showCmd = -1);

    // Bars (not owned; a bar registers itself when created in the frame).
    void AddControlBar(ControlBar* bar);
    void RemoveControlBar(ControlBar* bar);
    ControlBar* GetControlBar(UINT barId) const;
    const std::vector<ControlBar*>& GetControlBars() const { return m_bars; }
    void SetMessageBar(MessageBar* bar) { m_messageBar = bar; }
    MessageBar* GetMessageBar() const { return m_messageBar; }
    // The idle pass over this frame's bars.
    virtual void UpdateControlBars();

    // The frame's title is what it or its views set; with `addToTitle` (the default) a child
    // frame takes its document's title when the document's title changes.
    void SetAddToTitle(bool addToTitle) { m_addToTitle = addToTitle; }
    bool GetAddToTitle() const { return m_addToTitle; }

    bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) override;
    bool DestroyWindow() override;

    // Lays the client window (view or splitter) over the client area, when the backend does not.
    virtual void RecalcLayout();

    // Core use.
    void MirrorFocus();
    void AddFrameView(View* view);
    void RemoveFrameView(View* view);
    virtual bool IsActiveFrame() const;

protected:
    void OnFrameworkSize(int cx, int cy) override;
    void OnDestroying() override;

private:
    View* m_activeView = nullptr;
    std::vector<View*> m_views;
    std::vector<ControlBar*> m_bars;
    MessageBar* m_messageBar = nullptr;
    bool m_addToTitle = true;
};

class ChildFrame : public Frame {
public:
    ChildFrame();
    ~ChildFrame() override;

    MainFrame* GetMDIFrame() const;
    // Makes this the active child frame (see MainFrame::MDIActivate).
    void MDIActivate();
    // Destroys the frame and its views (a document whose last view goes is closed).
    void MDIDestroy();
    DocTemplate* GetDocTemplate() const { return m_template; }

    void ActivateFrame(int showCmd = -1) override;
    bool IsActiveFrame() const override;
    // Leaves the main frame's lists (the next frame becomes active), then goes with its views.
    bool DestroyWindow() override;
    // The active view, then the frame, then the main frame and the application.
    bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) override;

    // Core use.
    void SetDocTemplate(DocTemplate* docTemplate) { m_template = docTemplate; }

private:
    DocTemplate* m_template = nullptr;
};

// The area behind the child frames; its GetClientRect is the area the child frames share.
class MdiClient : public Wnd {};

class MainFrame : public Frame {
public:
    MainFrame();
    ~MainFrame() override;

    // Makes the main window: its presence, the MDI area, OnCreate. `menuId` names the menu shown
    // while no child frame is active. Answers false when OnCreate fails (the window is then
    // destroyed).
    bool Create(const std::string& title, UINT menuId);
    UINT GetMenuId() const { return m_menuId; }
    // The program's title; the caption adds " - " and the active document's title to it (unless
    // SetAddToTitle(false)).
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_baseTitle; }
    void UpdateFrameTitle();

    // The active child frame, or null.
    ChildFrame* MDIGetActive() const { return m_activeChild; }
    // Makes `child` (a visible child frame of this window) active: the old child's active view
    // gets OnActivateView(false, v, v), then the new child's active view OnActivateView(true, v,
    // v), then the menu switches to the new child's template. Done when it returns.
    void MDIActivate(ChildFrame* child);
    // The child frames in order of activation, most recent first (hidden ones included).
    const std::vector<ChildFrame*>& GetChildFrames() const { return m_zOrder; }
    MdiClient& GetMdiClient() { return *m_mdiClient; }

    // Makes `child` (from a template) a child frame in the MDI area: its window (OnCreate), then
    // its client (OnCreateClient with `context`). Not yet shown. Answers it, or null on failure.
    ChildFrame* AddChildFrame(std::unique_ptr<ChildFrame> child, CreateContext& context);
    // The main frame's own step of the route and the application's (what a child frame's route
    // ends with).
    bool OnCmdMsgFrameAndApp(UINT id, CmdCode code, CmdUI* ui);

    // Called when the menu should change: the active child's template menu id, or GetMenuId()
    // when no child is active. The menu helper installs it.
    void SetMenuSwitch(std::function<void(UINT menuId)> switchMenu);
    // The application's activation (focus entering or leaving the program's windows).
    virtual void OnActivateApp(bool active);
    // Paints the MDI area's background; answers whether it painted. Default: nothing.
    virtual bool OnEraseMDIClient(gdi::DeviceContext& dc);
    // A background that is one bitmap tiled from the area's top-left corner: the area tiles it
    // itself at every size instead of asking OnEraseMDIClient again at each resize. `dc` answers
    // the device's capabilities. Default: none (null). The bitmap stays the frame's.
    virtual const gdi::Bitmap* GetMDIClientTile(gdi::DeviceContext& dc);
    // Asks the MDI area to repaint its background (through OnEraseMDIClient).
    void RepaintMDIClient();

    Document* GetActiveDocument() const override;
    bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) override;
    void ActivateFrame(int showCmd = -1) override;
    bool DestroyWindow() override;
    void UpdateControlBars() override;
    bool IsActiveFrame() const override { return true; }
    void RecalcLayout() override;

    // Core use: a child frame was hidden or destroyed; choose the next active one.
    void OnChildGone(ChildFrame* child, bool destroyed);

protected:
    // Default: closes every document, then destroys the window and quits the application.
    void OnClose() override;
    void OnFrameworkCreate() override;

private:
    std::unique_ptr<MdiClient> m_mdiClientOwned;
    MdiClient* m_mdiClient = nullptr;
    ChildFrame* m_activeChild = nullptr;
    std::vector<ChildFrame*> m_zOrder;
    std::function<void(UINT)> m_switchMenu;
    UINT m_menuId = 0;
    std::string m_baseTitle;
};

} // namespace fw
