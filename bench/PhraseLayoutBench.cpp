// The phrase view's page layout: one page of the current and the next page, and a whole section
// laid out into its page list, on measures of fixed widths (the layout's own cost, without the
// lesson's chord collection and measuring).

#include "score/ScoreRenderer.h"
#include "training/PhraseLayout.h"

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

} // namespace

BENCHMARK_MAIN();
