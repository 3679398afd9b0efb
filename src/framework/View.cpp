/*
 * Keeps a view's picture in a bitmap and has the peer show it. Invalidation and resizing only set
 * flags; UpdateWindow later paints the bitmap and then shows it, while WindowDC draws at once and
 * shows its area when it ends. Teardown unhooks the view from its frame and splitter before the
 * window goes, and from its document afterwards.
 */
#include "framework/View.h"

#include "framework/Document.h"
#include "framework/Frame.h"
#include "framework/Splitter.h"

#include <algorithm>

namespace fw {

// The 1 x 1 bitmap gives GetBackBuffer something to return before the first size arrives.
View::View() : m_backBuffer(gdi::CreateBitmap(1, 1, 32)) {}

View::~View() {
    // Already null if DestroyWindow ran, so this covers a view deleted without it.
    if (m_document) {
        m_document->DetachView(this);
    }
}

void View::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void View::OnUpdate(View*, LPARAM, Object*) {
    Invalidate(true);
}

void View::OnDraw(gdi::DeviceContext&) {}

bool View::OnEraseBkgnd(gdi::DeviceContext& dc) {
    auto brush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::SysColor::Window));
    dc.FillRect(GetClientRect(), brush.get());
    return true;
}

void View::OnActivateView(bool, View*, View*) {}

bool View::OnPreparePrinting(PrintInfo&) {
    return true;
}

void View::OnBeginPrinting(gdi::DeviceContext&, PrintInfo&) {}

void View::OnEndPrinting(gdi::DeviceContext&, PrintInfo&) {}

void View::OnPrint(gdi::DeviceContext& dc, PrintInfo&) {
    OnDraw(dc);
}

void View::PaintBackBuffer() {
    if (!IsAlive()) {
        return;
    }
    DispatchScope scope;
    const bool erase = m_erase;
    // Both flags are cleared before drawing, so an invalidation made inside OnDraw stays pending
    // for another paint.
    m_invalid = false;
    m_erase = false;
    gdi::DeviceContext dc(*m_backBuffer);
    if (erase) {
        OnEraseBkgnd(dc);
    }
    OnDraw(dc);
}

void View::OnInvalidated(bool erase) {
    m_invalid = true;
    // An erase request holds until the next paint, even if a later invalidation does not ask for
    // one.
    m_erase = m_erase || erase;
}

void View::UpdateWindow() {
    if (m_invalid && IsAlive()) {
        PaintBackBuffer();
        if (GetPeer()) {
            GetPeer()->ShowBackBuffer();
        }
    }
}

bool View::DestroyWindow() {
    if (!IsAlive()) {
        return false;
    }
    DispatchScope scope;
    if (Frame* frame = GetParentFrame()) {
        frame->RemoveFrameView(this);
    }
    if (auto* splitter = dynamic_cast<SplitterWnd*>(GetParent())) {
        splitter->RemovePane(this);
    }
    Document* document = m_document;
    const bool done = Wnd::DestroyWindow();
    if (document) {
        // Cleared before RemoveView so that the destructor does not detach the view a second time.
        m_document = nullptr;
        document->RemoveView(this);
    }
    return done;
}

void View::OnFrameworkSize(int cx, int cy) {
    const int width = std::clamp(cx, 1, gdi::kMaxBitmapSide);
    const int height = std::clamp(cy, 1, gdi::kMaxBitmapSide);
    if (m_backBuffer && m_backBuffer->Width() == width && m_backBuffer->Height() == height) {
        return;
    }
    // If no bitmap can be made, the old one stays and GetBackBuffer remains valid.
    if (auto bitmap = gdi::CreateBitmap(width, height, 32)) {
        m_backBuffer = std::move(bitmap);
    }
    // A new bitmap holds none of the old picture, so it needs a full erase and draw.
    m_invalid = true;
    m_erase = true;
}

WindowDC::WindowDC(View& view) : gdi::DeviceContext(view.GetBackBuffer()), m_view(view) {
    // Without bounds tracking the destructor could not tell which area to show.
    EnableBounds(true);
}

WindowDC::~WindowDC() {
    const gdi::Rect drawn = TakeBounds();
    if (m_view.GetPeer() && m_view.IsAlive() && !drawn.IsEmpty()) {
        m_view.GetPeer()->ShowBackBuffer(&drawn);
    }
}

} // namespace fw

namespace fw {

bool View::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    if (DispatchOwn(id, code, ui)) {
        return true;
    }
    return m_document && m_document->OnCmdMsg(id, code, ui);
}

} // namespace fw
