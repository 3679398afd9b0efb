#pragma once

// The drawing objects of the raster layer: bitmaps, pens, brushes and fonts.
//
// Objects are created by the Create... functions, which answer an empty pointer when the object
// cannot be made (bad arguments, a font that cannot be loaded, or a failure injected by a test);
// the caller owns what it gets. A device context only refers to the objects selected into it: an
// object destroyed while it is still selected is replaced in that context by the context's
// default object, so a context never draws with a dead object.
//
// Not thread-safe: user-interface thread, or one thread per set of objects and contexts.

#include "gdi/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

class DeviceContext;

// Base of every drawing object: keeps the contexts an object is selected into.
class GdiObject {
public:
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

protected:
    GdiObject() = default;
    explicit GdiObject(bool stock) : m_stock(stock) {}
    ~GdiObject();

private:
    friend class DeviceContext;
    void AddUser(DeviceContext* dc) const;
    void RemoveUser(DeviceContext* dc) const;

    bool m_stock = false;
    mutable std::vector<DeviceContext*> m_users;
};

// A top-down pixel surface, either 32 bits per pixel (RGB) or monochrome (1 bit per pixel; its
// pixels are black or white). Pixels are kept as 0xFFRRGGBB words, width words per row, so a
// view can show the surface without converting it.
class Bitmap : public GdiObject {
public:
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitsPixel() const { return m_monochrome ? 1 : 32; }
    bool IsMonochrome() const { return m_monochrome; }

    // The colour at (x, y); kClrInvalid outside the bitmap.
    COLORREF GetPixel(int x, int y) const;
    // Sets (x, y) (nothing outside the bitmap); a monochrome bitmap takes the nearer of black
    // and white.
    void SetPixel(int x, int y, COLORREF colour);

    // Row-major pixel words, Width() per row.
    const std::uint32_t* Bits() const { return m_bits.data(); }
    std::uint32_t* Bits() { return m_bits.data(); }

    // A new bitmap of the same format and pixels; empty when it cannot be made.
    std::unique_ptr<Bitmap> Clone() const;

    // Pixel word <-> colour.
    static constexpr std::uint32_t ToWord(COLORREF c) {
        return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
               (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
               static_cast<std::uint32_t>(GetBValue(c));
    }
    static constexpr COLORREF ToColour(std::uint32_t w) {
        return RGB(static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 8) & 0xFF),
                   static_cast<int>(w & 0xFF));
    }
    // The word a monochrome bitmap stores for a colour: white when the channels sum to at least
    // 383 (the brighter half), else black.
    static std::uint32_t ToMonoWord(std::uint32_t w);

    Bitmap(int width, int height, bool monochrome);
    ~Bitmap();

private:
    int m_width = 0;
    int m_height = 0;
    bool m_monochrome = false;
    std::vector<std::uint32_t> m_bits;
};

inline constexpr int kMaxBitmapSide = 32767;

// A bitmap of width x height pixels, all black; bitsPixel 1 (monochrome) or 32. Empty for a side
// below 1 or above kMaxBitmapSide, or another depth.
std::unique_ptr<Bitmap> CreateBitmap(int width, int height, int bitsPixel);
// A bitmap of the format of the bitmap selected into `dc` (a fresh memory context holds a 1 x 1
// monochrome bitmap, so its compatible bitmaps are monochrome).
std::unique_ptr<Bitmap> CreateCompatibleBitmap(const DeviceContext& dc, int width, int height);
// A 32-bit bitmap from top-down 0xRRGGBB words (the high byte is ignored).
std::unique_ptr<Bitmap> CreateBitmapFromWords(int width, int height, const std::uint32_t* words);

enum class PenStyle {
    Solid,
    Dash, // 18 on, 6 off
    Dot,  // 3 on, 3 off
    Null, // draws nothing
};

enum class EndCap {
    Round,
    Square,
    Flat,
};

// A pen: 1 pixel wide pens draw cosmetic lines (the last pixel excluded, dashes continued across
// the segments of one path); wider pens are solid and draw with their end caps.
class Pen : public GdiObject {
public:
    PenStyle Style() const { return m_style; }
    int Width() const { return m_width; }
    COLORREF Colour() const { return m_colour; }
    EndCap Cap() const { return m_cap; }

    Pen(PenStyle style, int width, COLORREF colour, EndCap cap, bool stock = false);

private:
    PenStyle m_style;
    int m_width;
    COLORREF m_colour;
    EndCap m_cap;
};

// A pen; width 0 counts as 1. Styled (dash, dot) pens wider than 1 pixel draw solid, as on the
// platform. Empty for a negative width.
std::unique_ptr<Pen> CreatePen(PenStyle style, int width, COLORREF colour,
                               EndCap cap = EndCap::Round);

enum class BrushStyle {
    Solid,
    Null,    // paints nothing
    Pattern, // a bitmap tiled from the context's origin
};

class Brush : public GdiObject {
public:
    BrushStyle Style() const { return m_style; }
    COLORREF Colour() const { return m_colour; }
    // The pattern of a pattern brush (a copy made at creation), else null.
    const Bitmap* PatternBitmap() const { return m_pattern.get(); }

    Brush(BrushStyle style, COLORREF colour, std::unique_ptr<Bitmap> pattern, bool stock = false);
    ~Brush();

private:
    BrushStyle m_style;
    COLORREF m_colour;
    std::unique_ptr<Bitmap> m_pattern;
};

std::unique_ptr<Brush> CreateSolidBrush(COLORREF colour);
// A brush tiling a copy of `pattern`; a monochrome pattern paints its black pixels in the text
// colour and its white pixels in the background colour of the context it is used in.
std::unique_ptr<Brush> CreatePatternBrush(const Bitmap& pattern);

enum class FontQuality { Default, Draft, Proof, NonAntialiased, Antialiased, ClearType };

// A font request. height > 0 asks for a cell height (ascent + descent) of that many pixels,
// height < 0 for a character (em) height of -height pixels, 0 for a default of 12 pixels em.
// Weight 100 to 900 (400 normal, 700 bold; 0 means normal).
struct LogFont {
    int height = 0;
    int weight = 400;
    bool italic = false;
    FontQuality quality = FontQuality::Default;
    int pitchAndFamily = 0; // kept for the caller; matching goes by face, weight and slant
    std::string faceName;
};

struct TextMetric {
    int height = 0; // ascent + descent, pixels
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0; // height - em
    int externalLeading = 0;
    int aveCharWidth = 0; // advance of 'x'
    int maxCharWidth = 0;
};

struct FontFace; // FreeType face and glyph cache, private to Font.cpp

// The Unicode code point of a Windows-1252 byte; the five unassigned bytes map to the control
// characters of the same number.
char32_t DecodeCp1252(unsigned char byte);

// A font: a face found by fontconfig at one pixel size, rendered with greyscale antialiasing
// (also for ClearType requests). Text is Windows-1252 bytes.
class Font : public GdiObject {
public:
    const LogFont& GetLogFont() const { return m_logFont; }
    const TextMetric& Metrics() const { return m_metrics; }
    // The file fontconfig chose, for diagnostics.
    const std::string& FilePath() const;
    FontFace& Face() const { return *m_face; }

    Font(const LogFont& logFont, std::unique_ptr<FontFace> face, bool stock = false);
    ~Font();

private:
    LogFont m_logFont;
    TextMetric m_metrics;
    std::unique_ptr<FontFace> m_face;
};

// Matches the face name through fontconfig: a face name ending in "Bold", "Italic" or "Bold
// Italic" asks for that style of the family before it; "Arial" and "Times New Roman" resolve to
// the metric-compatible Liberation faces by the system's font configuration. Empty when no font
// file can be loaded.
std::unique_ptr<Font> CreateFontIndirect(const LogFont& logFont);

enum class StockObject {
    WhiteBrush,
    BlackBrush,
    NullBrush,
    WhitePen,
    BlackPen,
    NullPen,
    SystemFont, // bold sans serif, 16 pixel cell
};

// The shared default objects; never deleted. GetStockFont may answer null when no font can be
// loaded at all.
const Pen* GetStockPen(StockObject which);
const Brush* GetStockBrush(StockObject which);
const Font* GetStockFont(StockObject which);

// Test support: the next `afterCount` object creations succeed and the one after fails, once.
// A negative count switches injection off. Covers every Create... function and LoadBitmap.
void InjectCreateFailure(int afterCount);

namespace detail {
// Consumes one creation; false when an injected failure is due.
bool CreationAllowed();
} // namespace detail

} // namespace gdi
