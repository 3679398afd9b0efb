#pragma once

// dStageSections: the Stage and Sections dialog: the stage to go to and how the stage is divided
// into sections (the whole stage, the lesson's markers, or blocks of a number of measures).
// UI thread.

#include "framework/Dialog.h"

#include <cstdint>
#include <string>

inline constexpr std::uint32_t IDS_STAGES_MANY = 41006; // "There are %1 Stages"
inline constexpr std::uint32_t IDS_STAGES_ONE = 41007;  // "There is %1 Stage"

class dStageSections : public fw::Dialog {
public:
    dStageSections();

    std::int32_t m_sectionMode = 0; // 0 whole stage, 1 markers, 2 blocks
    std::string m_stagesText;
    std::int32_t m_stageCount = -1;
    std::int32_t m_stage = -1;
    std::int32_t m_sectionLength = 0; // measures per block, 1 to 32000

    // The stage must lie within 1 to the stage count (1 to 1 without stages).
    void DoDataExchange(fw::DataExchange& dx) override;
};
