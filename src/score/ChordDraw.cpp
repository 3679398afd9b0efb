/*
 * Draws chords from a ready ChordLayout, plus their ties, duration bars and fingering numbers.
 * DrawChord and DrawChordInLayout check the staff and the horizontal room, then share
 * DrawChordNotes, which paints heads, signs, ledger lines and stem; DrawChordInLayout adds the
 * ties afterwards. Duration bars take their rows from the layout stored in the chord, and
 * fingerings take stem ends and tuplet brackets from the score layout, so both must come after
 * those are computed. Erasing repeats the same geometry with the highlight pen, so a change to a
 * coordinate has to serve drawing and erasing alike.
 */
#include "score/ChordDraw.h"

#include "score/BeamGroups.h"
#include "score/Beams.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// These two bits are tested both in layout entries, where they colour heads, and in chord notes,
// where they choose the duration bar.
constexpr std::uint16_t kResultMatched = 0x1;
constexpr std::uint16_t kResultWrong = 0x2;
constexpr int kFingeringClear = 2; // rows between a fingering and a tuplet bracket's number
constexpr int kLedgerReach = 3;    // how far a ledger line reaches beyond its heads

// Bounds the loops over layout.entries. A negative count becomes 0, which callers treat as an
// empty chord.
int LayoutCount(const ChordLayout& layout) {
    return std::clamp<std::int32_t>(layout.noteCount, 0, kMaxChordNotes);
}

// Positions are 4 pixels apart, so lines are 8 apart: position 4, the middle line, has its glyph
// top at m_topY + 12 and its centre at m_topY + 16.
int HeadY(const CStaff& staff, int position) {
    return staff.m_topY + 4 * position - 4;
}

// The smallest and largest staff positions of one column of heads; -1 and 9 (inside the staff)
// until a note reaches further.
struct Extremes {
    int smallest = -1;
    int largest = 9;
    void Add(int p) {
        smallest = std::min(smallest, p);
        largest = std::max(largest, p);
    }
};

// Steps over even positions only, because ledger lines continue the staff's line spacing. A
// smallest position of -3 gives one line at -2; a largest of 12 gives lines at 10 and 12. With the
// initial extremes neither loop runs. The caller selects the pen.
void LedgerLines(gdi::DeviceContext& dc, const CStaff& staff, const Extremes& e, int x1, int x2) {
    for (int k = -2; k >= e.smallest; k -= 2) {
        dc.MoveTo(x1, staff.m_topY + 4 * k);
        dc.LineTo(x2, staff.m_topY + 4 * k);
    }
    for (int k = 10; k <= e.largest; k += 2) {
        dc.MoveTo(x1, staff.m_topY + 4 * k);
        dc.LineTo(x2, staff.m_topY + 4 * k);
    }
}

// Whether the tie of note `index` of a chord of `count` notes goes above the heads.
bool TieAbove(int stemDirection, int count, int index, int position) {
    // Entry 0 is the lowest note and the last entry the highest, as the stem code also assumes.
    // The upper half of a chord ties above: of three notes, index 0 goes below, 1 and 2 above. A
    // single note ties away from its stem, or by its side of the middle line when it has none.
    if (stemDirection == -1)
        return count > 1 && index >= count / 2;
    if (stemDirection == 1)
        return index >= count / 2;
    if (count == 1)
        return position < 4;
    return index >= count / 2;
}

// Scales a channel, capped.
int Scaled(int value, int numerator, int add, int cap) {
    // The numerator counts quarters, and the product is formed before the division to keep
    // precision: 255 with numerator 3 and add 16 gives 191 + 16 = 207.
    return std::min(value * numerator / 4 + add, cap);
}

gdi::COLORREF Tint(gdi::COLORREF c, int rNum, int rAdd, int gNum, int gAdd, int bNum, int bAdd,
                   int cap) {
    return gdi::RGB(Scaled(gdi::GetRValue(c), rNum, rAdd, cap),
                    Scaled(gdi::GetGValue(c), gNum, gAdd, cap),
                    Scaled(gdi::GetBValue(c), bNum, bAdd, cap));
}

// Recolours columns from to to - 1 by reading each pixel and writing it back tinted, so lines
// underneath stay visible. Running it twice over the same pixels tints them twice. A pixel that
// reads as kClrInvalid is no colour and is left alone.
template <class F> void TintRow(gdi::DeviceContext& dc, int from, int to, int y, F f) {
    for (int x = from; x < to; ++x) {
        const gdi::COLORREF c = dc.GetPixel(x, y);
        if (c != gdi::kClrInvalid)
            dc.SetPixel(x, y, f(c));
    }
}

bool TiedFromPrevious(int tieType) {
    return tieType == kTieFromPrevious || tieType == kTieBoth;
}
bool TiedToNext(int tieType) {
    return tieType == kTieToNext || tieType == kTieBoth;
}

} // namespace

int DrawTieArc(gdi::DeviceContext& dc, int x1, int x2, int y, int above, bool inSpace,
               int maxDepth) {
    // Distance 40 gives q = 2 and d = 3; from 90 pixels on d is 7. Heads closer than 15 pixels, or
    // in reversed order, give 1, and the next line keeps d at 1 even for a smaller maxDepth.
    const int q = (x2 - x1) / 15;
    int d = q <= 0 ? 1 : (q <= 5 ? q + 1 : 7);
    d = std::max(1, std::min(d, maxDepth));
    if (inSpace)
        d = std::min(d, above ? 2 : 3);
    const int upperEnd = inSpace ? y + 1 : y - 4;
    const int lowerEnd = inSpace ? y + 7 : y + 12;
    // Arc runs counter-clockwise from its first radial point to its second, as in GDI. Right to
    // left therefore takes the top of the ellipse and left to right the bottom; swapping the
    // points would draw the other part.
    if (above)
        dc.Arc(x1 + 7, y - d, x2 + 2, y + d + 8, x2 + 2, upperEnd, x1 + 3, upperEnd);
    else
        dc.Arc(x1 + 7, y - d, x2 + 2, y + d + 8, x1 + 3, lowerEnd, x2 + 2, lowerEnd);
    return 1;
}

bool TieFacesStaffLine(int position, bool above) {
    if ((position & 1) != 0)
        return false;
    const int next = above ? position - 2 : position + 2;
    return next >= 0 && next <= 8;
}

int TieMaxDepth(int position, bool above) {
    if (!above || (position & 1) == 0)
        return 7;
    const int line = position - 3;
    return line >= 0 && line <= 8 ? 6 : 7;
}

int DrawBlendedDurationBar(gdi::DeviceContext& dc, int start, int end, int y, int tieType) {
    constexpr gdi::COLORREF kRed = gdi::RGB(200, 0, 0);
    constexpr gdi::COLORREF kDot = gdi::RGB(128, 0, 0);
    for (int x = start; x < end; ++x) {
        dc.SetPixel(x, y - 2, kRed);
        dc.SetPixel(x, y + 1, kRed);
    }
    // The tint starts one column after the edges, leaving column start to the start mark. White
    // becomes (255, 191, 191) here.
    TintRow(dc, start + 1, end, y - 1,
            [](gdi::COLORREF c) { return Tint(c, 4, 0, 3, 0, 3, 0, 255); });
    // The added amounts keep this row visible on dark pixels: black becomes (120, 16, 16), while
    // white is capped to (239, 207, 207).
    TintRow(dc, start + 1, end, y,
            [](gdi::COLORREF c) { return Tint(c, 4, 120, 3, 16, 3, 16, 239); });
    if (TiedFromPrevious(tieType)) {
        for (int dx : {2, 4}) {
            dc.SetPixel(start - dx, y, kDot);
            dc.SetPixel(start - dx, y - 1, kDot);
        }
    }
    if (TiedToNext(tieType)) {
        for (int dx : {2, 4}) {
            dc.SetPixel(end + dx, y, kDot);
            dc.SetPixel(end + dx, y - 1, kDot);
        }
    }
    // The closing end stands in column end, just after the last column of the edges.
    if (tieType == kTieNone || tieType == kTieFromPrevious) {
        dc.SetPixel(end, y - 1, kRed);
        dc.SetPixel(end, y, kRed);
    }
    if (tieType == kTieNone || tieType == kTieToNext) {
        // LineTo leaves out its end point, so the mark covers rows y - 3 to y + 2, one beyond each
        // edge. The old pen is selected again before the new one is destroyed at the end of this
        // block. If no pen can be made, only the mark is missing.
        if (auto pen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(0xA0, 0x20, 0x20))) {
            const gdi::Pen* old = dc.SelectObject(pen.get());
            dc.MoveTo(start, y - 3);
            dc.LineTo(start, y + 3);
            dc.SelectObject(old);
        }
    }
    return 1;
}

int DrawDurationBar(gdi::DeviceContext& dc, int start, int end, int y, int tieType) {
    constexpr gdi::COLORREF kDot = gdi::RGB(0, 0, 128);
    // Red and green drop to three quarters while blue is raised, so white becomes (191, 191, 255)
    // and a black line pixel (0, 0, 50), or (0, 0, 128) in the row below.
    TintRow(dc, start, end, y - 1, [](gdi::COLORREF c) { return Tint(c, 3, 0, 3, 0, 4, 50, 255); });
    TintRow(dc, start, end, y, [](gdi::COLORREF c) { return Tint(c, 3, 0, 3, 0, 4, 128, 255); });
    if (TiedFromPrevious(tieType)) {
        dc.SetPixel(start - 3, y, kDot);
        dc.SetPixel(start - 6, y, kDot);
    }
    if (TiedToNext(tieType)) {
        dc.SetPixel(end + 3, y, kDot);
        dc.SetPixel(end + 6, y, kDot);
    }
    return 1;
}

// Indexes m_staves directly, so callers must have checked n with GetStaff. With byResult false the
// notes' results are ignored.
int CScoreRenderer::DrawChordNotes(gdi::DeviceContext& dc, int n, const ChordLayout& layout,
                                   int kind, int dots, int x, int mode, std::uint32_t flags,
                                   bool byResult) const {
    const CStaff& staff = m_staves[n];
    const int count = LayoutCount(layout);
    const gdi::Bitmap* strip = NoteheadStrip(kind);
    // Heads at offset 0 and displaced heads are tracked apart because their ledger lines lie in
    // different columns.
    Extremes plain;
    Extremes displaced;
    for (int i = 0; i < count; ++i) {
        const ChordLayout::Entry& e = layout.entries[i];
        const int gx = x + e.headOffset;
        const int y = HeadY(staff, e.staffPosition);
        // Modes below kModeBlack paint the heads only; the return after the loop skips signs,
        // ledger lines and stem.
        if (mode < kModeBlack) {
            DrawNoteheadOpaque(dc, strip, gx, y, mode);
            continue;
        }
        int noteMode = mode;
        // Erasing must keep its own mode, or judged heads would be painted in colour instead of
        // removed. Matched wins if both bits are set. Only the head takes the result's colour; the
        // sign and stem do not.
        if (byResult && (flags & kColourResults) && mode != kModeErase) {
            if (e.flags & kResultMatched)
                noteMode = kModeGreen;
            else if (e.flags & kResultWrong)
                noteMode = kModeRed;
        }
        DrawNoteheadTransparent(dc, strip, gx, y, dots, noteMode, (e.staffPosition & 1) == 0);
        (e.headOffset == 0 ? plain : displaced).Add(e.staffPosition);
    }
    // The stem code reads entries[count - 1], so an empty chord must not get past this point.
    if (mode < kModeBlack || count == 0)
        return 1;

    // A sign stands two clear pixels from its head; ledger lines reach 3 pixels further out
    // (left of the heads, or of heads pushed left of a down stem), so beside them the signs of
    // the chord move 3 pixels further left and keep that gap to the lines' ends.
    const bool ledgers = plain.smallest < -1 || plain.largest > 9 ||
                         (layout.stemDirection == 1 &&
                          (displaced.smallest < -1 || displaced.largest > 9));
    const int signShift = ledgers ? kLedgerReach : 0;
    if (flags & kDrawAccidentals) {
        for (int i = 0; i < count; ++i) {
            const ChordLayout::Entry& e = layout.entries[i];
            if (e.accidental != kAccidentalNone)
                DrawAccidentalGlyph(dc, n, e.accidental, x - e.accidentalOffset - signShift,
                                    e.staffPosition, mode);
        }
    }

    const gdi::Pen* ledgerPen = mode == kModeErase ? m_highlightPen.get() : m_blackPen.get();
    if (ledgerPen) {
        const gdi::Pen* old = dc.SelectObject(ledgerPen);
        LedgerLines(dc, staff, plain, x - 3, x + 12);
        // Heads are 9 pixels wide, and LineTo omits its end column, so x - 3 to x + 12 reaches 3
        // pixels past either side. The displaced ranges are the same span moved 9 pixels, left for
        // a down stem and right otherwise.
        if (layout.stemDirection == 1)
            LedgerLines(dc, staff, displaced, x - 12, x + 3);
        else
            LedgerLines(dc, staff, displaced, x + 6, x + 21);
        dc.SelectObject(old);
    }

    const gdi::Pen* stemPen = mode == kModeErase ? m_highlightPen.get() : m_stemPen;
    if ((flags & kDrawStems) && stemPen && layout.stemDirection != 0) {
        const int first = layout.entries[0].staffPosition;
        const int last = layout.entries[count - 1].staffPosition;
        // The stem starts at the head farthest from its tip, so the chord's span is added to the
        // basic 28: positions 8 and 4 give 28 + 16 = 44.
        int length = 28 + 4 * std::abs(last - first);
        const gdi::Pen* old = dc.SelectObject(stemPen);
        if (layout.stemDirection == -1) {
            // Far below the staff the stem is stretched to the middle line: position 13 needs 4 *
            // 9 = 36 instead of 28. The branch for down stems mirrors this with the highest note.
            if (first > 10)
                length = std::max(length, 4 * std::abs(4 - first));
            const int y = HeadY(staff, first);
            dc.MoveTo(x + 8, y + 3);
            dc.LineTo(x + 8, y - length + 3);
        } else {
            if (last < -2)
                length = std::max(length, 4 * std::abs(4 - last));
            const int y = HeadY(staff, last);
            dc.MoveTo(x, y + 5);
            dc.LineTo(x, y + 5 + length);
        }
        dc.SelectObject(old);
    }

    // The highlight pen and erased heads also cover staff lines, so these are restored last, over
    // a width that includes signs and displaced heads.
    if (mode == kModeErase)
        RestoreLines(dc, staff, x - 27, x + 21);
    return 1;
}

int CScoreRenderer::LayoutAndDrawChord(gdi::DeviceContext& dc, int n, CChordItem& chord, int kind,
                                       int x, int mode, std::uint32_t flags) const {
    // On failure the chord's m_x and head position are left as they were.
    if (!LayoutChord(n, chord, chord.m_layout))
        return 0;
    chord.m_x = x;
    chord.m_layout.headX = x;
    chord.m_layout.dotted = 0;
    return DrawChord(dc, n, chord.m_layout, kind, 0, x, mode, flags);
}

int CScoreRenderer::DrawChord(gdi::DeviceContext& dc, int n, const ChordLayout& layout, int kind,
                              int dots, int x, int mode, std::uint32_t flags) const {
    const CStaff* staff = GetStaff(n);
    if (!staff || !staff->m_visible || LayoutCount(layout) == 0 || x < 0 ||
        std::int64_t{staff->m_xStart} + x + 9 > staff->m_xEnd)
        return 0;
    return DrawChordNotes(dc, n, layout, kind, dots, x, mode, flags, false);
}

int CScoreRenderer::DrawChordInLayout(gdi::DeviceContext& dc, int n, const ChordLayout& layout,
                                      int tieType, int nextX, int mode, std::uint32_t flags) const {
    const CStaff* staff = GetStaff(n);
    const int x = layout.headX;
    const int count = LayoutCount(layout);
    // The sum is widened to 64 bits so that a huge x cannot overflow and pass the check.
    if (!staff || !staff->m_visible || count == 0 || x < staff->m_xStart ||
        std::int64_t{x} + 9 > staff->m_xEnd)
        return 0;
    DrawChordNotes(dc, n, layout, layout.noteheadKind, layout.dotted ? 1 : 0, x, mode, flags, true);
    if (tieType == kTieNone || mode < kModeBlack)
        return 1;
    const gdi::Pen* tiePen = mode == kModeErase ? m_highlightPen.get() : m_blackPen2.get();
    if (!tiePen)
        return 1;
    const gdi::Pen* old = dc.SelectObject(tiePen);
    // Where the layout marked single notes as tied, only those are.
    std::uint16_t marked = 0;
    for (int i = 0; i < count; ++i)
        marked |= layout.entries[i].flags & (kNoteTiedIn | kNoteTiedOut);
    for (int i = 0; i < count; ++i) {
        const ChordLayout::Entry& e = layout.entries[i];
        const int y = HeadY(*staff, e.staffPosition);
        const int above = TieAbove(layout.stemDirection, count, i, e.staffPosition) ? 1 : 0;
        const bool inSpace = TieFacesStaffLine(e.staffPosition, above != 0);
        const int depth = TieMaxDepth(e.staffPosition, above != 0);
        // Marks count per direction: without a kNoteTiedIn mark in the chord all its notes are
        // tied in, even if some carry kNoteTiedOut. The same holds the other way round below,
        // where a nextX of 0 or less also suppresses the tie.
        if (TiedFromPrevious(tieType) && (!(marked & kNoteTiedIn) || (e.flags & kNoteTiedIn)))
            DrawTieArc(dc, layout.previousX + e.headOffset, x + e.headOffset, y, above, inSpace,
                       depth);
        if (TiedToNext(tieType) && nextX > 0 &&
            (!(marked & kNoteTiedOut) || (e.flags & kNoteTiedOut)))
            DrawTieArc(dc, x + e.headOffset, nextX, y, above, inSpace, depth);
    }
    dc.SelectObject(old);
    return 1;
}

int CScoreRenderer::DrawDurationBars(gdi::DeviceContext& dc, int n, const CChordItem& chord,
                                     int areaX, int areaWidth, double pixelsPerTick, int mode,
                                     std::uint32_t /*flags*/) const {
    const CStaff* staff = GetStaff(n);
    // Notes and layout entries are read by the same index, so the shorter list sets the limit and
    // both must keep the same order.
    const int count = std::min(chord.Count(), LayoutCount(chord.m_layout));
    if (!staff || !staff->m_visible || chord.Count() == 0)
        return 0;
    if (!std::isfinite(pixelsPerTick))
        return 1;
    const double s = pixelsPerTick;
    const int tie = chord.m_tieState;
    // Clamps before the cast, since converting an out-of-range double to int is undefined.
    const auto ticks = [s](double t) { return static_cast<int>(std::clamp(s * t, -1.0e6, 1.0e6)); };
    const int areaEnd = areaX + areaWidth;
    for (int i = 0; i < count; ++i) {
        const ChordNote& note = chord.m_notes[i];
        int start = 0;
        int end = 0;
        // Untied notes use their own onset and duration: at 0.1 pixels per tick, onset 480,
        // duration 240 and areaX 100 give start 152 and end 174. A note tied on keeps its onset
        // but takes the chord's length; one tied from before starts at the head.
        if (mode == kModeRed || tie == kTieNone) {
            start = ticks(note.onset) + areaX + 4;
            end = start + ticks(note.duration) - 2;
        } else if (tie == kTieToNext) {
            start = ticks(note.onset) + areaX + 4;
            end = start + ticks(chord.m_length) - 2;
        } else {
            start = chord.m_layout.headX;
            end = start + ticks(chord.m_length) - 2;
        }
        end = std::min(end, areaEnd);
        // Matched notes get no bar; wrong ones get the red bar and the rest the blue one.
        if (note.flags & kResultMatched)
            continue;
        const int y = staff->m_topY + 4 * chord.m_layout.entries[i].staffPosition;
        if (note.flags & kResultWrong)
            DrawBlendedDurationBar(dc, start, end, y, tie);
        else
            DrawDurationBar(dc, start, end, y, tie);
    }
    return 1;
}

int CScoreRenderer::DrawFingering(gdi::DeviceContext& dc, int n, const CScoreLayout& layout,
                                  std::uint32_t flags) const {
    const CStaff* staff = GetStaff(n);
    if (!staff || !staff->m_visible)
        return 0;
    if (m_showFingering != 1 || !(flags & (kFingeringAbove | kFingeringBelow)))
        return 1;
    const int top = staff->m_topY;
    const int lineHeight = FingeringLineHeight(dc);
    const int numberHeight = TupletNumberHeight(dc);
    const int tuplets = std::clamp<std::int32_t>(layout.m_tupletCount, 0, kMaxTupletGroups);
    const int groups = std::min(layout.m_beamGroupCount, layout.GetBeamGroupArraySize());
    for (int gi = 0; gi < groups; ++gi) {
        const CBeamGroup& g = *layout.GetBeamGroup(gi);
        const int count = std::clamp<std::int32_t>(g.m_itemCount, 0, kMaxBeamGroupItems);
        for (int i = 0; i < count; ++i) {
            const CScoreItem* item = g.m_items[i];
            if (!item || item->IsRest())
                continue;
            // The cast relies on every item that is not a rest being a CChordItem.
            const auto& chord = static_cast<const CChordItem&>(*item);
            const char* text = chord.GetFingering();
            if (!text)
                continue;
            const int stemEnd = static_cast<int>(
                std::clamp(g.m_stemEnds[i], -1.0e6f, 1.0e6f)); // as the beam drawing left it
            // A tuplet bracket on the fingering's side (placed before the fingering is drawn)
            // keeps the numbers beyond itself and its number.
            const int t = layout.TupletIndexAt(chord.m_start);
            const TupletGroup* bracket = nullptr;
            // If any of these tests fails, bracket stays null and only the stem, head and staff
            // place the number.
            if (t >= 0 && t < tuplets && layout.m_tuplets[t].hasBracket &&
                std::isfinite(layout.m_tuplets[t].bracketStartY) &&
                std::isfinite(layout.m_tuplets[t].bracketEndY))
                bracket = &layout.m_tuplets[t];
            // Takes the outermost end of a sloped bracket and rounds outwards: ends 40.6 and 37.3
            // give 37 above and 41 below. It dereferences bracket, so call it only after the null
            // test.
            const auto bracketY = [&](bool highest) {
                const float y1 = std::clamp(bracket->bracketStartY, -1.0e6f, 1.0e6f);
                const float y2 = std::clamp(bracket->bracketEndY, -1.0e6f, 1.0e6f);
                return static_cast<int>(highest ? std::floor(std::min(y1, y2))
                                                : std::ceil(std::max(y1, y2)));
            };
            if (flags & kFingeringAbove) {
                int y = g.m_stemDirection == -1 ? stemEnd : HeadY(*staff, chord.LastNotePosition());
                y = std::min(y, top) - 13;
                // The line height is subtracted because y is the top of the text line nearest the
                // chord. With bracket 85, number height 12 and line height 9 the limit is 85 - 6 -
                // 2 - 9 = 68.
                if (bracket && bracket->bracketSide == kBracketAbove)
                    y = std::min(y, bracketY(true) - numberHeight / 2 - kFingeringClear -
                                        lineHeight);
                DrawFingeringText(dc, text, chord.m_x + 1, y, 1);
            } else {
                int y = g.m_stemDirection == 1 ? stemEnd : top + 4 * chord.FirstNotePosition() + 1;
                y = std::max(y, top + 32) + 2;
                // Here the text grows downwards from y, so no line height enters. The subtraction
                // gives the number's lower half rounded up, 7 of 13 pixels.
                if (bracket && bracket->bracketSide == kBracketBelow)
                    y = std::max(y, bracketY(false) + numberHeight - numberHeight / 2 +
                                        kFingeringClear);
                DrawFingeringText(dc, text, chord.m_x + 1, y, 0);
            }
        }
    }
    return 1;
}

int CScoreRenderer::FingeringLineHeight(gdi::DeviceContext& dc) const {
    const gdi::Font* old = m_fingeringFont ? dc.SelectObject(m_fingeringFont.get()) : nullptr;
    const gdi::Font* font = dc.GetCurrentFont();
    // A font height may be negative, as in GDI, hence the absolute value; 9 stands in when there
    // is no font or its height is 0.
    const int height =
        font && font->GetLogFont().height != 0 ? std::abs(font->GetLogFont().height) : 9;
    if (old)
        dc.SelectObject(old);
    return height;
}

int CScoreRenderer::TupletNumberHeight(gdi::DeviceContext& dc) const {
    const gdi::Font* old = m_tupletFont ? dc.SelectObject(m_tupletFont.get()) : nullptr;
    const int height = dc.GetTextExtent("3").cy;
    if (old)
        dc.SelectObject(old);
    return height;
}

int CScoreRenderer::DrawFingeringText(gdi::DeviceContext& dc, const char* text, int x, int y,
                                      int above) const {
    if (!text)
        return 1;
    const int height = FingeringLineHeight(dc);
    const gdi::Font* old = m_fingeringFont ? dc.SelectObject(m_fingeringFont.get()) : nullptr;
    std::string_view lines[kMaxFingeringLines];
    int count = 0;
    const std::string_view all(text);
    std::size_t i = 0;
    while (i < all.size() && count < kMaxFingeringLines) {
        while (i < all.size() && (all[i] == ' ' || all[i] == '\n'))
            ++i;
        const std::size_t from = i;
        while (i < all.size() && all[i] != ' ' && all[i] != '\n')
            ++i;
        // Trailing separators produce an empty piece, which is dropped here. Pieces are cut to 31
        // characters and point into text without copying it.
        if (i > from)
            lines[count++] = all.substr(from, std::min<std::size_t>(i - from, 31));
    }
    // Numbers are printed over the score without painting a background box.
    const gdi::BkMode oldMode = dc.SetBkMode(gdi::BkMode::Transparent);
    for (int k = 0; k < count; ++k) {
        // The last piece stays at y, nearest the chord, on either side. With height 9, "1 3 5"
        // above puts 1 at y - 18 and 5 at y; below, 5 is at y and 1 at y + 18.
        const int offset = (count - 1 - k) * height;
        dc.TextOut(x, above ? y - offset : y + offset, lines[k]);
    }
    dc.SetBkMode(oldMode);
    if (old)
        dc.SelectObject(old);
    return 1;
}
