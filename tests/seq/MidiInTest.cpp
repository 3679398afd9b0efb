// Incoming MIDI: adjustment, key bindings, through-routing, capture and recording.

#include "SeqTestSupport.h"
#include "support/RecordingMessageHook.h"

#include "lesson/MidiEventBuffer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace seq_test;

namespace {

// Three distinct handles, so that an expected post also proves which window received it.
const platform::HWND kCapture1 = FakeWindow(0x101);
const platform::HWND kCapture2 = FakeWindow(0x102);
const platform::HWND kKeys = FakeWindow(0x103);

using Routed = std::pair<unsigned, std::uint32_t>;

// One row of the table: everything in inputs is injected in order, then the posts, the through
// output and the recording are compared in full. An empty expected list therefore means that
// nothing may arrive there. table and setUp may be null.
struct InputCase {
    const char* name;
    std::function<void(MidiDeviceTable&)> table; // per-input transpose and velocity offset
    std::function<void(seq::Sequencer&)> setUp;  // after the defaults below
    std::vector<Routed> inputs;                  // (input device, message)
    std::vector<Posted> posts;                   // WM_MIDIINPUT and WM_MIDIKEYBINDING
    // The first number is the output index, whereas in inputs it is the input index.
    std::vector<Routed> through;
    std::vector<std::uint32_t> recorded;
};

// A captured message travels whole in lParam, with wParam 0, so the post does not tell which input
// it came from.
Posted In(platform::HWND window, std::uint32_t message) {
    return {window, WM_MIDIINPUT, 0, static_cast<platform::LPARAM>(message)};
}

// wParam carries the index of the binding that fired, lParam the message after transposition.
Posted Binding(int index, std::uint32_t message) {
    return {kKeys, WM_MIDIKEYBINDING, static_cast<platform::WPARAM>(index),
            static_cast<platform::LPARAM>(message)};
}

// Unused entries are set to 255, which lies outside the MIDI note range of 0 to 127, so no
// incoming note can match them; a 0 would bind the lowest note. enabled is a plain number so that
// a case can try a value other than 0 and 1.
MidiKeyBindings Bindings(int shiftOn, std::uint8_t shiftNote, int index, std::uint8_t note,
                         std::uint8_t port = 0, int enabled = 1) {
    MidiKeyBindings b{};
    b.MidiKeyBindingsEnabled = enabled;
    b.MidiShiftKeyOn = shiftOn;
    b.PortKeyBindings = port;
    b.KeyShift = shiftNote;
    for (std::uint8_t& n : b.note)
        n = 255;
    b.note[index] = note;
    return b;
}

void Transpose(MidiDeviceTable& t, int input, int transpose, int velocity) {
    t.inputs[input].transpose = transpose;
    t.inputs[input].velocityOffset = velocity;
}

// Empties the buffer: GetMidiEvent returns 0 once nothing is left. Only the messages are kept, as
// times and devices do not matter to the table.
std::vector<std::uint32_t> Drain(MidiEventBuffer* buffer) {
    std::vector<std::uint32_t> out;
    MidiEvent event{};
    while (GetMidiEvent(buffer, &event))
        out.push_back(event.message);
    return out;
}

// With all click flags and the count-in at 0, recording starts at once and the sent MIDI consists
// of through-routing alone.
MetronomeSettings NoClicks() {
    MetronomeSettings m{};
    m.Port = 1;
    return m;
}

} // namespace

// Capture, through and recording are observed together, because one incoming message feeds all
// three. Input adjustment comes first, so they all see the adjusted note; the channel chosen for
// through changes only what is sent, not what is posted or recorded.
TEST(SeqMidiIn, CasesTable) {
    const std::uint32_t on60 = Msg(0x90, 60, 100);
    const std::uint32_t off60 = Msg(0x80, 60, 0);
    // Note 5 moved by -12 would be -7 and becomes 0; 120 moved by 12 would be 132 and becomes 127.
    // Note-offs are transposed as well, or they would not match their note-ons. Velocity 100 plus
    // 40 is limited to 127, while 10 minus 20 becomes 1, because a note-on with velocity 0 means
    // note-off. For the same reason an incoming velocity of 0 is left alone.
    const std::vector<InputCase> cases = {
        {"transpose down an octave, clamped at 0",
         [](MidiDeviceTable& t) { Transpose(t, 0, -12, 0); },
         nullptr,
         {{0, on60}, {0, Msg(0x90, 5, 100)}, {0, Msg(0x80, 60, 64)}, {0, Msg(0x90, 60, 0)}},
         {In(kCapture1, Msg(0x90, 48, 100)), In(kCapture1, Msg(0x90, 0, 100)),
          In(kCapture1, Msg(0x80, 48, 64)), In(kCapture1, Msg(0x90, 48, 0))},
         {},
         {Msg(0x90, 48, 100), Msg(0x90, 0, 100), Msg(0x80, 48, 64), Msg(0x90, 48, 0)}},
        {"transpose up, clamped at 127; the other input keeps its own",
         [](MidiDeviceTable& t) { Transpose(t, 0, 12, 0); },
         nullptr,
         {{0, Msg(0x90, 120, 100)}, {1, Msg(0x90, 120, 100)}},
         {In(kCapture1, Msg(0x90, 127, 100)), In(kCapture1, Msg(0x90, 120, 100))},
         {},
         {Msg(0x90, 127, 100), Msg(0x90, 120, 100)}},
        {"velocity offset up, clamped at 127; note-offs keep theirs",
         [](MidiDeviceTable& t) { Transpose(t, 0, 0, 40); },
         nullptr,
         {{0, on60}, {0, Msg(0x90, 61, 0)}, {0, Msg(0x80, 60, 64)}},
         {In(kCapture1, Msg(0x90, 60, 127)), In(kCapture1, Msg(0x90, 61, 0)),
          In(kCapture1, Msg(0x80, 60, 64))},
         {},
         {Msg(0x90, 60, 127), Msg(0x90, 61, 0), Msg(0x80, 60, 64)}},
        {"velocity offset down, at least 1",
         [](MidiDeviceTable& t) { Transpose(t, 0, 0, -20); },
         nullptr,
         {{0, Msg(0x90, 60, 10)}},
         {In(kCapture1, Msg(0x90, 60, 1))},
         {},
         {Msg(0x90, 60, 1)}},
        {"aftertouch, controllers and pitch bend pass unchanged",
         [](MidiDeviceTable& t) { Transpose(t, 0, 5, 10); },
         nullptr,
         {{0, Msg(0xA0, 60, 50)}, {0, Msg(0xB0, 7, 100)}, {0, Msg(0xE0, 0, 64)}},
         {In(kCapture1, Msg(0xA0, 60, 50)), In(kCapture1, Msg(0xB0, 7, 100)),
          In(kCapture1, Msg(0xE0, 0, 64))},
         {},
         {Msg(0xA0, 60, 50), Msg(0xB0, 7, 100), Msg(0xE0, 0, 64)}},
        {"system messages and data bytes are ignored",
         nullptr,
         [](seq::Sequencer& s) { s.SeqSetMidiThru(1, 1, 0); },
         {{0, 0xF8}, {0, 0xFE}, {0, Msg(0xF2, 1, 2)}, {0, Msg(0x40, 1, 2)}},
         {},
         {},
         {}},
        {"through keeps the channel",
         nullptr,
         [](seq::Sequencer& s) { s.SeqSetMidiThru(1, 2, 0); },
         {{0, Msg(0x91, 60, 100)}},
         {In(kCapture1, Msg(0x91, 60, 100))},
         {{1, Msg(0x91, 60, 100)}},
         {Msg(0x91, 60, 100)}},
        {"through on channel 3",
         nullptr,
         [](seq::Sequencer& s) { s.SeqSetMidiThru(1, 1, 3); },
         {{0, Msg(0x91, 60, 100)}},
         {In(kCapture1, Msg(0x91, 60, 100))},
         {{0, Msg(0x92, 60, 100)}},
         {Msg(0x91, 60, 100)}},
        {"capture to both windows",
         nullptr,
         [](seq::Sequencer& s) { s.SeqCapture2On(kCapture2); },
         {{1, on60}},
         {In(kCapture1, on60), In(kCapture2, on60)},
         {},
         {on60}},
        {"capture to the second window only",
         nullptr,
         [](seq::Sequencer& s) {
             // The first window was already capturing when setUp runs, so switching it off shows
             // that the two captures are independent.
             s.SeqCapture2On(kCapture2);
             s.SeqCaptureOff();
         },
         {{1, on60}},
         {In(kCapture2, on60)},
         {},
         {on60}},
        {"a binding without shift fires on its note-on only",
         nullptr,
         [](seq::Sequencer& s) {
             // The note-on that fires is consumed: it is missing from capture, through and
             // recording. Its note-off is not, and goes all three ways.
             const MidiKeyBindings b = Bindings(0, 36, 0, 60);
             s.SeqSetMidiKeyBindings(&b);
             s.SeqSetMidiKeyBindingsNotify(kKeys);
             s.SeqSetMidiThru(1, 1, 0);
         },
         {{0, on60}, {0, off60}, {0, Msg(0x90, 36, 90)}},
         {Binding(0, on60), In(kCapture1, off60), In(kCapture1, Msg(0x90, 36, 90))},
         {{0, off60}, {0, Msg(0x90, 36, 90)}},
         {off60, Msg(0x90, 36, 90)}},
        {"a binding with shift fires only while the shift note is held",
         nullptr,
         [](seq::Sequencer& s) {
             // The shift note's press and release are both consumed. A release sent as a note-on
             // with velocity 0 also ends the hold, so the second note 60 passes as an ordinary
             // note.
             const MidiKeyBindings b = Bindings(1, 36, 2, 60);
             s.SeqSetMidiKeyBindings(&b);
             s.SeqSetMidiKeyBindingsNotify(kKeys);
         },
         {{0, Msg(0x90, 36, 90)}, {0, on60}, {0, off60}, {0, Msg(0x90, 36, 0)}, {0, on60}},
         {Binding(2, on60), In(kCapture1, off60), In(kCapture1, on60)},
         {},
         {off60, on60}},
        {"a binding of the second input only; the transposed note counts",
         [](MidiDeviceTable& t) { Transpose(t, 1, 1, 0); },
         [](seq::Sequencer& s) {
             // Port 2 limits the binding to the second input. There, 60 is transposed to 61 and
             // fires, while a plain 61 on the first input is only captured.
             const MidiKeyBindings b = Bindings(0, 36, 8, 61, 2);
             s.SeqSetMidiKeyBindings(&b);
             s.SeqSetMidiKeyBindingsNotify(kKeys);
         },
         {{0, Msg(0x90, 61, 100)}, {1, on60}},
         {In(kCapture1, Msg(0x90, 61, 100)), Binding(8, Msg(0x90, 61, 100))},
         {},
         {Msg(0x90, 61, 100)}},
        {"bindings enabled with 2, or without a window, act as disabled",
         nullptr,
         [](seq::Sequencer& s) {
             // The notify window is set, so it is the value 2 alone that keeps the binding from
             // firing.
             const MidiKeyBindings b = Bindings(0, 36, 0, 60, 0, 2);
             s.SeqSetMidiKeyBindings(&b);
             s.SeqSetMidiKeyBindingsNotify(kKeys);
         },
         {{0, on60}},
         {In(kCapture1, on60)},
         {},
         {on60}},
        {"input handling off: nothing routed, posted or recorded, the shift state kept",
         nullptr,
         [](seq::Sequencer& s) {
             const MidiKeyBindings b = Bindings(1, 36, 0, 60);
             s.SeqSetMidiKeyBindings(&b);
             s.SeqSetMidiKeyBindingsNotify(kKeys);
             s.SeqSetMidiThru(1, 1, 0);
             // The inputs remain started, so Inject still succeeds below; the messages are dropped
             // inside the sequencer.
             s.SeqEnableMidiIn(0);
         },
         {{0, Msg(0x90, 36, 90)}, {0, on60}},
         {},
         {},
         {}},
    };

    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the harness leaves the device table to the test, which has to edit the
        // transpose values before installing it.
        Harness h(false);
        MidiDeviceTable table = MakeTable({"Keys A", "Keys B"}, {"Synth A", "Synth B"});
        if (c.table)
            c.table(table);
        seq::Sequencer& s = h.Seq();
        s.InstallDeviceTable(table);
        SetMetronome(s, NoClicks());
        // Through is on by default, so it is switched off here and the cases that need it turn it
        // on again in setUp.
        s.SeqSetMidiThru(0, 1, 0);
        s.SeqCaptureOn(kCapture1);
        ListBuilder list;
        s.SeqRegisterTrackList(list.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(64);
        ASSERT_EQ(s.SeqStartRecord(1000, buffer), 1);
        // Runs after capture and recording have started, so every setting is applied to a
        // recording in progress.
        if (c.setUp)
            c.setUp(s);
        // Whatever the setup sent or posted is discarded, leaving only the effects of the injected
        // messages.
        h.TakeSent();
        h.poster.Clear();

        for (const auto& [device, message] : c.inputs)
            EXPECT_TRUE(h.midi.Inject(device, message));

        // Other kinds of post may arrive while recording, so the two input messages are picked out
        // before comparing.
        std::vector<Posted> posts;
        for (const Posted& p : h.poster.Posts())
            if (p.message == WM_MIDIINPUT || p.message == WM_MIDIKEYBINDING)
                posts.push_back(p);
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(h.TakeSent(), c.through);
        EXPECT_EQ(Drain(buffer), c.recorded);
        // The recording has to let go of the buffer before it is freed.
        s.SeqStopRecord();
        FreeMidiEventBuffer(buffer);
    }
}

TEST(SeqMidiIn, ShiftStateSurvivesInputHandlingOff) {
    Harness h;
    seq::Sequencer& s = h.Seq();
    const MidiKeyBindings b = Bindings(1, 36, 0, 60);
    s.SeqSetMidiKeyBindings(&b);
    s.SeqSetMidiKeyBindingsNotify(kKeys);
    s.SeqEnableMidiIn(0);
    h.midi.Inject(0, Msg(0x90, 36, 90)); // the shift press is not seen
    s.SeqEnableMidiIn(1);
    // Note 60 does not fire, since the shift press was missed while handling was off. Pressing
    // shift again afterwards makes the same note fire.
    h.midi.Inject(0, Msg(0x90, 60, 90));
    EXPECT_TRUE(h.poster.PostsOf(WM_MIDIKEYBINDING).empty());
    h.midi.Inject(0, Msg(0x90, 36, 90));
    h.midi.Inject(0, Msg(0x90, 60, 90));
    EXPECT_EQ(h.poster.PostsOf(WM_MIDIKEYBINDING),
              (std::vector<Posted>{Binding(0, Msg(0x90, 60, 90))}));
    // New bindings reset the shift state.
    s.SeqSetMidiKeyBindings(&b);
    // The shift note was never released, yet the binding stays silent and the count remains 1,
    // because setting the bindings cleared the held state.
    h.midi.Inject(0, Msg(0x90, 60, 90));
    EXPECT_EQ(h.poster.PostsOf(WM_MIDIKEYBINDING).size(), 1u);
}

TEST(SeqMidiIn, InputsStartWithCaptureOrKeyWindowAndStayStarted) {
    Harness h(false);
    seq::Sequencer& s = h.Seq();
    s.SeqSetMidiThru(0, 1, 0);
    s.InstallDeviceTable(MakeTable({"Keys A", "Keys B"}, {"Synth A", "Synth B"}));
    // Inject returns false while an input is stopped, which is how this test sees whether the
    // inputs run.
    EXPECT_FALSE(h.midi.Inject(0, Msg(0x90, 60, 1))); // opened stopped without through
    EXPECT_EQ(s.SeqCaptureOn(nullptr), 0);
    EXPECT_FALSE(h.midi.Inject(0, Msg(0x90, 60, 1)));
    // A null window is accepted here, with result 1, while SeqCaptureOn refuses it with 0. Neither
    // starts the inputs.
    EXPECT_EQ(s.SeqSetMidiKeyBindingsNotify(nullptr), 1);
    EXPECT_FALSE(h.midi.Inject(0, Msg(0x90, 60, 1)));
    EXPECT_EQ(s.SeqCapture2On(kCapture2), 1);
    EXPECT_EQ(s.SeqGetState(), SEQ_CAPTURE2);
    EXPECT_TRUE(h.midi.Inject(0, Msg(0x90, 60, 1)));
    EXPECT_EQ(s.SeqCapture2Off(), 1);
    // The input still runs after capture has ended, but no window is left to post to, so the count
    // below stays at the one post from before.
    EXPECT_TRUE(h.midi.Inject(1, Msg(0x90, 60, 1)));
    EXPECT_EQ(h.poster.PostsOf(WM_MIDIINPUT).size(), 1u);
}

// A keyboard without sound of its own is heard through the synthesiser as soon as its input is
// open, with nothing capturing or recording; switching through on later starts the inputs too.
TEST(SeqMidiIn, ThroughIsHeardWithoutCaptureOrRecording) {
    {
        Harness h; // through on, as at load
        EXPECT_TRUE(h.midi.Inject(1, Msg(0x90, 60, 100)));
        EXPECT_EQ(h.TakeSent(), (std::vector<Routed>{{0, Msg(0x90, 60, 100)}}));
        EXPECT_TRUE(h.poster.PostsOf(WM_MIDIINPUT).empty());
        // Through-routing alone sets no bit in the state.
        EXPECT_EQ(h.Seq().SeqGetState(), 0);
    }
    for (const bool noOutputs : {false, true}) {
        SCOPED_TRACE(noOutputs ? "no outputs" : "two outputs");
        Harness h(false);
        seq::Sequencer& s = h.Seq();
        s.SeqSetMidiThru(0, 1, 0);
        s.InstallDeviceTable(
            MakeTable({"Keys A"}, noOutputs ? std::vector<std::string>{}
                                            : std::vector<std::string>{"Synth A", "Synth B"}));
        // Removes anything sent during installation, so that only routed notes are compared.
        h.midi.ClearSent();
        EXPECT_FALSE(h.midi.Inject(0, Msg(0x90, 60, 100)));
        // Through is accepted even with no outputs, and starts the inputs in both rounds. Output 2
        // is index 1, and channel 3 turns status 0x90 into 0x92.
        EXPECT_EQ(s.SeqSetMidiThru(1, 2, 3), 1);
        EXPECT_TRUE(h.midi.Inject(0, Msg(0x90, 60, 100)));
        const std::vector<Routed> expected =
            noOutputs ? std::vector<Routed>{} : std::vector<Routed>{{1, Msg(0x92, 60, 100)}};
        EXPECT_EQ(h.TakeSent(), expected);
    }
}

TEST(SeqMidiIn, ThroughToAMissingOutputIsRefused) {
    testing_support::RecordingMessageHook hook;
    Harness h;
    seq::Sequencer& s = h.Seq();
    EXPECT_EQ(s.SeqSetMidiThru(1, 3, 0), 0);
    EXPECT_EQ(hook.Messages(), (std::vector<testing_support::RecordedMessage>{
                                   {"Invalid MIDI Device for Through-routing", "Mavon Sequencer",
                                    platform::MB_OK | platform::MB_ICONINFORMATION}}));
    s.SeqCaptureOn(kCapture1);
    // A refused output switches through off altogether; the earlier route does not stay in force.
    h.midi.Inject(0, Msg(0x90, 60, 1));
    EXPECT_TRUE(h.TakeSent().empty()); // through is off now
    EXPECT_EQ(s.SeqSetMidiThru(1, 0, 0), 0);
    // Switching through off succeeds with any output number, here 9, since none is going to be
    // used.
    EXPECT_EQ(s.SeqSetMidiThru(0, 9, 0), 1);

    Harness none(false);
    none.Seq().InstallDeviceTable(MakeTable({"Keys A"}, {}));
    EXPECT_EQ(none.Seq().SeqSetMidiThru(1, 5, 0), 1); // no outputs: nothing to refuse
    // One message for output 3 and one for output 0. The other two calls show none.
    EXPECT_EQ(hook.Messages().size(), 2u);
}

// Two inputs flood the buffer from two threads while recording: every message is either in the
// buffer or counted as dropped, and the buffer never takes more than its capacity.
TEST(SeqMidiIn, FloodFromTwoInputsWhileRecording) {
    // 24000 holds all 20000 messages, so nothing may be lost; 5000 is small enough to overflow.
    for (const std::uint32_t capacity : {24000u, 5000u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        Harness h;
        seq::Sequencer& s = h.Seq();
        SetMetronome(s, NoClicks());
        s.SeqSetMidiThru(0, 1, 0);
        ListBuilder list;
        s.SeqRegisterTrackList(list.List());
        MidiEventBuffer* buffer = AllocMidiEventBuffer(capacity);
        ASSERT_EQ(s.SeqStartRecord(100000, buffer), 1);

        constexpr int kPerThread = 10000;
        // Each message carries its own number, split over note and velocity: 300 becomes note 44
        // and velocity 3. Numbers up to 9999 need velocities up to 79, so none repeats, and the
        // added 1 keeps velocity off 0. The channel nibble holds the input.
        auto flood = [&](unsigned device) {
            for (int i = 0; i < kPerThread; ++i)
                h.midi.Inject(device, Msg(0x90 | device, static_cast<std::uint32_t>(i % 128),
                                          1 + static_cast<std::uint32_t>(i / 128 % 127)));
        };
        std::thread a(flood, 0);
        std::thread b(flood, 1);
        // The document drains while the recording runs.
        std::vector<MidiEvent> read;
        MidiEvent event{};
        // Reads half the capacity while the writers are running, so reading and writing overlap.
        // Both halves, 12000 and 2500, are below what the buffer is sure to receive, so the loop
        // ends.
        while (read.size() < capacity / 2) {
            // The input threads change count at the same time, so it must be read atomically; a
            // plain read would be a data race.
            if (std::atomic_ref<std::uint32_t>(buffer->count).load() > capacity) {
                ADD_FAILURE() << "count above capacity";
                // Leaves only the loop. Returning from the test here would destroy two threads
                // that are not yet joined, which terminates the program.
                break;
            }
            if (GetMidiEvent(buffer, &event))
                read.push_back(event);
        }
        // Both writers finish before recording stops, so all 20000 messages were offered while it
        // was active.
        a.join();
        b.join();
        s.SeqStopRecord();
        while (GetMidiEvent(buffer, &event))
            read.push_back(event);

        EXPECT_LE(read.size(), 2u * kPerThread);
        if (capacity >= 2 * kPerThread) {
            EXPECT_EQ(read.size(), 2u * kPerThread);
            EXPECT_EQ(buffer->overflow, 0);
        }
        // Per input, the messages kept arrive in order and without duplicates.
        int next[2] = {0, 0};
        int kept[2] = {0, 0};
        for (const MidiEvent& e : read) {
            const unsigned device = e.message & 0x0F;
            ASSERT_LT(device, 2u);
            EXPECT_EQ(e.deviceId, device);
            // Reverses the numbering: note 44 and velocity 3 give 44 + 128 * 2 = 300.
            const int index =
                static_cast<int>((e.message >> 8 & 0xFF) + 128 * ((e.message >> 16 & 0xFF) - 1));
            // Gaps are allowed, as messages may have been dropped. A repeated or late message
            // would fall below the next expected number.
            EXPECT_GE(index, next[device]);
            next[device] = index + 1;
            ++kept[device];
        }
        // A missing message must have set the overflow flag, so no loss goes unreported.
        if (read.size() < 2u * kPerThread) {
            EXPECT_EQ(buffer->overflow, 1);
        }
        EXPECT_EQ(buffer->count, 0u);
        FreeMidiEventBuffer(buffer);
    }
}

// SeqStopRecord returns only once no callback can still write into the buffer, which the
// document then frees at once (the sanitizers see any late write).
TEST(SeqMidiIn, StopRecordLetsGoOfTheBufferBeforeItReturns) {
    Harness h;
    seq::Sequencer& s = h.Seq();
    SetMetronome(s, NoClicks());
    s.SeqSetMidiThru(0, 1, 0);
    ListBuilder list;
    s.SeqRegisterTrackList(list.List());
    std::atomic<bool> stop{false};
    // Plays without pause through all rounds, so some notes arrive just as a recording starts or
    // stops, and others between recordings.
    std::thread player([&] {
        while (!stop.load())
            h.midi.Inject(0, Msg(0x90, 60, 100));
    });
    for (int round = 0; round < 200; ++round) {
        // A new buffer for each round, so a late write would hit freed memory and not the next
        // round's data.
        MidiEventBuffer* buffer = AllocMidiEventBuffer(32);
        ASSERT_EQ(s.SeqStartRecord(100000, buffer), 1);
        // Gives the player thread a chance to write before the stop.
        std::this_thread::yield();
        s.SeqStopRecord();
        FreeMidiEventBuffer(buffer);
    }
    // The player uses the harness and the flag by reference, so it has to be joined before they go
    // out of scope.
    stop.store(true);
    player.join();
}
