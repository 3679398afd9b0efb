#pragma once

// The naming rule of the MIDI device service, for the real backends and their tests.

#include "platform/Export.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The device table holds names of at most this many characters.
constexpr std::size_t kMaxMidiDeviceNameLength = 31;

// Turns port names as the MIDI system reports them, in its order, into the names the service
// shows: ALSA's trailing client and port numbers (" 14:0") go, a client name that the port name
// repeats ("Midi Through:Midi Through Port-0") goes, the result is cut to
// kMaxMidiDeviceNameLength (never inside a UTF-8 character), and a name already given gets
// " (2)", " (3)", ... so every name in the list is distinct. Only the position among equal names
// decides the suffix, so the names stay the same from one session to the next.
PLATFORM_API std::vector<std::string>
StableMidiDeviceNames(const std::vector<std::string>& reported);

} // namespace platform
