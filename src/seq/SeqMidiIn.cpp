// Incoming MIDI: transpose, velocity offset, key bindings, MIDI through, capture, recording.

#include "seq/Sequencer.h"

#include "platform/MessageBox.h"

#include <algorithm>

namespace seq {

namespace {

// The handler sets or clears both bits together, so m_shift holds either 0 or 3.
constexpr std::uint8_t kShiftHeld = 1;
constexpr std::uint8_t kShiftWasHeld = 2;

// One word holds the whole setting, so the MIDI-in thread gets a matching switch, channel and
// output from a single load. On, channel 10, output index 2 packs to 0x00020A01.
std::uint32_t PackThru(bool on, std::uint8_t channel, unsigned output) {
    return (on ? 1u : 0u) | std::uint32_t{channel} << 8 | (output & 0xFFFFu) << 16;
}

} // namespace

int Sequencer::SeqEnableMidiIn(int on) {
    m_midiInOn.store(on);
    return on;
}

int Sequencer::SeqCaptureOn(platform::HWND window) {
    if (!window)
        return 0;
    // The window is stored before the bit is raised, so a handler that sees SEQ_CAPTURE also finds
    // the window to post to.
    m_capture1.store(window);
    StartMidiInputs(nullptr, false);
    m_state.fetch_or(SEQ_CAPTURE);
    return 1;
}

int Sequencer::SeqCaptureOff() {
    // Clearing the bit is enough to stop the posts; the window stays stored until the next
    // SeqCaptureOn replaces it.
    m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_CAPTURE));
    return 1;
}

int Sequencer::SeqCapture2On(platform::HWND window) {
    if (!window)
        return 0;
    m_capture2.store(window);
    StartMidiInputs(nullptr, false);
    m_state.fetch_or(SEQ_CAPTURE2);
    return 1;
}

int Sequencer::SeqCapture2Off() {
    m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_CAPTURE2));
    return 1;
}

int Sequencer::SeqSetMidiThru(int on, std::uint8_t device, std::uint8_t channel) {
    const std::uint32_t previous = m_thru.load();
    // Switching through off keeps the output index already chosen and replaces just the switch and
    // the channel.
    const unsigned previousOutput = previous >> 16;
    if (!on) {
        m_thru.store(PackThru(false, channel, previousOutput));
        return 1;
    }
    const unsigned outputs = OutputCount();
    if (outputs == 0) {
        // With no outputs in the table the device number is not checked: through is on with index
        // 0, and the call succeeds.
        m_thru.store(PackThru(true, channel, 0));
        StartInputsForThru();
        return 1;
    }
    if (device < 1 || device > outputs) {
        // Through is already off when the message box opens, so input arriving while the user
        // reads it is not routed.
        m_thru.store(PackThru(false, channel, 0));
        platform::MessageBox("Invalid MIDI Device for Through-routing", "Mavon Sequencer",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    // Callers count devices from 1, the stored index from 0: device 1 becomes index 0.
    m_thru.store(PackThru(true, channel, device - 1u));
    StartInputsForThru();
    return 1;
}

int Sequencer::SeqSetMidiKeyBindings(const MidiKeyBindings* bindings) {
    if (!bindings)
        return 0;
    MidiKeyBindings copy = *bindings;
    // Port 0 accepts notes from any input, so a port above 16 falls back to that.
    if (copy.PortKeyBindings > 16)
        copy.PortKeyBindings = 0;
    m_keyBindings.Store(copy);
    // A shift note held under the old bindings must not count as held under the new ones.
    m_shift.store(0);
    return 1;
}

int Sequencer::SeqSetMidiKeyBindingsNotify(platform::HWND window) {
    m_keyWindow.store(window);
    if (window)
        StartMidiInputs(nullptr, false);
    return 1;
}

// Returns 0, or the service's code for the first input that fails to start; the inputs after that
// one are then left untouched. With setBuffer false the recording buffers stay as they are, so
// capture and through can start inputs during a recording.
int Sequencer::StartMidiInputs(MidiEventBuffer* buffer, bool setBuffer) {
    const unsigned inputs = std::min(InputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < inputs; ++i) {
        // An input that went keeps its record: it records and starts when it is back.
        if (setBuffer && m_inRecords[i])
            m_inRecords[i]->buffer.store(buffer);
        if (!m_inHandles[i]) {
            m_inStarted[i] = m_inStarted[i] || m_inLost[i];
            continue;
        }
        if (const platform::MMRESULT result = m_midi.MidiInStart(m_inHandles[i]))
            return static_cast<int>(result);
        m_inStarted[i] = true;
    }
    return 0;
}

void Sequencer::StartInputsForThru() {
    if (m_thru.load() & 1)
        StartMidiInputs(nullptr, false);
}

// MIDI-in thread. Waits for nothing but, while recording, the append of a parallel callback.
void Sequencer::SeqMidiInHandler(SeqCallbackData* record, platform::UINT message,
                                 platform::DWORD_PTR param1) {
    if (message != platform::MIM_DATA && message != platform::MIM_ERROR)
        return;
    if (!m_midiInOn.load(std::memory_order_relaxed))
        return;
    const std::uint32_t status = param1 & 0xFF;
    // System messages are ignored, and so is anything without a status byte.
    if (status < 0x80 || status >= 0xF0)
        return;
    // The message is packed with the status in the low byte: 0x00403C90 is a note-on for note 60
    // with velocity 64.
    int data1 = static_cast<int>(param1 >> 8 & 0xFF);
    int data2 = static_cast<int>(param1 >> 16 & 0xFF);
    const std::uint32_t kind = status & 0xF0;
    const bool noteOn = kind == 0x90 && data2 > 0;
    // A note-on with velocity 0 is a release by MIDI convention.
    const bool noteOff = kind == 0x80 || (kind == 0x90 && data2 == 0);

    // The input's entry; the table's inputs change only while every input is closed.
    int transpose = 0;
    int velocityOffset = 0;
    int position = -1;
    if (const MidiDeviceTable* table = m_table) {
        const int inputs = std::min<int>(table->inputCount, kMaxMidiDevices);
        for (int i = 0; i < inputs; ++i) {
            if (table->inputs[i].deviceId == record->deviceId) {
                transpose = table->inputs[i].transpose;
                velocityOffset = table->inputs[i].velocityOffset;
                position = i;
                break;
            }
        }
    }
    // The sum is taken in 64 bits so that an extreme transpose cannot overflow before the clamp.
    // Note 120 with transpose 12 becomes 127.
    if (noteOn || noteOff)
        data1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{data1} + transpose, 0, 127));
    // The lower limit is 1, not 0, because velocity 0 would turn the note-on into a release:
    // velocity 20 with offset -30 gives 1.
    if (noteOn)
        data2 = static_cast<int>(
            std::clamp<std::int64_t>(std::int64_t{data2} + velocityOffset, 1, 127));
    const std::uint32_t adjusted =
        status | static_cast<std::uint32_t>(data1) << 8 | static_cast<std::uint32_t>(data2) << 16;

    const platform::HWND keyWindow = m_keyWindow.load();
    if (keyWindow) {
        const MidiKeyBindings bindings = m_keyBindings.Load();
        // Ports count from 1. An input not found in the table has position -1, which gives 0 here,
        // so it passes just when the bindings accept any port.
        if (bindings.MidiKeyBindingsEnabled == 1 &&
            (bindings.PortKeyBindings == 0 || bindings.PortKeyBindings == position + 1)) {
            std::uint8_t shift = m_shift.load();
            bool held = false;
            // Inputs may run this in parallel. If another one changes m_shift first, the exchange
            // fails, reloads shift, and the decision is made again from the new value.
            for (;;) {
                held = (shift & kShiftHeld) != 0;
                if (bindings.MidiShiftKeyOn != 0 && data1 == bindings.KeyShift) {
                    if (noteOn)
                        held = true;
                    else if (noteOff)
                        held = false;
                }
                const bool wasHeld = (shift & kShiftWasHeld) != 0;
                const std::uint8_t next = held ? kShiftHeld | kShiftWasHeld : 0;
                if (m_shift.compare_exchange_weak(shift, next)) {
                    // Only a change is swallowed: a second note-on for a shift note already held
                    // carries on below.
                    if (held != wasHeld)
                        return; // pressing or releasing the shift note goes no further
                    break;
                }
            }
            if (noteOn &&
                (bindings.MidiShiftKeyOn == 0 || (bindings.MidiShiftKeyOn == 1 && held))) {
                for (int i = 0; i < kMidiKeyBindingCount; ++i) {
                    // The first matching slot wins, and its note-on reaches neither through,
                    // capture nor the recording.
                    if (bindings.note[i] == data1) {
                        m_poster.Post(keyWindow, WM_MIDIKEYBINDING,
                                      static_cast<platform::WPARAM>(i),
                                      static_cast<platform::LPARAM>(adjusted));
                        return;
                    }
                }
            }
        }
    }

    const std::uint32_t thru = m_thru.load(std::memory_order_relaxed);
    // Channel 0 leaves the message's own channel. Otherwise the low four bits are replaced:
    // channel 3 turns status 0x94 into 0x92.
    if (thru & 1) {
        const std::uint8_t channel = static_cast<std::uint8_t>(thru >> 8);
        const std::uint32_t routed =
            channel > 0 ? (adjusted & ~0x0Fu) | ((channel - 1u) & 0x0Fu) : adjusted;
        SendToOutput(thru >> 16, routed);
    }

    // Both capture tests use this one snapshot, and with both bits set each window gets its own
    // post.
    const std::uint8_t state = m_state.load();
    if (state & SEQ_CAPTURE)
        if (const platform::HWND window = m_capture1.load())
            m_poster.Post(window, WM_MIDIINPUT, 0, static_cast<platform::LPARAM>(adjusted));
    if (state & SEQ_CAPTURE2)
        if (const platform::HWND window = m_capture2.load())
            m_poster.Post(window, WM_MIDIINPUT, 0, static_cast<platform::LPARAM>(adjusted));

    // Announce first, then look: SeqStopRecord clears the bit and the buffer, then waits for
    // every callback that got this far.
    m_recordersInside.fetch_add(1);
    if (m_state.load() & SEQ_RECORDING) {
        if (MidiEventBuffer* buffer = record->buffer.load()) {
            // The event takes the adjusted message, so transpose and velocity offset become part
            // of the recording. SongTick needs no lock, which keeps this thread from waiting on a
            // timer callback.
            const MidiEvent event{record->deviceId, 0,
                                  SongTick(), adjusted};
            // The buffer has one writer at a time; parallel inputs take turns.
            while (m_appendLock.test_and_set(std::memory_order_acquire))
                ;
            PutMidiEvent(buffer, &event);
            m_appendLock.clear(std::memory_order_release);
        }
    }
    // No return may be added between the increment and this line: the count would stay above zero
    // and SeqStopRecord would wait forever.
    m_recordersInside.fetch_sub(1);
}

} // namespace seq
