/*
 * Builds and tears down the sequencer, changes its state byte and turns the services' plain
 * function callbacks into method calls. Teardown follows a fixed order: recording and timers end
 * first, then the devices close, and then the queues and the device table are freed. A callback
 * that must tell the user something posts to the notice window, whose handler shows the message
 * box. The thunks recover the instance from the user value, or for MIDI input from the record's
 * owner.
 */
#include "seq/Sequencer.h"

#include "platform/MessageBox.h"

namespace seq {

namespace {

// Posted to the library's own notice window; the value is private to that window.
constexpr platform::UINT kNoticeMessage = platform::WM_USER + 0x7F0;
constexpr platform::WPARAM kNoticeQueueFull = 1;

// Both clicks share pitch 42 on channel 10, so velocity alone, 120 against 60, sets the accent
// apart.
MetronomeSettings DefaultMetronome() {
    MetronomeSettings m{};
    m.MidiPlaybackOn = 1;
    m.MidiRecordOn = 1;
    m.CountIn = 2;
    m.Port = 1;
    m.AccentPitch = 42;
    m.NormalPitch = 42;
    m.AccentChan = 10;
    m.NormalChan = 10;
    m.AccentDur = 1;
    m.NormalDur = 1;
    m.AccentVel = 120;
    m.NormalVel = 60;
    m.ShowBeatCount = 1;
    m.ShowBeatFlash = 1;
    m.WavMetroPlaybackOn = 0;
    m.WavMetroRecordOn = 0;
    return m;
}

} // namespace

// The initial m_thru of 1 means through is on, channels are left unchanged and output index 0 is
// used.
Sequencer::Sequencer(const SeqServices& services)
    : m_timer(services.timer), m_midi(services.midi), m_poster(services.poster),
      m_sound(services.sound), m_moduleFileName(services.moduleFileName),
      m_userFolder(services.userFolder), m_metronome(DefaultMetronome()), m_thru(1),
      m_keyBindings(MidiKeyBindings{}) {
    m_noticeWindow = platform::CreateWindowHandle(&m_noticeTarget);
    {
        std::lock_guard lock(m_playLock);
        BuildClicksLocked();
    }
    LoadClicks();
}

Sequencer::~Sequencer() {
    Shutdown();
}

void Sequencer::Shutdown() {
    if (m_shutDown)
        return;
    SeqStopRecord();
    {
        std::lock_guard lock(m_playLock);
        // This just notes the kill. ReapTimers carries it out after the block has released the
        // lock, since a running callback may be waiting for that lock.
        KillTimerLocked();
        FlushClickLocked();
    }
    // Killing waits for a callback still running, so none of ours runs after this.
    ReapTimers();
    // The devices close before the table is freed below, because the MIDI-in handler reads m_table
    // without a lock.
    if (m_opened)
        SeqCloseMidi();
    for (TrackHeader*& queue : m_queues) {
        if (queue)
            TrackFree(queue);
        queue = nullptr;
    }
    if (m_tableHandle) {
        platform::GlobalUnlock(m_tableHandle);
        platform::GlobalFree(m_tableHandle);
        m_tableHandle = nullptr;
        m_table = nullptr;
    }
    // The window goes last, as callbacks post their notices to it until the timers and devices
    // have stopped.
    if (m_noticeWindow)
        platform::DestroyWindowHandle(m_noticeWindow);
    m_noticeWindow = nullptr;
    m_shutDown = true;
}

platform::LRESULT Sequencer::NoticeTarget::HandleMessage(platform::UINT message,
                                                         platform::WPARAM wParam,
                                                         platform::LPARAM) {
    if (message == kNoticeMessage && wParam == kNoticeQueueFull)
        platform::MessageBox("Out of Memory", "Mavon: Error",
                             platform::MB_OK | platform::MB_ICONERROR);
    return 0;
}

// Posting returns at once, whereas a message box here would hold up the calling thread until the
// user answered.
void Sequencer::ReportFromCallback(platform::WPARAM notice) {
    if (m_noticeWindow)
        m_poster.Post(m_noticeWindow, kNoticeMessage, notice, 0);
}

// ---------------------------------------------------------------------------------------------
// State

std::uint8_t Sequencer::SeqGetState() const {
    return m_state.load();
}

// Returns the state after the change. The atomic calls yield the old value, so the same operation
// is applied again to the result: clearing 0x04 from 0x05 returns 0x01.
std::uint8_t Sequencer::SeqModState(std::uint8_t bits, int set) {
    if (set)
        return static_cast<std::uint8_t>(m_state.fetch_or(bits) | bits);
    const auto state =
        static_cast<std::uint8_t>(m_state.fetch_and(static_cast<std::uint8_t>(~bits)) & ~bits);
    // A run that loses a bit may have to end at its play end or stop: its sleeping timer wakes.
    if (bits & (SEQ_PLAYING | SEQ_RECORDING)) {
        std::lock_guard lock(m_playLock);
        WakeSoonLocked();
    }
    return state;
}

// ---------------------------------------------------------------------------------------------
// Trampolines

void Sequencer::PlaybackTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                   platform::DWORD_PTR, platform::DWORD_PTR) {
    if (auto* self = reinterpret_cast<Sequencer*>(user))
        self->SeqMidiOutTimerFunc(id);
}

void Sequencer::CountInTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                  platform::DWORD_PTR, platform::DWORD_PTR) {
    if (auto* self = reinterpret_cast<Sequencer*>(user))
        self->CountInTick(id);
}

void Sequencer::StrayTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                platform::DWORD_PTR, platform::DWORD_PTR) {
    if (auto* self = reinterpret_cast<Sequencer*>(user))
        self->StrayTick(id);
}

void Sequencer::ClickTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                platform::DWORD_PTR, platform::DWORD_PTR) {
    if (auto* self = reinterpret_cast<Sequencer*>(user))
        self->ClickTick(id);
}

void Sequencer::MidiInThunk(platform::HMIDIIN, platform::UINT message, platform::DWORD_PTR instance,
                            platform::DWORD_PTR param1, platform::DWORD_PTR) {
    // The instance value is the input's record rather than the sequencer, so the handler also
    // learns which device sent the message.
    auto* record = reinterpret_cast<SeqCallbackData*>(instance);
    if (record && record->owner)
        record->owner->SeqMidiInHandler(record, message, param1);
}

} // namespace seq
