#pragma once

// What the note view and its timer pane ask of the application object: the [NoteMode] settings,
// the practice-time account, the two option dialogs and the Start/Stop button's look. The program
// installs its implementation at start-up; without one the views use the default settings and keep
// no practice time. User-interface thread only.

#include "training/NoteGame.h"

#include <cstdint>

class NoteModeServices {
public:
    virtual ~NoteModeServices() = default;

    virtual NoteGameSettings NoteSettings() const = 0;
    virtual void AddNoteModeTime(std::int32_t seconds) = 0;
    virtual void OnNoteModeOptions() = 0;
    virtual void OnPhraseModeOptions() = 0;
    // The look of the main frame's Start/Stop button: 1 while a game runs.
    virtual void SetStartStopImage(int /*on*/) {}
};

// Null removes it; the services outlive every note view.
void InstallNoteModeServices(NoteModeServices* services);
NoteModeServices* GetNoteModeServices();
