/*
 * Keeps practice seconds per mode and converts the totals to and from the three-number text in the
 * settings file. The Add methods raise a session and a total counter together, while loading and
 * saving touch the totals only. Load before adding time, since loading replaces the totals and
 * would drop what was added.
 */
#include "shell/PracticeTime.h"

#include "lesson/ParseNextInt.h"
#include "platform/Profile.h"

namespace {

constexpr char kActiveTime[] = "ActiveTime";
constexpr char kNoteModeActiveTotal[] = "NoteModeActiveTotal";
constexpr char kPhraseModeActiveTotal[] = "PhraseModeActiveTotal";
constexpr char kActiveTotal[] = "ActiveTotal";

// Counters are summed in unsigned arithmetic and converted back: the same wrap-around as 32-bit
// signed sums on the machines the file format comes from, without undefined behaviour.
std::int32_t WrappingSum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The three calls share one cursor that moves through the text, so they must stay separate
// statements in this order. "1 2 3" gives 3600 + 120 + 3 = 3723 seconds.
std::int32_t ReadTotal(const char* key, const std::string& settingsPath) {
    char text[128];
    platform::GetPrivateProfileString(kActiveTime, key, "0 0 0", text, sizeof text, settingsPath);
    const char* cursor = text;
    auto hours = static_cast<std::uint32_t>(ParseNextInt(&cursor));
    auto minutes = static_cast<std::uint32_t>(ParseNextInt(&cursor));
    auto seconds = static_cast<std::uint32_t>(ParseNextInt(&cursor));
    // Unsigned arithmetic lets huge hours wrap instead of overflowing a signed product.
    return static_cast<std::int32_t>(hours * 3600u + minutes * 60u + seconds);
}

bool WriteTotal(const char* key, std::int32_t total, const std::string& settingsPath) {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    SplitSeconds(total, hours, minutes, seconds);
    std::string text =
        std::to_string(hours) + " " + std::to_string(minutes) + " " + std::to_string(seconds);
    return platform::WritePrivateProfileString(kActiveTime, key, text.c_str(), settingsPath);
}

} // namespace

void SplitSeconds(std::int32_t total, std::int32_t& hours, std::int32_t& minutes,
                  std::int32_t& seconds) {
    // Hours are not reduced to days, so they can pass 24. For 3723 the parts are 1, 62 % 60 = 2
    // and 3.
    hours = total / 3600;
    minutes = (total / 60) % 60;
    seconds = total % 60;
}

void PracticeTimes::AddNoteModeTime(std::int32_t seconds) {
    NoteModeSession = WrappingSum(NoteModeSession, seconds);
    NoteModeTotal = WrappingSum(NoteModeTotal, seconds);
}

void PracticeTimes::AddPhraseModeTime(std::int32_t seconds) {
    PhraseModeSession = WrappingSum(PhraseModeSession, seconds);
    PhraseModeTotal = WrappingSum(PhraseModeTotal, seconds);
}

void PracticeTimes::LoadActiveTimes(const std::string& settingsPath) {
    NoteModeTotal = ReadTotal(kNoteModeActiveTotal, settingsPath);
    PhraseModeTotal = ReadTotal(kPhraseModeActiveTotal, settingsPath);
}

bool PracticeTimes::SaveActiveTimes(const std::string& settingsPath) const {
    // The && chain stops at a failed write, but keys written before it keep their new values.
    return WriteTotal(kNoteModeActiveTotal, NoteModeTotal, settingsPath) &&
           WriteTotal(kPhraseModeActiveTotal, PhraseModeTotal, settingsPath) &&
           WriteTotal(kActiveTotal, WrappingSum(NoteModeTotal, PhraseModeTotal), settingsPath);
}

void PracticeTimes::ResetActiveTimes(const std::string& settingsPath) {
    *this = PracticeTimes{};
    // The totals come back from the file, so time added since the last save is lost.
    LoadActiveTimes(settingsPath);
}
