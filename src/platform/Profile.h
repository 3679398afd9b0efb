#pragma once

// Private profile (INI) files with the semantics the system relies on: defaults, truncation to
// a buffer size, section and key names matched without regard to ASCII case, comments and
// unknown entries kept in place, new keys appended to their section and new sections at the
// end, the file created on first write. Every write rewrites the file through a temporary file
// in the same folder, synced and renamed over the old one, so a crash never leaves a truncated
// file.
//
// File format: "[section]" lines, then "key=value" lines; lines starting with ";" are comments.
// Blanks (space, tab) around a line, a section name, a key or a value are not part of it. A value
// wrapped in one pair of matching quotes (" or ') is read without them; the writer adds that pair
// to a value that would otherwise lose its outer blanks or quotes, so every value reads back as
// written. Files are bytes; CR LF line ends are read as LF, and rewritten files use LF.
//
// Names and values that could change the file's structure are refused (nothing is written, the
// call fails): CR and LF anywhere (NUL cannot occur, it ends the C string), "]" in a section
// name, "=" in a key, a key starting with ";" or "[".
//
// A file without any write permission bit is left as it is: the user made it read-only, so its
// writes fail (a rename would replace it all the same). A write that exceeds the process's file
// size limit fails with EFBIG instead of ending the process with SIGXFSZ. Temporary files that a
// process killed during its write left beside the file are removed by the next write.
//
// `file` must be an absolute path; there is no default folder for bare names here, so a relative
// path reads as a missing file and cannot be written. A file larger than kMaxProfileFileSize, or
// one that cannot be read, reads as empty and is never rewritten (its writes fail), so a broken
// file is never replaced by a shorter one. A symbolic link is written through to its target.
//
// UI thread (the service keeps no state between calls beyond the file itself). Two processes
// writing the same file at once may lose one of the two writes, never the file.

#include "platform/Export.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Largest profile file read or written, in bytes.
constexpr std::size_t kMaxProfileFileSize = std::size_t{4} << 20;

// Copies the value (or `defaultValue` when absent; null counts as "") into `out`, truncated to
// `size - 1` characters and terminated. Returns the number of characters copied (0 and nothing
// written when `out` is null or `size` is 0). A null `section` or `key` gives the default.
PLATFORM_API std::size_t GetPrivateProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* out,
                                                 std::size_t size, const std::string& file);

// The value as decimal: its leading digits, a leading '-' negating them, computed modulo 2^32
// (so "-1" gives 0xFFFFFFFF); a present value without leading digits gives 0. `defaultValue`
// (converted to UINT) when the key is absent.
PLATFORM_API UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                       const std::string& file);

// Writes `value` under `key`, replacing its first occurrence in the section or appending it to
// the section; a missing section is appended to the file, a missing file created. A null `value`
// deletes the key (every occurrence); a null `key` deletes the whole section (every section of
// that name, with its comment lines). Deleting what is not there succeeds and writes nothing.
// Returns false when refused (see above, or a null `section`) or when the file cannot be
// written, in which case the file is unchanged.
PLATFORM_API bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                            const std::string& file);

// A section name the writer accepts for `name`: `name` itself when it can be one, else a form of
// it that can (starting with "%", with "%", "]", CR, LF and the blanks at its ends written as
// "%" and two hex digits). A name that starts with "%" is encoded too, so no two names share a
// section and every name that needed no encoding keeps the section it always had.
PLATFORM_API std::string ProfileSectionName(std::string_view name);

// Writes an int as decimal text ("%d").
PLATFORM_API bool WritePrivateProfileInt(const char* section, const char* key, int value,
                                         const std::string& file);

// What reading `file` meets, for callers that must tell a missing file from one that reads as
// empty: a readable file with content, no file, an empty file, or one that cannot be read (a
// folder, another kind of non-regular file, a symbolic link loop, refused access, a read error)
// or that is larger than kMaxProfileFileSize. A relative path counts as missing.
enum class ProfileFileState {
    Readable,
    Missing,
    Empty,
    Folder,
    NotAFile,
    LinkLoop,
    Unreadable,
    TooLarge
};
PLATFORM_API ProfileFileState GetProfileFileState(const std::string& file);

// Called on the writing thread when a write fails for want of a usable file (not for a refused
// name or value): with the profile file's path and the errno of the failure (EROFS for a file
// left read-only). Null removes the hook. Returns the previous one.
using ProfileWriteFailureHook = void (*)(const char* file, int error);
PLATFORM_API ProfileWriteFailureHook SetProfileWriteFailureHook(ProfileWriteFailureHook hook);

// Test seam: called with the temporary file's path after it was written and synced and before it
// is renamed over the profile file; returning false abandons the write (the temporary file is
// removed, the write fails, the old file stays). Null removes the hook. Returns the previous one.
using ProfileCommitHook = bool (*)(const char* tempPath);
PLATFORM_API ProfileCommitHook SetProfileCommitHook(ProfileCommitHook hook);

} // namespace platform
