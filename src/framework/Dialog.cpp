/*
 * Carries a dialog from DoModal to its result and leaves the showing to a DialogRunner. Begin
 * connects the controls, the session and a window handle, and Finish clears all three; m_controls
 * being set is what counts as running. In between, OnOK ends the session only if the exchange
 * succeeded, whereas OnCancel ends it without reading.
 */
#include "framework/Dialog.h"

namespace fw {

DialogSession::~DialogSession() = default;
DialogRunner::~DialogRunner() = default;

namespace {
DialogRunner* g_runner = nullptr;
// A function-local static is built on first use, so the caption can be set during static
// initialisation too.
std::string& DefaultCaption() {
    static std::string caption;
    return caption;
}
} // namespace

// The Qt runner (DialogQt.cpp); null while no QApplication exists.
DialogRunner* DefaultDialogRunner();

DialogRunner* SetDialogRunner(DialogRunner* runner) {
    // The previous runner is returned as stored, so null stands for the default and can be passed
    // back to restore it.
    DialogRunner* previous = g_runner;
    g_runner = runner;
    return previous;
}

DialogRunner* GetDialogRunner() {
    return g_runner ? g_runner : DefaultDialogRunner();
}

void SetDialogMessageCaption(std::string caption) {
    DefaultCaption() = std::move(caption);
}

Dialog::Dialog(DialogLayout layout) : m_layout(std::move(layout)) {}

Dialog::~Dialog() {
    if (m_hwnd)
        platform::DestroyWindowHandle(m_hwnd);
}

int Dialog::DoModal() {
    // m_inDoModal covers the time before the runner calls Begin; IsRunning covers a dialog that
    // was begun without DoModal.
    if (m_inDoModal || IsRunning())
        return -1;
    DialogRunner* runner = GetDialogRunner();
    if (!runner)
        return -1;
    m_inDoModal = true;
    const int result = runner->RunModal(*this);
    m_inDoModal = false;
    return result;
}

void Dialog::EndDialog(int result) {
    if (m_session)
        m_session->End(result);
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!m_controls)
        return false;
    // Each call builds a fresh exchange, so an earlier failure doesn't block the next attempt.
    DataExchange dx(*m_controls, saveAndValidate, m_caption.empty() ? DefaultCaption() : m_caption);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool Dialog::ReadControlsQuietly() {
    if (!m_controls)
        return false;
    DataExchange dx(*m_controls, true, m_caption.empty() ? DefaultCaption() : m_caption);
    dx.SetQuiet(true);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnCommand(int id, int code) {
    if (code != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

platform::LRESULT Dialog::OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM) {
    return 0;
}

void Dialog::Begin(DialogControls& controls, DialogSession& session) {
    m_controls = &controls;
    m_session = &session;
    if (!m_hwnd)
        m_hwnd = platform::CreateWindowHandle(this);
}

void Dialog::Finish() {
    if (m_hwnd)
        platform::DestroyWindowHandle(m_hwnd);
    m_hwnd = nullptr;
    m_controls = nullptr;
    m_session = nullptr;
}

platform::LRESULT Dialog::HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
    // A message arriving outside Begin and Finish is answered with 0 and never reaches OnMessage.
    if (!IsRunning())
        return 0;
    return OnMessage(message, wParam, lParam);
}

} // namespace fw
