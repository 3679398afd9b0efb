#pragma once

// Lesson directives: the teaching structure a lesson file writes in braces inside its track names
// and section marker texts, and the staff roles of the consecutive tracks of a stage.
//
// A text is visible text with groups in braces between: "Piano {/Pm Right hand} {-Nm RH}". A
// group starting with "/" or "-" holds a keyword (case-insensitive, any abbreviation: the first
// keyword of the table that begins with it wins) and its value; a group without one is plain text
// and dropped; an empty group is skipped; a "{" without a closing "}" is visible text to the end.
//
// Texts come from the lesson file: they are bytes (Windows-1252), read only within their own
// length, and every copy is cut to its record's size.
//
// Threads: user-interface thread only.

#include "lesson/TrackList.h"
#include "lesson/TupletGrid.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class DirectiveCode : std::int32_t {
    None = 0, // no directive
    Text = 1, // plain text in braces
    Example = 2,
    Pm = 3,
    Nm = 4,
    NewStage = 5,
    Accomp = 6,
    FingeringRH = 7,
    FingeringLH = 8,
    ChordRH = 9,
    ChordLH = 10,
    NmActivate = 11,
    Res = 12,
    Tuplet = 13,
};

struct LessonDirective {
    DirectiveCode code;
    char keyword[36]; // empty never matches
};

inline constexpr int kLessonDirectiveCount = 14;

// Searched in order; entry 0 (plain text) and entry 13 (end of table) have empty keywords.
extern const LessonDirective LessonDirectiveTable[kLessonDirectiveCount];

// Role flags of a track within its stage.
inline constexpr std::uint16_t kRoleNewStage = 0x0001;
inline constexpr std::uint16_t kRoleFirstTarget = 0x0002;  // upper staff
inline constexpr std::uint16_t kRoleSecondTarget = 0x0004; // lower staff
inline constexpr std::uint16_t kRoleChordRH = 0x0008;
inline constexpr std::uint16_t kRoleChordLH = 0x0010;
inline constexpr std::uint16_t kRoleFingeringRH = 0x0040;
inline constexpr std::uint16_t kRoleFingeringLH = 0x0080;
inline constexpr std::uint16_t kRoleAccomp = 0x0100;
inline constexpr std::uint16_t kRoleNmActivate = 0x0200;

// Resolution indices: -1 none, 0 quarter notes, 1 eighths, 2 sixteenths, 3 thirty-seconds.
inline constexpr std::int32_t kResolutionNone = -1;

// Characters a title or the accompaniment text holds, not counting its terminating zero.
inline constexpr std::size_t kDirectiveTextLength = 128;

// Tracks a stage holds at most.
inline constexpr int kStageTrackLimit = 64;

struct TrackDirectives {
    std::int32_t trackNumber = 0;
    std::uint16_t roles = 0; // kRole... flags
    char phraseTitle[kDirectiveTextLength + 1] = {};
    char noteTitle[kDirectiveTextLength + 1] = {};
    char accompText[kDirectiveTextLength + 1] = {};
    std::int32_t tuplets[kTupletGridCount] = {}; // per grid of the TupletGrid; grid 0 never set
    std::int32_t resolution = kResolutionNone;
};

static_assert(offsetof(TrackDirectives, roles) == 4);
static_assert(offsetof(TrackDirectives, phraseTitle) == 6);
static_assert(offsetof(TrackDirectives, noteTitle) == 135);
static_assert(offsetof(TrackDirectives, accompText) == 264);
static_assert(offsetof(TrackDirectives, tuplets) == 396);
static_assert(offsetof(TrackDirectives, resolution) == 416);
static_assert(sizeof(TrackDirectives) == 420);

struct SectionDirectives {
    std::int32_t example = 0;
    std::int32_t tuplets[kTupletGridCount] = {}; // grid 0 never set
    std::int32_t resolution = kResolutionNone;
};

static_assert(sizeof(SectionDirectives) == 28);

// The directives of the stage last loaded. The caller sets `grid` and sets `resolution` to -1
// before each load; a load sets trackCount and nmActivate afresh and only ever sets tuplet flags.
struct StageDirectives {
    std::int32_t trackCount = 0;
    std::int32_t nmActivate = 0;
    TupletGrid* grid = nullptr;
    TrackDirectives tracks[kStageTrackLimit];
    std::int32_t tuplets[kTupletGridCount - 1] = {}; // tuplets[k - 1] for grid k
    std::int32_t resolution = kResolutionNone;
};

// Parses the inside of one pair of braces. Returns Text with *value = the text after leading
// blanks when it does not start with "/" or "-"; otherwise the code of the keyword that follows
// (None for an empty or unknown one) with *value = the text after the keyword and one blank.
// *value views `group`.
DirectiveCode ParseDirective(std::string_view group, std::string_view* value);

// Skips blanks and commas, then gives the characters up to the next blank, comma or end as
// *token (a view of `text`). Returns the number of characters consumed, separators included; 0
// only for an empty text.
std::size_t NextListToken(std::string_view text, std::string_view* token);

// Fills the role flags, the three texts, the tuplet flags and, when a "Res" directive is present,
// the resolution index of one track from its name (null counts as empty). Visible text goes to all
// three texts; "Pm" values to the phrase-mode title, "Nm" values to the note-mode title, "Accomp"
// values to the accompaniment text, each text cut at kDirectiveTextLength characters. "Tuplet"
// numbers are matched against grid->tupletNumber of grids 1 to 4 (ignored without a grid).
// Clears flags, texts and tuplet flags first; leaves the track number and, without "Res", the
// resolution index. Returns 1.
int ParseTrackDirectives(const char* trackName, TrackDirectives* directives,
                         const TupletGrid* grid);

// Parses one section marker text (null counts as empty): the visible text goes to `plainText`
// (optional; cut to plainSize - 1 bytes and always terminated), "Example" sets the example flag,
// "Res" the resolution index, "Tuplet" the tuplet flags (only with a grid). The directives start
// cleared (resolution -1). Returns 1.
int ParseSectionDirectives(const char* markerText, char* plainText, std::size_t plainSize,
                           SectionDirectives* directives, const TupletGrid* grid);

// The plain text and directives of the section marker in force at `measure` (MarkerAtMeasure).
// Returns 1, or 0 with an empty text when the list has no marker or when no text buffer is given.
// The example flag of *directives is cleared in every case; without a marker the rest of
// *directives is left as it was.
int SectionTextAtMeasure(TrackList* list, std::int32_t measure, char* text, std::size_t textSize,
                         SectionDirectives* directives, const TupletGrid* grid);

// Loads the stage whose first track is numbered `firstTrack` into *stage: one TrackDirectives per
// track of the stage, in order, with its roles (first and second target, chord, fingering and
// accompaniment tracks). Fingering tracks get the kind Fingering. The stage ends before a later
// "NewStage" track, before a third plain track (one with no chord, fingering or accompaniment
// role), before a missing track, and after kStageTrackLimit tracks or after track number 252.
// Returns 1 when at least one track was taken; 0 when none was, when the second track carries
// "NewStage" (trackCount then 0), or when the first or second track carries "Accomp".
int LoadTrackDirectives(TrackList* list, std::uint32_t firstTrack, StageDirectives* stage);
