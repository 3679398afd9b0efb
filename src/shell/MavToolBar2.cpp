/*
 * Builds the bar's embedded controls, routes their notifications to the main frame and paints the
 * resolution entries as pictures. InsertControls has to succeed first: it fills the pointers by
 * which OnVScroll tells one spin from the other. The frame is told only that something changed,
 * without the new value.
 */
#include "shell/MavToolBar2.h"

#include "framework/ComboBox.h"
#include "framework/DataExchange.h"
#include "framework/SpinButton.h"
#include "gdi/Resources.h"
#include "shell/MainFrame.h"
#include "training/CommandIds.h"

#include <QLabel>

namespace {

constexpr int kStageWidth = 24;
constexpr int kSpinWidth = 16;
constexpr int kResolutionWidth = 33;
constexpr int kResolutionDropHeight = 100;
constexpr int kTempoFactorWidth = 34;
constexpr int kTempoWidth = 33;
constexpr int kPageStep = 10;
constexpr int kResolutionItemHeight = 18;

const char* const kResolutionNames[] = {"Quarter", "Eighth", "Sixteenth", "32nd"};

} // namespace

ZMavToolBar2::ZMavToolBar2(fw::CommandActions& actions, CMainFrame& frame)
    : fw::ToolBar(actions), m_frame(frame) {}

ZMavToolBar2::~ZMavToolBar2() = default;

// Stops at the first control that fails, so the pointers before it are set and those after it stay
// null.
bool ZMavToolBar2::InsertControls() {
    m_stage = InsertStatic(IDC_STAGE, kStageWidth);
    if (!m_stage)
        return false;
    m_stageSpin = InsertSpinButton(IDC_STAGE_SPIN, kSpinWidth);
    if (!m_stageSpin)
        return false;
    m_stageSpin->SetPageStep(kPageStep);
    m_resolution = InsertComboBox(IDC_RESOLUTION, kResolutionWidth, kResolutionDropHeight);
    if (!m_resolution)
        return false;
    m_resolution->SetMeasureItem([](int) { return kResolutionItemHeight; });
    m_resolution->SetDrawItem(&ZMavToolBar2::DrawResolutionItem);
    // The order counts: an entry's index selects its bitmap in DrawResolutionItem, which never
    // paints these names.
    for (const char* name : kResolutionNames)
        m_resolution->AddString(name);
    m_tempoFactor = InsertStatic(IDC_TEMPOFACTOR, kTempoFactorWidth);
    if (!m_tempoFactor)
        return false;
    m_tempoSpin = InsertSpinButton(IDC_TEMPOFACTOR_SPIN, kSpinWidth);
    if (!m_tempoSpin)
        return false;
    m_tempoSpin->SetPageStep(kPageStep);
    // The range comes before the position, so 100 already lies within 10 to 400 when it is set.
    m_tempoSpin->SetRange(10, 400);
    m_tempoSpin->SetPos(100);
    m_tempo = InsertStatic(IDC_TEMPO, kTempoWidth);
    return m_tempo != nullptr;
}

void ZMavToolBar2::OnVScroll(int code, int pos, fw::SpinButton* spin) {
    if (!spin)
        return;
    // The scroll code is not looked at here, so the end of a scroll reaches the frame too.
    if (spin == m_tempoSpin) {
        m_frame.OnTempoFactorClick();
    } else if (spin == m_stageSpin && code != fw::SB_ENDSCROLL) {
        // The frame is called before the label changes, so during OnStageClick the label still
        // holds the previous number.
        m_frame.OnStageClick();
        if (m_stage)
            m_stage->setText(QString::number(pos));
    }
}

void ZMavToolBar2::OnComboNotify(fw::UINT id, int code, fw::FlatComboBox*) {
    if (id == IDC_RESOLUTION && code == fw::CBN_SELCHANGE)
        m_frame.OnScoreResolutionChange();
}

void ZMavToolBar2::DrawResolutionItem(const fw::ComboDrawItem& item) {
    gdi::DeviceContext& dc = item.dc;
    // The background is filled before the index check, so an entry without a picture still gets
    // its colour.
    const gdi::COLORREF fill =
        item.selected ? gdi::RGB(0x30, 0x60, 0xC0) : gdi::GetSysColor(gdi::SysColor::Window);
    if (auto brush = gdi::CreateSolidBrush(fill))
        dc.FillRect(item.rect, brush.get());
    if (item.index < 0 || item.index > 3)
        return;
    std::unique_ptr<gdi::Bitmap> bitmap = gdi::LoadBitmap(IDB_RESOLUTION_FIRST + item.index);
    if (!bitmap)
        return;
    // Declared after the bitmap and therefore destroyed before it, so the selected bitmap outlives
    // this context.
    gdi::DeviceContext memory;
    memory.SelectObject(bitmap.get());
    const int w = bitmap->Width();
    const int h = bitmap->Height();
    if (item.selectionField) {
        // The closed box shows the image 3 pixels right of and below the list's place.
        const int x = item.rect.left + item.rect.Width() / 2 - w / 2 + 3;
        const int y = item.rect.top + item.rect.Height() / 2 - h / 2 + 3;
        dc.BitBlt(x, y, w, h, &memory, 0, 0, gdi::Rop::SrcCopy);
        return;
    }
    // Each half is rounded down by itself: a 33 pixel wide entry at 0 with a 15 pixel image gives
    // 16 - 7 = 9.
    const int x = item.rect.left + item.rect.Width() / 2 - w / 2;
    const int y = item.rect.top + item.rect.Height() / 2 - h / 2;
    dc.BitBlt(x, y, w, h, &memory, 0, 0, gdi::Rop::SrcCopy);
}
