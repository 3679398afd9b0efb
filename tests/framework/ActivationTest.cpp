// Activation order, hiding and showing child frames, a second frame for a document, and the
// nested command sent while a view is being activated.

#include "Fixture.h"

namespace fwtest {
namespace {

using Lines = std::vector<std::string>;

class ActivationTest : public FrameworkTest {};

TEST_F(ActivationTest, OpeningRunsInitialUpdatesThenHandsActivationFromTheUpperPaneToTheNoteView) {
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.mav"));
    ASSERT_NE(doc, nullptr);
    // The first pane is made active without notification; the frame's activation reaches it,
    // and it hands activation on to the note view inside that same call.
    EXPECT_EQ(Log(), (Lines{"open a.mav", "pane initial", "note initial", "menu 5",
                            "pane on self self", "pane off other self", "note on self other"}));
    EXPECT_EQ(ActiveView()->m_name, "note");
    ASSERT_EQ(doc->GetViews().size(), 2u);
    EXPECT_EQ(static_cast<TestView*>(doc->GetViews()[0])->m_name, "pane");
}

TEST_F(ActivationTest, SwitchingChildFramesDeactivatesTheOldViewBeforeActivatingTheNew) {
    Template(1).OpenDocumentFile(MakeFile("a.mav"));
    fw::ChildFrame* first = m_main->MDIGetActive();
    Template(1).OpenDocumentFile(MakeFile("b.mav"));
    fw::ChildFrame* second = m_main->MDIGetActive();
    ASSERT_NE(first, second);
    Log().clear();
    m_main->MDIActivate(first);
    EXPECT_EQ(Log(), (Lines{"phrase off self self", "menu 4", "phrase on self self"}));
    EXPECT_EQ(m_main->MDIGetActive(), first);
    EXPECT_GT(m_backend.MirrorCount(*first), 0);
    Log().clear();
    m_main->MDIActivate(first); // already active: no calls
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActivationTest, HidingTheActiveFrameActivatesTheMostRecentVisibleOneAndShowingBringsItBack) {
    std::vector<fw::ChildFrame*> frames;
    for (const char* name : {"a.mav", "b.mav", "c.mav"}) {
        Template(1).OpenDocumentFile(MakeFile(name));
        frames.push_back(m_main->MDIGetActive());
    }
    m_main->MDIActivate(frames[0]); // order of activation now a, c, b
    frames[0]->ActivateFrame(fw::SW_HIDE);
    EXPECT_EQ(m_main->MDIGetActive(), frames[2]);
    EXPECT_FALSE(frames[0]->IsWindowVisible());
    frames[2]->ActivateFrame(fw::SW_HIDE);
    EXPECT_EQ(m_main->MDIGetActive(), frames[1]);
    EXPECT_EQ(m_main->GetWindowText(), "Main - b.mav");
    frames[1]->ActivateFrame(fw::SW_HIDE);
    EXPECT_EQ(m_main->MDIGetActive(), nullptr);
    EXPECT_EQ(Log().back(), "menu 2"); // the main frame's own menu with no child active
    EXPECT_EQ(m_main->GetWindowText(), "Main");
    frames[0]->ActivateFrame(fw::SW_SHOW);
    EXPECT_EQ(m_main->MDIGetActive(), frames[0]);
    EXPECT_TRUE(frames[0]->IsWindowVisible());
    EXPECT_EQ(Log().back(), "phrase on self self");
}

// The mode switch of the program: a view's activation sends a command to the main frame that
// hides its frame and shows (or makes) the document's frame of the other template; when the send
// returns, the other view's activation has already run.
TEST_F(ActivationTest, ACommandSentDuringActivationActivatesTheOtherModeBeforeItReturns) {
    constexpr fw::UINT kPhraseMode = 40007;
    m_main->AddCommand(kPhraseMode, kPhraseMode, [this](fw::UINT) {
        fw::Document* doc = m_main->GetActiveDocument();
        fw::View* wanted = nullptr;
        for (fw::View* view : doc->GetViews()) {
            if (Template(1).GetViewClass().IsKindOf(view)) {
                wanted = view;
            } else {
                view->GetParentFrame()->ActivateFrame(fw::SW_HIDE);
            }
        }
        if (wanted) {
            wanted->GetParentFrame()->ActivateFrame(fw::SW_SHOW);
        } else if (fw::ChildFrame* frame = Template(1).CreateNewFrame(doc, nullptr)) {
            Template(1).InitialUpdateFrame(frame, doc, true);
        }
        Note("switched");
    });
    bool sent = false;
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.mav"));
    auto* note = static_cast<TestView*>(doc->GetViews()[1]);
    note->m_onActivate = [&](bool activate) {
        if (activate && !sent) {
            sent = true;
            m_main->SendCommand(kPhraseMode);
            Note("after send: active " + ActiveView()->m_name);
        }
    };
    Log().clear();
    note->GetParentFrame()->ActivateFrame(fw::SW_HIDE);
    note->GetParentFrame()->ActivateFrame(fw::SW_SHOW);
    EXPECT_EQ(Log(), (Lines{"note off self self", "menu 2", "menu 5", "note on self self",
                            "note off self self", "menu 2", "phrase initial", "menu 4",
                            "phrase on self self", "switched", "after send: active phrase"}));
    ASSERT_EQ(doc->GetViews().size(), 3u);
    EXPECT_EQ(static_cast<TestView*>(doc->GetViews()[2])->m_name, "phrase");
    // Switching back shows the same note frame; switching again reuses the phrase frame.
    const std::size_t frames = m_main->GetChildFrames().size();
    m_main->SendCommand(kPhraseMode);
    EXPECT_EQ(m_main->GetChildFrames().size(), frames);
    EXPECT_EQ(ActiveView()->m_name, "phrase");
}

TEST_F(ActivationTest, ASecondFrameForADocumentKeepsTheViewsInCreationOrderAndUpdatesThemAll) {
    fw::Document* doc = m_app.OpenDocumentFile(MakeFile("a.mav"));
    fw::ChildFrame* frame = Template(1).CreateNewFrame(doc, m_main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    Template(1).InitialUpdateFrame(frame, doc, true);
    ASSERT_EQ(doc->GetViews().size(), 3u);
    EXPECT_EQ(m_main->MDIGetActive(), frame);
    EXPECT_EQ(ActiveView(), doc->GetViews()[2]);
    Log().clear();
    doc->UpdateAllViews(doc->GetViews()[1], 7);
    EXPECT_EQ(Log(), (Lines{"pane hint 7", "phrase hint 7"}));
}

TEST_F(ActivationTest, WithinAFrameTheNewViewIsActiveWhenTheOldOneHearsOfIt) {
    m_app.OpenDocumentFile(MakeFile("a.mav"));
    auto* frame = static_cast<SplitFrame*>(m_main->MDIGetActive());
    fw::View* pane = frame->Splitter().GetPane(0, 0);
    fw::View* note = frame->Splitter().GetPane(1, 0);
    static_cast<TestView*>(pane)->m_onActivate = nullptr;
    Log().clear();
    frame->SetActiveView(pane);
    EXPECT_EQ(Log(), (Lines{"note off other self", "pane on self other"}));
    frame->SetActiveView(pane);
    EXPECT_EQ(Log().size(), 2u);
    frame->SetActiveView(note, false);
    EXPECT_EQ(Log().back(), "pane off other self");
    EXPECT_EQ(frame->GetActiveView(), note);
}

} // namespace
} // namespace fwtest
