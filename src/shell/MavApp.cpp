#include "shell/MavApp.h"

#include "framework/Dialog.h"
#include "framework/DocTemplate.h"
#include "framework/EndSession.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Help.h"
#include "framework/QtBackend.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"
#include "shell/MainFrame.h"
#include "shell/ScoreDlg.h"
#include "shell/ScreenPlaces.h"
#include "shell/ShellResources.h"
#include "shell/WindowPlacement.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"
#include "training/MavStatusBar.h"
#include "training/MavViewFrame.h"
#include "training/PhraseVw.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace {

CMavApp* g_mavApp = nullptr;

// A folder without any write permission bit was made read-only on purpose, also for a user (root)
// who could write to it all the same.
// The settings moved to the user's own folder (the program's folder became read-only): the
// "user.ini" left beside the program holds the practice totals and progress so far, so the new
// one starts as a copy of it, once: a settings file of the user's own is never replaced.
void TakeOverSettings(const std::filesystem::path& old, const std::filesystem::path& user) {
    std::error_code error;
    if (std::filesystem::exists(user, error) || !std::filesystem::is_regular_file(old, error))
        return;
    std::ifstream in(old, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return;
    // Written beside the new file and renamed, so a copy cut short never passes for one.
    const std::filesystem::path temp = user.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, error);
            return;
        }
    }
    std::filesystem::rename(temp, user, error);
    if (error)
        std::filesystem::remove(temp, error);
}

bool IsFrameworkFlag(const std::string& argument, const char* flag) {
    std::string word = argument;
    while (!word.empty() && (word.front() == '-' || word.front() == '/'))
        word.erase(word.begin());
    if (word.size() == argument.size())
        return false;
    std::string lower(word.size(), ' ');
    std::transform(word.begin(), word.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == flag;
}

// The phrase view's way to the application's settings, practice times and main frame.
class PhraseServices final : public PhraseAppServices {
public:
    PhraseSettings Settings() override {
        PhraseSettings settings;
        if (CMavApp* app = GetMavApp()) {
            const MetronomeSettings& metronome = app->Metronome();
            settings.midiRecordOn = metronome.MidiRecordOn;
            settings.countIn = metronome.CountIn;
            settings.showBeatCount = metronome.ShowBeatCount;
            settings.showBeatFlash = metronome.ShowBeatFlash;
            settings.passPercentage = app->PhraseOptions().PassPercentage;
        }
        return settings;
    }
    void AddPhraseModeTime(std::int32_t seconds) override {
        if (CMavApp* app = GetMavApp())
            app->AddPhraseModeTime(seconds);
    }
    std::int32_t PhraseModeSessionTime() override {
        CMavApp* app = GetMavApp();
        return app ? app->Times().PhraseModeSession : 0;
    }
    void ShowTempo(std::uint32_t bits) override {
        if (CMainFrame* frame = MainFrame())
            frame->ShowTempo(std::bit_cast<float>(bits));
    }
    void SetStartStopImage(int on) override {
        if (CMainFrame* frame = MainFrame())
            frame->SetStartStopImage(on);
    }
    void SetListenImage(int on) override {
        if (CMainFrame* frame = MainFrame())
            frame->SetListenImage(on);
    }
    void SetTargetPlaybackImage(int on) override {
        if (CMainFrame* frame = MainFrame())
            frame->SetTargetPlaybackImage(on);
    }
    void SetResultsPlaybackImage(int on) override {
        if (CMainFrame* frame = MainFrame())
            frame->SetResultsPlaybackImage(on);
    }

private:
    static CMainFrame* MainFrame() {
        CMavApp* app = GetMavApp();
        return app ? app->MainFrame() : nullptr;
    }
};

PhraseServices g_phraseServices;

} // namespace

CMavApp* GetMavApp() {
    return g_mavApp;
}

CMavApp::CMavApp(std::vector<std::string> arguments)
    : fw::App(), m_arguments(std::move(arguments)) {
    g_mavApp = this;
    OnCommand(ID_FILE_OPEN, &CMavApp::OnFileOpen);
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE8, &CMavApp::OnOpenRecentFile);
    OnCommand(ID_FILE_NEW, &CMavApp::OnFileNew);
    OnUpdateCommand(ID_FILE_NEW, &CMavApp::OnUpdateFileNew);
    RegisterOptionCommands();
}

CMavApp::~CMavApp() {
    if (g_mavApp == this)
        platform::SetProfileWriteFailureHook(nullptr);
    CMavDoc::InstallServices(nullptr);
    CPhraseVw::InstallServices(nullptr);
    if (g_mavApp == this)
        g_mavApp = nullptr;
}

CMainFrame* CMavApp::MainFrame() const {
    return dynamic_cast<CMainFrame*>(GetMainWnd());
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

bool CMavApp::ParseCommandLine() {
    for (const std::string& argument : m_arguments) {
        if (IsFrameworkFlag(argument, "embedding") || IsFrameworkFlag(argument, "automation"))
            m_embedding = true;
        else if (!argument.empty() && argument.front() != '-' && m_fileToOpen.empty())
            // Made absolute now: loading the settings changes the current folder.
            m_fileToOpen = std::filesystem::absolute(argument).string();
    }
    return true;
}

bool CMavApp::InitPaths() {
    std::string folder = m_programFolder.empty() ? fw::GetProgramFolder() : m_programFolder;
    if (folder.empty())
        return false;
    const std::filesystem::path program(folder);
    std::filesystem::path user = program / "User";
    std::error_code error;
    std::filesystem::create_directories(user, error);
    if (!platform::IsWritableFolder(user.string())) {
        // Installed for every user, the program lies in a folder its users cannot write to:
        // their settings go to their own data folder instead.
        const std::filesystem::path old = user / "user.ini";
        user = platform::UserSettingsFolder();
        if (user.empty())
            return false;
        std::filesystem::create_directories(user, error);
        if (!platform::IsWritableFolder(user.string()))
            return false;
        TakeOverSettings(old, user / "user.ini");
    }
    m_programFolder = folder;
    m_settingsPath = (user / "user.ini").string();
    m_lessonsFolder = (program / "Lessons").string();
    m_helpPath = (program / "Help" / "MavonCT.html").string();
    SetProfileName(m_settingsPath);
    fw::SetHelpFile(m_helpPath);
    return true;
}

bool CMavApp::LoadSettings() {
    m_noteOptions = LoadNoteModeOptions(m_settingsPath);
    m_phraseOptions = LoadPhraseModeOptions(m_settingsPath);
    const std::string folder = LoadLessonsDir(m_settingsPath, m_lessonsFolder);
    fw::SetCurrentFolder(folder);
    return true;
}

std::string CMavApp::DefaultLessonPath() const {
    return (std::filesystem::path(m_programFolder) / "Lessons" / kDefaultLessonName).string();
}

bool CMavApp::InitInstance() {
    ParseCommandLine();
    // With these flags the framework would only register class factories and open no window:
    // a process nothing would ever end. End at once, touching no settings.
    if (m_embedding)
        return false;
    LoadProgramStrings();
    SetAppName(kProgramTitle);
    fw::SetDialogMessageCaption(kProgramTitle);

    if (!InitPaths()) {
        fw::MessageBox("Initialising Files and Directories failed");
        return false;
    }
    // One program per settings file: a later start hands its lesson over and ends here, before
    // it has read or written any setting or opened a device.
    m_instance = std::make_unique<InstanceServer>(
        [this](const std::string& lesson) { OnLessonHandedOver(lesson); });
    if (ClaimInstance(m_settingsPath, m_fileToOpen, *m_instance) == InstanceClaim::HandedOver) {
        m_handedOver = true;
        m_instance.reset();
        m_settingsPath.clear();
        SetProfileName({});
        return false;
    }
    platform::SetProfileWriteFailureHook(&CMavApp::OnSettingsWriteFailure);
    // Logout, shutdown and kill end the session as an exit does.
    fw::EndOnTerminationSignals();
    m_recentList = &fw::LoadStdProfileSettings(*this, 8);

    auto noteTemplate = std::make_unique<fw::DocTemplate>(
        IDR_NOTEMODE, fw::ClassOf<CMavDoc, fw::Document>("CMavDoc"),
        fw::ClassOf<ZSplitFrame, fw::Frame>("ZSplitFrame"),
        fw::ClassOf<CChordVw, fw::View>("CChordVw"), kNoteModeDocString);
    auto phraseTemplate = std::make_unique<fw::DocTemplate>(
        IDR_PHRASEMODE, fw::ClassOf<CMavDoc, fw::Document>("CMavDoc"),
        fw::ClassOf<CMavViewFrame, fw::Frame>("CMavViewFrame"),
        fw::ClassOf<CPhraseVw, fw::View>("CPhraseVw"), kPhraseModeDocString);
    m_noteTemplate = noteTemplate.get();
    m_phraseTemplate = phraseTemplate.get();
    AddDocTemplate(std::move(noteTemplate));
    AddDocTemplate(std::move(phraseTemplate));

    LoadSettings();
    InitKeyBindingCommands();

    auto frame = std::make_unique<CMainFrame>();
    CMainFrame* mainFrame = frame.get();
    SetMainWnd(std::move(frame));
    m_profile = std::make_unique<UserIniProfile>(m_settingsPath);
    m_scoreOptions = std::make_unique<ScoreOptionsRunner>();
    m_docServices = std::make_unique<DocServices>(
        DocServices{m_seq, *mainFrame, *this, *m_profile, m_random, *m_scoreOptions, nullptr});
    CMavDoc::InstallServices(m_docServices.get());
    CPhraseVw::InstallServices(&g_phraseServices);
    if (!mainFrame->Create(kProgramTitle, IDR_MAINFRAME))
        return false;

    int showCmd = mainFrame->RestoreWindowState(fw::SW_SHOWNORMAL);
    mainFrame->ShowWindow(showCmd);
    mainFrame->UpdateWindow();
    // Once shown: raising and activating a hidden window does nothing.
    if (QMainWindow* window = fw::QtFrameWindow(*mainFrame)) {
        window->raise();
        window->activateWindow();
    }
    // Dropped lessons open beside those already open.
    fw::AcceptDroppedFiles(*mainFrame);

    OpenFirstLesson();
    ResetActiveTimes();
    mainFrame->ShowWindow(showCmd);
    mainFrame->UpdateWindow();
    // The session manager's save and a lost display save the session too. Last: what an exit()
    // destroys before the saving runs must have been made before it (the recent-file list).
    fw::SaveSessionOnSystemRequests();
    return true;
}

fw::Document* CMavApp::OpenLesson(const std::string& path) {
    // The framework names a file it cannot open, the lesson's reader one it cannot read.
    return OpenDocumentFile(path);
}

void CMavApp::OpenFirstLesson() {
    if (!m_fileToOpen.empty()) {
        OpenLesson(m_fileToOpen);
        return;
    }
    if (m_recentList->Size() == 0)
        m_recentList->Add(DefaultLessonPath());
    if (m_recentList->Size() > 0)
        OnOpenRecentFile(ID_FILE_MRU_FILE1);
}

void CMavApp::ResetActiveTimes() {
    m_times.ResetActiveTimes(m_settingsPath);
    m_totalsLoaded = true;
}

void CMavApp::SaveExitSettings() {
    if (m_totalsLoaded)
        m_times.SaveActiveTimes(m_settingsPath);
    if (!m_settingsPath.empty()) {
        const std::string folder = fw::GetCurrentFolder();
        // The whole path: the start reads it whole, so a long folder is remembered too.
        if (!folder.empty())
            SaveLessonsDir(folder, m_settingsPath);
    }
}

int CMavApp::ExitInstance() {
    // A start from here on is a program of its own.
    m_instance.reset();
    SaveExitSettings();
    const int code = fw::App::ExitInstance();
    m_settingsPath.clear();
    ReportSettingsWriteFailure();
    return code;
}

std::string CMavApp::InstanceSocket() const {
    return m_instance ? m_instance->SocketPath() : std::string();
}

void CMavApp::OnLessonHandedOver(const std::string& lesson) {
    // Not under a dialog: it may be working on the active lesson.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, qApp, [lesson] {
            if (CMavApp* app = GetMavApp(); app && app->m_instance)
                app->OnLessonHandedOver(lesson);
        });
        return;
    }
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    // As the desktop's open does: beside the lessons already open.
    if (!lesson.empty())
        OpenDocumentFile(lesson);
    if (QMainWindow* window = fw::QtFrameWindow(*frame)) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

void CMavApp::SaveSession() {
    if (m_settingsPath.empty())
        return;
    if (CMainFrame* frame = MainFrame(); frame && frame->IsAlive()) {
        frame->SaveWindowPlacement();
        fw::SaveBarState(*frame, m_settingsPath, m_settingsPath);
    }
    SaveExitSettings();
    fw::App::SaveSession();
}

void CMavApp::OnSettingsWriteFailure(const char* file, int error) {
    CMavApp* app = GetMavApp();
    if (!app || app->m_settingsWriteReported || app->m_settingsWriteError != 0 || !file ||
        app->m_settingsPath != file)
        return;
    app->m_settingsWriteError = error != 0 ? error : EIO;
    app->m_settingsWriteFile = file;
    // Not from inside the write: the writer may be in the middle of a drawing or a shut-down.
    QTimer::singleShot(0, qApp, [] {
        if (CMavApp* current = GetMavApp())
            current->ReportSettingsWriteFailure();
    });
}

void CMavApp::ReportSettingsWriteFailure() {
    if (m_settingsWriteReported || m_settingsWriteError == 0)
        return;
    m_settingsWriteReported = true;
    const int error = m_settingsWriteError;
    const std::string reason = error == EROFS    ? "the file is read-only"
                               : error == ENOSPC ? "the disk is full"
                                                 : std::strerror(error);
    fw::MessageBox("The settings could not be saved to \"" + m_settingsWriteFile + "\" (" + reason +
                       "). Changes to settings, practice times and lesson progress are not kept.",
                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------------------------------------
// Lesson commands

void CMavApp::CloseActiveLesson() {
    fw::MainFrame* frame = GetMainWnd();
    fw::ChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    if (fw::Document* document = child ? child->GetActiveDocument() : nullptr)
        document->OnCloseDocument();
}

void CMavApp::OnFileOpen() {
    CloseActiveLesson();
    fw::FileOpen(*this);
}

void CMavApp::OnOpenRecentFile(fw::UINT id) {
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    const std::string path = (*m_recentList)[index];
    if (path.empty())
        return;
    CloseActiveLesson();
    if (!OpenLesson(path))
        m_recentList->Remove(index);
}

void CMavApp::OnFileNew() {}

void CMavApp::OnUpdateFileNew(fw::CmdUI& ui) {
    // A lesson document without a lesson file would meet its first game event with nothing to
    // show: the command stays disabled.
    ui.Enable(false);
}

// ---------------------------------------------------------------------------------------------
// Services

MidiSettings* CMavApp::GetMidiDevices() {
    return SeqGetMidiDevices(&m_midi.devices) ? &m_midi : nullptr;
}

const char* CMavApp::GetActiveDocText() const {
    return ActiveLessonSectionText();
}

bool CMavApp::InitKeyBindingCommands() {
    m_keyBindingCommands = ::InitKeyBindingCommands();
    return true;
}

bool CMavApp::GetKeyBindingCommand(int index, std::uint32_t& command) const {
    return ::GetKeyBindingCommand(m_keyBindingCommands, index, command);
}

// ---------------------------------------------------------------------------------------------
// Message window

gdi::Rect CMavApp::LoadMessageWindowPos() const {
    gdi::Rect saved = ParseMessageWindowPos(
        GetProfileString(kWindowSettings, kMessageWindowPos, kDefaultMessageWindowPos));
    if (saved.IsEmpty())
        saved = ParseMessageWindowPos(kDefaultMessageWindowPos);
    // A modal window partly or wholly off the screens (a monitor unplugged, a hand-edited
    // value) would hide its OK button.
    return KeepOnScreens(saved);
}

void CMavApp::SaveMessageWindowPos(const gdi::Rect& rect) {
    WriteProfileString(kWindowSettings, kMessageWindowPos, FormatMessageWindowPos(rect).c_str());
}

void CMavApp::ShowMessage(const char* text) {
    m_message.m_text = text ? text : "";
    m_messageOpen = true;
    QWidget* owner = GetMainWnd() ? fw::QtFrameWindow(*GetMainWnd()) : nullptr;
    m_message.DoModal(owner, LoadMessageWindowPos());
    if (m_message.Moved())
        SaveMessageWindowPos(m_message.WindowRect());
    m_messageOpen = false;
}

void CMavApp::CloseMessageWindow() {
    if (!m_messageOpen)
        return;
    m_message.EndDialog(2);
    m_messageOpen = false;
}
