// The phrase view's page layout: one page of the current and the next page, and a whole section
// laid out into its page list, on measures of fixed widths (the layout's own cost, without the
// lesson's chord collection and measuring).
//
// BM_EndOfSectionThenRewind: the phrase view's logic on a section of 299 measures clicks End of
// Section and Rewind in turn; measured_per_click counts the measures whose chords are collected
// and measured per click (each costs the lesson's chord collection and measuring, about 0.1 ms
// in a real lesson), which a page list made once keeps to the pages shown.

#include "score/ScoreRenderer.h"
#include "training/PhraseFollow.h"
#include "training/PhraseLayout.h"
#include "training/ViewHint.h"
#include "training/PhraseFakes.h"

#include <benchmark/benchmark.h>

namespace {

class UniformMeasures : public PhraseMeasureSource {
public:
    MetrePair MetreAt(int) override { return {}; }
    int KeyAt(int m) override { return (m / 16) % 3 - 1; }
    int SectionFirstMeasure() override { return 0; }
    int SectionLastMeasure() override { return 399; }
    void BeginLine(int) override {}
    void MeasureWidth(int, int, int m, MetrePair, std::int32_t& w, std::int32_t& leadIn) override {
        w = 110 + (m % 5) * 20;
        leadIn = 9;
    }
};

void BM_LayoutTwoPages(benchmark::State& state) {
    CScoreRenderer renderer;
    PhraseLayout layout;
    UniformMeasures measures;
    layout.SetGeometry(1200, 1300, 1200, renderer);
    layout.SetSection(0, 399);
    for (auto _ : state) {
        layout.LayoutPage(measures, renderer, 0, 0, 1);
        layout.SelectVisibleLines();
        benchmark::DoNotOptimize(layout.Current().GetCount());
    }
}
BENCHMARK(BM_LayoutTwoPages);

void BM_LayoutSection400Measures(benchmark::State& state) {
    CScoreRenderer renderer;
    PhraseLayout layout;
    UniformMeasures measures;
    layout.SetGeometry(1200, 1300, 1200, renderer);
    layout.SetSection(0, 399);
    for (auto _ : state) {
        layout.LayoutSection(measures, renderer, 1, 2);
        benchmark::DoNotOptimize(layout.Pages().GetCount());
    }
}
BENCHMARK(BM_LayoutSection400Measures);

class CountingMeasures : public phrase_test::FakeMeasures {
public:
    void MeasureWidth(int staff, int track, int m, MetrePair metre, std::int32_t& w,
                      std::int32_t& leadIn) override {
        ++measured;
        FakeMeasures::MeasureWidth(staff, track, m, metre, w, leadIn);
    }
    long measured = 0;
};

class CountingHost : public phrase_test::FakeHost {
public:
    PhraseMeasureSource& MeasureSource() override { return counting; }
    CountingMeasures counting;
};

void BM_EndOfSectionThenRewind(benchmark::State& state) {
    CountingHost host;
    PhraseFollower follower(host);
    follower.OnSize(host.clientWidth, host.clientHeight, 768, false);
    host.state.firstMeasure = host.measures.first = host.counting.first = 0;
    host.state.lastMeasure = host.measures.last = host.counting.last = 298;
    host.state.sectionEndTick = 299 * static_cast<std::int32_t>(phrase_test::kTicksPerMeasure);
    follower.Hint(HINT_REFRESH);
    long clicks = 0;
    const long before = host.counting.measured;
    for (auto _ : state) {
        follower.OnEndOfSection();
        follower.OnRewind();
        clicks += 2;
    }
    state.counters["measured_per_click"] =
        static_cast<double>(host.counting.measured - before) / static_cast<double>(clicks);
}
BENCHMARK(BM_EndOfSectionThenRewind);

} // namespace

BENCHMARK_MAIN();
