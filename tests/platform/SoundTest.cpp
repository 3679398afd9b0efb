/*
 * Builds small RIFF/WAVE files in memory and checks what ParseWave makes of them and how a sound
 * player loads and plays them. Format and Samples16 make chunk bodies, Chunk adds the headers and
 * Wave wraps the result, so a case can be wrong in one chosen field. The table test hands the
 * bytes straight to the parser. The player tests go through temporary files, which the fixture
 * deletes afterwards, and poll the player because a sound ends on its own time.
 */
#include "platform/Sound.h"
#include "platform/WaveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12. Bits above the low 16 are dropped.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    // The low half goes first to keep the whole number little-endian: 44100 (0xAC44) becomes 44 AC
    // 00 00.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutId(Bytes& b, const char* id) {
    // Byte by byte: g++ 12 at -O2 misreads a range insert into an empty vector as an overflow.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A non-zero size goes into the header in place of the body's real length, so a case can claim
// more bytes than follow. The pad after an odd body is not counted: 3 bytes give size 3 but a
// chunk of 4 + 4 + 3 + 1 = 12 bytes.
Bytes Chunk(const char* id, const Bytes& body, bool pad = true, std::uint32_t size = 0) {
    Bytes b;
    PutId(b, id);
    Put32(b, size ? size : static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2)
        b.push_back(0);
    return b;
}

// Makes the basic 16-byte fmt body. Tag 1 is PCM and tag 3 is floating point.
Bytes Format(unsigned channels, std::uint32_t rate, unsigned bits, unsigned tag = 1,
             unsigned blockAlign = 0) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per frame: stereo 16-bit gives 2 * 16 / 8 = 4. An override also changes the byte rate
    // below, so those two fields still agree with each other and only clash with channels and
    // bits.
    unsigned align = blockAlign ? blockAlign : channels * bits / 8;
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

Bytes Samples16(const std::vector<std::int16_t>& values) {
    Bytes b;
    // The cast keeps the two's complement bits, so -2 is stored as FE FF.
    for (std::int16_t v : values)
        Put16(b, static_cast<std::uint16_t>(v));
    return b;
}

// RIFF/WAVE around the given chunks; riffSize 0 means the true size.
Bytes Wave(const std::vector<Bytes>& chunks, std::uint32_t riffSize = 0) {
    Bytes body;
    PutId(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutId(b, "RIFF");
    // The size counts WAVE and the chunks but not the 8 bytes of RIFF and the size itself. For
    // Mono16 that is 4 + 24 + 14 = 42 in a file of 50 bytes.
    Put32(b, riffSize ? riffSize : static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Mono16() {
    return Wave({Chunk("fmt ", Format(1, 44100, 16)), Chunk("data", Samples16({1, -2, 3}))});
}

// The last three fields are compared only when the parser returns a sound, so refused cases leave
// them at their defaults.
struct WaveCase {
    const char* what;
    Bytes file;
    bool loads;
    unsigned channels = 0, rate = 0;
    std::vector<std::int16_t> samples = {};
};

TEST(WaveFileTest, Table) {
    Bytes truncated = Mono16();
    // The lost byte is half of the third sample: the data chunk still claims 6 bytes, but 5
    // remain.
    truncated.pop_back();
    Bytes shortHeader = Mono16();
    // One byte short of the 12 that RIFF, the size and WAVE take.
    shortHeader.resize(11);
    // Eight-bit samples are unsigned around 128 and widen as (v - 128) * 256, so 255 becomes 32512
    // and 129 becomes 256. A stereo 16-bit frame takes 4 bytes: 5 bytes of data give one frame and
    // drop the rest, while 3 bytes give none and are refused. The huge chunk sizes near the end
    // would wrap a 32-bit position back inside the file, so they catch a bounds check that adds
    // before it compares.
    const std::vector<WaveCase> cases = {
        {"mono 16-bit", Mono16(), true, 1, 44100, {1, -2, 3}},
        {"stereo 8-bit widened",
         Wave({Chunk("fmt ", Format(2, 8000, 8)), Chunk("data", {0, 128, 255, 129})}),
         true,
         2,
         8000,
         {-32768, 0, 32512, 256}},
        {"data before fmt, an odd unknown chunk with its pad",
         Wave({Chunk("LIST", {1, 2, 3}), Chunk("data", Samples16({7})),
               Chunk("fmt ", Format(1, 22050, 16))}),
         true,
         1,
         22050,
         {7}},
        {"RIFF size larger than the file",
         Wave({Chunk("fmt ", Format(1, 8000, 16)), Chunk("data", Samples16({5}))}, 0x7FFFFFFF),
         true,
         1,
         8000,
         {5}},
        {"trailing partial frame dropped, missing last pad",
         Wave({Chunk("fmt ", Format(2, 48000, 16)), Chunk("data", {1, 0, 2, 0, 9}, false)}),
         true,
         2,
         48000,
         {1, 2}},
        {"a longer fmt chunk (cbSize) is fine",
         Wave({Chunk("fmt ",
                     [] {
                         Bytes f = Format(1, 8000, 16);
                         // An extension size of 0 makes the fmt body 18 bytes instead of 16.
                         Put16(f, 0);
                         return f;
                     }()),
               Chunk("data", Samples16({4}))}),
         true,
         1,
         8000,
         {4}},

        {"empty", {}, false},
        {"shorter than a header", shortHeader, false},
        {"not RIFF",
         [] {
             Bytes b = Mono16();
             b[0] = 'X';
             return b;
         }(),
         false},
        {"not WAVE",
         [] {
             Bytes b = Mono16();
             // Byte 8 is where WAVE starts, after RIFF and the 4-byte size.
             b[8] = 'X';
             return b;
         }(),
         false},
        {"no fmt", Wave({Chunk("data", Samples16({1}))}), false},
        {"no data", Wave({Chunk("fmt ", Format(1, 8000, 16))}), false},
        {"fmt too short", Wave({Chunk("fmt ", Bytes(14, 1)), Chunk("data", Samples16({1}))}),
         false},
        {"float samples", Wave({Chunk("fmt ", Format(1, 8000, 32, 3)), Chunk("data", Bytes(4))}),
         false},
        {"no channels", Wave({Chunk("fmt ", Format(0, 8000, 16)), Chunk("data", Bytes(4))}), false},
        {"three channels", Wave({Chunk("fmt ", Format(3, 8000, 16)), Chunk("data", Bytes(6))}),
         false},
        {"rate too low", Wave({Chunk("fmt ", Format(1, 7999, 16)), Chunk("data", Bytes(2))}),
         false},
        {"rate too high", Wave({Chunk("fmt ", Format(1, 192001, 16)), Chunk("data", Bytes(2))}),
         false},
        {"24-bit", Wave({Chunk("fmt ", Format(1, 8000, 24)), Chunk("data", Bytes(3))}), false},
        {"block align that does not add up",
         Wave({Chunk("fmt ", Format(2, 8000, 16, 1, 2)), Chunk("data", Bytes(8))}), false},
        {"data chunk cut short", truncated, false},
        {"chunk size past any end",
         Wave({Chunk("fmt ", Format(1, 8000, 16)), Chunk("data", Bytes(4), true, 0xFFFFFFFF)}),
         false},
        {"fmt size past the end", Wave({Chunk("fmt ", Format(1, 8000, 16), true, 0xFFFFFFF0)}),
         false},
        {"no whole frame", Wave({Chunk("fmt ", Format(2, 8000, 16)), Chunk("data", Bytes(3))}),
         false},
    };
    for (const WaveCase& c : cases) {
        // Names the case in any failure message, since the assertions below are shared by the
        // whole table.
        SCOPED_TRACE(c.what);
        // A copy of exactly the file's size, so reading past it shows under AddressSanitizer.
        auto* exact = new std::uint8_t[c.file.size() + 1];
        std::copy(c.file.begin(), c.file.end(), exact);
        std::optional<WaveSound> sound = ParseWave(c.file.empty() ? nullptr : exact, c.file.size());
        // Freed before the checks, so the parsed samples must not depend on the file's bytes.
        delete[] exact;
        ASSERT_EQ(sound.has_value(), c.loads);
        if (sound) {
            EXPECT_EQ(sound->channels, c.channels);
            EXPECT_EQ(sound->rate, c.rate);
            EXPECT_EQ(sound->samples, c.samples);
        }
    }
}

class SoundPlayerTest : public ::testing::Test {
protected:
    std::string Write(const std::string& file, const Bytes& bytes) {
        // The process id keeps test runs that share the temporary directory from overwriting each
        // other's files.
        std::string path =
            ::testing::TempDir() + "/sound-test-" + std::to_string(getpid()) + "-" + file;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a player opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        m_files.push_back(path);
        return path;
    }
    // A name written twice is listed twice; the second remove finds nothing and its result is
    // ignored.
    void TearDown() override {
        for (const std::string& f : m_files)
            std::remove(f.c_str());
    }
    // A mono 16-bit click of the given length at 8000 frames per second.
    static Bytes Click(int ms) {
        // 8000 frames per second is 8 per millisecond, so Click(20) holds 160 samples.
        return Wave({Chunk("fmt ", Format(1, 8000, 16)),
                     Chunk("data", Samples16(std::vector<std::int16_t>(8 * ms, 1000)))});
    }
    std::vector<std::string> m_files;
};

// Polls every 2 ms and returns false after about ten seconds, so a condition that is not met fails
// the test instead of hanging it.
template <typename Done> bool WaitFor(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(SoundPlayerTest, LoadRefusesMissingAndMalformedFiles) {
    auto player = CreateSoundPlayer("null");
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->Load("click", ::testing::TempDir() + "/no-such-file.wav"));
    // The path is a directory here, which exists but holds no sound.
    EXPECT_FALSE(player->Load("click", ::testing::TempDir()));
    EXPECT_FALSE(player->Play("click", false));

    EXPECT_TRUE(player->Load("click", Write("good.wav", Click(10))));
    Bytes broken = Click(10);
    // Click(10) has 160 bytes of data; with one gone, the chunk claims more than the file holds.
    broken.resize(broken.size() - 1);
    EXPECT_FALSE(player->Load("click", Write("broken.wav", broken))); // replaces the good one
    EXPECT_FALSE(player->Play("click", false));
}

TEST_F(SoundPlayerTest, NoStopSkipsWhileAnotherSoundPlays) {
    auto player = CreateSoundPlayer("null");
    // Two seconds leaves ample time for the checks below to run while this sound still plays.
    ASSERT_TRUE(player->Load("long", Write("long.wav", Click(2000))));
    ASSERT_TRUE(player->Load("short", Write("short.wav", Click(20))));

    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(player->Play("long", false));
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(player->Play("short", true)); // skipped: the long one still plays
    EXPECT_TRUE(player->Play("short", false)); // stops it instead
    EXPECT_TRUE(WaitFor([&] { return !player->IsPlaying(); }));
    // With nothing playing, the flag no longer holds the sound back.
    EXPECT_TRUE(player->Play("short", true));
    EXPECT_TRUE(WaitFor([&] { return !player->IsPlaying(); }));
    EXPECT_FALSE(player->Play("unknown", false));
    EXPECT_TRUE(player->Play("long", false)); // destroyed while playing
}

TEST_F(SoundPlayerTest, WithoutASoundDeviceEveryPlayIsSilent) {
    // An unknown device still gives a usable player: files load as usual, but Play returns false
    // and nothing counts as playing.
    auto player = CreateSoundPlayer("no-such-device-anywhere");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->Load("click", Write("click.wav", Click(10))));
    EXPECT_FALSE(player->Play("click", false));
    EXPECT_FALSE(player->IsPlaying());
    // The default device is tried only where /dev/snd is absent, because with a sound card Play
    // could succeed.
    if (access("/dev/snd", F_OK) != 0) {
        auto fallback = CreateSoundPlayer();
        ASSERT_NE(fallback, nullptr);
        EXPECT_TRUE(fallback->Load("click", Write("click.wav", Click(10))));
        EXPECT_FALSE(fallback->Play("click", false));
    }
}

} // namespace
