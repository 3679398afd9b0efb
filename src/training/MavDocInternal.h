#pragma once

// What the files of CMavDoc share: the names of its settings sections and of the score options,
// and the widest song position the lesson state holds.

#include "training/LessonState.h"
#include "training/ScoreOptionsDialog.h"

#include <cstdint>
#include <limits>

namespace mavdoc {

constexpr const char* kDocSettings = "DocSettings";
constexpr const char* kScore = "Score";

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The names of the nine score options in the order they are stored.
struct ScoreOptionKey {
    const char* key;
    const char* defaultValue;
    std::int32_t CLessonState::*member;
    std::int32_t ScoreOptions::*option;
};
constexpr ScoreOptionKey kScoreOptionKeys[] = {
    {"WrongNoteHeads", "0", &CLessonState::WrongNoteHeads, &ScoreOptions::WrongNoteHeads},
    {"WrongNoteRolls", "1", &CLessonState::WrongNoteRolls, &ScoreOptions::WrongNoteRolls},
    {"SoftenSyncopation", "1", &CLessonState::SoftenSyncopation, &ScoreOptions::SoftenSyncopation},
    {"CompMultbeatRests", "1", &CLessonState::CompMultbeatRests, &ScoreOptions::CompMultbeatRests},
    {"ShowMeasureMarkers", "1", &CLessonState::ShowMeasureMarkers,
     &ScoreOptions::ShowMeasureMarkers},
    {"EnableExceptionBeaming", "1", &CLessonState::EnableExceptionBeaming,
     &ScoreOptions::EnableExceptionBeaming},
    {"FlatBeams", "0", &CLessonState::FlatBeams, &ScoreOptions::FlatBeams},
    {"SmoothBeamLines", "1", &CLessonState::SmoothBeamLines, &ScoreOptions::SmoothBeamLines},
    {"ShowFingering", "1", &CLessonState::ShowFingering, &ScoreOptions::ShowFingering},
};

} // namespace mavdoc
