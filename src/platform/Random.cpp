/*
 * Hands out 15-bit random numbers from a seeded generator, or from a scripted list while one is
 * installed, with one mutex guarding both sources.
 */
#include "platform/Random.h"

#include <cstdint>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
// The classic linear congruential generator, so a seed gives the same sequence every run.
std::uint32_t g_state = 1;
std::vector<int> g_script;
std::size_t g_scriptNext = 0;

// The second remainder brings negative input into range: -1 gives 32767, and 32768 gives 0.
int To15Bits(int value) {
    return ((value % (kRandMax + 1)) + kRandMax + 1) % (kRandMax + 1);
}

} // namespace

int Rand() {
    std::lock_guard lock(g_mutex);
    if (!g_script.empty()) {
        int value = g_script[g_scriptNext];
        if (g_scriptNext + 1 < g_script.size())
            ++g_scriptNext;
        return To15Bits(value);
    }
    // Unsigned wraparound is the modulus. Seed 1 gives state 1103527590, so 16838.
    g_state = g_state * 1103515245u + 12345u;
    return static_cast<int>((g_state >> 16) & kRandMax);
}

void SRand(unsigned seed) {
    std::lock_guard lock(g_mutex);
    g_state = seed;
}

void ScriptRand(std::vector<int> values) {
    std::lock_guard lock(g_mutex);
    g_script = std::move(values);
    g_scriptNext = 0;
}

} // namespace platform
