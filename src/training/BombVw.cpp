#include "training/BombVw.h"

#include "gdi/Resources.h"
#include "training/MavViewFrame.h"
#include "training/TileBitmap.h"

namespace {

constexpr int kPaneBackground = 258;

} // namespace

ZBombVw::ZBombVw() = default;
ZBombVw::~ZBombVw() = default;

void ZBombVw::OnDraw(gdi::DeviceContext& dc) {
    if (std::unique_ptr<gdi::Bitmap> background = gdi::LoadBitmap(kPaneBackground))
        TileBitmap(*background, GetClientRect(), dc);
}

void ZBombVw::OnActivateView(bool activate, fw::View*, fw::View*) {
    if (!activate)
        return;
    auto* frame = dynamic_cast<ZSplitFrame*>(GetParentFrame());
    if (fw::View* notes = frame ? frame->GetSplitter().GetPane(1, 0) : nullptr)
        frame->SetActiveView(notes);
}

void ZBombVw::OnUpdateHint(LessonView*, std::int32_t, CLessonState*) {}
