// Chosen devices that go while open (a keyboard unplugged, a JACK server that stops) and come
// back under the same name.

#include "seq/Sequencer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace seq {

namespace {

// The name as the device table would hold it, in the form it is matched in.
std::string TableName(const std::string& installed) {
    // The last byte of the zeroed field is left out of the copy, so a terminator remains. An
    // overlong name is cut as the table cuts it, and the two still compare equal.
    char field[kMidiDeviceNameSize] = {};
    std::memcpy(field, installed.data(), std::min(installed.size(), sizeof field - 1));
    return Sequencer::StoredDeviceName(field);
}

// Gives the current number of the first installed device whose stored name equals the entry's, or
// -1. The count is taken once and names are asked for one by one until a match.
template <typename Count, typename Name>
int FindInstalled(const MidiDeviceEntry& entry, Count count, Name name) {
    const std::string wanted = Sequencer::StoredDeviceName(entry.name);
    // An entry without a name must not match an installed device that also reports an empty one.
    if (wanted.empty())
        return -1;
    const platform::UINT installed = count();
    for (platform::UINT i = 0; i < installed && i < 0xFFFF; ++i)
        if (TableName(name(i)) == wanted)
            return static_cast<int>(i);
    return -1;
}

// Zeroing the rest of the field leaves nothing of a longer earlier text: "Opened" takes 6
// characters and everything from offset 6 on becomes 0.
void CopyStatusText(MidiDeviceEntry& entry, const std::string& text) {
    const std::size_t length = std::min(text.size(), sizeof entry.text - 1);
    std::memcpy(entry.text, text.data(), length);
    std::memset(entry.text + length, 0, sizeof entry.text - length);
}

} // namespace

int Sequencer::InstalledInput(const MidiDeviceEntry& entry) {
    return FindInstalled(
        entry, [&] { return m_midi.InputCount(); },
        [&](platform::UINT i) { return m_midi.InputName(i); });
}

int Sequencer::InstalledOutput(const MidiDeviceEntry& entry) {
    return FindInstalled(
        entry, [&] { return m_midi.OutputCount(); },
        [&](platform::UINT i) { return m_midi.OutputName(i); });
}

// Leaves the entry's name alone, because the later search for the returning device goes by it. For
// an output of the live table the callers hold m_playLock.
void Sequencer::MarkDeviceGone(MidiDeviceEntry& entry) {
    entry.status = MIDIDEV_FAILED;
    entry.result = static_cast<std::int32_t>(platform::MMSYSERR_NODRIVER);
    CopyStatusText(entry, m_midi.MidiInErrorText(platform::MMSYSERR_NODRIVER));
}

// Returns 1 when at least one device went or came back, otherwise 0. While suspended it does
// nothing, so a returning device is not opened until the sequencer takes its devices back.
int Sequencer::SeqCheckMidiDevices() {
    if (!m_opened || !m_table || m_suspended)
        return 0;
    bool changed = false;
    auto markOpened = [](MidiDeviceEntry& entry) {
        entry.status = MIDIDEV_OPENED;
        entry.result = 0;
        CopyStatusText(entry, "Opened");
    };

    const unsigned inputs = std::min(InputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < inputs; ++i) {
        MidiDeviceEntry& entry = m_table->inputs[i];
        // Without a handle or a lost mark the slot was not opened, so there is nothing to watch.
        if (!m_inHandles[i] && !m_inLost[i])
            continue;
        const int device = InstalledInput(entry);
        if (m_inHandles[i] && device < 0) {
            const platform::HMIDIIN input = m_inHandles[i];
            m_midi.MidiInStop(input);
            m_midi.MidiInReset(input);
            m_midi.MidiInClose(input);
            m_inHandles[i] = nullptr;
            m_inLost[i] = true;
            // The record keeps its device id, by which the input finds its entry, and its
            // recording buffer.
            MarkDeviceGone(entry);
            changed = true;
        } else if (m_inLost[i] && device >= 0 && m_inRecords[i]) {
            platform::HMIDIIN input = nullptr;
            if (m_midi.MidiInOpen(&input, static_cast<platform::UINT>(device), MidiInThunk,
                                  reinterpret_cast<platform::DWORD_PTR>(m_inRecords[i])) !=
                    platform::MMSYSERR_NOERROR ||
                !input)
                continue; // tried again at the next check
            // m_inStarted was not cleared when the device went, so an input that was running then
            // is started again below, while one that was idle stays idle.
            m_midi.MidiInReset(input);
            m_inHandles[i] = input;
            m_inLost[i] = false;
            if (m_inStarted[i])
                m_midi.MidiInStart(input);
            markOpened(entry);
            changed = true;
        }
    }

    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        MidiDeviceEntry& entry = m_table->outputs[i];
        if (!m_outHandles[i].load() && !m_outLost[i])
            continue;
        const int device = InstalledOutput(entry);
        if (m_outHandles[i].load() && device < 0) {
            platform::HMIDIOUT output = nullptr;
            {
                // No tick sends to a handle about to close.
                std::lock_guard lock(m_playLock);
                output = m_outHandles[i].exchange(nullptr);
                m_outLost[i] = true;
                MarkDeviceGone(entry);
            }
            // Closed after the lock is released, so a tick waits for the exchange of the handle
            // and not for the driver.
            m_midi.MidiOutClose(output);
            changed = true;
        } else if (m_outLost[i] && device >= 0 && m_outRecords[i]) {
            platform::HMIDIOUT output = nullptr;
            if (m_midi.MidiOutOpen(&output, static_cast<platform::UINT>(device)) !=
                    platform::MMSYSERR_NOERROR ||
                !output)
                continue;
            // Reset before the handle is stored: until then no tick can find it, so the reset
            // cannot cut off a note just sent.
            m_midi.MidiOutReset(output);
            std::lock_guard lock(m_playLock);
            m_outHandles[i].store(output, std::memory_order_release);
            m_outLost[i] = false;
            markOpened(entry);
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

} // namespace seq
