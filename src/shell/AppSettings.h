#pragma once

// The application's own sections of the settings file "user.ini": the note-mode and phrase-mode
// options and the lessons folder. Plain records, loaded once at start-up and held by the
// application object; the option dialogs change a record and save it.
//
// Every function takes the settings file's full path. UI thread.

#include <cstdint>
#include <string>

// Section "NoteMode". Values are taken as read, without range checks: the note-mode dialog limits
// what it writes and the views limit what they use.
struct NoteModeOptions {
    std::int32_t NotePassLevel = 3; // 0 custom pass time, 1 to 10 pass levels (5000 to 300 ms)
    std::int32_t NoteModeCustomPassTime = 880;          // ms, used with pass level 0
    std::int32_t MissedTargetRepeatCount = 3;           // showings of a missed target in all
    std::int32_t SessionLengthType = 0;                 // 0 average hit time, 1 fixed target count
    std::int32_t SessionLengthSectionTraverseCount = 2; // passes through the section, type 0
    std::int32_t SessionLengthTargetCount = 50;         // targets, type 1
    std::int32_t TimerWindowRescale = 0;                // 1 rescales the timer pane
    std::int32_t TimerWindowPassAreaRatio = 2;          // pass area : late area = 1 : N
    std::int32_t TimerWindowShowHitGraph = 1;
    std::int32_t TimerWindowShowShieldsBar = 1;

    bool operator==(const NoteModeOptions&) const = default;
};

// Section "PhraseMode", written "%u". Loading keeps them in range (see LoadPhraseModeOptions).
struct PhraseModeOptions {
    std::uint32_t PassPercentage = 90;           // percent of correct notes, 1 to 100
    std::uint32_t AccuracyStartPercentage = 100; // percent of the resolution note, 0 to 400
    std::uint32_t AccuracyEndPercentage = 120;   // same unit, 0 to 400

    bool operator==(const PhraseModeOptions&) const = default;
};

// Reads the ten keys; a missing key gives its default, a value that is no number 0. Each value is
// read as at most 31 characters.
NoteModeOptions LoadNoteModeOptions(const std::string& settingsPath);

// Writes the ten keys ("%d"), in the order the note-mode dialog stores them. Returns false at the
// first write that fails; the keys written before it stay written.
bool SaveNoteModeOptions(const NoteModeOptions& options, const std::string& settingsPath);

// Reads the three keys as unsigned numbers (a negative text reads as a very large number) and
// clamps them: PassPercentage to 1..100, the two accuracy windows to at most 400.
PhraseModeOptions LoadPhraseModeOptions(const std::string& settingsPath);

// Writes the three keys ("%u"). Returns false at the first write that fails.
bool SavePhraseModeOptions(const PhraseModeOptions& options, const std::string& settingsPath);

// The folder to make the current folder at start-up: "LessonsDir" of section "Lessons" when it is
// set, else `defaultFolder` (the "Lessons" folder beside the program). The whole stored path is
// read; a value longer than a path can be is ignored.
std::string LoadLessonsDir(const std::string& settingsPath, const std::string& defaultFolder);

// Writes the whole `folder` as "LessonsDir". Returns false when the profile refuses it (a folder
// name holding a line break) or the file cannot be written; the previous value then stays.
bool SaveLessonsDir(const std::string& folder, const std::string& settingsPath);
