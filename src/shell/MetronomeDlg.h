#pragma once

// dMetronome: the Metronome Settings dialog on the application's metronome record: the MIDI
// click for playback and for recording with its output, the accented and the normal beat
// (channel, pitch, length in ticks, velocity), the wave click, the screen metronome switches and
// the count-in. A pitch is typed as a note name or played on the MIDI keyboard into the pitch
// edit that last had the focus (capture window 2). The two test buttons click at once.
//
// UI thread.

#include "framework/Dialog.h"
#include "shell/MidiSettingsDlg.h"
#include "shell/ShellMidi.h"

#include <cstdint>
#include <string>

inline constexpr int IDC_METRO_PLAYBACK = 1016;
inline constexpr int IDC_METRO_RECORD = 1015;
inline constexpr int IDC_METRO_DEVICE = 1030;
inline constexpr int IDC_METRO_DEVICE_NUMBER = 1028;
inline constexpr int IDC_ACCENT_CHAN = 1019;
inline constexpr int IDC_ACCENT_PITCH = 1020;
inline constexpr int IDC_ACCENT_PITCH_NUMBER = 1102;
inline constexpr int IDC_ACCENT_DUR = 1021;
inline constexpr int IDC_ACCENT_VEL = 1022;
inline constexpr int IDC_TEST_ACCENT = 1104;
inline constexpr int IDC_NORMAL_CHAN = 1024;
inline constexpr int IDC_NORMAL_PITCH = 1025;
inline constexpr int IDC_NORMAL_PITCH_NUMBER = 1101;
inline constexpr int IDC_NORMAL_DUR = 1026;
inline constexpr int IDC_NORMAL_VEL = 1027;
inline constexpr int IDC_TEST_NORMAL = 1103;
inline constexpr int IDC_WAV_PLAYBACK = 1031;
inline constexpr int IDC_WAV_RECORD = 1032;
inline constexpr int IDC_SHOW_BEAT_COUNT = 1023;
inline constexpr int IDC_SHOW_BEAT_FLASH = 1018;
inline constexpr int IDC_COUNT_IN = 1017;

class dMetronome : public fw::Dialog {
public:
    // `metronome` is the application's record, whose port the dialog starts from.
    dMetronome(MidiRecordSource record, const MetronomeSettings& metronome, ShellMidi& midi);

    std::int32_t m_midiPlaybackOn = 0;
    std::int32_t m_midiRecordOn = 0;
    std::int32_t m_countIn = 0;
    std::uint8_t m_port = 0; // 1-based; 0 without outputs
    std::uint8_t m_accentChan = 0;
    std::uint8_t m_normalChan = 0;
    std::int32_t m_accentDur = 0;
    std::int32_t m_normalDur = 0;
    std::uint8_t m_accentVel = 0;
    std::uint8_t m_normalVel = 0;
    std::int32_t m_showBeatCount = 0;
    std::int32_t m_showBeatFlash = 0;
    std::int32_t m_wavPlaybackOn = 0;
    std::int32_t m_wavRecordOn = 0;
    std::uint8_t m_normalPitch = 0; // 255: none
    std::string m_normalPitchText;
    std::uint8_t m_accentPitch = 0;
    std::string m_accentPitchText;

    // Every field but the port from the record; back with the port.
    void CopyFrom(const MetronomeSettings& m);
    void CopyTo(MetronomeSettings& m) const;

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnCommand(int id, int code) override;
    platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;

    void OnAccentPitchChange();
    void OnNormalPitchChange();
    void OnDeviceChange();
    void OnTestNormal();
    void OnTestAccent();
    void OnMidiInput(platform::LPARAM message);

    int CaptureTarget() const { return m_captureTarget; }

private:
    void OnPitchChange(int edit, int label, std::uint8_t& pitch);
    void TestClick(bool accent);

    MidiRecordSource m_record;
    const MetronomeSettings& m_metronome;
    ShellMidi& m_midi;
    int m_captureTarget = 0;
};

// The metronome command: on OK the record takes the dialog's values, `accepted` runs (saving the
// section) and the library gets the new record; capture 2 ends in every case.
void RunMetronomeDialog(const MidiRecordSource& record, MetronomeSettings& metronome,
                        ShellMidi& midi, const std::function<void()>& accepted);
