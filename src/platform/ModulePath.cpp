/*
 * Finds paths through the dynamic linker, /proc and the user's environment. A module lookup turns
 * to the executable's path when the address lies in the main program, and the settings folder is
 * built on the data folder. Path lookups that fail return an empty string.
 */
#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

std::string ModuleFileName(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !map)
        return {};
    // The main program's link map has an empty name; dli_fname would then be argv[0].
    if (!map->l_name || map->l_name[0] == '\0')
        return ExecutableFileName();
    // A library found through a relative search path has a relative name.
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved))
        return resolved;
    // If realpath fails, for instance because the file is gone, the linker's own name is returned,
    // which may be relative.
    return map->l_name;
}

std::string ExecutableFileName() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a full buffer may hold only part of it:
        // 256 bytes read into 256 are read again with 512.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string UserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty())
        return {};
    // "/home/a//" gives "/home/a/.local/share"; a lone "/" survives the loop and is dropped below,
    // so the result does not start with "//".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? "" : home) + "/.local/share";
}

std::string UserSettingsFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "/mavon/User";
}

bool IsWritableFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & 0222) != 0 && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace platform
