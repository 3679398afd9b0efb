/*
 * Plays a user against a dialog whose controls are plain values in a map, so neither a window nor
 * an event loop is needed. Open binds the dialog to the map and runs its initialisation; later
 * actions change a control, send the matching commands and then call CheckEnd. A request to end is
 * only recorded while dialog code runs, and Finish follows once that code has returned. Typing,
 * clicking, choosing and focusing are ignored before Open and after the end.
 */
#include "framework/DialogTestRunner.h"

namespace fw {

FakeDialogControls::FakeDialogControls(const DialogLayout& layout, Dialog* notify)
    : m_layout(layout), m_dialog(notify) {
    for (const DialogItem& item : layout.items) {
        // Static items share one id, so they cannot be addressed and stay out of the map.
        if (item.id == IDC_STATIC)
            continue;
        Control c;
        c.kind = item.kind;
        // Edits and lists start empty whatever text the layout carries; the other kinds start with
        // their caption.
        if (item.kind != ControlKind::Edit && item.kind != ControlKind::DropList &&
            item.kind != ControlKind::ListBox)
            c.text = item.text;
        c.enabled = !(item.style & kDisabled);
        // emplace keeps the first item when an id repeats, which agrees with DialogLayout::Find.
        m_controls.emplace(item.id, std::move(c));
    }
}

const FakeDialogControls::Control* FakeDialogControls::Find(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

FakeDialogControls::Control* FakeDialogControls::Find(int id) {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

void FakeDialogControls::Notify(int id, int code) {
    if (m_dialog)
        m_dialog->OnCommand(id, code);
}

bool FakeDialogControls::HasControl(int id) const {
    return Find(id) != nullptr;
}

std::string FakeDialogControls::GetText(int id) const {
    const Control* c = Find(id);
    if (!c)
        return {};
    if (c->kind == ControlKind::DropList)
        return c->selection >= 0 ? c->items[static_cast<std::size_t>(c->selection)] : std::string{};
    return c->text;
}

void FakeDialogControls::SetText(int id, const std::string& text) {
    Control* c = Find(id);
    // Returning on equal text keeps a change handler that writes the same text back from calling
    // itself without end.
    if (!c || c->text == text)
        return;
    c->text = text;
    if (c->kind == ControlKind::Edit)
        Notify(id, EN_CHANGE);
}

void FakeDialogControls::SetLimitText(int id, int maxChars) {
    if (Control* c = Find(id))
        c->limit = maxChars;
}

int FakeDialogControls::GetCheck(int id) const {
    const Control* c = Find(id);
    // Only state 1 reads as checked, so a stored 2 comes back as 0.
    return c && c->check == 1 ? 1 : 0;
}

void FakeDialogControls::SetCheck(int id, int state) {
    if (Control* c = Find(id))
        c->check = state;
}

int FakeDialogControls::GetCurSel(int id) const {
    const Control* c = Find(id);
    return c ? c->selection : -1;
}

void FakeDialogControls::SetCurSel(int id, int index) {
    Control* c = Find(id);
    if (!c)
        return;
    // An index outside the items clears the selection: with three items, 3 becomes -1.
    c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int FakeDialogControls::AddString(int id, const std::string& text) {
    Control* c = Find(id);
    if (!c || (c->kind != ControlKind::DropList && c->kind != ControlKind::ListBox))
        return -1;
    c->items.push_back(text);
    // Grows in step with items, so one index serves both vectors.
    c->selected.push_back(false);
    return static_cast<int>(c->items.size()) - 1;
}

void FakeDialogControls::ResetContent(int id) {
    if (Control* c = Find(id)) {
        c->items.clear();
        c->selected.clear();
        c->selection = -1;
    }
}

int FakeDialogControls::GetCount(int id) const {
    const Control* c = Find(id);
    return c ? static_cast<int>(c->items.size()) : -1;
}

std::string FakeDialogControls::GetItemText(int id, int index) const {
    const Control* c = Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return {};
    return c->items[static_cast<std::size_t>(index)];
}

void FakeDialogControls::SetFocus(int id) {
    // Sends no notification, unlike MoveFocus, which stands for the user's own move.
    if (Find(id))
        m_focus = id;
}

void FakeDialogControls::MoveFocus(int id) {
    if (!Find(id) || id == m_focus)
        return;
    const int old = m_focus;
    // Updated before the notifications, so a handler that asks for the focus already sees the new
    // control.
    m_focus = id;
    if (const Control* o = Find(old); o && o->kind == ControlKind::Edit)
        Notify(old, EN_KILLFOCUS);
    if (Find(id)->kind == ControlKind::Edit)
        Notify(id, EN_SETFOCUS);
}

void FakeDialogControls::EnableWindow(int id, bool enable) {
    if (Control* c = Find(id))
        c->enabled = enable;
}

std::vector<int> FakeDialogControls::RadioGroup(int firstId) const {
    return m_layout.RadioGroup(firstId);
}

DialogTestRunner::DialogTestRunner(Dialog& dialog)
    : m_dialog(dialog), m_controls(dialog.Layout(), &dialog) {}

DialogTestRunner::~DialogTestRunner() {
    if (m_open)
        m_dialog.Finish();
}

bool DialogTestRunner::Open() {
    // A runner serves one run: m_result stays set after the end, so a second Open is refused.
    if (m_open || m_result)
        return false;
    m_dialog.Begin(m_controls, *this);
    // Must be set before OnInitDialog, or CheckEnd would not finish a dialog that ends while
    // initialising.
    m_open = true;
    m_dialog.OnInitDialog();
    CheckEnd();
    return m_open;
}

void DialogTestRunner::End(int result) {
    // Called from inside dialog code, so it only records the wish; a second End before CheckEnd
    // replaces the result.
    m_endRequested = true;
    m_result = result;
}

void DialogTestRunner::CheckEnd() {
    if (m_open && m_endRequested) {
        // Cleared before Finish, so neither a nested CheckEnd nor the destructor can finish the
        // dialog twice.
        m_open = false;
        m_dialog.Finish();
    }
}

void DialogTestRunner::Type(int id, const std::string& text) {
    if (!m_open)
        return;
    const FakeDialogControls::Control* c = m_controls.Find(id);
    if (!c || !c->enabled)
        return;
    m_controls.MoveFocus(id);
    std::string typed = text;
    // SetText does not apply the limit, so typing cuts here, in bytes: limit 3 turns "1234" into
    // "123".
    if (c->limit > 0 && static_cast<int>(typed.size()) > c->limit)
        typed.resize(static_cast<std::size_t>(c->limit));
    m_controls.SetText(id, typed);
    CheckEnd();
}

void DialogTestRunner::Click(int id) {
    if (!m_open)
        return;
    FakeDialogControls::Control* c = m_controls.Find(id);
    if (!c || !c->enabled)
        return;
    if (c->kind == ControlKind::CheckBox)
        c->check = c->check == 1 ? 0 : 1;
    if (c->kind == ControlKind::RadioButton) {
        // The group is the one this button belongs to: from the nearest group start before it.
        const auto& items = m_dialog.Layout().items;
        // Ends as the last marked radio button up to the clicked one. With 10 (kGroup), 11, 12
        // (kGroup), 13, a click on 13 gives 12, so 10 and 11 keep their state.
        int first = id;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind == ControlKind::RadioButton && (items[i].style & kGroup))
                first = items[i].id;
            if (items[i].id == id)
                break;
        }
        for (int other : m_controls.RadioGroup(first))
            m_controls.SetCheck(other, other == id ? 1 : 0);
    }
    // The focus moves before the command, so an edit being left reports EN_KILLFOCUS ahead of
    // BN_CLICKED.
    if (c->kind != ControlKind::Edit)
        m_controls.MoveFocus(id);
    if (m_open)
        m_dialog.OnCommand(id, BN_CLICKED);
    CheckEnd();
}

void DialogTestRunner::Choose(int id, int index) {
    if (!m_open)
        return;
    FakeDialogControls::Control* c = m_controls.Find(id);
    if (!c || !c->enabled)
        return;
    m_controls.MoveFocus(id);
    m_controls.SetCurSel(id, index);
    // Sent even when the selection stays the same.
    m_dialog.OnCommand(id, CBN_SELCHANGE);
    CheckEnd();
}

void DialogTestRunner::DeliverPosted() {
    platform::DispatchPostedMessages();
    CheckEnd();
}

void DialogTestRunner::Focus(int id) {
    if (!m_open)
        return;
    m_controls.MoveFocus(id);
    CheckEnd();
}

} // namespace fw
