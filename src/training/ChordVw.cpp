#include "training/ChordVw.h"

#include "framework/Frame.h"
#include "training/MavDoc.h"

#include <algorithm>

namespace {

// The two staves of the pair: bass (0) below treble (1).
void PlaceStaves(CScoreRenderer& renderer, int width) {
    CStaff* treble = renderer.GetStaff(1);
    CStaff* bass = renderer.GetStaff(0);
    treble->SetClef(kClefTreble);
    bass->SetClef(kClefBass);
    for (CStaff* staff : {treble, bass}) {
        staff->m_visible = 1;
        staff->m_xStart = 10;
        staff->m_xEnd = std::max(40, width - 10);
    }
    treble->m_topY = 50;
    bass->m_topY = 130;
}

} // namespace

CChordVw::CChordVw() = default;
CChordVw::~CChordVw() = default;

CMavDoc* CChordVw::GetMavDoc() const {
    return dynamic_cast<CMavDoc*>(GetDocument());
}

void CChordVw::OnInitialUpdate() {
    if (fw::Frame* frame = GetParentFrame())
        frame->SetWindowText(GetDocument() ? GetDocument()->GetTitle() + " - Note Mode"
                                           : "Note Mode");
    fw::View::OnInitialUpdate();
}

void CChordVw::OnDraw(gdi::DeviceContext& dc) {
    PlaceStaves(m_renderer, GetClientRect().Width());
    m_renderer.DrawStaves(dc);
}

void CChordVw::OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) {
    fw::View::OnActivateView(activate, activated, deactivated);
    CMavDoc* doc = GetMavDoc();
    if (!activate || activated != this || !doc)
        return;
    doc->GetLessonState().mode = GAMEMODE_NOTE;
    doc->OnGameEvent(this, GAME_NOTEVIEW_ACTIVE);
}

void CChordVw::OnUpdateHint(LessonView*, std::int32_t, CLessonState*) {
    Invalidate();
}
