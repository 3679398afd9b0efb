// One page of a dense two-hand lesson: six display lines of four 4/4 measures (sixteenths and
// eighths with accidentals over three-note left-hand chords), each laid out as the phrase view
// lays out a line (both staves' natural widths, signatures, justification) and drawn with its
// bar lines, signatures and measure number. The time per iteration is the time per page.

#include "lesson/MetreMap.h"
#include "lesson/PhraseScore.h"
#include "lesson/Quantise.h"
#include "lesson/TrackList.h"
#include "score/LineDraw.h"
#include "score/MeasureLayout.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"
#include "support/TrackEvents.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kWidth = 1000;
constexpr int kLineHeight = 170;
constexpr int kLines = 6;
constexpr int kMeasuresPerLine = 4;
constexpr std::uint32_t kRight = 1;
constexpr std::uint32_t kLeft = 2;
constexpr std::int32_t kQuarter = 480;

// A lesson held in memory that answers the renderer's questions about metre and chords. The
// constructor writes all its notes; afterwards the benchmark only reads them through the
// overrides.
class DenseLesson : public ScoreLineSource {
public:
    DenseLesson() {
        TrackListInit(&m_list);
        m_list.ticksPerQuarter = kQuarter;
        // 120 ticks is a sixteenth at 480 per quarter, the shortest note written below.
        TupletGridSetSteps(m_grid, 120);
        // The tracks have to exist before any event goes in, because Insert finds them by number.
        for (std::uint32_t n :
             {MetreTrack, kRight, kLeft, WrongNotesUpperTrack, WrongNotesLowerTrack}) {
            TrackHeader* t = TrackAlloc(kTrackInitialCapacity);
            t->number = n;
            t->kind = n == MetreTrack ? TrackKind::Metre : TrackKind::Notes;
            TrackListInsert(&m_list, t);
        }
        Insert(MetreTrack, testing_support::MakeTimeSigEvent(0, 4, 2));
        const int melody[] = {72, 74, 76, 77, 79, 78, 76, 75, 74, 73, 71, 70, 72, 76, 79, 84};
        const int chords[][3] = {{48, 52, 55}, {43, 50, 53}, {45, 48, 52}, {41, 45, 48}};
        for (int m = 0; m < kLines * kMeasuresPerLine; ++m) {
            // A 4/4 measure is 4 * 480 = 1920 ticks, so measure 3 starts at 5760.
            const std::uint32_t start = static_cast<std::uint32_t>(m) * 4 * kQuarter;
            // Two beats of sixteenths, two of eighths.
            for (int i = 0; i < 8; ++i)
                Note(kRight, start + i * 120, melody[(i + m) % 16], 120);
            // The eight sixteenths fill ticks 0 to 959, so the eighths start at 960 and end at
            // 1920, exactly at the next measure. Adding m to the index shifts the melody by one
            // note per measure, so neighbouring measures differ.
            for (int i = 0; i < 4; ++i)
                Note(kRight, start + 960 + i * 240, melody[(3 * i + m) % 16], 240);
            // b / 4 is 0 for the first four eighths and 1 for the rest, so the chord changes at
            // mid-measure: measure 0 takes chords 0 and 1, measure 3 takes 3 and then wraps to 0.
            for (int b = 0; b < 8; ++b)
                for (int p : chords[(m + b / 4) % 4])
                    Note(kLeft, start + b * 240, p, 240);
        }
        // Comes after the time signature is in the metre track, since the map is built from the
        // list.
        BuildMetreMap(&m_list);
    }
    ~DenseLesson() override { TrackListFree(&m_list); }

    // Returns false and leaves metre as it was when no metre is found for the measure.
    bool GetMetreAtMeasure(int measure, MetrePair& metre) override {
        TrackEvent e{};
        if (!MetreAtMeasure(&m_list, measure, &e))
            return false;
        // The event holds the lower number as a power of two: a stored 2 gives 1 << 2 = 4. The
        // mask limits the shift to 7, so the result is at most 128 and fits the byte.
        metre = MetrePair{e.bytes[0], static_cast<std::uint8_t>(1u << (e.bytes[1] & 7))};
        return true;
    }
    // The advanced count is required by the call but not used here. The caller empties the list
    // afterwards.
    void CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        int advanced = 0;
        CollectQuantisedChords(&m_list, track, measure, m_grid, &list, &advanced);
    }
    void CollectChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        int advanced = 0;
        ::CollectChords(&m_list, track, measure, m_grid, &list, &advanced);
    }
    // The whole lesson is one section, starting at measure 0.
    int SectionFirstMeasure() override { return 0; }
    void TiedChordIntoMeasure(std::uint32_t track, int measure, int from,
                              CChordItem& chord) override {
        ::TiedChordIntoMeasure(&m_list, track, measure, from, m_grid, &chord);
    }
    const TupletGrid& Grid() const { return m_grid; }

private:
    // The track must be one of those added by the constructor, as the lookup result is passed on
    // unchecked.
    void Insert(std::uint32_t track, const TrackEvent& e) {
        TrackInsertEvent(TrackListFind(&m_list, track), &e);
    }
    void Note(std::uint32_t track, std::uint32_t tick, int pitch, int length) {
        Insert(track, testing_support::MakeMidiEvent(tick, 0x90, static_cast<std::uint8_t>(pitch),
                                                     64, static_cast<std::uint16_t>(length)));
    }

    TrackList m_list{};
    TupletGrid m_grid;
};

// lesson comes first because the constructor takes its grid from it, and surface precedes dc,
// which draws into it.
struct Page {
    DenseLesson lesson;
    CScoreRenderer r;
    std::unique_ptr<gdi::Bitmap> surface = gdi::CreateBitmap(kWidth, kLines* kLineHeight, 32);
    gdi::DeviceContext dc{*surface};

    Page() {
        r.m_ticksPerQuarter = kQuarter;
        // Matches the step of the lesson's grid, so layout and quantising work in the same unit.
        r.m_resolution = 120;
        r.m_tupletGrid = lesson.Grid();
        r.m_drawingArea = ScoreRect{0, 0, kWidth, kLines * kLineHeight};
        for (int i = 0; i < kLines; ++i) {
            CStaff& upper = r.m_staves[2 * i + 1];
            CStaff& lower = r.m_staves[2 * i];
            upper.SetClef(kClefTreble);
            lower.SetClef(kClefBass);
            for (CStaff* s : {&upper, &lower}) {
                s->m_visible = 1;
                s->m_xStart = 6;
                s->m_xEnd = kWidth - 6;
            }
            upper.m_topY = i * kLineHeight + 40;
            lower.m_topY = i * kLineHeight + 112;
        }
        // The same 4/4 as the time signature event in the lesson.
        r.SetMetre(MetrePair{4, 4});
    }

    void Clear() { dc.FillRect(gdi::Rect{0, 0, kWidth, kLines * kLineHeight}, r.HighlightBrush()); }

    // Lays out and draws every line over its staves; answers the measures drawn.
    int Draw() {
        r.DrawStaves(dc);
        int drawn = 0;
        for (int i = 0; i < kLines; ++i) {
            const int upper = 2 * i + 1;
            const int lower = 2 * i;
            const int first = i * kMeasuresPerLine;
            CScoreLine line;
            // One chord per hand, kept across the measures of a line so that notes reaching over a
            // bar line can be accounted for. It starts empty for each line.
            CChordItem carry[2];
            for (int s = 0; s < 2 && first > 0; ++s) {
                CScoreItemList list;
                lesson.CollectDisplayChords(s == 0 ? kRight : kLeft, first - 1, list);
                lesson.TiedChordIntoMeasure(s == 0 ? kRight : kLeft, first - 1, 0, carry[s]);
                r.CarryOver(list, r.m_timeSignature, carry[s]);
                list.DeleteAll();
            }
            for (int n = first; n < first + kMeasuresPerLine; ++n) {
                CMeasureLayout m;
                m.m_number = n;
                m.SetTimeSignature(r.m_timeSignature);
                // Only the first measure of a line is marked to show the time signature.
                m.m_timeSigShown = n == first;
                if (n == first)
                    m.SetKeys(0, 8);
                // 72 is the least content width, kept when both hands need less.
                std::int32_t widest = 72;
                std::int32_t leadIn = 0;
                // Both hands share one measure width, so the wider one decides: natural widths of
                // 210 and 180 give 210. The lead-in is the larger of the two as well, and may come
                // from the other hand.
                for (int s = 0; s < 2; ++s) {
                    CScoreItemList list;
                    lesson.CollectDisplayChords(s == 0 ? kRight : kLeft, n, list);
                    std::int32_t w = 0;
                    std::int32_t offset = 0;
                    r.MeasureWidth(s == 0 ? upper : lower, list, r.m_timeSignature, w, offset,
                                   carry[s]);
                    widest = std::max(widest, w);
                    leadIn = std::max(leadIn, offset);
                    list.DeleteAll();
                }
                m.m_contentWidth = widest;
                m.m_leadIn = leadIn;
                line.AddMeasure(m);
            }
            // Needs all four measures in the line. The width of 988 is the staff length, from 6 to
            // kWidth - 6, and drawing has to wait until the measures are fitted to it.
            line.Justify(kWidth - 12);
            r.DrawLine(dc, lesson, line, upper, lower, kRight, kLeft, kDefaultDrawingFlags);
            drawn += static_cast<int>(line.GetCount());
        }
        return drawn;
    }
};

// Page is built once, outside the timing. Draw keeps its lines and measures in local variables, so
// every iteration repeats the whole layout.
void BM_LayOutAndDrawPage(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        // The view paints its own background; clearing the surface is not part of the page.
        state.PauseTiming();
        page.Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(page.Draw());
    }
    state.SetLabel("six lines of four dense two-hand measures");
}
BENCHMARK(BM_LayOutAndDrawPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
