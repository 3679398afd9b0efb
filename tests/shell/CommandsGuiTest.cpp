// The program's commands on the running program (Qt offscreen): the handlers of the command table
// on their objects, keys played on a loopback keyboard running their commands through the key
// bindings (also while a verdict is shown), and the MIDI dialogs as the user sees them.

#include "CommandTable.h"
#include "EngineMidi.h"
#include "ShellMidiFake.h"

#include "framework/Dialog.h"
#include "framework/QtBackend.h"
#include "platform/MidiDevices.h"
#include "platform/Sound.h"
#include "platform/TimerService.h"
#include "seq/Sequencer.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "shell/MetronomeDlg.h"
#include "shell/MidiHandover.h"
#include "shell/MidiSettingsDlg.h"
#include "training/CommandIds.h"
#include "framework/DialogWindow.h"
#include "shell/QtImages.h"
#include "training/MavDoc.h"
#include "training/MidiSettings.h"

#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <functional>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using shell_test::CommandRow;
using shell_test::CommandTable;
using shell_test::EngineMidi;
using shell_test::Handler;
using shell_test::Silent;

// Runs what is already queued and returns without waiting for later timers. Three rounds are made
// because handling one item can queue another: a message dispatched in the first round may leave
// Qt events or a window to delete for the second.
void ProcessEvents() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        platform::DispatchPostedMessages();
        // Windows closed meanwhile are deleted as a running loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Starts the whole program in a temporary folder for each test and closes it again afterwards. The
// members exist before SetUp runs, so m_hook is in place before the program starts.
class CommandsGuiTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mavon-commands-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so m_folder can take the
        // name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
        // The lesson has to be there before InitInstance, as the tests expect an open document
        // once it returns. A missing source file makes copy_file throw, which fails the test at
        // this point.
        fs::copy_file(fs::path(MAVON_TEST_LESSONS_DIR) / kDefaultLessonName,
                      m_folder / "Lessons" / kDefaultLessonName);
        m_app = std::make_unique<CMavApp>();
        m_app->SetProgramFolder(m_folder.string());
        ASSERT_TRUE(m_app->InitInstance());
        ProcessEvents();
        ASSERT_NE(m_app->MainFrame(), nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, so there may be no program
        // to close yet.
        if (m_app) {
            if (CMainFrame* frame = m_app->MainFrame())
                frame->SendMessage(fw::WM_CLOSE);
            // Lets the closed windows be deleted while the program object still exists; the second
            // call below clears what its destruction leaves queued. The folder goes last, when the
            // program no longer needs it.
            ProcessEvents();
            m_app->ExitInstance();
            m_app.reset();
            ProcessEvents();
        }
        fs::remove_all(m_folder);
    }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    // Gives null when no child window is active or its document is of another class, so tests
    // assert on it before use. The main frame itself must exist.
    CMavDoc* ActiveDoc() {
        fw::ChildFrame* child = Frame().MDIGetActive();
        return child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
    }

    fs::path m_folder;
    std::unique_ptr<CMavApp> m_app;
    testing_support::RecordingMessageHook m_hook;
};

TEST_F(CommandsGuiTest, TheTablesHandlersAreOnTheirObjects) {
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.id);
        switch (row.handler) {
        // HasCommandHandler is asked of this one object, so a handler that had moved to another
        // object on the route would fail here even if the command still worked.
        case Handler::MainFrame:
            EXPECT_TRUE(Frame().HasCommandHandler(row.id));
            break;
        case Handler::App:
            EXPECT_TRUE(m_app->HasCommandHandler(row.id));
            break;
        case Handler::Document:
            EXPECT_TRUE(doc->HasCommandHandler(row.id));
            break;
        case Handler::Nobody:
            // Nothing on the whole route from the active view takes it.
            EXPECT_FALSE(Frame().OnCmdMsg(row.id, fw::CmdCode::Probe, nullptr));
            break;
        case Handler::Framework:
        case Handler::View:
            break;
        }
    }
}

// The view rows: what the note view takes in note mode, and everything in phrase mode.
TEST_F(CommandsGuiTest, TheViewsCommandsReachAViewInEachMode) {
    ASSERT_NE(ActiveDoc(), nullptr);
    // Asks along the frame's command route instead of one view, so the answer depends on the view
    // that is active at the time of the call.
    auto reaches = [&](std::uint32_t id) {
        return Frame().OnCmdMsg(id, fw::CmdCode::Probe, nullptr);
    };
    for (std::uint32_t id : {ID_GAME_STARTSTOP, ID_GAME_REWIND, ID_GAME_NEWSECTION, ID_GAME_PAUSE})
        EXPECT_TRUE(reaches(id)) << "note mode " << id;
    // The mode command changes which view answers, and the events must be run before the second
    // round of probes. ID_GAME_PAUSE is left out of that round; it was probed above in note mode.
    Frame().SendCommand(ID_MODE_PHRASE);
    ProcessEvents();
    for (const CommandRow& row : CommandTable()) {
        if (row.handler == Handler::View && row.id != ID_GAME_PAUSE) {
            EXPECT_TRUE(reaches(row.id)) << "phrase mode " << row.id;
        }
    }
}

// Adds a sequencer of the test's own with a loopback keyboard. An injected note goes to the
// sequencer, which posts a message for a bound key; ProcessEvents then delivers it to the frame,
// which runs the command. Nothing shows in the lesson before that ProcessEvents call.
class KeyBindingTest : public CommandsGuiTest {
protected:
    void SetUp() override {
        CommandsGuiTest::SetUp();
        m_timer = platform::CreateSystemTimerService();
        m_engine = std::make_unique<seq::Sequencer>(
            seq::SeqServices{*m_timer, m_keyboard, m_poster, m_sound, "/opt/mavon/MavonSeq.so"});
        // One input and one output, both selected, under the same names that m_keyboard is built
        // with below.
        MidiDeviceTable table{};
        table.inputCount = table.outputCount = 1;
        table.inputs[0].selected = table.outputs[0].selected = 1;
        std::strcpy(table.inputs[0].name, "Keys");
        std::strcpy(table.outputs[0].name, "Synth");
        ASSERT_EQ(m_engine->InstallDeviceTable(table), 1);
        m_midi = std::make_unique<EngineMidi>(*m_engine);
        Frame().SetShellMidi(*m_midi);
    }
    void TearDown() override {
        // The frame must leave m_midi before the engine goes, because the base TearDown still
        // closes the frame, and its MIDI calls would otherwise reach a destroyed sequencer.
        if (m_app && m_app->MainFrame())
            Frame().SetShellMidi(DefaultShellMidi());
        // Shutdown runs while the timer service that the engine was built on still exists.
        m_engine->Shutdown();
        m_timer.reset();
        m_engine.reset();
        CommandsGuiTest::TearDown();
    }
    // Changes the program's own settings record and then hands it to the frame, which passes the
    // bindings on to the sequencer.
    void Bind(std::uint8_t nextStageNote) {
        MidiSettings* record = m_app->GetMidiDevices();
        ASSERT_NE(record, nullptr);
        record->keyBindings.MidiKeyBindingsEnabled = 1;
        record->keyBindings.PortKeyBindings = 0;
        record->keyBindings.KeyStageIncr = nextStageNote;
        Frame().Handover().GiveKeyBindings(*record);
    }
    // Sends a note-on with velocity 0x60 and then a note-off. The status is in the low byte, the
    // note in the next and the velocity in the third: note 72 is 0x48, so the first message is
    // 0x604890. The shift binds tighter than the |, so no parentheses are needed.
    void Play(std::uint8_t note) {
        ASSERT_TRUE(m_keyboard.Inject(0, 0x600090u | note << 8));
        ASSERT_TRUE(m_keyboard.Inject(0, 0x000080u | note << 8));
    }
    int Stage() { return ActiveDoc()->GetLessonState().stage; }

    // The keyboard, poster and sound are declared before the engine that refers to them, so they
    // are destroyed after it.
    platform::LoopbackMidiService m_keyboard{{"Keys"}, {"Synth"}};
    platform::WindowMessagePoster m_poster;
    Silent m_sound;
    std::unique_ptr<platform::TimerService> m_timer;
    std::unique_ptr<seq::Sequencer> m_engine;
    std::unique_ptr<EngineMidi> m_midi;
};

TEST_F(KeyBindingTest, APlayedBindingRunsItsCommandAndClosesAShownVerdictFirst) {
    ASSERT_NE(ActiveDoc(), nullptr);
    // The test moves on two stages, so at least three are needed when it starts at stage 0.
    ASSERT_GT(ActiveDoc()->CountStages(0), 2);
    Bind(72);
    const int first = Stage();
    Play(72);
    ProcessEvents();
    EXPECT_EQ(Stage(), first + 1);
    Play(71); // bound to nothing
    ProcessEvents();
    EXPECT_EQ(Stage(), first + 1);

    bool openWhilePlayed = false;
    // ShowMessage below does not return until the verdict closes, so the note has to be played
    // from inside its event loop. A zero timer set beforehand fires there, and openWhilePlayed
    // proves that the verdict was really showing.
    QTimer::singleShot(0, [&] {
        openWhilePlayed = m_app->IsMessageWindowOpen();
        Play(72);
    });
    // Should the binding not close the verdict, the test fails instead of waiting for ever.
    bool leftOpen = false;
    // After three seconds it records that the verdict is still open and closes it, which lets
    // ShowMessage return. It is a local object, so leaving the test destroys it and the lambda
    // cannot run later on dead variables.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    QObject::connect(&safetyNet, &QTimer::timeout, [&] {
        leftOpen = m_app->IsMessageWindowOpen();
        m_app->CloseMessageWindow();
    });
    safetyNet.start(3000);
    m_app->ShowMessage("Well Done!  Try the following Passage:");
    EXPECT_FALSE(leftOpen) << "the binding did not close the verdict";
    EXPECT_TRUE(openWhilePlayed);
    EXPECT_FALSE(m_app->IsMessageWindowOpen());
    // The verdict is closed by now, but the command may still be queued, so the stage is read only
    // after another round of events.
    ProcessEvents();
    EXPECT_EQ(Stage(), first + 2);
}

TEST_F(KeyBindingTest, TheSpareBindingsAndDisabledBindingsDoNothing) {
    ASSERT_NE(ActiveDoc(), nullptr);
    const int first = Stage();
    // The table uses bindings 0 to 8. These messages go straight to the frame, so its own handling
    // of an index without a command is tested, without the sequencer.
    for (fw::WPARAM index : {9u, 10u, 11u})
        Frame().PostMessage(WM_MIDIKEYBINDING, index, 0);
    ProcessEvents();
    EXPECT_EQ(Stage(), first);
    Bind(72);
    // The note stays bound to 72 and only the enabling flag is cleared, so the flag alone must
    // stop the command.
    MidiSettings* record = m_app->GetMidiDevices();
    record->keyBindings.MidiKeyBindingsEnabled = 0;
    Frame().Handover().GiveKeyBindings(*record);
    Play(72);
    ProcessEvents();
    EXPECT_EQ(Stage(), first);
}

// The frame's window timer and posted resume around the devices' hand-over.
TEST_F(KeyBindingTest, SharedDevicesAreHandedOverOnlyWhenTheFocusStaysAway) {
    ASSERT_NE(ActiveDoc(), nullptr);
    MidiSettings* record = m_app->GetMidiDevices();
    ASSERT_NE(record, nullptr);
    record->ShareMidiDevs = 1;
    // Keeps events running while it waits, since the frame's timer could not fire during one long
    // sleep. Callers wait for twice the debounce time to leave a margin.
    auto wait = [](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Bind(72);
    const int first = Stage();
    Frame().OnActivateApp(false);
    // Inject reports whether the device took the message. This one is a note-off for 72, which
    // must not move the stage.
    EXPECT_TRUE(m_keyboard.Inject(0, 0x004880u)); // still open right after losing the focus
    Frame().OnActivateApp(true);                  // a window of our own took the focus for a moment
    wait(2 * kActivationDebounceMs);
    EXPECT_EQ(Frame().GetMidiStatus(), 2);
    Play(72);
    ProcessEvents();
    EXPECT_EQ(Stage(), first + 1);

    // This time the focus does not come back within the debounce time, so the devices are
    // released: the status goes from 2 to 1.
    Frame().OnActivateApp(false);
    wait(2 * kActivationDebounceMs);
    EXPECT_EQ(Frame().GetMidiStatus(), 1);
    EXPECT_FALSE(m_keyboard.Inject(0, 0x604890)); // the keyboard is free for another program

    // Coming back needs no debounce wait; running the posted resume is enough. The final count of
    // first + 2 also shows that the refused note-on above ran nothing.
    Frame().OnActivateApp(true);
    ProcessEvents();
    EXPECT_EQ(Frame().GetMidiStatus(), 2);
    Play(72); // the bindings came back with the devices
    ProcessEvents();
    EXPECT_EQ(Stage(), first + 2);
}

// The two dialogs as the user sees them, for review; written to MAVON_SHOT_DIR when it is set.
TEST(MidiDialogPictures, BothDialogsShowTheirDevicesAndNotes) {
    shell_test::RecordingShellMidi midi;
    midi.table = shell_test::DeviceTable({"Keystation 49", "Loopback In"},
                                         {"FluidSynth", "Loopback Out", "USB MIDI Out"});
    MidiSettings record;
    record.devices = midi.table;
    record.PortTarget = 1;
    record.PortResult = 2;
    record.PortThru = 1;
    record.ChanResult = 2;
    record.keyBindings.MidiKeyBindingsEnabled = 1;
    record.keyBindings.PortKeyBindings = 1;
    // 255 is above 127, the highest MIDI note, so no played key can equal it. The fill comes
    // before the three real notes so that it cannot overwrite them.
    record.keyBindings.KeyShift = 255;
    for (std::uint8_t& note : record.keyBindings.note)
        note = 255;
    record.keyBindings.KeyStartStop = 36;
    record.keyBindings.KeyListen = 38;
    record.keyBindings.KeyRewind = 40;
    const MidiRecordSource source = [&]() -> MidiSettings* { return &record; };
    const char* folder = std::getenv("MAVON_SHOT_DIR");
    std::vector<QSize> sizes;
    // DoModal blocks, so the picture is taken by a zero timer that fires inside the dialog's own
    // loop and ends it with IDCANCEL. The dialog and sizes can be captured by reference because
    // DoModal has not returned by then. Without MAVON_SHOT_DIR the picture is still taken and
    // measured, just not saved.
    auto grabAndCancel = [&](fw::Dialog& dialog, const char* name,
                             std::function<void(QWidget*)> look = {}) {
        QTimer::singleShot(0, [&dialog, &sizes, folder, name, look] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            if (look)
                look(window);
            const QImage image = window->grab().toImage();
            sizes.push_back(image.size());
            if (folder)
                image.save(QString::fromStdString((fs::path(folder) / name).string()));
            dialog.EndDialog(fw::IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), fw::IDCANCEL);
    };
    dMidiSettings settings(source, midi);
    settings.CopyFrom(record);
    // Seven binding rows show their command's toolbar image: Start/Stop 11, Listen 13, Rewind 7,
    // Note Mode 1, Phrase Mode 2, Example 5, Select Section 6.
    grabAndCancel(settings, "midi_settings_dialog.png", [](QWidget* window) {
        const QImage strip = ResourceImage(IDB_MAINTOOLBAR, gdi::RGB(192, 192, 192));
        ASSERT_FALSE(strip.isNull());
        // Pairs of binding index and image index in the strip. Bindings 6 and 7, the stage steps,
        // are missing because they have no image. Images are 16 pixels wide, so Rewind's image 7
        // is cut out from x = 112.
        const std::pair<int, int> icons[] = {{0, 11}, {1, 13}, {2, 7}, {3, 1},
                                             {4, 2},  {5, 5},  {8, 6}};
        for (auto [binding, image] : icons) {
            SCOPED_TRACE(binding);
            auto* dialog = dynamic_cast<fw::DialogWindow*>(window);
            ASSERT_NE(dialog, nullptr);
            auto* label = qobject_cast<QLabel*>(dialog->Control(IDC_BINDING_ICON_FIRST + binding));
            ASSERT_NE(label, nullptr);
            // QImage compares unequal when the formats differ, so both sides are converted to the
            // same one first.
            EXPECT_EQ(label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                      strip.copy(image * 16, 0, 16, 15).convertToFormat(QImage::Format_ARGB32));
        }
        // The stage steps have no image.
        EXPECT_EQ(dynamic_cast<fw::DialogWindow*>(window)->Control(IDC_BINDING_ICON_FIRST + 6),
                  nullptr);
    });
    MetronomeSettings metronome{1, 0, 2, 2, 42, 37, 10, 10, {}, 120, 60, 90, 50, {}, 1, 1, 0, 0};
    dMetronome metro(source, metronome, midi);
    metro.CopyFrom(metronome);
    grabAndCancel(metro, "metronome_dialog.png");
    // Makes sure both dialogs were really pictured; with an empty list the loop below would pass
    // without checking anything.
    ASSERT_EQ(sizes.size(), 2u);
    for (const QSize& size : sizes)
        EXPECT_GT(size.height(), size.width() * 3 / 4); // both nearly square, as laid out
}

} // namespace
