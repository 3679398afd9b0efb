#include "platform/ModulePath.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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

} // namespace
