#pragma once

// Message boxes and beeps behind a replaceable hook. The framework installs a hook that shows a
// real dialog on the user-interface thread; tests install a recording one. Without a hook the
// text goes to stderr and the default button's result is returned.
//
// Texts are bytes (lesson texts are Windows-1252); they are shown as data, never interpreted.

#include "platform/Export.h"

namespace platform {

// Button and icon flags; values as on the original platform.
enum : unsigned {
    MB_OK = 0x00000000,
    MB_OKCANCEL = 0x00000001,
    MB_YESNOCANCEL = 0x00000003,
    MB_YESNO = 0x00000004,
    MB_RETRYCANCEL = 0x00000005,
    MB_ICONHAND = 0x00000010,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x00000020,
    MB_ICONEXCLAMATION = 0x00000030,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x00000040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_DEFBUTTON2 = 0x00000100,
    MB_TASKMODAL = 0x00002000,
};

// Results.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class PLATFORM_API MessageHook {
public:
    virtual ~MessageHook();
    // Shows the message and returns the button chosen (IDOK, IDYES, ...).
    virtual int Show(const char* text, const char* caption, unsigned type) = 0;
    virtual void Beep(unsigned type) = 0;
};

// Installs `hook` (not owned; null restores the default) and returns the previous one.
PLATFORM_API MessageHook* SetMessageHook(MessageHook* hook);

// Null text or caption count as empty. Must be called on the user-interface thread; callbacks
// post to it instead.
PLATFORM_API int MessageBox(const char* text, const char* caption, unsigned type);
PLATFORM_API void MessageBeep(unsigned type);

} // namespace platform
