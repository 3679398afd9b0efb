/*
 * Passes each call straight to the sequencer library and hands any result back unchanged, so
 * units, ranges and failure values are the library's own. The one thing kept here is a borrowed
 * pointer to the registered track list. Nothing here deletes that list, so RegisteredTrackList
 * goes on answering it until another list or null is registered.
 */
#include "training/SeqService.h"

#include "seq/MavonSeq.h"

int MavonSeqService::RegisterTrackList(TrackList* list) {
    // Recorded before the library call and whatever that call returns, so RegisteredTrackList
    // tells the last list asked for, which need not be one the library accepted.
    m_registered = list;
    return SeqRegisterTrackList(list);
}
unsigned MavonSeqService::SetTicksPerQ(float ticksPerQuarter) {
    return SeqSetTicksPerQ(ticksPerQuarter);
}
int MavonSeqService::SetTime(unsigned tick) {
    return SeqSetTime(tick);
}
unsigned MavonSeqService::GetTime() {
    return SeqGetTime();
}
unsigned MavonSeqService::SetTempo(float beatsPerMinute) {
    return SeqSetTempo(beatsPerMinute);
}
std::uint16_t MavonSeqService::SetTempoFactor(std::uint16_t percent) {
    return SeqSetTempoFactor(percent);
}
std::uint16_t MavonSeqService::GetTempoFactor() {
    return SeqGetTempoFactor();
}
std::uint16_t MavonSeqService::GetFactoredTempo(float* tempo) {
    return SeqGetFactoredTempo(tempo);
}
std::uint8_t MavonSeqService::GetState() {
    return SeqGetState();
}
int MavonSeqService::StartPlay(unsigned start, unsigned end) {
    // The library's third argument is fixed at 0; callers of this interface cannot choose it.
    return SeqStartPlay(start, end, 0);
}
void MavonSeqService::StopPlay() {
    SeqStopPlay();
}
int MavonSeqService::StartRecord(unsigned end, MidiEventBuffer* buffer) {
    return SeqStartRecord(end, buffer);
}
int MavonSeqService::StopRecord() {
    return SeqStopRecord();
}
int MavonSeqService::AllNotesOff(std::uint8_t device, std::uint8_t channel) {
    return SeqAllNotesOff(device, channel);
}
int MavonSeqService::SetMidiThru(int on, std::uint8_t device, std::uint8_t channel) {
    return SeqSetMidiThru(on, device, channel);
}
int MavonSeqService::RegisterMetronomeWnd(platform::HWND window, int notify) {
    return SeqRegisterMetronomeWnd(window, notify);
}
int MavonSeqService::CaptureOn(platform::HWND window) {
    return SeqCaptureOn(window);
}
int MavonSeqService::CaptureOff() {
    return SeqCaptureOff();
}
int MavonSeqService::Capture2On(platform::HWND window) {
    return SeqCapture2On(window);
}
int MavonSeqService::Capture2Off() {
    return SeqCapture2Off();
}
