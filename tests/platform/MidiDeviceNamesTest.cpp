/*
 * Feeds lists of reported device names to one function and compares the names it shows, position
 * by position. A table holds the cases, and a common check on length runs over the results of
 * each.
 */
#include "platform/MidiDeviceNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::StableMidiDeviceNames;

namespace {

struct NamesCase {
    const char* what;
    std::vector<std::string> reported;
    std::vector<std::string> shown;
};

TEST(MidiDeviceNamesTest, Table) {
    const std::string long40 = "Very Long Vendor Name Synthesizer Port A"; // 40 characters
    // In the 31-character case the second name is cut to 27, so that its four-character suffix
    // still fits. In the UTF-8 case the name has 32 bytes, and a cut at 31 would split the last
    // two-byte character, so that character goes as a whole. The third name of the collision case
    // is itself "X (2)", already taken by the second X, and gets a suffix of its own.
    const std::vector<NamesCase> cases = {
        {"ALSA numbers and the repeated client go",
         {"Midi Through:Midi Through Port-0 14:0", "Keys:Keys MIDI 1 128:0", "Synth:Port A 20:1"},
         {"Midi Through Port-0", "Keys MIDI 1", "Synth:Port A"}},
        {"JACK names stay as they are",
         {"system:midi_capture_1", "keyboard:out"},
         {"system:midi_capture_1", "keyboard:out"}},
        {"twins are numbered in list order, whatever their client numbers",
         {"Piano:Piano MIDI 1 24:0", "Piano:Piano MIDI 1 28:0", "Piano:Piano MIDI 1 32:0"},
         {"Piano MIDI 1", "Piano MIDI 1 (2)", "Piano MIDI 1 (3)"}},
        {"a suffix does not collide with a real name",
         {"X", "X", "X (2)"},
         {"X", "X (2)", "X (2) (2)"}},
        {"cut to 31 characters; twins that differ only later keep their suffix",
         {long40, long40.substr(0, 39) + "B"},
         {long40.substr(0, 31), long40.substr(0, 27) + " (2)"}},
        {"never cut inside a UTF-8 character",
         {std::string(30, 'a') + "\xC3\xA9"},
         {std::string(30, 'a')}},
        {"numbers without the blank or colon are part of the name",
         {"Synth 2", "Port:12", "A 1:"},
         {"Synth 2", "Port:12", "A 1:"}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> shown = StableMidiDeviceNames(c.reported);
        EXPECT_EQ(shown, c.shown);
        // The limit counts bytes and includes the suffix.
        for (const std::string& name : shown)
            EXPECT_LE(name.size(), platform::kMaxMidiDeviceNameLength);
    }
}

} // namespace
