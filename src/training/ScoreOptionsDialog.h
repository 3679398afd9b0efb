#pragma once

// The Score Options dialog as the document runs it (command 40016): nine check boxes, each 0 or
// 1. The dialog class dScoreOptions implements it; tests script it.

#include <cstdint>

struct ScoreOptions {
    std::int32_t WrongNoteHeads = 0;
    std::int32_t WrongNoteRolls = 0;
    std::int32_t SoftenSyncopation = 0;
    std::int32_t CompMultbeatRests = 0;
    std::int32_t ShowMeasureMarkers = 0;
    std::int32_t EnableExceptionBeaming = 0;
    std::int32_t FlatBeams = 0;
    std::int32_t SmoothBeamLines = 0;
    std::int32_t ShowFingering = 0;
    bool operator==(const ScoreOptions&) const = default;
};

class ScoreOptionsDialog {
public:
    virtual ~ScoreOptionsDialog() = default;
    // Runs the dialog modally on `options`; true on OK (options hold the user's choice), false
    // otherwise (options unchanged).
    virtual bool Run(ScoreOptions& options) = 0;
};
