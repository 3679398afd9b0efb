#pragma once

// A host for the few dialogs that Qt-free code shows (the sequencer's device dialog). The code
// describes the dialog as data and a procedure; the host (Qt in the program, scripted in tests)
// shows it modally on the user-interface thread.

#include "platform/Export.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <string>
#include <vector>

namespace platform {

// Messages to a dialog procedure.
enum : UINT { WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_CLOSE = 0x0010 };
enum : int { IDC_STATIC = -1 };

struct DialogControl {
    enum class Kind { Label, MultiSelectList, Button, DefaultButton };
    Kind kind;
    int id;
    std::string text;
    int x, y, width, height; // dialog units
};

struct DialogTemplate {
    std::string caption;
    int width, height; // dialog units
    std::vector<DialogControl> controls;
};

// The procedure gets the dialog's handle; it reaches the controls through the host.
using DialogProc = LRESULT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class PLATFORM_API DialogHost {
public:
    virtual ~DialogHost();
    // Runs the dialog modally; returns the value given to EndDialog, or -1 when it could not
    // be shown. `initParam` arrives as WM_INITDIALOG's lParam.
    virtual LRESULT DialogBoxParam(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                                   LPARAM initParam) = 0;
    virtual bool EndDialog(HWND dialog, LRESULT result) = 0;

    // List controls.
    virtual void ListResetContent(HWND dialog, int control) = 0;
    virtual int ListAddString(HWND dialog, int control, const std::string& text) = 0;
    virtual int ListCount(HWND dialog, int control) = 0;
    virtual bool ListSetSel(HWND dialog, int control, int index, bool selected) = 0;
    virtual bool ListGetSel(HWND dialog, int control, int index) = 0;
};

// The installed host (not owned); null until the framework or a test sets one. SetDialogHost
// returns the previous host. Any thread may read it; the host itself runs on the UI thread.
PLATFORM_API DialogHost* SetDialogHost(DialogHost* host);
PLATFORM_API DialogHost* GetDialogHost();

} // namespace platform
