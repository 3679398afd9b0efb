/*
 * Tests the loopback MIDI service, where Inject plays the part of a keyboard and Sent lists what
 * went to the outputs, and then the factory that picks a backend by name or environment variable.
 * Input callbacks receive the address of a log or helper on the test's stack, so an input has to
 * be closed before that object goes. Messages are packed with the status in the low byte: 0x403C90
 * is note on, channel 1, note 0x3C, velocity 0x40. The environment is shared by the whole process,
 * so the tests that change it also put it back.
 */
#include "platform/MidiDevices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Collects what an input callback receives; checks that callbacks of one input never overlap.
struct InputLog {
    // Guards events, which injecting threads append to while the test reads them.
    std::mutex mutex;
    std::vector<std::pair<UINT, DWORD_PTR>> events; // (msg, param1)
    // Callbacks running at this moment; more than one means that they overlap.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    // The count is raised before the mutex is taken. Inside the lock, two overlapping callbacks
    // would take turns and the overlap would go unseen.
    static void Callback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
        auto* log = reinterpret_cast<InputLog*>(instance);
        if (log->inside.fetch_add(1) != 0)
            log->overlapped = true;
        {
            std::lock_guard lock(log->mutex);
            log->events.emplace_back(msg, p1);
        }
        log->inside.fetch_sub(1);
    }
    // Returns a copy made under the lock, without MIM_OPEN and MIM_CLOSE, so it can be called
    // while other threads inject.
    std::vector<DWORD_PTR> Data() {
        std::lock_guard lock(mutex);
        std::vector<DWORD_PTR> data;
        for (auto& [msg, p1] : events)
            if (msg == MIM_DATA)
                data.push_back(p1);
        return data;
    }
};

std::vector<DWORD> Messages(const std::vector<LoopbackMidiService::SentMessage>& sent) {
    std::vector<DWORD> out;
    for (const auto& s : sent)
        out.push_back(s.message);
    return out;
}

TEST(LoopbackMidiTest, InputDeliversOnlyWhileStartedAndNeverAfterClose) {
    LoopbackMidiService midi({"Keys A", "Keys B"}, {});
    EXPECT_EQ(midi.InputCount(), 2u);
    EXPECT_EQ(midi.InputName(1), "Keys B");
    EXPECT_EQ(midi.InputName(2), "");

    InputLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midi.MidiInOpen(&in, 1, &InputLog::Callback, reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    // Inject returns whether the message reached a callback; an open input that was not started
    // takes nothing.
    EXPECT_FALSE(midi.Inject(1, 0x403C90)); // opened but stopped
    ASSERT_EQ(midi.MidiInStart(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(midi.Inject(0, 0x403C90)); // another device
    EXPECT_TRUE(midi.Inject(1, 0x403C90, 7));
    ASSERT_EQ(midi.MidiInReset(in), MMSYSERR_NOERROR); // leaves it stopped
    EXPECT_FALSE(midi.Inject(1, 0x003C80));
    midi.MidiInStart(in);
    EXPECT_TRUE(midi.Inject(1, 0x003C80));
    ASSERT_EQ(midi.MidiInClose(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(midi.Inject(1, 0x403C90));
    // A closed handle stays invalid, for a second close as well.
    EXPECT_EQ(midi.MidiInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midi.MidiInClose(in), MMSYSERR_INVALHANDLE);

    using Event = std::pair<UINT, DWORD_PTR>;
    // Of the six injections only two were delivered. MIM_OPEN and MIM_CLOSE come from opening and
    // closing, not from start and stop.
    EXPECT_EQ(log.events,
              (std::vector<Event>{
                  {MIM_OPEN, 0}, {MIM_DATA, 0x403C90}, {MIM_DATA, 0x3C80}, {MIM_CLOSE, 0}}));
}

// Tries to close an input from inside its own callback. A close that waits for the running
// callback would here wait for itself, so an error is expected and not a hang.
struct SelfCloser {
    LoopbackMidiService* midi;
    // Starts as success, so the error the test looks for can only come from the close in the
    // callback.
    MMRESULT result = MMSYSERR_NOERROR;
    static void Callback(HMIDIIN input, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<SelfCloser*>(instance);
        if (msg == MIM_DATA)
            self->result = self->midi->MidiInClose(input);
    }
};

TEST(LoopbackMidiTest, CallbackCannotCloseItsOwnInput) {
    LoopbackMidiService midi({"Keys"}, {});
    SelfCloser closer{&midi};
    HMIDIIN in = nullptr;
    midi.MidiInOpen(&in, 0, &SelfCloser::Callback, reinterpret_cast<DWORD_PTR>(&closer));
    midi.MidiInStart(in);
    // The callback has run by the time Inject returns, so closer.result can be read right after
    // it.
    EXPECT_TRUE(midi.Inject(0, 0x403C90));
    EXPECT_EQ(closer.result, MMSYSERR_ERROR);
    EXPECT_TRUE(midi.Inject(0, 0x403C90)); // still open
    EXPECT_EQ(midi.MidiInClose(in), MMSYSERR_NOERROR);
}

TEST(LoopbackMidiTest, OpenFailures) {
    LoopbackMidiService midi({"In"}, {"Out"});
    // Non-null to begin with, so the null checks below prove that a failed open clears the handle.
    HMIDIIN in = reinterpret_cast<HMIDIIN>(1);
    HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
    EXPECT_EQ(midi.MidiInOpen(&in, 1, nullptr, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(midi.MidiOutOpen(&out, 1), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    // Device 0 exists, so it is the null handle pointer that is refused.
    EXPECT_EQ(midi.MidiInOpen(nullptr, 0, nullptr, 0), MMSYSERR_INVALPARAM);

    midi.FailInputOpen(0, MMSYSERR_ALLOCATED);
    midi.FailOutputOpen(0, MMSYSERR_NODRIVER);
    EXPECT_EQ(midi.MidiInOpen(&in, 0, nullptr, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midi.MidiOutOpen(&out, 0), MMSYSERR_NODRIVER);
    EXPECT_EQ(midi.MidiInErrorText(MMSYSERR_ALLOCATED), "The MIDI device is already in use.");

    // MMSYSERR_NOERROR lifts the forced failure, and the same devices open again.
    midi.FailInputOpen(0, MMSYSERR_NOERROR);
    midi.FailOutputOpen(0, MMSYSERR_NOERROR);
    ASSERT_EQ(midi.MidiInOpen(&in, 0, nullptr, 0), MMSYSERR_NOERROR);
    HMIDIIN second = nullptr;
    EXPECT_EQ(midi.MidiInOpen(&second, 0, nullptr, 0), MMSYSERR_ALLOCATED); // inputs are exclusive
    ASSERT_EQ(midi.MidiOutOpen(&out, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiOutClose(out), MMSYSERR_NOERROR);
}

TEST(LoopbackMidiTest, OutputRecordsSendsAndResetEndsSoundingNotes) {
    LoopbackMidiService midi({}, {"Synth A", "Synth B"});
    HMIDIOUT a = nullptr, b = nullptr;
    ASSERT_EQ(midi.MidiOutOpen(&a, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(midi.MidiOutOpen(&b, 1), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x643C90), MMSYSERR_NOERROR); // C4 on, channel 1
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x644093), MMSYSERR_NOERROR); // E4 on, channel 4
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x003C90), MMSYSERR_NOERROR); // C4 off (velocity 0)
    EXPECT_EQ(midi.MidiOutShortMsg(b, 0x0005C0), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x00003C), MMSYSERR_INVALPARAM); // no status byte
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x0000F0), MMSYSERR_INVALPARAM); // system exclusive

    auto sent = midi.Sent();
    // Six sends, two of them refused, leave four records; both outputs share one list in sending
    // order, so the last is the program change sent to b.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].output, 1u);
    EXPECT_EQ(sent[3].message, 0x05C0u);
    EXPECT_LE(sent[0].timeUs, sent[3].timeUs);

    midi.ClearSent();
    ASSERT_EQ(midi.MidiOutReset(a), MMSYSERR_NOERROR);
    // Only E4 still sounds on a, since velocity 0 ended C4. Its note off is status 0x80 with
    // channel index 3, note 0x40, velocity 0.
    std::vector<DWORD> expected{0x004083};
    for (DWORD channel = 0; channel < 16; ++channel) {
        // Controller 64 (sustain) and then 123 (all notes off), both with value 0. The shift binds
        // tighter than the or, so channel index 0 gives 0x40B0 and 0x7BB0.
        expected.push_back(0xB0 | channel | 64 << 8);
        expected.push_back(0xB0 | channel | 123 << 8);
    }
    EXPECT_EQ(Messages(midi.Sent()), expected);
    midi.ClearSent();
    midi.MidiOutReset(a); // nothing sounds any more: only the controllers
    // 16 channels with two controllers each; the first reset has already forgotten E4, so no note
    // off precedes them.
    EXPECT_EQ(midi.Sent().size(), 32u);

    EXPECT_EQ(midi.MidiOutClose(a), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiOutShortMsg(a, 0x643C90), MMSYSERR_INVALHANDLE);
    midi.MidiOutClose(b);
}

TEST(LoopbackMidiTest, VanishedDevicesCarryNothingButStillClose) {
    LoopbackMidiService midi({"Keys"}, {"Synth"});
    InputLog log;
    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    midi.MidiInOpen(&in, 0, &InputLog::Callback, reinterpret_cast<DWORD_PTR>(&log));
    midi.MidiInStart(in);
    midi.MidiOutOpen(&out, 0);

    // Replaces the device lists while both handles are open. The input handle belongs to the
    // vanished "Keys", not to slot 0, so "Other keys" in the same slot does not feed it.
    midi.SetDevices({"Other keys"}, {});
    EXPECT_EQ(midi.InputName(0), "Other keys");
    EXPECT_EQ(midi.OutputCount(), 0u);
    EXPECT_FALSE(midi.Inject(0, 0x403C90));
    EXPECT_EQ(midi.MidiOutShortMsg(out, 0x403C90), MMSYSERR_NODRIVER);
    EXPECT_TRUE(midi.Sent().empty());
    // The log does hold MIM_OPEN, which Data leaves out.
    EXPECT_TRUE(log.Data().empty());
    EXPECT_EQ(midi.MidiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.MidiOutClose(out), MMSYSERR_NOERROR);

    // The new device in the slot opens as usual.
    ASSERT_EQ(midi.MidiInOpen(&in, 0, &InputLog::Callback, reinterpret_cast<DWORD_PTR>(&log)),
              MMSYSERR_NOERROR);
    midi.MidiInStart(in);
    EXPECT_TRUE(midi.Inject(0, 0x403C90));
    midi.MidiInClose(in);
}

// Injections from several threads are serialised per input, and once MidiInClose has returned
// no callback runs, even while other threads keep injecting.
TEST(LoopbackMidiTest, InjectionFromThreadsIsSerialisedAndStopsAtClose) {
    LoopbackMidiService midi({"Keys"}, {});
    InputLog log;
    HMIDIIN in = nullptr;
    midi.MidiInOpen(&in, 0, &InputLog::Callback, reinterpret_cast<DWORD_PTR>(&log));
    midi.MidiInStart(in);

    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Keeps injecting after the close too, when Inject returns false and delivered stops
            // growing.
            while (!stop)
                if (midi.Inject(0, 0x403C90))
                    ++delivered;
        });
    // Waits for 1000 deliveries so that the close below falls into live traffic.
    while (delivered.load() < 1000)
        std::this_thread::yield();
    midi.MidiInClose(in);
    // Counted as soon as the close returns; the loop below then gives a late callback up to 100
    // chances to show itself.
    std::size_t atClose = log.Data().size();
    for (int i = 0; i < 100 && log.Data().size() == atClose; ++i)
        std::this_thread::yield();
    stop = true;
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE(log.overlapped.load());
    EXPECT_EQ(log.Data().size(), atClose);
    // Compared only after the joins, because a thread raises delivered after Inject has returned,
    // which may be later than the close.
    EXPECT_EQ(static_cast<int>(atClose), delivered.load());
}

TEST(LoopbackMidiTest, ServiceFactoryNamesTheLoopbackDevices) {
    auto midi = CreateMidiDeviceService("loopback");
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->InputName(0), "Loopback In");
    EXPECT_EQ(midi->OutputName(0), "Loopback Out");
    auto none = CreateMidiDeviceService("none");
    ASSERT_NE(none, nullptr);
    // "none" is a valid backend without devices, while an unknown name passed directly gives null.
    EXPECT_EQ(none->InputCount() + none->OutputCount(), 0u);
    EXPECT_EQ(CreateMidiDeviceService("bogus"), nullptr);
    // With a usable sequencer the result would depend on the machine, so null is expected only
    // without access to it.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        EXPECT_EQ(CreateMidiDeviceService("alsa"), nullptr);
    }
}

TEST(LoopbackMidiTest, EnvironmentForcesTheBackendAndAnUnknownOneMeansNoDevices) {
    const char* saved = std::getenv("MAVON_MIDI_BACKEND");
    // Copied, because the pointer from getenv may not survive the setenv calls below.
    std::string restore = saved ? saved : "";
    setenv("MAVON_MIDI_BACKEND", "loopback", 1);
    EXPECT_EQ(CreateMidiDeviceService()->OutputName(0), "Loopback Out");
    setenv("MAVON_MIDI_BACKEND", "bogus", 1);
    // Unlike an unknown name passed as an argument, one from the environment still gives a
    // service, whose opens fail with a bad device number.
    auto none = CreateMidiDeviceService();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->InputCount() + none->OutputCount(), 0u);
    HMIDIOUT out = nullptr;
    EXPECT_EQ(none->MidiOutOpen(&out, 0), MMSYSERR_BADDEVICEID);
    // A variable that was not set is removed again, not left behind as an empty one.
    if (saved)
        setenv("MAVON_MIDI_BACKEND", restore.c_str(), 1);
    else
        unsetenv("MAVON_MIDI_BACKEND");
}

// The service that stands in for a missing MIDI system says which one was missing.
TEST(LoopbackMidiTest, AMissingMidiSystemIsNamed) {
    // The flag tells an unset variable from an empty one, which the string alone cannot.
    auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return std::pair<std::string, bool>(value ? value : "", value != nullptr);
    };
    const auto backend = keep("MAVON_MIDI_BACKEND");
    const auto server = keep("JACK_DEFAULT_SERVER");
    const auto noStart = keep("JACK_NO_START_SERVER");
    // Points libjack at a server name not expected to run and forbids it to start one; otherwise
    // the "jack" case could find or launch a real server.
    setenv("JACK_DEFAULT_SERVER", "mavon-platform-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    struct Case {
        const char* backend;
        MidiSystemState state;
    };
    std::vector<Case> cases = {{"loopback", MidiSystemState::Running},
                               {"none", MidiSystemState::NoMidiSystem},
                               {"bogus", MidiSystemState::NoMidiSystem},
                               {"jack", MidiSystemState::NoJackServer}};
    // Tests for existence only: where the device file is present but cannot be opened, no state is
    // checked.
    if (access("/dev/snd/seq", F_OK) != 0)
        cases.push_back({"alsa", MidiSystemState::NoAlsaSequencer});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        setenv("MAVON_MIDI_BACKEND", c.backend, 1);
        // EXPECT_EQ does not leave the test, so a wrong state still reaches the restore calls
        // below.
        EXPECT_EQ(CreateMidiDeviceService()->SystemState(), c.state);
    }
    auto restore = [](const char* name, const std::pair<std::string, bool>& value) {
        if (value.second)
            setenv(name, value.first.c_str(), 1);
        else
            unsetenv(name);
    };
    restore("MAVON_MIDI_BACKEND", backend);
    restore("JACK_DEFAULT_SERVER", server);
    restore("JACK_NO_START_SERVER", noStart);
}

} // namespace
