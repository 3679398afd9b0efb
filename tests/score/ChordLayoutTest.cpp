// Chord layout: seconds beside the stem, accidental columns, the room a chord needs, and the stem
// direction. Pitches on the treble staff in C major unless said otherwise: C4 60 at position 10,
// D4 9, E4 8, F4 and F#4 7, G#4 6, A4 5, B4 and Bb4 4, C5 3, Db5 2, Eb5 1, F#5 0.

#include "score/ChordLayout.h"
#include "score/ScoreRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CStaff TrebleStaff() {
    CStaff staff;
    staff.SetClef(kClefTreble);
    staff.SetKey(0);
    staff.ResetAccidentals();
    return staff;
}

CChordItem Chord(const std::vector<int>& pitches, int stem, int displayValue = 960) {
    CChordItem chord;
    for (int p : pitches) {
        ChordNote note;
        note.pitch = static_cast<std::uint8_t>(p);
        note.flags = static_cast<std::uint16_t>(p); // something to see copied
        chord.AddNote(note);
    }
    chord.m_stemDirection = stem;
    chord.m_layout.displayValue = displayValue;
    return chord;
}

std::vector<int> Field(const ChordLayout& layout, int ChordLayout::Entry::*field) {
    std::vector<int> out;
    for (int i = 0; i < layout.noteCount; ++i)
        out.push_back(layout.entries[i].*field);
    return out;
}

TEST(ChordLayout, SecondsArePushedBesideTheStem) {
    struct Case {
        std::vector<int> pitches;
        int stem;
        std::vector<int> offsets; // in ascending pitch
    };
    const std::vector<Case> cases = {
        {{60, 62}, -1, {0, 9}},               // the upper note right of an up stem
        {{60, 62}, 1, {-9, 0}},               // the lower note left of a down stem
        {{60, 62}, 0, {0, 9}},                // no stem lays out as up
        {{60, 62, 64}, -1, {0, 9, 0}},        // stacked seconds: the middle one moves
        {{60, 62, 64}, 1, {0, -9, 0}},        //
        {{60, 62, 64, 65}, -1, {0, 9, 0, 9}}, // cluster C D E F
        {{60, 62, 64, 65}, 1, {-9, 0, -9, 0}},
        {{60, 64}, -1, {0, 0}}, // a third stays on the stem
        {{71, 72}, -1, {0, 9}}, // B4 and C5 across the middle line
    };
    for (const Case& c : cases) {
        CStaff staff = TrebleStaff();
        CChordItem chord = Chord(c.pitches, c.stem);
        SCOPED_TRACE(testing::Message() << "stem " << c.stem << " first " << c.pitches.front()
                                        << " notes " << c.pitches.size());
        ASSERT_EQ(LayoutMeasureChord(staff, chord, chord.m_layout, 0), 1);
        EXPECT_EQ(chord.m_layout.noteCount, static_cast<int>(c.pitches.size()));
        EXPECT_EQ(chord.m_layout.stemDirection, c.stem);
        EXPECT_EQ(Field(chord.m_layout, &ChordLayout::Entry::headOffset), c.offsets);
    }
}

TEST(ChordLayout, AccidentalsStackInColumns) {
    struct Case {
        std::vector<int> pitches;
        int stem;
        std::vector<int> columns;
        std::vector<int> offsets;
    };
    const std::vector<Case> cases = {
        {{66, 75}, -1, {1, 1}, {8, 8}},  // F#4 and Eb5 six positions apart share column 1
        {{66, 73}, -1, {1, 2}, {8, 16}}, // F#4 and Db5 five apart: Db5 goes to column 2
        {{66, 73}, 1, {2, 1}, {16, 8}},  // stem down visits from the top
        {{66, 68}, 1, {3, 2}, {25, 17}}, // a pushed-left second: columns from 2, 9 pixels clear
        {{66, 68}, -1, {1, 2}, {8, 16}}, // the same second with stem up
        {{60, 66, 70, 75}, -1, {1, 1, 2, 1}, {0, 8, 16, 8}}, // C4 shows none: column 1, no offset
        // G#3 Db4 F#4 Bb4: F#4 goes back to column 1, then Bb4 finds columns 1 and 2 taken; it
        // stands in column 3, left of Db4's sign, not on it.
        {{56, 61, 66, 70}, -1, {1, 2, 1, 3}, {8, 16, 8, 24}},
    };
    for (const Case& c : cases) {
        CStaff staff = TrebleStaff();
        CChordItem chord = Chord(c.pitches, c.stem);
        SCOPED_TRACE(testing::Message() << "stem " << c.stem << " first " << c.pitches.front()
                                        << " notes " << c.pitches.size());
        ASSERT_EQ(LayoutSingleChord(staff, chord, chord.m_layout), 1);
        EXPECT_EQ(Field(chord.m_layout, &ChordLayout::Entry::accidentalColumn), c.columns);
        EXPECT_EQ(Field(chord.m_layout, &ChordLayout::Entry::accidentalOffset), c.offsets);
    }
}

TEST(ChordLayout, MeasureChordLeavesRoomForSecondsDotsAndFlags) {
    struct Case {
        std::vector<int> pitches;
        int stem, value;
        int width, left, right;
    };
    const std::vector<Case> cases =
        {
            {{71}, -1, 960, 11, 9, 2},   // a plain quarter
            {{71}, -1, 480, 19, 9, 10},  // an eighth's flag
            {{71}, -1, 720, 21, 9, 12},  // a dotted eighth: dot and flag
            {{71}, -1, 1440, 21, 9, 12}, // a dotted quarter's dot
            {{71}, -1, 3840, 11, 9, 2},
            {{60, 62}, -1, 960, 20, 9, 11},  // a pushed head right of the stem
            {{60, 62}, -1, 720, 30, 9, 21},  // pushed head, dot and flag
            {{60, 62}, -1, 1440, 30, 9, 21}, // pushed head and dot
            {{66}, -1, 960, 19, 17, 2},      // a sharp in front
            {{71}, 1, 960, 11, 0, 11},
            {{71}, 1, 720, 21, 0, 21},
            {{71}, 1, 2880, 21, 0, 21},
            {{60, 62}, 1, 720, 30, 9, 21},
            {{60, 62}, 1, 960, 20, 9, 11}, // the head pushed left is inside the left extent
            {{66}, 1, 960, 19, 8, 11},
            {{66, 68}, 1, 960, 45, 25, 11}, // accidentals clear of the pushed head
        };
    for (const Case& c : cases) {
        CStaff staff = TrebleStaff();
        CChordItem chord = Chord(c.pitches, c.stem, c.value);
        SCOPED_TRACE(testing::Message() << "stem " << c.stem << " value " << c.value << " first "
                                        << c.pitches.front() << " notes " << c.pitches.size());
        ASSERT_EQ(LayoutMeasureChord(staff, chord, chord.m_layout, 0), 1);
        EXPECT_EQ(chord.m_layout.width, c.width);
        EXPECT_EQ(chord.m_layout.leftExtent, c.left);
        EXPECT_EQ(chord.m_layout.rightExtent, c.right);
        EXPECT_EQ(chord.m_layout.displayValue, c.value); // the header's value is left alone
        EXPECT_EQ(chord.GetWidth(), c.width);
    }
}

TEST(ChordLayout, MeasureStateDecidesTheAccidentalsInVisitingOrder) {
    CStaff staff = TrebleStaff();
    CChordItem sharp = Chord({66}, -1);
    CChordItem natural = Chord({65}, -1);
    ASSERT_EQ(staff.LayoutChord(sharp, sharp.m_layout, 1), 1);
    EXPECT_EQ(sharp.m_layout.entries[0].accidental, kAccidentalSharp);
    EXPECT_EQ(sharp.m_layout.entries[0].flags, 66);
    staff.LayoutChord(natural, natural.m_layout, 1);
    EXPECT_EQ(natural.m_layout.entries[0].accidental, kAccidentalNatural);
    staff.LayoutChord(natural, natural.m_layout, 1);
    EXPECT_EQ(natural.m_layout.entries[0].accidental, kAccidentalNone);
    staff.LayoutChord(sharp, sharp.m_layout, 0); // without the state: as spelled, state kept
    EXPECT_EQ(sharp.m_layout.entries[0].accidental, kAccidentalSharp);
    staff.LayoutChord(natural, natural.m_layout, 1);
    EXPECT_EQ(natural.m_layout.entries[0].accidental, kAccidentalNone);

    // F4 and F#4 share a position: whichever the visit meets second carries the sign.
    CStaff up = TrebleStaff();
    CChordItem both = Chord({65, 66}, -1);
    up.LayoutChord(both, both.m_layout, 1);
    EXPECT_EQ(Field(both.m_layout, &ChordLayout::Entry::accidental),
              (std::vector<int>{kAccidentalNone, kAccidentalSharp}));
    CStaff down = TrebleStaff();
    both.m_stemDirection = 1;
    down.LayoutChord(both, both.m_layout, 1);
    EXPECT_EQ(Field(both.m_layout, &ChordLayout::Entry::accidental),
              (std::vector<int>{kAccidentalNatural, kAccidentalSharp}));
}

TEST(ChordLayout, AChordWithoutNotesHasNoLayout) {
    CStaff staff = TrebleStaff();
    CChordItem chord;
    chord.m_layout.noteCount = 3;
    EXPECT_EQ(staff.LayoutChord(chord, chord.m_layout, 1), 0);
    EXPECT_EQ(chord.m_layout.noteCount, 0);
    CScoreRenderer r;
    EXPECT_EQ(r.LayoutChord(1, chord, chord.m_layout), 0);
    EXPECT_EQ(chord.GetWidth(), 0);
}

TEST(CScoreRendererChord, NoteViewLayoutShowsEverySpelledAccidental) {
    CScoreRenderer r; // staff 1 is a treble staff in C major
    CStaff& staff = r.m_staves[1];
    staff.ResetAccidentals();
    CChordItem sharp = Chord({66}, -1);
    staff.LayoutChord(sharp, sharp.m_layout, 1); // the measure now has F#

    CChordItem chord = Chord({66, 73}, -1);
    ASSERT_EQ(r.LayoutChord(1, chord, chord.m_layout), 1);
    EXPECT_EQ(chord.m_layout.entries[0].accidental, kAccidentalSharp);
    EXPECT_EQ(chord.m_layout.entries[1].accidental, kAccidentalFlat);
    EXPECT_EQ(chord.m_layout.width, 16 + 9);
    EXPECT_EQ(r.LayoutChord(12, chord, chord.m_layout), 0);
}

TEST(CScoreRendererChord, StemDirectionFromTheAveragePitch) {
    struct Case {
        int staff;
        std::vector<int> pitches;
        int stem;
    };
    const std::vector<Case> cases = {
        {1, {71}, 1},                    // B4 on the treble middle line: down
        {1, {69}, -1},                   // A4 below it: up
        {1, {60, 84}, 1},                // average C5
        {1, {60, 79}, -1},               // average A4
        {1, {84}, 1},      {0, {50}, 1}, // D3 on the bass middle line
        {0, {48}, -1},                   // C3 below it
    };
    CScoreRenderer r;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "staff " << c.staff << " first " << c.pitches.front());
        CChordItem chord = Chord(c.pitches, 0);
        EXPECT_EQ(r.ChooseStemDirection(c.staff, chord), c.stem);
        EXPECT_EQ(chord.m_stemDirection, c.stem);
    }
    CRestItem rest;
    EXPECT_EQ(r.ChooseStemDirection(1, rest), 0);
    EXPECT_EQ(rest.m_stemDirection, 0);
    r.m_restsInBeams = 1;
    EXPECT_EQ(r.ChooseStemDirection(1, rest), 1);
}

} // namespace
