// The MIDI device service over RtMidi on the ALSA sequencer (JACK has a backend of its own).
// RtMidi reports errors by exceptions and by its error callback; both are caught here and become
// result codes.

#include "platform/MidiDevices.h"

#include "MidiCommon.h"
#include "MidiHandleTable.h"

#include <fcntl.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::midi {

namespace {

// Our own clients; their ports are left out of the lists so that an opened output never shows
// up as an input to choose, and the other way round.
const char* const kInputClient = "Mavon MIDI In";
const char* const kOutputClient = "Mavon MIDI Out";

// Checks both client names for either direction, since one process can hold inputs and outputs
// open together.
bool IsOwnPort(const std::string& raw) {
    return IsPortOfClient(raw, kInputClient) || IsPortOfClient(raw, kOutputClient);
}

// The steady clock keeps message times from jumping when the system time is set.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// RtMidi calls this instead of printing or throwing; the object's owner reads the flag. A failed
// send is only a warning to RtMidi, so warnings count too.
void RecordError(RtMidiError::Type type, const std::string&, void* user) {
    // `user` must be the address of an atomic flag that outlives the RtMidi object; both owners
    // pass their own `failed` member.
    if (type != RtMidiError::DEBUG_WARNING && user)
        static_cast<std::atomic<bool>*>(user)->store(true);
}

// For the two enumeration objects: a failure there only shows as missing ports, so there is no
// flag to set.
void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

template <typename Midi> std::vector<std::string> ListPorts(Midi& midi) {
    std::vector<std::string> raw;
    unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        // A port that vanishes after the count was taken comes back with an empty name, which is
        // skipped.
        std::string name = midi.getPortName(i);
        if (!name.empty() && !IsOwnPort(name))
            raw.push_back(std::move(name));
    }
    return raw;
}

// Finds the port again by its reported name: numbers shift when devices come and go.
template <typename Midi> bool FindPort(Midi& midi, const std::string& raw, unsigned* index) {
    // When several ports report the same name the first one wins. `index` is left untouched when
    // nothing matches.
    unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (midi.getPortName(i) == raw) {
            *index = i;
            return true;
        }
    }
    return false;
}

// State of one open input, shared by the threads that call the service and RtMidi's input thread.
// RtMidi holds only a raw pointer to it, so it must stay alive until the port is closed and
// `inCallback` is back at zero.
struct Input {
    std::unique_ptr<RtMidiIn> midi;
    HMIDIIN handle = nullptr;
    MidiInCallback callback = nullptr;
    DWORD_PTR instance = 0;
    std::atomic<bool> failed{false};
    std::atomic<bool> started{false};
    std::atomic<bool> closing{false};
    std::atomic<int> inCallback{0};
    std::atomic<std::int64_t> startNs{0};
    std::atomic<std::thread::id> callbackThread{};

    // RtMidi's input thread. The counter and the closing flag (both sequentially consistent)
    // let MidiInClose wait until no call is inside and none will enter again.
    static void OnMessage(double, std::vector<unsigned char>* bytes, void* user) {
        auto* in = static_cast<Input*>(user);
        // Counted before `closing` is read. In the other order MidiInClose could see zero while
        // this call had already passed the check and was about to run the callback.
        in->inCallback.fetch_add(1);
        // Passes on only complete messages of one to three bytes whose size fits their status
        // byte; anything else is dropped, as is all input before the start.
        if (!in->closing.load() && in->started.load() && bytes && !bytes->empty() &&
            bytes->size() <= 3 && ShortMessageLength((*bytes)[0]) == bytes->size()) {
            DWORD message = 0;
            // The first byte goes lowest: 90 3C 64 (hex) becomes 0x643C90.
            for (std::size_t i = 0; i < bytes->size(); ++i)
                message |= DWORD{(*bytes)[i]} << (8 * i);
            // Milliseconds since `startNs`, cut to 32 bits, so the count wraps after about 49.7
            // days.
            auto ms = static_cast<DWORD>((NowNs() - in->startNs.load()) / 1'000'000);
            if (in->callback) {
                // Lets MidiInClose recognise a call made from inside this callback, which would
                // otherwise wait for itself forever.
                in->callbackThread = std::this_thread::get_id();
                // An exception leaving this function would end up in RtMidi's thread and could
                // terminate the process.
                try {
                    in->callback(in->handle, MIM_DATA, in->instance, message, ms);
                } catch (...) {
                }
                in->callbackThread = std::thread::id{};
            }
        }
        // Must stay the last use of `in`: once the count is zero, MidiInClose goes on to tear the
        // input down.
        in->inCallback.fetch_sub(1);
    }
};

struct Output {
    std::mutex mutex; // serialises sends on this output
    std::unique_ptr<RtMidiOut> midi;
    std::atomic<bool> failed{false};
    SoundingNotes sounding;

    // Caller holds `mutex`.
    MMRESULT SendLocked(DWORD message) {
        std::size_t length = ShortMessageLength(message);
        if (length == 0)
            return MMSYSERR_INVALPARAM;
        // The port is null once MidiOutClose has run, even though a sender may still hold this
        // object.
        if (!midi)
            return MMSYSERR_INVALHANDLE;
        // Unpacks with the first byte lowest, so 0x643C90 goes out as 90 3C 64; only the first
        // `length` bytes are sent.
        const unsigned char bytes[3] = {static_cast<unsigned char>(message),
                                        static_cast<unsigned char>(message >> 8),
                                        static_cast<unsigned char>(message >> 16)};
        // Cleared for each send; otherwise one failed message would make every later one report an
        // error.
        failed = false;
        try {
            midi->sendMessage(bytes, length);
        } catch (...) {
            return MMSYSERR_ERROR;
        }
        if (failed)
            return MMSYSERR_ERROR;
        // Recorded only after a successful send, so a message that failed never changes the notes
        // MidiOutReset works from.
        sounding.Track(message);
        return MMSYSERR_NOERROR;
    }
};

// Keeps one RtMidi object per direction just for listing ports, and creates a separate one for
// each opened device. Device numbers refer to the cached lists, which are rebuilt by the
// constructor and the count calls, not by the name or open calls.
class RtMidiService final : public MidiDeviceService {
public:
    explicit RtMidiService(RtMidi::Api api)
        : m_api(api), m_enumIn(std::make_unique<RtMidiIn>(api, "Mavon MIDI")),
          m_enumOut(std::make_unique<RtMidiOut>(api, "Mavon MIDI")) {
        // Installed before the first listing, so that its errors already go to the callback.
        m_enumIn->setErrorCallback(&IgnoreError, nullptr);
        m_enumOut->setErrorCallback(&IgnoreError, nullptr);
        Enumerate(m_inputs, *m_enumIn);
        Enumerate(m_outputs, *m_enumOut);
    }

    // Done in the body, while every member that closing may need still exists.
    ~RtMidiService() override { m_handles.CloseAll(*this); }

    UINT InputCount() override {
        // Held through the listing as well, because the enumeration object is shared by all
        // callers.
        std::lock_guard lock(m_enumMutex);
        Enumerate(m_inputs, *m_enumIn);
        return static_cast<UINT>(m_inputs.size());
    }

    UINT OutputCount() override {
        std::lock_guard lock(m_enumMutex);
        Enumerate(m_outputs, *m_enumOut);
        return static_cast<UINT>(m_outputs.size());
    }

    std::string InputName(UINT device) override {
        return StableName(m_enumMutex, m_inputs, device);
    }

    std::string OutputName(UINT device) override {
        return StableName(m_enumMutex, m_outputs, device);
    }

    MMRESULT MidiInOpen(HMIDIIN* input, UINT device, MidiInCallback callback,
                        DWORD_PTR instance) override {
        std::string raw;
        // Turns the device number into the port's raw name. The port is then searched for afresh
        // on the new client, as its index there may differ from the one in the list.
        if (MMRESULT begun = BeginOpen(input, m_enumMutex, m_inputs, device, &raw);
            begun != MMSYSERR_NOERROR)
            return begun;
        auto in = std::make_shared<Input>();
        in->callback = callback;
        in->instance = instance;
        try {
            in->midi = std::make_unique<RtMidiIn>(m_api, kInputClient);
            in->midi->setErrorCallback(&RecordError, &in->failed);
            // Drops system exclusive, timing and active sensing messages inside RtMidi.
            in->midi->ignoreTypes(true, true, true);
            unsigned index = 0;
            // The device was unplugged or renamed since the list was made. Nothing has been opened
            // yet, so dropping `in` is enough.
            if (!FindPort(*in->midi, raw, &index))
                return MMSYSERR_NODRIVER;
            // Set before the port opens, so no message lands in RtMidi's own queue; OnMessage
            // discards what arrives before the start.
            in->midi->setCallback(&Input::OnMessage, in.get());
            in->midi->openPort(index, "in");
            // With an error callback installed RtMidi reports a failed open there instead of
            // throwing, so both the flag and the port state are checked.
            if (in->failed || !in->midi->isPortOpen()) {
                CloseQuietly(*in);
                return MMSYSERR_ERROR;
            }
        } catch (const std::bad_alloc&) {
            CloseQuietly(*in);
            return MMSYSERR_NOMEM;
        } catch (...) {
            CloseQuietly(*in);
            return MMSYSERR_ERROR;
        }
        // The lambda stores the new handle in the input, where OnMessage takes it from for each
        // callback.
        m_handles.AddInput(in, [&](HMIDIIN handle) { in->handle = handle; });
        // Runs on the opening thread before `*input` is set, so the callback must use the handle
        // it is given, not the caller's variable.
        if (callback)
            callback(in->handle, MIM_OPEN, instance, 0, 0);
        *input = in->handle;
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInStart(HMIDIIN input) override {
        // Moves the zero point from which message times are counted.
        return m_handles.StartInput(input, [](Input& in) { in.startNs = NowNs(); });
    }

    MMRESULT MidiInStop(HMIDIIN input) override { return m_handles.StopInput(input); }

    MMRESULT MidiInReset(HMIDIIN input) override { return MidiInStop(input); }

    MMRESULT MidiInClose(HMIDIIN input) override {
        std::shared_ptr<Input> in;
        // The predicate tells whether this thread is currently inside the input's own callback.
        // Any result but success is returned before the input is touched.
        MMRESULT taken = m_handles.TakeInput(
            input,
            [](const Input& open) {
                return open.callbackThread.load() == std::this_thread::get_id();
            },
            &in);
        if (taken != MMSYSERR_NOERROR)
            return taken;
        in->started = false;
        // Must come before the wait: a call that enters later sees the flag and skips the user's
        // callback, so the count can only drain.
        in->closing = true;
        // Waits for a running callback to return, however long that takes. A callback that itself
        // waits for the closing thread would deadlock here.
        while (in->inCallback.load() != 0)
            std::this_thread::yield();
        // The port goes first, so MIM_CLOSE is the last message the callback gets.
        CloseQuietly(*in);
        if (in->callback)
            in->callback(input, MIM_CLOSE, in->instance, 0, 0);
        return MMSYSERR_NOERROR;
    }

    std::string MidiInErrorText(MMRESULT result) override { return ErrorText(result); }

    MMRESULT MidiOutOpen(HMIDIOUT* output, UINT device) override {
        std::string raw;
        if (MMRESULT begun = BeginOpen(output, m_enumMutex, m_outputs, device, &raw);
            begun != MMSYSERR_NOERROR)
            return begun;
        auto out = std::make_shared<Output>();
        try {
            out->midi = std::make_unique<RtMidiOut>(m_api, kOutputClient);
            out->midi->setErrorCallback(&RecordError, &out->failed);
            unsigned index = 0;
            // As for inputs, a listed port that has since gone gives MMSYSERR_NODRIVER.
            if (!FindPort(*out->midi, raw, &index))
                return MMSYSERR_NODRIVER;
            out->midi->openPort(index, "out");
            if (out->failed || !out->midi->isPortOpen()) {
                CloseQuietly(*out);
                return MMSYSERR_ERROR;
            }
        } catch (const std::bad_alloc&) {
            CloseQuietly(*out);
            return MMSYSERR_NOMEM;
        } catch (...) {
            CloseQuietly(*out);
            return MMSYSERR_ERROR;
        }
        *output = m_handles.AddOutput(out);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutShortMsg(HMIDIOUT output, DWORD message) override {
        // The shared pointer keeps the output alive if another thread closes it while this one
        // waits for the mutex.
        auto out = m_handles.FindOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        std::lock_guard lock(out->mutex);
        return out->SendLocked(message);
    }

    MMRESULT MidiOutReset(HMIDIOUT output) override {
        auto out = m_handles.FindOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        std::lock_guard lock(out->mutex);
        if (!out->midi)
            return MMSYSERR_INVALHANDLE;
        // The mutex is held throughout, so no other send gets between the reset's messages. The
        // lambda uses SendLocked because MidiOutShortMsg would lock the same non-recursive mutex
        // again.
        return SendReset(out->sounding, [&](DWORD message) { return out->SendLocked(message); });
    }

    MMRESULT MidiOutClose(HMIDIOUT output) override {
        std::shared_ptr<Output> out = m_handles.TakeOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        // A send still running on another thread holds the mutex; later ones find no port.
        std::lock_guard lock(out->mutex);
        // Leaves `midi` null, which a sender that looked up the output earlier finds once it gets
        // the mutex.
        CloseQuietly(*out);
        return MMSYSERR_NOERROR;
    }

private:
    // Except in the constructor, the caller holds `m_enumMutex`. A failed listing empties the list
    // instead of keeping stale ports.
    template <typename Midi> static void Enumerate(std::vector<PortName>& ports, Midi& midi) {
        std::vector<std::string> raw;
        try {
            raw = ListPorts(midi);
        } catch (...) {
            raw.clear();
        }
        ports = NamePorts(raw);
    }

    // Does nothing when there is no port object, so error paths can call it at any stage of
    // opening. Closing and destroying have separate try blocks, so the object is released even if
    // closing throws.
    template <typename Holder> static void CloseQuietly(Holder& holder) {
        if (!holder.midi)
            return;
        try {
            // Only RtMidiIn has cancelCallback, so the call must not be compiled for outputs.
            if constexpr (std::is_same_v<Holder, Input>)
                holder.midi->cancelCallback();
            holder.midi->closePort();
        } catch (...) {
        }
        try {
            holder.midi.reset();
        } catch (...) {
        }
    }

    RtMidi::Api m_api;
    std::mutex m_enumMutex; // the enumeration objects and the last lists
    std::unique_ptr<RtMidiIn> m_enumIn;
    std::unique_ptr<RtMidiOut> m_enumOut;
    std::vector<PortName> m_inputs, m_outputs;

    MidiHandleTable<Input, Output> m_handles;
};

bool AlsaSequencerAvailable() {
    // Needs read and write access; a missing device node and a refused open both count as
    // unavailable. The descriptor serves only as a probe.
    int fd = ::open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Returns null when the sequencer cannot be opened or the service cannot be built. A system
// without any ports still gets a service, with empty lists.
std::unique_ptr<MidiDeviceService> CreateAlsaMidiService() {
    try {
        if (AlsaSequencerAvailable())
            return std::make_unique<RtMidiService>(RtMidi::LINUX_ALSA);
    } catch (...) {
    }
    return nullptr;
}

} // namespace platform::midi
