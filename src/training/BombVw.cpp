/*
 * Runs a timer pane in which a bomb falls while a count runs out, beside a pass line, a graph of
 * recent hits and a shields bar. BombFall and HitGraph hold the numbers; ZBombVw changes them on
 * WM_BOMBINFO, WM_SHIELDSINFO and timer ticks, and posts BOMB_EXPLODED to the note view at the end
 * of a fall. Bomb and markers lie over saved pixels and the pass line is drawn by inversion, so
 * each has to be taken away where it was drawn before its position changes.
 */
#include "training/BombVw.h"

#include "framework/Globals.h"
#include "gdi/Resources.h"
#include "score/Glyphs.h"
#include "training/MavViewFrame.h"
#include "training/NoteGame.h"
#include "training/NoteModeServices.h"
#include "training/TileBitmap.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBombBitmap = 200;
constexpr int kPassPattern = 205;
constexpr int kBackground = 206;
constexpr int kBackground16 = 263;
constexpr int kShieldsLeft = 252;
constexpr int kShieldsSpent = 253;
constexpr int kMarkerBitmaps[3] = {209, 335, 336}; // passed, late, missed

const gdi::COLORREF kBombKey = gdi::RGB(255, 0, 0);
const gdi::COLORREF kMarkerKey = gdi::RGB(192, 0, 192);
const gdi::COLORREF kShieldsText = gdi::RGB(239, 239, 239);

// Copies an 8 x 8 save bitmap back to (x, y).
bool Restore(gdi::DeviceContext& dc, gdi::Bitmap* save, int x, int y) {
    if (!save)
        return false;
    gdi::DeviceContext memory;
    // A null answer is a failure only if `save` is not the selected bitmap afterwards.
    if (!memory.SelectObject(save) && memory.GetCurrentBitmap() != save)
        return false;
    return dc.BitBlt(x, y, kBombSize, kBombSize, &memory, 0, 0, gdi::Rop::SrcCopy);
}

} // namespace

// ---- Geometry and records

int BombY(std::uint32_t range, std::uint32_t remaining, int height) {
    // `remaining` must not exceed `range`, as the unsigned difference would wrap. With range 100,
    // 75 remaining and a height of 208, a quarter of the 200 free pixels gives y = 50.
    if (range == 0)
        return 0;
    const double fraction = static_cast<double>(range - remaining) / range;
    return static_cast<int>(fraction * (height - kBombSize));
}

// Scales by the whole height: 30 steps of 100 in a pane of 200 give y = 60. A negative height
// counts as 0, since the product is unsigned.
int PassLineY(std::uint32_t passSteps, int height, std::uint32_t range) {
    if (range == 0)
        return 0;
    return static_cast<int>(passSteps * static_cast<std::uint32_t>(std::max(height, 0)) / range);
}

// The rows above the result are spent shields, those below are left: 75 shields in a height of 200
// split at 50. Expects `shields` within 0 to 100.
int ShieldsSplit(int height, int shields) {
    return height * (100 - shields) / 100;
}

// Counts one step down per call and explodes on the call that finds nothing remaining: from 3,
// three calls count down and the fourth explodes. The bomb has then already reached the bottom.
BombFall::Step BombFall::Tick(int height) {
    if (state != Falling)
        return Step::None;
    if (remaining == 0 || range == 0) {
        state = Stopped;
        return Step::Exploded;
    }
    --remaining;
    const int newY = BombY(range, remaining, height);
    // In a long range several steps can fall on the same pixel; answering None spares the redraw.
    if (newY == y)
        return Step::None;
    y = newY;
    return Step::Moved;
}

void HitGraph::Reset(std::uint32_t currentRange) {
    if (currentRange == 0)
        return;
    entries.fill(Entry{});
    // The first Push fills the last slot and wraps `oldest` to 0, which puts the newest hit in the
    // rightmost column.
    oldest = kEntries - 1;
    initialised = true;
    range = currentRange;
}

// Works out kind and y from the raw value, so the entries can be placed again for another range or
// height without losing precision. Kinds 1 to 3 pick the marker bitmap at kind - 1; kind 0 with y
// -1 draws nothing.
void HitGraph::Place(Entry& e, std::uint32_t passSteps, std::uint32_t currentRange, int height) {
    const std::uint32_t area = static_cast<std::uint32_t>(std::max(height - kBombSize, 0));
    if (e.value == kHitMissed) {
        e.kind = 3;
        e.y = height - kBombSize;
    } else if (e.value == kHitEmpty) {
        e.kind = 0;
        e.y = -1;
    } else {
        // A hit at exactly passSteps still counts as passed.
        e.kind = e.value <= passSteps ? 1 : 2;
        // 64-bit: a hit time far above the range must not wrap into a small y.
        e.y = currentRange ? static_cast<int>(std::min<std::uint64_t>(
                                 static_cast<std::uint64_t>(area) * e.value / currentRange, area))
                           : 0;
    }
}

// Overwrites the oldest entry and returns the kind of the one that is oldest now, the next to be
// replaced.
int HitGraph::Push(std::uint32_t value, std::uint32_t passSteps, std::uint32_t currentRange,
                   int height) {
    Entry& e = entries[static_cast<std::size_t>(oldest)];
    e.value = value;
    Place(e, passSteps, currentRange, height);
    oldest = (oldest + 1) % kEntries;
    return entries[static_cast<std::size_t>(oldest)].kind;
}

void HitGraph::Rescale(bool force, std::uint32_t passSteps, std::uint32_t currentRange,
                       int height) {
    // `force` is for a changed height, where the range alone would show no difference. A range of
    // 0 leaves the entries as they are even then.
    if (currentRange == 0 || (currentRange == range && !force))
        return;
    for (Entry& e : entries)
        Place(e, passSteps, currentRange, height);
    range = currentRange;
}

// ---- The pane

ZBombVw::ZBombVw() {
    // Any of these may come back null; the drawing methods test for that and leave the part out.
    m_bomb = gdi::LoadBitmap(kBombBitmap);
    m_passPattern = gdi::LoadBitmap(kPassPattern);
    if (m_passPattern)
        m_passBrush = gdi::CreatePatternBrush(*m_passPattern);
    for (int i = 0; i < 3; ++i)
        m_markers[i] = gdi::LoadBitmap(kMarkerBitmaps[i]);
    gdi::LogFont font;
    font.height = -10;
    font.weight = 500;
    font.quality = gdi::FontQuality::ClearType;
    font.pitchAndFamily = 0x22;
    font.faceName = "Arial";
    m_font = gdi::CreateFontIndirect(font);
    if (NoteModeServices* services = GetNoteModeServices()) {
        const NoteGameSettings s = services->NoteSettings();
        m_showHitGraph = s.TimerWindowShowHitGraph != 0;
        m_showShields = s.TimerWindowShowShieldsBar != 0;
    }
    OnMessage(WM_BOMBINFO, &ZBombVw::OnBombInfo);
    OnMessage(WM_SHIELDSINFO, &ZBombVw::OnShieldsInfo);
}

ZBombVw::~ZBombVw() = default;

void ZBombVw::SetDisplay(bool hitGraph, bool shieldsBar) {
    m_showHitGraph = hitGraph;
    m_showShields = shieldsBar;
}

// The two display settings may change in the Note Mode options while the pane is open: they are
// taken again at every reset of the game (which follows the options) and every paint. A graph
// drawn under the old setting is erased under it; a change repaints the whole pane.
void ZBombVw::ApplyDisplaySettings(gdi::DeviceContext& dc) {
    NoteModeServices* services = GetNoteModeServices();
    if (!services)
        return;
    const NoteGameSettings s = services->NoteSettings();
    const bool hitGraph = s.TimerWindowShowHitGraph != 0;
    const bool shields = s.TimerWindowShowShieldsBar != 0;
    if (hitGraph == m_showHitGraph && shields == m_showShields)
        return;
    // Must come before the new flags are stored: EraseHitGraph does nothing once m_showHitGraph is
    // false, and the markers would stay.
    if (m_graphDrawn)
        EraseHitGraph(dc);
    m_showHitGraph = hitGraph;
    m_showShields = shields;
    if (!m_drawTarget)
        Invalidate(true);
}

// With a target set, drawing and measuring use it instead of the window; null goes back to the
// window.
void ZBombVw::SetDrawTarget(gdi::DeviceContext* dc, int height) {
    m_drawTarget = dc;
    if (dc) {
        m_height = height;
        m_width = dc->GetCurrentBitmap() ? dc->GetCurrentBitmap()->Width() : 0;
    }
}

int ZBombVw::Width() const {
    return m_drawTarget ? m_width : GetClientRect().Width();
}

// Lets the same drawing code serve the draw target and the window. The window's context ends with
// the call, so `draw` must not keep a reference to it.
template <class F> void ZBombVw::WithDc(F&& draw) {
    if (m_drawTarget) {
        draw(*m_drawTarget);
        return;
    }
    fw::WindowDC dc(*this);
    draw(dc);
}

fw::View* ZBombVw::GetNoteView() const {
    auto* frame = dynamic_cast<ZSplitFrame*>(GetParentFrame());
    return frame ? frame->GetSplitter().GetPane(1, 0) : nullptr;
}

bool ZBombVw::StartTimer(const char* caption) {
    // A tick every 40 ms takes one step, so a range of 250 falls for about ten seconds.
    if (SetTimer(kTimerId, 40) != 0)
        return true;
    platform::MessageBox("Couldn't create Windows timer (OnBombInfo).", caption, platform::MB_OK);
    return false;
}

void ZBombVw::OnInitialUpdate() {
    // The new save bitmaps hold no screen pixels yet, so the drawn flags are cleared with them; an
    // erase would otherwise copy blank squares into the pane.
    for (auto& save : m_markerSave)
        save = gdi::CreateBitmap(kBombSize, kBombSize, 32);
    m_bombSave = gdi::CreateBitmap(kBombSize, kBombSize, 32);
    m_bombDrawn = m_passDrawn = false;
    m_graph.initialised = false;
    m_fall.y = m_passY = m_previousPassY = 0;
    if (!m_drawTarget)
        m_height = GetClientRect().Height();
    fw::View::OnInitialUpdate();
}

platform::LRESULT ZBombVw::OnBombInfo(platform::WPARAM code, platform::LPARAM lParam) {
    if (!m_noteView)
        m_noteView = GetNoteView();
    const auto value = static_cast<std::uint32_t>(lParam);
    platform::LRESULT result = 0;
    WithDc([&](gdi::DeviceContext& dc) {
        switch (static_cast<std::int32_t>(code)) {
        case BOMB_SETPOS:
            // Erased before m_bombX changes, because EraseBomb restores the pixels at the current
            // position.
            EraseBomb(dc);
            m_bombX = static_cast<int>(value);
            break;
        case BOMB_STARTGAME:
            m_noteView = GetNoteView();
            m_fall.Start(value);
            // The markers go before Rescale gives them new heights, since their saved pixels
            // belong at the old ones.
            if (m_graphDrawn)
                EraseHitGraph(dc);
            if (m_fall.range != m_graph.range)
                m_graph.Rescale(false, m_passSteps, m_fall.range, m_height);
            DrawHitGraph(dc);
            UpdatePassLine(dc);
            // The answer -1 tells the sender that no timer runs.
            if (!StartTimer("Error in BombView StartGame"))
                result = -1;
            m_fall.state = BombFall::Falling;
            break;
        // The remaining count is kept, so BOMB_UNPAUSE carries on from the same height; the bomb
        // shows again with its next move.
        case BOMB_PAUSE:
            EraseBomb(dc);
            KillTimer(kTimerId);
            m_fall.state = BombFall::Paused;
            break;
        case BOMB_UNPAUSE:
            if (!StartTimer("Error in BombView Unpause"))
                result = -1;
            m_fall.state = BombFall::Falling;
            break;
        case BOMB_HIT:
        case BOMB_STOP:
            EraseBomb(dc);
            KillTimer(kTimerId);
            m_fall.state = BombFall::Stopped;
            break;
        case BOMB_RESET:
        case BOMB_SETRANGE:
            // Comes first, while the entries still match the markers on the pane; m_graph.Reset
            // below empties them and nothing could be erased after it.
            if (code == BOMB_RESET)
                ApplyDisplaySettings(dc);
            EraseBomb(dc);
            KillTimer(kTimerId);
            m_fall.state = BombFall::Stopped;
            if (code == BOMB_RESET && m_graphDrawn)
                EraseHitGraph(dc);
            // The range is in the upper 16 bits and the pass steps in the lower: 0x00FA0064 means
            // 250 and 100.
            m_fall.range = m_fall.remaining = value >> 16;
            m_passSteps = value & 0xFFFF;
            // A reset leaves the pass line to the next BOMB_STARTGAME, while BOMB_SETRANGE moves
            // it at once.
            if (code == BOMB_RESET)
                m_graph.Reset(m_fall.range);
            else
                UpdatePassLine(dc);
            break;
        case BOMB_ADDHIT:
            if (!m_graph.initialised)
                m_graph.Reset(m_fall.range);
            AddHit(dc, value & 0xFFFF);
            break;
        case BOMB_EXPLODED:
            result = -1;
            break;
        default:
            break;
        }
    });
    return result;
}

platform::LRESULT ZBombVw::OnShieldsInfo(platform::WPARAM, platform::LPARAM lParam) {
    // Takes the low 16 bits and caps them at 100, the range ShieldsSplit needs.
    const int shields =
        std::min(static_cast<int>(static_cast<std::uint32_t>(lParam) & 0xFFFF), 100);
    if (shields != m_shields) {
        m_shields = shields;
        WithDc([&](gdi::DeviceContext& dc) { DrawShields(dc); });
    }
    return 0;
}

void ZBombVw::OnTimer(fw::UINT id) {
    fw::View::OnTimer(id);
    // A tick may still arrive after the pause; it must not count a step.
    if (m_fall.state == BombFall::Paused) {
        KillTimer(kTimerId);
        return;
    }
    if (m_fall.state != BombFall::Falling)
        return;
    WithDc([&](gdi::DeviceContext& dc) {
        const int before = m_fall.y;
        switch (m_fall.Tick(m_height)) {
        case BombFall::Step::Moved: {
            // Tick has already moved y, but the saved pixels belong to the old place. The old y is
            // put back for the erase, then the new one is set for drawing.
            const int now = m_fall.y;
            m_fall.y = before;
            EraseBomb(dc);
            m_fall.y = now;
            DrawBomb(dc);
            break;
        }
        case BombFall::Step::Exploded:
            EraseBomb(dc);
            // Posted, not sent: the note view handles it after this handler has returned, when the
            // timer is stopped.
            if (m_noteView)
                m_noteView->PostMessage(WM_BOMBINFO, BOMB_EXPLODED, 0);
            KillTimer(kTimerId);
            break;
        case BombFall::Step::None:
            break;
        }
    });
}

void ZBombVw::DrawBomb(gdi::DeviceContext& dc) {
    if (!m_bomb || !m_bombSave)
        return;
    DrawTransparentBitmapEx(dc, *m_bomb, *m_bombSave, m_bombX, m_fall.y, kBombKey);
    m_bombDrawn = true;
}

// Clearing the flag makes a second erase harmless; without it the old pixels would be copied over
// whatever was drawn since.
void ZBombVw::EraseBomb(gdi::DeviceContext& dc) {
    if (!m_bombDrawn)
        return;
    Restore(dc, m_bombSave.get(), m_bombX, m_fall.y);
    m_bombDrawn = false;
}

void ZBombVw::UpdatePassLine(gdi::DeviceContext& dc) {
    if (m_fall.range == 0)
        return;
    // The markers' saved pixels include the line under them. They are lifted first and drawn again
    // afterwards, or a later erase would bring back pieces of the old line.
    const bool graph = m_graphDrawn;
    if (graph)
        EraseHitGraph(dc);
    m_previousPassY = m_passY;
    m_passY = PassLineY(m_passSteps, m_height, m_fall.range);
    if (m_passDrawn) {
        if (m_passY != m_previousPassY) {
            // Inverting the same row a second time removes the line, so the old row goes first and
            // the new one follows.
            XorPassLine(dc, m_previousPassY);
            XorPassLine(dc, m_passY);
        }
    } else {
        XorPassLine(dc, m_passY);
        m_passDrawn = true;
    }
    if (graph)
        DrawHitGraph(dc);
}

void ZBombVw::XorPassLine(gdi::DeviceContext& dc, int y) {
    // The strip at the right edge belongs to the shields bar and is left out even while the bar is
    // hidden.
    const int width = Width() - kShieldsStrip;
    if (width <= 0 || !m_passBrush)
        return;
    const gdi::Brush* old = dc.SelectObject(m_passBrush.get());
    dc.PatBlt(0, y, width, 1, gdi::Rop::PatInvert);
    dc.SelectObject(old);
}

void ZBombVw::DrawShields(gdi::DeviceContext& dc) {
    if (!m_showShields)
        return;
    const int w = Width();
    const int h = m_height;
    const int split = ShieldsSplit(h, m_shields);
    std::unique_ptr<gdi::Bitmap> spent = gdi::LoadBitmap(kShieldsSpent);
    std::unique_ptr<gdi::Bitmap> left = gdi::LoadBitmap(kShieldsLeft);
    if (!spent || !left)
        return;
    TileBitmap(*spent, gdi::Rect{w - kShieldsStrip, 0, w, split}, dc);
    TileBitmap(*left, gdi::Rect{w - kShieldsStrip, split, w, h}, dc);
    char text[8];
    std::snprintf(text, sizeof text, "%d", m_shields);
    const gdi::Font* oldFont = dc.SelectObject(m_font.get());
    const gdi::COLORREF oldColour = dc.SetTextColor(kShieldsText);
    const gdi::BkMode oldMode = dc.SetBkMode(gdi::BkMode::Transparent);
    const unsigned oldAlign = dc.SetTextAlign(gdi::kTaCenter | gdi::kTaTop);
    // The number sits at the top of the remaining part but at least 13 pixels above the bottom:
    // with no shields in a height of 200 it stands at 187 rather than 200.
    dc.TextOut(w - kShieldsStrip / 2, std::min(split, h - 13), text);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    if (oldFont)
        dc.SelectObject(oldFont);
}

void ZBombVw::AddHit(gdi::DeviceContext& dc, std::uint32_t value) {
    if (m_fall.range == 0)
        return;
    // Push moves `oldest` on, which shifts every column one marker to the left, so the graph must
    // be erased under the old order.
    if (m_graphDrawn)
        EraseHitGraph(dc);
    if (m_fall.range != m_graph.range)
        m_graph.Rescale(false, m_passSteps, m_fall.range, m_height);
    m_graph.Push(value, m_passSteps, m_fall.range, m_height);
    DrawHitGraph(dc);
}

void ZBombVw::DrawHitGraph(gdi::DeviceContext& dc) {
    if (!m_showHitGraph || !m_graph.initialised)
        return;
    for (int i = 0; i < HitGraph::kEntries; ++i) {
        const HitGraph::Entry& e = m_graph.Column(i);
        // Chosen by the entry's slot, not its column; EraseHitGraph uses the same index to find
        // the pixels again.
        gdi::Bitmap* save =
            m_markerSave[static_cast<std::size_t>((m_graph.oldest + i) % HitGraph::kEntries)].get();
        if (e.kind != 0 && m_markers[e.kind - 1] && save)
            DrawTransparentBitmapEx(dc, *m_markers[e.kind - 1], *save, kBombSize * i, e.y,
                                    kMarkerKey);
    }
    m_graphDrawn = true;
}

bool ZBombVw::EraseHitGraph(gdi::DeviceContext& dc) {
    if (!m_showHitGraph)
        return true;
    bool ok = true;
    for (int i = 0; i < HitGraph::kEntries; ++i) {
        const int index = (m_graph.oldest + i) % HitGraph::kEntries;
        const HitGraph::Entry& e = m_graph.entries[static_cast<std::size_t>(index)];
        // Restore stands before `ok` so that it runs for every marker, even after one has failed.
        if (e.y != -1 && e.kind != 0)
            ok = Restore(dc, m_markerSave[static_cast<std::size_t>(index)].get(), kBombSize * i,
                         e.y) &&
                 ok;
    }
    m_graphDrawn = false;
    return ok;
}

void ZBombVw::OnSize(fw::UINT type, int cx, int cy) {
    WithDc([&](gdi::DeviceContext& dc) {
        EraseBomb(dc);
        EraseHitGraph(dc);
    });
    // Forced, as only the height has changed. The markers were erased above, while their old
    // positions still held.
    m_graph.Rescale(true, m_passSteps, m_fall.range, cy);
    if (m_passDrawn) {
        // Takes the line off its old row; with the flag cleared, the next UpdatePassLine draws it
        // anew instead of inverting a row that no longer shows it.
        WithDc([&](gdi::DeviceContext& dc) { XorPassLine(dc, m_passY); });
        m_passDrawn = false;
    }
    fw::View::OnSize(type, cx, cy);
    m_height = cy;
    // The back buffer was made anew for the size: the next paint draws everything.
    Invalidate(true);
}

void ZBombVw::OnDraw(gdi::DeviceContext& dc) {
    if (!m_drawTarget)
        m_height = GetClientRect().Height();
    // The background covers everything below, so these two calls matter for the flags they clear.
    // The bomb is not drawn here; it returns with its next move.
    EraseBomb(dc);
    EraseHitGraph(dc);
    ApplyDisplaySettings(dc);
    // The background wipes the line out, and inverting its old row would draw it instead of
    // removing it.
    m_passDrawn = false;
    // A device that answers -1 turns into a very large number here and gets kBackground.
    const unsigned colours = static_cast<unsigned>(dc.GetDeviceCaps(gdi::DeviceCap::NumColors));
    std::unique_ptr<gdi::Bitmap> background =
        gdi::LoadBitmap(colours < 240 ? kBackground16 : kBackground);
    if (!background)
        return;
    const gdi::Rect client = m_drawTarget ? gdi::Rect{0, 0, m_width, m_height} : GetClientRect();
    TileBitmap(*background, client, dc);
    // Drawn before the line on purpose: UpdatePassLine lifts the graph and puts it back, so the
    // saved pixels then include the line.
    DrawHitGraph(dc);
    UpdatePassLine(dc);
    DrawShields(dc);
}

// Passes activation on to the notes pane, so a click on this pane does not keep it there.
void ZBombVw::OnActivateView(bool activate, fw::View*, fw::View*) {
    if (!activate)
        return;
    auto* frame = dynamic_cast<ZSplitFrame*>(GetParentFrame());
    if (fw::View* notes = frame ? frame->GetSplitter().GetPane(1, 0) : nullptr)
        frame->SetActiveView(notes);
}

void ZBombVw::OnUpdateHint(LessonView*, std::int32_t, CLessonState*) {}
