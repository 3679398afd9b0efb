// The recent-file list: order, merging, limits and its profile section.

#include "framework/RecentFileList.h"

#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using fw::RecentFileList;

// Checks the recent-file list through its public calls and through the text it leaves in a profile
// file. Tests that need a file use m_ini inside a folder made for the running test and removed
// afterwards, so they share nothing on disk. Expected lists run from newest to oldest, the same
// order as the File1, File2 keys. Paths given in absolute form need not exist, since the list
// works on their spelling.
class RecentFileListTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("fw_recent_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, so its leftovers go first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_ini = (m_dir / "user.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Read() const {
        std::ifstream in(m_ini);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path m_dir;
    std::string m_ini;
};

TEST_F(RecentFileListTest, MostRecentFirstWithDuplicatesMergedAndTheOldestDropped) {
    RecentFileList list(3);
    list.Add("/l/a.mav");
    list.Add("/l/b.mav");
    list.Add("/l/./x/../a.mav"); // the same file spelt another way moves up
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/l/a.mav", "/l/b.mav"}));
    list.Add("/l/c.mav");
    // With room for three, the list stood at c, a, b. Adding d drops b, although a was added
    // before it: a's second Add made it newer.
    list.Add("/l/d.mav");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/l/d.mav", "/l/c.mav", "/l/a.mav"}));
    list.Remove(1); // an entry whose open failed
    // Index 5 is past the two remaining entries and the empty path names no file, so neither call
    // changes the list.
    list.Remove(5);
    list.Add("");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/l/d.mav", "/l/a.mav"}));
}

TEST_F(RecentFileListTest, RelativePathsAreStoredAbsolute) {
    RecentFileList list;
    list.Add("lesson.mav");
    EXPECT_EQ(list[0], (std::filesystem::current_path() / "lesson.mav").string());
    // An index past the end reads as an empty string.
    EXPECT_EQ(list[3], "");
}

TEST_F(RecentFileListTest, WritesItsSectionAndReadsItBack) {
    RecentFileList list;
    for (const char* p : {"/l/one.mav", "/l/two.mav", "/l/three.mav"})
        list.Add(p);
    ASSERT_TRUE(list.WriteList(m_ini));
    EXPECT_EQ(Read(), "[Recent File List]\nFile1=/l/three.mav\nFile2=/l/two.mav\n"
                      "File3=/l/one.mav\n");
    list.Remove(0);
    ASSERT_TRUE(list.WriteList(m_ini)); // the emptied place loses its key
    EXPECT_EQ(Read(), "[Recent File List]\nFile1=/l/two.mav\nFile2=/l/one.mav\n");

    RecentFileList again;
    again.ReadList(m_ini);
    EXPECT_EQ(again.Entries(), (std::vector<std::string>{"/l/two.mav", "/l/one.mav"}));
}

TEST_F(RecentFileListTest, ReadingSkipsGapsRepeatsAndKeysBeyondTheSize) {
    // File2 is missing, File4 repeats File1 and File9 is beyond the list's size. Reading closes
    // the gap, so File3 becomes the second entry.
    std::ofstream(m_ini) << "[Recent File List]\nFile1=/l/a.mav\nFile3=/l/b.mav\n"
                            "File4=/l/a.mav\nFile9=/l/z.mav\n";
    RecentFileList list;
    list.ReadList(m_ini);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/l/a.mav", "/l/b.mav"}));
}

TEST_F(RecentFileListTest, MenuTextNumbersTheEntryAndShortensFilesOfTheCurrentFolder) {
    RecentFileList list;
    list.Add("/other/Tom & Jerry.mav");
    list.Add("/lessons/01 Beginner.mav");
    // The folder matches with or without its closing slash. A literal ampersand is doubled because
    // a single one marks the menu's access key.
    EXPECT_EQ(list.MenuText(0, "/lessons/"), "&1 01 Beginner.mav");
    EXPECT_EQ(list.MenuText(1, "/lessons"), "&2 /other/Tom && Jerry.mav");
    EXPECT_EQ(list.MenuText(2, "/lessons"), "");
}

} // namespace
