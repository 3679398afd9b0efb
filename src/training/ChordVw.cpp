/*
 * Draws a treble and a bass staff and connects the note game in m_game to the rest of the program.
 * Commands, timer ticks, MIDI input and bomb messages come in through the message map and are
 * mostly passed straight to m_game. The game works back through the host functions at the end,
 * which reach the timer, the document, the bomb pane and the renderer. The document, frame, pane
 * and services may each be absent, so they are looked up or tested before use. Drawing outside
 * OnDraw picks its surface in WithDc, so game code never needs to know where it paints.
 */
#include "training/ChordVw.h"

#include "framework/Frame.h"
#include "framework/Print.h"
#include "framework/StatusBar.h"
#include "lesson/MetreMap.h"
#include "lesson/TrackList.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "seq/MavonSeq.h" // WM_MIDIINPUT
#include "training/BombVw.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"
#include "training/MavViewFrame.h"
#include "training/NoteModeServices.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Not owned. It may be null, so callers test it; without services the game runs on default
// settings and option commands open nothing.
NoteModeServices* g_noteModeServices = nullptr;

// Timer ids belong to one window. OnTimer compares against this one because the base class
// receives the same timer messages.
constexpr fw::UINT kGameTimer = 1;
constexpr fw::UINT kCmdNewStage = 305; // "New Stage"
constexpr std::uint32_t kChordFlags = 0xF8F;
constexpr int kKeyX = 46;

// Staff geometry: the score area starts 24 pixels in and 8 down; the treble's top line 80
// below that, the bass's 88 further.
constexpr int kMarginX = 24;
constexpr int kAreaTop = 8;
// 8 + 80 = 88, which puts the bass top at 88 + 88 = 176. Layout compares both values with the view
// height.
constexpr int kTrebleTop = kAreaTop + 80;
constexpr int kBassTop = kTrebleTop + 88;

// Caption and sizing-frame heights of a child frame in the ideal-height sum.
constexpr int kCaptionHeight = 19;
// Counted twice in GetIdealHeight, for the top and the bottom edge.
constexpr int kFrameHeight = 4;

} // namespace

// Keeps only the pointer, so the caller must keep the object alive until it installs another one
// or null.
void InstallNoteModeServices(NoteModeServices* services) {
    g_noteModeServices = services;
}

NoteModeServices* GetNoteModeServices() {
    return g_noteModeServices;
}

// Sets up a usable brush and clefs before any window exists, then fills the message map. Several
// commands share a handler: start and listen both start the game, new section and rewind both
// restart it. Listen is also kept disabled by its update handler.
CChordVw::CChordVw() {
    m_backgroundBrush = gdi::CreateSolidBrush(m_background);
    m_noteRenderer.GetStaff(0)->SetClef(kClefTreble);
    m_noteRenderer.GetStaff(1)->SetClef(kClefBass);

    OnMessage(WM_MIDIINPUT, &CChordVw::OnMidiInput);
    OnMessage(WM_BOMBINFO, &CChordVw::OnBombInfo);
    OnCommand(ID_GAME_STARTSTOP, &CChordVw::OnGameStart);
    OnCommand(ID_GAME_LISTEN, &CChordVw::OnGameStart);
    OnCommand(ID_GAME_PAUSE, &CChordVw::OnPause);
    OnCommand(ID_GAME_STOP, &CChordVw::OnStopGame);
    OnCommand(kCmdNewStage, &CChordVw::OnNewStage);
    OnCommand(ID_GAME_NEWSECTION, &CChordVw::OnRestart);
    OnCommand(ID_GAME_REWIND, &CChordVw::OnRestart);
    OnCommand(ID_GAME_NEXTBAR, &CChordVw::OnNextMeasure);
    OnCommand(ID_GAME_PREVBAR, &CChordVw::OnPreviousMeasure);
    OnCommand(ID_OPTIONS_NOTEMODE, &CChordVw::OnNoteModeOptions);
    OnCommand(ID_OPTIONS_PHRASEMODE, &CChordVw::OnPhraseModeOptions);
    OnCommand(ID_FILE_PRINT, &CChordVw::OnFilePrint);

    OnUpdateCommand(ID_INDICATOR_STAGE, &CChordVw::OnUpdateStage);
    OnUpdateCommand(ID_INDICATOR_MEASURE, &CChordVw::OnUpdateMeasure);
    OnUpdateCommand(ID_INDICATOR_TIME, &CChordVw::OnUpdateTime);
    OnUpdateCommand(ID_INDICATOR_POINTS, &CChordVw::OnUpdatePoints);
    OnUpdateCommand(ID_GAME_STARTSTOP, &CChordVw::OnUpdateStartStop);
    OnUpdateCommand(ID_GAME_LISTEN, &CChordVw::OnUpdateDisabled);
    OnUpdateCommand(ID_OPTIONS_SCORE, &CChordVw::OnUpdateDisabled);
    OnUpdateCommand(ID_GAME_EXAMPLE, &CChordVw::OnUpdateExample);
    OnUpdateCommand(ID_MODE_NOTE, &CChordVw::OnUpdateNoteMode);
}

// Capture registered through the document is cleared by the document's close.
CChordVw::~CChordVw() = default;

std::unique_ptr<fw::View> CChordVw::CreateObject() {
    return std::make_unique<CChordVw>();
}

const fw::RuntimeClass<fw::View>& CChordVw::GetRuntimeClass() {
    static const fw::RuntimeClass<fw::View> kClass = fw::ClassOf<CChordVw, fw::View>("CChordVw");
    return kClass;
}

CMavDoc* CChordVw::GetMavDoc() const {
    return dynamic_cast<CMavDoc*>(GetDocument());
}

// Runs draw on the surface in force and returns its result. All three branches must give the same
// type, because the return type is deduced.
template <class F> auto CChordVw::WithDc(F&& draw) {
    // A paint or a printed page first: the chords go where the rest of it goes.
    if (m_paintDc)
        return draw(*m_paintDc);
    if (m_drawTarget)
        return draw(*m_drawTarget);
    // The window DC lives only until draw returns, so a callback must not keep the reference.
    fw::WindowDC dc(*this);
    return draw(dc);
}

// ---- Set-up, layout, drawing

void CChordVw::OnInitialUpdate() {
    // The renderer needs the document's tick scale before it lays out any chord.
    if (CMavDoc* doc = GetMavDoc()) {
        m_noteRenderer.m_ticksPerQuarter = TrackListGetTicksPerQuarter(doc->GetTrackList());
        m_noteRenderer.m_resolution = doc->ResolutionTicks();
    }
    WithDc([&](gdi::DeviceContext& dc) { UpdateBackground(dc); });

    // The frame takes the width of the lesson area and the height that shows both staves.
    fw::Frame* frame = GetParentFrame();
    // The frame never grows past the lesson area: with the ideal height of 419, an area 600 high
    // gives 419 and one 300 high gives 300.
    if (frame && frame->GetParent()) {
        const gdi::Rect area = frame->GetParent()->GetClientRect();
        frame->MoveWindow(area.left, area.top, area.Width(),
                          std::min(area.Height(), GetIdealHeight()));
    }

    // UpdateKeySignature touches the staves only when the key changes. The explicit SetKey calls
    // below cover a first key equal to the initial m_key, which would otherwise not reach them.
    UpdateKeySignature(0);
    m_noteRenderer.GetStaff(0)->SetClef(kClefTreble);
    m_noteRenderer.GetStaff(0)->SetKey(m_key);
    m_noteRenderer.GetStaff(1)->SetClef(kClefBass);
    m_noteRenderer.GetStaff(1)->SetKey(m_key);

    // Messages to the pane are dropped while m_pane is null, so it is found before the game is
    // reset.
    LookUpPane();
    m_game.InitTiming();
    m_game.ResetGame(true);
    // A null state skips the mode check, and this hint has no case of its own, so only the common
    // tail runs: redraw flags, section pane and a full repaint.
    OnUpdateHint(nullptr, HINT_REFRESH, nullptr);
}

int CChordVw::GetIdealHeight() {
    // 19 + 2 x 4 + 392 = 419 pixels.
    return kCaptionHeight + 2 * kFrameHeight + 392;
}

// Recomputes the geometry from the client size. For a width of 640 the score area runs from x 24
// to 616 and the staves from 24 to 608.
void CChordVw::Layout(int width, int height) {
    m_noteRenderer.m_drawingArea = ScoreRect{kMarginX, kAreaTop, width - kMarginX, height};
    const int tops[2] = {kTrebleTop, kBassTop};
    for (int n = 0; n < kStaffCount; ++n) {
        CStaff* staff = m_noteRenderer.GetStaff(n);
        // tops has two entries, so further staves are hidden before the index could run past it.
        if (n > 1) {
            staff->m_visible = 0;
            continue;
        }
        staff->m_xStart = kMarginX;
        staff->m_xEnd = width - 32;
        staff->m_topY = tops[n];
        // Only the top line is tested: at a height of 150 the treble (88) is shown and the bass
        // (176) is hidden.
        staff->m_visible = tops[n] < height ? 1 : 0;
    }
}

void CChordVw::OnSize(fw::UINT type, int cx, int cy) {
    ZScoreVw::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CChordVw::UpdateBackground(gdi::DeviceContext& dc) {
    // The colour is matched to what the device can show, and the brush and the renderer's
    // highlight both take the matched value so that they agree.
    m_background = dc.GetNearestColor(gdi::RGB(239, 239, 239));
    // If creation fails the old brush stays, so there is still one to erase with.
    if (auto brush = gdi::CreateSolidBrush(m_background))
        m_backgroundBrush = std::move(brush);
    m_noteRenderer.SetHighlightColour(m_background);
}

bool CChordVw::OnEraseBkgnd(gdi::DeviceContext& dc) {
    // On a substitute surface the window's client rectangle has no meaning, so the clip box is
    // filled instead.
    dc.FillRect(m_drawTarget ? dc.GetClipBox() : GetClientRect(), m_backgroundBrush.get());
    return true;
}

void CChordVw::OnDraw(gdi::DeviceContext& dc) {
    std::unique_ptr<gdi::Brush> white = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
    std::unique_ptr<gdi::Pen> pen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(92, 92, 92));
    // Tested before anything is selected, so leaving here needs no clean-up of the DC.
    if (!white || !pen)
        return;
    const gdi::Brush* oldBrush = dc.SelectObject(white.get());
    const gdi::Pen* oldPen = dc.SelectObject(pen.get());
    m_noteRenderer.DrawStaves(dc);
    m_noteRenderer.DrawStaffKeySignature(dc, 0, kKeyX, kModeTarget);
    m_noteRenderer.DrawStaffKeySignature(dc, 1, kKeyX, kModeTarget);
    // The chords go to the same surface (the back buffer, or a printed page) as the rest.
    gdi::DeviceContext* previous = m_paintDc;
    // Redrawing the targets comes back through DrawChord and WithDc, which must find this DC
    // rather than open one on the window. The previous pointer is put back afterwards, so a nested
    // draw does not lose the outer surface.
    m_paintDc = &dc;
    m_game.SetStaffRedrawFlags();
    m_game.RedrawTargets();
    m_paintDc = previous;
    // The old objects go back before white and pen are destroyed at the end of the function; a GDI
    // object must not be deleted while it is selected.
    if (oldPen)
        dc.SelectObject(oldPen);
    if (oldBrush)
        dc.SelectObject(oldBrush);
}

void CChordVw::OnFilePrint() {
    fw::FilePrint(*this);
}

void CChordVw::RedrawStavesAndKeys() {
    WithDc([&](gdi::DeviceContext& dc) {
        // Clears only the strip holding the clefs and keys, 24 + 46 + 64 = 134 pixels wide for a
        // staff starting at 24. Chords further right stay untouched.
        dc.FillRect(gdi::Rect{0, 0, m_noteRenderer.GetStaff(0)->m_xStart + kKeyX + 8 * 8,
                              m_noteRenderer.m_drawingArea.bottom},
                    m_backgroundBrush.get());
        std::unique_ptr<gdi::Pen> pen =
            gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(92, 92, 92));
        // Without a pen the staves are still drawn, using whatever pen the DC already holds.
        const gdi::Pen* oldPen = pen ? dc.SelectObject(pen.get()) : nullptr;
        m_noteRenderer.DrawStaves(dc);
        m_noteRenderer.DrawStaffKeySignature(dc, 0, kKeyX, kModeTarget);
        m_noteRenderer.DrawStaffKeySignature(dc, 1, kKeyX, kModeTarget);
        if (oldPen)
            dc.SelectObject(oldPen);
    });
}

// Takes the key in force at the measure, or 0 without a document, and answers whether it changed.
// The staves are updated here but not redrawn; that is left to the caller.
bool CChordVw::UpdateKeySignature(int measure) {
    CMavDoc* doc = GetMavDoc();
    m_previousKey = m_key;
    m_key = doc ? KeySignatureAtMeasure(doc->GetTrackList(), measure, nullptr) : 0;
    if (m_key == m_previousKey)
        return false;
    m_noteRenderer.GetStaff(0)->SetKey(m_key);
    m_noteRenderer.GetStaff(1)->SetKey(m_key);
    return true;
}

// ---- Commands

void CChordVw::OnGameStart() {
    m_game.OnGameStart();
}

void CChordVw::OnPause() {
    m_game.Pause();
}

void CChordVw::OnStopGame() {
    m_game.Stop();
}

void CChordVw::OnRestart() {
    m_game.Restart();
}

void CChordVw::OnNewStage() {
    m_game.NewStage(true);
}

void CChordVw::ResetStage() {
    m_game.NewStage(false);
}

void CChordVw::OnNextMeasure() {
    m_game.SetCurrentMeasure(m_game.CurrentMeasure() + 1);
    // The measure is read back from the game, so the key matches the one it now holds.
    UpdateKeySignature(m_game.CurrentMeasure());
    Invalidate(true);
}

void CChordVw::OnPreviousMeasure() {
    // Measure 0 is the lower limit; there the key is looked up and the view repainted all the
    // same.
    if (m_game.CurrentMeasure() > 0)
        m_game.SetCurrentMeasure(m_game.CurrentMeasure() - 1);
    UpdateKeySignature(m_game.CurrentMeasure());
    Invalidate(true);
}

void CChordVw::OnNoteModeOptions() {
    // The game is paused before the options open. Timing is then set up again before the reset,
    // the same order as in OnInitialUpdate, so changed settings take effect.
    m_game.Pause();
    if (NoteModeServices* services = GetNoteModeServices())
        services->OnNoteModeOptions();
    m_game.InitTiming();
    m_game.ResetGame(true);
}

void CChordVw::OnPhraseModeOptions() {
    m_game.Pause();
    if (NoteModeServices* services = GetNoteModeServices())
        services->OnPhraseModeOptions();
}

// ---- Messages

void CChordVw::OnTimer(fw::UINT id) {
    ZScoreVw::OnTimer(id);
    if (id == kGameTimer)
        m_game.OnTimer();
}

platform::LRESULT CChordVw::OnMidiInput(platform::WPARAM, platform::LPARAM message) {
    return m_game.OnMidiInput(static_cast<std::uint32_t>(message));
}

// Undoes the widening that message parameters need: a code of -1 sent as a WPARAM comes back as -1
// after the cast to 32 bits.
platform::LRESULT CChordVw::OnBombInfo(platform::WPARAM code, platform::LPARAM value) {
    return m_game.OnBombInfo(static_cast<std::int32_t>(code), static_cast<std::uint32_t>(value));
}

// ---- Activation and hints

void CChordVw::OnActivateView(bool activate, fw::View* activated, fw::View*) {
    CMavDoc* doc = GetMavDoc();
    if (activate && activated == this && doc) {
        // The mode is stored before the event goes out, so its receivers already see note mode.
        // Activating the view again in that mode raises no second event.
        if (doc->GetLessonState().mode != GAMEMODE_NOTE) {
            doc->GetLessonState().mode = GAMEMODE_NOTE;
            doc->OnGameEvent(this, GAME_NOTEVIEW_ACTIVE);
        }
        // The flag is set only once a bar has been found, so a missing bar is tried again at the
        // next activation.
        if (!m_statusBarSetUp)
            SetupStatusBar();
    }
    UpdateSectionPane();
}

void CChordVw::OnUpdateHint(LessonView*, std::int32_t hint, CLessonState* state) {
    // A hint that carries another mode means note mode has been left, so the game pauses whatever
    // the hint itself asks for.
    if (state && state->mode != GAMEMODE_NOTE)
        m_game.Pause();
    switch (hint) {
    case HINT_SECTIONCHOICE:
        m_game.Pause();
        break;
    case HINT_NOTE_RESTART:
        if (CMavDoc* doc = GetMavDoc())
            doc->OnGameEvent(this, GAME_NOTE_RESTAGE);
        OnNewStage();
        break;
    case HINT_STAGE_CHANGED:
        m_game.Pause();
        OnNewStage();
        break;
    case HINT_SECTION_CHANGED:
        UpdateSectionPane();
        break;
    case HINT_NOTE_RESET:
        ResetStage();
        break;
    default:
        break;
    }
    // Runs after every hint, including those without a case.
    m_game.SetStaffRedrawFlags();
    UpdateSectionPane();
    Invalidate(true);
}

ViewResults CChordVw::GetResults() {
    return {m_game.Points(), 0, 0};
}

NoteSessionCounters CChordVw::SessionCounters() const {
    return {m_game.Targets(), m_game.Passed(), m_game.Late(), m_game.Missed()};
}

// ---- Status bar and title

fw::StatusBar* CChordVw::FrameStatusBar() const {
    fw::Frame* frame = GetParentFrame();
    // Gives null when there is no frame or the bar with this id is of another type; callers test
    // for it.
    return frame ? dynamic_cast<fw::StatusBar*>(frame->GetControlBar(kNoteStatusBarId)) : nullptr;
}

void CChordVw::SetupStatusBar() {
    fw::StatusBar* bar = FrameStatusBar();
    if (!bar)
        return;
    // The order fixes the pane indexes used elsewhere: section is pane 2, which UpdateSectionPane
    // writes by number, and targets to missed are 4 to 7. Inserting an indicator shifts them.
    if (bar->SetIndicators({ID_INDICATOR_STAGE, ID_INDICATOR_MEASURE, ID_INDICATOR_SECTION,
                            ID_INDICATOR_TIME, ID_INDICATOR_TARGETS, ID_INDICATOR_PASSED,
                            ID_INDICATOR_LATE, ID_INDICATOR_MISSED, ID_INDICATOR_POINTS}))
        bar->SetPaneInfo(2, ID_INDICATOR_SECTION, fw::SBPS_STRETCH, 24);
    // Fills the new panes at once instead of waiting for the next count to change.
    m_game.SendCounters();
    m_statusBarSetUp = true;
}

void CChordVw::SetCounterPane(int pane, std::int32_t value) {
    if (fw::StatusBar* bar = FrameStatusBar())
        bar->SetPaneOwnerDraw(pane, static_cast<std::uint32_t>(value));
}

void CChordVw::UpdateSectionPane() {
    CMavDoc* doc = GetMavDoc();
    fw::StatusBar* bar = FrameStatusBar();
    if (doc && bar)
        bar->SetPaneOwnerDraw(2, doc->GetLessonState().isExample ? 1 : 0);
}

bool CChordVw::UpdateFrameTitle() {
    fw::Frame* frame = GetParentFrame();
    CMavDoc* doc = GetMavDoc();
    if (!frame || !doc)
        return false;
    const StageDirectives& d = doc->GetLessonState().stageDirectives;
    // Track 1 comes first: titles "A" for track 1 and "B" for track 0 give "A | B". The default is
    // used only when both are empty.
    std::string title = d.tracks[1].noteTitle;
    if (title.empty() && d.tracks[0].noteTitle[0] == '\0')
        title = "Note Recognition";
    else
        title += std::string(" | ") + d.tracks[0].noteTitle;
    frame->SetWindowText(title);
    return true;
}

void CChordVw::OnUpdateStage(fw::CmdUI& ui) {
    ui.Enable(true);
    if (CMavDoc* doc = GetMavDoc()) {
        char text[40];
        std::snprintf(text, sizeof text, "Stage %d/%d", doc->GetLessonState().stage,
                      doc->CountStages(0));
        ui.SetText(text);
    }
}

void CChordVw::OnUpdateMeasure(fw::CmdUI& ui) {
    ui.Enable(true);
    if (CMavDoc* doc = GetMavDoc()) {
        const CLessonState& s = doc->GetLessonState();
        char text[40];
        // Numbers count from 1 within the section: with first measure 4, last 11 and current 6
        // this shows "Meas 3/8".
        std::snprintf(text, sizeof text, "Meas %d/%d", m_game.CurrentMeasure() - s.firstMeasure + 1,
                      s.lastMeasure - s.firstMeasure + 1);
        ui.SetText(text);
    }
}

void CChordVw::OnUpdateTime(fw::CmdUI& ui) {
    ui.Enable(true);
    char text[40];
    // A step is one 40-ms tick, so 50 steps show as 2.00 seconds.
    std::snprintf(text, sizeof text, "Time: %2.2f", m_game.PassSteps() * 40 * 0.001);
    ui.SetText(text);
}

void CChordVw::OnUpdatePoints(fw::CmdUI& ui) {
    ui.Enable(true);
    char text[40];
    std::snprintf(text, sizeof text, "Points %d", m_game.Points());
    ui.SetText(text);
}

void CChordVw::OnUpdateStartStop(fw::CmdUI& ui) {
    ui.SetCheck(m_game.Running() ? 1 : 0);
    // The button image is refreshed on each update as well, so it follows the running state
    // without a call from the game.
    if (NoteModeServices* services = GetNoteModeServices())
        services->SetStartStopImage(m_game.Running() ? 1 : 0);
}

void CChordVw::OnUpdateDisabled(fw::CmdUI& ui) {
    ui.Enable(false);
}

void CChordVw::OnUpdateExample(fw::CmdUI& ui) {
    ui.Enable(false);
    if (CMavDoc* doc = GetMavDoc())
        ui.SetCheck(doc->GetLessonState().exampleRequested ? 1 : 0);
}

void CChordVw::OnUpdateNoteMode(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    ui.SetCheck(doc && doc->GetLessonState().mode == GAMEMODE_NOTE ? 1 : 0);
}

// ---- The game's host

bool CChordVw::StartTimer(unsigned periodMs) {
    return SetTimer(kGameTimer, periodMs) != 0;
}

void CChordVw::KillTimer() {
    // Qualified because this class's own KillTimer, which takes no argument, hides the base one.
    fw::Wnd::KillTimer(kGameTimer);
}

void CChordVw::CaptureOn() {
    if (CMavDoc* doc = GetMavDoc())
        doc->CaptureOn(GetSafeHwnd());
}

void CChordVw::CaptureOff() {
    if (CMavDoc* doc = GetMavDoc())
        doc->CaptureOff();
}

// The pane is the splitter's first cell. In a frame without a splitter m_pane is null and the game
// runs without a pane.
void CChordVw::LookUpPane() {
    auto* frame = dynamic_cast<ZSplitFrame*>(GetParentFrame());
    m_pane = frame ? dynamic_cast<ZBombVw*>(frame->GetSplitter().GetPane(0, 0)) : nullptr;
}

void CChordVw::PostPane(platform::UINT message, std::int32_t code, std::uint32_t value) {
    // Posted, so the game goes on at once and the pane handles the message later.
    if (m_pane)
        m_pane->PostMessage(message, static_cast<platform::WPARAM>(code),
                            static_cast<platform::LPARAM>(value));
}

void CChordVw::SendPaneStop() {
    if (m_pane)
        m_pane->SendMessage(WM_BOMBINFO, BOMB_STOP, 0);
}

std::uint32_t CChordVw::Now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

int CChordVw::Random() {
    return platform::Rand();
}

void CChordVw::ShowMessage(const char* text, const char* caption) {
    platform::MessageBox(text, caption, platform::MB_OK);
}

const NoteGameSettings& CChordVw::Settings() const {
    NoteModeServices* services = GetNoteModeServices();
    // Fetched anew on each call, so changed options are seen. The result refers to m_settings, and
    // the next call overwrites what an earlier caller still holds.
    m_settings = services ? services->NoteSettings() : NoteGameSettings{};
    return m_settings;
}

void CChordVw::AddNoteModeTime(std::int32_t seconds) {
    if (NoteModeServices* services = GetNoteModeServices())
        services->AddNoteModeTime(seconds);
}

int CChordVw::GetNextTargetChords(CChordItem* treble, CChordItem* bass, int* trebleStart,
                                  int* bassStart, int* trebleFound, int* bassFound) {
    CMavDoc* doc = GetMavDoc();
    // Without a document the answer is 0 and none of the output arguments is written.
    return doc ? doc->GetNextTargetChords(treble, bass, trebleStart, bassStart, trebleFound,
                                          bassFound)
               : 0;
}

void CChordVw::LocateMeasure(int measure) {
    if (CMavDoc* doc = GetMavDoc())
        doc->LocateMeasure(measure);
}

int CChordVw::SectionFirstMeasure() const {
    CMavDoc* doc = GetMavDoc();
    return doc ? doc->GetLessonState().firstMeasure : 0;
}

int CChordVw::CurrentStage() const {
    CMavDoc* doc = GetMavDoc();
    // Stages count from 1, so that is the fallback, while measures fall back to 0.
    return doc ? doc->GetLessonState().stage : 1;
}

void CChordVw::SetStage(int stage) {
    if (CMavDoc* doc = GetMavDoc())
        doc->SetStage(stage);
}

int CChordVw::MeasureOfTick(int tick) {
    CMavDoc* doc = GetMavDoc();
    // Stays 0 when there is no document to convert with.
    int measure = 0;
    if (doc)
        TicksToMeasureOf(doc->GetTrackList(), tick, &measure, nullptr, nullptr);
    return measure;
}

void CChordVw::GameEvent(std::int32_t event) {
    if (CMavDoc* doc = GetMavDoc())
        doc->OnGameEvent(this, event);
}

void CChordVw::ClearNoteModeHint() {
    if (CMavDoc* doc = GetMavDoc())
        doc->ClearNoteModeHint();
}

void CChordVw::CloseFrame() {
    if (fw::Frame* frame = GetParentFrame())
        frame->PostMessage(fw::WM_CLOSE);
}

int CChordVw::TrebleLeft() const {
    return m_noteRenderer.GetStaff(0)->m_xStart;
}

int CChordVw::TrebleRight() const {
    return m_noteRenderer.GetStaff(0)->m_xEnd;
}

int CChordVw::ChooseStemDirection(int staff, CChordItem& chord) {
    return m_noteRenderer.ChooseStemDirection(staff, chord);
}

int CChordVw::DrawChord(int staff, CChordItem& chord, int form, int x, int mode) {
    // An empty chord answers 0 before any DC is opened.
    if (chord.Count() == 0)
        return 0;
    return WithDc([&](gdi::DeviceContext& dc) {
        return m_noteRenderer.LayoutAndDrawChord(dc, staff, chord, form, x, mode, kChordFlags);
    });
}

void CChordVw::RedrawStaffUnder(int staff, const CChordItem& chord) {
    WithDc([&](gdi::DeviceContext& dc) { m_noteRenderer.RedrawStaffUnderItem(dc, staff, chord); });
}
