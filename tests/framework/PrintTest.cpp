// Printing a view into a PDF file with its own drawing, and the help commands.

#include "UiFixture.h"

#include "framework/Help.h"
#include "framework/Print.h"
#include "framework/View.h"

#include "support/RecordingMessageHook.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace uitest;
using testing_support::RecordingMessageHook;

// Records the printing calls in order and draws a different picture on each page. The test sets
// the page count and whether printing is refused.
class PagedView : public fw::View {
public:
    int m_pages = 3;
    bool m_refuse = false;
    std::vector<std::string> m_calls;
    bool OnPreparePrinting(fw::PrintInfo& info) override {
        // The page count is filled in even when the view refuses; the returned value alone says
        // whether to go on.
        info.maxPage = m_pages;
        return !m_refuse;
    }
    void OnBeginPrinting(gdi::DeviceContext&, fw::PrintInfo&) override {
        m_calls.push_back("begin");
    }
    void OnEndPrinting(gdi::DeviceContext&, fw::PrintInfo&) override { m_calls.push_back("end"); }
    void OnPrint(gdi::DeviceContext& dc, fw::PrintInfo& info) override {
        // The test reads the width and height back out of this text with sscanf, so its wording
        // and the matching format string must change together.
        m_calls.push_back("page " + std::to_string(info.curPage) + " " +
                          std::to_string(info.rectDraw.Width()) + "x" +
                          std::to_string(info.rectDraw.Height()));
        auto black = gdi::CreateSolidBrush(gdi::RGB(0, 0, 0));
        // The bottom edge moves with the page number, from 60 on page 1 to 100 on page 3, so the
        // pages can be told apart by eye.
        dc.FillRect({20, 20, 120, 40 + 20 * info.curPage}, black.get());
    }
};

int PdfPages(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // The last character class keeps out the page tree: "/Type /Pages" has an s there and is not
    // counted, while "/Type /Page" followed by a line end is.
    const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), page),
                                          std::sregex_iterator()));
}

class PrintTest : public UiTest {};

TEST_F(PrintTest, EachPageIsDrawnByTheViewOntoAPageOfThePdf) {
    PagedView view;
    const std::string pdf = Path("score.pdf");
    ASSERT_TRUE(fw::PrintViewToPdf(view, pdf));
    EXPECT_EQ(PdfPages(pdf), 3);
    // Without the overwrite option the copy would throw when an earlier run has left its file
    // there.
    std::filesystem::copy_file(pdf, ImagePath("print.pdf"),
                               std::filesystem::copy_options::overwrite_existing);
    // One begin, three pages and one end. The assertion stops the test before a shorter list is
    // indexed.
    ASSERT_EQ(view.m_calls.size(), 5u);
    EXPECT_EQ(view.m_calls.front(), "begin");
    EXPECT_EQ(view.m_calls.back(), "end");
    // The page surface is the printable area at screen scale: an A4 or Letter page is about
    // 8 by 11 inches of 96 pixels less the margins.
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(view.m_calls[1].c_str(), "page 1 %dx%d", &width, &height), 2);
    // A full page at 96 pixels an inch is 816 wide for Letter and about 1122 high for A4, so the
    // upper limits lie just above a page without margins and the lower ones leave room for them.
    EXPECT_GT(width, 650);
    EXPECT_LT(width, 830);
    EXPECT_GT(height, 900);
    EXPECT_LT(height, 1130);
}

TEST_F(PrintTest, AViewThatRefusesPrintsNothing) {
    PagedView view;
    view.m_refuse = true;
    EXPECT_FALSE(fw::PrintViewToPdf(view, Path("none.pdf")));
    EXPECT_FALSE(std::filesystem::exists(Path("none.pdf")));
    // A refusal comes before everything else: no begin or end call is made and no file is created.
    EXPECT_TRUE(view.m_calls.empty());
}

TEST_F(PrintTest, AMissingHelpFileIsReportedByName) {
    RecordingMessageHook hook;
    const std::string missing = Path("Help/MavonCT.html");
    EXPECT_FALSE(fw::OpenHelp(missing));
    // Stops here when nothing was reported, because the next lines read the first message.
    ASSERT_EQ(hook.Messages().size(), 1u);
    EXPECT_NE(hook.Messages()[0].text.find(missing), std::string::npos);
    EXPECT_EQ(hook.Messages()[0].caption, "Test App");
    // The help command opens the file the program set.
    fw::SetHelpFile(missing);
    EXPECT_TRUE(m_actions->Run(fw::ID_HELP_INDEX));
    // The count going from one to two shows that the command tried the same missing file and
    // reported it again.
    EXPECT_EQ(hook.Messages().size(), 2u);
    // The setting is made through a free function and does not belong to the fixture, so it is
    // reset for the tests that follow.
    fw::SetHelpFile("");
}

} // namespace
