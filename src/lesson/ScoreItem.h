#pragma once

// The score's item model: chords, rests and pitch sets, and the chord list of one track over one
// measure. The lesson algorithms (quantiser, chord readers, phrase scoring) fill it and the score
// engine above lays it out and draws it, so it lives here with its first writer. Header-only: it
// needs nothing but the grid records.
//
// Units: times in ticks of the lesson, pixels in device units, pitches as MIDI note numbers.
// A staff position counts half-spaces down from a staff's top line (0 top, 8 bottom, negative
// above). Display values are note values at 960 per quarter note.
//
// Ownership: a container owns what it holds (std::unique_ptr inside) and frees it when emptied or
// destroyed. Not thread-safe; user-interface thread.

#include "lesson/TupletGrid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// Base of the score's objects.
class CScoreObject {
public:
    CScoreObject() = default;
    CScoreObject(const CScoreObject&) = default;
    CScoreObject& operator=(const CScoreObject&) = default;
    virtual ~CScoreObject() = default;
};

// Iteration over the score's owning lists: 0 is no position (the end), else index + 1.
using ScorePosition = std::size_t;

// An ordered list that owns its elements. GetNext on position 0 gives null and leaves it 0.
template <class T> class ScoreOwningList {
public:
    ScoreOwningList() = default;
    ScoreOwningList(const ScoreOwningList&) = delete;
    ScoreOwningList& operator=(const ScoreOwningList&) = delete;

    T* AddTail(std::unique_ptr<T> element) {
        m_elements.push_back(std::move(element));
        return m_elements.back().get();
    }
    // Removes and deletes the tail element; 0 when the list is empty, else 1.
    int RemoveTail() {
        if (m_elements.empty())
            return 0;
        m_elements.pop_back();
        return 1;
    }
    void RemoveAll() { m_elements.clear(); }

    ScorePosition GetHeadPosition() const { return m_elements.empty() ? 0 : 1; }
    // The element at `position`; position moves on to the next one, 0 after the last.
    T* GetNext(ScorePosition& position) const {
        if (position == 0 || position > m_elements.size()) {
            position = 0;
            return nullptr;
        }
        T* element = m_elements[position - 1].get();
        position = position < m_elements.size() ? position + 1 : 0;
        return element;
    }
    T* GetAt(std::size_t index) const {
        return index < m_elements.size() ? m_elements[index].get() : nullptr;
    }
    T* GetTail() const { return m_elements.empty() ? nullptr : m_elements.back().get(); }
    std::size_t GetCount() const { return m_elements.size(); }
    bool IsEmpty() const { return m_elements.empty(); }

private:
    std::vector<std::unique_ptr<T>> m_elements;
};

// Display-only bits in a chord note's flags, set by the measure layout on a chord in which only
// some notes are tied (notes of one hand that overlap): the note is tied from the previous item,
// or on to the next. A chord without either bit ties all its notes as its tie type says.
inline constexpr std::uint16_t kNoteTiedIn = 0x8000;
inline constexpr std::uint16_t kNoteTiedOut = 0x4000;

// One note of a chord; a plain record copied by value.
struct ChordNote {
    std::uint8_t pitch = 0;
    std::int32_t duration = 0; // ticks
    std::int32_t onset = 0;    // ticks from the base tick the reader was given (the measure start)
    std::uint16_t flags = 0;   // result flags of the note's track event
    std::uint32_t source = 0;  // index of the track event the note was read from

    // Onset and result flags to 0.
    void ClearFlags() {
        onset = 0;
        flags = 0;
    }
    void Copy(const ChordNote& other) { *this = other; }
    // Adds a signed delta to the duration; a shortening by the whole duration or more leaves 1.
    // Answers the new duration.
    std::int32_t AdjustDuration(std::int32_t delta) {
        const std::int64_t sum = std::int64_t{duration} + delta;
        duration = sum < 1 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
        return duration;
    }
};

inline constexpr int kMaxChordNotes = 6;
inline constexpr std::int32_t kScoreItemChord = 0;
inline constexpr std::int32_t kScoreItemRest = 1;
inline constexpr int kMaxSplitPieces = 16;
inline constexpr std::size_t kMaxFingeringLength = 32;

struct ScoreRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// An item cut into tied display values: at most kMaxSplitPieces pieces in time order.
struct ItemSplit {
    struct Piece {
        std::int32_t start = 0; // ticks from the measure start
        std::uint16_t length = 0;
    };
    std::int32_t count = 0;
    Piece pieces[kMaxSplitPieces];

    // Appends a piece; 0 and nothing stored when all pieces are in use.
    int Add(std::int32_t start, std::uint16_t length) {
        if (count < 0 || count >= kMaxSplitPieces)
            return 0;
        pieces[count++] = Piece{start, length};
        return 1;
    }
    void Clear() { count = 0; }
};

// One item of a measure: a chord or a rest.
class CScoreItem : public CScoreObject {
public:
    using GridBlock = std::int32_t[GridPosition::kBlockSize];

    std::int32_t m_kind = kScoreItemChord;
    std::int32_t m_start = 0;   // ticks from the measure start (or the reader's base tick)
    std::uint16_t m_length = 0; // ticks
    std::int32_t m_displayValue = 0;
    GridBlock m_startGrid = {};
    GridBlock m_endGrid = {};
    std::int32_t m_stemDirection = -1; // -1 up, 1 down, 0 for a rest
    ItemSplit m_split;
    std::int32_t m_x = 0; // pixels in the staff
    ScoreRect m_rect;

    // The kind code: non-zero for a rest.
    virtual std::int32_t IsRest() const { return m_kind; }
    virtual std::int32_t GetKindComplement() const { return ~m_kind; }
    // The fingering text, or null.
    virtual const char* GetFingering() const { return nullptr; }
    virtual std::int32_t GetWidth() const = 0;
    // Computes and stores the rectangle for a staff whose top line is at `staffTop`.
    virtual void ComputeRect(std::int32_t staffTop) = 0;
    ScoreRect GetRect() const { return m_rect; }
    // Top edge of the highest notehead.
    virtual std::int32_t LastNoteY(std::int32_t staffTop) const = 0;
    // Top edge of the lowest notehead.
    virtual std::int32_t FirstNoteY(std::int32_t staffTop) const = 0;

    GridPosition GetGridPositions() const {
        GridPosition g;
        std::copy(std::begin(m_startGrid), std::end(m_startGrid), g.start);
        std::copy(std::begin(m_endGrid), std::end(m_endGrid), g.end);
        return g;
    }
    void SetStartGrid(const GridPosition& g) { CopyBlock(m_startGrid, g.start); }
    void SetStartGridFromEnd(const GridPosition& g) { CopyBlock(m_startGrid, g.end); }
    void SetEndGrid(const GridPosition& g) { CopyBlock(m_endGrid, g.end); }
    void SetEndGridFromStart(const GridPosition& g) { CopyBlock(m_endGrid, g.start); }

protected:
    CScoreItem() = default;

private:
    static void CopyBlock(GridBlock& to, const std::int32_t (&from)[GridPosition::kBlockSize]) {
        std::copy(std::begin(from), std::end(from), to);
    }
};

class CRestItem : public CScoreItem {
public:
    CRestItem() { m_kind = kScoreItemRest; }

    std::int32_t GetWidth() const override { return 12; }
    std::int32_t NoteY(std::int32_t staffTop) const { return staffTop + 12; }
    std::int32_t LastNoteY(std::int32_t staffTop) const override { return NoteY(staffTop); }
    std::int32_t FirstNoteY(std::int32_t staffTop) const override { return NoteY(staffTop); }
    void ComputeRect(std::int32_t staffTop) override {
        const std::int32_t half = HalfHeight(m_displayValue);
        m_rect.left = m_x;
        m_rect.right = m_x + 12;
        m_rect.top = staffTop + 12 - half;
        m_rect.bottom = staffTop + 12 + half;
    }

    // Half the height of the rest glyph of a display value; 0 for a value no rest shows.
    static std::int32_t HalfHeight(std::int32_t displayValue) {
        switch (displayValue) {
        case 120:
        case 180:
            return 32;
        case 240:
        case 360:
        case 960:
        case 1440:
            return 24;
        case 480:
        case 720:
            return 16;
        case 1920:
        case 2880:
        case 3840:
        case 5760:
        case 7680:
            return 9;
        default:
            return 0;
        }
    }
};

// The laid-out form of a chord, filled by the chord layout.
struct ChordLayout {
    struct Entry {
        std::int32_t staffPosition = 0;
        std::int32_t headOffset = 0;       // 0, +9 pushed right (stem up), -9 pushed left (down)
        std::int32_t accidental = 5;       // 0 natural, 1 sharp, 2 flat, 3 double sharp,
                                           // 4 double flat, 5 none
        std::int32_t accidentalColumn = 0; // 1 to 6, 1 nearest the notehead
        std::int32_t accidentalOffset = 0; // pixels left of the notehead
        std::uint16_t flags = 0;           // copy of the note's result flags
    };
    std::int32_t noteCount = 0;
    std::int32_t displayValue = 0;
    std::int32_t noteheadKind = 0; // 0 whole or longer, 1 half, 2 filled
    std::int32_t stemDirection = 0;
    std::int32_t dotted = 0;
    Entry entries[kMaxChordNotes];
    std::int32_t headX = 0;     // x of the notehead column
    std::int32_t previousX = 0; // x of the staff's previous item (where a tie from it starts)
    std::int32_t width = 0;
    std::int32_t leftExtent = 0;
    std::int32_t rightExtent = 0;
};

class CChordItem : public CScoreItem {
public:
    std::int32_t m_noteCount = 0;
    ChordNote m_notes[kMaxChordNotes]; // the first m_noteCount in ascending pitch, no pitch twice
    std::int32_t m_tieState = 0;       // 0 untied, 1 tied to next, -1 tied from previous, 2 both
    ChordLayout m_layout;
    std::int32_t m_averagePitch = 0;

    CChordItem() { m_kind = kScoreItemChord; }

    // Inserts the note at its pitch's place. Answers the free places left (5 - old count); with
    // six notes 0 and nothing changes; a pitch already present is not added and the answer is
    // 6 - count.
    int AddNote(const ChordNote& note) {
        const int n = Count();
        if (n >= kMaxChordNotes)
            return 0;
        int at = 0;
        while (at < n && m_notes[at].pitch < note.pitch)
            ++at;
        if (at < n && m_notes[at].pitch == note.pitch)
            return kMaxChordNotes - n;
        for (int i = n; i > at; --i)
            m_notes[i] = m_notes[i - 1];
        m_notes[at] = note;
        m_noteCount = n + 1;
        return kMaxChordNotes - 1 - n;
    }
    // Removes the note of that pitch; 1 when found, else 0.
    int RemoveNote(std::uint8_t pitch) {
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            if (m_notes[i].pitch != pitch)
                continue;
            for (int j = i; j + 1 < n; ++j)
                m_notes[j] = m_notes[j + 1];
            m_noteCount = n - 1;
            return 1;
        }
        return 0;
    }
    bool HasNote(std::uint8_t pitch) const {
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            if (m_notes[i].pitch == pitch)
                return true;
        }
        return false;
    }
    // Same count and the same pitches in order.
    bool SameNotes(const CChordItem& other) const {
        const int n = Count();
        if (n != other.Count())
            return false;
        for (int i = 0; i < n; ++i) {
            if (m_notes[i].pitch != other.m_notes[i].pitch)
                return false;
        }
        return true;
    }
    // Count 0 and an empty fingering.
    void ClearNotes() {
        m_noteCount = 0;
        m_fingering[0] = '\0';
    }
    // Copies the notes in use, the count, the stem direction and the average pitch.
    void CopyNotes(const CChordItem& other) {
        const int n = other.Count();
        std::copy(other.m_notes, other.m_notes + n, m_notes);
        m_noteCount = n;
        m_stemDirection = other.m_stemDirection;
        m_averagePitch = other.m_averagePitch;
    }
    // Integer mean of the pitches, stored; 0 without notes, and then nothing is stored.
    std::int32_t AveragePitch() {
        const int n = Count();
        if (n == 0)
            return 0;
        std::int32_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += m_notes[i].pitch;
        m_averagePitch = sum / n;
        return m_averagePitch;
    }
    // Keeps the first 32 bytes of the text and answers the stored length; 0 and nothing changed
    // for a null or empty text.
    int SetFingering(const char* text) {
        if (!text || !*text)
            return 0;
        std::size_t n = 0;
        while (n < kMaxFingeringLength && text[n] != '\0') // never past the text's end
            ++n;
        std::memcpy(m_fingering, text, n);
        m_fingering[n] = '\0';
        return static_cast<int>(n);
    }
    const char* GetFingering() const override { return m_fingering[0] ? m_fingering : nullptr; }

    // Staff positions of the first and last layout entries; 0 when the layout holds no notes.
    std::int32_t FirstNotePosition() const {
        return LayoutCount() > 0 ? m_layout.entries[0].staffPosition : 0;
    }
    std::int32_t LastNotePosition() const {
        const int n = LayoutCount();
        return n > 0 ? m_layout.entries[n - 1].staffPosition : 0;
    }
    // The first entry's position for one note, the integer mean of first and last for more.
    std::int32_t MiddleNotePosition() const {
        const int n = LayoutCount();
        if (n == 0)
            return 0;
        if (n == 1)
            return FirstNotePosition();
        return (FirstNotePosition() + LastNotePosition()) / 2;
    }

    std::int32_t GetWidth() const override { return LayoutCount() > 0 ? m_layout.width : 0; }
    std::int32_t LastNoteY(std::int32_t staffTop) const override {
        return staffTop + 4 * LastNotePosition() - 4;
    }
    std::int32_t FirstNoteY(std::int32_t staffTop) const override {
        return staffTop + 4 * FirstNotePosition() - 4;
    }
    void ComputeRect(std::int32_t staffTop) override {
        const bool any = LayoutCount() > 0;
        const std::int32_t left = any ? m_layout.leftExtent : 0;
        const std::int32_t right = any ? m_layout.rightExtent : 0;
        const std::int32_t shift = m_stemDirection == 1 ? 0 : 9; // heads right of an up stem
        m_rect.top = staffTop + 4 * LastNotePosition() - 4;
        m_rect.bottom = staffTop + 4 * FirstNotePosition() + 4;
        m_rect.left = m_x - left + shift;
        m_rect.right = m_x + right + shift;
    }

    // The note count, kept within 0 to 6 whatever was stored in the field.
    int Count() const { return std::clamp<std::int32_t>(m_noteCount, 0, kMaxChordNotes); }

private:
    int LayoutCount() const {
        return std::clamp<std::int32_t>(m_layout.noteCount, 0, kMaxChordNotes);
    }

    char m_fingering[kMaxFingeringLength + 1] = {};
};

// The pitches that start together in a track, for phrase scoring.
class CPitchSet : public CScoreObject {
public:
    struct Entry {
        std::uint32_t pitch = 0;   // MIDI note number
        std::int32_t duration = 0; // the note's own duration, ticks
        std::uint32_t source = 0;  // index of the note's track event
    };

    std::uint16_t m_quantisedLength = 0; // ticks
    std::int32_t m_count = 0;
    Entry m_entries[kMaxChordNotes]; // the first m_count in ascending pitch, no pitch twice
    std::int32_t m_averagePitch = 0;

    // Answers as CChordItem::AddNote.
    int Add(const Entry& entry) {
        const int n = Count();
        if (n >= kMaxChordNotes)
            return 0;
        int at = 0;
        while (at < n && m_entries[at].pitch < entry.pitch)
            ++at;
        if (at < n && m_entries[at].pitch == entry.pitch)
            return kMaxChordNotes - n;
        for (int i = n; i > at; --i)
            m_entries[i] = m_entries[i - 1];
        m_entries[at] = entry;
        m_count = n + 1;
        return kMaxChordNotes - 1 - n;
    }
    void Clear() { m_count = 0; }
    // 1 and the entry's source when the pitch is present, else 0.
    int Find(std::uint32_t pitch, std::uint32_t* source) const {
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            if (m_entries[i].pitch == pitch) {
                if (source)
                    *source = m_entries[i].source;
                return 1;
            }
        }
        return 0;
    }
    // Integer mean of the pitches, stored; 0 without entries, and then nothing is stored.
    std::int32_t AveragePitch() {
        const int n = Count();
        if (n == 0)
            return 0;
        std::int64_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += m_entries[i].pitch;
        m_averagePitch = static_cast<std::int32_t>(sum / n);
        return m_averagePitch;
    }

    int Count() const { return std::clamp<std::int32_t>(m_count, 0, kMaxChordNotes); }
};

// Owned items in time order; the part shared by the chord list and the measure layout.
class ScoreItemContainer {
public:
    // A new empty chord item, appended.
    CChordItem* AddChordItem() { return AddItem<CChordItem>(); }
    // Removes and deletes the tail item; 0 when there is none, else 1.
    int RemoveLastItem() { return m_items.RemoveTail(); }

    ScorePosition GetHeadPosition() const { return m_items.GetHeadPosition(); }
    CScoreItem* GetNext(ScorePosition& position) const { return m_items.GetNext(position); }
    CScoreItem* GetAt(std::size_t index) const { return m_items.GetAt(index); }
    std::size_t GetCount() const { return m_items.GetCount(); }

protected:
    template <class Item> Item* AddItem() {
        return static_cast<Item*>(m_items.AddTail(std::make_unique<Item>()));
    }

    ScoreOwningList<CScoreItem> m_items;
};

// The chord list of one track over one measure.
class CScoreItemList : public ScoreItemContainer {
public:
    std::int32_t m_measureStart = 0;  // song tick of the measure's start
    std::int32_t m_measureLength = 0; // ticks
    std::int32_t m_measureNumber = 0;

    // Removes and deletes every item.
    void DeleteAll() { m_items.RemoveAll(); }
};
