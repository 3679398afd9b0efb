#pragma once

// CMavApp: the program's application object. It fixes the folders beside the program ("User"
// with "user.ini", "Lessons", "Help"), registers the two lesson templates (note mode first, so
// every lesson opens in the note frame), loads the settings, creates the main frame, opens the
// first lesson, and at exit saves the practice times and the lessons folder. It owns every
// application-wide setting the views and the lesson document read, the modal message window and
// the MIDI key-binding command table. UI thread only.

#include "framework/App.h"
#include "framework/RecentFileList.h"
#include "seq/MavonSeq.h"
#include "shell/AppSettings.h"
#include "shell/KeyBindingCommands.h"
#include "shell/Message.h"
#include "shell/PracticeTime.h"
#include "training/AppServices.h"
#include "training/LessonProfile.h"
#include "shell/SingleInstance.h"
#include "training/MidiSettings.h"
#include "training/RandomSource.h"
#include "training/ScoreOptionsDialog.h"
#include "training/SeqService.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
struct DocServices;

inline constexpr char kDefaultLessonName[] = "01 Beginner - Basics, 4_4 Time.mav";

class CMavApp : public fw::App, public AppServices {
public:
    // The command line without the program's name: a lesson path, and the framework's flags
    // ("-Embedding", "/Automation", ...).
    explicit CMavApp(std::vector<std::string> arguments = {});
    ~CMavApp() override;

    bool InitInstance() override;
    int ExitInstance() override;
    // The window placement and toolbars, the practice totals, the lessons folder and the recent
    // files, as the exit writes them; for a session that ends without the main window closing.
    void SaveSession() override;

    // True when InitInstance handed the start's lesson to the program already running on the same
    // settings file (and so ended this start without touching them).
    bool HandedOver() const { return m_handedOver; }
    // The socket on which this program takes the lessons of later starts; empty when it has none.
    std::string InstanceSocket() const;

    // Test seam: the folder the program's folders lie in (default: the executable's folder).
    void SetProgramFolder(std::string folder) { m_programFolder = std::move(folder); }

    bool InitPaths();
    bool LoadSettings();

    // ---- Services of the lesson document
    void ShowMessage(const char* text) override;
    MidiSettings* GetMidiDevices() override;
    std::uint32_t AccuracyStartPercentage() const override {
        return m_phraseOptions.AccuracyStartPercentage;
    }
    std::uint32_t AccuracyEndPercentage() const override {
        return m_phraseOptions.AccuracyEndPercentage;
    }

    // The section text of the active lesson, or null when no lesson is active.
    const char* GetActiveDocText() const;

    // ---- Message window
    void CloseMessageWindow();
    bool IsMessageWindowOpen() const { return m_messageOpen; }
    // The saved place, or the default when it is missing, empty or on no screen.
    gdi::Rect LoadMessageWindowPos() const;
    void SaveMessageWindowPos(const gdi::Rect& rect);
    dMessage& MessageWindow() { return m_message; }

    // ---- Key bindings
    bool InitKeyBindingCommands();
    bool GetKeyBindingCommand(int index, std::uint32_t& command) const;

    // ---- Practice times
    void AddNoteModeTime(std::int32_t seconds) { m_times.AddNoteModeTime(seconds); }
    void AddPhraseModeTime(std::int32_t seconds) { m_times.AddPhraseModeTime(seconds); }
    void ResetActiveTimes();
    const PracticeTimes& Times() const { return m_times; }

    // ---- Option dialogs and the About box (OptionCommands.cpp). The note-mode and phrase-mode
    // options are stored and written to their sections at once on OK.
    void OnNoteModeOptions();
    void OnPhraseModeOptions();
    void OnStatistics();
    void OnAppAbout();
    // The program's version text ("1.0.0"); "?.?.?" and false when the build recorded none.
    bool GetVersionString(std::string& text) const;

    // ---- Commands
    void OnFileOpen();
    void OnOpenRecentFile(fw::UINT id);
    void OnFileNew();
    void OnUpdateFileNew(fw::CmdUI& ui);

    // ---- Settings and folders
    const std::string& SettingsPath() const { return m_settingsPath; }
    const std::string& LessonsFolder() const { return m_lessonsFolder; }
    const std::string& HelpPath() const { return m_helpPath; }
    std::string DefaultLessonPath() const;
    NoteModeOptions& NoteOptions() { return m_noteOptions; }
    PhraseModeOptions& PhraseOptions() { return m_phraseOptions; }
    MetronomeSettings& Metronome() { return m_metronome; }
    MidiSettings& Midi() { return m_midi; }
    fw::DocTemplate* NoteTemplate() const { return m_noteTemplate; }
    fw::DocTemplate* PhraseTemplate() const { return m_phraseTemplate; }
    fw::RecentFileList& RecentList() { return *m_recentList; }
    CMainFrame* MainFrame() const;

private:
    void RegisterOptionCommands();
    bool ParseCommandLine();
    void OpenFirstLesson();
    // Opens a lesson; says so when its file is missing. The document or null.
    fw::Document* OpenLesson(const std::string& path);
    void CloseActiveLesson();
    void SaveExitSettings();
    void OnLessonHandedOver(const std::string& lesson);
    // A write to the settings file failed: said once a run, when the program can show it.
    static void OnSettingsWriteFailure(const char* file, int error);
    void ReportSettingsWriteFailure();

    std::vector<std::string> m_arguments;
    std::string m_fileToOpen;
    bool m_embedding = false;
    bool m_handedOver = false;
    std::unique_ptr<InstanceServer> m_instance;

    MetronomeSettings m_metronome{};
    MidiSettings m_midi;
    KeyBindingCommands m_keyBindingCommands;
    PracticeTimes m_times;
    NoteModeOptions m_noteOptions;
    PhraseModeOptions m_phraseOptions;
    bool m_messageOpen = false;
    std::string m_programFolder;
    std::string m_settingsPath;
    std::string m_lessonsFolder;
    std::string m_helpPath;
    dMessage m_message;
    fw::DocTemplate* m_noteTemplate = nullptr;
    fw::DocTemplate* m_phraseTemplate = nullptr;
    bool m_totalsLoaded = false;
    int m_settingsWriteError = 0; // errno of the first failed write, until it was reported
    std::string m_settingsWriteFile;
    bool m_settingsWriteReported = false;

    fw::RecentFileList* m_recentList = nullptr; // the framework's, read at start-up
    MavonSeqService m_seq;
    std::unique_ptr<UserIniProfile> m_profile;
    PlatformRandom m_random;
    std::unique_ptr<ScoreOptionsDialog> m_scoreOptions;
    std::unique_ptr<DocServices> m_docServices;
};

CMavApp* GetMavApp();
