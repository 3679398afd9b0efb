#pragma once

// Inside the drawing layer only: rendered glyphs of a font, for the text drawing of
// DeviceContext. The FreeType face itself stays in Font.cpp.

#include "gdi/Objects.h"

#include <cstdint>
#include <vector>

namespace gdi::detail {

// One glyph as 8-bit coverage rows; (left, top) places its top-left pixel relative to the pen
// position on the baseline (top counts upwards).
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0; // pixels
    std::vector<std::uint8_t> coverage;
};

// The glyph of a Unicode code point, rendered and cached in the font; never null (a missing
// glyph renders as the font's missing-glyph shape or as nothing).
const GlyphImage& GetGlyph(const Font& font, char32_t codePoint);

} // namespace gdi::detail
