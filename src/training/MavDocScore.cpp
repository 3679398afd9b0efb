/*
 * Keeps the score's resolution and tuplet grid, and reads chords from the tracks for display and
 * for play. A resolution index becomes a step in ticks; the step goes into m_grid, and the grid is
 * then handed to the views, followed by a redraw hint. The chord methods pass the same m_grid to
 * the quantising functions, so what is collected and what is drawn rest on one set of steps. Score
 * options travel through a table of member pointers between the lesson state, the dialog and the
 * stored settings.
 */
#include "training/MavDoc.h"

#include "lesson/MetreMap.h"
#include "lesson/Quantise.h"
#include "lesson/ScoreItem.h"
#include "training/MavDocInternal.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

using mavdoc::kScore;
using mavdoc::kScoreOptionKeys;
using mavdoc::ScoreOptionKey;

// Index 0 to 3 halves the quarter note that many times: with 480 ticks per quarter, index 2 gives
// 480 / 4 = 120 ticks. Only a choice made by the user is kept in userResolution, which
// UpdateSection ranks above the stage and section settings.
int CMavDoc::SetScoreResolution(int index, int byUser) {
    if (index < 0 || index > 3)
        return 0;
    if (byUser)
        m_state.userResolution = index;
    m_resolutionIndex = index;
    TrackListInfo info{};
    if (!TrackListGetInfo(&m_list, &info, 0) || info.ticksPerQuarter <= 0)
        return 0;
    // A coarse division (under 8 ticks per quarter) would give a zero step, which the
    // quantiser divides by.
    const auto ticks = static_cast<int>(static_cast<double>(info.ticksPerQuarter) /
                                        static_cast<double>(IntPower(2, index)));
    // With 4 ticks per quarter and index 3 the quotient 0.5 is cut to 0 and raised to 1 here.
    m_resolutionTicks = std::max(ticks, 1);
    m_groupingWindow = m_resolutionTicks;
    // The grid must have its new steps before the redraw hint goes out, or the views would draw
    // with the old ones.
    UpdateTupletGrid(m_resolutionTicks);
    SetViewsResolution(m_resolutionTicks);
    NotifyViews(nullptr, HINT_NOTATION_CHANGED);
    m_services.mainFrame.SetScoreResolution(index);
    return 1;
}

// Starts from a default grid, so tuplets switched on earlier are lost; UpdateTupletGrid is the one
// that keeps them.
int CMavDoc::InitTupletGrid(int resolutionTicks) {
    m_grid = TupletGrid{};
    TupletGridSetSteps(m_grid, resolutionTicks);
    SetViewsTupletGrid(m_grid);
    return 1;
}

// Changes the steps and puts the default tuplet numbers back, but leaves the enabled flags of
// grids 1 and up as they were. Grid 0 is forced on.
int CMavDoc::UpdateTupletGrid(int resolutionTicks) {
    TupletGridSetSteps(m_grid, resolutionTicks);
    const TupletGrid defaults;
    std::copy(std::begin(defaults.tupletNumber), std::end(defaults.tupletNumber),
              std::begin(m_grid.tupletNumber));
    m_grid.enabled[0] = 1;
    SetViewsTupletGrid(m_grid);
    return 1;
}

void CMavDoc::SetViewsResolution(int resolutionTicks) {
    for (LessonView* view : Views()) {
        if (view->ViewKind() != LessonViewKind::Other)
            view->SetResolution(resolutionTicks);
    }
}

void CMavDoc::SetViewsTupletGrid(const TupletGrid& grid) {
    for (LessonView* view : Views()) {
        if (view->ViewKind() != LessonViewKind::Other)
            view->SetTupletGrid(grid);
    }
}

int CMavDoc::IsTupletEnabled(int grid) const {
    return grid >= 0 && grid < kTupletGridCount ? m_grid.enabled[grid] : 0;
}

void CMavDoc::ToggleTuplet(int grid) {
    if (grid >= 0 && grid < kTupletGridCount) {
        m_grid.enabled[grid] = m_grid.enabled[grid] == 1 ? 0 : 1;
        SetViewsTupletGrid(m_grid);
    }
    NotifyViews(nullptr, HINT_NOTATION_CHANGED);
}

// Returns the percentage really set, held to 10 to 400: a factor of 5 gives 10, and 900 gives 400.
int CMavDoc::SetTempoFactor(int factor) {
    auto percent = static_cast<std::uint16_t>(factor);
    percent = std::clamp<std::uint16_t>(percent, 10, 400);
    m_services.seq.SetTempoFactor(percent);
    ShowFactoredTempo();
    m_services.mainFrame.SetTempoFactor(percent);
    return percent;
}

void CMavDoc::OnScoreOptions() {
    ScoreOptions options;
    // The dialog edits a copy, so cancelling leaves the lesson state untouched.
    for (const ScoreOptionKey& key : kScoreOptionKeys)
        options.*key.option = m_state.*key.member;
    if (!m_services.scoreOptions.Run(options))
        return;
    bool changed = false;
    for (const ScoreOptionKey& key : kScoreOptionKeys) {
        if (m_state.*key.member != options.*key.option) {
            m_state.*key.member = options.*key.option;
            changed = true;
        }
    }
    if (!changed)
        return;
    for (const ScoreOptionKey& key : kScoreOptionKeys)
        WriteInt(kScore, key.key, m_state.*key.member);
    UpdateResultFlags(1);
}

int CMavDoc::CollectDisplayChords(std::uint32_t track, int measure, CScoreItemList* list,
                                  int* advanced) {
    const CLessonState& s = m_state;
    const int count = CollectQuantisedChords(&m_list, track, measure, m_grid, list, advanced);
    // Fingerings sit in a track of their own and are attached to the chords of the hand they
    // belong to. If both targets are the same track, the right hand is tried first.
    if (track == static_cast<std::uint32_t>(s.targetTrack1) && s.fingeringPresentRH)
        AttachFingerings(&m_list, static_cast<std::uint32_t>(s.fingeringTrackRH), measure, m_grid,
                         list);
    else if (track == static_cast<std::uint32_t>(s.targetTrack2) && s.fingeringPresentLH)
        AttachFingerings(&m_list, static_cast<std::uint32_t>(s.fingeringTrackLH), measure, m_grid,
                         list);
    return count;
}

int CMavDoc::CollectChords(std::uint32_t track, int measure, CScoreItemList* list, int* advanced) {
    // The leading :: picks the free function; without it the name would find this method instead.
    return ::CollectChords(&m_list, track, measure, m_grid, list, advanced);
}

int CMavDoc::GetMetreAtMeasure(int measure, int* numerator, int* denominator) {
    TrackEvent metre{};
    if (!MetreAtMeasure(&m_list, measure, &metre))
        return 0;
    if (numerator)
        *numerator = metre.bytes[0];
    // The denominator is stored as a power of two: 6/8 has the bytes 6 and 3, and 2 to the 3rd is
    // 8. The mask holds the exponent to 7, so the result is at most 128 and fits a byte.
    if (denominator)
        *denominator = static_cast<std::uint8_t>(IntPower(2, metre.bytes[1] & 7));
    return 1;
}

// Reads the next chord of each hand and returns the number of notes kept from both. Chords that
// start close enough together are returned as a pair; otherwise only the earlier one is. If
// neither track yields a chord, the start positions are not written.
int CMavDoc::GetNextTargetChords(CChordItem* chord1, CChordItem* chord2, int* start1, int* start2,
                                 int* advanced1, int* advanced2) {
    const CLessonState& s = m_state;
    const auto t1 = static_cast<std::uint32_t>(s.targetTrack1);
    const auto t2 = static_cast<std::uint32_t>(s.targetTrack2);
    const std::int64_t sectionStart = MeasureToTicks(&m_list, s.firstMeasure, nullptr);
    int lastLength = 0;
    // Added in 64 bits, because the last measure can start so late that its length would overflow
    // an int.
    const std::int64_t sectionEnd =
        static_cast<std::int64_t>(MeasureToTicks(&m_list, s.lastMeasure, &lastLength)) + lastLength;

    std::int32_t a = 0;
    std::int32_t b = 0;
    int adv1 = 0;
    int adv2 = 0;
    int count1 = GroupChordLoose(&m_list, t1, m_resolutionTicks, m_groupingWindow,
                                 m_grid.endRoundUp, m_grid.endRoundDown, chord1, &a, &adv1);
    int count2 = GroupChordLoose(&m_list, t2, m_resolutionTicks, m_groupingWindow,
                                 m_grid.endRoundUp, m_grid.endRoundDown, chord2, &b, &adv2);
    if (count1 == 0 && count2 == 0) {
        if (advanced1)
            *advanced1 = adv1;
        if (advanced2)
            *advanced2 = adv2;
        return 0;
    }
    // The end is exclusive: a chord starting exactly at sectionEnd belongs to the next section and
    // is dropped.
    if (count1 > 0 && (a < sectionStart || a >= sectionEnd)) {
        if (chord1)
            chord1->ClearNotes();
        adv1 = 0;
        count1 = 0;
    }
    if (count2 > 0 && (b < sectionStart || b >= sectionEnd)) {
        if (chord2)
            chord2->ClearNotes();
        adv2 = 0;
        count2 = 0;
    }
    if (count1 > 0 && count2 > 0 &&
        std::abs(static_cast<std::int64_t>(a) - b) > m_resolutionTicks) {
        if (b <= a) {
            // The later chord is put off, not lost: its track goes back to the earlier start so
            // that a later call can read it. With a step of 120, starts 960 and 480 return only
            // the chord at 480, while 600 and 480 still count as a pair.
            TrackSeek(TrackListFind(&m_list, t1), b, nullptr);
            if (chord1)
                chord1->ClearNotes();
            count1 = 0;
        } else {
            TrackSeek(TrackListFind(&m_list, t2), a, nullptr);
            if (chord2)
                chord2->ClearNotes();
            count2 = 0;
        }
    }
    if (start1)
        *start1 = a;
    if (start2)
        *start2 = b;
    if (advanced1)
        *advanced1 = adv1;
    if (advanced2)
        *advanced2 = adv2;
    return count1 + count2;
}
