/*
 * Gives the training views' shared base its neutral behaviour: resolution and tuplet grid go
 * straight into the owned renderer, while drawing and hints do nothing and results stay zero until
 * a derived view overrides them.
 */
#include "training/ScoreVw.h"

#include <algorithm>
#include <iterator>

ZScoreVw::ZScoreVw() : m_renderer(std::make_unique<CScoreRenderer>()) {}

ZScoreVw::~ZScoreVw() = default;

std::unique_ptr<fw::View> ZScoreVw::CreateObject() {
    return std::make_unique<ZScoreVw>();
}

const fw::RuntimeClass<fw::View>& ZScoreVw::GetRuntimeClass() {
    // Built on the first call and reused afterwards, so callers may keep the reference.
    static const fw::RuntimeClass<fw::View> kClass = fw::ClassOf<ZScoreVw, fw::View>("ZScoreVw");
    return kClass;
}

void ZScoreVw::OnDraw(gdi::DeviceContext&) {}

ViewResults ZScoreVw::GetResults() {
    return ViewResults{};
}

std::int32_t ZScoreVw::GetElapsedSeconds() const {
    return m_elapsedSeconds;
}

void ZScoreVw::SetResolution(int resolutionTicks) {
    m_renderer->m_resolution = resolutionTicks;
}

void ZScoreVw::SetTupletGrid(const TupletGrid& grid) {
    m_renderer->m_tupletGrid = grid;
}

void ZScoreVw::OnUpdateHint(LessonView*, std::int32_t, CLessonState*) {}
