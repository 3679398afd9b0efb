// The MIDI settings and metronome dialogs driven by the exchange test runner on a recording
// library: ports kept from the record, notes by name and by playing them, range checks, the test
// clicks, and what OK and Cancel leave in the records and the library.

#include "shell/MetronomeDlg.h"
#include "shell/MidiSettingsDlg.h"
#include "training/MidiSettings.h"

#include "framework/DialogTestRunner.h"
#include "support/RecordingMessageHook.h"

#include "ShellMidiFake.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using shell_test::DeviceTable;
using shell_test::RecordingShellMidi;

// The edit takes the note's name and the paired label shows its number, so a test reads both to
// see that they agree.
constexpr int kStartStopEdit = 1096, kStartStopNumber = 1098;
constexpr int kListenEdit = 1108, kListenNumber = 1109;
constexpr int kShiftEdit = 1102;

// Plays the user in every dialog the code under test runs.
class ScriptedRunner final : public fw::DialogRunner {
public:
    // Installs itself as the dialog runner and remembers the one it replaces, so the object must
    // stay in scope for as long as the code under test may open a dialog.
    explicit ScriptedRunner(std::function<void(fw::DialogTestRunner&)> script)
        : m_script(std::move(script)), m_previous(fw::SetDialogRunner(this)) {}
    // Puts the earlier runner back. Without this, the next modal dialog would call into a
    // destroyed object.
    ~ScriptedRunner() override { fw::SetDialogRunner(m_previous); }
    // Stands in for the modal loop: it opens the dialog, lets the script act on it, and returns
    // the button that ended it. A dialog that fails to open skips the script, and one without a
    // result, including one the script left open, returns -1.
    int RunModal(fw::Dialog& dialog) override {
        fw::DialogTestRunner run(dialog);
        if (run.Open())
            m_script(run);
        return run.Result().value_or(-1);
    }

private:
    std::function<void(fw::DialogTestRunner&)> m_script;
    // Borrowed, not owned. It is kept only to be reinstalled by the destructor.
    fw::DialogRunner* m_previous;
};

// Sends a short MIDI message the way the dialog receives one, as a posted window message with the
// packed bytes in lParam. The status is the low byte, then the note, then the velocity: 0x643C90
// is a note-on (0x90) for note 60 (0x3C) at velocity 100 (0x64).
void PlayNote(fw::Dialog& dialog, fw::DialogTestRunner& run, std::uint32_t message) {
    platform::PostMessage(dialog.GetSafeHwnd(), WM_MIDIINPUT, 0,
                          static_cast<platform::LPARAM>(message));
    // Posting only queues the message, so it has to be delivered here before a test can look at
    // the fields.
    run.DeliverPosted();
}

// Shared ground for both dialogs: a recording library, the record that the dialogs read and write,
// and a hook that collects the message boxes.
class MidiDialogTest : public testing::Test {
protected:
    MidiDialogTest() {
        // Two inputs and three outputs, unequal on purpose for the checks: port 3 exists as an
        // output but lies beyond the inputs.
        midi.table = DeviceTable({"Keys A", "Keys B"}, {"Synth A", "Synth B", "Synth C"});
        record.devices = midi.table;
        // 255 marks a binding without a note; the dialog shows it as an empty edit with "---"
        // beside it. Tests that need a bound key set it themselves.
        record.keyBindings.KeyShift = 255;
        for (std::uint8_t& note : record.keyBindings.note)
            note = 255;
    }
    // Builds the callback through which a dialog gets the record. Each call refreshes
    // record.devices from the library, so a table changed by the test is seen at the next call,
    // and the result is null when there is no table. The pointer leads to the fixture's own
    // record, not to a copy, and the callback must not outlive the fixture.
    MidiRecordSource Source() {
        return [this]() -> MidiSettings* {
            return midi.GetMidiDevices(&record.devices) ? &record : nullptr;
        };
    }
    std::string Text(fw::DialogTestRunner& run, int id) { return run.Controls().GetText(id); }

    RecordingShellMidi midi;
    MidiSettings record;
    testing_support::RecordingMessageHook hook;
};

// Stored ports count from 1 and list selections from 0, so output port 2 is selection 1. The input
// list starts with an extra "Any" entry that stands for port 0, so there the port and the
// selection are the same number: input 2 is selection 2, "Only Keys B".
TEST_F(MidiDialogTest, OpeningKeepsTheRecordsPortsAndOkStoresThem) {
    record.PortTarget = 2;
    record.PortResult = 3;
    record.PortThru = 1;
    record.keyBindings.PortKeyBindings = 2;
    dMidiSettings dialog(Source(), midi);
    dialog.CopyFrom(record);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    fw::FakeDialogControls& c = run.Controls();
    EXPECT_EQ(c.Find(IDC_PORT_TARGET)->items,
              (std::vector<std::string>{"Synth A", "Synth B", "Synth C"}));
    EXPECT_EQ(c.Find(IDC_PORT_KEYBINDINGS)->items,
              (std::vector<std::string>{"Any MIDI Input Device", "Only Keys A", "Only Keys B"}));
    EXPECT_EQ(c.GetCurSel(IDC_PORT_TARGET), 1);
    EXPECT_EQ(c.GetCurSel(IDC_PORT_RESULT), 2);
    EXPECT_EQ(c.GetCurSel(IDC_PORT_THRU), 0);
    EXPECT_EQ(c.GetCurSel(IDC_PORT_KEYBINDINGS), 2);
    EXPECT_EQ(Text(run, IDC_PORT_TARGET_NUMBER), "2");
    EXPECT_EQ(Text(run, IDC_PORT_RESULT_NUMBER), "3");
    EXPECT_EQ(Text(run, IDC_PORT_KEYBINDINGS_NUMBER), "2");
    // While the dialog is open the library's second capture points at its window, which is how
    // played keys reach the note edits.
    EXPECT_EQ(midi.capture2, dialog.GetSafeHwnd());
    run.Click(fw::IDOK);
    ASSERT_EQ(run.Result(), fw::IDOK);
    MidiSettings back = record;
    dialog.CopyTo(back);
    EXPECT_EQ(back.PortTarget, 2);
    EXPECT_EQ(back.PortResult, 3);
    EXPECT_EQ(back.PortThru, 1);
    EXPECT_EQ(back.keyBindings.PortKeyBindings, 2);
}

// A port past the last output falls back to 1, or to 0 when there are no outputs at all. An input
// past the last one falls back to 0, any device, whose label is "--". With three outputs and two
// inputs, port 5 becomes 1 and input 3 becomes 0.
TEST_F(MidiDialogTest, PortsOutsideTheDevicesFallBack) {
    struct Case {
        const char* name;
        MidiDeviceTable table;
        std::uint8_t port, input;
        std::uint8_t expectedPort, expectedInput;
        const char* portLabel;
        const char* inputLabel;
    };
    // The first case copies the fixture's table here, before the loop starts to overwrite
    // midi.table.
    const Case cases[] = {
        {"port and input beyond the devices", midi.table, 5, 3, 1, 0, "1", "--"},
        {"no outputs", DeviceTable({"Keys A"}, {}), 2, 1, 0, 1, "0", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set before the dialog is built, because the source reads the table from the library
        // whenever it is called.
        midi.table = k.table;
        record.PortTarget = record.PortResult = record.PortThru = k.port;
        record.keyBindings.PortKeyBindings = k.input;
        dMidiSettings dialog(Source(), midi);
        dialog.CopyFrom(record);
        fw::DialogTestRunner run(dialog);
        ASSERT_TRUE(run.Open());
        EXPECT_EQ(Text(run, IDC_PORT_THRU_NUMBER), k.portLabel);
        EXPECT_EQ(Text(run, IDC_PORT_KEYBINDINGS_NUMBER), k.inputLabel);
        run.Click(fw::IDOK);
        EXPECT_EQ(dialog.m_portTarget, k.expectedPort);
        EXPECT_EQ(dialog.m_portResult, k.expectedPort);
        EXPECT_EQ(dialog.m_portThru, k.expectedPort);
        EXPECT_EQ(dialog.m_keyBindingInput, k.expectedInput);
    }
}

// A name is a pitch class and an octave, and the note is octave * 12 plus the step within it. E 5
// is 5 * 12 + 4 = 64, and Db4 is 4 * 12 + 1 = 49. Case and the space do not matter, but the octave
// is required, so a bare "C" gives 255 just as "None" and "x9" do.
TEST_F(MidiDialogTest, NotesAreTypedByName) {
    record.keyBindings.KeyListen = 64;
    dMidiSettings dialog(Source(), midi);
    dialog.CopyFrom(record);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(Text(run, kListenEdit), "E 5");
    EXPECT_EQ(Text(run, kListenNumber), "64");
    EXPECT_EQ(Text(run, kStartStopEdit), "");
    EXPECT_EQ(Text(run, kStartStopNumber), "---");
    struct Case {
        const char* text;
        std::uint8_t note;
        const char* label;
    };
    for (const Case& k :
         {Case{"C 5", 60, "60"}, Case{"c5", 60, "60"}, Case{"Db4", 49, "49"}, Case{"C", 255, "---"},
          Case{"None", 255, "---"}, Case{"x9", 255, "---"}}) {
        SCOPED_TRACE(k.text);
        run.Type(kStartStopEdit, k.text);
        EXPECT_EQ(Text(run, kStartStopNumber), k.label);
        // Slot 1 is the start/stop binding. It follows the edit on every change, without waiting
        // for OK.
        EXPECT_EQ(dialog.m_notes[1], k.note);
    }
    // Replaces the unreadable "x9" left by the last case, so OK stores a real note: G 4 is 4 * 12
    // + 7 = 55, and C 2 is 24.
    run.Type(kStartStopEdit, "G 4");
    run.Type(kShiftEdit, "C 2");
    run.Click(fw::IDOK);
    ASSERT_EQ(run.Result(), fw::IDOK);
    dialog.CopyTo(record);
    EXPECT_EQ(record.keyBindings.KeyStartStop, 55);
    EXPECT_EQ(record.keyBindings.KeyShift, 24);
    // The two bindings that were not typed into come back unchanged, one holding a note and one
    // still unbound.
    EXPECT_EQ(record.keyBindings.KeyListen, 64);
    EXPECT_EQ(record.keyBindings.KeyRewind, 255);
}

// A played key goes to the note edit that last had the focus, and only a real note-on counts. The
// messages that must be ignored come first, so that the edit is still empty when the one that
// counts arrives.
TEST_F(MidiDialogTest, APlayedKeyFillsTheEditThatHadTheFocus) {
    dMidiSettings dialog(Source(), midi);
    dialog.CopyFrom(record);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    PlayNote(dialog, run, 0x643C90); // before any note edit had the focus
    for (const dMidiSettings::NoteField& f : dMidiSettings::kNoteFields)
        EXPECT_EQ(Text(run, f.edit), "") << f.caption;
    run.Focus(kListenEdit);
    PlayNote(dialog, run, 0x003E90); // a note-on of velocity 0 is a note-off
    PlayNote(dialog, run, 0x403E80);
    PlayNote(dialog, run, 0x40B0B0); // a controller
    EXPECT_EQ(Text(run, kListenEdit), "");
    // The channel sits in the low four bits of the status and counts from 0, so 0x93 is channel 4.
    // Keys are accepted whatever their channel, since the earlier note-on for the same note used
    // channel 1.
    PlayNote(dialog, run, 0x643C93); // note 60 on channel 4
    EXPECT_EQ(Text(run, kListenEdit), "C 5");
    EXPECT_EQ(Text(run, kListenNumber), "60");
    EXPECT_EQ(dialog.m_notes[2], 60);
}

// The range check runs on OK: the dialog stays open, shows the message and moves the focus to the
// offending field. The same dialog then accepts 16, so a refused OK leaves it fully usable.
TEST_F(MidiDialogTest, AChannelAbove16KeepsTheDialogOpen) {
    dMidiSettings dialog(Source(), midi);
    dialog.CopyFrom(record);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    run.Type(IDC_CHAN_RESULT, "17");
    // Drops whatever came up earlier, so the message looked at below belongs to this OK.
    hook.Clear();
    run.Click(fw::IDOK);
    EXPECT_TRUE(run.IsOpen());
    // Stops the test here if nothing was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(hook.Messages().empty());
    EXPECT_EQ(hook.Messages().back().text, "Please enter an integer between 0 and 16.");
    EXPECT_EQ(run.Controls().Focus(), IDC_CHAN_RESULT);
    // 16, the last channel, in each of the three fields.
    run.Type(IDC_CHAN_RESULT, "16");
    run.Type(IDC_CHAN_TARGET, "16");
    run.Type(IDC_CHAN_THRU, "16");
    run.Click(fw::IDOK);
    EXPECT_EQ(run.Result(), fw::IDOK);
    EXPECT_EQ(dialog.m_chanResult, 16);
    EXPECT_EQ(dialog.m_chanTarget, 16);
    EXPECT_EQ(dialog.m_chanThru, 16);
}

// A record can hold a channel that the dialog itself would refuse. It is named once on opening and
// once for each refused OK, so the message count goes 1, 1, 2 and stays at 2 after the mended OK.
TEST_F(MidiDialogTest, AHandEditedChannelAbove16IsNamedOnceAndTheNotesStillWork) {
    record.ChanTarget = 17;
    dMidiSettings dialog(Source(), midi);
    dialog.CopyFrom(record);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    ASSERT_EQ(hook.Messages().size(), 1u);
    EXPECT_EQ(hook.Messages().front().text, "Please enter an integer between 0 and 16.");
    // Typing a note or choosing a device reads the fields back without naming the channel again.
    run.Type(kStartStopEdit, "C 5");
    EXPECT_EQ(Text(run, kStartStopNumber), "60");
    EXPECT_EQ(dialog.m_notes[1], 60);
    // Selection 1 is the second output. Choosing it must not bring up the channel message again.
    run.Choose(IDC_PORT_RESULT, 1);
    EXPECT_EQ(hook.Messages().size(), 1u);
    // OK names it, and the dialog stays open until the channel is mended.
    run.Click(fw::IDOK);
    EXPECT_TRUE(run.IsOpen());
    EXPECT_EQ(hook.Messages().size(), 2u);
    run.Type(IDC_CHAN_TARGET, "16");
    run.Click(fw::IDOK);
    ASSERT_EQ(run.Result(), fw::IDOK);
    dialog.CopyTo(record);
    EXPECT_EQ(record.ChanTarget, 16);
    EXPECT_EQ(record.keyBindings.KeyStartStop, 60);
    EXPECT_EQ(hook.Messages().size(), 2u);
}

// Key bindings are switched off before the dialog runs, so that a key played to fill an edit does
// not also trigger its command, and they are handed back after both OK and Cancel.
TEST_F(MidiDialogTest, TheCommandSilencesTheBindingsAndGivesThemBackEitherWay) {
    const platform::HWND frame = reinterpret_cast<platform::HWND>(0x99);
    record.keyBindings.MidiKeyBindingsEnabled = 1;
    record.keyBindings.KeyStartStop = 48;
    // Cancel goes first because both passes share one record: it must leave note 48 and the
    // enabled flag in place, and the OK pass then starts from them.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        midi.calls.clear();
        int accepted = 0;
        std::vector<std::string> duringDialog;
        ScriptedRunner runner([&](fw::DialogTestRunner& run) {
            // Copied as the dialog opens, which separates the calls made before it from those that
            // follow its closing.
            duringDialog = midi.calls;
            run.Type(kStartStopEdit, "A 4");
            run.Click(IDC_KEYBINDINGS_ON); // off
            run.Click(ok ? fw::IDOK : fw::IDCANCEL);
        });
        RunMidiSettingsDialog(Source(), midi, frame, [&] { ++accepted; });
        EXPECT_EQ(duringDialog.front(), "Notify none");
        EXPECT_EQ(accepted, ok ? 1 : 0);
        EXPECT_EQ(record.keyBindings.KeyStartStop, ok ? 57 : 48);
        EXPECT_EQ(record.keyBindings.MidiKeyBindingsEnabled, ok ? 0 : 1);
        // The closing sequence is the same either way: bindings, notification window, capture off.
        // After OK the window is none, because the script switched the bindings off; after Cancel
        // they are still enabled and the window is set again.
        const std::vector<std::string> tail(midi.calls.end() - 3, midi.calls.end());
        EXPECT_EQ(tail,
                  (std::vector<std::string>{"SetMidiKeyBindings",
                                            ok ? "Notify none" : "Notify window", "Capture2Off"}));
        // The library must end up with the record's note in both passes: 57 (A 4) after OK and 48
        // after Cancel.
        EXPECT_EQ(midi.bindings.KeyStartStop, record.keyBindings.KeyStartStop);
    }
    // Without a table the source returns null, and the command must return before it touches the
    // library or calls back.
    midi.hasTable = false;
    midi.calls.clear();
    RunMidiSettingsDialog(Source(), midi, frame, [] { FAIL() << "no dialog without a table"; });
    EXPECT_TRUE(midi.calls.empty());
}

// ---- Metronome

class MetronomeDialogTest : public MidiDialogTest {
protected:
    MetronomeDialogTest() {
        // Filled by position: playback and record switches, count-in, port, then accent and normal
        // pairs of pitch, channel, duration and velocity, then the beat display and the wave
        // switches. Reordering the struct would shift these values without a compile error
        // wherever the types allow it.
        metronome = MetronomeSettings{1, 1, 1, 1, 42, 42, 10, 10, {}, 1, 1, 90, 50, {}, 1, 1, 0, 0};
    }
    MetronomeSettings metronome{};
};

// The metronome has a single output port with the same fallback as the settings dialog: 5 of 3
// outputs becomes 1. The label shows the port, so selection 2 reads "3".
TEST_F(MetronomeDialogTest, APortBeyondTheOutputsBecomesTheFirst) {
    metronome.Port = 5;
    dMetronome dialog(Source(), metronome, midi);
    dialog.CopyFrom(metronome);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(run.Controls().GetCurSel(IDC_METRO_DEVICE), 0);
    EXPECT_EQ(Text(run, IDC_METRO_DEVICE_NUMBER), "1");
    run.Choose(IDC_METRO_DEVICE, 2);
    EXPECT_EQ(Text(run, IDC_METRO_DEVICE_NUMBER), "3");
    run.Choose(IDC_METRO_DEVICE, 0);
    run.Click(fw::IDOK);
    ASSERT_EQ(run.Result(), fw::IDOK);
    // Starts from zeros, so the values checked below can only have come from the dialog.
    MetronomeSettings back{};
    dialog.CopyTo(back);
    EXPECT_EQ(back.Port, 1);
    EXPECT_EQ(back.AccentPitch, 42);
    EXPECT_EQ(back.NormalVel, 50);
    EXPECT_EQ(back.ShowBeatFlash, 1);
}

// Pitches follow the same naming as the key bindings: F#3 is 3 * 12 + 6 = 42 and Eb6 is 6 * 12 + 3
// = 75. A played key rewrites only the edit with the focus.
TEST_F(MetronomeDialogTest, PitchesByNameAndByPlaying) {
    dMetronome dialog(Source(), metronome, midi);
    dialog.CopyFrom(metronome);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(Text(run, IDC_ACCENT_PITCH), "F#3");
    EXPECT_EQ(Text(run, IDC_ACCENT_PITCH_NUMBER), "42");
    run.Type(IDC_ACCENT_PITCH, "G");
    EXPECT_EQ(Text(run, IDC_ACCENT_PITCH_NUMBER), "---");
    EXPECT_EQ(dialog.m_accentPitch, 255);
    run.Focus(IDC_NORMAL_PITCH);
    PlayNote(dialog, run, 0x504B90);
    EXPECT_EQ(Text(run, IDC_NORMAL_PITCH), "Eb6");
    EXPECT_EQ(Text(run, IDC_NORMAL_PITCH_NUMBER), "75");
    EXPECT_EQ(dialog.m_normalPitch, 75);
    EXPECT_EQ(Text(run, IDC_ACCENT_PITCH), "G"); // untouched by the played key
}

TEST_F(MetronomeDialogTest, TestClicksUseTheirBeatsValuesAndEndAfterTheClickLength) {
    struct Case {
        const char* name;
        int button;
        std::int32_t playback, record, wavPlayback;
        // The device counts from 0, so port 2 is device 1. The message is packed like a played
        // note: 0x5A2A99 is velocity 90 (0x5A), pitch 42 (0x2A) and a note-on on channel 10
        // (0x99), and 0x322592 is velocity 50, pitch 37 and channel 3.
        RecordingShellMidi::Click expected;
    };
    // Accent: channel 10, pitch 42, velocity 90, 120 ticks; normal: channel 3, pitch 37,
    // velocity 50, 60 ticks; output 2.
    const Case cases[] = {
        {"accent", IDC_TEST_ACCENT, 1, 0, 0, {1, 0x5A2A99, 120, 1, 0, 1}},
        {"normal", IDC_TEST_NORMAL, 1, 0, 1, {1, 0x322592, 60, 1, 1, 0}},
        {"recording click only", IDC_TEST_NORMAL, 0, 1, 0, {1, 0x322592, 60, 1, 0, 0}},
        {"no MIDI click", IDC_TEST_ACCENT, 0, 0, 1, {1, 0x5A2A99, 120, 0, 1, 1}},
    };
    // The MIDI part sounds if either the playback or the recording click is on, as the third case
    // shows with playback off. The wave part follows its own playback switch.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        metronome.Port = 2;
        metronome.AccentDur = 120;
        metronome.NormalChan = 3;
        metronome.NormalPitch = 37;
        metronome.NormalDur = 60;
        metronome.MidiPlaybackOn = k.playback;
        metronome.MidiRecordOn = k.record;
        metronome.WavMetroPlaybackOn = k.wavPlayback;
        dMetronome dialog(Source(), metronome, midi);
        dialog.CopyFrom(metronome);
        fw::DialogTestRunner run(dialog);
        ASSERT_TRUE(run.Open());
        // Cleared after opening, so the single click expected below is the one from the button.
        midi.clicks.clear();
        run.Click(k.button);
        ASSERT_EQ(midi.clicks.size(), 1u);
        const RecordingShellMidi::Click& c = midi.clicks[0];
        EXPECT_EQ(c.device, k.expected.device);
        EXPECT_EQ(c.message, k.expected.message);
        EXPECT_EQ(c.duration, k.expected.duration);
        EXPECT_EQ(c.sendMidi, k.expected.sendMidi);
        EXPECT_EQ(c.playWav, k.expected.playWav);
        EXPECT_EQ(c.accent, k.expected.accent);
    }
}

// With no output to choose, the list is empty, the label is "--" and the test buttons must not
// reach the library at all.
TEST_F(MetronomeDialogTest, WithoutOutputsTheTestsDoNothing) {
    midi.table = DeviceTable({"Keys A"}, {});
    dMetronome dialog(Source(), metronome, midi);
    dialog.CopyFrom(metronome);
    fw::DialogTestRunner run(dialog);
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(run.Controls().GetCount(IDC_METRO_DEVICE), 0);
    EXPECT_EQ(Text(run, IDC_METRO_DEVICE_NUMBER), "--");
    run.Click(IDC_TEST_ACCENT);
    run.Click(IDC_TEST_NORMAL);
    EXPECT_TRUE(midi.clicks.empty());
}

// Each text lies just one step outside its field's range. The limits differ by field: a count-in
// may be 0, while a channel or a velocity starts at 1.
TEST_F(MetronomeDialogTest, RangesAreChecked) {
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    for (const Case& k :
         {Case{IDC_COUNT_IN, "101", "Please enter an integer between 0 and 100."},
          Case{IDC_ACCENT_CHAN, "0", "Please enter an integer between 1 and 16."},
          Case{IDC_NORMAL_DUR, "65535", "Please enter an integer between 0 and 65534."},
          Case{IDC_NORMAL_VEL, "128", "Please enter an integer between 1 and 127."}}) {
        SCOPED_TRACE(k.text);
        dMetronome dialog(Source(), metronome, midi);
        dialog.CopyFrom(metronome);
        fw::DialogTestRunner run(dialog);
        ASSERT_TRUE(run.Open());
        hook.Clear();
        run.Type(k.id, k.text);
        run.Click(fw::IDOK);
        EXPECT_TRUE(run.IsOpen());
        ASSERT_FALSE(hook.Messages().empty());
        EXPECT_EQ(hook.Messages().back().text, k.message);
        // The refused OK leaves the dialog open, so it is closed by hand before the next case
        // builds its own.
        run.Close();
    }
}

// Cancel runs first, since the expected old values (count-in 1, wave recording off) must still be
// there when the OK pass begins.
TEST_F(MetronomeDialogTest, OkStoresAndHandsOverTheRecordCancelLeavesBoth) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        midi.calls.clear();
        int saved = 0;
        ScriptedRunner runner([&](fw::DialogTestRunner& run) {
            run.Type(IDC_COUNT_IN, "2");
            // The switch starts at 0 in the fixture, so one click turns it on.
            run.Click(IDC_WAV_RECORD);
            run.Click(ok ? fw::IDOK : fw::IDCANCEL);
        });
        RunMetronomeDialog(Source(), metronome, midi, [&] { ++saved; });
        EXPECT_EQ(saved, ok ? 1 : 0);
        EXPECT_EQ(metronome.CountIn, ok ? 2 : 1);
        EXPECT_EQ(metronome.WavMetroRecordOn, ok ? 1 : 0);
        EXPECT_EQ(midi.calls.back(), "Capture2Off");
        // The library gets the metronome record only after OK, whereas the capture is released
        // either way.
        const bool handed =
            std::find(midi.calls.begin(), midi.calls.end(), "SetMetronome") != midi.calls.end();
        EXPECT_EQ(handed, ok);
        if (ok) {
            EXPECT_EQ(midi.metronome.CountIn, 2);
        }
    }
}

} // namespace
