/*
 * Builds real Qt widgets from a dialog layout and links them to the dialog in both directions.
 * Widget signals become Notify calls with a control id and a notification code, while the dialog
 * reads and writes widgets through accessors that take an id. Build fills the id map; the
 * accessors look a widget up there and cast it to the types they support, so an unknown id or
 * unsuited kind gives a default value or no effect. Text is Windows-1252 bytes on the dialog's
 * side and QString on Qt's. Once End has set m_ending, Notify passes nothing on.
 */
#include "framework/DialogWindow.h"

#include "framework/App.h"
#include "framework/Frame.h"
#include "framework/QtBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace fw {

namespace {

// The code points of bytes 0x80 to 0x9F in Windows-1252 (0 where the byte is unassigned and
// kept as its Latin-1 control character).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Each byte becomes exactly one QChar, so lengths and text limits count the same on both sides.
// Only bytes 0x80 to 0x9F go through the table; the others keep their value as the code point.
QString TextToQt(const std::string& bytes) {
    QString s;
    s.reserve(static_cast<qsizetype>(bytes.size()));
    // The unsigned type matters: where char is signed, bytes above 0x7F would be negative and miss
    // the range test below.
    for (unsigned char c : bytes) {
        char16_t u = c;
        if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80])
            u = kCp1252High[c - 0x80];
        s.append(QChar(u));
    }
    return s;
}

// The reverse of TextToQt. A character without a Windows-1252 byte becomes '?', and one stored as
// a surrogate pair becomes two of them.
std::string TextFromQt(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        // These code units are their own byte. In the 0x80 to 0x9F range that holds only where the
        // table has 0; U+0080 itself falls through to the search and ends as '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) ||
            (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0)) {
            out += static_cast<char>(u);
            continue;
        }
        // The position in the table gives the byte: U+2026 sits at index 5 and becomes 0x85.
        const auto* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), u);
        out += hit != std::end(kCp1252High) && u != 0
                   ? static_cast<char>(0x80 + (hit - std::begin(kCp1252High)))
                   : '?';
    }
    return out;
}

namespace {
QString FromBytes(const std::string& bytes) {
    return TextToQt(bytes);
}
std::string ToBytes(const QString& text) {
    return TextFromQt(text);
}
} // namespace

// A dialog opened from another dialog must belong to that one, so the active modal widget comes
// first, then the main window. The last resort may be null, which leaves the dialog without a
// parent.
QWidget* DialogOwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (MainFrame* main = GetMainWnd())
        if (QMainWindow* window = QtFrameWindow(*main))
            return window;
    return QApplication::activeWindow();
}

DialogBaseUnits DialogWindow::BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    // The string holds 52 letters. Dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it: a width of 340 gives 13, then 14 / 2 = 7. The minimum of 1 keeps scaled
    // sizes from collapsing to zero.
    const int letters =
        fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {std::max(1, (letters / 26 + 1) / 2), std::max(1, fm.height())};
}

DialogWindow::DialogWindow(const DialogLayout& layout, QWidget* parent,
                           std::function<void(int, int)> notify)
    : QDialog(parent), m_layout(layout), m_notify(std::move(notify)) {
    setWindowTitle(FromBytes(m_layout.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Has to precede Build, which scales the window and its items with these units.
    m_units = BaseUnitsOf(font());
    Build();
}

DialogWindow::~DialogWindow() = default;

void DialogWindow::Build() {
    const PixelRect size = DialogUnitsToPixels(0, 0, m_layout.width, m_layout.height, m_units);
    // Controls sit at absolute positions with no Qt layout to move them, so the window cannot be
    // resized.
    setFixedSize(size.width, size.height);
    std::vector<QGroupBox*> groups;
    for (const DialogItem& item : m_layout.items) {
        const QString text = FromBytes(item.text);
        const PixelRect r = DialogUnitsToPixels(item.x, item.y, item.width, item.height, m_units);
        QWidget* w = nullptr;
        // The lambdas below capture this copy by value, because they run after the loop has ended.
        const int id = item.id;
        switch (item.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, this);
            if (item.style & kCentre)
                label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            // Comes after the kCentre test on purpose: a sunken label is centred both ways,
            // whichever alignment was set before.
            if (item.style & kSunken) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setAlignment(Qt::AlignCenter);
            }
            w = label;
            break;
        }
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(text, this);
            groups.push_back(box);
            w = box;
            break;
        }
        case ControlKind::Edit:
            if (item.style & kMultiLine) {
                auto* edit = new QPlainTextEdit(this);
                edit->setReadOnly(item.style & kReadOnly);
                // textChanged also fires when code sets the text, so EN_CHANGE reports typed and
                // programmatic changes alike.
                connect(edit, &QPlainTextEdit::textChanged, this,
                        [this, id] { Notify(id, EN_CHANGE); });
                w = edit;
            } else {
                auto* edit = new QLineEdit(this);
                edit->setReadOnly(item.style & kReadOnly);
                connect(edit, &QLineEdit::textChanged, this, [this, id] {
                    FollowLimit(id); // an overlong text, once shortened, stays within the limit
                    Notify(id, EN_CHANGE);
                });
                w = edit;
            }
            // QLineEdit and QPlainTextEdit have no signal for gaining focus, so eventFilter
            // watches the focus events and finds the id through m_editIds.
            w->installEventFilter(this);
            m_editIds[w] = id;
            break;
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, this);
            // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would
            // then take Enter away from the layout's default button.
            button->setAutoDefault(false);
            button->setDefault(item.kind == ControlKind::DefaultButton);
            connect(button, &QPushButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
            w = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            // clicked, unlike toggled, is not emitted by setChecked, so SetCheck raises no
            // BN_CLICKED.
            connect(box, &QCheckBox::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
            w = box;
            break;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, this);
            // Groups follow the layout's group marks, not Qt's parent-wide exclusivity.
            radio->setAutoExclusive(false);
            // The group is settled before the dialog hears of the click, so its handler reads the
            // new state. Without auto-exclusivity a click on a checked radio button unchecks it;
            // RadioClicked checks it again.
            connect(radio, &QRadioButton::clicked, this, [this, id] {
                RadioClicked(id);
                Notify(id, BN_CLICKED);
            });
            w = radio;
            break;
        }
        case ControlKind::DropList: {
            auto* combo = new QComboBox(this);
            // activated comes only from the user's choice, even of the same item, so changes made
            // by code need no guard here.
            connect(combo, &QComboBox::activated, this, [this, id] { Notify(id, CBN_SELCHANGE); });
            w = combo;
            // The layout's height includes the dropped list; the closed box keeps its own.
            w->setGeometry(r.x, r.y, r.width, combo->sizeHint().height());
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(this);
            list->setSelectionMode((item.style & kMultiSelect)
                                       ? QAbstractItemView::MultiSelection
                                       : QAbstractItemView::SingleSelection);
            // This signal also fires for selections made by code; m_programmatic is above zero
            // during those and mutes them.
            connect(list, &QListWidget::itemSelectionChanged, this, [this, id] {
                if (m_programmatic == 0)
                    Notify(id, LBN_SELCHANGE);
            });
            w = list;
            break;
        }
        case ControlKind::Picture:
            w = new QLabel(this);
            break;
        }
        if (item.kind != ControlKind::DropList)
            w->setGeometry(r.x, r.y, r.width, r.height);
        if (item.style & kDisabled)
            w->setEnabled(false);
        // The first item with an id wins, as in DialogLayout::Find. Static items exist as widgets
        // but cannot be reached by id.
        if (id != IDC_STATIC && !m_controls.count(id))
            m_controls[id] = w;
    }
    // Group frames stay behind the controls they surround.
    for (QGroupBox* box : groups)
        box->lower();
}

void DialogWindow::Notify(int id, int code) {
    if (m_notify && !m_ending)
        m_notify(id, code);
}

// Looks for the last marked radio button up to the clicked one and sets that whole group. SetCheck
// emits no clicked signal, so this does not call itself again.
void DialogWindow::RadioClicked(int id) {
    const auto& items = m_layout.items;
    int first = id;
    for (const DialogItem& item : items) {
        if (item.kind == ControlKind::RadioButton && (item.style & kGroup))
            first = item.id;
        if (item.id == id)
            break;
    }
    for (int other : m_layout.RadioGroup(first))
        SetCheck(other, other == id ? 1 : 0);
}

void DialogWindow::End(int result) {
    // Set before done(), because hiding the window can take the focus from an edit and would send
    // EN_KILLFOCUS to a dialog that has already ended.
    m_ending = true;
    done(result);
}

int DialogWindow::RunModal() {
    setWindowModality(Qt::ApplicationModal);
    // Runs a nested event loop until done() and returns the result given to End. An End made
    // before this call does not stop the loop, so the caller has to check for that first.
    return exec();
}

// QDialog::reject is not called, so the window stays open unless the dialog answers with End.
void DialogWindow::reject() {
    // Esc and the close box are the Cancel command; the dialog decides whether it ends.
    if (!m_ending)
        Notify(IDCANCEL, BN_CLICKED);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        bool hasDefault = false;
        for (QPushButton* button : findChildren<QPushButton*>())
            hasDefault = hasDefault || (button->isDefault() && button->isEnabled());
        // With no enabled default button, Enter is sent as IDOK even if the layout has no such
        // control. Otherwise QDialog handles the key and clicks the default button.
        if (!hasDefault) {
            event->accept();
            Notify(IDOK, BN_CLICKED);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto it = m_editIds.find(watched);
        if (it != m_editIds.end())
            Notify(it->second, event->type() == QEvent::FocusIn ? EN_SETFOCUS : EN_KILLFOCUS);
    }
    // Focus events are only observed; passing them on lets the edit still handle them.
    return QDialog::eventFilter(watched, event);
}

QWidget* DialogWindow::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

bool DialogWindow::HasControl(int id) const {
    return Control(id) != nullptr;
}

std::string DialogWindow::GetText(int id) const {
    QWidget* w = Control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return ToBytes(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return ToBytes(e->toPlainText());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return ToBytes(c->currentText());
    if (auto* l = qobject_cast<QLabel*>(w))
        return ToBytes(l->text());
    // QAbstractButton covers push buttons, check boxes and radio buttons in one cast. A list box
    // matches none of the casts and gives an empty text.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return ToBytes(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return ToBytes(g->title());
    return {};
}

void DialogWindow::SetText(int id, const std::string& text) {
    // May be null; qobject_cast then gives null as well and every branch is skipped. Drop lists
    // and list boxes have no branch, so their content stays as it is.
    QWidget* w = Control(id);
    const QString t = FromBytes(text);
    // Only a change notifies: the same text again must not re-enter a change handler.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != t)
            e->setText(t);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        if (e->toPlainText() != t)
            e->setPlainText(t);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    }
}

void DialogWindow::SetLimitText(int id, int maxChars) {
    auto* e = qobject_cast<QLineEdit*>(Control(id));
    if (!e)
        return;
    // Qt would cut a longer text already there; the platform's edit keeps it (and the length
    // check on OK reports it), so the limit only stops typing beyond what is there.
    const int limit = maxChars > 0 ? maxChars : 32767;
    // Remembered apart from Qt's maximum, which may be larger for now. With limit 4 and six
    // characters present, Qt's maximum becomes 6.
    m_limits[id] = limit;
    e->setMaxLength(std::max(limit, static_cast<int>(e->text().size())));
}

// Runs on each text change and draws Qt's maximum back towards the wanted limit. With limit 4,
// shortening six characters to five sets it to 5, and at four or fewer it stays at 4.
void DialogWindow::FollowLimit(int id) {
    auto it = m_limits.find(id);
    if (auto* e = qobject_cast<QLineEdit*>(Control(id)); e && it != m_limits.end())
        e->setMaxLength(std::max(it->second, static_cast<int>(e->text().size())));
}

int DialogWindow::GetCheck(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b && b->isChecked() ? 1 : 0;
}

void DialogWindow::SetCheck(int id, int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id)))
        b->setChecked(state == 1); // indeterminate shows unchecked
}

int DialogWindow::GetCurSel(int id) const {
    QWidget* w = Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->currentRow();
    return -1;
}

void DialogWindow::SetCurSel(int id, int index) {
    QWidget* w = Control(id);
    // Mutes LBN_SELCHANGE while code moves the selection. A counter rather than a flag, so a
    // nested change does not lift the guard of the outer one.
    ++m_programmatic;
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    else if (auto* l = qobject_cast<QListWidget*>(w))
        l->setCurrentRow(index >= 0 && index < l->count() ? index : -1);
    --m_programmatic;
}

int DialogWindow::AddString(int id, const std::string& text) {
    QWidget* w = Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->addItem(FromBytes(text));
        // Qt selects the first item added to an empty combo box. Undoing that only at count 1
        // leaves a selection made earlier alone when more items follow.
        if (c->count() == 1)
            c->setCurrentIndex(-1); // adding selects nothing
        return c->count() - 1;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->addItem(FromBytes(text));
        return l->count() - 1;
    }
    return -1;
}

void DialogWindow::ResetContent(int id) {
    QWidget* w = Control(id);
    // Clearing a list can drop its selection, which must not look like a choice by the user.
    ++m_programmatic;
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->clear();
    else if (auto* l = qobject_cast<QListWidget*>(w))
        l->clear();
    --m_programmatic;
}

int DialogWindow::GetCount(int id) const {
    QWidget* w = Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->count();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->count();
    // Tells a control without a list (-1) from an empty list (0).
    return -1;
}

std::string DialogWindow::GetItemText(int id, int index) const {
    QWidget* w = Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return index >= 0 && index < c->count() ? ToBytes(c->itemText(index)) : std::string{};
    // The range test must come first, since item() returns null outside the list.
    if (auto* l = qobject_cast<QListWidget*>(w))
        return index >= 0 && index < l->count() ? ToBytes(l->item(index)->text()) : std::string{};
    return {};
}

void DialogWindow::SetFocus(int id) {
    QWidget* w = Control(id);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // Selecting the whole text lets the next key typed replace it.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->selectAll();
}

void DialogWindow::EnableWindow(int id, bool enable) {
    if (QWidget* w = Control(id))
        w->setEnabled(enable);
}

std::vector<int> DialogWindow::RadioGroup(int firstId) const {
    // The layout decides the groups, so the window and the test runner's fake controls agree on
    // them.
    return m_layout.RadioGroup(firstId);
}

bool DialogWindow::GetSel(int id, int index) const {
    auto* l = qobject_cast<QListWidget*>(Control(id));
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected();
}

bool DialogWindow::SetSel(int id, int index, bool selected) {
    auto* l = qobject_cast<QListWidget*>(Control(id));
    // Index -1 is valid and means every item; on an empty list it succeeds without changing
    // anything.
    if (!l || index < -1 || index >= l->count())
        return false;
    // setSelected emits the selection signal for changed items, so the guard spans the whole loop.
    ++m_programmatic;
    for (int i = 0; i < l->count(); ++i)
        if (index == -1 || i == index)
            l->item(i)->setSelected(selected);
    --m_programmatic;
    return true;
}

} // namespace fw
