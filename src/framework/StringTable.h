#pragma once

// The string table: texts by id (prompts, tooltips, indicator texts, document strings, messages).
// A command's entry holds its status-line prompt before "\n" and its tooltip after it.
// UI thread only (filled at start-up).

#include "platform/Types.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace fw {

using platform::UINT;

// Adds or replaces entries.
void SetString(UINT id, std::string text);
void SetStrings(std::initializer_list<std::pair<UINT, const char*>> entries);
// The entry, or empty when there is none.
std::string LoadString(UINT id);
bool HasString(UINT id);
// The part before the first "\n" (the whole entry without one).
std::string GetPrompt(UINT id);
// The part after the first "\n" (empty without one).
std::string GetTooltip(UINT id);

// "%1" and "%2" replaced by the arguments; other text (also "%" not followed by 1 or 2) as it is.
std::string FormatString1(std::string_view format, std::string_view arg1);
std::string FormatString2(std::string_view format, std::string_view arg1, std::string_view arg2);

} // namespace fw
