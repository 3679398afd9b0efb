#pragma once

// Dialog data exchange: moving member values into a dialog's controls and back, with the
// validation checks and messages of the class library.
//
// A dialog's DoDataExchange calls the DDX_ and DDV_ functions below in field order. Filling
// (SaveAndValidate() false) puts each value into its control; reading (true) takes each value
// back and checks it. The first failed read or check shows its message (a message box with the
// exclamation icon), puts the focus on the field it concerns (an edit gets its text selected)
// and stops the exchange: every later DDX_/DDV_ call of the same exchange does nothing, and the
// caller (Dialog::UpdateData) reports failure, so OK keeps the dialog open. A DDV_ check applies
// to the field of the DDX_ call right before it.
//
// Number texts: blanks before and after the number are allowed, nothing else. A signed field
// takes an optional "-" or "+"; an unsigned field takes no sign. A number beyond the field's
// width counts as no number. Texts are bytes (Windows-1252), passed through unchanged.
//
// UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

// Control notification codes, as the controls report them to their dialog.
enum : int {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    LBN_SELCHANGE = 1,
};

// The controls of a shown dialog, by id: what the data exchange and the dialog's handlers use.
// Implemented by the Qt dialog and by the fake control map of the tests. Calls on an id that is
// no control of the dialog do nothing and answer empty, 0 or -1.
//
// Notifications: SetText raises EN_CHANGE on an edit only when the text changes, whether the
// change comes from the user or from code (so a change handler that sets its own edit's text
// again ends); SetCurSel raises no notification (as on the platform), the user's choice raises
// CBN_SELCHANGE / LBN_SELCHANGE.
class DialogControls {
public:
    virtual ~DialogControls();

    virtual bool HasControl(int id) const = 0;
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    // The most characters the user can type into an edit (0: no limit).
    virtual void SetLimitText(int id, int maxChars) = 0;
    // 0 unchecked, 1 checked (2, indeterminate, is shown unchecked and read back as 0).
    virtual int GetCheck(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    // Combo boxes and list boxes: -1 for no selection.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual int AddString(int id, const std::string& text) = 0; // the new index, or -1
    virtual void ResetContent(int id) = 0;
    virtual int GetCount(int id) const = 0;
    virtual std::string GetItemText(int id, int index) const = 0;
    // Focus to the control; an edit's text gets selected.
    virtual void SetFocus(int id) = 0;
    virtual void EnableWindow(int id, bool enable) = 0;
    // The radio buttons of the group starting at `firstId`, in tab order.
    virtual std::vector<int> RadioGroup(int firstId) const = 0;
};

// The framework's validation messages (texts as the system shows them).
inline constexpr const char* kMsgParseInt = "Please enter an integer.";
inline constexpr const char* kMsgParseUInt = "Please enter a positive integer.";
inline constexpr const char* kMsgRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kMsgMaxChars = "Please enter no more than %1 characters.";

class DataExchange {
public:
    // `caption` is the caption of the validation message boxes; empty: the application's name.
    DataExchange(DialogControls& controls, bool saveAndValidate, std::string caption = {});

    bool SaveAndValidate() const { return m_save; }
    // A quiet exchange fails without a message and leaves the focus where it is.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    bool Failed() const { return m_failed; }
    DialogControls& Controls() { return m_controls; }

    // The field the next DDV_ check concerns; called by the DDX_ functions.
    void PrepareCtrl(int id);
    // Shows `message`, focuses the prepared field and stops the exchange.
    void Fail(const std::string& message);
    // The field the checks apply to (0 before the first DDX_ call: a failure then focuses
    // nothing).
    int LastControl() const { return m_lastControl; }

private:
    DialogControls& m_controls;
    bool m_save;
    bool m_failed = false;
    bool m_quiet = false;
    int m_lastControl = 0;
    std::string m_caption;
};

// Fills `text` with "%1" and "%2" replaced by `a` and `b` (each replaced once, left to right).
std::string FormatMessage(const std::string& text, const std::string& a, const std::string& b = {});

// Edits holding numbers. The byte field reads as an unsigned number and fails above 255 with the
// range message for 0 and 255.
void DDX_Text(DataExchange& dx, int id, std::int32_t& value);
void DDX_Text(DataExchange& dx, int id, std::uint32_t& value);
void DDX_Text(DataExchange& dx, int id, std::uint8_t& value);
// Edits and statics holding text.
void DDX_Text(DataExchange& dx, int id, std::string& value);
// A check box: 0, 1 (or 2) both ways.
void DDX_Check(DataExchange& dx, int id, std::int32_t& value);
// A radio group, by its first button: the index of the checked button in group order, -1 for
// none. Filling with an index outside the group checks no button.
void DDX_Radio(DataExchange& dx, int firstId, std::int32_t& value);
// The selected index of a combo box or list box, -1 for none.
void DDX_CBIndex(DataExchange& dx, int id, std::int32_t& index);

// Range checks on the field just exchanged; reading only.
void DDV_MinMaxInt(DataExchange& dx, std::int32_t value, std::int32_t min, std::int32_t max);
void DDV_MinMaxUInt(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max);
void DDV_MinMaxByte(DataExchange& dx, std::uint8_t value, std::uint8_t min, std::uint8_t max);
// Text length: filling sets the edit's limit to `maxChars`; reading fails a longer text.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int maxChars);

} // namespace fw
