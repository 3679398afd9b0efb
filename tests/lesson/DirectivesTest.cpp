/*
 * Checks how directives, the groups in braces inside track names and section markers, are split
 * off, read and applied. The first tests take the pieces alone: the tuplet grid, one group, one
 * list token. The next ones parse complete names and marker texts into records, and the last ones
 * read a lesson built with LessonList, by measure for sections and by stage for tracks. Tuplet
 * directives need a TupletGrid throughout, because their numbers are matched against its entries.
 * Many records are filled with stale values beforehand, to show which fields a call resets and
 * which it leaves to the caller.
 */
#include "lesson/Directives.h"

#include "LessonListFixture.h"
#include "lesson/MetreMap.h"
#include "lesson/TupletGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lesson_test::LessonList;

namespace {

// A vector lets gtest compare and print the flags as a whole. The array reference makes the
// compiler refuse an array of another length.
std::vector<int> Tuplets(const std::int32_t (&flags)[kTupletGridCount]) {
    return std::vector<int>(flags, flags + kTupletGridCount);
}

// Keeps the default tuplet numbers 2, 6, 3, 5, 7. The flags of a parsed record follow this order,
// so "{/Tuplet 3, 5}" sets entries 2 and 3.
TupletGrid DocumentGrid() {
    TupletGrid grid;
    TupletGridSetSteps(grid, 120);
    return grid;
}

} // namespace

TEST(TupletGrid, StepsAndDefaults) {
    TupletGrid grid;
    EXPECT_EQ(std::vector<int>(grid.tupletNumber, grid.tupletNumber + 5),
              (std::vector<int>{2, 6, 3, 5, 7}));
    EXPECT_EQ(std::vector<int>(grid.enabled, grid.enabled + 5), (std::vector<int>{1, 0, 1, 0, 0}));
    EXPECT_EQ(grid.endRoundUp, 1);
    EXPECT_EQ(grid.endRoundDown, 1);
    // The steps are cut, not rounded: for 7 and a = 60, 60 * 8 / 7 = 68.57 gives 68. The entries
    // for 6 and 3 share a step, as 120 * 8 / 6 and 120 * 4 / 3 are both 160.
    for (auto [a, steps] : {std::pair{120, std::vector<int>{120, 160, 160, 192, 137}},
                            std::pair{60, std::vector<int>{60, 80, 80, 96, 68}}}) {
        TupletGridSetSteps(grid, a);
        EXPECT_EQ(std::vector<int>(grid.step, grid.step + 5), steps) << "a = " << a;
    }
    GridPosition position;
    EXPECT_EQ(position.start[GridPosition::kGridChosen], 0);
    EXPECT_EQ(position.end[GridPosition::kGridChosen], 0);
}

TEST(Directives, ParseDirective) {
    struct Case {
        std::string group;
        DirectiveCode code;
        std::string value;
    };
    // Either mark opens a directive, blanks may stand around it, case does not count and a keyword
    // may be shortened. Where a short form fits several keywords the table fixes the winner: "/N"
    // is Nm, "/ne" NewStage, and "/F" and "/C" mean the right hand. A group without a mark is
    // plain text, kept without its leading blanks.
    const std::vector<Case> cases = {
        {"/Pm Right hand", DirectiveCode::Pm, "Right hand"},
        {"-Nm RH", DirectiveCode::Nm, "RH"},
        {"  /  nmact", DirectiveCode::NmActivate, ""},
        {"/NMACTIVATE", DirectiveCode::NmActivate, ""},
        {"-NmA", DirectiveCode::NmActivate, ""},
        {"/N Notes", DirectiveCode::Nm, "Notes"},
        {"/F", DirectiveCode::FingeringRH, ""},
        {"/fingeringl 1", DirectiveCode::FingeringLH, "1"},
        {"/C", DirectiveCode::ChordRH, ""},
        {"/ChordL", DirectiveCode::ChordLH, ""},
        {"/E", DirectiveCode::Example, ""},
        {"/ne", DirectiveCode::NewStage, ""},
        {"/A Strings", DirectiveCode::Accomp, "Strings"},
        {"/r  16", DirectiveCode::Res, " 16"}, // one blank after the keyword only
        {"/T 3, 5", DirectiveCode::Tuplet, "3, 5"},
        {"/Pmx", DirectiveCode::None, ""},      // longer than the keyword
        {"/ChordRHX", DirectiveCode::None, ""}, // likewise
        {"/X", DirectiveCode::None, ""},
        {"/", DirectiveCode::None, ""},
        {"-   ", DirectiveCode::None, ""},
        {"/P\xE9", DirectiveCode::None, ""},
        {"Remark", DirectiveCode::Text, "Remark"},
        {"  Remark /Pm", DirectiveCode::Text, "Remark /Pm"},
        {"   ", DirectiveCode::Text, ""},
    };
    for (const Case& c : cases) {
        std::string_view value = "unset";
        EXPECT_EQ(ParseDirective(c.group, &value), c.code) << c.group;
        // For an unknown directive the value is left unchecked, so callers should not rely on it.
        if (c.code != DirectiveCode::None) {
            EXPECT_EQ(value, c.value) << c.group;
        }
    }
}

// The count covers the separators skipped as well as the token, so a caller can cut that much off
// and call again. In " ,, 17," four separators and two digits make 6, and the last comma is left
// for the next call. An empty token marks the end of the list.
TEST(Directives, NextListToken) {
    struct Case {
        std::string text;
        std::size_t consumed;
        std::string token;
    };
    for (const Case& c : {Case{"3, 5", 1, "3"}, Case{", 5", 3, "5"}, Case{" ,, 17,", 6, "17"},
                          Case{"", 0, ""}, Case{" , ", 3, ""}, Case{"7", 1, "7"}}) {
        std::string_view token = "unset";
        EXPECT_EQ(NextListToken(c.text, &token), c.consumed) << "'" << c.text << "'";
        EXPECT_EQ(token, c.token) << "'" << c.text << "'";
    }
}

TEST(Directives, TrackNames) {
    struct Case {
        const char* name;
        std::string phrase, note, accomp;
        std::uint16_t roles;
        int resolution; // 9: left as the caller set it
        std::vector<int> tuplets;
    };
    const std::vector<int> none = {0, 0, 0, 0, 0};
    // Closed groups vanish from the visible text, known or not, while a brace without its partner
    // stays as written. A value goes into its own title at the place of its group: "Piano {/Pm
    // Right hand} {-Nm RH}" gives the phrase title "Piano Right hand " and the note title "Piano
    // RH", with the blanks between the groups kept. Resolutions become codes: 8, 16 and 32 give 1,
    // 2 and 3, and a missing number gives -1. "/Tuplet 2" sets no flag although the grid has a 2.
    const std::vector<Case> cases = {
        {"Piano {/Pm Right hand} {-Nm RH}", "Piano Right hand ", "Piano  RH", "Piano  ", 0, 9,
         none},
        {"{/nmact}", "", "", "", kRoleNmActivate, 9, none},
        {"{/NMACTIVATE}{-NmA}", "", "", "", kRoleNmActivate, 9, none},
        {"Bass {/N Notes}", "Bass ", "Bass Notes", "Bass ", 0, 9, none},
        {"A{/X}B{/}C{Remark}D{}E", "ABCDE", "ABCDE", "ABCDE", 0, 9, none},
        {"Bass {/ChordLH", "Bass {/ChordLH", "Bass {/ChordLH", "Bass {/ChordLH", 0, 9, none},
        {"x}{/ChordRH}{", "x}{", "x}{", "x}{", kRoleChordRH, 9, none},
        {"{/NewStage}{/ChordRH}{/ChordLH}{/FingeringRH}{/FingeringLH}{/Accomp Strings}", "", "",
         "Strings",
         kRoleNewStage | kRoleChordRH | kRoleChordLH | kRoleFingeringRH | kRoleFingeringLH |
             kRoleAccomp,
         9, none},
        {"{/Res 16}", "", "", "", 0, 2, none},
        {"{/Res 64}", "", "", "", 0, 0, none},
        {"{/Res 32}", "", "", "", 0, 3, none},
        {"{/Res eighths 8}", "", "", "", 0, 1, none},
        {"{/Res}", "", "", "", 0, -1, none},
        {"{/Tuplet 3, 5}", "", "", "", 0, 9, {0, 0, 1, 1, 0}},
        {"{/Tuplet 7,6 x}", "", "", "", 0, 9, {0, 1, 0, 0, 1}},
        {"{/Tuplet 2}", "", "", "", 0, 9, none},
        {"{/Tuplet 03}{/Tuplet 3x}", "", "", "", 0, 9, {0, 0, 1, 0, 0}},
        {"{/Example}", "", "", "", 0, 9, none},
        {nullptr, "", "", "", 0, 9, none},
    };
    const TupletGrid grid = DocumentGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        TrackDirectives d;
        // The track number belongs to the caller, so no parse may change it.
        d.trackNumber = 42;
        // The first parse below names no resolution, so this 9 survives into the second. A case
        // that expects 9 shows that the field is left alone.
        d.resolution = 9;
        // Whatever an earlier parse left is cleared.
        ParseTrackDirectives("Old {/Pm Title} {/ChordRH} {/Tuplet 5 7}", &d, &grid);
        EXPECT_EQ(ParseTrackDirectives(c.name, &d, &grid), 1);
        EXPECT_EQ(d.phraseTitle, c.phrase);
        EXPECT_EQ(d.noteTitle, c.note);
        EXPECT_EQ(d.accompText, c.accomp);
        EXPECT_EQ(d.roles, c.roles);
        EXPECT_EQ(d.resolution, c.resolution);
        EXPECT_EQ(Tuplets(d.tuplets), c.tuplets);
        EXPECT_EQ(d.trackNumber, 42);
    }

    // Without a grid the tuplet numbers cannot be matched.
    TrackDirectives d;
    ParseTrackDirectives("{/Tuplet 3}", &d, nullptr);
    EXPECT_EQ(Tuplets(d.tuplets), none);
}

TEST(Directives, TextsAreCutToTheirRecords) {
    const std::string visible(300, 'v');
    // The visible text fills the record by itself, so nothing of either value fits behind it.
    const std::string value(300, 'p');
    const std::string name = visible + "{/Pm " + value + "}{/Accomp " + value + "}";
    TrackDirectives d;
    ParseTrackDirectives(name.c_str(), &d, nullptr);
    EXPECT_EQ(std::string(d.phraseTitle), visible.substr(0, kDirectiveTextLength));
    EXPECT_EQ(std::string(d.accompText), visible.substr(0, kDirectiveTextLength));

    const std::string shortName = std::string(100, 'v') + "{/Pm " + value + "}";
    ParseTrackDirectives(shortName.c_str(), &d, nullptr);
    // 100 visible characters leave room for 28 of the value, which makes the record length 128.
    // The note title takes no part in /Pm and stays at 100.
    EXPECT_EQ(std::string(d.phraseTitle), std::string(100, 'v') + std::string(28, 'p'));
    EXPECT_EQ(std::string(d.noteTitle), std::string(100, 'v'));

    char plain[6] = "xxxxx";
    SectionDirectives s;
    // The size counts the terminator: 6 bytes hold "Intro". The directive behind the cut is still
    // read.
    ParseSectionDirectives("Introduction {/Example}", plain, sizeof plain, &s, nullptr);
    EXPECT_STREQ(plain, "Intro");
    EXPECT_EQ(s.example, 1);
}

TEST(Directives, SectionMarkers) {
    struct Case {
        const char* text;
        std::string plain;
        int example;
        int resolution;
        std::vector<int> tuplets;
    };
    // Track directives such as /Pm and /NewStage are removed from a marker's text but have no
    // effect there.
    const std::vector<Case> cases = {
        {"Intro {/Example} {/Res 8} {/Tuplet 3}", "Intro   ", 1, 1, {0, 0, 1, 0, 0}},
        {"{-ex}Part {/Pm B} {/NewStage}", "Part  ", 1, -1, {0, 0, 0, 0, 0}},
        {"Plain", "Plain", 0, -1, {0, 0, 0, 0, 0}},
        {"{/Tuplet 5, 7}{/Res 32}", "", 0, 3, {0, 0, 0, 1, 1}},
        {nullptr, "", 0, -1, {0, 0, 0, 0, 0}},
    };
    const TupletGrid grid = DocumentGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // Stale values in each output. Unlike a track's, a section's resolution is reset, to -1
        // when the marker names none.
        char plain[128] = "stale";
        SectionDirectives d;
        d.example = 5;
        d.tuplets[1] = 1;
        d.resolution = 2;
        EXPECT_EQ(ParseSectionDirectives(c.text, plain, sizeof plain, &d, &grid), 1);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(d.example, c.example);
        EXPECT_EQ(d.resolution, c.resolution);
        EXPECT_EQ(Tuplets(d.tuplets), c.tuplets);
    }
    SectionDirectives d;
    // A null buffer of size 0 is allowed when the text is not wanted. Without a grid the 3 matches
    // nothing.
    ParseSectionDirectives("{/Tuplet 3}", nullptr, 0, &d, nullptr);
    EXPECT_EQ(Tuplets(d.tuplets), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(Directives, SectionTextAtMeasure) {
    const TupletGrid grid = DocumentGrid();
    LessonList lesson(480);
    // At 480 ticks a quarter, and with no metre event in the list, a measure is 4 * 480 = 1920
    // ticks.
    ASSERT_EQ(BuildMetreMap(lesson.list()), 1);
    char text[128] = "stale";
    SectionDirectives d;
    d.example = 1;
    d.resolution = 3;
    // Without sections the answer is 0: the text is emptied and the example flag cleared, but the
    // resolution keeps its 3.
    EXPECT_EQ(SectionTextAtMeasure(lesson.list(), 0, text, sizeof text, &d, &grid), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(d.example, 0);
    EXPECT_EQ(d.resolution, 3);

    lesson.Marker(0, "One {/Example}");
    lesson.Marker(2 * 1920, "Two {/Res 16}{/Tuplet 5}");
    // The markers have to be indexed before a lookup can find them. Measure 1 then falls under
    // "One" and measure 3 under "Two", which starts at tick 3840.
    ASSERT_EQ(IndexSections(lesson.list()), 2);
    EXPECT_EQ(SectionTextAtMeasure(lesson.list(), 3, text, sizeof text, &d, &grid), 1);
    EXPECT_STREQ(text, "Two ");
    EXPECT_EQ(d.resolution, 2);
    EXPECT_EQ(Tuplets(d.tuplets), (std::vector<int>{0, 0, 0, 1, 0}));
    EXPECT_EQ(SectionTextAtMeasure(lesson.list(), 1, text, sizeof text, &d, &grid), 1);
    EXPECT_STREQ(text, "One ");
    EXPECT_EQ(d.example, 0); // cleared even for an example marker
    EXPECT_EQ(d.resolution, -1);
    d.example = 1;
    // Without a text buffer the call answers 0, yet it still clears the example flag.
    EXPECT_EQ(SectionTextAtMeasure(lesson.list(), 1, nullptr, 0, &d, &grid), 0);
    EXPECT_EQ(d.example, 0);
}

namespace {

// One lesson and the load expected from it, starting at track number first. The count is checked
// for failures too, since a failed load can leave the records taken before it stopped.
struct StageCase {
    std::vector<std::pair<std::uint32_t, const char*>> tracks;
    std::uint32_t first;
    int result;
    int count;
    std::vector<std::uint16_t> roles; // of the records taken
};

} // namespace

TEST(Directives, StageRoles) {
    constexpr std::uint16_t T1 = kRoleFirstTarget;
    constexpr std::uint16_t T2 = kRoleSecondTarget;
    // The first two plain tracks become the targets, and a third one or a later /NewStage ends the
    // stage. /NewStage on the starting track does not, so the load from 7 succeeds. An
    // accompaniment directive without text fails, with the tracks before it still counted: 0 when
    // it comes first, 1 when it follows "A".
    const std::vector<StageCase> cases = {
        // A third plain track ends the stage.
        {{{1, "RH"}, {2, "LH"}, {3, "Chords {/ChordRH}"}, {4, "Other"}},
         1,
         1,
         3,
         {T1, T2, kRoleChordRH}},
        {{{5, "{/NewStage} A"}, {6, "B"}, {7, "{/NewStage} C"}}, 5, 1, 2, {kRoleNewStage | T1, T2}},
        {{{5, "{/NewStage} A"}, {6, "B"}, {7, "{/NewStage} C"}}, 7, 1, 1, {kRoleNewStage | T1}},
        // Chord, fingering and accompaniment tracks are not targets.
        {{{1, "{/FingeringRH}"},
          {2, "R"},
          {3, "{/Accomp Band}"},
          {4, "{/ChordLH}"},
          {5, "L {/NmActivate}"},
          {6, "{/FingeringLH}"},
          {7, "Next"}},
         1,
         1,
         6,
         {kRoleFingeringRH, T1, kRoleAccomp, kRoleChordLH, T2 | kRoleNmActivate, kRoleFingeringLH}},
        // Failures.
        {{{1, "A"}, {2, "{/NewStage} B"}}, 1, 0, 0, {}},
        {{{1, "{/Accomp}"}, {2, "B"}}, 1, 0, 0, {}},
        {{{1, "A"}, {2, "{/A}"}}, 1, 0, 1, {T1}},
        {{{1, "A"}}, 2, 0, 0, {}},
        // Track numbers stop short of 253.
        {{{250, "A"}, {251, "{/ChordRH}"}, {252, "{/ChordLH}"}, {253, "{/ChordRH}"}},
         250,
         1,
         3,
         {T1, kRoleChordRH, kRoleChordLH}},
        {{{253, "A"}}, 253, 0, 0, {}},
    };
    TupletGrid grid = DocumentGrid();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const StageCase& c = cases[n];
        SCOPED_TRACE("case " + std::to_string(n));
        LessonList lesson(480);
        for (auto [number, name] : c.tracks) {
            lesson.NamedTrack(number, name);
        }
        StageDirectives stage;
        stage.grid = &grid;
        // Stale on purpose: a load must set both fields anew, even when it fails.
        stage.trackCount = 99;
        stage.nmActivate = 1;
        EXPECT_EQ(LoadTrackDirectives(lesson.list(), c.first, &stage), c.result);
        EXPECT_EQ(stage.trackCount, c.count);
        for (std::size_t i = 0; i < c.roles.size() && i < static_cast<std::size_t>(c.count); ++i) {
            EXPECT_EQ(stage.tracks[i].roles, c.roles[i]) << "record " << i;
            // The records follow the track numbers without a gap, so record i is track first + i.
            EXPECT_EQ(stage.tracks[i].trackNumber, static_cast<int>(c.first + i));
        }
        // The stage's flag must be set exactly when one of the records taken has the role, so a
        // track beyond the stage cannot switch it on.
        bool nm = false;
        for (int i = 0; i < stage.trackCount; ++i) {
            nm = nm || (stage.tracks[i].roles & kRoleNmActivate);
        }
        EXPECT_EQ(stage.nmActivate, nm ? 1 : 0);
    }
}

TEST(Directives, StageSettingsAndFingeringKind) {
    TupletGrid grid = DocumentGrid();
    LessonList lesson(480);
    lesson.NamedTrack(1, "RH {/Res 8} {/Tuplet 3}");
    lesson.NamedTrack(2, "LH {/Res 16} {/Tuplet 7}");
    lesson.NamedTrack(3, "Fingers {/FingeringRH} {/Res 4}");
    lesson.NamedTrack(4, "Fingers {/FingeringLH}");
    lesson.NamedTrack(5, "Third");
    lesson.NamedTrack(6, "Again {/FingeringRH}");

    StageDirectives stage;
    stage.grid = &grid;
    stage.tuplets[2] = 1; // set by an earlier stage: a load never clears it
    ASSERT_EQ(LoadTrackDirectives(lesson.list(), 1, &stage), 1);
    EXPECT_EQ(stage.trackCount, 4);
    // The code of "/Res 16" on track 2, although tracks 1 and 3 name other values.
    EXPECT_EQ(stage.resolution, 2);
    // The stage's flags leave out the grid's first entry, so they stand for 6, 3, 5 and 7: 3 comes
    // from track 1, 7 from track 2 and 5 was set beforehand.
    EXPECT_EQ(std::vector<int>(stage.tuplets, stage.tuplets + 4), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(stage.tracks[0].resolution, 1);
    // A load starts its records at -1, whereas ParseTrackDirectives alone keeps the caller's
    // value.
    EXPECT_EQ(stage.tracks[3].resolution, -1);
    EXPECT_STREQ(stage.tracks[0].phraseTitle, "RH  ");
    // Loading also changes the lesson itself: fingering tracks of the stage get their kind. Track
    // 5, the third plain one, ends the stage, so track 6 keeps its notes.
    EXPECT_EQ(TrackListFind(lesson.list(), 3)->kind, TrackKind::Fingering);
    EXPECT_EQ(TrackListFind(lesson.list(), 4)->kind, TrackKind::Fingering);
    EXPECT_EQ(TrackListFind(lesson.list(), 6)->kind, TrackKind::Notes); // not in the stage
}

TEST(Directives, StageStopsAtItsRecords) {
    TupletGrid grid = DocumentGrid();
    LessonList lesson(480);
    lesson.NamedTrack(1, "RH");
    lesson.NamedTrack(2, "LH");
    for (std::uint32_t n = 3; n <= 80; ++n) {
        lesson.NamedTrack(n, "{/ChordRH}");
    }
    // Renames the first track past the limit: two targets and 62 chord tracks already fill the 64
    // records. Its /NmActivate must not show in the first stage.
    lesson.NamedTrack(65, "{/ChordLH} {/NmActivate}");
    StageDirectives stage;
    stage.grid = &grid;
    ASSERT_EQ(LoadTrackDirectives(lesson.list(), 1, &stage), 1);
    EXPECT_EQ(stage.trackCount, kStageTrackLimit);
    EXPECT_EQ(stage.tracks[kStageTrackLimit - 1].trackNumber, 64);
    EXPECT_EQ(stage.nmActivate, 0);
    // The tracks past the limit load as the next stage.
    ASSERT_EQ(LoadTrackDirectives(lesson.list(), 65, &stage), 1);
    // Tracks 65 to 80. A stage without a plain track still loads.
    EXPECT_EQ(stage.trackCount, 16);
    EXPECT_EQ(stage.nmActivate, 1);
}
