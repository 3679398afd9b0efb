// The metronome: beats of the metre track, clicks by MIDI and wave file, the count-in.

#include "seq/PlayCursor.h"
#include "seq/Sequencer.h"

#include <algorithm>
#include <cmath>

namespace seq {

namespace {

// Builds a note-on from a channel counted from 1: channel 10 gives the status byte 0x99. The
// length keeps its low 16 bits only, the width of the event's duration field.
TrackEvent MakeClick(std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity,
                     std::int32_t duration) {
    TrackEvent click{};
    click.kind = EventKind::Midi;
    click.bytes[0] = static_cast<std::uint8_t>(0x90u | ((channel - 1u) & 0x0Fu));
    click.bytes[1] = pitch & 0x7F;
    click.bytes[2] = velocity;
    click.duration = static_cast<std::uint16_t>(duration & 0xFFFF);
    return click;
}

// Packs the bytes as a short MIDI message with the status lowest: 0x99, 0x25, 0x64 become
// 0x00642599.
std::uint32_t ClickMessage(const TrackEvent& event) {
    return static_cast<std::uint32_t>(event.bytes[0]) |
           static_cast<std::uint32_t>(event.bytes[1]) << 8 |
           static_cast<std::uint32_t>(event.bytes[2]) << 16;
}

// Keeps channel and pitch and drops the velocity, so 0x00642599 gives 0x00002589. The result is
// never 0, which lets m_clickNoteOff use 0 for "none pending".
std::uint32_t NoteOffFor(std::uint32_t noteOn) {
    return 0x80u | (noteOn & 0x0Fu) | (noteOn & 0xFF00u);
}

// Floor division: beats before a metre's own time still count from it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division rounds toward zero. For -100 / 1920 it gives 0, which is corrected to -1, so
    // the remainder taken from it in MetreNextBeat is 1820 and not negative.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t ListTicksPerQuarter(const TrackList* list) {
    return list ? list->ticksPerQuarter : 0;
}

} // namespace

// The second byte is the power of two of the note value: 6/8 at 480 ticks per quarter is 6 * 480 *
// 4 / 8 = 1440. Returns 0 for a metre that cannot be counted.
std::int64_t MetreTicksPerBar(std::int64_t ticksPerQuarter, const TrackEvent& metre) {
    const std::int64_t numerator = metre.bytes[0];
    const unsigned power = metre.bytes[1];
    if (numerator == 0 || power > 7 || ticksPerQuarter <= 0)
        return 0;
    const std::int64_t bar = numerator * ticksPerQuarter * 4 / (std::int64_t{1} << power);
    // A bar with less than one tick per beat also counts as having no beats; otherwise
    // MetreNextBeat would divide by zero.
    return bar / numerator > 0 ? bar : 0;
}

// Finds the first beat strictly after the tick, on a grid that starts at the metre's own time. In
// 4/4 at 480 from tick 0, tick 1000 has k = 2 and gives beat 3 at 1440; tick 1440 gives beat 0 of
// the next bar at 1920. Index 0 is the accented beat. Empty when the metre has no beats or the
// next one exceeds 32 bits.
std::optional<Beat> MetreNextBeat(std::int64_t ticksPerQuarter, std::uint32_t tick,
                                  const TrackEvent& metre) {
    const std::int64_t bar = MetreTicksPerBar(ticksPerQuarter, metre);
    if (bar == 0)
        return std::nullopt;
    const std::int64_t numerator = metre.bytes[0];
    const std::int64_t beat = bar / numerator;
    const std::int64_t origin = EventGetTime(&metre);
    const std::int64_t delta = std::int64_t{tick} - origin;
    const std::int64_t measure = FloorDiv(delta, bar);
    const std::int64_t rest = delta - measure * bar;
    const std::int64_t measureStart = origin + measure * bar;
    const std::int64_t k = rest / beat;
    const std::int64_t next = measureStart + (k + 1) * beat;
    if (next > 0xFFFFFFFF)
        return std::nullopt;
    return Beat{static_cast<std::uint32_t>(next), k < numerator - 1 ? static_cast<int>(k + 1) : 0};
}

// ---------------------------------------------------------------------------------------------
// Settings and windows

int Sequencer::SeqSetMetronome(const MetronomeSettings* settings) {
    if (!settings)
        return 0;
    {
        // Settings, output and prepared clicks change together under the lock, so a tick that
        // holds it sees either the old set or the new one.
        std::lock_guard lock(m_playLock);
        m_metronome = *settings;
        // The port counts from 1 in the settings and from 0 here: 1 to 16 become 0 to 15, and a
        // value outside that range selects the first output.
        m_metronomeOut = settings->Port >= 1 && settings->Port <= 16 ? settings->Port - 1 : 0;
        BuildClicksLocked();
    }
    if ((settings->WavMetroPlaybackOn || settings->WavMetroRecordOn) &&
        !(m_state.load() & SEQ_PLAYING))
        LoadClicks();
    return 1;
}

void Sequencer::BuildClicksLocked() {
    m_accentClick = MakeClick(m_metronome.AccentChan, m_metronome.AccentPitch,
                              m_metronome.AccentVel, m_metronome.AccentDur);
    m_normalClick = MakeClick(m_metronome.NormalChan, m_metronome.NormalPitch,
                              m_metronome.NormalVel, m_metronome.NormalDur);
}

int Sequencer::SeqRegisterMetronomeWnd(platform::HWND window, int notify) {
    std::lock_guard lock(m_playLock);
    m_metronomeWnd = window;
    // Without a window, notification is turned off whatever was asked; the return value is the
    // setting in force.
    m_notify = window ? notify : 0;
    return m_notify;
}

// Wave files are read here, on the user-interface thread; the timer thread only plays them.
void Sequencer::LoadClicks() {
    std::string folder;
    if (const auto slash = m_moduleFileName.rfind('/'); slash != std::string::npos)
        folder = m_moduleFileName.substr(0, slash + 1);
    // The flag takes the result of loading, so a click already loaded is not read again and a
    // failed one is tried on the next call.
    if (!m_accentLoaded)
        m_accentLoaded = m_sound.Load(m_accentWave, folder + m_accentWave);
    if (!m_normalLoaded)
        m_normalLoaded = m_sound.Load(m_normalWave, folder + m_normalWave);
}

int Sequencer::SeqPlayMetronomeEvent(std::uint16_t deviceIndex, const TrackEvent* event,
                                     int sendMidi, int playWav, int accent) {
    if (playWav) {
        if (!(m_state.load() & SEQ_PLAYING))
            LoadClicks();
        m_sound.Play(accent ? m_accentWave : m_normalWave, true);
    }
    // The wave click has been played by now. MIDI needs exactly 1 here, unlike playWav, where any
    // non-zero value will do.
    if (sendMidi != 1 || !event || OutputCount() == 0 || deviceIndex > 15)
        return 1;
    const std::uint32_t message = ClickMessage(*event);
    {
        std::lock_guard lock(m_playLock);
        PlayTestClickLocked(deviceIndex, message, event->duration);
    }
    // Timers are only set aside while the lock is held; they are reaped once the block above has
    // released it. ClickTick and CountInTick keep the same order.
    ReapTimers();
    return 1;
}

void Sequencer::PlayTestClickLocked(unsigned deviceIndex, std::uint32_t message,
                                    std::uint16_t duration) {
    // Ends the previous test click first, because there is room for just one pending note-off and
    // one timer.
    FlushClickLocked();
    SendToOutput(deviceIndex, message);
    // Anything but a note-on, or a note-on with velocity 0, leaves no note sounding, so it needs
    // no note-off.
    if ((message & 0xF0) != 0x90 || (message >> 16 & 0xFF) == 0)
        return;
    // The click's note-off follows after its length, so no note is left sounding on a melodic
    // channel.
    m_clickNoteOff = NoteOffFor(message);
    m_clickOutput = deviceIndex;
    // The length in ticks is turned into milliseconds and rounded up: 100 ticks at 0.8 per ms make
    // 125 ms. A zero tempo factor gives no finite value, so no timer is set.
    const double ms = std::ceil(duration / double{m_tempo.ticksPerMs});
    if (duration > 0 && std::isfinite(ms) && ms >= 1) {
        const unsigned delay = static_cast<unsigned>(
            std::clamp(ms, static_cast<double>(std::max(m_caps.periodMin, 1u)),
                       static_cast<double>(std::max(m_caps.periodMax, 1u))));
        m_clickTimer =
            m_timer.SetEvent(delay, delay, ClickTimerThunk,
                             reinterpret_cast<platform::DWORD_PTR>(this), platform::TIME_ONESHOT);
    }
    // With no length, no usable tempo or no timer, nothing would end the note later, so it is
    // ended at once.
    if (!m_clickTimer)
        FlushClickLocked();
}

void Sequencer::ClickTick(platform::UINT id) {
    {
        std::lock_guard lock(m_playLock);
        // A late call from a timer that has been replaced must not cut the newer click short.
        if (id == m_clickTimer)
            FlushClickLocked();
    }
    ReapTimers();
}

// Can be called with nothing pending. Clearing both fields keeps the note-off from being sent
// twice.
void Sequencer::FlushClickLocked() {
    if (m_clickTimer)
        DeferKillLocked(m_clickTimer, 0);
    m_clickTimer = 0;
    if (m_clickNoteOff)
        SendToOutput(m_clickOutput, m_clickNoteOff);
    m_clickNoteOff = 0;
}

// ---------------------------------------------------------------------------------------------
// Beats

std::uint32_t Sequencer::FindNextBeatLocked(std::uint32_t tick, const TrackEvent& metre) {
    const std::int64_t q = ListTicksPerQuarter(m_list);
    std::optional<Beat> next = MetreNextBeat(q, tick, metre);
    if (!next) {
        // A metre without beats: nothing clicks until the next metre change.
        m_beatDue = false;
        m_nextBeat = m_nextMetreChange;
        return m_nextBeat;
    }
    // The first beat after tick - 1 is the beat on the tick, if there is one. Tick 0 has no tick
    // before it and is taken as an accented beat.
    const std::optional<Beat> previous = tick == 0 ? Beat{0, 0} : MetreNextBeat(q, tick - 1, metre);
    if (previous && previous->tick == tick)
        next = previous;
    m_beatDue = true;
    m_nextBeat = next->tick;
    m_beatIndex = next->index;
    return m_nextBeat;
}

// For use once the beat on this tick has been handled; FindNextBeatLocked would return the same
// beat and click it again.
void Sequencer::NextBeatAfterLocked(std::uint32_t tick, const TrackEvent& metre) {
    if (const std::optional<Beat> next = MetreNextBeat(ListTicksPerQuarter(m_list), tick, metre)) {
        m_beatDue = true;
        m_nextBeat = next->tick;
        m_beatIndex = next->index;
    } else {
        m_beatDue = false;
        m_nextBeat = m_nextMetreChange;
    }
}

// Expects the metre track's play cursor to be set for the current tick. Everything is reset first,
// so the early returns leave no beat due and no count-in.
int Sequencer::PrepareMetronomeLocked() {
    const std::uint32_t tick = m_currentTick.load();
    m_beatDue = false;
    m_nextBeat = kNoTick;
    m_beatIndex = 0;
    m_nextMetreChange = kNoTick;
    m_currentMetre = TrackEvent{};
    m_nextMetre = TrackEvent{};
    m_countInMetre = TrackEvent{};
    m_countInLength = 0;
    // The count-in clock starts at the song's tick and runs over the same metre grid; the song
    // itself stays at that tick meanwhile.
    m_countInClock = tick;
    m_countInClockF = tick;

    TrackHeader* metre = TrackListFind(m_list, MetreTrack);
    TrackEvent current;
    TrackEvent next;
    int last = 0;
    if (!metre || !TrackPlayPrevious(metre, &current) || !TrackPlayCurrent(metre, &next, &last))
        return 0;
    std::uint32_t change = EventGetTime(&next);
    if (change <= tick) {
        // The start lies on or after the time signature at the cursor: that one is in force,
        // not the one before it.
        current = next;
        change = kNoTick;
        if (!last && TrackPlayNext(metre, &next, &last))
            change = EventGetTime(&next);
    }
    if (current.bytes[1] == 0)
        return 0;
    m_currentMetre = current;
    m_nextMetre = next;
    m_nextMetreChange = change;
    // The second choice applies only when another time signature also lies at or before the start
    // tick; that later one is then counted in.
    m_countInMetre = change > tick ? current : next;
    FindNextBeatLocked(tick, m_currentMetre);
    // Two bars of 3/4 at 480 ticks per quarter give 2 * 1440 = 2880 ticks; a negative number of
    // bars counts as none.
    const std::int64_t length = std::int64_t{std::max(m_metronome.CountIn, 0)} *
                                MetreTicksPerBar(ListTicksPerQuarter(m_list), m_countInMetre);
    m_countInLength = std::min<std::int64_t>(length, 0xFFFFFFFF);
    return 1;
}

void Sequencer::ClickLocked(int beatIndex, std::uint32_t beatTick) {
    if (!m_metronomeOn)
        return;
    const TrackEvent& click = beatIndex == 0 ? m_accentClick : m_normalClick;
    if (m_wavClickOn)
        m_sound.Play(beatIndex == 0 ? m_accentWave : m_normalWave, true);
    if (!m_midiClickOn)
        return;
    const std::uint32_t message = ClickMessage(click);
    SendToOutput(m_metronomeOut, message);
    // A click without length is ended at once. Otherwise the note-off is queued on the clock
    // beatTick belongs to, which during the count-in is not the song's;
    // MoveNoteOffsToSongClockLocked converts those.
    if (click.duration == 0)
        SendToOutput(m_metronomeOut, NoteOffFor(message));
    else
        QueueNoteOffLocked(m_metronomeOut, NoteOffFor(message), beatTick + click.duration);
}

void Sequencer::MetronomeStepLocked(TrackHeader* metreTrack) {
    const std::uint32_t tick = m_currentTick.load();
    // A second round only when a metre without beats gives way to one whose first beat is on
    // this very tick.
    for (int round = 0; round < 2; ++round) {
        // A due beat is clicked without comparing m_nextBeat with the tick, so the caller must
        // step only when m_nextBeat has been reached. For a metre without beats that is the next
        // metre change.
        const bool hadBeat = m_beatDue;
        if (hadBeat) {
            ClickLocked(m_beatIndex, m_nextBeat);
            if (m_notify && m_metronomeWnd)
                m_poster.Post(m_metronomeWnd, WM_METRONOMEBEAT,
                              static_cast<platform::WPARAM>(m_beatIndex), 0);
        }
        bool changed = false;
        // The beat is clicked before the change is taken over, so its index still comes from the
        // metre it was worked out with.
        if (tick >= m_nextMetreChange) {
            m_currentMetre = m_nextMetre;
            changed = true;
            int last = 0;
            if (metreTrack->playCursor + 1 < metreTrack->count &&
                TrackPlayNext(metreTrack, &m_nextMetre, &last))
                m_nextMetreChange = EventGetTime(&m_nextMetre);
            else
                m_nextMetreChange = kNoTick;
        }
        // If no beat has sounded, the new metre may have one on this tick, so the search includes
        // it. If one has, the search must start after the tick.
        if (changed && !hadBeat) {
            FindNextBeatLocked(tick, m_currentMetre);
            if (m_beatDue && m_nextBeat <= tick)
                continue;
        } else {
            NextBeatAfterLocked(tick, m_currentMetre);
        }
        break;
    }
    if (m_beatDue && m_nextBeat <= tick)
        m_nextEventDue = std::min(m_nextEventDue, m_nextBeat);
}

// ---------------------------------------------------------------------------------------------
// Count-in

void Sequencer::CountInTick(platform::UINT id) {
    {
        std::lock_guard lock(m_playLock);
        CountInTickLocked(id);
    }
    ReapTimers();
}

void Sequencer::CountInTickLocked(platform::UINT id) {
    // A call from a timer that is no longer the current one must not advance the count-in; it only
    // has its timer removed.
    if (id != m_timerId) {
        if (id)
            DeferKillLocked(id, 0);
        return;
    }
    TrackHeader* metre = TrackListFind(m_list, MetreTrack);
    if (metre && metre->kind == TrackKind::Metre && m_beatDue && m_nextBeat <= m_countInClock) {
        ClickLocked(m_beatIndex, m_nextBeat);
        if (m_notify && m_metronomeWnd)
            m_poster.Post(m_metronomeWnd, WM_METRONOMEBEAT,
                          static_cast<platform::WPARAM>(m_beatIndex),
                          static_cast<platform::LPARAM>(m_countInCounter));
        NextBeatAfterLocked(m_countInClock, m_countInMetre);
        // The counter goes up as soon as the coming beat is known to open a bar, so the message
        // for that beat already carries the new number.
        if (m_beatDue && m_beatIndex == 0)
            ++m_countInCounter;
    }

    const unsigned out = m_metronomeOut;
    // Only the metronome's output is served here, since that is where ClickLocked queues its
    // note-offs.
    TrackHeader* queue = out < std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices))
                             ? m_queues[out]
                             : nullptr;
    if (m_nextNoteOffDue <= m_countInClock && queue && queue->count > 0) {
        m_nextNoteOffDue = kNoTick;
        TrackEvent event;
        int last = 0;
        // The queue is in time order, so the first event still in the future ends the loop and
        // gives the next due time.
        while (TrackPlayFirst(queue, &event, &last)) {
            if (EventGetTime(&event) > m_countInClock) {
                m_nextNoteOffDue = std::min(m_nextNoteOffDue, EventGetTime(&event));
                m_noteOffsPending = true;
                break;
            }
            SendToOutput(out, ClickMessage(event));
            TrackPlayDelete(queue);
        }
    }

    // The clock is kept as a fraction so that periods of, say, 4.8 ticks do not lose time, and it
    // is capped before the conversion to 32 bits.
    m_countInClockF = std::min(m_countInClockF + m_ticksPerPeriod, 4294967295.0);
    m_countInClock = static_cast<std::uint32_t>(m_countInClockF);
    // Compared without the "- 1" so that a count-in of no length at tick 0 cannot wrap.
    if (std::int64_t{m_countInClock} + 1 >= std::int64_t{m_currentTick.load()} + m_countInLength)
        EndCountInLocked();
}

void Sequencer::EndCountInLocked() {
    MoveNoteOffsToSongClockLocked();
    // The search includes the start tick, so the song's first beat is found even though the
    // count-in stopped short of it.
    FindNextBeatLocked(m_currentTick.load(), m_currentMetre);
    RestartTimerLocked();
}

// The count-in clicks queued their note-offs in count-in ticks, but the song's clock starts again
// at the start tick: each one keeps the time it still had to wait. The shift is the same for all,
// so every queue stays in time order.
void Sequencer::MoveNoteOffsToSongClockLocked() {
    const std::int64_t song = m_currentTick.load();
    const std::int64_t countIn = m_countInClock;
    // The old due time is in count-in ticks and means nothing to the song, so it is rebuilt from
    // the moved events.
    m_nextNoteOffDue = kNoTick;
    m_noteOffsPending = false;
    const unsigned outputs = std::min(OutputCount(), static_cast<unsigned>(kMaxMidiDevices));
    for (unsigned i = 0; i < outputs; ++i) {
        TrackHeader* queue = m_queues[i];
        if (!queue || !queue->events)
            continue;
        for (std::uint32_t e = 0; e < queue->count; ++e) {
            TrackEvent& event = queue->events[e];
            // A note-off due at 1930 with the count-in clock at 1920 and the song at 0 moves to
            // tick 10. One already overdue is placed on the start tick, not before it.
            const std::int64_t due =
                std::max(std::int64_t{EventGetTime(&event)} - countIn + song, song);
            EventSetTime(&event,
                         static_cast<std::uint32_t>(std::min<std::int64_t>(due, kMaxEventTime)));
        }
        if (queue->count > 0) {
            // The first event of a queue is its earliest, so it alone decides the next due time.
            m_nextNoteOffDue = std::min(m_nextNoteOffDue, EventGetTime(&queue->events[0]));
            m_noteOffsPending = true;
        }
    }
}

} // namespace seq
