// Clefs, time signatures and the empty staves of a renderer.

#include "score/Glyphs.h"
#include "score/ScoreRenderer.h"
#include "score/Staff.h"

#include "gdi/Resources.h"

#include <cstdint>
#include <cstdio>

namespace {

// Colour key for each glyph drawn here: white pixels of a bitmap are left out, so the staff lines
// behind it stay visible.
constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);

constexpr int kTrebleClefResource = 308;
constexpr int kBassClefResource = 309;
constexpr int kDigitStripResource = 211;
constexpr int kCommonTimeResource = 212;
constexpr int kCutTimeResource = 213;
constexpr int kDigitWidth = 10;
constexpr int kDigitHeight = 15;

// Loads a glyph for the time of one drawing and draws it white-transparent.
void DrawResource(gdi::DeviceContext& dc, int resource, int x, int y) {
    // A bitmap that fails to load is skipped silently; the callers still answer 1.
    if (auto glyph = gdi::LoadBitmap(resource))
        DrawTransparentBitmap(dc, *glyph, x, y, kWhite);
}

// The digits of `number` cut from the strip, the first at (x, y), each next 10 pixels on.
void DrawNumber(gdi::DeviceContext& dc, const gdi::Bitmap& strip, const char* digits, int x,
                int y) {
    // The strip holds the digits side by side from 0, so '4' is cut at x = 40. The text may hold
    // only '0' to '9', as any other character would select a cell outside them.
    for (const char* d = digits; *d; ++d, x += kDigitWidth)
        DrawTransparentCell(dc, strip, kDigitWidth * (*d - '0'), 0, kDigitWidth, kDigitHeight, x, y,
                            kWhite);
}

} // namespace

int CStaff::DrawClef(gdi::DeviceContext& dc, int x, int mode) const {
    if (!m_visible || (m_clef != kClefTreble && m_clef != kClefBass))
        return 0;
    const int left = m_xStart + x;
    const int top = m_topY - 16;
    // Erasing fills a box 24 pixels wide and 64 high, from 16 above m_topY to 48 below it, without
    // loading the glyph.
    if (mode == kModeErase)
        return PaintWindowColour(dc, left, top, left + 24, m_topY + 48) ? 1 : 0;
    DrawResource(dc, m_clef == kClefTreble ? kTrebleClefResource : kBassClefResource, left, top);
    return 1;
}

int CStaff::DrawTimeSignature(gdi::DeviceContext& dc, MetrePair metre, int x, int mode,
                              int timeSymbols) const {
    if (!m_visible)
        return 0;
    // Erasing paints nothing here, yet still answers 1 for a visible staff.
    if (mode == kModeErase)
        return 1;
    const int left = static_cast<std::int16_t>(m_xStart + x);
    if (timeSymbols) {
        if (metre.numerator == 4 && metre.denominator == 4) {
            DrawResource(dc, kCommonTimeResource, left, m_topY + 8);
            return 1;
        }
        // Only 4/4 and 2/2 have a symbol; other metres fall through to digits even with
        // timeSymbols set.
        if (metre.numerator == 2 && metre.denominator == 2) {
            DrawResource(dc, kCutTimeResource, left, m_topY + 5);
            return 1;
        }
    }
    auto strip = gdi::LoadBitmap(kDigitStripResource);
    if (!strip)
        return 1;
    char upper[4];
    char lower[4];
    const int n = std::snprintf(upper, sizeof upper, "%d", metre.numerator);
    const int m = std::snprintf(lower, sizeof lower, "%d", metre.denominator);
    // The wider number sets the width and the narrower is centred on it: for 12/8, w is 2, so "12"
    // starts at left and "8" 5 pixels further right.
    const int w = n > m ? n : m;
    DrawNumber(dc, *strip, upper, left + (w - n) * kDigitWidth / 2, m_topY + 1);
    DrawNumber(dc, *strip, lower, left + (w - m) * kDigitWidth / 2, m_topY + 17);
    return 1;
}

int CScoreRenderer::DrawStaves(gdi::DeviceContext& dc) const {
    // Without the staff-line pen the lines are left out, the clefs still drawn.
    const gdi::Pen* old = m_staffLinePen ? dc.SelectObject(m_staffLinePen) : nullptr;
    for (const CStaff& staff : m_staves) {
        // Lines go first so that the clef is drawn over them.
        if (m_staffLinePen)
            staff.DrawLines(dc);
        staff.DrawClef(dc, 9, kModeBlack);
    }
    // Puts the earlier pen back, so the caller's device context keeps its own selection.
    if (old)
        dc.SelectObject(old);
    return 1;
}
