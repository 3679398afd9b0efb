#pragma once

// Track memory, the track list, and the track cursor.
//
// A lesson's music lives in a TrackList: a doubly linked list of TrackHeader records in ascending
// track number, each owning one contiguous array of TrackEvent records kept in time order. The
// program and MavonSeq.so share these records by pointer, so their layouts are binding: field
// order and widths are fixed, pointer and handle fields take the native width (the static_asserts
// below pin both the 32-bit and the 64-bit layouts).
//
// Conventions of every function here:
// - Functions returning int give 1 for success (or done) and 0 for failure (or nothing done).
// - A null track or list argument fails quietly (0, null or nothing), without a message.
// - Failure messages go through platform::MessageBox at once, with the error icon.
// - Times are ticks from the start of the song, 24 bits wide (0 to 16,777,215); they compare as
//   unsigned 24-bit values. Durations are ticks, 16 bits wide.
// - Out pointers for events receive a copy of all of the event's bytes; out pointers named
//   "optional" may be null.
// - Texts (track and instrument names, the list's four texts, the text of kind-6 and kind-10
//   events) are separate heap strings from TrackTextNew, owned by their holder and freed with
//   it. They are bytes (Windows-1252), never format strings.
//
// Threads: every function runs on the user-interface thread of the program, or inside MavonSeq
// on the thread that owns the track (its own note-off queues). MavonSeq's timer callback reads
// the registered list's tracks and writes only their play cursors and done flags; the program
// changes registered tracks only while playback is stopped.

#include "platform/Memory.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Codes and special track numbers

enum class TrackKind : std::int32_t {
    Notes = 0,        // MIDI notes: every lesson-file track, the played and wrong-note tracks
    Fingering = 1,    // a note track whose kind-10 texts are fingerings
    Recording = 2,    // recording work track
    NoteOffQueue = 3, // note-off queue of the sequencer library
    Tempo = 4,
    Metre = 5,
    Marker = 6,
    KeySig = 7,
};

enum class EventKind : std::int32_t {
    Midi = 0,    // MIDI channel message: bytes[0] status, bytes[1] and bytes[2] data, bytes[3] 0
    Tempo = 4,   // value: microseconds per quarter note, 24 bits
    TimeSig = 5, // bytes: numerator, denominator as a power of two, clocks per click, 32nds/quarter
    Marker = 6,  // text: heap string owned by the track
    KeySig = 9,  // bytes[0]: sharps (>0) or flats (<0) as a signed byte; bytes[1]: 0 major, 1 minor
    Text = 10,   // text: heap string owned by the track (a fingering on a fingering track)
};

// Track numbers 0 to 253 are the lesson file's tracks in file order.
inline constexpr std::uint32_t WrongNotesUpperTrack = 254; // played notes matching no target, upper
inline constexpr std::uint32_t WrongNotesLowerTrack = 255; // the same, lower staff
inline constexpr std::uint32_t PlayedTrack = 256;          // the notes of the last recording
inline constexpr std::uint32_t KeySigTrack = 257;          // kind KeySig
inline constexpr std::uint32_t MetreTrack = 258;           // kind Metre: the metre map
inline constexpr std::uint32_t MarkerTrack = 259;          // kind Marker: section markers
inline constexpr std::uint32_t TempoTrack = 260;           // kind Tempo
inline constexpr std::uint32_t RecordTrack = 261;          // held by the lesson document, unlisted
inline constexpr std::uint32_t NoteOnTrack = 262;          // pending note-ons, unlisted
inline constexpr std::uint32_t NoteOffQueueTrack = 263;    // + output device index, unlisted

// The highest number a lesson-file track can take.
inline constexpr std::uint32_t kLastFileTrack = 253;

// Initial capacities in events.
inline constexpr std::uint32_t kTrackInitialCapacity = 32; // file and special tracks, Replace
inline constexpr std::uint32_t kNoteOnTrackCapacity = 64;
inline constexpr std::uint32_t kRecordTrackCapacity = 512;
inline constexpr std::uint32_t kTrackGrowStep = 32;

inline constexpr std::uint32_t kMaxEventTime = 0xFFFFFF;

// Result flags of a note-on.
inline constexpr std::uint16_t kEventMatched = 0x0001;   // a target note phrase scoring matched
inline constexpr std::uint16_t kEventWrongCopy = 0x0002; // copy of a played note, wrong-note track

// ---------------------------------------------------------------------------------------------
// Records

struct TrackEvent {
    std::uint16_t timeLow; // time, bits 0 to 15
    std::uint8_t timeHigh; // time, bits 16 to 23
    std::uint8_t reserved; // 0
    EventKind kind;
    union {
        std::uint8_t bytes[sizeof(void*)]; // MIDI bytes, time-signature or key-signature bytes
        std::uint32_t value;               // tempo
        char* text;                        // marker and text events
    };
    // For a note-on: duration in ticks and result flags. For a time-signature or marker event
    // these four bytes hold one signed 32-bit measure number instead (EventGetMeasure).
    std::uint16_t duration;
    std::uint16_t flags;
};

struct TrackHeader {
    TrackKind kind;
    std::uint32_t number;
    char* TrackName;           // heap string or null
    char* reservedText;        // always null
    char* InstrName;           // heap string or null
    std::uint32_t cursor;      // index of the program's current event
    std::uint32_t playCursor;  // index of the sequencer's next event
    std::int32_t done;         // set by the sequencer; every insertion clears it
    std::uint32_t count;       // events held
    std::uint32_t capacity;    // events the event memory holds
    std::uint32_t reserved;    // 0
    std::int32_t eventsLocked; // 1 while the event memory is locked
    std::uint8_t mute;         // 0 plays, 1 muted
    std::uint8_t device;       // output device index (0-based) the sequencer sends the track to
    std::uint8_t channel;      // channel override: 0 none, else MIDI channel + 1 (1 to 16)
    std::uint8_t program;      // initial program + 1 (0: none)
    TrackEvent programEvent;   // initial program-change event
    TrackHeader* next;
    TrackHeader* previous;
    TrackEvent* events;             // the locked event array
    platform::HGLOBAL eventsHandle; // handle of the event memory
    platform::HGLOBAL headerHandle; // handle of this header's own memory
};

struct TrackList {
    TrackHeader* first; // null when empty
    void* reserved;     // 0
    TrackHeader* last;  // null when empty
    std::uint16_t count;
    std::uint16_t padding;
    std::int32_t ticksPerQuarter; // the lesson file's division
    std::int32_t noteTracks;      // kind-0 tracks numbered other than 0; see TrackListGetInfo
    char* Title;                  // heap string or null, like the three below
    char* SubTitle;
    char* Copyright;
    char* songText;
};

// What TrackListGetInfo gives.
struct TrackListInfo {
    std::int32_t ticksPerQuarter;
    std::int32_t noteTracks;
};

// What TrackListGetTexts gives; the strings stay the list's.
struct TrackListTexts {
    const char* Title;
    const char* SubTitle;
    const char* Copyright;
    const char* songText;
};

namespace track_layout {
inline constexpr std::size_t kPtr = sizeof(void*);
inline constexpr std::size_t kGrow = kPtr - 4; // bytes each pointer field adds over 4
} // namespace track_layout

static_assert(sizeof(TrackEvent) == 16 + track_layout::kGrow + (track_layout::kPtr == 8 ? 4 : 0));
static_assert(offsetof(TrackEvent, timeLow) == 0);
static_assert(offsetof(TrackEvent, timeHigh) == 2);
static_assert(offsetof(TrackEvent, reserved) == 3);
static_assert(offsetof(TrackEvent, kind) == 4);
static_assert(offsetof(TrackEvent, bytes) == 8);
static_assert(offsetof(TrackEvent, duration) == 8 + track_layout::kPtr);
static_assert(offsetof(TrackEvent, flags) == 10 + track_layout::kPtr);

static_assert(offsetof(TrackHeader, kind) == 0);
static_assert(offsetof(TrackHeader, number) == 4);
static_assert(offsetof(TrackHeader, TrackName) == 8);
static_assert(offsetof(TrackHeader, reservedText) == 8 + track_layout::kPtr);
static_assert(offsetof(TrackHeader, InstrName) == 8 + 2 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, cursor) == 8 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, playCursor) == 12 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, done) == 16 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, count) == 20 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, capacity) == 24 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, reserved) == 28 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, eventsLocked) == 32 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, mute) == 36 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, device) == 37 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, channel) == 38 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, program) == 39 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, programEvent) == 40 + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, next) == 40 + 3 * track_layout::kPtr + sizeof(TrackEvent));
static_assert(offsetof(TrackHeader, previous) == offsetof(TrackHeader, next) + track_layout::kPtr);
static_assert(offsetof(TrackHeader, events) ==
              offsetof(TrackHeader, next) + 2 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, eventsHandle) ==
              offsetof(TrackHeader, next) + 3 * track_layout::kPtr);
static_assert(offsetof(TrackHeader, headerHandle) ==
              offsetof(TrackHeader, next) + 4 * track_layout::kPtr);
static_assert(sizeof(TrackHeader) == offsetof(TrackHeader, next) + 5 * track_layout::kPtr);
static_assert(track_layout::kPtr != 4 || sizeof(TrackHeader) == 88);
static_assert(track_layout::kPtr != 8 || sizeof(TrackHeader) == 128);

static_assert(offsetof(TrackList, first) == 0);
static_assert(offsetof(TrackList, reserved) == track_layout::kPtr);
static_assert(offsetof(TrackList, last) == 2 * track_layout::kPtr);
static_assert(offsetof(TrackList, count) == 3 * track_layout::kPtr);
static_assert(offsetof(TrackList, padding) == 3 * track_layout::kPtr + 2);
static_assert(offsetof(TrackList, ticksPerQuarter) == 3 * track_layout::kPtr + 4);
static_assert(offsetof(TrackList, noteTracks) == 3 * track_layout::kPtr + 8);
static_assert(offsetof(TrackList, Title) == (track_layout::kPtr == 4 ? 24 : 40));
static_assert(offsetof(TrackList, songText) == offsetof(TrackList, Title) + 3 * track_layout::kPtr);
static_assert(track_layout::kPtr != 4 || sizeof(TrackList) == 40);
static_assert(track_layout::kPtr != 8 || sizeof(TrackList) == 72);

// ---------------------------------------------------------------------------------------------
// Event fields

// The event's 24-bit time; 0 for a null event.
std::uint32_t EventGetTime(const TrackEvent* event);
// Stores the low 24 bits of ticks.
void EventSetTime(TrackEvent* event, std::uint32_t ticks);
// The status byte becomes the high nibble of status with the event's own channel nibble.
void EventSetStatus(TrackEvent* event, std::uint8_t status);

// The measure number a time-signature or marker event holds in place of duration and flags.
inline std::int32_t EventGetMeasure(const TrackEvent* event) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(event->duration) |
                                     (static_cast<std::uint32_t>(event->flags) << 16));
}
inline void EventSetMeasure(TrackEvent* event, std::int32_t measure) {
    auto bits = static_cast<std::uint32_t>(measure);
    event->duration = static_cast<std::uint16_t>(bits & 0xFFFF);
    event->flags = static_cast<std::uint16_t>(bits >> 16);
}

// A note-on: a kind-0 event whose status high nibble is 0x9 and whose velocity is not 0.
inline bool EventIsNoteOn(const TrackEvent* event) {
    return event->kind == EventKind::Midi && (event->bytes[0] & 0xF0) == 0x90 &&
           event->bytes[2] != 0;
}

// ---------------------------------------------------------------------------------------------
// Texts

// A new heap string holding the `length` bytes at `bytes` and a terminating zero; null when the
// memory cannot be allocated (no message: each caller names its own failure). With `bytes` null
// the string is `length` zero bytes, room for the caller to fill.
char* TrackTextNew(const char* bytes, std::size_t length);
// A new heap string copying the zero-terminated `text`; null for a null text or on failure.
char* TrackTextCopy(const char* text);
// Frees a heap string from TrackTextNew or TrackTextCopy; null is ignored.
void TrackTextFree(char* text);

// ---------------------------------------------------------------------------------------------
// Track memory

// A new unlisted track, or null after a failure message ("Track Alloc failed", "Track Alloc -
// failed to lock", "Track Alloc - events alloc failed", "Track Alloc - events lock failed"): the
// header and `capacity` events, both locked. Every field is zero except the events-locked flag
// (1), capacity (the event memory's actual size in events), the handles, the event pointer and
// the initial program-change event, whose status byte is 0xC0.
TrackHeader* TrackAlloc(std::uint32_t capacity);

// Locks the event memory again when the events-locked flag is 0 and stores the new pointer; the
// flag becomes 1. On failure "Track lock failed" and the flag is 0.
int TrackLock(TrackHeader* track);

// Frees the track's names, the text of every text-holding event (kinds Marker and Text), the
// event memory and the header. The track must be out of any list; the pointer is dangling after.
int TrackFree(TrackHeader* track);

// Grows the event memory to at least `capacity` events (new bytes zeroed); nothing when capacity
// is below the current one. Capacity becomes the new size in events. On failure "Out of Memory"
// and the track keeps its events and capacity.
int TrackGrow(TrackHeader* track, std::uint32_t capacity);

int TrackSetKind(TrackHeader* track, TrackKind kind);

// Channel override = value as a byte, at most 16 (0 none, else MIDI channel + 1).
int TrackSetChannel(TrackHeader* track, int value);

// ---------------------------------------------------------------------------------------------
// Editing

// Copies `event` in after every event whose time is at or before its own, growing a full track
// by 32 events first. The cursor is left on the new event; the done flag is cleared. On failure
// the track is unchanged.
int TrackInsertEvent(TrackHeader* track, const TrackEvent* event);

// Removes the event at the cursor (the last event when the cursor is at or past the end) and
// closes the gap. The cursor stays at its index, or goes to the new last event when it was at or
// past the old last (0 when the track becomes empty). A text the event held passes to the caller.
// 0 for an empty track.
int TrackDeleteEvent(TrackHeader* track);

// ---------------------------------------------------------------------------------------------
// Track analysis

// 1 and *channelPlusOne = channel + 1 when every kind-0 event with status 0x90 to 0xEF uses one
// channel (1 when there is no such event); 0 and 0 when there are two channels or the track is
// empty.
int TrackSingleChannel(TrackHeader* track, int* channelPlusOne);

// 1 and a copy of the first program change (kind 0, status 0xCn) at tick 0; else 0. The cursor
// is untouched.
int TrackFirstProgramChange(TrackHeader* track, TrackEvent* event);

// ---------------------------------------------------------------------------------------------
// List

// Clears first, reserved word, last, count and the four text pointers (nothing is freed); keeps
// ticks per quarter note and the note-track count.
int TrackListInit(TrackList* list);

// Links the track before the first track whose number is equal or greater (unsigned), else at the
// end; count + 1. Returns the list's first track.
TrackHeader* TrackListInsert(TrackList* list, TrackHeader* track);

// Unlinks the track (which must be in this list), count - 1. Returns the list's first track.
// "Track count error" when the list becomes empty while its count was not 1.
TrackHeader* TrackListRemove(TrackList* list, TrackHeader* track);

// The first track with that number, or null. Relies on the list's order of number, which only
// TrackListInsert makes (a track's number is not changed while it is linked); walks from the
// nearer end of the list.
TrackHeader* TrackListFind(TrackList* list, std::uint32_t number);

// Removes and frees every track (locking each again first when needed), then frees the four
// texts and clears their pointers. The list is empty and initialised after.
int TrackListFree(TrackList* list);

// Removes and frees the track of that number if there is one, then inserts a new empty track of
// capacity 32 with that number and kind.
int TrackListReplace(TrackList* list, std::uint32_t number, TrackKind kind);

// Appends copies of all of source's events (times unchanged, in time order as TrackInsertEvent
// places them) to the listed track of that number, allocating it (kind Notes, capacity source
// count + 32) when missing and growing it when its free room is short. Texts are copied, so each
// track owns its own. Source's cursor ends on its last event. On failure the events copied so far
// stay.
int TrackListCopyTrack(TrackList* list, std::uint32_t number, TrackHeader* source);

// With recount non-zero, first counts the kind-0 tracks numbered other than 0 into the list's
// note-track count. Gives ticks per quarter note and the note-track count.
int TrackListGetInfo(TrackList* list, TrackListInfo* info, int recount);

// Ticks per quarter note; 0 for a null list.
std::int32_t TrackListGetTicksPerQuarter(const TrackList* list);

// Copies the four text pointers; the strings stay the list's.
int TrackListGetTexts(const TrackList* list, TrackListTexts* texts);

// Mute = 1 when on is non-zero, else 0; 0 when there is no such track.
int TrackListSetMute(TrackList* list, std::uint32_t number, int on);
// Mute = 1 on every kind-0 track.
int TrackListMuteAll(TrackList* list);
// Channel override of that track = value as a byte, at most 16; 0 when there is no such track.
int TrackListSetChannel(TrackList* list, std::uint32_t number, int value);
// Output device index (0-based) of that track; 0 when there is no such track.
int TrackListSetPort(TrackList* list, std::uint32_t number, int deviceIndex);
// Channel override of every kind-0 track played on a single channel = that channel + 1.
int TrackListDetectChannels(TrackList* list);
// Initial program of every kind-0 track with a program change at tick 0.
int TrackListReadPrograms(TrackList* list);

// ---------------------------------------------------------------------------------------------
// Cursor
//
// The cursor is an index into the events; valid positions are 0 to count - 1, and count means
// past the end. A null or empty track fails and leaves the cursor alone unless stated.

// Cursor = 0; gives event 0; *isLast (optional) = 1 when the track holds one event.
int TrackFirstEvent(TrackHeader* track, TrackEvent* event, int* isLast);

// Moves the cursor on by one while it is below the last index; a cursor on or past the last
// event goes to the last index. Gives the event at the cursor; *isLast (optional) tells whether
// it is the last. Walking a track: TrackFirstEvent, then TrackNextEvent until isLast is 1.
int TrackNextEvent(TrackHeader* track, TrackEvent* event, int* isLast);

// Gives the event at the cursor; a cursor past the last event is set to count and the call fails.
int TrackCurrentEvent(TrackHeader* track, TrackEvent* event);
// The same, also giving the cursor (optional).
int TrackCurrentEventIndex(TrackHeader* track, TrackEvent* event, std::uint32_t* index);

// The event at an index below count; the cursor is untouched.
int TrackEventAt(TrackHeader* track, std::uint32_t index, TrackEvent* event);

// Fails when the cursor is at or past count, else moves it on by one (it may reach count).
int TrackAdvance(TrackHeader* track);

// Fails when the cursor is at or past count; else moves on to the first note-on after the
// starting position, or to count (failing) when there is none.
int TrackNextNoteOn(TrackHeader* track);

// Cursor to the first kind-0 event whose status byte and first data byte equal the key's (1);
// otherwise the cursor is left on the last event and the call fails.
int TrackFindEvent(TrackHeader* track, const TrackEvent* key);

// Cursor to the first event at or after `ticks` (negative counts as 0); when every event is
// earlier, to the last event. Gives (optional) the event at the cursor. Binary search.
int TrackSeek(TrackHeader* track, std::int32_t ticks, TrackEvent* event);

// Cursor to the last event at or before `ticks` (unsigned); when every event is later, to the
// first event. Gives (optional) the event at the cursor. Binary search.
int TrackSeekBack(TrackHeader* track, std::uint32_t ticks, TrackEvent* event);

// *first = the cursor after TrackSeekBack(from), *last = the cursor after TrackSeek(to); the
// cursor is then restored. Both are 0 when the call fails.
int TrackIndexRange(TrackHeader* track, std::uint32_t from, std::int32_t to, std::uint32_t* first,
                    std::uint32_t* last);

// ---------------------------------------------------------------------------------------------
// Result flags

// ORs bits into the flags of the event at an index below count.
int TrackSetEventFlags(TrackHeader* track, std::uint32_t index, std::uint16_t bits);
// Gives the flags of the event at an index below count.
int TrackGetEventFlags(TrackHeader* track, std::uint32_t index, std::uint16_t* flags);
// Sets the flags of every event to value.
int TrackSetAllFlags(TrackHeader* track, std::uint16_t value);

// ---------------------------------------------------------------------------------------------
// List-wide cursor

// TrackSeek(ticks) on every track of the list; empty tracks keep their cursor.
int TrackListSeek(TrackList* list, std::int32_t ticks);
// On every track, play cursor = cursor. Called after TrackListSeek, before the sequencer plays
// or records, so that every track starts at the chosen song position.
int TrackListMark(TrackList* list);
