// The sequencer's INI file "MavonSeq.INI" beside the library, and the device dialog.

#include "seq/Sequencer.h"

#include "lesson/ParseNextInt.h"
#include "platform/DialogHost.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace seq {

namespace {

// The file has one section per direction. Key "0", "1" and so on holds a device name; an input
// also has a parameters key holding its transposition and velocity offset, for example "0=Piano"
// beside "InDeviceParameters00=12 3".
constexpr const char* kInputSection = "MIDI Input Devices";
constexpr const char* kOutputSection = "MIDI Output Devices";
// These ids tie the template in SelectDevicesDialog to the list calls in SeqSelectMidiDlgProc, so
// both must keep using the same pair.
constexpr int kListInputs = 101;
constexpr int kListOutputs = 102;

// The index is padded to two digits, so slot 3 gives "InDeviceParameters03", while the name of the
// same slot is stored under plain "3". Reader and writer both build the key here and so cannot
// drift apart.
std::string ParametersKey(int index) {
    char key[32];
    std::snprintf(key, sizeof key, "InDeviceParameters%02d", index);
    return key;
}

// Why a file that is there still holds no choice; empty for a readable or a missing file.
std::string ProblemText(platform::ProfileFileState state) {
    using platform::ProfileFileState;
    switch (state) {
    case ProfileFileState::Readable:
    case ProfileFileState::Missing:
        return {};
    case ProfileFileState::Empty:
        return "it is empty";
    case ProfileFileState::Folder:
        return "it is a folder, not a file";
    case ProfileFileState::NotAFile:
        return "it is not a plain file";
    case ProfileFileState::LinkLoop:
        return "it is a symbolic link that leads back to itself";
    case ProfileFileState::Unreadable:
        return "it cannot be read";
    case ProfileFileState::TooLarge:
        return "it is larger than 4 MiB";
    }
    // Reached only by a value outside the listed enumerators, which is then reported like an
    // unreadable file.
    return "it cannot be read";
}

// Slot i is filled from key i, and a name found there counts as a selected device, because
// SeqWriteIni stores only selected ones. The count is the number of names found, not the highest
// key: keys 0 and 2 alone give 2.
void ReadSection(const char* section, MidiDeviceEntry* entries, std::uint16_t& count,
                 const std::string& path, bool parameters) {
    count = 0;
    for (int i = 0; i < kMaxMidiDevices; ++i) {
        MidiDeviceEntry& entry = entries[i];
        // Name and selection are cleared first, so a table that is used again keeps no device from
        // an earlier read.
        std::memset(entry.name, 0, sizeof entry.name);
        entry.selected = 0;
        const std::string key = std::to_string(i);
        platform::GetPrivateProfileString(section, key.c_str(), "", entry.name, sizeof entry.name,
                                          path);
        if (entry.name[0] == '\0')
            continue;
        entry.selected = 1;
        ++count;
        if (!parameters)
            continue;
        // A device without stored parameters gets the default "0 0", which means no transposition
        // and no velocity offset.
        char value[32] = {};
        platform::GetPrivateProfileString(section, ParametersKey(i).c_str(), "0 0", value,
                                          sizeof value, path);
        const char* cursor = value;
        // Both calls share one cursor, so their order is the file format: "12 3" gives a
        // transposition of 12 and an offset of 3. SeqWriteIni writes the numbers in the same
        // order.
        entry.transpose = ParseNextInt(&cursor);
        entry.velocityOffset = ParseNextInt(&cursor);
    }
}

} // namespace

// The dialog callback is a plain function without an object, so DialogThunk finds the sequencer it
// belongs to through this pointer.
std::atomic<Sequencer*> Sequencer::s_dialogOwner{nullptr};

// A line break in a name would split its INI line and a "[" could pass for a section header, so
// each becomes "_": "USB [1]" is stored as "USB _1]". Code that compares a live device name with
// one from the file has to convert it here first. The length is bounded, so the name need not be
// terminated.
std::string Sequencer::StoredDeviceName(const char* name) {
    std::string stored(name, strnlen(name, kMidiDeviceNameSize - 1));
    for (char& c : stored)
        if (c == '\r' || c == '\n' || c == '[')
            c = '_';
    return stored;
}

// Derives the path from the library's own: "/opt/mavon/seq.so" gives "/opt/mavon/seq.INI". Returns
// 0 when the library's path is unknown; m_iniPath is then a bare file name, which SeqReadIni still
// tries but SeqWriteIni refuses.
int Sequencer::SeqGetIniPath() {
    if (m_moduleFileName.empty()) {
        m_iniPath = "MavonSeq.INI";
        return 0;
    }
    // The extension is that of the file name only: a dot in a folder name does not count.
    const std::size_t slash = m_moduleFileName.rfind('/');
    const std::size_t dot = m_moduleFileName.rfind('.');
    // For "/opt/app.d/seq" the last dot lies before the last slash, so nothing is cut off and the
    // result is "/opt/app.d/seq.INI".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        m_iniPath = m_moduleFileName.substr(0, dot) + ".INI";
    else
        m_iniPath = m_moduleFileName + ".INI";
    // Installed for every user, the library lies in a folder its users cannot write to: their
    // choice goes to their own data folder, where the program keeps its settings file too.
    if (slash != std::string::npos && !m_userFolder.empty() &&
        !platform::IsWritableFolder(slash == 0 ? "/" : m_moduleFileName.substr(0, slash)))
        m_iniPath = m_userFolder + "/" + m_iniPath.substr(slash + 1);
    return 1;
}

// Returns 1 only if the file could be read, even when it names no device. With 0 the table has
// still been reset, apart from a null table, which is refused before anything changes.
int Sequencer::SeqReadIni(MidiDeviceTable* table) {
    if (!table)
        return 0;
    SeqGetIniPath();
    ReadSection(kInputSection, table->inputs, table->inputCount, m_iniPath, true);
    ReadSection(kOutputSection, table->outputs, table->outputCount, m_iniPath, false);
    // A file that reads as empty holds no choice: the devices are asked for, and why is said.
    const platform::ProfileFileState state = platform::GetProfileFileState(m_iniPath);
    // A missing file leaves this text empty although the result is 0, so a first start is not
    // reported as a problem.
    m_iniProblem = ProblemText(state);
    return state == platform::ProfileFileState::Readable ? 1 : 0;
}

int Sequencer::SeqWriteIni(const MidiDeviceTable* table) {
    auto fail = [this] {
        const std::string text = "Error writing to Sequencer .INI file\n\"" + m_iniPath +
                                 "\".\nThe chosen MIDI devices are used for this session only.";
        platform::MessageBeep(platform::MB_OK);
        platform::MessageBox(text.c_str(), "Mavon Sequencer", platform::MB_OK);
        return 0;
    };
    if (!table || !SeqGetIniPath())
        return fail();
    // The user's data folder may not be there yet; a folder that cannot be made fails the writes.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_iniPath).parent_path(), error);
    // Names come from other programs: they are written as values only, in their stored form.
    auto write = [&](const char* section, const MidiDeviceEntry* entries, bool parameters) {
        // A null key removes the whole section, as in the Win32 call. Without this, choosing fewer
        // devices than last time would leave the old higher-numbered keys to be read back.
        if (!platform::WritePrivateProfileString(section, nullptr, nullptr, m_iniPath))
            return false;
        // Keys are numbered by devices written, not by table slot: with slots 0 and 3 selected,
        // the keys are 0 and 1. The parameters key uses the same number, which keeps it with its
        // name.
        int n = 0;
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            const MidiDeviceEntry& entry = entries[i];
            if (entry.name[0] == '\0' || !entry.selected)
                continue;
            const std::string name = StoredDeviceName(entry.name);
            if (!platform::WritePrivateProfileString(section, std::to_string(n).c_str(),
                                                     name.c_str(), m_iniPath))
                return false;
            if (parameters) {
                const std::string value =
                    std::to_string(entry.transpose) + " " + std::to_string(entry.velocityOffset);
                if (!platform::WritePrivateProfileString(section, ParametersKey(n).c_str(),
                                                         value.c_str(), m_iniPath))
                    return false;
            }
            ++n;
        }
        return true;
    };
    if (!write(kInputSection, table->inputs, true) || !write(kOutputSection, table->outputs, false))
        return fail();
    return 1;
}

// The lists are empty in the template; the dialog procedure fills them on WM_INITDIALOG.
platform::DialogTemplate Sequencer::SelectDevicesDialog() {
    using Kind = platform::DialogControl::Kind;
    return platform::DialogTemplate{
        "Mavon Sequencer - Select MIDI devices",
        279,
        218,
        {
            {Kind::Label, 103, "Input", 14, 9, 121, 8},
            {Kind::Label, 104, "Output", 151, 9, 121, 8},
            {Kind::MultiSelectList, kListInputs, "", 14, 27, 112, 140},
            {Kind::MultiSelectList, kListOutputs, "", 154, 27, 112, 140},
            {Kind::Button, platform::IDCANCEL, "Cancel", 86, 180, 40, 14},
            {Kind::Button, platform::IDOK, "OK", 154, 180, 40, 14},
        }};
}

platform::LRESULT Sequencer::DialogThunk(platform::HWND dialog, platform::UINT message,
                                         platform::WPARAM wParam, platform::LPARAM lParam) {
    Sequencer* owner = s_dialogOwner.load();
    return owner ? owner->SeqSelectMidiDlgProc(dialog, message, wParam, lParam) : 0;
}

// Works on the enumeration table of the running selection; the lists show the devices that
// have a name, in device order.
platform::LRESULT Sequencer::SeqSelectMidiDlgProc(platform::HWND dialog, platform::UINT message,
                                                  platform::WPARAM wParam, platform::LPARAM) {
    platform::DialogHost* host = platform::GetDialogHost();
    // The table exists only while a selection is running; without it every message is left
    // unhandled.
    MidiDeviceTable* table = m_enumTable;
    if (!host || !table)
        return 0;
    // Filling and reading back both go through this helper, so each list id stays paired with its
    // own entries and count.
    auto lists = [&](auto&& each) {
        each(kListInputs, table->inputs, table->inputCount);
        each(kListOutputs, table->outputs, table->outputCount);
    };
    if (message == platform::WM_INITDIALOG) {
        lists([&](int list, MidiDeviceEntry* entries, unsigned count) {
            for (unsigned i = 0; i < std::min(count, static_cast<unsigned>(kMaxMidiDevices)); ++i) {
                if (entries[i].name[0] == '\0')
                    continue;
                const int item = host->ListAddString(
                    dialog, list, std::string(entries[i].name, strnlen(entries[i].name, 31)));
                // A negative item means the string was not added, so there is nothing to select.
                if (item >= 0 && entries[i].selected)
                    host->ListSetSel(dialog, list, item, true);
            }
        });
        return 1;
    }
    if (message != platform::WM_COMMAND)
        return 0;
    // The low 16 bits of wParam carry the control id; the upper ones can hold a notification code.
    const int command = static_cast<int>(wParam & 0xFFFF);
    if (command == platform::IDOK) {
        lists([&](int list, MidiDeviceEntry* entries, unsigned count) {
            // Counts list items rather than table slots. If slot 1 of three has no name, slot 2 is
            // item 1. The skip below must therefore match the one made when the lists were filled.
            int item = 0;
            for (unsigned i = 0; i < std::min(count, static_cast<unsigned>(kMaxMidiDevices)); ++i) {
                if (entries[i].name[0] == '\0') {
                    entries[i].selected = 0;
                    continue;
                }
                entries[i].selected = host->ListGetSel(dialog, list, item++) ? 1 : 0;
            }
        });
        host->EndDialog(dialog, 1);
        return 1;
    }
    if (command == platform::IDCANCEL) {
        // Cancel ends the dialog with 0 and leaves the selection flags in the table as they were.
        host->EndDialog(dialog, 0);
        return 0;
    }
    return 0;
}

} // namespace seq
