#include "training/MavViewFrame.h"

#include "framework/App.h"
#include "framework/Document.h"
#include "training/BombVw.h"
#include "training/CommandIds.h"
#include "training/MavStatusBar.h"

#include <memory>
#include <vector>

namespace {

// The bar at the frame's bottom with the panes its views fill; null when it cannot be made.
std::unique_ptr<MavStatusBar> CreateLessonStatusBar(fw::Frame& frame, fw::UINT barId,
                                                    const std::vector<fw::UINT>& panes) {
    auto bar = std::make_unique<MavStatusBar>();
    if (!bar->Create(frame, barId) || !bar->SetIndicators(panes))
        return nullptr;
    return bar;
}

} // namespace

CMavViewFrame::CMavViewFrame() {
    // The views set the title themselves.
    SetAddToTitle(false);
}

CMavViewFrame::~CMavViewFrame() = default;

int CMavViewFrame::OnCreate() {
    if (fw::ChildFrame::OnCreate() < 0)
        return -1;
    m_statusBar = CreateLessonStatusBar(*this, kPhraseStatusBarId,
                                        {ID_INDICATOR_PHRASESTAGE, ID_INDICATOR_PHRASEMEASURE,
                                         ID_INDICATOR_SECTION, ID_INDICATOR_PHRASETIME});
    return m_statusBar ? 0 : -1;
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
    // Not CMavViewFrame's: the note frame has a bar of its own.
    if (fw::ChildFrame::OnCreate() < 0)
        return -1;
    m_statusBar =
        CreateLessonStatusBar(*this, kNoteStatusBarId,
                              {ID_INDICATOR_STAGE, ID_INDICATOR_MEASURE, ID_INDICATOR_SECTION,
                               ID_INDICATOR_TIME, ID_INDICATOR_TARGETS, ID_INDICATOR_PASSED,
                               ID_INDICATOR_LATE, ID_INDICATOR_MISSED, ID_INDICATOR_POINTS});
    return m_statusBar ? 0 : -1;
}

bool ZSplitFrame::OnCreateClient(fw::CreateContext& context) {
    static const fw::ViewClass kBombClass = fw::ClassOf<ZBombVw, fw::View>("ZBombVw");
    if (!m_splitter.CreateStatic(this, 2, 1))
        return false;
    if (!m_splitter.CreateView(0, 0, kBombClass, {130, 80}, context))
        return false;
    return context.viewClass && m_splitter.CreateView(1, 0, *context.viewClass, {140, 50}, context);
}
