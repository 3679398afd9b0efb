#pragma once

// Display lines of small lessons built in code: a track list with metres, keys and notes, the
// line drawing's view of it (ScoreLineSource over the lesson's own chord readers, counting what
// the drawing asks for), and a line laid out as the phrase view lays one out: each measure as
// wide as the wider of its two staves (at least 72 pixels), signatures where they change, then
// justified to the staves' width.

#include "ScoreTestCanvas.h"

#include "lesson/LessonListFixture.h"
#include "lesson/MetreMap.h"
#include "lesson/PhraseScore.h"
#include "lesson/Quantise.h"
#include "score/LineDraw.h"
#include "score/MeasureLayout.h"
#include "score/ScoreLayout.h"
#include "score/ScoreRenderer.h"

#include <algorithm>
#include <cstdint>

namespace score_test {

inline constexpr int kUpper = 1; // treble
inline constexpr int kLower = 0; // bass
inline constexpr std::uint32_t kRightHand = 1;
inline constexpr std::uint32_t kLeftHand = 2;
inline constexpr int kLineTrebleTop = 40;
inline constexpr int kLineBassTop = 112;
inline constexpr int kLineHeight = 168;
inline constexpr int kStaffLeft = 6;
inline constexpr std::uint16_t kMatched = 0x1;
inline constexpr std::uint16_t kWrong = 0x2;

class LineLesson : public ScoreLineSource {
public:
    explicit LineLesson(std::int32_t ticksPerQuarter = 480, std::int32_t resolution = 120)
        : m_lesson(ticksPerQuarter) {
        TupletGridSetSteps(grid, resolution);
        for (std::uint32_t t : {kRightHand, kLeftHand, WrongNotesUpperTrack, WrongNotesLowerTrack})
            m_lesson.Track(t);
    }

    lesson_test::LessonList& Lesson() { return m_lesson; }
    TrackList* List() { return m_lesson.list(); }
    void Metre(std::uint32_t tick, int numerator, int power) {
        m_lesson.Metre(tick, static_cast<std::uint8_t>(numerator),
                       static_cast<std::uint8_t>(power));
    }
    void Key(std::uint32_t tick, int sharps) { m_lesson.Key(tick, sharps, 0); }
    // A note whose start and length are in ticks; flags are its result flags.
    void Note(std::uint32_t track, std::uint32_t tick, int pitch, int length,
              std::uint16_t flags = 0) {
        m_lesson.Note(track, tick, pitch, static_cast<std::uint16_t>(length));
        if (flags) {
            TrackHeader* t = TrackListFind(List(), track);
            for (std::uint32_t i = 0; i < t->count; ++i) {
                if (EventGetTime(&t->events[i]) == tick && t->events[i].bytes[1] == pitch)
                    t->events[i].flags = flags;
            }
        }
    }
    // Notes one after another from `tick`, each `length` ticks; pitch 0 is a rest.
    std::uint32_t Run(std::uint32_t track, std::uint32_t tick, int length,
                      std::initializer_list<int> pitches) {
        for (int p : pitches) {
            if (p)
                Note(track, tick, p, length);
            tick += static_cast<std::uint32_t>(length);
        }
        return tick;
    }
    // Numbers the metres; call once all events are in.
    void Finish() { ASSERT_EQ(BuildMetreMap(List()), 1); }
    std::uint32_t MeasureStart(int measure) {
        return static_cast<std::uint32_t>(MeasureToTicks(List(), measure, nullptr));
    }

    bool GetMetreAtMeasure(int measure, MetrePair& metre) override {
        TrackEvent e{};
        if (!MetreAtMeasure(List(), measure, &e))
            return false;
        metre.numerator = e.bytes[0];
        metre.denominator = static_cast<std::uint8_t>(1u << std::min<int>(e.bytes[1], 7));
        return true;
    }
    void CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        int advanced = 0;
        CollectQuantisedChords(List(), track, measure, grid, &list, &advanced);
    }
    void CollectChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        ++resultCollects;
        int advanced = 0;
        ::CollectChords(List(), track, measure, grid, &list, &advanced);
    }
    int SectionFirstMeasure() override { return sectionFirst; }
    void TiedChordIntoMeasure(std::uint32_t track, int measure, int from,
                              CChordItem& chord) override {
        ++tiedLookups;
        ::TiedChordIntoMeasure(List(), track, measure, from, grid, &chord);
    }

    TupletGrid grid;
    int sectionFirst = 0;
    int resultCollects = 0;
    int tiedLookups = 0;

private:
    lesson_test::LessonList m_lesson;
};

// A renderer over a treble staff above a bass staff, `width` pixels wide.
struct LineRenderer {
    CScoreRenderer r;

    LineRenderer(LineLesson& lesson, int width) {
        r.m_ticksPerQuarter = lesson.List()->ticksPerQuarter;
        r.m_resolution = lesson.grid.step[0];
        r.m_tupletGrid = lesson.grid;
        r.m_timeSymbols = 0;
        r.m_drawingArea = ScoreRect{0, 0, width, kLineHeight};
        r.m_staves[kUpper].SetClef(kClefTreble);
        r.m_staves[kLower].SetClef(kClefBass);
        for (int n : {kUpper, kLower}) {
            CStaff& s = r.m_staves[n];
            s.m_visible = 1;
            s.m_xStart = kStaffLeft;
            s.m_xEnd = width - kStaffLeft;
        }
        r.m_staves[kUpper].m_topY = kLineTrebleTop;
        r.m_staves[kLower].m_topY = kLineBassTop;
        r.SetMetre(MetrePair{4, 4});
    }
    int Width() const { return r.m_staves[kUpper].m_xEnd - r.m_staves[kUpper].m_xStart; }
};

// Measures first to last laid out on `line`, justified to the staves' width; answers the total
// before justification.
inline std::int32_t LayOutLine(LineRenderer& lr, LineLesson& lesson, CScoreLine& line, int first,
                               int last) {
    CScoreRenderer& r = lr.r;
    CChordItem carry[2];
    MetrePair previousMetre{0, 0};
    int previousKey = 8;
    if (first > 0) {
        MetrePair m;
        lesson.GetMetreAtMeasure(first - 1, m);
        r.SetMetre(m);
        const std::uint32_t tracks[2] = {kRightHand, kLeftHand};
        for (int s = 0; s < 2; ++s) {
            CScoreItemList list;
            lesson.CollectDisplayChords(tracks[s], first - 1, list);
            lesson.TiedChordIntoMeasure(tracks[s], first - 1, 0, carry[s]);
            r.CarryOver(list, m, carry[s]);
            list.DeleteAll();
        }
    }
    for (int n = first; n <= last; ++n) {
        CMeasureLayout m;
        m.m_number = n;
        MetrePair metre;
        lesson.GetMetreAtMeasure(n, metre);
        m.SetTimeSignature(metre);
        m.m_timeSigShown = n == first || MetreDiffers(metre, previousMetre);
        previousMetre = metre;
        const int key = KeySignatureAtMeasure(lesson.List(), n, nullptr);
        if (n == first)
            m.SetKeys(key, 8);
        else if (key != previousKey)
            m.SetKeys(key, previousKey);
        previousKey = key;
        r.SetMetre(metre);
        const std::uint32_t tracks[2] = {kRightHand, kLeftHand};
        const int staves[2] = {kUpper, kLower};
        std::int32_t widest = 72;
        std::int32_t leadIn = 0;
        for (int s = 0; s < 2; ++s) {
            r.m_staves[staves[s]].SetKey(key);
            CScoreItemList list;
            lesson.CollectDisplayChords(tracks[s], n, list);
            std::int32_t w = 0;
            std::int32_t offset = 0;
            r.MeasureWidth(staves[s], list, metre, w, offset, carry[s]);
            widest = std::max(widest, w);
            leadIn = std::max(leadIn, offset);
            list.DeleteAll();
        }
        m.m_contentWidth = widest;
        m.m_leadIn = leadIn;
        line.AddMeasure(m);
    }
    const std::int32_t total = line.TotalWidth();
    line.Justify(lr.Width());
    return total;
}

inline void DrawWholeLine(LineRenderer& lr, LineLesson& lesson, CScoreLine& line, Canvas& canvas,
                          std::uint32_t flags = kDefaultDrawingFlags) {
    MetrePair m;
    lesson.GetMetreAtMeasure(line.m_firstMeasure, m);
    lr.r.SetMetre(m);
    lr.r.DrawStaves(*canvas.dc);
    lr.r.DrawLine(*canvas.dc, lesson, line, kUpper, kLower, kRightHand, kLeftHand, flags);
}

} // namespace score_test
