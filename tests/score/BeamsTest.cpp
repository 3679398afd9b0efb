// Smooth lines, beam-group directions, stems and beam lines, and the drawn beams with their
// partial beams and flags.

#include "MeasureFixture.h"
#include "ReferenceImage.h"
#include "ScoreTestCanvas.h"

#include "score/Beams.h"
#include "score/ChordDraw.h"
#include "score/MeasureDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using gdi::RGB;
using score_test::Canvas;
using score_test::kTreble;
using score_test::kTrebleTop;
using score_test::MeasureFixture;

constexpr gdi::COLORREF kWhite = RGB(255, 255, 255);
constexpr gdi::COLORREF kBlack = RGB(0, 0, 0);

// Smooth lines

TEST(SmoothLineTest, AFlatLineHasTwoSolidRowsBetweenBlendedEdges) {
    Canvas c(40, 30);
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, 20.0f, 30.0f, 20.0f, 3.9f, kWhite), 1);
    // Centred on 20: the top edge row 18 is 55 % of the way to white, rows 19 and 20 black, the
    // bottom edge row 21 45 % of the way.
    for (int x = 10; x <= 30; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(c.At(x, 17), kWhite);
        EXPECT_EQ(c.At(x, 18), RGB(140, 140, 140));
        EXPECT_EQ(c.At(x, 19), kBlack);
        EXPECT_EQ(c.At(x, 20), kBlack);
        EXPECT_EQ(c.At(x, 21), RGB(114, 114, 114));
        EXPECT_EQ(c.At(x, 22), kWhite);
    }
    EXPECT_EQ(c.At(9, 19), kWhite);
    EXPECT_EQ(c.At(31, 19), kWhite);
}

TEST(SmoothLineTest, EdgesBlendOnlyOverTheBackgroundAndTowardsIt) {
    // A staff line under the edge row stays as it is.
    Canvas c(40, 30);
    for (int x = 0; x < 40; ++x)
        c.bitmap->SetPixel(x, 18, RGB(65, 65, 65));
    DrawSmoothLine(*c.dc, 10.0f, 20.0f, 30.0f, 20.0f, 3.9f, kWhite);
    EXPECT_EQ(c.At(20, 18), RGB(65, 65, 65));
    EXPECT_EQ(c.At(20, 21), RGB(114, 114, 114));

    // A pen lighter than a dark background: the edges lie between the two.
    const gdi::COLORREF dark = RGB(50, 50, 50);
    Canvas d(40, 30, dark);
    auto pen = gdi::CreatePen(gdi::PenStyle::Solid, 1, RGB(200, 200, 200));
    d.dc->SelectObject(pen.get());
    DrawSmoothLine(*d.dc, 10.0f, 20.0f, 30.0f, 20.0f, 3.9f, dark);
    EXPECT_EQ(d.At(20, 19), RGB(200, 200, 200));
    EXPECT_EQ(d.At(20, 18), RGB(117, 117, 117));
    EXPECT_EQ(d.At(20, 21), RGB(132, 132, 132));
}

TEST(SmoothLineTest, SteepNonFiniteAndFarLines) {
    Canvas c(40, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, 5.0f, 20.0f, 30.0f, 3.9f, kWhite), 1); // steep
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, 5.0f, 20.0f, 15.0f, 3.9f, kWhite), 1); // 45 degrees
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, nan, 30.0f, 20.0f, 3.9f, kWhite), 1);
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, 20.0f, inf, 20.0f, 3.9f, kWhite), 1);
    EXPECT_EQ(DrawSmoothLine(*c.dc, 10.0f, 20.0f, 10.0f, 20.0f, 3.9f, kWhite), 1); // a point
    EXPECT_EQ(c.Ink(), 0);

    // Coordinates beyond 10000 are drawn as 10000.
    Canvas far(40, 40);
    Canvas limit(40, 40);
    DrawSmoothLine(*far.dc, 0.0f, 10.0f, 20000.0f, 30.0f, 1.1f, kWhite);
    DrawSmoothLine(*limit.dc, 0.0f, 10.0f, 10000.0f, 30.0f, 1.1f, kWhite);
    EXPECT_GT(limit.Ink(), 0);
    EXPECT_TRUE(far.SameAs(limit));
}

TEST(SmoothLineTest, BeamLineChoosesTheSmoothOrThePlainPath) {
    MeasureFixture f;
    Canvas smooth(40, 40);
    Canvas plain(40, 40);
    f.r.m_smoothBeamLines = 1;
    smooth.dc->SelectObject(f.r.BeamPen());
    EXPECT_EQ(f.r.DrawBeamLine(*smooth.dc, 10.0f, 5.0f, 14.0f, 35.0f, 4.0f, kWhite), 1);
    EXPECT_EQ(smooth.Ink(), 0); // steep: nothing
    EXPECT_EQ(smooth.dc->GetCurrentPen(), f.r.BeamPen());

    // The plain path: the selected 4-pixel pen from (10, 20) to (30 + 1, 20), so x 10 to 30.
    f.r.m_smoothBeamLines = 0;
    plain.dc->SelectObject(f.r.BeamPen());
    f.r.DrawBeamLine(*plain.dc, 10.7f, 20.9f, 30.2f, 20.2f, 4.0f, kWhite);
    for (int x = 8; x < 34; ++x)
        for (int y = 16; y < 24; ++y)
            EXPECT_EQ(plain.At(x, y), (x >= 10 && x <= 30 && y >= 18 && y <= 21) ? kBlack : kWhite)
                << x << "," << y;
    f.r.DrawBeamLine(*plain.dc, 2.0f, 1.0f, 4.0f, 15.0f, 4.0f, kWhite);
    EXPECT_EQ(plain.At(3, 8), kBlack); // steep lines are drawn by the plain pen
}

// Group extremes and directions

TEST(BeamGroupTest, DirectionAndReferenceItemFollowTheWeightedMean) {
    struct Case {
        const char* what;
        std::vector<std::vector<int>> items; // pitches per item; empty for a rest
        int direction;
        int reference;
    };
    const Case cases[] = {
        {"low eighths stem up from the highest", {{64}, {67}}, -1, 1},
        {"high eighths stem down from the lowest", {{72}, {76}}, 1, 0},
        // (3 x 63 + 84) / 4 = 68 lies below the middle line; the items' plain mean 73 would not.
        {"chords weigh by their notes", {{60, 64, 67}, {84}}, -1, 1},
        // A rest counts as B4: (71 + 69) / 2 = 70, B flat, on the middle line.
        {"a rest counts as the middle line", {{}, {69}}, 1, 1},
        {"the first of equal extremes is the reference", {{64}, {67}, {67}}, -1, 1},
        {"the middle line takes stems down", {{71}, {71}}, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        int x = 100;
        for (const auto& pitches : k.items) {
            if (pitches.empty()) {
                f.Rest(480, x);
            } else {
                CChordItem* c = f.Chord({}, 480, x);
                for (int p : pitches) {
                    ChordNote note;
                    note.pitch = static_cast<std::uint8_t>(p);
                    c->AddNote(note);
                }
            }
            x += 30;
        }
        f.Group({static_cast<int>(k.items.size())});
        f.r.ComputeGroupExtents(kTreble, f.layout);
        EXPECT_EQ(f.G(0).m_stemDirection, k.direction);
        EXPECT_EQ(f.G(0).m_referenceItem, k.reference);
        for (std::size_t i = 0; i < k.items.size(); ++i)
            EXPECT_EQ(f.layout.GetAt(i)->m_stemDirection, k.items[i].empty() ? 0 : k.direction);
    }
}

TEST(BeamGroupTest, LoneRestsAndWholeNotesHaveNoStem) {
    MeasureFixture f;
    f.Rest(960, 100);
    f.Chord({64}, 3840, 150);
    f.Chord({84}, 480, 200);
    f.Group({1, 1, 1});
    f.r.ComputeGroupExtents(kTreble, f.layout);
    EXPECT_EQ(f.G(0).m_stemDirection, 0);
    EXPECT_EQ(f.G(0).m_averagePosition, 4);
    EXPECT_EQ(f.G(0).m_lowestPosition, 5); // A4 and D flat 5 either side of the middle line
    EXPECT_EQ(f.G(0).m_highestPosition, 2);
    EXPECT_EQ(f.G(1).m_stemDirection, -1);
    EXPECT_EQ(f.layout.GetAt(1)->m_stemDirection, 0);
    EXPECT_EQ(f.G(2).m_stemDirection, 1);
    EXPECT_EQ(f.G(2).m_highestPosition, -4);
}

// Stems and beam lines

TEST(BeamLineTest, FlatBeamsHangFromTheExtremeNote) {
    MeasureFixture f;
    f.Chord({64}, 480, 100); // E4, stems up
    f.Chord({67}, 480, 130); // G4
    f.Chord({72}, 480, 200); // C5, stems down
    f.Chord({76}, 480, 230); // E5
    f.Group({2, 2});
    f.Prepare();
    f.layout.ComputeGroupBeam(1, 0, kTreble, kTrebleTop, kBeamOffset);
    f.layout.ComputeGroupBeam(1, 1, kTreble, kTrebleTop, kBeamOffset);
    const CBeamGroup& up = f.G(0);
    EXPECT_EQ(up.m_startX, 108);
    EXPECT_EQ(up.m_endX, 138);
    // G4's head top (40 + 24 - 4) less 18; stems start just below each note.
    EXPECT_FLOAT_EQ(up.m_startY, 42.0f);
    EXPECT_FLOAT_EQ(up.m_endY, 42.0f);
    EXPECT_FLOAT_EQ(up.m_stemStarts[0], 71.0f);
    EXPECT_FLOAT_EQ(up.m_stemStarts[1], 63.0f);
    const CBeamGroup& down = f.G(1);
    EXPECT_EQ(down.m_startX, 200);
    EXPECT_EQ(down.m_endX, 230);
    // C5's head top (40 + 12 - 4) and 18 + 12 further down.
    EXPECT_FLOAT_EQ(down.m_startY, 78.0f);
    EXPECT_FLOAT_EQ(down.m_endY, 78.0f);
    EXPECT_FLOAT_EQ(down.m_stemStarts[0], 53.0f);
    EXPECT_FLOAT_EQ(down.m_stemStarts[1], 45.0f);
    // The box reaches from the beam to the lowest head.
    EXPECT_EQ(down.m_box.bottom, 78);
    EXPECT_EQ(up.m_box.top, 42);
    EXPECT_EQ(up.m_box.bottom, 40 + 32 + 4);
}

TEST(BeamLineTest, SlopesAreAThirdOfTheNotesWithinTheirLimits) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> items; // pitch, x
        float first;                            // stem end at the first and last stem
        float last;
    };
    const Case cases[] = {
        // E4 to C6 over 32 pixels: a third of -1.5 is cut to -6.4 / 32; stems down from E4.
        {"steep rise cut to 6.4 pixels", {{64, 100}, {84, 132}}, 98.0f, 98.0f - 6.4f},
        // E4 to F4 over 150 pixels: -0.0089 is flat; over 120 pixels -0.0111 stays.
        {"nearly flat is flat", {{64, 100}, {65, 250}}, 46.0f, 46.0f},
        {"gentle slope kept", {{64, 100}, {65, 220}}, 46.0f + 112.0f / 90.0f, 46.0f - 8.0f / 90.0f},
        {"equal outer notes are flat", {{64, 100}, {72, 120}, {64, 140}}, 30.0f, 30.0f},
        // Falling G4 F4 E4: stems up, hung from G4 (whose x, not stem x, is the reference).
        {"falling", {{67, 100}, {65, 120}, {64, 140}}, 42.0f + 8.0f / 15.0f, 42.0f + 48.0f / 15.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        for (const auto& [pitch, x] : k.items)
            f.Chord({pitch}, 480, x);
        f.Group({static_cast<int>(k.items.size())});
        f.Prepare();
        f.layout.ComputeGroupBeam(0, 0, kTreble, kTrebleTop, kBeamOffset);
        EXPECT_NEAR(f.G(0).m_startY, k.first, 1e-3);
        EXPECT_NEAR(f.G(0).m_endY, k.last, 1e-3);
    }
}

TEST(BeamLineTest, ItemsSharingOneXGiveAFlatFiniteBeam) {
    MeasureFixture f;
    f.Chord({64}, 240, 100);
    f.Chord({72}, 240, 100);
    f.Chord({67}, 240, 100);
    f.Group({3});
    f.Prepare();
    EXPECT_EQ(f.layout.ComputeGroupBeam(0, 0, kTreble, kTrebleTop, kBeamOffset), 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(f.G(0).m_stemEnds[i]));
    EXPECT_EQ(f.G(0).m_startY, f.G(0).m_endY);
    Canvas c(400, 200);
    EXPECT_EQ(f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0), 1);
    EXPECT_GT(c.Ink(), 0);
}

TEST(BeamLineTest, LoneChordsGetStemsOfTheirOwn) {
    struct Case {
        const char* what;
        std::vector<int> pitches;
        int value;
        float start;
        float end;
    };
    const Case cases[] = {
        // F3 on position 14, stem up: max(28, 40), a 32nd max(28, 40 - 8).
        {"eighth below the staff", {53}, 480, 40 + 56 - 1, 40 + 56 - 1 - 40},
        {"32nd below the staff", {53}, 120, 40 + 56 - 1, 40 + 56 - 1 - 32},
        {"16th below the staff", {53}, 240, 40 + 56 - 1, 40 + 56 - 1 - 40}, // no 32nd's cut
        {"quarter in the staff", {64}, 960, 40 + 32 - 1, 40 + 32 - 1 - 28},
        {"chord spans its notes", {60, 67}, 960, 40 + 40 - 1, 40 + 40 - 1 - 44},
        // C6 on position -4, stem down: max(28, 32) from the head's foot.
        {"eighth above the staff", {84}, 480, 40 - 16 + 1, 40 - 16 + 1 + 32},
        {"whole note", {64}, 3840, 40 + 32 - 1, 40 + 32 - 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        CChordItem* c = f.Chord({}, k.value, 100);
        for (int p : k.pitches) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(p);
            c->AddNote(note);
        }
        f.Group({1});
        f.Prepare();
        f.layout.ComputeGroupBeam(0, 0, kTreble, kTrebleTop, kBeamOffset);
        EXPECT_FLOAT_EQ(f.G(0).m_stemStarts[0], k.start);
        EXPECT_FLOAT_EQ(f.G(0).m_stemEnds[0], k.end);
        // The beam height is the stem's end, so a bracket over lone notes clears their stems.
        EXPECT_FLOAT_EQ(f.G(0).m_startY, k.end);
        EXPECT_LE(f.G(0).m_box.top, static_cast<int>(std::min(k.start, k.end)));
    }
}

TEST(BeamLineTest, ATupletLearnsTheDirectionOfTheGroupStartingIt) {
    MeasureFixture f;
    TupletGroup t;
    t.kind = 2;
    t.startTick = 0;
    t.endTick = 120;
    f.layout.AddTupletGroup(t);
    t.startTick = 120;
    t.endTick = 240;
    t.stemsUp = 1;
    f.layout.AddTupletGroup(t);
    f.Chord({64}, 480, 100, 0);
    f.Chord({64}, 480, 120, 40);
    f.Chord({76}, 480, 140, 120);
    f.Chord({76}, 480, 160, 160);
    f.Group({2, 2});
    f.Prepare();
    f.layout.ComputeGroupBeam(0, 0, kTreble, kTrebleTop, kBeamOffset);
    f.layout.ComputeGroupBeam(0, 1, kTreble, kTrebleTop, kBeamOffset);
    EXPECT_EQ(f.layout.m_tuplets[0].stemsUp, 1);
    EXPECT_EQ(f.layout.m_tuplets[1].stemsUp, 0);
}

// Drawn beams: flat beams with the plain 4-pixel pen, so each beam covers rows y - 2 to y + 1.
// Every group below hangs from E4 with stems up: primary beam at y 50, second 56, third 62.

struct BeamCase {
    const char* what;
    std::vector<int> values; // display values of E4s 20 pixels apart from x 100 (stems at 108)
    // Pixels expected inked (true) or clear at (x, level).
    std::vector<std::tuple<int, int, bool>> probes;
    MetrePair metre{4, 4};
};

TEST(DrawBeamsTest, BeamsJoinsAndPartialBeams) {
    const BeamCase cases[] = {
        {"four 16ths: primary and second beam across all",
         {240, 240, 240, 240},
         {{118, 1, true}, {158, 1, true}, {118, 2, true}, {158, 2, true}, {138, 3, false}}},
        {"dotted eighth and 16th: the 16th's stub points left",
         {720, 240},
         {{118, 1, true}, {124, 2, true}, {127, 2, true}, {119, 2, false}, {110, 2, false}}},
        {"16th and dotted eighth: the 16th's stub points right",
         {240, 720},
         {{118, 1, true}, {110, 2, true}, {115, 2, true}, {117, 2, false}, {125, 2, false}}},
        {"eight 32nds: second and third beams break after the fourth",
         {120, 120, 120, 120, 120, 120, 120, 120},
         {{178, 1, true},
          {158, 2, true},
          {158, 3, true},
          {178, 2, false},
          {178, 3, false},
          {198, 2, true},
          {238, 3, true}}},
        {"eighths: one beam", {480, 480}, {{118, 1, true}, {118, 2, false}}},
        {"16th, 32nd, 16th, 32nd, 16th: the counter past its limit starts the next unit, so the "
         "last 16th keeps its second beam",
         {240, 120, 240, 120, 240},
         {{178, 2, true}, {178, 3, false}, {183, 3, false}}},
        {"16th, 32nd, 16th, 32nd, 16th: the second beam runs across all five, the middle 16th "
         "over the eighth's end included; each 32nd has its own third-level partial beam",
         {240, 120, 240, 120, 240},
         {{118, 2, true},
          {138, 2, true},
          {158, 2, true},
          {178, 2, true},
          {118, 3, false},
          {132, 3, true},
          {142, 3, false},
          {158, 3, false},
          {172, 3, true}}},
        {"three 32nds, a 16th over the eighth's end, three 32nds: one second beam across, the "
         "third beams on each side of the 16th",
         {120, 120, 120, 240, 120, 120, 120},
         {{118, 2, true},
          {158, 2, true},
          {178, 2, true},
          {218, 2, true},
          {138, 3, true},
          {158, 3, false},
          {178, 3, false},
          {198, 3, true},
          {218, 3, true}}},
        {"eighth, 32nd, dotted 16th: the 32nd and the dotted 16th share the second beam",
         {480, 120, 360},
         {{118, 1, true}, {138, 2, true}, {118, 2, false}, {132, 3, true}, {142, 3, false}}},
        {"6/8, a 32nd starting the second eighth before an eighth: its second beam is a partial "
         "beam like its third",
         {120, 120, 120, 120, 120, 480, 240, 120},
         {{178, 2, false}, {192, 2, true}, {192, 3, true}, {198, 2, false}, {238, 2, true}},
         {6, 8}},
    };
    for (const BeamCase& k : cases) {
        SCOPED_TRACE(k.what);
        MeasureFixture f;
        f.r.m_ticksPerQuarter = 120;
        f.r.SetMetre(k.metre);
        f.r.m_flatBeams = 1;
        f.r.m_smoothBeamLines = 0;
        int x = 100;
        for (int v : k.values) {
            f.Chord({64}, v, x);
            x += 20;
        }
        f.Group({static_cast<int>(k.values.size())});
        f.Prepare();
        Canvas c(400, 200);
        const gdi::Pen* before = c.dc->GetCurrentPen();
        EXPECT_EQ(f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0), 1);
        EXPECT_EQ(c.dc->GetCurrentPen(), before);
        for (const auto& [px, level, inked] : k.probes) {
            const int y = 50 + 6 * (level - 1);
            EXPECT_EQ(c.At(px, y) == kBlack, inked) << "x " << px << " level " << level;
        }
        // Black stems from below each note up into the primary beam.
        for (std::size_t i = 0; i < k.values.size(); ++i)
            EXPECT_EQ(c.At(108 + 20 * static_cast<int>(i), 65), kBlack);
    }
}

TEST(DrawBeamsTest, LoneShortNotesGetFlagsAndHiddenStavesDrawNothing) {
    MeasureFixture f;
    f.Chord({64}, 480, 100); // stem up, eighth flag right of the stem
    f.Chord({76}, 240, 200); // stem down, 16th flag
    f.Chord({64}, 960, 300); // quarter: a stem, no flag
    f.Group({1, 1, 1});
    f.Prepare();
    Canvas c(400, 200);
    EXPECT_EQ(f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0), 1);
    // Stem of the eighth from y 71 up to 43 (28 pixels), its flag hanging right of the stem.
    EXPECT_EQ(c.At(108, 70), kBlack);
    EXPECT_EQ(c.At(108, 44), kBlack);
    EXPECT_EQ(c.At(108, 42), kWhite);
    int flagInk = 0;
    for (int y = 44; y < 44 + 28; ++y)
        for (int x = 109; x < 116; ++x)
            flagInk += c.At(x, y) != kWhite;
    EXPECT_GT(flagInk, 10);
    int quarterInk = 0;
    for (int y = 30; y < 80; ++y)
        for (int x = 309; x < 316; ++x)
            quarterInk += c.At(x, y) != kWhite;
    EXPECT_EQ(quarterInk, 0);
    // The down-stem 16th's stem at its x, from below E5 down 28 pixels.
    EXPECT_EQ(c.At(200, 46), kBlack);
    EXPECT_EQ(c.At(200, 72), kBlack);

    // Erasing (mode 14) takes the flags away with the stems: the flag boxes show the staff lines
    // and nothing else.
    Canvas lines(400, 200);
    lines.dc->SelectObject(f.r.StaffPen());
    f.r.m_staves[kTreble].DrawLines(*lines.dc);
    Canvas erased(400, 200);
    erased.dc->SelectObject(f.r.StaffPen());
    f.r.m_staves[kTreble].DrawLines(*erased.dc);
    f.r.DrawBeamsAndFlags(*erased.dc, kTreble, f.layout, 0, kModeBlack, 0);
    f.r.DrawBeamsAndFlags(*erased.dc, kTreble, f.layout, 0, kModeErase, 0);
    for (int x0 : {108, 200}) {
        for (int y = 0; y < 200; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                ASSERT_EQ(erased.At(x, y), lines.At(x, y)) << x << "," << y;
    }

    f.r.m_staves[kTreble].m_visible = 0;
    Canvas hidden(400, 200);
    EXPECT_EQ(f.r.DrawBeamsAndFlags(*hidden.dc, kTreble, f.layout, 0, kModeBlack, 0), 0);
    EXPECT_EQ(hidden.Ink(), 0);
}

struct RowNote {
    int pitch;
    int value;
};

// Beamed groups on a treble staff, their heads drawn as a measure draws them, matched against the
// reference image `name`.
void ExpectBeamRow(const std::vector<std::vector<RowNote>>& groups, const char* name) {
    constexpr int kWidth = 760;
    MeasureFixture f(kWidth, RGB(239, 239, 239));
    Canvas c(kWidth, 110, RGB(239, 239, 239));
    int x = 40;
    std::vector<int> sizes;
    for (const auto& g : groups) {
        for (const RowNote& n : g) {
            f.Chord({n.pitch}, n.value, x);
            x += n.value == 720 || n.value == 360 ? 34 : 22;
        }
        sizes.push_back(static_cast<int>(g.size()));
        x += 20;
    }
    f.Group(sizes);
    f.Prepare();
    c.dc->SelectObject(f.r.StaffPen());
    f.r.m_staves[kTreble].DrawLines(*c.dc);
    f.r.m_staves[kTreble].DrawClef(*c.dc, 6, kModeBlack);
    // The chords as a measure draws them: heads with their dots and ledger lines, no stems.
    for (std::size_t i = 0; i < f.layout.GetCount(); ++i) {
        auto* chord = static_cast<CChordItem*>(f.layout.GetAt(i));
        chord->m_layout.noteheadKind = kNoteheadFilled;
        chord->m_layout.dotted = chord->m_displayValue == 720 || chord->m_displayValue == 360;
        EXPECT_EQ(f.r.DrawChordInLayout(*c.dc, kTreble, chord->m_layout, kTieNone, 0, kModeBlack,
                                        kDefaultDrawingFlags & kMeasureChordFlags),
                  1);
    }
    EXPECT_EQ(f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0), 1);
    EXPECT_TRUE(score_test::MatchesReference(c, name));
}

// Beamed groups on a treble staff as a student meets them: eighths rising and falling, flat and
// falling 16ths, dotted eighth and 16th both ways, rising 32nds, and lone flagged notes.
TEST(DrawBeamsTest, MatchesTheReviewedBeamRow) {
    ExpectBeamRow(
        {
            {{60, 480}, {64, 480}},
            {{76, 480}, {72, 480}},
            {{67, 240}, {67, 240}, {67, 240}, {67, 240}},
            {{81, 240}, {77, 240}, {74, 240}, {71, 240}},
            {{62, 720}, {65, 240}},
            {{71, 240}, {74, 720}},
            {{64, 120}, {65, 120}, {67, 120}, {69, 120}},
            {{65, 480}},
            {{81, 240}},
        },
        "beams");
}

// Beats mixing 16ths and 32nds: every note shows as many beams as its value has.
TEST(DrawBeamsTest, MatchesTheReviewedMixedBeamRow) {
    ExpectBeamRow(
        {
            {{67, 240}, {69, 120}, {71, 240}, {72, 120}, {74, 240}},
            {{76, 240}, {74, 120}, {72, 240}, {71, 120}, {69, 240}},
            {{64, 120}, {65, 120}, {67, 120}, {69, 240}, {71, 120}, {72, 120}, {74, 120}},
            {{62, 480}, {65, 120}, {69, 360}},
        },
        "beams_mixed");
}

// A renderer lacking any one of its drawing objects still draws what it can, and nothing with
// the object it lacks: no plain beams without the beam pen.
TEST(DrawBeamsTest, AMissingDrawingObjectDrawsNothingOfItsOwn) {
    bool sawMissingBeamPen = false;
    for (int k = 0; k < 80; ++k) {
        SCOPED_TRACE(k);
        gdi::InjectCreateFailure(k);
        MeasureFixture f;
        gdi::InjectCreateFailure(-1);
        f.r.m_flatBeams = 1;
        f.r.m_smoothBeamLines = 0;
        for (int i = 0; i < 4; ++i)
            f.Chord({64}, 240, 100 + 20 * i);
        f.Group({4});
        f.Prepare();
        Canvas c(400, 200);
        EXPECT_EQ(f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0), 1);
        if (!f.r.BeamPen()) {
            sawMissingBeamPen = true;
            EXPECT_NE(c.At(118, 50), kBlack);
            EXPECT_NE(c.At(118, 56), kBlack);
        }
    }
    EXPECT_TRUE(sawMissingBeamPen);
}

} // namespace

// 6/8, 16th, eighth, 16th, eighth in one beat: the first 16th's stub points right, into its
// eighth; the second 16th ends the beat's second eighth, so its stub points left.
TEST(DrawBeamsTest, PartialBeamSidesInSixEight) {
    MeasureFixture f;
    f.r.m_ticksPerQuarter = 120;
    f.r.SetMetre(MetrePair{6, 8});
    f.r.m_flatBeams = 1;
    f.r.m_smoothBeamLines = 0;
    int x = 100;
    for (int v : {240, 480, 240, 480}) {
        f.Chord({64}, v, x);
        x += 20;
    }
    f.Group({4});
    f.Prepare();
    Canvas c(400, 200);
    f.r.DrawBeamsAndFlags(*c.dc, kTreble, f.layout, 0, kModeBlack, 0);
    const int second = 50 + 6;
    EXPECT_EQ(c.At(112, second), kBlack);
    EXPECT_NE(c.At(104, second), kBlack);
    EXPECT_EQ(c.At(144, second), kBlack);
    EXPECT_NE(c.At(152, second), kBlack);
}
