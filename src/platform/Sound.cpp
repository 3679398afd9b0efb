// The wave player on ALSA PCM: sounds are read and converted when loaded; one thread of its own
// writes them to the device, so Play only hands over a slot number.

#include "platform/Sound.h"
#include "platform/WaveFile.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

SoundPlayer::~SoundPlayer() = default;

namespace {

// Clicks are short; a larger file is not one of ours.
constexpr long kMaxWaveFileBytes = 16 * 1024 * 1024;
constexpr unsigned kLatencyUs = 20000;
constexpr snd_pcm_uframes_t kChunkFrames = 256;

// ALSA reports a missing sound card on stderr at every attempt; without a device we are silent.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

std::optional<WaveSound> ReadWaveFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + n > static_cast<std::size_t>(kMaxWaveFileBytes)) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge || failed)
        return std::nullopt;
    return ParseWave(bytes.data(), bytes.size());
}

class AlsaSoundPlayer final : public SoundPlayer {
public:
    explicit AlsaSoundPlayer(const std::string& device) {
        // Non-blocking open: a device held by another program must not hang the caller.
        if (snd_pcm_open(&m_pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            m_pcm = nullptr;
            return;
        }
        snd_pcm_nonblock(m_pcm, 0);
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (...) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
    }

    ~AlsaSoundPlayer() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_interrupt = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_pcm)
            snd_pcm_close(m_pcm);
    }

    bool Load(const std::string& name, const std::string& path) override {
        std::shared_ptr<const WaveSound> sound;
        if (auto wave = ReadWaveFile(path))
            sound = std::make_shared<const WaveSound>(std::move(*wave));
        std::lock_guard lock(m_mutex);
        // A sound being played keeps its samples alive through the player's own reference.
        for (Slot& slot : m_slots) {
            if (slot.name == name) {
                slot.sound = sound;
                return sound != nullptr;
            }
        }
        m_slots.push_back({name, sound});
        return sound != nullptr;
    }

    bool Play(const std::string& name, bool noStop) override {
        if (!m_pcm)
            return false;
        std::lock_guard lock(m_mutex);
        int found = -1;
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].sound && m_slots[i].name == name)
                found = static_cast<int>(i);
        if (found < 0 || (noStop && (m_playing || m_pending >= 0)))
            return false;
        m_pending = found;
        m_interrupt = m_playing;
        m_wake.notify_one();
        return true;
    }

    bool IsPlaying() override {
        std::lock_guard lock(m_mutex);
        return m_playing || m_pending >= 0;
    }

private:
    struct Slot {
        std::string name;
        std::shared_ptr<const WaveSound> sound;
    };

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_pending >= 0; });
            if (m_stop)
                return;
            std::shared_ptr<const WaveSound> sound = m_slots[m_pending].sound;
            m_pending = -1;
            m_playing = true;
            m_interrupt = false;
            lock.unlock();
            if (sound)
                PlayOne(*sound);
            sound.reset();
            lock.lock();
            m_playing = false;
        }
    }

    bool Configure(const WaveSound& sound) {
        if (m_configured && sound.channels == m_channels && sound.rate == m_rate)
            return true;
        snd_pcm_drop(m_pcm);
        m_configured = snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                          sound.channels, sound.rate, 1, kLatencyUs) == 0;
        m_channels = sound.channels;
        m_rate = sound.rate;
        return m_configured;
    }

    // Player thread. Returns when the sound has been heard, was interrupted or failed.
    void PlayOne(const WaveSound& sound) {
        if (!Configure(sound))
            return;
        const auto start = std::chrono::steady_clock::now();
        const std::int16_t* samples = sound.samples.data();
        const snd_pcm_uframes_t frames = sound.Frames();
        snd_pcm_uframes_t done = 0;
        while (done < frames && !m_interrupt) {
            snd_pcm_uframes_t chunk = std::min(kChunkFrames, frames - done);
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples + done * sound.channels, chunk);
            if (n == -EAGAIN)
                continue;
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0) {
                    m_configured = false;
                    return;
                }
                continue;
            }
            done += static_cast<snd_pcm_uframes_t>(n);
        }
        if (!m_interrupt && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(m_pcm); // shorter than the start threshold

        // The sound lasts its own length (some devices swallow data at once) and until the
        // device has played what it holds.
        const auto end = start + std::chrono::microseconds(static_cast<std::int64_t>(frames) *
                                                           1000000 / sound.rate);
        for (;;) {
            if (m_interrupt)
                break;
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(m_pcm, &delay) < 0)
                delay = 0;
            if (delay <= 0 && std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }

    snd_pcm_t* m_pcm = nullptr;
    bool m_configured = false; // player thread only
    unsigned m_channels = 0;
    unsigned m_rate = 0;

    std::mutex m_mutex; // held only for bookkeeping, never while the device is written
    std::condition_variable m_wake;
    std::vector<Slot> m_slots;
    int m_pending = -1; // slot to play next
    bool m_playing = false;
    bool m_stop = false;
    std::atomic<bool> m_interrupt{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<SoundPlayer> CreateSoundPlayer(const std::string& alsaDevice) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&SilentAlsa); });
    try {
        return std::make_unique<AlsaSoundPlayer>(alsaDevice);
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<SoundPlayer> CreateSoundPlayer() {
    return CreateSoundPlayer("default");
}

} // namespace platform
