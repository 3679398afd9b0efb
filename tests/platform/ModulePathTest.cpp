/*
 * Checks that a code address leads to the file it was loaded from, and that the user data folder
 * is worked out from two environment variables. The folder test changes the environment of the
 * whole process and puts it back at the end.
 */
#include "platform/ModulePath.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The size is compared first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Needed just for its address, which lies in the test executable and not in the library.
void LocalFunction() {}

TEST(ModulePathTest, FindsTheLibraryAndTheExecutable) {
    std::string library = platform::ModuleFileName(reinterpret_cast<const void*>(&platform::Rand));
    EXPECT_EQ(library.front(), '/');
    EXPECT_TRUE(EndsWith(library, "/libmavon_platform.so")) << library;

    std::string exe = platform::ExecutableFileName();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(EndsWith(exe, "/platform_tests")) << exe;
    EXPECT_EQ(platform::ModuleFileName(reinterpret_cast<const void*>(&LocalFunction)), exe);
}

TEST(ModulePathTest, UnknownAddressGivesEmpty) {
    EXPECT_EQ(platform::ModuleFileName(nullptr), "");
    EXPECT_EQ(platform::ModuleFileName(reinterpret_cast<const void*>(std::uintptr_t{16})), "");
}

// As the desktop, and the program's own settings folder, define it.
TEST(ModulePathTest, UserDataFolderFollowsTheDesktopRules) {
    // An optional keeps an unset variable apart from an empty one, so the restore can unset it
    // again. The value is copied because a later setenv may invalidate the pointer from getenv.
    auto get = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const auto data = get("XDG_DATA_HOME");
    const auto home = get("HOME");
    // An absolute data path is taken as it is. A relative, unset or empty one gives way to the
    // home folder plus .local/share, and a slash at the end of the home folder is not doubled.
    const struct {
        std::optional<std::string> data, home;
        std::string folder;
    } cases[] = {
        {"/srv/data", "/home/a", "/srv/data"},
        {"relative/data", "/home/a", "/home/a/.local/share"},
        {std::nullopt, "/home/a/", "/home/a/.local/share"},
        {"", "/", "/.local/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        set("XDG_DATA_HOME", c.data);
        set("HOME", c.home);
        EXPECT_EQ(platform::UserDataFolder(), c.folder);
    }
    set("XDG_DATA_HOME", data);
    set("HOME", home);
}

} // namespace
