// The option dialogs, the statistics and the About box: each driven through the exchange test
// runner by the command that runs it, with the framework's messages and the keys written; their
// layouts checked to fit, and each shown once on Qt's offscreen platform for review.

#include "framework/Dialog.h"
#include "framework/DialogTestRunner.h"
#include "platform/Profile.h"
#include "shell/AboutDlg.h"
#include "shell/FileInfo.h"
#include "shell/MavApp.h"
#include "shell/NoteModeDlg.h"
#include "shell/PhraseModeDlg.h"
#include "shell/ScoreDlg.h"
#include "shell/ShellResources.h"
#include "shell/StageSections.h"
#include "shell/StatisticsDlg.h"

#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every dialog run through `script` instead of on the screen.
class ScriptedDialogs : public fw::DialogRunner {
public:
    // Registers itself for its whole lifetime and keeps the runner it displaces, so the destructor
    // can put that one back. Several may live in one test: the newest is in force, and destruction
    // in reverse order restores them one by one.
    explicit ScriptedDialogs(std::function<void(fw::DialogTestRunner&)> script)
        : m_script(std::move(script)), m_previous(fw::SetDialogRunner(this)) {}
    ~ScriptedDialogs() override { fw::SetDialogRunner(m_previous); }
    // Opens the dialog, lets the script work on it and hands the result to the caller as a modal
    // run would. A script that leaves the dialog without a result gives -1.
    int RunModal(fw::Dialog& dialog) override {
        fw::DialogTestRunner run(dialog);
        run.Open();
        m_script(run);
        ++m_runs;
        return run.Result().value_or(-1);
    }
    int Runs() const { return m_runs; }

private:
    std::function<void(fw::DialogTestRunner&)> m_script;
    fw::DialogRunner* m_previous;
    int m_runs = 0;
};

// Keeps the order of the messages, so a comparison with a one-element list also proves that no
// second message came.
std::vector<std::string> Texts(const testing_support::RecordingMessageHook& hook) {
    std::vector<std::string> texts;
    for (const auto& message : hook.Messages())
        texts.push_back(message.text);
    return texts;
}

// An application object with its folders and settings, without windows.
class OptionDialogsTest : public testing::Test {
protected:
    // mkdtemp writes the unique name over the six X characters in place, so the pattern has to be
    // a writable string and m_folder is taken from it only afterwards. The current folder is noted
    // first, because TearDown needs it even when the ASSERT ends SetUp early.
    void SetUp() override {
        m_cwd = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "mavon-options-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "Lessons");
    }
    // The application goes first, while its folders still exist. The current folder is set back
    // before the temporary tree is deleted, so that a later test does not start in a folder that
    // is gone.
    void TearDown() override {
        m_app.reset();
        fs::current_path(m_cwd);
        fs::remove_all(m_folder);
    }
    // Writes the settings before LoadSettings reads them; the temporary stream is closed at the
    // end of its statement. With no text given no file is made, which lets a test take the file's
    // mere existence as proof of a write.
    void Start(const std::string& settings = {}) {
        fs::create_directories(m_folder / "User");
        if (!settings.empty())
            std::ofstream(Settings()) << settings;
        m_app = std::make_unique<CMavApp>();
        m_app->SetProgramFolder(m_folder.string());
        ASSERT_TRUE(m_app->InitPaths());
        m_app->LoadSettings();
    }
    std::string Settings() const { return (m_folder / "User" / "user.ini").string(); }
    std::string SettingsText() const {
        std::ifstream in(Settings(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Key(const char* section, const char* key) const {
        char value[256];
        platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value, Settings());
        return value;
    }

    fs::path m_cwd;
    fs::path m_folder;
    testing_support::RecordingMessageHook m_hook;
    std::unique_ptr<CMavApp> m_app;
};

struct BadField {
    int id;
    const char* text;
    const char* message;
};

TEST_F(OptionDialogsTest, NoteModeRefusesEachBadFieldWithItsMessageAndWritesNothing) {
    Start();
    // 99 and 10001 stand just outside the range 100 to 10000. Text that is no number, the empty
    // field included, gets a message of its own, while "-5" reads as a number and fails on the
    // range.
    const BadField cases[] = {
        {IDC_NOTE_REPEAT_COUNT, "0", "Please enter an integer between 1 and 10000."},
        {IDC_NOTE_REPEAT_COUNT, "ten", "Please enter an integer."},
        {IDC_NOTE_CUSTOM_TIME, "99", "Please enter an integer between 100 and 10000."},
        {IDC_NOTE_CUSTOM_TIME, "10001", "Please enter an integer between 100 and 10000."},
        {IDC_NOTE_TRAVERSE_COUNT, "10001", "Please enter an integer between 1 and 10000."},
        {IDC_NOTE_TARGET_COUNT, "-5", "Please enter an integer between 1 and 10000."},
        {IDC_NOTE_AREA_RATIO, "11", "Please enter an integer between 1 and 10."},
        {IDC_NOTE_AREA_RATIO, "", "Please enter an integer."},
    };
    for (const BadField& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        m_hook.Clear();
        ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
            run.Type(c.id, c.text);
            run.Click(fw::IDOK);
            // A refused OK must leave the dialog open with the focus on the field at fault; the
            // script then closes it itself to end the run.
            EXPECT_TRUE(run.IsOpen());
            EXPECT_EQ(run.Controls().Focus(), c.id);
            run.Close();
        });
        m_app->OnNoteModeOptions();
        EXPECT_EQ(Texts(m_hook), std::vector<std::string>{c.message});
    }
    // Start was given no settings, so the file could only come from one of the refused runs.
    EXPECT_FALSE(fs::exists(Settings()));
}

TEST_F(OptionDialogsTest, NoteModeOpensWithTheSettingsAndOkWritesTheTenKeys) {
    // A pass level the dialog has no button for.
    Start("[NoteMode]\nNotePassLevel=15\nTimerWindowShowHitGraph=7\nTimerWindowRescale=1\n");
    ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
        // The ids from the custom button up to the tenth level button must lie in one unbroken row
        // for this loop. None is checked, since 15 matches no button.
        for (int id = IDC_NOTE_PASS_CUSTOM; id <= IDC_NOTE_PASS_LEVEL1 + 9; ++id)
            EXPECT_EQ(run.Controls().GetCheck(id), 0) << id;
        // The file's 7 shows as a plain check mark, and OK writes it back as 1 below.
        EXPECT_EQ(run.Controls().GetCheck(IDC_NOTE_HIT_GRAPH), 1);
        EXPECT_EQ(run.Controls().GetCheck(IDC_NOTE_RESCALE_ON), 1);
        EXPECT_EQ(run.Controls().GetText(IDC_NOTE_CUSTOM_TIME), "880");
        EXPECT_EQ(run.Controls().GetText(IDC_NOTE_TRAVERSE_COUNT), "2");
        EXPECT_EQ(run.Controls().GetText(IDC_NOTE_TARGET_COUNT), "50");
        // The numbers typed in this script are limits of their ranges (10000, 1, 10000 and 10),
        // which must still be accepted.
        run.Type(IDC_NOTE_CUSTOM_TIME, "10000");
        run.Click(IDC_NOTE_SESSION_FIXED);
        run.Type(IDC_NOTE_TARGET_COUNT, "1");
        run.Type(IDC_NOTE_REPEAT_COUNT, "10000");
        run.Click(IDC_NOTE_RESCALE_OFF);
        run.Type(IDC_NOTE_AREA_RATIO, "10");
        run.Click(IDC_NOTE_SHIELDS);
        run.Click(fw::IDOK);
        EXPECT_FALSE(run.IsOpen());
    });
    m_app->OnNoteModeOptions();
    EXPECT_TRUE(Texts(m_hook).empty());
    const NoteModeOptions& o = m_app->NoteOptions();
    // No pass button was checked and none was clicked, so OK turns the stored 15 into level 1
    // instead of keeping it.
    EXPECT_EQ(o.NotePassLevel, 1);
    EXPECT_EQ(o.NoteModeCustomPassTime, 10000);
    EXPECT_EQ(o.SessionLengthType, 1);
    EXPECT_EQ(o.TimerWindowShowShieldsBar, 0);
    const char* section = "NoteMode";
    EXPECT_EQ(Key(section, "NotePassLevel"), "1");
    EXPECT_EQ(Key(section, "NoteModeCustomPassTime"), "10000");
    EXPECT_EQ(Key(section, "TimerWindowRescale"), "0");
    EXPECT_EQ(Key(section, "SessionLengthType"), "1");
    // Neither given in the settings nor typed: OK writes the untouched default as well.
    EXPECT_EQ(Key(section, "SessionLengthSectionTraverseCount"), "2");
    EXPECT_EQ(Key(section, "SessionLengthTargetCount"), "1");
    EXPECT_EQ(Key(section, "TimerWindowPassAreaRatio"), "10");
    EXPECT_EQ(Key(section, "TimerWindowShowHitGraph"), "1");
    EXPECT_EQ(Key(section, "TimerWindowShowShieldsBar"), "0");
    EXPECT_EQ(Key(section, "MissedTargetRepeatCount"), "10000");

    // A level chosen reads as its index; Cancel afterwards changes nothing.
    ScriptedDialogs level([&](fw::DialogTestRunner& run) {
        EXPECT_EQ(run.Controls().GetCheck(IDC_NOTE_PASS_LEVEL1), 1);
        // The stored level is the button's distance from the first one plus one: 6 + 1 = 7.
        run.Click(IDC_NOTE_PASS_LEVEL1 + 6);
        run.Click(fw::IDOK);
    });
    m_app->OnNoteModeOptions();
    EXPECT_EQ(Key(section, "NotePassLevel"), "7");
    // Taken before the cancelled run, so the whole file can be compared and not just the keys
    // whose controls were changed.
    const std::string written = SettingsText();
    ScriptedDialogs cancel([&](fw::DialogTestRunner& run) {
        run.Click(IDC_NOTE_PASS_CUSTOM);
        run.Type(IDC_NOTE_AREA_RATIO, "3");
        run.Close();
    });
    m_app->OnNoteModeOptions();
    EXPECT_EQ(m_app->NoteOptions().NotePassLevel, 7);
    EXPECT_EQ(SettingsText(), written);
}

TEST_F(OptionDialogsTest, PhraseModeChecksItsRangesAndWritesThreeKeys) {
    Start();
    // "-1" and "x" are refused as text and not by the range, unlike the note mode fields, where
    // "-5" gets the range message. The start window's range includes 0, so only its upper side is
    // tried here.
    const BadField cases[] = {
        {IDC_PHRASE_PASS, "0", "Please enter an integer between 1 and 100."},
        {IDC_PHRASE_PASS, "101", "Please enter an integer between 1 and 100."},
        {IDC_PHRASE_PASS, "-1", "Please enter a positive integer."},
        {IDC_PHRASE_START_WINDOW, "401", "Please enter an integer between 0 and 400."},
        {IDC_PHRASE_END_WINDOW, "x", "Please enter a positive integer."},
    };
    for (const BadField& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        m_hook.Clear();
        ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
            run.Type(c.id, c.text);
            run.Click(fw::IDOK);
            EXPECT_TRUE(run.IsOpen());
            run.Close();
        });
        m_app->OnPhraseModeOptions();
        EXPECT_EQ(Texts(m_hook), std::vector<std::string>{c.message});
    }
    EXPECT_FALSE(fs::exists(Settings()));

    // The defaults still show after five refused runs, so nothing typed there was kept. The new
    // values are again limits: 100, 0 and 400.
    ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
        EXPECT_EQ(run.Controls().GetText(IDC_PHRASE_PASS), "90");
        EXPECT_EQ(run.Controls().GetText(IDC_PHRASE_START_WINDOW), "100");
        EXPECT_EQ(run.Controls().GetText(IDC_PHRASE_END_WINDOW), "120");
        run.Type(IDC_PHRASE_PASS, "100");
        run.Type(IDC_PHRASE_START_WINDOW, "0");
        run.Type(IDC_PHRASE_END_WINDOW, "400");
        run.Click(fw::IDOK);
    });
    m_app->OnPhraseModeOptions();
    EXPECT_EQ(m_app->PhraseOptions(), (PhraseModeOptions{100, 0, 400}));
    EXPECT_EQ(Key("PhraseMode", "PassPercentage"), "100");
    EXPECT_EQ(Key("PhraseMode", "AccuracyStartPercentage"), "0");
    EXPECT_EQ(Key("PhraseMode", "AccuracyEndPercentage"), "400");
}

// No application object is needed: ScoreOptionsRunner works on the options passed to it and tells
// by its result whether OK was chosen.
TEST_F(OptionDialogsTest, ScoreOptionsReachTheirOwnCheckBoxesAndComeBackOnlyOnOk) {
    // Each option alone, so a box wired to the wrong option shows.
    struct Case {
        std::int32_t ScoreOptions::*option;
        int box;
    };
    // The box ids do not follow the order of the options: WrongNoteHeads has 1061 and
    // WrongNoteRolls 1060. Keep the pairs as they are when adding a row.
    const Case cases[] = {
        {&ScoreOptions::WrongNoteHeads, 1061},     {&ScoreOptions::WrongNoteRolls, 1060},
        {&ScoreOptions::CompMultbeatRests, 1063},  {&ScoreOptions::SoftenSyncopation, 1062},
        {&ScoreOptions::ShowMeasureMarkers, 1064}, {&ScoreOptions::EnableExceptionBeaming, 1065},
        {&ScoreOptions::FlatBeams, 1104},          {&ScoreOptions::SmoothBeamLines, 1105},
        {&ScoreOptions::ShowFingering, 1106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ScoreOptions options;
        options.*c.option = 1;
        ScriptedDialogs dialogs([&](fw::DialogTestRunner& run) {
            for (const Case& other : cases)
                EXPECT_EQ(run.Controls().GetCheck(other.box), other.box == c.box ? 1 : 0)
                    << other.box;
            // Takes back the one option that was set. Were the box stored to a different option,
            // the one set would remain 1 and the comparison with the empty options would fail.
            run.Click(c.box);
            run.Click(fw::IDOK);
        });
        ScoreOptionsRunner runner;
        EXPECT_TRUE(runner.Run(options));
        EXPECT_EQ(options, ScoreOptions{});
    }
    ScoreOptions options;
    options.FlatBeams = 1;
    ScriptedDialogs cancel([](fw::DialogTestRunner& run) {
        // One box is cleared and another checked before closing, so a change leaking through in
        // either direction would show.
        run.Click(1104);
        run.Click(1106);
        run.Close();
    });
    ScoreOptionsRunner runner;
    EXPECT_FALSE(runner.Run(options));
    ScoreOptions expected;
    expected.FlatBeams = 1;
    EXPECT_EQ(options, expected);
}

TEST_F(OptionDialogsTest, StageDialogOfALessonWithOneStage) {
    // No application object is started here, so the test loads the program's strings itself before
    // the dialog opens.
    LoadProgramStrings();
    dStageSections dialog;
    // The count is the upper end of the accepted range, which shrinks to 1 to 1 here, and it
    // decides between the singular and the plural text.
    dialog.m_stageCount = 1;
    dialog.m_stage = 1;
    dialog.m_sectionLength = 4;
    fw::DialogTestRunner run(dialog);
    run.Open();
    EXPECT_EQ(run.Controls().GetText(1014), "There is 1 Stage");
    // Both tries run in the same open dialog, each text replacing the last; the valid "1"
    // afterwards shows that a refusal leaves the dialog usable.
    for (const char* stage : {"2", "-1"}) {
        m_hook.Clear();
        run.Type(1010, stage);
        run.Click(fw::IDOK);
        EXPECT_TRUE(run.IsOpen()) << stage;
        EXPECT_EQ(Texts(m_hook),
                  std::vector<std::string>{"Please enter an integer between 1 and 1."})
            << stage;
    }
    run.Type(1010, "1");
    run.Click(fw::IDOK);
    EXPECT_EQ(run.Result(), fw::IDOK);
}

TEST_F(OptionDialogsTest, FileInfoClosesWithOkWhateverThePathsLength) {
    dFileInfo dialog;
    // 14 + 200 + 11 = 225 characters, which OK must not refuse for their length.
    dialog.m_fileName = "/home/student/" + std::string(200, 'x') + "/lesson.mav";
    dialog.m_title = "Basics";
    dialog.m_songText = "line one\r\nline two";
    dialog.m_stagesText = "1 Stage";
    fw::DialogTestRunner run(dialog);
    run.Open();
    EXPECT_EQ(run.Controls().GetText(1069), dialog.m_fileName);
    EXPECT_EQ(run.Controls().GetText(1073), dialog.m_songText);
    EXPECT_EQ(run.Controls().GetText(1074), "1 Stage");
    run.Click(fw::IDOK);
    EXPECT_EQ(run.Result(), fw::IDOK);
    EXPECT_TRUE(Texts(m_hook).empty());
}

TEST_F(OptionDialogsTest, StatisticsShowThisRunAndEveryRun) {
    Start("[ActiveTime]\nNoteModeActiveTotal=2 0 0\nPhraseModeActiveTotal=0 0 59\n");
    // Comes before the additions, so that they count as this run's time on top of the totals in
    // the file, 7200 and 59 seconds.
    m_app->ResetActiveTimes();
    m_app->AddNoteModeTime(3725);
    m_app->AddPhraseModeTime(1);
    ScriptedDialogs dialogs([](fw::DialogTestRunner& run) {
        // The first three fields are this run's note time, phrase time and their sum: 3725 s is
        // 1:02:05, and 1 s more gives 1:02:06. The last three include the file's totals: 7200 +
        // 3725 = 10925 s is 3:02:05, 59 + 1 = 60 s is 0:01:00, and together 10985 s is 3:03:05.
        EXPECT_EQ(run.Controls().GetText(1054), "1:02:05");
        EXPECT_EQ(run.Controls().GetText(1055), "0:00:01");
        EXPECT_EQ(run.Controls().GetText(1056), "1:02:06");
        EXPECT_EQ(run.Controls().GetText(1057), "3:02:05");
        EXPECT_EQ(run.Controls().GetText(1058), "0:01:00");
        EXPECT_EQ(run.Controls().GetText(1059), "3:03:05");
        run.Click(fw::IDOK);
    });
    m_app->OnStatistics();
    // The checks sit in the script, so without this count the test would pass even if the dialog
    // never ran.
    EXPECT_EQ(dialogs.Runs(), 1);
}

// Installed for every user, the program's folder is not the user's to write: "User" cannot be
// made there (here a file of that name stands in its way), so the settings go to the user's own
// data folder.
TEST_F(OptionDialogsTest, SettingsGoToTheUsersDataFolderWhenTheProgramsFolderIsNotWritable) {
    std::ofstream(m_folder / "User") << "not a folder";
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied, because the pointer from getenv may no longer be good once setenv has changed the
    // variable; after that, saved only tells whether the variable was set at all.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (m_folder / "home").c_str(), 1);
    // Start cannot be used here, as it makes the "User" folder itself.
    CMavApp app;
    app.SetProgramFolder(m_folder.string());
    const bool made = app.InitPaths();
    // The environment is put back before the ASSERT, which would leave the test at once and hand
    // the changed variable on to later tests.
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(made);
    EXPECT_EQ(app.SettingsPath(), (m_folder / "home" / "mavon" / "User" / "user.ini").string());
    EXPECT_TRUE(fs::is_directory(m_folder / "home" / "mavon" / "User"));
    EXPECT_EQ(app.LessonsFolder(), (m_folder / "Lessons").string());
}

// The program's folder made read-only after the program had been used there: the settings
// kept so far go with the user, once.
TEST_F(OptionDialogsTest, SettingsLeftInAReadOnlyProgramFolderAreTakenOverOnce) {
    fs::create_directories(m_folder / "User");
    std::ofstream(m_folder / "User" / "user.ini")
        << "[ActiveTime]\nNoteModeActiveTotal=5 0 0\n[/l/a.mav]\nPhHighestStagePassed=3\n";
    // Reading and entering stay allowed, so the old file can still be copied, but the owner's
    // write permission is gone.
    fs::permissions(m_folder / "User", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::others_read);
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (m_folder / "home").c_str(), 1);
    auto readFile = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto value = [](const std::string& file, const char* section, const char* key) {
        char text[64];
        platform::GetPrivateProfileString(section, key, "<none>", text, sizeof text, file);
        return std::string(text);
    };
    // One whole start of the program: the application is gone again when the path is returned.
    auto start = [&] {
        CMavApp app;
        app.SetProgramFolder(m_folder.string());
        EXPECT_TRUE(app.InitPaths());
        return app.SettingsPath();
    };
    const std::string first = start();
    const std::string taken = readFile(first);
    // The user's own file, once it exists, is never replaced again.
    platform::WritePrivateProfileString("ActiveTime", "NoteModeActiveTotal", "6 0 0", first);
    const std::string second = start();
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // Write permission is needed again before TearDown can delete the file inside.
    fs::permissions(m_folder / "User", fs::perms::owner_all);
    EXPECT_EQ(first, (m_folder / "home" / "mavon" / "User" / "user.ini").string());
    EXPECT_EQ(taken, readFile(m_folder / "User" / "user.ini"));
    EXPECT_EQ(second, first);
    // A second takeover would bring back the 5. The lesson's section, checked next, shows that the
    // rest of the copied file survived the change of one key.
    EXPECT_EQ(value(second, "ActiveTime", "NoteModeActiveTotal"), "6 0 0");
    EXPECT_EQ(value(second, "/l/a.mav", "PhHighestStagePassed"), "3");
}

TEST(VersionText, FileVersionToTheAboutBoxsLine) {
    struct Case {
        const char* fileVersion;
        const char* text;
        bool found;
    };
    // Commas become dots and blanks drop out; a null and an empty version both give the question
    // marks and false.
    const Case cases[] = {
        {"2, 0, 5", "2.0.5", true},
        {"1,2,3,4", "1.2.3.4", true},
        {nullptr, "?.?.?", false},
        {"", "?.?.?", false},
    };
    for (const Case& c : cases) {
        // The old text proves that a failure overwrites the string as well instead of leaving it
        // alone.
        std::string text = "old";
        EXPECT_EQ(VersionTextOf(c.fileVersion, text), c.found);
        EXPECT_EQ(text, c.text);
    }
    dAbout about("2.0.5");
    fw::DialogTestRunner run(about);
    run.Open();
    EXPECT_EQ(run.Controls().GetText(IDC_ABOUT_VERSION), "Version 2.0.5");
}

TEST_F(OptionDialogsTest, TheAboutBoxShowsTheBuildsVersion) {
    Start();
    std::string version;
    EXPECT_TRUE(m_app->GetVersionString(version));
    EXPECT_EQ(version, MAVON_TEST_VERSION);
    ScriptedDialogs dialogs([](fw::DialogTestRunner& run) {
        EXPECT_EQ(run.Controls().GetText(IDC_ABOUT_VERSION), "Version " MAVON_TEST_VERSION);
        run.Click(fw::IDOK);
    });
    m_app->OnAppAbout();
    EXPECT_EQ(dialogs.Runs(), 1);
}

// The layouts of every dialog here: each control inside its dialog, none overlapping another
// control of the same kind of row (labels may sit in group boxes).
struct NamedDialog {
    // Names the dialog in a failure and, in the screen test, its picture file.
    const char* name;
    std::function<std::unique_ptr<fw::Dialog>()> make;
};

std::vector<NamedDialog> AllDialogs() {
    return {
        {"note-mode", [] { return std::make_unique<dNoteMode>(); }},
        {"phrase-mode", [] { return std::make_unique<dPhraseMode>(); }},
        {"score-options", [] { return std::make_unique<dScoreOptions>(); }},
        {"stage-sections",
         [] {
             auto d = std::make_unique<dStageSections>();
             d->m_stageCount = 3;
             d->m_stage = 2;
             d->m_sectionLength = 4;
             return d;
         }},
        {"statistics",
         [] {
             auto d = std::make_unique<dStatistics>();
             d->Fill(PracticeTimes{3725, 10925, 61, 60});
             return d;
         }},
        {"file-info",
         [] {
             auto d = std::make_unique<dFileInfo>();
             d->m_fileName = "/home/student/Lessons/01 Beginner - Basics, 4_4 Time.mav";
             d->m_title = "Basics, 4/4 Time";
             d->m_subTitle = "Beginner";
             d->m_copyright = "(c) Mavon Software";
             d->m_songText = "Middle C with both hands.\r\nThen steps up and down.";
             d->m_stagesText = "3 Stages";
             return d;
         }},
        {"about", [] { return std::make_unique<dAbout>("1.0.0"); }},
    };
}

TEST(OptionDialogLayouts, EveryControlLiesInsideItsDialogAndItsGroup) {
    for (const NamedDialog& named : AllDialogs()) {
        SCOPED_TRACE(named.name);
        const std::unique_ptr<fw::Dialog> dialog = named.make();
        const fw::DialogLayout& layout = dialog->Layout();
        for (const fw::DialogItem& item : layout.items) {
            SCOPED_TRACE(item.text + " " + std::to_string(item.id));
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            // The far edges are exclusive, so an item may end exactly on the dialog's border.
            EXPECT_LE(item.x + item.width, layout.width);
            EXPECT_LE(item.y + item.height, layout.height);
        }
        // Two controls that are not group boxes never cover each other.
        for (std::size_t i = 0; i < layout.items.size(); ++i) {
            for (std::size_t j = i + 1; j < layout.items.size(); ++j) {
                const fw::DialogItem& a = layout.items[i];
                const fw::DialogItem& b = layout.items[j];
                // Group boxes are meant to surround other controls.
                if (a.kind == fw::ControlKind::GroupBox || b.kind == fw::ControlKind::GroupBox)
                    continue;
                // The comparisons are strict, so controls that only touch do not overlap: with one
                // at 10 of width 20 and the next at 30, 30 < 10 + 20 is false.
                const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width &&
                                     a.y < b.y + b.height && b.y < a.y + a.height;
                EXPECT_FALSE(overlap) << "'" << a.text << "' and '" << b.text << "'";
            }
        }
    }
}

// Each dialog on the screen, written for review to MAVON_SHOT_DIR (when set).
TEST(OptionDialogLayouts, EachDialogShowsOnTheScreen) {
    for (const NamedDialog& named : AllDialogs()) {
        SCOPED_TRACE(named.name);
        const std::unique_ptr<fw::Dialog> dialog = named.make();
        bool shown = false;
        // Queued before DoModal, which blocks: the timer fires inside the modal loop, and the
        // locals captured by reference are still alive then.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            shown = modal->isVisible() &&
                    modal->windowTitle().toStdString() == dialog->Layout().caption;
            if (const char* folder = std::getenv("MAVON_SHOT_DIR"))
                modal->grab().save(QString::fromStdString(
                    (fs::path(folder) / (std::string(named.name) + ".png")).string()));
            dialog->EndDialog(fw::IDCANCEL);
        });
        EXPECT_EQ(dialog->DoModal(), fw::IDCANCEL);
        EXPECT_TRUE(shown);
    }
}

} // namespace
