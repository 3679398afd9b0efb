// The metre map's lookups over a whole lesson, as a layout makes them: every measure's time
// signature (a metre change in every measure, the worst case) and, for every fourth measure (a
// line's start), the note held into it from the section's start. Both must grow linearly with
// the lesson: the per-item time (items_per_second) stays flat from 256 to 4,096 measures.
// And a stage change's lookups (its directives, then each measure's metre, key, marker and target
// tracks) in lessons of 16 to 120 stages: a stage costs the same however many stages follow it.

#include "BenchTracks.h"
#include "lesson/Directives.h"
#include "lesson/MetreMap.h"
#include "lesson/TrackList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using bench::AddNote;
using bench::AddTrack;

constexpr std::uint32_t kNotes = 1;

// `measures` measures alternating 4/4 and 3/4, each with a time signature of its own and a
// note on every beat.
struct Lesson {
    TrackList list{};

    explicit Lesson(int measures) {
        TrackListInit(&list);
        list.ticksPerQuarter = 480;
        TrackHeader* metre = AddTrack(&list, MetreTrack, TrackKind::Metre);
        TrackHeader* notes = AddTrack(&list, kNotes, TrackKind::Notes);
        std::uint32_t tick = 0;
        for (int m = 0; m < measures; ++m) {
            const int beats = m % 2 == 0 ? 4 : 3;
            TrackEvent sig{};
            EventSetTime(&sig, tick);
            sig.kind = EventKind::TimeSig;
            sig.bytes[0] = static_cast<std::uint8_t>(beats);
            sig.bytes[1] = 2;
            sig.bytes[2] = 24;
            sig.bytes[3] = 8;
            TrackInsertEvent(metre, &sig);
            for (int b = 0; b < beats; ++b, tick += 480)
                AddNote(notes, tick, 60, 400);
        }
        BuildMetreMap(&list);
    }
    ~Lesson() { TrackListFree(&list); }
};

void BM_MetreAtEveryMeasure(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    Lesson lesson(measures);
    for (auto _ : state) {
        for (int m = 0; m < measures; ++m) {
            TrackEvent metre{};
            benchmark::DoNotOptimize(MetreAtMeasure(&lesson.list, m, &metre));
        }
    }
    state.SetItemsProcessed(state.iterations() * measures);
}
BENCHMARK(BM_MetreAtEveryMeasure)->Arg(256)->Arg(1024)->Arg(4096);

void BM_NoteAcrossEveryLine(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    Lesson lesson(measures);
    for (auto _ : state) {
        for (int a = 4; a < measures; a += 4) {
            int noteMeasure = 0, start = 0, startOfA = 0, length = 0;
            benchmark::DoNotOptimize(TrackNoteAcrossMeasure(
                &lesson.list, kNotes, a, 0, &noteMeasure, &start, &startOfA, &length));
        }
    }
    state.SetItemsProcessed(state.iterations() * (measures / 4));
}
BENCHMARK(BM_NoteAcrossEveryLine)->Arg(256)->Arg(1024)->Arg(4096);

// `stages` stages of two tracks (the first named "{/NewStage}") over 4 measures each, and the
// tempo, key, metre and marker tracks the reader makes.
struct StagedLesson {
    TrackList list{};

    explicit StagedLesson(int stages) {
        TrackListInit(&list);
        list.ticksPerQuarter = 480;
        for (const std::uint32_t special : {KeySigTrack, MetreTrack, MarkerTrack, TempoTrack})
            AddTrack(&list, special, special == MetreTrack ? TrackKind::Metre : TrackKind::Notes);
        for (int s = 0; s < stages; ++s) {
            for (int hand = 0; hand < 2; ++hand) {
                TrackHeader* track =
                    AddTrack(&list, static_cast<std::uint32_t>(1 + 2 * s + hand), TrackKind::Notes);
                const std::string name = hand == 0 ? "{/NewStage} RH" : "LH";
                track->TrackName = TrackTextNew(name.c_str(), name.size());
                for (std::uint32_t beat = 0; beat < 16; ++beat)
                    AddNote(track, (static_cast<std::uint32_t>(s) * 16 + beat) * 480,
                            hand == 0 ? 72 : 48, 480);
            }
        }
        BuildMetreMap(&list);
    }
    ~StagedLesson() { TrackListFree(&list); }
};

void BM_StageChangeLookups(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    StagedLesson lesson(stages);
    StageDirectives directives;
    int stage = 0;
    for (auto _ : state) {
        const auto first = static_cast<std::uint32_t>(1 + 2 * stage);
        benchmark::DoNotOptimize(LoadTrackDirectives(&lesson.list, first, &directives));
        for (int m = stage * 4; m < stage * 4 + 4; ++m) {
            TrackEvent event{};
            int mode = 0;
            benchmark::DoNotOptimize(MetreAtMeasure(&lesson.list, m, &event));
            benchmark::DoNotOptimize(KeySignatureAtMeasure(&lesson.list, m, &mode));
            benchmark::DoNotOptimize(MarkerAtMeasure(&lesson.list, m, &event));
            benchmark::DoNotOptimize(TrackListFind(&lesson.list, first));
            benchmark::DoNotOptimize(TrackListFind(&lesson.list, first + 1));
        }
        stage = (stage + 1) % stages;
    }
}
BENCHMARK(BM_StageChangeLookups)->Arg(16)->Arg(120);

} // namespace

BENCHMARK_MAIN();
