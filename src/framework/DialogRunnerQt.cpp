// The modal runner of fw::Dialog on Qt: a DialogWindow built from the dialog's layout, owned by
// the main window (so a dialog without an owner still blocks it), run application-modal.

#include "framework/Dialog.h"
#include "framework/DialogWindow.h"

#include <QApplication>

namespace fw {

namespace {

class QtDialogRunner final : public DialogRunner {
public:
    int RunModal(Dialog& dialog) override {
        struct Session final : DialogSession {
            DialogWindow* window = nullptr;
            bool ended = false;
            int result = IDCANCEL;
            void End(int r) override {
                ended = true;
                result = r;
                window->End(r);
            }
        } session;
        DialogWindow window(dialog.Layout(), DialogOwnerWindow(),
                            [&dialog](int id, int code) { dialog.OnCommand(id, code); });
        session.window = &window;
        dialog.Begin(window, session);
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        dialog.OnInitDialog();
        // A dialog that ended during its initialisation never enters the loop.
        const int result = session.ended ? session.result : window.RunModal();
        dialog.Finish();
        return result;
    }
};

} // namespace

DialogRunner* DefaultDialogRunner() {
    static QtDialogRunner runner;
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? &runner : nullptr;
}

} // namespace fw
