/*
 * Sets up the shared state for drawing a score and answers the lookups and note-value questions
 * that drawing depends on. Construction computes the metre rules from the default settings, then
 * creates the pens, brush, fonts and bitmaps. Questions about a staff go through GetStaff, so a
 * bad index gives a neutral answer instead of an out-of-bounds access. Note and rest lengths are
 * first quantised to a display value, from which the glyph and dot are chosen. The metre rules are
 * a cached result: after a change to the ticks per quarter or the resolution, ApplyMetre has to
 * run before they are used again.
 */
#include "score/ScoreRenderer.h"

#include "gdi/Resources.h"
#include "platform/Random.h"
#include "score/ChordLayout.h"

#include <cstdint>

namespace {

// Indexed by ScoreGlyph, so the order must match the enum exactly. A missing entry at the end
// would compile and become resource 0.
constexpr int kGlyphResources[static_cast<int>(ScoreGlyph::Count)] = {
    228, 226, 227,                // notehead strips: whole, half, filled
    243, 245, 247, 244, 246, 248, // flags: up 8th, 16th, 32nd; down 8th, 16th, 32nd
    230, 223, 222,                // dots: black, green, red
    242, 225, 224,                // natural
    241, 217, 216,                // sharp
    240, 215, 214,                // flat
    203, 221, 220,                // double sharp
    202, 219, 218,                // double flat
    235, 236, 231, 232, 233, 234, // rests: whole, half, quarter, eighth, 16th, 32nd
    237,                          // extra
};

// Pitch and family bytes of the font requests: variable pitch, Swiss or Roman family.
constexpr int kVariablePitch = 2;
constexpr int kFamilySwiss = 0x20;
constexpr int kFamilyRoman = 0x10;

// The document's grid at its construction, for a resolution of 60 ticks.
TupletGrid DefaultTupletGrid() {
    TupletGrid grid;
    TupletGridSetSteps(grid, 60);
    return grid;
}

} // namespace

int ScoreGlyphResource(ScoreGlyph glyph) {
    const int i = static_cast<int>(glyph);
    return (i >= 0 && i < static_cast<int>(ScoreGlyph::Count)) ? kGlyphResources[i] : 0;
}

// The grid is built in the initialiser list; the other settings start from the defaults in the
// class, which have to be in place before the metre rules are computed.
CScoreRenderer::CScoreRenderer() : m_tupletGrid(DefaultTupletGrid()) {
    // The common and cut time symbols are shown in a quarter of the renderers.
    m_timeSymbols = platform::Rand() % 4 == 0 ? 1 : 0;
    ApplyMetre();
    for (int n = 0; n < kStaffCount; ++n) {
        m_staves[n].SetClef(n % 2 == 0 ? kClefBass : kClefTreble);
        m_staves[n].SetKey(0);
    }
    m_highlightPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, m_highlightColour);
    m_blackPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0));
    m_blackPen2 = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0));
    m_staffPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(65, 65, 65));
    // Flat caps end the 4-pixel stroke at its end points; round or square caps would run about 2
    // pixels past them.
    m_beamPen = gdi::CreatePen(gdi::PenStyle::Solid, 4, gdi::RGB(0, 0, 0), gdi::EndCap::Flat);
    // These two pointers only borrow. They stay valid because the staff pen and black pen are not
    // replaced after construction, unlike the highlight pen.
    m_staffLinePen = m_staffPen.get();
    m_stemPen = m_blackPen.get();
    m_highlightBrush = gdi::CreateSolidBrush(m_highlightColour);

    gdi::LogFont fingering;
    // A negative height asks Windows for that character height, without the internal leading that
    // a positive cell height includes.
    fingering.height = -10;
    fingering.weight = 500;
    fingering.quality = gdi::FontQuality::ClearType;
    fingering.pitchAndFamily = kVariablePitch | kFamilySwiss;
    fingering.faceName = "Arial";
    m_fingeringFont = gdi::CreateFontIndirect(fingering);

    gdi::LogFont tuplet;
    tuplet.height = -15;
    tuplet.weight = 700;
    tuplet.italic = true;
    tuplet.quality = gdi::FontQuality::ClearType;
    tuplet.pitchAndFamily = kVariablePitch | kFamilyRoman;
    tuplet.faceName = "Times New Roman Bold Italic";
    m_tupletFont = gdi::CreateFontIndirect(tuplet);

    for (int i = 0; i < static_cast<int>(ScoreGlyph::Count); ++i)
        m_glyphs[i] = gdi::LoadBitmap(kGlyphResources[i]);
}

CScoreRenderer::~CScoreRenderer() = default;

CStaff* CScoreRenderer::GetStaff(int n) {
    return (n >= 0 && n < kStaffCount) ? &m_staves[n] : nullptr;
}

const CStaff* CScoreRenderer::GetStaff(int n) const {
    return (n >= 0 && n < kStaffCount) ? &m_staves[n] : nullptr;
}

// Assigning the new objects destroys the old ones, so pointers obtained earlier from HighlightPen
// or HighlightBrush dangle and must be fetched again. The colour is stored even if creating an
// object fails.
gdi::COLORREF CScoreRenderer::SetHighlightColour(gdi::COLORREF colour) {
    m_highlightBrush = gdi::CreateSolidBrush(colour);
    m_highlightPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, colour);
    m_highlightColour = colour;
    return colour;
}

// With 120 ticks per quarter and a resolution of 30, there are 480 / 30 = 16 columns, giving 16 x
// 144 + 113 = 2417 pixels. The division drops any partial column.
std::int32_t CScoreRenderer::PreferredWidth() const {
    const auto resolution = static_cast<std::uint32_t>(m_resolution);
    if (resolution == 0)
        return 113;
    const std::uint32_t columns = 4u * static_cast<std::uint32_t>(m_ticksPerQuarter) / resolution;
    return static_cast<std::int32_t>(columns * 288u / 2u + 113u);
}

// For a bad staff index `spelled` is left untouched, so the caller can't rely on it after that 0.
std::int32_t CScoreRenderer::NotePosition(int n, int pitch, SpelledNote& spelled) const {
    const CStaff* staff = GetStaff(n);
    return staff ? staff->PitchPosition(pitch, spelled) : 0;
}

std::int32_t CScoreRenderer::ChordNotePosition(int n, const CChordItem& chord, int index,
                                               SpelledNote& spelled) const {
    const CStaff* staff = GetStaff(n);
    return staff ? staff->ChordNotePosition(chord, index, spelled) : 0;
}

// Null means either an index out of range, Count included, or a bitmap that did not load.
const gdi::Bitmap* CScoreRenderer::Glyph(ScoreGlyph glyph) const {
    const int i = static_cast<int>(glyph);
    return (i >= 0 && i < static_cast<int>(ScoreGlyph::Count)) ? m_glyphs[i].get() : nullptr;
}

const gdi::Bitmap* CScoreRenderer::NoteheadStrip(int kind) const {
    switch (kind) {
    case kNoteheadWhole:
        return Glyph(ScoreGlyph::HeadsWhole);
    case kNoteheadHalf:
        return Glyph(ScoreGlyph::HeadsHalf);
    case kNoteheadFilled:
        return Glyph(ScoreGlyph::HeadsFilled);
    default:
        return nullptr;
    }
}

// The signature is stored first because ApplyMetre reads it from the member.
int CScoreRenderer::SetMetre(MetrePair metre) {
    m_timeSignature = metre;
    return ApplyMetre();
}

int CScoreRenderer::ApplyMetre() {
    return ComputeMetreRules(m_ticksPerQuarter, m_timeSignature, m_resolution, m_metreRules);
}

std::int32_t CScoreRenderer::NoteheadKind(std::int32_t length, int tupletKind, int& notehead,
                                          int& dotted) const {
    // Quantising uses the tuplet grid's step, not m_resolution. Notehead and dot both come from
    // this one value, so they agree with each other and with the answer.
    const std::int32_t value =
        QuantiseDisplayValue(length, m_ticksPerQuarter, m_tupletGrid.step, tupletKind);
    notehead = NoteheadKindOf(value);
    dotted = IsDottedValue(value);
    return value;
}

std::int32_t CScoreRenderer::RestGlyph(std::int32_t length, int tupletKind, ScoreGlyph& glyph,
                                       int& dotted) const {
    const std::int32_t value =
        QuantiseDisplayValue(length, m_ticksPerQuarter, m_tupletGrid.step, tupletKind);
    // There is no default case: a kind not listed would leave `glyph` as the caller passed it, so
    // a new RestKind needs its own case.
    switch (RestKindOf(value)) {
    case RestKind::Rest32nd:
        glyph = ScoreGlyph::Rest32nd;
        break;
    case RestKind::Rest16th:
        glyph = ScoreGlyph::Rest16th;
        break;
    case RestKind::RestEighth:
        glyph = ScoreGlyph::RestEighth;
        break;
    case RestKind::RestQuarter:
        glyph = ScoreGlyph::RestQuarter;
        break;
    case RestKind::RestHalf:
        glyph = ScoreGlyph::RestHalf;
        break;
    case RestKind::RestWhole:
        glyph = ScoreGlyph::RestWhole;
        break;
    }
    dotted = IsDottedValue(value);
    return value;
}

std::int32_t CScoreRenderer::MinimumSpacing(int row, int column, int tupletKind,
                                            std::int32_t value) const {
    return MetreMinimumSpacing(m_metreRules, m_tupletGrid, row, column, tupletKind, value);
}

std::int32_t CScoreRenderer::ChooseStemDirection(int n, CScoreItem& item) const {
    std::int32_t direction = 0;
    // Rests are settled before the staff lookup, so a rest gets its direction even with an invalid
    // staff index.
    if (item.IsRest()) {
        direction = m_restsInBeams ? 1 : 0;
    } else if (const CStaff* staff = GetStaff(n)) {
        // The cast relies on every item that is not a rest being a CChordItem.
        direction = StemDirectionOnStaff(*staff, static_cast<CChordItem&>(item));
    } else {
        direction = item.m_stemDirection; // no such staff: left as it was
    }
    item.m_stemDirection = direction;
    return direction;
}

int CScoreRenderer::LayoutChord(int n, const CChordItem& chord, ChordLayout& layout) const {
    const CStaff* staff = GetStaff(n);
    return staff ? LayoutSingleChord(*staff, chord, layout) : 0;
}
