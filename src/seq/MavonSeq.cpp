// The exported functions of MavonSeq.so: each forwards to the one process-wide Sequencer, built
// on the real services at the first call. No exception leaves the library.

#include "seq/MavonSeq.h"
#include "seq/Sequencer.h"

#include "platform/ModulePath.h"

#include <memory>

namespace {

// Stands in for a service that could not be made: no devices, no sound.
class NoMidiDevices final : public platform::MidiDeviceService {
public:
    // With both counts 0, a loop over the devices ends before it asks for a name or opens
    // anything.
    platform::UINT InputCount() override { return 0; }
    platform::UINT OutputCount() override { return 0; }
    std::string InputName(platform::UINT) override { return {}; }
    std::string OutputName(platform::UINT) override { return {}; }
    // Opening fails with a device error and clears the caller's handle, so no leftover value can
    // be taken for an open input.
    platform::MMRESULT MidiInOpen(platform::HMIDIIN* input, platform::UINT,
                                  platform::MidiInCallback, platform::DWORD_PTR) override {
        if (input)
            *input = nullptr;
        return platform::MMSYSERR_BADDEVICEID;
    }
    // No handle is ever given out by this class, so whatever handle arrives here or in the calls
    // below is answered as invalid.
    platform::MMRESULT MidiInStart(platform::HMIDIIN) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    platform::MMRESULT MidiInStop(platform::HMIDIIN) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    platform::MMRESULT MidiInReset(platform::HMIDIIN) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    platform::MMRESULT MidiInClose(platform::HMIDIIN) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    // The same text for every result code, as there is just one reason for failure here.
    std::string MidiInErrorText(platform::MMRESULT) override { return "No MIDI device."; }
    platform::MMRESULT MidiOutOpen(platform::HMIDIOUT* output, platform::UINT) override {
        if (output)
            *output = nullptr;
        return platform::MMSYSERR_BADDEVICEID;
    }
    // The message is dropped and reported as failed; nothing is queued for later.
    platform::MMRESULT MidiOutShortMsg(platform::HMIDIOUT, platform::DWORD) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    platform::MMRESULT MidiOutReset(platform::HMIDIOUT) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
    platform::MMRESULT MidiOutClose(platform::HMIDIOUT) override {
        return platform::MMSYSERR_INVALHANDLE;
    }
};

// Refuses to load or play and never reports a sound as running, so a caller waiting for the end of
// a sound is not held up.
class NoSound final : public platform::SoundPlayer {
public:
    bool Load(const std::string&, const std::string&) override { return false; }
    bool Play(const std::string&, bool) override { return false; }
    bool IsPlaying() override { return false; }
};

// Owns the platform services together with the sequencer that is built on them. The sequencer is
// declared last, so that the services exist before it and, if construction fails, are destroyed
// after it.
struct ProcessSequencer {
    std::unique_ptr<platform::TimerService> timer;
    std::unique_ptr<platform::MidiDeviceService> midi;
    std::unique_ptr<platform::SoundPlayer> sound;
    platform::WindowMessagePoster poster;
    std::unique_ptr<seq::Sequencer> sequencer;

    // The sequencer is made last because the service pointers are dereferenced for it; the
    // replacements for MIDI and sound must be in place by then. The address of SeqInit, a function
    // of this library, is what the module file name is looked up by.
    ProcessSequencer()
        : timer(platform::CreateSystemTimerService()), midi(platform::CreateMidiDeviceService()),
          sound(platform::CreateSoundPlayer()) {
        if (!midi)
            midi = std::make_unique<NoMidiDevices>();
        if (!sound)
            sound = std::make_unique<NoSound>();
        // The same folder as the program's own settings when its folder cannot be written.
        sequencer = std::make_unique<seq::Sequencer>(
            seq::SeqServices{*timer, *midi, poster, *sound,
                             platform::ModuleFileName(reinterpret_cast<const void*>(&SeqInit)),
                             platform::UserSettingsFolder()});
    }
    // The timer thread is joined before the sequencer goes, so no tick can outlive it.
    ~ProcessSequencer() {
        // Shutdown runs while every service still exists. Once the timer is reset, nothing may
        // call the timer service any more, the sequencer's destructor included.
        sequencer->Shutdown();
        timer.reset();
        sequencer.reset();
    }
};

// The local static is built once, at the first call, and the language makes concurrent first calls
// wait for it. If the constructor throws, the exception goes to the caller's Guarded and the next
// call tries again.
seq::Sequencer& Instance() {
    static ProcessSequencer process;
    return *process.sequencer;
}

// Runs the call and turns any exception into `failure`. R is deduced from that first argument, so
// its type must be the export's result type: 0 for int, 0u for unsigned, std::uint16_t{0} for the
// narrow ones. Being noexcept, it would end the process if anything still escaped.
template <class R, class F> R Guarded(R failure, F&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

// The overload for calls without a result, picked by the single argument. The exception is dropped
// without trace, so the caller sees no difference.
template <class F> void Guarded(F&& call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

} // namespace

extern "C" {

// Often the call that builds the process instance. An exception gives 0, the same answer as a user
// who refused to go on.
int SeqInitMidi(int forceDialog) {
    return Guarded(0, [&] { return Instance().SeqInitMidi(forceDialog); });
}
int SeqInit(void) {
    return Guarded(0, [] { return Instance().SeqInit(); });
}
int SeqClearTimers(void) {
    return Guarded(0, [] { return Instance().SeqClearTimers(); });
}
int SeqCloseMidi(void) {
    return Guarded(0, [] { return Instance().SeqCloseMidi(); });
}
int SeqGetMidiDevices(MidiDeviceTable* destination) {
    return Guarded(0, [&] { return Instance().SeqGetMidiDevices(destination); });
}
int SeqSuspendMidi(int close, MidiDeviceTable* report) {
    return Guarded(0, [&] { return Instance().SeqSuspendMidi(close, report); });
}
// On an exception 0 reads as "no status changed", so the program's periodic check simply goes on.
int SeqCheckMidiDevices(void) {
    return Guarded(0, [] { return Instance().SeqCheckMidiDevices(); });
}
int SeqResetMidiIn(void) {
    return Guarded(0, [] { return Instance().SeqResetMidiIn(); });
}
int SeqResetMidiOut(void) {
    return Guarded(0, [] { return Instance().SeqResetMidiOut(); });
}
// The failure value is `on` itself, because the function promises to return its argument; a caller
// cannot detect a failure from it.
int SeqEnableMidiIn(int on) {
    return Guarded(on, [&] { return Instance().SeqEnableMidiIn(on); });
}
// The failure value is spelled as LRESULT so that R is not deduced as int, which may be narrower.
platform::LRESULT SeqSelectMidiDlgProc(platform::HWND dialog, platform::UINT message,
                                       platform::WPARAM wParam, platform::LPARAM lParam) {
    return Guarded(platform::LRESULT{0}, [&] {
        return Instance().SeqSelectMidiDlgProc(dialog, message, wParam, lParam);
    });
}

int SeqRegisterTrackList(TrackList* list) {
    return Guarded(0, [&] { return Instance().SeqRegisterTrackList(list); });
}
// The third argument is part of the exported signature but is not passed on.
int SeqStartPlay(unsigned int start, unsigned int end, int) {
    return Guarded(0, [&] { return Instance().SeqStartPlay(start, end); });
}
void SeqStopPlay(void) {
    Guarded([] { Instance().SeqStopPlay(); });
}
int SeqStartRecord(unsigned int end, MidiEventBuffer* buffer) {
    return Guarded(0, [&] { return Instance().SeqStartRecord(end, buffer); });
}
int SeqStopRecord(void) {
    return Guarded(0, [] { return Instance().SeqStopRecord(); });
}
int SeqAllNotesOff(std::uint8_t device, std::uint8_t channel) {
    return Guarded(0, [&] { return Instance().SeqAllNotesOff(device, channel); });
}
// Runs on the timer thread, where an escaping exception would end the process. Only the timer id
// matters; the other callback arguments are ignored.
void SeqMidiOutTimerFunc(platform::UINT id, platform::UINT, platform::DWORD_PTR,
                         platform::DWORD_PTR, platform::DWORD_PTR) {
    Guarded([&] { Instance().SeqMidiOutTimerFunc(id); });
}

int SeqSetTime(unsigned int tick) {
    return Guarded(0, [&] { return Instance().SeqSetTime(tick); });
}
// 0 is also a valid song position, so it does not prove a failure.
unsigned int SeqGetTime(void) {
    return Guarded(0u, [] { return Instance().SeqGetTime(); });
}
unsigned int SeqSetTempo(float beatsPerMinute) {
    return Guarded(0u, [&] { return Instance().SeqSetTempo(beatsPerMinute); });
}
// The pointer comes back whether or not the read worked. After an exception the target keeps its
// old value, since the assignment happens only once the tempo has been read; null is returned as
// null without touching the sequencer.
float* SeqGetTempo(float* beatsPerMinute) {
    Guarded([&] {
        if (beatsPerMinute)
            *beatsPerMinute = Instance().SeqGetTempo();
    });
    return beatsPerMinute;
}
// The stored factor is clamped to 10..400, so a result of 0 can only mean an exception.
std::uint16_t SeqSetTempoFactor(std::uint16_t percent) {
    return Guarded(std::uint16_t{0}, [&] { return Instance().SeqSetTempoFactor(percent); });
}
std::uint16_t SeqGetTempoFactor(void) {
    return Guarded(std::uint16_t{0}, [] { return Instance().SeqGetTempoFactor(); });
}
// Gives two values at once: at 120 beats per minute and a factor of 50, 60 is written through the
// pointer and 50 returned. A null pointer skips the write and still yields the factor.
std::uint16_t SeqGetFactoredTempo(float* tempo) {
    return Guarded(std::uint16_t{0}, [&] {
        seq::Sequencer& sequencer = Instance();
        if (tempo)
            *tempo = sequencer.SeqGetFactoredTempo();
        return sequencer.SeqGetTempoFactor();
    });
}
unsigned int SeqSetTicksPerQ(float ticksPerQuarter) {
    return Guarded(0u, [&] { return Instance().SeqSetTicksPerQ(ticksPerQuarter); });
}
// Same contract as SeqGetTempo: the caller's value changes only after a successful read, and the
// argument is returned in either case.
float* SeqGetTicksPerQ(float* ticksPerQuarter) {
    Guarded([&] {
        if (ticksPerQuarter)
            *ticksPerQuarter = Instance().SeqGetTicksPerQ();
    });
    return ticksPerQuarter;
}
int SeqRegisterUser(int userId, TempoSettings* tempo, int force) {
    return Guarded(0, [&] { return Instance().SeqRegisterUser(userId, tempo, force); });
}

int SeqSetMetronome(MetronomeSettings* settings) {
    return Guarded(0, [&] { return Instance().SeqSetMetronome(settings); });
}
int SeqRegisterMetronomeWnd(platform::HWND window, int notify) {
    return Guarded(0, [&] { return Instance().SeqRegisterMetronomeWnd(window, notify); });
}
// `sendMidi` is passed on as a number, not reduced to true or false, because just the value 1
// sends the message.
int SeqPlayMetronomeEvent(std::uint16_t deviceIndex, TrackEvent* event, int sendMidi, int playWav,
                          int accent) {
    return Guarded(0, [&] {
        return Instance().SeqPlayMetronomeEvent(deviceIndex, event, sendMidi, playWav, accent);
    });
}

int SeqCaptureOn(platform::HWND window) {
    return Guarded(0, [&] { return Instance().SeqCaptureOn(window); });
}
int SeqCaptureOff(void) {
    return Guarded(0, [] { return Instance().SeqCaptureOff(); });
}
int SeqCapture2On(platform::HWND window) {
    return Guarded(0, [&] { return Instance().SeqCapture2On(window); });
}
int SeqCapture2Off(void) {
    return Guarded(0, [] { return Instance().SeqCapture2Off(); });
}
int SeqSetMidiThru(int on, std::uint8_t device, std::uint8_t channel) {
    return Guarded(0, [&] { return Instance().SeqSetMidiThru(on, device, channel); });
}
int SeqSetMidiKeyBindings(MidiKeyBindings* bindings) {
    return Guarded(0, [&] { return Instance().SeqSetMidiKeyBindings(bindings); });
}
int SeqSetMidiKeyBindingsNotify(platform::HWND window) {
    return Guarded(0, [&] { return Instance().SeqSetMidiKeyBindingsNotify(window); });
}
// Unlike the other exports this one calls a static member, which finds its sequencer through
// `instance`. That value must therefore be the one registered when the input was opened, and a
// MIDI message can never trigger construction of the process instance.
void SeqMidiInHandler(platform::HMIDIIN input, platform::UINT message, platform::DWORD_PTR instance,
                      platform::DWORD_PTR param1, platform::DWORD_PTR param2) {
    // The record names its own sequencer; no lookup of the process instance on this thread.
    Guarded([&] { seq::Sequencer::MidiInThunk(input, message, instance, param1, param2); });
}

// After an exception the answer 0 looks like a sequencer with no state bit set, neither playing
// nor recording.
std::uint8_t SeqGetState(void) {
    return Guarded(std::uint8_t{0}, [] { return Instance().SeqGetState(); });
}
// Returns the whole new state byte, not just the bits passed in: setting 4 while 2 is set gives 6.
std::uint8_t SeqModState(std::uint8_t bits, int set) {
    return Guarded(std::uint8_t{0}, [&] { return Instance().SeqModState(bits, set); });
}

} // extern "C"
