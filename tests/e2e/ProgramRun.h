#pragma once

// The real program in the test process, set up as main() sets it up (Qt application, Qt backend,
// Qt dialog host) on Qt's offscreen platform, with its folders ("User", "Lessons") in a fresh
// temporary folder and MavonSeq.so loaded from a copy private to these tests, so its
// "MavonSeq.INI" is theirs alone. Message boxes are recorded instead of shown.

#include "framework/DialogHostQt.h"
#include "framework/DialogWindow.h"
#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"
#include "platform/Window.h"
#include "seq/MavonSeq.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "training/MavDoc.h"

#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// One QApplication, Qt backend and dialog host for the whole executable, as in main().
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Set but empty (the run without any MIDI system) is kept: the program then looks for
        // ALSA and JACK itself.
        ::setenv("MAVON_MIDI_BACKEND", "loopback", 0);
        static int argc = 1;
        static char name[] = "MavonCT";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        m_backend = std::make_unique<fw::QtBackend>();
        m_dialogHost = std::make_unique<fw::QtDialogHost>();
    }
    void TearDown() override {
        m_dialogHost.reset();
        m_backend.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<fw::QtBackend> m_backend;
    std::unique_ptr<fw::QtDialogHost> m_dialogHost;
};

inline testing::Environment* const g_qtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

inline void ProcessEvents() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        platform::DispatchPostedMessages();
        // Windows closed meanwhile are deleted as a running loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the event loop (posted messages included) until `done` holds or `limitMs` has passed.
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::DispatchPostedMessages();
        // Windows closed meanwhile are deleted as a running loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Profile(const std::string& file, const char* section, const char* key) {
    char value[512];
    platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value, file);
    return value;
}

// A settings file as sections of keys and values; the order of sections, which depends on
// which of them a run wrote first, left out.
using SettingsContent = std::map<std::string, std::map<std::string, std::string>>;
inline SettingsContent ReadSettings(const fs::path& path) {
    SettingsContent content;
    std::ifstream in(path);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            content[section];
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            content[section][line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return content;
}

// "MavonSeq.INI" beside the MavonSeq.so this process loaded.
inline fs::path SeqIniPath() {
    const fs::path library = platform::ModuleFileName(reinterpret_cast<const void*>(&SeqInit));
    return library.parent_path() / "MavonSeq.INI";
}

// Plays the user at MavonSeq's device dialog while it lives: each time the dialog opens it notes
// the lists' items, selects the named devices and clicks OK (or Cancel when `cancel`).
class DeviceDialogUser {
public:
    DeviceDialogUser(std::vector<std::string> inputs, std::vector<std::string> outputs,
                     bool cancel = false)
        : m_inputs(std::move(inputs)), m_outputs(std::move(outputs)), m_cancel(cancel) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Act(); });
        m_poll.start(10);
    }

    int Runs() const { return m_runs; }
    const std::vector<std::string>& InputsShown() const { return m_inputsShown; }
    const std::vector<std::string>& OutputsShown() const { return m_outputsShown; }

private:
    static constexpr int kInputs = 101;
    static constexpr int kOutputs = 102;

    void Act() {
        auto* dialog = dynamic_cast<fw::DialogWindow*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != "Mavon Sequencer - Select MIDI devices")
            return;
        ++m_runs;
        auto pick = [&](int list, const std::vector<std::string>& wanted,
                        std::vector<std::string>& shown) {
            shown.clear();
            for (int i = 0; i < dialog->GetCount(list); ++i) {
                shown.push_back(dialog->GetItemText(list, i));
                bool chosen = false;
                for (const std::string& name : wanted)
                    chosen = chosen || shown.back().find(name) != std::string::npos;
                dialog->SetSel(list, i, chosen);
            }
        };
        pick(kInputs, m_inputs, m_inputsShown);
        pick(kOutputs, m_outputs, m_outputsShown);
        if (auto* button = qobject_cast<QAbstractButton*>(
                dialog->Control(m_cancel ? platform::IDCANCEL : platform::IDOK)))
            button->click();
    }

    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
    bool m_cancel;
    QTimer m_poll;
    int m_runs = 0;
    std::vector<std::string> m_inputsShown;
    std::vector<std::string> m_outputsShown;
};

// Reads and closes with OK every message window the program opens while this lives.
class MessageWindowUser {
public:
    explicit MessageWindowUser(std::function<CMavApp*()> app) : m_app(std::move(app)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            CMavApp* app = m_app();
            if (!app || !app->IsMessageWindowOpen() || !app->MessageWindow().IsRunning())
                return;
            m_texts.push_back(app->MessageWindow().m_text);
            app->MessageWindow().EndDialog(1);
        });
        m_poll.start(10);
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::function<CMavApp*()> m_app;
    QTimer m_poll;
    std::vector<std::string> m_texts;
};

class ProgramRun : public testing::Test {
protected:
    void SetUp() override {
        m_cwd = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "mavon-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
        for (const auto& entry : fs::directory_iterator(MAVON_TEST_LESSONS_DIR))
            if (entry.path().extension() == ".mav")
                fs::copy_file(entry.path(), m_folder / "Lessons" / entry.path().filename());
        m_hook = std::make_unique<testing_support::RecordingMessageHook>();
    }
    void TearDown() override {
        if (m_app)
            Exit();
        m_hook.reset();
        fs::current_path(m_cwd);
        fs::remove_all(m_folder);
    }

    // MavonSeq's device choice, as its device dialog leaves it.
    static void ChooseSeqDevices(const std::vector<std::string>& inputs,
                                 const std::vector<std::string>& outputs) {
        std::ofstream ini(SeqIniPath());
        ini << "[MIDI Input Devices]\n";
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ini << i << '=' << inputs[i] << "\nInDeviceParameters0" << i << "=0 0\n";
        ini << "[MIDI Output Devices]\n";
        for (std::size_t i = 0; i < outputs.size(); ++i)
            ini << i << '=' << outputs[i] << '\n';
    }
    static void ChooseLoopbackDevices() { ChooseSeqDevices({"Loopback In"}, {"Loopback Out"}); }

    void PutSettings(const std::string& text) {
        fs::create_directories(m_folder / "User");
        std::ofstream(Settings()) << text;
    }

    bool Start(std::vector<std::string> arguments = {}) {
        m_app = std::make_unique<CMavApp>(std::move(arguments));
        m_app->SetProgramFolder(m_folder.string());
        const bool started = m_app->InitInstance();
        ProcessEvents();
        return started;
    }
    // Closes the main window as the user does, then ends the application; its exit code.
    int Exit() {
        if (CMainFrame* frame = m_app->MainFrame())
            frame->SendMessage(fw::WM_CLOSE);
        ProcessEvents();
        EXPECT_EQ(m_app->MainFrame(), nullptr) << "the main window did not close";
        const int code = m_app->ExitInstance();
        m_app.reset();
        ProcessEvents();

        return code;
    }

    CMainFrame& Frame() { return *m_app->MainFrame(); }
    CMavDoc* ActiveDoc() {
        fw::ChildFrame* child = Frame().MDIGetActive();
        return child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
    }
    template <class View> View* ViewOf(CMavDoc* doc) {
        for (fw::View* view : doc->GetViews())
            if (auto* found = dynamic_cast<View*>(view))
                return found;
        return nullptr;
    }
    std::string Settings() const { return (m_folder / "User" / "user.ini").string(); }
    std::string Lesson(const std::string& name) const {
        return fs::weakly_canonical(m_folder / "Lessons" / name).string();
    }
    bool Told(const std::string& start) const {
        for (const auto& message : m_hook->Messages())
            if (message.text.rfind(start, 0) == 0)
                return true;
        return false;
    }
    std::string AllMessages() const {
        std::string all;
        for (const auto& message : m_hook->Messages())
            all += "[" + message.caption + "] " + message.text + "\n";
        return all;
    }

    // The main window as the screen shows it, written for review when MAVON_SHOT_DIR is set.
    void Shot(const char* name) {
        ProcessEvents();
        if (const char* folder = std::getenv("MAVON_SHOT_DIR"))
            fw::QtFrameWindow(Frame())->grab().save(
                QString::fromStdString((fs::path(folder) / name).string()));
    }

    fs::path m_cwd;
    fs::path m_folder;
    std::unique_ptr<testing_support::RecordingMessageHook> m_hook;
    std::unique_ptr<CMavApp> m_app;
    MessageWindowUser m_messages{[this] { return m_app.get(); }};
};

} // namespace e2e
