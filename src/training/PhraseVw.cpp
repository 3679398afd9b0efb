/*
 * Forms the window side of phrase training: it routes commands, timers and posted messages into
 * the follower and paints what the follower and its layout hold. The follower calls back through
 * Host, which reaches the document, the window and the application services, while MeasureSource
 * supplies the page layout with metres, keys and widths. Painting runs from an invalidation,
 * recorded as a full one or a band, through the erase step to OnDraw, which selects the visible
 * lines and draws staves, notes, frames and cursor in that order. The measure cursor and the beat
 * box can also be painted at once, outside this path.
 */
#include "training/PhraseVw.h"

#include "framework/Frame.h"
#include "framework/Globals.h"
#include "framework/Print.h"
#include "framework/StatusBar.h"
#include "gdi/Resources.h"
#include "lesson/MetreMap.h"
#include "lesson/PhraseScore.h"
#include "lesson/TrackList.h"
#include "platform/DialogHost.h"
#include "platform/MessageBox.h"
#include "score/LineDraw.h"
#include "score/ScoreRenderer.h"
#include "seq/MavonSeq.h"
#include "training/CommandIds.h"
#include "training/LineSource.h"
#include "training/MavDoc.h"
#include "training/MavViewFrame.h"
#include "training/TileBitmap.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Shared by the views of this class and not owned. It stays null until InstallServices is called,
// so its uses test it first.
PhraseAppServices* g_services = nullptr;

constexpr int kCursorTileCurrent = 251;
constexpr int kCursorTileNext = 250;
constexpr std::size_t kTitleLimit = 255;

gdi::Rect Inflated(gdi::Rect r, int right, int bottom) {
    r.right += right;
    r.bottom += bottom;
    return r;
}

} // namespace

// The second track's title comes first: "Melody" and "Bass" give "Bass | Melody". If one of them
// is empty the separator stays, as in " | Melody"; a null pointer counts as empty. The result is
// cut to 255 bytes.
std::string PhraseFrameTitle(const char* firstTitle, const char* secondTitle) {
    const std::string first = firstTitle ? firstTitle : "";
    const std::string second = secondTitle ? secondTitle : "";
    if (first.empty() && second.empty())
        return "Phrase";
    std::string title = second + " | " + first;
    if (title.size() > kTitleLimit)
        title.resize(kTitleLimit);
    return title;
}

// Hours are not wrapped, minutes and seconds are: 3725 seconds give 1, 62 % 60 = 2 and 5, thus
// "1:02:05".
std::string PhraseTimeText(std::int32_t seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

// ---- The measures of the document for the page layout

class CPhraseVw::MeasureSource final : public PhraseMeasureSource {
public:
    explicit MeasureSource(CPhraseVw& view) : m_view(view) {}

    // The two fours merely initialise the variables handed to the lookup. If it fails, or there is
    // no document, the answer is a MetrePair as constructed.
    MetrePair MetreAt(int measure) override {
        MetrePair metre;
        if (CMavDoc* doc = m_view.GetMavDoc()) {
            int numerator = 4;
            int denominator = 4;
            if (doc->GetMetreAtMeasure(measure, &numerator, &denominator)) {
                metre.numerator = static_cast<std::uint8_t>(numerator);
                metre.denominator = static_cast<std::uint8_t>(denominator);
            }
        }
        return metre;
    }
    int KeyAt(int measure) override {
        CMavDoc* doc = m_view.GetMavDoc();
        return doc ? KeySignatureAtMeasure(doc->GetTrackList(), measure, nullptr) : 0;
    }
    int SectionFirstMeasure() override {
        CMavDoc* doc = m_view.GetMavDoc();
        return doc ? doc->GetLessonState().firstMeasure : 0;
    }
    int SectionLastMeasure() override {
        CMavDoc* doc = m_view.GetMavDoc();
        return doc ? doc->GetLessonState().lastMeasure : kPhraseNoSection;
    }
    // The carry is cleared before the document is looked up, so a chord from the previous line
    // cannot remain even when there is none. Slot k belongs to target track k and is then used up
    // measure by measure in MeasureWidth.
    void BeginLine(int measure) override {
        m_carry[0].ClearNotes();
        m_carry[1].ClearNotes();
        CMavDoc* doc = m_view.GetMavDoc();
        if (!doc)
            return;
        const int from = doc->GetLessonState().firstMeasure;
        const std::uint32_t tracks[2] = {static_cast<std::uint32_t>(m_view.m_follower.Target1()),
                                         static_cast<std::uint32_t>(m_view.m_follower.Target2())};
        for (int k = 0; k < 2; ++k)
            TiedChordIntoMeasure(doc->GetTrackList(), tracks[k], measure, from,
                                 doc->GetTupletGrid(), &m_carry[k]);
    }
    // The two staves share their measure's space, so the larger value of each kind counts, and the
    // two maxima are taken apart: widths 90 and 70 with lead-ins 0 and 12 give 90 and 12.
    // m_carry[k] goes from one call to the next, so after BeginLine the measures of a line have to
    // be asked for in ascending order.
    void MeasureWidth(int upper, int lower, int measure, MetrePair metre, std::int32_t& width,
                      std::int32_t& leadIn) override {
        width = leadIn = 0;
        CMavDoc* doc = m_view.GetMavDoc();
        if (!doc)
            return;
        const std::uint32_t tracks[2] = {static_cast<std::uint32_t>(m_view.m_follower.Target1()),
                                         static_cast<std::uint32_t>(m_view.m_follower.Target2())};
        const int staves[2] = {upper, lower};
        for (int k = 0; k < 2; ++k) {
            int advanced = 0;
            doc->CollectDisplayChords(tracks[k], measure, &m_lists[k], &advanced);
            std::int32_t w = 0;
            std::int32_t lead = 0;
            m_view.GetRenderer().MeasureWidth(staves[k], m_lists[k], metre, w, lead, m_carry[k]);
            width = std::max(width, w);
            leadIn = std::max(leadIn, lead);
            // The lists are members reused for the next measure, so they are emptied as soon as
            // the width is known.
            m_lists[k].DeleteAll();
        }
    }

private:
    CPhraseVw& m_view;
    CScoreItemList m_lists[2];
    CChordItem m_carry[2];
};

// ---- The follower's way to the view, the document and the application

class CPhraseVw::Host final : public PhraseHost {
public:
    // The document is looked up on each use rather than kept, and without one the methods answer a
    // neutral value or do nothing. A sequencer state of 0, for example, has neither the recording
    // nor the playing bit set.
    explicit Host(CPhraseVw& view) : m_view(view) {}

    CLessonState* LessonState() override {
        CMavDoc* doc = Doc();
        return doc ? &doc->GetLessonState() : nullptr;
    }
    std::uint8_t SeqState() override { return Doc() ? Doc()->GetSeqState() : 0; }
    unsigned SeqTime() override { return Doc() ? Doc()->GetSeqTime() : 0; }
    int MeasureOfTick(unsigned tick) override {
        if (!Doc())
            return 0;
        int measure = 0;
        // The conversion takes a signed tick. Without the limit, a position of 0x80000000 or more
        // would turn negative.
        TicksToMeasureOf(Doc()->GetTrackList(),
                         static_cast<std::int32_t>(std::min<unsigned>(tick, 0x7FFFFFFF)), &measure,
                         nullptr, nullptr);
        return measure;
    }
    void GameEvent(std::int32_t event) override {
        if (Doc())
            Doc()->OnGameEvent(&m_view, event);
    }
    void RegisterMetronome() override {
        if (Doc())
            Doc()->RegisterMetronomeWnd(m_view.GetSafeHwnd(), 1);
    }
    void StartStopRecording() override {
        if (Doc())
            Doc()->StartStopRecording();
    }
    void StartStopPlayback() override {
        if (Doc())
            Doc()->StartStopPlayback();
    }
    void StoreCapturedNotes() override {
        if (Doc())
            Doc()->StoreCapturedNotes(0, 0);
    }
    bool IsPastSectionEnd() override { return Doc() && Doc()->IsPastSectionEnd(); }
    void LocateMeasure(int measure) override {
        if (Doc())
            Doc()->LocateMeasure(measure);
    }
    void ScorePhrase(int target1, int target2, std::int32_t& total,
                     std::int32_t& correct) override {
        if (Doc())
            Doc()->ScorePhrase(target1, target2, &total, &correct);
    }
    void StopSequencer() override {
        if (Doc())
            Doc()->StopSequencer();
    }
    void ClearResults(int target1, int target2) override {
        if (Doc())
            Doc()->ClearResults(target1, target2);
    }

    unsigned SetTimer(unsigned id, unsigned periodMs) override {
        return m_view.SetTimer(id, periodMs);
    }
    void KillTimer(unsigned id) override { m_view.KillTimer(id); }
    void ShowTimerError() override {
        platform::MessageBox("Couldn't create Windows timer.", "Error in PhraseVw TimerStart",
                             platform::MB_OK);
    }
    void ShowMessage(const char* text, const char* caption) override {
        platform::MessageBox(text, caption, platform::MB_OK);
    }
    gdi::Rect ClientRect() override { return m_view.GetClientRect(); }
    void InvalidateClient() override { m_view.Invalidate(true); }
    void InvalidateBand(const gdi::Rect& band) override { m_view.InvalidateBand(band); }
    void DrawMeasureCursor() override { m_view.DrawCursorNow(); }
    // Paints straight to the window without an invalidation. OnDraw does not draw the beat box, so
    // this call is what makes it appear.
    void DrawBeatIndicator(bool active, bool countIn, int beat, bool blank) override {
        fw::WindowDC dc(m_view);
        m_view.DrawBeatIndicator(dc, active, countIn, beat, blank);
    }
    void LoadSectionSettings(const CLessonState& state) override {
        m_view.LoadSectionSettings(state);
    }
    void UpdateFrameTitle() override { m_view.UpdateFrameTitle(); }
    void UpdateSectionPane() override { m_view.UpdateSectionPane(); }
    void SetWaitCursor(bool wait) override { fw::SetWaitCursor(wait); }
    void ShowTempo(std::uint32_t bits) override {
        if (g_services)
            g_services->ShowTempo(bits);
    }
    PhraseMeasureSource& MeasureSource() override { return *m_view.m_measures; }
    CScoreRenderer& Renderer() override { return m_view.GetRenderer(); }
    void InitialUpdate() override { m_view.OnInitialUpdate(); }
    // Without services the defaults of the struct apply: MIDI recording on, no count-in, neither
    // beat display, 90 percent to pass.
    PhraseSettings Settings() override {
        return g_services ? g_services->Settings() : PhraseSettings{};
    }
    std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    void AddPhraseModeTime(std::int32_t seconds) override {
        if (g_services)
            g_services->AddPhraseModeTime(seconds);
    }

private:
    CMavDoc* Doc() const { return m_view.GetMavDoc(); }
    CPhraseVw& m_view;
};

// ---- Construction

void CPhraseVw::InstallServices(PhraseAppServices* services) {
    // The pointer is stored as given, so the services have to outlive their use by the views or be
    // replaced with null beforehand.
    g_services = services;
}

std::unique_ptr<fw::View> CPhraseVw::CreateObject() {
    return std::make_unique<CPhraseVw>();
}

const fw::RuntimeClass<fw::View>& CPhraseVw::GetRuntimeClass() {
    static const fw::RuntimeClass<fw::View> kClass = fw::ClassOf<CPhraseVw, fw::View>("CPhraseVw");
    return kClass;
}

// The follower is built from *m_host, so m_host has to be declared ahead of m_follower in the
// class. Host and MeasureSource merely store the reference to the view here, as the view is still
// under construction at that point.
CPhraseVw::CPhraseVw()
    : m_host(std::make_unique<Host>(*this)), m_measures(std::make_unique<MeasureSource>(*this)),
      m_follower(*m_host) {
    m_currentTile = gdi::LoadBitmap(kCursorTileCurrent);
    m_nextTile = gdi::LoadBitmap(kCursorTileNext);
    m_backgroundBrush = gdi::CreateSolidBrush(m_backgroundColour);

    OnCommand(ID_GAME_STOP, &CPhraseVw::OnStopGame);
    OnCommand(ID_GAME_LISTEN, &CPhraseVw::OnListen);
    OnCommand(ID_GAME_STARTSTOP, &CPhraseVw::OnStartStop);
    OnCommand(ID_VIEW_CLEARRESULTS, &CPhraseVw::OnClearResults);
    OnCommand(ID_VIEW_SHOWRESULTS, &CPhraseVw::OnShowResults);
    OnCommand(ID_GAME_REWIND, &CPhraseVw::OnRewind);
    OnCommand(ID_GAME_PREVBAR, &CPhraseVw::OnPreviousMeasure);
    OnCommand(ID_GAME_NEXTBAR, &CPhraseVw::OnNextMeasure);
    OnCommand(ID_GAME_ENDOFSECTION, &CPhraseVw::OnEndOfSection);
    OnCommand(ID_GAME_NEWSECTION, &CPhraseVw::OnSelectSection);
    OnCommand(ID_MODE_PHRASE, &CPhraseVw::OnPhraseMode);
    OnCommand(ID_GAME_EXAMPLE, &CPhraseVw::OnSelectExample);
    OnCommand(ID_FILE_PRINT, &CPhraseVw::OnFilePrint);

    OnUpdateCommand(ID_GAME_LISTEN, &CPhraseVw::OnUpdateListen);
    OnUpdateCommand(ID_GAME_STARTSTOP, &CPhraseVw::OnUpdateStartStop);
    OnUpdateCommand(ID_VIEW_CLEARRESULTS, &CPhraseVw::OnUpdateClearResults);
    OnUpdateCommand(ID_VIEW_SHOWRESULTS, &CPhraseVw::OnUpdateShowResults);
    // Bound to an empty handler, like the section indicator below: the handler leaves the item's
    // state untouched.
    OnUpdateCommand(ID_GAME_PREVBAR, &CPhraseVw::OnUpdateNothing);
    OnUpdateCommand(ID_PLAY_TARGET, &CPhraseVw::OnUpdatePlayTarget);
    OnUpdateCommand(ID_PLAY_RESULTS, &CPhraseVw::OnUpdatePlayResults);
    OnUpdateCommand(ID_MODE_NOTE, &CPhraseVw::OnUpdateNoteMode);
    OnUpdateCommand(ID_MODE_PHRASE, &CPhraseVw::OnUpdatePhraseMode);
    OnUpdateCommand(ID_GAME_EXAMPLE, &CPhraseVw::OnUpdateExample);
    OnUpdateCommand(ID_INDICATOR_SECTION, &CPhraseVw::OnUpdateNothing);
    OnUpdateCommand(ID_INDICATOR_PHRASESTAGE, &CPhraseVw::OnUpdateStage);
    OnUpdateCommand(ID_INDICATOR_PHRASETIME, &CPhraseVw::OnUpdateTimeIndicator);
    OnUpdateCommand(ID_INDICATOR_PHRASEMEASURE, &CPhraseVw::OnUpdateMeasureIndicator);

    OnMessage(WM_METRONOMEBEAT, &CPhraseVw::OnMetronomeBeatMessage);
    OnMessage(WM_TEMPOCHANGE, &CPhraseVw::OnTempoChangeMessage);
    OnMessage(WM_MIDIINPUT, &CPhraseVw::OnMidiInputMessage);
}

CPhraseVw::~CPhraseVw() = default;

void CPhraseVw::OnDestroying() {
    // No timer of a closing view may tick into a half-destroyed follower.
    KillTimer(m_follower.PlayTimerId());
    KillTimer(kBeatBoxTimerId);
    ZScoreVw::OnDestroying();
}

// Null when the view has no document or one of another class; callers have to test the result.
CMavDoc* CPhraseVw::GetMavDoc() const {
    return dynamic_cast<CMavDoc*>(GetDocument());
}

// ---- Framework

void CPhraseVw::OnInitialUpdate() {
    // Can run more than once, because the follower reaches it through the host when the window is
    // resized before its first activation. Each step therefore sets state afresh instead of adding
    // to it. Without a parent frame or main frame it stops early, before clefs, targets and
    // section are set and before anything is laid out.
    CMavDoc* doc = GetMavDoc();
    CScoreRenderer& renderer = GetRenderer();
    if (doc) {
        renderer.m_ticksPerQuarter = TrackListGetTicksPerQuarter(doc->GetTrackList());
        renderer.ApplyMetre();
        // The resolution and the tuplet grid are among the inputs compared by
        // PhraseLayout::SectionLaidOutFor, so changing either makes an existing page list count as
        // outdated.
        renderer.m_resolution = doc->ResolutionTicks();
        renderer.m_tupletGrid = doc->GetTupletGrid();
    }
    UpdateKeySignature(0);
    UpdateBackgroundBrush();

    fw::Frame* frame = GetParentFrame();
    auto* child = dynamic_cast<fw::ChildFrame*>(frame);
    fw::MainFrame* main = child ? child->GetMDIFrame() : nullptr;
    if (!frame || !main)
        return;
    const gdi::Rect area = main->GetMdiClient().GetClientRect();
    frame->MoveWindow(area.left, area.top, area.Width(), area.Height(), true);
    // The staves of all six possible lines get their clefs, not just the visible ones: SetGeometry
    // can bring more lines into view after a resize, and it sets no clefs itself.
    for (int k = 0; k < kPhraseMaxLines; ++k) {
        renderer.GetStaff(2 * k)->SetClef(kClefTreble);
        renderer.GetStaff(2 * k + 1)->SetClef(kClefBass);
        renderer.GetStaff(2 * k)->SetKey(m_key);
        renderer.GetStaff(2 * k + 1)->SetKey(m_key);
    }
    if (doc) {
        const int stage = doc->GetLessonState().stage;
        int first = 1;
        int second = 2;
        doc->GetStageTargetTracks(stage, &first, &second);
        m_follower.SetTargets(first, second);
        int section = 0;
        int firstMeasure = 0;
        int lastMeasure = kPhraseNoSection;
        doc->SelectSection(stage, SectionChoiceWhole, &section, &firstMeasure, &lastMeasure);
        Layout().SetSection(firstMeasure, lastMeasure);
    }
    // Comes last, so the refresh finds the new targets and section limits in place.
    m_follower.Hint(HINT_REFRESH);
}

void CPhraseVw::OnSize(fw::UINT type, int cx, int cy) {
    ZScoreVw::OnSize(type, cx, cy);
    // m_panesInstalled doubles as the sign that the view has been through OnActivateView; while it
    // is false the follower has the initial update run instead.
    m_follower.OnSize(cx, cy, ScreenRows(), m_panesInstalled);
}

// The screen height, not the window's, chooses the staff gaps: SetGeometry takes the wider set
// from 1024 rows up. The device context is asked when the system metric gives nothing usable.
int CPhraseVw::ScreenRows() {
    fw::WindowDC dc(*this);
    const int rows = fw::GetSystemMetrics(fw::SystemMetric::CyScreen);
    return rows > 0 ? rows : dc.GetDeviceCaps(gdi::DeviceCap::VertRes);
}

void CPhraseVw::OnTimer(fw::UINT id) {
    ZScoreVw::OnTimer(id);
    m_follower.OnTimer(id);
}

void CPhraseVw::OnActivateView(bool activate, fw::View* activated, fw::View*) {
    CMavDoc* doc = GetMavDoc();
    // The mode lives in the document's lesson state, which other views can change, so it is set
    // again at each activation before the event is sent and the redraw requested.
    if (activate && activated == this && doc) {
        doc->GetLessonState().mode = GAMEMODE_PHRASE;
        doc->OnGameEvent(this, GAME_PHRASEVIEW_ACTIVE);
        m_follower.Hint(HINT_REDRAW);
    }
    // Done once, at the first call of either kind, activation or not. The flag is set even if no
    // status bar was found, so the panes are not tried again, and from then on OnSize takes the
    // ordinary path.
    if (!m_panesInstalled)
        InstallPanes();
    m_panesInstalled = true;
}

void CPhraseVw::InstallPanes() {
    fw::Frame* frame = GetParentFrame();
    auto* bar =
        frame ? dynamic_cast<fw::StatusBar*>(frame->GetControlBar(kPhraseStatusBarId)) : nullptr;
    if (!bar)
        return;
    bar->SetIndicators({ID_INDICATOR_PHRASESTAGE, ID_INDICATOR_PHRASEMEASURE, ID_INDICATOR_SECTION,
                        ID_INDICATOR_PHRASETIME});
    // Pane 2, counted from 0, is the section pane in the order just given. UpdateSectionPane
    // addresses it by the same number, so both must change if the order does.
    bar->SetPaneInfo(2, ID_INDICATOR_SECTION, fw::SBPS_STRETCH, 24);
}

bool CPhraseVw::OnPreparePrinting(fw::PrintInfo& info) {
    return ZScoreVw::OnPreparePrinting(info);
}

void CPhraseVw::OnFilePrint() {
    fw::FilePrint(*this);
}

// ---- Hints, status and title

void CPhraseVw::OnUpdateHint(LessonView*, std::int32_t hint, CLessonState* state) {
    m_follower.OnUpdateHint(hint, state);
}

// These seven values, together with the score resolution and the tuplet grid, are what
// PhraseLayout compares for its page list. A change in one of them makes SectionLaidOutFor answer
// false. A further option that affects measure widths has to be added to WidthInputsOf as well.
void CPhraseVw::LoadSectionSettings(const CLessonState& state) {
    CScoreRenderer& renderer = GetRenderer();
    renderer.m_metreRules.softenSyncopation = state.SoftenSyncopation;
    renderer.m_metreRules.compMultbeatRests = state.CompMultbeatRests;
    renderer.m_metreRules.enableExceptionBeaming = state.EnableExceptionBeaming;
    renderer.m_flatBeams = state.FlatBeams;
    renderer.m_smoothBeamLines = state.SmoothBeamLines;
    renderer.m_showFingering = state.ShowFingering;
    renderer.m_timeSymbols = state.drawingVariant;
}

// Answers 1 when the key at the measure differs from the one kept, else 0 without touching a
// staff. m_previousKey is overwritten on each call, so it equals m_key after a call that found no
// change.
int CPhraseVw::UpdateKeySignature(int measure) {
    CMavDoc* doc = GetMavDoc();
    m_previousKey = m_key;
    m_key = doc ? KeySignatureAtMeasure(doc->GetTrackList(), measure, nullptr) : 0;
    if (m_key == m_previousKey)
        return 0;
    for (int n = 0; n < 6; ++n)
        GetRenderer().GetStaff(n)->SetKey(m_key);
    return 1;
}

int CPhraseVw::UpdateFrameTitle() {
    fw::Frame* frame = GetParentFrame();
    CMavDoc* doc = GetMavDoc();
    if (!frame || !doc)
        return 0;
    const TrackDirectives* tracks = doc->GetLessonState().stageDirectives.tracks;
    frame->SetWindowText(PhraseFrameTitle(tracks[0].phraseTitle, tracks[1].phraseTitle));
    return 1;
}

void CPhraseVw::UpdateSectionPane() {
    CMavDoc* doc = GetMavDoc();
    fw::Frame* frame = GetParentFrame();
    auto* bar =
        frame ? dynamic_cast<fw::StatusBar*>(frame->GetControlBar(kPhraseStatusBarId)) : nullptr;
    if (!doc || !bar)
        return;
    // With SBT_OWNERDRAW the last parameter is a value for the code that paints the pane, not a
    // text: 1 for an example, 0 for a normal section.
    bar->SendMessage(fw::SB_SETTEXT, fw::SBT_OWNERDRAW | 2,
                     doc->GetLessonState().isExample ? 1 : 0);
}

// ---- Commands

void CPhraseVw::OnStopGame() {
    if (CMavDoc* doc = GetMavDoc())
        doc->CaptureOff();
    Invalidate(true);
    // SendMessage returns only after the close has been handled, and the close may destroy this
    // view, so no member may be used after it.
    if (fw::Frame* frame = GetParentFrame())
        frame->SendMessage(platform::WM_CLOSE);
}

void CPhraseVw::OnShowResults() {
    CMavDoc* doc = GetMavDoc();
    if (!doc)
        return;
    CLessonState& state = doc->GetLessonState();
    // Switches between 0 and 1; a stored value other than 1 becomes 1.
    state.showResults = state.showResults == 1 ? 0 : 1;
    doc->UpdateResultFlags(1);
}

void CPhraseVw::OnSelectSection() {
    if (CMavDoc* doc = GetMavDoc())
        doc->RequestNewSection();
}

void CPhraseVw::OnPhraseMode() {
    CMavDoc* doc = GetMavDoc();
    if (!doc)
        return;
    doc->GetLessonState().mode = GAMEMODE_PHRASE;
    doc->OnGameEvent(this, GAME_PHRASEMODE);
}

void CPhraseVw::OnSelectExample() {
    CMavDoc* doc = GetMavDoc();
    if (!doc)
        return;
    doc->SelectExample();
    m_follower.Hint(HINT_REFRESH);
}

void CPhraseVw::OnUpdateListen(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    const std::uint8_t state = doc ? doc->GetSeqState() : 0;
    // The state is a set of bits: 2 alone means listening, whereas 3 is a recording with playback
    // running and does not count as listening.
    const bool listening = (state & SEQ_PLAYING) && !(state & SEQ_RECORDING);
    ui.SetCheck(listening ? 1 : 0);
    if (g_services)
        g_services->SetListenImage(listening ? 1 : 0);
    const bool playable =
        doc && (doc->GetLessonState().targetPlayable || doc->GetLessonState().resultsPlayable);
    // Stays enabled while listening, so the same command can end it, but not during a recording.
    // One playable source, target or results, is enough.
    ui.Enable(playable && !(state & SEQ_RECORDING));
}

void CPhraseVw::OnUpdateStartStop(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    const bool recording = doc && (doc->GetSeqState() & SEQ_RECORDING);
    ui.SetCheck(recording ? 1 : 0);
    if (g_services)
        g_services->SetStartStopImage(recording ? 1 : 0);
    ui.Enable(true);
}

void CPhraseVw::OnUpdateClearResults(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    ui.Enable(doc && doc->GetLessonState().resultsValid);
}

void CPhraseVw::OnUpdateShowResults(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    ui.SetCheck(doc && doc->GetLessonState().showResults != 0 ? 1 : 0);
}

void CPhraseVw::OnUpdatePlayTarget(fw::CmdUI&) {
    CMavDoc* doc = GetMavDoc();
    if (g_services && doc)
        g_services->SetTargetPlaybackImage(doc->GetLessonState().targetPlayable != 0);
}

void CPhraseVw::OnUpdatePlayResults(fw::CmdUI&) {
    CMavDoc* doc = GetMavDoc();
    if (g_services && doc)
        g_services->SetResultsPlaybackImage(doc->GetLessonState().resultsPlayable != 0);
}

void CPhraseVw::OnUpdateNoteMode(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    ui.SetCheck(doc && doc->GetLessonState().mode == GAMEMODE_NOTE ? 1 : 0);
}

void CPhraseVw::OnUpdatePhraseMode(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    ui.SetCheck(doc && doc->GetLessonState().mode == GAMEMODE_PHRASE ? 1 : 0);
}

void CPhraseVw::OnUpdateExample(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    // The example cannot be switched while the sequencer plays, which includes a recording with
    // the playing bit set. The check mark below is independent of that and still tells whether the
    // section shown is an example.
    if (!doc || (doc->GetSeqState() & SEQ_PLAYING)) {
        ui.Enable(false);
    } else {
        ui.Enable(doc->GetLessonState().exampleAvailable != 0);
    }
    ui.SetCheck(doc && doc->GetLessonState().isExample ? 1 : 0);
}

void CPhraseVw::OnUpdateStage(fw::CmdUI& ui) {
    CMavDoc* doc = GetMavDoc();
    if (!doc)
        return;
    ui.SetText("Stage " + std::to_string(doc->GetLessonState().stage) + "/" +
               std::to_string(doc->GetLessonState().stageCount));
}

void CPhraseVw::OnUpdateTimeIndicator(fw::CmdUI& ui) {
    ui.SetText(PhraseTimeText(g_services ? g_services->PhraseModeSessionTime() : 0));
}

void CPhraseVw::OnUpdateMeasureIndicator(fw::CmdUI& ui) {
    const PhraseLayout& layout = Layout();
    if (layout.LastMeasure() == kPhraseNoSection) {
        ui.SetText("Meas 0/0"); // a lesson without notes has no measures to show
        return;
    }
    // Numbers count from 1 within the section: for measures 8 to 15 and current measure 10 the
    // text is "Meas 3/8".
    ui.SetText("Meas " + std::to_string(layout.m_currentMeasure - layout.FirstMeasure() + 1) + "/" +
               std::to_string(layout.LastMeasure() - layout.FirstMeasure() + 1));
}

void CPhraseVw::OnUpdateNothing(fw::CmdUI&) {}

fw::LRESULT CPhraseVw::OnMetronomeBeatMessage(fw::WPARAM wParam, fw::LPARAM lParam) {
    m_follower.OnMetronomeBeat(static_cast<std::uintptr_t>(wParam),
                               static_cast<std::intptr_t>(lParam));
    return 0;
}

fw::LRESULT CPhraseVw::OnTempoChangeMessage(fw::WPARAM, fw::LPARAM lParam) {
    m_follower.OnTempoChange(static_cast<std::intptr_t>(lParam));
    return 0;
}

fw::LRESULT CPhraseVw::OnMidiInputMessage(fw::WPARAM, fw::LPARAM) {
    return 0;
}

// ---- Painting

void CPhraseVw::OnInvalidated(bool erase) {
    // InvalidateBand raises m_invalidatingBand around its own request, so an invalidation from
    // elsewhere is told apart here and recorded as one of the whole client area.
    if (!m_invalidatingBand)
        m_fullPending = true;
    ZScoreVw::OnInvalidated(erase);
}

// Bands that arrive before the next paint are merged into their bounding rectangle: 198-401 and
// 397-600 become 198-600. A single rectangle is kept because ClipToPendingBand clips to just one.
void CPhraseVw::InvalidateBand(const gdi::Rect& band) {
    if (m_bandPending) {
        m_band.left = std::min(m_band.left, band.left);
        m_band.top = std::min(m_band.top, band.top);
        m_band.right = std::max(m_band.right, band.right);
        m_band.bottom = std::max(m_band.bottom, band.bottom);
    } else {
        m_band = band;
    }
    m_bandPending = true;
    // Has to be set before the request and cleared after it, because OnInvalidated reads it to
    // keep a band from counting as a full repaint.
    m_invalidatingBand = true;
    InvalidateRect(&band, true);
    m_invalidatingBand = false;
}

// Runs in both the erase and the draw step, which must agree on the clip; for that reason it
// leaves the pending flags alone and OnDraw clears them. A paint with nothing recorded was not
// requested through this view's invalidations and is treated as a full one. Redraw-all is then
// forced, since drawing just the dirty lines would leave the others erased.
void CPhraseVw::ClipToPendingBand(gdi::DeviceContext& dc) {
    if (dc.GetCurrentBitmap() != &GetBackBuffer())
        return; // printing draws the whole page
    if (m_fullPending || !m_bandPending)
        Layout().m_redrawAll = true;
    else
        dc.IntersectClipRect(m_band.left, m_band.top, m_band.right, m_band.bottom);
}

void CPhraseVw::UpdateBackgroundBrush() {
    fw::WindowDC dc(*this);
    const gdi::COLORREF colour = dc.GetNearestColor(gdi::RGB(239, 239, 239));
    m_backgroundColour = colour;
    // If no brush can be made the former one stays in use, so the painting code still has a brush
    // to select.
    if (auto brush = gdi::CreateSolidBrush(colour))
        m_backgroundBrush = std::move(brush);
    GetRenderer().SetHighlightColour(colour);
}

// Fills just the inner area where staves and notes stand. The gray margins around it belong to
// DrawLineFrames.
bool CPhraseVw::OnEraseBkgnd(gdi::DeviceContext& dc) {
    ClipToPendingBand(dc);
    const gdi::Rect client = GetClientRect();
    const gdi::Rect& area = Layout().DrawingArea();
    dc.FillRect({client.left + 4, client.top + area.top + 1, client.right - 6, area.bottom - 3},
                m_backgroundBrush.get());
    return true;
}

// Selects the visible lines, places the staves for the page each line shows, then draws from the
// bottom layer up. The frames follow the notes so that their gray margins cover what reaches into
// them, and the cursor comes last, above the rest.
void CPhraseVw::OnDraw(gdi::DeviceContext& dc) {
    PhraseLayout& layout = Layout();
    const bool painting = dc.GetCurrentBitmap() == &GetBackBuffer();
    ClipToPendingBand(dc);
    // Cleared after the clip has been set from them, and not when printing, so a print in between
    // cannot use up a repaint the window still needs.
    if (painting) {
        m_fullPending = false;
        m_bandPending = false;
    }
    if (!layout.HasLines())
        return;
    dc.SetBkMode(gdi::BkMode::Transparent);
    auto pen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(92, 92, 92));
    if (!pen)
        return;
    const gdi::Brush* oldBrush = dc.SelectObject(m_backgroundBrush.get());
    const gdi::Pen* oldPen = dc.SelectObject(pen.get());

    // Needed before the geometry below, since Shows, the ranges and the situation come from it.
    layout.SelectVisibleLines();
    const gdi::Rect client = GetClientRect();
    // The two layouts' pages stand 4 px apart, the wider margin on opposite sides, so a turned
    // page visibly differs from the one it replaces.
    const int offset[2] = {0, 4};
    // Indexed by layout number, not by current or next, so a page keeps its side when the two swap
    // roles. For a client 800 wide, layout 0 spans 3 to 793 and layout 1 spans 7 to 797. Layout 2
    // is the scratch one and does not reach the screen.
    const gdi::Rect span[2] = {{client.left + 3, 0, client.right - 7, 0},
                               {client.left + 7, 0, client.right - 3, 0}};
    m_currentFrame = span[layout.CurrentIndex()];
    m_lookAheadFrame = span[layout.NextIndex()];
    const gdi::Rect& area = layout.DrawingArea();
    for (int i = 0; i < layout.Lines(); ++i) {
        const int shown =
            layout.Shows(i) == kShowsNext ? layout.NextIndex() : layout.CurrentIndex();
        // Both ends move by the same offset, so the width for which LayoutPage justified the line
        // is unchanged: at 800 pixels, 28 to 772 for layout 0 and 32 to 776 for layout 1, 744
        // either way. The 12 matches kStaffInset in PhraseLayout.cpp.
        for (int n : {2 * i, 2 * i + 1}) {
            GetRenderer().GetStaff(n)->m_xStart = area.left + offset[shown] + 12;
            GetRenderer().GetStaff(n)->m_xEnd = area.right + offset[shown] - 12;
        }
    }
    const LineRange current = layout.CurrentRange();
    const int currentLast = layout.Situation() == PageSituation::EndOnCurrentPage
                                ? layout.BlankRange().last
                                : current.last;
    m_currentFrame.top = layout.LineTop(current.first);
    m_currentFrame.bottom = layout.LineBottom(currentLast);
    const PageSituation code = layout.Situation();
    // Outside these two situations the next range is empty and the look-ahead frame has no height;
    // DrawLineFrames makes the same test before drawing it.
    if (code == PageSituation::ReadAhead || code == PageSituation::ReadAheadToEnd) {
        m_lookAheadFrame.top = layout.LineTop(layout.NextRange().first);
        m_lookAheadFrame.bottom = layout.LineBottom(layout.NextRange().last);
    }

    GetRenderer().DrawStaves(dc);
    DrawLines(dc);
    DrawLineFrames(dc);
    DrawMeasureCursor(dc);
    // The former objects go back before the function returns, because the pen is destroyed there
    // and must not be selected in the context any more.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

int CPhraseVw::DrawLines(gdi::DeviceContext& dc) {
    CMavDoc* doc = GetMavDoc();
    PhraseLayout& layout = Layout();
    if (!doc)
        return 0;
    MavDocLineSource source(*doc);
    const std::uint32_t flags = doc->GetLessonState().drawingFlags;
    const auto t1 = static_cast<std::uint32_t>(m_follower.Target1());
    const auto t2 = static_cast<std::uint32_t>(m_follower.Target2());
    auto draw = [&](CScoreLineList& list, std::size_t from, int first, int last) {
        for (int i = first; i <= last && i < layout.Lines(); ++i, ++from) {
            // A page may hold fewer lines than the range, as the last page of a section can;
            // drawing stops at the first missing one.
            CScoreLine* line = list.GetLine(from);
            if (!line)
                break;
            if (layout.m_redrawAll || layout.IsDirty(i)) {
                GetRenderer().DrawLine(dc, source, *line, 2 * i, 2 * i + 1, t1, t2, flags);
                layout.ClearDirty(i);
            }
        }
    };
    const LineRange next = layout.NextRange();
    if (next.first < layout.Lines())
        draw(layout.Next(), 0, next.first, next.last);
    const LineRange current = layout.CurrentRange();
    if (current.first < layout.Lines())
        draw(layout.Current(), static_cast<std::size_t>(current.first), current.first,
             current.last);
    // Drawing dirty lines alone is valid for a single paint. The flag returns to true here, and
    // InvalidateCurrentLine has to clear it again for the next partial one.
    layout.m_redrawAll = true;
    return 1;
}

// Paints the gray surroundings line by line, since neighbouring lines may belong to different
// pages, and then a raised sheet around each visible page. Nothing is drawn if one of the pens or
// brushes cannot be made.
int CPhraseVw::DrawLineFrames(gdi::DeviceContext& dc) {
    const gdi::COLORREF gray = dc.GetNearestColor(gdi::RGB(128, 128, 128));
    const gdi::COLORREF dark = dc.GetNearestColor(gdi::RGB(64, 64, 64));
    auto grayBrush = gdi::CreateSolidBrush(gray);
    auto grayPen = gdi::CreatePen(gdi::PenStyle::Solid, 2, gray);
    auto darkPen = gdi::CreatePen(gdi::PenStyle::Solid, 2, dark);
    auto blackPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0));
    if (!grayBrush || !grayPen || !darkPen || !blackPen)
        return 0;
    const gdi::Pen* oldPen = dc.SelectObject(grayPen.get());
    const gdi::Brush* oldBrush = dc.SelectObject(grayBrush.get());

    PhraseLayout& layout = Layout();
    const gdi::Rect client = GetClientRect();
    const gdi::Rect& area = layout.DrawingArea();
    dc.FillRect({client.left, client.top, client.right, area.top}, grayBrush.get());
    dc.FillRect({client.left, area.bottom, client.right, client.bottom}, grayBrush.get());
    for (int i = 0; i < layout.Lines(); ++i) {
        const int shown =
            layout.Shows(i) == kShowsNext ? layout.NextIndex() : layout.CurrentIndex();
        // The margins mirror the spans chosen in OnDraw, 3 and 7 pixels or the reverse, and have
        // to change together with them.
        const int left = shown == 0 ? 3 : 7;
        const int right = shown == 0 ? 7 : 3;
        const int top = layout.LineTop(i);
        const int bottom = layout.LineBottom(i);
        dc.FillRect({client.left, top, client.left + left, bottom}, grayBrush.get());
        dc.FillRect({client.right - right, top, client.right, bottom}, grayBrush.get());
    }

    // Takes the rectangle by value, as it moves it. The outline is pulled in by 3 pixels to leave
    // room for the shadow: a right edge of 793 gives a black line at 790 and a shadow centred at
    // 792.
    auto raised = [&](gdi::Rect r) {
        r.right -= 3;
        r.bottom -= 3;
        dc.SelectObject(blackPen.get());
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.left, r.bottom);
        dc.MoveTo(r.right, r.top);
        // LineTo leaves out its end point, so the extra pixel closes the lower right corner.
        dc.LineTo(r.right, r.bottom + 1);
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.right, r.top);
        dc.MoveTo(r.left, r.bottom);
        dc.LineTo(r.right, r.bottom);
        r.left += 2, r.top += 2, r.right += 2, r.bottom += 2;
        dc.SelectObject(darkPen.get());
        dc.MoveTo(r.right, r.top);
        dc.LineTo(r.right, r.bottom);
        // The shadow should seem offset from the sheet, so the pixels at its upper right end, and
        // below at its lower left end, are set back to gray.
        dc.SetPixel(r.right - 1, r.top - 2, gray);
        dc.SetPixel(r.right, r.top - 2, gray);
        dc.SetPixel(r.right - 1, r.top - 1, gray);
        dc.SetPixel(r.right, r.top - 1, gray);
        dc.MoveTo(r.left, r.bottom);
        dc.LineTo(r.right, r.bottom);
        dc.SetPixel(r.left, r.bottom - 1, dark);
        dc.SetPixel(r.left - 2, r.bottom - 1, gray);
        dc.SetPixel(r.left - 1, r.bottom - 1, gray);
        dc.SetPixel(r.left - 2, r.bottom, gray);
        dc.SetPixel(r.left - 1, r.bottom, gray);
    };
    const PageSituation code = layout.Situation();
    // The look-ahead sheet is drawn before the current one, whose outline therefore wins where the
    // two meet.
    if (code == PageSituation::ReadAhead || code == PageSituation::ReadAheadToEnd)
        raised(m_lookAheadFrame);
    raised(m_currentFrame);

    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    return 1;
}

// Marks the current measure and, while recording, the one after it, in the gap above their lines.
// A mark whose flag is off is painted in the background colour instead, which is how a cursor
// drawn earlier disappears without a repaint of the line.
int CPhraseVw::DrawMeasureCursor(gdi::DeviceContext& dc) {
    CMavDoc* doc = GetMavDoc();
    if (!doc || !doc->GetLessonState().ShowMeasureMarkers)
        return 0;
    PhraseLayout& layout = Layout();
    const std::uint16_t flags = m_follower.CursorFlags();
    const int current = layout.m_currentMeasure;
    const bool recording = doc->GetSeqState() & SEQ_RECORDING;

    struct Mark {
        int measure;
        int line;
        int layoutIndex;
        bool highlighted;
        gdi::Bitmap* tile;
    };
    Mark marks[2];
    int count = 0;
    // Either flag highlights the current measure, but the coming one borrows the next measure's
    // tile. With kCursorPlaying, 0x101, the current and the next measure are both highlighted.
    marks[count++] = {current, layout.m_currentLine, layout.CurrentIndex(),
                      (flags & (kCursorCurrent | kCursorComing)) != 0,
                      (flags & kCursorComing) ? m_nextTile.get() : m_currentTile.get()};
    if (recording && current + 1 <= layout.LastMeasure()) {
        int line = layout.m_currentLine;
        if (current + 1 > layout.Current().LastMeasureOfLine(
                              static_cast<std::size_t>(std::max(0, layout.m_currentLine))))
            line = layout.m_currentLine >= layout.Lines() - 1 ? 0 : layout.m_currentLine + 1;
        const int index = line < layout.m_currentLine ? layout.NextIndex() : layout.CurrentIndex();
        marks[count++] = {current + 1, line, index, (flags & kCursorNext) != 0, m_nextTile.get()};
    }

    for (int k = 0; k < count; ++k) {
        const Mark& mark = marks[k];
        CScoreLine* line =
            mark.line < 0
                ? nullptr
                : layout.Layout(mark.layoutIndex).GetLine(static_cast<std::size_t>(mark.line));
        if (!line)
            return 0;
        // The measure can be absent from the line, for instance before the layout has caught up
        // with the position; this mark is then skipped and the other still drawn.
        const CMeasureLayout* measure = line->FindMeasure(mark.measure);
        if (!measure)
            continue;
        const int left = measure->m_contentX + 4;
        const int right = left + measure->m_contentWidth;
        const int top = mark.line * layout.Pitch() + layout.DrawingArea().top + 1;
        const int bottom = top + layout.TopGap();
        if (!mark.highlighted) {
            dc.FillRect({left, top, right + 1, bottom + 1}, m_backgroundBrush.get());
            continue;
        }
        auto brush = gdi::CreateSolidBrush(gdi::RGB(192, 192, 192));
        auto darkPen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(92, 92, 92));
        auto whitePen = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(255, 255, 255));
        if (!brush || !darkPen || !whitePen)
            return 0;
        const gdi::Pen* oldPen = dc.SelectObject(darkPen.get());
        const gdi::Brush* oldBrush = dc.SelectObject(brush.get());
        if (mark.tile)
            TileBitmap(*mark.tile, {left, top, right, bottom}, dc);
        // At least one beat, so the division below cannot be by zero. Steps are whole pixels and
        // the rest falls to the last beat: 100 pixels in 3 beats give marks at 0, 33 and 66.
        const int beats = std::max<int>(1, measure->m_timeSigNumerator);
        const int step = (right - left) / beats;
        for (int b = 0; b < beats; ++b) {
            const int x = left + b * step;
            dc.SelectObject(darkPen.get());
            dc.MoveTo(x, top + 1);
            dc.LineTo(x, bottom - 1);
            dc.SelectObject(whitePen.get());
            dc.MoveTo(x + 1, top + 2);
            dc.LineTo(x + 1, bottom - 2);
        }
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }
    return 1;
}

// Lets the follower move the cursor without invalidating, so the notes are not drawn again.
void CPhraseVw::DrawCursorNow() {
    fw::WindowDC dc(*this);
    DrawMeasureCursor(dc);
}

// Draws a small box in the window's upper left corner from the settings the follower holds. blank
// takes precedence over active and clears the inside to gray. The context is left as it was found,
// and the answer is 0 on every path, so it tells the caller nothing.
int CPhraseVw::DrawBeatIndicator(gdi::DeviceContext& dc, bool active, bool countIn, int beat,
                                 bool blank) {
    const PhraseSettings& shown = m_follower.ShownSettings();
    // More than two digits would not fit the box, so beats above 99 are left out, as are negative
    // ones.
    if ((!shown.showBeatCount && !shown.showBeatFlash) || beat < 0 || beat > 99)
        return 0;
    char text[8];
    if (blank)
        std::snprintf(text, sizeof text, "  ");
    else
        std::snprintf(text, sizeof text, "%2d", beat);
    const unsigned oldAlign = dc.SetTextAlign(gdi::kTaCenter | gdi::kTaTop);
    // Measured from a fixed text rather than the number, so the box keeps its size from beat to
    // beat and each drawing covers the one before.
    const gdi::Size extent = dc.GetTextExtent("MM");
    const int w = extent.cx;
    const int h = extent.cy;
    gdi::Rect r{1, 1, w + 1, h + 1};

    gdi::COLORREF colour = gdi::RGB(192, 192, 192);
    // Yellow shades stand for the count-in and cyan ones for playing, the lighter of each for beat
    // 1. Without the flash setting, or when not active, the box stays gray and just the number
    // changes.
    if (shown.showBeatFlash && active && !blank) {
        if (countIn)
            colour = beat == 1 ? gdi::RGB(255, 255, 192) : gdi::RGB(192, 192, 0);
        else
            colour = beat == 1 ? gdi::RGB(192, 255, 255) : gdi::RGB(0, 192, 192);
    }
    const gdi::COLORREF oldBk = dc.GetBkColor();
    const gdi::BkMode oldMode = dc.GetBkMode();
    if (blank) {
        if (auto brush = gdi::CreateSolidBrush(dc.GetNearestColor(gdi::RGB(192, 192, 192))))
            dc.FillRect(Inflated(r, 1, 1), brush.get());
    } else {
        if (shown.showBeatFlash) {
            r = Inflated(r, 1, 1);
            if (auto brush = gdi::CreateSolidBrush(dc.GetNearestColor(colour)))
                dc.FillRect(r, brush.get());
        }
        dc.SetBkColor(colour);
        if (shown.showBeatCount) {
            // Written opaque within R: the number on the box's colour.
            if (auto brush = gdi::CreateSolidBrush(dc.GetNearestColor(colour)))
                dc.FillRect(r, brush.get());
            dc.SetBkMode(gdi::BkMode::Transparent);
            // The text is centred on the x given, because of the alignment set above.
            dc.TextOut(r.Width() / 2, r.top, text);
        }
    }
    // A closed black outline, then a second line one pixel outside at the right and bottom as a
    // shadow, its two ends softened with gray. It is drawn in the blank state too, so the empty
    // box remains visible.
    if (auto black = gdi::CreatePen(gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0))) {
        const gdi::Pen* oldPen = dc.SelectObject(black.get());
        dc.MoveTo(1, 1);
        dc.LineTo(w, 1);
        dc.LineTo(w, h);
        dc.LineTo(1, h);
        dc.LineTo(1, 1);
        dc.MoveTo(2, h + 1);
        dc.LineTo(w + 1, h + 1);
        dc.LineTo(w + 1, 1);
        dc.SetPixel(w + 1, 1, gdi::RGB(128, 128, 128));
        dc.SetPixel(1, h + 1, gdi::RGB(128, 128, 128));
        dc.SelectObject(oldPen);
    }
    dc.SetBkColor(oldBk);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    return 0;
}
