/*
 * Paints the bitmaps and line work of a score page and answers whether the drawing could be done.
 * Transparent blits first try a direct pixel copy clipped by hand, and build the picture from mask
 * bitmaps when that cannot serve or when the background must be saved. The renderer's primitives
 * sit on these blits: they turn a mode into a strip cell, a glyph colour or an erase, and a staff
 * position into pixels. Erasing paints a rectangle instead of a glyph, after which some primitives
 * redraw the staff lines it covered. Pens and brushes selected into the caller's context are put
 * back before returning.
 */
#include "score/Glyphs.h"

#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A memory context reading a bitmap the caller does not let us change: only ever a blit source.
class SourceContext {
public:
    // SelectObject wants a mutable bitmap, hence the cast, so nothing may be drawn into this
    // context. The bitmap must outlive the object.
    explicit SourceContext(const gdi::Bitmap& bitmap) {
        m_dc.SelectObject(const_cast<gdi::Bitmap*>(&bitmap));
    }
    gdi::DeviceContext& Dc() { return m_dc; }

private:
    gdi::DeviceContext m_dc;
};

// Between colour bitmaps the transparent blit's masks come down to copying every pixel of the
// source rectangle that is not the transparent colour; copying them directly spares four bitmaps
// and nine blits a glyph, which is most of the time a page of music takes to draw. False, and
// nothing drawn, for a monochrome bitmap on either side or a rectangle outside the source.
bool CopyKeyed(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, int sx, int sy, int w, int h,
               int x, int y, gdi::COLORREF transparent) {
    gdi::Bitmap* target = dc.GetCurrentBitmap();
    if (bitmap.IsMonochrome() || !target || target->IsMonochrome() || sx < 0 || sy < 0 || w < 0 ||
        h < 0 || sx + w > bitmap.Width() || sy + h > bitmap.Height())
        return false;
    // Pixels are written straight into the target, so the clip box is the only bound on the writes
    // and must lie within that bitmap. With x = -3, w = 9 and a clip from 0, columns 0 to 5 are
    // written and the first one reads from[3].
    const gdi::Rect clip = dc.GetClipBox();
    const std::uint32_t key = gdi::Bitmap::ToWord(transparent);
    const int left = std::max(x, clip.left);
    const int right = std::min(x + w, clip.right);
    for (int row = std::max(y, clip.top); row < std::min(y + h, clip.bottom); ++row) {
        const std::uint32_t* from =
            bitmap.Bits() + static_cast<std::size_t>(row - y + sy) * bitmap.Width() + sx;
        std::uint32_t* to = target->Bits() + static_cast<std::size_t>(row) * target->Width();
        for (int col = left; col < right; ++col) {
            if (from[col - x] != key)
                to[col] = from[col - x];
        }
    }
    return true;
}

// Both ways of drawing end in the same picture. The direct copy is tried only without `save`,
// because it does not keep the background. The masked way makes all its bitmaps before it touches
// anything, so a failure leaves both `dc` and `save` as they were.
int DrawTransparent(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, gdi::Bitmap* save, int x,
                    int y, gdi::COLORREF transparent) {
    // The platform passed these as 16-bit values.
    x = static_cast<std::int16_t>(x);
    y = static_cast<std::int16_t>(y);
    // The casts above wrap rather than clamp: an x of 40000 becomes -25536.
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (!save && CopyKeyed(dc, bitmap, 0, 0, w, h, x, y, transparent))
        return 1;
    auto mask = gdi::CreateBitmap(w, h, 1);
    auto inverse = gdi::CreateBitmap(w, h, 1);
    auto work = gdi::CreateCompatibleBitmap(dc, w, h);
    auto copy = gdi::CreateCompatibleBitmap(dc, w, h);
    if (!mask || !inverse || !work || !copy)
        return 0;
    SourceContext source(bitmap);
    // The contexts are declared after the bitmaps, so they are destroyed first and none outlives
    // the bitmap selected into it.
    gdi::DeviceContext maskDc;
    gdi::DeviceContext inverseDc;
    gdi::DeviceContext workDc;
    gdi::DeviceContext copyDc;
    maskDc.SelectObject(mask.get());
    inverseDc.SelectObject(inverse.get());
    workDc.SelectObject(work.get());
    copyDc.SelectObject(copy.get());

    copyDc.BitBlt(0, 0, w, h, &source.Dc(), 0, 0, gdi::Rop::SrcCopy);
    // The transparent pixels become 1 in the mask, all others 0.
    const gdi::COLORREF keepBk = source.Dc().SetBkColor(transparent);
    maskDc.BitBlt(0, 0, w, h, &source.Dc(), 0, 0, gdi::Rop::SrcCopy);
    source.Dc().SetBkColor(keepBk);
    inverseDc.BitBlt(0, 0, w, h, &maskDc, 0, 0, gdi::Rop::NotSrcCopy);

    // The background has to be saved before the last blit below, which overwrites that area of
    // `dc`.
    if (save) {
        gdi::DeviceContext saveDc;
        saveDc.SelectObject(save);
        saveDc.BitBlt(0, 0, w, h, &dc, x, y, gdi::Rop::SrcCopy);
    }
    // The background stays where the glyph is transparent, the glyph's own pixels go black ...
    workDc.BitBlt(0, 0, w, h, &dc, x, y, gdi::Rop::SrcCopy);
    workDc.BitBlt(0, 0, w, h, &maskDc, 0, 0, gdi::Rop::SrcAnd);
    // ... the glyph keeps its pixels and its transparent ones go black; OR joins the two. The
    // copy takes the source's part, so the caller's bitmap is never touched.
    copyDc.BitBlt(0, 0, w, h, &inverseDc, 0, 0, gdi::Rop::SrcAnd);
    // For a background pixel B and a glyph pixel G: where the mask is 1 the work bitmap holds B
    // and the copy 0, so OR gives B; where it is 0 they hold 0 and G, so OR gives G.
    workDc.BitBlt(0, 0, w, h, &copyDc, 0, 0, gdi::Rop::SrcPaint);
    // The picture is put together off screen and reaches `dc` in one blit, so no half-masked state
    // shows.
    dc.BitBlt(x, y, w, h, &workDc, 0, 0, gdi::Rop::SrcCopy);
    return 1;
}

constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);

} // namespace

std::unique_ptr<gdi::Bitmap> CopyBitmapRect(const gdi::Bitmap& source, int x, int y, int width,
                                            int height) {
    // The copy takes the source's depth, so a monochrome strip gives a monochrome cell. The caller
    // owns the result.
    auto copy = gdi::CreateBitmap(width, height, source.BitsPixel());
    if (!copy)
        return nullptr;
    SourceContext from(source);
    gdi::DeviceContext to;
    to.SelectObject(copy.get());
    to.BitBlt(0, 0, width, height, &from.Dc(), x, y, gdi::Rop::SrcCopy);
    return copy;
}

int DrawTransparentBitmap(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, int x, int y,
                          gdi::COLORREF transparent) {
    return DrawTransparent(dc, bitmap, nullptr, x, y, transparent);
}

int DrawTransparentCell(gdi::DeviceContext& dc, const gdi::Bitmap& strip, int sx, int sy, int width,
                        int height, int x, int y, gdi::COLORREF transparent) {
    // CopyKeyed does not wrap coordinates itself, so they are cut to 16 bits here. The fallback
    // leaves that to DrawTransparent, and both ways land on the same pixel.
    if (CopyKeyed(dc, strip, sx, sy, width, height, static_cast<std::int16_t>(x),
                  static_cast<std::int16_t>(y), transparent))
        return 1;
    auto cell = CopyBitmapRect(strip, sx, sy, width, height);
    return cell ? DrawTransparentBitmap(dc, *cell, x, y, transparent) : 0;
}

// Passing `save` rules out the direct copy, so this call goes through the mask bitmaps even for
// colour bitmaps.
int DrawTransparentBitmapEx(gdi::DeviceContext& dc, const gdi::Bitmap& bitmap, gdi::Bitmap& save,
                            int x, int y, gdi::COLORREF transparent) {
    return DrawTransparent(dc, bitmap, &save, x, y, transparent);
}

bool PaintWindowColour(gdi::DeviceContext& dc, int left, int top, int right, int bottom) {
    const gdi::COLORREF window = gdi::GetSysColor(gdi::SysColor::Window);
    auto pen = gdi::CreatePen(gdi::PenStyle::Solid, 1, window);
    auto brush = gdi::CreateSolidBrush(window);
    // Both objects are checked before either is selected, so a failure leaves the context
    // unchanged.
    if (!pen || !brush)
        return false;
    const gdi::Pen* oldPen = dc.SelectObject(pen.get());
    const gdi::Brush* oldBrush = dc.SelectObject(brush.get());
    dc.Rectangle(left, top, right, bottom);
    // The old brush and pen go back before the new ones are destroyed at the end of the function.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    return true;
}

// Glyph primitives of the renderer

bool CScoreRenderer::PaintHighlight(gdi::DeviceContext& dc, int left, int top, int right,
                                    int bottom) const {
    // Unlike PaintWindowColour this uses the renderer's own pen and brush. Without them it answers
    // false, and the erase branches below then stop before redrawing any staff line.
    if (!m_highlightPen || !m_highlightBrush)
        return false;
    const gdi::Pen* oldPen = dc.SelectObject(m_highlightPen.get());
    const gdi::Brush* oldBrush = dc.SelectObject(m_highlightBrush.get());
    dc.Rectangle(left, top, right, bottom);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    return true;
}

// An erase paints over the staff lines too, so this must run after the highlight, over the same x
// range. Without a staff pen it does nothing.
void CScoreRenderer::RestoreLines(gdi::DeviceContext& dc, const CStaff& staff, int x1,
                                  int x2) const {
    if (!m_staffPen)
        return;
    const gdi::Pen* old = dc.SelectObject(m_staffPen.get());
    staff.DrawLinesBetween(dc, x1, x2);
    dc.SelectObject(old);
}

// Any mode other than green or red gets the black dot. Callers check the result for null before
// drawing.
const gdi::Bitmap* CScoreRenderer::DotGlyph(int mode) const {
    if (mode == kModeGreen)
        return Glyph(ScoreGlyph::DotGreen);
    if (mode == kModeRed)
        return Glyph(ScoreGlyph::DotRed);
    return Glyph(ScoreGlyph::DotBlack);
}

int CScoreRenderer::DrawNoteheadTransparent(gdi::DeviceContext& dc, const gdi::Bitmap* strip, int x,
                                            int y, int dots, int mode, bool onLine) const {
    // The mode is also the index of the strip's cell, 9 pixels wide: mode 2 would read columns 18
    // to 26. The check keeps the index within the strip's cells.
    if (mode < 0 || mode >= kNoteheadCells)
        return 0;
    // Dots starting at or beyond the clip's right edge are skipped. The first stands at x + 15 and
    // each next one 6 pixels on, so with x = 100 and an edge of 120 the dot at 115 is drawn and
    // the one at 121 is not.
    const int right = dc.GetClipBox().right;
    // The dot of a note on a line goes in the space above; at y + 1 it would cover the line.
    const int dotY = onLine ? y - 3 : y + 1;
    // Erasing needs no strip, so it comes before the null check. The dots' rectangles follow the
    // same 6-pixel spacing as the drawn dots. Staff lines are not redrawn here.
    if (mode == kModeErase) {
        if (!PaintHighlight(dc, x, y, x + 9, y + 8))
            return 0;
        for (int i = 0; i < dots && x + 15 + 6 * i < right; ++i)
            PaintHighlight(dc, x + 15 + 6 * i, dotY, x + 19 + 6 * i, dotY + 4);
        return 1;
    }
    if (!strip)
        return 0;
    const int drawn = DrawTransparentCell(dc, *strip, 9 * mode, 0, 9, 8, x, y, kWhite);
    if (!drawn)
        return 0;
    // A missing dot glyph costs only the dots; the head still counts as drawn.
    if (const gdi::Bitmap* dot = DotGlyph(mode)) {
        for (int i = 0; i < dots && x + 15 + 6 * i < right; ++i)
            DrawTransparentBitmap(dc, *dot, x + 15 + 6 * i, dotY, kWhite);
    }
    return drawn;
}

// Copies the whole cell, white background included, so whatever lay beneath is replaced. Erasing
// therefore fills with the window colour instead of the highlight, and no dots are handled.
int CScoreRenderer::DrawNoteheadOpaque(gdi::DeviceContext& dc, const gdi::Bitmap* strip, int x,
                                       int y, int mode) const {
    if (mode < 0 || mode >= kNoteheadCells)
        return 0;
    if (mode == kModeErase)
        return PaintWindowColour(dc, x, y, x + 9, y + 8) ? 1 : 0;
    if (!strip)
        return 0;
    SourceContext source(*strip);
    dc.BitBlt(x, y, 9, 8, &source.Dc(), 9 * mode, 0, gdi::Rop::SrcCopy);
    return 1;
}

// Takes a complete head bitmap rather than a strip, so the mode selects no cell here, only erasing
// or the colour of the dots. The caller gives the height of the dots.
int CScoreRenderer::DrawNoteheadDots(gdi::DeviceContext& dc, const gdi::Bitmap* glyph, int x, int y,
                                     int dots, int dotY, int mode) const {
    const int right = dc.GetClipBox().right;
    if (mode == kModeErase) {
        if (!PaintHighlight(dc, x, y, x + 9, y + 8))
            return 0;
        for (int i = 0; i < dots && x + 15 + 6 * i < right; ++i)
            PaintHighlight(dc, x + 15 + 6 * i, dotY, x + 19 + 6 * i, dotY + 4);
        return 1;
    }
    if (!glyph)
        return 0;
    DrawTransparentBitmap(dc, *glyph, x, y, kWhite);
    // Transparent like the note dots: an opaque copy shows its white corners on a coloured page.
    if (const gdi::Bitmap* dot = DotGlyph(mode)) {
        for (int i = 0; i < dots && x + 15 + 6 * i < right; ++i)
            DrawTransparentBitmap(dc, *dot, x + 15 + 6 * i, dotY, kWhite);
    }
    return 1;
}

int CScoreRenderer::DrawAccidentalGlyph(gdi::DeviceContext& dc, int n, int code, int x,
                                        int position, int mode) const {
    const CStaff* staff = GetStaff(n);
    if (!staff || code < kAccidentalNatural || code > kAccidentalDoubleFlat)
        return 0;
    // A position is half a staff space, 4 pixels, counted down from the top line. The glyph is 24
    // pixels high and centred on it: with the top line at 100, position 3 has its centre at 112
    // and the glyph runs from 100 to 124.
    const int y = staff->m_topY + 4 * position - 12;
    if (mode == kModeErase) {
        const int width = AccidentalWidth(code);
        if (!PaintHighlight(dc, x, y, x + width, y + 24))
            return 0;
        RestoreLines(dc, *staff, x, x + width);
        return 1;
    }
    // Black, green and red forms follow each other in the glyph list.
    const int colour = mode == kModeGreen ? 1 : mode == kModeRed ? 2 : 0;
    // The glyph list must keep the order of the accidental codes, three colours to a code: code 2
    // in red is first + 8. Reordering either list draws the wrong sign.
    const int first = static_cast<int>(ScoreGlyph::NaturalBlack);
    const gdi::Bitmap* glyph = Glyph(static_cast<ScoreGlyph>(first + 3 * code + colour));
    if (!glyph)
        return 0;
    return DrawTransparentBitmap(dc, *glyph, x, y, kWhite);
}

// Positive codes are flags of upward stems, negative ones of downward stems. The negative codes
// run the other way: -3 is the eighth and -1 the thirty-second.
int CScoreRenderer::DrawFlags(gdi::DeviceContext& dc, int code, int x, int stemEndY, int n,
                              int mode) const {
    const CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    ScoreGlyph glyph;
    int top = 0;
    int height = 28;
    switch (code) {
    case 1:
        glyph = ScoreGlyph::FlagUp8;
        top = stemEndY + 1;
        break;
    case 2:
        glyph = ScoreGlyph::FlagUp16;
        top = stemEndY + 1;
        break;
    // The taller glyph grows upwards and keeps the lower edge of the others: with the stem end at
    // 100, an eighth flag covers 101 to 129 and this one 93 to 129.
    case 3:
        glyph = ScoreGlyph::FlagUp32;
        top = stemEndY - 7;
        height = 36;
        break;
    case -3:
        glyph = ScoreGlyph::FlagDown8;
        top = stemEndY - 28;
        break;
    case -2:
        glyph = ScoreGlyph::FlagDown16;
        top = stemEndY - 28;
        break;
    // Here the top edge stays the same as for the other downward flags and the extra 8 pixels go
    // below the stem end.
    case -1:
        glyph = ScoreGlyph::FlagDown32;
        top = stemEndY - 28;
        height = 36;
        break;
    // Any other code leaves before the erase branch, so nothing is painted for it.
    default:
        return 0;
    }
    if (mode == kModeErase) {
        if (!PaintHighlight(dc, x, top, x + 8, top + height))
            return 0;
        RestoreLines(dc, *staff, x, x + 8);
        return 1;
    }
    const gdi::Bitmap* bitmap = Glyph(glyph);
    if (!bitmap)
        return 0;
    return DrawTransparentBitmap(dc, *bitmap, x, top, kWhite);
}

namespace {

// Staff positions of the key signature's accidentals in their order of appearance.
constexpr int kSharpPositions[2][7] = {{0, 3, -1, 2, 5, 1, 4}, {2, 5, 1, 4, 7, 3, 6}};
// In both tables the clef constant picks the row, and the second row is the first moved down by
// two positions. The order within a row matters, since a key of n accidentals uses the first n
// entries.
constexpr int kFlatPositions[2][7] = {{4, 1, 5, 2, 6, 3, 7}, {6, 3, 7, 4, 8, 5, 9}};

} // namespace

// A negative `code` lets the key's sign choose sharps or flats; a code of 0 or more is drawn as
// given, which is how naturals cancel a key at the places its accidentals had.
int CScoreRenderer::DrawKeyAccidentals(gdi::DeviceContext& dc, int n, int x, int mode, int key,
                                       int code) const {
    const CStaff* staff = GetStaff(n);
    // The clef test also guards the table lookup below, as only these two clefs have a row.
    if (!staff || !staff->m_visible || (staff->m_clef != kClefTreble && staff->m_clef != kClefBass))
        return 0;
    // Keys outside -7 to +7 count as 0: never more accidentals than the tables hold.
    if (key < -7 || key > 7)
        key = 0;
    const int left = x + staff->m_xStart;
    if (mode == kModeErase) {
        // The width of what is erased, which for a key cancellation is the previous key's, not
        // the staff's own (0 in C major).
        const int right = left + 8 * std::abs(key);
        if (!PaintHighlight(dc, left, staff->m_topY - 16, right, staff->m_topY + 40))
            return 0;
        RestoreLines(dc, *staff, left, right);
        return 1;
    }
    const int count = std::abs(key);
    const int(&positions)[7] =
        key > 0 ? kSharpPositions[staff->m_clef] : kFlatPositions[staff->m_clef];
    // Key -3 in the treble clef with code -1 draws flats at positions 4, 1 and 5, at left, left +
    // 8 and left + 16. Key 0 draws nothing and still answers 1.
    const int sign = code >= 0 ? code : (key > 0 ? kAccidentalSharp : kAccidentalFlat);
    for (int i = 0; i < count; ++i)
        DrawAccidentalGlyph(dc, n, sign, left + 8 * i, positions[i], mode);
    return 1;
}

int CScoreRenderer::DrawStaffKeySignature(gdi::DeviceContext& dc, int n, int x, int mode) const {
    const CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    return DrawKeyAccidentals(dc, n, x, mode, staff->m_key, -1);
}

int CScoreRenderer::DrawKeySignature(gdi::DeviceContext& dc, int n, int x, int mode,
                                     int previousKey, int cancel) const {
    const CStaff* staff = GetStaff(n);
    if (!staff)
        return 0;
    // A change to no accidentals would leave nothing to see, so the previous key's places get
    // naturals: from key 2 in the treble clef, two naturals at positions 0 and 3. A previousKey of
    // 8 skips this.
    if (staff->m_key == 0 && previousKey != 8 && cancel)
        return DrawKeyAccidentals(dc, n, x, mode, previousKey, kAccidentalNatural);
    return DrawKeyAccidentals(dc, n, x, mode, staff->m_key, -1);
}

bool CScoreRenderer::BarSpan(int n, int m, int& top, int& bottom) const {
    const CStaff* a = GetStaff(n);
    const CStaff* b = GetStaff(m);
    if (!a || !b)
        return false;
    // The staves may come in either order. A staff is 32 pixels from top line to bottom line, and
    // the extra pixel takes the bar through the bottom line: top lines at 100 and 180 give 100 to
    // 213, cut to the drawing area.
    top = std::max(std::min(a->m_topY, b->m_topY), m_drawingArea.top);
    bottom = std::min(std::max(a->m_topY, b->m_topY) + 33, m_drawingArea.bottom);
    return true;
}

int CScoreRenderer::DrawBarLine(gdi::DeviceContext& dc, int n, int x, int m, int type) const {
    const CStaff* staff = GetStaff(n);
    int top = 0;
    int bottom = 0;
    if (type == kBarNone || !staff || !BarSpan(n, m, top, bottom))
        return 0;
    // `x` counts from the staff's left edge. A bar line past the staff's last pixel column is not
    // drawn and answers 0.
    const int bx = x + staff->m_xStart;
    if (bx > staff->m_xEnd - 1)
        return 0;
    int offsets[3];
    int count = 0;
    switch (type) {
    case 1:
    case 2:
        offsets[count++] = 0;
        break;
    case 3:
    case 4:
        offsets[count++] = 0;
        offsets[count++] = 3;
        break;
    // Two neighbouring columns read as one thick stroke: type 5 is a thin line followed by a thick
    // one, type 6 the mirror image.
    case 5:
        offsets[count++] = 0;
        offsets[count++] = 3;
        offsets[count++] = 4;
        break;
    case 6:
        offsets[count++] = 0;
        offsets[count++] = 1;
        offsets[count++] = 4;
        break;
    // An unlisted type draws nothing but counts as success, unlike kBarNone, which answers 0.
    default:
        return 1;
    }
    if (!m_blackPen)
        return 0;
    const gdi::Pen* old = dc.SelectObject(m_blackPen.get());
    for (int i = 0; i < count; ++i) {
        dc.MoveTo(bx + offsets[i], top);
        dc.LineTo(bx + offsets[i], bottom);
    }
    dc.SelectObject(old);
    return 1;
}

int CScoreRenderer::DrawBeatLines(gdi::DeviceContext& dc, int n, int m,
                                  const CScoreItemList& chords, int xStart, int xEnd,
                                  int unit) const {
    const CStaff* staff = GetStaff(n);
    int top = 0;
    int bottom = 0;
    const std::int64_t length = chords.m_measureLength;
    // A unit or measure length of 0 would never end the walk or divide by zero.
    if (!staff || !BarSpan(n, m, top, bottom) || unit <= 0 || length <= 0)
        return 0;
    auto pen = gdi::CreatePen(gdi::PenStyle::Dot, 1, gdi::RGB(192, 192, 192));
    if (!pen)
        return 0;
    const gdi::Pen* old = dc.SelectObject(pen.get());
    const std::int64_t limitA = std::int64_t{xEnd} + staff->m_xStart;
    const std::int64_t limitB = std::int64_t{staff->m_xEnd} - 9;
    // Lines are spread in proportion to time. For length 1920, unit 480 and an area from 20 to
    // 100, they fall at 24, 44, 64 and 84 from the staff's left edge. The 64-bit arithmetic keeps
    // the product from overflowing.
    for (std::int64_t k = 0; k * unit < length; ++k) {
        const std::int64_t bx =
            xStart + (std::int64_t{xEnd} - xStart) * k * unit / length + staff->m_xStart + 4;
        if (bx >= limitA || bx >= limitB)
            continue;
        dc.MoveTo(static_cast<int>(bx), top);
        dc.LineTo(static_cast<int>(bx), bottom);
    }
    dc.SelectObject(old);
    return 1;
}

int CScoreRenderer::RedrawStaffUnderItem(gdi::DeviceContext& dc, int n,
                                         const CScoreItem& item) const {
    const CStaff* staff = GetStaff(n);
    if (!staff || !m_staffPen)
        return 0;
    // Meant for use after an item was erased. The 27 pixels to the right reach past a head at m_x
    // and two dots, the second of which ends at m_x + 25.
    RestoreLines(dc, *staff, item.m_x - item.GetWidth(), item.m_x + 27);
    return 1;
}
