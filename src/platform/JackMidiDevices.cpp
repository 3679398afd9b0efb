// The MIDI device service on libjack: one JACK client per service, one port for each opened
// device. An output message is stamped with the JACK clock when it is sent and written in the
// process callback at the frame one period later, so it keeps the sender's timing instead of
// landing on the first frame of the next cycle; what an input callback sends (MIDI through) goes
// out at the first frame of the next cycle instead, since the keyboard's own timing is already
// a period behind (JackOutputQueue.h). Input events carry the time of their frame to a
// delivery thread, which calls the input callbacks in order. The process callback neither
// allocates nor blocks: it meets the other threads only through single-producer rings, atomics
// and a semaphore post.

#include "platform/MidiDevices.h"

#include "JackOutputQueue.h"
#include "MidiCommon.h"
#include "MidiHandleTable.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::midi {

namespace {

const char* const kClientName = "Mavon MIDI";

// Open inputs, and open outputs, per service; the process callback looks at every slot.
constexpr std::size_t kMaxPorts = 32;
// A reset of every note on every channel (2080 messages) fits in one output's ring.
constexpr std::size_t kOutputRecords = 4096;
// Shared by all inputs between the process callback and the delivery thread.
constexpr std::size_t kInputRecords = 4096;
// Closing an output waits this long at most for its queued messages to go out.
constexpr std::chrono::milliseconds kDrainLimit{1000};
// After the server went, a new one is looked for at most this often.
constexpr std::chrono::milliseconds kReconnectInterval{250};

// Ports of our own clients are left out of the lists, so an opened output never shows up as an
// input to choose, and the other way round. JACK makes a repeated client name unique with "-NN".
bool IsOwnPort(const std::string& port) {
    return IsPortOfClient(port, kClientName);
}

// Messages the service does not deliver: system exclusive and its end, MIDI time code quarter
// frames, timing clock and active sensing, as with the ALSA backend.
bool IsFiltered(unsigned status) {
    return status == 0xF0 || status == 0xF7 || status == 0xF1 || status == 0xF8 || status == 0xFE;
}

void Silent(const char*) {}

// Set on the delivery thread while an input callback runs: what it sends is MIDI through.
thread_local bool t_inInputCallback = false;

struct InRecord {
    jack_time_t timeUs; // JACK clock of the event's frame
    jack_time_t seenUs; // JACK clock when the process callback took it
    std::uint32_t message;
    std::uint32_t slot;
    std::uint32_t generation;
    std::uint32_t unused;
};

struct Output {
    jack_port_t* port = nullptr;
    int slot = -1;
    JackOutputQueue queue{kOutputRecords}; // producers under sendMutex
    // Written by the process callback only while connected and not closing. Its buffer is
    // cleared in every cycle from registration to unregistration all the same: JACK hands a
    // port's buffer to the ports connected to it as it is, so one left uncleared would play its
    // last messages again in every cycle until the port is gone.
    std::atomic<bool> live{false};
    std::mutex sendMutex;
    SoundingNotes sounding; // under sendMutex
    std::atomic<std::uint64_t> overflows{0};
};

struct Input {
    HMIDIIN handle = nullptr;
    jack_port_t* port = nullptr;
    MidiInCallback callback = nullptr;
    DWORD_PTR instance = 0;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::atomic<bool> started{false};
    std::atomic<jack_time_t> startUs{0};
};

class JackMidiService final : public MidiDeviceService {
public:
    // Null when no JACK server runs or the client cannot be made.
    static std::unique_ptr<JackMidiService> Create() {
        static std::once_flag quiet;
        // JACK prints every failed connection attempt; a missing server is an expected answer.
        std::call_once(quiet, [] {
            jack_set_error_function(&Silent);
            jack_set_info_function(&Silent);
        });
        std::unique_ptr<JackMidiService> service(new JackMidiService);
        if (!service->Start())
            return nullptr;
        return service;
    }

    ~JackMidiService() override {
        m_handles.CloseAll(*this);
        if (jack_client_t* client = m_client.load()) {
            if (!m_dead.load())
                jack_deactivate(client);
            jack_client_close(client);
        }
        if (m_delivery.joinable()) {
            m_stop = true;
            sem_post(&m_inputReady);
            m_delivery.join();
        }
        if (m_semaphoreMade)
            sem_destroy(&m_inputReady);
        if (m_inputRing)
            jack_ringbuffer_free(m_inputRing);
    }

    UINT InputCount() override {
        std::lock_guard lock(m_enumMutex);
        Enumerate(m_inputNames, JackPortIsOutput);
        return static_cast<UINT>(m_inputNames.size());
    }

    UINT OutputCount() override {
        std::lock_guard lock(m_enumMutex);
        Enumerate(m_outputNames, JackPortIsInput);
        return static_cast<UINT>(m_outputNames.size());
    }

    std::string InputName(UINT device) override {
        return StableName(m_enumMutex, m_inputNames, device);
    }

    std::string OutputName(UINT device) override {
        return StableName(m_enumMutex, m_outputNames, device);
    }

    MMRESULT MidiInOpen(HMIDIIN* input, UINT device, MidiInCallback callback,
                        DWORD_PTR instance) override {
        std::string peer;
        if (MMRESULT begun = BeginOpen(input, m_enumMutex, m_inputNames, device, &peer);
            begun != MMSYSERR_NOERROR)
            return begun;
        if (m_dead.load() || !jack_port_by_name(Client(), peer.c_str()))
            return MMSYSERR_NODRIVER;

        auto in = std::make_shared<Input>();
        in->callback = callback;
        in->instance = instance;
        int slot = m_handles.ReserveInputSlot();
        if (slot < 0)
            return MMSYSERR_ALLOCATED;
        in->slot = static_cast<std::uint32_t>(slot);
        const std::string name = "in " + std::to_string(slot + 1);
        // No lock of ours is held across a call to the server: it may wait for our client's
        // notification thread.
        in->port =
            jack_port_register(Client(), name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!in->port) {
            m_handles.ReleaseInputSlot(slot);
            return MMSYSERR_ERROR;
        }
        int connected = jack_connect(Client(), peer.c_str(), jack_port_name(in->port));
        if (connected != 0 && connected != EEXIST) {
            jack_port_unregister(Client(), in->port);
            m_handles.ReleaseInputSlot(slot);
            return jack_port_by_name(Client(), peer.c_str()) ? MMSYSERR_ERROR : MMSYSERR_NODRIVER;
        }
        m_handles.AddInput(in, [&](HMIDIIN handle) {
            in->handle = handle;
            in->generation = m_nextGeneration++;
        });
        {
            std::lock_guard lock(m_deliveryMutex);
            m_delivered[in->slot] = in;
        }
        m_inputPorts[in->slot].generation.store(in->generation);
        m_inputPorts[in->slot].port.store(in->port);
        if (callback)
            callback(in->handle, MIM_OPEN, instance, 0, 0);
        *input = in->handle;
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInStart(HMIDIIN input) override {
        return m_handles.StartInput(input, [](Input& in) { in.startUs = jack_get_time(); });
    }

    MMRESULT MidiInStop(HMIDIIN input) override { return m_handles.StopInput(input); }

    MMRESULT MidiInReset(HMIDIIN input) override { return MidiInStop(input); }

    MMRESULT MidiInClose(HMIDIIN input) override {
        std::shared_ptr<Input> in;
        MMRESULT taken = m_handles.TakeInput(
            input,
            [&](const Input&) {
                return m_delivering.load() == input &&
                       std::this_thread::get_id() == m_delivery.get_id();
            },
            &in);
        if (taken != MMSYSERR_NOERROR)
            return taken;
        in->started = false;
        m_inputPorts[in->slot].port.store(nullptr);
        {
            // Waits for a callback of this input running on the delivery thread; later records
            // of it find no input.
            std::lock_guard lock(m_deliveryMutex);
            m_delivered[in->slot].reset();
        }
        WaitForProcess();
        if (!m_dead.load())
            jack_port_unregister(Client(), in->port);
        m_handles.ReleaseInputSlot(static_cast<int>(in->slot));
        if (in->callback)
            in->callback(input, MIM_CLOSE, in->instance, 0, 0);
        DropDeadClientLocked();
        return MMSYSERR_NOERROR;
    }

    std::string MidiInErrorText(MMRESULT result) override {
        if (result == MMSYSERR_NODRIVER && m_dead.load())
            return "The JACK server is not running.";
        return ErrorText(result);
    }

    MMRESULT MidiOutOpen(HMIDIOUT* output, UINT device) override {
        std::string peer;
        if (MMRESULT begun = BeginOpen(output, m_enumMutex, m_outputNames, device, &peer);
            begun != MMSYSERR_NOERROR)
            return begun;
        if (m_dead.load() || !jack_port_by_name(Client(), peer.c_str()))
            return MMSYSERR_NODRIVER;

        auto out = std::make_shared<Output>();
        if (!out->queue.Ok())
            return MMSYSERR_NOMEM;
        int slot = m_handles.ReserveOutputSlot();
        if (slot < 0)
            return MMSYSERR_ALLOCATED;
        out->slot = slot;
        const std::string name = "out " + std::to_string(slot + 1);
        out->port =
            jack_port_register(Client(), name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!out->port) {
            m_handles.ReleaseOutputSlot(slot);
            return MMSYSERR_ERROR;
        }
        // Cleared by the process callback before anything can read it.
        m_outputPorts[static_cast<std::size_t>(slot)].store(out.get());
        int connected = jack_connect(Client(), jack_port_name(out->port), peer.c_str());
        if (connected != 0 && connected != EEXIST) {
            m_outputPorts[static_cast<std::size_t>(slot)].store(nullptr);
            WaitForProcess();
            jack_port_unregister(Client(), out->port);
            m_handles.ReleaseOutputSlot(slot);
            return jack_port_by_name(Client(), peer.c_str()) ? MMSYSERR_ERROR : MMSYSERR_NODRIVER;
        }
        out->live.store(true);
        *output = m_handles.AddOutput(out);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutShortMsg(HMIDIOUT output, DWORD message) override {
        auto out = m_handles.FindOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        std::lock_guard lock(out->sendMutex);
        return SendLocked(*out, message);
    }

    MMRESULT MidiOutReset(HMIDIOUT output) override {
        auto out = m_handles.FindOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        std::lock_guard lock(out->sendMutex);
        return SendReset(out->sounding, [&](DWORD message) { return SendLocked(*out, message); });
    }

    MMRESULT MidiOutClose(HMIDIOUT output) override {
        std::shared_ptr<Output> out = m_handles.TakeOutput(output);
        if (!out)
            return MMSYSERR_INVALHANDLE;
        // A send still running on another thread holds the mutex; later ones find no handle.
        std::lock_guard lock(out->sendMutex);
        // What was sent before the close still goes out (a reset's note-offs above all).
        const auto limit = std::chrono::steady_clock::now() + kDrainLimit;
        while (!m_dead.load() && !out->queue.Empty() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // One whole cycle with the buffer cleared, so that the last messages are not heard again
        // while the port waits to be unregistered.
        out->live.store(false);
        const std::uint64_t cycle = m_cycles.load();
        while (!m_dead.load() && m_cycles.load() < cycle + 2 &&
               std::chrono::steady_clock::now() < limit + kDrainLimit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_outputPorts[static_cast<std::size_t>(out->slot)].store(nullptr);
        WaitForProcess();
        if (!m_dead.load())
            jack_port_unregister(Client(), out->port);
        m_handles.ReleaseOutputSlot(out->slot);
        DropDeadClientLocked();
        return MMSYSERR_NOERROR;
    }

private:
    struct InputPort {
        std::atomic<jack_port_t*> port{nullptr};
        std::atomic<std::uint32_t> generation{0};
    };

    JackMidiService() = default;

    jack_client_t* Client() const { return m_client.load(); }

    bool Start() {
        // The server met again after it went is the one of the same name as now.
        if (const char* server = std::getenv("JACK_DEFAULT_SERVER"))
            m_serverName = server;
        if (sem_init(&m_inputReady, 0, 0) != 0)
            return false;
        m_semaphoreMade = true;
        m_inputRing = jack_ringbuffer_create(kInputRecords * sizeof(InRecord));
        if (!m_inputRing)
            return false;
        jack_ringbuffer_mlock(m_inputRing);
        if (!OpenClient())
            return false;
        try {
            m_delivery = std::thread([this] { Deliver(); });
        } catch (...) {
            return false;
        }
        return jack_activate(m_client.load()) == 0;
    }

    // A client of the server JACK_DEFAULT_SERVER names (or the default one), not yet active.
    bool OpenClient() {
        jack_status_t status{};
        jack_client_t* client =
            m_serverName.empty()
                ? jack_client_open(kClientName, JackNoStartServer, &status)
                : jack_client_open(kClientName,
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, m_serverName.c_str());
        if (!client)
            return false;
        jack_set_process_callback(client, &JackMidiService::Process, this);
        jack_on_info_shutdown(client, &JackMidiService::Shutdown, this);
        m_client.store(client);
        return true;
    }

    // After the server went: once every handle of the old client is closed, a server of the same
    // name that runs again gets a new client, and the lists come from it. Called where the lists
    // are made (on the thread that enumerates, never from a JACK callback), so a caller that
    // polls them meets the server again.
    void Reconnect() {
        if (!DropDeadClient())
            return;
        // Looking for a server costs a connection attempt: not more often than this.
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextReconnect)
            return;
        m_nextReconnect = now + kReconnectInterval;
        if (!OpenClient())
            return;
        m_dead.store(false);
        if (jack_activate(m_client.load()) != 0)
            m_dead.store(true);
    }

    // Caller holds out.sendMutex.
    MMRESULT SendLocked(Output& out, DWORD message) {
        std::size_t length = ShortMessageLength(message);
        if (length == 0)
            return MMSYSERR_INVALPARAM;
        if (m_dead.load())
            return MMSYSERR_NODRIVER;
        if (!out.queue.Push(jack_get_time(), message, t_inInputCallback)) {
            out.overflows.fetch_add(1, std::memory_order_relaxed);
            return MMSYSERR_ERROR;
        }
        out.sounding.Track(message);
        return MMSYSERR_NOERROR;
    }

    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackMidiService*>(arg);
        self->m_inProcess.store(true);
        jack_nframes_t cycleFrame = 0;
        jack_time_t cycleUs = 0, nextUs = 0;
        float periodUs = 0;
        if (jack_get_cycle_times(self->Client(), &cycleFrame, &cycleUs, &nextUs, &periodUs) != 0 ||
            nextUs <= cycleUs) {
            cycleFrame = jack_last_frame_time(self->Client());
            cycleUs = jack_get_time();
            nextUs = cycleUs + 1;
        }
        for (Output* out : self->m_outputPorts)
            if (out)
                WriteOutput(*out, frames, cycleUs, nextUs);
        bool received = false;
        const jack_time_t seenUs = jack_get_time();
        for (std::size_t slot = 0; slot < kMaxPorts; ++slot) {
            jack_port_t* port = self->m_inputPorts[slot].port.load();
            if (port)
                received |= self->ReadInput(port, slot, frames, cycleFrame, seenUs);
        }
        if (received)
            sem_post(&self->m_inputReady);
        self->m_cycles.fetch_add(1);
        self->m_inProcess.store(false);
        return 0;
    }

    static void WriteOutput(Output& out, jack_nframes_t frames, jack_time_t cycleUs,
                            jack_time_t nextUs) {
        void* buffer = jack_port_get_buffer(out.port, frames);
        jack_midi_clear_buffer(buffer);
        if (!out.live.load())
            return;
        out.queue.WriteCycle(frames, cycleUs, nextUs, [&](jack_nframes_t frame, DWORD message) {
            const unsigned char bytes[3] = {static_cast<unsigned char>(message),
                                            static_cast<unsigned char>(message >> 8),
                                            static_cast<unsigned char>(message >> 16)};
            return jack_midi_event_write(buffer, frame, bytes, ShortMessageLength(message)) == 0;
        });
    }

    bool ReadInput(jack_port_t* port, std::size_t slot, jack_nframes_t frames,
                   jack_nframes_t cycleFrame, jack_time_t seenUs) {
        void* buffer = jack_port_get_buffer(port, frames);
        const std::uint32_t generation = m_inputPorts[slot].generation.load();
        bool received = false;
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3 ||
                ShortMessageLength(event.buffer[0]) != event.size || IsFiltered(event.buffer[0]))
                continue;
            DWORD message = 0;
            for (std::size_t b = 0; b < event.size; ++b)
                message |= DWORD{event.buffer[b]} << (8 * b);
            const InRecord record{jack_frames_to_time(Client(), cycleFrame + event.time),
                                  seenUs,
                                  message,
                                  static_cast<std::uint32_t>(slot),
                                  generation,
                                  0};
            if (jack_ringbuffer_write_space(m_inputRing) < sizeof record) {
                m_inputOverflows.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            jack_ringbuffer_write(m_inputRing, reinterpret_cast<const char*>(&record),
                                  sizeof record);
            received = true;
        }
        return received;
    }

    // The delivery thread: input records in their order of arrival, each to its input's
    // callback while that input is open and started, with milliseconds since its start.
    void Deliver() {
        while (!m_stop.load()) {
            if (sem_wait(&m_inputReady) != 0 && errno == EINTR)
                continue;
            InRecord record;
            while (jack_ringbuffer_read(m_inputRing, reinterpret_cast<char*>(&record),
                                        sizeof record) == sizeof record) {
                std::lock_guard lock(m_deliveryMutex);
                const std::shared_ptr<Input>& in = m_delivered[record.slot];
                if (!in || in->generation != record.generation || !in->callback ||
                    !in->started.load())
                    continue;
                // Started means from then on: what reached the port before the start is not
                // delivered. (Frame times run up to a period behind the clock, so they cannot
                // decide this.)
                const jack_time_t start = in->startUs.load();
                if (record.seenUs < start)
                    continue;
                const jack_time_t sinceUs = record.timeUs > start ? record.timeUs - start : 0;
                m_delivering = in->handle;
                t_inInputCallback = true;
                try {
                    in->callback(in->handle, MIM_DATA, in->instance, record.message,
                                 static_cast<DWORD>(sinceUs / 1000));
                } catch (...) {
                }
                t_inInputCallback = false;
                m_delivering = nullptr;
            }
        }
    }

    // Returns once the process callback is outside any cycle that began before the call, so a
    // port taken out of the slots is no longer touched by it.
    void WaitForProcess() {
        if (!m_inProcess.load())
            return;
        const std::uint64_t cycle = m_cycles.load();
        while (m_inProcess.load() && m_cycles.load() == cycle && !m_dead.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    // Once the server has gone and no handle is open, closes the old client at once: libjack
    // keeps the state of the server it knew while any client of it is open in the process, and
    // a client opened meanwhile (ours again, or another in this process) would get that state
    // in place of the new server's. True when no client of a gone server is left. Caller holds
    // m_enumMutex, under which the client is replaced.
    bool DropDeadClient() {
        if (!m_dead.load())
            return false;
        if (!m_handles.Empty())
            return false;
        if (jack_client_t* old = m_client.exchange(nullptr))
            jack_client_close(old);
        m_inProcess.store(false);
        return true;
    }

    void DropDeadClientLocked() {
        std::lock_guard lock(m_enumMutex);
        DropDeadClient();
    }

    // JACK's thread, while the server goes away: nothing of libjack may be called here.
    static void Shutdown(jack_status_t, const char*, void* arg) {
        static_cast<JackMidiService*>(arg)->m_dead.store(true);
    }

    void Enumerate(std::vector<PortName>& names, unsigned long flags) {
        std::vector<std::string> raw;
        if (m_dead.load())
            Reconnect();
        if (!m_dead.load()) {
            if (const char** ports =
                    jack_get_ports(m_client.load(), nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
                for (const char** p = ports; *p; ++p)
                    if (!IsOwnPort(*p))
                        raw.emplace_back(*p);
                jack_free(ports);
            }
        }
        names = NamePorts(raw);
    }

    // Replaced only on the thread that enumerates, while no handle is open and the old client's
    // server has gone; the process callback reads it.
    std::atomic<jack_client_t*> m_client{nullptr};
    std::atomic<bool> m_dead{false};                         // the server went away
    std::chrono::steady_clock::time_point m_nextReconnect{}; // under m_enumMutex
    std::string m_serverName;                                // empty: JACK's default server

    std::mutex m_enumMutex; // the last lists
    std::vector<PortName> m_inputNames, m_outputNames;

    // Handles and slot use; its lock is never held across a call to the server.
    MidiHandleTable<Input, Output> m_handles{kMaxPorts};
    std::uint32_t m_nextGeneration = 1; // under m_handles' lock (in AddInput)

    // What the process callback reads.
    std::array<std::atomic<Output*>, kMaxPorts> m_outputPorts{};
    std::array<InputPort, kMaxPorts> m_inputPorts{};
    std::atomic<bool> m_inProcess{false};
    std::atomic<std::uint64_t> m_cycles{0};

    // Input records from the process callback to the delivery thread.
    jack_ringbuffer_t* m_inputRing = nullptr;
    sem_t m_inputReady{};
    bool m_semaphoreMade = false;
    std::atomic<std::uint64_t> m_inputOverflows{0};
    std::recursive_mutex m_deliveryMutex; // held by the delivery thread around each callback
    std::array<std::shared_ptr<Input>, kMaxPorts> m_delivered{};
    std::atomic<HMIDIIN> m_delivering{nullptr};
    std::atomic<bool> m_stop{false};
    std::thread m_delivery;
};

} // namespace

std::unique_ptr<MidiDeviceService> CreateJackMidiService() {
    try {
        return JackMidiService::Create();
    } catch (...) {
        return nullptr;
    }
}

} // namespace platform::midi
