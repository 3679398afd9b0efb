/*
 * Keeps one map from ids to texts for the whole process and cuts prompts and tooltips out of its
 * entries. Lookups answer copies and turn a missing id into an empty text, so HasString is what
 * tells a missing entry from an empty one. The format functions work on the text they are given
 * and do not touch the map.
 */
#include "framework/StringTable.h"

#include <unordered_map>

namespace fw {

namespace {
std::unordered_map<UINT, std::string>& Table() {
    // Made at the first call, so entries can be set even while other static objects are being
    // initialised.
    static std::unordered_map<UINT, std::string> table;
    return table;
}
} // namespace

void SetString(UINT id, std::string text) {
    Table()[id] = std::move(text);
}

void SetStrings(std::initializer_list<std::pair<UINT, const char*>> entries) {
    for (const auto& [id, text] : entries) {
        SetString(id, text ? text : "");
    }
}

std::string LoadString(UINT id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

bool HasString(UINT id) {
    return Table().count(id) != 0;
}

std::string GetPrompt(UINT id) {
    std::string text = LoadString(id);
    const std::size_t cut = text.find('\n');
    return cut == std::string::npos ? text : text.substr(0, cut);
}

std::string GetTooltip(UINT id) {
    const std::string text = LoadString(id);
    const std::size_t cut = text.find('\n');
    return cut == std::string::npos ? std::string() : text.substr(cut + 1);
}

namespace {
// Reads the format once and never rescans what it inserted, so a "%2" inside arg1 stays as it is.
// With count 1, "%1 of %2" and "3" give "3 of %2".
std::string Substitute(std::string_view format, std::string_view arg1, std::string_view arg2,
                       int count) {
    std::string out;
    out.reserve(format.size() + arg1.size() + arg2.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == '1' || (next == '2' && count >= 2)) {
                out += next == '1' ? arg1 : arg2;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
} // namespace

std::string FormatString1(std::string_view format, std::string_view arg1) {
    return Substitute(format, arg1, {}, 1);
}

std::string FormatString2(std::string_view format, std::string_view arg1, std::string_view arg2) {
    return Substitute(format, arg1, arg2, 2);
}

} // namespace fw
