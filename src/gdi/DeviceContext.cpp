/*
 * Draws pixels, lines, filled shapes, arcs, blits and text in software, straight into the 32-bit
 * words of the selected bitmap. A drawing call reports the area it may touch to AddBounds and
 * limits its writes to GetClipBox, the surface cut by m_clip. Pen, brush, font and bitmap are
 * borrowed: Track registers the context with them, and OnObjectDestroyed puts a stock object or a
 * private bitmap in place of one that dies. Lines share m_position and m_dashPos, so figures built
 * from LineTo save and restore both. Direct writes to a monochrome surface go through ToMonoWord
 * first.
 */
#include "gdi/DeviceContext.h"

#include "gdi/FontFace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace gdi {

namespace {

// Black and white as stored in a bitmap, with the top byte set; comparisons against them must
// include that byte.
constexpr std::uint32_t kBlackWord = 0xFF000000u;
constexpr std::uint32_t kWhiteWord = 0xFFFFFFFFu;

// Lines across the whole int range have products of more than 64 bits.
__extension__ typedef __int128 Wide;

// ceil(a / b) and floor(a / b) for b > 0.
Wide FloorDiv(Wide a, Wide b) {
    // C++ division truncates towards zero, so an inexact negative quotient is one too high: -7 / 2
    // gives -3, and the step down makes it -4.
    Wide q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}
// Negating twice turns floor into ceiling: for 7 / 2, the floor of -3.5 is -4, which gives 4.
Wide CeilDiv(Wide a, Wide b) {
    return -FloorDiv(-a, b);
}

// i * d / b rounded to the nearest integer, an exact half going down (b > 0, |i * d / b| within
// 64 bits).
std::int64_t RoundHalfDown(std::int64_t i, std::int64_t d, std::int64_t b) {
    // Lines within the screen keep the products far inside 64 bits, and a 128-bit division is a
    // library call for every pixel of every line.
    constexpr std::int64_t kSmall = std::int64_t{1} << 30;
    if (d == 0)
        return 0; // horizontal and vertical lines: staff lines, stems, bar lines
    // With i and d below 2^30 in size, 2 * i * d stays below 2^61, so 64 bits are enough on this
    // path.
    if (i > -kSmall && i < kSmall && d > -kSmall && d < kSmall && b < kSmall) {
        // For i = 1, d = 1, b = 2, n is 0 and the result 0, so the half goes down. For i = 3, d =
        // 1, b = 4, n is -2, its floor over 8 is -1 and the result 1.
        const std::int64_t n = b - 2 * i * d; // ceil(-n / 2b) = -floor(n / 2b)
        const std::int64_t q = 2 * b;
        std::int64_t floor = n / q;
        if (n % q != 0 && n < 0)
            --floor;
        return -floor;
    }
    const Wide a = Wide{i} * d;
    // The same formula in 128 bits: the ceiling of a / b - 1/2, with both sides doubled to stay in
    // whole numbers.
    return static_cast<std::int64_t>(CeilDiv(2 * a - b, 2 * Wide{b}));
}

// The code is a truth table: bit i holds the result for the inputs with i = 4p + 2s + d, applied
// to all 32 bits at once. The cases in the switch are shortcuts for the loop below and must agree
// with it; 0x88 has bits 3 and 7 set, the two rows where s and d are both 1.
std::uint32_t EvalRop(std::uint32_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    switch (code) {
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFFFu;
    case 0xCC:
        return s;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x66:
        return s ^ d;
    case 0x33:
        return ~s;
    case 0xBB:
        return ~s | d;
    case 0x55:
        return ~d;
    case 0xF0:
        return p;
    case 0x5A:
        return p ^ d;
    default:
        break;
    }
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((code >> i) & 1u))
            continue;
        // Each set bit adds one AND term. Code 0xC0 has bits 6 and 7, giving p & s & ~d | p & s &
        // d, which is p & s.
        r |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
    }
    return r;
}

// The source matters if flipping s changes any entry; the shift by 2 lines up entries that differ
// in s alone. 0xCC gives 0x33, so it is used; 0x5A gives 0, so BitBlt may run without a source.
bool RopUsesSource(std::uint32_t code) {
    return (((code >> 2) ^ code) & 0x33u) != 0;
}
// The same test for p, whose entries lie 4 bits apart: 0xF0 gives 0x0F and uses the pattern, 0xCC
// gives 0 and does not.
bool RopUsesPattern(std::uint32_t code) {
    return (((code >> 4) ^ code) & 0x0Fu) != 0;
}

// Adding 127 before dividing by 255 rounds to the nearest value: from 0 towards 1, coverage 128
// gives 1 and coverage 127 gives 0. The two ends return early, so full coverage yields exactly fg.
std::uint32_t Blend(std::uint32_t dst, std::uint32_t fg, unsigned a) {
    if (a == 0)
        return dst;
    if (a >= 255)
        return fg;
    auto mix = [a](unsigned d, unsigned f) { return (d * (255 - a) + f * a + 127) / 255; };
    const unsigned r = mix((dst >> 16) & 0xFF, (fg >> 16) & 0xFF);
    const unsigned g = mix((dst >> 8) & 0xFF, (fg >> 8) & 0xFF);
    const unsigned b = mix(dst & 0xFF, fg & 0xFF);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Returns the length of the whole pattern in line steps and sets onLength to the part drawn at its
// start: a dash is 18 on and 6 off. Other styles get a period of 1 so the callers' modulo works
// for them too.
int DashPeriod(PenStyle style, int& onLength) {
    switch (style) {
    case PenStyle::Dash:
        onLength = 18;
        return 24;
    case PenStyle::Dot:
        onLength = 3;
        return 6;
    default:
        onLength = 1;
        return 1;
    }
}

} // namespace

// Starts on a private 1 by 1 bitmap, so there is a surface to draw on before one is selected.
DeviceContext::DeviceContext()
    : m_ownBitmap(std::make_unique<Bitmap>(1, 1, true)), m_bitmap(m_ownBitmap.get()),
      m_pen(GetStockPen(StockObject::BlackPen)), m_brush(GetStockBrush(StockObject::WhiteBrush)) {
    m_ownBitmap->SetPixel(0, 0, RGB(0, 0, 0));
    m_bitmap->AddUser(this);
}

// The surface is borrowed. If it is destroyed first, OnObjectDestroyed moves the context to a
// private bitmap.
DeviceContext::DeviceContext(Bitmap& surface)
    : m_bitmap(&surface), m_pen(GetStockPen(StockObject::BlackPen)),
      m_brush(GetStockBrush(StockObject::WhiteBrush)) {
    m_bitmap->AddUser(this);
}

// Signs off from everything still selected, so none of these objects later notifies a context that
// is gone. The private bitmap is a member and outlives this body, so it can be the one signed off
// from.
DeviceContext::~DeviceContext() {
    if (m_bitmap)
        m_bitmap->RemoveUser(this);
    if (m_pen)
        m_pen->RemoveUser(this);
    if (m_brush)
        m_brush->RemoveUser(this);
    if (m_font)
        m_font->RemoveUser(this);
}

// Removes before adding, so selecting the object that is already selected leaves it registered.
template <class T> void DeviceContext::Track(const T* oldObject, const T* newObject) {
    if (oldObject)
        oldObject->RemoveUser(this);
    if (newObject)
        newObject->AddUser(this);
}

// Called for an object that is going away, which is why nothing is unregistered from it here.
// Pointers a caller kept from an earlier SelectObject are not covered.
void DeviceContext::OnObjectDestroyed(const GdiObject* object) {
    if (object == m_bitmap) {
        // A context built on a given surface has no private bitmap until this moment.
        if (!m_ownBitmap)
            m_ownBitmap = std::make_unique<Bitmap>(1, 1, true);
        m_bitmap = m_ownBitmap.get();
        m_bitmap->AddUser(this);
    }
    if (object == m_pen)
        m_pen = GetStockPen(StockObject::BlackPen);
    if (object == m_brush)
        m_brush = GetStockBrush(StockObject::WhiteBrush);
    if (object == m_font)
        m_font = nullptr; // the stock font, found again when text is drawn
}

// A null is refused and leaves the current pen in place. The pen returned is still not owned by
// anyone here; callers select it again to restore it. The other overloads follow the same rule.
const Pen* DeviceContext::SelectObject(const Pen* pen) {
    if (!pen)
        return nullptr;
    const Pen* old = m_pen;
    Track(old, pen);
    m_pen = pen;
    return old;
}

const Brush* DeviceContext::SelectObject(const Brush* brush) {
    if (!brush)
        return nullptr;
    const Brush* old = m_brush;
    Track(old, brush);
    m_brush = brush;
    return old;
}

const Font* DeviceContext::SelectObject(const Font* font) {
    if (!font)
        return nullptr;
    // A null m_font stands for the system font, so the caller gets a real font to restore, while
    // Track sees the null and does not unregister a font that was never registered.
    const Font* old = m_font ? m_font : GetStockFont(StockObject::SystemFont);
    Track(m_font, font);
    m_font = font;
    return old;
}

Bitmap* DeviceContext::SelectObject(Bitmap* bitmap) {
    if (!bitmap)
        return nullptr;
    Bitmap* old = m_bitmap;
    Track<GdiObject>(old, bitmap);
    m_bitmap = bitmap;
    return old;
}

COLORREF DeviceContext::SetTextColor(COLORREF colour) {
    const COLORREF old = m_textColour;
    m_textColour = colour & 0x00FFFFFFu;
    return old;
}

COLORREF DeviceContext::SetBkColor(COLORREF colour) {
    const COLORREF old = m_bkColour;
    m_bkColour = colour & 0x00FFFFFFu;
    return old;
}

BkMode DeviceContext::SetBkMode(BkMode mode) {
    const BkMode old = m_bkMode;
    m_bkMode = mode;
    return old;
}

unsigned DeviceContext::SetTextAlign(unsigned align) {
    const unsigned old = m_textAlign;
    m_textAlign = align;
    return old;
}

void DeviceContext::SelectClipRect(std::optional<Rect> rect) {
    m_clip = rect;
}

void DeviceContext::IntersectClipRect(int left, int top, int right, int bottom) {
    const Rect r{left, top, right, bottom};
    // Without a clip the rectangle is taken as it is, even beyond the surface; GetClipBox cuts it
    // to the bitmap when drawing.
    m_clip = m_clip ? IntersectRect(*m_clip, r) : r;
}

Rect DeviceContext::GetClipBox() const {
    if (!m_bitmap)
        return Rect{};
    Rect box{0, 0, m_bitmap->Width(), m_bitmap->Height()};
    return m_clip ? IntersectRect(box, *m_clip) : box;
}

// The per-pixel form of GetClipBox: right and bottom edges are outside.
bool DeviceContext::InClip(int x, int y) const {
    if (!m_bitmap || x < 0 || y < 0 || x >= m_bitmap->Width() || y >= m_bitmap->Height())
        return false;
    if (m_clip &&
        (x < m_clip->left || x >= m_clip->right || y < m_clip->top || y >= m_clip->bottom))
        return false;
    return true;
}

COLORREF DeviceContext::SetPixel(int x, int y, COLORREF colour) {
    if (!InClip(x, y))
        return kClrInvalid;
    AddBounds(x, y, Wide{x} + 1, Wide{y} + 1);
    m_bitmap->SetPixel(x, y, colour);
    // Read back, so the answer is the colour the surface really holds, which on a monochrome one
    // may differ from the colour asked for.
    return m_bitmap->GetPixel(x, y);
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
    if (!InClip(x, y))
        return kClrInvalid;
    return m_bitmap->GetPixel(x, y);
}

COLORREF DeviceContext::GetNearestColor(COLORREF colour) const {
    // Runs the colour through the conversion that fills use on a monochrome surface and back
    // again, giving what would really show.
    if (m_bitmap && m_bitmap->IsMonochrome())
        return Bitmap::ToColour(Bitmap::ToMonoWord(Bitmap::ToWord(colour)));
    return colour & 0x00FFFFFFu;
}

int DeviceContext::GetDeviceCaps(DeviceCap cap) const {
    switch (cap) {
    case DeviceCap::HorzRes:
        // A size given to SetScreenSize takes precedence over the bitmap's own.
        return m_screenSet ? m_screen.cx : (m_bitmap ? m_bitmap->Width() : 0);
    case DeviceCap::VertRes:
        return m_screenSet ? m_screen.cy : (m_bitmap ? m_bitmap->Height() : 0);
    case DeviceCap::BitsPixel:
        return m_bitmap ? m_bitmap->BitsPixel() : 32;
    case DeviceCap::NumColors:
        return -1;
    }
    return 0;
}

void DeviceContext::SetScreenSize(int width, int height) {
    m_screen = Size{width, height};
    m_screenSet = true;
}

// Bounds

void DeviceContext::EnableBounds(bool on) {
    m_boundsOn = on;
}

// Hands over the collected box and starts a new one. The box is cut by the clip in force now, not
// the one in force while drawing, so take it before changing the clip or the bitmap.
Rect DeviceContext::TakeBounds() {
    const Rect bounds = m_bounds.IsEmpty() ? Rect{} : IntersectRect(m_bounds, GetClipBox());
    m_bounds = Rect{};
    return bounds;
}

// Takes 128-bit values because a pad added to a coordinate near INT_MAX would overflow int. The
// corners may come in either order.
void DeviceContext::AddBounds(Wide left, Wide top, Wide right, Wide bottom) {
    if (!m_boundsOn)
        return;
    // Callers add pen and glyph pads to coordinates that may lie anywhere in the int range.
    auto clamp = [](Wide v) { return static_cast<int>(std::clamp<Wide>(v, INT_MIN, INT_MAX)); };
    const Rect r{clamp(std::min(left, right)), clamp(std::min(top, bottom)),
                 clamp(std::max(left, right)), clamp(std::max(top, bottom))};
    if (r.IsEmpty())
        return;
    // An empty box is replaced, not merged: a union with (0, 0, 0, 0) would stretch the result to
    // the origin.
    if (m_bounds.IsEmpty()) {
        m_bounds = r;
        return;
    }
    m_bounds = Rect{std::min(m_bounds.left, r.left), std::min(m_bounds.top, r.top),
                    std::max(m_bounds.right, r.right), std::max(m_bounds.bottom, r.bottom)};
}

// Deliberately generous: a pen of width 5 reaches 2.5 pixels sideways and about 3.5 at a square
// cap's corner, and the pad is 6.
int DeviceContext::PenPad() const {
    return (m_pen ? std::max(1, m_pen->Width()) : 1) + 1;
}

// Lines

Point DeviceContext::MoveTo(int x, int y) {
    const Point old = m_position;
    m_position = Point{x, y};
    // The dash pattern starts afresh after each MoveTo, while LineTo calls in a row carry it on
    // round the corners.
    m_dashPos = 0;
    return old;
}

void DeviceContext::PlotPen(int x, int y, COLORREF colour) {
    if (InClip(x, y))
        m_bitmap->SetPixel(x, y, colour);
}

// The position moves even when no pen draws, so a path can go on with another pen. The pad is
// added in Wide to avoid int overflow.
void DeviceContext::LineTo(int x, int y) {
    const Point from = m_position;
    m_position = Point{x, y};
    if (!m_pen || m_pen->Style() == PenStyle::Null || !m_bitmap)
        return;
    const int pad = PenPad();
    AddBounds(Wide{std::min(from.x, x)} - pad, Wide{std::min(from.y, y)} - pad,
              Wide{std::max(from.x, x)} + pad, Wide{std::max(from.y, y)} + pad);
    if (m_pen->Width() <= 1)
        CosmeticLine(from.x, from.y, x, y);
    else
        WideLine(from.x, from.y, x, y);
}

// Takes one step per pixel along the longer axis and rounds the other coordinate. The end point is
// left out, so joined lines do not plot the joint twice: (0,0) to (4,2) sets (0,0), (1,0), (2,1)
// and (3,1).
void DeviceContext::CosmeticLine(int x0, int y0, int x1, int y1) {
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const std::int64_t n = std::max(adx, ady);
    if (n == 0)
        return;
    const bool xMajor = adx >= ady;
    const Rect clip = GetClipBox();
    // Nothing can show, but the dash position must still advance, or the next visible segment
    // would start at the wrong place in the pattern.
    if (clip.IsEmpty()) {
        int onLength = 1;
        m_dashPos = static_cast<int>((m_dashPos + n) % DashPeriod(m_pen->Style(), onLength));
        return;
    }
    // Only the steps whose major coordinate lies inside the clip box are walked.
    const std::int64_t start = xMajor ? x0 : y0;
    const std::int64_t step = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
    const std::int64_t lo = xMajor ? clip.left : clip.top;
    const std::int64_t hi = (xMajor ? clip.right : clip.bottom) - 1;
    // From x = -1000 to 1000 with a clip of 0 to 100, the steps run from 1000 to 1099, so 100 are
    // walked instead of 2000.
    std::int64_t iFirst = 0;
    std::int64_t iLast = n - 1;
    if (step > 0) {
        iFirst = std::max(iFirst, lo - start);
        iLast = std::min(iLast, hi - start);
    } else {
        // Going backwards the roles of the edges swap: from 1000 down to -1000 with the same clip,
        // steps 901 to 1000 cover columns 99 to 0.
        iFirst = std::max(iFirst, start - hi);
        iLast = std::min(iLast, start - lo);
    }
    const PenStyle style = m_pen->Style();
    int onLength = 1;
    const int period = DashPeriod(style, onLength);
    const bool styled = style == PenStyle::Dash || style == PenStyle::Dot;
    const COLORREF colour = m_pen->Colour();
    for (std::int64_t i = iFirst; i <= iLast; ++i) {
        std::int64_t px;
        std::int64_t py;
        if (xMajor) {
            px = x0 + i * step;
            py = y0 + RoundHalfDown(i, dy, adx);
        } else {
            py = y0 + i * step;
            px = x0 + RoundHalfDown(i, dx, ady);
        }
        // The range above limits the major axis alone, so the minor one is tested per pixel; after
        // this SetPixel needs no InClip.
        if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
            continue;
        if (styled) {
            // Counted from the true start of the line, so clipping does not shift the pattern. For
            // a dotted pen at position 4, steps 0 and 1 fall in the gap and step 2 begins a new
            // dot.
            const std::int64_t pos = (m_dashPos + i) % period;
            if (pos >= onLength) {
                if (m_bkMode == BkMode::Opaque)
                    m_bitmap->SetPixel(static_cast<int>(px), static_cast<int>(py), m_bkColour);
                continue;
            }
        }
        m_bitmap->SetPixel(static_cast<int>(px), static_cast<int>(py), colour);
    }
    m_dashPos = static_cast<int>((m_dashPos + n) % period);
}

// Draws the line as a filled rectangle around the segment, plus a disc at each end for round caps.
// Dash styles and m_dashPos play no part here.
void DeviceContext::WideLine(int x0, int y0, int x1, int y1) {
    const double w = m_pen->Width();
    const double half = w / 2.0;
    const COLORREF colour = m_pen->Colour();
    const double dx = static_cast<double>(x1) - x0;
    const double dy = static_cast<double>(y1) - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    const EndCap cap = m_pen->Cap();
    // A segment without length has no direction: round caps leave a disc, square caps an upright
    // square, and other caps draw nothing.
    if (len == 0) {
        if (cap == EndCap::Round) {
            FillDisc(x0, y0, half, colour);
        } else if (cap == EndCap::Square) {
            const double xs[4] = {x0 - half, x0 + half, x0 + half, x0 - half};
            const double ys[4] = {y0 - half, y0 - half, y0 + half, y0 + half};
            FillPolygonPoints(xs, ys, 4, nullptr, colour, true);
        }
        return;
    }
    const double ux = dx / len;
    const double uy = dy / len;
    // The normal, scaled to half the width. For (0,0) to (10,0) at width 4 it is (0,2), so without
    // a square or round cap the fill covers rows -2 to 1 and columns 0 to 9.
    const double nx = -uy * half;
    const double ny = ux * half;
    double ax = x0;
    double ay = y0;
    double bx = x1;
    double by = y1;
    if (cap == EndCap::Square) {
        ax -= ux * half;
        ay -= uy * half;
        bx += ux * half;
        by += uy * half;
    }
    const double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    const double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    FillPolygonPoints(xs, ys, 4, nullptr, colour, true);
    if (cap == EndCap::Round) {
        FillDisc(x0, y0, half, colour);
        FillDisc(x1, y1, half, colour);
    }
}

void DeviceContext::FillDisc(double cx, double cy, double radius, COLORREF colour) {
    const Rect clip = GetClipBox();
    const int top = std::max<int>(clip.top, static_cast<int>(std::floor(cy - radius)));
    const int bottom = std::min<int>(clip.bottom - 1, static_cast<int>(std::ceil(cy + radius)));
    const int left = std::max<int>(clip.left, static_cast<int>(std::floor(cx - radius)));
    const int right = std::min<int>(clip.right - 1, static_cast<int>(std::ceil(cx + radius)));
    // Pixels strictly inside the radius are set. With radius 1.5 on a whole pixel, the corner
    // offset (1,1) has squared distance 2, below 2.25, so the disc is a full 3 by 3 block.
    const double r2 = radius * radius;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const double ex = x - cx;
            const double ey = y - cy;
            if (ex * ex + ey * ey < r2)
                m_bitmap->SetPixel(x, y, colour);
        }
    }
}

// Areas

std::uint32_t DeviceContext::BrushWord(const Brush* brush, int x, int y) const {
    // Pattern tiles are anchored at the surface's origin, not at the shape, so neighbouring fills
    // join without a seam.
    if (brush->Style() == BrushStyle::Pattern && brush->PatternBitmap()) {
        const Bitmap& p = *brush->PatternBitmap();
        // The second modulo turns a negative remainder into a valid column: for x = -1 and a width
        // of 8 it gives 7.
        const int px = static_cast<int>(((x % p.Width()) + p.Width()) % p.Width());
        const int py = static_cast<int>(((y % p.Height()) + p.Height()) % p.Height());
        std::uint32_t w = p.Bits()[static_cast<std::size_t>(py) * p.Width() + px];
        // A monochrome pattern on a colour surface takes the context's colours: white becomes the
        // background colour, the rest the text colour.
        if (p.IsMonochrome() && !m_bitmap->IsMonochrome())
            w = Bitmap::ToWord(w == kWhiteWord ? m_bkColour : m_textColour);
        return w;
    }
    return Bitmap::ToWord(brush->Colour());
}

// Shared by rectangles, wide outlines and text backgrounds. It clips but reports no bounds, which
// the callers do. Right and bottom are exclusive, and a null brush draws nothing.
void DeviceContext::FillSpanRows(const Rect& r, const Brush* brush) {
    if (!brush || brush->Style() == BrushStyle::Null || !m_bitmap)
        return;
    const Rect area = IntersectRect(r, GetClipBox());
    if (area.IsEmpty())
        return;
    const bool mono = m_bitmap->IsMonochrome();
    std::uint32_t* bits = m_bitmap->Bits();
    const int width = m_bitmap->Width();
    const bool solid = brush->Style() == BrushStyle::Solid;
    // A solid colour is converted once for the whole area; other brushes are looked up per pixel
    // and leave this word unused.
    std::uint32_t word = solid ? Bitmap::ToWord(brush->Colour()) : 0;
    if (mono)
        word = Bitmap::ToMonoWord(word);
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = bits + static_cast<std::size_t>(y) * width;
        if (solid) {
            std::fill(row + area.left, row + area.right, word);
            continue;
        }
        for (int x = area.left; x < area.right; ++x) {
            std::uint32_t w = BrushWord(brush, x, y);
            row[x] = mono ? Bitmap::ToMonoWord(w) : w;
        }
    }
}

void DeviceContext::FillRect(const Rect& rect, const Brush* brush) {
    // The unclipped rectangle is enough here, because TakeBounds cuts the result later.
    if (brush)
        AddBounds(rect.left, rect.top, rect.right, rect.bottom);
    FillSpanRows(rect, brush);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
    if (!m_bitmap)
        return;
    AddBounds(Wide{std::min(left, right)} - PenPad(), Wide{std::min(top, bottom)} - PenPad(),
              Wide{std::max(left, right)} + PenPad(), Wide{std::max(top, bottom)} + PenPad());
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // An empty rectangle covers no pixel; its outline would land outside it.
    if (left == right || top == bottom)
        return;
    const bool noPen = !m_pen || m_pen->Style() == PenStyle::Null;
    if (noPen) {
        // Without a pen the fill also gives up the last row and column: (0,0,10,10) covers 0 to 8
        // each way.
        FillSpanRows(Rect{left, top, right - 1, bottom - 1}, m_brush);
        return;
    }
    const int w = m_pen->Width();
    if (w <= 1) {
        // The inside leaves the ring for the outline: (0,0,10,10) fills 1 to 8, and the pen draws
        // rows and columns 0 and 9.
        FillSpanRows(Rect{left + 1, top + 1, right - 1, bottom - 1}, m_brush);
        // All four sides would have zero length and LineTo would draw nothing, so the single pixel
        // is set directly.
        if (right - left == 1 && bottom - top == 1) {
            PlotPen(left, top, m_pen->Colour());
            return;
        }
        // The outline borrows the current position and the dash phase, which the caller must find
        // unchanged. Since each side omits its end point, the four sides close the ring without
        // plotting a corner twice.
        const Point keep = m_position;
        const int keepDash = m_dashPos;
        MoveTo(left, top);
        LineTo(right - 1, top);
        LineTo(right - 1, bottom - 1);
        LineTo(left, bottom - 1);
        LineTo(left, top);
        m_position = keep;
        m_dashPos = keepDash;
        return;
    }
    // A wide outline: bands of the pen's width centred on the outermost pixel rows and columns.
    FillSpanRows(Rect{left + 1, top + 1, right - 1, bottom - 1}, m_brush);
    // Splits the width around the edge pixel, the odd pixel going right and down: width 3 gives a
    // = 1 and b = 2, so the top band covers rows top - 1 to top + 1.
    const int a = w / 2;
    const int b = w - a;
    const Brush penBrush(BrushStyle::Solid, m_pen->Colour(), nullptr, true);
    FillSpanRows(Rect{left - a, top - a, right - 1 + b, top + b}, &penBrush);
    FillSpanRows(Rect{left - a, bottom - 1 - a, right - 1 + b, bottom - 1 + b}, &penBrush);
    FillSpanRows(Rect{left - a, top - a, left + b, bottom - 1 + b}, &penBrush);
    FillSpanRows(Rect{right - 1 - a, top - a, right - 1 + b, bottom - 1 + b}, &penBrush);
}

void DeviceContext::FillPolygonPoints(const double* xs, const double* ys, int n, const Brush* brush,
                                      COLORREF solid, bool useSolid) {
    // Scan-line fill by the even-odd rule. A row is crossed with every edge, the crossings are
    // sorted, and the spans between pairs are filled. With useSolid the brush is ignored and may
    // be null.
    if (n < 3 || !m_bitmap)
        return;
    if (!useSolid && (!brush || brush->Style() == BrushStyle::Null))
        return;
    const Rect clip = GetClipBox();
    if (clip.IsEmpty())
        return;
    double minY = ys[0];
    double maxY = ys[0];
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    // The limits of 1e9 keep the conversion to int within range. The first row is included and the
    // bottom edge is not: y from 0 to 2 covers rows 0 and 1, so shapes sharing an edge do not
    // overlap.
    const int yFirst = std::max<int>(clip.top, static_cast<int>(std::ceil(std::max(minY, -1e9))));
    const int yLast =
        std::min<int>(clip.bottom - 1, static_cast<int>(std::ceil(std::min(maxY, 1e9))) - 1);
    const bool mono = m_bitmap->IsMonochrome();
    std::uint32_t solidWord = Bitmap::ToWord(solid);
    if (mono)
        solidWord = Bitmap::ToMonoWord(solidWord);
    std::vector<double> crossings;
    for (int y = yFirst; y <= yLast; ++y) {
        crossings.clear();
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const double ya = ys[i];
            const double yb = ys[j];
            // A horizontal edge has no single crossing and would divide by zero below; its
            // neighbours bound the row.
            if (ya == yb)
                continue;
            const double lo = std::min(ya, yb);
            const double hi = std::max(ya, yb);
            // The lower end counts and the upper does not, so a vertex where the outline passes
            // through a row gives one crossing, not two, and the crossings stay paired.
            if (y < lo || y >= hi)
                continue;
            // For an edge from (0,0) to (4,8), row 2 crosses at 0 + 2 * 4 / 8 = 1.
            crossings.push_back(xs[i] + (y - ya) * (xs[j] - xs[i]) / (yb - ya));
        }
        std::sort(crossings.begin(), crossings.end());
        // Taking every second gap leaves out regions that the outline encloses twice.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double xa = std::max(crossings[k], -1e9);
            const double xb = std::min(crossings[k + 1], 1e9);
            const int from = std::max<int>(clip.left, static_cast<int>(std::ceil(xa)));
            const int to = std::min<int>(clip.right, static_cast<int>(std::ceil(xb)));
            std::uint32_t* row = m_bitmap->Bits() + static_cast<std::size_t>(y) * m_bitmap->Width();
            for (int x = from; x < to; ++x) {
                if (useSolid) {
                    row[x] = solidWord;
                } else {
                    const std::uint32_t w = BrushWord(brush, x, y);
                    row[x] = mono ? Bitmap::ToMonoWord(w) : w;
                }
            }
        }
    }
}

void DeviceContext::Polygon(std::span<const Point> points) {
    if (points.size() < 2 || !m_bitmap)
        return;
    // Points past the first 65536 are left out of both fill and outline. Two points enclose no
    // area, so FillPolygonPoints returns at once and the pen draws the line there and back.
    const int n = static_cast<int>(std::min<std::size_t>(points.size(), 1u << 16));
    std::vector<double> xs(static_cast<std::size_t>(n));
    std::vector<double> ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)].x;
        ys[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)].y;
        const Point& p = points[static_cast<std::size_t>(i)];
        AddBounds(Wide{p.x} - PenPad(), Wide{p.y} - PenPad(), Wide{p.x} + PenPad(),
                  Wide{p.y} + PenPad());
    }
    FillPolygonPoints(xs.data(), ys.data(), n, m_brush, 0, false);
    if (!m_pen || m_pen->Style() == PenStyle::Null)
        return;
    const Point keep = m_position;
    const int keepDash = m_dashPos;
    // One MoveTo for the whole outline lets the dash pattern run on round the corners; the last
    // LineTo closes the shape.
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < n; ++i)
        LineTo(points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y);
    LineTo(points[0].x, points[0].y);
    m_position = keep;
    m_dashPos = keepDash;
}

void DeviceContext::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                        int yEnd) {
    if (!m_bitmap || !m_pen || m_pen->Style() == PenStyle::Null)
        return;
    AddBounds(Wide{std::min(left, right)} - PenPad(), Wide{std::min(top, bottom)} - PenPad(),
              Wide{std::max(left, right)} + PenPad(), Wide{std::max(top, bottom)} + PenPad());
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The ellipse touches the box's left and top edges and the pixels left of and above its
    // right and bottom edges.
    const double cx = (static_cast<double>(left) + right - 1) / 2.0;
    // For a box from 0 to 10 the centre is 4.5 and the half axis 4.5, so the curve reaches pixels
    // 0 and 9.
    const double cy = (static_cast<double>(top) + bottom - 1) / 2.0;
    const double a = (static_cast<double>(right) - left - 1) / 2.0;
    const double b = (static_cast<double>(bottom) - top - 1) / 2.0;
    // A box one pixel wide or high has a half axis of 0, which would be a divisor below, so
    // nothing is drawn.
    if (a <= 0 || b <= 0)
        return;
    const Rect clip = GetClipBox();
    if (clip.IsEmpty())
        return;
    // Angles grow counter-clockwise on the screen (y grows downwards).
    const double twoPi = 2 * std::numbers::pi;
    auto angleOf = [&](double x, double y) {
        double t = std::atan2(cy - y, x - cx);
        return t < 0 ? t + twoPi : t;
    };
    const double from = angleOf(xStart, yStart);
    // The turn from start to end, brought into the range above 0 up to a full circle: from 270 to
    // 90 degrees gives -180, which becomes 180. Equal directions give 0 and so the whole ellipse.
    double sweep = angleOf(xEnd, yEnd) - from;
    if (sweep <= 0)
        sweep += twoPi;
    const COLORREF colour = m_pen->Colour();
    auto plot = [&](int x, int y) {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
            return;
        // Measured from the start direction, so an arc that passes angle 0 needs no special case.
        double t = angleOf(x, y) - from;
        if (t < 0)
            t += twoPi;
        if (t <= sweep)
            m_bitmap->SetPixel(x, y, colour);
    };
    // Nearest pixels of the exact ellipse: one per column where it runs flatter than 45 degrees,
    // one per row where it runs steeper, an exact half going up or left as for lines.
    auto nearest = [](double v) { return static_cast<int>(std::ceil(v - 0.5)); };
    const double a2 = a * a;
    const double b2 = b * b;
    for (int x = left; x < right; ++x) {
        const double ex = x - cx;
        const double q = 1.0 - (ex * ex) / a2;
        if (q < 0)
            continue;
        const double ey = b * std::sqrt(q);
        // The curve is steeper than 45 degrees here, and one pixel per column would leave gaps;
        // the row loop below uses the opposite test, so each stretch belongs to one loop.
        if (b2 * std::fabs(ex) > a2 * ey)
            continue;
        plot(x, nearest(cy - ey));
        plot(x, nearest(cy + ey));
    }
    for (int y = top; y < bottom; ++y) {
        const double ey = y - cy;
        const double q = 1.0 - (ey * ey) / b2;
        if (q < 0)
            continue;
        const double ex = a * std::sqrt(q);
        if (b2 * ex <= a2 * std::fabs(ey))
            continue;
        plot(nearest(cx - ex), y);
        plot(nearest(cx + ex), y);
    }
}

// Blits

bool DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext* src, int xSrc,
                           int ySrc, Rop rop) {
    // The truth table for EvalRop sits in bits 16 to 23; a raster code of 0x00CC0020 gives 0xCC, a
    // plain copy.
    const std::uint32_t code = (static_cast<std::uint32_t>(rop) >> 16) & 0xFFu;
    const bool useSource = RopUsesSource(code);
    const bool usePattern = RopUsesPattern(code);
    // A source is demanded only if the operation reads one, so plain fills may pass null.
    if (useSource && (!src || !src->m_bitmap))
        return false;
    AddBounds(x, y, Wide{x} + width, Wide{y} + height);
    if (!m_bitmap)
        return false;
    if (width < 0 || height < 0)
        return true;
    if (usePattern && (!m_brush || m_brush->Style() == BrushStyle::Null))
        return true;
    // The far edges are added in 64 bits and capped, since x + width may pass the int range.
    Rect area = IntersectRect(
        Rect{x, y, static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + width, INT32_MAX)),
             static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, INT32_MAX))},
        GetClipBox());
    if (area.IsEmpty())
        return true;

    const Bitmap* source = useSource ? src->m_bitmap : nullptr;
    const bool destMono = m_bitmap->IsMonochrome();
    // A blit within one bitmap reads the source as it was before.
    std::vector<std::uint32_t> snapshot;
    // Without the copy, moving a picture one pixel to the right would read pixels just written and
    // smear the first column along the row.
    if (source && source == m_bitmap)
        snapshot.assign(source->Bits(), source->Bits() + source->Width() * source->Height());
    const std::uint32_t* srcBits =
        source ? (snapshot.empty() ? source->Bits() : snapshot.data()) : nullptr;
    // Colours for mixed depths. Going to monochrome, source pixels equal to the source's
    // background become white and the others black; going to colour, white becomes this context's
    // background colour and black its text colour.
    const std::uint32_t srcKey = src ? Bitmap::ToWord(src->m_bkColour) : 0;
    const std::uint32_t monoZero = Bitmap::ToWord(m_textColour);
    const std::uint32_t monoOne = Bitmap::ToWord(m_bkColour);
    const std::uint32_t solidPattern =
        (usePattern && m_brush->Style() == BrushStyle::Solid)
            ? (destMono ? Bitmap::ToMonoWord(Bitmap::ToWord(m_brush->Colour()))
                        : Bitmap::ToWord(m_brush->Colour()))
            : 0;
    std::uint32_t* dstBits = m_bitmap->Bits();
    const int dstWidth = m_bitmap->Width();
    for (int dy = area.top; dy < area.bottom; ++dy) {
        // Taken from the unclipped origin, so clipping does not shift the picture: with x = -5 and
        // xSrc = 0, column 0 reads source column 5. Positions outside the source leave the
        // destination as it was.
        const std::int64_t sy = std::int64_t{ySrc} + (dy - y);
        if (source && (sy < 0 || sy >= source->Height()))
            continue;
        std::uint32_t* row = dstBits + static_cast<std::size_t>(dy) * dstWidth;
        for (int dx = area.left; dx < area.right; ++dx) {
            std::uint32_t s = 0;
            if (source) {
                const std::int64_t sx = std::int64_t{xSrc} + (dx - x);
                if (sx < 0 || sx >= source->Width())
                    continue;
                s = srcBits[static_cast<std::size_t>(sy) * source->Width() +
                            static_cast<std::size_t>(sx)];
                if (source->IsMonochrome() && !destMono)
                    s = (s == kWhiteWord) ? monoOne : monoZero;
                else if (!source->IsMonochrome() && destMono)
                    s = (s == srcKey) ? kWhiteWord : kBlackWord;
            }
            std::uint32_t p = 0;
            if (usePattern) {
                if (m_brush->Style() == BrushStyle::Solid) {
                    p = solidPattern;
                } else {
                    p = BrushWord(m_brush, dx, dy);
                    if (destMono)
                        p = Bitmap::ToMonoWord(p);
                }
            }
            // Operations such as ~s clear the top byte, so it is set again to keep the stored form
            // that comparisons rely on.
            std::uint32_t result = EvalRop(code, p, s, row[dx]) | 0xFF000000u;
            if (destMono)
                result = Bitmap::ToMonoWord(result);
            row[dx] = result;
        }
    }
    return true;
}

// Operations that read a source are refused, which is why a null source can be passed on to
// BitBlt.
bool DeviceContext::PatBlt(int x, int y, int width, int height, Rop rop) {
    const std::uint32_t code = (static_cast<std::uint32_t>(rop) >> 16) & 0xFFu;
    if (RopUsesSource(code))
        return false;
    return BitBlt(x, y, width, height, nullptr, 0, 0, rop);
}

// Text

bool DeviceContext::GetTextMetrics(TextMetric& out) const {
    const Font* font = m_font ? m_font : GetStockFont(StockObject::SystemFont);
    if (!font)
        return false;
    out = font->Metrics();
    return true;
}

Size DeviceContext::GetTextExtent(std::string_view text) const {
    const Font* font = m_font ? m_font : GetStockFont(StockObject::SystemFont);
    if (!font)
        return Size{};
    int width = 0;
    // Each byte is one character in code page 1252, with no kerning and no line breaks. The height
    // is that of one line, even for an empty text.
    for (char c : text)
        width += detail::GetGlyph(*font, DecodeCp1252(static_cast<unsigned char>(c))).advance;
    return Size{width, font->Metrics().height};
}

// Paints the glyph pixels alone, with y as the top of the line; TextOut has already reported the
// bounds and filled the background.
void DeviceContext::DrawTextLine(int x, int y, std::string_view text) {
    const Font* font = m_font ? m_font : GetStockFont(StockObject::SystemFont);
    if (!font || !m_bitmap)
        return;
    const Rect clip = GetClipBox();
    if (clip.IsEmpty())
        return;
    const bool mono = m_bitmap->IsMonochrome();
    const std::uint32_t fg = Bitmap::ToWord(m_textColour);
    const int baseline = y + font->Metrics().ascent;
    int penX = x;
    for (char c : text) {
        const detail::GlyphImage& g =
            detail::GetGlyph(*font, DecodeCp1252(static_cast<unsigned char>(c)));
        // With y = 100, an ascent of 12 and a glyph top of 9, the baseline is 112 and the first
        // glyph row 103.
        const int gx = penX + g.left;
        const int gy = baseline - g.top;
        for (int row = 0; row < g.rows; ++row) {
            const int py = gy + row;
            if (py < clip.top || py >= clip.bottom)
                continue;
            std::uint32_t* line =
                m_bitmap->Bits() + static_cast<std::size_t>(py) * m_bitmap->Width();
            for (int col = 0; col < g.width; ++col) {
                const int px = gx + col;
                if (px < clip.left || px >= clip.right)
                    continue;
                const unsigned a = g.coverage[static_cast<std::size_t>(row) * g.width + col];
                if (a == 0)
                    continue;
                if (mono) {
                    // A monochrome surface cannot hold a blend, so pixels covered by at least half
                    // get the text colour and the rest stay.
                    if (a >= 128)
                        line[px] = Bitmap::ToMonoWord(fg);
                } else {
                    line[px] = Blend(line[px], fg, a);
                }
            }
        }
        penX += g.advance;
    }
}

void DeviceContext::TextOut(int x, int y, std::string_view text) {
    TextMetric tm;
    if (!GetTextMetrics(tm))
        return;
    const Size extent = GetTextExtent(text);
    int left = x;
    switch (m_textAlign & 6u) {
    case kTaCenter:
        left = x - extent.cx / 2;
        break;
    case kTaRight:
        left = x - extent.cx;
        break;
    default:
        break;
    }
    int top = y;
    // The whole baseline mask is compared, and first, because in the Win32 values baseline
    // contains the bottom bit and would otherwise pass for it. With an ascent of 12 and y = 100,
    // the line's top is 88.
    if ((m_textAlign & kTaBaseline) == kTaBaseline)
        top = y - tm.ascent;
    else if (m_textAlign & kTaBottom)
        top = y - tm.height;
    // Glyphs may reach past their cell (italics, overhangs).
    AddBounds(Wide{left} - tm.height, Wide{top} - tm.height, Wide{left} + extent.cx + tm.height,
              Wide{top} + 2 * Wide{tm.height});
    // The background covers the measured cell and must come before the glyphs, which blend with
    // what lies beneath them.
    if (m_bkMode == BkMode::Opaque) {
        const Brush bk(BrushStyle::Solid, m_bkColour, nullptr, true);
        FillSpanRows(Rect{left, top, left + extent.cx, top + tm.height}, &bk);
    }
    DrawTextLine(left, top, text);
}

// Splits the text into lines, measures them, then places each through TextOut. Returns the height
// of all lines, also when the clip hides part of them.
int DeviceContext::DrawText(std::string_view text, Rect& rect, unsigned format) {
    TextMetric tm;
    if (!GetTextMetrics(tm))
        return 0;
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        // In single-line mode a line break vanishes without a space, so "a\nb" is drawn as "ab".
        if (c == '\n') {
            if (!(format & kDtSingleLine))
                lines.emplace_back();
            continue;
        }
        // A lone prefix mark is dropped and a doubled one kept once: "&File && More" becomes "File
        // & More". No underline is drawn.
        if (c == '&' && !(format & kDtNoPrefix)) {
            if (i + 1 < text.size() && text[i + 1] == '&')
                ++i;
            else
                continue;
        }
        lines.back().push_back(text[i]);
    }
    int maxWidth = 0;
    for (const std::string& line : lines)
        maxWidth = std::max(maxWidth, GetTextExtent(line).cx);
    const int total = tm.height * static_cast<int>(lines.size());
    // Measuring changes just the right and bottom edges, and returns before anything is drawn.
    if (format & kDtCalcRect) {
        rect.right = rect.left + maxWidth;
        rect.bottom = rect.top + total;
        return total;
    }
    int top = rect.top;
    // Vertical placement applies to single lines alone: in a rectangle with top 10 and height 30,
    // a 16-pixel line centred starts at 17.
    if (format & kDtSingleLine) {
        if (format & kDtVCenter)
            top = rect.top + (rect.Height() - tm.height) / 2;
        else if (format & kDtBottom)
            top = rect.bottom - tm.height;
    }
    // The rectangle narrows the caller's clip instead of replacing it, and the old clip is put
    // back at the end.
    const std::optional<Rect> keepClip = m_clip;
    if (!(format & kDtNoClip))
        IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    // Each line's left edge is worked out here, so TextOut must not shift it again by the caller's
    // alignment.
    const unsigned keepAlign = m_textAlign;
    m_textAlign = kTaLeft | kTaTop;
    for (const std::string& line : lines) {
        const int w = GetTextExtent(line).cx;
        int left = rect.left;
        if (format & kDtCenter)
            left = rect.left + (rect.Width() - w) / 2;
        else if (format & kDtRight)
            left = rect.right - w;
        TextOut(left, top, line);
        top += tm.height;
    }
    m_textAlign = keepAlign;
    m_clip = keepClip;
    return total;
}

} // namespace gdi
