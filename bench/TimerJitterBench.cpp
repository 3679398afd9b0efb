// Lateness of the system timer service's periodic ticks: how long after its absolute deadline
// each tick's callback is entered. Reported in microseconds as median, 99th percentile and max,
// with the process's CPU time while the timer runs as a percentage of one core.

#include "platform/TimerService.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A periodic timer stamps each callback's entry into an array sized beforehand, and the benchmark
// then subtracts the deadline that tick should have met. The callback writes a time first and
// publishes it by raising the count; the benchmark polls the count and reads the times only after
// enough have arrived and the timer is killed. Deadlines are reckoned from a clock reading taken
// just before SetEvent, so a delay in setting the timer counts as lateness.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Ticks {
    std::vector<std::int64_t> times;
    std::atomic<std::size_t> count{0};

    static void Callback(platform::UINT, platform::UINT, platform::DWORD_PTR user,
                         platform::DWORD_PTR, platform::DWORD_PTR) {
        auto* t = reinterpret_cast<Ticks*>(user);
        std::size_t n = t->count.load(std::memory_order_relaxed);
        // Ticks that arrive after the array is full are dropped, as is any tick of the warm-up
        // timer, whose array is empty.
        if (n < t->times.size()) {
            t->times[n] = NowNs();
            // The release store pairs with the acquire load in the polling loop, so a count seen
            // there guarantees that the times below it are written.
            t->count.store(n + 1, std::memory_order_release);
        }
    }
};

void TimerLateness(benchmark::State& state) {
    const auto periodMs = static_cast<platform::UINT>(state.range(0));
    const auto tickCount = static_cast<std::size_t>(state.range(1));
    auto timers = platform::CreateSystemTimerService();
    // The first timer starts the service's thread; keep that out of the measured deadlines.
    Ticks warmUp;
    timers->KillEvent(timers->SetEvent(1000, 1, &Ticks::Callback,
                                       reinterpret_cast<platform::DWORD_PTR>(&warmUp),
                                       platform::TIME_ONESHOT));
    std::vector<double> lateUs;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        Ticks ticks;
        ticks.times.resize(tickCount);
        const std::int64_t start = NowNs();
        const double cpuStart = CpuSeconds();
        platform::UINT id = timers->SetEvent(periodMs, 1, &Ticks::Callback,
                                             reinterpret_cast<platform::DWORD_PTR>(&ticks),
                                             platform::TIME_PERIODIC);
        // Sleeping between polls keeps the waiting thread's share of the measured CPU time small.
        while (ticks.count.load(std::memory_order_acquire) < tickCount)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        timers->KillEvent(id);
        cpu += CpuSeconds() - cpuStart;
        wall += static_cast<double>(NowNs() - start) / 1e9;
        for (std::size_t n = 0; n < tickCount; ++n) {
            // Tick n is due n + 1 periods after the start: with a 5-ms period, tick 2 is due at 15
            // ms, and entering at 15.08 ms gives 80 microseconds.
            std::int64_t deadline = start + static_cast<std::int64_t>(n + 1) * periodMs * 1'000'000;
            lateUs.push_back(static_cast<double>(ticks.times[n] - deadline) / 1000.0);
        }
    }
    std::sort(lateUs.begin(), lateUs.end());
    // Rounds down to a sample: for 5000 values, 0.99 * 4999 = 4949.01 picks index 4949.
    auto at = [&](double q) { return lateUs[static_cast<std::size_t>(q * (lateUs.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = lateUs.back();
    state.counters["ticks"] = static_cast<double>(lateUs.size());
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

// Both settings run for about five seconds: 5000 ticks of 1 ms and 1000 ticks of 5 ms.
BENCHMARK(TimerLateness)
    ->Args({1, 5000})
    ->Args({5, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
