#pragma once

// What the lesson document asks of the main frame: its display operations (they only set
// control states and keep nothing) and the mode commands. CMainFrame implements it; tests use a
// recording fake. User-interface thread only.

#include <cstdint>

// The main frame's mode commands, sent to it by the document.
inline constexpr int kCmdNoteMode = 40005;
inline constexpr int kCmdPhraseMode = 40007;

class MainFrameDisplay {
public:
    virtual ~MainFrameDisplay() = default;

    // Stage spin and its number text.
    virtual void SetStage(int stage) = 0;
    virtual void SetStageRange(int position, int lowest, int highest) = 0;
    // Tempo text ("%1.1f"), beats per minute with the tempo factor applied.
    virtual void ShowTempo(float beatsPerMinute) = 0;
    // Tempo-factor spin and its "%d%%" text.
    virtual void SetTempoFactor(int percent) = 0;
    // Score-resolution combo: 0 quarter, 1 eighth, 2 sixteenth, 3 thirty-second.
    virtual void SetScoreResolution(int index) = 0;
    // Image of the Select Section button: 1 when the section is an example.
    virtual void SetSectionImage(int isExample) = 0;
    // The "Try Note Mode" hint in the status bar: 1 shows it, 0 hides it.
    virtual void ShowNoteModeHint(int show) = 0;

    // WM_COMMAND sent at once: the view that becomes active reports its activation to the
    // document before this returns (the document expects and handles that re-entry).
    virtual void SendCommand(int id) = 0;
    // WM_COMMAND posted to the main frame window, handled later on the UI thread.
    virtual void PostCommand(int id) = 0;
};
