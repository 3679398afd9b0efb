#pragma once

// dScoreOptions: the Score Options dialog's nine check boxes, and the runner through which the
// lesson document shows it (command 40016). UI thread.

#include "framework/Dialog.h"
#include "training/ScoreOptionsDialog.h"

#include <cstdint>

class dScoreOptions : public fw::Dialog {
public:
    dScoreOptions();

    std::int32_t m_wrongNoteHeads = 0;
    std::int32_t m_wrongNoteRolls = 0;
    std::int32_t m_multiBeatRests = 0;
    std::int32_t m_softenSyncopation = 0;
    std::int32_t m_measureMarkers = 0;
    std::int32_t m_exceptionBeaming = 0;
    std::int32_t m_flatBeams = 0;
    std::int32_t m_smoothBeamLines = 1;
    std::int32_t m_showFingering = 1;

    void DoDataExchange(fw::DataExchange& dx) override;
};

// Runs dScoreOptions modally for the document: filled from the options, copied back on OK only.
class ScoreOptionsRunner final : public ScoreOptionsDialog {
public:
    bool Run(ScoreOptions& options) override;
};
