// Views' back buffers: painting through OnDraw, erasing delegated to the view, drawing outside a
// paint, and the client sizes the splitter and frames give their views.

#include "Fixture.h"

#include "gdi/Objects.h"

namespace fwtest {
namespace {

using gdi::RGB;

// Opens a document in a real frame and checks what its view paints, by reading pixels back from
// the view's buffer and counting calls. The view erases to blue and then draws a small red square,
// so colour shows which step ran last at a pixel, and the two counters show whether a step ran at
// all. Resizing goes through the parent frame; painting waits for UpdateWindow, while a window
// context writes straight to the buffer. The last two tests turn to the frames around the views.
class PaintView : public fw::View {
public:
    void OnDraw(gdi::DeviceContext& dc) override {
        ++m_draws;
        auto brush = gdi::CreateSolidBrush(RGB(255, 0, 0));
        dc.FillRect(gdi::Rect{0, 0, 4, 4}, brush.get());
    }
    bool OnEraseBkgnd(gdi::DeviceContext& dc) override {
        ++m_erases;
        auto brush = gdi::CreateSolidBrush(RGB(0, 0, 255));
        dc.FillRect(GetClientRect(), brush.get());
        return true;
    }
    int m_draws = 0;
    int m_erases = 0;
};

class ViewTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The template ties the .pnt extension to PaintView, which is what makes the static_cast
        // of the document's first view below valid.
        m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            8, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
            fw::ClassOf<SingleFrame, fw::Frame>("SingleFrame"),
            fw::ClassOf<PaintView, fw::View>("PaintView"), "Paint\n\n\n\n.pnt"));
        fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.pnt"));
        ASSERT_NE(doc, nullptr);
        m_view = static_cast<PaintView*>(doc->GetViews().front());
    }
    PaintView* m_view = nullptr;
};

TEST_F(ViewTest, TheBackBufferFollowsTheClientSizeAndAPaintErasesThenDraws) {
    fw::Frame* frame = m_view->GetParentFrame();
    frame->MoveWindow(0, 0, 300, 200);
    EXPECT_EQ(m_view->GetClientRect(), (gdi::Rect{0, 0, 300, 200}));
    EXPECT_EQ(m_view->GetBackBuffer().Width(), 300);
    EXPECT_EQ(m_view->GetBackBuffer().Height(), 200);
    m_view->UpdateWindow();
    EXPECT_EQ(m_view->m_erases, 1);
    EXPECT_EQ(m_view->m_draws, 1);
    EXPECT_EQ(m_view->GetBackBuffer().GetPixel(0, 0), RGB(255, 0, 0));
    // The last pixel inside 300 x 200 lies outside the 4 x 4 square, so it keeps the erase colour.
    // Red at (0, 0) shows that erasing came before drawing.
    EXPECT_EQ(m_view->GetBackBuffer().GetPixel(299, 199), RGB(0, 0, 255));
    m_view->UpdateWindow(); // nothing invalid: no paint
    EXPECT_EQ(m_view->m_draws, 1);
    // Passing false asks for a repaint without an erase, so only the draw count moves.
    m_view->Invalidate(false);
    m_view->UpdateWindow();
    EXPECT_EQ(m_view->m_draws, 2);
    EXPECT_EQ(m_view->m_erases, 1);
}

TEST_F(ViewTest, AWindowContextDrawsIntoTheBackBufferAtAnyTime) {
    m_view->GetParentFrame()->MoveWindow(0, 0, 50, 40);
    // Uses up the paint still pending from the resize; otherwise NeedsPaint below could not show
    // that direct drawing leaves the view valid.
    m_view->UpdateWindow();
    {
        fw::WindowDC dc(*m_view);
        dc.SetPixel(10, 10, RGB(0, 255, 0));
    }
    EXPECT_EQ(m_view->GetBackBuffer().GetPixel(10, 10), RGB(0, 255, 0));
    EXPECT_FALSE(m_view->NeedsPaint());
}

TEST_F(ViewTest, SplitterRowsStartAtTheirInitialHeightsAndTheLastTakesTheRest) {
    m_app.OpenDocumentFile(MakeFile("a.mav"));
    auto* frame = static_cast<SplitFrame*>(m_main->MDIGetActive());
    frame->MoveWindow(0, 0, 400, 300);
    EXPECT_EQ(frame->Splitter().GetRowHeight(0), 80);
    // The last row gets what is left: 300 - 80 = 220.
    EXPECT_EQ(frame->Splitter().GetRowHeight(1), 220);
    EXPECT_EQ(frame->Splitter().GetPane(1, 0)->GetWindowRect(), (gdi::Rect{0, 80, 400, 300}));
    EXPECT_EQ(frame->Splitter().IdFromRowCol(1, 0), 0xE910u);
    frame->MoveWindow(0, 0, 400, 50); // smaller than the first row's height
    EXPECT_EQ(frame->Splitter().GetRowHeight(0), 50);
    EXPECT_EQ(frame->Splitter().GetRowHeight(1), 0);
    // A row of height 0 still has a buffer one pixel high.
    EXPECT_EQ(frame->Splitter().GetPane(1, 0)->GetBackBuffer().Height(), 1);
}

TEST_F(ViewTest, ChildFramesKeepTheTitleTheirViewsSetUnlessTheyTakeTheDocumentsTitle) {
    fw::Frame* frame = m_view->GetParentFrame();
    EXPECT_EQ(frame->GetWindowText(), "a.pnt");
    // From here a new document title must not replace the frame's own text.
    frame->SetAddToTitle(false);
    frame->SetWindowText("Stage 1");
    m_view->GetDocument()->SetTitle("renamed");
    EXPECT_EQ(frame->GetWindowText(), "Stage 1");
}

} // namespace
} // namespace fwtest
