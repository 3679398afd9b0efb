// The phrase view in the framework (null backend) on a real lesson document and a fake sequencer:
// a recording followed on the window timer to its scoring, the painted page with its cursor and
// with results, the print to PDF, the status texts and the frame title.

#include "DocFakes.h"
#include "PrintEnvironment.h"
#include "ReferenceImage.h"

#include "framework/App.h"
#include "framework/DocTemplate.h"
#include "framework/Frame.h"
#include "framework/NullBackend.h"
#include "framework/Print.h"
#include "support/PngFile.h"
#include "training/CommandIds.h"
#include "training/PhraseVw.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace doc_test;

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// only because its initializer must run before main starts the tests.
[[maybe_unused]] const auto* const g_printEnvironment =
    ::testing::AddGlobalTestEnvironment(new training_test::PrintEnvironment);

// Stands in for the application around the view. The view reads its settings from here, and what
// it reports is kept in plain fields that a test can inspect.
class FakePhraseServices : public PhraseAppServices {
public:
    PhraseSettings Settings() override { return settings; }
    void AddPhraseModeTime(std::int32_t seconds) override { added += seconds; }
    std::int32_t PhraseModeSessionTime() override { return sessionTime; }
    void ShowTempo(std::uint32_t bits) override { tempoBits = bits; }
    void SetStartStopImage(int on) override { startStopImage = on; }
    void SetListenImage(int on) override { listenImage = on; }
    // The two playback images are dropped, as no test here looks at them.
    void SetTargetPlaybackImage(int) override {}
    void SetResultsPlaybackImage(int) override {}

    PhraseSettings settings{0, 0, 1, 1, 90};
    std::int32_t added = 0;
    std::int32_t sessionTime = 0;
    std::uint32_t tempoBits = 0;
    // -1 means that the view has not set the image yet, which keeps that state apart from an image
    // set to 0.
    int startStopImage = -1;
    int listenImage = -1;
};

// A melody of quarter notes over a bass of half notes, 32 measures: two pages of three lines.
LessonSpec Melody() {
    // Times are in ticks, 480 to a quarter note, so a 4/4 measure has 1920. The 128 quarters and
    // 64 halves both end at tick 61440, which is 32 measures, and give 192 notes for the scoring
    // test.
    LessonSpec spec;
    TrackSpec rh{"RH", {}};
    TrackSpec lh{"LH", {}};
    const int tune[] = {72, 74, 76, 77, 79, 77, 76, 74};
    // The eight pitches repeat every two measures. A test that plays the melody must index its own
    // copy of the table with the same beat % 8.
    for (std::uint32_t beat = 0; beat < 128; ++beat)
        rh.notes.push_back({beat * 480, tune[beat % 8], 480});
    for (std::uint32_t half = 0; half < 64; ++half)
        lh.notes.push_back({half * 960, half % 2 ? 43 : 48, 960});
    spec.tracks = {rh, lh};
    return spec;
}

// Runs a real document, frame and view on the null backend. Open must come first in a test: until
// then doc and view are null.
class PhraseViewTest : public DocFixture {
protected:
    // Both service pointers are installed before any document is opened, so the document and the
    // view find them from their creation on.
    PhraseViewTest() : frameworkServices{seq, frame, app, profile, random, scoreOptions, nullptr} {
        CMavDoc::InstallServices(&frameworkServices);
        CPhraseVw::InstallServices(&phraseServices);
        // The document, frame and view classes are looked up by name, so these strings must match
        // the registered names. The .mav field is the extension of the file that Open writes.
        program.AddDocTemplate(std::make_unique<fw::DocTemplate>(
            5, fw::ClassOf<CMavDoc, fw::Document>("CMavDoc"),
            fw::ClassOf<fw::ChildFrame, fw::Frame>("ChildFrame"),
            fw::ClassOf<CPhraseVw, fw::View>("CPhraseVw"),
            "Phrase Mode\nMavon\n\n\n.mav\nMavonFileType\nMavon Lesson File"));
        auto main = std::make_unique<fw::MainFrame>();
        EXPECT_TRUE(main->Create("Main", 2));
        program.SetMainWnd(std::move(main));
    }
    ~PhraseViewTest() override {
        // Documents are closed while the services are still installed, because closing a view can
        // still use them. Only then are the pointers taken back, before the objects they point to
        // are destroyed with the fixture.
        program.GetDocManager().CloseAllDocuments();
        CPhraseVw::InstallServices(nullptr);
        CMavDoc::InstallServices(nullptr);
    }

    // Opens the lesson in phrase mode with the view `width` x `height`.
    void Open(const LessonSpec& spec, int width = 800, int height = 560) {
        const std::string path = dir.File("phrase.mav");
        // The ASSERT macros return from the function they stand in, which is why Open must return
        // void.
        ASSERT_TRUE(testing_support::SmfBuilder::Write(path, spec.Build()));
        doc = dynamic_cast<CMavDoc*>(program.OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr);
        // The cast assigns view on each pass and leaves it null for another kind of view. The loop
        // therefore ends with the first phrase view, or with null, which the next check reports.
        for (fw::View* v : doc->GetViews())
            if ((view = dynamic_cast<CPhraseVw*>(v)))
                break;
        ASSERT_NE(view, nullptr);
        view->OnPhraseMode();
        // The tests' pixel positions and line counts rest on this size. The checks below make sure
        // that the client area has the full width and that at least one line fits.
        view->MoveWindow(0, 0, width, height);
        ASSERT_EQ(view->GetClientRect().Width(), width);
        ASSERT_TRUE(view->Layout().HasLines());
    }
    void Paint() {
        // Invalidating everything first makes the picture complete whatever was pending. A test of
        // partial repainting must call PaintBackBuffer on its own instead.
        view->Invalidate(true);
        view->PaintBackBuffer();
    }
    // Saves the back buffer for a look at it, in this run's own folder.
    void Save(const std::string& name) {
        testing_support::WritePng(view->GetBackBuffer(), dir.File(name));
    }
    // Moves the backend's clock instead of waiting, so the view's window timer runs at a point the
    // test chooses.
    void Tick() { backend.Advance(40); }

    // Members are destroyed from last to first: the service objects go before the program, and the
    // backend goes last. The program can thus still reach its backend while it shuts down.
    fw::NullBackend backend;
    fw::App program{"Mavon"};
    DocServices frameworkServices;
    FakePhraseServices phraseServices;
    CMavDoc* doc = nullptr;
    CPhraseVw* view = nullptr;
};

// Plays the whole right hand and none of the left, then lets the view notice the section's end by
// itself. OnStartStop is called only once, to start.
TEST_F(PhraseViewTest, RecordingIsFollowedOnTheTimerAndScoredAtTheEnd) {
    Open(Melody());
    PhraseLayout& layout = view->Layout();
    ASSERT_EQ(layout.FirstMeasure(), 0);
    ASSERT_EQ(layout.LastMeasure(), 31);
    ASSERT_EQ(layout.Lines(), 3);

    view->OnStartStop();
    ASSERT_TRUE(seq.state & SEQ_RECORDING);
    EXPECT_EQ(seq.metronomeWindow, view->GetSafeHwnd());
    // The player gets every note of the first measures right.
    const int tune[] = {72, 74, 76, 77, 79, 77, 76, 74};
    int lastLine = 0;
    bool pageTurned = false;
    for (std::uint32_t beat = 0; beat < 128; ++beat) {
        if (beat == 64) { // half-way: the lines played show the next page
            Paint();
            Save("recording.png");
            EXPECT_EQ(layout.Situation(), PageSituation::ReadAheadToEnd);
            EXPECT_EQ(layout.Shows(0), kShowsNext);
        }
        // Each key goes down 5 ticks after its beat and comes up at 400 of the 480 ticks, so notes
        // never overlap. The loop has no Advance: the position the timer reads comes from the
        // times given to Play. Beat 4, for example, is played at 1925, which is in measure 1.
        seq.Play(beat * 480 + 5, 0x90, static_cast<std::uint8_t>(tune[beat % 8]), 80);
        seq.Play(beat * 480 + 400, 0x80, static_cast<std::uint8_t>(tune[beat % 8]), 0);
        Tick();
        EXPECT_EQ(layout.m_currentMeasure, static_cast<int>(beat / 4)) << "beat " << beat;
        // The index is sampled after every tick because it returns no record of a turn: at the end
        // of the recording the view goes back to measure 0.
        if (layout.CurrentIndex() == 1)
            pageTurned = true;
        lastLine = layout.m_currentLine;
    }
    EXPECT_TRUE(pageTurned);
    EXPECT_GT(lastLine, 0);
    seq.Advance(32 * 1920 + 10); // past the section, inside the end window
    Tick();
    EXPECT_TRUE(seq.state & SEQ_RECORDING);
    // The section ends at tick 32 * 1920 = 61440. At 10 ticks past it the recording must still
    // run, so that late notes count; at 400 past it the next timer tick must stop it.
    seq.Advance(32 * 1920 + 400);
    Tick();
    EXPECT_FALSE(seq.Busy());
    EXPECT_EQ(layout.m_currentMeasure, 0);
    const ViewResults results = view->GetResults();
    // The total counts both hands, 128 + 64 = 192. Only the 128 right-hand notes were played, so
    // the score is 128 * 100 / 192 = 66.67, cut to 66.
    EXPECT_EQ(results.total, 128 + 64);
    EXPECT_EQ(results.correct, 128);
    EXPECT_EQ(results.percent, 66);
    EXPECT_EQ(doc->GetLessonState().resultsValid, 1);
    EXPECT_FALSE(backend.HasTimer(view->GetSafeHwnd(), view->Follower().PlayTimerId()));

    // Results are drawn only once they are switched on in the lesson state and the flags are
    // updated, so both steps come before the painting.
    doc->GetLessonState().showResults = 1;
    doc->UpdateResultFlags(1);
    Paint();
    Save("results.png");
    training_test::ExpectReferenceImage(view->GetBackBuffer(), "phrase_results");
}

TEST_F(PhraseViewTest, PaintedPageWithCursorAndReadAhead) {
    Open(Melody());
    for (int i = 0; i < 6; ++i)
        view->OnNextMeasure();
    Paint();
    Save("cursor.png");
    training_test::ExpectReferenceImage(view->GetBackBuffer(), "phrase_cursor");
    const gdi::Bitmap& image = view->GetBackBuffer();
    // The device context wants a bitmap it may write to. The cast is harmless here because the
    // test only reads pixels.
    gdi::DeviceContext dc(const_cast<gdi::Bitmap&>(image));
    // Top margin gray, background inside the page.
    EXPECT_EQ(dc.GetPixel(400, 0), gdi::RGB(128, 128, 128));
    // The next page holds the section's last measure, 31, hence the situation that reads ahead to
    // the end.
    EXPECT_EQ(view->Layout().Situation(), PageSituation::ReadAheadToEnd);
    // Pages of layout 1 stand 4 px right of those of layout 0.
    EXPECT_EQ(view->CurrentPageFrame().left, 3);
    EXPECT_EQ(view->LookAheadFrame().left, 7);
}

TEST_F(PhraseViewTest, LineChangeRepaintsItsBandAndKeepsTheOtherLines) {
    Open(Melody());
    for (int i = 0; i < 5; ++i)
        view->OnNextMeasure();
    Paint();
    const gdi::Bitmap& buffer = view->GetBackBuffer();
    // The view paints into the same bitmap again, and buffer only refers to it. The state before
    // the step has to be copied to be compared.
    auto copy = gdi::CreateBitmap(buffer.Width(), buffer.Height(), 32);
    {
        gdi::DeviceContext to(*copy);
        gdi::DeviceContext from(const_cast<gdi::Bitmap&>(buffer));
        to.BitBlt(0, 0, buffer.Width(), buffer.Height(), &from, 0, 0, gdi::Rop::SrcCopy);
    }
    view->OnNextMeasure(); // into line 1: line 0 now shows the next page
    ASSERT_TRUE(view->NeedsPaint());
    // PaintBackBuffer is called directly, not through Paint, which would invalidate the whole
    // window and hide whether the step limited the repaint to its band.
    view->PaintBackBuffer();
    Save("band.png");
    gdi::DeviceContext now(const_cast<gdi::Bitmap&>(buffer));
    gdi::DeviceContext old(*copy);
    int changedInBand = 0;
    int changedElsewhere = 0;
    // Below the band only the frame's top edge and the cursor, in line 1's top gap, change.
    const int bandBottom = view->Layout().LineBottom(0);
    const int keptFrom = view->Layout().LineTop(1) + view->Layout().TopGap() + 2;
    // Every pixel is compared, but rows between bandBottom and keptFrom count for neither side, as
    // the frame and the cursor may change there.
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            if (now.GetPixel(x, y) != old.GetPixel(x, y)) {
                if (y <= bandBottom)
                    ++changedInBand;
                else if (y >= keptFrom)
                    ++changedElsewhere;
            }
    EXPECT_GT(changedInBand, 500) << "the played line shows the next page";
    EXPECT_EQ(changedElsewhere, 0) << "the lines below keep their drawing";
}

TEST_F(PhraseViewTest, StatusTextsAndTitle) {
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5; minutes and seconds are padded to two digits.
    EXPECT_EQ(PhraseTimeText(3725), "1:02:05");
    // The second argument is put before the bar and the first after it. The bar stays when one of
    // them is empty, and only two empty titles give the plain name.
    EXPECT_EQ(PhraseFrameTitle("Melody", ""), " | Melody");
    EXPECT_EQ(PhraseFrameTitle("", ""), "Phrase");
    EXPECT_EQ(PhraseFrameTitle("R", "L"), "L | R");
    // The joined title would have 4 + 3 + 300 = 307 characters and is cut to 255. The percent
    // signs show that a title is copied as text and not read as a format.
    const std::string longTitle(300, 'x');
    EXPECT_EQ(PhraseFrameTitle(longTitle.c_str(), "%s%n").size(), 255u);
    EXPECT_EQ(PhraseFrameTitle("", "%s%n"), "%s%n | ");

    Open(Melody());
    fw::CmdUI measure(ID_INDICATOR_PHRASEMEASURE);
    // The indicator counts from the section's start: measure 16 of 16 to 31 is number 16 - 16 + 1
    // = 1 of 31 - 16 + 1 = 16.
    view->Layout().SetSection(16, 31);
    view->Layout().m_currentMeasure = 16;
    ASSERT_TRUE(view->OnCmdMsg(ID_INDICATOR_PHRASEMEASURE, fw::CmdCode::Update, &measure));
    EXPECT_EQ(measure.GetText(), "Meas 1/16");

    // Listen is disabled while recording and whenever nothing may be played.
    doc->GetLessonState().targetPlayable = 1;
    fw::CmdUI listen(ID_GAME_LISTEN);
    view->OnCmdMsg(ID_GAME_LISTEN, fw::CmdCode::Update, &listen);
    EXPECT_TRUE(listen.IsEnabled());
    view->OnStartStop();
    fw::CmdUI listen2(ID_GAME_LISTEN);
    view->OnCmdMsg(ID_GAME_LISTEN, fw::CmdCode::Update, &listen2);
    EXPECT_FALSE(listen2.IsEnabled());
    fw::CmdUI example(ID_GAME_EXAMPLE);
    // The example is marked as available, so a missing example cannot be the reason that the
    // command is disabled.
    doc->GetLessonState().exampleAvailable = 1;
    view->OnCmdMsg(ID_GAME_EXAMPLE, fw::CmdCode::Update, &example);
    EXPECT_FALSE(example.IsEnabled());
}

TEST_F(PhraseViewTest, ALessonWithoutNotesIsNeitherLaidOutNorRecorded) {
    Open(LessonSpec{});
    // Checks both page layouts and the third list; with no notes, none of them may hold a line.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->Layout().Layout(i).GetCount(), 0u) << i;
    fw::CmdUI measure(ID_INDICATOR_PHRASEMEASURE);
    ASSERT_TRUE(view->OnCmdMsg(ID_INDICATOR_PHRASEMEASURE, fw::CmdCode::Update, &measure));
    EXPECT_EQ(measure.GetText(), "Meas 0/0");
    view->OnNextMeasure(); // nothing to step through
    EXPECT_EQ(view->Layout().m_currentMeasure, 0);
    // Messages from opening the lesson are dropped, so the two counted below come from the two
    // commands, one each.
    hook.Clear();
    view->OnStartStop();
    view->OnListen();
    EXPECT_FALSE(seq.Busy());
    const auto messages = hook.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages)
        EXPECT_EQ(m.caption + ": " + m.text, "Error: No notes found");
    Paint();
    Save("no_notes.png");
}

TEST_F(PhraseViewTest, BeatBoxColoursAndRectangleFollowTheSettings) {
    Open(Melody());
    struct Case {
        PhraseSettings settings;
        bool active, countIn;
        int beat;
        bool drawn;
        gdi::COLORREF inside; // the box's colour inside its border
    };
    // (The flash's fill reaches one pixel further right and down, under the shadow line, which
    // covers it: the picture shows no difference.)
    const gdi::COLORREF gray = gdi::RGB(192, 192, 192);
    // The third setting alone gives a gray box. The fourth colours it, yellow in the count-in and
    // cyan after it, lighter on beat 1 than on later beats, and gray again while inactive. With
    // both at 0, or at beat 100, nothing is drawn.
    const Case cases[] = {
        {{0, 0, 1, 0, 90}, true, false, 3, true, gray},
        {{0, 0, 0, 1, 90}, true, true, 1, true, gdi::RGB(255, 255, 192)},
        {{0, 0, 0, 1, 90}, true, true, 2, true, gdi::RGB(192, 192, 0)},
        {{0, 0, 0, 1, 90}, true, false, 1, true, gdi::RGB(192, 255, 255)},
        {{0, 0, 0, 1, 90}, true, false, 4, true, gdi::RGB(0, 192, 192)},
        {{0, 0, 0, 1, 90}, false, false, 4, true, gray},
        {{0, 0, 0, 0, 90}, true, false, 1, false, 0},
        {{0, 0, 1, 1, 90}, true, false, 100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "beat " << c.beat << " flash " << c.settings.showBeatFlash);
        // The settings must be in place before OnListen, since the view reads the show flags there
        // and not while drawing.
        phraseServices.settings = c.settings;
        view->OnListen(); // takes the show flags
        view->OnListen();
        // A new white bitmap for each case: white pixels afterwards prove that nothing was drawn
        // there.
        auto bitmap = gdi::CreateBitmap(60, 40, 32);
        gdi::DeviceContext dc(*bitmap);
        auto white = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
        dc.FillRect({0, 0, 60, 40}, white.get());
        view->DrawBeatIndicator(dc, c.active, c.countIn, c.beat, false);
        // The box is measured with the font of this device context, so the pixel positions below
        // follow the font instead of being fixed.
        const gdi::Size box = dc.GetTextExtent("MM");
        if (!c.drawn) {
            EXPECT_EQ(dc.GetPixel(1, 1), gdi::RGB(255, 255, 255));
            continue;
        }
        EXPECT_EQ(dc.GetPixel(1, 1), gdi::RGB(0, 0, 0)) << "border";
        EXPECT_EQ(dc.GetPixel(2, box.cy - 1), c.inside);
        EXPECT_EQ(dc.GetPixel(box.cx + 1, 1), gdi::RGB(128, 128, 128)) << "shadow corner";
        EXPECT_EQ(dc.GetPixel(box.cx, box.cy + 1), gdi::RGB(0, 0, 0)) << "shadow";
        EXPECT_EQ(dc.GetPixel(box.cx + 2, 3), gdi::RGB(255, 255, 255)) << "nothing beyond";
    }
    // A beat with wParam 98 shows 99; the box is still timed at every beat.
    phraseServices.settings = {0, 0, 0, 0, 90};
    view->OnListen();
    view->OnListen();
    // Both show flags are 0 here, so the timer must come from the beat message and not from a
    // drawn box.
    view->SendMessage(WM_METRONOMEBEAT, 98, 0);
    EXPECT_TRUE(backend.HasTimer(view->GetSafeHwnd(), kBeatBoxTimerId));
}

TEST_F(PhraseViewTest, MeasureCursorTilesAndBeatTicks) {
    LessonSpec spec = Melody();
    // Three beats to a measure from tick 0 on, so the cursor should have three tiles, each with
    // its own tick mark.
    spec.metres = {{0, {3, 2}}};
    Open(spec);
    Paint();
    const CMeasureLayout* first = view->Layout().Current().GetLine(0)->FindMeasure(0);
    ASSERT_NE(first, nullptr);
    const int left = first->m_contentX + 4;
    // Integer division, as a tile's width is in whole pixels. Each tick is one pixel wide: gray at
    // the tile's left edge and white right beside it.
    const int step = first->m_contentWidth / 3;
    const int top = view->Layout().DrawingArea().top + 1;
    gdi::DeviceContext dc(view->GetBackBuffer());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(dc.GetPixel(left + k * step, top + 3), gdi::RGB(92, 92, 92)) << "tick " << k;
        EXPECT_EQ(dc.GetPixel(left + k * step + 1, top + 3), gdi::RGB(255, 255, 255));
    }
    // The colour tests compare channels instead of exact values. White and gray have equal
    // channels, so they pass neither this test nor the yellow one.
    auto green = [&](int x) {
        const gdi::COLORREF c = dc.GetPixel(x, top + 4);
        return gdi::GetGValue(c) > gdi::GetBValue(c) + 40 && gdi::GetRValue(c) < 200;
    };
    auto yellow = [&](int x) {
        const gdi::COLORREF c = dc.GetPixel(x, top + 4);
        return gdi::GetRValue(c) > gdi::GetBValue(c) + 60 && gdi::GetGValue(c) > 100;
    };
    // Some pixel of the band shows the tile's colour (it is checkered with white).
    auto any = [&](auto test) {
        // Only the first tile is searched, and two pixels at each side are left out to keep clear
        // of the tick marks.
        for (int x = left + 2; x < left + step - 2; ++x)
            if (test(x))
                return true;
        return false;
    };
    EXPECT_TRUE(any(green)) << "the current measure in green";
    // No Paint follows the hints: the cursor must appear in the back buffer at once, and dc reads
    // that same buffer.
    view->Follower().Hint(HINT_COUNTIN_LAST);
    EXPECT_TRUE(any(yellow)) << "the coming measure in yellow";
    view->Follower().Hint(HINT_CURSOR_OFF);
    EXPECT_FALSE(any(green) || any(yellow)) << "erased to the background";

    doc->GetLessonState().ShowMeasureMarkers = 0;
    view->Follower().Hint(HINT_CURSOR_ON);
    EXPECT_FALSE(any(green)) << "no cursor without measure markers";
}

TEST_F(PhraseViewTest, TheNextMeasureMarkOnLineZeroOfTheNextPage) {
    Open(Melody());
    PhraseLayout& layout = view->Layout();
    // The last measure of the page's last line. The check after it makes sure that a further
    // measure exists to be marked.
    const int pageEnd =
        layout.Current().LastMeasureOfLine(static_cast<std::size_t>(layout.Lines() - 1));
    ASSERT_LT(pageEnd, layout.LastMeasure());
    view->OnStartStop();
    ASSERT_TRUE(seq.state & SEQ_RECORDING);
    // Goes one measure at a time, 5 ticks past each bar line, with a timer tick after each, so the
    // follower meets every measure in turn.
    for (int m = 1; m <= pageEnd; ++m) {
        seq.Advance(static_cast<unsigned>(m) * 1920 + 5);
        Tick();
    }
    ASSERT_EQ(layout.m_currentMeasure, pageEnd);
    ASSERT_EQ(layout.m_currentLine, layout.Lines() - 1);
    Paint();
    // The measure after the page's last is on line 0, which reads ahead into the next page.
    const CMeasureLayout* next = layout.Next().GetLine(0)->FindMeasure(pageEnd + 1);
    ASSERT_NE(next, nullptr);
    gdi::DeviceContext dc(view->GetBackBuffer());
    const int top = layout.DrawingArea().top + 1;
    bool marked = false;
    for (int x = next->m_contentX + 6; x < next->m_contentX + next->m_contentWidth; ++x) {
        const gdi::COLORREF c = dc.GetPixel(x, top + 4);
        marked = marked || (gdi::GetRValue(c) > gdi::GetBValue(c) + 60 && gdi::GetGValue(c) > 100);
    }
    EXPECT_TRUE(marked) << "the next measure marked in yellow";
    view->OnStartStop();
}

TEST_F(PhraseViewTest, ClosingTheLessonLeavesNoTimerOfTheView) {
    Open(Melody());
    view->OnStartStop();
    // The window handle and the timer number are kept because the view is gone when they are
    // checked.
    const platform::HWND window = view->GetSafeHwnd();
    const unsigned playTimer = view->Follower().PlayTimerId();
    // The beat message starts the box's timer, so two timers of the view are running when the
    // lesson closes.
    view->SendMessage(WM_METRONOMEBEAT, 0, 0);
    ASSERT_TRUE(backend.HasTimer(window, playTimer));
    ASSERT_TRUE(backend.HasTimer(window, kBeatBoxTimerId));
    program.GetDocManager().CloseAllDocuments();
    // Closing the documents destroys both objects, so the fixture's pointers are cleared and
    // cannot be used by mistake.
    doc = nullptr;
    view = nullptr;
    EXPECT_FALSE(backend.HasTimer(window, playTimer));
    EXPECT_FALSE(backend.HasTimer(window, kBeatBoxTimerId));
    EXPECT_FALSE(seq.Busy());
}

TEST_F(PhraseViewTest, ShowResultsTogglesBackToItsFirstValue) {
    Open(Melody());
    // 0 and 1 are the two states the toggle switches between. 5 is neither, so two calls end at 0
    // and do not bring it back.
    for (int first : {0, 1, 5}) {
        doc->GetLessonState().showResults = first;
        view->OnShowResults();
        view->OnShowResults();
        EXPECT_EQ(doc->GetLessonState().showResults, first == 5 ? 0 : first) << first;
    }
}

TEST_F(PhraseViewTest, PrintsTwoPagesToPdf) {
    training_test::PrintEnvironment::Need();
    Open(Melody());
    const std::string first = dir.File("page1.pdf");
    ASSERT_TRUE(fw::PrintViewToPdf(*view, first));
    // Moves to the section's end, so the second print starts from the other page.
    view->OnEndOfSection();
    const std::string second = dir.File("page2.pdf");
    ASSERT_TRUE(fw::PrintViewToPdf(*view, second));
    for (const std::string& path : {first, second}) {
        std::ifstream in(path, std::ios::binary);
        // Only the five-byte signature of a PDF file is checked. If the file is missing or too
        // short, the zero bytes remain and the comparison fails.
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-");
    }
}

} // namespace
