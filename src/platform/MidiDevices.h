#pragma once

// The MIDI device service: numbered input and output devices (0-based here), opened with a
// callback and instance data, short messages packed as status | data1 << 8 | data2 << 16.
//
// Backends: the ALSA sequencer through RtMidi and JACK on libjack for real devices, and a
// loopback backend for tests that records every message sent and lets tests inject input.
// CreateMidiDeviceService picks one (MAVON_MIDI_BACKEND=alsa|jack|loopback|none forces a choice;
// otherwise ALSA where present, then JACK where a server runs, else none, which has zero devices).
//
// On JACK each output message is stamped with the time it was sent and played at that time plus
// one period of the server, at its exact frame, so the sender's timing survives the cycles; a
// message sent from an input callback (MIDI through) goes out at the earliest frame instead, the
// first of the next cycle. Sends only queue (a burst of a few thousand messages per output fits;
// beyond that a send gives MMSYSERR_ERROR). Input time stamps come from the frame of each event.
// A server that goes away leaves the service with no devices: sends and opens give
// MMSYSERR_NODRIVER (its text then says the server is not running), closes still work. Once
// every handle is closed, the counts look for a server of the same name again (at most four
// times a second), and find the devices of one that runs again.
//
// Device names are outside data: they are shown and stored, never interpreted.

#include "platform/Export.h"
#include "platform/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct MidiInTag;
struct MidiOutTag;
using HMIDIIN = MidiInTag*;
using HMIDIOUT = MidiOutTag*;

// Notifications to an input callback.
enum : UINT { MIM_OPEN = 0x3C1, MIM_CLOSE = 0x3C2, MIM_DATA = 0x3C3, MIM_ERROR = 0x3C5 };

// Whether the MIDI system behind a service runs, so that a message about missing devices can name
// the cause and what to do.
enum class MidiSystemState {
    Running,         // the devices are whatever is connected to a running MIDI system
    NoAlsaSequencer, // the ALSA sequencer was asked for and is not there
    NoJackServer,    // JACK was asked for and no server runs
    NoMidiSystem,    // neither an ALSA sequencer nor a JACK server was found (or none was wanted)
};

// Called on a MIDI-in thread of the backend for MIM_DATA: param1 is the short message and
// param2 the time in milliseconds since the input was started; system-exclusive, timing-clock
// and active-sensing messages are not delivered. MIM_OPEN and MIM_CLOSE arrive on the thread
// that opens or closes the input (params 0). Callbacks of one input never overlap; callbacks of
// different inputs may run in parallel. No callback of an input runs once its MidiInClose has
// returned. The callback must not close its own input.
using MidiInCallback = void (*)(HMIDIIN input, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR param2);

class PLATFORM_API MidiDeviceService {
public:
    virtual ~MidiDeviceService();

    virtual UINT InputCount() = 0;
    virtual UINT OutputCount() = 0;
    // The counts enumerate the devices anew; names and device numbers refer to the last
    // enumeration. Names are stable (no client or port numbers that change between sessions),
    // at most 31 characters and distinct within one list; empty for a bad index.
    virtual std::string InputName(UINT device) = 0;
    virtual std::string OutputName(UINT device) = 0;

    // Opens the input stopped. *input is null on failure. MMSYSERR_BADDEVICEID for a bad
    // number, MMSYSERR_NODRIVER when the device has gone since the enumeration.
    virtual MMRESULT MidiInOpen(HMIDIIN* input, UINT device, MidiInCallback callback,
                                DWORD_PTR instance) = 0;
    // Start delivers messages from now on (time stamps count from here); Stop and Reset stop
    // delivery. Unknown handles give MMSYSERR_INVALHANDLE.
    virtual MMRESULT MidiInStart(HMIDIIN input) = 0;
    virtual MMRESULT MidiInStop(HMIDIIN input) = 0;
    virtual MMRESULT MidiInReset(HMIDIIN input) = 0;
    // Waits for a callback of this input still running on another thread; from the input's own
    // callback it closes nothing and gives MMSYSERR_ERROR.
    virtual MMRESULT MidiInClose(HMIDIIN input) = 0;
    // A readable text for a result code (callers truncate it to their buffers).
    virtual std::string MidiInErrorText(MMRESULT result) = 0;

    // *output is null on failure; results as for MidiInOpen. On JACK, messages sent in the first
    // moments after opening may be lost while the server puts the new connection in place.
    virtual MMRESULT MidiOutOpen(HMIDIOUT* output, UINT device) = 0;
    // Any thread; sends on one output are serialised. Never blocks for long. A message without
    // a status byte, or a system-exclusive one, gives MMSYSERR_INVALPARAM; a closed or unknown
    // handle MMSYSERR_INVALHANDLE; a vanished device an error code, nothing more.
    virtual MMRESULT MidiOutShortMsg(HMIDIOUT output, DWORD message) = 0;
    // Any thread. Sends a note-off for every note this handle left sounding, then sustain off
    // (controller 64) and all notes off (controller 123) on each of the 16 channels.
    virtual MMRESULT MidiOutReset(HMIDIOUT output) = 0;
    virtual MMRESULT MidiOutClose(HMIDIOUT output) = 0;

    // UI thread. Running unless the service knows its MIDI system is missing; a backend whose
    // system went away while running may report that too.
    virtual MidiSystemState SystemState() { return MidiSystemState::Running; }
};

// The backend named by MAVON_MIDI_BACKEND, else the first that works; "none" (zero devices) when
// the named one or every one is absent, so the result is never null. That "none" service reports
// which system was missing in its SystemState.
PLATFORM_API std::unique_ptr<MidiDeviceService> CreateMidiDeviceService();
// "alsa", "jack", "loopback" or "none"; null when the name is unknown or the backend is absent.
PLATFORM_API std::unique_ptr<MidiDeviceService> CreateMidiDeviceService(const std::string& backend);

// Loopback backend for tests: devices are declared by name; every message sent to an output is
// recorded with the service clock's time (MidiOutReset's messages too); tests inject input
// messages, from any thread. An input opens once at a time (a second open gives
// MMSYSERR_ALLOCATED); outputs may be opened more than once.
class PLATFORM_API LoopbackMidiService : public MidiDeviceService {
public:
    struct SentMessage {
        UINT output;
        DWORD message;
        std::uint64_t timeUs; // steady-clock microseconds when sent
    };

    LoopbackMidiService(std::vector<std::string> inputs, std::vector<std::string> outputs);
    ~LoopbackMidiService() override;

    UINT InputCount() override;
    UINT OutputCount() override;
    std::string InputName(UINT device) override;
    std::string OutputName(UINT device) override;
    MMRESULT MidiInOpen(HMIDIIN* input, UINT device, MidiInCallback callback,
                        DWORD_PTR instance) override;
    MMRESULT MidiInStart(HMIDIIN input) override;
    MMRESULT MidiInStop(HMIDIIN input) override;
    MMRESULT MidiInReset(HMIDIIN input) override;
    MMRESULT MidiInClose(HMIDIIN input) override;
    std::string MidiInErrorText(MMRESULT result) override;
    MMRESULT MidiOutOpen(HMIDIOUT* output, UINT device) override;
    MMRESULT MidiOutShortMsg(HMIDIOUT output, DWORD message) override;
    MMRESULT MidiOutReset(HMIDIOUT output) override;
    MMRESULT MidiOutClose(HMIDIOUT output) override;

    // Delivers `message` to the started input `device` on the calling thread (as MIM_DATA with
    // `timeMs`), after any callback of that input still running on another thread. Returns
    // false when the input is not open and started, or when called from its own callback.
    bool Inject(UINT device, DWORD message, DWORD timeMs = 0);
    std::vector<SentMessage> Sent() const;
    void ClearSent();
    // Makes opening the given device fail with `result` (MMSYSERR_NOERROR clears it).
    void FailInputOpen(UINT device, MMRESULT result);
    void FailOutputOpen(UINT device, MMRESULT result);
    // Devices appear and vanish while running. An open device whose slot no longer holds its
    // name has vanished: nothing reaches its callback, sends to it fail with MMSYSERR_NODRIVER
    // and are not recorded, and its handle still closes.
    void SetDevices(std::vector<std::string> inputs, std::vector<std::string> outputs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
