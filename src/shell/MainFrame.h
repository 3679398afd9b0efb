#pragma once

// CMainFrame: the program's main window. Its creation builds the toolbars with their embedded
// stage, resolution and tempo controls, the status bar and the menus, and starts MavonSeq with
// the settings of "user.ini"; its destruction closes MavonSeq's devices first. It is the lesson
// document's display outside the score (stage, tempo factor, tempo, resolution, button images,
// the "Try Note Mode" hint), switches a lesson between its two mode frames, and runs the stage,
// tempo, resolution, tuplet and playback commands on the active lesson. It paints the tiled
// background behind the lesson frames.
//
// Every lesson command works on the document of the active child frame and does nothing without
// one. UI thread only.

#include "framework/Accel.h"
#include "framework/Frame.h"
#include "framework/Menu.h"
#include "shell/WindowPlacement.h"
#include "training/MainFrameDisplay.h"

#include <cstdint>
#include <memory>

class CMavApp;
class MidiHandover;
class MidiHandoverHost;
class ShellMidi;
class CMavDoc;
class MavStatusBar;
class ZMavToolBar2;
struct MidiDeviceTable;

namespace fw {
class DocTemplate;
class FlatComboBox;
class SpinButton;
class ToolBar;
} // namespace fw

class CMainFrame : public fw::MainFrame, public MainFrameDisplay {
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- Display operations (the lesson document and the views call them)
    void SetStage(int stage) override;
    void SetStageRange(int position, int lowest, int highest) override;
    void ShowTempo(float beatsPerMinute) override;
    void SetTempoFactor(int percent) override;
    void SetScoreResolution(int index) override;
    void SetSectionImage(int isExample) override;
    void ShowNoteModeHint(int show) override;
    void SendCommand(int id) override;
    void PostCommand(int id) override;
    void SetStartStopImage(int on);
    void SetListenImage(int on);
    void SetTargetPlaybackImage(int on);
    void SetResultsPlaybackImage(int on);
    // Repaints the tiled background behind the lesson frames.
    void RepaintBackground();

    // Shows the lesson's frame holding a view of `viewClass` (made from `docTemplate` when the
    // lesson has none) and hides its other frames.
    void ActivateViewOfClass(fw::DocTemplate* docTemplate, const fw::ViewClass& viewClass);

    // ---- MIDI settings (the application's records)
    int LoadMidiSettings();
    int SaveMidiSettings();
    int LoadMetronomeSettings();
    int SaveMetronomeSettings();
    int ValidateMidiPorts();
    // The MIDI lamp: mode 2 counts open devices, 1 closed ones, another mode is the state.
    void SetMidiStatus(const MidiDeviceTable& table, int mode);
    int GetMidiStatus() const { return m_midiPaneState; }

    // ---- Window placement
    // Applies the saved placement (a start-up show command other than normal wins) and answers
    // the show command to show the window with.
    int RestoreWindowState(int showCmd);
    void SaveWindowPlacement();

    // ---- What the controls show (for tests)
    int StageShown() const { return m_stageShown; }
    int TempoFactorShown() const { return m_tempoFactorShown; }
    int ScoreResolutionShown() const { return m_resolutionShown; }
    bool NoteModeHintShown() const { return m_hintShown; }
    bool ToolTipsShown() const { return m_toolTips; }
    // The image index each switchable button shows.
    int ButtonImage(std::uint32_t id) const;

    // ---- Commands and notifications
    void OnNoteMode();
    void OnPhraseMode();
    void OnUpdateModeCommands(fw::CmdUI& ui);
    void OnPreviousStage();
    void OnNextStage();
    // The stage spin and the tempo-factor spin changed (their NM_CLICK).
    void OnStageClick();
    void OnTempoFactorClick();
    // The resolution list's committed choice.
    void OnScoreResolutionChange();
    void OnPlayTarget();
    void OnPlayResults();
    void OnPlayAccompaniment();
    void OnUpdatePlayTarget(fw::CmdUI& ui);
    void OnUpdatePlayResults(fw::CmdUI& ui);
    void OnTriplets();
    void OnQuintuplets();
    void OnSeptuplets();
    void OnUpdateTriplets(fw::CmdUI& ui);
    void OnUpdateQuintuplets(fw::CmdUI& ui);
    void OnUpdateSeptuplets(fw::CmdUI& ui);
    void OnTupletToolbar();
    void OnUpdateTupletToolbar(fw::CmdUI& ui);
    void OnShowToolTips();
    void OnUpdateShowToolTips(fw::CmdUI& ui);
    // The Stage and Sections dialog and the File Info dialog on the active lesson.
    void OnStageSections();
    void OnUpdateStageSections(fw::CmdUI& ui);
    void OnFileInfo();
    // The practice-time statistics (the application's dialog).
    void OnViewStatistics();
    void OnUpdateNoteModeHint(fw::CmdUI& ui);
    void OnUpdateMidiPane(fw::CmdUI& ui);
    void OnContextHelp();
    // WM_MIDIKEYBINDING: closes a message still shown, then posts the binding's command.
    fw::LRESULT OnMidiKeyBinding(fw::WPARAM index, fw::LPARAM message);

    // ---- MIDI commands and the devices' hand-over (MainFrameMidi.cpp)
    void OnMidiSettings();
    void OnMetronome();
    void OnMidiDevices();
    // Losing the focus hands the devices over (with sharing on) once the focus has stayed away
    // for a moment; coming back reopens them through WM_RESUMEMIDI.
    void OnActivateApp(bool active) override;
    fw::LRESULT OnResumeMidi(fw::WPARAM wParam, fw::LPARAM lParam);
    // Pane 2 shows `state` (0 to 4).
    void ShowMidiPane(int state);
    // Test seam: the library the MIDI commands and the hand-over call (default: MavonSeq.so).
    void SetShellMidi(ShellMidi& midi);
    MidiHandover& Handover() { return *m_handover; }

    // The bars and the embedded controls (null until they exist).
    ZMavToolBar2* MainToolBar() const { return m_mainToolBar.get(); }
    fw::ToolBar* TupletToolBar() const { return m_tupletToolBar.get(); }
    MavStatusBar* StatusBar() const { return m_statusBar.get(); }
    fw::MenuManager* Menus() const { return m_menus.get(); }
    fw::SpinButton* StageSpin() const;
    fw::SpinButton* TempoFactorSpin() const;
    fw::FlatComboBox* ResolutionList() const;

    bool OnEraseMDIClient(gdi::DeviceContext& dc) override;
    const gdi::Bitmap* GetMDIClientTile(gdi::DeviceContext& dc) override;

protected:
    void OnTimer(fw::UINT id) override;
    int OnCreate() override;
    void OnClose() override;
    // The command map's registration (Wnd's OnCommand of the same name handles WM_COMMAND).
    using fw::CmdTarget::OnCommand;
    using fw::Wnd::OnCommand;

private:
    bool CreateToolBars();
    bool CreateStatusBar();
    void CreateMenus();
    bool StartSequencer();
    CMavDoc* ActiveLesson() const;
    CMavApp& App() const;
    void SetButtonImage(std::uint32_t id, int image);
    void OnFileClose();
    void OnAppExit();
    void ToggleTuplet(int grid);
    void UpdateTuplet(fw::CmdUI& ui, int grid);

    std::unique_ptr<fw::CommandActions> m_actions;
    std::unique_ptr<fw::MenuManager> m_menus;
    std::unique_ptr<fw::Accelerators> m_accelerators;

    // The bars live as long as the frame object; destroying the window only closes them.
    std::unique_ptr<ZMavToolBar2> m_mainToolBar;
    std::unique_ptr<fw::ToolBar> m_tupletToolBar;
    std::unique_ptr<MavStatusBar> m_statusBar;

    std::int32_t m_midiPaneState = 0;
    bool m_toolTips = true;
    bool m_sequencerStarted = false;
    void RegisterMidiCommands();
    // Starts the timer on which chosen MIDI devices that went or came back are noticed.
    void StartMidiDeviceWatch();
    ShellMidi* m_shellMidi = nullptr;
    std::unique_ptr<MidiHandoverHost> m_midiHost;
    std::unique_ptr<MidiHandover> m_handover;

    int m_stageShown = 0;
    int m_tempoFactorShown = 100;
    int m_resolutionShown = -1;
    bool m_hintShown = false;
    // The background tile, loaded once per bitmap id.
    gdi::Bitmap* BackgroundTile(gdi::DeviceContext& dc);
    std::unique_ptr<gdi::Bitmap> m_backgroundTile;
    int m_backgroundTileId = 0;
};
