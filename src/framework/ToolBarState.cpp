/*
 * Stores a bar layout as profile-file keys and reads it back, using one summary section and one
 * numbered section per bar. Writing fetches the old bar count before clearing anything, since that
 * count tells it which numbered sections an earlier save left behind. Reading treats the count as
 * the sign that a layout was saved, and fills missing keys with defaults. The toolkit's record
 * passes through ToHex and FromHex as plain text. Both directions build section names with the
 * same two helpers, so a change there loses layouts already saved.
 */
#include "framework/ToolBarState.h"

#include "platform/Profile.h"

#include <algorithm>
#include <string>

namespace fw {

namespace {

// Bounds the loops of both directions, so a damaged count in the file cannot send them through
// thousands of sections. Bars past the 64th are not written.
constexpr int kMaxBars = 64;

std::string ReadString(const std::string& section, const char* key, const std::string& file) {
    // The layout record of a few bars is a few hundred bytes; allow plenty.
    std::string value(64 * 1024, '\0');
    const std::size_t n = platform::GetPrivateProfileString(section.c_str(), key, "", value.data(),
                                                            value.size(), file);
    // Cuts the zero padding down to the text read; a missing key ends up as an empty string, which
    // ReadBarLayout relies on.
    value.resize(n);
    return value;
}

int ReadInt(const std::string& section, const char* key, int fallback, const std::string& file) {
    return static_cast<int>(platform::GetPrivateProfileInt(section.c_str(), key, fallback, file));
}

// The name is the settings file's path, which may hold a "]" a section name cannot.
std::string BarSection(const std::string& name, int n) {
    return platform::ProfileSectionName(name + "-Bar" + std::to_string(n));
}

std::string SummarySection(const std::string& name) {
    return platform::ProfileSectionName(name + "-Summary");
}

} // namespace

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first, so 0x3F becomes "3F"; FromHex expects this order.
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text) {
    // Empty text passes this test and gives an empty vector, not nullopt.
    if (text.size() % 2)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "3F", hi is 3 and lo is 15, giving 48 + 15 = 63.
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

bool WriteBarLayout(const std::string& profilePath, const std::string& name,
                    const SavedBarLayout& layout) {
    const std::string summary = SummarySection(name);
    // Has to come before the next statement, which deletes the key it reads.
    const int oldCount = std::min(kMaxBars, ReadInt(summary, "Bars", 0, profilePath));
    // A null key removes the whole section, so an earlier "Layout" does not survive when the new
    // layout has none.
    bool ok = platform::WritePrivateProfileString(summary.c_str(), nullptr, nullptr, profilePath);
    const int count = static_cast<int>(std::min<std::size_t>(layout.bars.size(), kMaxBars));
    ok = ok && platform::WritePrivateProfileInt(summary.c_str(), "Bars", count, profilePath);
    if (!layout.toolkitState.empty())
        ok = ok && platform::WritePrivateProfileString(
                       summary.c_str(), "Layout", ToHex(layout.toolkitState).c_str(), profilePath);
    // With 5 old bars and 3 new ones, sections 0 to 2 are cleared and rewritten, while 3 and 4 are
    // only cleared. Once a write fails, ok stays false and the remaining writes are skipped.
    for (int n = 0; n < std::max(count, oldCount); ++n) {
        const std::string section = BarSection(name, n);
        ok = ok &&
             platform::WritePrivateProfileString(section.c_str(), nullptr, nullptr, profilePath);
        if (n >= count)
            continue;
        const BarState& bar = layout.bars[static_cast<std::size_t>(n)];
        const char* s = section.c_str();
        ok = ok && platform::WritePrivateProfileInt(s, "BarID", bar.barId, profilePath) &&
             platform::WritePrivateProfileInt(s, "Visible", bar.visible ? 1 : 0, profilePath) &&
             platform::WritePrivateProfileInt(s, "Dock", static_cast<int>(bar.dock), profilePath) &&
             platform::WritePrivateProfileInt(s, "Index", bar.index, profilePath) &&
             platform::WritePrivateProfileInt(s, "XPos", bar.x, profilePath) &&
             platform::WritePrivateProfileInt(s, "YPos", bar.y, profilePath);
    }
    return ok;
}

std::optional<SavedBarLayout> ReadBarLayout(const std::string& profilePath,
                                            const std::string& name) {
    const std::string summary = SummarySection(name);
    // The fallback of -1 separates a missing count from a saved 0, which is a valid layout without
    // bars.
    const int count = ReadInt(summary, "Bars", -1, profilePath);
    if (count < 0)
        return std::nullopt;
    SavedBarLayout layout;
    // Unreadable hex leaves toolkitState empty and the bars are still read.
    if (auto bytes = FromHex(ReadString(summary, "Layout", profilePath)))
        layout.toolkitState = std::move(*bytes);
    for (int n = 0; n < std::min(count, kMaxBars); ++n) {
        const std::string section = BarSection(name, n);
        // Tested as text because an integer fallback would look the same as a stored number.
        // Skipped sections leave no gap, so a bar's position in the vector can differ from its
        // section number.
        if (ReadString(section, "BarID", profilePath).empty())
            continue;
        BarState bar;
        bar.barId = ReadInt(section, "BarID", 0, profilePath);
        bar.visible = ReadInt(section, "Visible", 1, profilePath) != 0;
        const int dock = ReadInt(section, "Dock", 0, profilePath);
        bar.dock = dock >= 0 && dock <= 4 ? static_cast<BarDock>(dock) : BarDock::Top;
        bar.index = ReadInt(section, "Index", 0, profilePath);
        bar.x = ReadInt(section, "XPos", 0, profilePath);
        bar.y = ReadInt(section, "YPos", 0, profilePath);
        layout.bars.push_back(bar);
    }
    return layout;
}

} // namespace fw
