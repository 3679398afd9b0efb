#pragma once

// The program's help: an HTML manual opened with the desktop's handler for it (the web browser).
// UI thread.

#include <string>

namespace fw {

// The help file the help commands open (the program sets it at start-up).
void SetHelpFile(const std::string& path);
const std::string& GetHelpFile();

// Opens `path` with the desktop's handler. A missing file, or one the desktop cannot open, is
// reported in a message box (the application's caption) naming the file; answers false then.
bool OpenHelp(const std::string& path);

// The texts of those messages ("%1": the file).
inline constexpr const char* kMsgHelpMissing =
    "The help file %1 could not be found. Please reinstall the program to get its help.";
inline constexpr const char* kMsgHelpNoViewer =
    "The help file %1 could not be opened: no program to show web pages was found.";
// What "Using Help" says.
inline constexpr const char* kMsgUsingHelp =
    "The help opens in your web browser. Use its links to move between the topics, and its "
    "Back button to return.";

} // namespace fw
