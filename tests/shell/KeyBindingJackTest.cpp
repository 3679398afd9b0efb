// A key binding played on a JACK keyboard client runs its command in the program: the keyboard
// plays into a sequencer on the JACK backend (found by the name in its INI file), which posts the
// binding to the main frame, which runs the command on the open lesson. The program's own library
// runs without MIDI devices, so nothing else of it meets the server.

#include "EngineMidi.h"

#include "framework/QtBackend.h"
#include "platform/MidiDevices.h"
#include "platform/TimerService.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "shell/MidiHandover.h"
#include "training/MavDoc.h"
#include "training/MidiSettings.h"

#include "support/JackTestClient.h"
#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void ProcessEvents() {
    QApplication::processEvents();
    platform::DispatchPostedMessages();
    // Windows closed meanwhile are deleted as a running loop would delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(KeyBindingOnJack, AKeyPlayedOnTheKeyboardClientRunsItsCommand) {
    if (!std::getenv("JACK_DEFAULT_SERVER"))
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set; ctest starts the server";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("MAVON_MIDI_BACKEND", "none", 1);
    static int argc = 1;
    static char name[] = "shell_midi_tests";
    static char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    fw::QtBackend backend;
    testing_support::RecordingMessageHook hook;

    std::string pattern = (fs::temp_directory_path() / "mavon-jackkeys-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    fs::create_directories(folder / "Lessons");
    fs::copy_file(fs::path(MAVON_TEST_LESSONS_DIR) / kDefaultLessonName,
                  folder / "Lessons" / kDefaultLessonName);

    testing_support::JackTestClient keys("shell-keys",
                                         testing_support::JackTestClient::Role::Keyboard);
    ASSERT_TRUE(keys.Ok());
    std::ofstream(folder / "MavonSeq.INI")
        << "[MIDI Input Devices]\n0=" << keys.PortName() << "\nInDeviceParameters00=0 0\n";
    std::unique_ptr<platform::TimerService> timer = platform::CreateSystemTimerService();
    std::unique_ptr<platform::MidiDeviceService> jack = platform::CreateMidiDeviceService("jack");
    ASSERT_NE(jack, nullptr) << "no JACK server";
    platform::WindowMessagePoster poster;
    shell_test::Silent sound;
    auto engine = std::make_unique<seq::Sequencer>(
        seq::SeqServices{*timer, *jack, poster, sound, (folder / "MavonSeq.so").string()});
    shell_test::EngineMidi midi(*engine);

    {
        CMavApp app;
        app.SetProgramFolder(folder.string());
        ASSERT_TRUE(app.InitInstance());
        ProcessEvents();
        CMainFrame& frame = *app.MainFrame();
        frame.SetShellMidi(midi);
        CMavDoc* doc = dynamic_cast<CMavDoc*>(frame.MDIGetActive()->GetActiveDocument());
        ASSERT_NE(doc, nullptr);
        ASSERT_GT(doc->CountStages(0), 1);

        ASSERT_EQ(midi.InitMidi(0), 1);
        MidiDeviceTable table{};
        ASSERT_EQ(midi.GetMidiDevices(&table), 1);
        ASSERT_EQ(table.inputCount, 1);
        ASSERT_EQ(table.inputs[0].status, MIDIDEV_OPENED);

        MidiSettings* record = app.GetMidiDevices();
        ASSERT_NE(record, nullptr);
        record->keyBindings.MidiKeyBindingsEnabled = 1;
        record->keyBindings.PortKeyBindings = 1;
        record->keyBindings.KeyStageIncr = 84;
        frame.Handover().GiveKeyBindings(*record);

        const int first = doc->GetLessonState().stage;
        // The keyboard's port may take a moment to be connected: play until the command ran.
        bool ran = false;
        for (int attempt = 0; attempt < 50 && !ran; ++attempt) {
            keys.Play(0x605490); // note 84
            keys.Play(0x005480);
            const auto end = std::chrono::steady_clock::now() + 100ms;
            while (!ran && std::chrono::steady_clock::now() < end) {
                ProcessEvents();
                ran = doc->GetLessonState().stage != first;
            }
        }
        EXPECT_TRUE(ran);
        EXPECT_GE(doc->GetLessonState().stage, first + 1);

        frame.SetShellMidi(DefaultShellMidi());
        frame.SendMessage(fw::WM_CLOSE);
        ProcessEvents();
        app.ExitInstance();
    }
    engine->Shutdown();
    timer.reset();
    engine.reset();
    jack.reset();
    fs::remove_all(folder);
}

} // namespace
