#pragma once

// The lesson file reader: a Standard MIDI File (formats 0 and 1, metrical division) into a
// TrackList.

#include "lesson/TrackList.h"

#include <cstdint>

// Reads the file at `path` into `list`, which must be initialised (TrackListInit). Returns 1 when
// the whole file was read, else 0.
//
// Each track chunk i becomes a kind-0 track numbered firstNumber + i, its note-ons paired with
// their note-offs into single note events carrying their durations; tempo, time-signature, marker
// and key-signature meta events go into the tracks TempoTrack, MetreTrack, MarkerTrack and
// KeySigTrack, which are created when the list lacks them. Track and instrument names, title,
// subtitle, copyright and song text become heap strings of their tracks and of the list. An
// empty last chunk leaves no track.
//
// On 0 the tracks read so far stay in the list and the caller frees it (TrackListFree). Problems
// are reported through platform::MessageBox with the captions "File: Error" (reading ends, then
// "Error reading file") and "File: Warning" (reading goes on). A warning is shown once per kind
// of problem and file, after the reading or before the error that ends it, its text followed by
// " (N times)" when it came N > 1 times; a file that cannot be opened gives 0 without a message.
// The file is opened read-only and always closed before returning.
//
// The bytes are outside input: reading never goes past the bytes of a chunk, variable-length
// numbers are at most 4 bytes, and a file that would need track numbers beyond kLastFileTrack,
// times beyond 24 bits or a zero division fails with "Error reading file".
//
// User-interface thread only.
int ReadMidiFile(const char* path, TrackList* list, std::uint32_t firstNumber);
