/*
 * Turns the bytes of a wave file in memory into interleaved 16-bit samples. A walk over the chunks
 * only notes where the format and sample data lie, so they may come in either order; the format
 * fields are checked next, and only then are samples allocated and converted.
 */
#include "platform/WaveFile.h"

#include <cstring>

namespace platform {

namespace {

// Builds the little-endian value byte by byte, whatever the host's byte order or the alignment: 44
// AC 00 00 gives 44100. The caller must have checked that four bytes exist.
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Chunk {
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
};

} // namespace

std::optional<WaveSound> ParseWave(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    // Writers that stream leave the RIFF size wrong; the file's own size bounds the walk.
    std::size_t end = size;
    // 64 bits keep the added 8 from wrapping. A size field of 0 gives 8, too small for the 12-byte
    // header, and is ignored.
    std::uint64_t riffEnd = std::uint64_t{U32(data + 4)} + 8;
    if (riffEnd >= 12 && riffEnd < end)
        end = static_cast<std::size_t>(riffEnd);

    Chunk format, samples;
    std::size_t pos = 12;
    while (end - pos >= 8) {
        const std::uint8_t* header = data + pos;
        std::size_t bodySize = U32(header + 4);
        std::size_t bodyStart = pos + 8;
        // Compared by subtraction, since bodyStart + bodySize could wrap where size_t has 32 bits.
        if (bodySize > end - bodyStart)
            return std::nullopt; // a chunk that runs past the end: truncated
        Chunk chunk{data + bodyStart, bodySize};
        if (std::memcmp(header, "fmt ", 4) == 0 && !format.body)
            format = chunk;
        else if (std::memcmp(header, "data", 4) == 0 && !samples.body)
            samples = chunk;
        // Chunks are padded to an even size; the pad may be missing after the last one.
        std::size_t next = bodySize + (bodySize & 1);
        if (next >= end - bodyStart)
            break;
        pos = bodyStart + next;
    }
    if (!format.body || !samples.body || format.size < 16)
        return std::nullopt;

    const unsigned tag = U16(format.body);
    const unsigned channels = U16(format.body + 2);
    const std::uint32_t rate = U32(format.body + 4);
    const unsigned blockAlign = U16(format.body + 12);
    const unsigned bits = U16(format.body + 14);
    // A matching blockAlign is 1 to 4, so the division below cannot be by zero.
    if (tag != 1 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000 ||
        (bits != 8 && bits != 16) || blockAlign != channels * bits / 8)
        return std::nullopt;

    const std::size_t frames = samples.size / blockAlign;
    if (frames == 0)
        return std::nullopt;
    WaveSound sound;
    sound.channels = channels;
    sound.rate = rate;
    sound.samples.resize(frames * channels);
    const std::uint8_t* p = samples.body;
    for (std::int16_t& s : sound.samples) {
        if (bits == 8) {
            // Recentres unsigned samples: 0 becomes -32768, 128 becomes 0, 255 becomes 32512.
            s = static_cast<std::int16_t>((*p - 128) * 256);
            p += 1;
        } else {
            s = static_cast<std::int16_t>(U16(p));
            p += 2;
        }
    }
    return sound;
}

} // namespace platform
