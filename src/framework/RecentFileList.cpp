/*
 * Keeps the list in memory and touches the settings file only in ReadList and WriteList, so
 * changes made by Add and Remove are lost unless a write follows. Paths from the file and from Add
 * pass through Normalise first, which is why entries can be compared as plain strings.
 * LoadStdProfileSettings owns one list and lends it to the application by raw pointer; the
 * destructor takes that pointer back.
 */
#include "framework/RecentFileList.h"

#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fw {

namespace {
std::string KeyName(const std::string& format, int n) {
    char key[64];
    std::snprintf(key, sizeof key, format.c_str(), n);
    return key;
}
} // namespace

RecentFileList::RecentFileList(int size, std::string section, std::string entryFormat)
    : m_size(std::max(1, size)), m_section(std::move(section)),
      m_entryFormat(std::move(entryFormat)) {}

std::string RecentFileList::Normalise(const std::string& path) {
    if (path.empty())
        return {};
    // The error_code overload does not throw on a failed lookup; the path is then cleaned as
    // given. lexically_normal works on the text alone, so symbolic links stay unresolved.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;
    std::string clean = absolute.lexically_normal().string();
    // "/a/b/" and "/a/b" are one folder; keep the root itself.
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

RecentFileList::~RecentFileList() {
    if (App* app = GetApp(); app && app->GetRecentFiles() == this)
        app->SetRecentFiles(nullptr);
}

void RecentFileList::WriteList() {
    if (App* app = GetApp(); app && !app->GetProfileName().empty())
        WriteList(app->GetProfileName());
}

RecentFileList& LoadStdProfileSettings(App& app, int size) {
    static std::unique_ptr<RecentFileList> list;
    // Another size replaces the list and ends references from earlier calls. The old list's
    // destructor may clear the application's pointer, so SetRecentFiles has to come afterwards.
    if (!list || list->MaxSize() != size)
        list = std::make_unique<RecentFileList>(size);
    list->ReadList(app.GetProfileName());
    app.SetRecentFiles(list.get());
    return *list;
}

void RecentFileList::ReadList(const std::string& profilePath) {
    m_entries.clear();
    for (int i = 1; i <= m_size; ++i) {
        // A path can be as long as the file system allows; read it whole.
        std::string value(4096, '\0');
        const std::size_t n =
            platform::GetPrivateProfileString(m_section.c_str(), KeyName(m_entryFormat, i).c_str(),
                                              "", value.data(), value.size(), profilePath);
        value.resize(n);
        if (value.empty())
            continue;
        // Gaps close up: with key 1 empty and key 2 set, that path becomes entry 0, and the next
        // write stores it under key 1.
        const std::string path = Normalise(value);
        if (std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

bool RecentFileList::WriteList(const std::string& profilePath) const {
    bool ok = true;
    for (int i = 1; i <= m_size; ++i) {
        const std::string key = KeyName(m_entryFormat, i);
        const char* value =
            i <= Size() ? m_entries[static_cast<std::size_t>(i - 1)].c_str() : nullptr;
        // The write stands before `ok`, so short-circuiting cannot skip it: after one failure the
        // remaining keys are still written.
        ok = platform::WritePrivateProfileString(m_section.c_str(), key.c_str(), value,
                                                 profilePath) &&
             ok;
    }
    return ok;
}

void RecentFileList::Add(const std::string& path) {
    const std::string clean = Normalise(path);
    if (clean.empty())
        return;
    // Erasing first turns a repeat into a move: adding c to [a, b, c] gives [c, a, b]. With m_size
    // 3, adding d then drops b.
    std::erase(m_entries, clean);
    m_entries.insert(m_entries.begin(), clean);
    if (Size() > m_size)
        m_entries.resize(static_cast<std::size_t>(m_size));
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < Size())
        m_entries.erase(m_entries.begin() + index);
}

std::string RecentFileList::operator[](int index) const {
    return index >= 0 && index < Size() ? m_entries[static_cast<std::size_t>(index)]
                                        : std::string{};
}

std::string RecentFileList::MenuText(int index, const std::string& currentFolder) const {
    if (index < 0 || index >= Size())
        return {};
    const std::filesystem::path path(m_entries[static_cast<std::size_t>(index)]);
    std::string shown = path.string();
    // The folder is normalised to match the stored form: with "/a/", entry 0 "/a/R&D.txt" shows as
    // "&1 R&&D.txt". Files in subfolders keep the full path.
    if (!currentFolder.empty() && path.parent_path().string() == Normalise(currentFolder))
        shown = path.filename().string();
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : shown) {
        if (c == '&')
            text += '&';
        text += c;
    }
    return text;
}

} // namespace fw
