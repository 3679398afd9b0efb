// One program per settings file: a later start hands its lesson to the running program.

#include "ProgramRun.h"

#include "shell/SingleInstance.h"
#include "training/CommandIds.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

class InstanceSocket : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mavon-instance-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_socket = (m_folder / "instance.socket").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Sends raw bytes as a client would, from a process of the user `uid` (-1: this one's).
    void SendRaw(const std::string& bytes, int uid = -1) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socket.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(3);
            ::_exit(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                        ? 0
                        : 4);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    static std::string Message(const std::string& path) {
        const auto n = static_cast<std::uint32_t>(path.size());
        std::string message = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 8), static_cast<char>(n)};
        return message + path;
    }

    fs::path m_folder;
    std::string m_socket;
    std::vector<std::string> m_received;
    InstanceServer m_server{[this](const std::string& lesson) { m_received.push_back(lesson); }};
};

TEST_F(InstanceSocket, AHandedOverPathArrivesAsItsBytesAndIsNeverMoreThanAPath) {
    ASSERT_TRUE(m_server.Listen(m_socket));
    const std::vector<std::string> paths = {"/l/a lesson.mav", "/l/-Embedding.mav",
                                            "/l/\xdc" "bung \xff.mav", ""};
    for (const std::string& path : paths)
        ASSERT_TRUE(HandOverLesson(m_socket, path));
    // Not lessons: a relative path (an option to a program), a NUL inside, a length too large.
    SendRaw(Message("--help"));
    SendRaw(Message(std::string("/l/a\0b.mav", 10)));
    SendRaw(std::string("\x7f\xff\xff\xff") + "/l/x.mav");
    ASSERT_TRUE(RunUntil([&] { return m_received.size() >= paths.size(); }, 3000));
    RunFor(100);
    EXPECT_EQ(m_received, paths);
}

TEST_F(InstanceSocket, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    ASSERT_TRUE(m_server.Listen(m_socket));
    // The folder of the socket lets anyone in, so only the server's own check stands in the way.
    fs::permissions(m_folder, fs::perms::all);
    fs::permissions(m_socket, fs::perms::all);
    SendRaw(Message("/l/theirs.mav"), 65534);
    ASSERT_TRUE(HandOverLesson(m_socket, "/l/mine.mav"));
    ASSERT_TRUE(RunUntil([&] { return !m_received.empty(); }, 3000));
    RunFor(100);
    EXPECT_EQ(m_received, std::vector<std::string>{"/l/mine.mav"});
}

TEST_F(InstanceSocket, ASocketLeftByAProgramThatDiedIsNoProgramAndIsTakenOver) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(m_socket));
    EXPECT_FALSE(HandOverLesson(m_socket, "/l/a.mav"));
    ASSERT_TRUE(m_server.Listen(m_socket));
    EXPECT_TRUE(HandOverLesson(m_socket, "/l/a.mav"));
    ASSERT_TRUE(RunUntil([&] { return !m_received.empty(); }, 3000));
}

TEST_F(InstanceSocket, TheFirstClaimListensAndTheNextOnTheSameSettingsHandsOver) {
    const std::string settings = (m_folder / "User" / "user.ini").string();
    EXPECT_EQ(ClaimInstance(settings, "/l/first.mav", m_server), InstanceClaim::First);
    std::vector<std::string> other;
    InstanceServer second([&](const std::string& lesson) { other.push_back(lesson); });
    EXPECT_EQ(ClaimInstance(settings, "/l/second.mav", second), InstanceClaim::HandedOver);
    // Another settings file is another program: tests in other folders never meet.
    InstanceServer third([&](const std::string& lesson) { other.push_back(lesson); });
    EXPECT_EQ(ClaimInstance((m_folder / "other.ini").string(), "", third), InstanceClaim::First);
    EXPECT_NE(third.SocketPath(), m_server.SocketPath());
    ASSERT_TRUE(RunUntil([&] { return !m_received.empty(); }, 3000));
    EXPECT_EQ(m_received, std::vector<std::string>{"/l/second.mav"});
    EXPECT_TRUE(other.empty());
}

// The running program: a lesson handed over opens beside the one open, also when a dialog was
// open at the time (it waits for the dialog).
TEST_F(ProgramRun, ALessonHandedOverOpensBesideTheOpenOneAfterAnyDialog) {
    ChooseLoopbackDevices();
    ASSERT_TRUE(Start());
    ASSERT_EQ(Frame().GetChildFrames().size(), 1u);
    const std::string socket = m_app->InstanceSocket();
    ASSERT_FALSE(socket.empty());
    const std::string second = Lesson("02 Beginner - Rests, 4_4 Time.mav");
    std::size_t framesUnderDialog = 0;
    QTimer::singleShot(50, [&] { ASSERT_TRUE(HandOverLesson(socket, second)); });
    QTimer::singleShot(400, [&] {
        framesUnderDialog = Frame().GetChildFrames().size();
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    Frame().SendCommand(ID_OPTIONS_NOTEMODE);
    EXPECT_EQ(framesUnderDialog, 1u);
    ASSERT_TRUE(RunUntil([&] { return Frame().GetChildFrames().size() == 2; }, 3000));
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), second);
    EXPECT_EQ(Exit(), 0);
    // Once ended, it takes no more lessons: the next start is a program of its own.
    EXPECT_FALSE(HandOverLesson(socket, second));
}

// The real program started a second time, as the desktop does for a lesson opened in the file
// manager: it hands the lesson over, ends with 0 and leaves the settings file alone.
TEST_F(ProgramRun, ASecondStartHandsItsLessonOverAndEndsWithoutTouchingTheSettings) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends a child forked from this many-threaded process (QProcess) before
    // it can start the program.
    GTEST_SKIP() << "no second process under the thread sanitizer";
#endif
    ChooseLoopbackDevices();
    // A copy of the program beside this run's folders, so both programs use the same user.ini.
    const fs::path program = m_folder / "MavonCT";
    fs::copy_file(MAVON_TEST_PROGRAM, program);
    ASSERT_TRUE(Start());
    const std::string before = ReadFile(Settings());
    const std::string second = Lesson("02 Beginner - Rests, 4_4 Time.mav");
    QProcess start;
    start.setProgram(QString::fromStdString(program.string()));
    start.setArguments({QString::fromStdString(second)});
    start.start();
    ASSERT_TRUE(RunUntil([&] { return start.state() == QProcess::NotRunning; }, 30000))
        << "the second start did not end";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    ASSERT_TRUE(RunUntil([&] { return Frame().GetChildFrames().size() == 2; }, 3000));
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), second);
    EXPECT_EQ(ReadFile(Settings()), before);
    EXPECT_EQ(Exit(), 0);
}

} // namespace
} // namespace e2e
