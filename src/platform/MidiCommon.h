#pragma once

// Pieces the MIDI backends share. Internal to the platform library.

#include "platform/MidiDeviceNames.h"
#include "platform/MidiDevices.h"
#include "platform/Types.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::midi {

// Bytes of a packed short message (status in the low byte); 0 when the low byte is no status
// or starts a system-exclusive message, which a short message cannot carry.
inline std::size_t ShortMessageLength(DWORD message) {
    unsigned status = message & 0xFF;
    if (status < 0x80)
        return 0;
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF0:
    case 0xF7:
        return 0;
    default:
        return 1;
    }
}

inline DWORD PackShortMessage(unsigned status, unsigned data1, unsigned data2) {
    return (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
}

// Notes sounding on one output, from the messages sent to it, so a reset can end exactly them.
class SoundingNotes {
public:
    void Track(DWORD message) {
        unsigned status = message & 0xFF;
        unsigned channel = status & 0x0F;
        unsigned note = (message >> 8) & 0x7F;
        unsigned velocity = (message >> 16) & 0x7F;
        switch (status & 0xF0) {
        case 0x90:
            m_on.set(channel * 128 + note, velocity > 0);
            break;
        case 0x80:
            m_on.reset(channel * 128 + note);
            break;
        case 0xB0:
            if (note == 120 || note == 123) // all sound off, all notes off
                for (unsigned n = 0; n < 128; ++n)
                    m_on.reset(channel * 128 + n);
            break;
        default:
            break;
        }
    }

    // Calls send(message) with a note-off for each sounding note, then sustain off and all
    // notes off on every channel, and forgets the notes.
    template <typename Send> void Reset(Send&& send) {
        for (unsigned i = 0; i < m_on.size(); ++i)
            if (m_on.test(i))
                send(PackShortMessage(0x80 | (i / 128), i % 128, 0));
        m_on.reset();
        for (unsigned channel = 0; channel < 16; ++channel) {
            send(PackShortMessage(0xB0 | channel, 64, 0));
            send(PackShortMessage(0xB0 | channel, 123, 0));
        }
    }

private:
    std::bitset<16 * 128> m_on;
};

// Sends what SoundingNotes::Reset sends for `sounding` through send(message), which gives a
// result and may track into `sounding` itself; the notes are forgotten either way. Gives the
// first failure.
template <typename Send> MMRESULT SendReset(SoundingNotes& sounding, Send&& send) {
    MMRESULT result = MMSYSERR_NOERROR;
    SoundingNotes sending = sounding;
    sending.Reset([&](DWORD message) {
        MMRESULT r = send(message);
        if (result == MMSYSERR_NOERROR)
            result = r;
    });
    sounding = SoundingNotes{};
    return result;
}

// A device of a real backend's last enumeration.
struct PortName {
    std::string raw;    // as the MIDI system names the port, to find it again
    std::string stable; // as the service shows it
};

inline std::vector<PortName> NamePorts(const std::vector<std::string>& raw) {
    std::vector<std::string> stable = StableMidiDeviceNames(raw);
    std::vector<PortName> names;
    for (std::size_t i = 0; i < raw.size(); ++i)
        names.push_back({raw[i], stable[i]});
    return names;
}

// The shown name of a device in `names`, which `mutex` guards; empty for a bad number.
inline std::string StableName(std::mutex& mutex, const std::vector<PortName>& names, UINT device) {
    std::lock_guard lock(mutex);
    return device < names.size() ? names[device].stable : std::string();
}

// The start of an open: *handle is null until it succeeds, and *raw is the system's name of the
// device in `names`, which `mutex` guards. MMSYSERR_BADDEVICEID for a bad number.
template <typename Handle>
MMRESULT BeginOpen(Handle* handle, std::mutex& mutex, const std::vector<PortName>& names,
                   UINT device, std::string* raw) {
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    std::lock_guard lock(mutex);
    if (device >= names.size())
        return MMSYSERR_BADDEVICEID;
    *raw = names[device].raw;
    return MMSYSERR_NOERROR;
}

// Whether the port belongs to the client `own` or to a copy of it, whose repeated name the MIDI
// system made unique with a "-NN" suffix.
inline bool IsPortOfClient(const std::string& port, const std::string& own) {
    const std::string client = port.substr(0, port.find(':'));
    return client == own || (client.size() > own.size() &&
                             client.compare(0, own.size(), own) == 0 && client[own.size()] == '-');
}

std::string ErrorText(MMRESULT result);

// RtMidi over the ALSA sequencer; null when there is no sequencer device.
std::unique_ptr<MidiDeviceService> CreateAlsaMidiService();
// Our own backend on libjack; null when no JACK server runs.
std::unique_ptr<MidiDeviceService> CreateJackMidiService();

} // namespace platform::midi
