/*
 * Runs the main window: it builds the bars and menus, starts the MIDI sequencer, and carries
 * commands to the lesson that is active at that moment. Command handlers look the lesson up
 * through ActiveLesson and do nothing without one, while the update handlers set the enabled and
 * checked state of the same commands. The display methods (SetStage, SetTempoFactor, ShowTempo and
 * the like) change what the bars show and not the lesson. Settings live in records of the
 * application object, which the frame loads at start-up, hands to the sequencer and writes back.
 * Window and bar positions are restored by RestoreWindowState and saved in OnClose.
 */
#include "shell/MainFrame.h"

#include "framework/ComboBox.h"
#include "framework/DocTemplate.h"
#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "framework/SpinButton.h"
#include "framework/StringTable.h"
#include "gdi/Resources.h"
#include "lesson/TrackList.h"
#include "seq/MavonSeq.h"
#include "shell/FileInfo.h"
#include "shell/MavApp.h"
#include "shell/MavToolBar2.h"
#include "shell/MidiHandover.h"
#include "shell/MidiSettingsFile.h"
#include "shell/MidiStatus.h"
#include "shell/ScreenPlaces.h"
#include "shell/ShellResources.h"
#include "shell/StageSections.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/MavDoc.h"
#include "training/MavStatusBar.h"
#include "training/PhraseVw.h"
#include "training/TileBitmap.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolBar>

#include <cstdio>
#include <vector>

namespace {

constexpr int kNoColourCount = -1;
// A surface with fewer colours than this gets IDB_BACKGROUND16: one with 16 colours does, one with
// 256 does not.
constexpr int kFewColours = 240;

// The values are matched to the members of ScreenMetrics by position, so their order here must
// follow the order of its declaration.
ScreenMetrics DesktopMetrics() {
    using fw::SystemMetric;
    return {fw::GetSystemMetrics(SystemMetric::CxScreen),
            fw::GetSystemMetrics(SystemMetric::CyScreen),
            fw::GetSystemMetrics(SystemMetric::CxVScroll),
            fw::GetSystemMetrics(SystemMetric::CyHScroll),
            fw::GetSystemMetrics(SystemMetric::CxFrame),
            fw::GetSystemMetrics(SystemMetric::CyFrame)};
}

} // namespace

// Ties command ids to their handlers; RegisterMidiCommands does the rest for the MIDI commands.
// The two mode commands share one update handler because both need nothing more than an active
// lesson.
CMainFrame::CMainFrame() {
    OnCommand(ID_MODE_NOTE, &CMainFrame::OnNoteMode);
    OnCommand(ID_MODE_PHRASE, &CMainFrame::OnPhraseMode);
    OnUpdateCommand(ID_MODE_NOTE, &CMainFrame::OnUpdateModeCommands);
    OnUpdateCommand(ID_MODE_PHRASE, &CMainFrame::OnUpdateModeCommands);
    OnCommand(ID_GAME_PREVSTAGE, &CMainFrame::OnPreviousStage);
    OnCommand(ID_GAME_NEXTSTAGE, &CMainFrame::OnNextStage);
    OnCommand(ID_PLAY_TARGET, &CMainFrame::OnPlayTarget);
    OnCommand(ID_PLAY_RESULTS, &CMainFrame::OnPlayResults);
    OnCommand(ID_PLAY_ACCOMPANIMENT, &CMainFrame::OnPlayAccompaniment);
    OnUpdateCommand(ID_PLAY_TARGET, &CMainFrame::OnUpdatePlayTarget);
    OnUpdateCommand(ID_PLAY_RESULTS, &CMainFrame::OnUpdatePlayResults);
    OnCommand(ID_TUPLET_TRIPLETS, &CMainFrame::OnTriplets);
    OnCommand(ID_TUPLET_QUINTUPLETS, &CMainFrame::OnQuintuplets);
    OnCommand(ID_TUPLET_SEPTUPLETS, &CMainFrame::OnSeptuplets);
    OnUpdateCommand(ID_TUPLET_TRIPLETS, &CMainFrame::OnUpdateTriplets);
    OnUpdateCommand(ID_TUPLET_QUINTUPLETS, &CMainFrame::OnUpdateQuintuplets);
    OnUpdateCommand(ID_TUPLET_SEPTUPLETS, &CMainFrame::OnUpdateSeptuplets);
    OnCommand(ID_VIEW_TUPLETTOOLBAR, &CMainFrame::OnTupletToolbar);
    OnUpdateCommand(ID_VIEW_TUPLETTOOLBAR, &CMainFrame::OnUpdateTupletToolbar);
    OnCommand(ID_HELP_SHOWTOOLTIPS, &CMainFrame::OnShowToolTips);
    OnUpdateCommand(ID_HELP_SHOWTOOLTIPS, &CMainFrame::OnUpdateShowToolTips);
    OnCommand(ID_OPTIONS_STAGESECTIONS, &CMainFrame::OnStageSections);
    OnUpdateCommand(ID_OPTIONS_STAGESECTIONS, &CMainFrame::OnUpdateStageSections);
    OnCommand(ID_FILE_INFO, &CMainFrame::OnFileInfo);
    OnCommand(ID_GAME_STATISTICS, &CMainFrame::OnViewStatistics);
    OnUpdateCommand(ID_INDICATOR_NOTEMODEHINT, &CMainFrame::OnUpdateNoteModeHint);
    OnUpdateCommand(ID_INDICATOR_MIDI, &CMainFrame::OnUpdateMidiPane);
    OnCommand(ID_CONTEXT_HELP, &CMainFrame::OnContextHelp);
    OnCommand(ID_FILE_CLOSE, &CMainFrame::OnFileClose);
    OnCommand(ID_APP_EXIT, &CMainFrame::OnAppExit);
    OnMessage(WM_MIDIKEYBINDING, &CMainFrame::OnMidiKeyBinding);
    RegisterMidiCommands();
}

CMainFrame::~CMainFrame() {
    // Before anything else: the devices close while every record they use still exists.
    SeqCloseMidi();
}

CMavApp& CMainFrame::App() const {
    return *GetMavApp();
}

// Null when no lesson frame is active or when the active document is not a CMavDoc, so callers
// test the result before using it.
CMavDoc* CMainFrame::ActiveLesson() const {
    fw::ChildFrame* child = MDIGetActive();
    return child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation

int CMainFrame::OnCreate() {
    // The order matters: CreateToolBars makes m_actions, which the status bar and the menus are
    // given, and StartSequencer comes after the status bar because it sets the MIDI pane. A step
    // that fails ends the creation with -1.
    if (fw::MainFrame::OnCreate() < 0)
        return -1;
    if (!CreateToolBars() || !CreateStatusBar())
        return -1;
    CreateMenus();
    if (!StartSequencer())
        return -1;
    StartMidiDeviceWatch();
    return 0;
}

bool CMainFrame::CreateToolBars() {
    if (!fw::QtFrameWindow(*this))
        return false;
    // Made before the bars, whose constructors take a reference to it; CreateStatusBar and
    // CreateMenus use the same object later.
    m_actions = std::make_unique<fw::CommandActions>(*this);

    m_mainToolBar = std::make_unique<ZMavToolBar2>(*m_actions, *this);
    ZMavToolBar2* main = m_mainToolBar.get();
    if (!main->Create(*this, ID_MAIN_TOOLBAR, "Mavon Cantrel Main Toolbar")) {
        m_mainToolBar.reset();
        return false;
    }
    // The normal strip is required, the hot one is not: a null `hot` is passed on as it is. A
    // failure from here on returns false but leaves m_mainToolBar set, unlike a failed Create
    // above.
    std::unique_ptr<gdi::Bitmap> normal = gdi::LoadBitmap(IDB_MAINTOOLBAR);
    std::unique_ptr<gdi::Bitmap> hot = gdi::LoadBitmap(IDB_MAINTOOLBAR_HOT);
    if (!normal || !main->SetButtons(MainToolbarButtons()) ||
        !main->SetImages(*normal, hot.get(), 16, gdi::RGB(192, 192, 192)))
        return false;
    main->SetControlFont(fw::NarrowFont(15));
    if (!main->InsertControls())
        return false;

    m_tupletToolBar = std::make_unique<fw::ToolBar>(*m_actions);
    fw::ToolBar* tuplets = m_tupletToolBar.get();
    if (!tuplets->Create(*this, ID_TUPLET_TOOLBAR,
                         "Mavon Cantrel Tuplet Toolbar\nMavon Cantrel Tuplet Toolbar")) {
        m_tupletToolBar.reset();
        return false;
    }
    std::unique_ptr<gdi::Bitmap> tupletImages = gdi::LoadBitmap(IDB_TUPLETTOOLBAR);
    return tupletImages && tuplets->SetButtons(TupletToolbarButtons()) &&
           tuplets->SetImages(*tupletImages, nullptr, 16, gdi::RGB(192, 192, 192));
}

bool CMainFrame::CreateStatusBar() {
    m_statusBar = std::make_unique<MavStatusBar>();
    if (!m_statusBar->Create(*this, ID_MAIN_STATUSBAR, m_actions.get(), true)) {
        m_statusBar.reset();
        return false;
    }
    // Other methods address the panes by their position in this list: ShowNoteModeHint writes to
    // pane 1 and ShowMidiPane to pane 2. Inserting or moving an indicator means changing those
    // numbers too.
    return m_statusBar->SetIndicators({ID_SEPARATOR, ID_INDICATOR_NOTEMODEHINT, ID_INDICATOR_MIDI,
                               ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL});
}

// These three accessors answer null until the main toolbar exists, so the display methods can be
// called early and simply skip the control.
fw::SpinButton* CMainFrame::StageSpin() const {
    return m_mainToolBar ? m_mainToolBar->m_stageSpin : nullptr;
}

fw::SpinButton* CMainFrame::TempoFactorSpin() const {
    return m_mainToolBar ? m_mainToolBar->m_tempoSpin : nullptr;
}

fw::FlatComboBox* CMainFrame::ResolutionList() const {
    return m_mainToolBar ? m_mainToolBar->m_resolution : nullptr;
}

void CMainFrame::CreateMenus() {
    // The menus and accelerators take their commands from m_actions, so without it there is
    // nothing to build.
    if (!m_actions)
        return;
    m_menus = std::make_unique<fw::MenuManager>(*this, *m_actions);
    m_menus->AddMenu(IDR_MAINFRAME, MainMenu());
    m_menus->AddMenu(IDR_PHRASEMODE, PhraseModeMenu());
    m_menus->AddMenu(IDR_NOTEMODE, NoteModeMenu());
    m_menus->SetRecentFiles(&App().RecentList());
    m_menus->ShowMenu(IDR_MAINFRAME);
    m_accelerators = std::make_unique<fw::Accelerators>(*m_actions, MainAccelerators());
}

// Opens the MIDI devices, starts the sequencer and hands it the stored settings. A failed
// SeqInitMidi ends the start only when the device table can be read and lists an input or an
// output; with an empty or unreadable table the user gets a message and the start goes on. A
// failed SeqInit ends it in both cases.
bool CMainFrame::StartSequencer() {
    if (!SeqInitMidi(0)) {
        // Without any MIDI device the program still shows its lessons; only when devices exist
        // and the user refused to go on without some of them does the start end here.
        MidiDeviceTable table{};
        const bool hasTable = SeqGetMidiDevices(&table) != 0;
        if (hasTable && (table.inputCount != 0 || table.outputCount != 0))
            return false;
        fw::MessageBox("No MIDI device is available.\nThe lessons can be read, but nothing can be "
                       "heard, played or recorded until a MIDI device is chosen\n(Tools, Options, "
                       "Select MIDI Devices).",
                       platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    if (!SeqInit())
        return false;
    m_sequencerStarted = true;
    SeqClearTimers();
    // Both records must be loaded before ValidateMidiPorts, which checks the ports of the MIDI
    // settings and of the metronome together and may write either back.
    LoadMetronomeSettings();
    SeqSetMetronome(&App().Metronome());
    LoadMidiSettings();
    ValidateMidiPorts();
    MidiSettings* midi = App().GetMidiDevices();
    // Without a MIDI settings record the start still counts as a success; MIDI thru, the key
    // bindings and the status pane are then left as they are.
    if (!midi)
        return true;
    m_handover->ApplyMidiThru(*midi);
    SeqSetMidiKeyBindings(&midi->keyBindings);
    // The window handle is what turns the notices on: with the bindings disabled the sequencer is
    // given null in its place.
    SeqSetMidiKeyBindingsNotify(midi->keyBindings.MidiKeyBindingsEnabled ? GetSafeHwnd() : nullptr);
    SetMidiStatus(midi->devices, kMidiStatusCountOpen);
    return true;
}

void CMainFrame::OnClose() {
    // Placement and bar state are read from the live window, so they are saved before the base
    // class handles the close.
    SaveWindowPlacement();
    fw::SaveBarState(*this, App().SettingsPath(), App().SettingsPath());
    fw::MainFrame::OnClose();
}

// ---------------------------------------------------------------------------------------------
// MIDI settings

int CMainFrame::LoadMidiSettings() {
    // The answer tells whether there was a record to fill: 0 without one, otherwise 1. It says
    // nothing about what the file held. SaveMidiSettings answers in the same way.
    MidiSettings* midi = App().GetMidiDevices();
    if (!midi)
        return 0;
    ::LoadMidiSettings(*midi, App().SettingsPath());
    return 1;
}

int CMainFrame::SaveMidiSettings() {
    MidiSettings* midi = App().GetMidiDevices();
    if (!midi)
        return 0;
    ::SaveMidiSettings(*midi, App().SettingsPath());
    return 1;
}

int CMainFrame::LoadMetronomeSettings() {
    // The leading :: reaches the free function of the same name, which the member function would
    // otherwise hide. The assignment fills the application's own record in place, the one whose
    // address StartSequencer gives to SeqSetMetronome.
    App().Metronome() = ::LoadMetronomeSettings(App().SettingsPath());
    return 1;
}

int CMainFrame::SaveMetronomeSettings() {
    ::SaveMetronomeSettings(App().Metronome(), App().SettingsPath());
    return 1;
}

int CMainFrame::ValidateMidiPorts() {
    MidiSettings* midi = App().GetMidiDevices();
    if (!midi)
        return 0;
    // The check reports the two records separately, and a record is written only when its own flag
    // is set. A check that changes nothing leaves the settings file alone.
    const PortCheck check = CheckMidiPorts(*midi, App().Metronome());
    if (check.metronomeChanged)
        SaveMetronomeSettings();
    if (check.midiChanged)
        SaveMidiSettings();
    return 1;
}

void CMainFrame::SetMidiStatus(const MidiDeviceTable& table, int mode) {
    ShowMidiPane(MidiStatusState(table, mode));
}

void CMainFrame::ShowMidiPane(int state) {
    // The state is kept even when there is no status bar to show it.
    m_midiPaneState = state;
    if (m_statusBar)
        m_statusBar->SetPaneOwnerDraw(2, static_cast<std::uint32_t>(m_midiPaneState));
}

// ---------------------------------------------------------------------------------------------
// Window placement

int CMainFrame::RestoreWindowState(int showCmd) {
    const ScreenMetrics metrics = DesktopMetrics();
    // An absent or unusable text is recognised by its empty normal rectangle, and the default
    // placement for this desktop takes over.
    WindowPlacement placement = ParseWindowPlacement(
        App().GetProfileString(kWindowSettings, kMainWindowState, ""), metrics);
    if (placement.normal.IsEmpty())
        placement = DefaultWindowPlacement(metrics);
    // Qt opens a window where it is told, also on a screen that is no longer there: keep it on
    // the screens attached now.
    placement.normal = KeepOnScreens(placement.normal);
    // SW_SHOWNORMAL counts as no special wish, so a saved maximized state wins. A different
    // request, for example to start minimised, replaces the saved one.
    if (showCmd != fw::SW_SHOWNORMAL)
        placement.showCmd = static_cast<std::uint32_t>(showCmd);
    fw::WindowPlacement record;
    record.flags = placement.flags;
    record.showCmd = placement.showCmd;
    record.minPosition = placement.minPosition;
    record.maxPosition = placement.maxPosition;
    record.normalPosition = placement.normal;
    SetWindowPlacement(record);
    // The cast gives both list elements the type fw::ToolBar*, which the braced list needs.
    // Docking both bars at the top first gives them a defined place, and LoadBarState then puts
    // the saved state over it.
    for (fw::ToolBar* bar : {static_cast<fw::ToolBar*>(m_mainToolBar.get()), m_tupletToolBar.get()}) {
        if (bar)
            bar->DockAt(fw::ControlBar::Dock::Top);
    }
    fw::LoadBarState(*this, App().SettingsPath(), App().SettingsPath());
    // A floating bar holds controls that have no menu (stage, resolution, tempo): it must not
    // come back on a screen that is gone.
    for (fw::ToolBar* bar : {static_cast<fw::ToolBar*>(m_mainToolBar.get()), m_tupletToolBar.get()}) {
        QToolBar* widget = bar ? bar->Widget() : nullptr;
        if (!widget || !widget->isFloating())
            continue;
        const QRect f = widget->frameGeometry();
        // Right and bottom are computed from the width and height because QRect::right() and
        // bottom() lie one pixel short of the edge: a frame at left 100 and 50 wide has right()
        // 149, while the rectangle needs 150.
        const gdi::Rect kept =
            KeepOnScreens({f.left(), f.top(), f.left() + f.width(), f.top() + f.height()});
        widget->move(kept.left, kept.top);
        // The limits apply to the frame, but resize sets the size without it, so the widget
        // shrinks by the difference. A frame of 400 by 60 kept at 300 by 60 turns a widget of 392
        // by 32 into 292 by 32.
        if (kept.Width() != f.width() || kept.Height() != f.height())
            widget->resize(widget->size() - (f.size() - QSize(kept.Width(), kept.Height())));
    }
    // The caller gets the show command that was finally chosen, which may differ from the one
    // passed in.
    return static_cast<int>(placement.showCmd);
}

void CMainFrame::SaveWindowPlacement() {
    fw::WindowPlacement record;
    // When the placement cannot be read, the text saved earlier stays in the settings.
    if (!GetWindowPlacement(record))
        return;
    WindowPlacement placement;
    const bool maximized = IsZoomed();
    placement.flags = maximized ? kPlacementRestoreToMaximized : 0;
    // Minimised (or anything else) is written as normal.
    placement.showCmd = maximized ? kShowMaximized : kShowNormal;
    placement.minPosition = record.minPosition;
    placement.maxPosition = record.maxPosition;
    // The normal rectangle is stored for a maximized window as well, so the next run knows the
    // size to go back to.
    placement.normal = record.normalPosition;
    App().WriteProfileString(kWindowSettings, kMainWindowState,
                             FormatWindowPlacement(placement).c_str());
}

// ---------------------------------------------------------------------------------------------
// Display operations

void CMainFrame::SetStage(int stage) {
    // Changes the display alone; the lesson moves in PreviousStage, NextStage or GoToStage. The
    // number is remembered even when there is no toolbar.
    m_stageShown = stage;
    if (fw::SpinButton* spin = StageSpin())
        spin->SetPos(static_cast<std::int16_t>(stage));
    if (m_mainToolBar && m_mainToolBar->m_stage)
        m_mainToolBar->m_stage->setText(QString::number(stage));
}

void CMainFrame::SetStageRange(int position, int lowest, int highest) {
    if (fw::SpinButton* spin = StageSpin()) {
        // The range goes first so that the position is set against the new limits. The stage text
        // beside the spin button and m_stageShown are left to SetStage.
        spin->SetRange(lowest, highest);
        spin->SetPos(position);
    }
}

void CMainFrame::ShowTempo(float beatsPerMinute) {
    char text[32];
    // 120 beats read "120.0". 99999.9 just fits with its 7 characters, while 123456.7 would need 8
    // and is shown as "123457".
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(beatsPerMinute));
    // The field has room for 7 characters; a tempo that needs more shows its whole beats.
    if (std::string(text).size() > 7)
        std::snprintf(text, sizeof text, "%1.0f", static_cast<double>(beatsPerMinute));
    if (m_mainToolBar && m_mainToolBar->m_tempo)
        m_mainToolBar->m_tempo->setText(QString::fromLatin1(text));
}

void CMainFrame::SetTempoFactor(int percent) {
    m_tempoFactorShown = percent;
    if (fw::SpinButton* spin = TempoFactorSpin())
        spin->SetPos(static_cast<std::int16_t>(percent));
    if (m_mainToolBar && m_mainToolBar->m_tempoFactor)
        m_mainToolBar->m_tempoFactor->setText(QString::number(percent) + QLatin1Char('%'));
}

void CMainFrame::SetScoreResolution(int index) {
    // The resolution list has four entries, 0 to 3; another index is ignored and the earlier
    // choice stays both shown and remembered.
    if (index < 0 || index > 3)
        return;
    m_resolutionShown = index;
    if (fw::FlatComboBox* list = ResolutionList())
        list->SetCurSel(index);
}

void CMainFrame::SetButtonImage(std::uint32_t id, int image) {
    if (m_mainToolBar)
        m_mainToolBar->SetButtonImage(id, image);
}

int CMainFrame::ButtonImage(std::uint32_t id) const {
    // -1 stands for no toolbar.
    return m_mainToolBar ? m_mainToolBar->GetButtonImage(id) : -1;
}

void CMainFrame::SetStartStopImage(int on) {
    SetButtonImage(ID_GAME_STARTSTOP, on ? 20 : 11);
}

void CMainFrame::SetListenImage(int on) {
    SetButtonImage(ID_GAME_LISTEN, on ? 21 : 13);
}

void CMainFrame::SetSectionImage(int isExample) {
    SetButtonImage(ID_GAME_NEWSECTION, isExample ? 24 : 6);
}

void CMainFrame::SetTargetPlaybackImage(int on) {
    SetButtonImage(ID_PLAY_TARGET, on ? 14 : 22);
}

void CMainFrame::SetResultsPlaybackImage(int on) {
    SetButtonImage(ID_PLAY_RESULTS, on ? 15 : 23);
}

void CMainFrame::ShowNoteModeHint(int show) {
    // Recorded before the test for a status bar, so m_hintShown follows the last request even when
    // nothing could be drawn.
    m_hintShown = show != 0;
    if (!m_statusBar)
        return;
    if (show)
        m_statusBar->SetPaneOwnerDraw(1, 1);
    else
        m_statusBar->SetPaneText(1, "");
}

void CMainFrame::SendCommand(int id) {
    SendMessage(fw::WM_COMMAND, static_cast<fw::WPARAM>(id), 0);
}

void CMainFrame::PostCommand(int id) {
    PostMessage(fw::WM_COMMAND, static_cast<fw::WPARAM>(id), 0);
}

void CMainFrame::RepaintBackground() {
    RepaintMDIClient();
}

gdi::Bitmap* CMainFrame::BackgroundTile(gdi::DeviceContext& dc) {
    // A count of -1 means that the surface gives no colour count. It needs its own test, because
    // -1 is also below kFewColours and would otherwise choose the 16-colour tile.
    const int colours = dc.GetDeviceCaps(gdi::DeviceCap::NumColors);
    const int id =
        colours != kNoColourCount && colours < kFewColours ? IDB_BACKGROUND16 : IDB_BACKGROUND;
    // One tile is kept and loaded again when the wanted id changes, or when the last load failed
    // and left it null. The frame owns the bitmap, so a pointer returned earlier is no longer
    // valid once the tile is replaced.
    if (!m_backgroundTile || m_backgroundTileId != id) {
        m_backgroundTile = gdi::LoadBitmap(id);
        m_backgroundTileId = id;
    }
    return m_backgroundTile.get();
}

bool CMainFrame::OnEraseMDIClient(gdi::DeviceContext& dc) {
    gdi::Bitmap* tile = BackgroundTile(dc);
    if (!tile)
        return true;
    // The surface is made at the size of the area behind the lesson frames.
    return TileBitmap(*tile, dc.GetClipBox(), dc);
}

const gdi::Bitmap* CMainFrame::GetMDIClientTile(gdi::DeviceContext& dc) {
    const gdi::Bitmap* tile = BackgroundTile(dc);
    // A monochrome tile takes the colours of the surface it is drawn on: not a picture of its own.
    if (!tile || tile->IsMonochrome() || tile->Width() <= 0 || tile->Height() <= 0)
        return nullptr;
    return tile;
}

// ---------------------------------------------------------------------------------------------
// Modes

void CMainFrame::ActivateViewOfClass(fw::DocTemplate* docTemplate, const fw::ViewClass& viewClass) {
    // Switches the active lesson to a view of the given class: a frame that already holds such a
    // view is shown again, otherwise the template creates one. The lesson's other frames are
    // hidden and not closed, so switching back finds their views as they were.
    CMavDoc* doc = ActiveLesson();
    if (!doc || !docTemplate)
        return;
    doc->ResetSectionChoice();
    // The first view of the class wins if the document has several.
    fw::View* wanted = nullptr;
    for (fw::View* view : doc->GetViews()) {
        if (!wanted && viewClass.IsKindOf(view))
            wanted = view;
    }
    fw::Frame* keep = wanted ? wanted->GetParentFrame() : nullptr;
    // Hiding the frame that is about to be shown would hand the activation to another frame for
    // a moment, and its view would report a mode change of its own.
    std::vector<fw::Frame*> hide;
    // Several views can sit in one frame, so a frame is noted once and is hidden once. The frame
    // to keep is left out.
    for (fw::View* view : doc->GetViews()) {
        fw::Frame* frame = view->GetParentFrame();
        if (frame && frame != keep && std::find(hide.begin(), hide.end(), frame) == hide.end())
            hide.push_back(frame);
    }
    for (fw::Frame* frame : hide)
        frame->ActivateFrame(fw::SW_HIDE);
    if (keep) {
        keep->ActivateFrame(fw::SW_SHOW);
        return;
    }
    // A new frame is created with the first hidden frame as its companion, or with null when
    // nothing was hidden or that frame is not a ChildFrame. A frame that cannot be created is not
    // initialised.
    fw::ChildFrame* other = nullptr;
    if (!hide.empty())
        other = dynamic_cast<fw::ChildFrame*>(hide.front());
    if (fw::ChildFrame* frame = docTemplate->CreateNewFrame(doc, other))
        docTemplate->InitialUpdateFrame(frame, doc, true);
}

void CMainFrame::OnNoteMode() {
    // Built on the first call and reused afterwards; ActivateViewOfClass compares the lesson's
    // views with it.
    static const fw::ViewClass kClass = fw::ClassOf<CChordVw, fw::View>("CChordVw");
    ActivateViewOfClass(App().NoteTemplate(), kClass);
}

void CMainFrame::OnPhraseMode() {
    static const fw::ViewClass kClass = fw::ClassOf<CPhraseVw, fw::View>("CPhraseVw");
    ActivateViewOfClass(App().PhraseTemplate(), kClass);
}

void CMainFrame::OnUpdateModeCommands(fw::CmdUI& ui) {
    ui.Enable(ActiveLesson() != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stage, tempo factor, resolution

void CMainFrame::OnPreviousStage() {
    if (CMavDoc* doc = ActiveLesson())
        SetStage(doc->PreviousStage());
}

void CMainFrame::OnNextStage() {
    if (CMavDoc* doc = ActiveLesson())
        SetStage(doc->NextStage());
}

void CMainFrame::OnStageClick() {
    // Takes the stage from the spin button, so the button must hold the wanted number before the
    // call; OnStageSections relies on this.
    CMavDoc* doc = ActiveLesson();
    if (fw::SpinButton* spin = StageSpin(); doc && spin)
        doc->GoToStage(static_cast<std::int16_t>(spin->GetPos()), HINT_STAGE_CHANGED);
}

void CMainFrame::OnTempoFactorClick() {
    CMavDoc* doc = ActiveLesson();
    if (fw::SpinButton* spin = TempoFactorSpin(); doc && spin)
        doc->SetTempoFactor(spin->GetPos());
}

void CMainFrame::OnScoreResolutionChange() {
    CMavDoc* doc = ActiveLesson();
    fw::FlatComboBox* list = ResolutionList();
    // While the list is dropped down, a change of selection is not passed on, so moving through
    // the open list leaves the lesson's resolution alone.
    if (!doc || !list || list->GetDroppedState())
        return;
    doc->SetScoreResolution(list->GetCurSel(), 1);
}

// ---------------------------------------------------------------------------------------------
// Playback choices

void CMainFrame::OnPlayTarget() {
    MidiSettings* midi = App().GetMidiDevices();
    CMavDoc* doc = ActiveLesson();
    // Both are needed before the choice is flipped: without a lesson the setting keeps its value,
    // so record and lesson do not drift apart here. OnPlayResults follows the same rule.
    if (!midi || !doc)
        return;
    midi->playTarget = midi->playTarget ? 0 : 1;
    doc->MuteTargetTracks(midi->playTarget);
}

void CMainFrame::OnPlayResults() {
    MidiSettings* midi = App().GetMidiDevices();
    CMavDoc* doc = ActiveLesson();
    if (!midi || !doc)
        return;
    midi->playResults = midi->playResults ? 0 : 1;
    doc->MutePlayedTrack(midi->playResults);
}

void CMainFrame::OnPlayAccompaniment() {
    MidiSettings* midi = App().GetMidiDevices();
    CMavDoc* doc = ActiveLesson();
    if (!midi || !doc)
        return;
    midi->accompaniment = 0;
    doc->MuteFlaggedTracks(midi->accompaniment);
}

void CMainFrame::OnUpdatePlayTarget(fw::CmdUI& ui) {
    if (MidiSettings* midi = App().GetMidiDevices()) {
        ui.Enable(MDIGetActive() != nullptr);
        ui.SetCheck(midi->playTarget ? 1 : 0);
    } else {
        ui.Enable(false);
        // Without a settings record the choice is neither on nor off, hence the third check state
        // beside a disabled command.
        ui.SetCheck(2);
    }
}

void CMainFrame::OnUpdatePlayResults(fw::CmdUI& ui) {
    if (MidiSettings* midi = App().GetMidiDevices()) {
        ui.Enable(MDIGetActive() != nullptr);
        ui.SetCheck(midi->playResults ? 1 : 0);
    } else {
        ui.Enable(false);
        ui.SetCheck(2);
    }
}

// ---------------------------------------------------------------------------------------------
// Tuplets, toolbars, tooltips, help

void CMainFrame::ToggleTuplet(int grid) {
    // `grid` is 2 for triplets, 3 for quintuplets and 4 for septuplets. The command handler and
    // the update handler of a tuplet must pass the same number, or the check mark would show
    // another tuplet's state.
    if (CMavDoc* doc = ActiveLesson())
        doc->ToggleTuplet(grid);
}

void CMainFrame::UpdateTuplet(fw::CmdUI& ui, int grid) {
    ui.Enable(true);
    if (CMavDoc* doc = ActiveLesson())
        ui.SetCheck(doc->IsTupletEnabled(grid) ? 1 : 0);
}

void CMainFrame::OnTriplets() {
    ToggleTuplet(2);
}
void CMainFrame::OnQuintuplets() {
    ToggleTuplet(3);
}
void CMainFrame::OnSeptuplets() {
    ToggleTuplet(4);
}
void CMainFrame::OnUpdateTriplets(fw::CmdUI& ui) {
    UpdateTuplet(ui, 2);
}
void CMainFrame::OnUpdateQuintuplets(fw::CmdUI& ui) {
    UpdateTuplet(ui, 3);
}
void CMainFrame::OnUpdateSeptuplets(fw::CmdUI& ui) {
    UpdateTuplet(ui, 4);
}

void CMainFrame::OnTupletToolbar() {
    if (m_tupletToolBar)
        m_tupletToolBar->ShowBar(!m_tupletToolBar->IsBarShown());
}

void CMainFrame::OnUpdateTupletToolbar(fw::CmdUI& ui) {
    ui.Enable(m_tupletToolBar != nullptr);
    ui.SetCheck(m_tupletToolBar && m_tupletToolBar->IsBarShown() ? 1 : 0);
}

void CMainFrame::OnShowToolTips() {
    // One flag covers both toolbars, and a bar that does not exist is skipped.
    m_toolTips = !m_toolTips;
    if (m_mainToolBar)
        m_mainToolBar->SetToolTips(m_toolTips);
    if (m_tupletToolBar)
        m_tupletToolBar->SetToolTips(m_toolTips);
}

void CMainFrame::OnUpdateShowToolTips(fw::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(m_toolTips ? 1 : 0);
}

void CMainFrame::OnStageSections() {
    CMavDoc* doc = ActiveLesson();
    if (!doc)
        return;
    const CLessonState& state = doc->GetLessonState();
    // The dialog works on copies of the values, so leaving it without OK changes nothing in the
    // lesson.
    dStageSections dialog;
    dialog.m_sectionMode = state.sectionMode;
    dialog.m_stageCount = doc->CountStages(0);
    dialog.m_stage = state.stage;
    dialog.m_sectionLength = state.sectionLength;
    if (dialog.DoModal() != fw::IDOK)
        return;
    // The stage takes the same path as a click: SetStage puts the number into the spin button and
    // OnStageClick reads it back from there. The section mode follows, and is set only when mode
    // or length differs from the lesson's.
    if (dialog.m_stage != state.stage) {
        SetStage(dialog.m_stage);
        OnStageClick();
    }
    if (dialog.m_sectionMode != state.sectionMode || dialog.m_sectionLength != state.sectionLength)
        doc->SetSectionMode(dialog.m_sectionMode, dialog.m_sectionLength);
}

void CMainFrame::OnFileInfo() {
    CMavDoc* doc = ActiveLesson();
    if (!doc)
        return;
    dFileInfo dialog;
    dialog.m_fileName = doc->GetPathName();
    // The texts start out null, and a null one becomes an empty string below, because a
    // std::string must not be assigned from a null pointer.
    TrackListTexts texts{};
    TrackListGetTexts(doc->GetTrackList(), &texts);
    dialog.m_title = texts.Title ? texts.Title : "";
    dialog.m_subTitle = texts.SubTitle ? texts.SubTitle : "";
    dialog.m_copyright = texts.Copyright ? texts.Copyright : "";
    dialog.m_songText = texts.songText ? texts.songText : "";
    const int stages = doc->CountStages(0);
    // 1 gives "1 Stage"; 0 and 2 give "0 Stages" and "2 Stages".
    dialog.m_stagesText = std::to_string(stages) + (stages == 1 ? " Stage" : " Stages");
    dialog.DoModal();
}

void CMainFrame::OnUpdateStageSections(fw::CmdUI& ui) {
    ui.Enable(ActiveLesson() != nullptr);
}

void CMainFrame::OnUpdateNoteModeHint(fw::CmdUI& ui) {
    CMavDoc* doc = ActiveLesson();
    // This handler only takes the hint away, when there is no lesson or the lesson has none. While
    // a hint is due the pane stays as ShowNoteModeHint left it.
    if (!doc || doc->GetNoteModeHint() == 0) {
        ui.SetText("");
        ShowNoteModeHint(0);
    }
}

void CMainFrame::OnUpdateMidiPane(fw::CmdUI&) {
    // The pane keeps the state SetMidiStatus gave it.
}

void CMainFrame::OnFileClose() {
    if (fw::Document* document = GetActiveDocument())
        document->OnCloseDocument();
}

void CMainFrame::OnAppExit() {
    SendMessage(fw::WM_CLOSE);
}

void CMainFrame::OnContextHelp() {
    fw::MessageBox(IDS_NO_CONTEXT_HELP, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Runs the command bound to a MIDI key. An index outside the table or an entry of 0 is dropped
// without effect: with the table from InitKeyBindingCommands, index 2 gives ID_GAME_REWIND, while
// 9 and 10 give nothing. The message window is closed first, and the command is posted, so it runs
// after this handler has returned.
fw::LRESULT CMainFrame::OnMidiKeyBinding(fw::WPARAM index, fw::LPARAM) {
    std::uint32_t command = 0;
    if (!App().GetKeyBindingCommand(static_cast<int>(index), command))
        return 0;
    App().CloseMessageWindow();
    PostMessage(fw::WM_COMMAND, command, 0);
    return 0;
}
