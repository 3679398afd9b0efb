/*
 * Creates the bitmaps, pens and brushes of the drawing layer and keeps contexts from holding on to
 * dead ones. The creation functions pass through one shared countdown that can make a chosen
 * creation fail, which font creation uses too. An ordinary object lists the contexts it is
 * selected into and notifies them when it is destroyed. Stock objects are static, shared and left
 * out of that list.
 */
#include "gdi/Objects.h"

#include "gdi/DeviceContext.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {
// Creations still to succeed before one fails; 0 means the next one fails and a negative value
// means no failure is due.
int g_failAfter = -1;
} // namespace

void InjectCreateFailure(int afterCount) {
    g_failAfter = afterCount;
}

// After InjectCreateFailure(2) the counter goes 2, 1, 0 over two successes; the third call fails
// and sets it to -1, so later ones succeed again.
bool detail::CreationAllowed() {
    if (g_failAfter < 0)
        return true;
    if (g_failAfter == 0) {
        g_failAfter = -1;
        return false;
    }
    --g_failAfter;
    return true;
}

COLORREF GetSysColor(SysColor which) {
    switch (which) {
    case SysColor::Window:
        return RGB(255, 255, 255);
    case SysColor::WindowText:
        return RGB(0, 0, 0);
    }
    return RGB(0, 0, 0);
}

GdiObject::~GdiObject() {
    // The contexts reset their selection to their defaults; none may still point here.
    std::vector<DeviceContext*> users;
    // The list is emptied first, so a RemoveUser call made during the loop cannot change the
    // vector being walked. The derived part of the object is already destroyed here, so a context
    // may use the pointer only to recognise the object.
    users.swap(m_users);
    for (DeviceContext* dc : users)
        dc->OnObjectDestroyed(this);
}

// Adds one entry per call without looking for duplicates; RemoveUser takes one away, so calls must
// come in pairs.
void GdiObject::AddUser(DeviceContext* dc) const {
    if (!m_stock)
        m_users.push_back(dc);
}

void GdiObject::RemoveUser(DeviceContext* dc) const {
    if (m_stock)
        return;
    auto it = std::find(m_users.begin(), m_users.end(), dc);
    if (it != m_users.end())
        m_users.erase(it);
}

// Bitmap

Bitmap::Bitmap(int width, int height, bool monochrome)
    : m_width(width), m_height(height), m_monochrome(monochrome),
      m_bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u) {}

Bitmap::~Bitmap() = default;

COLORREF Bitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return kClrInvalid;
    return ToColour(m_bits[static_cast<std::size_t>(y) * m_width + x]);
}

void Bitmap::SetPixel(int x, int y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    std::uint32_t w = ToWord(colour);
    // Reduced on writing, so that the stored words of a monochrome bitmap stay pure black or
    // white.
    if (m_monochrome)
        w = ToMonoWord(w);
    m_bits[static_cast<std::size_t>(y) * m_width + x] = w;
}

// The channel sum runs from 0 to 765. (128, 128, 127) sums to 383 and turns white; (127, 127, 127)
// sums to 381 and turns black.
std::uint32_t Bitmap::ToMonoWord(std::uint32_t w) {
    const unsigned sum = ((w >> 16) & 0xFF) + ((w >> 8) & 0xFF) + (w & 0xFF);
    return sum >= 383 ? 0xFFFFFFFFu : 0xFF000000u;
}

// Goes through CreateBitmap, so a clone counts as a creation and can be refused like one.
std::unique_ptr<Bitmap> Bitmap::Clone() const {
    auto copy = CreateBitmap(m_width, m_height, BitsPixel());
    if (copy)
        copy->m_bits = m_bits;
    return copy;
}

std::unique_ptr<Bitmap> CreateBitmap(int width, int height, int bitsPixel) {
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    if (bitsPixel != 1 && bitsPixel != 32)
        return nullptr;
    // Asked after the argument checks, so a call with bad arguments does not use up the countdown.
    if (!detail::CreationAllowed())
        return nullptr;
    return std::make_unique<Bitmap>(width, height, bitsPixel == 1);
}

std::unique_ptr<Bitmap> CreateCompatibleBitmap(const DeviceContext& dc, int width, int height) {
    const Bitmap* current = dc.GetCurrentBitmap();
    return CreateBitmap(width, height, current ? current->BitsPixel() : 32);
}

// The caller must supply width * height words; only a null pointer is detected.
std::unique_ptr<Bitmap> CreateBitmapFromWords(int width, int height, const std::uint32_t* words) {
    if (!words)
        return nullptr;
    auto bitmap = CreateBitmap(width, height, 32);
    if (!bitmap)
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint32_t* bits = bitmap->Bits();
    // The high byte is forced to 0xFF to keep the word format that Bitmap promises.
    for (std::size_t i = 0; i < n; ++i)
        bits[i] = 0xFF000000u | (words[i] & 0x00FFFFFFu);
    return bitmap;
}

// Pens and brushes

Pen::Pen(PenStyle style, int width, COLORREF colour, EndCap cap, bool stock)
    : GdiObject(stock), m_style(style), m_width(width), m_colour(colour & 0x00FFFFFFu), m_cap(cap) {
}

std::unique_ptr<Pen> CreatePen(PenStyle style, int width, COLORREF colour, EndCap cap) {
    if (width < 0)
        return nullptr;
    if (!detail::CreationAllowed())
        return nullptr;
    if (width == 0)
        width = 1;
    // Runs after width 0 has become 1, so a dashed pen of width 0 keeps its dashes. A Null pen
    // keeps its style at any width.
    if (width > 1 && (style == PenStyle::Dash || style == PenStyle::Dot))
        style = PenStyle::Solid;
    return std::make_unique<Pen>(style, width, colour, cap);
}

Brush::Brush(BrushStyle style, COLORREF colour, std::unique_ptr<Bitmap> pattern, bool stock)
    : GdiObject(stock), m_style(style), m_colour(colour & 0x00FFFFFFu),
      m_pattern(std::move(pattern)) {}

Brush::~Brush() = default;

std::unique_ptr<Brush> CreateSolidBrush(COLORREF colour) {
    if (!detail::CreationAllowed())
        return nullptr;
    return std::make_unique<Brush>(BrushStyle::Solid, colour, nullptr);
}

std::unique_ptr<Brush> CreatePatternBrush(const Bitmap& pattern) {
    if (!detail::CreationAllowed())
        return nullptr;
    // Built directly and not through Clone or CreateBitmap, so that one brush consumes one
    // creation and not two.
    auto copy = std::make_unique<Bitmap>(pattern.Width(), pattern.Height(), pattern.IsMonochrome());
    std::memcpy(copy->Bits(), pattern.Bits(),
                static_cast<std::size_t>(pattern.Width()) * pattern.Height() * 4);
    return std::make_unique<Brush>(BrushStyle::Pattern, 0, std::move(copy));
}

// Stock objects

const Pen* GetStockPen(StockObject which) {
    static const Pen white(PenStyle::Solid, 1, RGB(255, 255, 255), EndCap::Round, true);
    static const Pen black(PenStyle::Solid, 1, RGB(0, 0, 0), EndCap::Round, true);
    static const Pen null(PenStyle::Null, 1, RGB(0, 0, 0), EndCap::Round, true);
    switch (which) {
    case StockObject::WhitePen:
        return &white;
    case StockObject::NullPen:
        return &null;
    default:
        return &black;
    }
}

// Falls back to white for every value other than the black or null brush.
const Brush* GetStockBrush(StockObject which) {
    static const Brush white(BrushStyle::Solid, RGB(255, 255, 255), nullptr, true);
    static const Brush black(BrushStyle::Solid, RGB(0, 0, 0), nullptr, true);
    static const Brush null(BrushStyle::Null, 0, nullptr, true);
    switch (which) {
    case StockObject::BlackBrush:
        return &black;
    case StockObject::NullBrush:
        return &null;
    default:
        return &white;
    }
}

} // namespace gdi
