// Sessions that end without the user closing the main window (logout, shutdown, the session
// manager, a lost display), and settings that cannot be written.

#include "ProgramRun.h"

#include "framework/EndSession.h"
#include "training/CommandIds.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

namespace e2e {
namespace {

class SessionEnd : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ChooseLoopbackDevices();
    }
    // What a normal exit keeps of the session started by Start(): the placement, the practice
    // time added, the lessons folder, the recent file and the lesson's mode.
    void ExpectSessionKept(const std::string& section, const char* lastMode) {
        EXPECT_EQ(Profile(Settings(), "WindowSettings", "MainWindowState").substr(0, 3), "12 ");
        EXPECT_EQ(Profile(Settings(), "ActiveTime", "NoteModeActiveTotal"), "1 2 3");
        EXPECT_EQ(Profile(Settings(), "Lessons", "LessonsDir"),
                  fs::weakly_canonical(m_folder / "Lessons").string());
        EXPECT_EQ(Profile(Settings(), "Recent File List", "File1"), Lesson(kDefaultLessonName));
        if (lastMode) {
            EXPECT_EQ(Profile(Settings(), section.c_str(), "LastMode"), lastMode);
        }
    }
};

TEST_F(SessionEnd, ATerminationSignalClosesTheProgramAsTheUserDoes) {
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    const std::string section = ActiveDoc()->LessonSection();
    Frame().SendCommand(ID_MODE_PHRASE);
    m_app->AddNoteModeTime(3723);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(RunUntil([&] { return m_app->MainFrame() == nullptr; }, 5000));
    EXPECT_EQ(Exit(), 0);
    ExpectSessionKept(section, "2");
}

TEST_F(SessionEnd, ATerminationSignalDuringADialogEndsTheDialogFirst) {
    ASSERT_TRUE(Start());
    const std::string section = ActiveDoc()->LessonSection();
    m_app->AddNoteModeTime(3723);
    bool dialogShown = false;
    QTimer::singleShot(100, [&] {
        dialogShown = QApplication::activeModalWidget() != nullptr;
        ::raise(SIGTERM);
    });
    // Returns once the signal has ended the dialog; the main window outlives its loop.
    Frame().SendCommand(ID_OPTIONS_NOTEMODE);
    EXPECT_TRUE(dialogShown);
    ASSERT_TRUE(RunUntil([&] { return m_app->MainFrame() == nullptr; }, 5000));
    EXPECT_EQ(Exit(), 0);
    ExpectSessionKept(section, "1");
}

// The session manager's save request and an exit() while the program runs (Qt's answer to a lost
// display) both come here; the program goes on afterwards.
TEST_F(SessionEnd, SavingTheSessionKeepsWhatAnExitKeepsAndChangesNothingElse) {
    ASSERT_TRUE(Start());
    m_app->AddNoteModeTime(3723);
    fw::SaveSessionAtExit();
    ExpectSessionKept({}, nullptr);
    EXPECT_NE(ActiveDoc(), nullptr);
    EXPECT_TRUE(fw::QtFrameWindow(Frame())->isVisible());
    EXPECT_EQ(Exit(), 0);
}

TEST_F(SessionEnd, SettingsThatCannotBeWrittenAreSaidOnceAndStayAsTheyWere) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Exit(), 0);
    ASSERT_EQ(::chmod(Settings().c_str(), 0444), 0);
    const std::string before = ReadFile(Settings());
    m_hook->Clear();
    ASSERT_TRUE(Start());
    m_app->AddNoteModeTime(60);
    Frame().SendCommand(ID_MODE_PHRASE);
    ProcessEvents();
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(ReadFile(Settings()), before);
    std::vector<std::string> told;
    for (const auto& message : m_hook->Messages())
        if (message.text.find("could not be saved") != std::string::npos)
            told.push_back(message.text);
    ASSERT_EQ(told.size(), 1u) << AllMessages();
    EXPECT_NE(told.front().find(Settings()), std::string::npos);
    EXPECT_NE(told.front().find("read-only"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(Settings().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

} // namespace
} // namespace e2e
