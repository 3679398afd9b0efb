// The song clock, tempo and timer period, the transport calls and the playback tick.

#include "seq/PlayCursor.h"
#include "seq/Sequencer.h"

#include "lesson/Tempo.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

namespace seq {

namespace {

std::uint32_t EventMessage(const TrackEvent& event) {
    return static_cast<std::uint32_t>(event.bytes[0]) |
           static_cast<std::uint32_t>(event.bytes[1]) << 8 |
           static_cast<std::uint32_t>(event.bytes[2]) << 16;
}

std::uint32_t WithChannelOverride(std::uint32_t message, std::uint8_t channelPlusOne) {
    if (channelPlusOne == 0)
        return message;
    return (message & ~0x0Fu) | ((channelPlusOne - 1u) & 0x0Fu);
}

// The program may change a playing track's mute, output and channel bytes while the tick reads
// them.
std::uint8_t LoadShared(std::uint8_t& field) {
    return std::atomic_ref<std::uint8_t>(field).load(std::memory_order_relaxed);
}

bool IsMuted(TrackHeader* track) {
    return LoadShared(track->mute) != 0;
}

constexpr std::uint8_t kRunBits = SEQ_PLAYING | SEQ_RECORDING;

// The longest sleep of the playback timer with nothing due (a recording past the song's end):
// a few wakes a second keep the books without costing anything.
constexpr std::uint32_t kLongestSleepMs = 250;

// The clock after `periods` further periods, added one at a time as the ticks would.
double Advanced(double clock, float ticksPerPeriod, std::uint64_t periods) {
    for (std::uint64_t i = 0; i < periods; ++i)
        clock = std::min(clock + ticksPerPeriod, 4294967295.0);
    return clock;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tempo and timer period

unsigned Sequencer::SetTempoLocked(float beatsPerMinute) {
    if (!(beatsPerMinute >= 10.0f)) // NaN too
        beatsPerMinute = 10.0f;
    m_tempo.beatsPerMinute = beatsPerMinute;
    const double factor = m_tempo.factor & 0xFFFF;
    const double rate = factor * m_tempo.ticksPerQuarter * beatsPerMinute * 0.01 * (1.0 / 60000.0);
    m_tempo.ticksPerMs = static_cast<float>(rate);

    platform::TimeCaps caps{};
    if (m_timer.GetDevCaps(&caps) == platform::MMSYSERR_NOERROR)
        m_caps = caps;
    const unsigned longest = std::clamp<unsigned>(m_caps.periodMax, 1u, 0xFFFFu);
    const unsigned shortest = std::clamp<unsigned>(m_caps.periodMin, 1u, longest);

    // The reciprocal is taken in float, as the rate is stored: 0.2 ticks per ms must give 5 ms.
    unsigned period = longest;
    const float ticksPerMs = m_tempo.ticksPerMs;
    if (ticksPerMs > 0.0f && std::isfinite(ticksPerMs)) {
        const float msPerTick = 1.0f / ticksPerMs;
        if (msPerTick < static_cast<float>(longest))
            period = std::max(static_cast<unsigned>(msPerTick), shortest);
    }
    m_period = static_cast<std::uint16_t>(period);

    const double perPeriod =
        factor * m_tempo.ticksPerQuarter * beatsPerMinute * 0.01 * period * (1.0 / 60000.0);
    m_ticksPerPeriod =
        std::isfinite(perPeriod) && perPeriod > 0 ? static_cast<float>(perPeriod) : 0.0f;
    return m_period;
}

unsigned Sequencer::SeqSetTempo(float beatsPerMinute) {
    std::lock_guard lock(m_playLock);
    // The periods slept so far count at the old rate; what is due is found again at the new.
    CatchUpLocked();
    const unsigned period = SetTempoLocked(beatsPerMinute);
    WakeSoonLocked();
    return period;
}

float Sequencer::SeqGetTempo() const {
    std::lock_guard lock(m_playLock);
    return m_tempo.beatsPerMinute;
}

std::uint16_t Sequencer::SeqSetTempoFactor(std::uint16_t percent) {
    percent = std::clamp<std::uint16_t>(percent, 10, 400);
    {
        std::lock_guard lock(m_playLock);
        m_tempo.factor = percent;
        if (!(m_state.load() & SEQ_PLAYING)) {
            SetTempoLocked(m_tempo.beatsPerMinute);
        } else if (m_inCountIn) {
            // Ends the count-in as its last beat would, so the song's first beat is found.
            SetTempoLocked(m_tempo.beatsPerMinute);
            EndCountInLocked();
        } else {
            ChangeTempoLocked(m_tempo.beatsPerMinute);
        }
    }
    ReapTimers();
    return percent;
}

std::uint16_t Sequencer::SeqGetTempoFactor() const {
    std::lock_guard lock(m_playLock);
    return static_cast<std::uint16_t>(m_tempo.factor & 0xFFFF);
}

float Sequencer::SeqGetFactoredTempo() const {
    std::lock_guard lock(m_playLock);
    return static_cast<float>((m_tempo.factor & 0xFFFF) * double{m_tempo.beatsPerMinute} * 0.01);
}

unsigned Sequencer::SeqSetTicksPerQ(float ticksPerQuarter) {
    std::lock_guard lock(m_playLock);
    m_tempo.ticksPerQuarter = ticksPerQuarter;
    CatchUpLocked();
    const unsigned period = SetTempoLocked(m_tempo.beatsPerMinute);
    WakeSoonLocked();
    return period;
}

float Sequencer::SeqGetTicksPerQ() const {
    std::lock_guard lock(m_playLock);
    return m_tempo.ticksPerQuarter;
}

int Sequencer::SeqRegisterUser(int userId, const TempoSettings* tempo, int force) {
    if (!tempo)
        return 0;
    std::lock_guard lock(m_playLock);
    platform::TimeCaps caps{};
    if (m_timer.GetDevCaps(&caps) == platform::MMSYSERR_NOERROR)
        m_caps = caps;
    const bool isNew = !m_userRegistered || userId != m_userId;
    if (isNew) {
        if (m_state.load() != 0)
            return 0;
        m_userRegistered = true;
        m_userId = userId;
    } else if (!force) {
        return 1;
    }
    m_tempo.beatsPerMinute = tempo->beatsPerMinute;
    m_tempo.factor = tempo->factor;
    m_tempo.ticksPerQuarter = tempo->ticksPerQuarter;
    m_tempo.ticksPerMs =
        static_cast<float>((m_tempo.factor & 0xFFFF) * double{m_tempo.beatsPerMinute} *
                           m_tempo.ticksPerQuarter * 0.01 * (1.0 / 60000.0));
    return 1;
}

unsigned Sequencer::TimerPeriod() const {
    std::lock_guard lock(m_playLock);
    return m_period;
}

platform::UINT Sequencer::CurrentTimerId() const {
    std::lock_guard lock(m_playLock);
    return m_timerId;
}

float Sequencer::TicksPerPeriod() const {
    std::lock_guard lock(m_playLock);
    return m_ticksPerPeriod;
}

TempoSettings Sequencer::Tempo() const {
    std::lock_guard lock(m_playLock);
    return m_tempo;
}

// ---------------------------------------------------------------------------------------------
// Timers

bool Sequencer::StartTimerLocked(Tick tick) {
    platform::TimerCallback callback = PlaybackTimerThunk;
    if (tick == Tick::CountIn)
        callback = CountInTimerThunk;
    else if (tick == Tick::Stray)
        callback = StrayTimerThunk;
    const platform::UINT id =
        m_timer.SetEvent(m_period, m_period, callback, reinterpret_cast<platform::DWORD_PTR>(this),
                         platform::TIME_PERIODIC);
    if (id == 0)
        return false;
    m_timerId = id;
    m_timerPeriodBegun = m_timer.BeginPeriod(m_period) == platform::MMSYSERR_NOERROR ? m_period : 0;
    m_inCountIn = tick == Tick::CountIn;
    m_spanActive = tick == Tick::Playback;
    m_runPeriod = m_period;
    m_wakeMs = m_timer.NowMs();
    m_timerLastMs = m_wakeMs;
    m_skipped = 0;
    PublishSpanLocked();
    return true;
}

void Sequencer::KillTimerLocked() {
    if (m_timerId == 0)
        return;
    // A stop or a new tempo from outside the tick finds the clock where the ticks would have
    // left it.
    CatchUpLocked();
    DeferKillLocked(m_timerId, m_timerPeriodBegun);
    m_timerPeriodBegun = 0;
    m_timerId = 0;
    m_inCountIn = false;
    m_spanActive = false;
    m_skipped = 0;
    PublishSpanLocked();
}

void Sequencer::PublishSpanLocked() {
    m_span.Store(ClockSpan{m_wakeMs, m_clock, m_ticksPerPeriod, m_runPeriod, m_skipped,
                           m_spanActive ? 1u : 0u});
}

std::uint32_t Sequencer::SongTick() const {
    const ClockSpan span = m_span.Load();
    if (!span.active || span.skipped == 0 || span.period == 0)
        return m_currentTick.load();
    const std::uint64_t now = m_timer.NowMs();
    const std::uint64_t periods =
        std::min<std::uint64_t>(now > span.wakeMs ? (now - span.wakeMs) / span.period : 0,
                                span.skipped);
    return static_cast<std::uint32_t>(Advanced(span.clock, span.ticksPerPeriod, periods));
}

void Sequencer::CatchUpLocked() {
    if (!m_spanActive || m_skipped == 0)
        return;
    const std::uint64_t now = m_timer.NowMs();
    const std::uint64_t periods = std::min<std::uint64_t>(
        now > m_wakeMs ? (now - m_wakeMs) / m_runPeriod : 0, m_skipped);
    if (periods == 0)
        return;
    m_clock = Advanced(m_clock, m_ticksPerPeriod, periods);
    m_currentTick.store(static_cast<std::uint32_t>(m_clock));
    m_wakeMs += periods * m_runPeriod;
    m_skipped -= static_cast<std::uint32_t>(periods);
    PublishSpanLocked();
}

// After a change from outside the tick the timer wakes at the next period again.
void Sequencer::WakeSoonLocked() {
    if (!m_spanActive || m_timerId == 0)
        return;
    CatchUpLocked();
    if (m_skipped == 0)
        return;
    m_skipped = 0;
    m_timer.SetNextDeadline(
        m_timerId, static_cast<platform::UINT>((m_wakeMs - m_timerLastMs) / m_runPeriod + 1));
    PublishSpanLocked();
}

// At the end of a tick that goes on: sleep through the periods in which nothing is due. A wake
// is needed where a note-off, a track event, a beat or a metre change falls due, and where the
// clock's advance reaches the play end (that wake stops the run, as before).
void Sequencer::ScheduleNextWakeLocked() {
    if (!m_spanActive || m_timerId == 0)
        return;
    const bool recording = (m_state.load() & SEQ_RECORDING) != 0;
    const std::uint32_t due = std::min({m_nextNoteOffDue, m_nextEventDue, m_nextBeat});
    const std::uint32_t longest = std::max(1u, kLongestSleepMs / m_runPeriod);
    std::uint32_t wake = 1; // the wake after this one sees m_clock
    double clock = m_clock;
    while (wake < longest && static_cast<std::uint32_t>(clock) < due) {
        const double next = Advanced(clock, m_ticksPerPeriod, 1);
        if (!recording && static_cast<std::uint32_t>(next) >= m_playEnd)
            break;
        clock = next;
        ++wake;
    }
    m_skipped = wake - 1;
    if (m_skipped > 0)
        m_timer.SetNextDeadline(m_timerId, wake);
    PublishSpanLocked();
}

void Sequencer::DeferKillLocked(platform::UINT id, platform::UINT period) {
    if (m_pendingKillCount == static_cast<int>(std::size(m_pendingKills))) {
        // Never reached in practice (each call leaves at most three); a timer left running
        // would be killed by its own next call, which is not current.
        return;
    }
    m_pendingKills[m_pendingKillCount++] = {id, period};
}

void Sequencer::ReapTimers() {
    PendingKill kills[std::size(m_pendingKills)];
    int count = 0;
    {
        std::lock_guard lock(m_playLock);
        count = m_pendingKillCount;
        std::copy(m_pendingKills, m_pendingKills + count, kills);
        m_pendingKillCount = 0;
    }
    for (int i = 0; i < count; ++i) {
        m_timer.KillEvent(kills[i].id);
        if (kills[i].period)
            m_timer.EndPeriod(kills[i].period);
    }
}

// A timer that cannot be replaced ends the run: a frozen clock with SEQ_PLAYING set would never
// end by itself and would hold back its note-offs.
bool Sequencer::ChangeTempoLocked(float beatsPerMinute) {
    KillTimerLocked();
    SetTempoLocked(beatsPerMinute);
    if (StartTimerLocked(Tick::Playback))
        return true;
    StopPlayLocked();
    return false;
}

bool Sequencer::RestartTimerLocked() {
    KillTimerLocked();
    m_countInCounter = 0;
    if (StartTimerLocked(Tick::Playback))
        return true;
    StopPlayLocked();
    return false;
}

int Sequencer::SeqClearTimers() {
    {
        std::lock_guard lock(m_playLock);
        if (m_timerId)
            StopPlayLocked();
    }
    ReapTimers();
    // The stray timer runs without the lock held here: it takes the lock itself.
    const platform::UINT period = TimerPeriod();
    const platform::UINT id =
        m_timer.SetEvent(period, period, StrayTimerThunk,
                         reinterpret_cast<platform::DWORD_PTR>(this), platform::TIME_PERIODIC);
    if (id) {
        const bool begun = m_timer.BeginPeriod(period) == platform::MMSYSERR_NOERROR;
        m_timer.KillEvent(id);
        if (begun)
            m_timer.EndPeriod(period);
    }
    return 1;
}

void Sequencer::StrayTick(platform::UINT id) {
    {
        std::lock_guard lock(m_playLock);
        if (id != m_timerId)
            DeferKillLocked(id, 0);
    }
    ReapTimers();
}

// ---------------------------------------------------------------------------------------------
// Transport

int Sequencer::SeqRegisterTrackList(TrackList* list) {
    // Null clears the registration, so a lesson about to free its tracks can leave no pointer to
    // them behind; the result stays 0 as before.
    std::lock_guard lock(m_playLock);
    m_list = list;
    return list ? 1 : 0;
}

int Sequencer::SeqSetTime(std::uint32_t tick) {
    std::lock_guard lock(m_playLock);
    WakeSoonLocked();
    m_clock = tick;
    m_currentTick.store(tick);
    PublishSpanLocked();
    return 1;
}

std::uint32_t Sequencer::SeqGetTime() const {
    return SongTick();
}

int Sequencer::SeqStartPlay(std::uint32_t start, std::uint32_t end) {
    // Everything that may show a message happens before the lock is taken: a stale tick waiting
    // for the lock must never wait for a message box.
    if (!m_list)
        return 0;
    const bool recording = (m_state.load() & SEQ_RECORDING) != 0;
    const unsigned outputs = OutputCount();
    const bool midiClick = (recording ? m_metronome.MidiRecordOn : m_metronome.MidiPlaybackOn) != 0;
    const bool wavClick =
        (recording ? m_metronome.WavMetroRecordOn : m_metronome.WavMetroPlaybackOn) != 0;
    if ((midiClick || wavClick) && outputs > 0 && m_metronomeOut >= outputs) {
        m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_RECORDING));
        platform::MessageBox("Invalid MIDI Device for Metronome", "Mavon",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }

    TrackHeader* fresh[kMaxMidiDevices] = {};
    const unsigned queueCount = std::clamp(outputs, 1u, static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < queueCount; ++i) {
        fresh[i] = TrackAlloc(64);
        if (!fresh[i]) {
            for (unsigned j = 0; j < i; ++j)
                TrackFree(fresh[j]);
            return 0;
        }
        fresh[i]->kind = TrackKind::NoteOffQueue;
        fresh[i]->number = NoteOffQueueTrack + i;
        fresh[i]->device = static_cast<std::uint8_t>(i);
    }
    if (wavClick && !(m_state.load() & SEQ_PLAYING))
        LoadClicks();

    TrackHeader* old[kMaxMidiDevices] = {};
    bool started = false;
    {
        std::lock_guard lock(m_playLock);
        // A run still going is stopped first, so no second timer runs and none of its
        // note-offs is left hanging.
        if (m_timerId || (m_state.load() & SEQ_PLAYING))
            StopPlayLocked();

        TrackListResetPlay(m_list, start);
        if (TrackHeader* metre = TrackListFind(m_list, MetreTrack))
            metre->done = 0;
        for (int i = 0; i < kMaxMidiDevices; ++i) {
            old[i] = m_queues[i];
            m_queues[i] = fresh[i];
        }
        m_queueFailureReported = false;

        m_midiClickOn = midiClick;
        m_wavClickOn = wavClick;
        m_metronomeOn = midiClick || wavClick;
        if (m_metronomeOn && outputs == 0)
            m_metronomeOut = 0;

        m_currentTick.store(start);
        m_clock = start;
        m_nextEventDue = start;
        m_nextNoteOffDue = start;
        m_tracksActive = false;
        m_noteOffsPending = false;
        m_playEnd = start < end ? end : 0;

        PrepareMetronomeLocked();
        SendInitialProgramsLocked();

        if (m_metronome.CountIn > 0 && recording) {
            m_countInCounter = -m_metronome.CountIn;
            m_state.fetch_or(SEQ_PLAYING);
            started = StartTimerLocked(Tick::CountIn);
        } else {
            m_countInCounter = 0;
            m_state.fetch_or(SEQ_PLAYING);
            started = StartTimerLocked(Tick::Playback);
        }
        if (!started)
            StopPlayLocked();
    }
    ReapTimers();
    for (TrackHeader* queue : old)
        if (queue)
            TrackFree(queue);
    return started ? 1 : 0;
}

void Sequencer::SeqStopPlay() {
    {
        std::lock_guard lock(m_playLock);
        StopPlayLocked();
    }
    ReapTimers();
}

void Sequencer::StopPlayLocked() {
    KillTimerLocked();
    m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_PLAYING));
    FlushQueuesLocked();
}

void Sequencer::FlushQueuesLocked() {
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        TrackHeader* queue = m_queues[i];
        TrackEvent event;
        int last = 0;
        while (queue && queue->count > 0 && TrackPlayFirst(queue, &event, &last)) {
            SendToOutput(i, EventMessage(event));
            TrackPlayDelete(queue);
        }
    }
    m_nextNoteOffDue = kNoTick;
    m_noteOffsPending = false;
}

int Sequencer::SeqStartRecord(std::uint32_t end, MidiEventBuffer* buffer) {
    if (!buffer)
        return 0;
    // The buffer is in place before the bit lets the inputs write to it.
    for (SeqCallbackData* record : m_inRecords)
        if (record)
            record->buffer.store(buffer);
    m_state.fetch_or(SEQ_RECORDING);
    StartMidiInputs(buffer, true);
    if (SeqStartPlay(SongTick(), end))
        return 1;
    // A start that failed before it could stop a run still going leaves that run playing: it
    // ends here, so nothing plays on after the failure and no note is left sounding.
    m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_RECORDING));
    ClearRecordBuffers();
    SeqStopPlay();
    return 0;
}

int Sequencer::SeqStopRecord() {
    m_state.fetch_and(static_cast<std::uint8_t>(~SEQ_RECORDING));
    ClearRecordBuffers();
    SeqStopPlay();
    return 1;
}

void Sequencer::ClearRecordBuffers() {
    for (SeqCallbackData* record : m_inRecords)
        if (record)
            record->buffer.store(nullptr);
    // A callback that saw the bit before it was cleared may still be appending; the caller may
    // free the buffer as soon as this returns.
    while (m_recordersInside.load() != 0)
        std::this_thread::yield();
}

int Sequencer::SeqAllNotesOff(std::uint8_t device, std::uint8_t channel) {
    if (device > 16 || channel > 16)
        return 0;
    const unsigned output = device == 0 ? 0 : device - 1u;
    const std::uint32_t status = 0x80u | (channel == 0 ? 0u : channel - 1u);
    for (std::uint32_t note = 0; note < 128; ++note)
        SendToOutput(output, status | note << 8);
    return 1;
}

int Sequencer::SeqInit() {
    std::lock_guard lock(m_playLock);
    // Queues of an earlier run are freed unless a tick may still be using them; only emptying
    // the slots lost them whenever a program started the library a second time.
    const bool running = m_timerId || (m_state.load() & SEQ_PLAYING);
    for (TrackHeader*& queue : m_queues) {
        if (queue && !running)
            TrackFree(queue);
        queue = nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The playback tick

void Sequencer::SeqMidiOutTimerFunc(platform::UINT id) {
    {
        std::lock_guard lock(m_playLock);
        PlaybackTickLocked(id);
    }
    ReapTimers();
}

void Sequencer::PlaybackTickLocked(platform::UINT id) {
    // Only the current timer plays: a replaced or killed timer may still be called once, and a
    // call that waited for the lock behind a stop must not run a tick of its own.
    if (id != m_timerId) {
        if (id)
            DeferKillLocked(id, 0);
        return;
    }
    if ((m_state.load() & kRunBits) == 0) {
        KillTimerLocked();
        return;
    }
    if (id == 0) {
        StopPlayLocked();
        return;
    }

    // This wake ends the periods slept through since the last one; each counts as a tick.
    if (m_skipped > 0) {
        m_clock = Advanced(m_clock, m_ticksPerPeriod, m_skipped);
        m_currentTick.store(static_cast<std::uint32_t>(m_clock));
    }
    m_wakeMs += std::uint64_t{m_skipped + 1} * m_runPeriod;
    m_timerLastMs = m_wakeMs;
    m_skipped = 0;

    const std::uint32_t tick = m_currentTick.load();
    if (m_nextNoteOffDue <= tick)
        NoteOffPassLocked();
    if (m_nextEventDue <= tick || m_nextBeat <= tick) {
        if (!TrackPassLocked())
            return; // the run ended inside the pass
    }
    const bool recording = (m_state.load() & SEQ_RECORDING) != 0;
    if (!m_tracksActive && !m_noteOffsPending && !recording) {
        StopPlayLocked(); // natural end; the clock stays
        return;
    }
    m_clock = std::min(m_clock + m_ticksPerPeriod, 4294967295.0);
    m_currentTick.store(static_cast<std::uint32_t>(m_clock));
    if (m_currentTick.load() >= m_playEnd && !recording) {
        StopPlayLocked();
        return;
    }
    ScheduleNextWakeLocked();
}

void Sequencer::NoteOffPassLocked() {
    const std::uint32_t tick = m_currentTick.load();
    m_nextNoteOffDue = kNoTick;
    m_noteOffsPending = false;
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        TrackHeader* queue = m_queues[i];
        TrackEvent event;
        int last = 0;
        if (!queue || !TrackPlayFirst(queue, &event, &last))
            continue;
        for (;;) {
            if (EventGetTime(&event) > tick) {
                m_nextNoteOffDue = std::min(m_nextNoteOffDue, EventGetTime(&event));
                m_noteOffsPending = true;
                break;
            }
            SendToOutput(i, EventMessage(event));
            TrackPlayDelete(queue);
            if (!TrackPlayFirst(queue, &event, &last))
                break;
        }
    }
}

void Sequencer::QueueNoteOffLocked(unsigned output, std::uint32_t message, std::uint32_t due) {
    // Only outputs that exist have a queue; a note-on for any other went nowhere either.
    if (output >= std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices)) ||
        !m_queues[output])
        return;
    due = std::min(due, kMaxEventTime);
    TrackEvent event{};
    EventSetTime(&event, due);
    event.kind = EventKind::Midi;
    event.bytes[0] = static_cast<std::uint8_t>(message);
    event.bytes[1] = static_cast<std::uint8_t>(message >> 8);
    event.bytes[2] = static_cast<std::uint8_t>(message >> 16);
    if (!TrackPlayInsert(m_queues[output], &event)) {
        // Better a short note than a hanging one; the user hears of it on the UI thread.
        SendToOutput(output, message);
        if (!m_queueFailureReported) {
            m_queueFailureReported = true;
            ReportFromCallback(1);
        }
        return;
    }
    m_noteOffsPending = true;
    m_nextNoteOffDue = std::min(m_nextNoteOffDue, due);
}

bool Sequencer::TrackPassLocked() {
    const std::uint32_t tick = m_currentTick.load();
    m_tracksActive = false;
    m_nextEventDue = kNoTick;
    for (TrackHeader* track = TrackListFirst(m_list); track; track = TrackListNext(m_list, track)) {
        if (track->count == 0 || track->done)
            continue;
        if (track->kind == TrackKind::Metre) {
            if (m_nextBeat <= tick)
                MetronomeStepLocked(track);
            continue;
        }
        if (track->kind != TrackKind::Notes && track->kind != TrackKind::Tempo)
            continue;

        TrackEvent event;
        int last = 0;
        if (!TrackPlayCurrent(track, &event, &last))
            continue;
        // Read once, so that a note's note-off goes where its note-on went.
        const bool muted = IsMuted(track);
        const unsigned device = LoadShared(track->device);
        const std::uint8_t channel = LoadShared(track->channel);
        while (EventGetTime(&event) <= tick) {
            if (track->kind == TrackKind::Notes) {
                if (!muted && event.kind == EventKind::Midi) {
                    const std::uint32_t message = WithChannelOverride(EventMessage(event), channel);
                    SendToOutput(device, message);
                    if ((message & 0xF0) == 0x90) {
                        const std::uint32_t noteOff =
                            0x80u | (message & 0x0Fu) | (message & 0xFF00u);
                        if (event.duration == 0)
                            SendToOutput(device, noteOff);
                        else
                            QueueNoteOffLocked(device, noteOff,
                                               EventGetTime(&event) + event.duration);
                    }
                }
            } else if (!muted && event.kind == EventKind::Tempo) {
                const std::uint32_t usPerQuarter = event.value;
                const float bpm = BeatsPerMinuteOf(usPerQuarter);
                if (!ChangeTempoLocked(bpm))
                    return false;
                if (m_notify && m_metronomeWnd) {
                    const float factored = static_cast<float>(
                        (m_tempo.factor & 0xFFFF) * double{m_tempo.beatsPerMinute} * 0.01);
                    m_poster.Post(
                        m_metronomeWnd, WM_TEMPOCHANGE, 0,
                        static_cast<platform::LPARAM>(std::bit_cast<std::uint32_t>(factored)));
                }
            }
            if (last) {
                track->done = 1;
                break;
            }
            TrackPlayNext(track, &event, &last);
        }
        if (!track->done) {
            m_nextEventDue = std::min(m_nextEventDue, EventGetTime(&event));
            m_tracksActive = true;
        }
    }
    // Not the state bits: the program may clear SEQ_PLAYING itself while recording.
    return m_timerId != 0;
}

void Sequencer::SendInitialProgramsLocked() {
    for (TrackHeader* track = TrackListFirst(m_list); track; track = TrackListNext(m_list, track)) {
        if (track->count == 0 || IsMuted(track) || track->kind != TrackKind::Notes ||
            track->program == 0)
            continue;
        SendToOutput(track->device,
                     WithChannelOverride(EventMessage(track->programEvent), track->channel));
    }
}

} // namespace seq
