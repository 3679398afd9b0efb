#pragma once

// Private profile (INI) files with the semantics the system relies on: defaults, truncation to
// a buffer size, section and key names matched without regard to ASCII case, comments and
// unknown entries kept in place, new keys appended to their section and new sections at the
// end, the file created on first write. Every write rewrites the file through a temporary file
// renamed over the old one, so a crash never leaves a truncated file.
//
// Names and values that could change the file's structure are refused (nothing is written, the
// call fails): CR, LF and NUL anywhere, "]" in a section name, "=" in a key.
//
// UI thread (the service keeps no state between calls beyond the file itself).

#include "platform/Export.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>

namespace platform {

// Copies the value (or `defaultValue` when absent; null counts as "") into `out`, truncated to
// `size - 1` characters and terminated. Returns the number of characters copied. Leading and
// trailing blanks of a value are not part of it.
PLATFORM_API std::size_t GetPrivateProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* out,
                                                 std::size_t size, const std::string& file);

// The value as an unsigned decimal (leading digits, optional '-' as the platform did), or
// `defaultValue` when absent.
PLATFORM_API UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                       const std::string& file);

// Writes `value` under `key`. A null `value` deletes the key; a null `key` deletes the whole
// section. Returns false when refused or when the file cannot be written.
PLATFORM_API bool WritePrivateProfileString(const char* section, const char* key,
                                            const char* value, const std::string& file);

// Writes an int as decimal text.
PLATFORM_API bool WritePrivateProfileInt(const char* section, const char* key, int value,
                                         const std::string& file);

} // namespace platform
