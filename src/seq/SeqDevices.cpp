// MIDI devices: the live table, opening, closing, suspending and sending.

#include "seq/Sequencer.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace seq {

namespace {

constexpr const char* kCaption = "Mavon Sequencer";
constexpr const char* kInUseText = "is already in use \nand could not be opened";

// Fixed text fields hold at most size - 1 characters and the terminator; names from other
// programs are copied as data.
template <std::size_t N> void CopyText(char (&field)[N], std::string_view text) {
    // One place stays free for the terminator, whatever the length of the text.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

// strnlen stops at the end of the field, so a name that fills it without a terminator is not read
// past.
std::string EntryName(const MidiDeviceEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

void MarkOpened(MidiDeviceEntry& entry) {
    entry.status = MIDIDEV_OPENED;
    entry.result = 0;
    CopyText(entry.text, "Opened");
}

void MarkClosed(MidiDeviceEntry& entry) {
    entry.status = MIDIDEV_CLOSED;
    entry.result = 0;
    CopyText(entry.text, "Closed");
}

// Marks a device that could not be opened and gives the message to show; `kind` is "Input" or
// "Output".
std::string MarkFailed(MidiDeviceEntry& entry, platform::MMRESULT result, const char* kind,
                       platform::MidiDeviceService& midi) {
    entry.result = static_cast<std::int32_t>(result);
    entry.status = MIDIDEV_FAILED;
    // The entry gets the short text without a name, since its own name field stands beside it; the
    // message box needs the name to tell which device is meant.
    if (result == platform::MMSYSERR_ALLOCATED) {
        CopyText(entry.text, kInUseText);
        return std::string("MIDI ") + kind + " Device\n\"" + EntryName(entry) +
               "\"\nis already in use and could not be opened.";
    }
    // Cut to what the text field holds, so that the message box and the entry show the same words.
    // Outputs take their text from the same call as inputs.
    std::string message = midi.MidiInErrorText(result).substr(0, kMidiDeviceTextSize - 1);
    CopyText(entry.text, message);
    return message;
}

void ShowError(const std::string& text) {
    platform::MessageBeep(platform::MB_OK);
    platform::MessageBox(text.c_str(), kCaption, platform::MB_OK);
}

} // namespace

// Zero before the first table exists, so loops over the devices simply do not run. The count can
// be larger than the entry arrays, which is why the loops also limit it to kMaxMidiDevices.
unsigned Sequencer::OutputCount() const {
    return m_table ? m_table->outputCount : 0;
}

unsigned Sequencer::InputCount() const {
    return m_table ? m_table->inputCount : 0;
}

// Any thread. A closed or failed output has no handle; sending to it does nothing.
void Sequencer::SendToOutput(unsigned index, std::uint32_t message) {
    if (index >= OutputCount() || index >= static_cast<unsigned>(kMaxMidiDevices))
        return;
    // Loaded once, so the test and the send use the same handle even if another thread takes it
    // out in between. The acquire pairs with the release store made when the output opens.
    if (const platform::HMIDIOUT output = m_outHandles[index].load(std::memory_order_acquire))
        m_midi.MidiOutShortMsg(output, message);
}

// The table is allocated once and reused by later openings. GHND zero-fills it, so a new table has
// no inputs and no outputs. Returns false only when the memory cannot be had.
bool Sequencer::EnsureLiveTable() {
    if (m_table)
        return true;
    platform::HGLOBAL handle =
        platform::GlobalAlloc(platform::GHND | platform::GMEM_SHARE, sizeof(MidiDeviceTable));
    // The memory stays locked for as long as m_table points to it. Locking a null handle gives
    // null, so the one test below covers both failures.
    auto* table = static_cast<MidiDeviceTable*>(platform::GlobalLock(handle));
    if (!table) {
        if (handle)
            platform::GlobalFree(handle);
        return false;
    }
    std::lock_guard lock(m_playLock);
    m_tableHandle = handle;
    m_table = table;
    return true;
}

// Replaces the live table and opens what it lists. The old devices are closed first, while their
// handles and records are still in their slots. The result is 0 only when no table can be
// allocated; a device that fails to open shows in its entry and still gives 1.
int Sequencer::InstallDeviceTable(const MidiDeviceTable& chosen) {
    if (m_opened) {
        CloseMidiInputs();
        CloseMidiOutputs();
    }
    if (!EnsureLiveTable())
        return 0;
    m_opened = true;
    {
        std::lock_guard lock(m_playLock);
        *m_table = chosen;
        // The copy brought along the handle field of the chosen table, which does not belong to
        // this memory; m_tableHandle holds the live one.
        m_table->handle = 0;
    }
    OpenMidiInputs();
    OpenMidiOutputs();
    StartInputsForThru();
    return 1;
}

// Gives the record an input callback receives as its instance data. The block stays locked until
// FreeCallbackData, because the driver keeps the bare address and the memory must not move.
// Returns null when memory runs out.
SeqCallbackData* Sequencer::AllocCallbackData(std::uint16_t deviceId) {
    platform::HGLOBAL handle = platform::GlobalAlloc(
        platform::GMEM_MOVEABLE | platform::GMEM_SHARE | platform::GMEM_ZEROINIT,
        sizeof(SeqCallbackData));
    void* memory = platform::GlobalLock(handle);
    if (!memory) {
        if (handle)
            platform::GlobalFree(handle);
        return nullptr;
    }
    // The record carries its own memory handle, so FreeCallbackData needs nothing but the pointer.
    auto* record = new (memory) SeqCallbackData{handle, deviceId, {nullptr}, 0, this};
    return record;
}

// Null is accepted, since the closing loops pass the record of every slot, used or not.
void Sequencer::FreeCallbackData(SeqCallbackData* record) {
    if (!record)
        return;
    // Read before the destructor runs, because the handle lives inside the record being destroyed.
    platform::HGLOBAL handle = record->handle;
    record->~SeqCallbackData();
    platform::GlobalUnlock(handle);
    platform::GlobalFree(handle);
}

// Opens the inputs in table order and stops at the first failure. With three inputs of which the
// second fails, slot 0 is open, slot 1 is marked failed, and slot 2 is not tried and has no
// record. The inputs are not started here; callers do that with StartInputsForThru once the
// outputs are open too.
void Sequencer::OpenMidiInputs() {
    const unsigned inputs = std::min(InputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < inputs; ++i) {
        MidiDeviceEntry& entry = m_table->inputs[i];
        SeqCallbackData* record = AllocCallbackData(entry.deviceId);
        if (!record) {
            ShowError("Could't allocate input callback data.");
            return;
        }
        platform::HMIDIIN input = nullptr;
        // The record has to exist before the open, as its address goes to the driver with the
        // callback. If the open fails nobody else holds it and it is freed below.
        const platform::MMRESULT result = m_midi.MidiInOpen(
            &input, entry.deviceId, MidiInThunk, reinterpret_cast<platform::DWORD_PTR>(record));
        if (result == platform::MMSYSERR_NOERROR && input) {
            m_inHandles[i] = input;
            m_inRecords[i] = record;
            MarkOpened(entry);
            m_midi.MidiInReset(input);
            continue;
        }
        FreeCallbackData(record);
        m_inRecords[i] = nullptr;
        ShowError(MarkFailed(entry, result, "Input", m_midi));
        return;
    }
}

// Works like OpenMidiInputs and also stops at the first failure. No callback is passed for an
// output, but its record still matters: resuming and the device check reopen only slots that have
// one.
void Sequencer::OpenMidiOutputs() {
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        MidiDeviceEntry& entry = m_table->outputs[i];
        SeqCallbackData* record = AllocCallbackData(entry.deviceId);
        if (!record) {
            ShowError("Couldn't allocate output callback data.");
            return;
        }
        platform::HMIDIOUT output = nullptr;
        const platform::MMRESULT result = m_midi.MidiOutOpen(&output, entry.deviceId);
        if (result == platform::MMSYSERR_NOERROR && output) {
            m_outHandles[i].store(output, std::memory_order_release);
            m_outRecords[i] = record;
            MarkOpened(entry);
            m_midi.MidiOutReset(output);
            continue;
        }
        FreeCallbackData(record);
        m_outRecords[i] = nullptr;
        ShowError(MarkFailed(entry, result, "Output", m_midi));
        return;
    }
}

// Goes through all slots and not just those with a handle: a lost or suspended input has none, yet
// still owns a record that must be freed.
void Sequencer::CloseMidiInputs() {
    for (int i = 0; i < kMaxMidiDevices; ++i) {
        if (platform::HMIDIIN input = m_inHandles[i]) {
            // The order follows the Windows MIDI calls these mirror: stopping ends the input,
            // resetting hands back queued buffers, and closing fails while buffers are still
            // queued.
            m_midi.MidiInStop(input);
            m_midi.MidiInReset(input);
            m_midi.MidiInClose(input);
            m_inHandles[i] = nullptr;
        }
        // No callback of a closed input runs any more, so its record can go.
        FreeCallbackData(m_inRecords[i]);
        m_inRecords[i] = nullptr;
        m_inLost[i] = false;
        m_inStarted[i] = false;
    }
    // Closing also ends a suspension; left set, the flag would keep SeqCheckMidiDevices from doing
    // anything after the next opening.
    m_suspended = false;
}

// Takes the handles out first and closes them later from a local array, so that slow driver calls
// are made without the play lock. From the exchange on, SendToOutput finds no handle and drops its
// messages.
void Sequencer::CloseMidiOutputs() {
    platform::HMIDIOUT closing[kMaxMidiDevices] = {};
    {
        // Under the lock, so that no tick is sending to a handle about to close.
        std::lock_guard lock(m_playLock);
        // Must come before the handles are taken, since a message sent to a slot without a handle
        // goes nowhere. The caller has to hold m_playLock.
        FlushClickLocked();
        for (int i = 0; i < kMaxMidiDevices; ++i)
            closing[i] = m_outHandles[i].exchange(nullptr);
    }
    ReapTimers();
    for (int i = 0; i < kMaxMidiDevices; ++i) {
        if (closing[i])
            m_midi.MidiOutClose(closing[i]);
        FreeCallbackData(m_outRecords[i]);
        m_outRecords[i] = nullptr;
        m_outLost[i] = false;
    }
}

// The live table stays allocated with its contents, so SeqGetMidiDevices still answers after a
// close and the next opening reuses the memory. Returns 0 when nothing was open.
int Sequencer::SeqCloseMidi() {
    if (!m_opened)
        return 0;
    CloseMidiInputs();
    CloseMidiOutputs();
    m_opened = false;
    return 1;
}

// The whole table is copied, counts and entries alike. Returns 0 without touching the destination
// while no table exists.
int Sequencer::SeqGetMidiDevices(MidiDeviceTable* destination) const {
    if (!m_table || !destination)
        return 0;
    std::memcpy(destination, m_table, sizeof(MidiDeviceTable));
    return 1;
}

// Slots without a handle, whether failed, lost or suspended, are passed over, and the result is 1
// even if no input was reset.
int Sequencer::SeqResetMidiIn() {
    const unsigned inputs = std::min(InputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < inputs; ++i)
        if (m_inHandles[i])
            m_midi.MidiInReset(m_inHandles[i]);
    return 1;
}

int Sequencer::SeqResetMidiOut() {
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i)
        if (const platform::HMIDIOUT output = m_outHandles[i].load())
            m_midi.MidiOutReset(output);
    return 1;
}

// With `close` nonzero it gives the devices up for other programs but keeps their records; with
// zero it opens again the slots that have a record. `report` may be null; otherwise its entries
// get the new states. The result is 0 only when nothing was opened before, so a device that fails
// to reopen shows in `report` alone.
int Sequencer::SeqSuspendMidi(int close, MidiDeviceTable* report) {
    if (!m_opened || !m_table)
        return 0;
    if (close) {
        // Keeps SeqCheckMidiDevices from opening a returning device while the devices are given
        // up.
        m_suspended = true;
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            // An input reopened later starts out stopped, and StartInputsForThru at the end of the
            // resume decides anew.
            m_inStarted[i] = false;
            if (platform::HMIDIIN input = m_inHandles[i]) {
                m_midi.MidiInStop(input);
                m_midi.MidiInReset(input);
                m_midi.MidiInClose(input);
                m_inHandles[i] = nullptr;
                if (report)
                    MarkClosed(report->inputs[i]);
            }
        }
        platform::HMIDIOUT closing[kMaxMidiDevices] = {};
        {
            // The same steps as in CloseMidiOutputs, except that the records stay: they mark which
            // outputs to open again.
            std::lock_guard lock(m_playLock);
            FlushClickLocked();
            for (int i = 0; i < kMaxMidiDevices; ++i)
                closing[i] = m_outHandles[i].exchange(nullptr);
        }
        ReapTimers();
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            if (!closing[i])
                continue;
            m_midi.MidiOutClose(closing[i]);
            if (report)
                MarkClosed(report->outputs[i]);
        }
        return 1;
    }

    m_suspended = false;
    // After a suspend no input has a handle and this does nothing; it acts on inputs still open
    // when a resume comes without one.
    SeqResetMidiIn();
    // Writes to the caller's report and not to the live table. Null stands for no report.
    auto reportFailure = [this](MidiDeviceEntry* entry, platform::MMRESULT result) {
        if (!entry)
            return;
        entry->result = static_cast<std::int32_t>(result);
        entry->status = MIDIDEV_FAILED;
        if (result == platform::MMSYSERR_ALLOCATED)
            CopyText(entry->text, kInUseText);
        else
            CopyText(entry->text, m_midi.MidiInErrorText(result));
    };
    const unsigned inputs = std::min(InputCount(), static_cast<unsigned>(kMaxMidiDevices));
    // A slot is reopened only if it has no handle, has a record from its first opening and is not
    // lost. A slot without a record was never opened and stays closed.
    for (unsigned i = 0; i < inputs; ++i) {
        // A device that went while open is opened by the device check when it is back.
        if (m_inHandles[i] || !m_inRecords[i] || m_inLost[i])
            continue;
        // Found by name: the numbers may have moved while another program had the devices.
        // One that went meanwhile is left to the device check as well.
        const int installed = InstalledInput(m_table->inputs[i]);
        // Setting the lost mark hands the slot over to SeqCheckMidiDevices, which looks for the
        // name at each check. Going on with the next slot lets the other inputs reopen.
        if (installed < 0) {
            MarkDeviceGone(m_table->inputs[i]);
            if (report)
                MarkDeviceGone(report->inputs[i]);
            m_inLost[i] = true;
            continue;
        }
        platform::HMIDIIN input = nullptr;
        const platform::MMRESULT result =
            m_midi.MidiInOpen(&input, static_cast<platform::UINT>(installed), MidiInThunk,
                              reinterpret_cast<platform::DWORD_PTR>(m_inRecords[i]));
        // A device that is present but refuses ends the inputs here, though the outputs are still
        // tried. The slots left closed keep their records and no lost mark, so another resume
        // tries them again.
        if (result != platform::MMSYSERR_NOERROR || !input) {
            reportFailure(report ? &report->inputs[i] : nullptr, result);
            break;
        }
        m_inHandles[i] = input;
        if (report)
            MarkOpened(report->inputs[i]);
    }
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        if (m_outHandles[i].load() || !m_outRecords[i] || m_outLost[i])
            continue;
        const int installed = InstalledOutput(m_table->outputs[i]);
        if (installed < 0) {
            {
                // Ticks work under this lock, so the live entry of an output is changed while
                // holding it. The caller's report needs no lock.
                std::lock_guard lock(m_playLock);
                MarkDeviceGone(m_table->outputs[i]);
            }
            if (report)
                MarkDeviceGone(report->outputs[i]);
            m_outLost[i] = true;
            continue;
        }
        platform::HMIDIOUT output = nullptr;
        const platform::MMRESULT result =
            m_midi.MidiOutOpen(&output, static_cast<platform::UINT>(installed));
        if (result != platform::MMSYSERR_NOERROR || !output) {
            reportFailure(report ? &report->outputs[i] : nullptr, result);
            break;
        }
        m_outHandles[i].store(output, std::memory_order_release);
        if (report)
            MarkOpened(report->outputs[i]);
    }
    // Comes last, when the inputs and outputs that could be reopened have their handles.
    StartInputsForThru();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Choice of the devices

int Sequencer::SeqInitMidi(int forceDialog) {
    // Returns 1 to go on, and 0 when there is no table, no choice was made or the user answers No.
    // Except for the missing table, devices have been opened by then, and a No does not close
    // them.
    if (m_opened) {
        CloseMidiInputs();
        CloseMidiOutputs();
    } else {
        if (!EnsureLiveTable())
            return 0;
        m_opened = true;
    }
    // The devices are opened whatever the result. After a cancelled choice the live table still
    // lists the earlier devices, so those open again; at a first start it is zero-filled and
    // nothing opens.
    const int chosen = SeqSelectMidiDevices(forceDialog);
    OpenMidiInputs();
    OpenMidiOutputs();
    StartInputsForThru();
    if (!chosen)
        return 0;
    const unsigned flags = platform::MB_YESNO | platform::MB_ICONINFORMATION;
    // Asked only if a choice was confirmed in the dialog, so a start from a saved choice without
    // outputs is not interrupted. With no input chosen either, the second question follows unless
    // this one is answered No.
    if (OutputCount() == 0 && m_dialogShown &&
        platform::MessageBox("No MIDI Output Device is selected, \n so you won't hear anything. "
                             "\n Continue?",
                             kCaption, flags) == platform::IDNO)
        return 0;
    if (InputCount() == 0 && m_dialogShown &&
        platform::MessageBox("No MIDI Input Device is selected, \n so you won't be able to "
                             "record anything. \n Continue?",
                             kCaption, flags) == platform::IDNO)
        return 0;
    return 1;
}

namespace {

// A work table of a selection, zero-filled in shareable memory; released with the selection.
struct WorkTable {
    platform::HGLOBAL handle = nullptr;
    MidiDeviceTable* table = nullptr;
    // A failed allocation or lock leaves `table` null, which the selection tests before using it.
    WorkTable() {
        handle =
            platform::GlobalAlloc(platform::GHND | platform::GMEM_SHARE, sizeof(MidiDeviceTable));
        table = static_cast<MidiDeviceTable*>(platform::GlobalLock(handle));
    }
    // Two separate tests, because the allocation can succeed and the lock fail; then there is
    // memory to free but nothing to unlock.
    ~WorkTable() {
        if (table)
            platform::GlobalUnlock(handle);
        if (handle)
            platform::GlobalFree(handle);
    }
    // A copy would free the same memory a second time.
    WorkTable(const WorkTable&) = delete;
    WorkTable& operator=(const WorkTable&) = delete;
};

// The INI table that writing `chosen` and reading it back gives: the chosen named entries in
// order, in their stored names, the inputs with their transpose and velocity offset.
void ChoiceAsIniTable(const MidiDeviceTable& chosen, MidiDeviceTable& ini) {
    auto copy = [](const MidiDeviceEntry* from, MidiDeviceEntry* to, std::uint16_t& count) {
        count = 0;
        // All slots are cleared first, so that no name from an earlier, longer choice remains
        // beyond the new count.
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            std::memset(to[i].name, 0, sizeof to[i].name);
            to[i].selected = 0;
        }
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            if (from[i].name[0] == '\0' || !from[i].selected)
                continue;
            // Closes the gaps: with entries 0 and 2 chosen and 1 not, they land in slots 0 and 1
            // and the count becomes 2. The device id is not copied; the next MatchDevices fills it
            // in.
            MidiDeviceEntry& entry = to[count++];
            CopyText(entry.name, Sequencer::StoredDeviceName(from[i].name));
            entry.selected = 1;
            entry.transpose = from[i].transpose;
            entry.velocityOffset = from[i].velocityOffset;
        }
    };
    copy(chosen.inputs, ini.inputs, ini.inputCount);
    copy(chosen.outputs, ini.outputs, ini.outputCount);
}

void Enumerate(platform::MidiDeviceService& midi, MidiDeviceTable& table) {
    const platform::UINT inputs = midi.InputCount();
    const platform::UINT outputs = midi.OutputCount();
    // Limited before the cast, since 65536 devices would otherwise wrap to a count of 0. The count
    // may exceed kMaxMidiDevices, but only that many entries are described below.
    table.inputCount = static_cast<std::uint16_t>(std::min<platform::UINT>(inputs, 0xFFFF));
    table.outputCount = static_cast<std::uint16_t>(std::min<platform::UINT>(outputs, 0xFFFF));
    auto describe = [](MidiDeviceEntry& entry, platform::UINT device, const std::string& name) {
        CopyText(entry.name, name);
        // A device without a name cannot be found again by name, so it gets the id that
        // MatchDevices skips.
        entry.deviceId = name.empty() ? kNoMidiDeviceId : static_cast<std::uint16_t>(device);
    };
    for (platform::UINT i = 0; i < std::min<platform::UINT>(inputs, kMaxMidiDevices); ++i)
        describe(table.inputs[i], i, midi.InputName(i));
    for (platform::UINT i = 0; i < std::min<platform::UINT>(outputs, kMaxMidiDevices); ++i)
        describe(table.outputs[i], i, midi.OutputName(i));
}

} // namespace

// Each INI entry takes the first installed device of its name that no earlier entry took, so
// two devices of one name are both found. An input that stays chosen keeps the transpose and
// velocity offset of its INI entry in the dialog's table, so confirming the dialog does not
// wipe them.
bool Sequencer::MatchDevices(std::string& missing) {
    bool mismatch = false;
    auto match = [&](MidiDeviceEntry* iniEntries, unsigned iniCount, MidiDeviceEntry* installed,
                     unsigned installedCount, bool input) {
        // Fresh for each direction, so an input and an output of the same name do not block each
        // other.
        bool taken[kMaxMidiDevices] = {};
        for (unsigned i = 0; i < std::min(iniCount, static_cast<unsigned>(kMaxMidiDevices)); ++i) {
            MidiDeviceEntry& wanted = iniEntries[i];
            const std::string name = EntryName(wanted);
            bool found = false;
            for (unsigned j = 0;
                 j < std::min(installedCount, static_cast<unsigned>(kMaxMidiDevices)); ++j) {
                MidiDeviceEntry& device = installed[j];
                if (taken[j] || device.deviceId == kNoMidiDeviceId || name.empty() ||
                    StoredDeviceName(device.name) != name)
                    continue;
                // With two installed devices of one name at 0 and 1, the first INI entry takes 0,
                // and the second skips it here and takes 1.
                taken[j] = true;
                device.selected = 1;
                // The number saved or used earlier may belong to another device by now, and
                // OpenMidiInputs and OpenMidiOutputs open by this id.
                wanted.deviceId = device.deviceId;
                if (input) {
                    device.transpose = wanted.transpose;
                    device.velocityOffset = wanted.velocityOffset;
                }
                found = true;
                break;
            }
            if (!found) {
                // The search goes on after a miss, so the devices that are present still appear
                // selected in the dialog.
                mismatch = true;
                missing = name;
            }
        }
    };
    match(m_iniTable->inputs, m_iniTable->inputCount, m_enumTable->inputs, m_enumTable->inputCount,
          true);
    match(m_iniTable->outputs, m_iniTable->outputCount, m_enumTable->outputs,
          m_enumTable->outputCount, false);
    return !mismatch;
}

namespace {

constexpr const char* kConnectAdvice =
    "Connect the MIDI keyboard and check that the ALSA sequencer or a JACK server runs, then "
    "choose the devices with Tools, Options, Select MIDI Devices.";

// The cause and the remedy when the MIDI system itself is missing; empty while it runs.
std::string MissingSystemText(platform::MidiSystemState state) {
    using platform::MidiSystemState;
    // Each text starts in lower case because it continues a sentence, either "cannot be opened: "
    // or "No MIDI device can be used: ".
    switch (state) {
    case MidiSystemState::Running:
        return {};
    case MidiSystemState::NoAlsaSequencer:
        return "the ALSA sequencer is not available.\nLoad it (the kernel module snd-seq), then "
               "start the program again.";
    case MidiSystemState::NoJackServer:
        return "the JACK server is not running.\nStart the JACK server, then start the program "
               "again.";
    case MidiSystemState::NoMidiSystem:
        return "neither the ALSA sequencer nor a JACK server is running.\nLoad the ALSA sequencer "
               "(the kernel module snd-seq) or start a JACK server, then start the program again.";
    }
    return {};
}

} // namespace

// The most basic cause wins: a MIDI system that does not run explains any missing device, then
// comes the lack of any device, and only then the one device by name.
std::string Sequencer::MissingDeviceText(const std::string& name, bool nothingInstalled) {
    const std::string device = "The MIDI device\n\"" + name + "\"\n";
    const std::string system = MissingSystemText(m_midi.SystemState());
    if (!system.empty())
        return device + "cannot be opened: " + system;
    if (nothingInstalled)
        return device + "chosen before is not connected, and no other MIDI device was found.\n" +
               kConnectAdvice;
    return device + "chosen before is not connected.\nConnect it and choose it again with Tools, "
                    "Options, Select MIDI Devices, or choose other devices in the list that "
                    "follows.";
}

std::string Sequencer::NoDeviceText() {
    const std::string system = MissingSystemText(m_midi.SystemState());
    if (!system.empty())
        return "No MIDI device can be used: " + system;
    return std::string("No MIDI device was found.\n") + kConnectAdvice;
}

// Finds the devices to use from the INI file, or from the dialog if `force` is set, no choice is
// known or a chosen device is missing. The live table is replaced only once a choice is found that
// matches the installed devices; the other ways out leave it as it was.
int Sequencer::SeqSelectMidiDevices(int force) {
    WorkTable ini;
    WorkTable installed;
    if (!ini.table || !installed.table)
        return 0;
    // MatchDevices reaches the work tables through these members. They point into local objects
    // and are valid only during this call.
    m_iniTable = ini.table;
    m_enumTable = installed.table;
    // Declared after the work tables and so destroyed before them: on every return the members are
    // null before the memory is freed.
    struct Release {
        Sequencer* self;
        ~Release() {
            self->m_iniTable = nullptr;
            self->m_enumTable = nullptr;
        }
    } release{this};

    m_dialogShown = false;
    bool found = SeqReadIni(m_iniTable) != 0;
    // A choice confirmed earlier in this session but not saved stands in when the INI file gives
    // none.
    if (!found && m_unsavedChoice) {
        *m_iniTable = *m_unsavedChoice;
        found = true;
    }
    Enumerate(m_midi, *m_enumTable);
    const bool nothingInstalled = m_enumTable->inputCount == 0 && m_enumTable->outputCount == 0;
    const unsigned info = platform::MB_OK | platform::MB_ICONINFORMATION;
    // Says why the dialog is about to appear. With nothing installed there is no dialog to
    // announce, and the loop below gives its own message.
    if (!found && !nothingInstalled) {
        std::string text = "Please select MIDI devices ...";
        if (!m_iniProblem.empty())
            text = "The MIDI devices chosen before cannot be read from\n\"" + m_iniPath + "\":\n" +
                   m_iniProblem + ".\n" + text;
        platform::MessageBox(text.c_str(), kCaption, info);
    }
    bool confirmed = false;
    // With `force` 0 and a saved choice that matches, the first round returns 1 without a dialog.
    // With `force` 1 the first round shows the dialog although the choice matches; confirming it
    // sets `confirmed` and `found`, and the second round matches the new choice and returns. If a
    // confirmed device is still missing, the dialog comes up again.
    for (;;) {
        std::string missing;
        const bool matched = MatchDevices(missing);
        if (!matched) {
            // A forced call leads to the dialog anyway, so the missing device is not announced.
            if (!force)
                ShowError(MissingDeviceText(missing, nothingInstalled));
        } else if (!((force && !confirmed) || !found)) {
            std::lock_guard lock(m_playLock);
            *m_table = *m_iniTable;
            m_table->handle = 0;
            return 1;
        }

        if (nothingInstalled) {
            // An empty dialog could only be confirmed or cancelled: it is not shown, and the
            // message says why there is nothing to choose (the missing device's message has).
            if (matched || force)
                platform::MessageBox(NoDeviceText().c_str(), kCaption, info);
            // No live table is written here. The result is 1 only if a choice was known and lacks
            // no device, as with a known choice of no devices.
            return matched && found ? 1 : 0;
        }
        // Any value but 1 counts as cancelled, so this start value also covers the case without a
        // dialog host.
        platform::LRESULT result = -1;
        if (platform::DialogHost* host = platform::GetDialogHost()) {
            // The dialog gets 0 as its parameter, so this static pointer tells which sequencer it
            // belongs to. The previous owner is put back afterwards.
            Sequencer* previous = s_dialogOwner.exchange(this);
            result = host->DialogBoxParam(SelectDevicesDialog(), nullptr, DialogThunk, 0);
            s_dialogOwner.store(previous);
        }
        if (result != 1)
            return matched && found ? 1 : 0;
        // A choice that could not be saved (its message said so) is used all the same: the
        // chosen devices open for this session.
        if (!SeqWriteIni(m_enumTable) || !SeqReadIni(m_iniTable)) {
            // Takes the place of the read-back, so the next round matches the same kind of table
            // whether or not the file could be written. The copy in m_unsavedChoice outlives the
            // work tables and serves later selections.
            ChoiceAsIniTable(*m_enumTable, *m_iniTable);
            m_unsavedChoice = *m_iniTable;
        } else {
            // The file now holds the newest choice, so an older unsaved one must not come back if
            // a later read fails.
            m_unsavedChoice.reset();
        }
        // Set only after a confirmed dialog: a cancelled one leaves it false, and SeqInitMidi then
        // asks nothing about missing inputs or outputs.
        m_dialogShown = true;
        confirmed = true;
        // The confirmed choice is the answer even when it chose nothing and so wrote no file;
        // asking again for a missing file would never let a start without devices through.
        found = true;
    }
}

} // namespace seq
