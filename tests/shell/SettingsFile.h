/*
 * Each test gets its own directory, and its code works on user.ini there through Put and Contents.
 * That file doesn't exist until something writes it, and Contents returns empty text for a missing
 * file.
 */
#pragma once

// A settings file in a fresh temporary folder, removed with the fixture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shell_test {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "settings-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so m_folder takes the name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = m_folder + "/user.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void Put(const std::string& text) const { std::ofstream(m_file, std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_folder;
    std::string m_file;
};

} // namespace shell_test
