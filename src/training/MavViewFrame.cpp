#include "training/MavViewFrame.h"

#include "framework/App.h"
#include "framework/Document.h"
#include "training/BombVw.h"

CMavViewFrame::CMavViewFrame() {
    // The views set the title themselves.
    SetAddToTitle(false);
}

CMavViewFrame::~CMavViewFrame() = default;

int CMavViewFrame::OnCreate() {
    return fw::ChildFrame::OnCreate();
}

void CMavViewFrame::OnSize(fw::UINT type, int cx, int cy) {
    fw::ChildFrame::OnSize(type, cx, cy);
    // A size change while the frame is being made, before it has a view, repaints nothing.
    if (GetActiveView())
        if (fw::MainFrame* main = GetMDIFrame())
            main->RepaintMDIClient();
}

void CMavViewFrame::OnMove(int x, int y) {
    fw::ChildFrame::OnMove(x, y);
    if (fw::MainFrame* main = GetMDIFrame())
        main->RepaintMDIClient();
}

void CMavViewFrame::OnClose() {
    // This frame's own lesson, not the active one: a frame closed while another lesson is active
    // must not close that other lesson.
    if (fw::Document* document = GetActiveDocument())
        document->OnCloseDocument();
}

ZSplitFrame::ZSplitFrame() = default;
ZSplitFrame::~ZSplitFrame() = default;

int ZSplitFrame::OnCreate() {
    return fw::ChildFrame::OnCreate();
}

bool ZSplitFrame::OnCreateClient(fw::CreateContext& context) {
    static const fw::ViewClass kBombClass = fw::ClassOf<ZBombVw, fw::View>("ZBombVw");
    if (!m_splitter.CreateStatic(this, 2, 1))
        return false;
    if (!m_splitter.CreateView(0, 0, kBombClass, {130, 80}, context))
        return false;
    return context.viewClass && m_splitter.CreateView(1, 0, *context.viewClass, {140, 50}, context);
}
