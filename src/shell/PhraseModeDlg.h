#pragma once

// dPhraseMode: the Phrase Mode options: the percentage of correct notes that passes a stage and
// how far a played note's start and end may lie from the score's, in percent of the resolution
// note. The application fills it from its [PhraseMode] settings. UI thread.

#include "framework/Dialog.h"

#include <cstdint>

inline constexpr int IDC_PHRASE_PASS = 1063;
inline constexpr int IDC_PHRASE_START_WINDOW = 1064;
inline constexpr int IDC_PHRASE_END_WINDOW = 1065;

class dPhraseMode : public fw::Dialog {
public:
    dPhraseMode();

    std::uint32_t m_passPercentage = 0; // 1 to 100
    std::uint32_t m_startWindow = 0;    // 0 to 400
    std::uint32_t m_endWindow = 0;      // 0 to 400

    void DoDataExchange(fw::DataExchange& dx) override;
};
