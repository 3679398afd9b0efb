/*
 * Paints one status bar pane per call. DrawStatusPane picks symbol, key colour and text from the
 * bar id and pane index, then hands them to small helpers that place the bitmap first and the text
 * after it, using the bitmap's width. Nothing is remembered between calls: bitmaps are loaded for
 * each drawing and released when the helper returns.
 */
#include "training/StatusPanes.h"

#include "gdi/Resources.h"
#include "score/Glyphs.h"
#include "training/CommandIds.h"

#include <cstdio>
#include <string>

namespace {

// Each symbol is drawn with the key colour that counts as see-through in its bitmap: red for the
// target symbol and the lamps, magenta for the others. A wrong pairing would leave the bitmap's
// background visible.
constexpr gdi::COLORREF kRedKey = gdi::RGB(255, 0, 0);
constexpr gdi::COLORREF kMagentaKey = gdi::RGB(192, 0, 192);

constexpr int kTargetSymbol = 200;
constexpr int kPassedSymbol = 209;
constexpr int kLateSymbol = 335;
constexpr int kMissedSymbol = 336;
constexpr int kExampleMarker = 344;
constexpr int kLampYellow = 254;
constexpr int kLampGreen = 255;
constexpr int kLampGrey = 256;
constexpr int kLampRed = 257;
// Width the section text leaves for the marker, drawn or not.
constexpr int kMarkerWidth = 8;

int SymbolY(const gdi::Rect& rect, int bitmapHeight) {
    return (rect.bottom - rect.top) / 2 - bitmapHeight / 2 + 3;
}

// The bitmap at the pane's left; answers its width (0 when it cannot be loaded).
int DrawSymbol(gdi::DeviceContext& dc, int id, int x, const gdi::Rect& rect,
               gdi::COLORREF transparent) {
    std::unique_ptr<gdi::Bitmap> bitmap = gdi::LoadBitmap(id);
    if (!bitmap)
        return 0;
    DrawTransparentBitmap(dc, *bitmap, x, SymbolY(rect, bitmap->Height()), transparent);
    return bitmap->Width();
}

void DrawPaneText(gdi::DeviceContext& dc, int x, int y, const std::string& text) {
    // The context belongs to the caller, so its background mode is put back after the text is
    // drawn without a filled box behind it.
    const gdi::BkMode previous = dc.SetBkMode(gdi::BkMode::Transparent);
    dc.TextOut(x, y, text);
    dc.SetBkMode(previous);
}

// Symbol, then the text 4 pixels right of it.
void DrawSymbolAndText(gdi::DeviceContext& dc, int id, gdi::COLORREF key, const gdi::Rect& rect,
                       const char* text) {
    const int width = DrawSymbol(dc, id, rect.left + 2, rect, key);
    // The offset counts from the pane's edge, not from the symbol's 2-pixel inset: a 10-pixel
    // symbol covers left + 2 to left + 12 and the text starts at left + 14. If the bitmap fails to
    // load, the width is 0 and the text starts at left + 4.
    if (text)
        DrawPaneText(dc, rect.left + width + 4, rect.top, text);
}

void DrawSection(gdi::DeviceContext& dc, const gdi::Rect& rect, std::uint32_t value,
                 const char* sectionText) {
    if (value == 1) {
        DrawSymbolAndText(dc, kExampleMarker, kMagentaKey, rect, sectionText);
    } else if (sectionText) {
        DrawPaneText(dc, rect.left + kMarkerWidth + 4, rect.top, sectionText);
    }
}

} // namespace

int MidiLampBitmap(std::int32_t state) {
    // States 0 and 3 share the red lamp; state 1 and any value outside 0 to 4 fall through to
    // grey.
    switch (state) {
    case 0:
    case 3:
        return kLampRed;
    case 2:
        return kLampGreen;
    case 4:
        return kLampYellow;
    default:
        return kLampGrey;
    }
}

bool DrawStatusPane(gdi::DeviceContext& dc, std::uint32_t barId, int pane, const gdi::Rect& rect,
                    std::uint32_t value, const char* sectionText) {
    // The signed cast makes a stored 0xFFFFFFFF print as -1 instead of 4294967295.
    const auto number = [value] { return std::to_string(static_cast<std::int32_t>(value)); };
    if (barId == ID_MAIN_STATUSBAR) {
        if (pane == 1) {
            if (value == 0)
                return false;
            DrawSymbolAndText(dc, kTargetSymbol, kRedKey, rect, "Try Note Mode");
            return true;
        }
        if (pane == 2) {
            static constexpr char kMidi[] = "MIDI ";
            DrawPaneText(dc, rect.left + 2, rect.top, kMidi);
            // Measuring the label keeps the lamp clear of it in any font: with left 100 and a
            // 30-pixel label, the lamp goes to 132.
            const int x = rect.left + dc.GetTextExtent(kMidi).cx + 2;
            DrawSymbol(dc, MidiLampBitmap(static_cast<std::int32_t>(value)), x, rect, kRedKey);
            return true;
        }
        return false;
    }
    if (barId == ID_NOTE_STATUSBAR) {
        switch (pane) {
        case 2:
            DrawSection(dc, rect, value, sectionText);
            return true;
        case 4:
            DrawSymbolAndText(dc, kTargetSymbol, kRedKey, rect, number().c_str());
            return true;
        case 5:
            DrawSymbolAndText(dc, kPassedSymbol, kMagentaKey, rect, number().c_str());
            return true;
        case 6:
            DrawSymbolAndText(dc, kLateSymbol, kMagentaKey, rect, number().c_str());
            return true;
        case 7:
            DrawSymbolAndText(dc, kMissedSymbol, kMagentaKey, rect, number().c_str());
            return true;
        default:
            return false;
        }
    }
    if (barId == ID_PHRASE_STATUSBAR && pane == 2) {
        DrawSection(dc, rect, value, sectionText);
        return true;
    }
    return false;
}
