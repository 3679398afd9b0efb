// Phrase scoring over generated phrases: N target notes on two staves (melody and bass in
// alternation, with three-note chords every fourth beat) against a played track of N notes that
// starts a little early or late and has every tenth note wrong.

#include "BenchTracks.h"
#include "lesson/MetreMap.h"
#include "lesson/PhraseScore.h"
#include "lesson/TrackList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using bench::AddNote;
using bench::AddTrack;

// Times ScorePhrase on a TrackList that is built once per run and scored again in each iteration.
// Phrase fills the target and played tracks from fixed arithmetic, so equal sizes give equal
// phrases. Before each call, with the clock stopped, Reset clears the target flags and replaces
// the wrong-note tracks, so one pass does not start from the last one's results.
constexpr std::uint32_t kUpper = 1;
constexpr std::uint32_t kLower = 2;

struct Phrase {
    TrackList list{};
    std::int32_t end = 0;

    explicit Phrase(int notes) {
        TrackListInit(&list);
        list.ticksPerQuarter = 480;
        AddTrack(&list, MetreTrack, TrackKind::Metre);
        BuildMetreMap(&list); // default 4/4
        TrackHeader* upper = AddTrack(&list, kUpper, TrackKind::Notes);
        TrackHeader* lower = AddTrack(&list, kLower, TrackKind::Notes);
        TrackHeader* played = AddTrack(&list, PlayedTrack, TrackKind::Notes);
        AddTrack(&list, WrongNotesUpperTrack, TrackKind::Notes);
        AddTrack(&list, WrongNotesLowerTrack, TrackKind::Notes);

        std::uint32_t tick = 0;
        for (int i = 0; i < notes; tick += 240) {
            const int beat = static_cast<int>(tick / 240);
            const int chordSize = beat % 4 == 0 ? 3 : 1;
            // The inner loop advances the note count too, so a chord is cut short when the count
            // runs out. A full chord puts two notes on the upper staff and one on the lower: at
            // tick 0 they are 64, 44 and 72.
            for (int c = 0; c < chordSize && i < notes; ++c, ++i) {
                const bool high = (beat + c) % 2 == 0;
                const int pitch =
                    high ? 64 + (beat * 5 + c * 4) % 16 : 40 + (beat * 3 + c * 4) % 16;
                AddNote(high ? upper : lower, tick, pitch, 240);
                const int jitter = (i * 37) % 61 - 30; // -30 to 30 ticks
                const int playedPitch = i % 10 == 9 ? pitch + 1 : pitch;
                // An early note at tick 0 would go negative and wrap to a huge unsigned tick. The
                // first chord's jitters of -30, 7 and -17 give ticks 0, 7 and 0.
                const int playedTick = std::max(0, static_cast<int>(tick) + jitter);
                AddNote(played, static_cast<std::uint32_t>(playedTick), playedPitch, 240);
            }
        }
        // The loop leaves tick where the last target note ends; the extra 240 also covers a played
        // note up to 30 ticks late.
        end = static_cast<std::int32_t>(tick + 240);
    }
    ~Phrase() { TrackListFree(&list); }

    void Reset() {
        TrackSetAllFlags(TrackListFind(&list, kUpper), 0);
        TrackSetAllFlags(TrackListFind(&list, kLower), 0);
        TrackListReplace(&list, WrongNotesUpperTrack, TrackKind::Notes);
        TrackListReplace(&list, WrongNotesLowerTrack, TrackKind::Notes);
    }
};

void BM_ScorePhrase(benchmark::State& state) {
    Phrase phrase(static_cast<int>(state.range(0)));
    TupletGrid grid;
    TupletGridSetSteps(grid, 120);
    std::int32_t total = 0, correct = 0;
    for (auto _ : state) {
        state.PauseTiming();
        phrase.Reset();
        state.ResumeTiming();
        ScorePhrase(&phrase.list, PlayedTrack, kUpper, kLower, WrongNotesUpperTrack,
                    WrongNotesLowerTrack, grid, 50, 50, &total, &correct, 0, phrase.end);
        benchmark::DoNotOptimize(correct);
    }
    state.counters["total"] = total;
    state.counters["correct"] = correct;
    state.SetComplexityN(state.range(0));
}

// Complexity fits a growth curve to the three sizes, using the note count given to SetComplexityN.
BENCHMARK(BM_ScorePhrase)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
