#include "platform/Profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::atomic<ProfileCommitHook> g_commitHook{nullptr};
std::atomic<ProfileWriteFailureHook> g_failureHook{nullptr};

void ReportFailure(const std::string& file, int error) {
    if (ProfileWriteFailureHook hook = g_failureHook.load())
        hook(file.c_str(), error);
}

// While it lives, a write beyond the file-size limit fails with EFBIG on this thread instead of
// killing the process: SIGXFSZ is blocked, and one raised meanwhile is taken off again.
class FileSizeSignalGuard {
public:
    FileSizeSignalGuard() {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &only, &m_old);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    ~FileSizeSignalGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, SIGXFSZ);
            const timespec now{0, 0};
            while (sigtimedwait(&only, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    sigset_t m_old{};
    bool m_wasPending = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool HasOuterQuotes(std::string_view value) {
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

// A value wrapped in one pair of matching quotes is read without them.
std::string_view Unquote(std::string_view value) {
    return HasOuterQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

// ---------------------------------------------------------------------------------------------
// Lines

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name; // section name or key, trimmed
    std::string_view value;
};

ParsedLine ParseLine(std::string_view line) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        // A header without its "]" still opens a section, so the entries below it never fall
        // into the section before.
        std::string_view name = text.substr(1);
        name = name.substr(0, name.find(']'));
        return {LineKind::Section, Trim(name), {}};
    }
    std::size_t equals = text.find('=');
    if (equals == text.npos)
        return {};
    return {LineKind::Entry, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

enum class LoadResult { Loaded, Missing, Failed };

// Reads the whole file, bounded: a file over the limit, or one that is no regular file or cannot
// be read, fails rather than reading as something it is not.
LoadResult LoadFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > kMaxProfileFileSize) {
        const int error = !S_ISREG(info.st_mode) ? EINVAL : EFBIG;
        ::close(fd);
        errno = error;
        return LoadResult::Failed;
    }
    // Sized from the file, one byte over to see the end: a start-up reads dozens of keys, each
    // reading the file again. The size may change under us, so the buffer grows while the reads
    // fill it, but never past one byte over the limit, which tells a file grown too large.
    const std::size_t limit = kMaxProfileFileSize + 1;
    content.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (content.size() >= limit)
                break;
            content.resize(std::min(limit, content.size() * 2));
        }
        ssize_t got = ::read(fd, content.data() + total, content.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            content.clear();
            errno = error;
            return LoadResult::Failed;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (total > kMaxProfileFileSize) {
        content.clear();
        errno = EFBIG;
        return LoadResult::Failed;
    }
    content.resize(total);
    return LoadResult::Loaded;
}

std::vector<std::string> SplitLines(std::string_view content) {
    std::vector<std::string> lines;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == content.npos)
            break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The first value of `key` in any section named `section`, with its outer quotes removed.
std::optional<std::string> FindValue(const std::string& content, std::string_view section,
                                     std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    std::string_view rest = content;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view{} : rest.substr(end + 1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        ParsedLine line = ParseLine(text);
        if (line.kind == LineKind::Section) {
            inSection = SameName(line.name, section);
        } else if (line.kind == LineKind::Entry && inSection && SameName(line.name, key)) {
            std::string_view value = Unquote(line.value);
            // A NUL byte in a hand-edited file ends the value, as it would end the caller's text.
            return std::string(value.substr(0, value.find('\0')));
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadValue(const char* section, const char* key,
                                     const std::string& file) {
    if (section == nullptr || key == nullptr || file.empty() || file.front() != '/')
        return std::nullopt;
    std::string content;
    if (LoadFile(file, content) != LoadResult::Loaded)
        return std::nullopt;
    return FindValue(content, section, key);
}

// ---------------------------------------------------------------------------------------------
// Edits on the lines of a file. Each returns whether it changed anything.

std::string EntryLine(std::string_view key, std::string_view value) {
    std::string line(Trim(key));
    line += '=';
    bool quote = !value.empty() &&
                 (IsBlank(value.front()) || IsBlank(value.back()) || HasOuterQuotes(value));
    if (quote)
        line += '"';
    line += value;
    if (quote)
        line += '"';
    return line;
}

bool SetEntry(std::vector<std::string>& lines, std::string_view section, std::string_view key,
              std::string_view value) {
    std::string_view wantedSection = Trim(section);
    std::string_view wantedKey = Trim(key);
    std::string newLine = EntryLine(key, value);
    bool inSection = false;
    std::optional<std::size_t> insertAt; // behind the first matching section's last entry
    bool firstSectionDone = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ParsedLine line = ParseLine(lines[i]);
        if (line.kind == LineKind::Section) {
            if (inSection)
                firstSectionDone = true;
            inSection = SameName(line.name, wantedSection);
            if (inSection && !firstSectionDone && !insertAt)
                insertAt = i + 1;
        } else if (line.kind == LineKind::Entry && inSection) {
            if (SameName(line.name, wantedKey)) {
                if (Unquote(line.value) == value)
                    return false;
                lines[i] = std::move(newLine);
                return true;
            }
            if (!firstSectionDone)
                insertAt = i + 1;
        }
    }
    if (insertAt) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), std::move(newLine));
        return true;
    }
    if (!lines.empty() && !Trim(lines.back()).empty())
        lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(newLine));
    return true;
}

// Removes, wherever the section appears, the entries named `key`, or with no key the whole
// section (its header and every line up to the next section). True when a line went.
bool DeleteLines(std::vector<std::string>& lines, std::string_view section,
                 std::optional<std::string_view> key) {
    std::string_view wantedSection = Trim(section);
    bool inSection = false;
    bool changed = false;
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (std::string& text : lines) {
        ParsedLine line = ParseLine(text);
        if (line.kind == LineKind::Section)
            inSection = SameName(line.name, wantedSection);
        const bool drop =
            inSection &&
            (!key || (line.kind == LineKind::Entry && SameName(line.name, Trim(*key))));
        if (drop) {
            changed = true;
            continue;
        }
        kept.push_back(std::move(text));
    }
    lines = std::move(kept);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Atomic rewrite

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t done = ::write(fd, data.data(), data.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done == 0)
            errno = ENOSPC;
        if (done <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// Writes `content` to a new file beside `path` and renames it over `path`. The temporary file is
// synced before the rename so that after a crash the name holds either the old or the new
// content, never a part of it.
// Temporary files are named "<file>.tmp<pid>.<n>"; one whose process is gone was left by a write
// that was killed before its rename.
void RemoveStaleTemporaries(const std::string& folder, const std::string& fileName) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = fileName + ".tmp";
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = name.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == rest.npos || dot + 1 == rest.size() || dot > 9)
            continue;
        const std::string_view pidText = rest.substr(0, dot);
        const std::string_view counter = rest.substr(dot + 1);
        auto digits = [](std::string_view t) {
            return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(pidText) || !digits(counter))
            continue;
        const long pid = std::strtol(std::string(pidText).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        stale.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale)
        ::unlink((folder + "/" + name).c_str());
}

bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old,
                 int& error) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    RemoveStaleTemporaries(folder, path.substr(slash + 1));
    FileSizeSignalGuard sizeGuard;
    static std::atomic<unsigned> s_counter{0};
    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "." +
                   std::to_string(s_counter.fetch_add(1));
        // 0666 lets the umask decide, as for any new file; a rewrite keeps the old file's mode.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    if (old != nullptr)
        (void)::fchmod(fd, old->st_mode & 07777);
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    if (!ok)
        error = errno;
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok) {
        ProfileCommitHook hook = g_commitHook.load();
        ok = hook == nullptr || hook(tempPath.c_str());
        if (!ok)
            error = EIO;
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // Make the rename itself durable; the content is already safe, so a failure here is no
    // failure of the write.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// The file that a write to `file` really changes: the target of a symbolic link, so that the
// rename replaces the target rather than the link.
std::optional<std::string> WriteTarget(const std::string& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return file;
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (resolved == nullptr) {
        // A dangling link: its target does not exist yet; creating it is beyond a settings write.
        return std::nullopt;
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

enum class Edit { Set, DeleteKey, DeleteSection };

bool ModifyFile(const std::string& file, Edit edit, std::string_view section, std::string_view key,
                std::string_view value) {
    if (file.empty() || file.front() != '/')
        return false;
    std::optional<std::string> target = WriteTarget(file);
    if (!target) {
        ReportFailure(file, ENOENT);
        return false;
    }
    std::string content;
    LoadResult loaded = LoadFile(*target, content);
    if (loaded == LoadResult::Failed) {
        ReportFailure(file, errno != 0 ? errno : EIO);
        return false;
    }
    std::vector<std::string> lines = SplitLines(content);
    content.clear();
    bool changed = false;
    switch (edit) {
    case Edit::Set:
        changed = SetEntry(lines, section, key, value);
        break;
    case Edit::DeleteKey:
        changed = DeleteLines(lines, section, key);
        break;
    case Edit::DeleteSection:
        changed = DeleteLines(lines, section, std::nullopt);
        break;
    }
    if (!changed)
        return true;
    std::string text = JoinLines(lines);
    // A file the reader would refuse is never written.
    if (text.size() > kMaxProfileFileSize) {
        ReportFailure(file, EFBIG);
        return false;
    }
    struct stat old {};
    bool hasOld = loaded == LoadResult::Loaded && ::stat(target->c_str(), &old) == 0;
    // A file the user made read-only stays as it is, also for a user (root) who may write it.
    if (hasOld && ((old.st_mode & 0222) == 0 || ::access(target->c_str(), W_OK) != 0)) {
        ReportFailure(file, EROFS);
        return false;
    }
    int error = 0;
    if (ReplaceFile(*target, text, hasOld ? &old : nullptr, error))
        return true;
    ReportFailure(file, error);
    return false;
}

} // namespace

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* out, std::size_t size, const std::string& file) {
    if (out == nullptr || size == 0)
        return 0;
    std::optional<std::string> value = ReadValue(section, key, file);
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
    std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return count;
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const std::string& file) {
    std::optional<std::string> value = ReadValue(section, key, file);
    if (!value)
        return static_cast<UINT>(defaultValue);
    std::string_view text = *value;
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // Unsigned arithmetic: a hand-edited run of digits wraps instead of overflowing.
    UINT result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        result = result * 10u + static_cast<UINT>(c - '0');
    }
    return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
    if (section == nullptr)
        return false;
    std::string_view sectionText = section;
    if (HasLineBreak(sectionText) || sectionText.find(']') != sectionText.npos)
        return false;
    if (key == nullptr)
        return ModifyFile(file, Edit::DeleteSection, sectionText, {}, {});
    std::string_view keyText = key;
    std::string_view trimmedKey = Trim(keyText);
    if (HasLineBreak(keyText) || keyText.find('=') != keyText.npos ||
        (!trimmedKey.empty() && (trimmedKey.front() == ';' || trimmedKey.front() == '[')))
        return false;
    if (value == nullptr)
        return ModifyFile(file, Edit::DeleteKey, sectionText, keyText, {});
    std::string_view valueText = value;
    if (HasLineBreak(valueText))
        return false;
    return ModifyFile(file, Edit::Set, sectionText, keyText, valueText);
}

bool WritePrivateProfileInt(const char* section, const char* key, int value,
                            const std::string& file) {
    return WritePrivateProfileString(section, key, std::to_string(value).c_str(), file);
}

ProfileFileState GetProfileFileState(const std::string& file) {
    if (file.empty() || file.front() != '/')
        return ProfileFileState::Missing;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ProfileFileState::Missing;
        return errno == ELOOP ? ProfileFileState::LinkLoop : ProfileFileState::Unreadable;
    }
    if (S_ISDIR(info.st_mode))
        return ProfileFileState::Folder;
    if (!S_ISREG(info.st_mode))
        return ProfileFileState::NotAFile;
    if (static_cast<unsigned long long>(info.st_size) > kMaxProfileFileSize)
        return ProfileFileState::TooLarge;
    // Read as every lookup reads it, so that what this says is what the reads will find.
    std::string content;
    switch (LoadFile(file, content)) {
    case LoadResult::Missing:
        return ProfileFileState::Missing;
    case LoadResult::Failed:
        return ProfileFileState::Unreadable;
    case LoadResult::Loaded:
        break;
    }
    return content.empty() ? ProfileFileState::Empty : ProfileFileState::Readable;
}

std::string ProfileSectionName(std::string_view name) {
    const bool needed = name.find_first_of("\r\n]") != name.npos ||
                        (!name.empty() && (name.front() == '%' || IsBlank(name.front()) ||
                                           IsBlank(name.back())));
    if (!needed)
        return std::string(name);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded = "%";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool atEnd = i == 0 || i + 1 == name.size();
        if (c == '%' || c == ']' || c == '\r' || c == '\n' || (atEnd && IsBlank(c))) {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

ProfileWriteFailureHook SetProfileWriteFailureHook(ProfileWriteFailureHook hook) {
    return g_failureHook.exchange(hook);
}

ProfileCommitHook SetProfileCommitHook(ProfileCommitHook hook) {
    return g_commitHook.exchange(hook);
}

} // namespace platform
