// The handle bookkeeping both real MIDI backends share: handles, port slots, the close of every
// open handle, and the reset of an output's sounding notes. No MIDI system is needed.

#include "platform/MidiHandleTable.h"
#include "platform/MidiCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::midi::MidiHandleTable;

// Holds what the table needs of an input: StartInput sets `started` and StopInput clears it.
// `refuse` is read just by the close check that a test passes in.
struct In {
    std::atomic<bool> started{false};
    bool refuse = false;
};
// The table asks nothing of an output's type, so an empty one will do.
struct Out {};

using Table = MidiHandleTable<In, Out>;

TEST(MidiHandleTable, HandlesFindTheirObjectsUntilTakenAndNeverRepeat) {
    Table table;
    EXPECT_TRUE(table.Empty());
    auto in = std::make_shared<In>();
    auto out = std::make_shared<Out>();
    HMIDIIN assigned = nullptr;
    // The callback is given the same handle that AddInput returns, and the input is then shared
    // between the table and the caller.
    HMIDIIN input = table.AddInput(in, [&](HMIDIIN handle) { assigned = handle; });
    HMIDIOUT output = table.AddOutput(out);
    EXPECT_EQ(assigned, input);
    // The handle types differ, so they are compared as integers. Inputs and outputs must not share
    // a number, or a handle passed to the wrong kind of call could find an object.
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(input), reinterpret_cast<std::uintptr_t>(output));
    EXPECT_EQ(table.FindInput(input), in);
    EXPECT_EQ(table.FindOutput(output), out);
    // A handle of one kind finds nothing of the other.
    EXPECT_EQ(table.FindOutput(reinterpret_cast<HMIDIOUT>(input)), nullptr);
    EXPECT_FALSE(table.Empty());

    // TakeInput removes the entry and hands the object over through `taken`. The predicate tells
    // whether the close is refused; false lets it go on. A second take with the same handle finds
    // nothing and returns an error.
    std::shared_ptr<In> taken;
    EXPECT_EQ(table.TakeInput(
                  input, [](const In&) { return false; }, &taken),
              MMSYSERR_NOERROR);
    EXPECT_EQ(taken, in);
    EXPECT_EQ(table.FindInput(input), nullptr);
    EXPECT_EQ(table.TakeInput(
                  input, [](const In&) { return false; }, &taken),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(table.TakeOutput(output), out);
    // For outputs a null pointer takes the place of the error code when the handle is no longer
    // known.
    EXPECT_EQ(table.TakeOutput(output), nullptr);
    EXPECT_TRUE(table.Empty());

    // A closed handle is not given again.
    HMIDIIN next = table.AddInput(std::make_shared<In>(), [](HMIDIIN) {});
    // The table is empty again here, yet numbering does not start over. With a reused number, a
    // caller still holding the old handle would reach the new device.
    EXPECT_NE(next, input);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(next), reinterpret_cast<std::uintptr_t>(output));
}

// When the predicate returns true, TakeInput must change nothing: `taken` stays null and the
// handle can still be found and started.
TEST(MidiHandleTable, ARefusedCloseLeavesTheInputOpen) {
    Table table;
    auto in = std::make_shared<In>();
    in->refuse = true;
    HMIDIIN input = table.AddInput(in, [](HMIDIIN) {});
    std::shared_ptr<In> taken;
    EXPECT_EQ(table.TakeInput(
                  input, [](const In& open) { return open.refuse; }, &taken),
              MMSYSERR_ERROR);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(table.FindInput(input), in);
    EXPECT_EQ(table.StartInput(input, [](In&) {}), MMSYSERR_NOERROR);
}

TEST(MidiHandleTable, StartStampsBeforeDeliveryBeginsAndStopEndsIt) {
    Table table;
    auto in = std::make_shared<In>();
    HMIDIIN input = table.AddInput(in, [](HMIDIIN) {});
    // Begins as true so that the test fails if the stamping callback is not called at all.
    bool startedWhenStamped = true;
    // The callback has to run while `started` is still false. Code that waits for the flag can
    // then count on the stamped data being there.
    EXPECT_EQ(table.StartInput(input, [&](In& open) { startedWhenStamped = open.started; }),
              MMSYSERR_NOERROR);
    EXPECT_FALSE(startedWhenStamped);
    EXPECT_TRUE(in->started);
    EXPECT_EQ(table.StopInput(input), MMSYSERR_NOERROR);
    EXPECT_FALSE(in->started);

    // A number this table has not given out, so both calls must refuse it.
    HMIDIIN unknown = reinterpret_cast<HMIDIIN>(std::uintptr_t{999});
    EXPECT_EQ(table.StartInput(unknown, [](In&) {}), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(table.StopInput(unknown), MMSYSERR_INVALHANDLE);
}

TEST(MidiHandleTable, SlotsAreTheLowestFreeOnePerDirectionUntilAllAreUsed) {
    // Gives each direction three slots, numbered 0 to 2.
    Table table(3);
    EXPECT_EQ(table.ReserveInputSlot(), 0);
    EXPECT_EQ(table.ReserveInputSlot(), 1);
    EXPECT_EQ(table.ReserveOutputSlot(), 0); // outputs count on their own
    EXPECT_EQ(table.ReserveInputSlot(), 2);
    EXPECT_EQ(table.ReserveInputSlot(), -1);
    // Frees the middle slot while 0 and 2 stay in use, so the next reservation must search for the
    // gap and return 1. The outputs have used slot 0 alone and also go on with 1.
    table.ReleaseInputSlot(1);
    EXPECT_EQ(table.ReserveInputSlot(), 1);
    EXPECT_EQ(table.ReserveOutputSlot(), 1);

    // Without a slot count there is nothing to reserve, so the first request already gives -1.
    // Handles work without slots, as the other tests show.
    Table none;
    EXPECT_EQ(none.ReserveOutputSlot(), -1);
}

// Records the closes a service's destructor makes through the table.
class ClosingService final : public MidiDeviceService {
public:
    // Keeps a reference, so the table must outlive the service.
    explicit ClosingService(Table& table) : m_table(table) {}
    std::vector<std::string> closes;

    UINT InputCount() override { return 0; }
    UINT OutputCount() override { return 0; }
    std::string InputName(UINT) override { return {}; }
    std::string OutputName(UINT) override { return {}; }
    MMRESULT MidiInOpen(HMIDIIN*, UINT, MidiInCallback, DWORD_PTR) override {
        return MMSYSERR_ERROR;
    }
    MMRESULT MidiInStart(HMIDIIN) override { return MMSYSERR_ERROR; }
    MMRESULT MidiInStop(HMIDIIN) override { return MMSYSERR_ERROR; }
    MMRESULT MidiInReset(HMIDIIN) override { return MMSYSERR_ERROR; }
    // CloseAll calls this while it works through the same table, so it has to cope with entries
    // being removed by the calls it makes.
    MMRESULT MidiInClose(HMIDIIN input) override {
        std::shared_ptr<In> taken;
        closes.push_back("in");
        return m_table.TakeInput(
            input, [](const In&) { return false; }, &taken);
    }
    std::string MidiInErrorText(MMRESULT) override { return {}; }
    MMRESULT MidiOutOpen(HMIDIOUT*, UINT) override { return MMSYSERR_ERROR; }
    MMRESULT MidiOutShortMsg(HMIDIOUT, DWORD) override { return MMSYSERR_ERROR; }
    MMRESULT MidiOutReset(HMIDIOUT) override { return MMSYSERR_ERROR; }
    MMRESULT MidiOutClose(HMIDIOUT output) override {
        closes.push_back("out");
        // A null result means the handle was not in the table and becomes an error code, as
        // TakeInput reports by itself.
        return m_table.TakeOutput(output) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }

private:
    Table& m_table;
};

TEST(MidiHandleTable, CloseAllClosesEveryInputThenEveryOutput) {
    Table table;
    // Inputs and outputs are added in turn, so the inputs-first order checked below cannot come
    // from the order of adding.
    table.AddOutput(std::make_shared<Out>());
    table.AddInput(std::make_shared<In>(), [](HMIDIIN) {});
    table.AddOutput(std::make_shared<Out>());
    table.AddInput(std::make_shared<In>(), [](HMIDIIN) {});
    ClosingService service(table);
    table.CloseAll(service);
    EXPECT_EQ(service.closes, (std::vector<std::string>{"in", "in", "out", "out"}));
    EXPECT_TRUE(table.Empty());
}

TEST(MidiHandleTable, ResetEndsTheSoundingNotesGivesTheFirstFailureAndForgetsThem) {
    midi::SoundingNotes sounding;
    // In MIDI the status byte 0x90 is a note-on for the first channel and 0x93 for the fourth. The
    // note-offs expected below must go to the same channels, as 0x80 and 0x83.
    sounding.Track(midi::PackShortMessage(0x90, 60, 100));
    sounding.Track(midi::PackShortMessage(0x93, 64, 100));
    std::vector<DWORD> sent;
    int calls = 0;
    MMRESULT result = midi::SendReset(sounding, [&](DWORD message) {
        sent.push_back(message);
        ++calls;
        // The device goes after the first message: every later send fails.
        MMRESULT r = calls == 1   ? MMSYSERR_NOERROR
                     : calls == 2 ? MMSYSERR_NODRIVER
                                  : MMSYSERR_ERROR;
        // The first note-off is tracked while SendReset is still working, so the set of notes
        // changes under it. The second one fails and is not tracked, so the reset has to forget
        // that note itself.
        if (r == MMSYSERR_NOERROR)
            sounding.Track(message); // as a backend's send does
        return r;
    });
    // The failing sends return two different codes, which shows that the first failure is kept and
    // not replaced by a later one.
    EXPECT_EQ(result, MMSYSERR_NODRIVER);
    // Both note-offs and the 32 messages after them are tried although sending fails from the
    // second on. The first of the 32 sets controller 64, the sustain pedal, to 0.
    ASSERT_EQ(sent.size(), 2u + 32u);
    EXPECT_EQ(sent[0], midi::PackShortMessage(0x80, 60, 0));
    EXPECT_EQ(sent[1], midi::PackShortMessage(0x83, 64, 0));
    EXPECT_EQ(sent[2], midi::PackShortMessage(0xB0, 64, 0));

    // Forgotten even though a send failed: a second reset ends no note.
    sent.clear();
    EXPECT_EQ(midi::SendReset(sounding,
                              [&](DWORD message) {
                                  sent.push_back(message);
                                  return MMSYSERR_NOERROR;
                              }),
              MMSYSERR_NOERROR);
    EXPECT_EQ(sent.size(), 32u);
}

} // namespace
