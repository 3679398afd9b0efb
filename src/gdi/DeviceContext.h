#pragma once

// A device context: draws into the bitmap selected into it with the selected pen, brush and font.
//
// Pixel rules (device pixels, integer coordinates name pixel centres):
// - LineTo with a 1-pixel pen lights the pixels of a line from the current position to the end
//   point, the end point itself excluded. Per column (x-major lines) or per row (y-major lines)
//   one pixel is lit, the one nearest the exact line; where the line passes exactly halfway
//   between two pixels the upper one (x-major) or the left one (y-major) is lit. This is what the
//   diamond-exit rule of cosmetic lines gives for integer end points, in both directions.
//   Dashed and dotted pens continue their pattern from one LineTo to the next and restart at
//   MoveTo; their gaps are painted in the background colour when the background mode is opaque.
// - Wider pens fill the outline of the stroke: the set of pixel centres inside the rectangle of
//   the pen's width around the segment (left and top edges inside, right and bottom edges
//   outside), extended by half the width for square caps and closed by discs for round caps.
//   A horizontal 4-pixel flat line at y covers the rows y - 2 to y + 1 and the columns from its
//   start up to, not including, its end.
// - Rectangle, FillRect and every blit cover left <= x < right, top <= y < bottom. Rectangle draws
//   its outline with the pen on the outermost pixels and fills the inside with the brush; with
//   the null pen the filled area is one pixel smaller at the right and bottom. An empty
//   rectangle (no width or no height) draws nothing.
// - Polygon fills the pixel centres inside the polygon (alternate rule, left and top edges inside)
//   with the brush, then outlines it with the pen.
// - Everything is clipped to the selected bitmap and to the clip rectangle.
//
// The context refers to its objects; see Objects.h for their lifetime. Not thread-safe.

#include "gdi/Objects.h"
#include "gdi/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace gdi {

// Ternary raster operations; the code in bits 16 to 23 is the result for each combination of
// pattern (bit value 0xF0), source (0xCC) and destination (0xAA).
enum class Rop : std::uint32_t {
    SrcCopy = 0x00CC0020,
    SrcPaint = 0x00EE0086,   // source OR destination
    SrcAnd = 0x008800C6,     // source AND destination
    SrcInvert = 0x00660046,  // source XOR destination
    SrcErase = 0x00440328,   // source AND NOT destination
    NotSrcCopy = 0x00330008, // NOT source
    NotSrcErase = 0x001100A6,
    MergeCopy = 0x00C000CA,  // pattern AND source
    MergePaint = 0x00BB0226, // NOT source OR destination
    PatCopy = 0x00F00021,
    PatPaint = 0x00FB0A09,
    PatInvert = 0x005A0049, // pattern XOR destination
    DstInvert = 0x00550009,
    Blackness = 0x00000042,
    Whiteness = 0x00FF0062,
};

enum class BkMode { Transparent, Opaque };

// Text alignment: one horizontal and one vertical choice, combined with |.
inline constexpr unsigned kTaLeft = 0;
inline constexpr unsigned kTaRight = 2;
inline constexpr unsigned kTaCenter = 6;
inline constexpr unsigned kTaTop = 0;
inline constexpr unsigned kTaBottom = 8;
inline constexpr unsigned kTaBaseline = 24;

// DrawText formats, combined with |.
inline constexpr unsigned kDtLeft = 0x0;
inline constexpr unsigned kDtCenter = 0x1;
inline constexpr unsigned kDtRight = 0x2;
inline constexpr unsigned kDtTop = 0x0;
inline constexpr unsigned kDtVCenter = 0x4;
inline constexpr unsigned kDtBottom = 0x8;
inline constexpr unsigned kDtSingleLine = 0x20;
inline constexpr unsigned kDtNoClip = 0x100;
inline constexpr unsigned kDtCalcRect = 0x400;
inline constexpr unsigned kDtNoPrefix = 0x800;

enum class DeviceCap {
    HorzRes,   // screen width, pixels
    VertRes,   // screen height, pixels
    BitsPixel, // 32, or 1 for a context holding a monochrome bitmap
    NumColors, // -1: no palette
};

class DeviceContext {
public:
    // A memory context holding its own 1 x 1 monochrome bitmap, black text on white background,
    // opaque background mode, the black pen, the white brush and the system font.
    DeviceContext();
    // A context drawing into `surface` (a view's back buffer); the screen size reported by
    // GetDeviceCaps is the surface's size until SetScreenSize says otherwise.
    explicit DeviceContext(Bitmap& surface);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Each answers the object selected before. A null argument selects nothing and answers null.
    const Pen* SelectObject(const Pen* pen);
    const Brush* SelectObject(const Brush* brush);
    const Font* SelectObject(const Font* font);
    Bitmap* SelectObject(Bitmap* bitmap);

    const Pen* GetCurrentPen() const { return m_pen; }
    const Brush* GetCurrentBrush() const { return m_brush; }
    const Font* GetCurrentFont() const { return m_font; }
    Bitmap* GetCurrentBitmap() const { return m_bitmap; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    BkMode SetBkMode(BkMode mode);
    BkMode GetBkMode() const { return m_bkMode; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return m_textAlign; }

    // Clipping to one rectangle (besides the bitmap's bounds). SelectClipRect(nullopt) removes it;
    // IntersectClipRect narrows the current one.
    void SelectClipRect(std::optional<Rect> rect);
    void IntersectClipRect(int left, int top, int right, int bottom);
    // The area drawing can reach: the bitmap's bounds within the clip rectangle.
    Rect GetClipBox() const;

    Point MoveTo(int x, int y); // answers the previous position
    Point GetCurrentPosition() const { return m_position; }
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    // Paints the rectangle with `brush` (nothing for a null brush); pen and position untouched.
    void FillRect(const Rect& rect, const Brush* brush);
    void Polygon(std::span<const Point> points);
    // The arc of the ellipse inside (left, top)-(right, bottom), drawn with the pen from the ray
    // through (xStart, yStart) counter-clockwise (as seen on the screen) to the ray through
    // (xEnd, yEnd); equal rays give the whole ellipse.
    void Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);

    // Answers the colour set, or kClrInvalid when (x, y) is outside the bitmap or clip.
    COLORREF SetPixel(int x, int y, COLORREF colour);
    // kClrInvalid outside the bitmap or the clip rectangle.
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetNearestColor(COLORREF colour) const;
    int GetDeviceCaps(DeviceCap cap) const;
    void SetScreenSize(int width, int height);

    // Bounds accumulation (GDI's SetBoundsRect): while on, every drawing call adds the area it may
    // have changed, generously (a wide pen's or a glyph's overhang included), within the clip box.
    void EnableBounds(bool on);
    // The union so far (empty when nothing was drawn); the accumulation starts again.
    Rect TakeBounds();

    // Combines the source rectangle at (xSrc, ySrc) of `src` (unused, may be null, for the
    // operations that do not read a source), the selected brush and the destination rectangle at
    // (x, y) by `rop`. Destination pixels whose source lies outside the source bitmap are left
    // as they are. Between formats:
    // a colour source becomes monochrome by its context's background colour (that colour -> white,
    // every other -> black); a monochrome source becomes colour by this context's text colour
    // (black) and background colour (white). Answers false for a missing source.
    bool BitBlt(int x, int y, int width, int height, const DeviceContext* src, int xSrc, int ySrc,
                Rop rop);
    // BitBlt without a source: the rop may combine pattern and destination only.
    bool PatBlt(int x, int y, int width, int height, Rop rop);

    // Text in Windows-1252 bytes, with the selected font, text colour and alignment; in opaque
    // mode the text cell is first painted in the background colour.
    void TextOut(int x, int y, std::string_view text);
    // Single or multiple lines (split at line feeds) in `rect` by `format`; "&x" shows "x" unless
    // kDtNoPrefix. With kDtCalcRect the rectangle's right and bottom are set to fit and nothing is
    // drawn. Answers the text height.
    int DrawText(std::string_view text, Rect& rect, unsigned format);
    // Width of the text and the font's cell height, pixels; (0, 0) without a font.
    Size GetTextExtent(std::string_view text) const;
    // False without a font.
    bool GetTextMetrics(TextMetric& out) const;

private:
    friend class GdiObject;
    void OnObjectDestroyed(const GdiObject* object);
    template <class T> void Track(const T* oldObject, const T* newObject);

    // Drawing helpers.
    void PlotPen(int x, int y, COLORREF colour);
    void CosmeticLine(int x0, int y0, int x1, int y1);
    void WideLine(int x0, int y0, int x1, int y1);
    void FillSpanRows(const Rect& r, const Brush* brush);
    void FillPolygonPoints(const double* xs, const double* ys, int n, const Brush* brush,
                           COLORREF solid, bool useSolid);
    void FillDisc(double cx, double cy, double radius, COLORREF colour);
    std::uint32_t BrushWord(const Brush* brush, int x, int y) const;
    void DrawTextLine(int x, int y, std::string_view text);
    bool InClip(int x, int y) const;
    using Wide = std::int64_t;
    void AddBounds(Wide left, Wide top, Wide right, Wide bottom);
    int PenPad() const;

    std::unique_ptr<Bitmap> m_ownBitmap; // the 1 x 1 default of a memory context
    Bitmap* m_bitmap = nullptr;
    const Pen* m_pen = nullptr;
    const Brush* m_brush = nullptr;
    const Font* m_font = nullptr;
    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_bkColour = RGB(255, 255, 255);
    BkMode m_bkMode = BkMode::Opaque;
    unsigned m_textAlign = kTaLeft | kTaTop;
    std::optional<Rect> m_clip;
    Point m_position;
    int m_dashPos = 0; // position in the dash pattern, pixels from the last MoveTo
    Size m_screen;
    bool m_screenSet = false;
    bool m_boundsOn = false;
    Rect m_bounds;
};

} // namespace gdi
