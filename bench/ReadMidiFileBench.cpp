// Reading generated lessons of 1,000 and 100,000 notes: several tracks of overlapping notes and
// a conductor track with many tempo and metre changes. Reports events read per second; the cost
// per event must not grow with the lesson's size.

#include "lesson/MidiFile.h"

#include "support/SmfBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using testing_support::SmfBuilder;
using testing_support::SmfTrack;

namespace {

// Writes a generated lesson to a temporary file, then times reading it into a fresh TrackList and
// freeing it again. MakeLesson returns the path with the count of events it really wrote, and the
// rates are computed from that count. An empty path means the file could not be written, and the
// benchmark is then skipped.
struct Lesson {
    std::string path;
    std::int64_t events = 0; // notes, tempo and time-signature events
};

// Notes per track chunk kept well below the chunk size limit.
constexpr int kNotesPerTrack = 3000;

Lesson MakeLesson(int notes) {
    std::minstd_rand random(static_cast<unsigned>(notes));
    // Rounds up to whole note tracks and adds one for the conductor. For 100,000 notes that is 34
    // + 1 tracks of 2,941 notes, 99,994 in all, which is why events are counted as they are
    // written.
    const int tracks = (notes + kNotesPerTrack - 1) / kNotesPerTrack + 1;
    const int perTrack = notes / (tracks - 1);
    Lesson lesson;
    lesson.path = "/tmp/mavon_read_bench_" + std::to_string(notes) + ".mav";

    SmfBuilder file(1, 480);
    SmfTrack conductor;
    conductor.TrackName(0, "Benchmark");
    const int changes = notes / 50 + 1;
    // Note starts advance by at most 119 ticks each, so a span of 120 per note reaches past the
    // last start.
    const std::uint32_t span = static_cast<std::uint32_t>(perTrack) * 120;
    for (int i = 0; i < changes; ++i) {
        const std::uint32_t delta = i == 0 ? 0 : span / changes;
        conductor.Tempo(delta, 400000 + random() % 400000);
        conductor.TimeSig(0, 2 + random() % 5, 2);
        lesson.events += 2;
    }
    file.Track(conductor);

    for (int t = 1; t < tracks; ++t) {
        SmfTrack track;
        // Chords of up to four overlapping notes: each note-on is answered a few events later.
        struct Held {
            std::uint32_t end;
            int key;
        };
        std::vector<Held> held;
        std::uint32_t now = 0;
        std::uint32_t written = 0;
        for (int n = 0; n < perTrack; ++n) {
            const std::uint32_t start = now + random() % 120;
            // Notes that end by the new start are released first. The list is sorted by end, so
            // each delta from the last written tick is never negative. With written at 100, ends
            // at 160 and 400 and a start at 170, the note-off gets delta 60 and the note-on delta
            // 10.
            for (auto it = held.begin(); it != held.end();) {
                if (it->end <= start) {
                    track.NoteOff(it->end - written, t % 16, it->key);
                    written = it->end;
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
            int key = 0;
            // Draws again until the key is not already sounding, so each note-off has one note to
            // end. This needs a free key among the 60 from 36 to 95.
            do
                key = 36 + static_cast<int>(random() % 60);
            while (
                std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.key == key; }));
            // The velocity is 1 to 126, since MIDI treats a note-on with velocity 0 as a note-off.
            track.NoteOn(start - written, t % 16, key, 1 + random() % 126);
            written = start;
            held.push_back({static_cast<std::uint32_t>(start + 60 + random() % 900), key});
            std::sort(held.begin(), held.end(),
                      [](const Held& a, const Held& b) { return a.end < b.end; });
            now = start;
            ++lesson.events;
        }
        for (const Held& h : held) {
            track.NoteOff(h.end - written, t % 16, h.key);
            written = h.end;
        }
        file.Track(track.EndOfTrack());
    }
    if (!file.WriteTo(lesson.path))
        lesson.path.clear();
    return lesson;
}

void BM_ReadMidiFile(benchmark::State& state) {
    const Lesson lesson = MakeLesson(static_cast<int>(state.range(0)));
    if (lesson.path.empty()) {
        state.SkipWithError("cannot write the lesson");
        return;
    }
    for (auto _ : state) {
        TrackList list{};
        TrackListInit(&list);
        if (!ReadMidiFile(lesson.path.c_str(), &list, 0))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.first);
        TrackListFree(&list);
    }
    state.SetItemsProcessed(state.iterations() * lesson.events);
    state.counters["events"] = static_cast<double>(lesson.events);
    // The two flags give time divided by events times iterations, in seconds: 100 reads of 1,042
    // events in 10 ms come to about 9.6e-8, or 96 ns.
    state.counters["ns_per_event"] = benchmark::Counter(
        static_cast<double>(lesson.events),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::remove(lesson.path.c_str());
}

} // namespace

BENCHMARK(BM_ReadMidiFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
