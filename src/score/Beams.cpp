/*
 * Computes the geometry of each beam group on a staff and draws its stems, beams and flags.
 * ComputeGroupExtents must run first, because ComputeGroupBeam places the beam line and stem ends
 * from its stem direction, positions and reference item. DrawBeamsAndFlags recomputes that
 * geometry at each draw, gives lone chords flags and hands larger groups to BeamWalker, which
 * joins or stubs up to three beam levels through DrawBeamLine. The beam ends and box left in the
 * group are what tuplet brackets are fitted to. Heights and staff positions both grow downwards;
 * stem direction -1 is up, 1 is down.
 */
#include "score/Beams.h"

#include "score/MetreRules.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Converting a float outside int's range is undefined, so values are clamped to this before such
// casts.
constexpr float kCoordinateLimit = 10000.0f;
constexpr float kThird = 0.33333334f;
constexpr float kMaxRise = 6.4f; // pixels a beam may rise or fall over its group
constexpr float kMinSlope = 0.01f;

// f is the share of background: 0 gives the pen, 1 the background, and pen 0 on background 255
// with f 0.25 gives 63 after truncation.
int Channel(int pen, int background, double f) {
    // Towards the background, so a pen lighter than the background blends too.
    return static_cast<int>(pen + f * (background - pen));
}

gdi::COLORREF Blend(gdi::COLORREF pen, gdi::COLORREF background, double f) {
    return gdi::RGB(Channel(gdi::GetRValue(pen), gdi::GetRValue(background), f),
                    Channel(gdi::GetGValue(pen), gdi::GetGValue(background), f),
                    Channel(gdi::GetBValue(pen), gdi::GetBValue(background), f));
}

// Shades a pixel only while it still shows the background, so a soft edge does not pale ink
// already there, such as a stem or a neighbouring beam.
void SetIfBackground(gdi::DeviceContext& dc, int x, int y, gdi::COLORREF colour,
                     gdi::COLORREF background) {
    if (dc.GetPixel(x, y) == background)
        dc.SetPixel(x, y, colour);
}

// The natural pitch on the middle line of a staff (treble B4 71, bass D3 50).
std::int32_t MiddleLinePitch(const CStaff& staff) {
    static constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    // Counted in letter steps, the middle line lies four below the top line. Octave 6 and step 3
    // give 42 + 3 - 4 = 41, so octave 5 and letter 6, which is 60 + 11 = 71. A negative count
    // falls back to pitch 0.
    const int steps = 7 * staff.m_topLineOctave + staff.m_topLineStep - 4;
    const int octave = steps >= 0 ? steps / 7 : 0;
    const int letter = steps >= 0 ? steps % 7 : 0;
    return 12 * octave + kSemitones[letter];
}

// The clamp keeps loops over the 32-slot arrays in bounds whatever m_itemCount holds.
int ItemCount(const CBeamGroup& g) {
    return std::clamp<std::int32_t>(g.m_itemCount, 0, kMaxBeamGroupItems);
}

// The cast relies on each item that is not a rest being a CChordItem.
const CChordItem* AsChord(const CScoreItem* item) {
    return item && !item->IsRest() ? static_cast<const CChordItem*>(item) : nullptr;
}

// The middle of an item's first and last note positions; 4 for a rest.
std::int32_t ReferencePosition(const CScoreItem& item) {
    const CChordItem* chord = AsChord(&item);
    return chord ? chord->MiddleNotePosition() : 4;
}

// The least-squares slope of y on x; 0 when the x values do not spread.
double LeastSquaresSlope(const double* xs, const double* ys, int n) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    // Points (0, 0), (10, 5) and (20, 10) give a spread of 3 * 500 - 30 * 30 = 600 and a slope of
    // (3 * 250 - 30 * 15) / 600 = 0.5. The negated comparison below also sends a NaN spread to 0.
    const double spread = n * sxx - sx * sx;
    if (n < 2 || !(std::fabs(spread) > 1e-9))
        return 0.0;
    return (n * sxy - sx * sy) / spread;
}

// Beam class of a group by its shortest value: 2 for 32nds, 1 for 16ths, 0 otherwise.
int BeamClass(std::int32_t shortest) {
    if (shortest == 120 || shortest == 180)
        return 2;
    if (shortest == 240 || shortest == 360)
        return 1;
    return 0;
}

enum class ValueClass { Eighth, Sixteenth, ThirtySecond, Other };

// A dotted value shares the class of its plain value. For a value in Other, BeamWalker::Step joins
// nothing to either neighbour.
ValueClass ClassOf(std::int32_t value) {
    switch (value) {
    case 480:
    case 720:
        return ValueClass::Eighth;
    case 240:
    case 360:
        return ValueClass::Sixteenth;
    case 120:
    case 180:
        return ValueClass::ThirtySecond;
    default:
        return ValueClass::Other;
    }
}

} // namespace

// Draws a shallow line column by column in the current pen's colour, with solid inner rows between
// two blended edge rows. The answer is 1 whether or not anything was drawn.
int DrawSmoothLine(gdi::DeviceContext& dc, float x1, float y1, float x2, float y2, float width,
                   gdi::COLORREF background) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
        !std::isfinite(width))
        return 1;
    x1 = std::clamp(x1, -kCoordinateLimit, kCoordinateLimit);
    y1 = std::clamp(y1, -kCoordinateLimit, kCoordinateLimit);
    x2 = std::clamp(x2, -kCoordinateLimit, kCoordinateLimit);
    y2 = std::clamp(y2, -kCoordinateLimit, kCoordinateLimit);
    // The solid rows of each column: width 3.9 truncates to 3 and leaves 2.
    const int inner = std::clamp(static_cast<int>(width) - 1, 0, 64);
    const gdi::Pen* pen = dc.GetCurrentPen();
    const gdi::COLORREF colour = pen ? pen->Colour() : gdi::RGB(0, 0, 0);
    // Moves the line up by about half the stroke, so that the given heights run through its
    // middle; 3.9 gives 1.45.
    const float h = width * 0.5f - 0.5f;
    y1 -= h;
    y2 -= h;
    // Passing this test also means the x distance is at least 1, so the slope below cannot divide
    // by zero.
    if (std::abs(static_cast<int>(y2 - y1)) >= std::abs(static_cast<int>(x2 - x1)))
        return 1; // steep lines are left to the plain pen
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double s = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const int xa = static_cast<int>(x1 + 0.5f);
    const int xb = static_cast<int>(x2 + 0.5f);
    // The ends were rounded to whole columns; moving the heights along the slope by the same
    // amount keeps the line where it was.
    const double ya = y1 + (xa - x1) * s;
    const double yb = y1 + (xb - x1) * s;
    // The loop further down takes its heights one column ahead, so the two end columns also get
    // solid rows at their own height.
    for (int i = 1; i <= inner; ++i) {
        dc.SetPixel(xa, static_cast<int>(std::floor(ya)) + i, colour);
        dc.SetPixel(xb, static_cast<int>(std::floor(yb)) + i, colour);
    }
    double y = ya;
    for (int x = xa; x <= xb; ++x) {
        y += s; // each column takes the height one column ahead
        // A plain cast would round negative heights towards zero, hence floor. At y 20.25 with two
        // inner rows, row 20 is three quarters pen, rows 21 and 22 are solid and row 23 is one
        // quarter pen.
        const int t = static_cast<int>(std::floor(y));
        const double f = y - t;
        SetIfBackground(dc, x, t, Blend(colour, background, f), background);
        for (int i = 1; i <= inner; ++i)
            dc.SetPixel(x, t + i, colour);
        SetIfBackground(dc, x, t + inner + 1, Blend(colour, background, 1.0 - f), background);
    }
    return 1;
}

int CScoreRenderer::DrawBeamLine(gdi::DeviceContext& dc, float x1, float y1, float x2, float y2,
                                 float /*width*/, gdi::COLORREF background) const {
    // DrawSmoothLine takes its colour from the selected pen, so the black pen is selected around
    // the call and the former one put back. The thickness is fixed at 3.9, whatever width the
    // caller passes.
    if (m_smoothBeamLines) {
        if (!m_blackPen)
            return 1;
        const gdi::Pen* old = dc.SelectObject(m_blackPen.get());
        DrawSmoothLine(dc, x1, y1, x2, y2, 3.9f, background);
        dc.SelectObject(old);
        return 1;
    }
    // A NaN would pass through the clamp in whole and reach the cast, so it is rejected first.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return 1;
    const auto whole = [](float v) {
        return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
    };
    // This path draws with the pen the caller selected. GDI's LineTo leaves out its end point, so
    // the line is drawn one pixel further to reach x2.
    dc.MoveTo(whole(x1), whole(y1));
    dc.LineTo(whole(x2 + 1), whole(y2));
    return 1;
}

int CScoreRenderer::ComputeGroupExtents(int n, CScoreLayout& layout) const {
    const CStaff* staff = GetStaff(n);
    if (!staff)
        return 1;
    const std::int32_t middle = MiddleLinePitch(*staff);
    const int groups = std::min(layout.m_beamGroupCount, layout.GetBeamGroupArraySize());
    for (int gi = 0; gi < groups; ++gi) {
        CBeamGroup& g = *layout.GetBeamGroup(gi);
        const int count = ItemCount(g);
        // Defaults around the middle line, kept by a lone rest and by a group in which no item
        // sets the extremes.
        std::int32_t lowest = middle - 2;
        std::int32_t highest = middle + 2;
        std::int32_t average = middle;
        int lowItem = 0;
        int highItem = 0;
        if (count == 1 && g.m_items[0] && !g.m_items[0]->IsRest()) {
            auto* chord = static_cast<CChordItem*>(g.m_items[0]);
            if (chord->Count() > 0) {
                average = chord->AveragePitch();
                // The first note is taken as the lowest and the last as the highest, so the
                // chord's notes must be in order of rising pitch.
                lowest = chord->m_notes[0].pitch;
                highest = chord->m_notes[chord->Count() - 1].pitch;
            }
        } else if (count > 1) {
            // The average is weighted by notes: a three-note chord averaging 76 and a single 72
            // give (228 + 72) / 4 = 75. A rest counts as one note on the middle line, but widens
            // the extremes only when m_restsInBeams is set.
            std::int64_t sum = 0;
            std::int64_t notes = 0;
            bool any = false;
            for (int i = 0; i < count; ++i) {
                CScoreItem* item = g.m_items[i];
                if (!item)
                    continue;
                std::int32_t low = 0;
                std::int32_t high = 0;
                if (item->IsRest()) {
                    sum += middle;
                    ++notes;
                    if (!m_restsInBeams)
                        continue;
                    low = middle - 2;
                    high = middle + 2;
                } else {
                    auto* chord = static_cast<CChordItem*>(item);
                    const int k = chord->Count();
                    if (k == 0)
                        continue;
                    sum += std::int64_t{chord->AveragePitch()} * k;
                    notes += k;
                    low = chord->m_notes[0].pitch;
                    high = chord->m_notes[k - 1].pitch;
                }
                // The first item considered replaces the defaults. After that only a strictly
                // lower or higher pitch does, so among equals the earliest item stays the
                // reference.
                if (!any || low < lowest) {
                    lowest = low;
                    lowItem = i;
                }
                if (!any || high > highest) {
                    highest = high;
                    highItem = i;
                }
                any = true;
            }
            if (notes > 0)
                average = static_cast<std::int32_t>(sum / notes);
        }
        // Needed as an argument of PitchPosition; only the returned positions are used.
        SpelledNote spelled;
        g.m_lowestPitch = lowest;
        g.m_highestPitch = highest;
        g.m_averagePitch = average;
        g.m_lowestPosition = staff->PitchPosition(lowest, spelled);
        g.m_highestPosition = staff->PitchPosition(highest, spelled);
        g.m_averagePosition = staff->PitchPosition(average, spelled);
        // An average beyond 4 lies below the middle line, so the stems go up and the highest item,
        // nearest to the beam, becomes the reference. An average of exactly 4 gives stems down.
        if (g.m_averagePosition > 4) {
            g.m_stemDirection = -1;
            g.m_referenceItem = highItem;
        } else {
            g.m_stemDirection = 1;
            g.m_referenceItem = lowItem;
        }
        for (int i = 0; i < count; ++i) {
            CScoreItem* item = g.m_items[i];
            if (!item)
                continue;
            if (!item->IsRest()) {
                // A whole note (3840) or anything longer gets no stem.
                item->m_stemDirection = item->m_displayValue < 3840 ? g.m_stemDirection : 0;
            } else if (!m_restsInBeams) {
                item->m_stemDirection = 0;
                if (count == 1)
                    g.m_stemDirection = 0;
            } else if (count > 1 && item->m_displayValue <= 720) {
                item->m_stemDirection = g.m_stemDirection;
            }
        }
    }
    return 1;
}

// Places the beam line and the stems, refreshes the bounds and answers the slope. A missing group,
// a group without items or one with an empty slot answers 0 before anything is stored, so it keeps
// its earlier geometry.
float CScoreLayout::ComputeGroupBeam(int flatBeams, int group, int /*staff*/, std::int32_t staffTop,
                                     int beamOffset) {
    CBeamGroup* pg = GetBeamGroup(group);
    if (!pg)
        return 0.0f;
    CBeamGroup& g = *pg;
    const int count = ItemCount(g);
    if (count == 0 || !g.m_items[0] || !g.m_items[count - 1])
        return 0.0f;
    for (int i = 0; i < count; ++i)
        if (!g.m_items[i])
            return 0.0f;
    const std::int32_t top = staffTop;
    const int direction = g.m_stemDirection;
    // Up stems stand 8 pixels right of the item's x, other stems at x itself.
    const int dx = direction == -1 ? 8 : 0;
    CScoreItem& first = *g.m_items[0];
    CScoreItem& last = *g.m_items[count - 1];
    g.m_startX = first.m_x + dx;
    g.m_endX = last.m_x + dx;

    if (m_tupletCount > 0) {
        const std::int32_t t = TupletIndexAt(first.m_start);
        if (t >= 0)
            m_tuplets[t].stemsUp = direction == -1 ? 1 : 0;
    }

    // Only the outer two items decide this: when their reference positions are equal the beam is
    // level, whatever lies between them.
    const bool level = count < 2 || ReferencePosition(first) == ReferencePosition(last);
    int offset = 0;
    if (count > 1 && direction == -1)
        offset = -beamOffset;
    else if (count > 1 && direction == 1)
        offset = beamOffset + 12;

    // A chord's stem begins at the note farthest from the beam, the first for stems up and the
    // last otherwise, so it runs past the others. A rest has no note to begin at, so it uses a
    // fixed distance from the staff top and no sideways shift.
    for (int i = 0; i < count; ++i) {
        CScoreItem& item = *g.m_items[i];
        if (const CChordItem* chord = AsChord(&item)) {
            g.m_stemX[i] = item.m_x + dx;
            g.m_stemStarts[i] =
                static_cast<float>(direction == -1 ? top + 4 * chord->FirstNotePosition() - 1
                                                   : top + 4 * chord->LastNotePosition() + 1);
        } else {
            g.m_stemX[i] = item.m_x;
            g.m_stemStarts[i] = static_cast<float>(direction == -1 ? top - 5 : top + 29);
        }
    }

    // The beam keeps its distance from the note reaching farthest towards it. With top 100 and
    // beamOffset 28, stems up from position 2 give 100 + 8 - 4 - 28 = 76, and stems down from
    // position 6 give 100 + 24 - 4 + 40 = 160.
    const std::int32_t q = direction == -1 ? g.m_highestPosition : g.m_lowestPosition;
    const float base = static_cast<float>(top + 4 * q - 4 + offset);
    float slope = 0.0f;
    if (!flatBeams && !level) {
        double xs[kMaxBeamGroupItems];
        double ys[kMaxBeamGroupItems];
        for (int i = 0; i < count; ++i) {
            xs[i] = g.m_items[i]->m_x;
            ys[i] = top + 4 * ReferencePosition(*g.m_items[i]) - 4;
        }
        // Over a span of 100 pixels the limit is 0.064, so a fitted slope of 0.3 becomes 0.1 and
        // then 0.064. A result under 0.01 either way makes the beam level.
        slope = static_cast<float>(LeastSquaresSlope(xs, ys, count)) * kThird;
        const int span = std::abs(g.m_endX - g.m_startX);
        const float limit = span > 0 ? kMaxRise / static_cast<float>(span) : 0.0f;
        if (slope > 0.0f)
            slope = slope < kMinSlope ? 0.0f : std::min(slope, limit);
        else if (slope < 0.0f)
            slope = slope > -kMinSlope ? 0.0f : std::max(slope, -limit);
    }
    // The line passes through base at the reference item's x, and each stem end is read off that
    // line, so the stems meet the beam. The clamp keeps the index within the group's items.
    const int ref = std::clamp<std::int32_t>(g.m_referenceItem, 0, count - 1);
    const std::int32_t refX = g.m_items[ref]->m_x;
    for (int i = 0; i < count; ++i)
        g.m_stemEnds[i] = base + slope * static_cast<float>(g.m_stemX[i] - refX);

    // ComputeBounds unites the items' rectangles at the end, so they are computed for this staff
    // height first.
    for (int i = 0; i < count; ++i)
        g.m_items[i]->ComputeRect(top);

    // A lone chord gets a stem of its own; its end is also the group's beam height, so that a
    // tuplet bracket over lone chords clears their stems.
    if (count == 1) {
        if (const CChordItem* chord = AsChord(&first)) {
            const int lo = chord->FirstNotePosition();
            const int hi = chord->LastNotePosition();
            const int e = (first.m_displayValue == 120 || first.m_displayValue == 180) ? 8 : 0;
            // The stem covers the chord's own spread and 28 pixels more: positions 6 and 2 give 28
            // + 16 = 44.
            int length = 28 + 4 * std::abs(hi - lo);
            if (first.m_displayValue >= 3840)
                length = 0;
            if (direction == -1) {
                // A chord far below the staff gets a stem reaching back towards the middle line: a
                // single note at position 13 needs 4 * 9 = 36 instead of 28, less 8 for a 32nd.
                // Testing length keeps whole notes at 0.
                if (lo > 10 && length > 0)
                    length = std::max(length, 4 * std::abs(4 - lo) - e);
                g.m_stemStarts[0] = static_cast<float>(top + 4 * lo - 4 + 3);
                g.m_stemEnds[0] = g.m_stemStarts[0] - static_cast<float>(length);
            } else if (direction == 1) {
                // The mirror case above the staff: a single note at position -5 also gives 36.
                if (hi < -2 && length > 0)
                    length = std::max(length, 4 * std::abs(4 - hi) - e);
                g.m_stemStarts[0] = static_cast<float>(top + 4 * hi - 4 + 5);
                g.m_stemEnds[0] = g.m_stemStarts[0] + static_cast<float>(length);
            } else {
                // Without a direction the stem shrinks to a point at the last note.
                g.m_stemStarts[0] = static_cast<float>(top + 4 * hi - 4 + 5);
                g.m_stemEnds[0] = g.m_stemStarts[0];
            }
        }
    }
    // Read only now, because a lone chord has just replaced its stem end, and before
    // ComputeBounds, which includes these heights in the box.
    g.m_startY = g.m_stemEnds[0];
    g.m_endY = g.m_stemEnds[count - 1];
    g.ComputeBounds();
    return slope;
}

// Unites the items' rectangles with the beam line, stores the result in m_box and answers its top.
// Empty slots are skipped; with no item at all the box starts as the point at the beam's start.
// The beam ends must be set beforehand.
std::int32_t CBeamGroup::ComputeBounds() {
    const int count = ItemCount(*this);
    ScoreRect box;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!m_items[i])
            continue;
        const ScoreRect r = m_items[i]->GetRect();
        if (!any) {
            box = r;
            any = true;
            continue;
        }
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    if (!any)
        box = ScoreRect{m_startX, static_cast<std::int32_t>(m_startY), m_startX,
                        static_cast<std::int32_t>(m_startY)};
    const auto whole = [](float v) {
        return static_cast<std::int32_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
    };
    box.top = std::min({box.top, whole(std::min(m_startY, m_endY))});
    box.bottom = std::max({box.bottom, whole(std::max(m_startY, m_endY))});
    box.left = std::min({box.left, m_startX, m_endX});
    box.right = std::max({box.right, m_startX, m_endX});
    m_box = box;
    return box.top;
}

namespace {

// The beams of one group: the walk over its items with the level counters and pending partial
// beams.
class BeamWalker {
public:
    // Further beams are stacked from the primary towards the note heads, so their offset is
    // positive for stems up and negative for stems down.
    BeamWalker(const CScoreRenderer& r, gdi::DeviceContext& dc, const CBeamGroup& g, int kind)
        : m_r(r), m_dc(dc), m_g(g), m_kind(kind), m_count(ItemCount(g)),
          m_class(BeamClass(g.m_shortestValue)),
          m_step(g.m_stemDirection == -1 ? kBeamStep : -kBeamStep) {
        for (int level = 0; level < 3; ++level)
            m_limit[level] = r.MinimumSpacing(level, m_class, 0, 0);
    }

    // Each step looks at one note and the note before it. A level that cannot be decided yet stays
    // pending until the next step or the end of the group. The slots must all hold items, which
    // DrawBeamsAndFlags checks first.
    void Run() {
        if (m_count < 1)
            return;
        const CScoreItem& first = *m_g.m_items[0];
        // Lengths are counted in 32nds: an eighth is 4, a sixteenth 2, a 32nd 1 and a dotted
        // eighth 6.
        const int u0 = first.m_displayValue / 120;
        m_c1 = m_c2 = m_c3 = u0;
        ValueClass pc = ClassOf(first.m_displayValue);
        if (pc == ValueClass::Sixteenth) {
            SetP2(Side::Right);
        } else if (pc == ValueClass::ThirtySecond) {
            SetP2(Side::Right);
            m_p3 = true;
        }
        for (int i = 1; i < m_count; ++i) {
            const CScoreItem& item = *m_g.m_items[i];
            const std::int32_t v = item.m_displayValue;
            const int u = v / 120;
            const ValueClass cur = ClassOf(v);
            Limits(v);
            // Copied before Step changes them, because Settle has to know what the previous note
            // was waiting for.
            const bool p2 = m_p2, p3 = m_p3;
            const Side p2Side = m_p2Side;
            for (int level = 0; level < 3; ++level)
                m_prevHas[level] = m_curHas[level] = false;
            Step(i, u, cur, pc);
            Settle(i, cur, p2, p2Side, p3);
            Advance(u);
            pc = cur;
        }
        // The last note still waiting for a level has nothing to its right to join.
        if (m_p2)
            Stub(m_count - 1, Side::Left, 1);
        if (m_p3)
            Stub(m_count - 1, Side::Left, 2);
    }

private:
    enum class Side { Right, Left };

    // m_p2Set remembers the step that chose the side, so Settle can tell a fresh choice from an
    // older one.
    void SetP2(Side side) {
        m_p2 = true;
        m_p2Side = side;
        m_p2Set = m_index;
    }
    // Half of m_c2 is the number of sixteenths already used in the unit. After an eighth (4) it is
    // 2, even, so the stub points right; after a dotted eighth (6) it is 3, so it points left.
    Side SideRule() const { return (m_c2 / 2) % 2 == 0 ? Side::Right : Side::Left; }

    // Outside tuplets the constructor's limits are reused; inside one they depend on the display
    // value and are asked for at each item.
    void Limits(std::int32_t v) {
        for (int level = 0; level < 3; ++level)
            m_l[level] =
                m_kind != 0 ? m_r.MinimumSpacing(level, m_class, m_kind, v) : m_limit[level];
    }

    // The free end of a stub has no stem to take its height from, so it is read off the beam line.
    // The test avoids dividing by zero when both ends share one x.
    float LineY(float x) const {
        if (m_g.m_endX == m_g.m_startX)
            return m_g.m_startY;
        return m_g.m_startY + (m_g.m_endY - m_g.m_startY) * (x - static_cast<float>(m_g.m_startX)) /
                                  static_cast<float>(m_g.m_endX - m_g.m_startX);
    }

    // The highlight colour serves as the background: smooth lines blend towards it and shade their
    // edges only where it still shows.
    void Beam(float x1, float y1, float x2, float y2) {
        m_r.DrawBeamLine(m_dc, x1, y1, x2, y2, 4.0f, m_r.GetHighlightColour());
    }
    // The beam `steps` steps from the primary between the stems of items a and b.
    void Join(int a, int b, int steps) {
        // Noted so that Settle does not add a stub where this beam already runs.
        m_prevHas[steps] = m_curHas[steps] = true;
        const float off = static_cast<float>(steps * m_step);
        Beam(static_cast<float>(m_g.m_stemX[a]), m_g.m_stemEnds[a] + off,
             static_cast<float>(m_g.m_stemX[b]), m_g.m_stemEnds[b] + off);
    }
    // A partial beam at `steps` from the primary, from stem x of item i to 8 pixels right or
    // left of it.
    void Stub(int i, Side side, int steps) {
        (i == m_index ? m_curHas : m_prevHas)[steps] = true;
        const float x = static_cast<float>(m_g.m_stemX[i]);
        const float x1 = side == Side::Right ? x : x - kBeamStub;
        const float x2 = side == Side::Right ? x + kBeamStub : x;
        const float off = static_cast<float>(steps * m_step);
        Beam(x1, LineY(x1) + off, x2, LineY(x2) + off);
    }

    // Every note keeps each level its value has: a previous note still waiting for a level that
    // this step neither joined nor stubbed gets its partial beam now, and a note left without a
    // level of its own waits for the next note (or the group's end).
    void Settle(int i, ValueClass cur, bool p2, Side p2Side, bool p3) {
        using V = ValueClass;
        if (p2 && !m_prevHas[1])
            Stub(i - 1, p2Side, 1);
        if (p3 && !m_prevHas[2])
            Stub(i - 1, Side::Right, 2);
        const bool sideSetHere = m_p2 && m_p2Set == i;
        // The marks are rebuilt from the note's value and what was drawn, so Step's own marks
        // matter here only for a side chosen in this same step. Without one, the pending stub
        // points right, towards the next note.
        m_p2 = (cur == V::Sixteenth || cur == V::ThirtySecond) && !m_curHas[1];
        if (m_p2 && !sideSetHere)
            m_p2Side = Side::Right;
        m_p3 = cur == V::ThirtySecond && !m_curHas[2];
    }

    void Step(int i, int u, ValueClass cur, ValueClass pc) {
        m_index = i;
        const int prev = i - 1;
        const bool last = i == m_count - 1;
        // True when the current note exactly fills the unit or ends the group. Waiting for a
        // partner is then no use, and a partial beam after a longer note is drawn at once to the
        // left.
        const bool complete2 = u + m_c2 == m_l[1] || last;
        const bool complete3 = u + m_c3 == m_l[2] || last;
        // A level's beam breaks only where a unit of that level starts between two notes; a note
        // that runs over the unit's end still joins its neighbours.
        const bool fits2 = m_c2 > 0;
        const bool fits3 = m_c3 > 0;
        using V = ValueClass;
        // A value without a beam class leaves this pair unjoined at each level.
        if (cur == V::Other || pc == V::Other)
            return;
        // The primary beam connects the pair unless the current note would overrun the limit.
        if (u + m_c1 <= m_l[0])
            Join(prev, i, 0);
        // An eighth has only the primary beam, so levels still pending on the previous note end
        // there as stubs.
        if (cur == V::Eighth) {
            if (pc == V::Sixteenth && m_p2) {
                Stub(prev, m_p2Side, 1);
                m_p2 = false;
            } else if (pc == V::ThirtySecond) {
                if (m_p2)
                    Stub(prev, Side::Right, 1);
                if (m_p3)
                    Stub(prev, Side::Right, 2);
                m_p2 = m_p3 = false;
            }
        } else if (cur == V::Sixteenth) {
            if (pc == V::Eighth) {
                // In dotted eighth, sixteenth the sixteenth is last and gets its left stub here.
                // In eighth, sixteenth, sixteenth with limits of 8, 2 + 4 is not 8, so the middle
                // note waits; m_c2 is then 6 and the next step joins it to the third.
                if (complete2) {
                    Stub(i, Side::Left, 1);
                    m_p2 = false;
                } else {
                    SetP2(SideRule());
                }
            } else if (pc == V::Sixteenth) {
                // With the counter at 0 a new unit starts and the beam breaks: a waiting previous
                // note gets its stub, and Settle then marks the current note as waiting.
                if (fits2) {
                    Join(prev, i, 1);
                    m_p2 = false;
                } else if (!m_p2) {
                    SetP2(Side::Right);
                } else {
                    Stub(prev, m_p2Side, 1);
                    m_p2 = false;
                }
            } else {
                if (fits2) {
                    Join(prev, i, 1);
                    m_p2 = false;
                } else {
                    SetP2(Side::Right);
                }
                // The sixteenth has no third level, so a 32nd still waiting for one ends in a
                // stub.
                if (m_p3) {
                    Stub(prev, Side::Right, 2);
                    m_p3 = false;
                }
            }
        } else {
            if (pc == V::Eighth || pc == V::Sixteenth) {
                if (pc == V::Eighth) {
                    if (complete2) {
                        Stub(i, Side::Left, 1);
                        m_p2 = false;
                    } else {
                        SetP2(SideRule());
                    }
                } else if (fits2) {
                    Join(prev, i, 1);
                    m_p2 = false;
                } else {
                    SetP2(Side::Right);
                }
                // The third level follows the same rule as the second: stub to the left when
                // nothing more can fill the unit, otherwise wait for the next note.
                if (complete3) {
                    Stub(i, Side::Left, 2);
                    m_p3 = false;
                } else {
                    m_p3 = true;
                }
            } else {
                // Between two 32nds a level is joined even at the start of a unit if the previous
                // note still waits for it, so that note needs no stub.
                if (fits2 || m_p2) {
                    Join(prev, i, 1);
                    m_p2 = false;
                }
                if (fits3 || m_p3) {
                    Join(prev, i, 2);
                    m_p3 = false;
                } else {
                    m_p3 = true;
                }
            }
        }
    }

    void Advance(int u) {
        // A counter that reaches or passes its plain limit starts the next unit; a note that ran
        // over the unit's end leaves the next one that far into the new unit.
        const auto bump = [](int& c, int add, int limit) {
            c += add;
            if (limit > 0 && c >= limit)
                c %= limit;
        };
        // The wrap uses the plain limits even inside a tuplet: 6 plus 4 with a limit of 8 leaves
        // 2.
        bump(m_c1, u, m_limit[0]);
        bump(m_c2, u, m_limit[1]);
        bump(m_c3, u, m_limit[2]);
        // A finished unit also restarts the finer levels inside it, so the fits tests of the next
        // step see a new unit there even if those counters had not run out.
        if (m_c1 == 0)
            m_c2 = m_c3 = 0;
        else if (m_c2 == 0)
            m_c3 = 0;
    }

    const CScoreRenderer& m_r;
    gdi::DeviceContext& m_dc;
    const CBeamGroup& m_g;
    const int m_kind;
    const int m_count;
    const int m_class;
    const int m_step;
    int m_limit[3] = {}; // plain limits of the group's beam class, in 32nds
    int m_l[3] = {};     // limits of the current item (widened inside a tuplet)
    int m_c1 = 0, m_c2 = 0, m_c3 = 0;
    bool m_p2 = false;
    Side m_p2Side = Side::Right;
    bool m_p3 = false;
    int m_index = 0;
    int m_p2Set = -1; // the item whose step set the pending second-level mark
    // Whether the current step gave the previous / the current item a beam at each level.
    bool m_prevHas[3] = {};
    bool m_curHas[3] = {};
};

} // namespace

int CScoreRenderer::DrawBeamsAndFlags(gdi::DeviceContext& dc, int n, CScoreLayout& layout,
                                      int /*x*/, int mode, std::uint32_t /*flags*/) const {
    const CStaff* staff = GetStaff(n);
    if (!staff || !staff->m_visible)
        return 0;
    const int top = staff->m_topY;
    // Kept so that the caller's pen can be selected again at the end.
    const gdi::Pen* entry = dc.GetCurrentPen();
    const gdi::Pen* stemPen = mode == kModeErase ? m_highlightPen.get() : m_stemPen;
    const int groups = std::min(layout.m_beamGroupCount, layout.GetBeamGroupArraySize());
    for (int gi = 0; gi < groups; ++gi) {
        CBeamGroup& g = *layout.GetBeamGroup(gi);
        int kind = 0;
        if (g.m_tupletGroup >= 0 && g.m_tupletGroup < kMaxTupletGroups &&
            g.m_tupletGroup < layout.m_tupletCount)
            kind = layout.m_tuplets[g.m_tupletGroup].kind;
        // A kind outside the grid is treated as no tuplet, so the plain limits apply.
        if (kind < 0 || kind >= kTupletGridCount)
            kind = 0;
        // Everything drawn below reads the stems and beam ends this call stores, so it comes first
        // for each group.
        layout.ComputeGroupBeam(m_flatBeams, gi, n, top, kBeamOffset);
        const int count = ItemCount(g);
        if (count < 1 || !g.m_items[0])
            continue;
        // Selected anew for each group, because drawing the previous group's beams may have left
        // the beam pen selected.
        if (stemPen)
            dc.SelectObject(stemPen);
        const auto stem = [&](int i) {
            if (!stemPen)
                return;
            const int x = g.m_stemX[i];
            dc.MoveTo(x, static_cast<int>(
                             std::clamp(g.m_stemStarts[i], -kCoordinateLimit, kCoordinateLimit)));
            dc.LineTo(x, static_cast<int>(
                             std::clamp(g.m_stemEnds[i], -kCoordinateLimit, kCoordinateLimit)));
        };
        // A lone chord has no partner to beam with, so its stem end carries flags instead. Rests,
        // whole notes and items without a stem direction draw nothing here.
        if (count == 1) {
            const CScoreItem& item = *g.m_items[0];
            if (item.IsRest() || item.m_stemDirection == 0 || item.m_displayValue >= 3840)
                continue;
            stem(0);
            const int code = BeamCount(item.m_displayValue, g.m_stemDirection);
            if (code != 0)
                DrawFlags(dc, code, g.m_stemX[0], static_cast<int>(g.m_stemEnds[0]), n,
                          mode == kModeErase ? kModeErase : kModeBlack);
            continue;
        }
        // BeamWalker dereferences each slot, so a group with an empty one gets stems for the items
        // it has but no beams.
        bool complete = true;
        for (int i = 0; i < count; ++i) {
            if (!g.m_items[i]) {
                complete = false;
                continue;
            }
            if (!g.m_items[i]->IsRest() || m_restsInBeams)
                stem(i);
        }
        // Plain beams need the beam pen; smooth ones draw with the black pen.
        if (!complete || (!m_smoothBeamLines && !m_beamPen))
            continue;
        // DrawBeamLine draws plain beams with the selected pen, so the pen must be in place before
        // the walk.
        if (m_beamPen)
            dc.SelectObject(m_beamPen.get());
        BeamWalker(*this, dc, g, kind).Run();
    }
    if (entry)
        dc.SelectObject(entry);
    return 1;
}
