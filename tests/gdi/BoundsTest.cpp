// Bounds accumulation: every pixel a drawing call changes lies inside the bounds it reports.

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace gdi {
namespace {

using test::Canvas;

// Runs a table of drawing calls, each on a fresh white canvas, and compares the bitmap before and
// after to find the pixels that really changed. Those pixels are then held against the rectangle
// that the context gathered meanwhile. Gathering must be switched on before drawing, and taking
// the bounds also empties them. A second test covers drawing done while gathering is off and
// drawing cut by a clip.
TEST(Bounds, CoverEveryChangedPixel) {
    auto wide = CreatePen(PenStyle::Solid, 5, RGB(0, 0, 0));
    auto thin = CreatePen(PenStyle::Solid, 1, RGB(0, 0, 0));
    auto red = CreateSolidBrush(RGB(255, 0, 0));
    LogFont lf;
    lf.height = 20;
    lf.italic = true;
    lf.faceName = "Times New Roman";
    auto font = CreateFontIndirect(lf);
    Canvas tile(6, 4, RGB(0, 0, 255));
    struct Case {
        const char* name;
        std::function<void(DeviceContext&)> draw;
    };
    const std::vector<Case> cases = {
        {"pixel", [](DeviceContext& dc) { dc.SetPixel(40, 30, RGB(0, 0, 0)); }},
        {"wide line",
         [&](DeviceContext& dc) {
             dc.SelectObject(wide.get());
             dc.MoveTo(20, 20);
             // The pen is 5 wide, so ink lies beyond the box of the two end points and the bounds
             // have to allow for it.
             dc.LineTo(70, 45);
         }},
        {"rectangle",
         [&](DeviceContext& dc) {
             dc.SelectObject(wide.get());
             dc.SelectObject(red.get());
             dc.Rectangle(30, 10, 60, 40);
         }},
        {"fill", [&](DeviceContext& dc) { dc.FillRect(Rect{5, 6, 25, 16}, red.get()); }},
        {"polygon",
         [&](DeviceContext& dc) {
             dc.SelectObject(thin.get());
             dc.SelectObject(red.get());
             const Point points[] = {{10, 50}, {50, 10}, {90, 55}};
             dc.Polygon(points);
         }},
        {"arc",
         [&](DeviceContext& dc) {
             dc.SelectObject(wide.get());
             // Equal start and end points give the whole ellipse.
             dc.Arc(20, 20, 60, 50, 0, 0, 0, 0);
         }},
        {"blit", [&](DeviceContext& dc) { dc.BitBlt(70, 40, 6, 4, tile.dc.get(), 0, 0, Rop::SrcCopy); }},
        {"text",
         [&](DeviceContext& dc) {
             dc.SelectObject(font.get());
             dc.SetBkMode(BkMode::Transparent);
             // Slanted glyphs can put ink outside their character cells, so bounds taken from the
             // advance widths alone could miss pixels.
             dc.TextOut(30, 20, "fjW");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 60);
        // A copy taken before drawing is the baseline, so the test does not rely on any drawing
        // call to say what it touched.
        const std::unique_ptr<Bitmap> before = canvas.bitmap->Clone();
        canvas.dc->EnableBounds(true);
        c.draw(*canvas.dc);
        const Rect bounds = canvas.dc->TakeBounds();
        int changed = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                if (canvas.bitmap->GetPixel(x, y) != before->GetPixel(x, y)) {
                    ++changed;
                    EXPECT_TRUE(x >= bounds.left && x < bounds.right && y >= bounds.top &&
                                y < bounds.bottom)
                        << x << "," << y;
                }
        // Without this, a case that drew nothing would pass, since the check above runs only for
        // changed pixels.
        EXPECT_GT(changed, 0);
        EXPECT_LT(bounds.Width() * bounds.Height(), 100 * 60); // not simply everything
        EXPECT_TRUE(canvas.dc->TakeBounds().IsEmpty());        // taken: starts again
    }
}

TEST(Bounds, NothingIsGatheredWhileOffAndTheClipBoxLimitsThem) {
    Canvas canvas(50, 40);
    auto red = CreateSolidBrush(RGB(255, 0, 0));
    canvas.dc->FillRect(Rect{0, 0, 10, 10}, red.get());
    canvas.dc->EnableBounds(true);
    // The fill made before gathering was switched on is not reported afterwards.
    EXPECT_TRUE(canvas.dc->TakeBounds().IsEmpty());
    canvas.dc->SelectClipRect(Rect{5, 5, 30, 30});
    canvas.dc->FillRect(Rect{-20, 0, 100, 12}, red.get());
    // The fill spans x -20 to 100 and y 0 to 12; cut by the clip, that leaves x 5 to 30 and y 5 to
    // 12.
    EXPECT_EQ(canvas.dc->TakeBounds(), (Rect{5, 5, 30, 12}));
}

} // namespace
} // namespace gdi
