#include "lesson/Pitch.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLetterSemitone[7] = {0, 2, 4, 5, 7, 9, 11};

// The alteration the key signature gives a letter: +1, -1 or 0.
int KeyAlteration(int key, int letter) {
    constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
    constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F
    for (int i = 0; i < (key < 0 ? -key : key); ++i) {
        if ((key > 0 ? kSharpOrder : kFlatOrder)[i] == letter)
            return key > 0 ? 1 : -1;
    }
    return 0;
}

int Alteration(int code, int key, int letter) {
    switch (code) {
    case kAccidentalSharp:
        return 1;
    case kAccidentalFlat:
        return -1;
    case kAccidentalDoubleSharp:
        return 2;
    case kAccidentalDoubleFlat:
        return -2;
    case kAccidentalNone:
        return KeyAlteration(key, letter);
    default:
        return 0;
    }
}

TEST(PitchTest, EverySpellingOfEveryKeySoundsItsPitch) {
    for (int key = -7; key <= 7; ++key) {
        for (int note = 0; note < 128; ++note) {
            SCOPED_TRACE("key " + std::to_string(key) + " note " + std::to_string(note));
            SpelledNote s;
            SpellNote(s, note, SpellingTable(key));
            ASSERT_GE(s.letter, 0);
            ASSERT_LE(s.letter, 6);
            ASSERT_GE(s.accidental, 0);
            ASSERT_LE(s.accidental, 5);
            const int sounded =
                s.octave * 12 + kLetterSemitone[s.letter] + Alteration(s.accidental, key, s.letter);
            if (note == 0 && s.letter == 6) {
                EXPECT_EQ(s.octave, 0); // B sharp below note 0 stays in octave 0
                continue;
            }
            EXPECT_EQ(sounded, note);
            // A white key is never written with a double accidental: its natural serves.
            constexpr bool kWhite[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
            if (kWhite[note % 12]) {
                EXPECT_NE(s.accidental, kAccidentalDoubleSharp);
                EXPECT_NE(s.accidental, kAccidentalDoubleFlat);
            }
            // An explicit sign never repeats what the key signature already says.
            if (s.accidental == kAccidentalSharp || s.accidental == kAccidentalFlat) {
                EXPECT_NE(Alteration(s.accidental, key, s.letter), KeyAlteration(key, s.letter));
            }
        }
    }
}

TEST(PitchTest, SpellingCellsAtTheOctaveEdges) {
    struct Case {
        int key;
        int note;
        SpelledNote expected;
    };
    const Case cases[] = {
        {-7, 71, {0, kAccidentalNone, 6}},    // C flat of the next octave
        {-7, 59, {0, kAccidentalNone, 5}},    //
        {4, 60, {6, kAccidentalSharp, 4}},    // B sharp of the octave below
        {4, 0, {6, kAccidentalSharp, 0}},     // never below octave 0
        {0, 61, {1, kAccidentalFlat, 5}},     // C major spells class 1 as D flat
        {5, 67, {4, kAccidentalNatural, 5}},  // G in B major is G natural
        {7, 69, {5, kAccidentalNatural, 5}},  // A in C sharp major is A natural
        {-7, 60, {0, kAccidentalNatural, 5}}, // C in C flat major is C natural
        {-4, 69, {5, kAccidentalNatural, 5}}, // A in A flat major is A natural
        {9, 66, {3, kAccidentalSharp, 5}},    // a key outside -7..7 spells as C major
        {-128, 66, {3, kAccidentalSharp, 5}},
        {0, 255, {2, kAccidentalFlat, 21}}, // the note is a byte
        {0, -1, {2, kAccidentalFlat, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " note " + std::to_string(c.note));
        SpelledNote s;
        SpellNote(s, c.note, SpellingTable(c.key));
        EXPECT_EQ(s.letter, c.expected.letter);
        EXPECT_EQ(s.accidental, c.expected.accidental);
        EXPECT_EQ(s.octave, c.expected.octave);
    }
}

TEST(PitchTest, NoteNamesReadAsTheDialogsAccept) {
    struct Case {
        const char* text;
        int note; // -1: refused
    };
    const Case cases[] = {
        {"C5", 60},   {"c 5", 60},   {"  C   5  ", 60}, {"\tC5", 60}, {"Db5", 61},  {"D#5", 63},
        {"BB4", 58},  {"Bb4", 58},   {"Cb5", 59},       {"B#4", 60},  {"G10", 127}, {"G#10", -1},
        {"C11", -1},  {"C-1", -1},   {"C", -1},         {"C ", -1},   {"C#", -1},   {"C5x", 60},
        {"D# 5", 63}, {"D5#", -1},   {"H5", -1},        {"", -1},     {"Cb0", -1},  {"C0", 0},
        {"C100", -1}, {"C010", 120}, {"e4", 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t note = 200;
        const int ok = NoteNameToNumber(c.text, &note);
        if (c.note < 0) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(note, 200);
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(note, c.note);
        }
    }
    std::uint8_t note = 0;
    EXPECT_EQ(NoteNameToNumber(nullptr, &note), 0);
}

TEST(PitchTest, NoteNamesWrittenAndReadBack) {
    std::string text = "unchanged";
    EXPECT_EQ(NoteNumberToName(0, &text), 1);
    EXPECT_EQ(text, "C 0");
    EXPECT_EQ(NoteNumberToName(127, &text), 1);
    EXPECT_EQ(text, "G 10");
    EXPECT_EQ(NoteNumberToName(61, &text), 1);
    EXPECT_EQ(text, "Db5");
    EXPECT_EQ(NoteNumberToName(128, &text), 0);
    EXPECT_EQ(NoteNumberToName(-1, &text), 0);
    EXPECT_EQ(text, "Db5");
    EXPECT_EQ(NoteNumberToName(60, nullptr), 0);
    for (int n = 0; n < 128; ++n) {
        ASSERT_EQ(NoteNumberToName(n, &text), 1);
        std::uint8_t back = 0;
        ASSERT_EQ(NoteNameToNumber(text.c_str(), &back), 1) << text;
        EXPECT_EQ(back, n) << text;
    }
}

TEST(PitchTest, MetresCompareByteForByte) {
    EXPECT_EQ(MetreEquals({4, 4}, {4, 4}), 1);
    EXPECT_EQ(MetreEquals({4, 4}, {4, 2}), 0);
    EXPECT_EQ(MetreDiffers({3, 4}, {6, 4}), 1);
    EXPECT_EQ(MetreDiffers({6, 8}, {6, 8}), 0);
}

} // namespace
