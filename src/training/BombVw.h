#pragma once

// ZBombVw: the timer pane above the note view in the note-mode frame. A bomb falls from the top to
// the bottom on the pane's own 40-ms timer past a pass line; a gauge of the shields stands at the
// right edge and a small graph of the last seven hit times at the left. Driven only by the note
// view's WM_BOMBINFO and WM_SHIELDSINFO; it reports BOMB_EXPLODED back when the bomb reaches the
// bottom. The moving parts are drawn over saved backgrounds and the pass line by exclusive or, so
// a tick never repaints the pane.
//
// The fall, the pass line, the gauge and the hit graph are computed by the plain records below
// (BombFall, HitGraph and the geometry functions), which tests check as data. UI thread only.

#include "framework/View.h"
#include "gdi/Objects.h"
#include "training/LessonView.h"

#include <array>
#include <cstdint>
#include <memory>

// Pixels of the bomb and the markers, and of the gauge strip.
inline constexpr int kBombSize = 8;
inline constexpr int kShieldsStrip = 20;
inline constexpr std::uint32_t kHitEmpty = 0xFFFFFFFF;

// Bomb y after `range - remaining` of `range` steps in a pane `height` high.
int BombY(std::uint32_t range, std::uint32_t remaining, int height);
// Pass line y: pass steps x height / range (unsigned); 0 for a range of 0.
int PassLineY(std::uint32_t passSteps, int height, std::uint32_t range);
// The y at which the spent part of the shields gauge ends.
int ShieldsSplit(int height, int shields);

// The fall of the bomb.
struct BombFall {
    enum State { Stopped = 0, Falling = 1, Paused = 2 };
    enum class Step { None, Moved, Exploded };

    std::uint32_t range = 0;
    std::uint32_t remaining = 0;
    int y = 0;
    State state = Stopped;

    void Start(std::uint32_t steps) {
        range = remaining = steps;
        y = 0;
        state = Falling;
    }
    // One tick while falling: Moved when y changed, Exploded (and stopped) once nothing remains.
    Step Tick(int height);
};

// The last seven hit times, oldest first from `oldest`.
struct HitGraph {
    struct Entry {
        std::uint32_t value = kHitEmpty;
        int kind = 0; // 0 none, 1 passed, 2 late, 3 missed
        int y = -1;
    };
    static constexpr int kEntries = 7;

    std::array<Entry, kEntries> entries{};
    int oldest = 0;
    bool initialised = false;
    std::uint32_t range = 0; // the range the y values were computed for

    void Reset(std::uint32_t currentRange);
    // Answers the kind of the new oldest entry.
    int Push(std::uint32_t value, std::uint32_t passSteps, std::uint32_t currentRange, int height);
    void Rescale(bool force, std::uint32_t passSteps, std::uint32_t currentRange, int height);
    // The entry shown at column i (0 oldest, 6 newest).
    const Entry& Column(int i) const { return entries[(oldest + i) % kEntries]; }

private:
    static void Place(Entry& e, std::uint32_t passSteps, std::uint32_t currentRange, int height);
};

class ZBombVw : public fw::View, public LessonView {
public:
    ZBombVw();
    ~ZBombVw() override;

    void OnInitialUpdate() override;
    void OnDraw(gdi::DeviceContext& dc) override;
    // The pane never stays the frame's active view: activating it activates the note view below.
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;

    LessonViewKind ViewKind() const override { return LessonViewKind::Other; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;

    platform::LRESULT OnBombInfo(platform::WPARAM code, platform::LPARAM value);
    platform::LRESULT OnShieldsInfo(platform::WPARAM, platform::LPARAM value);

    // Test seams: the state as data, and the settings the drawing reads.
    const BombFall& Fall() const { return m_fall; }
    const HitGraph& Graph() const { return m_graph; }
    std::uint32_t PassSteps() const { return m_passSteps; }
    int PassY() const { return m_passY; }
    int Shields() const { return m_shields; }
    int BombX() const { return m_bombX; }
    void SetDisplay(bool hitGraph, bool shieldsBar);
    // Draws on `dc` until ResetDrawTarget (tests draw into a canvas instead of the back buffer).
    void SetDrawTarget(gdi::DeviceContext* dc, int height);

protected:
    void OnTimer(fw::UINT id) override;
    void OnSize(fw::UINT type, int cx, int cy) override;

private:
    template <class F> void WithDc(F&& draw);
    fw::View* GetNoteView() const;
    void ApplyDisplaySettings(gdi::DeviceContext& dc);
    bool StartTimer(const char* caption);
    void DrawBomb(gdi::DeviceContext& dc);
    void EraseBomb(gdi::DeviceContext& dc);
    void UpdatePassLine(gdi::DeviceContext& dc);
    void XorPassLine(gdi::DeviceContext& dc, int y);
    void DrawShields(gdi::DeviceContext& dc);
    void AddHit(gdi::DeviceContext& dc, std::uint32_t value);
    void DrawHitGraph(gdi::DeviceContext& dc);
    bool EraseHitGraph(gdi::DeviceContext& dc);
    int Width() const;

    static constexpr fw::UINT kTimerId = 2;

    fw::View* m_noteView = nullptr;
    BombFall m_fall;
    HitGraph m_graph;
    int m_height = 0;
    int m_width = 0;
    int m_bombX = 0;
    bool m_bombDrawn = false;
    std::uint32_t m_passSteps = 0;
    int m_passY = 0;
    int m_previousPassY = 0;
    bool m_passDrawn = false;
    bool m_graphDrawn = false;
    int m_shields = 100;
    bool m_showHitGraph = true;
    bool m_showShields = true;
    gdi::DeviceContext* m_drawTarget = nullptr;

    std::unique_ptr<gdi::Bitmap> m_bomb;
    std::unique_ptr<gdi::Bitmap> m_bombSave;
    std::unique_ptr<gdi::Bitmap> m_passPattern;
    std::unique_ptr<gdi::Brush> m_passBrush;
    std::unique_ptr<gdi::Bitmap> m_markers[3];
    std::array<std::unique_ptr<gdi::Bitmap>, HitGraph::kEntries> m_markerSave;
    std::unique_ptr<gdi::Font> m_font;
};
