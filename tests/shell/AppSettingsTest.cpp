/*
 * Checks how the note-mode options, the phrase-mode options and the lessons folder are read from
 * and written to one settings file. Some tests put raw text in the file and compare what the load
 * functions return; others save first, then load again or look at the text itself. Phrase-mode
 * numbers are forced into a range on load, while note-mode numbers come back as they stand. Whole
 * option structs are compared, with their values listed in member order, which for note mode is
 * not the order of the keys in a saved file.
 */
#include "shell/AppSettings.h"

#include "SettingsFile.h"

#include <string>

namespace {

using shell_test::SettingsFileTest;

class AppSettingsTest : public SettingsFileTest {};

TEST_F(AppSettingsTest, DefaultsFromAMissingAndFromAnEmptyFile) {
    // The missing file has to come first, because Put creates it for the second pass.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty file" : "missing file");
        if (exists)
            Put("");
        EXPECT_EQ(LoadNoteModeOptions(m_file), (NoteModeOptions{3, 880, 3, 0, 2, 50, 0, 2, 1, 1}));
        EXPECT_EQ(LoadPhraseModeOptions(m_file), (PhraseModeOptions{90, 100, 120}));
        EXPECT_EQ(LoadLessonsDir(m_file, "/opt/mavon/Lessons"), "/opt/mavon/Lessons");
    }
}

// PassPercentage is held to 1 to 100 and both accuracy values to 0 to 400.
TEST_F(AppSettingsTest, PhraseModeValuesAreClampedOnLoad) {
    struct Case {
        const char* key;
        const char* text;
        // A pointer to member lets each row name the field it checks, so one loop serves all three
        // keys.
        std::uint32_t PhraseModeOptions::*member;
        std::uint32_t expected;
    };
    // The rows sit on and just past the limits. A negative number ends at the upper limit, as it
    // would when taken as unsigned: -5 is 4294967291 in 32 bits, cut to 100. Text without a number
    // counts as 0, which PassPercentage raises to 1, and "150 20" gives its leading 150.
    const Case cases[] = {
        {"PassPercentage", "0", &PhraseModeOptions::PassPercentage, 1},
        {"PassPercentage", "1", &PhraseModeOptions::PassPercentage, 1},
        {"PassPercentage", "2", &PhraseModeOptions::PassPercentage, 2},
        {"PassPercentage", "99", &PhraseModeOptions::PassPercentage, 99},
        {"PassPercentage", "250", &PhraseModeOptions::PassPercentage, 100},
        {"PassPercentage", "-5", &PhraseModeOptions::PassPercentage, 100},
        {"PassPercentage", "many", &PhraseModeOptions::PassPercentage, 1},
        {"AccuracyStartPercentage", "0", &PhraseModeOptions::AccuracyStartPercentage, 0},
        {"AccuracyStartPercentage", "400", &PhraseModeOptions::AccuracyStartPercentage, 400},
        {"AccuracyStartPercentage", "401", &PhraseModeOptions::AccuracyStartPercentage, 400},
        {"AccuracyEndPercentage", "-1", &PhraseModeOptions::AccuracyEndPercentage, 400},
        {"AccuracyEndPercentage", "0", &PhraseModeOptions::AccuracyEndPercentage, 0},
        {"AccuracyEndPercentage", "150 20", &PhraseModeOptions::AccuracyEndPercentage, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // Hand-edited: other case, blanks around the key and the value.
        Put(std::string("; edited\n[phrasemode]\n  ") + c.key + " =  " + c.text + "  \n");
        EXPECT_EQ(LoadPhraseModeOptions(m_file).*c.member, c.expected);
    }
}

TEST_F(AppSettingsTest, NoteModeValuesAreTakenAsRead) {
    // Negative and very large values pass unchanged. A stored 0 is kept and not replaced by the
    // default, as MissedTargetRepeatCount shows with its default of 3. As in phrase mode, "x"
    // reads as 0 and "7 8" as 7.
    Put("[NoteMode]\n"
        "NotePassLevel=15\n"
        "NoteModeCustomPassTime=-40\n"
        "MissedTargetRepeatCount=0\n"
        "SessionLengthType=x\n"
        "SessionLengthSectionTraverseCount=20000\n"
        "SessionLengthTargetCount=7 8\n"
        "TimerWindowRescale=2\n"
        "TimerWindowPassAreaRatio=99999\n"
        "TimerWindowShowHitGraph=-1\n"
        "TimerWindowShowShieldsBar=0\n");
    EXPECT_EQ(LoadNoteModeOptions(m_file),
              (NoteModeOptions{15, -40, 0, 0, 20000, 7, 2, 99999, -1, 0}));
}

TEST_F(AppSettingsTest, EveryKeyRoundTrips) {
    // Every value here and in the phrase options differs from its default, so a key that was not
    // saved or not loaded would show up in the comparison.
    const NoteModeOptions note{0, 10000, 1, 1, 7, 120, 1, 10, 0, 0};
    const PhraseModeOptions phrase{100, 0, 400};
    // Holds characters that have a meaning in the file format (semicolon, hash, brackets, equals
    // sign) and ends in a blank. Blanks around a hand-edited value are dropped, so saving must
    // protect this one.
    const std::string folder = "/home/user/My Lessons; #2 [a=b]/" + std::string(200, 'x') + " ";
    ASSERT_GT(folder.size(), 200u) << "longer than the original buffers";
    // All three go to the same file, so each save must also leave the other sections intact.
    ASSERT_TRUE(SaveNoteModeOptions(note, m_file));
    ASSERT_TRUE(SavePhraseModeOptions(phrase, m_file));
    ASSERT_TRUE(SaveLessonsDir(folder, m_file));

    EXPECT_EQ(LoadNoteModeOptions(m_file), note);
    EXPECT_EQ(LoadPhraseModeOptions(m_file), phrase);
    EXPECT_EQ(LoadLessonsDir(m_file, "/default"), folder);
    // In the note-mode dialog's order of storing.
    EXPECT_NE(Contents().find("[NoteMode]\n"
                              "NotePassLevel=0\n"
                              "NoteModeCustomPassTime=10000\n"
                              "TimerWindowRescale=1\n"
                              "SessionLengthType=1\n"
                              "SessionLengthSectionTraverseCount=7\n"
                              "SessionLengthTargetCount=120\n"
                              "TimerWindowPassAreaRatio=10\n"
                              "TimerWindowShowHitGraph=0\n"
                              "TimerWindowShowShieldsBar=0\n"
                              "MissedTargetRepeatCount=1\n"),
              std::string::npos)
        << Contents();
    // Searched for separately from the note-mode block, so the order of the two sections is left
    // open.
    EXPECT_NE(Contents().find("[PhraseMode]\nPassPercentage=100\nAccuracyStartPercentage=0\n"
                              "AccuracyEndPercentage=400\n"),
              std::string::npos);
}

TEST_F(AppSettingsTest, LessonsDirThatCannotBeStoredKeepsThePreviousValue) {
    ASSERT_TRUE(SaveLessonsDir("/home/user/Lessons", m_file));
    // Written as it stands, the line break would open a [NoteMode] section and set NotePassLevel
    // to 0. The save must refuse it and leave the file alone, which the next two checks confirm.
    EXPECT_FALSE(SaveLessonsDir("/home/user/evil\n[NoteMode]\nNotePassLevel=0", m_file));
    EXPECT_EQ(LoadLessonsDir(m_file, "/default"), "/home/user/Lessons");
    EXPECT_EQ(LoadNoteModeOptions(m_file), NoteModeOptions{});

    ASSERT_TRUE(SaveLessonsDir("", m_file));
    EXPECT_EQ(LoadLessonsDir(m_file, "/default"), "/default") << "empty means the default";
    // Saving accepts these 5001 characters; it is the load that turns them down and returns the
    // fallback.
    ASSERT_TRUE(SaveLessonsDir("/" + std::string(5000, 'x'), m_file));
    EXPECT_EQ(LoadLessonsDir(m_file, "/default"), "/default") << "no path is that long";
}

} // namespace
