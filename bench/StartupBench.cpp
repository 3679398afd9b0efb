// The program's start as a user meets it: each iteration starts a new process that runs MavonCT's
// application object as main() does (Qt offscreen, MavonSeq.so on the loopback MIDI backend, a
// first start with the default lesson) and reports the time from before the process was spawned
// to the first paint of the main window, and the resident memory then. The idle benchmark keeps
// the lesson open and reports the CPU the whole process (MavonSeq's threads included) uses over
// 10 s of idling, after a second to settle.
//
// Each child gets a folder of its own with the default lesson and a private copy of MavonSeq.so
// with its "MavonSeq.INI", so no settings of the build folder are touched.

#include "framework/DialogHostQt.h"
#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "platform/ModulePath.h"
#include "seq/MavonSeq.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The executable plays two roles: started by hand it is the benchmark, and started again with
// --startup-child it is the program being measured. The parent spawns itself for each iteration
// and reads one line of four numbers from the child's stdout through a pipe. In the child, an
// event filter takes the figures at the first paint, waits through the idle phase and asks the
// main frame to close; the line is printed once Run returns. The paint time crosses as a raw
// steady-clock reading, so both sides must read the same clock.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sums the CPU time of all threads, so the difference between two readings can exceed the wall
// time between them.
std::int64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Finds the VmRSS line; strtol skips the blanks after the six-character label and stops at the
// unit. Gives -1 if the line is not found.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// ---- The child: the program, watched.

class FirstPaint : public QObject {
public:
    FirstPaint(CMavApp& app, int idleMs) : m_app(app), m_idleMs(idleMs) {}

    // Installed on the application, so it sees the events of widgets in other windows too;
    // comparing window() accepts the frame or a child widget inside it. It runs before the widget
    // handles the event, so the time is that of the paint's start. Returning false lets the event
    // go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_paintNs && m_app.MainFrame()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == fw::QtFrameWindow(*m_app.MainFrame())) {
                m_paintNs = SteadyNs();
                m_rssKb = ResidentKb();
                // Even a delay of 0 goes through the event loop, so the close request comes after
                // this paint event has been delivered.
                QTimer::singleShot(m_idleMs > 0 ? 1000 : 0, [this] { Idle(); });
            }
        }
        return false;
    }

    // 0 means that no paint has been seen yet: it makes the filter take only the first one, and
    // the parent rejects a child that reports it.
    std::int64_t m_paintNs = 0;
    long m_rssKb = 0;
    std::int64_t m_idleCpuNs = 0;

private:
    void Idle() {
        const std::int64_t cpu = ProcessCpuNs();
        // The first reading is captured by value because Idle has returned by the time this runs.
        // With an idle time of 0 the close follows almost at once.
        QTimer::singleShot(m_idleMs, [this, cpu] {
            m_idleCpuNs = ProcessCpuNs() - cpu;
            if (CMainFrame* frame = m_app.MainFrame())
                frame->SendMessage(fw::WM_CLOSE);
        });
    }

    CMavApp& m_app;
    int m_idleMs;
};

// QApplication must exist before any widget, and it keeps references to argc and argv, which
// therefore live as long as it does. The filter is installed before Run so that the first paint
// cannot be missed.
int RunChild(const std::string& folder, int idleMs) {
    int argc = 1;
    char name[] = "MavonCT";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    fw::QtBackend backend;
    fw::QtDialogHost dialogHost;
    CMavApp app;
    app.SetProgramFolder(folder);
    FirstPaint watch(app, idleMs);
    qt.installEventFilter(&watch);
    const int code = app.Run();
    // StartOnce reads these fields in this order and takes only the last line of the output, so
    // nothing may be printed after it.
    std::printf("%lld %ld %lld %d\n", static_cast<long long>(watch.m_paintNs), watch.m_rssKb,
                static_cast<long long>(watch.m_idleCpuNs), code);
    return code;
}

// ---- The parent: one folder per start, one process per iteration.

struct StartFigures {
    double firstPaintMs;
    double residentMb;
    double idleCpuPercent;
};

std::string g_self;

fs::path MakeFolder() {
    // mkdtemp replaces the X's in place, so afterwards the string holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "mavon-startup-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    const fs::path folder = pattern;
    const fs::path library = platform::ModuleFileName(reinterpret_cast<const void*>(&SeqInit));
    fs::create_directories(folder / "Lessons");
    fs::create_directories(folder / "seq");
    fs::copy_file(library.parent_path() / "Lessons" / kDefaultLessonName,
                  folder / "Lessons" / kDefaultLessonName);
    fs::copy_file(library, folder / "seq" / library.filename());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // child starts.
    std::ofstream(folder / "seq" / "MavonSeq.INI")
        << "[MIDI Input Devices]\n0=Loopback In\nInDeviceParameters00=0 0\n"
           "[MIDI Output Devices]\n0=Loopback Out\n";
    return folder;
}

std::optional<StartFigures> StartOnce(const fs::path& folder, int idleMs) {
    // The folder serves several starts; removing what the previous child left here makes each one
    // a first start.
    fs::remove_all(folder / "User");
    ::setenv("LD_LIBRARY_PATH", (folder / "seq").c_str(), 1);
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string idle = std::to_string(idleMs);
    const std::string where = folder.string();
    // The child sees these as argc 4, the form main tests for. The strings behind the pointers
    // must live until posix_spawn has returned.
    std::vector<char*> args{g_self.data(), const_cast<char*>("--startup-child"),
                            const_cast<char*>(where.c_str()), const_cast<char*>(idle.c_str()),
                            nullptr};
    // Read just before the spawn, so process creation and library loading count towards the first
    // paint.
    const std::int64_t spawnNs = SteadyNs();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, g_self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[256];
    // End of file comes only when no write end is open, which is why the parent closed its own
    // above. Reading before waitpid keeps a child with much output from blocking on a full pipe.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    long long paintNs = 0;
    long rssKb = 0;
    long long cpuNs = 0;
    int code = -1;
    // Searching from size - 2 skips the final newline. For "a\n5 6 7 0\n" (10 characters) the
    // search starts at 8, finds 1, and the line starts at 2. With no earlier newline npos + 1
    // wraps to 0 and the whole text is taken; empty output then fails the extraction below.
    std::istringstream line(text.substr(text.rfind('\n', text.size() - 2) + 1));
    if (!(line >> paintNs >> rssKb >> cpuNs >> code) || code != 0 || paintNs == 0)
        return std::nullopt;
    // For example, 50,000,000 ns of CPU over 10,000 ms of idling gives 0.5 percent; 100 means one
    // core fully used.
    return StartFigures{static_cast<double>(paintNs - spawnNs) / 1e6, rssKb / 1024.0,
                        idleMs > 0 ? 100.0 * static_cast<double>(cpuNs) / (idleMs * 1e6) : 0.0};
}

void BM_StartToFirstPaint(benchmark::State& state) {
    const fs::path folder = MakeFolder();
    double paintMs = 0;
    double rssMb = 0;
    int starts = 0;
    for (auto _ : state) {
        const std::optional<StartFigures> figures = StartOnce(folder, 0);
        if (!figures) {
            state.SkipWithError("the program did not start and paint");
            break;
        }
        // Only the time to the paint counts; the child's shutdown and the folder cleanup stay out
        // of it.
        state.SetIterationTime(figures->firstPaintMs / 1000.0);
        paintMs += figures->firstPaintMs;
        rssMb += figures->residentMb;
        ++starts;
    }
    if (starts > 0) {
        state.counters["first_paint_ms"] = paintMs / starts;
        state.counters["resident_MB"] = rssMb / starts;
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleCpuWithTheLessonOpen(benchmark::State& state) {
    const fs::path folder = MakeFolder();
    for (auto _ : state) {
        const std::optional<StartFigures> figures = StartOnce(folder, 10000);
        if (!figures) {
            state.SkipWithError("the program did not start and paint");
            break;
        }
        // The result is in the counters; the benchmark's own time also covers the start, the
        // settling and the idling.
        state.counters["idle_cpu_percent"] = figures->idleCpuPercent;
        state.counters["resident_MB"] = figures->residentMb;
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_IdleCpuWithTheLessonOpen)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Tested before the benchmark library sees the arguments, so the child never runs benchmarks
    // itself.
    if (argc == 4 && std::strcmp(argv[1], "--startup-child") == 0)
        return RunChild(argv[2], std::atoi(argv[3]));
    g_self = fs::canonical("/proc/self/exe").string();
    // The children: offscreen, on the loopback devices, loading their folder's MavonSeq.so.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("MAVON_MIDI_BACKEND", "loopback", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
