#pragma once

// The open handles of a MIDI backend: the numbers handed out for inputs and outputs, the objects
// behind them, and, where a backend has a fixed number of ports, which port slots are in use.
// Internal to the platform library; the ALSA (RtMidi) and JACK backends keep their own vendor
// code and share this bookkeeping.
//
// Threads: every member may be called from any thread, as the service's calls are, including
// from an input callback (MIDI through looks its output up here). The callbacks run on the
// backend's MIDI-in thread (RtMidi's input thread; JACK's delivery thread) and may not close
// their own input: the `refuse` a backend passes to TakeInput recognises that thread. JACK's
// process callback never comes here; it reads the backend's own atomics.
//
// Locks: one mutex guards the handle maps, the next handle number and slot use. It is held only
// inside these members (and around the `assign` and `refuse` functions passed to them), never
// while sending, while calling into RtMidi or the JACK server, or while an input callback runs;
// it is the innermost lock (JACK takes it under its enumeration lock and, from a callback, under
// its delivery lock). Found objects are shared, so a close on one thread leaves a send that
// already found its output on a live object; the backend's own lock on that object (an output's
// send mutex) orders the two.

#include "platform/MidiDevices.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::midi {

class MidiHandleTableBase {
public:
    // Marks the lowest free input (or output) slot used; -1 when all are.
    int ReserveInputSlot() { return Reserve(m_inputSlots); }
    int ReserveOutputSlot() { return Reserve(m_outputSlots); }
    void ReleaseInputSlot(int slot) { Release(m_inputSlots, slot); }
    void ReleaseOutputSlot(int slot) { Release(m_outputSlots, slot); }

protected:
    explicit MidiHandleTableBase(std::size_t slots)
        : m_inputSlots(slots, false), m_outputSlots(slots, false) {}
    // Inputs and outputs draw on one sequence, so no number stands for both. Caller holds m_mutex.
    std::uintptr_t NextHandleLocked() { return m_nextHandle++; }

    mutable std::mutex m_mutex;

private:
    int Reserve(std::vector<bool>& used) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < used.size(); ++i)
            if (!used[i]) {
                used[i] = true;
                return static_cast<int>(i);
            }
        return -1;
    }

    void Release(std::vector<bool>& used, int slot) {
        std::lock_guard lock(m_mutex);
        used[static_cast<std::size_t>(slot)] = false;
    }

    std::vector<bool> m_inputSlots, m_outputSlots; // under m_mutex
    std::uintptr_t m_nextHandle = 1;               // under m_mutex
};

template <typename Input, typename Output> class MidiHandleTable : public MidiHandleTableBase {
public:
    // `slots` ports of each direction for ReserveInputSlot and ReserveOutputSlot.
    explicit MidiHandleTable(std::size_t slots = 0) : MidiHandleTableBase(slots) {}

    // Gives `input` the next handle; assign(handle) runs under the lock before anyone can find it.
    template <typename Assign> HMIDIIN AddInput(std::shared_ptr<Input> input, Assign&& assign) {
        std::lock_guard lock(m_mutex);
        std::uintptr_t handle = NextHandleLocked();
        assign(reinterpret_cast<HMIDIIN>(handle));
        m_inputs.emplace(handle, std::move(input));
        return reinterpret_cast<HMIDIIN>(handle);
    }

    HMIDIOUT AddOutput(std::shared_ptr<Output> output) {
        std::lock_guard lock(m_mutex);
        std::uintptr_t handle = NextHandleLocked();
        m_outputs.emplace(handle, std::move(output));
        return reinterpret_cast<HMIDIOUT>(handle);
    }

    // Null for a handle that is not open.
    std::shared_ptr<Input> FindInput(HMIDIIN handle) const {
        std::lock_guard lock(m_mutex);
        auto it = m_inputs.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_inputs.end() ? nullptr : it->second;
    }

    std::shared_ptr<Output> FindOutput(HMIDIOUT handle) const {
        std::lock_guard lock(m_mutex);
        auto it = m_outputs.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_outputs.end() ? nullptr : it->second;
    }

    // Starts delivery to an open input: stamp(input) notes the start time, then its `started`
    // flag is set. Outside the lock, as sends are. MMSYSERR_INVALHANDLE for a handle not open.
    template <typename Stamp> MMRESULT StartInput(HMIDIIN handle, Stamp&& stamp) {
        std::shared_ptr<Input> input = FindInput(handle);
        if (!input)
            return MMSYSERR_INVALHANDLE;
        stamp(*input);
        input->started = true;
        return MMSYSERR_NOERROR;
    }

    MMRESULT StopInput(HMIDIIN handle) {
        std::shared_ptr<Input> input = FindInput(handle);
        if (!input)
            return MMSYSERR_INVALHANDLE;
        input->started = false;
        return MMSYSERR_NOERROR;
    }

    // Takes the input out, so that it can no longer be found, into *taken. MMSYSERR_INVALHANDLE
    // for a handle that is not open; MMSYSERR_ERROR, leaving it open, when refuse(input) is true:
    // closing from the input's own callback would wait for itself.
    template <typename Refuse>
    MMRESULT TakeInput(HMIDIIN handle, Refuse&& refuse, std::shared_ptr<Input>* taken) {
        std::lock_guard lock(m_mutex);
        auto it = m_inputs.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_inputs.end())
            return MMSYSERR_INVALHANDLE;
        if (refuse(*it->second))
            return MMSYSERR_ERROR;
        *taken = std::move(it->second);
        m_inputs.erase(it);
        return MMSYSERR_NOERROR;
    }

    // Null for a handle that is not open.
    std::shared_ptr<Output> TakeOutput(HMIDIOUT handle) {
        std::lock_guard lock(m_mutex);
        auto it = m_outputs.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_outputs.end())
            return nullptr;
        std::shared_ptr<Output> output = std::move(it->second);
        m_outputs.erase(it);
        return output;
    }

    bool Empty() const {
        std::lock_guard lock(m_mutex);
        return m_inputs.empty() && m_outputs.empty();
    }

    // Closes, through the service and outside the lock, every handle open now: the inputs first,
    // then the outputs. For the service's destructor.
    void CloseAll(MidiDeviceService& service) {
        std::vector<std::uintptr_t> inputs, outputs;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [handle, input] : m_inputs)
                inputs.push_back(handle);
            for (const auto& [handle, output] : m_outputs)
                outputs.push_back(handle);
        }
        for (std::uintptr_t handle : inputs)
            service.MidiInClose(reinterpret_cast<HMIDIIN>(handle));
        for (std::uintptr_t handle : outputs)
            service.MidiOutClose(reinterpret_cast<HMIDIOUT>(handle));
    }

private:
    std::map<std::uintptr_t, std::shared_ptr<Input>> m_inputs;   // under m_mutex
    std::map<std::uintptr_t, std::shared_ptr<Output>> m_outputs; // under m_mutex
};

} // namespace platform::midi
