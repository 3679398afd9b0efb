/*
 * Splits the brace-marked texts of track names and section markers into visible text and
 * directives, and works out which consecutive tracks form a stage. SplitDirectiveText walks a text
 * and hands its pieces to two callbacks; the group callback has ParseDirective look the keyword up
 * in the table and then acts on the code. The track and section parsers differ only in these
 * callbacks. LoadTrackDirectives runs the track parser on one track after another and merges the
 * results into the stage, stopping at the first track that does not belong to it.
 */
#include "lesson/Directives.h"

#include "lesson/MetreMap.h"

#include <algorithm>
#include <cstring>

// Order decides what an abbreviation means: "N" and "Nm" give Nm because it stands before NewStage
// and NmActivate, "Ne" gives NewStage and "NmA" gives NmActivate. Likewise "F" and "C" mean the
// right hand; the left hand needs the keyword up to its "L". Moving an entry can change how
// existing lesson texts read.
const LessonDirective LessonDirectiveTable[kLessonDirectiveCount] = {
    {DirectiveCode::Text, ""},
    {DirectiveCode::Example, "Example"},
    {DirectiveCode::Pm, "Pm"},
    {DirectiveCode::Nm, "Nm"},
    {DirectiveCode::NewStage, "NewStage"},
    {DirectiveCode::Accomp, "Accomp"},
    {DirectiveCode::FingeringRH, "FingeringRH"},
    {DirectiveCode::FingeringLH, "FingeringLH"},
    {DirectiveCode::ChordRH, "ChordRH"},
    {DirectiveCode::ChordLH, "ChordLH"},
    {DirectiveCode::NmActivate, "NmActivate"},
    {DirectiveCode::Res, "Res"},
    {DirectiveCode::Tuplet, "Tuplet"},
    {DirectiveCode::None, ""},
};

namespace {

// Only ASCII letters fold; the other bytes of a Windows-1252 text compare as they are.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The token is the abbreviation, so one longer than the keyword fails: "Pmx" does not match "Pm".
// An empty token would match every non-empty keyword; ParseDirective keeps it out.
bool KeywordBeginsWith(std::string_view keyword, std::string_view token) {
    if (keyword.empty() || token.size() > keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (FoldCase(keyword[i]) != FoldCase(token[i])) {
            return false;
        }
    }
    return true;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    return at;
}

// Appends to a zero-terminated buffer of `size` bytes, cutting what does not fit.
void AppendBounded(char* buffer, std::size_t size, std::string_view text) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Looking at no more than size - 1 bytes keeps the last one free for the zero, even if the
    // buffer arrives without one. With size 129 and 120 bytes used, 8 more fit.
    const std::size_t used = strnlen(buffer, size - 1);
    const std::size_t room = size - 1 - used;
    const std::size_t take = std::min(room, text.size());
    if (take > 0) {
        std::memcpy(buffer + used, text.data(), take);
    }
    buffer[used + take] = '\0';
}

// N is the whole array including the byte for the terminating zero, which is the size
// AppendBounded expects.
template <std::size_t N> void Append(char (&buffer)[N], std::string_view text) {
    AppendBounded(buffer, N, text);
}

// Visits the visible pieces and the non-empty groups of a text, in order.
template <class OnVisible, class OnGroup>
void SplitDirectiveText(std::string_view text, OnVisible onVisible, OnGroup onGroup) {
    std::size_t at = 0;
    // The end position itself is allowed, so a text ending in "}" still yields a last, empty
    // visible piece. Callbacks must accept empty visible text.
    while (at <= text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            onVisible(text.substr(at));
            return;
        }
        onVisible(text.substr(at, open - at));
        // The first "}" closes the group and braces do not nest: "{a{b}" gives the single group
        // "a{b".
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            onVisible(text.substr(open));
            return;
        }
        if (close > open + 1) {
            onGroup(text.substr(open + 1, close - open - 1));
        }
        at = close + 1;
    }
}

// A string_view must not be built from a null pointer, so null becomes an empty view here.
std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The first of "4", "8", "16", "32" found anywhere in the value, so "64" reads as a quarter.
std::int32_t ResolutionIndexOf(std::string_view value) {
    // "16" and "32" contain neither "4" nor "8", so the four plain values each find their own
    // index. Longer numbers go to the earliest match: "128" reads as an eighth.
    static constexpr std::string_view kValues[] = {"4", "8", "16", "32"};
    for (std::int32_t i = 0; i < 4; ++i) {
        if (value.find(kValues[i]) != std::string_view::npos) {
            return i;
        }
    }
    return kResolutionNone;
}

// A decimal number at the start of the token, as the C library reads one (0 without digits).
long ReadDecimal(std::string_view token) {
    std::size_t at = 0;
    bool negative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
        negative = token[at] == '-';
        ++at;
    }
    long number = 0;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
        // Capping at every step keeps the product small, at most 10000009 before the cap, so a
        // long run of digits cannot overflow.
        number = std::min(number * 10 + (token[at] - '0'), 1000000L);
    }
    return negative ? -number : number;
}

// Only sets flags, so several Tuplet groups in one text add up. Every grid from 1 up whose number
// matches is marked.
void SetTupletFlags(std::string_view value, const TupletGrid& grid, std::int32_t* flags) {
    std::string_view token;
    while (const std::size_t used = NextListToken(value, &token)) {
        // Trailing separators give an empty token with a non-zero count. It is skipped because it
        // would read as the number 0.
        if (!token.empty()) {
            const long number = ReadDecimal(token);
            for (int g = 1; g < kTupletGridCount; ++g) {
                if (number == grid.tupletNumber[g]) {
                    flags[g] = 1;
                }
            }
        }
        value.remove_prefix(used);
    }
}

} // namespace

DirectiveCode ParseDirective(std::string_view group, std::string_view* value) {
    std::string_view rest;
    DirectiveCode code = DirectiveCode::None;
    std::size_t at = SkipBlanks(group, 0);
    // A group of blanks alone also ends here, as Text with an empty value.
    if (at == group.size() || (group[at] != '/' && group[at] != '-')) {
        rest = group.substr(at);
        code = DirectiveCode::Text;
    } else {
        // Blanks may stand between the mark and the keyword, so "/ Pm Left" works like "/Pm Left".
        at = SkipBlanks(group, at + 1);
        std::size_t end = at;
        while (end < group.size() && group[end] != ' ') {
            ++end;
        }
        const std::string_view token = group.substr(at, end - at);
        if (!token.empty()) {
            for (const LessonDirective& entry : LessonDirectiveTable) {
                if (KeywordBeginsWith(entry.keyword, token)) {
                    code = entry.code;
                    break;
                }
            }
        }
        if (code != DirectiveCode::None) {
            // Only one blank is dropped; further ones belong to the value, so "/Pm  Left" gives "
            // Left". At the end of the group the step is left out, because substr throws for a
            // start beyond the size. With an unknown keyword the value stays empty.
            rest = group.substr(end < group.size() ? end + 1 : end);
        }
    }
    if (value != nullptr) {
        *value = rest;
    }
    return code;
}

std::size_t NextListToken(std::string_view text, std::string_view* token) {
    auto separator = [](char c) { return c == ' ' || c == ','; };
    std::size_t at = 0;
    while (at < text.size() && separator(text[at])) {
        ++at;
    }
    std::size_t end = at;
    while (end < text.size() && !separator(text[end])) {
        ++end;
    }
    if (token != nullptr) {
        *token = text.substr(at, end - at);
    }
    // The separator after the token is not counted; the next call skips it. "3, 5" is consumed as
    // 1 and then 3 characters.
    return end;
}

int ParseTrackDirectives(const char* trackName, TrackDirectives* directives,
                         const TupletGrid* grid) {
    if (directives == nullptr) {
        return 0;
    }
    TrackDirectives& d = *directives;
    d.roles = 0;
    // A zero in the first byte is enough, since appending starts at the first zero it finds.
    d.phraseTitle[0] = d.noteTitle[0] = d.accompText[0] = '\0';
    std::fill(std::begin(d.tuplets), std::end(d.tuplets), 0);

    // Pieces are appended in text order, blanks included: "Piano {/Pm Right hand} {-Nm RH}" gives
    // the phrase title "Piano Right hand " and the note title "Piano  RH".
    auto onVisible = [&](std::string_view text) {
        Append(d.phraseTitle, text);
        Append(d.noteTitle, text);
        Append(d.accompText, text);
    };
    auto onGroup = [&](std::string_view group) {
        std::string_view value;
        switch (ParseDirective(group, &value)) {
        case DirectiveCode::Pm:
            Append(d.phraseTitle, value);
            break;
        case DirectiveCode::Nm:
            Append(d.noteTitle, value);
            break;
        case DirectiveCode::NewStage:
            d.roles |= kRoleNewStage;
            break;
        case DirectiveCode::Accomp:
            d.roles |= kRoleAccomp;
            Append(d.accompText, value);
            break;
        case DirectiveCode::FingeringRH:
            d.roles |= kRoleFingeringRH;
            break;
        case DirectiveCode::FingeringLH:
            d.roles |= kRoleFingeringLH;
            break;
        case DirectiveCode::ChordRH:
            d.roles |= kRoleChordRH;
            break;
        case DirectiveCode::ChordLH:
            d.roles |= kRoleChordLH;
            break;
        case DirectiveCode::NmActivate:
            d.roles |= kRoleNmActivate;
            break;
        case DirectiveCode::Res:
            // The last Res group wins, and one without a known number sets the index back to none.
            d.resolution = ResolutionIndexOf(value);
            break;
        case DirectiveCode::Tuplet:
            if (grid != nullptr) {
                SetTupletFlags(value, *grid, d.tuplets);
            }
            break;
        case DirectiveCode::None:
        case DirectiveCode::Text:
        case DirectiveCode::Example:
            break;
        }
    };
    SplitDirectiveText(TextOf(trackName), onVisible, onGroup);
    return 1;
}

int ParseSectionDirectives(const char* markerText, char* plainText, std::size_t plainSize,
                           SectionDirectives* directives, const TupletGrid* grid) {
    SectionDirectives local;
    // Without a caller's record the results go to a local one, so the callbacks need no null
    // checks.
    SectionDirectives& d = directives != nullptr ? *directives : local;
    d = SectionDirectives{};
    if (plainText != nullptr && plainSize > 0) {
        plainText[0] = '\0';
    }
    auto onVisible = [&](std::string_view text) { AppendBounded(plainText, plainSize, text); };
    auto onGroup = [&](std::string_view group) {
        std::string_view value;
        switch (ParseDirective(group, &value)) {
        case DirectiveCode::Example:
            d.example = 1;
            break;
        case DirectiveCode::Res:
            d.resolution = ResolutionIndexOf(value);
            break;
        case DirectiveCode::Tuplet:
            if (grid != nullptr) {
                SetTupletFlags(value, *grid, d.tuplets);
            }
            break;
        default:
            break;
        }
    };
    SplitDirectiveText(TextOf(markerText), onVisible, onGroup);
    return 1;
}

int SectionTextAtMeasure(TrackList* list, std::int32_t measure, char* text, std::size_t textSize,
                         SectionDirectives* directives, const TupletGrid* grid) {
    int result = 0;
    // Without a text buffer the marker is not even looked up, so the other directives keep their
    // old values.
    if (text != nullptr && textSize > 0) {
        text[0] = '\0';
        TrackEvent marker{};
        if (MarkerAtMeasure(list, measure, &marker)) {
            ParseSectionDirectives(marker.text, text, textSize, directives, grid);
            result = 1;
        }
    }
    // This has to follow the parsing, which may have set the flag from an Example group in the
    // marker.
    if (directives != nullptr) {
        directives->example = 0;
    }
    return result;
}

int LoadTrackDirectives(TrackList* list, std::uint32_t firstTrack, StageDirectives* stage) {
    if (list == nullptr || stage == nullptr) {
        return 0;
    }
    stage->trackCount = 0;
    stage->nmActivate = 0;
    // Track numbers stop short of 253 whatever the stage; the records stop at kStageTrackLimit.
    const std::int64_t countLimit =
        std::min<std::int64_t>(253 - std::int64_t{firstTrack}, kStageTrackLimit);
    int plainTracks = 0;
    TrackHeader* track = nullptr;
    for (std::uint32_t i = 0;; ++i) {
        // A count of tracks taken, also equal to i here. For a first track of 250 the limit is 3,
        // tracks 250 to 252; beyond 253 it is negative, which the signed 64-bit arithmetic allows,
        // and the loop ends at once.
        if (stage->trackCount >= countLimit) {
            // Nothing taken (a first track at 253 or beyond) must not count as a stage: the next
            // load would start from the same track again.
            return stage->trackCount > 0 ? 1 : 0;
        }
        // The list is in order of number, so the next number, when present, follows directly.
        track = track != nullptr && track->next != nullptr && track->next->number == firstTrack + i
                    ? track->next
                    : TrackListFind(list, firstTrack + i);
        if (track == nullptr) {
            return stage->trackCount > 0 ? 1 : 0;
        }
        // The next free record is filled before it is known whether the track belongs. A rejected
        // track leaves its data there, beyond trackCount, so only records below the count are
        // valid.
        TrackDirectives& record = stage->tracks[stage->trackCount];
        // The parser leaves the resolution alone without a Res group, so a value from an earlier
        // load would otherwise remain.
        record.resolution = kResolutionNone;
        ParseTrackDirectives(track->TrackName, &record, stage->grid);
        const std::uint16_t roles = record.roles;

        // The first track may carry NewStage, as it opens this stage; on a later one the flag
        // marks the start of the next.
        if (i >= 1 && (roles & kRoleNewStage)) {
            if (i == 1) {
                stage->trackCount = 0;
                return 0;
            }
            return 1;
        }
        // For the second track, trackCount is still 1 at this return, so the result and not the
        // count tells that the load failed.
        if (i <= 1 && (roles & kRoleAccomp)) {
            return 0;
        }
        if (roles & (kRoleFingeringRH | kRoleFingeringLH)) {
            TrackSetKind(track, TrackKind::Fingering);
        }
        // NewStage and NmActivate are absent, so a track with just those flags can still take a
        // staff.
        constexpr std::uint16_t kNotPlain =
            kRoleChordRH | kRoleChordLH | kRoleFingeringRH | kRoleFingeringLH | kRoleAccomp;
        // Only the first track gets here with NewStage. It takes the upper staff even with a chord
        // or fingering role, and counting it as plain makes the next plain track the second
        // target.
        if (roles & kRoleNewStage) {
            record.roles |= kRoleFirstTarget;
            plainTracks = 1;
        } else if ((roles & kNotPlain) == 0) {
            ++plainTracks;
            if (plainTracks == 1) {
                record.roles |= kRoleFirstTarget;
            } else if (plainTracks == 2) {
                record.roles |= kRoleSecondTarget;
            } else {
                // Two plain tracks are already recorded, so the stage is complete and this track
                // stays uncounted.
                return 1;
            }
        }

        if (roles & kRoleNmActivate) {
            stage->nmActivate = 1;
        }
        // The finest resolution of the tracks wins: 0 and 2 give 2, and none (-1) never replaces a
        // value. The caller's starting value takes part too.
        stage->resolution = std::max(stage->resolution, record.resolution);
        for (int g = 1; g < kTupletGridCount; ++g) {
            if (record.tuplets[g]) {
                // The stage has no slot for grid 0, so grid g is stored one place lower.
                stage->tuplets[g - 1] = 1;
            }
        }
        record.trackNumber = static_cast<std::int32_t>(firstTrack + i);
        ++stage->trackCount;
    }
}
