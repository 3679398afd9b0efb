#pragma once

// The random numbers of the lesson document: seeded when a lesson opens, drawn for the drawing
// variant. The section choice of the lesson layer draws from platform::Rand, which the real
// source seeds too; tests script both through platform::ScriptRand.

#include "platform/Random.h"

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(unsigned seed) = 0;
    // 0 to 32767.
    virtual int Next() = 0;
};

class PlatformRandom final : public RandomSource {
public:
    void Seed(unsigned seed) override { platform::SRand(seed); }
    int Next() override { return platform::Rand(); }
};
