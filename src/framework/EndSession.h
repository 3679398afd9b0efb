#pragma once

// The end of a session that does not come from the user closing the main window: a termination
// signal (logout, shutdown, kill), the session manager asking the program to save, or the display
// going away (Qt then ends the process with exit()). Each saves what a normal exit saves. UI
// thread only.

namespace fw {

// SIGTERM, SIGHUP and SIGINT end the program as closing its main window does: the signal handler
// only writes to a pipe, whose reader on the UI thread first ends open menus and modal dialogs,
// then closes the main window. A second signal of the same kind while that is under way ends
// the process at once. Installed once per process; later calls do nothing.
void EndOnTerminationSignals();

// The session manager's request to save, and an exit() while the program's session is open (the
// display lost), call App::SaveSession. Installed once per process; call it when start-up has
// made everything the saving uses, since an exit() destroys what was made after it first.
void SaveSessionOnSystemRequests();

// What a termination signal does, on the UI thread: closes the main window once no menu or
// modal dialog is in its way (they are ended first, and the close tried again shortly after).
void RequestEnd();

// What the at-exit handler does: App::SaveSession when an application object exists.
void SaveSessionAtExit();

} // namespace fw
