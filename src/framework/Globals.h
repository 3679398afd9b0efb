#pragma once

// Process-wide helpers the program calls: message boxes with the application's caption, the
// wait cursor, the current and program folders. UI thread only.

#include "platform/MessageBox.h"
#include "platform/Types.h"

#include <string>

namespace fw {

using platform::UINT;

// Shows `text` through the platform's message hook with the application's name as caption
// (AfxMessageBox). Answers the button (IDOK, IDYES, ...).
int MessageBox(const std::string& text, unsigned type = platform::MB_OK);
// The string table entry `textId` as text.
int MessageBox(UINT textId, unsigned type = platform::MB_OK);

// The wait cursor over the program's windows; nested Begin/End pairs count.
void BeginWaitCursor();
void EndWaitCursor();
// Wait cursor when `wait`, else the arrow (ends any waits).
void SetWaitCursor(bool wait);

// The process's current folder (empty when it cannot be read); SetCurrentFolder answers false
// when the folder cannot be entered.
std::string GetCurrentFolder();
bool SetCurrentFolder(const std::string& folder);
// The folder of the running executable, without a trailing '/'.
std::string GetProgramFolder();

} // namespace fw
