#pragma once

// The sequencer's whole state and behaviour. MavonSeq.so holds one instance, built on the real
// services, and its exported Seq... functions forward to it; tests build their own on fakes.
//
// Methods named after an exported function behave as that function (see MavonSeq.h) and are
// called on the user-interface thread. Three kinds of callback enter from other threads: the
// playback tick, the count-in tick and the stray-timer callback (timer thread, serially), and
// the MIDI-in handler (MIDI-in threads, possibly in parallel for different inputs).
//
// Guards: m_playLock is held by every timer callback for its whole run and by the UI-thread
// calls that start, stop or retune playback, but never across a message box or a callback into
// a service that may wait for the user. The MIDI-in handler never takes it: what it reads is
// atomic (state byte, song position, windows, through setting, buffer pointers), swapped whole
// (key bindings) or written only while every input is closed (the device table's inputs).

#include "seq/MavonSeq.h"
#include "seq/SnapshotCell.h"

#include "lesson/MidiEventBuffer.h"
#include "lesson/TrackList.h"
#include "platform/DialogHost.h"
#include "platform/Memory.h"
#include "platform/MidiDevices.h"
#include "platform/Sound.h"
#include "platform/TimerService.h"
#include "platform/Window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace seq {

// What the sequencer is built with; none is owned, all must outlive it.
struct SeqServices {
    platform::TimerService& timer;
    platform::MidiDeviceService& midi;
    platform::MessagePoster& poster;
    platform::SoundPlayer& sound;
    // Full path of the library module: its INI file and the click wave files lie beside it.
    // Empty when the module cannot be found (the INI file then has the bare name "MavonSeq.INI").
    std::string moduleFileName;
    // The user's own folder for the INI file when the library's folder cannot be written (an
    // installed copy); empty: the INI file stays beside the library.
    std::string userFolder = {};
};

// The per-device record given to the MIDI service as a callback's instance data; the library's
// own, in shareable global memory, never seen by the program.
struct SeqCallbackData {
    platform::HGLOBAL handle;             // the record's own memory
    std::uint16_t deviceId;               // the system device number
    std::atomic<MidiEventBuffer*> buffer; // recording buffer; null when not recording
    std::int32_t reserved;                // 0
    class Sequencer* owner;
};

inline constexpr std::uint32_t kNoTick = 0x7FFFFFFF;

// The beat that follows a tick in one metre, and its index in the measure (0: downbeat).
struct Beat {
    std::uint32_t tick;
    int index;
};

// Ticks per measure of a time-signature event in `ticksPerQuarter`, or 0 when the metre gives
// no beats (numerator 0, denominator power above 7, not positive or a beat shorter than a tick).
std::int64_t MetreTicksPerBar(std::int64_t ticksPerQuarter, const TrackEvent& metre);
// The first beat strictly after `tick`, counting from the metre's own time (floor division
// before it); none when the metre gives no beats or the beat lies beyond 32 bits.
std::optional<Beat> MetreNextBeat(std::int64_t ticksPerQuarter, std::uint32_t tick,
                                  const TrackEvent& metre);

class Sequencer {
public:
    explicit Sequencer(const SeqServices& services);
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // Stops playback, kills every timer and closes every device; idempotent. After it, no
    // callback of this instance is started again; a timer callback already entered may still
    // finish, so an owner destroys the timer service (joining its thread) before the instance.
    void Shutdown();

    // --- Set-up and devices
    int SeqInitMidi(int forceDialog);
    int SeqInit();
    int SeqClearTimers();
    int SeqCloseMidi();
    int SeqGetMidiDevices(MidiDeviceTable* destination) const;
    int SeqSuspendMidi(int close, MidiDeviceTable* report);
    int SeqResetMidiIn();
    int SeqResetMidiOut();
    int SeqEnableMidiIn(int on);
    platform::LRESULT SeqSelectMidiDlgProc(platform::HWND dialog, platform::UINT message,
                                           platform::WPARAM wParam, platform::LPARAM lParam);
    // Looks for the chosen devices among those installed now, by name (user-interface thread,
    // on a timer): an open device that has gone is closed and shows MIDIDEV_FAILED with the
    // service's text; one that went and whose name is back is opened again, an input started
    // again when it had been started. Nothing happens while the devices are handed over
    // (SeqSuspendMidi) or before SeqInitMidi. 1 when a status in the live table changed, else 0.
    int SeqCheckMidiDevices();
    // Makes `chosen` the live table and opens its inputs (stopped unless MIDI through is on) and
    // outputs; the last steps of an accepted device selection. Every open device is closed
    // first. 1, or 0 when the live table cannot be made.
    int InstallDeviceTable(const MidiDeviceTable& chosen);

    // The INI file beside the library: the module's file name with the extension of its last
    // path component replaced by ".INI" (appended when it has none); a file of that name in the
    // user folder instead when the library's folder is no folder this process can write to. 1,
    // or 0 with the bare name "MavonSeq.INI" when the module is unknown.
    int SeqGetIniPath();
    const std::string& IniPath() const { return m_iniPath; }
    // 1 when the INI file exists and can be read; a file that cannot be read, or an empty one,
    // counts as missing, and IniProblem() then says why. Fills names, selected flags,
    // transposes, velocity offsets and counts; never the device ids.
    int SeqReadIni(MidiDeviceTable* table);
    // Why the last SeqReadIni took an existing file as missing ("it is empty"); empty otherwise.
    const std::string& IniProblem() const { return m_iniProblem; }
    // 1, or 0 after showing "Error writing to Sequencer .INI file" with the path. The folder of
    // the file is made when missing.
    int SeqWriteIni(const MidiDeviceTable* table);
    // The form in which a device name is stored in the INI file and matched against it: the
    // characters that could change the file's lines (CR, LF, "[") become "_".
    static std::string StoredDeviceName(const char* name);

    // --- Transport
    int SeqRegisterTrackList(TrackList* list);
    int SeqStartPlay(std::uint32_t start, std::uint32_t end);
    void SeqStopPlay();
    int SeqStartRecord(std::uint32_t end, MidiEventBuffer* buffer);
    int SeqStopRecord();
    int SeqAllNotesOff(std::uint8_t device, std::uint8_t channel);
    // Timer thread: the playback tick for the timer `id`.
    void SeqMidiOutTimerFunc(platform::UINT id);

    // --- Time and tempo
    int SeqSetTime(std::uint32_t tick);
    std::uint32_t SeqGetTime() const;
    unsigned SeqSetTempo(float beatsPerMinute);
    float SeqGetTempo() const;
    std::uint16_t SeqSetTempoFactor(std::uint16_t percent);
    std::uint16_t SeqGetTempoFactor() const;
    float SeqGetFactoredTempo() const;
    unsigned SeqSetTicksPerQ(float ticksPerQuarter);
    float SeqGetTicksPerQ() const;
    int SeqRegisterUser(int userId, const TempoSettings* tempo, int force);
    // The timer period in ms and the clock's ticks per period, for tests and benchmarks.
    unsigned TimerPeriod() const;
    // The id of the current timer (0: none), for tests.
    platform::UINT CurrentTimerId() const;
    float TicksPerPeriod() const;
    TempoSettings Tempo() const;

    // --- Metronome
    int SeqSetMetronome(const MetronomeSettings* settings);
    int SeqRegisterMetronomeWnd(platform::HWND window, int notify);
    int SeqPlayMetronomeEvent(std::uint16_t deviceIndex, const TrackEvent* event, int sendMidi,
                              int playWav, int accent);

    // --- MIDI input
    int SeqCaptureOn(platform::HWND window);
    int SeqCaptureOff();
    int SeqCapture2On(platform::HWND window);
    int SeqCapture2Off();
    int SeqSetMidiThru(int on, std::uint8_t device, std::uint8_t channel);
    int SeqSetMidiKeyBindings(const MidiKeyBindings* bindings);
    int SeqSetMidiKeyBindingsNotify(platform::HWND window);
    // MIDI-in thread: one notification of the input whose record is `record`.
    void SeqMidiInHandler(SeqCallbackData* record, platform::UINT message,
                          platform::DWORD_PTR param1);

    // --- State
    std::uint8_t SeqGetState() const;
    std::uint8_t SeqModState(std::uint8_t bits, int set);

    // The trampolines handed to the services.
    static void PlaybackTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                   platform::DWORD_PTR, platform::DWORD_PTR);
    static void MidiInThunk(platform::HMIDIIN, platform::UINT message, platform::DWORD_PTR instance,
                            platform::DWORD_PTR param1, platform::DWORD_PTR);

    // The window that shows, on the user-interface thread, what a callback could not show itself.
    platform::HWND NoticeWindow() const { return m_noticeWindow; }

private:
    enum class Tick { Playback, CountIn, Stray, Click };
    class NoticeTarget : public platform::MessageTarget {
    public:
        platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) override;
    };

    static void CountInTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                  platform::DWORD_PTR, platform::DWORD_PTR);
    static void StrayTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                platform::DWORD_PTR, platform::DWORD_PTR);
    static void ClickTimerThunk(platform::UINT id, platform::UINT, platform::DWORD_PTR user,
                                platform::DWORD_PTR, platform::DWORD_PTR);

    // Clock and transport; every *Locked function runs under m_playLock.
    unsigned SetTempoLocked(float beatsPerMinute);
    bool StartTimerLocked(Tick tick);
    // Kills are only noted under the lock and carried out by ReapTimers once it is released:
    // killing a timer waits for its running callback, which may be waiting for the lock.
    void KillTimerLocked();
    void DeferKillLocked(platform::UINT id, platform::UINT period);
    void ReapTimers();
    bool ChangeTempoLocked(float beatsPerMinute);
    bool RestartTimerLocked();
    void StopPlayLocked();
    // The timer callbacks; each takes the lock for its run and carries out its kills after it.
    void PlaybackTickLocked(platform::UINT id);
    void CountInTick(platform::UINT id);
    void CountInTickLocked(platform::UINT id);
    void StrayTick(platform::UINT id);
    void ClickTick(platform::UINT id);
    void NoteOffPassLocked();
    // False when the run ended inside the pass (a tempo change whose timer could not start).
    bool TrackPassLocked();
    void SendInitialProgramsLocked();
    void QueueNoteOffLocked(unsigned output, std::uint32_t message, std::uint32_t due);
    void FlushQueuesLocked();
    // The playback timer sleeps through the periods in which nothing is due; the clock still
    // counts every period, as if each had woken the tick. These keep the books of the sleep.
    void CatchUpLocked();
    void WakeSoonLocked();
    void ScheduleNextWakeLocked();
    void PublishSpanLocked();
    // The song position now: the clock of the last wake, advanced by the periods slept since.
    // Any thread, without the lock.
    std::uint32_t SongTick() const;
    void FlushClickLocked();
    void PlayTestClickLocked(unsigned deviceIndex, std::uint32_t message, std::uint16_t duration);
    void ReportFromCallback(platform::WPARAM notice);

    // Metronome; under m_playLock.
    void BuildClicksLocked();
    int PrepareMetronomeLocked();
    std::uint32_t FindNextBeatLocked(std::uint32_t tick, const TrackEvent& metre);
    void NextBeatAfterLocked(std::uint32_t tick, const TrackEvent& metre);
    void ClickLocked(int beatIndex, std::uint32_t beatTick);
    void MetronomeStepLocked(TrackHeader* metreTrack);
    void EndCountInLocked();
    void MoveNoteOffsToSongClockLocked();
    void LoadClicks();

    // Devices.
    unsigned OutputCount() const;
    unsigned InputCount() const;
    void SendToOutput(unsigned index, std::uint32_t message);
    int StartMidiInputs(MidiEventBuffer* buffer, bool setBuffer);
    // Starts every open input while MIDI through is on: a keyboard without sound of its own is
    // heard through the synthesiser from the moment its input is open.
    void StartInputsForThru();
    void ClearRecordBuffers();
    SeqCallbackData* AllocCallbackData(std::uint16_t deviceId);
    static void FreeCallbackData(SeqCallbackData* record);
    void CloseMidiInputs();
    void CloseMidiOutputs();
    void OpenMidiInputs();
    void OpenMidiOutputs();
    // The number the service gives now to the device of `entry`'s name, or -1 when none has it;
    // enumerates anew.
    int InstalledInput(const MidiDeviceEntry& entry);
    int InstalledOutput(const MidiDeviceEntry& entry);
    // Status MIDIDEV_FAILED with the service's text for a device that is not there.
    void MarkDeviceGone(MidiDeviceEntry& entry);
    bool EnsureLiveTable();
    int SeqSelectMidiDevices(int force);
    // False when a chosen device is not installed; `missing` names the last such one.
    bool MatchDevices(std::string& missing);
    // The messages of a selection that finds chosen devices missing, or nothing to choose from:
    // they name the cause the MIDI service knows and what to do.
    std::string MissingDeviceText(const std::string& name, bool nothingInstalled);
    std::string NoDeviceText();
    static platform::LRESULT DialogThunk(platform::HWND dialog, platform::UINT message,
                                         platform::WPARAM wParam, platform::LPARAM lParam);
    static platform::DialogTemplate SelectDevicesDialog();
    // The sequencer whose device dialog runs now (the dialog procedure has no context of its
    // own); user-interface thread.
    static std::atomic<Sequencer*> s_dialogOwner;

    platform::TimerService& m_timer;
    platform::MidiDeviceService& m_midi;
    platform::MessagePoster& m_poster;
    platform::SoundPlayer& m_sound;
    std::string m_moduleFileName;
    std::string m_userFolder;
    bool m_shutDown = false;

    NoticeTarget m_noticeTarget;
    platform::HWND m_noticeWindow = nullptr;

    // --- Clock state (m_playLock, except the atomics)
    mutable std::mutex m_playLock;
    std::atomic<std::uint8_t> m_state{0};
    std::atomic<std::uint32_t> m_currentTick{0};
    double m_clock = 0;
    float m_ticksPerPeriod = 0.4f; // 0.2 ticks per ms over the 2-ms period of load time
    std::uint16_t m_period = 2;
    platform::UINT m_timerId = 0;
    platform::UINT m_timerPeriodBegun = 0;
    struct PendingKill {
        platform::UINT id;
        platform::UINT period; // the resolution its start raised, 0 for none
    };
    PendingKill m_pendingKills[8] = {};
    int m_pendingKillCount = 0;
    bool m_inCountIn = false;
    platform::TimeCaps m_caps{1, 1000000};
    TempoSettings m_tempo{100.0f, 100, 120.0f, 0.2f};
    bool m_userRegistered = false;
    int m_userId = 0;
    TrackList* m_list = nullptr;
    std::uint32_t m_playEnd = 0;
    std::uint32_t m_nextEventDue = kNoTick;
    bool m_tracksActive = false;
    std::uint32_t m_nextNoteOffDue = kNoTick;
    bool m_noteOffsPending = false;
    TrackHeader* m_queues[kMaxMidiDevices] = {};
    bool m_queueFailureReported = false;

    // The clock between wakes, for the readers that do not take the lock: the grid time of the
    // last wake, the fractional clock after it and the periods the timer sleeps through next.
    struct ClockSpan {
        std::uint64_t wakeMs;
        double clock;
        float ticksPerPeriod;
        std::uint32_t period;
        std::uint32_t skipped;
        std::uint32_t active; // 0: m_currentTick is the position
    };
    SnapshotCell<ClockSpan> m_span{ClockSpan{}};
    bool m_spanActive = false;       // the playback tick's timer runs
    std::uint32_t m_runPeriod = 1;   // that timer's period, ms
    std::uint64_t m_wakeMs = 0;      // the span's start on the timer's grid
    std::uint64_t m_timerLastMs = 0; // the timer's last call (or start) on its grid
    std::uint32_t m_skipped = 0;     // periods after m_wakeMs before the next wake

    // --- Metronome state (m_playLock)
    MetronomeSettings m_metronome;
    std::uint16_t m_metronomeOut = 0;
    TrackEvent m_accentClick{};
    TrackEvent m_normalClick{};
    bool m_midiClickOn = false;
    bool m_wavClickOn = false;
    bool m_metronomeOn = false;
    platform::HWND m_metronomeWnd = nullptr;
    int m_notify = 0;
    TrackEvent m_currentMetre{};
    TrackEvent m_nextMetre{};
    std::uint32_t m_nextMetreChange = kNoTick;
    TrackEvent m_countInMetre{};
    std::uint32_t m_nextBeat = kNoTick;
    int m_beatIndex = 0;
    bool m_beatDue = false; // m_nextBeat is a beat of the current metre (else a metre change)
    double m_countInClockF = 0;
    std::uint32_t m_countInClock = 0;
    std::int64_t m_countInLength = 0;
    int m_countInCounter = 0;
    // Built once: a name made from a literal at each click would allocate on the timer thread.
    const std::string m_accentWave{"MetrClickAcc.wav"};
    const std::string m_normalWave{"MetrClickNorm.wav"};
    bool m_accentLoaded = false;
    bool m_normalLoaded = false;
    // The pending note-off of a test click (0: none) and its timer.
    std::uint32_t m_clickNoteOff = 0;
    unsigned m_clickOutput = 0;
    platform::UINT m_clickTimer = 0;

    // --- MIDI input state (atomics; the key bindings swapped whole)
    std::atomic<int> m_midiInOn{1};
    std::atomic<std::uint32_t> m_thru; // on | channel << 8 | output index << 16
    std::atomic<platform::HWND> m_capture1{nullptr};
    std::atomic<platform::HWND> m_capture2{nullptr};
    std::atomic<platform::HWND> m_keyWindow{nullptr};
    SnapshotCell<MidiKeyBindings> m_keyBindings;
    std::atomic<std::uint8_t> m_shift{0}; // bit 0 shift state, bit 1 previous shift state
    std::atomic<int> m_recordersInside{0};
    std::atomic_flag m_appendLock = ATOMIC_FLAG_INIT;

    // --- Devices (user-interface thread; the live table's outputs and counts also under
    // m_playLock while they change, because the tick reads them)
    platform::HGLOBAL m_tableHandle = nullptr;
    MidiDeviceTable* m_table = nullptr;
    bool m_opened = false;
    bool m_dialogShown = false;
    platform::HMIDIIN m_inHandles[kMaxMidiDevices] = {};
    std::atomic<platform::HMIDIOUT> m_outHandles[kMaxMidiDevices] = {};
    SeqCallbackData* m_inRecords[kMaxMidiDevices] = {};
    SeqCallbackData* m_outRecords[kMaxMidiDevices] = {};
    // Devices that went while open: closed, their callback records kept for their return.
    bool m_inLost[kMaxMidiDevices] = {};
    bool m_outLost[kMaxMidiDevices] = {};
    // Inputs started since they were opened (a returning one is started again).
    bool m_inStarted[kMaxMidiDevices] = {};
    bool m_suspended = false; // handed over by SeqSuspendMidi(1)
    // The two work tables of a running selection (null outside one).
    MidiDeviceTable* m_iniTable = nullptr;
    MidiDeviceTable* m_enumTable = nullptr;
    std::string m_iniPath = "MavonSeq.INI";
    std::string m_iniProblem;
    // A confirmed choice that could not be saved: it stands in for the INI file for the rest of
    // the session, so the next selection (the device command makes two) does not ask again.
    std::optional<MidiDeviceTable> m_unsavedChoice;
};

} // namespace seq
