// Starting the program as a new user does: without any MIDI system, and with lessons that cannot
// be read, given on the command line, chosen in the open dialog or handed over by the desktop.

#include "ProgramRun.h"

#include "framework/QtBackend.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/PhraseVw.h"

#include "support/SmfBuilder.h"

#include <QFileDialog>
#include <QMainWindow>

#include <random>

#include <sys/stat.h>

namespace e2e {
namespace {

using testing_support::Bytes;
using testing_support::SmfBuilder;
using testing_support::SmfTrack;

// Run by its own ctest entry: no backend forced, no ALSA sequencer and a JACK server name that
// no server has, so the program meets a machine without any MIDI system.
TEST_F(ProgramRun, WithoutAnyMidiSystemTheProgramSaysSoAndStaysUsable) {
    const char* forced = std::getenv("MAVON_MIDI_BACKEND");
    if ((forced && *forced) || fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "needs a machine without a MIDI system (run by its own ctest entry)";
    fs::remove(SeqIniPath());
    // The user goes on without devices when asked.
    m_hook->SetResult(platform::IDYES);
    DeviceDialogUser user({}, {});
    ASSERT_TRUE(Start());
    EXPECT_TRUE(fw::QtFrameWindow(Frame())->isVisible());
    // MavonSeq names what is missing and what to do, once, with no empty device dialog and
    // nothing meant for another system.
    EXPECT_TRUE(Told("No MIDI device can be used: neither the ALSA sequencer nor a JACK server is "
                     "running."))
        << AllMessages();
    EXPECT_EQ(AllMessages().find("Windows"), std::string::npos) << AllMessages();
    EXPECT_FALSE(Told("Please select MIDI devices")) << AllMessages();
    EXPECT_EQ(Frame().GetMidiStatus(), 0);
    EXPECT_EQ(user.Runs(), 0);

    // What needs no device works: the default lesson, its stages and both modes.
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fs::path(doc->GetPathName()), Lesson(kDefaultLessonName));
    Frame().SendCommand(ID_GAME_NEXTSTAGE);
    EXPECT_EQ(doc->GetLessonState().stage, 2);
    Frame().SendCommand(ID_MODE_PHRASE);
    EXPECT_EQ(doc->GetLessonState().mode, GAMEMODE_PHRASE);
    EXPECT_NE(ViewOf<CPhraseVw>(doc), nullptr);
    Shot("no-midi-phrase.png");
    // Stopped during the count-in, before the passage began, it ends without a verdict.
    m_hook->Clear();
    const unsigned start = SeqGetTime();
    Frame().SendCommand(ID_GAME_STARTSTOP);
    RunFor(300);
    Frame().SendCommand(ID_GAME_STARTSTOP);
    RunFor(200);
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
    // Stopped once the song has moved on, the passage records nothing and the verdict says so.
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([&] { return SeqGetTime() > start; }));
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([&] { return !m_messages.Texts().empty(); }));
    EXPECT_NE(m_messages.Texts().back().find("Try Again"), std::string::npos);
    EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
    EXPECT_TRUE(m_hook->Messages().empty()) << AllMessages();
    Frame().SendCommand(ID_MODE_NOTE);
    EXPECT_EQ(doc->GetLessonState().mode, GAMEMODE_NOTE);
    RunFor(200);

    const std::string section = doc->LessonSection();
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Profile(Settings(), section.c_str(), "LastMode"), "1");
}

struct BrokenLesson {
    const char* name;
    std::function<Bytes(const Bytes& lesson)> make;
    std::vector<std::string> messages;
};

std::vector<BrokenLesson> BrokenLessons() {
    return {
        {"truncated.mav", [](const Bytes& lesson) { return Bytes(lesson.begin(), lesson.begin() + lesson.size() / 2); },
         {"Error reading file"}},
        {"wrong header.mav",
         [](Bytes lesson) {
             std::copy_n("RIFF", 4, lesson.begin());
             return lesson;
         },
         {"Error reading file"}},
        {"chunk too big.mav",
         [](const Bytes&) {
             SmfTrack notes;
             for (int i = 0; i < 9000; ++i)
                 notes.NoteOn(0, 0, 60, 64).NoteOff(120, 0, 60);
             return SmfBuilder().Track(SmfTrack().TrackName(0, "Title").EndOfTrack()).Track(notes).Build();
         },
         {"File Chunk Data too big", "Error reading file"}},
        {"random.mav",
         [](const Bytes&) {
             std::mt19937 random(28);
             Bytes bytes(4096);
             for (auto& byte : bytes)
                 byte = static_cast<std::uint8_t>(random());
             return bytes;
         },
         {"Error reading file"}},
        {"empty.mav", [](const Bytes&) { return Bytes{}; }, {"Error reading file"}},
    };
}

class BrokenLessonRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ChooseLoopbackDevices();
        const std::string good = ReadFile(Lesson(kDefaultLessonName));
        const Bytes lesson(good.begin(), good.end());
        for (const BrokenLesson& broken : BrokenLessons())
            ASSERT_TRUE(SmfBuilder::Write(Lesson(broken.name), broken.make(lesson)));
        // The settings as a first run of the program leaves them.
        ASSERT_TRUE(Start());
        Exit();
        m_settings = ReadSettings(Settings());
        ASSERT_FALSE(m_settings.empty());
        m_hook->Clear();
    }

    // What the reader said about the file, the device messages left out.
    std::vector<std::string> FileMessages() const {
        std::vector<std::string> texts;
        for (const auto& message : m_hook->Messages())
            if (message.caption.rfind("File", 0) == 0)
                texts.push_back(message.text);
        return texts;
    }

    SettingsContent m_settings;
};

TEST_F(BrokenLessonRun, OnTheCommandLineEachIsNamedAndTheSettingsStayAsTheyWere) {
    for (const BrokenLesson& broken : BrokenLessons()) {
        SCOPED_TRACE(broken.name);
        ASSERT_TRUE(Start({Lesson(broken.name)}));
        EXPECT_EQ(FileMessages(), broken.messages) << AllMessages();
        EXPECT_TRUE(Frame().GetChildFrames().empty());
        EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));
        // The program goes on: the lesson it knows opens from the recent files.
        Frame().SendCommand(ID_FILE_MRU_FILE1);
        ProcessEvents();
        ASSERT_NE(ActiveDoc(), nullptr);
        EXPECT_EQ(Exit(), 0);
        EXPECT_EQ(ReadSettings(Settings()), m_settings);
        m_hook->Clear();
    }
}

// A pipe, a folder or a device given as a lesson: named once with what it is, never waited for,
// and gone from the recent files, so the next start is not stuck on it either.
TEST_F(BrokenLessonRun, WhatIsNoLessonFileIsNamedOnceByEveryRouteAndNeverWaitedFor) {
    const std::string fifo = Lesson("pipe.mav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Lesson("folder.mav");
    fs::create_directories(folder);
    const std::string device = (m_folder / "Lessons" / "zero.mav").string();
    fs::create_symlink("/dev/zero", device);
    struct Case {
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {{fifo, "is not a file that can be opened"},
                                     {folder, "is a folder"},
                                     {device, "is not a file that can be opened"}};
    auto toldOnce = [&](const Case& c) {
        const auto messages = m_hook->Messages();
        ASSERT_EQ(messages.size(), 1u) << AllMessages();
        EXPECT_NE(messages.front().text.find(c.path), std::string::npos) << AllMessages();
        EXPECT_NE(messages.front().text.find(c.reason), std::string::npos) << AllMessages();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_hook->Clear();
        ASSERT_TRUE(Start({c.path}));
        toldOnce(c);
        EXPECT_TRUE(Frame().GetChildFrames().empty());
        // Handed over by the desktop or dropped.
        m_hook->Clear();
        EXPECT_EQ(m_app->OpenDocumentFile(c.path), nullptr);
        toldOnce(c);
        EXPECT_EQ(Exit(), 0);

        // The first of the recent files.
        PutSettings("[Recent File List]\nFile1=" + c.path + "\nFile2=" +
                    Lesson(kDefaultLessonName) + "\n");
        m_hook->Clear();
        ASSERT_TRUE(Start());
        toldOnce(c);
        EXPECT_EQ(m_app->RecentList().Size(), 1);
        EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));
        EXPECT_EQ(Exit(), 0);
        m_hook->Clear();
        ASSERT_TRUE(Start());
        EXPECT_NE(ActiveDoc(), nullptr) << AllMessages();
        EXPECT_EQ(Exit(), 0);
    }
}

// Chooses `path` in the open dialog the File Open command shows.
void ChooseInOpenDialog(const std::string& path, bool& shown) {
    QTimer::singleShot(0, [path, &shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST_F(BrokenLessonRun, FromTheDesktopEachIsNamedAndTheLessonOpenStays) {
    ASSERT_TRUE(Start());
    CMavDoc* before = ActiveDoc();
    ASSERT_NE(before, nullptr);
    for (const BrokenLesson& broken : BrokenLessons()) {
        SCOPED_TRACE(broken.name);
        // Handed over by the desktop (or dropped): it would open beside the lesson, which stays.
        m_hook->Clear();
        EXPECT_EQ(m_app->OpenDocumentFile(Lesson(broken.name)), nullptr);
        ProcessEvents();
        EXPECT_EQ(FileMessages(), broken.messages) << AllMessages();
        EXPECT_EQ(ActiveDoc(), before);
        EXPECT_EQ(Frame().GetChildFrames().size(), 1u);
        EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));
        EXPECT_EQ(ReadSettings(Settings()), m_settings);
    }
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(ReadSettings(Settings()), m_settings);
}

TEST_F(BrokenLessonRun, FromTheOpenDialogEachIsNamedAndNothingIsWritten) {
#if defined(__SANITIZE_THREAD__)
    // It passes there, but in over two minutes (two seconds under the address sanitizer): each
    // of its sixteen open dialogs takes seconds over the lessons folder in Qt's uninstrumented
    // file dialog. The default and address-sanitizer runs check the same.
    GTEST_SKIP() << "the open dialog's folder listing is too slow under the thread sanitizer";
#endif
    ASSERT_TRUE(Start());
    ASSERT_NE(ActiveDoc(), nullptr);
    for (const BrokenLesson& broken : BrokenLessons()) {
        SCOPED_TRACE(broken.name);
        // File Open closes the active lesson first, then names the file it cannot read.
        m_hook->Clear();
        bool shown = false;
        ChooseInOpenDialog(Lesson(broken.name), shown);
        Frame().SendCommand(ID_FILE_OPEN);
        ProcessEvents();
        EXPECT_TRUE(shown);
        EXPECT_EQ(FileMessages(), broken.messages) << AllMessages();
        EXPECT_TRUE(Frame().GetChildFrames().empty());
        EXPECT_EQ(m_app->RecentList()[0], Lesson(kDefaultLessonName));
        EXPECT_EQ(ReadSettings(Settings()), m_settings);

        // A good lesson still opens through the dialog.
        ChooseInOpenDialog(Lesson(kDefaultLessonName), shown);
        Frame().SendCommand(ID_FILE_OPEN);
        ProcessEvents();
        ASSERT_NE(ActiveDoc(), nullptr);
        EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson(kDefaultLessonName));
    }
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(ReadSettings(Settings()), m_settings);
}

} // namespace
} // namespace e2e
