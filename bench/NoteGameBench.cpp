// CPU time of the program under Qt's offscreen platform with the default lesson open in note mode:
// idle for 10 s, and with a note game running for 10 s (its 40-ms game timer and the timer pane's
// fall; every target played two seconds after it appears, so targets are completed late and none
// ends the session). Reported as the process's CPU time (getrusage) in percent of one core.

#include "framework/QtBackend.h"
#include "platform/ModulePath.h"
#include "seq/MavonSeq.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "support/RecordingMessageHook.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs Qt's event loop, as the program's own run does, for `ms`; `each` every 2 s.
template <class F> void RunFor(int ms, F&& each) {
    QEventLoop loop;
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, [&] { each(); });
    every.start(2000);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    platform::DispatchPostedMessages();
}

class Program {
public:
    Program() {
        std::string pattern = (fs::temp_directory_path() / "mavon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
        fs::copy_file(fs::path(MAVON_BENCH_LESSONS_DIR) / kDefaultLessonName,
                      m_folder / "Lessons" / kDefaultLessonName);
        m_app = std::make_unique<CMavApp>();
        m_app->SetProgramFolder(m_folder.string());
        m_started = m_app->InitInstance();
        RunFor(500, [] {});
    }
    ~Program() {
        if (CMainFrame* frame = m_app->MainFrame())
            frame->SendMessage(fw::WM_CLOSE);
        RunFor(100, [] {});
        m_app->ExitInstance();
        m_app.reset();
        fs::remove_all(m_folder);
    }
    bool Started() const { return m_started; }
    CChordVw* NoteView() {
        fw::ChildFrame* child = m_app->MainFrame()->MDIGetActive();
        auto* doc = child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
        if (!doc)
            return nullptr;
        for (fw::View* view : doc->GetViews())
            if (auto* notes = dynamic_cast<CChordVw*>(view))
                return notes;
        return nullptr;
    }

private:
    testing_support::RecordingMessageHook m_hook;
    fs::path m_folder;
    std::unique_ptr<CMavApp> m_app;
    bool m_started = false;
};

constexpr int kSeconds = 10;

void Report(benchmark::State& state, double cpu) {
    state.counters["cpu_percent"] = 100.0 * cpu / kSeconds;
}

void ProgramIdleWithLesson(benchmark::State& state) {
    Program program;
    if (!program.Started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        const double before = CpuSeconds();
        RunFor(kSeconds * 1000, [] {});
        Report(state, CpuSeconds() - before);
    }
}

void RunningNoteGame(benchmark::State& state) {
    Program program;
    CChordVw* view = program.Started() ? program.NoteView() : nullptr;
    if (!view) {
        state.SkipWithError("no note view");
        return;
    }
    view->OnGameStart();
    int played = 0;
    auto playTarget = [&] {
        for (int s = 0; s < 2; ++s) {
            const CChordItem& target = view->Game().Target(s);
            for (int i = 0; i < target.Count(); ++i) {
                const std::uint32_t note = target.m_notes[i].pitch;
                view->PostMessage(WM_MIDIINPUT, 0, 0x90 | (note << 8) | (80u << 16));
                view->PostMessage(WM_MIDIINPUT, 0, 0x80 | (note << 8));
            }
        }
        ++played;
    };
    for (auto _ : state) {
        const double before = CpuSeconds();
        RunFor(kSeconds * 1000, playTarget);
        Report(state, CpuSeconds() - before);
    }
    state.counters["targets"] = view->Game().Targets();
    state.counters["running"] = view->Game().Running() ? 1 : 0;
}

BENCHMARK(ProgramIdleWithLesson)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(RunningNoteGame)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("MAVON_MIDI_BACKEND", "loopback", 0);
    int qtArgc = 1;
    char name[] = "note_game_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    fw::QtBackend backend;
    const fs::path library = platform::ModuleFileName(reinterpret_cast<const void*>(&SeqInit));
    std::ofstream(library.parent_path() / "MavonSeq.INI")
        << "[MIDI Input Devices]\n0=Loopback In\nInDeviceParameters00=0 0\n"
           "[MIDI Output Devices]\n0=Loopback Out\n";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
