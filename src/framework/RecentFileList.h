#pragma once

// The recent-file list of the File menu: up to a fixed number of lesson paths, most recent
// first, kept in the settings file as section "Recent File List" with keys "File1", "File2", ...
//
// Paths are stored absolute and clean ("a/./b/../c" -> "a/c"), so one file opened by two
// spellings is one entry. Adding a path that is already listed moves it to the top. Qt-free;
// UI thread.

#include "framework/App.h"

#include <string>
#include <vector>

namespace fw {

// Also the application's recent-file list (App::SetRecentFiles): the document manager adds each
// path it opened, and WriteList() writes to the application's profile file.
class RecentFileList : public RecentFiles {
public:
    explicit RecentFileList(int size = 8, std::string section = "Recent File List",
                            std::string entryFormat = "File%d");
    ~RecentFileList() override;

    // Replaces the entries with those of the profile file: keys 1 to size; empty and repeated
    // values are skipped, the rest keep their order.
    void ReadList(const std::string& profilePath);
    // Writes every entry as key 1 .. n and deletes the keys of the empty places. False when a
    // write fails.
    bool WriteList(const std::string& profilePath) const;

    // Puts `path` first; a path already listed moves up, the oldest entry falls off the end.
    // An empty path changes nothing.
    void Add(const std::string& path) override;
    // Removes entry `index` (0-based; nothing for an index outside the list).
    void Remove(int index) override;
    std::string Get(int index) const override { return (*this)[index]; }
    int GetSize() const override { return Size(); }
    // To the running application's profile file (nothing without one).
    void WriteList() override;

    int Size() const { return static_cast<int>(m_entries.size()); }
    int MaxSize() const { return m_size; }
    const std::vector<std::string>& Entries() const { return m_entries; }
    // Entry `index`, or empty.
    std::string operator[](int index) const;

    // The menu text of entry `index`: "&1 " and the path (only the file name when the file lies
    // in `currentFolder`), with any "&" of the path doubled so it shows as itself.
    std::string MenuText(int index, const std::string& currentFolder) const;

    // The form a path is stored in.
    static std::string Normalise(const std::string& path);

private:
    int m_size;
    std::string m_section;
    std::string m_entryFormat;
    std::vector<std::string> m_entries;
};

// The application's standard profile settings: its recent-file list of `size` entries, read from
// its profile file (App::GetProfileName, so set that first) and given to the application. The
// list lives until the program ends; a second call reads it again.
RecentFileList& LoadStdProfileSettings(App& app, int size = 8);

} // namespace fw
