#pragma once

// MavStatusBar: the status bar of the main frame and of both lesson frames. Besides plain text
// panes it draws the owner-drawn panes of StatusPanes.h (a symbol beside a word or a number),
// chosen by the bar's id and the pane's index; the value is the pane's item value. The section
// text of a lesson frame's bar is the active lesson's. UI thread only.

#include "framework/StatusBar.h"

#include <QStatusBar> // for the inline uses of the bar's widget pointer

class MavStatusBar : public fw::StatusBar {
public:
    MavStatusBar();
    ~MavStatusBar() override;

    void DrawItem(const fw::StatusDrawItem& item) override;
};

// The section text of the active lesson (the document of the main frame's active child frame),
// or null when no lesson is active.
const char* ActiveLessonSectionText();
