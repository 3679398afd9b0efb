#include "platform/MidiDevices.h"

#include "MidiCommon.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

MidiDeviceService::~MidiDeviceService() = default;

namespace midi {

std::string ErrorText(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR:
        return "No error.";
    case MMSYSERR_ERROR:
        return "The MIDI device reported an error.";
    case MMSYSERR_BADDEVICEID:
        return "The MIDI device number is out of range.";
    case MMSYSERR_ALLOCATED:
        return "The MIDI device is already in use.";
    case MMSYSERR_INVALHANDLE:
        return "The MIDI device handle is not valid.";
    case MMSYSERR_NODRIVER:
        return "The MIDI device is not available.";
    case MMSYSERR_NOMEM:
        return "There is not enough memory for the MIDI device.";
    case MMSYSERR_INVALPARAM:
        return "A value passed to the MIDI device is not valid.";
    default: {
        // The longest text, with a ten-digit number, is 30 characters plus the terminator, so it
        // fits uncut.
        char text[48];
        std::snprintf(text, sizeof text, "Unknown MIDI error %u.", static_cast<unsigned>(result));
        return text;
    }
    }
}

} // namespace midi

namespace {

// No MIDI system at all: zero devices, so the program still starts.
class NoMidiService final : public MidiDeviceService {
public:
    // The state is fixed at construction, because only the factory knows which system was looked
    // for.
    explicit NoMidiService(MidiSystemState state) : m_state(state) {}
    MidiSystemState SystemState() override { return m_state; }
    UINT InputCount() override { return 0; }
    UINT OutputCount() override { return 0; }
    std::string InputName(UINT) override { return {}; }
    std::string OutputName(UINT) override { return {}; }
    // The handle is cleared even though the open always fails, as the interface promises null on
    // failure. With zero devices, every device number is out of range.
    MMRESULT MidiInOpen(HMIDIIN* input, UINT, MidiInCallback, DWORD_PTR) override {
        if (input)
            *input = nullptr;
        return MMSYSERR_BADDEVICEID;
    }
    // No open succeeds here, so no handle can be valid and each call on one gets the same answer.
    MMRESULT MidiInStart(HMIDIIN) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT MidiInStop(HMIDIIN) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT MidiInReset(HMIDIIN) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT MidiInClose(HMIDIIN) override { return MMSYSERR_INVALHANDLE; }
    std::string MidiInErrorText(MMRESULT result) override { return midi::ErrorText(result); }
    MMRESULT MidiOutOpen(HMIDIOUT* output, UINT) override {
        if (output)
            *output = nullptr;
        return MMSYSERR_BADDEVICEID;
    }
    MMRESULT MidiOutShortMsg(HMIDIOUT, DWORD) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT MidiOutReset(HMIDIOUT) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT MidiOutClose(HMIDIOUT) override { return MMSYSERR_INVALHANDLE; }

private:
    MidiSystemState m_state;
};

} // namespace

std::unique_ptr<MidiDeviceService> CreateMidiDeviceService(const std::string& backend) {
    // An exception while a backend is being built ends up as null, the same as an absent one, so
    // the caller can go on to the next choice.
    try {
        // "none" is a successful choice and gives a real service, not null; a caller that asked
        // for it does not fall through to another backend.
        if (backend == "none")
            return std::make_unique<NoMidiService>(MidiSystemState::NoMidiSystem);
        if (backend == "alsa")
            return midi::CreateAlsaMidiService();
        if (backend == "jack")
            return midi::CreateJackMidiService();
        if (backend == "loopback")
            return std::make_unique<LoopbackMidiService>(std::vector<std::string>{"Loopback In"},
                                                         std::vector<std::string>{"Loopback Out"});
    } catch (...) {
    }
    return nullptr;
}

std::unique_ptr<MidiDeviceService> CreateMidiDeviceService() {
    const char* forced = std::getenv("MAVON_MIDI_BACKEND");
    std::unique_ptr<MidiDeviceService> service;
    // An empty variable counts as unset. A forced name is the only one tried: if "jack" is absent,
    // ALSA is not used in its place. Loopback is never picked automatically.
    if (forced && *forced) {
        service = CreateMidiDeviceService(forced);
    } else {
        service = CreateMidiDeviceService("alsa");
        if (!service)
            service = CreateMidiDeviceService("jack");
    }
    // Without a MIDI system the program still starts, with no devices, and can say which system
    // it did not find.
    if (!service) {
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        const std::string wanted = forced ? forced : "";
        // A forced "alsa" that failed gives NoAlsaSequencer. An unknown name, or an unset variable
        // after both tries failed, gives NoMidiSystem, since no single system is to be named.
        service =
            std::make_unique<NoMidiService>(wanted == "alsa"   ? MidiSystemState::NoAlsaSequencer
                                            : wanted == "jack" ? MidiSystemState::NoJackServer
                                                               : MidiSystemState::NoMidiSystem);
    }
    return service;
}

} // namespace platform
