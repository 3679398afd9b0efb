// The note view on a real lesson document, drawn into a canvas: its layout, the target and the
// played and wrong chords in their colours (against reviewed reference images), its status
// texts, measure commands and the document's hints.

#include "DocFakes.h"
#include "PrintEnvironment.h"
#include "ReferenceImage.h"
#include "score/ScoreTestCanvas.h"

#include "framework/Print.h"
#include "platform/Random.h"
#include "support/PngFile.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"

#include <fstream>
#include <string>

using namespace doc_test;

namespace {

// The window timer stands in for one that always starts: the view has no window here.
class TestChordVw : public CChordVw {
public:
    using CChordVw::OnTimer;
    // Holds the period last asked for, or 0 once killed, so a test can tell a running timer from a
    // stopped one. Ticks come only from tests calling OnTimer.
    unsigned timer = 0;

private:
    bool StartTimer(unsigned periodMs) override {
        timer = periodMs;
        return true;
    }
    void KillTimer() override { timer = 0; }
};

// Catches the text an update handler sets, so it can be compared without a status bar.
class TextUI : public fw::CmdUI {
public:
    explicit TextUI(fw::UINT id) : fw::CmdUI(id) {}
    void SetText(std::string_view text) override { this->text = text; }
    std::string text;
};

// Packs a short MIDI message with the status in the low byte, then the key, then velocity 90.
// NoteOn(74) gives 0x5A4A90.
std::uint32_t NoteOn(int note) {
    return 0x90u | (static_cast<std::uint32_t>(note) << 8) | (90u << 16);
}

constexpr int kWidth = 520;
constexpr int kHeight = 232;
const gdi::COLORREF kBackground = gdi::RGB(239, 239, 239);

// D major; every beat holds D5-F#5 over D3-A3, four measures.
LessonSpec DMajorChords() {
    LessonSpec spec;
    spec.keySignature = true;
    TrackSpec rh{"RH", {}};
    TrackSpec lh{"LH", {}};
    // Sixteen beats of 480 ticks end at 7680, which is four measures of 1920 ticks in the default
    // 4/4 metre.
    for (std::uint32_t beat = 0; beat < 16; ++beat) {
        rh.notes.push_back({beat * 480, 74, 480});
        rh.notes.push_back({beat * 480, 78, 480});
        lh.notes.push_back({beat * 480, 50, 480});
        lh.notes.push_back({beat * 480, 57, 480});
    }
    spec.tracks = {rh, lh};
    return spec;
}

class ChordVwTest : public DocFixture {
protected:
    ChordVwTest() : canvas(kWidth, kHeight, kBackground) {}
    // The view is a member of this class and dies before the base destructor closes the documents,
    // so it has to leave the document here.
    ~ChordVwTest() override {
        platform::ScriptRand({});
        if (doc)
            doc->DetachView(&view);
    }
    // The document comes first because the view's layout and initial update rely on being attached
    // to it. Each test starts with the bare staves already painted on the canvas.
    void SetUp() override {
        doc = OpenActive(DMajorChords());
        ASSERT_NE(doc, nullptr);
        doc->AddView(&view);
        view.SetDrawTarget(canvas.dc.get());
        view.Layout(kWidth, kHeight);
        view.OnInitialUpdate();
        Paint();
    }
    void Paint() {
        view.OnEraseBkgnd(*canvas.dc);
        view.OnDraw(*canvas.dc);
    }
    // Pixels of exactly `colour` in the columns x0..x1.
    int Count(gdi::COLORREF colour, int x0, int x1) const {
        // Both end columns are included, and each exact match adds 1. Blended edge pixels of
        // another shade do not count.
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = x0; x <= x1; ++x)
                n += canvas.At(x, y) == colour;
        return n;
    }
    // Start, and present a target with quarter heads on both staves.
    void ShowTarget() {
        // The script is set before the start so that the random draws made from then on take these
        // values in turn.
        platform::ScriptRand({1, 4, 4});
        view.OnGameStart();
        view.OnTimer(1);
        ASSERT_EQ(view.Game().State(), NOTESTATE_WAITING);
    }

    // The canvas is declared before the view and so outlives it, since the view keeps the canvas's
    // DC as its draw target.
    score_test::Canvas canvas;
    TestChordVw view;
    CMavDoc* doc = nullptr;
};

// Follows one target through right and wrong input to release. After ShowTarget nothing calls
// Paint, so the pixels checked are those the view draws itself through its draw target.
TEST_F(ChordVwTest, TargetThenPlayedAndWrongNotesInTheirColours) {
    const gdi::COLORREF green = gdi::RGB(0, 160, 0);
    const gdi::COLORREF red = gdi::RGB(208, 0, 0);
    ShowTarget();
    const int x = view.Game().TargetX();
    // The sum is 242, which puts the played chord at 338 and the wrong one at 146 in the checks
    // below.
    EXPECT_EQ(x, 24 + 191 + 27);
    EXPECT_EQ(view.timer, 40u);
    EXPECT_EQ(view.Game().Targets(), 1); // one target on two staves
    EXPECT_GT(canvas.Ink(kBackground), 0);
    training_test::ExpectReferenceImage(*canvas.bitmap, "note_target");

    // The target holds 50, 57, 74 and 78. Of the three keys only 74 belongs to it; 76 is counted
    // on staff 0 and 45 on staff 1.
    view.OnMidiInput(0, NoteOn(74)); // right
    view.OnMidiInput(0, NoteOn(76)); // wrong, treble
    view.OnMidiInput(0, NoteOn(45)); // wrong, bass
    view.OnTimer(1);
    EXPECT_EQ(view.Game().Played(0).Count(), 1);
    EXPECT_EQ(view.Game().Wrong(0).Count(), 1);
    EXPECT_EQ(view.Game().Wrong(1).Count(), 1);
    const int played = view.Game().PlayedX();
    const int wrong = view.Game().WrongX();
    EXPECT_EQ(played, x + 96);
    EXPECT_EQ(wrong, x - 96);
    EXPECT_GT(Count(green, played, played + 10), 40);
    EXPECT_GT(Count(red, wrong, wrong + 10), 80); // one head on each staff
    // With the positions above, no green may lie in columns 0 to 337 and no red in 157 to 519, so
    // neither colour strays towards the other chord.
    EXPECT_EQ(Count(green, 0, played - 1) + Count(red, wrong + 11, kWidth - 1), 0);
    training_test::ExpectReferenceImage(*canvas.bitmap, "note_played");

    // Releasing everything erases the played and wrong chords back to the bare staves.
    for (int n : {74, 76, 45})
        view.OnMidiInput(0, 0x80u | (static_cast<std::uint32_t>(n) << 8));
    view.OnTimer(1);
    // A full repaint on a second canvas supplies the expected pixels. It shows whether erasing in
    // place leaves the same result as drawing afresh.
    score_test::Canvas bare(kWidth, kHeight, kBackground);
    view.SetDrawTarget(bare.dc.get());
    view.OnEraseBkgnd(*bare.dc);
    view.OnDraw(*bare.dc);
    // One column, 4 pixels into each chord's position, is compared over the full height, here
    // columns 342 and 150.
    for (int y = 0; y < kHeight; ++y)
        for (int px : {view.Game().PlayedX() + 4, view.Game().WrongX() + 4})
            ASSERT_EQ(canvas.At(px, y), bare.At(px, y)) << px << "," << y;
}

TEST_F(ChordVwTest, ExplosionFramesThenTheTargetIsGone) {
    ShowTarget();
    score_test::Canvas shown(kWidth, kHeight, kBackground);
    // Keeps a copy of the picture before the explosion, because the view goes on drawing into the
    // same canvas.
    shown.dc->BitBlt(0, 0, kWidth, kHeight, canvas.dc.get(), 0, 0, gdi::Rop::SrcCopy);
    view.OnBombInfo(BOMB_EXPLODED, 0);
    for (int i = 0; i < 4; ++i)
        view.OnTimer(1);
    EXPECT_FALSE(canvas.SameAs(shown));
    training_test::ExpectReferenceImage(*canvas.bitmap, "note_explosion");
    // Four ticks stop in the middle of the animation for the reference image; six more bring it to
    // its end and the state to missed.
    for (int i = 0; i < 6; ++i)
        view.OnTimer(1);
    EXPECT_EQ(view.Game().State(), NOTESTATE_MISSED);
    const int x = view.Game().TargetX();
    // The 20 columns around the target are compared with those 60 pixels to the right, where only
    // staff lines run. With the target at 242, columns 238 to 257 must equal 298 to 317.
    for (int y = 0; y < kHeight; ++y)
        for (int px = x - 4; px < x + 16; ++px)
            ASSERT_EQ(canvas.At(px, y), canvas.At(px + 60, y)) << px << "," << y;
}

// The expected picture comes from a second view of the same document whose game was never started,
// so any trace of the paused target would show as a difference.
TEST_F(ChordVwTest, PausedGameHidesItsTarget) {
    ShowTarget();
    view.PauseGame();
    Paint();
    score_test::Canvas fresh(kWidth, kHeight, kBackground);
    TestChordVw other;
    doc->AddView(&other);
    other.SetDrawTarget(fresh.dc.get());
    other.Layout(kWidth, kHeight);
    other.OnInitialUpdate();
    other.OnEraseBkgnd(*fresh.dc);
    other.OnDraw(*fresh.dc);
    // This view is local while the document lives on, so it must be detached before the test
    // returns.
    doc->DetachView(&other);
    EXPECT_TRUE(canvas.SameAs(fresh));
}

TEST_F(ChordVwTest, StavesShowByHeight) {
    struct Row {
        int height;
        int treble, bass;
    };
    // Heights 177 and 176 sit on either side of the limit at which the bass staff disappears; at
    // 88 the treble is gone too.
    for (const Row& r : {Row{300, 1, 1}, Row{177, 1, 1}, Row{176, 1, 0}, Row{88, 0, 0}}) {
        view.Layout(400, r.height);
        EXPECT_EQ(view.NoteRenderer().GetStaff(0)->m_visible, r.treble) << r.height;
        EXPECT_EQ(view.NoteRenderer().GetStaff(1)->m_visible, r.bass) << r.height;
        EXPECT_EQ(view.NoteRenderer().GetStaff(0)->m_xEnd, 400 - 32);
    }
    // The last layout hid both staves, yet clef and key must still be set. Key 2 comes from the
    // two sharps in the lesson's key signature.
    EXPECT_EQ(view.NoteRenderer().GetStaff(0)->m_clef, kClefTreble);
    EXPECT_EQ(view.NoteRenderer().GetStaff(1)->m_clef, kClefBass);
    EXPECT_EQ(view.NoteRenderer().GetStaff(0)->m_key, 2);
}

TEST_F(ChordVwTest, StatusTextsAndMeasureCommands) {
    TextUI time(708), stage(702), measure(700), points(707);
    view.OnUpdateTime(time);
    view.OnUpdateStage(stage);
    view.OnUpdateMeasure(measure);
    view.OnUpdatePoints(points);
    EXPECT_EQ(time.text, "Time: 1.48");
    EXPECT_EQ(stage.text, "Stage 1/1");
    EXPECT_EQ(measure.text, "Meas 1/4");
    EXPECT_EQ(points.text, "Points 0");

    // Going back from the first measure stays at index 0. The text counts from one, so index 2
    // reads as measure 3.
    view.OnPreviousMeasure();
    EXPECT_EQ(view.Game().CurrentMeasure(), 0);
    view.OnNextMeasure();
    view.OnNextMeasure();
    EXPECT_EQ(view.Game().CurrentMeasure(), 2);
    view.OnUpdateMeasure(measure);
    EXPECT_EQ(measure.text, "Meas 3/4");
}

TEST_F(ChordVwTest, HintsPauseAndRestartTheGame) {
    ShowTarget();
    view.OnUpdateHint(nullptr, HINT_SECTIONCHOICE, &doc->GetLessonState());
    EXPECT_EQ(view.Game().State(), NOTESTATE_PAUSED);
    // Unlike the first start in ShowTarget, resuming needs no timer tick to be waiting again.
    view.OnGameStart();
    EXPECT_EQ(view.Game().State(), NOTESTATE_WAITING);

    // A hint whose lesson state names phrase mode pauses too.
    doc->GetLessonState().mode = GAMEMODE_PHRASE;
    view.OnUpdateHint(nullptr, HINT_NOTE_ENTERED, &doc->GetLessonState());
    EXPECT_EQ(view.Game().State(), NOTESTATE_PAUSED);
    doc->GetLessonState().mode = GAMEMODE_NOTE;

    // The key arrives while the game is paused. The stage change must then leave an idle game with
    // shields at 100 and the timer stopped.
    view.OnMidiInput(0, NoteOn(90));
    view.OnUpdateHint(nullptr, HINT_STAGE_CHANGED, &doc->GetLessonState());
    EXPECT_EQ(view.Game().State(), NOTESTATE_IDLE);
    EXPECT_EQ(view.Game().Shields(), 100);
    EXPECT_EQ(view.timer, 0u);
}

// Plays all four keys of the target. The last one completes it at once, with no timer tick in
// between.
TEST_F(ChordVwTest, ResultsAreThePoints) {
    ShowTarget();
    view.OnMidiInput(0, NoteOn(74));
    view.OnMidiInput(0, NoteOn(78));
    view.OnMidiInput(0, NoteOn(50));
    view.OnMidiInput(0, NoteOn(57));
    ASSERT_EQ(view.Game().State(), NOTESTATE_COMPLETED);
    const ViewResults r = view.GetResults();
    EXPECT_GT(r.correct, 0);
    EXPECT_EQ(r.correct, view.Game().Points());
    EXPECT_EQ(r.total + r.percent, 0);
    EXPECT_EQ(view.SessionCounters().passed, 1);
}

TEST_F(ChordVwTest, PrintsTheStavesAndTheTargetShown) {
    ASSERT_TRUE(view.HasCommandHandler(ID_FILE_PRINT));
    ShowTarget();
    // This copy of the screen serves twice: as the picture the page must match, and as proof that
    // printing did not draw on the canvas.
    score_test::Canvas screen(kWidth, kHeight, kBackground);
    screen.dc->BitBlt(0, 0, kWidth, kHeight, canvas.dc.get(), 0, 0, gdi::Rop::SrcCopy);
    // The page shows what the screen shows, and the screen is left alone.
    score_test::Canvas page(kWidth, kHeight, kBackground);
    fw::PrintInfo info;
    view.OnPrint(*page.dc, info);
    testing_support::WritePng(*page.bitmap, dir.File("note_page.png"));
    EXPECT_TRUE(page.SameAs(screen));
    EXPECT_TRUE(canvas.SameAs(screen));

    training_test::PrintEnvironment::Need();
    const std::string pdf = dir.File("notes.pdf");
    ASSERT_TRUE(fw::PrintViewToPdf(view, pdf));
    std::ifstream in(pdf, std::ios::binary);
    // Five bytes are enough, since a PDF file begins with this signature.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

} // namespace
