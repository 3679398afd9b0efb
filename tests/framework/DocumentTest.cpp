// The document manager: which template opens a path, a path already open, a failed open, and
// closing a document with all its frames, also from inside a view's own command handler.

#include "Fixture.h"

#include "support/RecordingMessageHook.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace fwtest {
namespace {

// Each case starts from a new application, main frame and folder made by the base fixture. The
// s_alive counters are static and shared by the cases, so the exact counts below hold because a
// finished application leaves no documents or views behind.
class DocumentTest : public FrameworkTest {};

TEST_F(DocumentTest, DocumentStringsGiveTheirFieldsAndOnlyTheFilterOfTheTemplateThatHasOne) {
    using F = fw::DocTemplate::DocString;
    EXPECT_EQ(Template(0).GetDocString(F::WindowTitle), "Note Recognition");
    // The template string is split at its newlines, empty fields included. In "Note
    // Recognition\nMavon\n\n\n.mav\n..." field 0 is the window title, field 3 the empty filter
    // name and field 4 the extension.
    EXPECT_EQ(Template(0).GetDocString(F::FilterName), "");
    EXPECT_EQ(Template(0).GetDocString(F::FilterExt), ".mav");
    EXPECT_EQ(Template(1).GetDocString(F::RegFileTypeName), "Mavon Lesson file");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    // Both templates carry .mav, but a template with an empty filter name adds no entry, so the
    // list holds one pair and not two.
    EXPECT_EQ(m_app.GetDocManager().GetFilters(), (Filters{{"Mavon Lesson (*.mav)", ".mav"}}));
}

TEST_F(DocumentTest, BothTemplatesClaimTheExtensionAndTheFirstOpensIt) {
    // The extension is in capitals while the templates register .mav, so the match has to ignore
    // case.
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("Lesson.MAV"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), &Template(0));
    // The frame class tells the templates apart: the first makes a SplitFrame, the second a
    // SingleFrame.
    EXPECT_NE(dynamic_cast<SplitFrame*>(m_main->MDIGetActive()), nullptr);
    EXPECT_EQ(doc->GetTitle(), "Lesson.MAV");
}

TEST_F(DocumentTest, AnOpenPathIsActivatedNotOpenedAgainHoweverItIsSpelt) {
    const std::string path = MakeFile("a.mav");
    auto* doc = static_cast<TestDoc*>(m_app.OpenDocumentFile(path));
    fw::ChildFrame* first = m_main->MDIGetActive();
    m_app.OpenDocumentFile(MakeFile("b.mav"));
    // The second file must have taken the activation, or finding the first frame active later
    // would prove nothing.
    ASSERT_NE(m_main->MDIGetActive(), first);

    const std::string folder = m_folder.filename().string();
    // The relative spellings below resolve against the current folder, which belongs to the whole
    // process and is therefore moved away again at the end.
    std::filesystem::current_path(m_folder);
    for (const std::string& spelling :
         std::vector<std::string>{path, "a.mav", "./x/../a.mav", "../" + folder + "//a.mav"}) {
        SCOPED_TRACE(spelling);
        // Activates whichever of the two frames is not the first one, so that each spelling has to
        // bring the first frame back itself.
        m_main->MDIActivate(m_main->GetChildFrames().back() == first
                                ? m_main->GetChildFrames().front()
                                : m_main->GetChildFrames().back());
        EXPECT_EQ(m_app.OpenDocumentFile(spelling), doc);
        EXPECT_EQ(m_main->MDIGetActive(), first);
    }
    // The path is asked for five times, once at the start and once for each of four spellings, yet
    // the document is read once.
    EXPECT_EQ(doc->m_opens, 1);
    EXPECT_EQ(m_main->GetChildFrames().size(), 2u);
    // TearDown deletes m_folder, and the process must not be left standing in a deleted folder.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

TEST_F(DocumentTest, AFailedOpenLeavesNoDocumentFrameOrView) {
    // The counts are taken before the attempt and compared afterwards, so an object that was
    // created and then left behind by the failure would show.
    const int docs = TestDoc::s_alive;
    const int views = TestView::s_alive;
    EXPECT_EQ(m_app.OpenDocumentFile((m_folder / "missing.mav").string()), nullptr);
    EXPECT_EQ(TestDoc::s_alive, docs);
    EXPECT_EQ(TestView::s_alive, views);
    EXPECT_TRUE(m_main->GetChildFrames().empty());
    EXPECT_EQ(m_main->MDIGetActive(), nullptr);
    EXPECT_TRUE(m_app.GetDocManager().GetDocuments().empty());
}

// Whatever the path names, the open comes back at once with one message that names it and
// says why; only regular files are read.
TEST_F(DocumentTest, WhatCannotBeOpenedIsNamedOnceWithItsReasonAndNothingBlocks) {
    // This is a folder with a lesson's extension: its name matches a template, so the refusal has
    // to come from what the path is.
    std::filesystem::create_directories(m_folder / "folder.mav");
    // A plain open of a FIFO for reading blocks until somebody writes to it, so a check that
    // opened it that way would hang here.
    ASSERT_EQ(::mkfifo((m_folder / "fifo.mav").c_str(), 0600), 0);
    // The link itself sits in an ordinary folder; its target is a device that can be read without
    // end, so the check has to judge the target.
    std::filesystem::create_symlink("/dev/urandom", m_folder / "urandom.mav");
    const std::string locked = MakeFile("locked.mav");
    // TearDown can still delete this file, since deleting needs write permission on the folder and
    // not on the file.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        std::string path;
        std::string reason;
        // Set for a case that holds when the system enforces file permissions, which it does not
        // for root.
        bool needsPermissions;
    };
    const std::vector<Case> cases = {
        {(m_folder / "missing.mav").string(), "cannot be found", false},
        {(m_folder / "no folder" / "x.mav").string(), "cannot be found", false},
        {(m_folder / "folder.mav").string(), "is a folder", false},
        {(m_folder / "fifo.mav").string(), "is not a file that can be opened", false},
        {"/dev/zero", "is not a file that can be opened", false},
        {(m_folder / "urandom.mav").string(), "is not a file that can be opened", false},
        {locked, "no permission to read it", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsPermissions && ::geteuid() == 0) {
            // Root reads a file without read permission; the message itself is checked below.
            continue;
        }
        // A new hook for each path keeps the count of messages separate, so one message means one
        // for this path.
        testing_support::RecordingMessageHook hook;
        EXPECT_EQ(m_app.OpenDocumentFile(c.path), nullptr);
        ASSERT_EQ(hook.Messages().size(), 1u);
        const std::string text = hook.Messages().front().text;
        EXPECT_NE(text.find("\"" + c.path + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_TRUE(m_main->GetChildFrames().empty());
    }
    // The reasons of a failed open, as the system reports them.
    EXPECT_EQ(fw::CannotOpenMessage("/l.mav", fw::FileCheckFromErrno(EACCES)),
              "The file \"/l.mav\" cannot be opened: you have no permission to read it.");
    // An error without a sentence of its own is reported in the system's words; for EIO that is
    // "Input/output error".
    EXPECT_EQ(fw::CannotOpenMessage("/l.mav", fw::FileCheckFromErrno(EIO)),
              "The file \"/l.mav\" cannot be opened: Input/output error.");
    EXPECT_EQ(fw::CheckReadableFile(MakeFile("good.mav")).problem, fw::FileProblem::None);
}

// A file on a share that has hung: the open is not waited for beyond the limit.
struct HungShare {
    // The state is static because Open is handed over as a plain function pointer, which can carry
    // no object with it.
    static inline std::mutex mutex;
    static inline std::condition_variable answer;
    static inline bool answered = false;
    // Atomic because the test reads it without taking the mutex.
    static inline std::atomic<bool> returned{false};
    static int Open(const char*, int) {
        std::unique_lock lock(mutex);
        // The predicate covers an answer given before the wait begins as well as spurious
        // wake-ups. The 20 seconds bound the wait if no answer comes.
        answer.wait_for(lock, std::chrono::seconds(20), [] { return answered; });
        returned = true;
        // Set last, so that no call in between can overwrite the errno the caller reads after -1.
        errno = EIO;
        return -1;
    }
};

TEST_F(DocumentTest, AFileWhoseDiskDoesNotAnswerIsNamedWithoutWaitingForIt) {
    const std::string path = MakeFile("share.mav");
    fw::SetFileCheckWait(50);
    fw::SetFileCheckOpen(&HungShare::Open);
    testing_support::RecordingMessageHook hook;
    EXPECT_EQ(m_app.OpenDocumentFile(path), nullptr);
    EXPECT_FALSE(HungShare::returned) << "the open was waited for";
    {
        // Changing the flag under the mutex keeps the waiter from testing it, missing the change
        // and then sleeping through the notification.
        std::lock_guard lock(HungShare::mutex);
        HungShare::answered = true;
    }
    HungShare::answer.notify_all();
    // Both settings outlive this test's objects, so they are put back for the open at the end and
    // for later tests.
    fw::SetFileCheckOpen(nullptr);
    fw::SetFileCheckWait(10000);
    ASSERT_EQ(hook.Messages().size(), 1u);
    EXPECT_NE(hook.Messages().front().text.find("does not answer"), std::string::npos);
    EXPECT_TRUE(m_main->GetChildFrames().empty());
    // The file itself is fine once its disk answers again.
    EXPECT_NE(m_app.OpenDocumentFile(path), nullptr);
}

TEST_F(DocumentTest, ClosingADocumentClosesEveryFrameOfItAndActivatesAnotherLesson) {
    fw::Document* other = m_app.OpenDocumentFile(MakeFile("other.mav"));
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.mav"));
    // The document was opened by the first template; the second gives it another frame, so one
    // document now has frames of two kinds.
    fw::ChildFrame* second = Template(1).CreateNewFrame(doc, nullptr);
    Template(1).InitialUpdateFrame(second, doc, true);
    // A hidden frame still counts as a child frame, hence three below, and must be closed with the
    // others.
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
        // The handler keeps using this and doc after the close, which works because deletion waits
        // until the handler has returned.
        AddCommand(302, 302, [this](fw::UINT) {
            fw::Document* doc = GetDocument();
            // SendMessage is synchronous: ClosingFrame::OnClose and the document's OnCloseDocument
            // have run by the next line.
            GetParentFrame()->SendMessage(fw::WM_CLOSE);
            // The close counts at once ...
            EXPECT_FALSE(IsAlive());
            EXPECT_EQ(fw::GetMainWnd()->MDIGetActive(), nullptr);
            EXPECT_TRUE(fw::GetApp()->GetDocManager().GetDocuments().empty());
            // ... and the objects live on until the handler is done.
            EXPECT_EQ(s_alive, 1);
            EXPECT_EQ(TestDoc::s_alive, 1);
            // Writes to a member after the close, so a view deleted too early would be touched
            // here.
            m_name = "still here";
            Note(m_name + " " + doc->GetTitle());
        });
    }
};

class ClosingFrame : public fw::ChildFrame {
protected:
    // Closes the document of the active frame, which takes its frames along. The base handler is
    // not called, so without an active document nothing closes.
    void OnClose() override {
        fw::ChildFrame* active = GetMDIFrame()->MDIGetActive();
        if (active && active->GetActiveDocument()) {
            active->GetActiveDocument()->OnCloseDocument();
        }
    }
};

TEST_F(DocumentTest, AViewClosingItsLessonFromItsOwnHandlerIsDeletedAfterTheHandler) {
    // Its own extension, .stop in field 4, keeps the .mav templates from claiming the file.
    m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
        9, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
        fw::ClassOf<ClosingFrame, fw::Frame>("ClosingFrame"),
        fw::ClassOf<ClosingView, fw::View>("ClosingView"), "Closing\n\n\n\n.stop"));
    ASSERT_NE(m_app.OpenDocumentFile(MakeFile("a.stop")), nullptr);
    EXPECT_TRUE(m_main->SendCommand(302));
    // The handler's note is the last entry, so "close doc" was logged before it.
    EXPECT_EQ(Log().back(), "still here a.stop");
    // Nothing pumps or idles in between: both objects are gone by the time SendCommand returns.
    EXPECT_EQ(TestView::s_alive, 0);
    EXPECT_EQ(TestDoc::s_alive, 0);
}

TEST_F(DocumentTest, ClosingTheMainFrameClosesEveryLessonAndEndsTheLoop) {
    m_app.OpenDocumentFile(MakeFile("a.mav"));
    m_app.OpenDocumentFile(MakeFile("b.mav"));
    // The closed frame is no longer the main window afterwards, so the checks below do not go
    // through m_main.
    m_main->SendMessage(fw::WM_CLOSE);
    EXPECT_EQ(fw::GetMainWnd(), nullptr);
    EXPECT_EQ(TestDoc::s_alive, 0);
    EXPECT_EQ(TestView::s_alive, 0);
    // Two documents were open, and each went through OnCloseDocument once.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "close doc"), 2);
}

} // namespace
} // namespace fwtest
