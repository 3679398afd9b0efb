// The items a measure shows (gap rests, tied pieces, carried chords), natural widths, the widths
// of signatures and bar lines, and the justification of a display line.

#include "score/MeasureLayout.h"
#include "lesson/Quantise.h"
#include "score/ChordDraw.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Tables of cases drive the layout of single measures and of a line of measures, and the results
// are compared as text or as pixel counts. Measures sets up a renderer, and its Fill turns short
// chord literals into an item list that BuildMeasureLayout, CarryOver or MeasureWidth then reads.
// The state that links measures is the carried chord: a call takes in what still sounds from the
// measure before and leaves in the same object what sounds on, so calls have to follow the order
// of the measures. The tests of signatures, bar lines and justification work on CMeasureLayout and
// CScoreLine directly and need no renderer.
constexpr int kTreble = 1;

// Start and length are ticks from the start of the measure, and the length may run past its end.
// The default pitch needs no accidental, so a case that is only about time can be written {480,
// 480} and still gets the plain widths.
struct Chord {
    int start;
    int length;
    std::vector<int> pitches = {67};
};

// 480 ticks per quarter on a visible treble staff.
struct Measures {
    CScoreRenderer r;

    // The order matters: SetMetre works out the metre rules from the ticks per quarter and the
    // resolution as they are at that moment. Called first, it would use the renderer's default of
    // 120 ticks, and a 4/4 measure would come out 480 ticks long instead of 1920.
    explicit Measures(MetrePair metre, int resolution = 120) {
        r.m_ticksPerQuarter = 480;
        r.m_resolution = resolution;
        TupletGridSetSteps(r.m_tupletGrid, resolution);
        r.SetMetre(metre);
        CStaff& s = r.m_staves[kTreble];
        s.m_visible = 1;
        s.m_xStart = 0;
        s.m_xEnd = 2000;
        s.m_topY = 40;
    }
    // Appends to the list without emptying it, so a list that is used again needs DeleteAll first.
    // Items keep the order of the vector.
    static void Fill(CScoreItemList& list, int length, const std::vector<Chord>& chords) {
        list.m_measureLength = length;
        for (const Chord& c : chords) {
            CChordItem* item = list.AddChordItem();
            for (int p : c.pitches) {
                ChordNote note;
                note.pitch = static_cast<std::uint8_t>(p);
                // Notes take the onset and duration of their chord, so a single literal can't hold
                // notes of different lengths. Such a case is written as two chords with one start,
                // as in {0, 480, {60}}, {0, 960, {64}}.
                note.onset = c.start;
                note.duration = c.length;
                item->AddNote(note);
            }
            item->m_start = c.start;
            item->m_length = static_cast<std::uint16_t>(c.length);
            item->AveragePitch();
        }
    }
    // A length of 0 gives a chord without notes, which is how "nothing carried" is expressed
    // throughout: callers look at Count() before they trust m_length.
    static CChordItem Carried(int length, int pitch = 67) {
        CChordItem c;
        if (length > 0) {
            ChordNote note;
            note.pitch = static_cast<std::uint8_t>(pitch);
            note.duration = length;
            c.AddNote(note);
            c.m_length = static_cast<std::uint16_t>(length);
        }
        return c;
    }
};

// "c480+960>" a chord from tick 480 lasting 960, tied on; "<" tied from before; "r" a rest.
std::string Describe(const CScoreLayout& layout) {
    std::string out;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        const CScoreItem& item = *layout.GetAt(i);
        if (!out.empty())
            out += ' ';
        out += item.IsRest() ? 'r' : 'c';
        out += std::to_string(item.m_start) + '+' + std::to_string(item.m_length);
        if (!item.IsRest()) {
            // The state is compared as one value, not tested bit by bit, so the both-ways state
            // has to be named in each of the two branches. Otherwise the middle piece of a split
            // chord would lose a mark. The order of the branches fixes the text as "<>".
            const int tie = static_cast<const CChordItem&>(item).m_tieState;
            if (tie == kTieFromPrevious || tie == kTieBoth)
                out += '<';
            if (tie == kTieToNext || tie == kTieBoth)
                out += '>';
        }
    }
    return out;
}

// Follows one measure from its chords to the shown items. With 480 ticks per quarter a 4/4 measure
// has 1920 ticks, so a chord at 1440 lasting 960 ends at 2400: it is shown for 480 ticks, tied on,
// and 480 are carried. The empty 1440 ticks before it become two rests, 960 and 480, not one.
TEST(MeasureLayoutTest, ItemsOfAMeasure) {
    struct Case {
        const char* what;
        MetrePair metre;
        int resolution;
        // Ticks the chord from the measure before still sounds, 0 for none; carriedOut is the same
        // for the measure after.
        int carriedIn;
        std::vector<Chord> chords;
        const char* items;
        int carriedOut;
    };
    // The syncopated note shows where a chord is cut: it sounds from 120 to 1800 and is split at
    // 480 and 1440, which gives pieces of 360, 960 and 360. The carried chord of 1800 starts on
    // the bar line and is cut at 1440 alone.
    const Case cases[] = {
        {"an empty 3/4 measure: one rest of the whole measure at its middle",
         {3, 4},
         120,
         0,
         {},
         "r720+1440",
         0},
        {"a chord on the last beat lasting two beats carries one beat",
         {4, 4},
         120,
         0,
         {{1440, 960}},
         "r0+960 r960+480 c1440+480>",
         480},
        {"the carried beat opens the next measure, tied from before",
         {4, 4},
         120,
         480,
         {},
         "c0+480< r480+480 r960+960",
         0},
        {"a gap shorter than the resolution gets no rest",
         {4, 4},
         240,
         0,
         {{0, 360}, {480, 1440}},
         "c0+360 c480+1440",
         0},
        {"a carried chord longer than the measure fills it, tied on both sides",
         {4, 4},
         120,
         2400,
         {},
         "c0+1920<>",
         480},
        {"a syncopated note in three tied pieces, the middle one tied both ways",
         {4, 4},
         120,
         0,
         {{120, 1680}},
         "r0+120 c120+360> c480+960<> c1440+360< r1800+120",
         0},
        {"a carried-in chord that also splits",
         {4, 4},
         120,
         1800,
         {},
         "c0+1440<> c1440+360< r1800+120",
         0},
        {"6/8: a dotted quarter over the bar line",
         {6, 8},
         120,
         0,
         {{720, 1440}},
         "r0+720 c720+720>",
         720},
        {"a chord inside the measure after the carried one",
         {4, 4},
         120,
         960,
         {{960, 960, {60, 64}}},
         "c0+960< c960+960",
         0},
        {"a split chord that carries on over the bar line ties its last piece both ways",
         {4, 4},
         120,
         0,
         {{600, 1800}},
         "r0+480 r480+120 c600+360> c960+960<>",
         480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measures m(c.metre, c.resolution);
        CScoreItemList list;
        // The measure length comes from the metre rules rather than the case, so 3/4 and 6/8 both
        // give 1440 here and 4/4 gives 1920.
        Measures::Fill(list, m.r.m_metreRules.measureLength, c.chords);
        CChordItem carried = Measures::Carried(c.carriedIn);
        CScoreLayout layout;
        EXPECT_EQ(m.r.BuildMeasureLayout(list, layout, c.metre, carried), 1);
        EXPECT_EQ(Describe(layout), c.items);
        // A carry without notes counts as 0 whatever its length field holds.
        EXPECT_EQ(carried.Count() > 0 ? carried.m_length : 0, c.carriedOut);
        EXPECT_EQ(carried.m_start, 0);
        // Layout and list are emptied by explicit calls at the end of a case; neither is left to
        // go out of scope still filled.
        layout.Clear();
        list.DeleteAll();
    }
}

// Each chord with its notes: "c480+240<>[67< 72>]", a note marked "<" tied from the item before
// it, ">" tied on.
std::string DescribeNotes(const CScoreLayout& layout) {
    std::string out;
    for (std::size_t i = 0; i < layout.GetCount(); ++i) {
        const CScoreItem& item = *layout.GetAt(i);
        if (item.IsRest())
            continue;
        // Rests are passed over, so the expected strings show gaps in time where a rest stands:
        // "c1440+480" can be the first entry.
        const auto& c = static_cast<const CChordItem&>(item);
        out += (out.empty() ? "c" : " c") + std::to_string(c.m_start) + '+' +
               std::to_string(c.m_length);
        if (c.m_tieState == kTieFromPrevious || c.m_tieState == kTieBoth)
            out += '<';
        if (c.m_tieState == kTieToNext || c.m_tieState == kTieBoth)
            out += '>';
        out += '[';
        for (int k = 0; k < c.Count(); ++k) {
            out += (k ? " " : "") + std::to_string(c.m_notes[k].pitch);
            // Marks inside the brackets come from the flags of the single note, those before the
            // bracket from the chord's tie state. The two can differ: a chord tied on as a whole
            // reads "c1440+480>[60 64]", with no mark on its notes, while "[60 64>]" ties one note
            // and lets the other end.
            if (c.m_notes[k].flags & kNoteTiedIn)
                out += '<';
            if (c.m_notes[k].flags & kNoteTiedOut)
                out += '>';
        }
        out += ']';
    }
    return out;
}

// Notes of one hand that overlap, as played: no head on a stem shared with a head of another
// length. Chords here are as played (their notes' onsets and durations are their own).
TEST(MeasureLayoutTest, OverlappingNotesOfOneHand) {
    struct Case {
        const char* what;
        int carriedIn;
        std::vector<Chord> chords;
        const char* notes;
        int carriedOut = 0;
    };
    // Overlapping notes are cut at the onsets and ends inside the overlap. For 67 from 0 to 720
    // and 72 from 480 to 960 the cuts at 480 and 720 give three chords, the middle one holding
    // both notes. In the legato case the overlap is 560 - 480 = 80 ticks, below the resolution of
    // 120, so the first note is shortened to 480 instead. In the case that stays overlapping the
    // onsets are 540 - 480 = 60 ticks apart, again below 120.
    const Case cases[] = {
        {"a legato overlap under one step ends at the next onset",
         0,
         {{0, 560, {67}}, {480, 480, {69}}},
         "c0+480[67] c480+480[69]"},
        {"an overlap of a step or more is tied on under the next note",
         0,
         {{0, 720, {67}}, {480, 480, {72}}},
         "c0+480>[67>] c480+240<>[67< 72>] c720+240<[72<]"},
        {"notes starting together with different lengths: the chord at the shorter length, the "
         "longer note tied on",
         0,
         {{0, 480, {60}}, {0, 960, {64}}},
         "c0+480>[60 64>] c480+480<[64<]"},
        {"a held bass under two melody notes",
         0,
         {{0, 960, {48}}, {0, 480, {67}}, {480, 480, {69}}},
         "c0+480>[48> 67] c480+480<[48< 69]"},
        {"the carried chord overlapping the measure's first note",
         480,
         {{240, 480, {72}}},
         "c0+240<>[67<>] c240+240<>[67< 72>] c480+240<[72<]"},
        {"a note going on over the bar line after one that ends on it carries on",
         0,
         {{1440, 480, {64}}, {1440, 960, {62}}},
         "c1440+480>[62> 64]",
         480},
        {"a stretch shorter than the resolution would lose its head: the notes stay overlapping",
         0,
         {{480, 480, {64}}, {540, 900, {60}}},
         "c480+480[64] c540+360>[60] c900+60<>[60] c960+480<[60]"},
        {"equal chords of one onset are left alone",
         0,
         {{0, 480, {60}}, {0, 480, {64}}},
         "c0+480[60] c0+480[64]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measures m({4, 4});
        CScoreItemList list;
        Measures::Fill(list, 1920, c.chords);
        CChordItem carried = Measures::Carried(c.carriedIn);
        CScoreLayout layout;
        m.r.BuildMeasureLayout(list, layout, {4, 4}, carried);
        EXPECT_EQ(DescribeNotes(layout), c.notes);
        EXPECT_EQ(carried.Count() > 0 ? carried.m_length : 0, c.carriedOut);
        // The list keeps the notes as played.
        EXPECT_EQ(static_cast<const CChordItem*>(list.GetAt(0))->m_length, c.chords[0].length);
        layout.Clear();
        list.DeleteAll();
    }
}

// "60:480 64:960": each carried note's pitch and how long it still sounds.
std::string DescribeCarry(const CChordItem& carried) {
    std::string out;
    for (int k = 0; k < carried.Count(); ++k) {
        const ChordNote& n = carried.m_notes[k];
        // The carried chord's length is that of its longest note. A note with a shorter duration
        // of its own ends earlier, and one with a duration of 0, or one not below the chord's
        // length, sounds as long as the chord. With a length of 960, durations of 480 and 960
        // print as "60:480 64:960".
        const int own =
            n.duration > 0 && n.duration < carried.m_length ? n.duration : carried.m_length;
        out += (k ? " " : "") + std::to_string(n.pitch) + ':' + std::to_string(own);
    }
    return out;
}

// Notes sounding over a bar line together, each for its own time: measure A (4/4) carries every
// one of them with its own remainder, whether the carry comes from laying A out (between the
// measures of a line) or from CarryOver (into a line's first measure); an empty measure B then
// shows each for as long as it sounds and passes on what is left.
TEST(MeasureLayoutTest, NotesOverTheBarLineCarryTheirOwnRemainders) {
    struct Case {
        const char* what;
        std::vector<Chord> a;
        const char* notesA;
        const char* carryA;
        const char* notesB;
        // Empty when nothing is left after B, which holds wherever the remainders from A are at
        // most 1920 ticks.
        const char* carryB = "";
    };
    // A remainder is onset + duration - 1920. The held bass ends at 4800, so 2880 ticks go into B
    // and 2880 - 1920 = 960 go on after it, while the melody note ends at 2400 and has 480 left.
    const Case cases[] = {
        {"a chord held over the bar with notes of two lengths",
         {{1440, 960, {60}}, {1440, 1440, {64}}},
         "c1440+480>[60> 64>]",
         "60:480 64:960",
         "c0+480<>[60< 64<>] c480+480<[64<]"},
        {"notes of different onsets and lengths sounding over the bar",
         {{960, 1440, {60}}, {1440, 1440, {67}}},
         "c960+480>[60>] c1440+480<>[60<> 67>]",
         "60:480 67:960",
         "c0+480<>[60< 67<>] c480+480<[67<]"},
        {"a held bass over two bars and a melody note over one bar line",
         {{0, 4800, {48}}, {1440, 960, {72}}},
         "c0+1440>[48>] c1440+480<>[48<> 72>]",
         "48:2880 72:480",
         "c0+480<>[48<> 72<] c480+1440<>[48<>]",
         "48:960"},
        {"a note ending on the bar line beside two that go on",
         {{1440, 480, {64}}, {1440, 960, {62}}, {1440, 1440, {67}}},
         "c1440+480>[62> 64 67>]",
         "62:480 67:960",
         "c0+480<>[62< 67<>] c480+480<[67<]"},
        {"a chord of one length carries as one",
         {{1440, 960, {60, 64}}},
         "c1440+480>[60 64]",
         "60:480 64:480",
         "c0+480<[60 64]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measures m({4, 4});
        CScoreItemList a;
        Measures::Fill(a, 1920, c.a);
        CChordItem laidOut;
        CScoreLayout layout;
        m.r.BuildMeasureLayout(a, layout, {4, 4}, laidOut);
        EXPECT_EQ(DescribeNotes(layout), c.notesA);
        layout.Clear();
        // Read after the layout has been emptied, so the carry must not depend on the items that
        // were laid out.
        EXPECT_EQ(DescribeCarry(laidOut), c.carryA);
        CChordItem lineStart;
        // CarryOver starts from an empty chord and the same list, and must reach the same carry
        // without building a layout.
        EXPECT_EQ(m.r.CarryOver(a, {4, 4}, lineStart), 1);
        EXPECT_EQ(DescribeCarry(lineStart), c.carryA);

        CScoreItemList b;
        // B isn't passed through Fill, so its length is set by hand.
        b.m_measureLength = 1920;
        // laidOut goes in as the carry from A and comes out as the carry from B, so the checks on
        // A's carry have to come before this call.
        m.r.BuildMeasureLayout(b, layout, {4, 4}, laidOut);
        EXPECT_EQ(DescribeNotes(layout), c.notesB);
        EXPECT_EQ(DescribeCarry(laidOut), c.carryB);
        layout.Clear();
        m.r.CarryOver(b, {4, 4}, lineStart);
        EXPECT_EQ(DescribeCarry(lineStart), c.carryB);
        a.DeleteAll();
    }
}

// A note played legato into a triplet (B flat 3 from 17 to 224, the triplet from 143): cut at
// the triplet's first onset it ends on the triplet grid and is found as the triplet's first note.
TEST(MeasureLayoutTest, ALegatoNoteBeforeATripletIsItsFirstNote) {
    Measures m({4, 4});
    // The item gets the quantised start and length, the note inside it the raw ones as played.
    // Both are needed: in raw time the first note ends at 17 + 207 = 224, after the next one
    // starts at 143, while in quantised time it would last 240.
    struct Played {
        int start, length, rawStart, rawLength, pitch;
    };
    const Played notes[] = {{0, 240, 17, 207, 58},
                            {160, 160, 143, 175, 60},
                            {320, 160, 327, 173, 62},
                            {480, 1440, 480, 1440, 63}};
    CScoreItemList list;
    list.m_measureLength = 1920;
    for (const Played& p : notes) {
        CChordItem* item = list.AddChordItem();
        ChordNote note;
        note.pitch = static_cast<std::uint8_t>(p.pitch);
        note.onset = p.rawStart;
        note.duration = p.rawLength;
        item->AddNote(note);
        item->m_start = p.start;
        item->m_length = static_cast<std::uint16_t>(p.length);
        GridPosition g;
        // One grid position is used for the start and the end, so a note counts as wholly on the
        // plain grid or wholly on a tuplet grid.
        QuantiseNote(p.start, p.length, m.r.m_tupletGrid, &g, nullptr, nullptr);
        item->SetStartGrid(g);
        item->SetEndGrid(g);
    }
    CChordItem carried;
    CScoreLayout layout;
    m.r.BuildMeasureLayout(list, layout, {4, 4}, carried);
    // Stops the test here if no tuplet was found, since the next lines read the first entry. The
    // tuplet covers three notes of 160 ticks, 0 to 480, which includes the shortened first note.
    ASSERT_EQ(layout.m_tupletCount, 1);
    EXPECT_EQ(layout.m_tuplets[0].startTick, 0);
    EXPECT_EQ(layout.m_tuplets[0].endTick, 480);
    EXPECT_EQ(DescribeNotes(layout), "c0+160[58] c160+160[60] c320+160[62] c480+1440[63]");
    layout.Clear();
    list.DeleteAll();
}

// One chord from 240 to 1920 is cut at 960 into pieces of 720 and 960 ticks. Both pieces keep the
// three notes.
TEST(MeasureLayoutTest, PiecesKeepTheChordAndShortestLength) {
    Measures m({4, 4});
    CScoreItemList list;
    Measures::Fill(list, 1920, {{240, 1680, {60, 64, 67}}});
    static_cast<CChordItem*>(list.GetAt(0))->SetFingering("1 3 5");
    CChordItem carried;
    CScoreLayout layout;
    m.r.BuildMeasureLayout(list, layout, {4, 4}, carried);
    // An assertion that ends the test, because the casts below are valid only if items 1 and 2 are
    // chords.
    ASSERT_EQ(Describe(layout), "r0+240 c240+720> c960+960<");
    // The shortest length is that of the rest at the start; both chord pieces are longer.
    EXPECT_EQ(layout.m_shortestLength, 240);
    const auto& first = static_cast<const CChordItem&>(*layout.GetAt(1));
    const auto& second = static_cast<const CChordItem&>(*layout.GetAt(2));
    EXPECT_EQ(first.Count(), 3);
    EXPECT_EQ(second.Count(), 3);
    EXPECT_STREQ(first.GetFingering(), "1 3 5");
    EXPECT_EQ(second.GetFingering(), nullptr); // only the first piece shows the fingering
    // Display values count 960 to a quarter: 720 ticks x 960 / 480 = 1440, a dotted quarter, and
    // 960 ticks give 1920, a half.
    EXPECT_EQ(first.m_displayValue, 1440);
    EXPECT_EQ(second.m_displayValue, 1920);
    layout.Clear();
    list.DeleteAll();
}

TEST(MeasureLayoutTest, CarryOverFindsWhatSoundsIntoTheNextMeasure) {
    struct Case {
        const char* what;
        int carriedIn;
        std::vector<Chord> chords;
        int carriedOut;
    };
    const Case cases[] = {
        {"the last chord beyond the bar line", 0, {{0, 480}, {1440, 960}}, 480},
        {"a last chord ending on the bar line carries nothing", 0, {{1440, 480}}, 0},
        {"an empty measure passes on what is left of the carried chord", 2400, {}, 480},
        {"an empty measure ends a carried chord that stops inside it", 960, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measures m({4, 4});
        CScoreItemList list;
        Measures::Fill(list, 1920, c.chords);
        CChordItem carried = Measures::Carried(c.carriedIn, 72);
        // The answer is 1 whether or not anything is carried, so the carry itself has to be looked
        // at.
        EXPECT_EQ(m.r.CarryOver(list, {4, 4}, carried), 1);
        EXPECT_EQ(carried.Count() > 0 ? carried.m_length : 0, c.carriedOut);
        if (carried.Count() > 0) {
            // The onset is counted from the start of the next measure, not from where the chord
            // began.
            EXPECT_EQ(carried.m_notes[0].onset, 0);
            // Holds because the cases that carry anything leave 480 ticks, a quarter. A case with
            // another remainder would need its own expected value.
            EXPECT_EQ(carried.m_displayValue, 960);
        }
        list.DeleteAll();
    }
}

TEST(MeasureLayoutTest, NaturalWidths) {
    // Without accidentals or seconds a stem-up quarter or longer is 11 pixels wide, an eighth 19,
    // and the widest item counts at least 16.
    struct Case {
        const char* what;
        std::vector<Chord> chords;
        // The width is the measure length times the widest item, at least 16, divided by the
        // shortest length. Two eighths make it 1920 x 19 / 240 = 152, against 64 for four
        // quarters. The offset is the width of the first item without that minimum: 11 for a
        // quarter, 12 for a rest, 19 with an accidental.
        int width, offset;
    };
    const Case cases[] = {
        {"four quarters: 1920 x 16 / 480", {{0, 480}, {480, 480}, {960, 480}, {1440, 480}}, 64, 11},
        {"the last quarter as two eighths halves the shortest length",
         {{0, 480}, {480, 480}, {960, 480}, {1440, 240, {65}}, {1680, 240}},
         1920 * 19 / 240,
         11},
        {"an empty measure: its rest counts 12 and the widest stays 16", {}, 16, 12},
        {"a rest first sets the offset to 12", {{960, 960}}, 1920 * 16 / 960, 12},
        {"an accidental widens the first chord and the offset", {{0, 1920, {66}}}, 19, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measures m({4, 4});
        CScoreItemList list;
        Measures::Fill(list, 1920, c.chords);
        CChordItem carried;
        // Starts at a value no case expects, so a result that was never written fails the check.
        std::int32_t width = -1;
        std::int32_t offset = -1;
        EXPECT_EQ(m.r.MeasureWidth(kTreble, list, {4, 4}, width, offset, carried), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(offset, c.offset);
        list.DeleteAll();
    }
}

// One carried chord goes through two measures: 1440 + 960 leaves 480 ticks after the first, and
// the second, which is empty, uses them up.
TEST(MeasureLayoutTest, WidthsAdvanceTheCarriedChord) {
    Measures m({4, 4});
    CScoreItemList list;
    Measures::Fill(list, 1920, {{1440, 960}});
    CChordItem carried;
    std::int32_t width = 0;
    std::int32_t offset = 0;
    m.r.MeasureWidth(kTreble, list, {4, 4}, width, offset, carried);
    EXPECT_EQ(carried.m_length, 480);
    list.DeleteAll();
    Measures::Fill(list, 1920, {});
    m.r.MeasureWidth(kTreble, list, {4, 4}, width, offset, carried);
    EXPECT_EQ(carried.Count(), 0);
    EXPECT_EQ(offset, 11); // the carried quarter comes first
}

TEST(MeasureLayoutTest, SignatureAndBarWidths) {
    struct KeyCase {
        int key, previous, keyWidth, cancelWidth;
    };
    // The expected widths follow 8 pixels per sharp or flat plus 5: 13 for one, 21 for two, 29 for
    // three, 61 for seven. A key of 8, the value of a new measure, takes no room. A change to key
    // 0 has no signs of its own and takes the width of the signature it cancels, so 0 after -3
    // gives 29.
    const KeyCase keys[] = {
        {8, 8, 0, 0},    {8, 3, 0, 29}, {0, 8, 0, 0},    {0, 0, 0, 0},
        {0, -3, 29, 29}, {2, 0, 21, 0}, {-7, 1, 61, 13},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " after " << c.previous);
        CMeasureLayout m;
        m.SetKeys(c.key, c.previous);
        EXPECT_EQ(m.KeySignatureWidth(), c.keyWidth);
        EXPECT_EQ(m.CancelWidth(), c.cancelWidth);
    }
    struct MetreCase {
        int numerator, denominator, shown, width;
    };
    // The longer of the two numbers decides: 5 pixels plus 10 per digit, so 12/8 and 4/16 both
    // take 25. A signature that isn't shown takes nothing.
    const MetreCase metres[] = {
        {3, 4, 1, 15},   {12, 8, 1, 25},  {4, 16, 1, 25},
        {100, 4, 1, 35}, {3, 128, 1, 35}, {12, 8, 0, 0},
    };
    for (const MetreCase& c : metres) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
        CMeasureLayout m;
        m.SetTimeSignature(MetrePair{static_cast<std::uint8_t>(c.numerator),
                                     static_cast<std::uint8_t>(c.denominator)});
        m.m_timeSigShown = c.shown;
        EXPECT_EQ(m.TimeSignatureWidth(), c.width);
    }
    // Indexed by bar line type; the start and the end of a measure use the same widths.
    const int bars[] = {0, 1, 1, 4, 4, 5, 5, 0};
    for (int type = 0; type < 8; ++type) {
        CMeasureLayout m;
        m.m_startBarLine = type;
        m.m_endBarLine = type;
        EXPECT_EQ(m.StartBarWidth(), bars[type]) << type;
        EXPECT_EQ(m.EndBarWidth(), bars[type]) << type;
    }
    const CMeasureLayout fresh;
    EXPECT_EQ(fresh.m_key, 8);
    EXPECT_EQ(fresh.m_endBarLine, 2);
    EXPECT_EQ(fresh.TimeSignatureWidth(), 0);
}

TEST(MeasureLayoutTest, Justify) {
    // Each measure: note area only (lead-in 0, no signatures, start bar 0, end bar 1 pixel), so
    // a measure takes 18 + 1 + its note area and the line 34 more.
    struct Case {
        const char* what;
        std::vector<int> areas;
        int width;
        int answer;
        std::vector<int> justified;
    };
    // Spare room is shared equally and what doesn't divide goes to the front: 10 over three
    // measures is 3 each and 1 more for the first. Missing room is taken from the first measure
    // alone. In the case held at zero 119 pixels are missing and the first area has 100, so the
    // line stays 19 pixels too wide.
    const Case cases[] = {
        {"an exact fit changes nothing", {100, 100}, 34 + 2 * 119, 1, {100, 100}},
        {"10 pixels over three measures: 4, 3, 3",
         {100, 100, 100},
         34 + 3 * 119 + 10,
         3,
         {104, 103, 103}},
        {"one measure takes everything", {100}, 34 + 119 + 50, 1, {150}},
        {"an overfull line narrows its first measure only",
         {100, 100},
         34 + 2 * 119 - 30,
         1,
         {70, 100}},
        {"never below zero: the line overflows instead", {100, 100}, 34 + 119, 1, {0, 100}},
        {"an empty line", {}, 500, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScoreLine line;
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            CMeasureLayout m;
            m.m_number = static_cast<int>(i) + 4;
            m.m_contentWidth = c.areas[i];
            line.AddMeasure(m);
        }
        EXPECT_EQ(line.Justify(c.width), c.answer);
        std::vector<int> areas;
        for (ScorePosition pos = line.GetHeadPosition(); pos;)
            areas.push_back(line.GetNext(pos)->m_contentWidth);
        EXPECT_EQ(areas, c.justified);
        // The answer is tested first so that the empty line, which has no first area, is not
        // indexed. An area of zero is left out because that line is wider than was asked for.
        if (c.answer > 0 && c.justified[0] > 0) {
            EXPECT_EQ(line.TotalWidth(), c.width);
        }
    }
}

TEST(MeasureLayoutTest, JustifyCountsSignaturesAndLeadIns) {
    CScoreLine line;
    CMeasureLayout m;
    m.SetKeys(3, 8);            // 29
    m.SetTimeSignature({6, 8}); // 15
    // Without this the time signature would count as 0 pixels in the total.
    m.m_timeSigShown = 1;
    m.m_leadIn = 12;
    m.m_startBarLine = 3; // 4
    m.m_endBarLine = 6;   // 5
    m.m_contentWidth = 100;
    line.AddMeasure(m);
    EXPECT_EQ(line.TotalWidth(), 34 + 18 + 29 + 15 + 12 + 4 + 5 + 100);
}

} // namespace
