// Reading one key from a small settings file, as the program does dozens of times at start-up;
// the cost should follow the file's size, not the size limit.

#include "platform/Profile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string SmallProfile() {
    const std::string path = "/tmp/mavon_profile_bench_" + std::to_string(::getpid()) + ".ini";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[MIDI]\nInput=Loopback In\nOutput=Loopback Out\n[Metronome]\nOn=1\nVolume=80\n"
           "[Keys]\nStart=32\n";
    return path;
}

void BM_GetPrivateProfileStringSmallFile(benchmark::State& state) {
    const std::string path = SmallProfile();
    char value[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::GetPrivateProfileString("Keys", "Start", "", value, sizeof value, path));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_GetPrivateProfileStringSmallFile);

} // namespace

BENCHMARK_MAIN();
