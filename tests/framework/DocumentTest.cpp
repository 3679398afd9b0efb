// The document manager: which template opens a path, a path already open, a failed open, and
// closing a document with all its frames, also from inside a view's own command handler.

#include "Fixture.h"

namespace fwtest {
namespace {

class DocumentTest : public FrameworkTest {};

TEST_F(DocumentTest, DocumentStringsGiveTheirFieldsAndOnlyTheFilterOfTheTemplateThatHasOne) {
    using F = fw::DocTemplate::DocString;
    EXPECT_EQ(Template(0).GetDocString(F::WindowTitle), "Note Recognition");
    EXPECT_EQ(Template(0).GetDocString(F::FilterName), "");
    EXPECT_EQ(Template(0).GetDocString(F::FilterExt), ".mav");
    EXPECT_EQ(Template(1).GetDocString(F::RegFileTypeName), "Mavon Lesson file");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(m_app.GetDocManager().GetFilters(), (Filters{{"Mavon Lesson (*.mav)", ".mav"}}));
}

TEST_F(DocumentTest, BothTemplatesClaimTheExtensionAndTheFirstOpensIt) {
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("Lesson.MAV"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), &Template(0));
    EXPECT_NE(dynamic_cast<SplitFrame*>(m_main->MDIGetActive()), nullptr);
    EXPECT_EQ(doc->GetTitle(), "Lesson.MAV");
}

TEST_F(DocumentTest, AnOpenPathIsActivatedNotOpenedAgainHoweverItIsSpelt) {
    const std::string path = MakeFile("a.mav");
    auto* doc = static_cast<TestDoc*>(m_app.OpenDocumentFile(path));
    fw::ChildFrame* first = m_main->MDIGetActive();
    m_app.OpenDocumentFile(MakeFile("b.mav"));
    ASSERT_NE(m_main->MDIGetActive(), first);

    const std::string folder = m_folder.filename().string();
    std::filesystem::current_path(m_folder);
    for (const std::string& spelling :
         std::vector<std::string>{path, "a.mav", "./x/../a.mav", "../" + folder + "//a.mav"}) {
        SCOPED_TRACE(spelling);
        m_main->MDIActivate(m_main->GetChildFrames().back() == first
                                ? m_main->GetChildFrames().front()
                                : m_main->GetChildFrames().back());
        EXPECT_EQ(m_app.OpenDocumentFile(spelling), doc);
        EXPECT_EQ(m_main->MDIGetActive(), first);
    }
    EXPECT_EQ(doc->m_opens, 1);
    EXPECT_EQ(m_main->GetChildFrames().size(), 2u);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

TEST_F(DocumentTest, AFailedOpenLeavesNoDocumentFrameOrView) {
    const int docs = TestDoc::s_alive;
    const int views = TestView::s_alive;
    EXPECT_EQ(m_app.OpenDocumentFile((m_folder / "missing.mav").string()), nullptr);
    EXPECT_EQ(TestDoc::s_alive, docs);
    EXPECT_EQ(TestView::s_alive, views);
    EXPECT_TRUE(m_main->GetChildFrames().empty());
    EXPECT_EQ(m_main->MDIGetActive(), nullptr);
    EXPECT_TRUE(m_app.GetDocManager().GetDocuments().empty());
}

TEST_F(DocumentTest, ClosingADocumentClosesEveryFrameOfItAndActivatesAnotherLesson) {
    fw::Document* other = m_app.OpenDocumentFile(MakeFile("other.mav"));
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.mav"));
    fw::ChildFrame* second = Template(1).CreateNewFrame(doc, nullptr);
    Template(1).InitialUpdateFrame(second, doc, true);
    second->ActivateFrame(fw::SW_HIDE);
    ASSERT_EQ(m_main->GetChildFrames().size(), 3u);
    doc->OnCloseDocument();
    EXPECT_EQ(m_main->GetChildFrames().size(), 1u);
    EXPECT_EQ(m_main->MDIGetActive()->GetActiveDocument(), other);
    EXPECT_EQ(m_app.GetDocManager().GetDocuments(), std::vector<fw::Document*>{other});
    EXPECT_EQ(TestDoc::s_alive, 1);
}

// A view's "stop" command closes its frame the way the program's frames do (through the
// document); the view and its document stay valid until the handler returns.
class ClosingView : public TestView {
public:
    ClosingView() {
        m_name = "closing";
        AddCommand(302, 302, [this](fw::UINT) {
            fw::Document* doc = GetDocument();
            GetParentFrame()->SendMessage(fw::WM_CLOSE);
            // The close counts at once ...
            EXPECT_FALSE(IsAlive());
            EXPECT_EQ(fw::GetMainWnd()->MDIGetActive(), nullptr);
            EXPECT_TRUE(fw::GetApp()->GetDocManager().GetDocuments().empty());
            // ... and the objects live on until the handler is done.
            EXPECT_EQ(s_alive, 1);
            EXPECT_EQ(TestDoc::s_alive, 1);
            m_name = "still here";
            Note(m_name + " " + doc->GetTitle());
        });
    }
};

class ClosingFrame : public fw::ChildFrame {
protected:
    void OnClose() override {
        fw::ChildFrame* active = GetMDIFrame()->MDIGetActive();
        if (active && active->GetActiveDocument()) {
            active->GetActiveDocument()->OnCloseDocument();
        }
    }
};

TEST_F(DocumentTest, AViewClosingItsLessonFromItsOwnHandlerIsDeletedAfterTheHandler) {
    m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
        9, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
        fw::ClassOf<ClosingFrame, fw::Frame>("ClosingFrame"),
        fw::ClassOf<ClosingView, fw::View>("ClosingView"), "Closing\n\n\n\n.stop"));
    ASSERT_NE(m_app.OpenDocumentFile(MakeFile("a.stop")), nullptr);
    EXPECT_TRUE(m_main->SendCommand(302));
    EXPECT_EQ(Log().back(), "still here a.stop");
    EXPECT_EQ(TestView::s_alive, 0);
    EXPECT_EQ(TestDoc::s_alive, 0);
}

TEST_F(DocumentTest, ClosingTheMainFrameClosesEveryLessonAndEndsTheLoop) {
    m_app.OpenDocumentFile(MakeFile("a.mav"));
    m_app.OpenDocumentFile(MakeFile("b.mav"));
    m_main->SendMessage(fw::WM_CLOSE);
    EXPECT_EQ(fw::GetMainWnd(), nullptr);
    EXPECT_EQ(TestDoc::s_alive, 0);
    EXPECT_EQ(TestView::s_alive, 0);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "close doc"), 2);
}

} // namespace
} // namespace fwtest
