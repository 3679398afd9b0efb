/*
 * Checks the data types behind a displayed score measure: chords, rests, pitch sets, split pieces
 * and the list that holds the items. Chord tests build notes with one small factory, add them, and
 * read the pitches back in stored order, so sorting, duplicates and the limit of six show up
 * together. Geometry tests fill the layout fields by hand before asking for a rectangle, since the
 * expected numbers follow from those fields. Items made through the list belong to it and are
 * freed by it.
 */
#include "lesson/ScoreItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The source is derived from the pitch (60 gives 1060), so a test can tell whether a note's other
// fields travelled with it when the chord was re-sorted.
ChordNote Note(std::uint8_t pitch, std::int32_t duration = 480) {
    ChordNote n;
    n.pitch = pitch;
    n.duration = duration;
    n.onset = 7;
    n.flags = 3;
    n.source = pitch + 1000u;
    return n;
}

std::vector<int> Pitches(const CChordItem& c) {
    std::vector<int> p;
    for (int i = 0; i < c.m_noteCount; ++i)
        p.push_back(c.m_notes[i].pitch);
    return p;
}

} // namespace

TEST(ChordNote, AdjustDurationNeverGoesBelowOne) {
    struct Case {
        // A change of -479 just reaches 1 without clamping, while -480 would give 0 and is raised
        // to 1. The last case would pass INT32_MAX by 95 and stops there instead of wrapping.
        std::int32_t duration, delta, want;
    } cases[] = {{480, 20, 500},
                 {480, -479, 1},
                 {480, -480, 1},
                 {480, -10000, 1},
                 {INT32_MAX - 5, 100, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        ChordNote n = Note(60, c.duration);
        EXPECT_EQ(n.AdjustDuration(c.delta), c.want);
        EXPECT_EQ(n.duration, c.want);
    }
}

// The answer is six minus the count after the call. It is the same for a duplicate as for the note
// before it, and 0 both for the sixth note and for a refused seventh, so it does not tell whether
// a note was added.
TEST(CChordItem, AddNoteKeepsPitchOrderAndAnswersFreePlaces) {
    CChordItem c;
    EXPECT_EQ(c.AddNote(Note(67)), 5);
    EXPECT_EQ(c.AddNote(Note(60)), 4);
    EXPECT_EQ(c.AddNote(Note(64)), 3);
    EXPECT_EQ(c.AddNote(Note(64)), 3); // already present: 6 - count, nothing added
    EXPECT_EQ(c.AddNote(Note(72)), 2);
    EXPECT_EQ(c.AddNote(Note(48)), 1);
    EXPECT_EQ(Pitches(c), (std::vector<int>{48, 60, 64, 67, 72}));
    EXPECT_EQ(c.m_notes[1].source, 1060u); // the note moved with its fields
    EXPECT_EQ(c.AddNote(Note(50)), 0);     // the sixth
    EXPECT_EQ(c.AddNote(Note(90)), 0);     // a seventh changes nothing
    EXPECT_EQ(Pitches(c), (std::vector<int>{48, 50, 60, 64, 67, 72}));
}

TEST(CChordItem, RemoveHasAndSameNotes) {
    CChordItem a, b;
    for (int p : {60, 64, 67})
        a.AddNote(Note(static_cast<std::uint8_t>(p)));
    // Added in the opposite order to a's notes: the comparison must not depend on the order of
    // insertion.
    for (int p : {67, 60})
        b.AddNote(Note(static_cast<std::uint8_t>(p)));
    EXPECT_FALSE(a.SameNotes(b));
    b.AddNote(Note(64, 999)); // durations do not matter
    EXPECT_TRUE(a.SameNotes(b));

    EXPECT_EQ(a.RemoveNote(64), 1);
    EXPECT_EQ(a.RemoveNote(64), 0);
    EXPECT_FALSE(a.HasNote(64));
    EXPECT_TRUE(a.HasNote(67));
    EXPECT_EQ(Pitches(a), (std::vector<int>{60, 67}));
    EXPECT_FALSE(a.SameNotes(b));
}

TEST(CChordItem, AveragePitchOfEmptyChordKeepsStoredValue) {
    CChordItem c;
    c.AddNote(Note(60));
    c.AddNote(Note(65));
    EXPECT_EQ(c.AveragePitch(), 62); // integer mean
    c.ClearNotes();
    // An empty chord answers 0 but leaves the field at 62, so the return value and m_averagePitch
    // can disagree after ClearNotes.
    EXPECT_EQ(c.AveragePitch(), 0);
    EXPECT_EQ(c.m_averagePitch, 62);
}

TEST(CChordItem, FingeringIsCutTo32AndEmptyGivesNone) {
    CChordItem c;
    EXPECT_EQ(c.GetFingering(), nullptr);
    EXPECT_EQ(c.SetFingering(nullptr), 0);
    EXPECT_EQ(c.SetFingering(""), 0);
    const std::string longText(40, '3');
    EXPECT_EQ(c.SetFingering(longText.c_str()), 32);
    ASSERT_NE(c.GetFingering(), nullptr);
    EXPECT_EQ(std::string(c.GetFingering()), longText.substr(0, 32));
    EXPECT_EQ(c.SetFingering("1-2"), 3);
    EXPECT_STREQ(c.GetFingering(), "1-2");
    c.ClearNotes();
    EXPECT_EQ(c.GetFingering(), nullptr);
}

TEST(CChordItem, CopyNotesTakesNotesStemAndAverageOnly) {
    CChordItem a, b;
    a.AddNote(Note(62));
    a.AddNote(Note(70));
    a.m_stemDirection = 1;
    // Stores (62 + 70) / 2 = 66 in the field, which b is expected to hold after the copy.
    a.AveragePitch();
    a.SetFingering("5");
    a.m_start = 240;
    b.AddNote(Note(40));
    b.AddNote(Note(41));
    b.AddNote(Note(42));
    b.CopyNotes(a);
    EXPECT_EQ(Pitches(b), (std::vector<int>{62, 70}));
    EXPECT_EQ(b.m_stemDirection, 1);
    EXPECT_EQ(b.m_averagePitch, 66);
    EXPECT_EQ(b.GetFingering(), nullptr);
    EXPECT_EQ(b.m_start, 0);
}

TEST(CChordItem, RectAndNoteYFollowLayoutAndStem) {
    CChordItem c;
    c.m_x = 100;
    c.ComputeRect(50); // no notes: stem up shifts by 9, positions count as 0
    EXPECT_EQ(c.GetRect().left, 109);
    EXPECT_EQ(c.GetRect().right, 109);
    EXPECT_EQ(c.GetWidth(), 0);
    EXPECT_EQ(c.MiddleNotePosition(), 0);

    c.m_layout.noteCount = 3;
    c.m_layout.entries[0].staffPosition = 10; // lowest note
    c.m_layout.entries[1].staffPosition = 7;
    c.m_layout.entries[2].staffPosition = 3; // highest note
    c.m_layout.leftExtent = 4;
    c.m_layout.rightExtent = 11;
    c.m_layout.width = 15;
    EXPECT_EQ(c.GetWidth(), 15);
    // A staff position is worth 4 units downwards, less 4: position 10 gives 50 + 40 - 4 = 86,
    // position 3 gives 58.
    EXPECT_EQ(c.FirstNoteY(50), 50 + 40 - 4);
    EXPECT_EQ(c.LastNoteY(50), 50 + 12 - 4);
    // The mean of the outer notes, (10 + 3) / 2 = 6 in integers, not the middle entry's 7.
    EXPECT_EQ(c.MiddleNotePosition(), 6);

    c.ComputeRect(50);
    ScoreRect up = c.GetRect();
    // The top is the highest note's y, 58; the bottom is the lowest note's y plus 8, 86 + 8 = 94.
    EXPECT_EQ(up.top, 58);
    EXPECT_EQ(up.bottom, 94);
    // Stem up adds 9 to x: 100 + 9 - 4 = 105 on the left and 100 + 9 + 11 = 120 on the right. With
    // direction 1 below, the 9 is absent, giving 96 and 111.
    EXPECT_EQ(up.left, 105);
    EXPECT_EQ(up.right, 120);
    c.m_stemDirection = 1;
    c.ComputeRect(50);
    EXPECT_EQ(c.GetRect().left, 96);
    EXPECT_EQ(c.GetRect().right, 111);

    c.m_layout.noteCount = 1;
    EXPECT_EQ(c.MiddleNotePosition(), 10);
}

TEST(CRestItem, RectHeightByDisplayValue) {
    struct Case {
        // The rectangle reaches this far above and below a centre 12 under the given y, so 480 at
        // y 100 spans 96 to 128. A value with no height of its own, such as 500, collapses to zero
        // height but keeps its width of 12.
        std::int32_t value, half;
    } cases[] = {{120, 32}, {180, 32}, {240, 24}, {960, 24}, {1440, 24},
                 {480, 16}, {720, 16}, {1920, 9}, {7680, 9}, {500, 0}};
    CRestItem r;
    EXPECT_EQ(r.IsRest(), 1);
    EXPECT_EQ(r.GetKindComplement(), ~1);
    EXPECT_EQ(r.GetFingering(), nullptr);
    EXPECT_EQ(r.m_stemDirection, -1);
    r.m_x = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        r.m_displayValue = c.value;
        r.ComputeRect(100);
        EXPECT_EQ(r.GetRect().left, 30);
        EXPECT_EQ(r.GetRect().right, 42);
        EXPECT_EQ(r.GetRect().top, 112 - c.half);
        EXPECT_EQ(r.GetRect().bottom, 112 + c.half);
    }
    EXPECT_EQ(r.FirstNoteY(100), 112);
    EXPECT_EQ(r.LastNoteY(100), 112);
}

TEST(CScoreItem, GridBlocksCopyBetweenStartAndEnd) {
    GridPosition g;
    for (int i = 0; i < GridPosition::kBlockSize; ++i) {
        g.start[i] = 100 + i;
        g.end[i] = 200 + i;
    }
    CChordItem c;
    EXPECT_EQ(c.IsRest(), 0);
    c.SetStartGrid(g);
    c.SetEndGrid(g);
    GridPosition back = c.GetGridPositions();
    EXPECT_EQ(back.start[GridPosition::kGridChosen], 110);
    EXPECT_EQ(back.end[3], 203);
    // The crossed copies read from g, not from the item, so the second call still finds g's start
    // values although the item's start block has just been overwritten.
    c.SetStartGridFromEnd(g);
    c.SetEndGridFromStart(g);
    back = c.GetGridPositions();
    EXPECT_EQ(back.start[0], 200);
    EXPECT_EQ(back.end[0], 100);
}

TEST(ItemSplit, StopsAtSixteenPieces) {
    ItemSplit s;
    for (int i = 0; i < kMaxSplitPieces; ++i)
        ASSERT_EQ(s.Add(i * 10, 10), 1);
    // The refused piece leaves the count at sixteen and the last stored piece, 15 * 10 = 150,
    // untouched.
    EXPECT_EQ(s.Add(999, 10), 0);
    EXPECT_EQ(s.count, kMaxSplitPieces);
    EXPECT_EQ(s.pieces[15].start, 150);
}

TEST(CPitchSet, AddFindAndAverage) {
    CPitchSet s;
    EXPECT_EQ(s.AveragePitch(), 0);
    EXPECT_EQ(s.Add({64, 240, 7}), 5);
    EXPECT_EQ(s.Add({60, 480, 3}), 4);
    // The first entry for a pitch wins: the lookup below still finds source 3, not 9.
    EXPECT_EQ(s.Add({60, 100, 9}), 4); // already present
    std::uint32_t source = 0;
    EXPECT_EQ(s.Find(60, &source), 1);
    EXPECT_EQ(source, 3u);
    EXPECT_EQ(s.Find(61, &source), 0);
    EXPECT_EQ(s.m_entries[0].pitch, 60u);
    EXPECT_EQ(s.AveragePitch(), 62);
    for (std::uint32_t p : {70u, 71u, 72u, 73u})
        s.Add({p, 1, p});
    EXPECT_EQ(s.Count(), 6);
    // The set is full, so 40 is turned away even though it would sort first, and entry 0 stays 60.
    EXPECT_EQ(s.Add({40, 1, 0}), 0);
    EXPECT_EQ(s.m_entries[0].pitch, 60u);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Find(60, &source), 0);
}

TEST(CScoreItemList, AddRemoveIterateAndDeleteAll) {
    CScoreItemList list;
    EXPECT_EQ(list.RemoveLastItem(), 0);
    ScorePosition pos = list.GetHeadPosition();
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(list.GetNext(pos), nullptr); // an empty position gives nothing

    CChordItem* a = list.AddChordItem();
    CChordItem* b = list.AddChordItem();
    CChordItem* c = list.AddChordItem();
    a->m_start = 0;
    b->m_start = 240;
    c->m_start = 480;
    EXPECT_EQ(list.RemoveLastItem(), 1);
    std::vector<CScoreItem*> seen;
    // GetNext returns the item at pos and moves pos on; it becomes 0 after the last item, which
    // ends the loop.
    for (pos = list.GetHeadPosition(); pos;)
        seen.push_back(list.GetNext(pos));
    EXPECT_EQ(seen, (std::vector<CScoreItem*>{a, b}));

    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0u);
    list.AddChordItem()->AddNote(Note(60)); // left for the destructor to free
}
