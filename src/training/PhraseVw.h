#pragma once

// CPhraseVw: the phrase-mode view. A minimal view for now: it shows the two empty staves with
// their clefs and reports its activation to the lesson document, which makes phrase mode the
// lesson's mode.

#include "framework/View.h"
#include "score/ScoreRenderer.h"
#include "training/LessonView.h"

class CMavDoc;

class CPhraseVw : public fw::View, public LessonView {
public:
    CPhraseVw();
    ~CPhraseVw() override;

    CMavDoc* GetMavDoc() const;

    void OnInitialUpdate() override;
    void OnDraw(gdi::DeviceContext& dc) override;
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;

    LessonViewKind ViewKind() const override { return LessonViewKind::Phrase; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;

private:
    CScoreRenderer m_renderer;
};
