/*
 * Keeps a MIDI device service entirely in memory: the devices are two lists of names, what is sent
 * to an output is appended to a log, and what an input receives is handed in through Inject. There
 * is no delivery thread, so input callbacks run on the thread that opens, closes or injects. The
 * service mutex guards the lists, handle maps, failure settings and log, while a second mutex per
 * input serialises its callbacks. Callbacks run with the service mutex released, so they may call
 * back into the service, for instance to send to an output. SetDevices swaps the lists under open
 * handles and marks those that lost their device.
 */
#include "platform/MidiDevices.h"

#include "MidiCommon.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Microseconds on the steady clock, so differences between two log entries are meaningful but the
// value is no time of day.
std::uint64_t NowUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

struct LoopbackInput {
    UINT device;
    MidiInCallback callback;
    DWORD_PTR instance;
    // Atomic because Inject reads it without the service mutex.
    std::atomic<bool> started{false};
    bool vanished = false; // guarded by the service's mutex

    // Serialises the callback and lets close wait for a running one.
    std::mutex callbackMutex;
    // Catches an Inject that found the input before close erased it from the map and got
    // callbackMutex after close.
    bool closed = false; // guarded by callbackMutex
    // Holds the thread running the callback, or the default id, which equals no running thread's
    // id. Close and Inject compare it with their own thread before locking callbackMutex, which is
    // not recursive and would block a thread that already holds it.
    std::atomic<std::thread::id> callbackThread{};

    // Caller holds callbackMutex and must not hold the service mutex, or a callback that calls the
    // service would deadlock.
    void Notify(HMIDIIN handle, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
        if (!callback)
            return;
        callbackThread = std::this_thread::get_id();
        callback(handle, msg, instance, p1, p2);
        callbackThread = std::thread::id{};
    }
};

struct LoopbackOutput {
    UINT device;
    // Set by SetDevices and not cleared again: sends and resets then answer MMSYSERR_NODRIVER,
    // while close still works.
    bool vanished = false;
    midi::SoundingNotes sounding;
};

} // namespace

struct LoopbackMidiService::Impl {
    mutable std::mutex mutex;
    std::vector<std::string> inputs, outputs;
    std::map<std::uintptr_t, std::shared_ptr<LoopbackInput>> openInputs;
    std::map<std::uintptr_t, LoopbackOutput> openOutputs;
    // Starts at 1 so that no handle is null. Inputs and outputs draw from the same counter, so a
    // handle of one kind is not found among the other.
    std::uintptr_t nextHandle = 1;
    std::map<UINT, MMRESULT> inputFailures, outputFailures;
    std::vector<SentMessage> sent;

    // Caller holds mutex. The shared pointer keeps the input alive after the mutex is released,
    // even if another thread closes it meanwhile.
    std::shared_ptr<LoopbackInput> FindInput(HMIDIIN handle) {
        auto it = openInputs.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == openInputs.end() ? nullptr : it->second;
    }
    // Stopping does not wait for a callback that is already running; only close does.
    MMRESULT SetStarted(HMIDIIN handle, bool started) {
        std::lock_guard lock(mutex);
        auto in = FindInput(handle);
        if (!in)
            return MMSYSERR_INVALHANDLE;
        in->started = started;
        return MMSYSERR_NOERROR;
    }
    // The pointer is into the map, so it is good only while the caller holds mutex.
    LoopbackOutput* FindOutput(HMIDIOUT handle) {
        auto it = openOutputs.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == openOutputs.end() ? nullptr : &it->second;
    }
    // Caller holds mutex; the time is taken under it, so the log's times never run backwards.
    void Record(const LoopbackOutput& out, DWORD message) {
        sent.push_back({out.device, message, NowUs()});
    }
};

LoopbackMidiService::LoopbackMidiService(std::vector<std::string> inputs,
                                         std::vector<std::string> outputs)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->inputs = std::move(inputs);
    m_impl->outputs = std::move(outputs);
    m_impl->sent.reserve(4096);
}

LoopbackMidiService::~LoopbackMidiService() {
    // MidiInClose locks the mutex and erases from the map, so the handles are copied out first and
    // closed with the mutex released. Each input still open thus gets its MIM_CLOSE.
    std::vector<std::uintptr_t> open;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& [handle, input] : m_impl->openInputs)
            open.push_back(handle);
    }
    for (std::uintptr_t handle : open)
        MidiInClose(reinterpret_cast<HMIDIIN>(handle));
}

UINT LoopbackMidiService::InputCount() {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<UINT>(m_impl->inputs.size());
}

UINT LoopbackMidiService::OutputCount() {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<UINT>(m_impl->outputs.size());
}

std::string LoopbackMidiService::InputName(UINT device) {
    std::lock_guard lock(m_impl->mutex);
    return device < m_impl->inputs.size() ? m_impl->inputs[device] : std::string();
}

std::string LoopbackMidiService::OutputName(UINT device) {
    std::lock_guard lock(m_impl->mutex);
    return device < m_impl->outputs.size() ? m_impl->outputs[device] : std::string();
}

MMRESULT LoopbackMidiService::MidiInOpen(HMIDIIN* input, UINT device, MidiInCallback callback,
                                         DWORD_PTR instance) {
    if (!input)
        return MMSYSERR_INVALPARAM;
    *input = nullptr;
    std::shared_ptr<LoopbackInput> in;
    HMIDIIN handle;
    {
        std::lock_guard lock(m_impl->mutex);
        if (device >= m_impl->inputs.size())
            return MMSYSERR_BADDEVICEID;
        // A set failure wins over the check for an input that is already open.
        if (auto it = m_impl->inputFailures.find(device); it != m_impl->inputFailures.end())
            return it->second;
        // One live handle per input device. A vanished one does not count, so the device now at
        // that index can be opened while the old handle awaits its close.
        for (const auto& [h, open] : m_impl->openInputs)
            if (open->device == device && !open->vanished)
                return MMSYSERR_ALLOCATED;
        in = std::make_shared<LoopbackInput>();
        in->device = device;
        in->callback = callback;
        in->instance = instance;
        handle = reinterpret_cast<HMIDIIN>(m_impl->nextHandle++);
        m_impl->openInputs.emplace(reinterpret_cast<std::uintptr_t>(handle), in);
    }
    {
        // The callback gets MIM_OPEN before the caller's handle variable is filled in, so it must
        // use the handle passed to it.
        std::lock_guard callbackLock(in->callbackMutex);
        in->Notify(handle, MIM_OPEN, 0, 0);
    }
    *input = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackMidiService::MidiInStart(HMIDIIN input) {
    return m_impl->SetStarted(input, true);
}

MMRESULT LoopbackMidiService::MidiInStop(HMIDIIN input) {
    return m_impl->SetStarted(input, false);
}

MMRESULT LoopbackMidiService::MidiInReset(HMIDIIN input) {
    return MidiInStop(input);
}

MMRESULT LoopbackMidiService::MidiInClose(HMIDIIN input) {
    std::shared_ptr<LoopbackInput> in;
    {
        std::lock_guard lock(m_impl->mutex);
        in = m_impl->FindInput(input);
        if (!in)
            return MMSYSERR_INVALHANDLE;
        // As with the real backends, an input cannot close from inside its own callback.
        if (in->callbackThread.load() == std::this_thread::get_id())
            return MMSYSERR_ERROR;
        // Erased before the wait below, so a second close at the same time gets
        // MMSYSERR_INVALHANDLE and MIM_CLOSE is sent once.
        m_impl->openInputs.erase(reinterpret_cast<std::uintptr_t>(input));
    }
    in->started = false;
    std::lock_guard callbackLock(in->callbackMutex); // waits for a running callback
    in->closed = true;
    in->Notify(input, MIM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}

std::string LoopbackMidiService::MidiInErrorText(MMRESULT result) {
    return midi::ErrorText(result);
}

// Unlike an input, an output may be opened several times at once; each handle tracks its own
// sounding notes.
MMRESULT LoopbackMidiService::MidiOutOpen(HMIDIOUT* output, UINT device) {
    if (!output)
        return MMSYSERR_INVALPARAM;
    *output = nullptr;
    std::lock_guard lock(m_impl->mutex);
    if (device >= m_impl->outputs.size())
        return MMSYSERR_BADDEVICEID;
    if (auto it = m_impl->outputFailures.find(device); it != m_impl->outputFailures.end())
        return it->second;
    std::uintptr_t handle = m_impl->nextHandle++;
    m_impl->openOutputs.emplace(handle, LoopbackOutput{device, false, {}});
    *output = reinterpret_cast<HMIDIOUT>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackMidiService::MidiOutShortMsg(HMIDIOUT output, DWORD message) {
    std::lock_guard lock(m_impl->mutex);
    LoopbackOutput* out = m_impl->FindOutput(output);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (out->vanished)
        return MMSYSERR_NODRIVER;
    if (midi::ShortMessageLength(message) == 0)
        return MMSYSERR_INVALPARAM;
    // Messages refused above reach neither the note tracking nor the log.
    out->sounding.Track(message);
    m_impl->Record(*out, message);
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackMidiService::MidiOutReset(HMIDIOUT output) {
    std::lock_guard lock(m_impl->mutex);
    LoopbackOutput* out = m_impl->FindOutput(output);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (out->vanished)
        return MMSYSERR_NODRIVER;
    // What the reset sends is logged like ordinary messages, under one lock, so no other send
    // lands in between.
    out->sounding.Reset([&](DWORD message) { m_impl->Record(*out, message); });
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackMidiService::MidiOutClose(HMIDIOUT output) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openOutputs.erase(reinterpret_cast<std::uintptr_t>(output))
               ? MMSYSERR_NOERROR
               : MMSYSERR_INVALHANDLE;
}

// Runs the input's callback on the calling thread and returns after it, with timeMs passed on
// unchanged. True means the input was open and started, even if it was opened without a callback.
bool LoopbackMidiService::Inject(UINT device, DWORD message, DWORD timeMs) {
    std::shared_ptr<LoopbackInput> in;
    HMIDIIN handle = nullptr;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& [h, open] : m_impl->openInputs) {
            if (open->device == device && !open->vanished) {
                in = open;
                handle = reinterpret_cast<HMIDIIN>(h);
                break;
            }
        }
    }
    // Delivering from inside the input's own callback would make callbacks overlap.
    if (!in || !in->started || in->callbackThread.load() == std::this_thread::get_id())
        return false;
    std::lock_guard callbackLock(in->callbackMutex);
    // Checked again because a stop or close may have come while this thread waited for
    // callbackMutex; no MIM_DATA follows MIM_CLOSE.
    if (in->closed || !in->started)
        return false;
    in->Notify(handle, MIM_DATA, message, timeMs);
    return true;
}

std::vector<LoopbackMidiService::SentMessage> LoopbackMidiService::Sent() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->sent;
}

void LoopbackMidiService::ClearSent() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->sent.clear();
}

// The result is returned by later opens of that index until MMSYSERR_NOERROR clears it. It belongs
// to the index, not the name, so it outlasts SetDevices.
void LoopbackMidiService::FailInputOpen(UINT device, MMRESULT result) {
    std::lock_guard lock(m_impl->mutex);
    if (result == MMSYSERR_NOERROR)
        m_impl->inputFailures.erase(device);
    else
        m_impl->inputFailures[device] = result;
}

void LoopbackMidiService::FailOutputOpen(UINT device, MMRESULT result) {
    std::lock_guard lock(m_impl->mutex);
    if (result == MMSYSERR_NOERROR)
        m_impl->outputFailures.erase(device);
    else
        m_impl->outputFailures[device] = result;
}

// Devices are matched by index and name together. Going from inputs A, B to just B, a handle on 0
// vanishes because the name changed, and one on 1 because the index is out of range, although B is
// still listed.
void LoopbackMidiService::SetDevices(std::vector<std::string> inputs,
                                     std::vector<std::string> outputs) {
    std::lock_guard lock(m_impl->mutex);
    // An open device whose slot no longer holds its name has vanished; its handle stays valid
    // for closing but carries nothing.
    for (auto& [h, in] : m_impl->openInputs)
        if (!in->vanished &&
            (in->device >= inputs.size() || inputs[in->device] != m_impl->inputs[in->device]))
            in->vanished = true;
    for (auto& [h, out] : m_impl->openOutputs)
        if (!out.vanished &&
            (out.device >= outputs.size() || outputs[out.device] != m_impl->outputs[out.device]))
            out.vanished = true;
    // Replaced last, since the loops compare against the old names. A handle that has not vanished
    // has an index inside the current list, which keeps that lookup in range next time.
    m_impl->inputs = std::move(inputs);
    m_impl->outputs = std::move(outputs);
}

} // namespace platform
