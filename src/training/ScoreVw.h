#pragma once

// ZScoreVw: the common base of the two training views (the note view CChordVw and the phrase
// view CPhraseVw). It owns a score renderer for the view's life and the bookkeeping of the
// view's practice time, and it answers the lesson document's score-view calls (results,
// resolution, tuplet grid) without the document knowing the view's kind. It draws nothing and
// handles no messages of its own. User-interface thread only.
//
// Derived views override ViewKind (the base is LessonViewKind::Other, so the document pushes
// nothing to a bare ZScoreVw), OnUpdateHint and, where they have results, GetResults.

#include "framework/Object.h"
#include "framework/View.h"
#include "lesson/TupletGrid.h"
#include "score/ScoreRenderer.h"
#include "training/GameEvent.h"
#include "training/LessonView.h"

#include <cstdint>
#include <memory>

class ZScoreVw : public fw::View, public LessonView {
public:
    // Constructs the renderer (every pen, brush, font and glyph) and clears both time fields.
    ZScoreVw();
    // Destroys the renderer with all its drawing objects.
    ~ZScoreVw() override;

    // The framework's dynamic creation: a new, constructed ZScoreVw.
    static std::unique_ptr<fw::View> CreateObject();
    // The run-time class record "ZScoreVw" (creation and kind test).
    static const fw::RuntimeClass<fw::View>& GetRuntimeClass();

    // Draws nothing.
    void OnDraw(gdi::DeviceContext& dc) override;

    // The results of the last game or phrase. The base answers three zeros.
    ViewResults GetResults() override;
    // Seconds of the current practice period not yet added to the application's practice times.
    virtual std::int32_t GetElapsedSeconds() const;
    // Stores the score resolution (ticks) in the renderer only; the metre rules keep their copy
    // until the next CScoreRenderer::SetMetre or ApplyMetre.
    void SetResolution(int resolutionTicks) override;
    // Copies the document's tuplet grid (all 17 values) into the renderer.
    void SetTupletGrid(const TupletGrid& grid) override;

    LessonViewKind ViewKind() const override { return LessonViewKind::Other; }
    // The base ignores hints.
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;

    CScoreRenderer& GetRenderer() { return *m_renderer; }
    const CScoreRenderer& GetRenderer() const { return *m_renderer; }

protected:
    // Always set (never null) between construction and destruction.
    std::unique_ptr<CScoreRenderer> m_renderer;
    // Start of the running timed period in seconds since 1970; 0 when none runs.
    std::uint32_t m_playStartTime = 0;
    // Seconds of the current period not yet added to the practice times.
    std::int32_t m_elapsedSeconds = 0;
};
