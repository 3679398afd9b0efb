// Timing of playback on the real timer service: a dense passage (16 notes per beat at 120 bpm
// and 480 ticks per quarter note) plays for 20 seconds to the loopback output, and each
// message's send time is compared with its ideal time: one period after SeqStartPlay returned
// (the timer's first deadline) plus its tick over the rate (0.96 ticks per ms). Reported in
// microseconds: median, 99th percentile and maximum of the deviation, on an idle machine (busy:0)
// and with every core kept busy by spinning threads (busy:1). The clock moves in whole 1-ms
// periods, so even a perfect timer sends up to one period late: quant_* give that share alone,
// computed with the same clock.
//
// PlayingCpu: the CPU the process uses (getrusage, user + system, in percent of one core) while
// the sequencer plays a lesson-like passage (eighth notes in two tracks at 120 bpm, 480 ticks
// per quarter note, so a 1-ms period) for 10 s on the real timer service and the loopback output
// (mode:0), and while it records over the same passage (mode:1). The main thread only sleeps.

#include "seq/Sequencer.h"

#include "lesson/MidiEventBuffer.h"
#include "lesson/TrackList.h"
#include "platform/MidiDevices.h"
#include "platform/TimerService.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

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

constexpr std::int32_t kTicksPerQuarter = 480;
constexpr std::uint32_t kNoteSpacing = kTicksPerQuarter / 16;
constexpr std::uint16_t kNoteLength = 20;
constexpr int kSeconds = 20;

void DensePassage(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    auto timer = platform::CreateSystemTimerService();
    platform::LoopbackMidiService midi({}, {"Synth"});
    NoPoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{*timer, midi, poster, sound, ""});
    MidiDeviceTable table{};
    table.outputCount = 1;
    table.outputs[0].selected = 1;
    std::strcpy(table.outputs[0].name, "Synth");
    sequencer.InstallDeviceTable(table);
    MetronomeSettings quiet{};
    quiet.Port = 1;
    sequencer.SeqSetMetronome(&quiet);

    // 120 bpm: 2 beats per second.
    const std::uint32_t lastTick = kSeconds * 2 * kTicksPerQuarter;
    TrackList list;
    std::memset(&list, 0, sizeof list);
    TrackListInit(&list);
    list.ticksPerQuarter = kTicksPerQuarter;
    TrackHeader* track = TrackAlloc(lastTick / kNoteSpacing + 32);
    track->number = 0;
    TrackListInsert(&list, track);
    for (std::uint32_t tick = 0; tick < lastTick; tick += kNoteSpacing) {
        TrackEvent event{};
        EventSetTime(&event, tick);
        event.kind = EventKind::Midi;
        event.bytes[0] = 0x90;
        event.bytes[1] = static_cast<std::uint8_t>(48 + tick / kNoteSpacing % 24);
        event.bytes[2] = 90;
        event.duration = kNoteLength;
        TrackInsertEvent(track, &event);
    }
    sequencer.SeqRegisterTrackList(&list);
    sequencer.SeqSetTicksPerQ(kTicksPerQuarter);
    sequencer.SeqSetTempo(120);
    const double ticksPerMs = sequencer.Tempo().ticksPerMs;
    const unsigned period = sequencer.TimerPeriod();

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    if (busy) {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([&] {
                std::uint64_t x = 1;
                while (!stop.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(x = x * 6364136223846793005u + 1);
            });
    }

    // The period at which each tick is first reached, by the sequencer's own arithmetic.
    std::vector<std::uint32_t> periodOfTick;
    double clock = 0;
    for (std::uint32_t k = 0; periodOfTick.size() <= lastTick + kTicksPerQuarter; ++k) {
        while (periodOfTick.size() <= static_cast<std::size_t>(clock))
            periodOfTick.push_back(k);
        clock += sequencer.TicksPerPeriod();
    }

    std::vector<double> deviationUs;
    std::vector<double> quantUs;
    double startCallUs = 0;
    for (auto _ : state) {
        midi.ClearSent();
        TrackListSeek(&list, 0);
        TrackListMark(&list);
        sequencer.SeqSetTime(0);
        const auto before = std::chrono::steady_clock::now();
        sequencer.SeqStartPlay(0, lastTick + kTicksPerQuarter);
        // The first tick is due one period after the timer was set, at the end of the call.
        const double start =
            static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count()) +
            period * 1000.0;
        startCallUs = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - before)
                                              .count());
        while (sequencer.SeqGetState() & SEQ_PLAYING)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Each note's on and off, in the order sent; their ticks follow from the passage.
        std::map<std::uint32_t, std::uint32_t> onTick; // note -> tick of its last note-on
        std::uint32_t nextOn = 0;
        const std::vector<platform::LoopbackMidiService::SentMessage> sentMessages = midi.Sent();
        for (const auto& sent : sentMessages) {
            const std::uint32_t note = sent.message >> 8 & 0x7F;
            std::uint32_t tick = 0;
            if ((sent.message & 0xF0) == 0x90) {
                tick = nextOn;
                onTick[note] = tick;
                nextOn += kNoteSpacing;
            } else {
                tick = onTick[note] + kNoteLength;
            }
            const double idealUs = start + tick / ticksPerMs * 1000.0;
            deviationUs.push_back(static_cast<double>(sent.timeUs) - idealUs);
            quantUs.push_back(periodOfTick[tick] * period * 1000.0 - tick / ticksPerMs * 1000.0);
        }
    }
    stop.store(true);
    for (std::thread& t : spinners)
        t.join();

    std::sort(deviationUs.begin(), deviationUs.end());
    std::sort(quantUs.begin(), quantUs.end());
    auto at = [&](double q) {
        return deviationUs.empty()
                   ? 0.0
                   : deviationUs[static_cast<std::size_t>(q * (deviationUs.size() - 1))];
    };
    auto quantAt = [&](double q) {
        return quantUs.empty() ? 0.0 : quantUs[static_cast<std::size_t>(q * (quantUs.size() - 1))];
    };
    state.counters["start_call_us"] = startCallUs;
    state.counters["quant_median_us"] = quantAt(0.5);
    state.counters["quant_p99_us"] = quantAt(0.99);
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = deviationUs.empty() ? 0.0 : deviationUs.back();
    state.counters["min_us"] = deviationUs.empty() ? 0.0 : deviationUs.front();
    state.counters["messages"] = static_cast<double>(deviationUs.size());

    sequencer.Shutdown();
    timer.reset();
    TrackListFree(&list);
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PlayingCpu(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    constexpr int kCpuSeconds = 10;
    auto timer = platform::CreateSystemTimerService();
    platform::LoopbackMidiService midi({"Keys"}, {"Synth"});
    NoPoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{*timer, midi, poster, sound, ""});
    MidiDeviceTable table{};
    table.inputCount = 1;
    table.inputs[0].selected = 1;
    std::strcpy(table.inputs[0].name, "Keys");
    table.outputCount = 1;
    table.outputs[0].selected = 1;
    std::strcpy(table.outputs[0].name, "Synth");
    sequencer.InstallDeviceTable(table);
    MetronomeSettings quiet{};
    quiet.Port = 1;
    sequencer.SeqSetMetronome(&quiet);

    const std::uint32_t lastTick = kCpuSeconds * 2 * kTicksPerQuarter;
    TrackList list;
    std::memset(&list, 0, sizeof list);
    TrackListInit(&list);
    list.ticksPerQuarter = kTicksPerQuarter;
    for (std::uint32_t number = 0; number < 2; ++number) {
        TrackHeader* track = TrackAlloc(lastTick / (kTicksPerQuarter / 2) + 32);
        track->number = number;
        TrackListInsert(&list, track);
        for (std::uint32_t tick = 0; tick < lastTick; tick += kTicksPerQuarter / 2) {
            TrackEvent event{};
            EventSetTime(&event, tick);
            event.kind = EventKind::Midi;
            event.bytes[0] = 0x90;
            event.bytes[1] = static_cast<std::uint8_t>((number ? 48 : 64) + tick / 240 % 12);
            event.bytes[2] = 90;
            event.duration = kTicksPerQuarter / 2 - 20;
            TrackInsertEvent(track, &event);
        }
    }
    sequencer.SeqRegisterTrackList(&list);
    sequencer.SeqSetTicksPerQ(kTicksPerQuarter);
    sequencer.SeqSetTempo(120);
    MidiEventBuffer* buffer = AllocMidiEventBuffer(256);

    for (auto _ : state) {
        TrackListSeek(&list, 0);
        TrackListMark(&list);
        sequencer.SeqSetTime(0);
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (recording)
            sequencer.SeqStartRecord(lastTick, buffer);
        else
            sequencer.SeqStartPlay(0, lastTick);
        std::this_thread::sleep_for(std::chrono::seconds(kCpuSeconds));
        if (recording)
            sequencer.SeqStopRecord();
        else
            sequencer.SeqStopPlay();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds() - before) / seconds;
        state.counters["messages"] = static_cast<double>(midi.Sent().size());
        midi.ClearSent();
    }
    sequencer.Shutdown();
    timer.reset();
    FreeMidiEventBuffer(buffer);
    TrackListFree(&list);
}

BENCHMARK(PlayingCpu)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(DensePassage)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
