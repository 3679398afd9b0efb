/*
 * Moves the option records and the lessons folder between memory and the settings file through the
 * platform's profile calls. The note-mode options are driven by one table of key, default text and
 * record member, which loading walks in order and saving walks through a list of indices; the
 * phrase-mode options are handled key by key and limited on loading. Numbers are read as text and
 * parsed by ParseNextInt, defaults included. Saving a record stops at the first failed write.
 */
#include "shell/AppSettings.h"

#include "lesson/ParseNextInt.h"
#include "platform/Profile.h"

#include <climits>
#include <vector>

namespace {

constexpr char kNoteMode[] = "NoteMode";
constexpr char kPhraseMode[] = "PhraseMode";
constexpr char kLessons[] = "Lessons";
constexpr char kLessonsDir[] = "LessonsDir";

// A value is read into a text of 31 characters, as the original settings code did.
constexpr std::size_t kValueBuffer = 32;

// One row joins a key to its field through a pointer to member, so a single loop can load or save
// the record. The default is text because it is parsed like a stored value; it repeats the initial
// value in NoteModeOptions, so the two must be changed together.
struct NoteModeKey {
    const char* key;
    const char* defaultText;
    std::int32_t NoteModeOptions::*member;
};

// File order, which is also the load order.
constexpr NoteModeKey kNoteModeKeys[] = {
    {"NotePassLevel", "3", &NoteModeOptions::NotePassLevel},
    {"NoteModeCustomPassTime", "880", &NoteModeOptions::NoteModeCustomPassTime},
    {"MissedTargetRepeatCount", "3", &NoteModeOptions::MissedTargetRepeatCount},
    {"SessionLengthType", "0", &NoteModeOptions::SessionLengthType},
    {"SessionLengthSectionTraverseCount", "2", &NoteModeOptions::SessionLengthSectionTraverseCount},
    {"SessionLengthTargetCount", "50", &NoteModeOptions::SessionLengthTargetCount},
    {"TimerWindowRescale", "0", &NoteModeOptions::TimerWindowRescale},
    {"TimerWindowPassAreaRatio", "2", &NoteModeOptions::TimerWindowPassAreaRatio},
    {"TimerWindowShowHitGraph", "1", &NoteModeOptions::TimerWindowShowHitGraph},
    {"TimerWindowShowShieldsBar", "1", &NoteModeOptions::TimerWindowShowShieldsBar},
};

// The note-mode dialog's order of writing (indices into kNoteModeKeys).
constexpr int kNoteModeSaveOrder[] = {0, 1, 6, 3, 4, 5, 7, 8, 9, 2};

std::int32_t ReadNumber(const char* section, const char* key, const char* defaultText,
                        const std::string& settingsPath) {
    char text[kValueBuffer];
    platform::GetPrivateProfileString(section, key, defaultText, text, sizeof text, settingsPath);
    const char* cursor = text;
    return ParseNextInt(&cursor);
}

// A negative text wraps in the cast: "-1" becomes 4294967295, which LoadPhraseModeOptions then
// cuts to its upper limit, 100 or 400.
std::uint32_t ReadUnsigned(const char* key, const char* defaultText,
                           const std::string& settingsPath) {
    return static_cast<std::uint32_t>(ReadNumber(kPhraseMode, key, defaultText, settingsPath));
}

bool WriteUnsigned(const char* key, std::uint32_t value, const std::string& settingsPath) {
    return platform::WritePrivateProfileString(kPhraseMode, key, std::to_string(value).c_str(),
                                               settingsPath);
}

} // namespace

NoteModeOptions LoadNoteModeOptions(const std::string& settingsPath) {
    NoteModeOptions options;
    for (const NoteModeKey& entry : kNoteModeKeys)
        options.*entry.member = ReadNumber(kNoteMode, entry.key, entry.defaultText, settingsPath);
    return options;
}

bool SaveNoteModeOptions(const NoteModeOptions& options, const std::string& settingsPath) {
    // The list names each row once: TimerWindowRescale (6) goes third and MissedTargetRepeatCount
    // (2) last. A row added to kNoteModeKeys is loaded at once but saved only when its index is
    // added to kNoteModeSaveOrder too.
    for (int index : kNoteModeSaveOrder) {
        const NoteModeKey& entry = kNoteModeKeys[index];
        if (!platform::WritePrivateProfileInt(kNoteMode, entry.key, options.*entry.member,
                                              settingsPath))
            return false;
    }
    return true;
}

PhraseModeOptions LoadPhraseModeOptions(const std::string& settingsPath) {
    PhraseModeOptions options;
    std::uint32_t pass = ReadUnsigned("PassPercentage", "90", settingsPath);
    // A stored 0 becomes 1 and a stored 250 becomes 100.
    options.PassPercentage = pass <= 1 ? 1 : pass >= 100 ? 100 : pass;
    std::uint32_t start = ReadUnsigned("AccuracyStartPercentage", "100", settingsPath);
    options.AccuracyStartPercentage = start > 400 ? 400 : start;
    std::uint32_t end = ReadUnsigned("AccuracyEndPercentage", "120", settingsPath);
    options.AccuracyEndPercentage = end > 400 ? 400 : end;
    return options;
}

bool SavePhraseModeOptions(const PhraseModeOptions& options, const std::string& settingsPath) {
    return WriteUnsigned("PassPercentage", options.PassPercentage, settingsPath) &&
           WriteUnsigned("AccuracyStartPercentage", options.AccuracyStartPercentage,
                         settingsPath) &&
           WriteUnsigned("AccuracyEndPercentage", options.AccuracyEndPercentage, settingsPath);
}

std::string LoadLessonsDir(const std::string& settingsPath, const std::string& defaultFolder) {
    // Room for one character more than a path can hold, to tell a cut value from a whole one.
    std::vector<char> text(PATH_MAX + 1);
    std::size_t length = platform::GetPrivateProfileString(kLessons, kLessonsDir, "", text.data(),
                                                           text.size(), settingsPath);
    // PATH_MAX counts the closing null, so the longest path has PATH_MAX - 1 characters. With a
    // PATH_MAX of 4096, a value of 4095 characters is accepted, while 4096, which the buffer can
    // still hold, falls back to the default.
    if (length == 0 || length >= PATH_MAX)
        return defaultFolder;
    return std::string(text.data(), length);
}

bool SaveLessonsDir(const std::string& folder, const std::string& settingsPath) {
    return platform::WritePrivateProfileString(kLessons, kLessonsDir, folder.c_str(), settingsPath);
}
