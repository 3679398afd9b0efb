#pragma once

// The platform's dialog host on Qt: the dialogs that Qt-free code describes as data and a
// procedure (the sequencer's device dialog) shown as real, application-modal windows. The
// procedure gets WM_INITDIALOG (lParam the init parameter) before the window shows, and
// WM_COMMAND with the button's id for every button click, Esc and the close box (IDCANCEL); the
// dialog ends only through EndDialog. Messages posted to the dialog's handle reach the procedure
// while it runs. List controls are multiple-selection lists in which a click toggles an item.
//
// Installed for the life of the object (the previous host comes back afterwards). UI thread.

#include "platform/DialogHost.h"

#include <map>

namespace fw {

class DialogWindow;

class QtDialogHost final : public platform::DialogHost {
public:
    QtDialogHost();
    ~QtDialogHost() override;
    QtDialogHost(const QtDialogHost&) = delete;
    QtDialogHost& operator=(const QtDialogHost&) = delete;

    platform::LRESULT DialogBoxParam(const platform::DialogTemplate& dialog, platform::HWND owner,
                                     platform::DialogProc proc,
                                     platform::LPARAM initParam) override;
    bool EndDialog(platform::HWND dialog, platform::LRESULT result) override;
    void ListResetContent(platform::HWND dialog, int control) override;
    int ListAddString(platform::HWND dialog, int control, const std::string& text) override;
    int ListCount(platform::HWND dialog, int control) override;
    bool ListSetSel(platform::HWND dialog, int control, int index, bool selected) override;
    bool ListGetSel(platform::HWND dialog, int control, int index) override;

    // The window of a running dialog (tests drive it through its widgets), or null.
    DialogWindow* Window(platform::HWND dialog) const;

private:
    struct Running;
    platform::DialogHost* m_previous;
    std::map<platform::HWND, Running*> m_running;
};

} // namespace fw
