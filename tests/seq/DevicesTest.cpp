// The choice of MIDI devices: the INI file beside the library, matching by name, the device
// dialog (driven by a scripted host), opening, suspending and reopening.

#include "SeqTestSupport.h"
#include "support/RecordingMessageHook.h"
#include "support/ScriptedDialogHost.h"

#include "lesson/MidiEventBuffer.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace seq_test;
using testing_support::DialogScript;
using testing_support::ListItem;
using testing_support::RecordedMessage;
using testing_support::RecordingMessageHook;
using testing_support::ScriptedDialogHost;

namespace {

// Recorded messages are compared whole, text, caption and flags together, so a caption that
// differs by one letter fails the tests. The dialog has a longer caption of its own.
constexpr const char* kCaption = "Mavon Sequencer";
// Expected for general notices, such as the request to select devices or the report that none was
// found. A message about one named device, or about a failed write, is expected with plain MB_OK
// instead.
constexpr unsigned kInfo = platform::MB_OK | platform::MB_ICONINFORMATION;
// Flags of the questions about going on without devices. The message hook supplies the answer
// through SetResult, and No makes the start fail.
constexpr unsigned kAsk = platform::MB_YESNO | platform::MB_ICONINFORMATION;
// Control ids of the dialog's two lists. They serve both to script selections and to read the
// lists back, so they have to agree with the ids the dialog itself uses.
constexpr int kInputs = 101;
constexpr int kOutputs = 102;

// A folder of its own for each test, holding the library's stand-in and its INI file.
class Folder {
public:
    // mkdtemp overwrites the six X characters in place with a unique ending, so the pattern has to
    // be a writable array and not a pointer to a literal.
    Folder() {
        char pattern[] = "/tmp/mavonseq-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    // Takes the whole tree, including a folder or a symbolic link that a test puts where the INI
    // file belongs; a link is removed itself, not followed. Tests declare the Folder before the
    // sequencer, so the sequencer is destroyed first.
    ~Folder() { std::filesystem::remove_all(m_path); }
    // No library is ever created here. The path only gives the sequencer a name from which it
    // derives the INI path.
    std::string Module() const { return m_path + "/MavonSeq.so"; }
    std::string Ini() const { return m_path + "/MavonSeq.INI"; }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the sequencer reads it. Earlier contents are replaced.
    void WriteIni(const std::string& text) const { std::ofstream(Ini()) << text; }
    // A file that does not exist reads as an empty string. Cases without a file rely on this when
    // they compare the result with their empty `ini` text.
    std::string ReadIni() const {
        std::ifstream in(Ini());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The default "(none)" tells a key that is absent from one that is present with an empty
    // value.
    std::string Value(const char* section, const char* key) const {
        char value[300] = {};
        platform::GetPrivateProfileString(section, key, "(none)", value, sizeof value, Ini());
        return value;
    }

private:
    std::string m_path;
};

// The position of a name in its list is its device id. An empty name keeps its place, and so its
// id, but stands for a device that cannot be described.
struct Devices {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// A sequencer on the loopback service whose library lies in `folder`.
struct Rig {
    Rig(const Folder& folder, Devices devices)
        : h(false, devices.inputs, devices.outputs, folder.Module()) {}
    // For a library whose own folder cannot take the INI file: `userFolder` is where the choice is
    // then expected.
    Rig(const std::string& module, const std::string& userFolder, Devices devices)
        : h(false, devices.inputs, devices.outputs, module, userFolder) {}
    // Public so that tests can reach the loopback service behind the sequencer: to inject input,
    // make openings fail, change the installed devices and collect what was sent.
    Harness h;
    seq::Sequencer& Seq() { return h.Seq(); }
    // Returns a copy, which does not follow later openings or closings. A test that looks at the
    // state after another call has to fetch the table again.
    MidiDeviceTable Table() {
        MidiDeviceTable table{};
        Seq().SeqGetMidiDevices(&table);
        return table;
    }
};

// Pairs each chosen name with the device id it was resolved to, in the order of the table's slots,
// not of the installed devices. Rows from `count` on are not looked at.
std::vector<std::pair<std::string, int>> Entries(const MidiDeviceEntry* entries, int count) {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(entries[i].name, entries[i].deviceId);
    return out;
}

// The message of a chosen device that is not there while devices are installed.
std::string NotConnected(const std::string& name) {
    // The text promises a list that follows, so it fits only where the dialog is shown next. When
    // no device is installed at all, another wording is expected.
    return "The MIDI device\n\"" + name +
           "\"\nchosen before is not connected.\nConnect it and choose it again with Tools, "
           "Options, Select MIDI Devices, or choose other devices in the list that follows.";
}

// The flag is the selection state the list should show when the dialog has just been initialised,
// before the script changes anything.
std::vector<ListItem> Items(std::initializer_list<std::pair<const char*, bool>> items) {
    std::vector<ListItem> out;
    for (const auto& [text, selected] : items)
        out.push_back({text, selected});
    return out;
}

} // namespace

// Only the last extension of the file name gives way to .INI, so "MavonSeq.so.1" becomes
// "MavonSeq.so.INI", and a dot in a folder name does not count as an extension.
TEST(SeqIni, PathFollowsTheModuleFileName) {
    struct Case {
        std::string module;
        std::string ini;
        // 1 when the path came from a module name; 0 when there was none and the bare default name
        // is used.
        int result;
    };
    const std::vector<Case> cases = {
        {"/opt/mavon/MavonSeq.so", "/opt/mavon/MavonSeq.INI", 1},
        {"/opt/mavon/Other.so", "/opt/mavon/Other.INI", 1},
        {"/opt/mavon/MavonSeq.so.1", "/opt/mavon/MavonSeq.so.INI", 1},
        {"/opt/mavon-1.2/MavonSeq", "/opt/mavon-1.2/MavonSeq.INI", 1}, // a dot in a folder
        {"", "MavonSeq.INI", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // The harness gets no devices, as working out the path needs neither an opening nor a file
        // on disk.
        Harness h(false, {}, {}, c.module);
        EXPECT_EQ(h.Seq().SeqGetIniPath(), c.result);
        EXPECT_EQ(h.Seq().IniPath(), c.ini);
    }
}

// Follows a stored choice from the file to the sound: names become device ids, the parameters of
// each input are read, the devices open, and incoming notes are changed and sent to the chosen
// output.
TEST(SeqDevices, ChosenDevicesAreFoundByNameAndOpened) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // The two-digit suffix of a parameter key is the slot number of its input. The value holds the
    // transposition and then the velocity offset; slot 1 leaves out the second number, which then
    // counts as 0.
    folder.WriteIni("[MIDI Input Devices]\n0=Keys A\nInDeviceParameters00=12 -5\n1=Keys B\n"
                    "InDeviceParameters01=-12\n[MIDI Output Devices]\n0=Synth\n");
    // The installed order is the reverse of the file's, so slot and device id differ: slot 0,
    // "Keys A", is device 1. Taking the slot number for the id would fail here.
    Rig rig(folder, {{"Keys B", "Keys A"}, {"Other", "Synth"}});
    // A null table is refused with 0; no table is filled in.
    EXPECT_EQ(rig.Seq().SeqGetMidiDevices(nullptr), 0);
    // With argument 0 the stored choice is used as it stands if all its names are found. Argument
    // 1 forces the dialog.
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    EXPECT_TRUE(hook.Messages().empty());
    EXPECT_EQ(dialogs.Runs(), 0);

    const MidiDeviceTable table = rig.Table();
    EXPECT_EQ(Entries(table.inputs, table.inputCount),
              (std::vector<std::pair<std::string, int>>{{"Keys A", 1}, {"Keys B", 0}}));
    EXPECT_EQ(Entries(table.outputs, table.outputCount),
              (std::vector<std::pair<std::string, int>>{{"Synth", 1}}));
    for (const MidiDeviceEntry* e : {&table.inputs[0], &table.inputs[1], &table.outputs[0]}) {
        EXPECT_EQ(e->status, MIDIDEV_OPENED);
        EXPECT_STREQ(e->text, "Opened");
        EXPECT_EQ(e->result, 0);
    }
    EXPECT_EQ(table.inputs[0].transpose, 12);
    EXPECT_EQ(table.inputs[0].velocityOffset, -5);
    EXPECT_EQ(table.inputs[1].transpose, -12);
    EXPECT_EQ(table.inputs[1].velocityOffset, 0);

    // The hand-edited parameters act on what comes in; the output is the installed "Synth".
    rig.Seq().SeqCaptureOn(FakeWindow(1));
    // Discards what opening and starting the devices sent, so that the comparison below sees the
    // two injected notes alone.
    rig.h.TakeSent();
    rig.h.midi.Inject(1, Msg(0x90, 60, 100)); // "Keys A"
    rig.h.midi.Inject(0, Msg(0x90, 60, 100)); // "Keys B"
    // From "Keys A": note 60 + 12 = 72, velocity 100 - 5 = 95. From "Keys B": note 60 - 12 = 48,
    // velocity 100 + 0 = 100. Both go to device 1, the installed "Synth", although it sits in
    // output slot 0.
    EXPECT_EQ(rig.h.TakeSent(), (std::vector<std::pair<unsigned, std::uint32_t>>{
                                    {1, Msg(0x90, 72, 95)}, {1, Msg(0x90, 48, 100)}}));

    EXPECT_EQ(rig.Seq().SeqCloseMidi(), 1);
    // A second close finds nothing open and reports that with 0.
    EXPECT_EQ(rig.Seq().SeqCloseMidi(), 0);
    EXPECT_EQ(rig.Table().inputCount, 2); // the table stays readable
}

// Each slot takes the next device of its name that no earlier slot holds, giving ids 0 and 1. A
// plain search for the first match would give both slots device 0.
TEST(SeqDevices, TwoDevicesOfOneNameAreBothFound) {
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=Keys\n1=Keys\n[MIDI Output Devices]\n0=Synth\n"
                    "1=Synth\n");
    Rig rig(folder, {{"Keys", "Keys"}, {"Synth", "Synth"}});
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    const MidiDeviceTable table = rig.Table();
    EXPECT_EQ(table.inputs[0].deviceId, 0);
    EXPECT_EQ(table.inputs[1].deviceId, 1);
    EXPECT_EQ(table.outputs[0].deviceId, 0);
    EXPECT_EQ(table.outputs[1].deviceId, 1);
    EXPECT_EQ(table.inputs[1].status, MIDIDEV_OPENED);
    EXPECT_EQ(dialogs.Runs(), 0);
}

// A file whose sections are there but empty records a choice of no devices. That differs from
// having no file, which leads to the dialog, and here the question about going on without an
// output does not come up either.
TEST(SeqDevices, EmptySectionsAreAcceptedWithoutDialog) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n[MIDI Output Devices]\n");
    Rig rig(folder, {{"Keys"}, {"Synth"}});
    EXPECT_EQ(rig.Seq().SeqInitMidi(0), 1);
    EXPECT_TRUE(hook.Messages().empty());
    EXPECT_EQ(dialogs.Runs(), 0);
    EXPECT_EQ(rig.Table().inputCount, 0);
    EXPECT_EQ(rig.Table().outputCount, 0);
}

// Without an INI file the start asks for the devices, writes what was confirmed and then opens it.
TEST(SeqDevices, FirstStartAsksAndWritesTheChoice) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // The empty second name makes list rows and device ids differ: row 1 of the input list is
    // "Keys 3", whose id is 2.
    Rig rig(folder, {{"Keys 1", "", "Keys 3"}, {"Synth"}});
    // The first and third inputs (the second could not be described and is not listed).
    dialogs.SetScript(DialogScript{{{kInputs, 0, true}, {kInputs, 1, true}}, platform::IDOK});
    // The script chooses no output, so the question about going on follows the dialog; Yes lets
    // the start succeed.
    hook.SetResult(platform::IDYES);
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);

    EXPECT_EQ(dialogs.Runs(), 1);
    EXPECT_EQ(dialogs.Template().caption, "Mavon Sequencer - Select MIDI devices");
    EXPECT_EQ(dialogs.Template().width, 279);
    EXPECT_EQ(dialogs.Template().height, 218);
    EXPECT_EQ(dialogs.Owner(), nullptr);
    EXPECT_EQ(dialogs.InitResult(), 1);
    // Both lists open with nothing selected, since there is no earlier choice to show.
    EXPECT_EQ(dialogs.ListAfterInit(kInputs), Items({{"Keys 1", false}, {"Keys 3", false}}));
    EXPECT_EQ(dialogs.ListAfterInit(kOutputs), Items({{"Synth", false}}));

    // Keys count the chosen devices from 0 without gaps and do not hold device ids: "Keys 3" is
    // stored under 1 although its id is 2. A newly chosen input gets the neutral parameters "0 0".
    EXPECT_EQ(folder.Value("MIDI Input Devices", "0"), "Keys 1");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "InDeviceParameters00"), "0 0");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "1"), "Keys 3");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "InDeviceParameters01"), "0 0");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "2"), "(none)");
    EXPECT_EQ(folder.Value("MIDI Output Devices", "0"), "(none)");

    const MidiDeviceTable table = rig.Table();
    // The ids come from the installed list, so the device skipped in the dialog still counts: 0
    // and 2, not 0 and 1.
    EXPECT_EQ(Entries(table.inputs, table.inputCount),
              (std::vector<std::pair<std::string, int>>{{"Keys 1", 0}, {"Keys 3", 2}}));
    EXPECT_EQ(table.outputCount, 0);
    // The order matters: first the prompt before the dialog, then the question once the choice is
    // known to hold no output. Inputs were chosen, so there is no question about them.
    EXPECT_EQ(hook.Messages(),
              (std::vector<RecordedMessage>{
                  {"Please select MIDI devices ...", kCaption, kInfo},
                  {"No MIDI Output Device is selected, \n so you won't hear anything. \n "
                   "Continue?",
                   kCaption, kAsk}}));

    // Refusing to go on without outputs fails the start.
    hook.Clear();
    hook.SetResult(platform::IDNO);
    // The result tells whether the user agreed to go on, not whether devices opened. A caller that
    // gets 0 can still have open devices.
    EXPECT_EQ(rig.Seq().SeqInitMidi(1), 0);
    EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_OPENED); // opened all the same
}

// Argument 1 brings up the dialog even though each stored name is found, and the devices opened
// afterwards are the newly confirmed ones.
TEST(SeqDevices, ForcedSelectionShowsTheDialogOnceAndUsesTheNewChoice) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // The parameters differ from the default "0 0", so a rewrite of the file that dropped them
    // would show.
    folder.WriteIni("[MIDI Input Devices]\n0=Keys A\nInDeviceParameters00=7 3\n"
                    "[MIDI Output Devices]\n0=Synth A\n");
    Rig rig(folder, {{"Keys A", "Keys B"}, {"Synth A", "Synth B"}});
    // Keys B joins; Synth A gives way to Synth B.
    dialogs.SetScript(DialogScript{{{kInputs, 1, true}, {kOutputs, 0, false}, {kOutputs, 1, true}},
                                   platform::IDOK});
    ASSERT_EQ(rig.Seq().SeqInitMidi(1), 1);
    // One run only: after the new choice is written, the selection must not ask a second time.
    EXPECT_EQ(dialogs.Runs(), 1);
    // The stored choice is selected beforehand, so the script needs to name only the changes.
    // "Keys A" is not touched and stays chosen.
    EXPECT_EQ(dialogs.ListAfterInit(kInputs), Items({{"Keys A", true}, {"Keys B", false}}));
    EXPECT_EQ(dialogs.ListAfterInit(kOutputs), Items({{"Synth A", true}, {"Synth B", false}}));
    // The forced dialog comes without a prompt, and no question follows because both an input and
    // an output are chosen.
    EXPECT_TRUE(hook.Messages().empty());

    const MidiDeviceTable table = rig.Table();
    EXPECT_EQ(Entries(table.inputs, table.inputCount),
              (std::vector<std::pair<std::string, int>>{{"Keys A", 0}, {"Keys B", 1}}));
    EXPECT_EQ(Entries(table.outputs, table.outputCount),
              (std::vector<std::pair<std::string, int>>{{"Synth B", 1}}));
    // The input that stayed chosen keeps its hand-edited parameters; the new one starts at 0 0.
    EXPECT_EQ(folder.Value("MIDI Input Devices", "InDeviceParameters00"), "7 3");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "InDeviceParameters01"), "0 0");
    EXPECT_EQ(table.inputs[0].transpose, 7);
    EXPECT_EQ(table.inputs[0].velocityOffset, 3);
}

// Cancelling must leave both the file and the table as they were, and the devices open again
// afterwards.
TEST(SeqDevices, CancelKeepsTheLiveTableAndTheFile) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=Keys A\n[MIDI Output Devices]\n0=Synth A\n");
    Rig rig(folder, {{"Keys A", "Keys B"}, {"Synth A"}});
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    // Read after the first start, so the comparisons below cover only what the forced selections
    // do to the file.
    const std::string before = folder.ReadIni();

    // "Keys B" is marked before the cancel. The mark must reach neither the file nor the table.
    dialogs.SetScript(DialogScript{{{kInputs, 1, true}}, platform::IDCANCEL});
    // The result is 1 because the old choice is still complete and usable. Cancelling while a
    // chosen device is missing gives 0 instead.
    EXPECT_EQ(rig.Seq().SeqInitMidi(1), 1);
    EXPECT_EQ(dialogs.Runs(), 1);
    EXPECT_EQ(folder.ReadIni(), before);
    MidiDeviceTable table = rig.Table();
    EXPECT_EQ(Entries(table.inputs, table.inputCount),
              (std::vector<std::pair<std::string, int>>{{"Keys A", 0}}));
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED); // reopened

    // A dialog that cannot be shown counts as Cancel.
    dialogs.SetScript(DialogScript{{}, platform::IDOK, true});
    EXPECT_EQ(rig.Seq().SeqInitMidi(1), 1);
    EXPECT_EQ(folder.ReadIni(), before);
    EXPECT_TRUE(hook.Messages().empty());
}

// One missing name is enough to hold up the start, even when the other chosen devices are there.
TEST(SeqDevices, AMissingDeviceIsReportedAndTheDialogOffered) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // The missing name comes first, so the test also shows that "Keys A" after it is still
    // recognised and selected in the dialog.
    folder.WriteIni("[MIDI Input Devices]\n0=Gone\n1=Keys A\n[MIDI Output Devices]\n0=Synth A\n");
    Rig rig(folder, {{"Keys A"}, {"Synth A"}});
    dialogs.SetScript(DialogScript{{}, platform::IDCANCEL});
    // Cancel leaves the stored choice with a name that has no device, so the start fails.
    EXPECT_EQ(rig.Seq().SeqInitMidi(0), 0);
    EXPECT_EQ(hook.Messages(),
              (std::vector<RecordedMessage>{{NotConnected("Gone"), kCaption, platform::MB_OK}}));
    EXPECT_EQ(hook.Beeps().size(), 1u);
    // The dialog follows the message, as the message text announces.
    EXPECT_EQ(dialogs.Runs(), 1);
    EXPECT_EQ(dialogs.ListAfterInit(kInputs), Items({{"Keys A", true}}));

    // Forced, the mismatch goes straight to the dialog without its message.
    hook.Clear();
    // The same script cancels again, so the result is still 0; only the message is left out.
    EXPECT_EQ(rig.Seq().SeqInitMidi(1), 0);
    EXPECT_TRUE(hook.Messages().empty());
    EXPECT_EQ(dialogs.Runs(), 2);
}

// Names match whole and with their case: a near miss is a missing device, for inputs and outputs.
TEST(SeqDevices, OnlyTheExactNameMatches) {
    // For each direction the three names are a shortened one, a lengthened one and one in another
    // letter case. A comparison by prefix, or one that ignores case, would accept at least one of
    // them.
    const struct {
        const char* section;
        const char* name;
    } cases[] = {
        {"MIDI Input Devices", "Keys"},      {"MIDI Input Devices", "Keys A2"},
        {"MIDI Input Devices", "keys a"},    {"MIDI Output Devices", "Synth"},
        {"MIDI Output Devices", "Synth AB"}, {"MIDI Output Devices", "SYNTH A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ": \"" + c.name + "\"");
        RecordingMessageHook hook;
        ScriptedDialogHost dialogs;
        Folder folder;
        // Only the section under test gets the near miss; the other gets its exact installed name.
        // The single expected message can then come only from the name being tested.
        const bool input = std::string(c.section) == "MIDI Input Devices";
        folder.WriteIni(std::string("[MIDI Input Devices]\n0=") + (input ? c.name : "Keys A") +
                        "\n[MIDI Output Devices]\n0=" + (input ? "Synth A" : c.name) + "\n");
        Rig rig(folder, {{"Keys A"}, {"Synth A"}});
        dialogs.SetScript(DialogScript{{}, platform::IDCANCEL});
        EXPECT_EQ(rig.Seq().SeqInitMidi(0), 0);
        EXPECT_EQ(hook.Messages(), (std::vector<RecordedMessage>{
                                       {NotConnected(c.name), kCaption, platform::MB_OK}}));
        EXPECT_EQ(dialogs.Runs(), 1);
    }
}

// With nothing to choose from, one message names the cause the MIDI service knows and what to do;
// no empty dialog follows, and no text meant for another system.
TEST(SeqDevices, NothingInstalledIsExplainedOnceWithoutADialog) {
    // A service without devices that reports a given system state. The state decides which
    // explanation the user gets.
    class Missing : public platform::LoopbackMidiService {
    public:
        explicit Missing(platform::MidiSystemState state)
            : LoopbackMidiService({}, {}), m_state(state) {}
        platform::MidiSystemState SystemState() override { return m_state; }

    private:
        platform::MidiSystemState m_state;
    };
    using State = platform::MidiSystemState;
    // Advice for a running system, where connecting a device can help. The other texts name the
    // part of the system that has to be started first.
    const std::string connect = "Connect the MIDI keyboard and check that the ALSA sequencer or a "
                                "JACK server runs, then choose the devices with Tools, Options, "
                                "Select MIDI Devices.";
    // This text and the two below start in lower case because they are appended after a colon.
    const std::string noJack =
        "the JACK server is not running.\nStart the JACK server, then start the program again.";
    const std::string noAlsa = "the ALSA sequencer is not available.\nLoad it (the kernel module "
                               "snd-seq), then start the program again.";
    const std::string noSystem =
        "neither the ALSA sequencer nor a JACK server is running.\nLoad the ALSA sequencer (the "
        "kernel module snd-seq) or start a JACK server, then start the program again.";
    // Stores no input and one output, so a message that names the missing device has exactly one
    // name to quote.
    const std::string chosen = "[MIDI Input Devices]\n[MIDI Output Devices]\n0=fluidsynth-midi\n";
    struct Case {
        const char* name;
        State state;
        std::string ini; // empty: no file
        // 1 stands for the device command, which forces the selection. The message is then the
        // general one, even if a device had been chosen before.
        int force;
        RecordedMessage message;
        // 0 when the start has no usable choice. The last case gives 1: the stored choice is
        // empty, so it is still met although nothing is installed.
        int result;
    };
    const std::vector<Case> cases = {
        {"first start, running",
         State::Running,
         "",
         0,
         {"No MIDI device was found.\n" + connect, kCaption, kInfo},
         0},
        {"chosen device gone, running",
         State::Running,
         chosen,
         0,
         {"The MIDI device\n\"fluidsynth-midi\"\nchosen before is not connected, and no other "
          "MIDI device was found.\n" +
              connect,
          kCaption, platform::MB_OK},
         0},
        {"chosen device, no JACK server",
         State::NoJackServer,
         chosen,
         0,
         {"The MIDI device\n\"fluidsynth-midi\"\ncannot be opened: " + noJack, kCaption,
          platform::MB_OK},
         0},
        {"first start, no ALSA sequencer",
         State::NoAlsaSequencer,
         "",
         0,
         {"No MIDI device can be used: " + noAlsa, kCaption, kInfo},
         0},
        {"device command, no MIDI system",
         State::NoMidiSystem,
         chosen,
         1,
         {"No MIDI device can be used: " + noSystem, kCaption, kInfo},
         0},
        {"device command, nothing chosen before",
         State::Running,
         "[MIDI Input Devices]\n[MIDI Output Devices]\n",
         1,
         {"No MIDI device was found.\n" + connect, kCaption, kInfo},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageHook hook;
        ScriptedDialogHost dialogs;
        // The script would confirm a dialog if one were shown, so the zero count of runs below is
        // what proves that none was.
        dialogs.SetScript(DialogScript{{}, platform::IDOK});
        Folder folder;
        // Writing an empty text would create an empty file, which is a different case with a
        // message of its own.
        if (!c.ini.empty())
            folder.WriteIni(c.ini);
        platform::ManualTimerService timer;
        Missing midi(c.state);
        RecordingPoster poster;
        RecordingSound sound;
        // Built by hand because the midi service has to be the one defined above. The services are
        // declared before the sequencer, so they outlive it.
        seq::Sequencer sequencer(seq::SeqServices{timer, midi, poster, sound, folder.Module()});
        EXPECT_EQ(sequencer.SeqInitMidi(c.force), c.result);
        EXPECT_EQ(hook.Messages(), std::vector<RecordedMessage>{c.message});
        EXPECT_EQ(dialogs.Runs(), 0);
        MidiDeviceTable table;
        EXPECT_EQ(sequencer.SeqGetMidiDevices(&table), 1); // the live table exists
        EXPECT_EQ(folder.ReadIni(), c.ini);                // nothing was written
    }
}

// A scripted host that cancels every dialog after the first `okRuns`, so that a selection which
// keeps asking comes to an end.
class CancelAfter : public ScriptedDialogHost {
public:
    // `okRuns` is the number of dialogs that run with the script as it stands.
    explicit CancelAfter(int okRuns) : m_okRuns(okRuns) {}
    platform::LRESULT DialogBoxParam(const platform::DialogTemplate& dialog, platform::HWND owner,
                                     platform::DialogProc proc,
                                     platform::LPARAM initParam) override {
        // Runs() counts the dialogs before this one. With m_okRuns at 1 the first call sees 0 and
        // keeps its script; the second sees 1 and is cancelled.
        if (Runs() >= m_okRuns)
            SetScript(DialogScript{{}, platform::IDCANCEL});
        // The base class still plays and counts the run, so a dialog that was cancelled here shows
        // up in Runs() too.
        return ScriptedDialogHost::DialogBoxParam(dialog, owner, proc, initParam);
    }

private:
    int m_okRuns;
};

// Without an INI file, confirming the dialog with nothing chosen writes no file; the choice is
// made all the same, and the questions about going on without devices follow.
TEST(SeqDevices, AConfirmedEmptyChoiceEndsTheSelection) {
    // The spaces around the line breaks belong to the expected text, which is compared exactly.
    const std::string continueOut =
        "No MIDI Output Device is selected, \n so you won't hear anything. \n Continue?";
    const std::string continueIn = "No MIDI Input Device is selected, \n so you won't be able to "
                                   "record anything. \n Continue?";
    struct Case {
        const char* name;
        std::string ini; // empty: no file
        std::vector<std::string> texts;
    };
    // The two cases differ in their first message only: a plain request when there is no file, the
    // report of the missing device when there is one. The questions about output and then input
    // are the same.
    const std::vector<Case> cases = {
        {"no file", "", {"Please select MIDI devices ...", continueOut, continueIn}},
        // Both sections go, which leaves an empty file.
        {"a file naming a device gone",
         "[MIDI Input Devices]\n0=Gone\n[MIDI Output Devices]\n",
         {NotConnected("Gone"), continueOut, continueIn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageHook hook;
        // One answer serves both questions; a No to either would fail the start.
        hook.SetResult(platform::IDYES);
        // A selection that asked again after the empty choice would meet Cancel and end, and the
        // run count of 2 would then fail the test instead of leaving it in a loop.
        CancelAfter dialogs(1);
        Folder folder;
        if (!c.ini.empty())
            folder.WriteIni(c.ini);
        // Devices are installed on both sides, because with nothing to choose from no dialog would
        // appear.
        Rig rig(folder, {{"Keys"}, {"Synth"}});
        EXPECT_EQ(rig.Seq().SeqInitMidi(0), 1);
        EXPECT_EQ(dialogs.Runs(), 1);
        std::vector<std::string> texts;
        for (const RecordedMessage& m : hook.Messages())
            texts.push_back(m.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(rig.Table().inputCount, 0);
        EXPECT_EQ(rig.Table().outputCount, 0);
    }
}

// Device names are text from outside. They must not be able to add lines or sections to the file,
// nor act as format strings.
TEST(SeqDevices, NamesFromOtherProgramsReachTheFileOnlyAsData) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // The first name would start a section of its own if written as it is. The second is full of
    // printf conversions, which have to come through as ordinary characters.
    Rig rig(folder, {{"Keys\r\n[Evil]", "%s%n %d"}, {"Synth [2]"}});
    // Row -1 acts on the whole list: both inputs end up chosen.
    dialogs.SetScript(DialogScript{{{kInputs, -1, true}, {kOutputs, 0, true}}, platform::IDOK});
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    const std::string file = folder.ReadIni();
    EXPECT_EQ(file.find('\r'), std::string::npos);
    std::istringstream lines(file);
    std::vector<std::string> sections;
    // Collects each line with an opening bracket anywhere in it, so a bracket left inside a stored
    // name would be caught as well as a forged section.
    for (std::string line; std::getline(lines, line);)
        if (line.find('[') != std::string::npos)
            sections.push_back(line);
    EXPECT_EQ(sections,
              (std::vector<std::string>{"[MIDI Input Devices]", "[MIDI Output Devices]"}));
    // The carriage return, the line feed and the opening bracket each become one underscore, which
    // makes three in a row. The closing bracket alone can start no section and stays.
    EXPECT_EQ(folder.Value("MIDI Input Devices", "0"), "Keys___Evil]");
    EXPECT_EQ(folder.Value("MIDI Input Devices", "1"), "%s%n %d");
    EXPECT_EQ(folder.Value("MIDI Output Devices", "0"), "Synth _2]");

    // The stored names still find their devices.
    EXPECT_EQ(rig.Seq().SeqInitMidi(0), 1);
    // Still one run: the second start matched the stored names without asking. The installed names
    // keep their original characters, so matching has to allow for the replacement made on
    // writing.
    EXPECT_EQ(dialogs.Runs(), 1);
    const MidiDeviceTable table = rig.Table();
    EXPECT_EQ(table.inputCount, 2);
    EXPECT_EQ(table.inputs[0].deviceId, 0);
    EXPECT_EQ(table.inputs[1].deviceId, 1);
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_OPENED);
}

// A choice that cannot be saved is still used: the chosen devices open for this session, and the
// message names the file.
TEST(SeqDevices, AChoiceThatCannotBeSavedIsUsedForTheSession) {
    struct Case {
        const char* name;
        bool folderInPlace; // a folder where the file should be
        bool refuseCommit;  // every write of the file fails
    };
    const Case cases[] = {{"writes refused", false, true}, {"a folder in its place", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageHook hook;
        ScriptedDialogHost dialogs;
        Folder folder;
        // A folder already at the INI path makes the write fail through the file system, without
        // help from the hook.
        if (c.folderInPlace)
            std::filesystem::create_directory(folder.Ini());
        Rig rig(folder, {{"Keys A", "Keys B"}, {"Synth"}});
        dialogs.SetScript(DialogScript{{{kInputs, 1, true}, {kOutputs, 0, true}}, platform::IDOK});
        // The unary plus turns the lambda into a plain function pointer, which the conditional
        // needs to find a common type with nullptr. A commit hook that returns false refuses the
        // write.
        const platform::ProfileCommitHook previous = platform::SetProfileCommitHook(
            c.refuseCommit ? +[](const char*) { return false; } : nullptr);
        EXPECT_EQ(rig.Seq().SeqInitMidi(0), 1);
        // Put back straight after the start and before the first ASSERT, which may leave the test
        // early; otherwise the refusal would carry over into later tests.
        platform::SetProfileCommitHook(previous);
        const std::vector<RecordedMessage> messages = hook.Messages();
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // recorded.
        ASSERT_FALSE(messages.empty());
        // Only the last message is compared, because the one before the dialog depends on the
        // case: no file in the first, an unreadable one in the second.
        EXPECT_EQ(messages.back(),
                  (RecordedMessage{"Error writing to Sequencer .INI file\n\"" + folder.Ini() +
                                       "\".\nThe chosen MIDI devices are used "
                                       "for this session only.",
                                   kCaption, platform::MB_OK}));
        EXPECT_EQ(dialogs.Runs(), 1);
        const MidiDeviceTable table = rig.Table();
        // The table holds what was chosen in the dialog although the file does not: "Keys B" with
        // its device id 1.
        EXPECT_EQ(Entries(table.inputs, table.inputCount),
                  (std::vector<std::pair<std::string, int>>{{"Keys B", 1}}));
        EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED);
        EXPECT_EQ(table.outputs[0].status, MIDIDEV_OPENED);
        EXPECT_TRUE(rig.h.midi.Inject(1, Msg(0x90, 60, 100))); // heard through the synthesiser
        EXPECT_FALSE(rig.h.TakeSent().empty());

        // The next selection of the session (the device command makes two) keeps that choice
        // without asking again.
        hook.Clear();
        // The file still holds no choice, so a selection that relied on it alone would bring up
        // the dialog again.
        EXPECT_EQ(rig.Seq().SeqInitMidi(0), 1);
        EXPECT_EQ(dialogs.Runs(), 1);
        EXPECT_TRUE(hook.Messages().empty());
        EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_OPENED);
        EXPECT_EQ(rig.Table().inputCount, 1);
    }
}

// Installed where the library's folder cannot be written, the choice lives in the user's folder
// and is found there at the next start.
TEST(SeqDevices, AnInstalledCopyKeepsTheChoiceInTheUserFolder) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    // A folder that cannot be written, even by root: a path under a regular file.
    const std::string blocked = folder.Ini() + ".lib";
    // Creates an ordinary file under a name that the next line uses as if it were a folder, so
    // nothing can be created below it.
    std::ofstream(blocked).close();
    const std::string module = blocked + "/MavonSeq.so";
    // Neither this folder nor its parents exist yet; saving the choice has to create them all.
    const std::string user = folder.Module() + ".data/mavon/User";
    {
        // The inner scope destroys the first sequencer, so the second start can know the choice
        // only from the file.
        Rig rig(module, user, {{"Keys"}, {"Synth"}});
        dialogs.SetScript(DialogScript{{{kInputs, 0, true}, {kOutputs, 0, true}}, platform::IDOK});
        ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
        EXPECT_EQ(rig.Seq().IniPath(), user + "/MavonSeq.INI");
        EXPECT_EQ(dialogs.Runs(), 1);
        EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_OPENED);
    }
    char name[32] = {};
    // Reads the file directly, which shows that the choice really was written there and not just
    // kept in memory.
    platform::GetPrivateProfileString("MIDI Input Devices", "0", "", name, sizeof name,
                                      user + "/MavonSeq.INI");
    EXPECT_STREQ(name, "Keys");
    hook.Clear();
    // Same module and user folder, but a new sequencer: it has to look in the user's folder by
    // itself to find the choice.
    Rig again(module, user, {{"Keys"}, {"Synth"}});
    ASSERT_EQ(again.Seq().SeqInitMidi(0), 1);
    EXPECT_EQ(dialogs.Runs(), 1); // no dialog this time
    EXPECT_TRUE(hook.Messages().empty());
    EXPECT_EQ(again.Table().outputs[0].status, MIDIDEV_OPENED);
}

// A file that holds no readable choice counts as missing: the devices are asked for, and the
// message says why.
TEST(SeqDevices, AnIniFileThatCannotBeReadIsTakenAsMissing) {
    struct Case {
        // Used twice below: as the exact value of IniProblem() and as the middle part of the
        // message.
        const char* problem;
        std::function<void(const std::string& ini)> make;
    };
    const std::vector<Case> cases = {
        {"it is empty", [](const std::string& ini) { std::ofstream(ini).close(); }},
        {"it is a folder, not a file",
         [](const std::string& ini) { std::filesystem::create_directory(ini); }},
        {"it is a symbolic link that leads back to itself",
         [](const std::string& ini) { std::filesystem::create_symlink(ini, ini); }},
        {"it is larger than 4 MiB",
         [](const std::string& ini) {
             // The sections are valid, and without the extra size this file would be accepted as
             // an empty choice. The length alone makes it unreadable.
             std::ofstream(ini) << "[MIDI Input Devices]\n[MIDI Output Devices]\n";
             // One byte above the limit, the smallest size that is refused.
             std::filesystem::resize_file(ini, platform::kMaxProfileFileSize + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        RecordingMessageHook hook;
        ScriptedDialogHost dialogs;
        // Cancel leaves no choice at all, neither an old one nor a new one, so the start returns
        // 0.
        dialogs.SetScript(DialogScript{{}, platform::IDCANCEL});
        Folder folder;
        c.make(folder.Ini());
        Rig rig(folder, {{"Keys"}, {"Synth"}});
        EXPECT_EQ(rig.Seq().SeqInitMidi(0), 0);
        EXPECT_EQ(rig.Seq().IniProblem(), c.problem);
        EXPECT_EQ(hook.Messages(),
                  (std::vector<RecordedMessage>{
                      {"The MIDI devices chosen before cannot be read from\n\"" + folder.Ini() +
                           "\":\n" + c.problem + ".\nPlease select MIDI devices ...",
                       kCaption, kInfo}}));
        EXPECT_EQ(dialogs.Runs(), 1);
    }
}

// Inputs and outputs are opened as two separate runs. A failure ends its own run and leaves the
// later devices of that run closed, but does not keep the other run from starting.
TEST(SeqDevices, OpeningFailuresStopAtTheFailedDevice) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=A\n1=B\n2=C\n[MIDI Output Devices]\n0=X\n1=Y\n");
    Rig rig(folder, {{"A", "B", "C"}, {"X", "Y"}});
    // The two error codes take different paths: a device already in use gets a fixed text, the
    // other code gets the text of the MIDI service.
    rig.h.midi.FailInputOpen(1, platform::MMSYSERR_ALLOCATED);
    rig.h.midi.FailOutputOpen(0, platform::MMSYSERR_NODRIVER);
    // Failed openings do not fail the start. The caller has to read the status of each entry to
    // learn of them.
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    const MidiDeviceTable table = rig.Table();
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED);
    EXPECT_EQ(table.inputs[1].status, MIDIDEV_FAILED);
    EXPECT_EQ(table.inputs[1].result, static_cast<int>(platform::MMSYSERR_ALLOCATED));
    EXPECT_STREQ(table.inputs[1].text, "is already in use \nand could not be opened");
    EXPECT_EQ(table.inputs[2].status, MIDIDEV_CLOSED);  // not tried
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_FAILED); // outputs opened all the same
    EXPECT_EQ(table.outputs[1].status, MIDIDEV_CLOSED);
    const std::string systemText = rig.h.midi.MidiInErrorText(platform::MMSYSERR_NODRIVER);
    // The field holds kMidiDeviceTextSize characters including the terminator, so at most one
    // fewer of the text can be expected.
    EXPECT_EQ(table.outputs[0].text, systemText.substr(0, kMidiDeviceTextSize - 1));
    EXPECT_EQ(hook.Messages(),
              (std::vector<RecordedMessage>{
                  {"MIDI Input Device\n\"B\"\nis already in use and could not be opened.", kCaption,
                   platform::MB_OK},
                  {systemText, kCaption, platform::MB_OK}}));
    // One beep for each failed device; devices that were not tried make none.
    EXPECT_EQ(hook.Beeps().size(), 2u);
    // A failed output takes nothing: sending to it does nothing.
    EXPECT_EQ(rig.Seq().SeqAllNotesOff(1, 1), 1);
    EXPECT_TRUE(rig.h.TakeSent().empty());
}

// An error text longer than the entry's field: 239 characters and the terminator.
TEST(SeqDevices, LongErrorTextsFitTheirField) {
    class LongTexts : public platform::LoopbackMidiService {
    public:
        using LoopbackMidiService::LoopbackMidiService;
        // 400 characters, well above the 239 that fit, so a copy without a limit would run past
        // the field.
        std::string MidiInErrorText(platform::MMRESULT) override { return std::string(400, 'e'); }
    };
    RecordingMessageHook hook;
    Folder folder;
    // The empty output section records a choice of no outputs, which keeps the dialog and its
    // questions away.
    folder.WriteIni("[MIDI Input Devices]\n0=A\n[MIDI Output Devices]\n");
    platform::ManualTimerService timer;
    LongTexts midi({"A"}, {});
    RecordingPoster poster;
    RecordingSound sound;
    seq::Sequencer sequencer(seq::SeqServices{timer, midi, poster, sound, folder.Module()});
    // A device already in use has a fixed short text, so another error code is needed to bring in
    // the long one.
    midi.FailInputOpen(0, platform::MMSYSERR_NOMEM);
    ASSERT_EQ(sequencer.SeqInitMidi(0), 1);
    MidiDeviceTable table;
    sequencer.SeqGetMidiDevices(&table);
    EXPECT_EQ(std::string(table.inputs[0].text), std::string(239, 'e'));
    // Stops the test before the first message is read if none was recorded.
    ASSERT_EQ(hook.Messages().size(), 1u);
    // The message box shows the shortened text too, not the 400 characters the service returned.
    EXPECT_EQ(hook.Messages()[0].text, std::string(239, 'e'));
}

// Argument 1 hands the devices over by closing them, argument 0 takes them back. The result of
// each goes into the caller's report.
TEST(SeqDevices, SuspendReportsAndReopens) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=A\n1=B\n[MIDI Output Devices]\n0=X\n1=Y\n");
    Rig rig(folder, {{"A", "B"}, {"X", "Y"}});
    MidiDeviceTable report{};
    // With nothing open there is nothing to hand over, so the call returns 0.
    EXPECT_EQ(rig.Seq().SeqSuspendMidi(1, &report), 0); // nothing opened yet
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    // Through is on: the opened inputs run, and what comes in is heard without any capture.
    rig.h.TakeSent();
    ASSERT_TRUE(rig.h.midi.Inject(0, Msg(0x90, 60, 1)));
    EXPECT_EQ(rig.h.TakeSent(),
              (std::vector<std::pair<unsigned, std::uint32_t>>{{0, Msg(0x90, 60, 1)}}));

    ASSERT_EQ(rig.Seq().SeqSuspendMidi(1, &report), 1);
    for (const MidiDeviceEntry* e :
         {&report.inputs[0], &report.inputs[1], &report.outputs[0], &report.outputs[1]}) {
        EXPECT_EQ(e->status, MIDIDEV_CLOSED);
        EXPECT_STREQ(e->text, "Closed");
    }
    // Inject returns false when no open, running input takes the message.
    EXPECT_FALSE(rig.h.midi.Inject(0, Msg(0x90, 60, 1)));
    // Closing may itself have sent something; it is dropped so that only the effect of the next
    // call is checked.
    rig.h.TakeSent();
    rig.Seq().SeqAllNotesOff(1, 1);
    EXPECT_TRUE(rig.h.TakeSent().empty());
    EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_OPENED); // the live table is not changed

    rig.h.midi.FailInputOpen(0, platform::MMSYSERR_ALLOCATED);
    hook.Clear();
    // Returns 1 although an input fails to open; as at the start, the failure is in the entry's
    // status and not in the result.
    ASSERT_EQ(rig.Seq().SeqSuspendMidi(0, &report), 1);
    EXPECT_EQ(report.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_STREQ(report.inputs[0].text, "is already in use \nand could not be opened");
    EXPECT_EQ(report.inputs[1].status, MIDIDEV_CLOSED); // not tried after the failure
    EXPECT_EQ(report.outputs[0].status, MIDIDEV_OPENED);
    EXPECT_STREQ(report.outputs[0].text, "Opened");
    EXPECT_EQ(report.outputs[1].status, MIDIDEV_OPENED);
    EXPECT_TRUE(hook.Messages().empty()); // failures show only in the report

    // Setting the code for no error lifts the injected failure, so the device can be opened from
    // now on.
    rig.h.midi.FailInputOpen(0, platform::MMSYSERR_NOERROR);
    // Taking back once more, with no suspend between, opens the inputs that were left closed the
    // time before.
    ASSERT_EQ(rig.Seq().SeqSuspendMidi(0, &report), 1);
    EXPECT_EQ(report.inputs[0].status, MIDIDEV_OPENED);
    EXPECT_EQ(report.inputs[1].status, MIDIDEV_OPENED);
    rig.h.TakeSent();
    EXPECT_TRUE(rig.h.midi.Inject(1, Msg(0x90, 60, 1))); // reopened and started for through
    EXPECT_EQ(rig.h.TakeSent().size(), 1u); // through-routed to the first output
    // Without through the reopened inputs stay stopped until something starts them.
    rig.Seq().SeqSetMidiThru(0, 1, 0);
    // A full round of closing and reopening with through switched off, to show that opening an
    // input and starting it are separate steps.
    ASSERT_EQ(rig.Seq().SeqSuspendMidi(1, &report), 1);
    ASSERT_EQ(rig.Seq().SeqSuspendMidi(0, &report), 1);
    EXPECT_FALSE(rig.h.midi.Inject(0, Msg(0x90, 60, 1)));
    rig.Seq().SeqAllNotesOff(2, 1);
    // The outputs did come back: the call sends 128 messages, as many as MIDI has note numbers.
    EXPECT_EQ(rig.h.TakeSent().size(), 128u);
    EXPECT_EQ(rig.Seq().SeqResetMidiIn(), 1);
    EXPECT_EQ(rig.Seq().SeqResetMidiOut(), 1);
}

// A chosen device that goes while open is closed and shows as failed; when a device of its name
// is back, wherever the list puts it, it is opened again, and an input that had been started is
// started again.
TEST(SeqDevices, ADeviceThatGoesIsClosedAndOpenedAgainWhenItIsBack) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=A\n1=B\n[MIDI Output Devices]\n0=X\n");
    Rig rig(folder, {{"A", "B"}, {"X"}});
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    rig.Seq().SeqCaptureOn(FakeWindow(1)); // starts the inputs; through goes to X
    // 0 means that no chosen device has gone or come back since the last check.
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 0);

    // A and X unplugged; B keeps its place.
    rig.h.midi.SetDevices({"", "B"}, {});
    // Two devices went, but the result is still 1: it tells that something changed, not how much.
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 1);
    MidiDeviceTable table = rig.Table();
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_STREQ(table.inputs[0].text, "The MIDI device is not available.");
    EXPECT_EQ(table.inputs[1].status, MIDIDEV_OPENED);
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_FAILED);
    // Both devices are still away, but that has been reported already. A result of 1 at each check
    // would announce the same loss again and again.
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 0); // nothing new
    // The loss of A leaves B open and running under its id 1.
    EXPECT_TRUE(rig.h.midi.Inject(1, Msg(0x90, 60, 1)));

    // Back, A at another place.
    rig.h.midi.SetDevices({"", "B", "A"}, {"X"});
    // A is looked for by name and found as device 2, not at its old id 0, where there is still no
    // usable device.
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 1);
    table = rig.Table();
    EXPECT_EQ(table.inputs[0].status, MIDIDEV_OPENED);
    EXPECT_STREQ(table.inputs[0].text, "Opened");
    EXPECT_EQ(table.outputs[0].status, MIDIDEV_OPENED);
    rig.h.TakeSent();                                    // the reset of reopening
    EXPECT_TRUE(rig.h.midi.Inject(2, Msg(0x90, 62, 1))); // started again
    EXPECT_EQ(rig.h.TakeSent().size(), 1u);              // and through-routed to X again
    EXPECT_TRUE(hook.Messages().empty());                // the pane says it, no message box
}

// While handed over nothing is looked for; a device that went meanwhile is not reopened in its
// old place by the return but waits for its name like the others.
TEST(SeqDevices, ADeviceThatGoesWhileHandedOverIsFoundByItsName) {
    RecordingMessageHook hook;
    ScriptedDialogHost dialogs;
    Folder folder;
    folder.WriteIni("[MIDI Input Devices]\n0=A\n1=B\n[MIDI Output Devices]\n0=X\n");
    Rig rig(folder, {{"A", "B"}, {"X"}});
    ASSERT_EQ(rig.Seq().SeqInitMidi(0), 1);
    MidiDeviceTable report = rig.Table();
    // From here until the return the sequencer holds no device open, and the installed list
    // changes meanwhile.
    ASSERT_EQ(rig.Seq().SeqSuspendMidi(1, &report), 1);
    rig.h.midi.SetDevices({"B"}, {"X"}); // A gone, B moved up into A's place
    // The list has changed, yet the check answers 0 while the devices are handed over. Opening
    // something now would take it back from whoever it was handed to.
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 0);

    ASSERT_EQ(rig.Seq().SeqSuspendMidi(0, &report), 1);
    // Device 0 is now B. Reopening slot 0 by its old id would have opened B under the name of A,
    // so the slot is marked as failed instead.
    EXPECT_EQ(report.inputs[0].status, MIDIDEV_FAILED);
    EXPECT_EQ(report.inputs[1].status, MIDIDEV_OPENED);
    EXPECT_EQ(report.outputs[0].status, MIDIDEV_OPENED);
    // The live table is updated as well here, whereas a suspend changes only the caller's report.
    EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_FAILED);
    // Starts the inputs that are open. The request also has to hold for A, which comes back later.
    rig.Seq().SeqCaptureOn(FakeWindow(1));
    rig.h.TakeSent();
    EXPECT_TRUE(rig.h.midi.Inject(0, Msg(0x90, 60, 1))); // B, through its own entry
    // Exactly one message: B is heard through its own slot and not a second time through the slot
    // of A.
    EXPECT_EQ(rig.h.TakeSent().size(), 1u);

    rig.h.midi.SetDevices({"B", "A"}, {"X"});
    EXPECT_EQ(rig.Seq().SeqCheckMidiDevices(), 1);
    EXPECT_EQ(rig.Table().inputs[0].status, MIDIDEV_OPENED);
    // A has come back as device 1 and is running again without a new call to start it, because
    // capture was on when it returned.
    EXPECT_TRUE(rig.h.midi.Inject(1, Msg(0x90, 61, 1)));
}
