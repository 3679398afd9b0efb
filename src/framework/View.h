#pragma once

// Views: a window inside a frame that shows one document. Each view owns a back buffer, a 32-bit
// gdi bitmap of its client size; every drawing goes into it (OnDraw during a paint, or a
// WindowDC at any time: timer ticks, MIDI input) and the widget only shows it.
//
// Lifecycle: created by a template or a splitter with its document (CreateContext), then
// OnInitialUpdate once, before the first activation. Activation is the framework's own and
// synchronous: OnActivateView runs inside the call that activates (Frame::SetActiveView,
// MainFrame::MDIActivate, ChildFrame::ActivateFrame). UI thread only.

#include "framework/Wnd.h"
#include "gdi/DeviceContext.h"
#include "gdi/Objects.h"

#include <memory>

namespace fw {

class Document;
class Frame;
struct PrintInfo; // defined by the printing support

class View : public Wnd {
public:
    View();
    ~View() override;

    Document* GetDocument() const { return m_document; }

    // Called once after creation, before the first activation. Default: OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    // A hint from the document (Document::UpdateAllViews). Default: Invalidate.
    virtual void OnUpdate(View* sender, LPARAM hint, Object* hintObject);
    // Draws the view into `dc` (the back buffer during a paint, a printer surface when printing).
    virtual void OnDraw(gdi::DeviceContext& dc);
    // Erases the back buffer before OnDraw when the invalidation asked for it. Default: fills the
    // client rectangle with the window colour. Answers whether it erased.
    virtual bool OnEraseBkgnd(gdi::DeviceContext& dc);
    // `activate` true: this view becomes the frame's active view (`activated` is this view);
    // false: it stops being it. Frame activation calls it with activated == deactivated == this.
    // Default: nothing (the framework moves the toolkit's focus itself).
    virtual void OnActivateView(bool activate, View* activated, View* deactivated);

    // Printing hooks, called by the printing support. Defaults: prepare succeeds, the others do
    // nothing (OnPrint: OnDraw).
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(gdi::DeviceContext& dc, PrintInfo& info);
    virtual void OnEndPrinting(gdi::DeviceContext& dc, PrintInfo& info);
    virtual void OnPrint(gdi::DeviceContext& dc, PrintInfo& info);

    // The back buffer (client size; at least 1 x 1).
    gdi::Bitmap& GetBackBuffer() { return *m_backBuffer; }

    // Backend use: runs the pending erase and OnDraw into the back buffer.
    void PaintBackBuffer();
    bool NeedsPaint() const { return m_invalid; }
    // The view's own handlers, then its document's.
    bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) override;
    bool DestroyWindow() override;
    void UpdateWindow() override;

protected:
    void OnInvalidated(bool erase) override;
    void OnFrameworkSize(int cx, int cy) override;

private:
    friend class Frame;
    friend class Document;
    friend class SplitterWnd;
    void SetDocumentDirect(Document* document) { m_document = document; }

    Document* m_document = nullptr;
    std::unique_ptr<gdi::Bitmap> m_backBuffer;
    bool m_invalid = true;
    bool m_erase = true;
};

// A device context over a view's back buffer, for drawing outside a paint. What is drawn is shown
// when the context ends: the area its drawing calls reached (nothing when they drew nothing).
class WindowDC : public gdi::DeviceContext {
public:
    explicit WindowDC(View& view);
    ~WindowDC();

private:
    View& m_view;
};

} // namespace fw
