/*
 * Hands each owner-drawn pane to DrawStatusPane with the section text, looked up afresh at every
 * draw from main window to active child to document; a missing link or another document type gives
 * null.
 */
#include "training/MavStatusBar.h"

#include "framework/App.h"
#include "training/MavDoc.h"
#include "training/StatusPanes.h"

MavStatusBar::MavStatusBar() = default;
MavStatusBar::~MavStatusBar() = default;

void MavStatusBar::DrawItem(const fw::StatusDrawItem& item) {
    DrawStatusPane(item.dc, item.barId, item.pane, item.rect, item.value,
                   ActiveLessonSectionText());
}

const char* ActiveLessonSectionText() {
    fw::MainFrame* frame = fw::GetMainWnd();
    fw::ChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    auto* doc = child ? dynamic_cast<CMavDoc*>(child->GetActiveDocument()) : nullptr;
    return doc ? doc->GetLessonState().statusText : nullptr;
}
