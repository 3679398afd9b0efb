// The built MavonSeq.so: its file name, its 41 exported functions and nothing else, and the
// values the process-wide instance starts with.

#include "seq/MavonSeq.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The test compares this list with the library in both directions, so adding or removing an export
// means changing it here, along with the count of 41 in the test. Order does not matter, since it
// is copied into a set.
const std::vector<std::string> kExports = {
    "SeqInitMidi",
    "SeqInit",
    "SeqClearTimers",
    "SeqCloseMidi",
    "SeqGetMidiDevices",
    "SeqSuspendMidi",
    "SeqCheckMidiDevices",
    "SeqResetMidiIn",
    "SeqResetMidiOut",
    "SeqEnableMidiIn",
    "SeqSelectMidiDlgProc",
    "SeqRegisterTrackList",
    "SeqStartPlay",
    "SeqStopPlay",
    "SeqStartRecord",
    "SeqStopRecord",
    "SeqAllNotesOff",
    "SeqMidiOutTimerFunc",
    "SeqSetTime",
    "SeqGetTime",
    "SeqSetTempo",
    "SeqGetTempo",
    "SeqSetTempoFactor",
    "SeqGetTempoFactor",
    "SeqGetFactoredTempo",
    "SeqSetTicksPerQ",
    "SeqGetTicksPerQ",
    "SeqRegisterUser",
    "SeqSetMetronome",
    "SeqRegisterMetronomeWnd",
    "SeqPlayMetronomeEvent",
    "SeqCaptureOn",
    "SeqCaptureOff",
    "SeqCapture2On",
    "SeqCapture2Off",
    "SeqSetMidiThru",
    "SeqSetMidiKeyBindings",
    "SeqSetMidiKeyBindingsNotify",
    "SeqMidiInHandler",
    "SeqGetState",
    "SeqModState",
};

// The names the file defines in its dynamic symbol table (read from the ELF file itself).
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty vector, and so an empty result
    // below.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(ElfW(Ehdr)))
        return names;
    ElfW(Ehdr) header;
    // Headers and symbols are copied out with memcpy because the char buffer promises no alignment
    // for the ELF structs.
    std::memcpy(&header, bytes.data(), sizeof header);
    // An offset of zero means there is no section header table. Otherwise the table must end
    // within the file: 30 headers of 64 bytes at offset 1000 need at least 2920 bytes.
    if (header.e_shoff == 0 || header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr)) > bytes.size())
        return names;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff,
                header.e_shnum * sizeof(ElfW(Shdr)));
    for (const ElfW(Shdr) & section : sections) {
        // For a dynamic symbol table, sh_link is the index of the section holding its names, so it
        // must be a valid index before it is used.
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size())
            continue;
        const ElfW(Shdr)& strings = sections[section.sh_link];
        const std::size_t count = section.sh_size / sizeof(ElfW(Sym));
        for (std::size_t i = 0; i < count; ++i) {
            ElfW(Sym) symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + i * sizeof symbol,
                        sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined entries are imports from other libraries, and local ones cannot be linked
            // against. Weak definitions count as exports, so a stray inline function left visible
            // would make the test fail.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            // st_name is an offset into the string section, where each name ends in a NUL.
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// F is the full function pointer type. The compiler cannot check it against the library, so each
// signature spelled out below must match the real one.
template <class F> F Lookup(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

} // namespace

TEST(SeqExports, TheLibraryExportsTheSeqFunctionsAndNothingElse) {
    const std::string path = MAVONSEQ_PATH;
    // Without a slash, rfind returns npos, and adding 1 wraps to 0, so the whole path is compared.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "MavonSeq.so");

    const std::set<std::string> defined = DefinedDynamicSymbols(path);
    const std::set<std::string> expected(kExports.begin(), kExports.end());
    // A duplicate in kExports would collapse in the set and show up here as a smaller count.
    ASSERT_EQ(expected.size(), 41u);
    EXPECT_EQ(defined, expected);

    ::setenv("MAVON_MIDI_BACKEND", "none", 1);
    // The environment variable is set first because library constructors run inside dlopen.
    // RTLD_NOW makes unresolved functions fail here rather than at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;

    // The values the library starts with.
    float value = 0;
    // The starting values are read before the calls further down that change state or tempo.
    EXPECT_EQ(*Lookup<float* (*)(float*)>(library, "SeqGetTempo")(&value), 100.0f);
    EXPECT_EQ(*Lookup<float* (*)(float*)>(library, "SeqGetTicksPerQ")(&value), 120.0f);
    EXPECT_EQ(Lookup<std::uint16_t (*)()>(library, "SeqGetTempoFactor")(), 100);
    EXPECT_EQ(Lookup<std::uint16_t (*)(float*)>(library, "SeqGetFactoredTempo")(&value), 100);
    EXPECT_EQ(value, 100.0f);
    EXPECT_EQ(Lookup<std::uint8_t (*)()>(library, "SeqGetState")(), 0);
    EXPECT_EQ(Lookup<unsigned (*)()>(library, "SeqGetTime")(), 0u);
    MidiDeviceTable table;
    // The filler gives the 16-bit count a known value, 0x5A5A, so a write to it would show.
    std::memset(&table, 0x5A, sizeof table);
    EXPECT_EQ(Lookup<int (*)(MidiDeviceTable*)>(library, "SeqGetMidiDevices")(&table), 0);
    EXPECT_EQ(table.inputCount, 0x5A5A); // untouched
    EXPECT_EQ(Lookup<int (*)(int)>(library, "SeqEnableMidiIn")(0), 0);
    EXPECT_EQ(Lookup<std::uint8_t (*)(std::uint8_t, int)>(library, "SeqModState")(SEQ_CAPTURE, 1),
              SEQ_CAPTURE);
    EXPECT_EQ(Lookup<unsigned (*)(float)>(library, "SeqSetTempo")(120.0f), 4u);
    EXPECT_EQ(Lookup<int (*)(TrackList*)>(library, "SeqRegisterTrackList")(nullptr), 0);
    EXPECT_EQ(Lookup<int (*)()>(library, "SeqClearTimers")(), 1);
    EXPECT_EQ(dlclose(library), 0);
}
