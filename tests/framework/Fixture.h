/*
 * Builds a small framework program without real windows and records what happens in it. SetUp
 * registers two templates for the same extension, creates the main frame and hands it to the
 * application; a test then opens files made by MakeFile and looks at frames, counters and log.
 * Documents and views write to the one shared log as the framework calls them, so the order of
 * calls can be compared as text. The static s_alive counters show whether closing really destroyed
 * the objects. The template registered first is Template(0), and tests rely on that order.
 */
#pragma once

// A small program on the null backend: an application, a main frame and two templates over one
// document class (a single-view frame and a two-row splitter frame), with every framework call
// the tests look at written to one log.

#include "framework/App.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/Frame.h"
#include "framework/NullBackend.h"
#include "framework/Splitter.h"
#include "framework/View.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fwtest {

// A static inside an inline function is a single object for the whole program, so each test file
// that includes this header sees the same log.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline void Note(const std::string& line) {
    Log().push_back(line);
}

class TestDoc : public fw::Document {
public:
    using fw::CmdTarget::AddCommand;
    using fw::CmdTarget::AddUpdate;
    // Counts constructions minus destructions; it is not reset between tests.
    static inline int s_alive = 0;
    TestDoc() { ++s_alive; }
    ~TestDoc() override { --s_alive; }
    // The attempt is counted and logged before the base class reads the file, so a failed read
    // counts too. Logging the file name alone keeps the entry independent of the temporary folder.
    bool OnOpenDocument(const std::string& path) override {
        ++m_opens;
        Note("open " + std::filesystem::path(path).filename().string());
        return fw::Document::OnOpenDocument(path);
    }
    void OnCloseDocument() override {
        // Logged before the base call, so no member is used once the close is under way.
        Note("close doc");
        fw::Document::OnCloseDocument();
    }
    int m_opens = 0;
};

// A view that logs under its name and runs an optional hook on activation.
class TestView : public fw::View {
public:
    using fw::CmdTarget::AddCommand;
    using fw::CmdTarget::AddUpdate;
    // Includes the views of derived classes, since each of them runs this constructor.
    static inline int s_alive = 0;
    TestView() { ++s_alive; }
    ~TestView() override { --s_alive; }
    std::string m_name = "view";
    std::function<void(bool)> m_onActivate;
    void OnInitialUpdate() override { Note(m_name + " initial"); }
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override {
        // The entry is the name, on or off, then whether this view is the activated and the
        // deactivated one. A note view taking over from another gives "note on self other".
        Note(m_name + (activate ? " on" : " off") + (activated == this ? " self" : " other") +
             (deactivated == this ? " self" : " other"));
        // Runs after the entry is written, so activations started by the hook appear later in the
        // log.
        if (m_onActivate) {
            m_onActivate(activate);
        }
    }
    void OnUpdate(fw::View*, fw::LPARAM hint, fw::Object*) override {
        Note(m_name + " hint " + std::to_string(hint));
    }
};

class PhraseView : public TestView {
public:
    PhraseView() { m_name = "phrase"; }
};

class NoteView : public TestView {
public:
    NoteView() { m_name = "note"; }
};

// The upper pane hands activation on to the lower one, as a timer pane does.
class PaneView : public TestView {
public:
    PaneView() {
        m_name = "pane";
        m_onActivate = [this](bool activate) {
            // Handing over deactivates this pane in turn; that second call must not ask for the
            // hand-over again.
            if (!activate) {
                return;
            }
            auto* splitter = dynamic_cast<fw::SplitterWnd*>(GetParent());
            // Outside a splitter, or while the lower pane does not exist yet, the activation
            // simply stays here.
            if (splitter && splitter->GetPane(1, 0)) {
                GetParentFrame()->SetActiveView(splitter->GetPane(1, 0));
            }
        };
    }
};

class SingleFrame : public fw::ChildFrame {
public:
    using fw::CmdTarget::AddCommand;
    using fw::CmdTarget::AddUpdate;
};

class SplitFrame : public fw::ChildFrame {
public:
    using fw::CmdTarget::AddCommand;
    using fw::CmdTarget::AddUpdate;
    bool OnCreateClient(fw::CreateContext& context) override {
        // Two rows and one column. The first step that fails ends the chain, and its false is
        // returned to the framework.
        return m_splitter.CreateStatic(this, 2, 1) && CreateSplitterViews(context);
    }
    // Valid once OnCreateClient has run; before that the pointer is null.
    fw::SplitterWnd& Splitter() { return *m_splitterPtr; }

private:
    bool CreateSplitterViews(fw::CreateContext& context) {
        m_splitterPtr = &m_splitter;
        static const fw::ViewClass pane = fw::ClassOf<PaneView, fw::View>("PaneView");
        // The upper row is a PaneView whatever the template says; the lower row takes the
        // template's view class, a NoteView for kNoteTemplate.
        return m_splitter.CreateView(0, 0, pane, {130, 80}, context) &&
               m_splitter.CreateView(1, 0, *context.viewClass, {140, 50}, context);
    }
    // The splitter is a member, as in the program's frames: not owned through the window tree.
    fw::SplitterWnd m_splitter;
    fw::SplitterWnd* m_splitterPtr = nullptr;
};

class TestMainFrame : public fw::MainFrame {
public:
    TestMainFrame() = default;
    using fw::MainFrame::AddCommand;
    using fw::MainFrame::AddUpdate;
};

class TestApp : public fw::App {
public:
    TestApp() : fw::App("Test App") {}
    using fw::App::AddCommand;
    using fw::App::AddUpdate;
};

constexpr fw::UINT kNoteTemplate = 5;
constexpr fw::UINT kPhraseTemplate = 4;
constexpr fw::UINT kMainMenu = 2;

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        // The process id and the test name keep runs side by side out of each other's files.
        m_folder = std::filesystem::temp_directory_path() /
                   ("fwcore-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // Registered first, so it wins for .mav. Its filter name, field 3, is empty.
        m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            kNoteTemplate, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
            fw::ClassOf<SplitFrame, fw::Frame>("SplitFrame"),
            fw::ClassOf<NoteView, fw::View>("NoteView"),
            "Note Recognition\nMavon\n\n\n.mav\nMavonFileType\nMavon Lesson File"));
        m_app.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            kPhraseTemplate, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
            fw::ClassOf<SingleFrame, fw::Frame>("SingleFrame"),
            fw::ClassOf<PhraseView, fw::View>("PhraseView"),
            "Phrase\nMavon\nMavon Document\nMavon Lesson (*.mav)\n.mav\nMavonFileType\nMavon "
            "Lesson file"));
        auto frame = std::make_unique<TestMainFrame>();
        // The raw pointer is kept because ownership moves to the application a few lines below.
        m_main = frame.get();
        ASSERT_TRUE(m_main->Create("Main", kMainMenu));
        m_main->SetMenuSwitch([](fw::UINT id) { Note("menu " + std::to_string(id)); });
        m_app.SetMainWnd(std::move(frame));
        // Drops whatever the setup itself logged, so a test sees just its own entries.
        Log().clear();
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw when something cannot be deleted.
        std::filesystem::remove_all(m_folder, error);
    }

    std::string MakeFile(const std::string& name) {
        const auto path = m_folder / name;
        // The temporary stream is closed at the end of the statement, so the one-byte file is
        // complete before its path is returned.
        std::ofstream(path) << "x";
        return path.string();
    }
    fw::DocTemplate& Template(int index) { return *m_app.GetDocManager().GetTemplates()[index]; }
    // Null when no child frame is active, and also when its active view is missing or not a
    // TestView.
    TestView* ActiveView() {
        auto* child = m_main->MDIGetActive();
        return child ? dynamic_cast<TestView*>(child->GetActiveView()) : nullptr;
    }

    // Declared before the application, so it is constructed first and destroyed last.
    fw::NullBackend m_backend;
    TestApp m_app;
    TestMainFrame* m_main = nullptr;
    std::filesystem::path m_folder;
};

} // namespace fwtest
