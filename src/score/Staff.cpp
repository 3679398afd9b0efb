#include "score/Staff.h"

#include <cstdlib>

namespace {

// For each key from -7 to +7 the alteration of C D E F G A B (0 none, 1 sharp, 2 flat).
constexpr char kKeySignatures[15][8] = {
    "2222222", // -7
    "2220222", // -6
    "0220222", // -5
    "0220022", // -4
    "0020022", // -3
    "0020002", // -2
    "0000002", // -1
    "0000000", // 0
    "0001000", // +1
    "1001000", // +2
    "1001100", // +3
    "1101100", // +4
    "1101110", // +5
    "1111110", // +6
    "1111111", // +7
};

int Mod7(int v) {
    return ((v % 7) + 7) % 7;
}

} // namespace

std::int32_t KeySignatureAlteration(int key, int letter) {
    if (key < -7 || key > 7)
        key = 0;
    if (letter < 0 || letter > 6)
        return 0;
    return kKeySignatures[key + 7][letter] - '0';
}

std::int32_t AccidentalWidth(int code) {
    switch (code) {
    case kAccidentalNatural:
    case kAccidentalSharp:
    case kAccidentalFlat:
    case kAccidentalDoubleSharp:
        return 8;
    case kAccidentalDoubleFlat:
        return 14;
    default:
        return 0;
    }
}

int CStaff::SetClef(int clef) {
    m_clef = clef;
    if (clef == kClefTreble) {
        m_topLineStep = 3;
        m_topLineOctave = 6;
        return 1;
    }
    if (clef == kClefBass) {
        m_topLineStep = 5;
        m_topLineOctave = 4;
        return 1;
    }
    return 0;
}

int CStaff::SetKey(int key) {
    // The key byte of a lesson file can be anything; the key tables and the key-signature drawing
    // know -7 to +7 only, so any other key is C major, as the spelling already treats it.
    if (key < -7 || key > 7)
        key = 0;
    m_key = key;
    m_keyWidth = std::abs(key) * 8;
    return 1;
}

void CStaff::DrawLines(gdi::DeviceContext& dc) const {
    DrawLinesBetween(dc, m_xStart, m_xEnd);
}

void CStaff::DrawLinesBetween(gdi::DeviceContext& dc, int x1, int x2) const {
    if (!m_visible)
        return;
    for (int i = 0; i < 5; ++i) {
        dc.MoveTo(x1, m_topY + 8 * i);
        dc.LineTo(x2, m_topY + 8 * i);
    }
}

std::int32_t CStaff::PitchPosition(int pitch, SpelledNote& spelled) const {
    SpellNote(spelled, pitch, SpellingTable(m_key));
    return (m_topLineOctave - spelled.octave) * 7 + m_topLineStep - spelled.letter;
}

std::int32_t CStaff::ChordNotePosition(const CChordItem& chord, int index,
                                       SpelledNote& spelled) const {
    if (index < 0 || index >= kMaxChordNotes)
        return 0;
    return PitchPosition(chord.m_notes[index].pitch, spelled);
}

void CStaff::ResetAccidentals() {
    for (int i = 0; i < kTrackedPositions; ++i) {
        const int position = kFirstTrackedPosition + i;
        m_accidentals[i] = KeySignatureAlteration(m_key, Mod7(m_topLineStep - position));
    }
}

int CStaff::ApplyAccidental(SpelledNote& spelled, int position) {
    const int index = position - kFirstTrackedPosition;
    if (index < 0 || index >= kTrackedPositions)
        return 0;
    std::int32_t& inForce = m_accidentals[index];
    const std::int32_t code = spelled.accidental;
    const std::int32_t keyAlteration = KeySignatureAlteration(m_key, spelled.letter);
    if (inForce == code) {
        spelled.accidental = kAccidentalNone;
    } else if (inForce != keyAlteration) {
        // An earlier accidental of the measure altered this position: back to the key's
        // alteration with an explicit sign.
        spelled.accidental = keyAlteration;
        inForce = keyAlteration;
    } else if (code != kAccidentalNone) {
        inForce = code;
    }
    return 1;
}
