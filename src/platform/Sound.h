#pragma once

// The wave player for short clicks. Load reads and checks a file on the caller's thread (never on
// the timer thread: callers load ahead); Play then starts it asynchronously on the player's own
// thread. Files are never opened or read by Play.

#include "platform/Export.h"

#include <memory>
#include <string>

namespace platform {

class PLATFORM_API SoundPlayer {
public:
    virtual ~SoundPlayer();
    // UI thread. Loads a WAV file (PCM 8/16-bit, mono or stereo, at most 16 MiB) under `name`,
    // replacing what that name held; false when the file is missing or malformed (then playing
    // `name` is silent). Works without a sound device too.
    virtual bool Load(const std::string& name, const std::string& path) = 0;
    // Starts playing a loaded sound asynchronously, stopping one that still plays. With
    // `noStop`, does nothing and returns false while another sound still plays. False too for a
    // name without a sound and without a sound device. Any thread; never waits for the device
    // and never allocates (it takes a lock held only for bookkeeping).
    virtual bool Play(const std::string& name, bool noStop) = 0;
    // True from a successful Play until the sound has been heard (its own length at least).
    virtual bool IsPlaying() = 0;
};

// ALSA PCM playback on the default device; silent (every Play returns false, nothing is printed)
// where no sound device exists. Never null unless memory is exhausted.
PLATFORM_API std::unique_ptr<SoundPlayer> CreateSoundPlayer();
// The same on a named ALSA PCM device ("null" plays into nothing, in real time, for tests).
PLATFORM_API std::unique_ptr<SoundPlayer> CreateSoundPlayer(const std::string& alsaDevice);

} // namespace platform
