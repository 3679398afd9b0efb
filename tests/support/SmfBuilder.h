#pragma once

// Builds Standard MIDI File bytes in code: header, track chunks, delta times as variable-length
// quantities, channel and meta events, and raw bytes for malformed files.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The variable-length quantity of value (7 bits a byte, most significant first).
inline Bytes Vlq(std::uint32_t value) {
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

// The events of one track chunk. Every event takes its delta time in ticks.
class SmfTrack {
public:
    SmfTrack& Delta(std::uint32_t ticks) { return Raw(Vlq(ticks)); }

    SmfTrack& NoteOn(std::uint32_t delta, int channel, int key, int velocity) {
        return Channel(delta, 0x90 | channel, key, velocity);
    }
    SmfTrack& NoteOff(std::uint32_t delta, int channel, int key, int velocity = 64) {
        return Channel(delta, 0x80 | channel, key, velocity);
    }
    // A channel message with one (data2 < 0) or two data bytes.
    SmfTrack& Channel(std::uint32_t delta, int status, int data1, int data2 = -1) {
        Delta(delta);
        Byte(status).Byte(data1);
        if (data2 >= 0)
            Byte(data2);
        return *this;
    }
    // A message under running status: data bytes only.
    SmfTrack& Running(std::uint32_t delta, int data1, int data2 = -1) {
        Delta(delta);
        Byte(data1);
        if (data2 >= 0)
            Byte(data2);
        return *this;
    }

    SmfTrack& Meta(std::uint32_t delta, int type, const Bytes& data) {
        Delta(delta);
        Byte(0xFF).Byte(type);
        Raw(Vlq(static_cast<std::uint32_t>(data.size())));
        return Raw(data);
    }
    SmfTrack& Meta(std::uint32_t delta, int type, std::string_view text) {
        return Meta(delta, type, Bytes(text.begin(), text.end()));
    }
    SmfTrack& Text(std::uint32_t delta, std::string_view text) { return Meta(delta, 1, text); }
    SmfTrack& Copyright(std::uint32_t delta, std::string_view text) { return Meta(delta, 2, text); }
    SmfTrack& TrackName(std::uint32_t delta, std::string_view text) { return Meta(delta, 3, text); }
    SmfTrack& InstrName(std::uint32_t delta, std::string_view text) { return Meta(delta, 4, text); }
    SmfTrack& Marker(std::uint32_t delta, std::string_view text) { return Meta(delta, 6, text); }
    SmfTrack& Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        return Meta(delta, 0x51,
                    Bytes{static_cast<std::uint8_t>(microsPerQuarter >> 16),
                          static_cast<std::uint8_t>(microsPerQuarter >> 8),
                          static_cast<std::uint8_t>(microsPerQuarter)});
    }
    SmfTrack& TimeSig(std::uint32_t delta, int numerator, int denominatorPower, int clocks = 24,
                      int thirtySeconds = 8) {
        return Meta(
            delta, 0x58,
            Bytes{static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(denominatorPower),
                  static_cast<std::uint8_t>(clocks), static_cast<std::uint8_t>(thirtySeconds)});
    }
    SmfTrack& KeySig(std::uint32_t delta, int sharps, int minor) {
        return Meta(delta, 0x59,
                    Bytes{static_cast<std::uint8_t>(sharps), static_cast<std::uint8_t>(minor)});
    }
    SmfTrack& EndOfTrack(std::uint32_t delta = 0) { return Meta(delta, 0x2F, Bytes{}); }

    SmfTrack& Byte(int value) {
        m_bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    SmfTrack& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    SmfTrack& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            Byte(b);
        return *this;
    }

    const Bytes& Data() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A whole file: the header chunk first, then whatever was added in order. The header's track
// count is the number of Track calls unless set with TrackCount.
class SmfBuilder {
public:
    explicit SmfBuilder(int format = 1, int division = 480)
        : m_format(format), m_division(division) {}

    SmfBuilder& TrackCount(int count) {
        m_trackCount = count;
        return *this;
    }
    // A track chunk holding the track's events, with its true length.
    SmfBuilder& Track(const SmfTrack& track) {
        ++m_tracksAdded;
        return Chunk("MTrk", static_cast<std::uint32_t>(track.Data().size()), track.Data());
    }
    // A chunk of any identifier with a stated length that need not match its data.
    SmfBuilder& Chunk(std::string_view id, std::uint32_t length, const Bytes& data) {
        m_body.insert(m_body.end(), id.begin(), id.end());
        Append32(m_body, length);
        m_body.insert(m_body.end(), data.begin(), data.end());
        return *this;
    }
    SmfBuilder& Raw(const Bytes& bytes) {
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Bytes Build() const {
        Bytes out{'M', 'T', 'h', 'd'};
        Append32(out, 6);
        Append16(out, m_format);
        Append16(out, m_trackCount >= 0 ? m_trackCount : m_tracksAdded);
        Append16(out, m_division);
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

    // Writes the bytes to path; false on an I/O error.
    static bool Write(const std::string& path, const Bytes& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    }
    bool WriteTo(const std::string& path) const { return Write(path, Build()); }

    static void Append32(Bytes& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    static void Append16(Bytes& out, int value) {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }

private:
    int m_format;
    int m_division;
    int m_trackCount = -1;
    int m_tracksAdded = 0;
    Bytes m_body;
};

} // namespace testing_support
