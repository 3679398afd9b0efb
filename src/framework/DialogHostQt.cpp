/*
 * Shows platform dialog templates as Qt windows and drives them through their dialog procedure.
 * DialogBoxParam converts the template, registers a Running record under a new window handle,
 * sends WM_INITDIALOG and then runs the window modally. Button clicks go to the procedure as
 * WM_COMMAND. The procedure calls back into EndDialog and the list functions with that handle, and
 * m_running leads from it to the window.
 */
#include "framework/DialogHostQt.h"

#include "framework/DialogWindow.h"

#include <QApplication>
#include <QMainWindow>

namespace fw {

namespace {

DialogLayout ToLayout(const platform::DialogTemplate& t) {
    DialogLayout layout;
    layout.caption = t.caption;
    layout.width = t.width;
    layout.height = t.height;
    for (const platform::DialogControl& c : t.controls) {
        DialogItem item;
        item.id = c.id;
        item.text = c.text;
        item.x = c.x;
        item.y = c.y;
        item.width = c.width;
        item.height = c.height;
        switch (c.kind) {
        case platform::DialogControl::Kind::Label:
            item.kind = ControlKind::Label;
            // Template controls carry no style of their own here: each label is centred and each
            // list allows multiple selection.
            item.style = kCentre;
            break;
        case platform::DialogControl::Kind::MultiSelectList:
            item.kind = ControlKind::ListBox;
            item.style = kMultiSelect;
            break;
        case platform::DialogControl::Kind::Button:
            item.kind = ControlKind::Button;
            break;
        case platform::DialogControl::Kind::DefaultButton:
            item.kind = ControlKind::DefaultButton;
            break;
        }
        layout.items.push_back(std::move(item));
    }
    return layout;
}

} // namespace

// Lives on the stack of DialogBoxParam for one dialog run. As the handle's message target it
// passes messages sent to that handle on to the procedure.
struct QtDialogHost::Running final : platform::MessageTarget {
    platform::DialogProc proc = nullptr;
    platform::HWND hwnd = nullptr;
    DialogWindow* window = nullptr;
    bool ended = false;
    platform::LRESULT result = 0;
    platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam) override {
        return proc(hwnd, message, wParam, lParam);
    }
};

// Installs itself as the platform's dialog host and keeps the one it replaces for the destructor
// to restore. Hosts that overlap must therefore be destroyed in reverse order.
QtDialogHost::QtDialogHost() : m_previous(platform::SetDialogHost(this)) {}

QtDialogHost::~QtDialogHost() {
    platform::SetDialogHost(m_previous);
}

platform::LRESULT QtDialogHost::DialogBoxParam(const platform::DialogTemplate& dialog,
                                               platform::HWND, platform::DialogProc proc,
                                               platform::LPARAM initParam) {
    // Without a procedure or a QApplication no window can be run, and the answer is -1.
    if (!proc || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return -1;
    Running run;
    run.proc = proc;
    run.hwnd = platform::CreateWindowHandle(&run);
    // The callback holds `run` by reference; `run` is declared first and so outlives the window.
    // Clicks that arrive after EndDialog are dropped, and notifications other than clicks are not
    // forwarded.
    DialogWindow window(ToLayout(dialog), DialogOwnerWindow(), [&run](int id, int code) {
        if (code == BN_CLICKED && !run.ended)
            run.proc(run.hwnd, platform::WM_COMMAND, static_cast<platform::WPARAM>(id), 0);
    });
    run.window = &window;
    // Registered before WM_INITDIALOG, because the procedure may already fill lists or call
    // EndDialog through the handle while handling it.
    m_running[run.hwnd] = &run;
    run.proc(run.hwnd, platform::WM_INITDIALOG, 0, initParam);
    platform::LRESULT result = run.result;
    // A procedure that ends the dialog during WM_INITDIALOG gets its result returned without the
    // window being shown.
    if (!run.ended) {
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        window.RunModal();
        result = run.result;
    }
    // Once erased, the handle is unknown to EndDialog and the list functions, so `run` and
    // `window` can't be reached through the map after they are gone.
    m_running.erase(run.hwnd);
    platform::DestroyWindowHandle(run.hwnd);
    return result;
}

bool QtDialogHost::EndDialog(platform::HWND dialog, platform::LRESULT result) {
    auto it = m_running.find(dialog);
    if (it == m_running.end())
        return false;
    Running& run = *it->second;
    run.ended = true;
    // The full LRESULT is kept here, since the window's End takes an int; DialogBoxParam returns
    // this stored value.
    run.result = result;
    run.window->End(static_cast<int>(result));
    return true;
}

// Null for a handle that isn't running. The list functions below turn that into doing nothing, -1
// or false.
DialogWindow* QtDialogHost::Window(platform::HWND dialog) const {
    auto it = m_running.find(dialog);
    return it == m_running.end() ? nullptr : it->second->window;
}

void QtDialogHost::ListResetContent(platform::HWND dialog, int control) {
    if (DialogWindow* w = Window(dialog))
        w->ResetContent(control);
}

int QtDialogHost::ListAddString(platform::HWND dialog, int control, const std::string& text) {
    DialogWindow* w = Window(dialog);
    return w ? w->AddString(control, text) : -1;
}

int QtDialogHost::ListCount(platform::HWND dialog, int control) {
    DialogWindow* w = Window(dialog);
    return w ? w->GetCount(control) : -1;
}

bool QtDialogHost::ListSetSel(platform::HWND dialog, int control, int index, bool selected) {
    DialogWindow* w = Window(dialog);
    return w && w->SetSel(control, index, selected);
}

bool QtDialogHost::ListGetSel(platform::HWND dialog, int control, int index) {
    DialogWindow* w = Window(dialog);
    return w && w->GetSel(control, index);
}

} // namespace fw
