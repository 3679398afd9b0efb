#pragma once

// dStatistics: the practice times of this run and of every run, per mode and in all, each as
// "h:mm:ss". Shows only. UI thread.

#include "framework/Dialog.h"

#include <cstdint>
#include <string>

struct PracticeTimes;

class dStatistics : public fw::Dialog {
public:
    dStatistics();

    std::string m_noteTotal;
    std::string m_phraseTotal;
    std::string m_total;
    std::string m_noteSession;
    std::string m_phraseSession;
    std::string m_session;

    // The six texts from the counters; the sums wrap as the counters do.
    void Fill(const PracticeTimes& times);

    void DoDataExchange(fw::DataExchange& dx) override;
};

// Seconds as "%d:%02d:%02d" (hours unbounded).
std::string FormatActiveTime(std::int32_t seconds);
