#pragma once

// CPhraseVw: the phrase-mode view. It shows the current section page by page in justified
// display lines fitted to the window, records the user's playing of the section (Start/Stop) and
// plays it back with the results (Listen), following the song position on a 40-ms timer and
// turning lines and pages, and draws the measure cursor and the beat box. The logic lives in
// PhraseFollower and PhraseLayout (Qt-free); the view adapts it to its window, the lesson
// document, the application's settings and the main frame, and paints. UI thread only; MavonSeq
// reaches it only through the posted WM_METRONOMEBEAT and WM_TEMPOCHANGE.

#include "framework/CmdTarget.h"
#include "gdi/Objects.h"
#include "training/PhraseFollow.h"
#include "training/ScoreVw.h"

#include <cstdint>
#include <memory>
#include <string>

class CMavDoc;

// What the phrase view asks of the application object and the main frame. The program installs
// one (CPhraseVw::InstallServices) before the first phrase view is made; without one the view
// uses the default settings and shows nothing outside its own window.
class PhraseAppServices {
public:
    virtual ~PhraseAppServices() = default;
    // MidiRecordOn, CountIn, ShowBeatCount, ShowBeatFlash ([Metronome]), PassPercentage.
    virtual PhraseSettings Settings() = 0;
    virtual void AddPhraseModeTime(std::int32_t seconds) = 0;
    // Phrase-mode seconds practised in this run of the program.
    virtual std::int32_t PhraseModeSessionTime() = 0;
    // The main frame's tempo text, from WM_TEMPOCHANGE's float bits.
    virtual void ShowTempo(std::uint32_t tempoBits) = 0;
    // The looks of the main frame's Start/Stop, Listen, Play Target and Play Results buttons.
    virtual void SetStartStopImage(int on) = 0;
    virtual void SetListenImage(int on) = 0;
    virtual void SetTargetPlaybackImage(int on) = 0;
    virtual void SetResultsPlaybackImage(int on) = 0;
};

// The frame title from the phrase titles of the stage's first and second track: "Phrase" when
// both are empty, else the second, " | ", the first. Plain text, at most 255 characters.
std::string PhraseFrameTitle(const char* firstTitle, const char* secondTitle);

// "%d:%02d:%02d" of a number of seconds.
std::string PhraseTimeText(std::int32_t seconds);

class CPhraseVw : public ZScoreVw {
public:
    CPhraseVw();
    ~CPhraseVw() override;

    static void InstallServices(PhraseAppServices* services);
    static std::unique_ptr<fw::View> CreateObject();
    static const fw::RuntimeClass<fw::View>& GetRuntimeClass();

    CMavDoc* GetMavDoc() const;
    PhraseFollower& Follower() { return m_follower; }
    PhraseLayout& Layout() { return m_follower.Layout(); }

    // ---- Framework
    void OnInitialUpdate() override;
    void OnDraw(gdi::DeviceContext& dc) override;
    bool OnEraseBkgnd(gdi::DeviceContext& dc) override;
    void OnActivateView(bool activate, fw::View* activated, fw::View* deactivated) override;
    bool OnPreparePrinting(fw::PrintInfo& info) override;

    // ---- Lesson view
    LessonViewKind ViewKind() const override { return LessonViewKind::Phrase; }
    void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) override;
    ViewResults GetResults() override { return m_follower.GetResults(); }
    std::int32_t GetElapsedSeconds() const override { return m_follower.ElapsedSeconds(); }

    // ---- Drawing (each answers 1, or 0 when a drawing object could not be made)
    int DrawLines(gdi::DeviceContext& dc);
    int DrawLineFrames(gdi::DeviceContext& dc);
    int DrawMeasureCursor(gdi::DeviceContext& dc);
    int DrawBeatIndicator(gdi::DeviceContext& dc, bool active, bool countIn, int beat, bool blank);
    void UpdateBackgroundBrush();
    gdi::COLORREF BackgroundColour() const { return m_backgroundColour; }
    const gdi::Rect& CurrentPageFrame() const { return m_currentFrame; }
    const gdi::Rect& LookAheadFrame() const { return m_lookAheadFrame; }

    // ---- Status and title
    int UpdateFrameTitle();
    void UpdateSectionPane();
    int UpdateKeySignature(int measure);
    void LoadSectionSettings(const CLessonState& state);

    // ---- Commands (public for the program's key bindings and tests)
    void OnStartStop() { m_follower.OnStartStop(); }
    void OnListen() { m_follower.OnListen(); }
    void OnStopGame();
    void OnClearResults() { m_follower.OnClearResults(); }
    void OnShowResults();
    void OnRewind() { m_follower.OnRewind(); }
    void OnPreviousMeasure() { m_follower.OnPreviousMeasure(); }
    void OnNextMeasure() { m_follower.OnNextMeasure(); }
    void OnEndOfSection() { m_follower.OnEndOfSection(); }
    void OnSelectSection();
    void OnPhraseMode();
    void OnSelectExample();
    void OnFilePrint();

protected:
    using fw::CmdTarget::OnCommand;
    using fw::Wnd::OnCommand;
    void OnSize(fw::UINT type, int cx, int cy) override;
    void OnTimer(fw::UINT id) override;
    void OnDestroying() override;
    void OnInvalidated(bool erase) override;

private:
    class Host;
    class MeasureSource;
    friend class Host;

    void OnUpdateListen(fw::CmdUI& ui);
    void OnUpdateStartStop(fw::CmdUI& ui);
    void OnUpdateClearResults(fw::CmdUI& ui);
    void OnUpdateShowResults(fw::CmdUI& ui);
    void OnUpdatePlayTarget(fw::CmdUI& ui);
    void OnUpdatePlayResults(fw::CmdUI& ui);
    void OnUpdateNoteMode(fw::CmdUI& ui);
    void OnUpdatePhraseMode(fw::CmdUI& ui);
    void OnUpdateExample(fw::CmdUI& ui);
    void OnUpdateStage(fw::CmdUI& ui);
    void OnUpdateTimeIndicator(fw::CmdUI& ui);
    void OnUpdateMeasureIndicator(fw::CmdUI& ui);
    void OnUpdateNothing(fw::CmdUI& ui);
    fw::LRESULT OnMetronomeBeatMessage(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnTempoChangeMessage(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnMidiInputMessage(fw::WPARAM wParam, fw::LPARAM lParam);
    void InstallPanes();
    int ScreenRows();
    void DrawCursorNow();
    void InvalidateBand(const gdi::Rect& band);
    void ClipToPendingBand(gdi::DeviceContext& dc);

    std::unique_ptr<Host> m_host;
    std::unique_ptr<MeasureSource> m_measures;
    PhraseFollower m_follower;
    bool m_panesInstalled = false;
    std::int32_t m_key = 0;
    std::int32_t m_previousKey = 0;
    gdi::COLORREF m_backgroundColour = gdi::RGB(239, 239, 239);
    std::unique_ptr<gdi::Brush> m_backgroundBrush;
    std::unique_ptr<gdi::Bitmap> m_currentTile; // 251
    std::unique_ptr<gdi::Bitmap> m_nextTile;    // 250
    gdi::Rect m_currentFrame;
    gdi::Rect m_lookAheadFrame;
    // The back buffer keeps no update region: a line change repaints only its band, so the
    // paint that follows is clipped to it, while any other invalidation repaints every line.
    bool m_bandPending = false;
    bool m_fullPending = true;
    bool m_invalidatingBand = false;
    gdi::Rect m_band;
};
