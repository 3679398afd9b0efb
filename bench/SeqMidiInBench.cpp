// The MIDI-in handler: its cost per message (called directly, as the MIDI service would), and
// the time from the callback to the delivery of its posted WM_MIDIINPUT on a second thread that
// dispatches posted messages as the user-interface thread does. Latency in microseconds:
// median and 99th percentile.

#include "seq/Sequencer.h"

#include "lesson/MidiEventBuffer.h"
#include "platform/MidiDevices.h"
#include "platform/TimerService.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Measures a Sequencer's MIDI-in handler in two ways, both with loopback devices and a manual
// timer. HandlerCost calls it in a tight loop with a poster that discards messages, so no delivery
// cost is included. PostToDelivery uses the real window poster and a second thread, and pairs each
// send time with the arrival time Receiver notes. The handler is called directly in both, with a
// callback record that points to the sequencer.
class CountingPoster final : public platform::MessagePoster {
public:
    // Reports success without queuing anything, so no backlog builds up during millions of calls.
    // Relaxed order is enough for a counter that guards no other data.
    bool Post(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) override {
        m_posts.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<std::uint64_t> m_posts{0};
};

class NoSound final : public platform::SoundPlayer {
public:
    bool Load(const std::string&, const std::string&) override { return false; }
    bool Play(const std::string&, bool) override { return false; }
    bool IsPlaying() override { return false; }
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The names must match those given to LoopbackMidiService in both benchmarks.
MidiDeviceTable OneInOneOut() {
    MidiDeviceTable table{};
    table.inputCount = 1;
    table.outputCount = 1;
    table.inputs[0].selected = 1;
    std::strcpy(table.inputs[0].name, "Keys");
    table.outputs[0].selected = 1;
    std::strcpy(table.outputs[0].name, "Synth");
    return table;
}

// range(0): 0 capture only, 1 also recording, 2 also key bindings (no match), 3 also through.
void HandlerCost(benchmark::State& state) {
    // Each mode keeps the features of the modes below it, so the difference between neighbouring
    // results is the cost of the feature added.
    const int mode = static_cast<int>(state.range(0));
    platform::ManualTimerService timer;
    platform::LoopbackMidiService midi({"Keys"}, {"Synth"});
    CountingPoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{timer, midi, poster, sound, ""});
    sequencer.InstallDeviceTable(OneInOneOut());
    sequencer.SeqSetMidiThru(mode >= 3 ? 1 : 0, 1, 0);
    // The handle belongs to no window; CountingPoster ignores it.
    sequencer.SeqCaptureOn(reinterpret_cast<platform::HWND>(std::uintptr_t{1}));
    if (mode >= 2) {
        MidiKeyBindings bindings{};
        bindings.MidiKeyBindingsEnabled = 1;
        bindings.MidiShiftKeyOn = 1;
        bindings.KeyShift = 21;
        // The messages sent below use notes 36 to 83, so neither 22 nor the shift key 21 is ever
        // played.
        std::memset(bindings.note, 22, sizeof bindings.note);
        sequencer.SeqSetMidiKeyBindings(&bindings);
        sequencer.SeqSetMidiKeyBindingsNotify(reinterpret_cast<platform::HWND>(std::uintptr_t{2}));
    }
    constexpr std::uint32_t kCapacity = 1u << 20;
    MidiEventBuffer* buffer = AllocMidiEventBuffer(kCapacity);
    TrackList list;
    std::memset(&list, 0, sizeof list);
    TrackListInit(&list);
    if (mode >= 1) {
        MetronomeSettings quiet{};
        quiet.Port = 1;
        sequencer.SeqSetMetronome(&quiet);
        sequencer.SeqRegisterTrackList(&list);
        sequencer.SeqStartRecord(0xFFFFFF, buffer);
    }
    seq::SeqCallbackData record{nullptr, 0, {buffer}, 0, &sequencer};
    std::uint32_t i = 0;
    MidiEvent event{};
    for (auto _ : state) {
        // Even counts send a note-on and odd counts the note-off for the same key. Counts 0 and 1
        // give 0x642490 and 0x642480, both for key 36; the keys return to 36 after 96 messages.
        const std::uint32_t message = (i & 1 ? 0x80u : 0x90u) | (36 + i / 2 % 48) << 8 | 100u << 16;
        sequencer.SeqMidiInHandler(&record, platform::MIM_DATA, message);
        // Empties the buffer every 524,288 messages, half the capacity it was allocated with, so
        // that recording does not fill it. The clock is stopped meanwhile.
        if (++i % (kCapacity / 2) == 0) {
            state.PauseTiming();
            while (GetMidiEvent(buffer, &event)) {
            }
            midi.ClearSent();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Recording was given this buffer, so it is stopped and the sequencer shut down before the
    // buffer is freed.
    sequencer.SeqStopRecord();
    sequencer.Shutdown();
    FreeMidiEventBuffer(buffer);
}

BENCHMARK(HandlerCost)->ArgName("mode")->DenseRange(0, 3);

// Receives the posted input messages on the dispatching thread and notes their arrival.
class Receiver final : public platform::MessageTarget {
public:
    // Written only on the dispatching thread and read after that thread is joined, so it needs no
    // lock.
    std::vector<std::int64_t> arrivals;
    platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM,
                                    platform::LPARAM) override {
        if (message == WM_MIDIINPUT)
            arrivals.push_back(NowNs());
        return 0;
    }
};

// Wakes the dispatching thread when a message is posted. The flag is set under the mutex, so a
// wake that comes while the thread is not waiting is kept for its next wait.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    static void Wake(void* context) {
        auto* w = static_cast<Wakeup*>(context);
        {
            std::lock_guard lock(w->mutex);
            w->pending = true;
        }
        w->cv.notify_one();
    }
};

void PostToDelivery(benchmark::State& state) {
    constexpr int kMessages = 2000;
    platform::ManualTimerService timer;
    platform::LoopbackMidiService midi({"Keys"}, {"Synth"});
    platform::WindowMessagePoster poster;
    NoSound sound;
    seq::Sequencer sequencer(seq::SeqServices{timer, midi, poster, sound, ""});
    sequencer.InstallDeviceTable(OneInOneOut());
    sequencer.SeqSetMidiThru(0, 1, 0);

    Wakeup wakeup;
    platform::SetPostWakeup(&Wakeup::Wake, &wakeup);
    Receiver receiver;
    std::atomic<platform::HWND> window{nullptr};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        // The window is created on the thread that dispatches its messages, and the atomic handle
        // tells the sending thread that it is ready.
        window.store(platform::CreateWindowHandle(&receiver));
        while (!stop.load()) {
            std::unique_lock lock(wakeup.mutex);
            // Nothing signals the condition when stop is set, so the 20 ms limit is what lets the
            // thread notice it.
            wakeup.cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return wakeup.pending; });
            // Cleared before dispatching: a post that arrives during the dispatch sets it again,
            // and the next wait returns at once.
            wakeup.pending = false;
            lock.unlock();
            platform::DispatchPostedMessages();
        }
        // Delivers what was posted after the last pass, before the window goes.
        platform::DispatchPostedMessages();
        platform::DestroyWindowHandle(window.load());
    });
    while (!window.load())
        std::this_thread::yield();
    sequencer.SeqCaptureOn(window.load());
    seq::SeqCallbackData record{nullptr, 0, {nullptr}, 0, &sequencer};

    std::vector<std::int64_t> sentAt;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Taken before the call, so the latency includes the handler's own time.
            sentAt.push_back(NowNs());
            sequencer.SeqMidiInHandler(&record, platform::MIM_DATA,
                                       0x90u | static_cast<std::uint32_t>(36 + i % 48) << 8 |
                                           100u << 16);
            // A played note every half millisecond: far faster than hands, slow enough that
            // each delivery is measured on its own.
            const std::int64_t until = NowNs() + 500'000;
            while (NowNs() < until)
                std::this_thread::yield();
        }
    }
    stop.store(true);
    // After the join the arrivals can be read, and the wake-up hook can be removed before the
    // local Wakeup it points to is destroyed.
    ui.join();
    platform::SetPostWakeup(nullptr, nullptr);

    std::vector<double> latencyUs;
    // Pairs the i-th send with the i-th arrival, which holds only if messages arrive in order and
    // none is lost; the delivered counter should equal the 2,000 sent.
    for (std::size_t i = 0; i < std::min(sentAt.size(), receiver.arrivals.size()); ++i)
        latencyUs.push_back(static_cast<double>(receiver.arrivals[i] - sentAt[i]) / 1000.0);
    std::sort(latencyUs.begin(), latencyUs.end());
    auto at = [&](double q) {
        return latencyUs.empty() ? 0.0
                                 : latencyUs[static_cast<std::size_t>(q * (latencyUs.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latencyUs.empty() ? 0.0 : latencyUs.back();
    state.counters["delivered"] = static_cast<double>(receiver.arrivals.size());
    sequencer.Shutdown();
}

// One iteration already sends all 2,000 messages and takes at least a second; wall time is used
// because much of it is spent waiting.
BENCHMARK(PostToDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
