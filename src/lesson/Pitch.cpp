/*
 * Turns MIDI note numbers into written pitches and back, with octaves counted as note / 12
 * throughout. For notation, a caller picks a key's table with SpellingTable and hands it to
 * SpellNote, which looks up the pitch class and corrects the octave where the letter crosses the
 * B/C boundary. The text pair, NoteNumberToName and NoteNameToNumber, works without a key. The
 * tables are built at compile time and nothing here changes shared state, so calls need no order.
 */
#include "lesson/Pitch.h"

#include <cstring>

namespace {

// A key's row: for each pitch class the letter and the accidental code, as musicians read them.
constexpr KeySpelling Key(const char* row) {
    constexpr char kLetters[] = "CDEFGAB";
    KeySpelling k{};
    for (int i = 0; i < 12; ++i) {
        // Each cell takes three characters: letter, accidental digit, separator. Pitch class 4
        // therefore starts at offset 12.
        const char* cell = row + 3 * i;
        std::int32_t letter = 0;
        // A letter missing from the list would run off the array, which constant evaluation of
        // kTables rejects at compile time.
        while (kLetters[letter] != cell[0])
            ++letter;
        k.cells[i] = SpellingCell{letter, cell[1] - '0'};
    }
    return k;
}

// A white key whose letter the key signature alters is spelled as its natural with a sign (C
// natural in C flat major), never as a double accidental of the neighbouring letter: that is how
// a student reads it. Single sharps and flats of a neighbouring letter (B sharp, C flat) stay.
constexpr KeySpelling kTables[15] = {
    Key("C0 D5 D0 E5 F5 F0 G5 G0 A5 A0 B5 C5"), // -7
    Key("C0 D5 D0 E5 F2 F5 G5 G0 A5 A0 B5 C5"), // -6
    Key("C5 D5 D0 E5 F2 F5 G5 G0 A5 A0 B5 C2"), // -5
    Key("C5 D5 D0 E5 E0 F5 G2 G5 A5 A0 B5 C2"), // -4
    Key("C5 D2 D5 E5 F2 F5 G2 G5 A5 A0 B5 B0"), // -3
    Key("C5 D2 D5 E5 E0 F5 F1 G5 A2 A5 B5 C2"), // -2
    Key("C5 C1 D5 E2 E5 F5 G2 G5 A2 A5 B5 B0"), // -1
    Key("C5 D2 D5 E2 E5 F5 F1 G5 G1 A5 B2 B5"), // 0
    Key("C5 C1 D5 D1 E5 F0 F5 G5 A2 A5 B2 B5"), // +1
    Key("C0 C5 D5 E2 E5 F0 F5 G5 G1 A5 A1 B5"), // +2
    Key("C0 C5 D5 D1 E5 E1 F5 G0 G5 A5 B2 B5"), // +3
    Key("B1 C5 D0 D5 E5 F0 F5 G0 G5 A5 A1 B5"), // +4
    Key("C0 C5 D0 D5 E5 E1 F5 G0 G5 A0 A5 B5"), // +5
    Key("B1 C5 D0 D5 E0 E5 F5 G0 G5 A0 A5 B5"), // +6
    Key("B5 C5 D0 D5 E0 E5 F5 G0 G5 A0 A5 B0"), // +7
};

// One fixed name per pitch class, padded to two characters; the reader skips blanks, so "C 5"
// reads back as 60.
constexpr const char* kNames[12] = {"C ", "Db", "D ", "Eb", "E ", "F ",
                                    "F#", "G ", "G#", "A ", "Bb", "B "};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

const KeySpelling& SpellingTable(int key) {
    if (key < -7 || key > 7)
        key = 0;
    return kTables[key + 7];
}

void SpellNote(SpelledNote& out, int note, const KeySpelling& table) {
    // The cast wraps values outside a byte, so the table index stays within 0 to 11.
    const int n = static_cast<std::uint8_t>(note);
    const int pitchClass = n % 12;
    const SpellingCell& cell = table.cells[pitchClass];
    out.letter = cell.letter;
    out.accidental = cell.accidental;
    out.octave = n / 12;
    // With seven sharps, 60 is spelled B sharp and moves from octave 5 to 4; with seven flats, 59
    // is C flat and moves from 4 to 5.
    if (pitchClass == 0 && cell.letter == 6 && out.octave > 0)
        --out.octave;
    else if (pitchClass == 11 && cell.letter == 0)
        ++out.octave;
}

int NoteNumberToName(int note, std::string* text) {
    if (!text || note < 0 || note > 127)
        return 0;
    *text = kNames[note % 12];
    *text += std::to_string(note / 12);
    return 1;
}

int NoteNameToNumber(const char* text, std::uint8_t* note) {
    if (!text || !note)
        return 0;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    int semitone = 0;
    switch (*p) {
    case 'C':
    case 'c':
        semitone = 0;
        break;
    case 'D':
    case 'd':
        semitone = 2;
        break;
    case 'E':
    case 'e':
        semitone = 4;
        break;
    case 'F':
    case 'f':
        semitone = 5;
        break;
    case 'G':
    case 'g':
        semitone = 7;
        break;
    case 'A':
    case 'a':
        semitone = 9;
        break;
    case 'B':
    case 'b':
        semitone = 11;
        break;
    default:
        return 0;
    }
    ++p;
    while (IsBlank(*p))
        ++p;
    if (*p == '\0')
        return 0;
    // An accidental somewhere in the rest must stand right here.
    if (std::strpbrk(p, "#bB")) {
        if (*p == '#')
            ++semitone;
        else if (*p == 'b' || *p == 'B')
            --semitone;
        else
            return 0;
        ++p;
    }
    while (IsBlank(*p))
        ++p;
    if (*p == '\0')
        return 0;
    int octave = 0;
    bool digits = false;
    // The bound stops the loop once the value passes 10, so a long digit string cannot overflow;
    // "C100" stops at 100 and is refused below.
    while (*p >= '0' && *p <= '9' && octave <= 10) {
        octave = octave * 10 + (*p - '0');
        digits = true;
        ++p;
    }
    if (!digits)
        return 0;
    // An accidental may cross the octave boundary: "Cb5" gives -1, so 11 in octave 4, which is 59;
    // "B#4" gives 60.
    if (semitone < 0) {
        semitone = 11;
        --octave;
    } else if (semitone > 11) {
        semitone = 0;
        ++octave;
    }
    // Tested after the carry, so "Cb0" fails with octave -1.
    if (octave < 0 || octave > 10)
        return 0;
    const int number = octave * 12 + semitone;
    // Octave 10 is only partly in range: "G10" is 127, "G#10" is refused.
    if (number > 127)
        return 0;
    *note = static_cast<std::uint8_t>(number);
    return 1;
}

int MetreEquals(const MetrePair& a, const MetrePair& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator ? 1 : 0;
}

int MetreDiffers(const MetrePair& a, const MetrePair& b) {
    return MetreEquals(a, b) ? 0 : 1;
}
