#pragma once

// MavonSeq.so: the MIDI sequencer library. It owns the MIDI devices, plays the registered track
// list on one periodic timer (tempo track, tempo factor, metronome, count-in), handles incoming
// MIDI (transpose, velocity offset, key bindings, MIDI through, two capture windows, recording)
// and tells the program what happens only by posted window messages.
//
// This header is what the program includes: the records both sides copy whole (fixed layouts,
// little-endian, padding without meaning), the state bits, the window messages and the exported
// functions.
//
// Threads: every exported function is called on the user-interface thread, except the two
// callbacks SeqMidiOutTimerFunc (timer thread) and SeqMidiInHandler (MIDI-in threads), which the
// platform services call. Exceptions never leave the library.
//
// Numbers: devices and channels are 1-based between the program and the library (0 meaning
// first, none, keep or any as each function says); ticks are unsigned 32-bit song positions in
// the lesson's ticks per quarter note; results are 1 for success and 0 for failure unless stated.

#include "platform/MidiDevices.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <cstddef>
#include <cstdint>

struct TrackList;
struct TrackEvent;
struct MidiEventBuffer;

#if defined(MAVON_SEQ_BUILD)
#define SEQ_API __attribute__((visibility("default")))
#else
#define SEQ_API
#endif

// ---------------------------------------------------------------------------------------------
// Records

// The metronome: held by the program, copied whole by SeqSetMetronome.
struct MetronomeSettings {
    std::int32_t MidiPlaybackOn; // non-zero: MIDI click while playing without recording
    std::int32_t MidiRecordOn;   // non-zero: MIDI click while recording
    std::int32_t CountIn;        // count-in length in measures (0: none)
    std::uint8_t Port;           // output device, 1-based; 0 or above 16 selects the first output
    std::uint8_t AccentPitch;    // MIDI note of the downbeat (low 7 bits used)
    std::uint8_t NormalPitch;    // MIDI note of the other beats (low 7 bits used)
    std::uint8_t AccentChan;     // MIDI channel 1..16 of the downbeat click
    std::uint8_t NormalChan;     // MIDI channel 1..16 of the other clicks
    std::uint8_t padding1[3];
    std::int32_t AccentDur; // click length in ticks (low 16 bits used; 0: note-off at once)
    std::int32_t NormalDur;
    std::uint8_t AccentVel;
    std::uint8_t NormalVel;
    std::uint8_t padding2[2];
    std::int32_t ShowBeatCount;      // read only by the program
    std::int32_t ShowBeatFlash;      // read only by the program
    std::int32_t WavMetroPlaybackOn; // non-zero: wave click while playing without recording
    std::int32_t WavMetroRecordOn;   // non-zero: wave click while recording
};
static_assert(sizeof(MetronomeSettings) == 48);
static_assert(offsetof(MetronomeSettings, MidiPlaybackOn) == 0);
static_assert(offsetof(MetronomeSettings, MidiRecordOn) == 4);
static_assert(offsetof(MetronomeSettings, CountIn) == 8);
static_assert(offsetof(MetronomeSettings, Port) == 12);
static_assert(offsetof(MetronomeSettings, AccentPitch) == 13);
static_assert(offsetof(MetronomeSettings, NormalPitch) == 14);
static_assert(offsetof(MetronomeSettings, AccentChan) == 15);
static_assert(offsetof(MetronomeSettings, NormalChan) == 16);
static_assert(offsetof(MetronomeSettings, AccentDur) == 20);
static_assert(offsetof(MetronomeSettings, NormalDur) == 24);
static_assert(offsetof(MetronomeSettings, AccentVel) == 28);
static_assert(offsetof(MetronomeSettings, NormalVel) == 29);
static_assert(offsetof(MetronomeSettings, ShowBeatCount) == 32);
static_assert(offsetof(MetronomeSettings, ShowBeatFlash) == 36);
static_assert(offsetof(MetronomeSettings, WavMetroPlaybackOn) == 40);
static_assert(offsetof(MetronomeSettings, WavMetroRecordOn) == 44);

// Key-binding indices: the wParam of WM_MIDIKEYBINDING and the index into MidiKeyBindings::note.
// 9 and 10 carry no command.
enum class MidiKeyBinding : int {
    KeyStartStop = 0,
    KeyListen = 1,
    KeyRewind = 2,
    KeyNoteMode = 3,
    KeyPhraseMode = 4,
    KeyExampleSection = 5,
    KeyStageIncr = 6,
    KeyStageDecr = 7,
    KeySelectSection = 8,
};
inline constexpr int kMidiKeyBindingCount = 11;

// The MIDI key bindings: held by the program, copied whole by SeqSetMidiKeyBindings.
struct MidiKeyBindings {
    std::int32_t MidiKeyBindingsEnabled; // bindings act only when this is exactly 1
    std::int32_t MidiShiftKeyOn;         // non-zero: bindings fire only while KeyShift is held
    std::uint8_t PortKeyBindings; // 0: any input; n: only the n-th input of the table (>16: 0)
    std::uint8_t KeyShift;        // MIDI note of the shift key
    union {
        std::uint8_t note[kMidiKeyBindingCount]; // note of binding i; above 127 never matches
        struct {
            std::uint8_t KeyStartStop;
            std::uint8_t KeyListen;
            std::uint8_t KeyRewind;
            std::uint8_t KeyNoteMode;
            std::uint8_t KeyPhraseMode;
            std::uint8_t KeyExampleSection;
            std::uint8_t KeyStageIncr;
            std::uint8_t KeyStageDecr;
            std::uint8_t KeySelectSection;
            std::uint8_t KeySpare9;
            std::uint8_t KeySpare10;
        };
    };
    std::uint8_t padding[3];
};
static_assert(sizeof(MidiKeyBindings) == 24);
static_assert(offsetof(MidiKeyBindings, MidiKeyBindingsEnabled) == 0);
static_assert(offsetof(MidiKeyBindings, MidiShiftKeyOn) == 4);
static_assert(offsetof(MidiKeyBindings, PortKeyBindings) == 8);
static_assert(offsetof(MidiKeyBindings, KeyShift) == 9);
static_assert(offsetof(MidiKeyBindings, note) == 10);
static_assert(offsetof(MidiKeyBindings, KeySelectSection) == 18);
static_assert(offsetof(MidiKeyBindings, padding) == 21);

enum MidiDeviceStatus : std::int32_t {
    MIDIDEV_CLOSED = 0, // text "Closed"
    MIDIDEV_OPENED = 1, // text "Opened"
    MIDIDEV_FAILED = 3, // opening failed; result and text say why
};

inline constexpr std::size_t kMidiDeviceNameSize = 32;  // at most 31 characters and a zero
inline constexpr std::size_t kMidiDeviceTextSize = 240; // at most 239 characters and a zero
inline constexpr int kMaxMidiDevices = 16;

struct MidiDeviceEntry {
    std::int32_t selected;          // 1 when the device is chosen
    std::uint16_t deviceId;         // the system's device number (0-based); 0xFFFF: not describable
    char name[kMidiDeviceNameSize]; // as the system reports it, zero-terminated
    std::uint8_t padding[2];
    std::int32_t status;            // a MidiDeviceStatus
    std::int32_t transpose;         // semitones added to incoming notes (inputs only)
    std::int32_t velocityOffset;    // added to incoming note-on velocities (inputs only)
    std::int32_t result;            // the system's result code of the last open (0 success)
    char text[kMidiDeviceTextSize]; // status text, zero-terminated
};
static_assert(sizeof(MidiDeviceEntry) == 296);
static_assert(offsetof(MidiDeviceEntry, selected) == 0);
static_assert(offsetof(MidiDeviceEntry, deviceId) == 4);
static_assert(offsetof(MidiDeviceEntry, name) == 6);
static_assert(offsetof(MidiDeviceEntry, status) == 40);
static_assert(offsetof(MidiDeviceEntry, transpose) == 44);
static_assert(offsetof(MidiDeviceEntry, velocityOffset) == 48);
static_assert(offsetof(MidiDeviceEntry, result) == 52);
static_assert(offsetof(MidiDeviceEntry, text) == 56);

inline constexpr std::uint16_t kNoMidiDeviceId = 0xFFFF;

// The chosen devices: the library's live table, copied whole by SeqGetMidiDevices.
struct MidiDeviceTable {
    std::uint32_t handle;      // always 0 in every copy handed out; readers ignore it
    std::uint16_t inputCount;  // entries 0 .. inputCount - 1 of inputs are in use
    std::uint16_t outputCount; // entries 0 .. outputCount - 1 of outputs are in use
    MidiDeviceEntry inputs[kMaxMidiDevices];
    MidiDeviceEntry outputs[kMaxMidiDevices];
};
static_assert(sizeof(MidiDeviceTable) == 9480);
static_assert(offsetof(MidiDeviceTable, handle) == 0);
static_assert(offsetof(MidiDeviceTable, inputCount) == 4);
static_assert(offsetof(MidiDeviceTable, outputCount) == 6);
static_assert(offsetof(MidiDeviceTable, inputs) == 8);
static_assert(offsetof(MidiDeviceTable, outputs) == 4744);

// The state byte (SeqGetState).
enum SeqState : std::uint8_t {
    SEQ_RECORDING = 1, // recording into the caller's buffer; playback never ends by itself
    SEQ_PLAYING = 2,   // the playback timer, or the count-in timer, runs
    SEQ_CAPTURE = 4,   // incoming messages are posted to capture window 1
    SEQ_CAPTURE2 = 8,  // incoming messages are posted to capture window 2
};

// The tempo record; also the argument of SeqRegisterUser.
struct TempoSettings {
    float beatsPerMinute; // at least 10
    std::uint32_t factor; // percent; the low 16 bits are used
    float ticksPerQuarter;
    float ticksPerMs; // always recomputed from the other three
};
static_assert(sizeof(TempoSettings) == 16);
static_assert(offsetof(TempoSettings, factor) == 4);
static_assert(offsetof(TempoSettings, ticksPerQuarter) == 8);
static_assert(offsetof(TempoSettings, ticksPerMs) == 12);

// ---------------------------------------------------------------------------------------------
// Window messages (always posted; never to a null window)

// To each capture window whose capture bit is set. wParam 0; lParam the channel message after
// transpose and velocity offset (status | data1 << 8 | data2 << 16).
inline constexpr platform::UINT WM_MIDIINPUT = platform::WM_USER + 0;
// To the metronome window while its notify flag is set. wParam the beat index in the measure (0
// the downbeat); lParam 0 during playback, during the count-in the measure counter running from
// minus the count-in measures up to -1.
inline constexpr platform::UINT WM_METRONOMEBEAT = platform::WM_USER + 3;
// To the metronome window while its notify flag is set. wParam 0; lParam the bits of a 32-bit
// float: tempo factor x beats per minute x 0.01.
inline constexpr platform::UINT WM_TEMPOCHANGE = platform::WM_USER + 4;
// To the key-binding window. wParam the binding index 0..10; lParam the channel message.
inline constexpr platform::UINT WM_MIDIKEYBINDING = platform::WM_USER + 10;

// ---------------------------------------------------------------------------------------------
// Exported functions

extern "C" {

// --- Set-up and devices

// Chooses the devices (INI file "MavonSeq.INI" beside the library, matched by name; the device
// dialog when the choice is missing or no longer matches, or when forceDialog is non-zero) and
// opens them. 1 when usable devices were chosen and the user did not refuse to go on without
// inputs or outputs; 0 otherwise (the table's devices are opened all the same). A second call
// closes everything first. Inputs are left stopped, unless MIDI through is on (it is at load):
// then they start at once, so what is played is heard before anything captures or records.
SEQ_API int SeqInitMidi(int forceDialog);
// Empties the 16 note-off queue slots; 1. Called once after the first SeqInitMidi.
SEQ_API int SeqInit(void);
// Leaves the library with no current timer; 1. Called during a run (playback, recording or the
// count-in) it ends the run as SeqStopPlay does, queued note-offs sent, since a run without its
// timer would never advance nor stop; SEQ_RECORDING and the recording buffer stay until
// SeqStopRecord.
SEQ_API int SeqClearTimers(void);
// 0 when no devices were opened; else closes every device, 1. The device table stays readable.
// Playback must be stopped first.
SEQ_API int SeqCloseMidi(void);
// 0 (destination untouched) before the first SeqInitMidi; else copies the whole live table, 1.
SEQ_API int SeqGetMidiDevices(MidiDeviceTable* destination);
// close 1 closes every open device, close 0 reopens every closed one (inputs stay stopped unless
// MIDI through is on); the statuses go into `report`, never into the live table. 0 when no
// devices are opened; else 1.
SEQ_API int SeqSuspendMidi(int close, MidiDeviceTable* report);
// Looks for the chosen devices among the installed ones by name; the program calls it on a
// timer. An open device that has gone is closed (status MIDIDEV_FAILED, the system's text); one
// that went and is back under its name is opened again (an input that had been started, started
// again). Does nothing while the devices are handed over. 1 when a status of the live table
// changed, else 0.
SEQ_API int SeqCheckMidiDevices(void);
// Reset every chosen input (output); 1.
SEQ_API int SeqResetMidiIn(void);
SEQ_API int SeqResetMidiOut(void);
// Switches the handling of incoming MIDI on or off (on at load); returns `on`.
SEQ_API int SeqEnableMidiIn(int on);
// The dialog procedure of the device dialog, run by the platform's dialog host.
SEQ_API platform::LRESULT SeqSelectMidiDlgProc(platform::HWND dialog, platform::UINT message,
                                               platform::WPARAM wParam, platform::LPARAM lParam);

// --- Transport

// Keeps the pointer (nothing is copied), 1. The list stays the caller's; it is read and its play
// cursors and done flags written by the timer thread while playback runs. Null clears the
// registration and returns 0; stop playback before clearing it or freeing the list.
SEQ_API int SeqRegisterTrackList(TrackList* list);
// Plays the registered tracks from `start` (the tracks' play cursors must be set there); stops
// at `end` unless recording (an end at or before start stops at the first tick). A run still
// going is stopped first. 0 with no registered list, when a note-off queue cannot be made, when
// the metronome's output is invalid, or when no timer can be started; else 1.
SEQ_API int SeqStartPlay(unsigned int start, unsigned int end, int unused);
// Kills the timer, clears SEQ_PLAYING, sends and removes every queued note-off.
SEQ_API void SeqStopPlay(void);
// Records into `buffer` from the current tick (with the count-in) and plays until
// SeqStopRecord. 0 for a null buffer, or when playback cannot start (then a run still going is
// stopped as by SeqStopPlay, SEQ_RECORDING is clear again and the buffer is no longer held);
// else 1. The buffer must stay alive until
// SeqStopRecord has returned.
SEQ_API int SeqStartRecord(unsigned int end, MidiEventBuffer* buffer);
// Clears SEQ_RECORDING, lets go of the buffer (no MIDI-in callback writes to it once this has
// returned), then as SeqStopPlay; 1.
SEQ_API int SeqStopRecord(void);
// Note-offs (velocity 0) for all 128 notes on one output (1-based, 0 = first) and channel (1-based,
// 0 = channel 1). 0 when either is above 16; else 1.
SEQ_API int SeqAllNotesOff(std::uint8_t device, std::uint8_t channel);
// The playback tick; timer thread. Exported because the timer service calls it. Only the current
// timer's id plays: a call with any other id, 0 included, is ignored while a timer is current (a
// stale non-zero id has its timer killed later by the library); id 0 with no
// current timer stops a run still marked as going.
SEQ_API void SeqMidiOutTimerFunc(platform::UINT id, platform::UINT message,
                                 platform::DWORD_PTR user, platform::DWORD_PTR param1,
                                 platform::DWORD_PTR param2);

// --- Time and tempo

// Sets the song position (whole and fractional clock); 1.
SEQ_API int SeqSetTime(unsigned int tick);
// The song position in ticks (during the count-in it stays at the start tick).
SEQ_API unsigned int SeqGetTime(void);
// Sets the tempo (at least 10 beats per minute) and recomputes the timer period; returns the
// period in milliseconds. A running timer keeps its rate.
SEQ_API unsigned int SeqSetTempo(float beatsPerMinute);
// Writes the tempo; returns the pointer.
SEQ_API float* SeqGetTempo(float* beatsPerMinute);
// Clamps to 10..400 percent and stores the factor; while playing the timer restarts at the new
// rate (during the count-in this ends the count-in). Returns the factor stored.
SEQ_API std::uint16_t SeqSetTempoFactor(std::uint16_t percent);
SEQ_API std::uint16_t SeqGetTempoFactor(void);
// Writes factor x tempo x 0.01; returns the factor.
SEQ_API std::uint16_t SeqGetFactoredTempo(float* tempo);
// Sets ticks per quarter note and recomputes the period; returns the period in milliseconds.
SEQ_API unsigned int SeqSetTicksPerQ(float ticksPerQuarter);
SEQ_API float* SeqGetTicksPerQ(float* ticksPerQuarter);
// Takes a client's tempo record; a new id is refused (0) while any state bit is set.
SEQ_API int SeqRegisterUser(int userId, TempoSettings* tempo, int force);

// --- Metronome

// Copies the 48 bytes and prebuilds the two click messages; 1. Clicks use the new settings from
// the next beat, the click switches from the next start of playback. The wave clicks
// "MetrClickAcc.wav" and "MetrClickNorm.wav" are read from the library's own folder (never the
// working folder), on the user-interface thread: at load, and again here, at SeqStartPlay or
// SeqPlayMetronomeEvent while stopped for a file not read yet. A file read once is kept, so a
// wave file replaced on disk is heard only after the library is loaded again.
SEQ_API int SeqSetMetronome(MetronomeSettings* settings);
// The window for WM_METRONOMEBEAT and WM_TEMPOCHANGE; messages are posted only while the window
// is non-null and notify non-zero. Returns the effective notify flag.
SEQ_API int SeqRegisterMetronomeWnd(platform::HWND window, int notify);
// Plays one test click now: with playWav non-zero the wave file "MetrClickAcc.wav" (accent
// non-zero) or "MetrClickNorm.wav" (see SeqSetMetronome for where they come from); with sendMidi
// exactly 1, at least one output and a 0-based output index of at most 15, the event's message. For
// a note-on, its note-off follows after the event's duration field in ticks at the current tempo
// (at once for 0).
SEQ_API int SeqPlayMetronomeEvent(std::uint16_t deviceIndex, TrackEvent* event, int sendMidi,
                                  int playWav, int accent);

// --- MIDI input

// 0 for null; else sets capture window 1, starts every open input, sets SEQ_CAPTURE; 1.
SEQ_API int SeqCaptureOn(platform::HWND window);
// Clears SEQ_CAPTURE (the inputs keep running); 1.
SEQ_API int SeqCaptureOff(void);
// As SeqCaptureOn and SeqCaptureOff for capture window 2 and SEQ_CAPTURE2.
SEQ_API int SeqCapture2On(platform::HWND window);
SEQ_API int SeqCapture2Off(void);
// MIDI through to `device` (1-based) on `channel` (1..16; 0 keeps the message's channel). 0, with
// a message and through switched off, for a device outside the outputs; else 1. Switching it on
// starts every open input; switching it off leaves them running.
SEQ_API int SeqSetMidiThru(int on, std::uint8_t device, std::uint8_t channel);
// Copies the 24 bytes and resets the shift state; 1.
SEQ_API int SeqSetMidiKeyBindings(MidiKeyBindings* bindings);
// The window for WM_MIDIKEYBINDING (null: none); a window starts every open input; 1.
SEQ_API int SeqSetMidiKeyBindingsNotify(platform::HWND window);
// The MIDI-in callback; MIDI-in threads. Exported because the MIDI service calls it.
SEQ_API void SeqMidiInHandler(platform::HMIDIIN input, platform::UINT message,
                              platform::DWORD_PTR instance, platform::DWORD_PTR param1,
                              platform::DWORD_PTR param2);

// --- State

// The SeqState byte.
SEQ_API std::uint8_t SeqGetState(void);
// Sets (set non-zero) or clears the given bits and nothing else; returns the new state byte.
SEQ_API std::uint8_t SeqModState(std::uint8_t bits, int set);

} // extern "C"
