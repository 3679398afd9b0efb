#pragma once

// ZBombVw: the timer pane above the note view in the note-mode frame. A minimal pane for now: it
// shows its tiled background and nothing else.

#include "framework/View.h"
#include "training/LessonView.h"

class ZBombVw : public fw::View, public LessonView {
public:
    ZBombVw();
    ~ZBombVw() override;

    void OnDraw(gdi::DeviceContext& dc) override;
    // The pane never stays the frame's active view: activating it activates the note view below.
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;

    LessonViewKind ViewKind() const override { return LessonViewKind::Other; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;
};
