#pragma once

// Modal dialogs with data exchange.
//
// A dialog class derives from fw::Dialog, gives its layout (DialogLayout.h) and overrides
// DoDataExchange with DDX_/DDV_ calls (DataExchange.h), and OnInitDialog, OnCommand and
// OnMessage where it needs them:
//
//   class dPhraseMode : public fw::Dialog {
//   public:
//       dPhraseMode() : Dialog(PhraseModeLayout()) {}
//       std::uint32_t m_pass = 0;
//       void DoDataExchange(fw::DataExchange& dx) override {
//           fw::DDX_Text(dx, 1063, m_pass);
//           fw::DDV_MinMaxUInt(dx, m_pass, 1, 100);
//       }
//   };
//   dPhraseMode dlg; dlg.m_pass = 90;
//   if (dlg.DoModal() == fw::IDOK) ... dlg.m_pass ...
//
// Running: DoModal shows the dialog through the installed runner (the Qt one in the program),
// runs OnInitDialog (which fills the controls), and returns the value given to EndDialog. OK
// (the OK button or Enter) runs OnOK: the controls are read back and validated, and only when
// that succeeds the dialog ends with IDOK; a failed check shows its message, focuses the field
// and keeps the dialog open. Cancel, Esc and the close box run OnCancel, which ends with
// IDCANCEL and reads nothing back.
//
// While it runs the dialog has a window handle (GetSafeHwnd) to which any thread may post
// (platform::PostMessage); posted messages are delivered during the modal loop and reach
// OnMessage. DoModal refuses (-1) a second run of a dialog object that is still running. A
// dialog without an owner is owned by the main window and blocks it all the same.
//
// UI thread.

#include "framework/DataExchange.h"
#include "framework/DialogLayout.h"

#include "platform/Window.h"

#include <string>

namespace fw {

class Dialog;

// How a running dialog is ended; given to the dialog by whoever shows it.
class DialogSession {
public:
    virtual ~DialogSession();
    virtual void End(int result) = 0;
};

// Shows dialogs modally. The Qt runner is the default once a QApplication exists; tests drive
// a dialog with DialogTestRunner (DialogTestRunner.h) instead, without a nested loop.
class DialogRunner {
public:
    virtual ~DialogRunner();
    // Shows `dialog`, calls Dialog::Begin, OnInitDialog, runs until the dialog ends, calls
    // Dialog::Finish; returns the result, or -1 when it could not be shown.
    virtual int RunModal(Dialog& dialog) = 0;
};

// Installs `runner` (not owned; null restores the default) and returns the previous one.
DialogRunner* SetDialogRunner(DialogRunner* runner);
DialogRunner* GetDialogRunner();

class Dialog : public platform::MessageTarget {
public:
    explicit Dialog(DialogLayout layout);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The result of EndDialog (IDOK, IDCANCEL or the dialog's own), or -1 when the dialog could
    // not be shown or is already running.
    int DoModal();
    // Ends the running dialog with `result` once the current handler returns.
    void EndDialog(int result);

    // Exchanges the member values with the controls; true unless a read or check failed.
    bool UpdateData(bool saveAndValidate = true);
    // Reads the controls back as UpdateData(true) does, but a value that fails its check shows
    // no message: for change handlers, which run at every keystroke and for every field at
    // start. The value's message comes once, from the dialog's start or from OK.
    bool ReadControlsQuietly();

    virtual bool OnInitDialog(); // UpdateData(false); true
    virtual void OnOK();         // UpdateData(true), then EndDialog(IDOK) when that succeeded
    virtual void OnCancel();     // EndDialog(IDCANCEL)
    virtual void DoDataExchange(DataExchange& dx);
    // A control's notification (BN_CLICKED, EN_CHANGE, ...). The default runs OnOK for IDOK and
    // OnCancel for IDCANCEL clicks; returns whether it was handled.
    virtual bool OnCommand(int id, int code);
    // A message sent or posted to the dialog's window (WM_MIDIINPUT, ...).
    virtual platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);

    const DialogLayout& Layout() const { return m_layout; }
    bool IsRunning() const { return m_controls != nullptr; }
    // The controls while the dialog runs, else null.
    DialogControls* Controls() const { return m_controls; }
    // The dialog's window handle while it runs, else null.
    platform::HWND GetSafeHwnd() const { return m_hwnd; }
    // The caption of validation messages; by default SetDialogMessageCaption's, else the
    // application's name.
    void SetMessageCaption(std::string caption) { m_caption = std::move(caption); }

    // Runner side: the dialog starts running on these controls (and gets its window handle);
    // Finish ends that (the handle is destroyed, so later posts to it are dropped).
    void Begin(DialogControls& controls, DialogSession& session);
    void Finish();

    platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam) override;

private:
    DialogLayout m_layout;
    DialogControls* m_controls = nullptr;
    DialogSession* m_session = nullptr;
    platform::HWND m_hwnd = nullptr;
    std::string m_caption;
    bool m_inDoModal = false;
};

// The caption of validation messages of every dialog; empty (the default) uses the application's
// name.
void SetDialogMessageCaption(std::string caption);

} // namespace fw
