/*
 * Checks reading and writing of INI files against real files in a temporary folder made for each
 * test. Most tests put down a file, call the profile functions and compare the bytes left on disk.
 * Hooks stop a write just before its rename or collect reported failures, and these tests put the
 * earlier hook back. Others change file modes, links or the process's file size limit to see that
 * a failed write leaves the old contents in place.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileInt;
using platform::WritePrivateProfileString;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "profile-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = m_folder + "/user.ini";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next call. Binary mode keeps the given line ends.
    void Put(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
    // A missing file gives an empty string here, so a test that cares about the difference checks
    // for existence as well.
    std::string Contents() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Get(const char* section, const char* key, const char* defaultValue = "<none>",
                    std::size_t size = 256) const {
        // Filled with '#' so that bytes the call did not write stand out. The returned count must
        // match the length up to the terminator, which is checked on each use.
        std::vector<char> out(size + 1, '#');
        std::size_t count =
            GetPrivateProfileString(section, key, defaultValue, out.data(), size, m_file);
        std::string value(out.data());
        EXPECT_EQ(count, value.size());
        return value;
    }
    // The order of directory entries is unspecified, so a comparison with more than one name must
    // sort first.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string m_folder;
    std::string m_file;
};

TEST_F(ProfileTest, DefaultsAndTruncation) {
    EXPECT_EQ(Get("A", "x"), "<none>") << "missing file";
    EXPECT_FALSE(fs::exists(m_file)) << "reading creates nothing";

    Put("[A]\nx=hello world\nempty=\n");
    EXPECT_EQ(Get("A", "x"), "hello world");
    EXPECT_EQ(Get("A", "empty"), "") << "a present empty value is not the default";
    EXPECT_EQ(Get("A", "y"), "<none>") << "missing key";
    EXPECT_EQ(Get("B", "x"), "<none>") << "missing section";
    // A null default counts as an empty string. A null section or key matches nothing, and the
    // call falls back to the default.
    EXPECT_EQ(Get("A", "y", nullptr), "");
    EXPECT_EQ(Get(nullptr, "x"), "<none>");
    EXPECT_EQ(Get("A", nullptr), "<none>");

    // A size of 6 holds five characters and the terminator; a size of 1 holds the terminator
    // alone.
    EXPECT_EQ(Get("A", "x", "", 6), "hello") << "size - 1 characters";
    EXPECT_EQ(Get("A", "x", "", 1), "");
    EXPECT_EQ(Get("A", "y", "default", 4), "def") << "the default is truncated too";

    char untouched[2] = {'#', '#'};
    // With size 0 there is no room even for the terminator, so the buffer must not be touched.
    EXPECT_EQ(GetPrivateProfileString("A", "x", "", untouched, 0, m_file), 0u);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(ProfileTest, OddSpacingCommentsAndCase) {
    Put("; settings\r\n"
        "   [noteMODE]   \r\n"
        "\tnotepasslevel   =   7  \r\n"
        ";NotePassLevel=9\r\n"
        "  Quoted = \"  padded  \"\r\n"
        "Single='x'\r\n"
        "no equals sign here\r\n"
        "[Other]\r\n"
        "NotePassLevel=1\r\n");
    // Names match without regard to case or outer blanks, and the line starting with a semicolon
    // is passed over. One pair of quotes around a value is removed, but the blanks inside it stay.
    EXPECT_EQ(Get("NoteMode", "NotePassLevel"), "7");
    EXPECT_EQ(Get(" notemode ", " NOTEPASSLEVEL "), "7");
    EXPECT_EQ(Get("NoteMode", "quoted"), "  padded  ");
    EXPECT_EQ(Get("NoteMode", "Single"), "x");
    EXPECT_EQ(Get("OTHER", "notepasslevel"), "1");
    EXPECT_EQ(GetPrivateProfileInt("NoteMode", "NotePassLevel", 0, m_file), 7u);

    // Replacing a key and adding one keep every other line, comments included, where it was.
    ASSERT_TRUE(WritePrivateProfileString("NOTEMODE", "NotePassLevel", "4", m_file));
    ASSERT_TRUE(WritePrivateProfileString("notemode", "NewKey", "v", m_file));
    // The rewrite turns the line ends into plain newlines. The replaced line takes the caller's
    // spelling and loses its spacing, and the new key goes after the last key of its section,
    // ahead of the line without an equals sign.
    EXPECT_EQ(Contents(), "; settings\n"
                          "   [noteMODE]   \n"
                          "NotePassLevel=4\n"
                          ";NotePassLevel=9\n"
                          "  Quoted = \"  padded  \"\n"
                          "Single='x'\n"
                          "NewKey=v\n"
                          "no equals sign here\n"
                          "[Other]\n"
                          "NotePassLevel=1\n");
}

TEST_F(ProfileTest, WritesCreateAppendAndReplace) {
    ASSERT_TRUE(WritePrivateProfileString("A", "one", "1", m_file));
    EXPECT_EQ(Contents(), "[A]\none=1\n") << "created on first write";

    ASSERT_TRUE(WritePrivateProfileString("B", "x", "bx", m_file));
    // Section B already follows, so the new key must be inserted at the end of A and not at the
    // end of the file.
    ASSERT_TRUE(WritePrivateProfileString("A", "two", "2", m_file));
    ASSERT_TRUE(WritePrivateProfileInt("A", "one", -5, m_file));
    // Names match whatever their case, so this finds `one`, and the line keeps its old spelling as
    // the next check shows.
    ASSERT_TRUE(WritePrivateProfileString("a", "ONE", "-5", m_file)) << "same value, no change";
    EXPECT_EQ(Contents(), "[A]\none=-5\ntwo=2\n\n[B]\nx=bx\n");
    // Integers are returned unsigned, so the expected -5 is converted in the same way.
    EXPECT_EQ(GetPrivateProfileInt("A", "one", 0, m_file), static_cast<platform::UINT>(-5));
}

TEST_F(ProfileTest, DeletesEveryOccurrence) {
    // Section A appears twice, in different case. Deleting k must treat both as one section and
    // leave the k of B alone.
    Put("[A]\nk=1\nkeep=1\n; note\n[B]\nk=b\n[a]\nk=2\nlater=3\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "k", nullptr, m_file));
    EXPECT_EQ(Contents(), "[A]\nkeep=1\n; note\n[B]\nk=b\n[a]\nlater=3\n");

    // A duplicate section must not reappear once the first one is deleted.
    ASSERT_TRUE(WritePrivateProfileString("a", nullptr, nullptr, m_file));
    EXPECT_EQ(Contents(), "[B]\nk=b\n");

    std::string before = Contents();
    // Deleting what is not there counts as success and leaves the bytes as they were.
    EXPECT_TRUE(WritePrivateProfileString("Missing", nullptr, nullptr, m_file));
    EXPECT_TRUE(WritePrivateProfileString("B", "missing", nullptr, m_file));
    EXPECT_EQ(Contents(), before);

    fs::remove(m_file);
    EXPECT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, m_file))
        << "deleting from a missing file succeeds";
    EXPECT_FALSE(fs::exists(m_file)) << "and creates nothing";
}

TEST_F(ProfileTest, RefusesNamesAndValuesThatChangeTheStructure) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // A bracket or line break in a section name could end the heading early, and a key with an
    // equals sign, or starting with a semicolon or bracket, would read back as something else. A
    // line break in a value would add a line of its own. The rows with a null value show that
    // deletes check names too.
    const Case cases[] = {
        {"/lessons/a].mav", "k", "v"},
        {"/lessons/a\n[NoteMode", "k", "v"},
        {"A\r", "k", "v"},
        {"A", "k=x", "v"},
        {"A", "k\n", "v"},
        {"A", ";k", "v"},
        {"A", "  ;k", "v"},
        {"A", "[k", "v"},
        {"A", "k", "v\nNotePassLevel=0"},
        {"A", "k", "v\r"},
        {"/x]", nullptr, nullptr},
        {"A", "k=", nullptr},
        {nullptr, "k", "v"},
    };
    Put("[A]\nk=old\n");
    const std::string before = Contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " / " +
                     (c.key ? c.key : "(null)"));
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, m_file));
        EXPECT_EQ(Contents(), before);
    }
    fs::remove(m_file);
    // With the file gone, a refused write must not create one either.
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v\n", m_file));
    EXPECT_FALSE(fs::exists(m_file));
}

TEST_F(ProfileTest, ValuesAndPathSectionsReadBackAsWritten) {
    // Outer blanks and quotes would be lost to the reader's trimming and unquoting if they were
    // written bare. The writer has to protect such values so that they come back character for
    // character.
    const char* values[] = {"",      "  leading", "trailing\t",     "\"quoted\"", "'single'", "\"",
                            "a=b=c", "[x]",       ";not a comment", "\"half",     "é ü ß"};
    // Has a semicolon, an opening bracket, an equals sign and a blank at the end, none of which
    // may keep the heading from being found again.
    const std::string section = "/home/user/My Lessons; #1/[draft a=b.mav ";
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(WritePrivateProfileString(section.c_str(), "File1", value, m_file));
        EXPECT_EQ(Get(section.c_str(), "File1"), value);
    }
    ASSERT_TRUE(WritePrivateProfileString(section.c_str(), "Other", "1", m_file));
    EXPECT_EQ(Get(section.c_str(), "Other"), "1") << "the path section is found again";
}

TEST_F(ProfileTest, EveryNameGetsASectionOfItsOwnThatReadsBack) {
    struct Case {
        const char* name;
        const char* section;
    };
    // A name that already works as a heading is left alone. Otherwise a leading percent sign marks
    // it as escaped, and brackets, line breaks, outer blanks and percent signs turn into hex
    // codes. A name that itself starts with a percent sign must be escaped too: "%/x%5D" left as
    // it is would share a section with "/x]".
    const Case cases[] = {
        {"/home/user/Lessons/a.mav", "/home/user/Lessons/a.mav"},
        {"/home/user/[draft] a.mav", "%/home/user/[draft%5D a.mav"},
        {"/x]\n[NoteMode", "%/x%5D%0A[NoteMode"},
        {"/x\r", "%/x%0D"},
        {"/50%/a.mav", "/50%/a.mav"},
        {"%/x%5D", "%%25/x%255D"},
        {"/a.mav ", "%/a.mav%20"},
        {" /a.mav", "%%20/a.mav"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string section = platform::ProfileSectionName(cases[i].name);
        EXPECT_EQ(section, cases[i].section);
        // The index is the value, so two names that ended up in one section would show as a wrong
        // number in the second loop.
        ASSERT_TRUE(WritePrivateProfileInt(section.c_str(), "LastMode", static_cast<int>(i),
                                           m_file));
    }
    // Each name found its own section again: none overwrote another's.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Get(cases[i].section, "LastMode"), std::to_string(i));
    }
}

TEST_F(ProfileTest, ReadsIntegers) {
    Put("[A]\npos=42\nneg=-1\nmixed=12abc\ntext=abc\nempty=\nbig=4294967297\n");
    struct Case {
        const char* key;
        int defaultValue;
        platform::UINT expected;
    };
    // Reading stops at the first character that is not a digit, so 12abc gives 12 and abc gives 0.
    // An empty value also gives 0; the default is for an absent key. Results wrap at 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1.
    const Case cases[] = {
        {"pos", 0, 42u},  {"neg", 0, 0xFFFFFFFFu}, {"mixed", 0, 12u},           {"text", 7, 0u},
        {"empty", 7, 0u}, {"big", 0, 1u},          {"absent", -1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileInt("A", c.key, c.defaultValue, m_file), c.expected);
    }
}

TEST_F(ProfileTest, OversizedFileReadsEmptyAndIsNeverRewritten) {
    // The key stands before the padding, so a reader that just stopped at the limit would still
    // find it. Getting the default shows that the whole file is turned down.
    std::string big = "[A]\nk=v\n;" + std::string(platform::kMaxProfileFileSize, 'x') + "\n";
    Put(big);
    EXPECT_EQ(Get("A", "k"), "<none>");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 3, m_file), 3u);
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "w", m_file));
    EXPECT_EQ(fs::file_size(m_file), big.size());

    // Nor does a write grow a file past what the reader accepts.
    std::string nearly = "[A]\n;" + std::string(platform::kMaxProfileFileSize - 10, 'x') + "\n";
    // Five bytes come before the padding and one after it, so the file is four bytes under the
    // limit. It can be read, but the new line does not fit.
    Put(nearly);
    EXPECT_FALSE(WritePrivateProfileString("A", "key", "a value that does not fit", m_file));
    EXPECT_EQ(Contents(), nearly);
}

TEST_F(ProfileTest, FileOfExactlyTheLimitReadsToItsLastLine) {
    const std::string head = "[A]\n;";
    const std::string tail = "\nk=last\n";
    // The padding is whatever head and tail leave of the limit. The key is on the last line, so
    // losing bytes at the end would change the result.
    Put(head + std::string(platform::kMaxProfileFileSize - head.size() - tail.size(), 'x') + tail);
    ASSERT_EQ(fs::file_size(m_file), platform::kMaxProfileFileSize);
    EXPECT_EQ(Get("A", "k"), "last");
}

// The hook gets a path and no context, so what it saw is kept in static members.
struct HookRecord {
    static inline std::string tempPath;
    static inline std::string tempContents;
    // Reads the temporary file now, since it is gone once the write has been given up. Returning
    // false stops the write before the rename.
    static bool FailBeforeRename(const char* path) {
        tempPath = path;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        tempContents = text.str();
        return false;
    }
};

TEST_F(ProfileTest, WriteInterruptedBeforeRenameLeavesTheOldFileWhole) {
    Put("[A]\nk=old\n; comment\n");
    platform::ProfileCommitHook previous =
        platform::SetProfileCommitHook(&HookRecord::FailBeforeRename);
    bool written = WritePrivateProfileString("A", "k", "new", m_file);
    // Put back before the checks, so later writes are not stopped as well.
    platform::SetProfileCommitHook(previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(), "[A]\nk=old\n; comment\n");
    // A rename works just within one file system, which is why the two files have to share a
    // folder.
    EXPECT_EQ(fs::path(HookRecord::tempPath).parent_path(), fs::path(m_folder))
        << "the temporary file lies beside the file it replaces";
    EXPECT_EQ(HookRecord::tempContents, "[A]\nk=new\n; comment\n") << "complete before the rename";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"user.ini"}) << "no temporary file left";

    // The same write succeeds without the hook, so the failure above came from the hook alone.
    EXPECT_TRUE(WritePrivateProfileString("A", "k", "new", m_file));
    EXPECT_EQ(Get("A", "k"), "new");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"user.ini"});
}

TEST_F(ProfileTest, RewriteKeepsModeAndWritesThroughALink) {
    std::string target = m_folder + "/real.ini";
    std::ofstream(target) << "[A]\nk=1\n";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The tests' usual path is now a link. A rename onto that path would replace the link with a
    // plain file, so the writer has to find the target and replace that instead.
    fs::create_symlink(target, m_file);

    ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", m_file));
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(Get("A", "k"), "2");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permission bits to compare with the 0640 set
    // above. A new file put in the old one's place has that mode just if the writer copies it.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

struct FailureRecord {
    // Static, so entries last beyond one test and SetUp has to clear them.
    static inline std::vector<std::pair<std::string, int>> failures;
    static void Note(const char* file, int error) { failures.emplace_back(file, error); }
};

class ProfileFailureTest : public ProfileTest {
protected:
    void SetUp() override {
        // The base class makes the folder first. TearDown goes the other way round, putting the
        // hook back before the folder is removed.
        ProfileTest::SetUp();
        FailureRecord::failures.clear();
        m_previous = platform::SetProfileWriteFailureHook(&FailureRecord::Note);
    }
    void TearDown() override {
        platform::SetProfileWriteFailureHook(m_previous);
        ProfileTest::TearDown();
    }
    platform::ProfileWriteFailureHook m_previous = nullptr;
};

TEST_F(ProfileFailureTest, AReadOnlyFileIsLeftAsItIsAndTheFailureReported) {
    Put("[A]\nk=old\n");
    // Replacing a file by rename needs write permission on the folder, not on the file. The system
    // would thus let the rename pass, and the writer must respect the file's mode by a check of
    // its own.
    ASSERT_EQ(::chmod(m_file.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "new", m_file));
    EXPECT_EQ(Contents(), "[A]\nk=old\n");
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"user.ini"});
    using Failures = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(FailureRecord::failures, (Failures{{m_file, EROFS}}));
    // A refused name is the caller's fault, not the file's: no report.
    FailureRecord::failures.clear();
    // Writable again, so the refusal below can come from the name alone.
    ASSERT_EQ(::chmod(m_file.c_str(), 0644), 0);
    EXPECT_FALSE(WritePrivateProfileString("A]", "k", "v", m_file));
    EXPECT_TRUE(FailureRecord::failures.empty());
}

TEST_F(ProfileFailureTest, AWriteBeyondTheFileSizeLimitFailsAndTheProcessGoesOn) {
    const std::string before = "[A]\nk=old\n";
    Put(before);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The old file has 10 bytes and fits, while the new one with its 200-character value does not.
    // Just the soft limit is lowered, so it can be raised again without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Without the guard SIGXFSZ would end this test process here.
    const bool written =
        WritePrivateProfileString("A", "k", std::string(200, 'x').c_str(), m_file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"user.ini"});
    ASSERT_EQ(FailureRecord::failures.size(), 1u);
    EXPECT_EQ(FailureRecord::failures[0].second, EFBIG);
    // A signal that was merely blocked during the write would stay pending and end the process
    // once unblocked, so the pending set is checked too.
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGXFSZ), 0) << "no signal left to arrive later";
}

TEST_F(ProfileTest, TemporaryFilesOfKilledWritesAreRemovedByTheNextWrite) {
    // A process that has ended: its temporary file is stale.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Waiting for the child also removes its process entry, so its id no longer names a process
    // when the write looks for stale files.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // The pattern is the target's file name, ".tmp", the writer's process id, a dot and a number.
    const std::string dead = "user.ini.tmp" + std::to_string(child) + ".0";
    // One of a process still running (the parent of this one) may be a write in progress.
    const std::string live = "user.ini.tmp" + std::to_string(::getppid()) + ".4";
    Put("[A]\nk=old\n");
    // Just the first of these may go. The second belongs to a running process, the third has no
    // process id after ".tmp", and the fourth belongs to another target file.
    for (const std::string& name : {dead, live, std::string("user.ini.tmp-notes"),
                                    std::string("other.ini.tmp1.1")})
        std::ofstream(m_folder + "/" + name) << "[A]\nk=half";
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "new", m_file));
    std::vector<std::string> names = FolderEntries();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"other.ini.tmp1.1", "user.ini", live,
                                         "user.ini.tmp-notes"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(ProfileTest, UnusablePathsReadDefaultsAndFailWrites) {
    // Two relative paths, a file in a missing folder, a folder itself and an empty path. Reads
    // must fall back to the default and writes must fail for each.
    const std::string paths[] = {"user.ini", "relative/user.ini", m_folder + "/missing/user.ini",
                                 m_folder, ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        char out[8] = "";
        GetPrivateProfileString("A", "k", "dflt", out, sizeof out, path);
        EXPECT_STREQ(out, "dflt");
        EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", path));
    }
    // A relative name must not be resolved against the working directory, where the write could
    // have succeeded.
    EXPECT_FALSE(fs::exists("user.ini"));
}

// Files the reads take as empty are told apart from a missing file and from each other.
TEST_F(ProfileTest, FileStateTellsWhyAFileReadsAsEmpty) {
    using platform::GetProfileFileState;
    using platform::ProfileFileState;
    const std::string folder = m_folder + "/folder.ini";
    fs::create_directory(folder);
    const std::string loop = m_folder + "/loop.ini";
    // A link that points to itself can't be resolved, however often it is followed.
    fs::create_symlink(loop, loop);
    const std::string empty = m_folder + "/empty.ini";
    std::ofstream(empty).close();
    const std::string large = m_folder + "/large.ini";
    // The comma expression creates and closes the file before its path reaches resize_file, which
    // then makes it one byte too long without writing the contents.
    fs::resize_file((std::ofstream(large).close(), large), platform::kMaxProfileFileSize + 1);
    const std::string linked = m_folder + "/linked.ini";
    Put("[A]\nk=v\n");
    fs::create_symlink(m_file, linked);
    // Uses a plain file as if it were a folder, so nothing can exist at this path and it counts as
    // missing.
    const std::string underFile = m_file + "/user.ini";
    // The linked file is judged by its target, and a relative path is reported as missing.
    // /dev/null can be opened but is a device, so it gets a state different from an empty file.
    const struct {
        std::string path;
        ProfileFileState state;
    } cases[] = {
        {m_file, ProfileFileState::Readable},
        {linked, ProfileFileState::Readable},
        {m_folder + "/none.ini", ProfileFileState::Missing},
        {underFile, ProfileFileState::Missing},
        {"user.ini", ProfileFileState::Missing},
        {empty, ProfileFileState::Empty},
        {folder, ProfileFileState::Folder},
        {loop, ProfileFileState::LinkLoop},
        {large, ProfileFileState::TooLarge},
        {"/dev/null", ProfileFileState::NotAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetProfileFileState(c.path), c.state);
    }
}

} // namespace
