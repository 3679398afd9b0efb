// CPU time of the program under Qt's offscreen platform with the default lesson open in note mode:
// idle for 10 s, and with a note game running for 10 s (its 40-ms game timer and the timer pane's
// fall; every target played two seconds after it appears, so targets are completed late and none
// ends the session). Reported as the process's CPU time (getrusage) in percent of one core.
//
// KeyToScreen: a running game gets 200 note-ons, each the first note of the target shown, at
// varying phases of the game timer, each posted as WM_MIDIINPUT from another thread as the
// sequencer's MIDI-in callback posts it; each is timed from the post until the note view's
// pixels (its back buffer, which its widget shows) have changed, with Qt's event loop running
// as in the program. Reported in milliseconds: median, 99th percentile, maximum.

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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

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
    // `settings`: the first lines of the settings file, for a session that never ends.
    explicit Program(const char* settings = nullptr) {
        std::string pattern = (fs::temp_directory_path() / "mavon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
        fs::copy_file(fs::path(MAVON_BENCH_LESSONS_DIR) / kDefaultLessonName,
                      m_folder / "Lessons" / kDefaultLessonName);
        if (settings) {
            fs::create_directories(m_folder / "User");
            std::ofstream(m_folder / "User" / "user.ini") << settings;
        }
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

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::uint32_t> Pixels(CChordVw& view) {
    const gdi::Bitmap& buffer = view.GetBackBuffer();
    return {buffer.Bits(), buffer.Bits() + buffer.Width() * buffer.Height()};
}

constexpr int kNotes = 200;

void KeyToScreen(benchmark::State& state) {
    Program program("[NoteMode]\nSessionLengthType=1\nSessionLengthTargetCount=30000\n");
    CChordVw* view = program.Started() ? program.NoteView() : nullptr;
    if (!view) {
        state.SkipWithError("no note view");
        return;
    }
    view->OnGameStart();
    RunFor(300, [] {});
    const platform::HWND hwnd = view->GetSafeHwnd();
    auto postFromMidiThread = [&](std::uint32_t message) {
        std::atomic<std::int64_t> postedNs{0};
        std::thread([&] {
            postedNs = NowNs();
            platform::PostMessage(hwnd, WM_MIDIINPUT, 0, static_cast<platform::LPARAM>(message));
        }).join();
        return postedNs.load();
    };
    auto waitUpTo = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    std::vector<double> latencyMs;
    int missing = 0;
    for (auto _ : state) {
        for (int i = 0; i < kNotes; ++i) {
            // A target waiting to be played, then a moment later at another phase of the
            // 40-ms game timer each time.
            for (int w = 0; w < 100 && view->Game().State() != NOTESTATE_WAITING; ++w) {
                if (!view->Game().Running())
                    view->OnGameStart();
                waitUpTo(5);
            }
            waitUpTo(1 + i * 7 % 40);
            std::uint32_t note = 60;
            for (int s = 0; s < 2; ++s)
                if (view->Game().Target(s).Count() > 0)
                    note = view->Game().Target(s).m_notes[0].pitch;
            const std::vector<std::uint32_t> before = Pixels(*view);
            const std::int64_t posted = postFromMidiThread(0x90 | (note << 8) | (80u << 16));
            // The event loop runs as the program's does; after each pass the view's pixels are
            // compared (the time is taken first).
            std::int64_t seen = 0;
            while (NowNs() - posted < 200'000'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                const std::int64_t now = NowNs();
                if (Pixels(*view) != before) {
                    seen = now;
                    break;
                }
            }
            if (seen)
                latencyMs.push_back(static_cast<double>(seen - posted) / 1e6);
            else
                ++missing;
            postFromMidiThread(0x80 | (note << 8));
        }
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    auto at = [&](double q) {
        return latencyMs.empty() ? 0.0
                                 : latencyMs[static_cast<std::size_t>(q * (latencyMs.size() - 1))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencyMs.empty() ? 0.0 : latencyMs.back();
    state.counters["notes_seen"] = static_cast<double>(latencyMs.size());
    state.counters["notes_unseen"] = missing;
}

BENCHMARK(ProgramIdleWithLesson)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(KeyToScreen)->Iterations(1)->Unit(benchmark::kSecond);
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
