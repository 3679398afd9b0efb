#pragma once

// Drives a dialog without a window and without a nested loop, for tests of dialog classes: a
// fake control map built from the dialog's layout stands in for the widgets, and the runner
// plays the user (typing, clicking, choosing, focusing) and reports how the dialog ended.
//
//   dPhraseMode dlg; dlg.m_pass = 0;
//   fw::DialogTestRunner run(dlg);
//   run.Open();                        // OnInitDialog: the controls are filled
//   run.Type(1063, "50");
//   run.Click(fw::IDOK);               // OnOK: read back, validate, end
//   EXPECT_EQ(run.Result(), fw::IDOK);
//
// Message boxes go through platform::MessageBox (install a recording hook to see them).
// Posted messages reach the dialog through DeliverPosted, as the modal loop would deliver them.

#include "framework/Dialog.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// The controls of a layout as plain values. Notifications go to the dialog's OnCommand.
class FakeDialogControls : public DialogControls {
public:
    struct Control {
        ControlKind kind = ControlKind::Label;
        std::string text;
        int check = 0;
        int limit = 0; // 0: none
        int selection = -1;
        bool enabled = true;
        std::vector<std::string> items;
        std::vector<bool> selected; // multi-selection list boxes
    };

    FakeDialogControls(const DialogLayout& layout, Dialog* notify);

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

    // The control's state, or null for an unknown id.
    const Control* Find(int id) const;
    Control* Find(int id);
    // The control that has the focus (0: none yet).
    int Focus() const { return m_focus; }
    // Moves the focus as the user would: EN_KILLFOCUS to the edit that had it, EN_SETFOCUS to an
    // edit that gets it.
    void MoveFocus(int id);

private:
    void Notify(int id, int code);

    const DialogLayout& m_layout;
    Dialog* m_dialog;
    std::map<int, Control> m_controls;
    int m_focus = 0;
};

class DialogTestRunner : private DialogSession {
public:
    explicit DialogTestRunner(Dialog& dialog);
    ~DialogTestRunner() override;

    // Starts the dialog (OnInitDialog); false when it ended during its initialisation.
    bool Open();

    // The user's actions. Each does nothing once the dialog has ended.
    // Focuses the edit and replaces its text (cut to its limit); EN_CHANGE when it changed.
    void Type(int id, const std::string& text);
    // Buttons: BN_CLICKED. Check boxes toggle first, radio buttons check themselves and clear
    // the rest of their group first.
    void Click(int id);
    // Combo and list boxes: the selection becomes `index`, then CBN_SELCHANGE.
    void Choose(int id, int index);
    void Focus(int id);
    // Delivers the messages posted so far (platform::DispatchPostedMessages); a dialog that ends
    // in one of them is closed afterwards.
    void DeliverPosted();
    // Esc or the close box.
    void Close() { Click(IDCANCEL); }

    bool IsOpen() const { return m_open; }
    // The value given to EndDialog; none while open.
    std::optional<int> Result() const { return m_result; }
    FakeDialogControls& Controls() { return m_controls; }

private:
    void End(int result) override;
    void CheckEnd();

    Dialog& m_dialog;
    FakeDialogControls m_controls;
    bool m_open = false;
    bool m_endRequested = false;
    std::optional<int> m_result;
};

} // namespace fw
