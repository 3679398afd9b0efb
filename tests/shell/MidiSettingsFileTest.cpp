/*
 * Checks how the MIDI and metronome records travel to and from the settings file, and how ports
 * that no longer exist are reset. The file tests put text in the file or save a record, load it
 * again and compare field by field, covering defaults, narrowing to bytes and the match between
 * keys and fields. The port tests need no file: they set an output count and look at the corrected
 * ports and at the two change flags. Loading does not check ports against devices, so a stored
 * port stays as read until the port check runs.
 */
#include "shell/MidiSettingsFile.h"

#include "SettingsFile.h"

#include <string>

namespace {

using shell_test::SettingsFileTest;

class MidiSettingsFileTest : public SettingsFileTest {};

// With nothing stored, bindings load as 255. MIDI notes end at 127, so no played key can match
// one.
TEST_F(MidiSettingsFileTest, DefaultsLeaveEveryBindingUnmatchable) {
    MidiSettings s;
    // Set to something other than its default, so the 1 expected below proves that loading writes
    // the field.
    s.playTarget = 0;
    LoadMidiSettings(s, m_file);
    EXPECT_EQ(s.ShareMidiDevs, 0);
    EXPECT_EQ(s.PortTarget, 1);
    EXPECT_EQ(s.ChanTarget, 0);
    EXPECT_EQ(s.PortResult, 1);
    EXPECT_EQ(s.ThruOn, 1);
    EXPECT_EQ(s.PortThru, 1);
    EXPECT_EQ(s.keyBindings.MidiKeyBindingsEnabled, 0);
    EXPECT_EQ(s.keyBindings.KeyShift, 255);
    for (int i = 0; i < kMidiKeyBindingCount; ++i)
        EXPECT_EQ(s.keyBindings.note[i], 255) << i;
    EXPECT_EQ(s.playTarget, 1);
    EXPECT_EQ(s.playResults, 1);
    EXPECT_EQ(s.accompaniment, 0);

    const MetronomeSettings m = LoadMetronomeSettings(m_file);
    EXPECT_EQ(m.MidiPlaybackOn, 1);
    EXPECT_EQ(m.CountIn, 1);
    EXPECT_EQ(m.Port, 1);
    EXPECT_EQ(m.AccentPitch, 42);
    EXPECT_EQ(m.AccentChan, 10);
    EXPECT_EQ(m.AccentVel, 90);
    EXPECT_EQ(m.NormalVel, 50);
    EXPECT_EQ(m.ShowBeatFlash, 1);
    EXPECT_EQ(m.WavMetroRecordOn, 0);
}

// Byte fields keep the value modulo 256: -1 becomes 255, 258 becomes 2 and 300 becomes 44. CountIn
// is a full signed integer and keeps its -2.
TEST_F(MidiSettingsFileTest, BytesKeepTheirLowEightBits) {
    Put("[MIDI]\nPortThru=-1\nChanTarget=258\n[MIDI Key Bindings]\nKeyShift=-1\nKeyListen=60\n"
        "[Metronome]\nAccentPitch=300\nCountIn=-2\n");
    MidiSettings s;
    LoadMidiSettings(s, m_file);
    EXPECT_EQ(s.PortThru, 255);
    EXPECT_EQ(s.ChanTarget, 2);
    EXPECT_EQ(s.keyBindings.KeyShift, 255);
    EXPECT_EQ(s.keyBindings.KeyListen, 60);
    const MetronomeSettings m = LoadMetronomeSettings(m_file);
    EXPECT_EQ(m.AccentPitch, 300 & 0xFF);
    EXPECT_EQ(m.CountIn, -2);
}

TEST_F(MidiSettingsFileTest, SavedSectionsReadBackWhole) {
    MidiSettings s;
    // Starts from the loaded defaults, so the fields not set below, such as KeyShift, hold known
    // values when saved.
    LoadMidiSettings(s, m_file);
    s.ShareMidiDevs = 1;
    s.PortTarget = 2;
    s.ChanResult = 16;
    s.ThruOn = 0;
    s.keyBindings.MidiKeyBindingsEnabled = 1;
    s.keyBindings.PortKeyBindings = 3;
    for (int i = 0; i < 9; ++i)
        s.keyBindings.note[i] = static_cast<std::uint8_t>(48 + i);
    ASSERT_TRUE(SaveMidiSettings(s, m_file));
    MidiSettings back;
    LoadMidiSettings(back, m_file);
    EXPECT_EQ(back.ShareMidiDevs, 1);
    EXPECT_EQ(back.PortTarget, 2);
    EXPECT_EQ(back.ChanResult, 16);
    EXPECT_EQ(back.ThruOn, 0);
    EXPECT_EQ(back.keyBindings.MidiKeyBindingsEnabled, 1);
    EXPECT_EQ(back.keyBindings.PortKeyBindings, 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back.keyBindings.note[i], 48 + i) << i;
    EXPECT_EQ(back.keyBindings.KeyShift, 255);
    // An unbound key is written out as 255 rather than left out of the file.
    EXPECT_NE(Contents().find("KeyShift=255"), std::string::npos);

    MetronomeSettings m = LoadMetronomeSettings(m_file);
    m.Port = 3;
    m.NormalDur = 480;
    m.WavMetroPlaybackOn = 1;
    ASSERT_TRUE(SaveMetronomeSettings(m, m_file));
    const MetronomeSettings mb = LoadMetronomeSettings(m_file);
    EXPECT_EQ(mb.Port, 3);
    EXPECT_EQ(mb.NormalDur, 480);
    EXPECT_EQ(mb.WavMetroPlaybackOn, 1);
    // Not changed above, so it must come back with the default it was loaded with.
    EXPECT_EQ(mb.AccentVel, 90);
}

// Every field of both records with a value of its own: a field written under another's key, or
// read into another, reads back wrong.
TEST_F(MidiSettingsFileTest, EveryFieldRoundTripsUnderItsOwnKey) {
    MidiSettings s;
    s.ShareMidiDevs = 1;
    s.PortTarget = 2;
    s.ChanTarget = 3;
    s.PortResult = 4;
    s.ChanResult = 5;
    // Zero because the default is 1: a key that was lost on the way would read back as 1.
    s.ThruOn = 0;
    s.PortThru = 6;
    s.ChanThru = 7;
    s.keyBindings.MidiKeyBindingsEnabled = 1;
    s.keyBindings.MidiShiftKeyOn = 1;
    s.keyBindings.PortKeyBindings = 8;
    s.keyBindings.KeyShift = 30;
    for (int i = 0; i < 9; ++i)
        s.keyBindings.note[i] = static_cast<std::uint8_t>(40 + i);
    ASSERT_TRUE(SaveMidiSettings(s, m_file));
    // Looks at the text itself, since a key misspelled the same way in saving and loading would
    // still round-trip.
    EXPECT_NE(Contents().find("ChanThru=7"), std::string::npos);
    MidiSettings back;
    LoadMidiSettings(back, m_file);
    EXPECT_EQ(back.ShareMidiDevs, 1);
    EXPECT_EQ(back.PortTarget, 2);
    EXPECT_EQ(back.ChanTarget, 3);
    EXPECT_EQ(back.PortResult, 4);
    EXPECT_EQ(back.ChanResult, 5);
    EXPECT_EQ(back.ThruOn, 0);
    EXPECT_EQ(back.PortThru, 6);
    EXPECT_EQ(back.ChanThru, 7);
    EXPECT_EQ(back.keyBindings.MidiKeyBindingsEnabled, 1);
    EXPECT_EQ(back.keyBindings.MidiShiftKeyOn, 1);
    EXPECT_EQ(back.keyBindings.PortKeyBindings, 8);
    EXPECT_EQ(back.keyBindings.KeyShift, 30);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back.keyBindings.note[i], 40 + i) << i;

    // Filled by position in the struct's order. MidiRecordOn is 2 to show that the number is
    // stored as it is, not reduced to on or off, and the four switches at the end alternate so
    // that swapped neighbours show up.
    const MetronomeSettings m{1, 2, 3, 4, 50, 51, 6, 7, {}, 800, 900, 100, 101, {}, 1, 0, 1, 0};
    ASSERT_TRUE(SaveMetronomeSettings(m, m_file));
    const MetronomeSettings mb = LoadMetronomeSettings(m_file);
    EXPECT_EQ(mb.MidiPlaybackOn, 1);
    EXPECT_EQ(mb.MidiRecordOn, 2);
    EXPECT_EQ(mb.CountIn, 3);
    EXPECT_EQ(mb.Port, 4);
    EXPECT_EQ(mb.AccentPitch, 50);
    EXPECT_EQ(mb.NormalPitch, 51);
    EXPECT_EQ(mb.AccentChan, 6);
    EXPECT_EQ(mb.NormalChan, 7);
    EXPECT_EQ(mb.AccentDur, 800);
    EXPECT_EQ(mb.NormalDur, 900);
    EXPECT_EQ(mb.AccentVel, 100);
    EXPECT_EQ(mb.NormalVel, 101);
    EXPECT_EQ(mb.ShowBeatCount, 1);
    EXPECT_EQ(mb.ShowBeatFlash, 0);
    EXPECT_EQ(mb.WavMetroPlaybackOn, 1);
    EXPECT_EQ(mb.WavMetroRecordOn, 0);
}

// A section as a user writes it by hand, keys in any order: each key reaches its binding.
TEST_F(MidiSettingsFileTest, AHandWrittenKeyBindingsSectionReachesTheRightBindings) {
    // The decrement key stands before the increment key and the stage keys before the others, so
    // reading the section by position instead of by name would mix up the bindings.
    Put("[MIDI Key Bindings]\nKeyStageDecr=61\nKeyStageIncr=60\nKeySelectSection=62\n"
          "KeyStartStop=36\nKeyListen=37\nKeyRewind=38\nKeyNoteMode=39\nKeyPhraseMode=40\n"
          "KeyExampleSection=41\nMidiKeyBindingsEnabled=1\n");
    MidiSettings s;
    LoadMidiSettings(s, m_file);
    const MidiKeyBindings& k = s.keyBindings;
    EXPECT_EQ(k.MidiKeyBindingsEnabled, 1);
    EXPECT_EQ(k.KeyStartStop, 36);
    EXPECT_EQ(k.KeyListen, 37);
    EXPECT_EQ(k.KeyRewind, 38);
    EXPECT_EQ(k.KeyNoteMode, 39);
    EXPECT_EQ(k.KeyPhraseMode, 40);
    EXPECT_EQ(k.KeyExampleSection, 41);
    EXPECT_EQ(k.KeyStageIncr, 60);
    EXPECT_EQ(k.KeyStageDecr, 61);
    EXPECT_EQ(k.KeySelectSection, 62);
}

// Valid ports run from 1 to the number of outputs. Anything else becomes 1 and raises the change
// flag: with 3 outputs, 3 stays, while 0 and 4 are reset.
TEST(MidiPortCheck, PortsOutsideTheChosenOutputsBecomeOne) {
    struct Case {
        std::uint16_t outputs;
        std::uint8_t port; // every port of the case
        std::uint8_t expected;
        bool changed;
    };
    const Case cases[] = {
        {0, 1, 1, true}, // no outputs: even port 1 counts as reset
        {3, 0, 1, true}, {3, 1, 1, false},    {3, 3, 3, false},
        {3, 4, 1, true}, {16, 16, 16, false}, {16, 17, 1, true},
    };
    for (const Case& c : cases) {
        // The cast matters because a std::uint8_t would be streamed as a character, not as a
        // number.
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, port " << int(c.port));
        MidiSettings s;
        // The check goes by the count alone; no device entries are filled in.
        s.devices.outputCount = c.outputs;
        s.PortTarget = s.PortResult = s.PortThru = c.port;
        MetronomeSettings m{};
        m.Port = c.port;
        const PortCheck check = CheckMidiPorts(s, m);
        EXPECT_EQ(s.PortTarget, c.expected);
        EXPECT_EQ(s.PortResult, c.expected);
        EXPECT_EQ(s.PortThru, c.expected);
        EXPECT_EQ(m.Port, c.expected);
        EXPECT_EQ(check.midiChanged, c.changed);
        EXPECT_EQ(check.metronomeChanged, c.changed);
    }
}

// Ports are judged one by one: with 3 outputs, 2 and 3 stay and 4 becomes 1. One bad port is
// enough to set midiChanged, and the metronome has a flag of its own that stays clear.
TEST(MidiPortCheck, OnlyTheBadPortChanges) {
    MidiSettings s;
    s.devices.outputCount = 3;
    s.PortTarget = 2;
    s.PortResult = 3;
    s.PortThru = 4;
    MetronomeSettings m{};
    m.Port = 2;
    const PortCheck check = CheckMidiPorts(s, m);
    EXPECT_EQ(s.PortTarget, 2);
    EXPECT_EQ(s.PortResult, 3);
    EXPECT_EQ(s.PortThru, 1);
    EXPECT_TRUE(check.midiChanged);
    EXPECT_FALSE(check.metronomeChanged);
}

} // namespace
