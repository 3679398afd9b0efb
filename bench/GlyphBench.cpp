// Drawing a staff pair with 64 noteheads and their accidentals through the glyph primitives: the
// lines, both clefs, both key signatures and, per note, its measure-state accidental and a head
// drawn by a masked transparent blit.

#include "gdi/Resources.h"
#include "score/Glyphs.h"
#include "score/ScoreRenderer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 200;

// Members are built in declaration order and destroyed in reverse: dc draws into *surface, so
// surface must stay declared above it.
struct Scene {
    CScoreRenderer renderer;
    std::unique_ptr<gdi::Bitmap> surface = gdi::CreateBitmap(kWidth, kHeight, 32);
    gdi::DeviceContext dc{*surface};
    std::unique_ptr<gdi::Bitmap> clefs[2] = {gdi::LoadBitmap(308), gdi::LoadBitmap(309)};

    Scene() {
        renderer.SetHighlightColour(gdi::RGB(239, 239, 239));
        renderer.m_drawingArea = ScoreRect{0, 0, kWidth, kHeight};
        for (int n = 0; n < 2; ++n) {
            CStaff& s = renderer.m_staves[n];
            s.SetClef(n == 0 ? kClefTreble : kClefBass);
            s.SetKey(-3);
            s.m_visible = 1;
            s.m_xStart = 8;
            s.m_xEnd = kWidth - 8;
            // Staff tops fall at 40 and 128.
            s.m_topY = 40 + 88 * n;
        }
    }

    // One drawing of the whole pair; answers the number of notes drawn.
    int Draw() {
        // The previous brush and pen are kept and selected back at the end, so dc does not go on
        // holding the renderer's objects between drawings.
        const gdi::Brush* oldBrush = dc.SelectObject(renderer.HighlightBrush());
        dc.FillRect(gdi::Rect{0, 0, kWidth, kHeight}, renderer.HighlightBrush());
        const gdi::Pen* oldPen = dc.SelectObject(renderer.StaffPen());
        int notes = 0;
        for (int n = 0; n < 2; ++n) {
            CStaff& staff = renderer.m_staves[n];
            staff.DrawLines(dc);
            DrawTransparentBitmap(dc, *clefs[n], staff.m_xStart + 4, staff.m_topY - 16,
                                  gdi::RGB(255, 255, 255));
            renderer.DrawStaffKeySignature(dc, n, 34, kModeBlack);
            // 5 and 19 share no factor, so the first 19 notes of a staff all differ: offsets 0, 5,
            // 10, 15, 1, 6 and so on, within 60 to 78 on the upper staff and 40 to 58 on the
            // lower.
            for (int i = 0; i < 32; ++i) {
                // Eight notes make a measure here; the reset at 0, 8, 16 and 24 lets a sign be
                // needed again.
                if (i % 8 == 0)
                    staff.ResetAccidentals();
                // A chromatic walk, so that many notes need a sign.
                const int pitch = (n == 0 ? 60 : 40) + (i * 5) % 19;
                SpelledNote spelled;
                // The order matters: the pitch is spelled first, then checked against the signs
                // already in the measure, and only then is spelled.accidental read for the glyph
                // and its width.
                const int position = staff.PitchPosition(pitch, spelled);
                staff.ApplyAccidental(spelled, position);
                // Runs from 110 to 1040, inside the 1100-pixel surface.
                const int x = 110 + 30 * i;
                renderer.DrawAccidentalGlyph(dc, n, spelled.accidental,
                                             x - 2 - AccidentalWidth(spelled.accidental), position,
                                             kModeBlack);
                // One staff position is 4 pixels high, and the head's bitmap starts one position
                // above its own.
                renderer.DrawNoteheadTransparent(dc, renderer.NoteheadStrip(kNoteheadFilled), x,
                                                 staff.m_topY + 4 * position - 4, 0, kModeBlack);
                ++notes;
            }
        }
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        return notes;
    }
};

void BM_StaffPairWith64Notes(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.Draw());
        benchmark::ClobberMemory();
    }
    // 64 is two staves of 32 notes; it has to follow the loops in Draw.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_StaffPairWith64Notes)->Unit(benchmark::kMicrosecond);

// Times the blit alone: the strip is looked up once before the loop, and the head lands on the
// same spot each time without clearing.
void BM_OneTransparentNotehead(benchmark::State& state) {
    Scene scene;
    const gdi::Bitmap* strip = scene.renderer.NoteheadStrip(kNoteheadFilled);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            scene.renderer.DrawNoteheadTransparent(scene.dc, strip, 200, 60, 1, kModeBlack));
}
BENCHMARK(BM_OneTransparentNotehead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
