// The document inside the framework (null backend): created by its template, its views found
// among the framework's, one document per lesson file, closing through the framework.

#include "DocFakes.h"

#include "framework/App.h"
#include "framework/DocTemplate.h"
#include "framework/Frame.h"
#include "framework/NullBackend.h"
#include "framework/View.h"

#include <fstream>
#include <iterator>

using namespace doc_test;

namespace {

// The framework creates the views itself, so a test has no view object to ask. They write to this
// shared log, which the fixture clears before each test.
std::vector<std::int32_t>& HintLog() {
    static std::vector<std::int32_t> log;
    return log;
}

// A note view as the program's does it: on activation it sets the mode and reports the event.
class NoteTestView : public fw::View, public LessonView {
public:
    LessonViewKind ViewKind() const override { return LessonViewKind::Note; }
    void OnUpdateHint(LessonView*, std::int32_t hint, CLessonState*) override {
        HintLog().push_back(hint);
    }
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override {
        fw::View::OnActivateView(activate, activated, deactivated);
        auto* doc = dynamic_cast<CMavDoc*>(GetDocument());
        // Activation calls also arrive for other views and for deactivation; only this view
        // becoming active counts. The document is null if it is not a CMavDoc.
        if (activate && activated == this && doc) {
            doc->GetLessonState().mode = GAMEMODE_NOTE;
            doc->OnGameEvent(this, GAME_NOTEVIEW_ACTIVE);
        }
    }
};

class DocInFramework : public DocFixture {
protected:
    // The last service is null instead of a view list, so the document has to look for its views
    // in the framework.
    DocInFramework() : frameworkServices{seq, frame, app, profile, random, scoreOptions, nullptr} {
        HintLog().clear();
        // Must come before a lesson is opened, because the template creates the document without
        // handing it any services.
        CMavDoc::InstallServices(&frameworkServices);
        program.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            5, fw::ClassOf<CMavDoc, fw::Document>("CMavDoc"),
            fw::ClassOf<fw::ChildFrame, fw::Frame>("ChildFrame"),
            fw::ClassOf<NoteTestView, fw::View>("NoteTestView"),
            "Note Recognition\nMavon\n\n\n.mav\nMavonFileType\nMavon Lesson File"));
        auto main = std::make_unique<fw::MainFrame>();
        EXPECT_TRUE(main->Create("Main", 2));
        program.SetMainWnd(std::move(main));
    }
    ~DocInFramework() override {
        // Closing still needs the services, so it precedes their removal. The pointer is then
        // cleared because the struct it points to dies with this fixture.
        program.GetDocManager().CloseAllDocuments();
        CMavDoc::InstallServices(nullptr);
    }

    std::string Write(const LessonSpec& spec, const std::string& name) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(testing_support::SmfBuilder::Write(path, spec.Build()));
        return path;
    }

    // Declared before the program, so the backend exists when the application is built and
    // outlasts it.
    fw::NullBackend backend;
    fw::App program{"Mavon"};
    DocServices frameworkServices;
};

TEST_F(DocInFramework, OneDocumentPerLessonFile) {
    const std::string path = Write(TwoHands(2), "lesson.mav");
    auto* doc = dynamic_cast<CMavDoc*>(program.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    // The view's activation was the first event: the saved mode is restored.
    EXPECT_EQ(doc->GetLessonState().gameState, GAMESTATE_NOTE);
    // Setting the stage recomputes the section, its resolution and result flags on the way.
    EXPECT_EQ(HintLog(), (std::vector<std::int32_t>{HINT_PHRASE_SETTINGS, HINT_NOTATION_CHANGED,
                                                    HINT_SECTION_CHANGED, HINT_STAGE_CHANGED}));
    EXPECT_EQ(seq.RegisteredTrackList(), doc->GetTrackList());

    // The same lesson again, however its path is spelled, is that document.
    std::filesystem::create_directories(dir.File("sub"));
    // The sub folder was created so that this spelling really resolves. Opening it must return the
    // same document and leave the count at one.
    EXPECT_EQ(program.OpenDocumentFile(dir.File("sub/../lesson.mav")), doc);
    EXPECT_EQ(program.GetDocManager().GetDocuments().size(), 1u);
}

TEST_F(DocInFramework, ClosingSavesTheModeAndLetsGoOfTheSequencer) {
    const std::string path = Write(TwoHands(2), "lesson.mav");
    auto* doc = dynamic_cast<CMavDoc*>(program.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    // Read while the document is open; after OnCloseDocument the pointer must no longer be used.
    const std::string section = doc->LessonSection();
    // Playback is started on purpose, so that closing has to stop a running sequencer before the
    // track list goes away.
    ASSERT_EQ(doc->StartStopPlayback(), 1);
    ASSERT_TRUE(seq.Busy());
    doc->OnCloseDocument();
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(seq.RegisteredTrackList(), nullptr);
    EXPECT_EQ(Ini(section.c_str(), "LastMode"), "1");
    EXPECT_TRUE(program.GetDocManager().GetDocuments().empty());
}

// Sends both commands through the main window, so they pass along the framework's routing to the
// document and are not called on it directly.
TEST_F(DocInFramework, SaveLeavesTheLessonAsItWasAndScoreOptionsReachTheDocument) {
    const testing_support::Bytes bytes = TwoHands(2).Build();
    const std::string path = dir.File("lesson.mav");
    ASSERT_TRUE(testing_support::SmfBuilder::Write(path, bytes));
    auto* doc = dynamic_cast<CMavDoc*>(program.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    fw::MainFrame* main = program.GetMainWnd();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->SendCommand(kCmdFileSave));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const testing_support::Bytes after((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(after, bytes);
    EXPECT_TRUE(main->SendCommand(kCmdScoreOptions));
    EXPECT_EQ(scoreOptions.runs, 1);
}

TEST_F(DocInFramework, ABrokenLessonLeavesNoDocument) {
    const std::string path = dir.File("broken.mav");
    // The file stops two bytes into the header's length field, so it cannot be read as a MIDI
    // file.
    ASSERT_TRUE(testing_support::SmfBuilder::Write(path, {'M', 'T', 'h', 'd', 0, 0}));
    EXPECT_EQ(program.OpenDocumentFile(path), nullptr);
    // The user must be told, and no half-opened document or registered track list may remain.
    EXPECT_FALSE(hook.Messages().empty());
    EXPECT_TRUE(program.GetDocManager().GetDocuments().empty());
    EXPECT_EQ(seq.RegisteredTrackList(), nullptr);
    // The program goes on: the next lesson opens.
    EXPECT_NE(program.OpenDocumentFile(Write(TwoHands(2), "good.mav")), nullptr);
}

} // namespace
