#pragma once

// The drawing context of a score view: the lesson's ticks per quarter and the score resolution,
// the tuplet grid, the current time signature, the notation switches, twelve staves, and the
// pens, brushes, fonts and glyph bitmaps every engraving operation draws with.
//
// A view owns one renderer (the note-mode view a second one) and draws through it with its own
// device context. The renderer owns all its drawing objects for its whole life. Any of them may
// fail to be created; its member then stays empty and whatever would draw with it draws nothing.
//
// Units: device pixels, y growing downwards; staff positions as in Staff.h (position p of a staff
// lies at its top y + 4p). Colour modes of every drawing call: below 11 the frames of the
// note-mode explosion, 11 black, 12 green, 13 red, 14 erase (paint the glyph's box with the
// highlight brush and pen and restore the staff lines under it). User-interface thread.

#include "gdi/DeviceContext.h"
#include "gdi/Objects.h"
#include "lesson/Pitch.h"
#include "lesson/ScoreItem.h"
#include "lesson/TupletGrid.h"
#include "score/MetreRules.h"
#include "score/ScoreLayout.h"
#include "score/Staff.h"

#include <cstdint>
#include <memory>

struct TupletFit;
class ScoreLineSource;

inline constexpr int kStaffCount = 12;

// Colour modes.
inline constexpr int kModeBlack = 11;
inline constexpr int kModeGreen = 12;
inline constexpr int kModeRed = 13;
inline constexpr int kModeErase = 14;
inline constexpr int kNoteheadCells = 15; // one cell of a notehead strip per mode 0 to 14

// Drawing flags of the line and chord drawing; the other bits are carried along.
inline constexpr std::uint32_t kDrawAccidentals = 0x2;
inline constexpr std::uint32_t kDrawStems = 0x8;
inline constexpr std::uint32_t kFingeringAbove = 0x10;
inline constexpr std::uint32_t kFingeringBelow = 0x20;
inline constexpr std::uint32_t kColourResults = 0x200;
inline constexpr std::uint32_t kWrongNoteBars = 0x400;
inline constexpr std::uint32_t kMeasureNumbers = 0x800;
inline constexpr std::uint32_t kGridLines = 0x1000;
inline constexpr std::uint32_t kTargetBars = 0x2000;
inline constexpr std::uint32_t kWrongNoteHeads = 0x4000;
inline constexpr std::uint32_t kDefaultDrawingFlags = 0xF8F;

// Notehead kinds (which strip).
inline constexpr int kNoteheadWhole = 0;
inline constexpr int kNoteheadHalf = 1;
inline constexpr int kNoteheadFilled = 2;

// The glyph bitmaps a renderer loads at construction, with their resource numbers.
enum class ScoreGlyph {
    HeadsWhole,       // 228, 135 x 8
    HeadsHalf,        // 226
    HeadsFilled,      // 227
    FlagUp8,          // 243, 8 x 28
    FlagUp16,         // 245, 8 x 28
    FlagUp32,         // 247, 8 x 36
    FlagDown8,        // 244
    FlagDown16,       // 246
    FlagDown32,       // 248
    DotBlack,         // 230, 4 x 4
    DotGreen,         // 223
    DotRed,           // 222
    NaturalBlack,     // 242, 8 x 24
    NaturalGreen,     // 225
    NaturalRed,       // 224
    SharpBlack,       // 241
    SharpGreen,       // 217
    SharpRed,         // 216
    FlatBlack,        // 240
    FlatGreen,        // 215
    FlatRed,          // 214
    DoubleSharpBlack, // 203
    DoubleSharpGreen, // 221
    DoubleSharpRed,   // 220
    DoubleFlatBlack,  // 202, 12 x 24
    DoubleFlatGreen,  // 219
    DoubleFlatRed,    // 218
    RestWhole,        // 235, 10 x 9
    RestHalf,         // 236, 10 x 9
    RestQuarter,      // 231, 12 x 24
    RestEighth,       // 232, 12 x 24
    Rest16th,         // 233, 12 x 24
    Rest32nd,         // 234, 12 x 32
    Extra,            // 237, 12 x 24, loaded and not drawn
    Count
};

// The resource number of a glyph.
int ScoreGlyphResource(ScoreGlyph glyph);

// Bar-line types.
inline constexpr int kBarNone = 0;

class CScoreRenderer {
public:
    // The construction values; the staves in pairs (even ones bass, odd ones treble, key 0),
    // invisible with zero geometry until a view places them; every pen, brush, font and glyph
    // bitmap created. The time-symbol switch is set when a draw of the platform's random source
    // is divisible by 4.
    CScoreRenderer();
    ~CScoreRenderer();
    CScoreRenderer(const CScoreRenderer&) = delete;
    CScoreRenderer& operator=(const CScoreRenderer&) = delete;

    // Settings.
    std::int32_t m_ticksPerQuarter = 120;
    MetrePair m_timeSignature{4, 4};
    std::int32_t m_timeSymbols = 0; // while set, 4/4 and 2/2 show as common and cut time
    std::int32_t m_restsInBeams = 0;
    std::int32_t m_flatBeams = 0;
    std::int32_t m_smoothBeamLines = 1;
    std::int32_t m_showFingering = 1;
    // The rules of the current time signature; the options SoftenSyncopation 1,
    // CompMultbeatRests 1 and EnableExceptionBeaming 0 until a view copies the user's.
    MetreRules m_metreRules;
    ScoreRect m_drawingArea;        // the view's score area; bar lines are clipped to it
    std::int32_t m_resolution = 30; // ticks of the shortest display value
    TupletGrid m_tupletGrid;        // the document's grid; the default until one is given
    CStaff m_staves[kStaffCount];

    // The staff of an index, or null outside 0 to 11.
    CStaff* GetStaff(int n);
    const CStaff* GetStaff(int n) const;

    // Replaces the highlight brush and pen by ones of `colour` (the view's background, so that
    // erasing paints the background) and answers the colour.
    gdi::COLORREF SetHighlightColour(gdi::COLORREF colour);
    gdi::COLORREF GetHighlightColour() const { return m_highlightColour; }

    // (4 x ticks per quarter / resolution) x 288 / 2 + 113 pixels, unsigned arithmetic; a
    // resolution of 0 counts as no columns (113).
    std::int32_t PreferredWidth() const;

    // Spelling on staff n (0 for a staff index outside 0 to 11).
    std::int32_t NotePosition(int n, int pitch, SpelledNote& spelled) const;
    std::int32_t ChordNotePosition(int n, const CChordItem& chord, int index,
                                   SpelledNote& spelled) const;

    // Metre rules and note values (MetreRules.h). SetMetre stores the time signature and
    // computes the rules from the ticks per quarter and the resolution; ApplyMetre computes them
    // again for the stored one (after either changed). Both answer 1.
    int SetMetre(MetrePair metre);
    int ApplyMetre();
    // The display value of a chord's length (tuplet kind 0 for none) with this renderer's ticks
    // per quarter and grid steps, with its notehead kind (0 whole, 1 half, 2 filled) and dot.
    std::int32_t NoteheadKind(std::int32_t length, int tupletKind, int& notehead,
                              int& dotted) const;
    // The display value of a rest's length, with its rest glyph and dot.
    std::int32_t RestGlyph(std::int32_t length, int tupletKind, ScoreGlyph& glyph,
                           int& dotted) const;
    // The beam table's entry (MetreMinimumSpacing) of the current rules and tuplet grid.
    std::int32_t MinimumSpacing(int row, int column, int tupletKind, std::int32_t value) const;

    // Chord layout (ChordLayout.h). The stem direction of an item on staff n, stored in the item
    // and answered: for a rest 1 with the rests-in-beams switch set, else 0; for a chord 1 (down)
    // when its average pitch lies on or above the middle line, else -1.
    std::int32_t ChooseStemDirection(int n, CScoreItem& item) const;
    // The note-mode layout of a single chord on staff n (LayoutSingleChord): 0 for a chord
    // without notes or a staff index outside 0 to 11, else 1.
    int LayoutChord(int n, const CChordItem& chord, ChordLayout& layout) const;

    // Drawing objects, for the drawing operations; each may be null.
    const gdi::Pen* HighlightPen() const { return m_highlightPen.get(); }
    const gdi::Pen* BlackPen() const { return m_blackPen.get(); }
    const gdi::Pen* SecondBlackPen() const { return m_blackPen2.get(); }
    const gdi::Pen* StaffPen() const { return m_staffPen.get(); }
    const gdi::Pen* BeamPen() const { return m_beamPen.get(); }
    const gdi::Brush* HighlightBrush() const { return m_highlightBrush.get(); }
    const gdi::Font* FingeringFont() const { return m_fingeringFont.get(); }
    const gdi::Font* TupletFont() const { return m_tupletFont.get(); }
    const gdi::Bitmap* Glyph(ScoreGlyph glyph) const;
    // The notehead strip of a notehead kind (0 whole, 1 half, 2 filled), null for another kind.
    const gdi::Bitmap* NoteheadStrip(int kind) const;

    // The pens selected for staff lines and for stems (the staff pen and the black pen at
    // construction); null when that pen could not be made.
    const gdi::Pen* m_staffLinePen = nullptr;
    const gdi::Pen* m_stemPen = nullptr;

    // Glyph primitives; x, y are the glyph's top-left pixel. Each answers 1 when it drew (or
    // erased), 0 when it had nothing to draw or lacked a drawing object.

    // Notehead of colour mode 11 to 14 cut from `strip` (its cell `mode`), drawn with white
    // transparent, with `dots` augmentation dots at (x + 15 + 6i, y + 1) in the mode's colour, or
    // at (x + 15 + 6i, y - 3), in the space above, for a note `onLine`. Mode 14 paints the 9 x 8
    // head box and the 4 x 4 dot boxes with the highlight colour. Modes outside 0 to 14 draw
    // nothing.
    int DrawNoteheadTransparent(gdi::DeviceContext& dc, const gdi::Bitmap* strip, int x, int y,
                                int dots, int mode, bool onLine = false) const;
    // The 9 x 8 cell of `mode` copied opaquely (the explosion frames below 11). Mode 14 paints
    // the box with a pen and brush of the system window colour made for the call and answers
    // whether both could be made.
    int DrawNoteheadOpaque(gdi::DeviceContext& dc, const gdi::Bitmap* strip, int x, int y,
                           int mode) const;
    // A glyph (a rest) drawn transparent at (x, y) with `dots` 4 x 4 dots, also transparent, at
    // (x + 15 + 6i, dotY). Mode 14 paints the box (x, y)-(x + 9, y + 8) and the dot boxes.
    int DrawNoteheadDots(gdi::DeviceContext& dc, const gdi::Bitmap* glyph, int x, int y, int dots,
                         int dotY, int mode) const;
    // Accidental `code` (0 natural, 1 sharp, 2 flat, 3 double sharp, 4 double flat; 5 draws
    // nothing) at x and the staff position on staff n, its glyph's top 12 pixels above the
    // position's y. Mode 14 paints its box (the accidental's width x 24) and restores the staff
    // lines across it.
    int DrawAccidentalGlyph(gdi::DeviceContext& dc, int n, int code, int x, int position,
                            int mode) const;
    // The flag of a flag code (1, 2, 3 stem up; -3, -2, -1 stem down; 0 none) at the stem x and
    // the stem's end y on staff n. Mode 14 paints its 8-pixel-wide box and restores the lines.
    int DrawFlags(gdi::DeviceContext& dc, int code, int x, int stemEndY, int n, int mode) const;
    // Staff n's key signature, starting at x pixels right of the staff's left end, 8 pixels per
    // accidental (at most 7). Nothing for an invisible staff or a clef other than 0 and 1. Mode 14
    // erases 8 pixels per accidental of the key drawn.
    int DrawStaffKeySignature(gdi::DeviceContext& dc, int n, int x, int mode) const;
    // The same; when the staff's key is 0, the previous key is not 8 (none) and `cancel` is set,
    // the previous key's accidentals are drawn as naturals instead.
    int DrawKeySignature(gdi::DeviceContext& dc, int n, int x, int mode, int previousKey,
                         int cancel) const;
    // A bar line of `type` (1 to 6) at x pixels right of staff n's left end, from the higher of
    // staves n and m down to 33 pixels below the lower one's top line, within the drawing area.
    int DrawBarLine(gdi::DeviceContext& dc, int n, int x, int m, int type) const;
    // Dotted grid lines at every `unit` ticks of the measure of `chords` between x start and
    // x end (relative to staff n's left end), spanning staves n and m as bar lines do.
    int DrawBeatLines(gdi::DeviceContext& dc, int n, int m, const CScoreItemList& chords,
                      int xStart, int xEnd, int unit) const;
    // Restores the lines of staff n from (item x - its width) to item x + 27, after a chord there
    // was erased.
    int RedrawStaffUnderItem(gdi::DeviceContext& dc, int n, const CScoreItem& item) const;

    // Clefs and staves (Clefs.cpp). The five lines of every staff with the staff-line pen
    // (restored afterwards), each followed by its clef 9 pixels right of its left end in black.
    // Answers 1.
    int DrawStaves(gdi::DeviceContext& dc) const;

    // Beams and flags (Beams.h). A beam line: with SmoothBeamLines the anti-aliased line 3.9
    // pixels thick in the black pen (the width argument is not used), else a plain line with the
    // pen selected in `dc` from (x1, y1) to (x2 + 1, y2), coordinates truncated. Answers 1.
    int DrawBeamLine(gdi::DeviceContext& dc, float x1, float y1, float x2, float y2, float width,
                     gdi::COLORREF background) const;
    // For every beam group of the layout on staff n: pitch extremes and mean (a rest counting as
    // the middle line's note), their positions, the stem direction (up when the mean lies below
    // the middle line) and the reference item; the items' stem directions (none for whole notes
    // and, unless rests join beams, for rests). Answers 1.
    int ComputeGroupExtents(int n, CScoreLayout& layout) const;
    // Computes every group's stems and beam line (CScoreLayout::ComputeGroupBeam) and draws
    // stems (the stem pen, black; the highlight pen in mode 14), the flag of a lone short chord
    // and the beams of up to three levels with their partial beams (the beam pen). Restores the
    // pen selected on entry. `x` and `flags` are not used. 0 for a hidden staff, else 1.
    int DrawBeamsAndFlags(gdi::DeviceContext& dc, int n, CScoreLayout& layout, int x, int mode,
                          std::uint32_t flags) const;

    // Chords (ChordDraw.h). Lays the chord out for note mode on staff n (LayoutChord), stores x
    // as its x and drawing x and draws it without dots (DrawChord). 0 when it cannot be laid out,
    // else the drawing's answer.
    int LayoutAndDrawChord(gdi::DeviceContext& dc, int n, CChordItem& chord, int kind, int x,
                           int mode, std::uint32_t flags) const;
    // A laid-out chord at x with heads of `kind` (0 whole, 1 half, 2 filled) and `dots` dots:
    // below mode 11 the opaque heads only; else transparent heads, accidentals (kDrawAccidentals;
    // each its offset left of x, 3 pixels more when the chord draws ledger lines on their side),
    // ledger lines and the stem (kDrawStems, black; from the stem direction of the layout). Mode
    // 14 erases all of it and restores the staff lines from x - 27 to x + 21. No ties. 0 for a
    // hidden staff, an empty chord, x < 0 or staff left x + x + 9 past its right x, else 1.
    int DrawChord(gdi::DeviceContext& dc, int n, const ChordLayout& layout, int kind, int dots,
                  int x, int mode, std::uint32_t flags) const;
    // A chord of a measure at its drawing x, with its own notehead kind and dot, heads coloured
    // by their results with kColourResults, and ties by `tieType` (kTie..., ChordDraw.h): from
    // the previous chord's x, and on to `nextX` when that is above 0. 0 for a hidden staff, an
    // empty chord or an x outside the staff, else 1.
    int DrawChordInLayout(gdi::DeviceContext& dc, int n, const ChordLayout& layout, int tieType,
                          int nextX, int mode, std::uint32_t flags) const;
    // The duration bars of the chord's notes in the note area (areaX, areaWidth), at
    // `pixelsPerTick`: none for a matched note, red for a wrong one, blue for the others; mode 13
    // places them by each note's own times. 0 for a hidden staff or an empty chord, else 1.
    int DrawDurationBars(gdi::DeviceContext& dc, int n, const CChordItem& chord, int areaX,
                         int areaWidth, double pixelsPerTick, int mode, std::uint32_t flags) const;
    // With ShowFingering 1, the fingering text of every chord of the layout's beam groups, above
    // the staff (kFingeringAbove) or below it (kFingeringBelow), clear of stems and staff, and
    // of the bracket and number of a tuplet on that side when the layout's brackets are placed
    // (CScoreLayout::ComputeBeamSlopes before this). 0 for a hidden staff, else 1.
    int DrawFingering(gdi::DeviceContext& dc, int n, const CScoreLayout& layout,
                      std::uint32_t flags) const;
    // The line height of the fingering font (9 when it cannot be read) and the height of a tuplet
    // number in the tuplet font, as the drawing measures them in `dc`.
    int FingeringLineHeight(gdi::DeviceContext& dc) const;
    int TupletNumberHeight(gdi::DeviceContext& dc) const;
    // The text split at blanks and line feeds into at most 7 lines in the fingering font, the
    // last line at y and the others stacked away from the staff (upwards when `above`). Answers 1.
    int DrawFingeringText(gdi::DeviceContext& dc, const char* text, int x, int y, int above) const;

    // Tuplets (Tuplets.h). Clears the tuplet tables of `dest` and fills them (at most 32) with the
    // tuplets of the measure whose chords and rests, in time order, `prelim` holds: every item
    // whose start or end was snapped to an enabled tuplet grid, and `carried` first when it has
    // notes, is fitted a window of whole tuplets that starts after the previous tuplet or plain
    // note. Answers 1.
    int FindTuplets(const CScoreLayout& prelim, CScoreLayout& dest,
                    const CChordItem* carried) const;
    // The best window of 1, 2, 4 ... 64 tuplets of grid k around tick t, starting at or after
    // `lower` and ending within the measure, judged by how many items of `prelim` from
    // `firstItem` fill it and how their lengths match it. 1 and `fit` when a window fits and
    // counts items; else 0.
    int FitTuplet(const CScoreLayout& prelim, const MetreRules& rules, std::int32_t t,
                  std::int32_t lower, int firstItem, int k, TupletFit& fit) const;
    // The bracket of every tuplet of the layout that has one, with its number in a gap in the
    // middle and 6-pixel hooks towards the notes. Answers 1.
    int DrawTupletBrackets(gdi::DeviceContext& dc, const CScoreLayout& layout,
                           std::uint32_t flags) const;

    // Measures (MeasureLayout.h). L is the chord list's measure length (the metre rules' when
    // the list holds none). `carried` is the caller's chord that sounds on from the previous
    // measure (empty without notes); each call consumes it and leaves what this measure carries
    // into the next one (start 0, its length and display value), empty when nothing. Its notes
    // may sound on for different times: a note whose duration is shorter than the chord's length
    // sounds for its duration, the others for the length (the longest).
    //
    // Fills `layout` with the measure's items in time order: the tuplets of the measure, the
    // carried chord from tick 0, each chord cut at the bar line and split into tied display values
    // (tie types kTie..., ChordDraw.h), rests for every gap of at least the score resolution;
    // a measure without notes gets one rest of length L at L/2. Answers 1.
    int BuildMeasureLayout(const CScoreItemList& chords, CScoreLayout& layout, MetrePair metre,
                           CChordItem& carried) const;
    // The unsplit items the tuplet search reads: one per chord (cut at the bar line) and one rest
    // per gap, with their grid blocks; the carried chord is not an item. Answers 1.
    int AddTrackItems(const CScoreItemList& chords, CScoreLayout& prelim, MetrePair metre,
                      CChordItem& carried) const;
    // What the measure carries into the next one, as BuildMeasureLayout leaves it, without
    // keeping the layout: every note of the list's chords or of the carried chord that sounds
    // over the bar line. Answers 1.
    int CarryOver(const CScoreItemList& chords, MetrePair metre, CChordItem& carried) const;
    // The natural width of the measure on staff n: L x widest item / shortest item length (a rest
    // counting 12, a chord its laid-out width, at least 16), and the first item's offset (12 for
    // a rest, a chord's width, 9 without items). Resets the staff's accidental state and advances
    // `carried`. Answers 1 (0 for a staff index outside 0 to 11, widths untouched).
    int MeasureWidth(int n, const CScoreItemList& chords, MetrePair metre, std::int32_t& width,
                     std::int32_t& firstOffset, CChordItem& carried);

    // One staff of a measure (MeasureDraw.h): the target chords of `chords` with rests, ties,
    // beams, flags, fingerings and tuplet brackets, each item at x0 + start x W / L where x0 is
    // the staff's left x + `xOffset`; duration bars with kTargetBars. `previousX` is where a tie
    // into the measure's first chord starts (the previous measure's last chord); `lastX` gives
    // the last item's x (x0 without items). A tie leaving the last measure of a line runs
    // kTieOutOfLine pixels past the note area. Advances `carried`. Answers 1 (0 for a staff index
    // outside 0 to 11).
    int DrawStaffMeasure(gdi::DeviceContext& dc, int n, const CScoreItemList& chords,
                         MetrePair metre, int xOffset, int width, int mode, CChordItem& carried,
                         int previousX, int& lastX, bool lastOfLine, std::uint32_t flags);
    // The played chords of a result track on staff n in red: noteheads with kWrongNoteHeads,
    // duration bars with kWrongNoteBars, and the bars of what the previous measure carried in
    // (no heads). Without either flag draws nothing but still advances `carried`. Answers 1.
    int DrawResultMeasure(gdi::DeviceContext& dc, int n, const CScoreItemList& chords,
                          MetrePair metre, int xOffset, int width, CChordItem& carried,
                          std::uint32_t flags);
    // The notes of `carried` and of the list's chords that sound past the measure's end, each
    // with start 0 and its remaining duration, into `out` (which may be `carried`); the chord's
    // length is the longest remainder. Answers whether anything is carried.
    bool CarryChord(const CScoreItemList& chords, const CChordItem& carried, MetrePair metre,
                    CChordItem& out) const;

    // One display line of a staff pair (LineDraw.h): bar lines, key and time signatures where
    // the line's measures show them, the target chords of both tracks, and with kWrongNoteBars or
    // kWrongNoteHeads the wrong notes of the result tracks; measure numbers with
    // kMeasureNumbers, grid lines with kGridLines. Sets each measure's note-area x. Answers 1.
    int DrawLine(gdi::DeviceContext& dc, ScoreLineSource& source, CScoreLine& line, int upper,
                 int lower, std::uint32_t upperTrack, std::uint32_t lowerTrack,
                 std::uint32_t flags);

private:
    // Heads, accidentals, ledger lines and stem of a chord on staff n (0 to 11); `byResult`
    // colours the heads by their notes' results.
    int DrawChordNotes(gdi::DeviceContext& dc, int n, const ChordLayout& layout, int kind, int dots,
                       int x, int mode, std::uint32_t flags, bool byResult) const;
    // Paints (left, top)-(right, bottom) with the highlight pen and brush; false without them.
    bool PaintHighlight(gdi::DeviceContext& dc, int left, int top, int right, int bottom) const;
    void RestoreLines(gdi::DeviceContext& dc, const CStaff& staff, int x1, int x2) const;
    const gdi::Bitmap* DotGlyph(int mode) const;
    int DrawKeyAccidentals(gdi::DeviceContext& dc, int n, int x, int mode, int key, int code) const;
    bool BarSpan(int n, int m, int& top, int& bottom) const;

    std::unique_ptr<gdi::Pen> m_highlightPen;
    std::unique_ptr<gdi::Pen> m_blackPen;
    std::unique_ptr<gdi::Pen> m_blackPen2;
    std::unique_ptr<gdi::Pen> m_staffPen;
    std::unique_ptr<gdi::Pen> m_beamPen;
    std::unique_ptr<gdi::Brush> m_highlightBrush;
    std::unique_ptr<gdi::Font> m_fingeringFont;
    std::unique_ptr<gdi::Font> m_tupletFont;
    gdi::COLORREF m_highlightColour = gdi::RGB(255, 255, 255);
    std::unique_ptr<gdi::Bitmap> m_glyphs[static_cast<int>(ScoreGlyph::Count)];
};
