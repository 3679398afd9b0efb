#pragma once

// A 15-bit random source (0 to 32767), as the lesson algorithms assume. Tests script it.

#include "platform/Export.h"

#include <vector>

namespace platform {

constexpr int kRandMax = 32767;

// UI thread. Returns the next number from the installed source.
PLATFORM_API int Rand();
// Seeds the default source.
PLATFORM_API void SRand(unsigned seed);

// Test support: Rand returns these values in order (each taken modulo 32768), then repeats the
// last; an empty list restores the default source.
PLATFORM_API void ScriptRand(std::vector<int> values);

} // namespace platform
