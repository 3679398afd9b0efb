#pragma once

// The reader of the wave files the sound player loads: RIFF/WAVE with uncompressed PCM, 8-bit
// unsigned or 16-bit signed samples, one or two channels, 8000 to 192000 frames per second.

#include "platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct WaveSound {
    unsigned channels = 0;
    unsigned rate = 0;                 // frames per second
    std::vector<std::int16_t> samples; // interleaved; 8-bit files are widened to 16 bits
    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads `size` bytes; never reads outside them. Chunks are walked within the file (and within
// the RIFF size where that is smaller); unknown chunks are skipped. Empty for anything else:
// a truncated or missing chunk, another format, a sample layout that does not add up, no frames.
// A trailing partial frame is dropped. Any thread.
PLATFORM_API std::optional<WaveSound> ParseWave(const std::uint8_t* data, std::size_t size);

} // namespace platform
