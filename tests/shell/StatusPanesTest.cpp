/*
 * Draws single panes into an off-screen bitmap with DrawStatusPane and judges the result by
 * reading pixels back. Symbols are checked by exact colour at a computed point, and text by the
 * first column with dark pixels, so no reference images are needed. Each drawing gets a fresh Bar,
 * because pixels left from an earlier one would count as ink.
 */
#include "training/StatusPanes.h"

#include "gdi/Objects.h"
#include "training/CommandIds.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr gdi::COLORREF kFace = gdi::RGB(240, 240, 240);

// A strip of a status bar in the face colour with the bar's font selected.
struct Bar {
    // The bitmap must be declared before dc, which is constructed on it; members are initialised
    // in declaration order.
    std::unique_ptr<gdi::Bitmap> bitmap = gdi::CreateBitmap(200, 22, 32);
    gdi::DeviceContext dc{*bitmap};
    std::unique_ptr<gdi::Font> font = gdi::CreateFontIndirect({-12, 400, false, {}, 0, "Arial"});
    Bar() {
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                bitmap->SetPixel(x, y, kFace);
        // The tests measure text with this same dc, so the font has to be selected before both
        // measuring and drawing.
        dc.SelectObject(font.get());
    }
    bool Untouched() const {
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                if (bitmap->GetPixel(x, y) != kFace)
                    return false;
        return true;
    }
    // Leftmost column from `from` holding a dark (text) pixel, or -1.
    int FirstInkColumn(int from) const {
        // Columns form the outer loop, so the first hit is the leftmost. All three channels must
        // be below 100, which keeps out the face colour and the symbol colours checked below: the
        // blue 0x20, 0x50, 0xD0 fails on its last channel.
        for (int x = from; x < bitmap->Width(); ++x)
            for (int y = 0; y < bitmap->Height(); ++y) {
                const gdi::COLORREF c = bitmap->GetPixel(x, y);
                if (gdi::GetRValue(c) < 100 && gdi::GetGValue(c) < 100 && gdi::GetBValue(c) < 100)
                    return x;
            }
        return -1;
    }
};

const gdi::Rect kPane{20, 2, 180, 20};

TEST(StatusPanes, MidiLampFollowsTheState) {
    struct Case {
        std::int32_t state;
        gdi::COLORREF lamp; // the lamp's body colour
    };
    // States 0 and 3 share red. The values 9 and -1 are drawn grey like state 1, so an unexpected
    // state never looks like a working or failed one.
    const Case cases[] = {
        {2, gdi::RGB(0x30, 0xC0, 0x30)},  {0, gdi::RGB(0xE0, 0x20, 0x20)},
        {3, gdi::RGB(0xE0, 0x20, 0x20)},  {4, gdi::RGB(0xFF, 0xE0, 0x20)},
        {1, gdi::RGB(0xA0, 0xA0, 0xA0)},  {9, gdi::RGB(0xA0, 0xA0, 0xA0)},
        {-1, gdi::RGB(0xA0, 0xA0, 0xA0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Bar bar;
        ASSERT_TRUE(DrawStatusPane(bar.dc, ID_MAIN_STATUSBAR, 2, kPane,
                                   static_cast<std::uint32_t>(c.state), nullptr));
        // The lamp follows the word, so its column depends on the font's measured width and can't
        // be a constant. Its row can: 18 / 2 - 6 + 3 = 6.
        const int lampX = kPane.left + bar.dc.GetTextExtent("MIDI ").cx + 2;
        const int lampY = (kPane.bottom - kPane.top) / 2 - 6 + 3; // the lamp is 12 high
        EXPECT_EQ(bar.bitmap->GetPixel(lampX + 3, lampY + 7), c.lamp);
        EXPECT_EQ(bar.bitmap->GetPixel(lampX, lampY), kFace); // transparent corner
        EXPECT_LT(bar.FirstInkColumn(0), lampX);              // the word before the lamp
    }
}

TEST(StatusPanes, SectionTextStandsInOnePlaceWithOrWithoutTheMarker) {
    Bar marked;
    Bar plain;
    ASSERT_TRUE(DrawStatusPane(marked.dc, ID_NOTE_STATUSBAR, 2, kPane, 1, "Stage 1: Bars 1-4"));
    ASSERT_TRUE(DrawStatusPane(plain.dc, ID_PHRASE_STATUSBAR, 2, kPane, 0, "Stage 1: Bars 1-4"));
    // Column 20 + 2 + 8 = 30. The place is kept free even without a marker, so the text doesn't
    // jump when the marker comes and goes.
    const int textFrom = kPane.left + 2 + 8; // right of the marker's place
    EXPECT_EQ(marked.FirstInkColumn(textFrom), plain.FirstInkColumn(textFrom));
    // Without this check the comparison above would also pass if neither pane drew text, as both
    // would give -1.
    EXPECT_NE(plain.FirstInkColumn(textFrom), -1);
    EXPECT_EQ(plain.FirstInkColumn(0), plain.FirstInkColumn(textFrom)); // no marker
    EXPECT_EQ(marked.bitmap->GetPixel(kPane.left + 3, 9),
              gdi::RGB(0xFF, 0xE0, 0x20)); // marker row 3

    // No lesson text: the marker alone.
    Bar alone;
    ASSERT_TRUE(DrawStatusPane(alone.dc, ID_NOTE_STATUSBAR, 2, kPane, 1, nullptr));
    EXPECT_EQ(alone.FirstInkColumn(textFrom), -1);
    EXPECT_FALSE(alone.Untouched());
}

TEST(StatusPanes, CountersShowTheirSymbolAndNumber) {
    struct Case {
        int pane;
        gdi::COLORREF symbol;
    };
    const Case cases[] = {{4, gdi::RGB(0x20, 0x50, 0xD0)},
                          {5, gdi::RGB(0x20, 0xA0, 0x20)},
                          {6, gdi::RGB(0xF0, 0x80, 0x00)},
                          {7, gdi::RGB(0xD0, 0x20, 0x20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        Bar bar;
        ASSERT_TRUE(DrawStatusPane(bar.dc, ID_NOTE_STATUSBAR, c.pane, kPane, 12, nullptr));
        // With a pane 18 high this is 9 - 4 + 3 = 8, so the pixel read is at column 27, row 13.
        const int symbolY = (kPane.bottom - kPane.top) / 2 - 4 + 3;
        EXPECT_EQ(bar.bitmap->GetPixel(kPane.left + 2 + 5, symbolY + 5), c.symbol);
        // The search starts at column 30 and the digits may begin no earlier than 32. A missing
        // number gives -1 and fails as well.
        EXPECT_GE(bar.FirstInkColumn(kPane.left + 2 + 8), kPane.left + 8 + 4);
    }
}

TEST(StatusPanes, TheHintShowsOnlyWithAValueAndUnknownPanesDrawNothing) {
    Bar hint;
    EXPECT_TRUE(DrawStatusPane(hint.dc, ID_MAIN_STATUSBAR, 1, kPane, 1, nullptr));
    EXPECT_NE(hint.FirstInkColumn(kPane.left + 12), -1);
    struct Case {
        std::uint32_t bar;
        int pane;
        std::uint32_t value;
    };
    // Covers a hint with value 0, pane numbers that draw nothing on their bar, and an unknown bar.
    // Text is passed each time, so its absence can't be the reason that nothing is drawn.
    const Case nothing[] = {{ID_MAIN_STATUSBAR, 1, 0},
                            {ID_MAIN_STATUSBAR, 3, 1},
                            {ID_NOTE_STATUSBAR, 3, 5},
                            {ID_PHRASE_STATUSBAR, 4, 5},
                            {12345, 2, 1}};
    for (const Case& c : nothing) {
        SCOPED_TRACE(testing::Message() << c.bar << " pane " << c.pane);
        Bar bar;
        EXPECT_FALSE(DrawStatusPane(bar.dc, c.bar, c.pane, kPane, c.value, "text"));
        EXPECT_TRUE(bar.Untouched());
    }
}

} // namespace
