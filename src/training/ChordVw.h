#pragma once

// CChordVw: the note-mode view, the lower pane of the note-mode frame under the timer pane. It
// shows one target chord at a time on a treble and a bass staff, with the notes held on the
// keyboard beside it (green, right) and the wrong ones (red, left), and plays the note game
// (NoteGame) on its 40-ms window timer with the MIDI input MavonSeq captures for it. It draws
// only with a renderer of its own, given the lesson's ticks per quarter and the score resolution
// once, at its initial update; the base view's renderer draws nothing here.
//
// It keeps the note frame's status bar (stage, measure, section, pass time, the four counters,
// points) and the frame title current, and answers the lesson document's hints. UI thread only.

#include "score/ScoreRenderer.h"
#include "training/NoteGame.h"
#include "training/ScoreVw.h"

#include <memory>
#include <string>

class CMavDoc;
namespace fw {
class StatusBar;
}
class ZBombVw;

class CChordVw : public ZScoreVw, private NoteGameHost {
public:
    CChordVw();
    ~CChordVw() override;

    static std::unique_ptr<fw::View> CreateObject();
    static const fw::RuntimeClass<fw::View>& GetRuntimeClass();

    CMavDoc* GetMavDoc() const;

    void OnInitialUpdate() override;
    void OnDraw(gdi::DeviceContext& dc) override;
    bool OnEraseBkgnd(gdi::DeviceContext& dc) override;
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;

    // LessonView and the base score view.
    LessonViewKind ViewKind() const override { return LessonViewKind::Note; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;
    // Points and two zeros.
    ViewResults GetResults() override;
    std::int32_t GetElapsedSeconds() const override { return m_game.ElapsedSeconds(); }
    bool PauseGame() override { return m_game.Pause(); }
    NoteSessionCounters SessionCounters() const override;

    // Commands.
    void OnGameStart();
    void OnPause();
    void OnStopGame();
    void OnRestart();
    void OnNewStage();
    void ResetStage();
    void OnNextMeasure();
    void OnPreviousMeasure();
    void OnNoteModeOptions();
    void OnPhraseModeOptions();
    // The framework's print command: the staves and the chords now shown.
    void OnFilePrint();

    // Messages.
    platform::LRESULT OnMidiInput(platform::WPARAM, platform::LPARAM message);
    platform::LRESULT OnBombInfo(platform::WPARAM code, platform::LPARAM value);

    // Status and title.
    void SetupStatusBar();
    void UpdateSectionPane();
    bool UpdateFrameTitle();
    bool UpdateKeySignature(int measure);
    // Frame height that shows both staves: caption, sizing frame and 392 pixels.
    static int GetIdealHeight();
    // Lays the staves out for a client of w x h (also what WM_SIZE does).
    void Layout(int width, int height);

    NoteGame& Game() { return m_game; }
    const NoteGame& Game() const { return m_game; }
    CScoreRenderer& NoteRenderer() { return m_noteRenderer; }
    // Draws on `dc` instead of the view's back buffer until reset with null (tests, pictures).
    void SetDrawTarget(gdi::DeviceContext* dc) { m_drawTarget = dc; }

    // Update handlers of the status panes and commands.
    void OnUpdateStage(fw::CmdUI& ui);
    void OnUpdateMeasure(fw::CmdUI& ui);
    void OnUpdateTime(fw::CmdUI& ui);
    void OnUpdatePoints(fw::CmdUI& ui);
    void OnUpdateStartStop(fw::CmdUI& ui);
    void OnUpdateDisabled(fw::CmdUI& ui);
    void OnUpdateExample(fw::CmdUI& ui);
    void OnUpdateNoteMode(fw::CmdUI& ui);

protected:
    using fw::CmdTarget::OnCommand;
    using fw::Wnd::OnCommand;
    void OnTimer(fw::UINT id) override;
    void OnSize(fw::UINT type, int cx, int cy) override;

private:
    // NoteGameHost.
    bool StartTimer(unsigned periodMs) override;
    void KillTimer() override;
    void CaptureOn() override;
    void CaptureOff() override;
    void LookUpPane() override;
    bool HasPane() const override { return m_pane != nullptr; }
    void PostPane(platform::UINT message, std::int32_t code, std::uint32_t value) override;
    void SendPaneStop() override;
    std::uint32_t Now() override;
    int Random() override;
    void ShowMessage(const char* text, const char* caption) override;
    const NoteGameSettings& Settings() const override;
    void AddNoteModeTime(std::int32_t seconds) override;
    void SetCounterPane(int pane, std::int32_t value) override;
    bool HasDocument() const override { return GetMavDoc() != nullptr; }
    int GetNextTargetChords(CChordItem* treble, CChordItem* bass, int* trebleStart, int* bassStart,
                            int* trebleFound, int* bassFound) override;
    void LocateMeasure(int measure) override;
    int SectionFirstMeasure() const override;
    int CurrentStage() const override;
    void SetStage(int stage) override;
    int MeasureOfTick(int tick) override;
    void GameEvent(std::int32_t event) override;
    void ClearNoteModeHint() override;
    bool ApplyKeySignature(int measure) override { return UpdateKeySignature(measure); }
    void RedrawStavesAndKeys() override;
    void InvalidateAll() override { Invalidate(true); }
    void CloseFrame() override;
    void UpdateTitle() override { UpdateFrameTitle(); }
    int TrebleLeft() const override;
    int TrebleRight() const override;
    int ChooseStemDirection(int staff, CChordItem& chord) override;
    int DrawChord(int staff, CChordItem& chord, int form, int x, int mode) override;
    void RedrawStaffUnder(int staff, const CChordItem& chord) override;

    template <class F> auto WithDc(F&& draw);
    fw::StatusBar* FrameStatusBar() const;
    void UpdateBackground(gdi::DeviceContext& dc);

    CScoreRenderer m_noteRenderer;
    NoteGame m_game{*this};
    ZBombVw* m_pane = nullptr;
    gdi::COLORREF m_background = gdi::RGB(239, 239, 239);
    std::unique_ptr<gdi::Brush> m_backgroundBrush;
    int m_key = 0;
    int m_previousKey = 0;
    bool m_statusBarSetUp = false;
    mutable NoteGameSettings m_settings;
    gdi::DeviceContext* m_drawTarget = nullptr;
    gdi::DeviceContext* m_paintDc = nullptr;
};
