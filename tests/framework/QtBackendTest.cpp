// The Qt backend under the offscreen platform: frames, splitter and views on screen, back-buffer
// drawing reaching the screen image, window timers, posted messages during a modal dialog,
// message boxes, and the user's clicks and close boxes going through the layer's rules.

#include "Fixture.h"

#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "gdi/Objects.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>
#include <thread>

namespace fwtest {
namespace {

using gdi::RGB;

// One QApplication for the whole run, gone before the program's static objects are.
class QtEnvironment : public ::testing::Environment {
public:
    // Qt reads the platform choice while the QApplication is being built, so the variable has to
    // be set first. A value already in the environment is kept, which lets the tests run on a real
    // display.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication holds on to the argument count and array for its whole life, so they are
    // members of the environment and not locals of SetUp.
    int m_argc = 1;
    // A writable array, since Qt may alter the arguments. The name's 19 characters and the closing
    // zero fill all 20 places, so a longer name needs a larger array.
    char m_name[20] = "framework_gui_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// The call runs during static initialisation, ahead of the tests, and googletest takes ownership
// of the object. The variable exists only to make the call happen.
[[maybe_unused]] const auto* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `done` or 5 s; answers `done()`.
bool SpinUntil(const std::function<bool()>& done) {
    // The condition is checked once more after the loop, so one that comes true in the last round
    // still counts. Without pending events the loop polls and does not sleep.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Runs a real event loop (one that sleeps between events) for `ms` milliseconds.
void RunLoopFor(int ms) {
    QEventLoop loop;
    // The loop is the timer's context object as well as its target, so the timer cannot reach a
    // loop that is gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A view that paints a staff-like picture in its colour, so its frame is recognisable.
class StaffView : public TestView {
public:
    void OnDraw(gdi::DeviceContext& dc) override {
        // The background goes down first and the lines over it, at y = 20, 28, 36, 44 and 52. The
        // pixel checks further down depend on these positions.
        const gdi::Rect client = GetClientRect();
        auto background = gdi::CreateSolidBrush(m_colour);
        dc.FillRect(client, background.get());
        for (int line = 0; line < 5; ++line) {
            const int y = 20 + line * 8;
            dc.MoveTo(10, y);
            dc.LineTo(client.right - 10, y);
        }
    }
    // Read on every draw, so a derived class only has to set it in its constructor.
    gdi::COLORREF m_colour = RGB(255, 255, 255);
};

class NoteStaff : public StaffView {
public:
    NoteStaff() { m_name = "note"; }
};
// The pale blue sets these views apart from the white note staff in the saved picture.
class PhraseStaff : public StaffView {
public:
    PhraseStaff() {
        m_name = "phrase";
        m_colour = RGB(220, 235, 255);
    }
};

// Each test gets a fresh backend, application, main frame and folder. The backend is made before
// the application and outlives it, so windows can be created and taken down through it.
class GuiTest : public ::testing::Test {
protected:
    GuiTest() {
        m_backend = std::make_unique<fw::QtBackend>();
        m_app = std::make_unique<TestApp>();
    }
    void SetUp() override {
        Log().clear();
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        m_folder = std::filesystem::temp_directory_path() / ("fwgui-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        // The order of registration matters: Template(1) means the phrase template below, and
        // tests that open a .mav file through the application cast the resulting frame to
        // SplitFrame, which this first template supplies.
        m_app->AddDocTemplate(std::make_unique<fw::DocTemplate>(
            kNoteTemplate, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
            fw::ClassOf<SplitFrame, fw::Frame>("SplitFrame"),
            fw::ClassOf<NoteStaff, fw::View>("NoteStaff"), "Note\n\n\n\n.mav"));
        m_app->AddDocTemplate(std::make_unique<fw::DocTemplate>(
            kPhraseTemplate, fw::ClassOf<TestDoc, fw::Document>("TestDoc"),
            fw::ClassOf<SingleFrame, fw::Frame>("SingleFrame"),
            fw::ClassOf<PhraseStaff, fw::View>("PhraseStaff"), "Phrase\n\n\n\n.mav"));
        auto frame = std::make_unique<TestMainFrame>();
        // The application owns the frame once it has been handed over. This pointer is only good
        // for as long as the application keeps it.
        m_main = frame.get();
        ASSERT_TRUE(m_main->Create("Mavon Cantrel", kMainMenu));
        m_app->SetMainWnd(std::move(frame));
        m_main->MoveWindow(0, 0, 900, 640);
        m_main->ShowWindow(fw::SW_SHOW);
    }
    // Order matters here. The application takes its windows down first, then the deletions Qt has
    // put off are carried out by hand, since no event loop is running to do it, and only then does
    // the backend go.
    ~GuiTest() override {
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_backend.reset();
        std::error_code error;
        // The overload with an error code does not throw when the folder cannot be removed, which
        // matters in a destructor.
        std::filesystem::remove_all(m_folder, error);
    }
    std::string MakeFile(const std::string& name) {
        const auto path = m_folder / name;
        // The unnamed stream closes at the end of the statement, so the file is complete on disk
        // before its path is returned.
        std::ofstream(path) << "x";
        return path.string();
    }
    fw::DocTemplate& Template(int index) { return *m_app->GetDocManager().GetTemplates()[index]; }
    void AddStatusBar(fw::Frame& frame, const char* text) {
        QMainWindow* window = fw::QtFrameWindow(frame);
        ASSERT_NE(window, nullptr);
        // QMainWindow creates its status bar the first time it is asked for, so nothing has to be
        // set up before this.
        window->statusBar()->showMessage(text);
    }

    std::unique_ptr<fw::QtBackend> m_backend;
    std::unique_ptr<TestApp> m_app;
    TestMainFrame* m_main = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(GuiTest, AMainFrameWithTwoChildFramesSplitterAndStatusBarsShowsTheViewsDrawing) {
    fw::Document* doc = m_app->OpenDocumentFile(MakeFile("Lesson.mav"));
    ASSERT_NE(doc, nullptr);
    auto* split = static_cast<SplitFrame*>(m_main->MDIGetActive());
    AddStatusBar(*split, "Note mode");
    // A second frame on the document that is already open, made from the other template, so that
    // one document is shown in both kinds of frame.
    fw::ChildFrame* phrase = Template(1).CreateNewFrame(doc, nullptr);
    ASSERT_NE(phrase, nullptr);
    Template(1).InitialUpdateFrame(phrase, doc, true);
    AddStatusBar(*phrase, "Phrase mode");
    split->MoveWindow(10, 10, 420, 300);
    phrase->MoveWindow(300, 160, 420, 300);
    phrase->SetWindowText("Phrase - Stage 1");
    split->SetWindowText("Note Recognition - Stage 1");
    QApplication::processEvents();

    auto* pane = static_cast<TestView*>(split->Splitter().GetPane(0, 0));
    auto* note = static_cast<StaffView*>(split->Splitter().GetPane(1, 0));
    // The splitter gets its sizes through events, so the test waits for the top pane to reach its
    // height before it relies on any coordinates.
    ASSERT_TRUE(SpinUntil([&] { return pane->GetClientRect().Height() == 80; }));
    EXPECT_GT(note->GetClientRect().Height(), 100);
    EXPECT_EQ(m_main->MDIGetActive(), phrase);

    // Drawing outside a paint reaches the screen image.
    {
        // The block ends the device context's life before the image is taken.
        fw::WindowDC dc(*note);
        auto red = gdi::CreateSolidBrush(RGB(200, 0, 0));
        dc.FillRect(gdi::Rect{40, 60, 80, 90}, red.get());
    }
    QWidget* noteWidget = fw::QtWidget(*note);
    ASSERT_NE(noteWidget, nullptr);
    QApplication::processEvents();
    // A grab renders the widget itself, so the phrase frame overlapping the note frame on screen
    // does not get into the picture.
    const QImage shot = noteWidget->grab().toImage();
    // This point lies inside the red rectangle, which starts at y = 60, below the last staff line
    // at 52.
    EXPECT_EQ(shot.pixelColor(60, 75), QColor(200, 0, 0));
    EXPECT_EQ(shot.pixelColor(30, 21), QColor(255, 255, 255)); // between staff lines
    EXPECT_EQ(shot.pixelColor(30, 20), QColor(0, 0, 0));       // a staff line

    const QImage all = fw::QtFrameWindow(*m_main)->grab().toImage();
    // Saved outside the fixture's own folder, which is deleted after each test, so the picture
    // stays for someone to look at.
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "fwcore";
    std::filesystem::create_directories(out);
    all.save(QString::fromStdString((out / "mainframe.png").string()));
    EXPECT_EQ(fw::QtFrameWindow(*phrase)->statusBar()->currentMessage(), "Phrase mode");
}

TEST_F(GuiTest, AClickOnAnotherFrameIsAskedOfTheLayerWhichActivatesIt) {
    fw::Document* doc = m_app->OpenDocumentFile(MakeFile("a.mav"));
    auto* split = static_cast<SplitFrame*>(m_main->MDIGetActive());
    // The two frames stand side by side, this one up to x = 300 and the other from 320, so neither
    // covers the pane that is clicked.
    split->MoveWindow(0, 0, 300, 250);
    fw::ChildFrame* phrase = Template(1).CreateNewFrame(doc, nullptr);
    Template(1).InitialUpdateFrame(phrase, doc, true);
    phrase->MoveWindow(320, 0, 300, 250);
    QApplication::processEvents();
    ASSERT_EQ(m_main->MDIGetActive(), phrase);
    Log().clear();
    // A click into the timer pane: the note frame becomes active and the pane hands on.
    QTest::mouseClick(fw::QtWidget(*split->Splitter().GetPane(0, 0)), Qt::LeftButton);
    EXPECT_EQ(m_main->MDIGetActive(), split);
    // The click lands in pane (0, 0), yet the active view is the one in pane (1, 0).
    EXPECT_EQ(split->GetActiveView(), split->Splitter().GetPane(1, 0));
    // The layer and QMdiArea each keep their own idea of the active window. This checks that they
    // agree after the click.
    EXPECT_EQ(fw::QtMdiArea(*m_main)->activeSubWindow(), fw::QtWidget(*split));
}

TEST_F(GuiTest, HidingTheActiveFrameShowsTheLayersChoiceOfTheNextOneInQt) {
    std::vector<fw::ChildFrame*> frames;
    for (const char* name : {"a.mav", "b.mav", "c.mav"}) {
        Template(1).OpenDocumentFile(MakeFile(name));
        frames.push_back(m_main->MDIGetActive());
    }
    m_main->MDIActivate(frames[0]); // most recent first: a, c, b
    QApplication::processEvents();
    frames[0]->ActivateFrame(fw::SW_HIDE);
    QApplication::processEvents();
    // By order of creation b would come next, but the layer goes by recent use, so c takes over.
    // The Qt area has to follow that choice and not make its own.
    EXPECT_EQ(m_main->MDIGetActive(), frames[2]);
    EXPECT_EQ(fw::QtMdiArea(*m_main)->activeSubWindow(), fw::QtWidget(*frames[2]));
    EXPECT_FALSE(fw::QtWidget(*frames[0])->isVisible());
    // Showing the hidden frame again also makes it the active one.
    frames[0]->ActivateFrame(fw::SW_SHOW);
    QApplication::processEvents();
    EXPECT_EQ(fw::QtMdiArea(*m_main)->activeSubWindow(), fw::QtWidget(*frames[0]));
}

class TiledMainFrame : public fw::MainFrame {
public:
    bool OnEraseMDIClient(gdi::DeviceContext& dc) override {
        ++m_erases;
        auto brush = gdi::CreateSolidBrush(RGB(0, 128, 64));
        // Far larger than the window in this test, so the whole area is covered without asking for
        // its size.
        dc.FillRect(gdi::Rect{0, 0, 10000, 10000}, brush.get());
        // True reports that the background has been drawn here.
        return true;
    }
    int m_erases = 0;
};

TEST_F(GuiTest, TheMdiAreasBackgroundIsTheMainFramesDrawing) {
    auto frame = std::make_unique<TiledMainFrame>();
    TiledMainFrame* main = frame.get();
    ASSERT_TRUE(main->Create("Tiled", kMainMenu));
    main->MoveWindow(0, 0, 400, 300);
    main->ShowWindow(fw::SW_SHOW);
    QApplication::processEvents();
    const int erases = main->m_erases;
    EXPECT_GT(erases, 0);
    main->RepaintMDIClient();
    // No events are processed in between, so the repaint must ask for the drawing within the call
    // itself.
    EXPECT_GT(main->m_erases, erases);
    QMdiArea* area = fw::QtMdiArea(*main);
    const QImage shot = area->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 128, 64));
    // This frame was never given to the application, so the test takes its window down itself.
    main->DestroyWindow();
}

// A frame whose background is one tile: the area repeats it at every size without asking for a
// drawing again.
class TileMainFrame : public fw::MainFrame {
public:
    // The tile is painted once, here. A single blue pixel in its top left corner marks where each
    // copy begins, which is what the pixel checks look for.
    TileMainFrame() : m_tile(gdi::CreateBitmap(7, 5, 32)) {
        gdi::DeviceContext dc(*m_tile);
        auto brush = gdi::CreateSolidBrush(RGB(200, 40, 10));
        dc.FillRect(gdi::Rect{0, 0, 7, 5}, brush.get());
        dc.SetPixel(0, 0, RGB(0, 0, 255));
    }
    bool OnEraseMDIClient(gdi::DeviceContext&) override {
        ++m_erases;
        // Nothing is drawn here. The counter shows whether the frame was asked for a full drawing
        // although it offers a tile.
        return false;
    }
    const gdi::Bitmap* GetMDIClientTile(gdi::DeviceContext&) override {
        ++m_tiles;
        // The bitmap is only lent; the frame keeps ownership and must outlive its use.
        return m_tile.get();
    }
    std::unique_ptr<gdi::Bitmap> m_tile;
    int m_erases = 0;
    int m_tiles = 0;
};

TEST_F(GuiTest, ATiledBackgroundIsMadeOnceForEverySize) {
    auto frame = std::make_unique<TileMainFrame>();
    TileMainFrame* main = frame.get();
    ASSERT_TRUE(main->Create("Tile", kMainMenu));
    main->MoveWindow(0, 0, 400, 300);
    main->ShowWindow(fw::SW_SHOW);
    QApplication::processEvents();
    const int tiles = main->m_tiles;
    EXPECT_GT(tiles, 0);
    main->MoveWindow(0, 0, 500, 360);
    QApplication::processEvents();
    // A larger area alone must not lead to another request; the tile already fetched is repeated
    // over the new size.
    EXPECT_EQ(main->m_tiles, tiles);
    EXPECT_EQ(main->m_erases, 0);
    main->RepaintMDIClient(); // asked again: the tile may have changed
    EXPECT_EQ(main->m_tiles, tiles + 1);
    // The viewport is the surface the background is painted on, so its first pixel is the first
    // pixel of the first tile.
    const QImage shot = fw::QtMdiArea(*main)->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 0, 255));
    // Thirty tiles of 7 across and twenty of 5 down give the point (210, 100), again the corner of
    // a tile. One pixel further right is the tile's plain colour.
    EXPECT_EQ(shot.pixelColor(7 * 30, 5 * 20), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(7 * 30 + 1, 5 * 20), QColor(200, 40, 10));
    main->DestroyWindow();
}

TEST_F(GuiTest, TheCloseBoxAsksTheFrameWhichMayCloseTheWholeDocument) {
    fw::Document* doc = m_app->OpenDocumentFile(MakeFile("a.mav"));
    fw::ChildFrame* phrase = Template(1).CreateNewFrame(doc, nullptr);
    Template(1).InitialUpdateFrame(phrase, doc, true);
    QApplication::processEvents();
    // For a child frame the Qt widget is its subwindow in the MDI area, so closing it is the same
    // as using its close box.
    auto* sub = static_cast<QMdiSubWindow*>(fw::QtWidget(*phrase));
    sub->close(); // the default close of a single-view frame destroys just that frame
    EXPECT_EQ(m_main->GetChildFrames().size(), 1u);
    // The two views left are the panes of the splitter frame.
    EXPECT_EQ(doc->GetViews().size(), 2u);
    ASSERT_NE(m_main->MDIGetActive(), nullptr);
    auto* split = static_cast<QMdiSubWindow*>(fw::QtWidget(*m_main->MDIGetActive()));
    split->close();
    EXPECT_EQ(m_main->MDIGetActive(), nullptr);
    // Closing the splitter frame has closed the document too, so the pointer to it is no longer
    // valid from here on.
    EXPECT_EQ(TestDoc::s_alive, 0);
}

class CountingApp : public TestApp {
public:
    bool OnIdle(long count) override {
        ++m_idles;
        // A steady clock cannot be set back or forward, so the gaps between passes stay true even
        // if the system time changes.
        m_times.push_back(std::chrono::steady_clock::now());
        return TestApp::OnIdle(count);
    }
    int m_idles = 0;
    std::vector<std::chrono::steady_clock::time_point> m_times;
};

TEST_F(GuiTest, AnIdleProgramSleepsAndAWindowTimerWakesTheIdlePass) {
    // A second application object takes over for this test.
    m_app.reset();
    // Deletions put off by Qt are carried out now, so that nothing of the old application's
    // windows is left to cause events in the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto app = std::make_unique<CountingApp>();
    auto frame = std::make_unique<fw::MainFrame>();
    ASSERT_TRUE(frame->Create("Idle", kMainMenu));
    frame->ShowWindow(fw::SW_SHOW);
    fw::MainFrame* main = frame.get();
    app->SetMainWnd(std::move(frame));
    // Let showing the window settle: until a stretch passes without an idle pass (a loaded
    // machine takes longer to deliver the window's first events).
    int settled = app->m_idles;
    // At most twenty rounds of 250 ms, so a program that never settles is held here for about five
    // seconds and then fails the check below.
    for (int round = 0; round < 20; ++round) {
        RunLoopFor(250);
        if (app->m_idles == settled)
            break;
        settled = app->m_idles;
    }
    RunLoopFor(500);
    // One stray pass is allowed. A program that kept running its idle pass without sleeping would
    // make many in half a second.
    EXPECT_LE(app->m_idles - settled, 1);

    class Ticker : public fw::Wnd {
    } ticker;
    ASSERT_TRUE(ticker.CreateWindowOf(fw::WindowKind::Other, main));
    ticker.SetTimer(1, 50);
    // Passes from this index on happened after the timer was set.
    const std::size_t before = app->m_times.size();
    RunLoopFor(500);
    // The timer's calls wake the pass, which is throttled: two passes stand at least 100 ms
    // apart (a coarse timer may fire up to 5 % early). A loaded machine only spaces them more.
    ASSERT_GE(app->m_times.size(), before + 1);
    // Starts at 1 at the lowest, because each pass is compared with the one before it. If there
    // were earlier passes, the first gap reaches back to the last one before the timer.
    for (std::size_t i = std::max<std::size_t>(before, 1); i < app->m_times.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
            app->m_times[i] - app->m_times[i - 1]);
        // Five percent off 100 ms leaves 95, and cutting down to whole milliseconds can take off
        // one more.
        EXPECT_GE(gap.count(), 94) << "pass " << i;
    }
    ticker.DestroyWindow();
    // The fixture's destructor then tears this application down in the usual order, with the
    // backend still in place.
    m_app = std::move(app);
}

class ClosingApp : public fw::App {
public:
    bool InitInstance() override {
        auto frame = std::make_unique<fw::MainFrame>();
        if (!frame->Create("Closing", kMainMenu)) {
            return false;
        }
        frame->ShowWindow(fw::SW_SHOW);
        // Fetched while the frame is still held here, since the next line gives it away.
        QMainWindow* window = fw::QtFrameWindow(*frame);
        SetMainWnd(std::move(frame));
        // The user's close box on the main window, once the loop runs.
        QTimer::singleShot(50, window, [window] { window->close(); });
        return true;
    }
    // Answers 4 only if the main window is already gone, so the value Run returns shows both that
    // the loop ended and that the window was released first.
    int ExitInstance() override { return GetMainWnd() ? -1 : 4; }
};

TEST_F(GuiTest, ClosingTheMainWindowEndsTheMessageLoop) {
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClosingApp app;
    QTimer guard; // a loop that does not end fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(app.Run(), 4);
    // A single-shot timer stops being active once it fires, so this proves that closing the window
    // ended the loop and not the guard.
    EXPECT_TRUE(guard.isActive());
}

class TickWindow : public fw::Wnd {
public:
    void OnTimer(fw::UINT id) override { m_ticks.push_back(id); }
    std::vector<fw::UINT> m_ticks;
};

TEST_F(GuiTest, AWindowTimerFiresOnTheEventLoopUntilKilled) {
    TickWindow window;
    ASSERT_TRUE(window.CreateWindowOf(fw::WindowKind::Other, m_main));
    ASSERT_EQ(window.SetTimer(7, 20), 7u);
    EXPECT_TRUE(SpinUntil([&] { return window.m_ticks.size() >= 3; }));
    window.KillTimer(7);
    // Counted after the kill. The wait that follows is four periods long, so a timer still running
    // would show up.
    const std::size_t ticks = window.m_ticks.size();
    QTest::qWait(80);
    EXPECT_EQ(window.m_ticks.size(), ticks);
    EXPECT_EQ(window.m_ticks.front(), 7u);
    window.DestroyWindow();
}

// Ends the dialog from inside the message handler, which can only happen if posted messages are
// delivered while the dialog's own loop is running.
class ModalReceiver : public fw::Wnd {
public:
    ModalReceiver() { OnMessage(fw::WM_USER + 5, &ModalReceiver::OnBeat); }
    fw::LRESULT OnBeat(fw::WPARAM wParam, fw::LPARAM) {
        m_beats.push_back(static_cast<int>(wParam));
        // The third beat closes the dialog. Without a dialog set, the beats are only recorded.
        if (m_dialog && m_beats.size() == 3) {
            m_dialog->done(QDialog::Accepted);
        }
        return 0;
    }
    QDialog* m_dialog = nullptr;
    std::vector<int> m_beats;
};

TEST_F(GuiTest, PostedMessagesFromAnotherThreadArriveWhileAModalDialogRuns) {
    ModalReceiver receiver;
    ASSERT_TRUE(receiver.CreateWindowOf(fw::WindowKind::Other, m_main));
    QDialog dialog(fw::QtFrameWindow(*m_main));
    receiver.m_dialog = &dialog;
    // If the beats never arrive, the dialog is rejected after five seconds, so the test fails and
    // does not hang.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(QDialog::Rejected); });
    const platform::HWND handle = receiver.GetSafeHwnd();
    std::thread poster;
    // A zero timer fires once an event loop runs, here the one inside exec, so the thread starts
    // posting only when the dialog is already modal.
    QTimer::singleShot(0, &dialog, [&] {
        poster = std::thread([handle] {
            for (int i = 1; i <= 3; ++i) {
                platform::PostMessage(handle, fw::WM_USER + 5, static_cast<platform::WPARAM>(i), 0);
            }
        });
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The thread was never started if the timer did not fire, and joining it then would throw. A
    // started one must be joined, because destroying it unjoined ends the program.
    if (poster.joinable()) {
        poster.join();
    }
    EXPECT_EQ(receiver.m_beats, (std::vector<int>{1, 2, 3}));
    receiver.DestroyWindow();
}

TEST_F(GuiTest, MessageBoxesShowTheirButtonsAndCaptionAndAnswerTheButtonChosen) {
    // An empty caption and a null one both come out as "Error". Escape answers cancel where there
    // is a Cancel button, but OK where OK is the only button.
    struct Case {
        unsigned type;
        const char* caption;
        QMessageBox::StandardButton press; // NoButton: Esc
        int expected;
        QString title;
        QMessageBox::Icon icon;
    } const cases[] = {
        {platform::MB_OK | platform::MB_ICONINFORMATION, "File: Warning", QMessageBox::Ok,
         platform::IDOK, "File: Warning", QMessageBox::Information},
        {platform::MB_YESNO | platform::MB_ICONQUESTION, "Mavon", QMessageBox::No, platform::IDNO,
         "Mavon", QMessageBox::Question},
        {platform::MB_OKCANCEL | platform::MB_ICONERROR, "", QMessageBox::NoButton,
         platform::IDCANCEL, "Error", QMessageBox::Critical},
        {platform::MB_OK, nullptr, QMessageBox::NoButton, platform::IDOK, "Error",
         QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // MessageBox does not return until it is answered, so the press is scheduled beforehand
        // and runs inside the box's own event loop.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Title and icon are copied out now, because the box is finished by the time the
            // checks below run.
            title = box->windowTitle();
            icon = box->icon();
            if (c.press == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.press)->click();
            }
        });
        EXPECT_EQ(platform::MessageBox("Lesson \x93text\x94", c.caption, c.type), c.expected);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(icon, c.icon);
    }
}

TEST_F(GuiTest, TheWaitCursorCoversTheProgramUntilTheLastWaitEnds) {
    fw::BeginWaitCursor();
    fw::BeginWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    fw::EndWaitCursor();
    // Waits are counted: two were begun and one has ended, so the cursor has to stay until the
    // second end.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    fw::EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace fwtest
