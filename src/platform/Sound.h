#pragma once

// The wave player for short clicks. PlayFile reads and checks the file on the caller's thread
// (never on the timer thread: callers preload), then plays asynchronously.

#include "platform/Export.h"

#include <memory>
#include <string>

namespace platform {

class PLATFORM_API SoundPlayer {
public:
    virtual ~SoundPlayer();
    // Loads a WAV file (PCM 8/16-bit, mono or stereo) under `name`; false when the file is
    // missing or malformed (then playing `name` is silent).
    virtual bool Load(const std::string& name, const std::string& path) = 0;
    // Starts playing a loaded sound asynchronously. With `noStop`, does nothing and returns
    // false while another sound still plays. Any thread; never blocks or allocates.
    virtual bool Play(const std::string& name, bool noStop) = 0;
    virtual bool IsPlaying() = 0;
};

// ALSA PCM playback; silent (every Play returns false) where no sound device exists.
PLATFORM_API std::unique_ptr<SoundPlayer> CreateSoundPlayer();

} // namespace platform
