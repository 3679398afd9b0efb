#pragma once

// The Qt window of a dialog layout: widgets built from the layout in dialog units converted with
// the dialog font's metrics, and the controls interface over them. Used by the modal runner of
// fw::Dialog and by the platform's dialog host; not for program code.

#include "framework/DataExchange.h"
#include "framework/DialogLayout.h"

#include <QDialog>

#include <functional>
#include <map>

class QKeyEvent;
class QWidget;

namespace fw {

// Texts of the system (Windows-1252 bytes) to Qt and back; characters without a byte become "?".
QString TextToQt(const std::string& bytes);
std::string TextFromQt(const QString& text);

// The window a dialog is shown over: the running modal dialog, else the main frame's window,
// else the active window.
QWidget* DialogOwnerWindow();

class DialogWindow : public QDialog, public DialogControls {
public:
    // `notify` gets every control notification (id, code); Esc and the close box arrive as
    // (IDCANCEL, BN_CLICKED) and end the window only through End.
    DialogWindow(const DialogLayout& layout, QWidget* parent,
                 std::function<void(int id, int code)> notify);
    ~DialogWindow() override;

    // Ends the modal loop with `result` (safe to call from a notification).
    void End(int result);
    // Runs modally (application-modal); answers the result given to End.
    int RunModal();

    QWidget* Control(int id) const;
    DialogBaseUnits BaseUnits() const { return m_units; }
    // The base units of a font's metrics (average letter width rounded, cell height).
    static DialogBaseUnits BaseUnitsOf(const QFont& font);

    // DialogControls.
    bool HasControl(int id) const override;
    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    void SetLimitText(int id, int maxChars) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    int AddString(int id, const std::string& text) override;
    void ResetContent(int id) override;
    int GetCount(int id) const override;
    std::string GetItemText(int id, int index) const override;
    void SetFocus(int id) override;
    void EnableWindow(int id, bool enable) override;
    std::vector<int> RadioGroup(int firstId) const override;

    // Multiple-selection lists.
    bool GetSel(int id, int index) const;
    bool SetSel(int id, int index, bool selected); // index -1: every item

protected:
    void reject() override;
    // Enter without a default button is the OK command, as in the platform's dialogs.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Notify(int id, int code);
    void RadioClicked(int id);
    void FollowLimit(int id);

    DialogLayout m_layout;
    std::function<void(int, int)> m_notify;
    std::map<int, QWidget*> m_controls;
    std::map<QObject*, int> m_editIds;
    std::map<int, int> m_limits; // edit id -> the most characters the user may type
    DialogBaseUnits m_units;
    bool m_ending = false;
    int m_programmatic = 0; // > 0 while code changes a list's selection
};

} // namespace fw
