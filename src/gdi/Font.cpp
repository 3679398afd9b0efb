/*
 * Turns a font request into an open, sized FreeType face and renders its glyphs on demand. The
 * face name loses its style words, passes through a small table of replacements and goes to
 * fontconfig, which answers with a file and a face index for FreeType to open. The Font
 * constructor then sets the pixel size and derives the metrics; glyph lookup relies on that size
 * and fills a cache held beside the face. The FreeType library and the fontconfig configuration
 * are shared and made on first use.
 */
#include "gdi/FaceNames.h"
#include "gdi/FontFace.h"
#include "gdi/Objects.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

namespace gdi {

namespace {

// Compared exactly, case included: "arial" is not found here and goes to fontconfig as it stands.
const std::pair<std::string_view, const char*> kFaces[] = {
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Verdana", "DejaVu Sans"},
    {kDialogFace, "DejaVu Sans"},
};

// One FreeType library for the process, made on first use; faces are closed before it goes
// (every face is made after it, so static destruction closes them first).
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library)
            FT_Done_FreeType(library);
    }
};

// Null when FreeType could not start. The static is built once, so a failed start is not tried
// again.
FT_Library Library() {
    static FreeTypeLibrary instance;
    return instance.library;
}

// Cuts a trailing word and the space before it, ignoring case. For "Arial Bold" and "Bold", at is
// 6, the space sits at 5 and "Arial" remains. A name that is only "Bold", or one such as
// "SemiBold" with no space before the word, is left alone.
bool EndsWithWord(std::string& name, const char* word) {
    const std::size_t n = std::char_traits<char>::length(word);
    if (name.size() < n + 1)
        return false;
    const std::size_t at = name.size() - n;
    if (name[at - 1] != ' ')
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[at + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    name.erase(at - 1);
    return true;
}

// A font configuration of our own, so that the process-wide one (which a toolkit may share) is
// neither made nor torn down here.
struct FontConfiguration {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~FontConfiguration() {
        if (config)
            FcConfigDestroy(config);
    }
};

FcConfig* FontConfig() {
    static FontConfiguration instance;
    return instance.config;
}

struct MatchedFile {
    std::string path;
    int index = 0;
};

// The file fontconfig picks for a family, weight and slant, after the system's substitutions
// (which map the Windows core families to their metric-compatible faces).
bool MatchFont(std::string family, int weight, bool italic, MatchedFile& out) {
    // A full face name such as "Times New Roman Bold Italic" names a style of its family.
    bool changed = true;
    // Repeats until a pass strips nothing, so the style words may come in either order: "Italic
    // Bold" loses Bold in the first pass and Italic in the second.
    while (changed) {
        changed = false;
        if (EndsWithWord(family, "Italic") || EndsWithWord(family, "Oblique")) {
            italic = true;
            changed = true;
        }
        if (EndsWithWord(family, "Bold")) {
            // Raises a lighter request to bold but keeps a heavier one, such as 900.
            weight = std::max(weight, 700);
            changed = true;
        }
        if (EndsWithWord(family, "Regular"))
            changed = true;
    }
    // Looked up after the style words are gone, so "Arial Bold" finds the entry for "Arial".
    if (const char* installed = InstalledFamily(family))
        family = installed;
    FcConfig* config = FontConfig();
    if (!config)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale, so the 1 to 1000 value has to be converted.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by them.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        // The string belongs to the match pattern, so it is copied before that pattern is
        // destroyed below.
        out.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    FcPatternDestroy(match);
    return ok;
}

int RoundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

struct FontFace {
    FT_Face face = nullptr;
    std::string path;
    // References to the elements of an unordered_map survive later insertions, so a glyph handed
    // out by GetGlyph stays valid while the font lives.
    std::unordered_map<char32_t, detail::GlyphImage> glyphs;
    int ppem = 12;

    ~FontFace() {
        if (face)
            FT_Done_Face(face);
    }
};

namespace {

// Does not consult CreationAllowed, so building the stock font never uses up an injected failure;
// CreateFontIndirect asks before it calls here.
std::unique_ptr<Font> MakeFont(const LogFont& logFont, bool stock) {
    FT_Library library = Library();
    if (!library)
        return nullptr;
    MatchedFile file;
    const int weight = logFont.weight <= 0 ? 400 : std::clamp(logFont.weight, 1, 1000);
    if (!MatchFont(logFont.faceName, weight, logFont.italic, file))
        return nullptr;
    auto face = std::make_unique<FontFace>();
    if (FT_New_Face(library, file.path.c_str(), file.index, &face->face) != 0) {
        // Keeps the FontFace destructor from closing a face that was never opened.
        face->face = nullptr;
        return nullptr;
    }
    face->path = file.path;
    return std::make_unique<Font>(logFont, std::move(face), stock);
}

} // namespace

// Needs an open face. Works in font units first, chooses the pixels per em, then scales the units
// to pixels.
Font::Font(const LogFont& logFont, std::unique_ptr<FontFace> face, bool stock)
    : GdiObject(stock), m_logFont(logFont), m_face(std::move(face)) {
    FT_Face f = m_face->face;
    const double upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    double winAscent = f->ascender;
    // FreeType gives the descender as a negative number below the baseline, while the metrics here
    // count it as positive.
    double winDescent = -f->descender;
    double avgWidth = 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // The Windows ascent and descent of the OS/2 table replace FreeType's values when the table
    // exists and they are not both zero.
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
        avgWidth = os2->xAvgCharWidth;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.9;
        winDescent = upem * 0.2;
    }
    // A positive height asks for the cell (ascent + descent), a negative one for the em.
    int ppem = 12;
    if (m_logFont.height < 0)
        ppem = -m_logFont.height;
    else if (m_logFont.height > 0)
        ppem = RoundToInt(m_logFont.height * upem / (winAscent + winDescent));
    ppem = std::clamp(ppem, 1, 2048);
    m_face->ppem = ppem;
    // The size is state of the FreeType face, so it must be set before GetGlyph loads anything
    // from it.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(ppem));

    const double scale = ppem / upem;
    m_metrics.ascent = RoundToInt(winAscent * scale);
    m_metrics.descent = RoundToInt(winDescent * scale);
    // A sum of two rounded values, so it can miss the requested height: with the units above,
    // height 13 gives 12 pixels per em, ascent 11, descent 3 and a cell of 14.
    m_metrics.height = m_metrics.ascent + m_metrics.descent;
    m_metrics.internalLeading = std::max(0, m_metrics.height - ppem);
    m_metrics.externalLeading = 0;
    m_metrics.aveCharWidth = avgWidth > 0 ? RoundToInt(avgWidth * scale) : ppem / 2;
    m_metrics.maxCharWidth = RoundToInt(f->max_advance_width * scale);
}

// Defined here because unique_ptr needs the complete FontFace to delete it, and the header only
// declares that type.
Font::~Font() = default;

const std::string& Font::FilePath() const {
    return m_face->path;
}

std::unique_ptr<Font> CreateFontIndirect(const LogFont& logFont) {
    if (!detail::CreationAllowed())
        return nullptr;
    return MakeFont(logFont, false);
}

// Gives the same font whatever is asked for. A failed load is kept as null and not retried.
const Font* GetStockFont(StockObject which) {
    (void)which;
    static const std::unique_ptr<Font> system = [] {
        LogFont lf;
        lf.height = 16;
        lf.weight = 700;
        lf.faceName = "Arial";
        return MakeFont(lf, true);
    }();
    return system.get();
}

const detail::GlyphImage& detail::GetGlyph(const Font& font, char32_t codePoint) {
    FontFace& face = font.Face();
    auto found = face.glyphs.find(codePoint);
    if (found != face.glyphs.end())
        return found->second;
    // The entry is inserted before loading, so a glyph that fails is cached as a blank image and
    // not tried again.
    GlyphImage& image = face.glyphs[codePoint];
    FT_Face f = face.face;
    const FT_UInt index = FT_Get_Char_Index(f, codePoint);
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0)
        return image;
    // The advance is in 1/64 pixel; adding 32 rounds to nearest, so 480 (7.5 pixels) becomes 512
    // >> 6 = 8.
    image.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return image;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return image;
    image.left = f->glyph->bitmap_left;
    image.top = f->glyph->bitmap_top;
    image.width = static_cast<int>(bm.width);
    image.rows = static_cast<int>(bm.rows);
    image.coverage.resize(static_cast<std::size_t>(image.width) * image.rows);
    for (int y = 0; y < image.rows; ++y) {
        // The pitch is the byte distance between rows and can exceed the width; the cached copy is
        // packed without padding. Copying is needed because the next load reuses the glyph slot.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::copy(row, row + image.width,
                  image.coverage.begin() + static_cast<std::ptrdiff_t>(y) * image.width);
    }
    return image;
}

// Only 0x80 to 0x9F need the table; other bytes equal their code point. Byte 0x93 reads entry 19,
// which is 0x201C.
char32_t DecodeCp1252(unsigned char byte) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return byte;
}

// Null means no replacement, and MatchFont then keeps the name it has.
const char* InstalledFamily(std::string_view face) {
    for (const auto& [name, family] : kFaces)
        if (face == name)
            return family;
    return nullptr;
}

} // namespace gdi
