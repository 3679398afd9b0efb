#pragma once

// CChordVw: the note-mode view below the timer pane. A minimal view for now: it shows the two
// empty staves with their clefs and reports its activation to the lesson document, which makes
// note mode the lesson's mode.

#include "framework/View.h"
#include "score/ScoreRenderer.h"
#include "training/LessonView.h"

class CMavDoc;

class CChordVw : public fw::View, public LessonView {
public:
    CChordVw();
    ~CChordVw() override;

    CMavDoc* GetMavDoc() const;

    void OnInitialUpdate() override;
    void OnDraw(gdi::DeviceContext& dc) override;
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;

    LessonViewKind ViewKind() const override { return LessonViewKind::Note; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;

private:
    CScoreRenderer m_renderer;
};
