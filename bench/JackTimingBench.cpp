// MIDI timing as a synthesiser hears it: the sequencer plays 160 sixteenth notes at 120 bpm on the
// real timer service through the JACK backend into a probe client, a separate process that
// notes the frame of every note-on. Each run starts its own JACK server (dummy driver, 48 kHz)
// with the period given (frames). Reported: the median, 99th percentile and maximum deviation of
// the note-ons from the ideal grid (ms, after taking out the constant latency), and the CPU time
// of the playing process while it plays, as a percentage of one core.
//
// Run by hand: bin/jack_timing_bench (needs jackd; takes about a minute).

#include "seq/Sequencer.h"

#include "lesson/TrackList.h"
#include "platform/MidiDevices.h"
#include "platform/TimerService.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kNotes = 160;
constexpr std::int32_t kTicksPerQuarter = 480;
constexpr std::uint32_t kSpacing = kTicksPerQuarter / 4; // a sixteenth
constexpr std::uint32_t kSampleRate = 48000;
constexpr double kSpacingFrames = kSampleRate * 0.125; // 125 ms at 120 bpm

using namespace std::chrono_literals;

// ---- the probe process ----

std::atomic<int> g_probeCount{0};
std::uint32_t g_probeFrames[kNotes];
jack_client_t* g_probeClient = nullptr;
jack_port_t* g_probePort = nullptr;

int ProbeProcess(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(g_probePort, frames);
    const jack_nframes_t cycle = jack_last_frame_time(g_probeClient);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3 ||
            (event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0)
            continue;
        const int n = g_probeCount.load(std::memory_order_relaxed);
        if (n < kNotes) {
            g_probeFrames[n] = cycle + event.time;
            g_probeCount.store(n + 1, std::memory_order_release);
        }
    }
    return 0;
}

// Writes "ready" once its port exists, then one frame per line when all notes came or after
// a minute.
int RunProbe() {
    g_probeClient = jack_client_open("mavon-probe", JackNoStartServer, nullptr);
    if (!g_probeClient)
        return 1;
    g_probePort =
        jack_port_register(g_probeClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(g_probeClient, &ProbeProcess, nullptr);
    if (!g_probePort || jack_activate(g_probeClient) != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (g_probeCount.load(std::memory_order_acquire) < kNotes &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    const int n = g_probeCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        std::printf("%u\n", g_probeFrames[i]);
    std::fflush(stdout);
    jack_client_close(g_probeClient);
    return 0;
}

// ---- the playing process ----

class NoPoster final : public platform::MessagePoster {
public:
    bool Post(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) override {
        return true;
    }
};

class NoSound final : public platform::SoundPlayer {
public:
    bool Load(const std::string&, const std::string&) override { return false; }
    bool Play(const std::string&, bool) override { return false; }
    bool IsPlaying() override { return false; }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;

    ~Child() {
        if (out)
            std::fclose(out);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool Spawn(Child& child, const std::vector<std::string>& args, bool path, bool capture) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (capture) {
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const int result =
        path ? posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ)
             : posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        close(fds[1]);
        child.out = fdopen(fds[0], "r");
    }
    if (result != 0)
        child.pid = -1;
    return result == 0;
}

bool ServerRuns() {
    jack_client_t* client = jack_client_open("mavon-bench-wait", JackNoStartServer, nullptr);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

void Silent(const char*) {}

void SixteenthsThroughJack(benchmark::State& state) {
    const auto period = static_cast<unsigned>(state.range(0));
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    const std::string server = "mavon-bench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);

    Child jackd;
    if (!Spawn(jackd,
               {"jackd", "--name", server, "-d", "dummy", "-r", std::to_string(kSampleRate), "-p",
                std::to_string(period)},
               true, false)) {
        state.SkipWithError("jackd did not start");
        return;
    }
    for (int i = 0; i < 100 && !ServerRuns(); ++i)
        std::this_thread::sleep_for(50ms);

    Child probe;
    char ready[16] = {};
    if (!Spawn(probe, {"/proc/self/exe", "--probe"}, false, true) || !probe.out ||
        !std::fgets(ready, sizeof ready, probe.out)) {
        state.SkipWithError("the probe did not start");
        return;
    }

    auto timer = platform::CreateSystemTimerService();
    auto midi = platform::CreateMidiDeviceService("jack");
    int device = -1;
    for (platform::UINT i = 0; i < midi->OutputCount(); ++i)
        if (midi->OutputName(i) == "mavon-probe:in")
            device = static_cast<int>(i);
    if (device < 0) {
        state.SkipWithError("no probe port");
        return;
    }
    NoPoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{*timer, *midi, poster, sound, ""});
    MidiDeviceTable table{};
    table.outputCount = 1;
    table.outputs[0].selected = 1;
    table.outputs[0].deviceId = static_cast<std::uint16_t>(device);
    std::strcpy(table.outputs[0].name, "mavon-probe:in");
    sequencer.InstallDeviceTable(table);
    MetronomeSettings quiet{};
    quiet.Port = 1;
    sequencer.SeqSetMetronome(&quiet);
    std::this_thread::sleep_for(300ms); // the new connection takes a few cycles

    TrackList list;
    std::memset(&list, 0, sizeof list);
    TrackListInit(&list);
    list.ticksPerQuarter = kTicksPerQuarter;
    TrackHeader* track = TrackAlloc(kNotes + 32);
    track->number = 0;
    TrackListInsert(&list, track);
    for (int n = 0; n < kNotes; ++n) {
        TrackEvent event{};
        EventSetTime(&event, static_cast<std::uint32_t>(n) * kSpacing);
        event.kind = EventKind::Midi;
        event.bytes[0] = 0x90;
        event.bytes[1] = static_cast<std::uint8_t>(48 + n % 24);
        event.bytes[2] = 90;
        event.duration = kSpacing / 2;
        TrackInsertEvent(track, &event);
    }
    sequencer.SeqRegisterTrackList(&list);
    sequencer.SeqSetTicksPerQ(kTicksPerQuarter);
    sequencer.SeqSetTempo(120);

    double cpu = 0, wall = 0;
    for (auto _ : state) {
        TrackListSeek(&list, 0);
        TrackListMark(&list);
        sequencer.SeqSetTime(0);
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        sequencer.SeqStartPlay(0, kNotes * kSpacing + kTicksPerQuarter);
        while (sequencer.SeqGetState() & SEQ_PLAYING)
            std::this_thread::sleep_for(50ms);
        cpu = CpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<double> frames;
    unsigned frame = 0;
    while (std::fscanf(probe.out, "%u", &frame) == 1)
        frames.push_back(frame);
    sequencer.Shutdown();
    timer.reset();
    TrackListFree(&list);
    if (frames.size() != static_cast<std::size_t>(kNotes) ||
        !std::is_sorted(frames.begin(), frames.end())) {
        state.SkipWithError("notes lost or out of order");
        return;
    }
    // Deviation from the grid, with the median offset (the constant latency) taken out.
    std::vector<double> offsets;
    for (int n = 0; n < kNotes; ++n)
        offsets.push_back(frames[static_cast<std::size_t>(n)] - n * kSpacingFrames);
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double latency = sorted[sorted.size() / 2];
    std::vector<double> deviationMs;
    for (double o : offsets)
        deviationMs.push_back(std::abs(o - latency) * 1000.0 / kSampleRate);
    std::sort(deviationMs.begin(), deviationMs.end());
    auto at = [&](double q) {
        return deviationMs[static_cast<std::size_t>(q * (deviationMs.size() - 1))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = deviationMs.back();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

BENCHMARK(SixteenthsThroughJack)
    ->ArgName("period")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0)
        return RunProbe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
