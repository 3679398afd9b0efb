#pragma once

// The lesson document as the score engine's line drawing reads it: metres, the display chords
// of the target tracks, the played chords of the wrong-note tracks, the current section's first
// measure and the chord tied into a measure. A view makes one for the duration of a paint.
// User-interface thread.

#include "lesson/PhraseScore.h"
#include "score/LineDraw.h"
#include "training/MavDoc.h"

#include <cstdint>

class MavDocLineSource final : public ScoreLineSource {
public:
    explicit MavDocLineSource(CMavDoc& doc) : m_doc(doc) {}

    bool GetMetreAtMeasure(int measure, MetrePair& metre) override {
        int numerator = 0;
        int denominator = 0;
        if (!m_doc.GetMetreAtMeasure(measure, &numerator, &denominator))
            return false;
        metre.numerator = static_cast<std::uint8_t>(numerator);
        metre.denominator = static_cast<std::uint8_t>(denominator);
        return true;
    }
    void CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        int advanced = 0;
        m_doc.CollectDisplayChords(track, measure, &list, &advanced);
    }
    void CollectChords(std::uint32_t track, int measure, CScoreItemList& list) override {
        int advanced = 0;
        m_doc.CollectChords(track, measure, &list, &advanced);
    }
    int SectionFirstMeasure() override { return m_doc.GetLessonState().firstMeasure; }
    void TiedChordIntoMeasure(std::uint32_t track, int measure, int from,
                              CChordItem& chord) override {
        ::TiedChordIntoMeasure(m_doc.GetTrackList(), track, measure, from, m_doc.GetTupletGrid(),
                               &chord);
    }

private:
    CMavDoc& m_doc;
};
