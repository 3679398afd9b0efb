// Pixel rules of lines, rectangles, polygons and arcs on small bitmaps.

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <climits>

namespace gdi {
namespace {

using test::Canvas;
using test::Rows;

// Draws shapes on canvases a few pixels wide and compares them with pictures written out as rows
// of '#' and '.', so that a shift of a single pixel fails a test. Lines run from the context's
// current position, which MoveTo sets and LineTo moves on, and a dotted pen's phase travels along
// with it. Where no pen is selected, the context's default one draws thin black lines. The later
// tests take the same approach to wide pens, rectangles, polygons, arcs and the clip.
struct LineCase {
    const char* name;
    Point from;
    Point to;
    std::string expected;
};

// Each step along the longer axis lights one pixel, at the nearest position on the other axis.
// From (0, 0) to (4, 2) the ideal y is 0, 0.5, 1 and 1.5 for x 0 to 3; the ties go up, giving rows
// 0, 0, 1, 1, and x = 4 is the excluded end. Reversing a line therefore moves the missing pixel to
// the other end.
TEST(LineTest, CosmeticLinesLightOnePixelPerMajorStepAndExcludeTheEndPoint) {
    const LineCase cases[] = {
        {"horizontal", {0, 1}, {5, 1}, Rows({"......", "#####.", "......", "......"})},
        {"horizontal backwards", {5, 1}, {0, 1}, Rows({"......", ".#####", "......", "......"})},
        {"vertical", {2, 0}, {2, 3}, Rows({"..#...", "..#...", "..#...", "......"})},
        {"diagonal", {0, 0}, {3, 3}, Rows({"#.....", ".#....", "..#...", "......"})},
        // Halfway between two rows the upper pixel is lit, in both directions.
        {"x-major ties", {0, 0}, {4, 2}, Rows({"##....", "..##..", "......", "......"})},
        {"x-major ties backwards", {4, 2}, {0, 0}, Rows({".#....", "..##..", "....#.", "......"})},
        {"y-major", {1, 0}, {0, 3}, Rows({".#....", ".#....", "#.....", "......"})},
        // Halfway between two columns the left pixel is lit.
        {"y-major tie", {0, 0}, {1, 2}, Rows({"#.....", "#.....", "......", "......"})},
        {"y-major tie backwards", {1, 2}, {0, 0}, Rows({"......", "#.....", ".#....", "......"})},
        {"clipped at the bitmap",
         {-3, -3},
         {10, 10},
         Rows({"#.....", ".#....", "..#...", "...#.."})},
        {"zero length", {2, 2}, {2, 2}, Rows({"......", "......", "......", "......"})},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 4);
        canvas.dc->MoveTo(c.from.x, c.from.y);
        canvas.dc->LineTo(c.to.x, c.to.y);
        EXPECT_EQ(canvas.Ascii(), c.expected);
        // The position reaches the end point although that pixel is not lit, so a following
        // segment starts there and lights it.
        EXPECT_EQ(canvas.dc->GetCurrentPosition(), c.to);
    }
}

TEST(LineTest, HugeCoordinatesAreClippedWithoutWalkingThem) {
    Canvas canvas(6, 2);
    // The line is 2^32 - 1 pixels long. That difference does not fit an int, and stepping through
    // it pixel by pixel would take billions of steps.
    canvas.dc->MoveTo(INT_MIN, 1);
    canvas.dc->LineTo(INT_MAX, 1);
    EXPECT_EQ(canvas.Ascii(), Rows({"......", "######"}));

    // A diagonal across the whole coordinate range: the slope arithmetic must not overflow.
    Canvas diagonal(6, 2);
    diagonal.dc->MoveTo(INT_MIN, INT_MIN);
    diagonal.dc->LineTo(INT_MAX, INT_MAX);
    EXPECT_EQ(diagonal.Ascii(), Rows({"#.....", ".#...."}));
}

TEST(LineTest, DottedPenContinuesAcrossSegmentsAndRestartsAtMoveTo) {
    auto dot = CreatePen(PenStyle::Dot, 1, RGB(0, 0, 0));
    Canvas one(14, 1);
    one.dc->SelectObject(dot.get());
    // Keeps the gaps unpainted, so they show as the white canvas.
    one.dc->SetBkMode(BkMode::Transparent);
    one.dc->MoveTo(0, 0);
    one.dc->LineTo(14, 0);
    // The pattern is three pixels on and three off: 0 to 2, 6 to 8 and 12 to 13 are lit.
    EXPECT_EQ(one.Ascii(), Rows({"###...###...##"}));

    Canvas parts(14, 1);
    parts.dc->SelectObject(dot.get());
    parts.dc->SetBkMode(BkMode::Transparent);
    parts.dc->MoveTo(0, 0);
    // The first piece covers pixels 0 to 3 and stops one pixel into the gap. The second must carry
    // on from there, or pixel 4 would begin a new dash.
    parts.dc->LineTo(4, 0);
    parts.dc->LineTo(14, 0);
    EXPECT_EQ(parts.Ascii(), one.Ascii());

    parts.dc->MoveTo(4, 0); // the pattern starts again
    auto red = CreatePen(PenStyle::Dot, 1, RGB(255, 0, 0));
    parts.dc->SelectObject(red.get());
    parts.dc->LineTo(8, 0);
    // After the restart, pixels 4 to 6 are a dash and 7 is a gap. Red sets the new piece apart
    // from the black dots already there.
    EXPECT_EQ(parts.Ascii(RGB(255, 0, 0)), Rows({"....###......."}));
}

TEST(LineTest, DottedPatternAdvancesOverLinesOutsideTheClip) {
    auto dot = CreatePen(PenStyle::Dot, 1, RGB(0, 0, 0));
    Canvas canvas(8, 1);
    canvas.dc->SelectObject(dot.get());
    canvas.dc->SetBkMode(BkMode::Transparent);
    // An empty clip: nothing is painted, but the position and the pattern still have to advance.
    canvas.dc->IntersectClipRect(0, 0, 0, 0);
    canvas.dc->MoveTo(0, 0);
    for (int i = 0; i < 4; ++i) { // long enough together to overflow a plain pixel count
        // Each of these lines moves the six-pixel pattern on by one, because 2^31 - 1 leaves 1
        // when divided by 6. Eight of them and the one-pixel line below make 9, which is 3 into
        // the pattern.
        canvas.dc->LineTo(INT_MAX, 0);
        canvas.dc->LineTo(0, 0);
    }
    canvas.dc->LineTo(1, 0); // 8 x (2^31 - 1) + 1 pixels: 3 into the pattern, a gap
    // Lifting the clip must not restart the pattern. The next line starts at x = 1 in phase 3, so
    // 1 to 3 are the gap, 4 to 6 the dash and 7 a gap again.
    canvas.dc->SelectClipRect(std::nullopt);
    canvas.dc->LineTo(8, 0);
    EXPECT_EQ(canvas.Ascii(), Rows({"....###."}));
}

TEST(LineTest, DottedPenGapsTakeTheBackgroundColourWhenOpaque) {
    auto dot = CreatePen(PenStyle::Dot, 1, RGB(0, 0, 0));
    Canvas canvas(8, 1);
    canvas.dc->SelectObject(dot.get());
    // No background mode is set, so this also relies on a new context being opaque: the gaps are
    // painted in this colour instead of being skipped.
    canvas.dc->SetBkColor(RGB(255, 0, 0));
    canvas.dc->MoveTo(0, 0);
    canvas.dc->LineTo(8, 0);
    EXPECT_EQ(canvas.Ascii(RGB(0, 0, 0)), Rows({"###...##"}));
    EXPECT_EQ(canvas.Ascii(RGB(255, 0, 0)), Rows({"...###.."}));
}

TEST(LineTest, WidePensCoverTheirWidthAroundTheSegment) {
    struct WideCase {
        const char* name;
        int width;
        EndCap cap;
        Point from;
        Point to;
        std::string expected;
    };
    // An even width cannot be centred on a pixel row, so the extra row goes above or to the left:
    // width 4 at y = 4 covers rows 2 to 5, width 3 covers 3 to 5. The square cap adds half the
    // width at each end, so 3 to 5 becomes 1 up to but not including 7.
    const WideCase cases[] = {
        {"flat horizontal, 4 wide: rows y-2 to y+1, end excluded",
         4,
         EndCap::Flat,
         {1, 4},
         {6, 4},
         Rows({"........", "........", ".#####..", ".#####..", ".#####..", ".#####..", "........",
               "........"})},
        {"flat vertical, 4 wide",
         4,
         EndCap::Flat,
         {3, 1},
         {3, 6},
         Rows({"........", ".####...", ".####...", ".####...", ".####...", ".####...", "........",
               "........"})},
        {"flat horizontal, 3 wide: centred",
         3,
         EndCap::Flat,
         {1, 4},
         {6, 4},
         Rows({"........", "........", "........", ".#####..", ".#####..", ".#####..", "........",
               "........"})},
        {"square caps reach half the width past both ends",
         4,
         EndCap::Square,
         {3, 4},
         {5, 4},
         Rows({"........", "........", ".######.", ".######.", ".######.", ".######.", "........",
               "........"})},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(8, 8);
        auto pen = CreatePen(PenStyle::Solid, c.width, RGB(0, 0, 0), c.cap);
        canvas.dc->SelectObject(pen.get());
        canvas.dc->MoveTo(c.from.x, c.from.y);
        canvas.dc->LineTo(c.to.x, c.to.y);
        EXPECT_EQ(canvas.Ascii(), c.expected);
    }
}

TEST(LineTest, SlopedFlatBeamIsFourPixelsThickInEveryColumn) {
    Canvas canvas(30, 20);
    auto pen = CreatePen(PenStyle::Solid, 4, RGB(0, 0, 0), EndCap::Flat);
    canvas.dc->SelectObject(pen.get());
    canvas.dc->MoveTo(2, 12);
    canvas.dc->LineTo(26, 6);
    // The line falls or rises 1 pixel in 4, so a 4-wide beam measured vertically is 4 x sqrt(1 +
    // 1/16), about 4.12, and a column holds 4 or 5 pixels. The end columns are left out because
    // the caps are cut square to the line, not vertically.
    for (int x = 3; x < 25; ++x) {
        int count = 0;
        for (int y = 0; y < 20; ++y)
            count += canvas.bitmap->GetPixel(x, y) == RGB(0, 0, 0);
        EXPECT_GE(count, 4) << "column " << x;
        EXPECT_LE(count, 5) << "column " << x;
    }
    // Flat caps must not reach past the end points at x = 2 and x = 26 by as much as two columns.
    for (int y = 0; y < 20; ++y) {
        EXPECT_NE(canvas.bitmap->GetPixel(0, y), RGB(0, 0, 0));
        EXPECT_NE(canvas.bitmap->GetPixel(28, y), RGB(0, 0, 0));
    }
}

TEST(LineTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    const COLORREF grey = RGB(128, 128, 128);
    auto brush = CreateSolidBrush(grey);
    {
        Canvas canvas(6, 5);
        canvas.dc->SelectObject(brush.get());
        // The right and bottom edges are exclusive, so the shape covers x 1 to 4 and y 1 to 3. The
        // pen takes the border, which leaves the brush only (2, 2) and (3, 2).
        canvas.dc->Rectangle(1, 1, 5, 4);
        EXPECT_EQ(canvas.Ascii(), Rows({"......", ".####.", ".#..#.", ".####.", "......"}));
        EXPECT_EQ(canvas.Ascii(grey), Rows({"......", "......", "..##..", "......", "......"}));
    }
    {
        SCOPED_TRACE("the null pen leaves the right column and bottom row unpainted");
        Canvas canvas(6, 5);
        canvas.dc->SelectObject(brush.get());
        canvas.dc->SelectObject(GetStockPen(StockObject::NullPen));
        canvas.dc->Rectangle(1, 1, 5, 4);
        // The same box now fills only x 1 to 3 and y 1 to 2. FillRect below has no such loss, so
        // the two calls are not interchangeable.
        EXPECT_EQ(canvas.Ascii(grey), Rows({"......", ".###..", ".###..", "......", "......"}));
    }
    {
        SCOPED_TRACE("FillRect covers left <= x < right, top <= y < bottom");
        Canvas canvas(6, 5);
        canvas.dc->FillRect(Rect{1, 1, 5, 4}, brush.get());
        EXPECT_EQ(canvas.Ascii(grey), Rows({"......", ".####.", ".####.", ".####.", "......"}));
        // Filling with the null brush changes nothing, so the corner stays white.
        canvas.dc->FillRect(Rect{0, 0, 6, 5}, GetStockBrush(StockObject::NullBrush));
        EXPECT_EQ(canvas.bitmap->GetPixel(0, 0), RGB(255, 255, 255));
    }
    {
        SCOPED_TRACE("an empty rectangle covers no pixel, whatever the pen");
        // A wide pen would leave ink around even a zero-width outline, so emptiness has to be
        // decided before the pen's width counts.
        auto wide = CreatePen(PenStyle::Solid, 3, RGB(0, 0, 0));
        for (const Pen* pen :
             {GetStockPen(StockObject::BlackPen), static_cast<const Pen*>(wide.get())}) {
            Canvas canvas(6, 5);
            canvas.dc->SelectObject(brush.get());
            canvas.dc->SelectObject(pen);
            canvas.dc->Rectangle(3, 1, 3, 4);
            canvas.dc->Rectangle(1, 2, 5, 2);
            // White is the ink here, so a '#' marks an untouched pixel and the picture must be
            // full.
            EXPECT_EQ(canvas.Ascii(RGB(255, 255, 255)),
                      Rows({"######", "######", "######", "######", "######"}));
        }
    }
    {
        SCOPED_TRACE("a null brush draws the outline only; the position stays");
        Canvas canvas(6, 5);
        canvas.dc->MoveTo(3, 3);
        canvas.dc->SelectObject(GetStockBrush(StockObject::NullBrush));
        canvas.dc->Rectangle(1, 1, 5, 4);
        EXPECT_EQ(canvas.Ascii(), Rows({"......", ".####.", ".#..#.", ".####.", "......"}));
        EXPECT_EQ(canvas.dc->GetCurrentPosition(), (Point{3, 3}));
    }
}

TEST(LineTest, PolygonFillsPixelCentresInsideWithLeftAndTopEdgesIncluded) {
    const Point triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    Canvas filled(6, 5);
    filled.dc->SelectObject(GetStockBrush(StockObject::BlackBrush));
    filled.dc->SelectObject(GetStockPen(StockObject::NullPen));
    filled.dc->Polygon(triangle);
    // The slanted edge is x + y = 4, and pixels exactly on it are left out, so row y gets 4 - y
    // pixels and row 4 none.
    EXPECT_EQ(filled.Ascii(), Rows({"####..", "###...", "##....", "#.....", "......"}));

    Canvas outlined(6, 5);
    outlined.dc->SelectObject(GetStockBrush(StockObject::NullBrush));
    outlined.dc->Polygon(triangle);
    // The outline does include the slanted edge. The polygon closes itself from the last point to
    // the first, so each corner is lit as the start of a segment although every segment drops its
    // own end.
    EXPECT_EQ(outlined.Ascii(), Rows({"#####.", "#..#..", "#.#...", "##....", "#....."}));
}

TEST(LineTest, ArcRunsCounterClockwiseFromTheStartRayToTheEndRay) {
    auto draw = [](Point start, Point end) {
        Canvas canvas(12, 8);
        canvas.dc->Arc(0, 0, 11, 7, start.x, start.y, end.x, end.y);
        return canvas.Ascii();
    };
    // Start and end on the same ray mean the whole ellipse, not an empty arc.
    const std::string full = draw({11, 3}, {11, 3});
    const std::string upper = draw({11, 3}, {0, 3}); // right, over the top, to the left
    const std::string lower = draw({0, 3}, {11, 3});
    // The ellipse inside the box, right and bottom edges exclusive: centre (5, 3), radii 5 and 3.
    // Per column where it is flatter than 45 degrees, per row where steeper, the nearest pixel.
    EXPECT_EQ(full, Rows({"...#####....", ".##.....##..", "#.........#.", "#.........#.",
                          "#.........#.", ".##.....##..", "...#####....", "............"}));
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Each row of text is 12 pixels and a line break, hence 13 characters.
        const int row = static_cast<int>(i / 13);
        if (upper[i] == '#') {
            // Both halves must reuse pixels of the full ellipse. They share row 3, where the rays
            // cut it, so the row limits overlap there; an arc run the wrong way round would break
            // them.
            EXPECT_EQ(full[i], '#');
            EXPECT_LE(row, 3);
        }
        if (lower[i] == '#') {
            EXPECT_EQ(full[i], '#');
            EXPECT_GE(row, 3);
        }
        if (full[i] == '#') {
            // Together the halves leave no gap in the ellipse.
            EXPECT_TRUE(upper[i] == '#' || lower[i] == '#') << "pixel " << i;
        }
    }
    EXPECT_EQ(upper[5], '#');          // top
    EXPECT_EQ(lower[6 * 13 + 5], '#'); // bottom
}

TEST(LineTest, ClipRectangleLimitsDrawingAndPixelAccess) {
    Canvas canvas(6, 4);
    canvas.dc->IntersectClipRect(1, 1, 4, 3);
    canvas.dc->FillRect(Rect{0, 0, 6, 4}, GetStockBrush(StockObject::BlackBrush));
    EXPECT_EQ(canvas.Ascii(), Rows({"......", ".###..", ".###..", "......"}));
    // The pixel exists in the bitmap, but reading through the context obeys the clip as drawing
    // does.
    EXPECT_EQ(canvas.dc->GetPixel(0, 0), kClrInvalid);
    EXPECT_EQ(canvas.dc->SetPixel(5, 3, RGB(0, 0, 0)), kClrInvalid);
    EXPECT_EQ(canvas.dc->GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ((canvas.dc->GetClipBox()), (Rect{1, 1, 4, 3}));
    canvas.dc->SelectClipRect(std::nullopt);
    EXPECT_EQ((canvas.dc->GetClipBox()), (Rect{0, 0, 6, 4}));
    // Without a clip the bitmap's own edge still limits access: x = 6 is one past the last column.
    EXPECT_EQ(canvas.dc->GetPixel(6, 0), kClrInvalid);
}

} // namespace
} // namespace gdi
