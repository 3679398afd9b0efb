#pragma once

// Fakes and builders for the sequencer tests: a recording poster, a recording sound player, a
// small track-list builder and a harness that builds a Sequencer on the manual clock and the
// loopback MIDI service.

#include "seq/Sequencer.h"

#include "lesson/TrackList.h"
#include "platform/MidiDevices.h"
#include "platform/TimerService.h"
#include "platform/Window.h"
#include "support/TrackEvents.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace seq_test {

struct Posted {
    platform::HWND window;
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

// Records every post; posts to `forward` (the sequencer's own notice window) really go out.
class RecordingPoster : public platform::MessagePoster {
public:
    bool Post(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
              platform::LPARAM lParam) override {
        {
            std::lock_guard lock(m_mutex);
            m_posts.push_back({window, message, wParam, lParam});
        }
        if (window && window == m_forward.load())
            return platform::PostMessage(window, message, wParam, lParam);
        return true;
    }
    std::vector<Posted> Posts() const {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    std::vector<Posted> PostsOf(platform::UINT message) const {
        std::vector<Posted> out;
        for (const Posted& p : Posts())
            if (p.message == message)
                out.push_back(p);
        return out;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_posts.clear();
    }
    void Forward(platform::HWND window) { m_forward.store(window); }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posts;
    std::atomic<platform::HWND> m_forward{nullptr};
};

// Every load succeeds unless the name is listed as missing; plays are recorded with the thread
// that made them.
class RecordingSound : public platform::SoundPlayer {
public:
    struct Played {
        std::string name;
        bool noStop;
    };
    bool Load(const std::string& name, const std::string& path) override {
        std::lock_guard lock(m_mutex);
        m_loads.push_back(path);
        m_loadThreads.push_back(std::this_thread::get_id());
        return name != m_missing;
    }
    bool Play(const std::string& name, bool noStop) override {
        std::lock_guard lock(m_mutex);
        m_plays.push_back({name, noStop});
        return true;
    }
    bool IsPlaying() override { return false; }

    std::vector<Played> Plays() const {
        std::lock_guard lock(m_mutex);
        return m_plays;
    }
    std::vector<std::string> Loads() const {
        std::lock_guard lock(m_mutex);
        return m_loads;
    }
    std::vector<std::thread::id> LoadThreads() const {
        std::lock_guard lock(m_mutex);
        return m_loadThreads;
    }
    void SetMissing(std::string name) { m_missing = std::move(name); }

private:
    mutable std::mutex m_mutex;
    std::vector<Played> m_plays;
    std::vector<std::string> m_loads;
    std::vector<std::thread::id> m_loadThreads;
    std::string m_missing;
};

// A track list built in code; freed with the builder.
class ListBuilder {
public:
    explicit ListBuilder(std::int32_t ticksPerQuarter = 120) {
        std::memset(&m_list, 0, sizeof m_list);
        TrackListInit(&m_list);
        m_list.ticksPerQuarter = ticksPerQuarter;
    }
    ~ListBuilder() { TrackListFree(&m_list); }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    TrackList* List() { return &m_list; }

    TrackHeader* Track(std::uint32_t number, TrackKind kind = TrackKind::Notes,
                       std::uint8_t device = 0, std::uint8_t channel = 0) {
        TrackHeader* track = TrackAlloc(32);
        track->number = number;
        track->kind = kind;
        track->device = device;
        track->channel = channel;
        TrackListInsert(&m_list, track);
        return track;
    }
    static void Midi(TrackHeader* track, std::uint32_t time, std::uint8_t status,
                     std::uint8_t data1, std::uint8_t data2, std::uint16_t duration = 0) {
        const TrackEvent event =
            testing_support::MakeMidiEvent(time, status, data1, data2, duration);
        TrackInsertEvent(track, &event);
    }
    static void Text(TrackHeader* track, std::uint32_t time, const char* text) {
        TrackEvent event = testing_support::MakeEvent(time, EventKind::Text);
        event.text = TrackTextCopy(text);
        TrackInsertEvent(track, &event);
    }
    static void Tempo(TrackHeader* track, std::uint32_t time, std::uint32_t usPerQuarter) {
        TrackEvent event = testing_support::MakeEvent(time, EventKind::Tempo);
        event.value = usPerQuarter;
        TrackInsertEvent(track, &event);
    }
    static void TimeSig(TrackHeader* track, std::uint32_t time, std::uint8_t numerator,
                        std::uint8_t power) {
        TrackEvent event = Metre(time, numerator, power);
        TrackInsertEvent(track, &event);
    }
    static TrackEvent Metre(std::uint32_t time, std::uint8_t numerator, std::uint8_t power) {
        return testing_support::MakeTimeSigEvent(time, numerator, power);
    }
    // Positions every track at `start`, as the document does before playing.
    void Mark(std::uint32_t start) {
        TrackListSeek(&m_list, static_cast<std::int32_t>(start));
        TrackListMark(&m_list);
    }

private:
    TrackList m_list;
};

inline MidiDeviceTable MakeTable(const std::vector<std::string>& inputs,
                                 const std::vector<std::string>& outputs) {
    MidiDeviceTable table{};
    auto fill = [](MidiDeviceEntry* entries, const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            entries[i].selected = 1;
            entries[i].deviceId = static_cast<std::uint16_t>(i);
            std::strncpy(entries[i].name, names[i].c_str(), sizeof entries[i].name - 1);
        }
    };
    fill(table.inputs, inputs);
    fill(table.outputs, outputs);
    table.inputCount = static_cast<std::uint16_t>(inputs.size());
    table.outputCount = static_cast<std::uint16_t>(outputs.size());
    return table;
}

inline void SetMetronome(seq::Sequencer& sequencer, MetronomeSettings settings) {
    sequencer.SeqSetMetronome(&settings);
}

inline platform::HWND FakeWindow(std::uintptr_t id) {
    return reinterpret_cast<platform::HWND>(id);
}

inline float FloatFromLParam(platform::LPARAM lParam) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(lParam));
}

constexpr std::uint32_t Msg(std::uint32_t status, std::uint32_t data1, std::uint32_t data2) {
    return status | data1 << 8 | data2 << 16;
}

// A sequencer on the manual clock and the loopback service with two inputs and two outputs.
struct Harness {
    platform::ManualTimerService timer;
    platform::LoopbackMidiService midi;
    RecordingPoster poster;
    RecordingSound sound;
    std::unique_ptr<seq::Sequencer> sequencer;

    explicit Harness(bool openDevices = true,
                     std::vector<std::string> inputs = {"Keys A", "Keys B"},
                     std::vector<std::string> outputs = {"Synth A", "Synth B"},
                     std::string moduleFileName = "/opt/mavon/MavonSeq.so",
                     std::string userFolder = {})
        : midi(inputs, outputs),
          sequencer(std::make_unique<seq::Sequencer>(seq::SeqServices{
              timer, midi, poster, sound, std::move(moduleFileName), std::move(userFolder)})) {
        poster.Forward(sequencer->NoticeWindow());
        // As the document does for a lesson: 100 bpm at 120 ticks per quarter note, one tick
        // per 5-ms period.
        sequencer->SeqSetTempo(100);
        if (openDevices)
            sequencer->InstallDeviceTable(MakeTable(inputs, outputs));
        midi.ClearSent(); // the resets of opening
    }
    ~Harness() { sequencer->Shutdown(); }

    seq::Sequencer& Seq() { return *sequencer; }

    // Messages sent since the last call, as (output, message).
    std::vector<std::pair<unsigned, std::uint32_t>> TakeSent() {
        std::vector<std::pair<unsigned, std::uint32_t>> out;
        for (const auto& s : midi.Sent())
            out.emplace_back(s.output, s.message);
        midi.ClearSent();
        return out;
    }
};

struct Sent {
    std::uint32_t tick;
    unsigned output;
    std::uint32_t message;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{tick " << s.tick << ", out " << s.output << ", 0x" << std::hex << s.message
              << std::dec << "}";
}

// Runs the clock one period at a time while playing; each message is tagged with the song
// position of the tick that sent it. Messages sent before the first tick carry the start tick.
inline std::vector<Sent> Play(Harness& h, int maxTicks = 1000) {
    std::vector<Sent> log;
    std::uint32_t tick = h.Seq().SeqGetTime();
    for (const auto& [out, message] : h.TakeSent())
        log.push_back({tick, out, message});
    for (int i = 0; i < maxTicks && (h.Seq().SeqGetState() & SEQ_PLAYING); ++i) {
        tick = h.Seq().SeqGetTime();
        h.timer.Advance(h.Seq().TimerPeriod());
        for (const auto& [out, message] : h.TakeSent())
            log.push_back({tick, out, message});
    }
    return log;
}

} // namespace seq_test
