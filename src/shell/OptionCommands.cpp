// The option dialogs' commands of the application object and the main frame: the note-mode and
// phrase-mode options, the practice-time statistics and the About box.

#include "shell/AboutDlg.h"
#include "shell/MainFrame.h"
#include "shell/MavApp.h"
#include "shell/NoteModeDlg.h"
#include "shell/PhraseModeDlg.h"
#include "shell/StatisticsDlg.h"
#include "training/CommandIds.h"
#include "training/NoteModeServices.h"

namespace {

// The note view's way to the [NoteMode] settings, the practice-time account and the two option
// dialogs, which it takes first to pause its game around them.
class NoteViewServices final : public NoteModeServices {
public:
    // Copies the options into a new object on each call, so a change made in the dialog shows in
    // the next call, not in a copy taken earlier. Without an application object the defaults of
    // NoteGameSettings come back.
    NoteGameSettings NoteSettings() const override {
        NoteGameSettings settings;
        if (CMavApp* app = GetMavApp()) {
            const NoteModeOptions& o = app->NoteOptions();
            settings.NotePassLevel = o.NotePassLevel;
            settings.NoteModeCustomPassTime = o.NoteModeCustomPassTime;
            settings.MissedTargetRepeatCount = o.MissedTargetRepeatCount;
            settings.SessionLengthType = o.SessionLengthType;
            settings.SessionLengthSectionTraverseCount = o.SessionLengthSectionTraverseCount;
            settings.SessionLengthTargetCount = o.SessionLengthTargetCount;
            settings.TimerWindowRescale = o.TimerWindowRescale;
            settings.TimerWindowPassAreaRatio = o.TimerWindowPassAreaRatio;
            settings.TimerWindowShowHitGraph = o.TimerWindowShowHitGraph;
            settings.TimerWindowShowShieldsBar = o.TimerWindowShowShieldsBar;
        }
        return settings;
    }
    void AddNoteModeTime(std::int32_t seconds) override {
        if (CMavApp* app = GetMavApp())
            app->AddNoteModeTime(seconds);
    }
    // The dialog is modal, so this returns only after it has closed and the caller can resume
    // straight after the call.
    void OnNoteModeOptions() override {
        if (CMavApp* app = GetMavApp())
            app->OnNoteModeOptions();
    }
    void OnPhraseModeOptions() override {
        if (CMavApp* app = GetMavApp())
            app->OnPhraseModeOptions();
    }
    void SetStartStopImage(int on) override {
        // The frame is looked up on each call; without an application or a frame nothing happens.
        CMavApp* app = GetMavApp();
        if (CMainFrame* frame = app ? app->MainFrame() : nullptr)
            frame->SetStartStopImage(on);
    }
};

// InstallNoteModeServices is given this object's address, so it needs static lifetime; it holds no
// state of its own.
NoteViewServices g_noteViewServices;

} // namespace

void CMavApp::RegisterOptionCommands() {
    OnCommand(ID_OPTIONS_NOTEMODE, &CMavApp::OnNoteModeOptions);
    OnCommand(ID_OPTIONS_PHRASEMODE, &CMavApp::OnPhraseModeOptions);
    OnCommand(ID_APP_ABOUT, &CMavApp::OnAppAbout);
    // Forwards to whichever application object exists, so it never outlives what it reaches.
    InstallNoteModeServices(&g_noteViewServices);
}

// Works on a reference to the live options but writes to it only after OK, so Cancel leaves memory
// and file untouched. All values are set first and then saved in one call.
void CMavApp::OnNoteModeOptions() {
    NoteModeOptions& o = m_noteOptions;
    dNoteMode dialog;
    dialog.m_passLevel = o.NotePassLevel;
    dialog.m_passAreaRatio = o.TimerWindowPassAreaRatio;
    dialog.m_repeatCount = o.MissedTargetRepeatCount;
    dialog.m_rescale = o.TimerWindowRescale;
    dialog.m_customPassTime = o.NoteModeCustomPassTime;
    // Any nonzero flag becomes 1: an option of 5 shows as a ticked box and comes back as 1.
    dialog.m_showHitGraph = o.TimerWindowShowHitGraph ? 1 : 0;
    dialog.m_showShields = o.TimerWindowShowShieldsBar ? 1 : 0;
    dialog.m_sessionType = o.SessionLengthType;
    dialog.m_traverseCount = o.SessionLengthSectionTraverseCount;
    dialog.m_targetCount = o.SessionLengthTargetCount;
    if (dialog.DoModal() != fw::IDOK)
        return;
    // No button chosen reads as -1: the slowest level rather than a level that does not exist.
    o.NotePassLevel = dialog.m_passLevel >= 0 && dialog.m_passLevel <= 10 ? dialog.m_passLevel : 1;
    // Taken as it comes, because the range is checked in dNoteMode::DoDataExchange and not here.
    o.NoteModeCustomPassTime = dialog.m_customPassTime;
    o.TimerWindowRescale = dialog.m_rescale;
    o.SessionLengthType = dialog.m_sessionType;
    o.SessionLengthSectionTraverseCount = dialog.m_traverseCount;
    o.SessionLengthTargetCount = dialog.m_targetCount;
    o.TimerWindowPassAreaRatio = dialog.m_passAreaRatio;
    o.TimerWindowShowHitGraph = dialog.m_showHitGraph ? 1 : 0;
    o.TimerWindowShowShieldsBar = dialog.m_showShields ? 1 : 0;
    o.MissedTargetRepeatCount = dialog.m_repeatCount;
    SaveNoteModeOptions(o, m_settingsPath);
}

// Follows the same path as OnNoteModeOptions: fill, run, and on OK copy back and save. The three
// percentages are copied without a check here.
void CMavApp::OnPhraseModeOptions() {
    dPhraseMode dialog;
    dialog.m_passPercentage = m_phraseOptions.PassPercentage;
    dialog.m_startWindow = m_phraseOptions.AccuracyStartPercentage;
    dialog.m_endWindow = m_phraseOptions.AccuracyEndPercentage;
    if (dialog.DoModal() != fw::IDOK)
        return;
    m_phraseOptions.PassPercentage = dialog.m_passPercentage;
    m_phraseOptions.AccuracyStartPercentage = dialog.m_startWindow;
    m_phraseOptions.AccuracyEndPercentage = dialog.m_endWindow;
    SavePhraseModeOptions(m_phraseOptions, m_settingsPath);
}

// Fill comes before DoModal so that the dialog has its times when it opens. The result is ignored
// because nothing is copied back.
void CMavApp::OnStatistics() {
    dStatistics dialog;
    dialog.Fill(m_times);
    dialog.DoModal();
}

bool CMavApp::GetVersionString(std::string& text) const {
    return VersionTextOf(ProgramFileVersion(), text);
}

void CMavApp::OnAppAbout() {
    // Starts empty, and the lookup's answer is not tested, so the About box opens whether or not a
    // version was found.
    std::string version;
    GetVersionString(version);
    dAbout dialog(version);
    dialog.DoModal();
}

// The practice times belong to the application object, so the frame only passes the command on.
void CMainFrame::OnViewStatistics() {
    App().OnStatistics();
}
