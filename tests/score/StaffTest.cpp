// Staff geometry, spelling in the key and the measure's accidentals.

#include "score/Staff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CStaff MakeStaff(int clef, int key) {
    CStaff staff;
    staff.SetClef(clef);
    staff.SetKey(key);
    staff.ResetAccidentals();
    return staff;
}

// The accidental the staff shows for a pitch next in the measure.
int Shown(CStaff& staff, int pitch) {
    SpelledNote s;
    const int position = staff.PitchPosition(pitch, s);
    staff.ApplyAccidental(s, position);
    return s.accidental;
}

TEST(StaffTest, ClefsPlaceThePitchesOnTheLines) {
    struct Case {
        int clef;
        int pitch;
        int position;
    };
    const Case cases[] = {
        {kClefTreble, 77, 0},  // F on the top line
        {kClefTreble, 71, 4},  // B on the middle line
        {kClefTreble, 64, 8},  // E on the bottom line
        {kClefTreble, 60, 10}, // middle C on the first ledger line below
        {kClefTreble, 84, -4}, // C two ledger spaces above
        {kClefBass, 57, 0},    // A on the top line
        {kClefBass, 50, 4},    // D on the middle line
        {kClefBass, 43, 8},    // G on the bottom line
        {kClefBass, 60, -2},   // middle C on the first ledger line above
        {kClefBass, 0, 33},    {kClefTreble, 127, -29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clef) + " " + std::to_string(c.pitch));
        CStaff staff = MakeStaff(c.clef, 0);
        SpelledNote s;
        const int position = staff.PitchPosition(c.pitch, s);
        EXPECT_EQ(position, c.position);
    }
}

TEST(StaffTest, AnUnknownClefIsStoredAndKeepsTheGeometry) {
    CStaff staff;
    EXPECT_EQ(staff.SetClef(kClefBass), 1);
    EXPECT_EQ(staff.SetClef(2), 0);
    EXPECT_EQ(staff.m_clef, 2);
    EXPECT_EQ(staff.m_topLineStep, 5);
    EXPECT_EQ(staff.m_topLineOctave, 4);
}

TEST(StaffTest, KeysOutsideTheTablesCountAsCMajor) {
    struct Case {
        int key;
        int stored;
        int width;
    };
    const Case cases[] = {{-7, -7, 56}, {7, 7, 56}, {-3, -3, 24}, {0, 0, 0},
                          {8, 0, 0},    {-8, 0, 0}, {127, 0, 0},  {-128, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CStaff staff;
        EXPECT_EQ(staff.SetKey(c.key), 1);
        EXPECT_EQ(staff.m_key, c.stored);
        EXPECT_EQ(staff.m_keyWidth, c.width);
    }
}

TEST(StaffTest, ResetGivesEveryPositionTheKeySignaturesAlteration) {
    CStaff staff = MakeStaff(kClefTreble, -3); // B, E and A flat
    // Position 4 is B, 1 is E, 5 is A, 3 is G; 7 positions apart is the same letter.
    EXPECT_EQ(staff.m_accidentals[4 + 18], 2);
    EXPECT_EQ(staff.m_accidentals[1 + 18], 2);
    EXPECT_EQ(staff.m_accidentals[5 + 18], 2);
    EXPECT_EQ(staff.m_accidentals[3 + 18], 0);
    for (int i = 0; i < kTrackedPositions; ++i) {
        const int position = i - 18;
        const int letter = (((3 - position) % 7) + 7) % 7;
        EXPECT_EQ(staff.m_accidentals[i], KeySignatureAlteration(-3, letter)) << position;
    }
}

// Over every key and pitch: the first note of a measure shows its spelling's sign, the same pitch
// again shows nothing, and a new measure starts over.
TEST(StaffTest, SpellingTableWithTheMeasuresAccidentalsOverAllKeysAndPitches) {
    for (int clef : {kClefTreble, kClefBass}) {
        for (int key = -7; key <= 7; ++key) {
            for (int pitch = 0; pitch < 128; ++pitch) {
                SCOPED_TRACE("clef " + std::to_string(clef) + " key " + std::to_string(key) +
                             " pitch " + std::to_string(pitch));
                CStaff staff = MakeStaff(clef, key);
                SpelledNote spelled;
                const int position = staff.PitchPosition(pitch, spelled);
                SpelledNote first = spelled;
                const int tracked = staff.ApplyAccidental(first, position);
                if (position < -18 || position > 30) {
                    EXPECT_EQ(tracked, 0);
                    EXPECT_EQ(first.accidental, spelled.accidental);
                    continue;
                }
                EXPECT_EQ(tracked, 1);
                EXPECT_EQ(first.accidental, spelled.accidental);
                SpelledNote again = spelled;
                staff.ApplyAccidental(again, position);
                EXPECT_EQ(again.accidental, kAccidentalNone);
                staff.ResetAccidentals();
                SpelledNote next = spelled;
                staff.ApplyAccidental(next, position);
                EXPECT_EQ(next.accidental, spelled.accidental);
            }
        }
    }
}

TEST(StaffTest, AccidentalsWithinAMeasure) {
    struct Case {
        const char* name;
        int key;
        std::vector<int> pitches;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"C major: F#, F, F", 0, {66, 65, 65}, {kAccidentalSharp, kAccidentalNatural, 5}},
        {"G major: F, F#", 1, {65, 66}, {kAccidentalNatural, kAccidentalSharp}},
        {"B major: G natural twice, then G# takes its sign back",
         5,
         {67, 67, 68},
         {kAccidentalNatural, 5, kAccidentalSharp}},
        {"C flat major: C natural, C flat, C natural", -7, {60, 59, 60}, {0, 2, 0}},
        {"another octave keeps its own state", 0, {66, 78, 54}, {1, 1, 1}},
        {"F major: B natural, B flat, B flat", -1, {71, 70, 70}, {kAccidentalNatural, 2, 5}},
        {"C major: notes of the key show nothing", 0, {60, 62, 64, 60}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStaff staff = MakeStaff(kClefTreble, c.key);
        for (std::size_t i = 0; i < c.pitches.size(); ++i)
            EXPECT_EQ(Shown(staff, c.pitches[i]), c.shown[i]) << "note " << i;
    }
}

TEST(StaffTest, PositionsOutsideTheTrackedRangeLeaveTheStateAlone) {
    CStaff staff = MakeStaff(kClefTreble, 0);
    const CStaff before = staff;
    SpelledNote s;
    const int position = staff.PitchPosition(127, s); // G far above the staff: position -29
    ASSERT_LT(position, -18);
    SpelledNote applied = s;
    EXPECT_EQ(staff.ApplyAccidental(applied, position), 0);
    EXPECT_EQ(applied.accidental, s.accidental);
    SpelledNote sharp{3, kAccidentalSharp, 5};
    EXPECT_EQ(staff.ApplyAccidental(sharp, 31), 0);
    EXPECT_EQ(sharp.accidental, kAccidentalSharp);
    for (int i = 0; i < kTrackedPositions; ++i)
        EXPECT_EQ(staff.m_accidentals[i], before.m_accidentals[i]);
}

TEST(StaffTest, ChordNotesAreSpelledInTheKey) {
    CStaff staff = MakeStaff(kClefTreble, -7);
    CChordItem chord;
    chord.AddNote(ChordNote{71, 120, 0, 0, 0}); // C flat in octave 6
    chord.AddNote(ChordNote{60, 120, 0, 0, 0}); // C natural
    SpelledNote s;
    EXPECT_EQ(staff.ChordNotePosition(chord, 0, s), 10); // middle C on the first ledger line
    EXPECT_EQ(s.letter, 0);
    EXPECT_EQ(s.accidental, kAccidentalNatural);
    EXPECT_EQ(staff.ChordNotePosition(chord, 1, s), 3); // C5 in the third space
    EXPECT_EQ(s.letter, 0);
    EXPECT_EQ(s.octave, 6);
    SpelledNote untouched{9, 9, 9};
    EXPECT_EQ(staff.ChordNotePosition(chord, 6, untouched), 0);
    EXPECT_EQ(staff.ChordNotePosition(chord, -1, untouched), 0);
    EXPECT_EQ(untouched.letter, 9);
}

} // namespace
