// MIDI timing as a synthesiser hears it: the sequencer plays 160 sixteenth notes at 120 bpm on the
// real timer service through the JACK backend into a probe client, a separate process that
// notes the frame of every note-on. Each run starts its own JACK server (dummy driver, 48 kHz)
// with the period given (frames). Reported: the median, 99th percentile and maximum deviation of
// the note-ons from the ideal grid (ms, after taking out the constant latency), and the CPU time
// of the playing process while it plays, as a percentage of one core.
//
// MIDI through as the player hears it: the probe process also plays a keyboard (a second client)
// into the sequencer's input, which routes each note through to the probe's synthesiser.
// Reported: the median, 99th percentile and maximum latency from the keyboard's frame to the
// synthesiser's frame (ms), and the goal for the 99th percentile, one period plus 1 ms.
//
// Run by hand: bin/jack_timing_bench (needs jackd; takes about two minutes).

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
constexpr int kProbeNotes = 200; // room for the through probe's notes too
constexpr std::int32_t kTicksPerQuarter = 480;
constexpr std::uint32_t kSpacing = kTicksPerQuarter / 4; // a sixteenth
constexpr std::uint32_t kSampleRate = 48000;
constexpr double kSpacingFrames = kSampleRate * 0.125; // 125 ms at 120 bpm

using namespace std::chrono_literals;

// ---- the probe process ----

std::atomic<int> g_probeCount{0};
std::uint32_t g_probeFrames[kProbeNotes];
std::uint8_t g_probeNotes[kProbeNotes];
std::uint32_t g_probeStart = 0; // through probe: the frame of the first key press
int g_probeWanted = kNotes;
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
        if (n < g_probeWanted) {
            g_probeFrames[n] = cycle + event.time;
            g_probeNotes[n] = event.buffer[1];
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

// ---- the through probe: a keyboard and a synthesiser, two clients of one process ----

constexpr int kThroughNotes = 200;
// Between two key presses: not a multiple of any period, so the presses fall on every part of
// the cycles.
constexpr double kPressSpacingFrames = kSampleRate * 0.0297;

std::atomic<bool> g_keysGo{false};
std::atomic<int> g_keysPlayed{0};
std::uint32_t g_keysFrames[kThroughNotes];
std::uint32_t g_keysNextFrame = 0;
jack_client_t* g_keysClient = nullptr;
jack_port_t* g_keysPort = nullptr;

int KeysProcess(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(g_keysPort, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t cycle = jack_last_frame_time(g_keysClient);
    if (!g_keysGo.load(std::memory_order_acquire))
        return 0;
    int n = g_keysPlayed.load(std::memory_order_relaxed);
    if (g_keysNextFrame == 0)
        g_keysNextFrame = g_probeStart;
    while (n < kThroughNotes && g_keysNextFrame < cycle + frames) {
        const jack_nframes_t offset = g_keysNextFrame >= cycle ? g_keysNextFrame - cycle : 0;
        const unsigned char on[3] = {0x90, static_cast<unsigned char>(36 + n % 60), 90};
        if (jack_midi_event_write(buffer, offset, on, 3) != 0)
            break;
        g_keysFrames[n] = cycle + offset;
        ++n;
        g_keysNextFrame = static_cast<std::uint32_t>(g_probeStart + n * kPressSpacingFrames);
    }
    g_keysPlayed.store(n, std::memory_order_release);
    return 0;
}

// Writes "ready" once both ports exist, starts playing at a line on its input, then writes
// "pressed <frame> <note>" for each key press and "heard <frame> <note>" for each note-on that
// arrived, when all notes came or after a few seconds more than the presses take.
int RunThroughProbe() {
    g_probeWanted = kThroughNotes;
    g_probeClient = jack_client_open("mavon-probe", JackNoStartServer, nullptr);
    g_keysClient = jack_client_open("mavon-keys", JackNoStartServer, nullptr);
    if (!g_probeClient || !g_keysClient)
        return 1;
    g_probePort =
        jack_port_register(g_probeClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    g_keysPort =
        jack_port_register(g_keysClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(g_probeClient, &ProbeProcess, nullptr);
    jack_set_process_callback(g_keysClient, &KeysProcess, nullptr);
    if (!g_probePort || !g_keysPort || jack_activate(g_probeClient) != 0 ||
        jack_activate(g_keysClient) != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    g_probeStart = jack_frame_time(g_keysClient) + kSampleRate / 10;
    g_keysGo.store(true, std::memory_order_release);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while ((g_probeCount.load(std::memory_order_acquire) < kThroughNotes ||
            g_keysPlayed.load(std::memory_order_acquire) < kThroughNotes) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    for (int i = 0; i < g_keysPlayed.load(std::memory_order_acquire); ++i)
        std::printf("pressed %u %d\n", g_keysFrames[i], 36 + i % 60);
    for (int i = 0; i < g_probeCount.load(std::memory_order_acquire); ++i)
        std::printf("heard %u %u\n", g_probeFrames[i], unsigned{g_probeNotes[i]});
    std::fflush(stdout);
    jack_client_close(g_keysClient);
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
    FILE* in = nullptr; // the child's standard input, when asked for

    ~Child() {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool Spawn(Child& child, const std::vector<std::string>& args, bool path, bool capture,
           FILE** input = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    int inFds[2] = {-1, -1};
    if (input) {
        if (pipe(inFds) != 0)
            return false;
        posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inFds[1]);
    }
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
    if (input) {
        close(inFds[0]);
        *input = fdopen(inFds[1], "w");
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

// A JACK server of this process's own (dummy driver) with the benchmark's period, which the
// clients of this process reach; false (and the benchmark skipped) when it does not start.
bool StartServer(benchmark::State& state, Child& jackd) {
    const auto period = static_cast<unsigned>(state.range(0));
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    const std::string server = "mavon-bench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    if (!Spawn(jackd,
               {"jackd", "--name", server, "-d", "dummy", "-r", std::to_string(kSampleRate), "-p",
                std::to_string(period)},
               true, false)) {
        state.SkipWithError("jackd did not start");
        return false;
    }
    for (int i = 0; i < 100 && !ServerRuns(); ++i)
        std::this_thread::sleep_for(50ms);
    return true;
}

void SixteenthsThroughJack(benchmark::State& state) {
    Child jackd;
    if (!StartServer(state, jackd))
        return;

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

// Through latency: the keyboard of the probe process plays into the sequencer, which routes
// every note through to the probe's synthesiser.
void ThroughOnJack(benchmark::State& state) {
    const auto period = static_cast<unsigned>(state.range(0));
    Child jackd;
    if (!StartServer(state, jackd))
        return;

    Child probe;
    char ready[16] = {};
    if (!Spawn(probe, {"/proc/self/exe", "--through-probe"}, false, true, &probe.in) ||
        !probe.out || !std::fgets(ready, sizeof ready, probe.out)) {
        state.SkipWithError("the probe did not start");
        return;
    }

    auto timer = platform::CreateSystemTimerService();
    auto midi = platform::CreateMidiDeviceService("jack");
    int input = -1, output = -1;
    for (platform::UINT i = 0; i < midi->InputCount(); ++i)
        if (midi->InputName(i) == "mavon-keys:out")
            input = static_cast<int>(i);
    for (platform::UINT i = 0; i < midi->OutputCount(); ++i)
        if (midi->OutputName(i) == "mavon-probe:in")
            output = static_cast<int>(i);
    if (input < 0 || output < 0) {
        state.SkipWithError("no probe ports");
        return;
    }
    NoPoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{*timer, *midi, poster, sound, ""});
    MidiDeviceTable table{};
    table.inputCount = 1;
    table.inputs[0].selected = 1;
    table.inputs[0].deviceId = static_cast<std::uint16_t>(input);
    std::strcpy(table.inputs[0].name, "mavon-keys:out");
    table.outputCount = 1;
    table.outputs[0].selected = 1;
    table.outputs[0].deviceId = static_cast<std::uint16_t>(output);
    std::strcpy(table.outputs[0].name, "mavon-probe:in");
    sequencer.InstallDeviceTable(table);
    MetronomeSettings quiet{};
    quiet.Port = 1;
    sequencer.SeqSetMetronome(&quiet);
    sequencer.SeqSetMidiThru(1, 1, 0);
    // Capture starts the input; nobody reads what it posts.
    sequencer.SeqCaptureOn(reinterpret_cast<platform::HWND>(std::uintptr_t{1}));
    std::this_thread::sleep_for(300ms); // the new connections take a few cycles

    // Each note heard belongs to the last press of its note before it; a note the server
    // dropped for a late client (the server runs asynchronously, as a user's does) is counted.
    std::vector<std::pair<unsigned, unsigned>> pressed, heard; // (frame, note)
    for (auto _ : state) {
        std::fputs("go\n", probe.in);
        std::fflush(probe.in);
        char kind[16];
        unsigned frame = 0, note = 0;
        while (std::fscanf(probe.out, "%15s %u %u", kind, &frame, &note) == 3)
            (std::strcmp(kind, "pressed") == 0 ? pressed : heard).emplace_back(frame, note);
    }
    sequencer.Shutdown();
    timer.reset();
    // A press heard twice counts as repeated, one never heard as lost.
    std::vector<double> latencyMs;
    std::vector<int> heardCount(pressed.size(), 0);
    for (auto [frame, note] : heard) {
        std::size_t press = pressed.size();
        for (std::size_t i = 0; i < pressed.size(); ++i)
            if (pressed[i].second == note && pressed[i].first <= frame)
                press = i;
        if (press == pressed.size())
            continue;
        if (heardCount[press]++ == 0)
            latencyMs.push_back((static_cast<double>(frame) - pressed[press].first) * 1000.0 /
                                kSampleRate);
    }
    if (pressed.size() != static_cast<std::size_t>(kThroughNotes) || latencyMs.empty()) {
        state.SkipWithError("the keyboard did not play");
        return;
    }
    state.counters["lost"] =
        static_cast<double>(std::count(heardCount.begin(), heardCount.end(), 0));
    state.counters["repeated"] = static_cast<double>(
        std::count_if(heardCount.begin(), heardCount.end(), [](int n) { return n > 1; }));
    std::sort(latencyMs.begin(), latencyMs.end());
    auto at = [&](double q) {
        return latencyMs[static_cast<std::size_t>(q * (latencyMs.size() - 1))];
    };
    const double periodMs = period * 1000.0 / kSampleRate;
    state.counters["period_ms"] = periodMs;
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencyMs.back();
    state.counters["goal_p99_ms"] = periodMs + 1.0;
}

BENCHMARK(ThroughOnJack)
    ->ArgName("period")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
    if (argc > 1 && std::strcmp(argv[1], "--through-probe") == 0)
        return RunThroughProbe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
