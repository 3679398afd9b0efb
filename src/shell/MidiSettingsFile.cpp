/*
 * Moves the MIDI and metronome records between memory and the settings file, one key at a time.
 * Routing fields are named directly in the load and save functions, while binding notes and
 * metronome fields go through tables that pair a key with its default and its place in the record,
 * so loading and saving share one list. A missing key yields its default. CheckMidiPorts works on
 * records already loaded and needs the device table filled, because it compares ports with the
 * output count.
 */
#include "shell/MidiSettingsFile.h"

#include "platform/Profile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kMidi[] = "MIDI";
constexpr char kKeyBindings[] = "MIDI Key Bindings";
constexpr char kMetronome[] = "Metronome";

// The mask wraps a value into 0 to 255 instead of clamping it: 300 is stored as 44, and the
// binding notes' default of -1 becomes 255.
std::uint8_t ReadByte(const char* section, const char* key, int defaultValue,
                      const std::string& path) {
    return static_cast<std::uint8_t>(
        platform::GetPrivateProfileInt(section, key, defaultValue, path) & 0xFF);
}

std::int32_t ReadInt(const char* section, const char* key, int defaultValue,
                     const std::string& path) {
    return static_cast<std::int32_t>(
        platform::GetPrivateProfileInt(section, key, defaultValue, path));
}

bool WriteInt(const char* section, const char* key, int value, const std::string& path) {
    return platform::WritePrivateProfileInt(section, key, value, path);
}

// One binding note. The pointer to member lets the same entry read into one record and write from
// another. kBindingSaveOrder refers to the table's rows by index, so inserting or moving a row
// means changing those numbers too.
struct ByteKey {
    const char* key;
    int defaultValue;
    std::uint8_t MidiKeyBindings::*member;
};

// Load order of the binding notes.
constexpr ByteKey kBindingNotes[] = {
    {"KeyShift", -1, &MidiKeyBindings::KeyShift},
    {"KeyStartStop", -1, &MidiKeyBindings::KeyStartStop},
    {"KeyListen", -1, &MidiKeyBindings::KeyListen},
    {"KeyRewind", -1, &MidiKeyBindings::KeyRewind},
    {"KeyNoteMode", -1, &MidiKeyBindings::KeyNoteMode},
    {"KeyPhraseMode", -1, &MidiKeyBindings::KeyPhraseMode},
    {"KeyExampleSection", -1, &MidiKeyBindings::KeyExampleSection},
    {"KeyStageIncr", -1, &MidiKeyBindings::KeyStageIncr},
    {"KeyStageDecr", -1, &MidiKeyBindings::KeyStageDecr},
    {"KeySelectSection", -1, &MidiKeyBindings::KeySelectSection},
};

// The order the settings dialog writes them in.
constexpr int kBindingSaveOrder[] = {0, 1, 2, 4, 5, 6, 9, 3, 7, 8};

// `byte` gives the width of the field at `offset`: true for a single byte, false for a four-byte
// integer. A wrong flag would overwrite neighbouring fields on load or leave part of the field
// unset.
struct MetronomeKey {
    const char* key;
    int defaultValue;
    bool byte;
    std::size_t offset;
};

// The field name itself becomes the key, so renaming a field also renames its key, and values
// saved under the old name are no longer found.
#define MAVON_METRONOME_KEY(name, value, byte)                                                     \
    MetronomeKey {                                                                                 \
#name, value, byte, offsetof(MetronomeSettings, name)                                      \
    }

// Record order.
const MetronomeKey kMetronomeKeys[] = {
    MAVON_METRONOME_KEY(MidiPlaybackOn, 1, false),
    MAVON_METRONOME_KEY(MidiRecordOn, 1, false),
    MAVON_METRONOME_KEY(CountIn, 1, false),
    MAVON_METRONOME_KEY(Port, 1, true),
    MAVON_METRONOME_KEY(AccentPitch, 42, true),
    MAVON_METRONOME_KEY(NormalPitch, 42, true),
    MAVON_METRONOME_KEY(AccentChan, 10, true),
    MAVON_METRONOME_KEY(NormalChan, 10, true),
    MAVON_METRONOME_KEY(AccentDur, 1, false),
    MAVON_METRONOME_KEY(NormalDur, 1, false),
    MAVON_METRONOME_KEY(AccentVel, 90, true),
    MAVON_METRONOME_KEY(NormalVel, 50, true),
    MAVON_METRONOME_KEY(ShowBeatCount, 1, false),
    MAVON_METRONOME_KEY(ShowBeatFlash, 1, false),
    MAVON_METRONOME_KEY(WavMetroPlaybackOn, 0, false),
    MAVON_METRONOME_KEY(WavMetroRecordOn, 0, false),
};

#undef MAVON_METRONOME_KEY

// Ports count from 1: with 2 outputs, 1 and 2 pass while 0 and 3 fail.
bool PortIsChosenOutput(std::uint8_t port, unsigned outputs) {
    return outputs > 0 && port >= 1 && port <= outputs && port <= kMaxMidiDevices;
}

} // namespace

void LoadMidiSettings(MidiSettings& s, const std::string& path) {
    s.ShareMidiDevs = ReadInt(kMidi, "ShareMidiDevs", 0, path);
    s.PortTarget = ReadByte(kMidi, "PortTarget", 1, path);
    s.ChanTarget = ReadByte(kMidi, "ChanTarget", 0, path);
    s.PortResult = ReadByte(kMidi, "PortResult", 1, path);
    s.ChanResult = ReadByte(kMidi, "ChanResult", 0, path);
    s.ThruOn = ReadInt(kMidi, "ThruOn", 1, path);
    s.PortThru = ReadByte(kMidi, "PortThru", 1, path);
    s.ChanThru = ReadByte(kMidi, "ChanThru", 0, path);

    MidiKeyBindings& k = s.keyBindings;
    k.MidiKeyBindingsEnabled = ReadInt(kKeyBindings, "MidiKeyBindingsEnabled", 0, path);
    k.MidiShiftKeyOn = ReadInt(kKeyBindings, "MidiShiftKeyOn", 0, path);
    k.PortKeyBindings = ReadByte(kKeyBindings, "PortKeyBindings", 0, path);
    for (const ByteKey& entry : kBindingNotes)
        k.*entry.member = ReadByte(kKeyBindings, entry.key, entry.defaultValue, path);
    k.KeySpare9 = 255;
    k.KeySpare10 = 255;

    s.playTarget = 1;
    s.playResults = 1;
    s.accompaniment = 0;
}

bool SaveMidiSettings(const MidiSettings& s, const std::string& path) {
    // The chain stops at the first failure: keys already written stay changed in the file, later
    // ones keep their old values.
    const bool routing = WriteInt(kMidi, "ShareMidiDevs", s.ShareMidiDevs, path) &&
                         WriteInt(kMidi, "PortTarget", s.PortTarget, path) &&
                         WriteInt(kMidi, "ChanTarget", s.ChanTarget, path) &&
                         WriteInt(kMidi, "PortResult", s.PortResult, path) &&
                         WriteInt(kMidi, "ChanResult", s.ChanResult, path) &&
                         WriteInt(kMidi, "ThruOn", s.ThruOn, path) &&
                         WriteInt(kMidi, "PortThru", s.PortThru, path) &&
                         WriteInt(kMidi, "ChanThru", s.ChanThru, path);
    if (!routing)
        return false;
    const MidiKeyBindings& k = s.keyBindings;
    if (!WriteInt(kKeyBindings, "MidiKeyBindingsEnabled", k.MidiKeyBindingsEnabled, path) ||
        !WriteInt(kKeyBindings, "PortKeyBindings", k.PortKeyBindings, path) ||
        !WriteInt(kKeyBindings, "MidiShiftKeyOn", k.MidiShiftKeyOn, path))
        return false;
    // Indices 0, 1, 2 and 4 write KeyShift, KeyStartStop, KeyListen and KeyNoteMode; KeyRewind (3)
    // comes only after KeySelectSection (9). Each index from 0 to 9 must appear once, or a note
    // would not be saved.
    for (int index : kBindingSaveOrder) {
        const ByteKey& entry = kBindingNotes[index];
        if (!WriteInt(kKeyBindings, entry.key, k.*entry.member, path))
            return false;
    }
    return true;
}

MetronomeSettings LoadMetronomeSettings(const std::string& path) {
    MetronomeSettings m{};
    // The table holds offsets, not typed members, so fields are reached as raw bytes; integers go
    // through memcpy rather than a cast pointer.
    auto* bytes = reinterpret_cast<unsigned char*>(&m);
    for (const MetronomeKey& entry : kMetronomeKeys) {
        const std::int32_t value = ReadInt(kMetronome, entry.key, entry.defaultValue, path);
        if (entry.byte)
            bytes[entry.offset] = static_cast<std::uint8_t>(value & 0xFF);
        else
            std::memcpy(bytes + entry.offset, &value, sizeof value);
    }
    return m;
}

bool SaveMetronomeSettings(const MetronomeSettings& m, const std::string& path) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&m);
    for (const MetronomeKey& entry : kMetronomeKeys) {
        std::int32_t value = 0;
        if (entry.byte)
            value = bytes[entry.offset];
        else
            std::memcpy(&value, bytes + entry.offset, sizeof value);
        if (!WriteInt(kMetronome, entry.key, value, path))
            return false;
    }
    return true;
}

PortCheck CheckMidiPorts(MidiSettings& s, MetronomeSettings& metronome) {
    const unsigned outputs = s.devices.outputCount;
    PortCheck check;
    // Pointers let the loop correct the record in place. With 2 outputs, a PortTarget of 3 becomes
    // 1 and sets midiChanged; with no outputs no port passes, so the flag is set even for ports
    // that were already 1.
    for (std::uint8_t* port : {&s.PortTarget, &s.PortResult, &s.PortThru}) {
        if (!PortIsChosenOutput(*port, outputs)) {
            *port = 1;
            check.midiChanged = true;
        }
    }
    if (!PortIsChosenOutput(metronome.Port, outputs)) {
        metronome.Port = 1;
        check.metronomeChanged = true;
    }
    return check;
}
