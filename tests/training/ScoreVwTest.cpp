// The base score view: what it answers of its own, the document's resolution and tuplet grid
// reaching its renderer, and a display line drawn from a real lesson document through the line
// drawing's view of it.

#include "DocFakes.h"
#include "score/ScoreTestCanvas.h"

#include "training/LineSource.h"
#include "training/ScoreVw.h"

#include <cstring>

using namespace doc_test;

namespace {

// A derived view of the phrase kind, as the phrase view is.
class PhraseKindView : public ZScoreVw {
public:
    LessonViewKind ViewKind() const override { return LessonViewKind::Phrase; }
    void StartPeriod(std::int32_t seconds) { m_elapsedSeconds = seconds; }
};

TEST(ScoreVwTest, TheBaseAnswersZerosAndIsCreatedByItsClass) {
    ZScoreVw view;
    const ViewResults r = view.GetResults();
    EXPECT_EQ(r.correct + r.total + r.percent, 0);
    EXPECT_EQ(view.GetElapsedSeconds(), 0);
    EXPECT_EQ(view.ViewKind(), LessonViewKind::Other);

    const auto& record = ZScoreVw::GetRuntimeClass();
    EXPECT_STREQ(record.name, "ZScoreVw");
    std::unique_ptr<fw::View> made = record.CreateObject();
    EXPECT_NE(dynamic_cast<ZScoreVw*>(made.get()), nullptr);
    PhraseKindView derived;
    EXPECT_TRUE(record.IsKindOf(&derived));
    fw::View plain;
    EXPECT_FALSE(record.IsKindOf(&plain));
    derived.StartPeriod(42);
    EXPECT_EQ(derived.GetElapsedSeconds(), 42);
}

TEST(ScoreVwTest, TheWholeTupletGridIsCopied) {
    ZScoreVw view;
    TupletGrid grid;
    auto* values = reinterpret_cast<std::int32_t*>(&grid);
    for (int i = 0; i < 17; ++i)
        values[i] = 100 + i;
    view.SetTupletGrid(grid);
    EXPECT_EQ(std::memcmp(&view.GetRenderer().m_tupletGrid, &grid, sizeof grid), 0);
}

class ScoreVwDoc : public DocFixture {
protected:
    void SetUp() override { views.views = {&scoreView, &bareView}; }

    PhraseKindView scoreView;
    ZScoreVw bareView; // of no mode: the document pushes nothing to it
};

TEST_F(ScoreVwDoc, TheDocumentsResolutionAndGridReachTheRenderer) {
    CMavDoc* doc = Open(TwoHands(2));
    ASSERT_NE(doc, nullptr);
    CScoreRenderer& r = scoreView.GetRenderer();
    r.m_ticksPerQuarter = 480;
    r.ApplyMetre();
    const int rulesBefore = r.m_metreRules.resolution;
    // A 32nd (60 ticks), which the document did not have: the renderer cannot hold it already.
    ASSERT_NE(r.m_resolution, 60);
    ASSERT_NE(r.m_tupletGrid.step[2], 80);
    ASSERT_EQ(doc->SetScoreResolution(3, 0), 1);
    EXPECT_EQ(r.m_resolution, 60);
    EXPECT_EQ(std::vector<int>(r.m_tupletGrid.tupletNumber, r.m_tupletGrid.tupletNumber + 5),
              (std::vector<int>{2, 6, 3, 5, 7}));
    EXPECT_EQ(r.m_tupletGrid.step[2], 80);
    // The rules keep their resolution until the metre is applied again.
    EXPECT_EQ(r.m_metreRules.resolution, rulesBefore);
    r.ApplyMetre();
    EXPECT_EQ(r.m_metreRules.resolution, 60);
    EXPECT_EQ(bareView.GetRenderer().m_resolution, CScoreRenderer().m_resolution);
}

TEST_F(ScoreVwDoc, ALineDrawnFromTheDocument) {
    CMavDoc* doc = Open(TwoHands(2));
    ASSERT_NE(doc, nullptr);
    MavDocLineSource source(*doc);
    MetrePair metre;
    ASSERT_TRUE(source.GetMetreAtMeasure(1, metre));
    EXPECT_EQ(metre.numerator, 4);
    EXPECT_EQ(metre.denominator, 4);
    const auto rh = static_cast<std::uint32_t>(doc->GetLessonState().targetTrack1);
    const auto lh = static_cast<std::uint32_t>(doc->GetLessonState().targetTrack2);
    CScoreItemList list;
    source.CollectDisplayChords(rh, 1, list);
    EXPECT_EQ(list.GetCount(), 4u);
    list.DeleteAll();
    CChordItem tied;
    source.TiedChordIntoMeasure(rh, 1, 0, tied);
    EXPECT_EQ(tied.Count(), 0); // quarters end on the bar line

    CScoreRenderer& r = scoreView.GetRenderer();
    r.m_ticksPerQuarter = doc->GetTrackList()->ticksPerQuarter;
    r.SetMetre(metre);
    r.m_drawingArea = ScoreRect{0, 0, 400, 160};
    for (int n : {0, 1}) {
        r.m_staves[n].m_visible = 1;
        r.m_staves[n].m_xStart = 4;
        r.m_staves[n].m_xEnd = 396;
    }
    r.m_staves[1].m_topY = 40;
    r.m_staves[0].m_topY = 110;
    CScoreLine line;
    for (int m = 0; m < 2; ++m) {
        CMeasureLayout layout;
        layout.m_number = m;
        layout.SetTimeSignature(metre);
        layout.m_timeSigShown = m == 0;
        layout.m_contentWidth = 120;
        line.AddMeasure(layout);
    }
    score_test::Canvas canvas(400, 160);
    EXPECT_EQ(r.DrawLine(*canvas.dc, source, line, 1, 0, rh, lh, kDefaultDrawingFlags), 1);
    EXPECT_GT(canvas.Ink(), 0);
    EXPECT_EQ(line.FindMeasure(1)->m_contentX, 4 + 34 + 15 + 9 + 120 + 9 + 1 + 9);
}

} // namespace
