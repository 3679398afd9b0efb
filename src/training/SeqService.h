#pragma once

// The lesson document's way to the sequencer: the Seq... functions of MavonSeq.h it uses, behind
// a small interface so the document's logic runs on a fake in tests. MavonSeqService forwards to
// the library. Numbers and results are those of MavonSeq.h (ticks, 1-based devices, 1 or 0).
//
// One instance serves every open lesson, so it also remembers which list is registered: the
// library keeps a single list pointer for all lessons.
//
// Threads: user-interface thread only.

#include "platform/Window.h"

#include <cstdint>

struct TrackList;
struct MidiEventBuffer;

class SeqService {
public:
    virtual ~SeqService() = default;

    // Null clears the registration (returns 0).
    virtual int RegisterTrackList(TrackList* list) = 0;
    // The list last registered through this service, null when none or cleared.
    virtual TrackList* RegisteredTrackList() const = 0;

    virtual unsigned SetTicksPerQ(float ticksPerQuarter) = 0;
    virtual int SetTime(unsigned tick) = 0;
    virtual unsigned GetTime() = 0;
    virtual unsigned SetTempo(float beatsPerMinute) = 0;
    virtual std::uint16_t SetTempoFactor(std::uint16_t percent) = 0;
    virtual std::uint16_t GetTempoFactor() = 0;
    virtual std::uint16_t GetFactoredTempo(float* tempo) = 0;
    virtual std::uint8_t GetState() = 0; // SeqState bits

    virtual int StartPlay(unsigned start, unsigned end) = 0;
    virtual void StopPlay() = 0;
    virtual int StartRecord(unsigned end, MidiEventBuffer* buffer) = 0;
    virtual int StopRecord() = 0;
    virtual int AllNotesOff(std::uint8_t device, std::uint8_t channel) = 0;
    virtual int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) = 0;

    virtual int RegisterMetronomeWnd(platform::HWND window, int notify) = 0;
    virtual int CaptureOn(platform::HWND window) = 0;
    virtual int CaptureOff() = 0;
    virtual int Capture2On(platform::HWND window) = 0;
    virtual int Capture2Off() = 0;
};

// The real service: MavonSeq.so's exported functions.
class MavonSeqService final : public SeqService {
public:
    int RegisterTrackList(TrackList* list) override;
    TrackList* RegisteredTrackList() const override { return m_registered; }
    unsigned SetTicksPerQ(float ticksPerQuarter) override;
    int SetTime(unsigned tick) override;
    unsigned GetTime() override;
    unsigned SetTempo(float beatsPerMinute) override;
    std::uint16_t SetTempoFactor(std::uint16_t percent) override;
    std::uint16_t GetTempoFactor() override;
    std::uint16_t GetFactoredTempo(float* tempo) override;
    std::uint8_t GetState() override;
    int StartPlay(unsigned start, unsigned end) override;
    void StopPlay() override;
    int StartRecord(unsigned end, MidiEventBuffer* buffer) override;
    int StopRecord() override;
    int AllNotesOff(std::uint8_t device, std::uint8_t channel) override;
    int SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) override;
    int RegisterMetronomeWnd(platform::HWND window, int notify) override;
    int CaptureOn(platform::HWND window) override;
    int CaptureOff() override;
    int Capture2On(platform::HWND window) override;
    int Capture2Off() override;

private:
    TrackList* m_registered = nullptr;
};
