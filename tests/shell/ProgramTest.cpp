// The whole program on Qt's offscreen platform with MavonSeq on the loopback MIDI backend: start
// with the default lesson, the two mode frames, stage, tempo and resolution from the toolbar, the
// message window, closing lessons and the settings written at exit.

#include "framework/ComboBox.h"
#include "framework/DialogTestRunner.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"
#include "framework/SpinButton.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"
#include "seq/MavonSeq.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "shell/MavToolBar2.h"
#include "shell/WindowPlacement.h"
#include "training/BombVw.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"
#include "training/MavStatusBar.h"
#include "training/MavViewFrame.h"
#include "training/PhraseVw.h"

#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool LoopbackMidi() {
    const char* backend = std::getenv("MAVON_MIDI_BACKEND");
    return backend && std::string(backend) == "loopback";
}

// One QApplication and Qt backend for the whole executable.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("MAVON_MIDI_BACKEND", "loopback", 0);
        static int argc = 1;
        static char name[] = "shell_gui_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        m_backend = std::make_unique<fw::QtBackend>();
        if (LoopbackMidi()) {
            // The loopback backend's two devices, chosen in MavonSeq's own settings file.
            const fs::path library =
                platform::ModuleFileName(reinterpret_cast<const void*>(&SeqInit));
            std::ofstream(library.parent_path() / "MavonSeq.INI")
                << "[MIDI Input Devices]\n0=Loopback In\nInDeviceParameters00=0 0\n"
                   "[MIDI Output Devices]\n0=Loopback Out\n";
        }
    }
    void TearDown() override {
        m_backend.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<fw::QtBackend> m_backend;
};

[[maybe_unused]] testing::Environment* const g_qt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

void ProcessEvents() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        platform::DispatchPostedMessages();
        // Windows closed meanwhile are deleted as a running loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Profile(const std::string& file, const char* section, const char* key) {
    char value[512];
    platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value, file);
    return value;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        m_cwd = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "mavon-program-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
        for (const char* name : {kDefaultLessonName, "02 Beginner - Rests, 4_4 Time.mav"})
            fs::copy_file(fs::path(MAVON_TEST_LESSONS_DIR) / name, m_folder / "Lessons" / name);
        m_hook = std::make_unique<testing_support::RecordingMessageHook>();
    }
    void TearDown() override {
        if (m_app)
            Exit();
        m_hook.reset();
        fs::current_path(m_cwd);
        fs::remove_all(m_folder);
    }

    // A settings file as the user left it.
    void PutSettings(const std::string& text) {
        fs::create_directories(m_folder / "User");
        std::ofstream(Settings()) << text;
    }
    // A small window, for the pictures.
    void SmallWindow() {
        // The outer rectangle: Qt's offscreen windows have a frame of 2 pixels on each side.
        PutSettings("[WindowSettings]\nMainWindowState=12 0 1 -1 -1 -4 -4 0 0 724 484\n");
    }

    bool Start(std::vector<std::string> arguments = {}) {
        m_app = std::make_unique<CMavApp>(std::move(arguments));
        m_app->SetProgramFolder(m_folder.string());
        const bool started = m_app->InitInstance();
        ProcessEvents();
        return started;
    }
    void Exit() {
        if (CMainFrame* frame = m_app->MainFrame())
            frame->SendMessage(fw::WM_CLOSE);
        ProcessEvents();
        m_app->ExitInstance();
        m_app.reset();
        ProcessEvents();
    }

    CMainFrame& Frame() { return *m_app->MainFrame(); }
    CMavDoc* ActiveDoc() {
        fw::ChildFrame* child = Frame().MDIGetActive();
        return child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
    }
    std::string Settings() const { return (m_folder / "User" / "user.ini").string(); }
    std::string Lesson(const char* name) const {
        return fs::weakly_canonical(m_folder / "Lessons" / name).string();
    }
    template <class View> View* ViewOf(CMavDoc* doc) {
        for (fw::View* view : doc->GetViews())
            if (auto* found = dynamic_cast<View*>(view))
                return found;
        return nullptr;
    }

    // The main window as the screen shows it; written for review when MAVON_SHOT_DIR is set.
    QImage Shot(const char* name) {
        ProcessEvents();
        QWidget* window = fw::QtFrameWindow(Frame());
        const QImage image = window->grab().toImage();
        if (const char* folder = std::getenv("MAVON_SHOT_DIR"))
            image.save(QString::fromStdString((fs::path(folder) / name).string()));
        return image;
    }

    // The main window with the lesson frames painted over: their contents (views, their status
    // panes, their titles) are the views' own, checked with the views; what is compared here is
    // the main window around them and where the frames stand.
    QImage FrameShot(const char* name) {
        QImage image = Shot(name).convertToFormat(QImage::Format_RGB32);
        QWidget* window = fw::QtFrameWindow(Frame());
        QPainter painter(&image);
        for (fw::ChildFrame* child : Frame().GetChildFrames()) {
            QWidget* widget = fw::QtWidget(*child);
            while (widget && !qobject_cast<QMdiSubWindow*>(widget))
                widget = widget->parentWidget();
            if (widget && widget->isVisible())
                painter.fillRect(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()),
                                 Qt::magenta);
        }
        return image;
    }
    // Compares with the reviewed picture in tests/shell/reference; a few differing pixels (font
    // smoothing) are allowed. MAVON_UPDATE_REFERENCE=1 writes the picture instead.
    void ExpectLooksLikeReference(const QImage& actual, const char* name) {
        const QString reference =
            QString::fromStdString((fs::path(MAVON_TEST_REFERENCE_DIR) / name).string());
        if (std::getenv("MAVON_UPDATE_REFERENCE")) {
            actual.save(reference);
            return;
        }
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        const QString written = QString::fromStdString(
            (fs::path(MAVON_TEST_OUTPUT_DIR) / (std::string("actual-") + name)).string());
        ASSERT_EQ(expected.size(), actual.size()) << "actual image: " << written.toStdString()
                                                  << (actual.save(written) ? "" : " (not written)");
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e))});
                differing += d > 48 ? 1 : 0;
            }
        }
        const bool close = differing <= actual.width() * actual.height() / 200;
        EXPECT_TRUE(close) << differing << " pixels differ; actual image: " << written.toStdString()
                           << (close || actual.save(written) ? "" : " (not written)");
    }

    fs::path m_cwd;
    fs::path m_folder;
    std::unique_ptr<testing_support::RecordingMessageHook> m_hook;
    std::unique_ptr<CMavApp> m_app;
};

TEST_F(ProgramTest, FirstStartOpensTheDefaultLessonInTheNoteFrame) {
    SmallWindow();
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fs::path(doc->GetPathName()), Lesson(kDefaultLessonName));
    EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));

    ASSERT_EQ(Frame().GetChildFrames().size(), 1u);
    auto* noteFrame = dynamic_cast<ZSplitFrame*>(Frame().GetChildFrames().front());
    ASSERT_NE(noteFrame, nullptr);
    EXPECT_TRUE(noteFrame->IsWindowVisible());
    ASSERT_EQ(doc->GetViews().size(), 2u);
    ZBombVw* pane = dynamic_cast<ZBombVw*>(noteFrame->GetSplitter().GetPane(0, 0));
    CChordVw* notes = dynamic_cast<CChordVw*>(noteFrame->GetSplitter().GetPane(1, 0));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(pane->GetClientRect().Height(), 80);
    const QWidget* paneWidget = fw::QtWidget(*pane);
    const QWidget* notesWidget = fw::QtWidget(*notes);
    ASSERT_TRUE(paneWidget && notesWidget);
    EXPECT_EQ(paneWidget->height(), 80);
    EXPECT_LT(paneWidget->mapToGlobal(QPoint(0, 0)).y(),
              notesWidget->mapToGlobal(QPoint(0, 0)).y());
    // The note view titles its frame from the stage's note-mode titles, the first one last.
    const std::string firstTitle = doc->GetLessonState().stageDirectives.tracks[0].noteTitle;
    ASSERT_FALSE(firstTitle.empty());
    const std::string title = noteFrame->GetWindowText();
    EXPECT_EQ(title.rfind(" | " + firstTitle), title.size() - firstTitle.size() - 3) << title;

    // The toolbar shows the lesson's stage and tempo factor; the lamp the loopback devices open.
    EXPECT_EQ(Frame().StageShown(), 1);
    EXPECT_EQ(Frame().TempoFactorShown(), 100);
    EXPECT_EQ(Frame().MainToolBar()->m_tempoFactor->text().toStdString(), "100%");
    if (LoopbackMidi()) {
        EXPECT_EQ(Frame().GetMidiStatus(), 2);
        EXPECT_TRUE(m_hook->Messages().empty()) << m_hook->Messages().front().text;
    }
    ExpectLooksLikeReference(FrameShot("note-mode.png"), "note-mode-frame.png");
}

TEST_F(ProgramTest, ModesSwitchBetweenTwoFramesOfOneLesson) {
    SmallWindow();
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    fw::ChildFrame* noteFrame = Frame().MDIGetActive();

    Frame().SendCommand(ID_MODE_PHRASE);
    ASSERT_EQ(Frame().GetChildFrames().size(), 2u);
    fw::ChildFrame* phraseFrame = Frame().MDIGetActive();
    ASSERT_NE(dynamic_cast<CMavViewFrame*>(phraseFrame), nullptr);
    EXPECT_EQ(dynamic_cast<ZSplitFrame*>(phraseFrame), nullptr);
    EXPECT_TRUE(phraseFrame->IsWindowVisible());
    EXPECT_FALSE(noteFrame->IsWindowVisible());
    EXPECT_EQ(doc->GetLessonState().mode, GAMEMODE_PHRASE);
    EXPECT_NE(ViewOf<CPhraseVw>(doc), nullptr);
    // The frames keep the titles their views gave them.
    const std::string title = phraseFrame->GetWindowText();
    doc->SetTitle("Renamed");
    EXPECT_EQ(phraseFrame->GetWindowText(), title);
    ExpectLooksLikeReference(FrameShot("phrase-mode.png"), "phrase-mode-frame.png");

    Frame().SendCommand(ID_MODE_NOTE);
    EXPECT_EQ(Frame().MDIGetActive(), noteFrame);
    EXPECT_TRUE(noteFrame->IsWindowVisible());
    EXPECT_FALSE(phraseFrame->IsWindowVisible());
    EXPECT_EQ(doc->GetLessonState().mode, GAMEMODE_NOTE);

    Frame().SendCommand(ID_MODE_PHRASE);
    EXPECT_EQ(Frame().MDIGetActive(), phraseFrame);
    EXPECT_EQ(Frame().GetChildFrames().size(), 2u);

    const std::string section = doc->LessonSection();
    Exit();
    EXPECT_EQ(Profile(Settings(), section.c_str(), "LastMode"), "2");
}

TEST_F(ProgramTest, StageCommandsAndTheStageSpinStayWithinTheLesson) {
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    const int last = doc->GetLessonState().lastStage;
    ASSERT_GT(last, 1);
    for (int i = 0; i < last + 2; ++i)
        Frame().SendCommand(ID_GAME_NEXTSTAGE);
    EXPECT_EQ(doc->GetLessonState().stage, last);
    EXPECT_EQ(Frame().StageShown(), last);
    Frame().SendCommand(ID_GAME_PREVSTAGE);
    EXPECT_EQ(doc->GetLessonState().stage, last - 1);
    EXPECT_EQ(Frame().MainToolBar()->m_stage->text().toStdString(), std::to_string(last - 1));

    // The spin's arrow: the stage follows at once.
    fw::SpinButton* spin = Frame().StageSpin();
    ASSERT_NE(spin, nullptr);
    spin->SetPos(1);
    Frame().MainToolBar()->OnVScroll(fw::SB_THUMBPOSITION, 1, spin);
    EXPECT_EQ(doc->GetLessonState().stage, 1);
    EXPECT_EQ(Frame().MainToolBar()->m_stage->text().toStdString(), "1");

    // The end of a scroll neither moves the stage nor shows another one.
    spin->SetPos(2);
    Frame().MainToolBar()->OnVScroll(fw::SB_ENDSCROLL, 2, spin);
    EXPECT_EQ(doc->GetLessonState().stage, 1);
    EXPECT_EQ(Frame().MainToolBar()->m_stage->text().toStdString(), "1");

    // Start/Stop shows its running image and its resting one.
    Frame().SetStartStopImage(1);
    EXPECT_EQ(Frame().ButtonImage(ID_GAME_STARTSTOP), 20);
    Frame().SetStartStopImage(0);
    EXPECT_EQ(Frame().ButtonImage(ID_GAME_STARTSTOP), 11);

    // Without a lesson the commands are disabled and change nothing.
    Frame().SendCommand(ID_FILE_CLOSE);
    ProcessEvents();
    EXPECT_EQ(ActiveDoc(), nullptr);
    for (fw::UINT id : {ID_MODE_NOTE, ID_MODE_PHRASE, ID_OPTIONS_STAGESECTIONS, ID_PLAY_TARGET,
                        ID_PLAY_RESULTS}) {
        SCOPED_TRACE(id);
        fw::CmdUI ui(id);
        fw::UpdateCommandUI(Frame(), ui);
        EXPECT_FALSE(ui.IsEnabled());
    }
    Frame().SendCommand(ID_GAME_NEXTSTAGE);
    Frame().SendCommand(ID_MODE_PHRASE);
    EXPECT_TRUE(Frame().GetChildFrames().empty());
}

void RightClick(QWidget* widget, bool upperHalf) {
    const QPoint at(widget->width() / 2, upperHalf ? 1 : widget->height() - 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(ProgramTest, TempoFactorAndResolutionFromTheToolbarControls) {
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    fw::SpinButton* spin = Frame().TempoFactorSpin();
    ASSERT_NE(spin, nullptr);
    // The lesson is written at 76 beats a minute; the field shows the tempo to its tenth.
    QLabel* tempo = Frame().MainToolBar()->m_tempo;
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->text(), "76.0");
    for (auto [shown, text] : {std::pair{120.04f, "120.0"}, std::pair{75.96f, "76.0"},
                               std::pair{99999.9f, "99999.9"}, std::pair{123456.7f, "123457"}}) {
        Frame().ShowTempo(shown);
        EXPECT_EQ(tempo->text().toStdString(), text);
    }

    struct Case {
        int from;
        bool up;
        int expected;
    };
    for (const Case& c :
         {Case{395, true, 400}, Case{400, true, 400}, Case{15, false, 10}, Case{100, false, 90}}) {
        SCOPED_TRACE(c.from);
        doc->SetTempoFactor(c.from);
        RightClick(spin, c.up);
        EXPECT_EQ(SeqGetTempoFactor(), c.expected);
        EXPECT_EQ(Frame().TempoFactorShown(), c.expected);
        EXPECT_EQ(Frame().MainToolBar()->m_tempoFactor->text().toStdString(),
                  std::to_string(c.expected) + "%");
    }

    fw::FlatComboBox* list = Frame().ResolutionList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 4);
    list->setCurrentIndex(1);
    emit list->activated(1);
    EXPECT_EQ(doc->ResolutionIndex(), 1);
    EXPECT_EQ(Frame().ScoreResolutionShown(), 1);
}

TEST_F(ProgramTest, TheMessageWindowOpensAtItsPlaceAndRemembersAMove) {
    ASSERT_TRUE(Start());
    dMessage& message = m_app->MessageWindow();
    QRect shown;
    auto closeWith = [&](std::function<void(QWidget*)> act) {
        QTimer::singleShot(0, [&, act] {
            QWidget* window = message.Widget();
            ASSERT_NE(window, nullptr);
            shown = window->frameGeometry();
            if (const char* folder = std::getenv("MAVON_SHOT_DIR"))
                window->grab().save(
                    QString::fromStdString((fs::path(folder) / "message.png").string()));
            act(window);
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->text() == "OK")
                    button->click();
        });
    };

    closeWith([](QWidget*) {});
    m_app->ShowMessage("Well Done!  Try the following Passage:");
    EXPECT_EQ(shown, QRect(214, 193, 346, 102));
    EXPECT_FALSE(m_app->IsMessageWindowOpen());
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MessageWindowPos"), "<none>");

    closeWith([](QWidget* window) { window->move(300, 250); });
    m_app->ShowMessage("Shields depleted.  Try Again.");
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MessageWindowPos"), "300 250 646 352");
    closeWith([](QWidget*) {});
    m_app->ShowMessage("again");
    EXPECT_EQ(shown, QRect(300, 250, 346, 102));

    // Sized by the user: the OK button keeps to the right edge, centred, the text fills the
    // rest between the icon's room and the button's.
    QRect ok, text;
    QSize client;
    int second = 0;
    closeWith([&](QWidget* window) {
        second = message.DoModal(nullptr, {0, 0, 100, 100}); // while one runs: refused
        QApplication::processEvents(); // placed and activated first
        window->resize(500, 160);
        QApplication::processEvents();
        client = window->size();
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->text() == "OK")
                ok = button->geometry();
            else if (child->inherits("QTextEdit"))
                text = child->geometry();
        }
    });
    m_app->ShowMessage("sized");
    EXPECT_EQ(second, -1);
    ASSERT_EQ(client, QSize(500, 160));
    EXPECT_EQ(ok.right() + 1, 500 - 4);
    EXPECT_EQ(ok.top(), (160 - ok.height()) / 2);
    EXPECT_EQ(text, QRect(38, 0, 500 - 38 - 48, 160));

    // A place wholly or partly off the screen comes back onto it at its size (its OK button
    // within reach); an empty one gives the default.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* saved;
        QRect opens;
    } places[] = {
        {"5000 5000 5346 5102",
         QRect(screen.right() + 1 - 346, screen.bottom() + 1 - 102, 346, 102)},
        {"-345 200 1 302", QRect(screen.left(), 200, 346, 102)},
        {"", QRect(214, 193, 346, 102)},
        {"1 2", QRect(214, 193, 346, 102)},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.saved);
        platform::WritePrivateProfileString("WindowSettings", "MessageWindowPos", place.saved,
                                            Settings());
        closeWith([](QWidget*) {});
        m_app->ShowMessage("placed");
        EXPECT_EQ(shown, place.opens);
    }
}

TEST_F(ProgramTest, AKeyBindingClosesTheMessageThenRunsItsCommand) {
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    QTimer::singleShot(0, [&] {
        // Binding 4 is Phrase Mode; its message arrives while the message window runs.
        Frame().PostMessage(WM_MIDIKEYBINDING, 4, 0x7F3C90);
    });
    QTimer safetyNet; // ends the test's wait should the binding not close the window
    safetyNet.setSingleShot(true);
    QObject::connect(&safetyNet, &QTimer::timeout, [&] { m_app->CloseMessageWindow(); });
    safetyNet.start(5000);
    m_app->ShowMessage("Session Completed");
    EXPECT_FALSE(m_app->IsMessageWindowOpen());
    ProcessEvents();
    EXPECT_EQ(ActiveDoc()->GetLessonState().mode, GAMEMODE_PHRASE);

    // Bindings without a command do nothing.
    Frame().SendMessage(WM_MIDIKEYBINDING, 9, 0);
    ProcessEvents();
    EXPECT_EQ(Frame().GetChildFrames().size(), 2u);
}

TEST_F(ProgramTest, ClosingAFrameClosesItsOwnLessonWithBothFrames) {
    ASSERT_TRUE(Start());
    CMavDoc* first = ActiveDoc();
    ASSERT_NE(first, nullptr);
    Frame().SendCommand(ID_MODE_PHRASE);
    fw::ChildFrame* firstPhrase = Frame().MDIGetActive();
    // A second lesson opens beside the first (as a dropped file does) and becomes active.
    ASSERT_NE(m_app->OpenDocumentFile(Lesson("02 Beginner - Rests, 4_4 Time.mav")), nullptr);
    ProcessEvents();
    CMavDoc* second = ActiveDoc();
    ASSERT_NE(second, first);
    const std::string firstSection = first->LessonSection();

    firstPhrase->SendMessage(fw::WM_CLOSE);
    ProcessEvents();
    EXPECT_EQ(ActiveDoc(), second);
    ASSERT_EQ(Frame().GetChildFrames().size(), 1u);
    EXPECT_EQ(Profile(Settings(), firstSection.c_str(), "LastMode"), "2");
}

TEST_F(ProgramTest, OpenAndTheRecentFilesCloseTheActiveLessonFirst) {
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->OpenDocumentFile(Lesson("02 Beginner - Rests, 4_4 Time.mav")), nullptr);
    ProcessEvents();
    EXPECT_EQ(Frame().GetChildFrames().size(), 2u);
    ASSERT_EQ(m_app->RecentList()[1], Lesson(kDefaultLessonName));
    Frame().SendCommand(ID_FILE_MRU_FILE1 + 1);
    ProcessEvents();
    // Lesson 02 closed; lesson 01, open already, is shown again rather than opened twice.
    ASSERT_EQ(Frame().GetChildFrames().size(), 1u);
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson(kDefaultLessonName));

    // A recent entry whose file is gone: the active lesson closes, the entry leaves the list.
    // (Showing a lesson open already leaves the list's order as it was.)
    ASSERT_EQ(m_app->RecentList()[0], Lesson("02 Beginner - Rests, 4_4 Time.mav"));
    fs::remove(m_folder / "Lessons" / "02 Beginner - Rests, 4_4 Time.mav");
    Frame().SendCommand(ID_FILE_MRU_FILE1);
    ProcessEvents();
    EXPECT_EQ(m_app->RecentList().Size(), 1);
    EXPECT_TRUE(Frame().GetChildFrames().empty());
    // Ctrl+N never makes a lesson without a file.
    Frame().SendCommand(ID_FILE_NEW);
    ProcessEvents();
    EXPECT_TRUE(Frame().GetChildFrames().empty());
}

TEST_F(ProgramTest, TheWindowMenuListsTheShownLessonFramesAndSwitchesBetweenThem) {
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->OpenDocumentFile(Lesson("02 Beginner - Rests, 4_4 Time.mav")), nullptr);
    ProcessEvents();
    Frame().SendCommand(ID_MODE_PHRASE); // the lesson's note frame is hidden, not listed
    ProcessEvents();
    fw::MenuManager* menus = Frame().Menus();
    ASSERT_NE(menus, nullptr);
    auto windowMenu = [&]() -> QMenu* {
        for (QMenu* popup : menus->Popups())
            if (popup->title() == "&Window")
                return popup;
        return nullptr;
    };
    auto listed = [&] {
        QMenu* menu = windowMenu();
        menus->UpdateMenu(menu);
        std::vector<QAction*> entries;
        for (QAction* action : menu->actions())
            if (action->text().size() > 2 && action->text()[0] == '&' && action->text()[1].isDigit())
                entries.push_back(action);
        return entries;
    };
    ASSERT_NE(windowMenu(), nullptr);
    std::vector<QAction*> entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    const fw::ChildFrame* second = Frame().MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(entries[1]->text().toStdString(), "&2 " + second->GetWindowText());
    EXPECT_TRUE(entries[0]->text().startsWith("&1 "));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());

    entries[0]->trigger();
    ProcessEvents();
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson(kDefaultLessonName));
    entries = listed(); // opened again: the same two, the first checked now
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());

    Frame().SendCommand(ID_FILE_CLOSE);
    ProcessEvents();
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(ProgramTest, FileOpenThenCancelLeavesNoLessonOpen) {
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    Frame().SendCommand(ID_FILE_OPEN);
    ProcessEvents();
    EXPECT_EQ(ActiveDoc(), nullptr);
    EXPECT_TRUE(Frame().GetChildFrames().empty());
    EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));
}

TEST_F(ProgramTest, AMetronomePortBeyondTheOutputsIsMendedAndSaved) {
    if (!LoopbackMidi())
        GTEST_SKIP() << "needs the loopback devices";
    PutSettings("[Metronome]\nPort=9\n[MIDI]\nPortTarget=1\nPortResult=1\nPortThru=1\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->Metronome().Port, 1);
    EXPECT_EQ(Profile(Settings(), "Metronome", "Port"), "1");
}

TEST_F(ProgramTest, ExitWritesPlacementTimesFolderAndProgressInOrder) {
    ASSERT_TRUE(Start());
    const std::string section = ActiveDoc()->LessonSection();
    m_app->AddNoteModeTime(3723);
    Exit();
    const std::string ini = ReadFile(Settings());
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MainWindowState").substr(0, 3), "12 ");
    EXPECT_EQ(Profile(Settings(), "ActiveTime", "NoteModeActiveTotal"), "1 2 3");
    EXPECT_EQ(Profile(Settings(), "ActiveTime", "ActiveTotal"), "1 2 3");
    EXPECT_EQ(Profile(Settings(), "Lessons", "LessonsDir"),
              fs::weakly_canonical(m_folder / "Lessons").string());
    EXPECT_EQ(Profile(Settings(), "Recent File List", "File1"), Lesson(kDefaultLessonName));
    EXPECT_EQ(Profile(Settings(), section.c_str(), "LastMode"), "1");
    // The window's state is written before the lesson's own section.
    EXPECT_LT(ini.find("[WindowSettings]"), ini.find("[" + section + "]"));

    // The next start opens the lesson again, from the recent-file list.
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson(kDefaultLessonName));
    EXPECT_EQ(m_app->Times().NoteModeTotal, 3723);

    // A folder of any length is remembered whole.
    const fs::path deep = m_folder / std::string(90, 'a') / std::string(90, 'b');
    fs::create_directories(deep);
    ASSERT_GT(deep.string().size(), 180u);
    fw::SetCurrentFolder(deep.string());
    Exit();
    EXPECT_EQ(Profile(Settings(), "Lessons", "LessonsDir"), deep.string());
    ASSERT_TRUE(Start());
    EXPECT_EQ(fw::GetCurrentFolder(), deep.string());
}

TEST_F(ProgramTest, AFirstLessonThatCannotBeReadLeavesTheProgramOpenWithoutALesson) {
    fs::remove(m_folder / "Lessons" / kDefaultLessonName);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().GetChildFrames().empty());
    EXPECT_EQ(m_app->RecentList().Size(), 0);
    ASSERT_EQ(m_hook->Messages().size(), 1u);
    EXPECT_NE(m_hook->Messages().front().text.find("cannot be found"), std::string::npos);
    // The lesson commands are disabled and do nothing.
    Frame().SendCommand(ID_MODE_PHRASE);
    Frame().SendCommand(ID_GAME_NEXTSTAGE);
    Frame().SendCommand(ID_PLAY_TARGET);
    EXPECT_TRUE(Frame().GetChildFrames().empty());
}

TEST_F(ProgramTest, ALessonOnTheCommandLineWinsOverTheRecentFiles) {
    PutSettings("[Recent File List]\nFile1=" + Lesson(kDefaultLessonName) + "\n");
    // Given relative to the folder the program starts in.
    fs::current_path(m_folder);
    ASSERT_TRUE(Start({"Lessons/02 Beginner - Rests, 4_4 Time.mav"}));
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson("02 Beginner - Rests, 4_4 Time.mav"));
    EXPECT_EQ(Frame().GetChildFrames().size(), 1u);
}

TEST_F(ProgramTest, EveryWayOfClosingALessonStopsTheSequencerFirst) {
    if (!LoopbackMidi())
        GTEST_SKIP() << "needs the loopback MIDI backend";
    enum class Way { FileClose, CloseBox, RecentFile, MainWindow };
    for (Way way : {Way::FileClose, Way::CloseBox, Way::RecentFile, Way::MainWindow}) {
        SCOPED_TRACE(static_cast<int>(way));
        ASSERT_TRUE(Start());
        CMavDoc* doc = ActiveDoc();
        ASSERT_NE(doc, nullptr);
        doc->StartStopPlayback();
        ASSERT_TRUE(SeqGetState() & SEQ_PLAYING);
        switch (way) {
        case Way::FileClose:
            Frame().SendCommand(ID_FILE_CLOSE);
            break;
        case Way::CloseBox:
            Frame().MDIGetActive()->SendMessage(fw::WM_CLOSE);
            break;
        case Way::RecentFile:
            Frame().SendCommand(ID_FILE_MRU_FILE1);
            break;
        case Way::MainWindow:
            Frame().SendMessage(fw::WM_CLOSE);
            break;
        }
        ProcessEvents();
        EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
        Exit();
        fs::remove_all(m_folder / "User");
    }
}

TEST_F(ProgramTest, TheMainWindowReopensWhereItWasOrAtTheDefaultPlace) {
    // Saved on a screen that is gone: it opens on the screen there is, at its saved size.
    PutSettings("[WindowSettings]\nMainWindowState=12 0 1 -1 -1 -4 -4 5000 5000 5600 5400\n");
    ASSERT_TRUE(Start());
    const QMainWindow* window = fw::QtFrameWindow(Frame());
    ASSERT_NE(window, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The saved rectangle is the outer one, the window manager's frame included.
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->frameGeometry().x();
    EXPECT_EQ(window->frameGeometry().size(), QSize(600, 400));
    Exit();

    // Nothing saved, or a value in another format: the window nearly fills the screen.
    for (const char* saved : {"", "11 0 1 -1 -1 -4 -4 40 30 640 430", "12 0 1"}) {
        SCOPED_TRACE(saved);
        PutSettings(std::string("[WindowSettings]\nMainWindowState=") + saved + "\n");
        ASSERT_TRUE(Start());
        EXPECT_FALSE(Frame().IsZoomed());
        const QRect outer = fw::QtFrameWindow(Frame())->frameGeometry();
        EXPECT_GT(outer.width(), screen.width() * 9 / 10);
        EXPECT_TRUE(screen.contains(outer)) << outer.top(); // the title bar on the screen
        Exit();
    }

    // Where it was left, and the toolbars as they were left.
    PutSettings("[WindowSettings]\nMainWindowState=12 0 1 -1 -1 -4 -4 40 30 640 430\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(fw::QtFrameWindow(Frame())->frameGeometry(), QRect(40, 30, 600, 400));
    EXPECT_EQ(Frame().RestoreWindowState(fw::SW_SHOWMINIMIZED), fw::SW_SHOWMINIMIZED);
    Frame().ShowWindow(fw::SW_SHOWNORMAL);
    Frame().TupletToolBar()->ShowBar(false);
    Frame().MainToolBar()->DockAt(fw::ControlBar::Dock::Left);
    ProcessEvents();
    Exit();
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MainWindowState"),
              "12 0 1 -1 -1 -4 -4 40 30 640 430");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().TupletToolBar()->IsBarShown());
    EXPECT_EQ(Frame().MainToolBar()->GetDock(), fw::ControlBar::Dock::Left);
    Frame().TupletToolBar()->ShowBar(true);
    Frame().MainToolBar()->DockAt(fw::ControlBar::Dock::Top);
    ProcessEvents();
    Exit();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().TupletToolBar()->IsBarShown());
    EXPECT_EQ(Frame().MainToolBar()->GetDock(), fw::ControlBar::Dock::Top);
    Exit();

    // Closed maximised: it opens maximised again, and restoring gives the saved normal place.
    PutSettings("[WindowSettings]\nMainWindowState=12 2 3 -1 -1 -4 -4 40 30 640 430\n");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().IsZoomed());
    Exit();
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MainWindowState").substr(0, 6), "12 2 3");
    EXPECT_NE(Profile(Settings(), "WindowSettings", "MainWindowState").find(" 40 30 640 430"),
              std::string::npos);

    // Restoring the maximised window gives the saved normal place; closed minimised after being
    // maximised, it is written normal and opens normal.
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().IsZoomed());
    Frame().ShowWindow(fw::SW_RESTORE);
    ProcessEvents();
    EXPECT_EQ(fw::QtFrameWindow(Frame())->frameGeometry(), QRect(40, 30, 600, 400));
    Frame().ShowWindow(fw::SW_SHOWMAXIMIZED);
    Frame().ShowWindow(fw::SW_MINIMIZE);
    ProcessEvents();
    Exit();
    EXPECT_EQ(Profile(Settings(), "WindowSettings", "MainWindowState").substr(0, 6), "12 0 1");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().IsZoomed());
    EXPECT_FALSE(Frame().IsIconic());
}

// The main toolbar holds the stage, resolution and tempo controls, which have no menu: floating
// where a screen was, it comes back onto the screen there is.
TEST_F(ProgramTest, AFloatingToolbarLeftOnAScreenThatIsGoneComesBackOnScreen) {
    ASSERT_TRUE(Start());
    QToolBar* bar = Frame().MainToolBar()->Widget();
    ASSERT_NE(bar, nullptr);
    // Floating, as dragging it off the window leaves it.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->move(5000, 4000);
    bar->show();
    ProcessEvents();
    ASSERT_TRUE(bar->isFloating());
    Exit();
    ASSERT_TRUE(Start());
    bar = Frame().MainToolBar()->Widget();
    ASSERT_TRUE(bar->isFloating()) << "the saved state floats it again";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(bar->frameGeometry())) << bar->frameGeometry().x() << ","
                                                       << bar->frameGeometry().y();
}

TEST_F(ProgramTest, StatusPanesToolTipsAndPlaybackChoices) {
    ASSERT_TRUE(Start());
    MavStatusBar* bar = Frame().StatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetCount(), 6);
    EXPECT_EQ(bar->GetPaneText(0), "For Help, press F1"); // the message pane at rest
    if (LoopbackMidi()) {
        EXPECT_EQ(bar->GetPaneOwnerDraw(2), std::optional<std::uint32_t>(2)); // every device open
    }
    Frame().ShowNoteModeHint(1);
    EXPECT_EQ(bar->GetPaneOwnerDraw(1), std::optional<std::uint32_t>(1));
    Frame().ShowNoteModeHint(0);
    EXPECT_FALSE(bar->GetPaneOwnerDraw(1));
    EXPECT_EQ(bar->GetPaneText(1), "");

    // Tooltips off on both toolbars, and the menu item without its check mark.
    Frame().SendCommand(ID_HELP_SHOWTOOLTIPS);
    EXPECT_FALSE(Frame().MainToolBar()->GetToolTips());
    EXPECT_FALSE(Frame().TupletToolBar()->GetToolTips());
    fw::CmdUI ui(ID_HELP_SHOWTOOLTIPS);
    fw::UpdateCommandUI(Frame(), ui);
    EXPECT_EQ(ui.GetCheck(), 0);

    // Play Target off lasts until the program starts again.
    MidiSettings* midi = m_app->GetMidiDevices();
    ASSERT_NE(midi, nullptr);
    Frame().SendCommand(ID_PLAY_TARGET);
    EXPECT_EQ(m_app->GetMidiDevices()->playTarget, 0);
    Exit();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetMidiDevices()->playTarget, 1);
}

// Runs every dialog of the program through `script` instead of on the screen.
class ScriptedDialogs : public fw::DialogRunner {
public:
    explicit ScriptedDialogs(std::function<void(fw::DialogTestRunner&)> script)
        : m_script(std::move(script)), m_previous(fw::SetDialogRunner(this)) {}
    ~ScriptedDialogs() override { fw::SetDialogRunner(m_previous); }
    int RunModal(fw::Dialog& dialog) override {
        fw::DialogTestRunner run(dialog);
        run.Open();
        m_script(run);
        ++m_runs;
        return run.Result().value_or(-1);
    }
    int Runs() const { return m_runs; }

private:
    std::function<void(fw::DialogTestRunner&)> m_script;
    fw::DialogRunner* m_previous;
    int m_runs = 0;
};

TEST_F(ProgramTest, StageAndSectionsAndFileInfoWorkOnTheActiveLesson) {
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    const int stages = doc->CountStages(0);
    ASSERT_EQ(stages, 3);
    {
        ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
            EXPECT_EQ(run.Controls().GetText(1014), "There are 3 Stages");
            EXPECT_EQ(run.Controls().GetText(1010), "1");
            // Out of range: the framework's message, and the dialog stays open.
            for (const char* stage : {"4", "0"}) {
                run.Type(1010, stage);
                run.Click(fw::IDOK);
                EXPECT_TRUE(run.IsOpen()) << stage;
            }
            run.Type(1010, "2");
            run.Click(1036);
            for (const char* length : {"0", "32001"}) {
                run.Type(1037, length);
                run.Click(fw::IDOK);
                EXPECT_TRUE(run.IsOpen()) << length;
            }
            run.Type(1037, "32000");
            run.Click(fw::IDOK);
            EXPECT_FALSE(run.IsOpen());
        });
        Frame().SendCommand(ID_OPTIONS_STAGESECTIONS);
        EXPECT_EQ(dialogs.Runs(), 1);
    }
    EXPECT_EQ(doc->GetLessonState().stage, 2);
    EXPECT_EQ(Frame().StageShown(), 2);
    EXPECT_EQ(doc->GetLessonState().sectionMode, 2);
    EXPECT_EQ(doc->GetLessonState().sectionLength, 32000);
    int rangeMessages = 0;
    for (const auto& message : m_hook->Messages())
        rangeMessages += message.text == "Please enter an integer between 1 and 3." ? 1 : 0;
    EXPECT_EQ(rangeMessages, 2);

    // Only the length changed (same mode, same stage): the new length still takes.
    {
        ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
            run.Type(1037, "4");
            run.Click(fw::IDOK);
        });
        Frame().SendCommand(ID_OPTIONS_STAGESECTIONS);
        EXPECT_EQ(dialogs.Runs(), 1);
    }
    EXPECT_EQ(doc->GetLessonState().sectionLength, 4);
    EXPECT_EQ(doc->GetLessonState().sectionMode, 2);
    EXPECT_EQ(doc->GetLessonState().stage, 2);

    ScriptedDialogs info([&](fw::DialogTestRunner& run) {
        EXPECT_EQ(run.Controls().GetText(1069), doc->GetPathName());
        EXPECT_EQ(run.Controls().GetText(1074), "3 Stages");
        run.Click(fw::IDOK);
        EXPECT_FALSE(run.IsOpen());
    });
    Frame().SendCommand(ID_FILE_INFO);
    EXPECT_EQ(info.Runs(), 1);
}

// Each option command reaches its dialog from the main window, in the note mode the lesson opens
// in (where the note view takes the two mode options first) and without a lesson, where the
// commands on a lesson do nothing.
TEST_F(ProgramTest, TheOptionCommandsRunTheirDialogs) {
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    struct Case {
        std::uint32_t command;
        int control; // a control only that dialog has
        bool needsLesson;
    };
    const Case cases[] = {
        {ID_OPTIONS_NOTEMODE, 1123, false},     {ID_OPTIONS_PHRASEMODE, 1064, false},
        {ID_GAME_STATISTICS, 1057, false},      {ID_APP_ABOUT, 1107, false},
        {ID_OPTIONS_STAGESECTIONS, 1014, true}, {ID_FILE_INFO, 1069, true},
    };
    for (const bool withLesson : {true, false}) {
        if (!withLesson) {
            Frame().SendCommand(ID_FILE_CLOSE);
            ProcessEvents();
            ASSERT_EQ(ActiveDoc(), nullptr);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.command) + (withLesson ? " with a lesson" : ""));
            bool right = false;
            ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
                right = run.Controls().Find(c.control) != nullptr;
                run.Close();
            });
            Frame().SendCommand(c.command);
            const int expected = withLesson || !c.needsLesson ? 1 : 0;
            EXPECT_EQ(dialogs.Runs(), expected);
            EXPECT_EQ(right, expected == 1);
        }
    }
}

TEST_F(ProgramTest, TheEmbeddingFlagsEndTheProgramWithoutTouchingTheSettings) {
    for (const char* flag : {"-Embedding", "/Automation", "--embedding"}) {
        SCOPED_TRACE(flag);
        EXPECT_FALSE(Start({flag}));
        EXPECT_EQ(m_app->MainFrame(), nullptr);
        m_app->ExitInstance();
        m_app.reset();
        EXPECT_FALSE(fs::exists(Settings()));
    }
}

// Run by its own ctest entry with MAVON_MIDI_BACKEND=none: no MIDI system at all.
TEST_F(ProgramTest, WithoutAnyMidiDeviceTheWindowOpensAndSaysSo) {
    if (LoopbackMidi())
        GTEST_SKIP() << "needs MAVON_MIDI_BACKEND=none";
    m_hook->SetResult(platform::IDOK);
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->MainFrame(), nullptr);
    ASSERT_NE(ActiveDoc(), nullptr);
    bool told = false;
    for (const auto& message : m_hook->Messages())
        told = told || message.text.find("No MIDI device is available") == 0;
    EXPECT_TRUE(told);
    EXPECT_EQ(Frame().GetMidiStatus(), 0);
    // Nothing that needs a device starts.
    Frame().SendCommand(ID_GAME_STARTSTOP);
    Frame().SendCommand(ID_PLAY_TARGET);
    ProcessEvents();
    EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
}

} // namespace
