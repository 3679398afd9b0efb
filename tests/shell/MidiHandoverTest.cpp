// Handing the MIDI devices over while the program is inactive, the device command and the MIDI
// pane, driven by a scripted activation sequence on a recording library.

#include "shell/MidiHandover.h"
#include "training/MidiSettings.h"

#include "ShellMidiFake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using shell_test::DeviceTable;
using shell_test::RecordingShellMidi;
using Calls = std::vector<std::string>;

// An arbitrary handle that is only passed along and compared, so no window has to exist behind it.
platform::HWND const kFrame = reinterpret_cast<platform::HWND>(0x1234);

// Plays the frame window for the handover. Its lesson and port calls go into the same list as the
// library's, so a test can check the order across both, such as the lesson stopping before the
// devices close.
class FakeHost final : public MidiHandoverHost {
public:
    explicit FakeHost(RecordingShellMidi& midi) : m_midi(midi) {}

    MidiSettings record;
    std::vector<int> states;
    int resumesPosted = 0;
    bool debounceRunning = false;

    // Refreshes the device table first and returns null when there is none, which is how the
    // handover learns that it has nothing to work on.
    MidiSettings* RefreshMidiRecord() override {
        if (!m_midi.GetMidiDevices(&record.devices))
            return nullptr;
        return &record;
    }
    void StopActiveLesson() override { m_midi.calls.push_back("StopActiveLesson"); }
    void ApplyMidiSettingsToLesson() override { m_midi.calls.push_back("ApplyMidiSettings"); }
    void ValidateMidiPorts() override { m_midi.calls.push_back("ValidateMidiPorts"); }
    void ShowMidiStatus(int state) override { states.push_back(state); }
    void PostResumeMidi() override { ++resumesPosted; }
    // No timer runs. The flag records that a wait was asked for, and the test ends the wait itself
    // by calling OnDebounceElapsed.
    void StartDebounce(unsigned ms) override {
        EXPECT_EQ(ms, kActivationDebounceMs);
        debounceRunning = true;
    }
    void StopDebounce() override { debounceRunning = false; }
    platform::HWND KeyBindingWindow() override { return kFrame; }
    void SetWaitCursor(bool) override {}

private:
    RecordingShellMidi& m_midi;
};

class MidiHandoverTest : public testing::Test {
protected:
    // The host and the handover both refer to midi, and the handover to the host, so the members
    // must stay declared in this order.
    MidiHandoverTest() : host(midi), handover(host, midi) {
        midi.table = DeviceTable({"Keys"}, {"Synth"});
    }
    void Share(int on) { host.record.ShareMidiDevs = on; }
    // Focus gone for longer than the wait.
    void LoseFocus() {
        handover.OnActivateApp(false);
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(host.debounceRunning);
        handover.OnDebounceElapsed();
    }
    // The last state shown, or -1 if none was. In these tests 0 is no devices, 1 all closed, 2 all
    // open and 4 anything in between.
    int Pane() const { return host.states.empty() ? -1 : host.states.back(); }
    // The library's calls from now on.
    Calls Take() {
        // Swapping empties the library's list, so each call returns only what happened since the
        // one before.
        Calls calls;
        calls.swap(midi.calls);
        return calls;
    }

    RecordingShellMidi midi;
    FakeHost host;
    MidiHandover handover;
};

// Coming back takes two steps. Activation only resets the input and posts a resume; the devices
// are reopened when that message is handled, and the bindings and the input are restored after
// that.
TEST_F(MidiHandoverTest, SharedDevicesAreClosedWhileAwayAndReopenedOnReturn) {
    Share(1);
    host.record.keyBindings.MidiKeyBindingsEnabled = 1;
    host.record.keyBindings.KeyStartStop = 60;
    LoseFocus();
    EXPECT_EQ(Take(), (Calls{"StopActiveLesson", "SuspendMidi 1", "EnableMidiIn 0"}));
    EXPECT_EQ(Pane(), 1);
    EXPECT_TRUE(handover.HandedOver());

    handover.OnActivateApp(true);
    EXPECT_EQ(Take(), (Calls{"ResetMidiIn"}));
    ASSERT_EQ(host.resumesPosted, 1);
    EXPECT_EQ(handover.OnResumeMidi(0), 1);
    EXPECT_EQ(Take(), (Calls{"SuspendMidi 0", "ClearTimers", "SetMidiKeyBindings", "Notify window",
                             "EnableMidiIn 1"}));
    EXPECT_EQ(midi.notify, kFrame);
    EXPECT_EQ(midi.bindings.KeyStartStop, 60);
    EXPECT_EQ(Pane(), 2);
    EXPECT_FALSE(handover.HandedOver());
}

// Moving between the program's own windows looks like losing and regaining the focus. The return
// cancels the wait, and a timer message that was already queued must then find nothing to do.
TEST_F(MidiHandoverTest, FocusMovingBetweenOurOwnWindowsClosesNothing) {
    Share(1);
    handover.OnActivateApp(false);
    handover.OnActivateApp(true); // back before the wait ended
    EXPECT_FALSE(host.debounceRunning);
    handover.OnDebounceElapsed(); // a timer message already queued
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(host.resumesPosted, 0);
    EXPECT_TRUE(host.states.empty());
}

TEST_F(MidiHandoverTest, AResumeArrivingAfterTheFocusWentAgainReopensNothing) {
    Share(1);
    LoseFocus();
    handover.OnActivateApp(true);
    LoseFocus(); // another program took the focus before the posted resume was handled
    // Drops the calls from both losses of focus, so that anything left below would come from the
    // late resume.
    Take();
    handover.OnResumeMidi(0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Pane(), 1);
    EXPECT_TRUE(handover.HandedOver());
}

// Only a resume with parameter 0 reopens the devices. Any other value tested here is answered with
// 1 as well, but has no effect.
TEST_F(MidiHandoverTest, AResumeWithAParameterChangesNothing) {
    Share(1);
    LoseFocus();
    handover.OnActivateApp(true);
    Take();
    EXPECT_EQ(handover.OnResumeMidi(1), 1);
    EXPECT_TRUE(Take().empty());
}

// Nothing is suspended without sharing, so there is nothing to reopen: the return switches the
// input on at once and posts no resume. The lesson is still stopped.
TEST_F(MidiHandoverTest, WithoutSharingTheDevicesStayOpenAndOnlyInputIsIgnored) {
    Share(0);
    LoseFocus();
    EXPECT_EQ(Take(), (Calls{"StopActiveLesson", "EnableMidiIn 0"}));
    EXPECT_EQ(Pane(), 2);
    handover.OnActivateApp(true);
    EXPECT_EQ(Take(), (Calls{"EnableMidiIn 1"}));
    EXPECT_EQ(host.resumesPosted, 0);
    EXPECT_EQ(Pane(), 2);
}

// The wait still starts, as LoseFocus asserts. The missing table is noticed only when there is
// something to do, and then neither the library nor the pane is touched.
TEST_F(MidiHandoverTest, WithoutADeviceTableNothingHappens) {
    midi.hasTable = false;
    Share(1);
    LoseFocus();
    handover.OnActivateApp(true);
    handover.OnResumeMidi(0);
    handover.OnMidiDevices();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(host.states.empty());
}

TEST_F(MidiHandoverTest, TheDeviceCommandStopsTheLessonFirstAndGivesTheBindingsBack) {
    for (const int share : {0, 1}) {
        SCOPED_TRACE(share);
        Share(share);
        // Each pass expects exactly one pane update, so the one from the pass before has to go.
        host.states.clear();
        host.record.keyBindings.MidiKeyBindingsEnabled = 1;
        host.record.PortThru = 2;
        host.record.ChanThru = 5;
        handover.OnMidiDevices();
        // The devices are closed and opened again between stopping the lesson and checking the
        // ports, since the new table may hold fewer of them. In the thru call, 2 and 5 are the
        // port and channel set above.
        EXPECT_EQ(Take(), (Calls{"StopActiveLesson", "InitMidi 1", "InitMidi 0",
                                 "ValidateMidiPorts", "SetMidiThru 1 2 5", "ApplyMidiSettings",
                                 "SetMidiKeyBindings", "Notify window"}));
        // With sharing on too: the pane shows what was reopened.
        EXPECT_EQ(host.states, (std::vector<int>{2}));
    }
    // With the bindings off, the library is given no window to notify. One failed output is enough
    // for state 4, even though the input is open.
    host.record.keyBindings.MidiKeyBindingsEnabled = 0;
    midi.table.outputs[0].status = MIDIDEV_FAILED;
    handover.OnMidiDevices();
    EXPECT_EQ(midi.notify, nullptr);
    EXPECT_EQ(Pane(), 4);
}

// Having no inputs counts as a partial state, so the pane shows 4 both while the outputs are
// closed and after they reopen. Only an entirely empty table gives 0.
TEST_F(MidiHandoverTest, ThePaneFollowsTheDevicesThatCouldBeReopened) {
    Share(1);
    midi.table = DeviceTable({}, {"Synth A", "Synth B"});
    // Without inputs the pane never shows all of them closed or all open.
    LoseFocus();
    EXPECT_EQ(Pane(), 4);
    handover.OnActivateApp(true);
    handover.OnResumeMidi(0);
    EXPECT_EQ(Pane(), 4);
    midi.table = DeviceTable({}, {});
    LoseFocus();
    EXPECT_EQ(Pane(), 0);
}

// The watch timer: the pane follows a device that went or came back, and nothing is looked for
// while the devices are handed over.
TEST_F(MidiHandoverTest, TheDeviceWatchShowsAChangeAndRestsWhileHandedOver) {
    // The first check reports no change, so the library is asked but the pane is left alone.
    handover.OnDeviceWatch();
    EXPECT_EQ(Take(), (Calls{"CheckMidiDevices"}));
    EXPECT_EQ(Pane(), -1); // no change, nothing redrawn

    midi.table.inputs[0].status = MIDIDEV_FAILED; // the keyboard was unplugged
    midi.checkResult = 1;
    handover.OnDeviceWatch();
    EXPECT_EQ(Pane(), 4);
    midi.table.inputs[0].status = MIDIDEV_OPENED; // and plugged in again
    midi.checkResult = 1;
    handover.OnDeviceWatch();
    EXPECT_EQ(Pane(), 2);

    Share(1);
    LoseFocus();
    // Clears the calls from losing the focus; the watch must then not even ask the library, which
    // has its devices closed on purpose.
    Take();
    handover.OnDeviceWatch();
    EXPECT_EQ(Take(), Calls{});
}

} // namespace
