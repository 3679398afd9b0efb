#pragma once

// Practice-time counters, in seconds, and their section "ActiveTime" of the settings file.
// "This session" is the current run of the program; "total" includes every earlier run. The file
// keeps only the totals, each as "hours minutes seconds".
//
// Sums wrap modulo 2^32 instead of overflowing, so a hand-edited huge total gives a wrong number,
// never undefined behaviour. UI thread.

#include <cstdint>
#include <string>

// Splits a count of seconds with truncating division: hours = total / 3600, minutes =
// (total / 60) % 60, seconds = total % 60 (a negative total gives non-positive parts).
void SplitSeconds(std::int32_t total, std::int32_t& hours, std::int32_t& minutes,
                  std::int32_t& seconds);

struct PracticeTimes {
    std::int32_t NoteModeSession = 0;
    std::int32_t NoteModeTotal = 0;
    std::int32_t PhraseModeSession = 0;
    std::int32_t PhraseModeTotal = 0;

    // Adds the seconds a game or a passage was active to the mode's session and total counters.
    void AddNoteModeTime(std::int32_t seconds);
    void AddPhraseModeTime(std::int32_t seconds);

    // Reads "NoteModeActiveTotal" and "PhraseModeActiveTotal" (default "0 0 0", at most 127
    // characters; missing numbers read as 0) into the totals; the session counters stay.
    void LoadActiveTimes(const std::string& settingsPath);

    // Writes both totals and their sum ("ActiveTotal", never read) as "%d %d %d". Returns false at
    // the first write that fails.
    bool SaveActiveTimes(const std::string& settingsPath) const;

    // Sets all four counters to 0, then LoadActiveTimes.
    void ResetActiveTimes(const std::string& settingsPath);
};
