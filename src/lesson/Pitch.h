#pragma once

// Small pitch operations: the spelling of a MIDI note in a key (letter, accidental, octave), the
// short note names of the MIDI dialogs, and the comparison of two metres.
//
// Letters are steps 0 (C) to 6 (B). Octaves are note / 12: note 0 is C in octave 0, middle C
// (60) C in octave 5, note 127 G in octave 10. Pure functions; any thread.

#include <cstdint>
#include <string>

// Accidental codes of a spelled note.
inline constexpr std::int32_t kAccidentalNatural = 0;
inline constexpr std::int32_t kAccidentalSharp = 1;
inline constexpr std::int32_t kAccidentalFlat = 2;
inline constexpr std::int32_t kAccidentalDoubleSharp = 3;
inline constexpr std::int32_t kAccidentalDoubleFlat = 4;
inline constexpr std::int32_t kAccidentalNone = 5; // no sign: the key signature applies

struct SpellingCell {
    std::int32_t letter;
    std::int32_t accidental;
};

// How a key spells each pitch class 0 (C) to 11 (B).
struct KeySpelling {
    SpellingCell cells[12];
};

struct SpelledNote {
    std::int32_t letter = 0;
    std::int32_t accidental = kAccidentalNone;
    std::int32_t octave = 0;
};

// A time signature: numerator, then the denominator as the note value (4 for quarters).
struct MetrePair {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
};
static_assert(sizeof(MetrePair) == 2);

// The spelling table of a key from -7 (seven flats) to +7 (seven sharps); any other key answers
// the table of key 0.
const KeySpelling& SpellingTable(int key);

// Spells `note` (taken as an unsigned byte) with the table. A B sharp for pitch class 0 lies in
// the octave below (never below 0), a C flat for pitch class 11 in the octave above.
void SpellNote(SpelledNote& out, int note, const KeySpelling& table);

// Writes the two-character name of the note's pitch class ("C ", "Db", ..., "B ") and its octave
// in decimal ("C 5" for 60). Answers 1, or 0 and leaves the text alone for a note outside 0 to
// 127 or no text.
int NoteNumberToName(int note, std::string* text);

// Reads a name such as "C5", "c 5", "Db5", "D# 5", "Bb4" or "BB4" (an upper-case B after the
// letter is a flat); blanks may stand before the letter and after it, characters after the
// octave number are ignored. Answers 1 with the note, or 0 for a text that is no note from 0 to
// 127 (then the note is left alone).
int NoteNameToNumber(const char* text, std::uint8_t* note);

// 1 when both bytes are equal / when either differs.
int MetreEquals(const MetrePair& a, const MetrePair& b);
int MetreDiffers(const MetrePair& a, const MetrePair& b);
