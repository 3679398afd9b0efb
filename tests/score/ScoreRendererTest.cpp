// The score renderer: construction values, its drawing objects and what happens without them.

#include "ScoreTestCanvas.h"

#include "gdi/Resources.h"
#include "platform/Random.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

namespace {

using score_test::Canvas;

// The scripted random numbers and the injected creation failure outlive a renderer, so both are
// reset after each test, even one that an ASSERT ended early. Otherwise the next test would start
// with them still in force.
class ScoreRendererTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ScriptRand({});
        gdi::InjectCreateFailure(-1);
    }
};

TEST_F(ScoreRendererTest, ConstructionValues) {
    CScoreRenderer r;
    EXPECT_EQ(r.m_ticksPerQuarter, 120);
    EXPECT_EQ(r.m_timeSignature.numerator, 4);
    EXPECT_EQ(r.m_timeSignature.denominator, 4);
    EXPECT_EQ(r.m_resolution, 30);
    EXPECT_EQ(r.m_restsInBeams, 0);
    EXPECT_EQ(r.m_flatBeams, 0);
    EXPECT_EQ(r.m_smoothBeamLines, 1);
    EXPECT_EQ(r.m_showFingering, 1);
    EXPECT_EQ(r.GetHighlightColour(), gdi::RGB(255, 255, 255));
    for (int n = 0; n < kStaffCount; ++n) {
        SCOPED_TRACE(n);
        const CStaff& s = r.m_staves[n];
        // Even staves start as bass and odd ones as treble; PositionsOnTheRenderersStaves relies
        // on this.
        EXPECT_EQ(s.m_clef, n % 2 == 0 ? kClefBass : kClefTreble);
        EXPECT_EQ(s.m_key, 0);
        EXPECT_EQ(s.m_visible, 0);
        EXPECT_EQ(s.m_xStart, 0);
        EXPECT_EQ(s.m_xEnd, 0);
        EXPECT_EQ(s.m_topY, 0);
    }
    EXPECT_EQ(r.GetStaff(12), nullptr);
    EXPECT_EQ(r.GetStaff(-1), nullptr);
    // Until a document gives its grid, the renderer holds the document's default one.
    const int steps[5] = {60, 80, 80, 96, 68};
    const int numbers[5] = {2, 6, 3, 5, 7};
    const int enabled[5] = {1, 0, 1, 0, 0};
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(r.m_tupletGrid.step[g], steps[g]);
        EXPECT_EQ(r.m_tupletGrid.tupletNumber[g], numbers[g]);
        EXPECT_EQ(r.m_tupletGrid.enabled[g], enabled[g]);
    }
    // The pens for staff lines and stems are not separate objects at first: they point at the
    // renderer's own staff and black pens.
    EXPECT_EQ(r.m_staffLinePen, r.StaffPen());
    EXPECT_EQ(r.m_stemPen, r.BlackPen());
    ASSERT_TRUE(r.BeamPen());
    EXPECT_EQ(r.BeamPen()->Width(), 4);
    EXPECT_EQ(r.BeamPen()->Cap(), gdi::EndCap::Flat);
    EXPECT_EQ(r.StaffPen()->Colour(), gdi::RGB(65, 65, 65));
    ASSERT_TRUE(r.FingeringFont());
    ASSERT_TRUE(r.TupletFont());
    EXPECT_NE(r.TupletFont()->FilePath().find("LiberationSerif-BoldItalic"), std::string::npos);
}

TEST_F(ScoreRendererTest, TimeSymbolSwitchComesFromTheRandomSource) {
    const struct {
        // The draws that turn the symbols on are the multiples of four: 32764 is 4 * 8191, while
        // 32767 leaves a remainder of 3.
        int draw;
        int expected;
    } cases[] = {{0, 1}, {4, 1}, {32764, 1}, {1, 0}, {2, 0}, {32767, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw);
        // The script has to be set before the renderer exists, because the constructor takes the
        // draw.
        platform::ScriptRand({c.draw});
        CScoreRenderer r;
        EXPECT_EQ(r.m_timeSymbols, c.expected);
    }
}

TEST_F(ScoreRendererTest, PreferredWidth) {
    CScoreRenderer r;
    // The width is 113 plus 144 for each resolution step in a 4/4 measure. With the defaults that
    // is 4 * 120 / 30 = 16 steps, so 16 * 144 + 113 = 2417; a resolution of 120 leaves 4 steps and
    // 689.
    EXPECT_EQ(r.PreferredWidth(), 2417);
    r.m_resolution = 120;
    EXPECT_EQ(r.PreferredWidth(), 689);
    r.m_ticksPerQuarter = 480;
    r.m_resolution = 60;
    EXPECT_EQ(r.PreferredWidth(), 32 * 144 + 113);
    r.m_resolution = 0; // no division by zero
    EXPECT_EQ(r.PreferredWidth(), 113);
}

TEST_F(ScoreRendererTest, GlyphBitmapsHaveTheirSizes) {
    const struct {
        ScoreGlyph glyph;
        int resource;
        int width;
        // A notehead strip is 135 pixels wide: 15 cells of 9 pixels, one for each mode from 0 to
        // 14.
        int height;
    } cases[] = {
        {ScoreGlyph::HeadsWhole, 228, 135, 8},      {ScoreGlyph::HeadsHalf, 226, 135, 8},
        {ScoreGlyph::HeadsFilled, 227, 135, 8},     {ScoreGlyph::FlagUp8, 243, 8, 28},
        {ScoreGlyph::FlagUp16, 245, 8, 28},         {ScoreGlyph::FlagUp32, 247, 8, 36},
        {ScoreGlyph::FlagDown8, 244, 8, 28},        {ScoreGlyph::FlagDown16, 246, 8, 28},
        {ScoreGlyph::FlagDown32, 248, 8, 36},       {ScoreGlyph::DotBlack, 230, 4, 4},
        {ScoreGlyph::DotGreen, 223, 4, 4},          {ScoreGlyph::DotRed, 222, 4, 4},
        {ScoreGlyph::NaturalBlack, 242, 8, 24},     {ScoreGlyph::NaturalGreen, 225, 8, 24},
        {ScoreGlyph::NaturalRed, 224, 8, 24},       {ScoreGlyph::SharpBlack, 241, 8, 24},
        {ScoreGlyph::SharpGreen, 217, 8, 24},       {ScoreGlyph::SharpRed, 216, 8, 24},
        {ScoreGlyph::FlatBlack, 240, 8, 24},        {ScoreGlyph::FlatGreen, 215, 8, 24},
        {ScoreGlyph::FlatRed, 214, 8, 24},          {ScoreGlyph::DoubleSharpBlack, 203, 8, 24},
        {ScoreGlyph::DoubleSharpGreen, 221, 8, 24}, {ScoreGlyph::DoubleSharpRed, 220, 8, 24},
        {ScoreGlyph::DoubleFlatBlack, 202, 12, 24}, {ScoreGlyph::DoubleFlatGreen, 219, 12, 24},
        {ScoreGlyph::DoubleFlatRed, 218, 12, 24},   {ScoreGlyph::RestWhole, 235, 10, 9},
        {ScoreGlyph::RestHalf, 236, 10, 9},         {ScoreGlyph::RestQuarter, 231, 12, 24},
        {ScoreGlyph::RestEighth, 232, 12, 24},      {ScoreGlyph::Rest16th, 233, 12, 24},
        {ScoreGlyph::Rest32nd, 234, 12, 32},        {ScoreGlyph::Extra, 237, 12, 24},
    };
    CScoreRenderer r;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        EXPECT_EQ(ScoreGlyphResource(c.glyph), c.resource);
        const gdi::Bitmap* b = r.Glyph(c.glyph);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), c.width);
        EXPECT_EQ(b->Height(), c.height);
    }
    // Loaded when drawn: clefs, digits and the time symbols.
    const struct {
        int resource;
        int width;
        int height;
    } onDemand[] = {{308, 24, 64}, {309, 24, 64}, {211, 100, 15}, {212, 13, 16}, {213, 13, 22}};
    for (const auto& c : onDemand) {
        SCOPED_TRACE(c.resource);
        auto b = gdi::LoadBitmap(c.resource);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), c.width);
        EXPECT_EQ(b->Height(), c.height);
    }
    // The notehead strips: mode 14 is empty, 11 to 13 black, green and red.
    const gdi::Bitmap* filled = r.NoteheadStrip(kNoteheadFilled);
    ASSERT_TRUE(filled);
    // A mode's cell starts at x = 9 * mode, so adding 4 in both directions probes near the middle
    // of the head. For mode 11 that is x = 103.
    EXPECT_EQ(filled->GetPixel(9 * 11 + 4, 4), gdi::RGB(0, 0, 0));
    EXPECT_EQ(filled->GetPixel(9 * 12 + 4, 4), gdi::RGB(0, 160, 0));
    EXPECT_EQ(filled->GetPixel(9 * 13 + 4, 4), gdi::RGB(208, 0, 0));
    // Every pixel of cell 14 is checked, since one coloured pixel in it would leave a mark when
    // the cell is used to erase a head.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(filled->GetPixel(9 * 14 + x, y), gdi::RGB(255, 255, 255));
    // The valid kinds are 0 to 2; the first one beyond them gives null instead of some other
    // glyph.
    EXPECT_EQ(r.NoteheadStrip(3), nullptr);
}

// Draws with every primitive; answers how many of them reported drawing.
int DrawEverything(const CScoreRenderer& r, gdi::DeviceContext& dc) {
    // The sum is only meaningful against another run of this function, so the calls and their
    // arguments must not depend on which objects the renderer has.
    int drawn = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (int mode = 10; mode <= 14; ++mode) {
            drawn +=
                r.DrawNoteheadTransparent(dc, r.NoteheadStrip(kind), 30 + 20 * mode, 40, 2, mode);
            drawn += r.DrawNoteheadOpaque(dc, r.NoteheadStrip(kind), 30 + 20 * mode, 60, mode);
        }
    }
    for (int g = static_cast<int>(ScoreGlyph::RestWhole); g <= static_cast<int>(ScoreGlyph::Extra);
         ++g)
        drawn += r.DrawNoteheadDots(dc, r.Glyph(static_cast<ScoreGlyph>(g)), 10 * g, 80, 1, 90,
                                    kModeBlack);
    // Code 5 stands for no accidental and is included so that the empty case is run as well.
    for (int code = 0; code <= 5; ++code)
        for (int mode = 11; mode <= 14; ++mode)
            drawn += r.DrawAccidentalGlyph(dc, 1, code, 20 * code + 5 * mode, 4, mode);
    // Positive codes are flags up and negative ones flags down; the loop also passes 0, which is
    // neither.
    for (int code = -3; code <= 3; ++code)
        for (int mode : {11, 14})
            drawn += r.DrawFlags(dc, code, 200 + 10 * code, 60, 1, mode);
    for (int mode : {11, 14})
        drawn +=
            r.DrawKeySignature(dc, 0, 10, mode, 3, 1) + r.DrawStaffKeySignature(dc, 1, 60, mode);
    for (int type = 0; type <= 7; ++type)
        drawn += r.DrawBarLine(dc, 0, 100 + 6 * type, 1, type);
    CScoreItemList list;
    list.m_measureLength = 480;
    drawn += r.DrawBeatLines(dc, 0, 1, list, 10, 300, 30);
    CChordItem item;
    item.m_x = 50;
    drawn += r.RedrawStaffUnderItem(dc, 1, item);
    return drawn;
}

// Draws the one glyph through the primitive that uses it; -1 for the dots, which draw with a head.
int DrawGlyphAlone(const CScoreRenderer& r, gdi::DeviceContext& dc, ScoreGlyph glyph) {
    // The chain of comparisons depends on the order of ScoreGlyph: heads, flags, dots,
    // accidentals, rests, then Extra. A glyph inserted elsewhere in the enum would be sent to the
    // wrong primitive.
    const int g = static_cast<int>(glyph);
    if (glyph <= ScoreGlyph::HeadsFilled)
        return r.DrawNoteheadTransparent(dc, r.Glyph(glyph), 10, 10, 0, kModeBlack);
    if (glyph <= ScoreGlyph::FlagDown32) {
        // The distance from FlagUp8 selects the flag code: distance 0 gives 1, distance 3 gives
        // -3.
        const int codes[6] = {1, 2, 3, -3, -2, -1};
        return r.DrawFlags(dc, codes[g - static_cast<int>(ScoreGlyph::FlagUp8)], 40, 40, 1,
                           kModeBlack);
    }
    if (glyph <= ScoreGlyph::DotRed)
        return -1;
    if (glyph <= ScoreGlyph::DoubleFlatRed) {
        // Accidentals come in threes, one for each colour, so i / 3 is the accidental code and i %
        // 3 the colour. For example i = 4 gives code 1, the sharp, in the second colour, green.
        const int i = g - static_cast<int>(ScoreGlyph::NaturalBlack);
        return r.DrawAccidentalGlyph(dc, 1, i / 3, 30, 4, kModeBlack + i % 3);
    }
    if (glyph == ScoreGlyph::Extra)
        return 0; // never drawn
    // Rests have no primitive of their own here: they go through the one for heads with dots, with
    // a dot count of 0.
    return r.DrawNoteheadDots(dc, r.Glyph(glyph), 10, 10, 0, 10, kModeBlack);
}

// Sets up staves 0 and 1, with tops at 40 and 120, inside the 400 by 200 canvas the callers use.
// Four flats on one and four sharps on the other make the key signature calls use both signs.
void PlaceStaves(CScoreRenderer& r) {
    r.m_drawingArea = ScoreRect{0, 0, 400, 200};
    for (int n = 0; n < 2; ++n) {
        r.m_staves[n].m_visible = 1;
        r.m_staves[n].m_xStart = 10;
        r.m_staves[n].m_xEnd = 390;
        r.m_staves[n].m_topY = 40 + 80 * n;
        r.m_staves[n].SetKey(n == 0 ? -4 : 4);
    }
}

TEST_F(ScoreRendererTest, AnyCreationMayFailAndThenItsDrawingDrawsNothing) {
    // Five pens, one brush, two fonts and the glyphs. This must match what the constructor
    // creates: if it made a further object, some k would hit that one, nothing in the list below
    // would be missing, and the count of 1 would fail.
    constexpr int kCreations = 5 + 1 + 2 + static_cast<int>(ScoreGlyph::Count);
    int fullCount = 0;
    {
        CScoreRenderer r;
        PlaceStaves(r);
        Canvas canvas(400, 200);
        fullCount = DrawEverything(r, *canvas.dc);
    }
    for (int k = 0; k < kCreations; ++k) {
        SCOPED_TRACE(k);
        // k counts creations from 0, so only the object created after k successful ones fails. The
        // injection is turned off again right after construction, which keeps the canvases and the
        // drawing out of it.
        gdi::InjectCreateFailure(k);
        CScoreRenderer r;
        gdi::InjectCreateFailure(-1);
        int missing = !r.HighlightPen() + !r.BlackPen() + !r.SecondBlackPen() + !r.StaffPen() +
                      !r.BeamPen() + !r.HighlightBrush() + !r.FingeringFont() + !r.TupletFont();
        for (int g = 0; g < static_cast<int>(ScoreGlyph::Count); ++g)
            missing += !r.Glyph(static_cast<ScoreGlyph>(g));
        EXPECT_EQ(missing, 1);
        PlaceStaves(r);
        Canvas canvas(400, 200);
        // The comparison is not strict, because an object whose absence changes no return value
        // leaves the total as it was.
        EXPECT_LE(DrawEverything(r, *canvas.dc), fullCount);
        for (int g = 0; g < static_cast<int>(ScoreGlyph::Count); ++g) {
            // When the failed object was a pen, the brush or a font, all glyphs are present and
            // this loop checks nothing.
            if (r.Glyph(static_cast<ScoreGlyph>(g)))
                continue;
            Canvas alone(100, 100);
            // Both 0, for nothing drawn, and -1, for the dots, pass here.
            EXPECT_LE(DrawGlyphAlone(r, *alone.dc, static_cast<ScoreGlyph>(g)), 0);
            EXPECT_EQ(alone.Ink(), 0);
        }
    }
}

TEST_F(ScoreRendererTest, WithoutTheBlackPenBarLinesDrawNothing) {
    gdi::InjectCreateFailure(1); // the highlight pen, then the black pen
    CScoreRenderer r;
    gdi::InjectCreateFailure(-1);
    ASSERT_FALSE(r.BlackPen());
    PlaceStaves(r);
    Canvas canvas(400, 200);
    EXPECT_EQ(r.DrawBarLine(*canvas.dc, 0, 20, 1, 1), 0);
    EXPECT_EQ(canvas.Ink(), 0);
}

TEST_F(ScoreRendererTest, HighlightColourErasesInThatColour) {
    CScoreRenderer r;
    PlaceStaves(r);
    const gdi::COLORREF background = gdi::RGB(239, 239, 239);
    // The setter returns the new colour, not the previous one, which was white.
    EXPECT_EQ(r.SetHighlightColour(background), background);
    Canvas canvas(100, 60, gdi::RGB(0, 0, 0));
    EXPECT_EQ(r.DrawNoteheadTransparent(*canvas.dc, r.NoteheadStrip(kNoteheadFilled), 20, 30, 0,
                                        kModeErase),
              1);
    // The scan covers the 9 by 8 cell at (20, 30) and two pixels around it. The whole cell must
    // take the highlight colour, and the black around it must stay.
    for (int y = 28; y < 40; ++y) {
        for (int x = 18; x < 31; ++x) {
            const bool inside = x >= 20 && x < 29 && y >= 30 && y < 38;
            EXPECT_EQ(canvas.At(x, y) == background, inside) << x << "," << y;
        }
    }
}

TEST_F(ScoreRendererTest, PositionsOnTheRenderersStaves) {
    CScoreRenderer r;
    SpelledNote s;
    EXPECT_EQ(r.NotePosition(1, 71, s), 4); // staff 1 is a treble staff
    EXPECT_EQ(r.NotePosition(0, 50, s), 4); // staff 0 a bass staff
    // Staff 12 does not exist and gives 0, which is also the position of the top line, so the
    // result alone does not reveal a bad staff number.
    EXPECT_EQ(r.NotePosition(12, 71, s), 0);
    CChordItem chord;
    chord.AddNote(ChordNote{64, 120, 0, 0, 0});
    // Pitch 64 is the E on the bottom treble line, eight half-spaces below the top line at 0.
    EXPECT_EQ(r.ChordNotePosition(1, chord, 0, s), 8);
}

} // namespace
