/*
 * Builds a status bar from a QStatusBar and one small widget per pane, with the pane list as the
 * record of ids, styles, texts and owner-draw values. Setters change that record and call Repaint
 * or Relayout to push it into the widgets; an owner-drawn pane paints by calling back through
 * RenderOwnerDraw to DrawItem. Create must come before SetIndicators, which needs the bar as
 * parent and for its font. OnUpdateCmdUI asks the command handlers for text and enabled state and
 * feeds the answers into the same record.
 */
#include "framework/StatusBar.h"

#include "framework/BarPresence.h"
#include "framework/ComboBox.h"
#include "framework/DialogWindow.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"
#include "framework/StringTable.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>

namespace fw {

namespace {

constexpr int kTextPadding = 4; // pixels beside a pane's text, each side

class PaneWidget : public QWidget {
public:
    PaneWidget(StatusBar* bar, int index, QWidget* parent)
        : QWidget(parent), m_bar(bar), m_index(index) {}
    void SetIndex(int index) { m_index = index; }
    // The widget keeps its own copy of what it shows, so painting goes back to the bar only for
    // owner drawing.
    void SetContent(const QString& text, bool ownerDraw, bool border) {
        m_text = text;
        m_ownerDraw = ownerDraw;
        m_border = border;
        update();
    }
    // The inside of the pane in its own coordinates.
    QRect Inside() const { return rect().adjusted(1, 1, -1, -1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_ownerDraw) {
            painter.drawImage(Inside().topLeft(), m_bar->RenderOwnerDraw(m_index));
        } else if (!m_text.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            // Inside() already starts one pixel in, so 3 more put the text kTextPadding = 4 pixels
            // from the widget's edge.
            painter.drawText(Inside().adjusted(kTextPadding - 1, 0, 0, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        }
        if (m_border) {
            // Sunken: dark above and left, light below and right.
            const QRect r = rect().adjusted(0, 0, -1, -1);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(palette().color(QPalette::Light));
            // The light lines come last and so own the two shared corners, bottom left and top
            // right.
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
    }

private:
    StatusBar* m_bar;
    // Must equal the pane's position in the bar's list, as owner drawing looks the pane up by it.
    int m_index;
    QString m_text;
    bool m_ownerDraw = false;
    bool m_border = true;
};

bool IsLockKey(UINT id) {
    return id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL;
}

gdi::COLORREF FromQt(const QColor& c) {
    return gdi::RGB(c.red(), c.green(), c.blue());
}

} // namespace

std::optional<bool> LockKeyState(UINT indicatorId) {
    if (!IsLockKey(indicatorId))
        return std::nullopt;
    // Only an X11 desktop tells the lock keys; the X library is the one Qt's platform plugin
    // already loaded, looked up rather than linked so other platforms need nothing.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return std::nullopt;
    using Query = int (*)(void* display, unsigned device, unsigned* state);
    // Looked up once, at the first call that gets this far; a failed lookup is kept as null and
    // not tried again.
    static const Query query = []() -> Query {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, and otherwise
        // null.
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        // The library stays loaded with the platform plugin; the handle is kept for good.
        return lib ? reinterpret_cast<Query>(dlsym(lib, "XkbGetIndicatorState")) : nullptr;
    }();
    unsigned state = 0;
    // The query answers 0 on success; a failure is reported as unknown, not as a lock that is off.
    if (!query || query(x11->display(), 0x0100 /* the core keyboard */, &state) != 0)
        return std::nullopt;
    // With Caps and Num on, state is 3: Scroll Lock gives 3 & 4 = 0, off, while Num gives 3 & 2 =
    // 2, on.
    const unsigned bit = indicatorId == ID_INDICATOR_CAPS  ? 1u
                         : indicatorId == ID_INDICATOR_NUM ? 2u
                                                           : 4u;
    return (state & bit) != 0;
}

struct StatusBar::Pane {
    UINT id = ID_SEPARATOR;
    unsigned style = SBPS_NORMAL;
    // Without the border: Relayout adds 2 pixels for a fixed pane, and a stretching pane takes
    // this as its least width.
    int width = 0;
    std::string text;
    // Has a value only while the pane is owner-drawn; the text is kept beside it.
    std::optional<std::uint32_t> ownerDraw;
    bool enabled = true;
    // Becomes null by itself when Qt deletes the widget along with the bar, hence the checks
    // before use.
    QPointer<PaneWidget> widget;
};

StatusBar::StatusBar() = default;

StatusBar::~StatusBar() {
    // The frame drops its pointers to this bar first, so it cannot call into a destroyed object.
    if (m_frame) {
        m_frame->RemoveControlBar(this);
        if (m_frame->GetMessageBar() == this)
            m_frame->SetMessageBar(nullptr);
    }
    // If the main window has already deleted the bar, the QPointer is null and this does nothing.
    // Otherwise the pane widgets go too, as children of the bar.
    delete m_bar.data();
}

bool StatusBar::Create(Frame& frame, UINT barId, CommandActions* actions, bool paneTips) {
    QMainWindow* window = QtFrameWindow(frame);
    if (!window || m_bar)
        return false;
    if (!CreateWindowOf(WindowKind::Other, &frame))
        return false;
    m_frame = &frame;
    m_barId = barId;
    m_paneTips = paneTips;
    m_bar = new QStatusBar(window);
    m_bar->setObjectName(QString("StatusBar%1").arg(barId));
    m_bar->setSizeGripEnabled(dynamic_cast<MainFrame*>(&frame) != nullptr);
    window->setStatusBar(m_bar);
    m_bar->show();
    frame.AddControlBar(this);
    // A child frame's bar joins the control bars but does not become the frame's message bar.
    if (dynamic_cast<MainFrame*>(&frame))
        frame.SetMessageBar(this);
    ShowBarPresence(*this, SW_SHOW);
    // The command is always enabled, and both its action and its check mark read IsBarShown, so
    // they cannot disagree.
    if (actions)
        actions->SetBuiltIn(
            barId, [this] { ShowBar(!IsBarShown()); }, [] { return true; },
            [this] { return IsBarShown() ? 1 : 0; });
    return true;
}

int StatusBar::GetCount() const {
    return static_cast<int>(m_panes.size());
}

StatusBar::Pane* StatusBar::At(int index) {
    return index >= 0 && index < GetCount() ? &m_panes[static_cast<std::size_t>(index)] : nullptr;
}

const StatusBar::Pane* StatusBar::At(int index) const {
    return index >= 0 && index < GetCount() ? &m_panes[static_cast<std::size_t>(index)] : nullptr;
}

bool StatusBar::SetIndicators(const std::vector<UINT>& ids) {
    if (!m_bar)
        return false;
    // The panes only point to their widgets, so clearing the list alone would leave the old
    // widgets in the bar.
    for (Pane& pane : m_panes)
        delete pane.widget.data();
    m_panes.clear();
    if (ids.empty())
        return false;
    const QFontMetrics metrics(m_bar->font());
    for (UINT id : ids) {
        Pane pane;
        pane.id = id;
        if (id == ID_SEPARATOR) {
            pane.style = SBPS_STRETCH | SBPS_NOBORDERS;
        } else {
            // A text 30 pixels wide gives 30 + 8 = 38, and Relayout then fixes the widget at 40,
            // one border pixel on each side.
            pane.width = metrics.horizontalAdvance(TextToQt(LoadString(id))) + 2 * kTextPadding;
        }
        m_panes.push_back(std::move(pane));
    }
    for (int i = 0; i < GetCount(); ++i) {
        auto* widget = new PaneWidget(this, i, m_bar);
        m_panes[static_cast<std::size_t>(i)].widget = widget;
        m_bar->addWidget(widget);
    }
    Relayout();
    if (CommandToIndex(ID_SEPARATOR) >= 0)
        SetIdleText();
    return true;
}

void StatusBar::Relayout() {
    for (int i = 0; i < GetCount(); ++i) {
        Pane& pane = m_panes[static_cast<std::size_t>(i)];
        if (!pane.widget)
            continue;
        const int height = QFontMetrics(m_bar->font()).height() + 4;
        pane.widget->setMinimumHeight(height);
        if (pane.style & SBPS_STRETCH) {
            // The maximum is lifted as well because an earlier setFixedWidth, from a time when the
            // pane did not stretch, would still hold it.
            pane.widget->setMinimumWidth(pane.width);
            pane.widget->setMaximumWidth(QWIDGETSIZE_MAX);
            pane.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        } else {
            pane.widget->setFixedWidth(pane.width + 2);
        }
        // QStatusBar takes the stretch factor only at insertion, so each widget is removed and
        // inserted anew. Going from left to right keeps position i right, as the panes before it
        // are already in place.
        m_bar->removeWidget(pane.widget);
        m_bar->insertWidget(i, pane.widget, (pane.style & SBPS_STRETCH) ? 1 : 0);
        // removeWidget hides the widget, so it has to be shown again.
        pane.widget->show();
        Repaint(i);
    }
}

void StatusBar::Repaint(int index) {
    Pane* pane = At(index);
    if (!pane || !pane->widget)
        return;
    // A disabled pane is shown empty but keeps its text, which returns when the pane is enabled.
    const bool showText = pane->enabled && !(pane->style & SBPS_DISABLED);
    pane->widget->SetContent(showText ? TextToQt(pane->text) : QString(),
                             pane->ownerDraw.has_value(), !(pane->style & SBPS_NOBORDERS));
    if (m_paneTips) {
        const QFontMetrics metrics(m_bar->font());
        const QString text = TextToQt(pane->text);
        // A text 95 pixels wide needs 95 + 8 = 103, so a pane 100 pixels wide gets the tip.
        if (metrics.horizontalAdvance(text) + 2 * kTextPadding > pane->widget->width())
            pane->widget->setToolTip(text);
    }
}

// The first match wins: with two separators in the list, messages go to the left one.
int StatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].id == id)
            return i;
    return -1;
}

UINT StatusBar::GetItemID(int index) const {
    const Pane* pane = At(index);
    return pane ? pane->id : ID_SEPARATOR;
}

void StatusBar::SetPaneInfo(int index, UINT id, unsigned style, int width) {
    Pane* pane = At(index);
    if (!pane)
        return;
    pane->id = id;
    pane->style = style;
    // Relayout hands this to Qt as a widget width, so a negative value is raised to 0.
    pane->width = std::max(0, width);
    Relayout();
}

void StatusBar::GetPaneInfo(int index, UINT& id, unsigned& style, int& width) const {
    const Pane* pane = At(index);
    id = pane ? pane->id : ID_SEPARATOR;
    style = pane ? pane->style : 0;
    width = pane ? pane->width : 0;
}

gdi::Rect StatusBar::GetItemRect(int index) const {
    const Pane* pane = At(index);
    if (!pane || !pane->widget)
        return {};
    // Inside() is in the widget's own coordinates; adding the widget's position turns it into bar
    // coordinates.
    const QRect inside = pane->widget->Inside().translated(pane->widget->pos());
    // QRect::right() is the last pixel, while this rectangle ends one past it. A widget at x = 50,
    // 40 wide, gives 51 to 89, a width of 38.
    return {inside.left(), inside.top(), inside.left() + inside.width(),
            inside.top() + inside.height()};
}

bool StatusBar::SetPaneText(int index, const std::string& text) {
    Pane* pane = At(index);
    if (!pane)
        return false;
    // Update handlers may set the same text on each pass, so an unchanged one costs no repaint. An
    // owner-drawn pane goes on even with equal text, because its owner drawing has to end.
    if (pane->text == text && !pane->ownerDraw)
        return true;
    pane->text = text;
    pane->ownerDraw.reset();
    Repaint(index);
    return true;
}

std::string StatusBar::GetPaneText(int index) const {
    const Pane* pane = At(index);
    return pane ? pane->text : std::string{};
}

bool StatusBar::SetPaneOwnerDraw(int index, std::uint32_t value) {
    Pane* pane = At(index);
    if (!pane)
        return false;
    // Repaints for an unchanged value too, since DrawItem may draw from more than the value.
    pane->ownerDraw = value;
    Repaint(index);
    return true;
}

std::optional<std::uint32_t> StatusBar::GetPaneOwnerDraw(int index) const {
    const Pane* pane = At(index);
    return pane ? pane->ownerDraw : std::nullopt;
}

void StatusBar::SetPaneTipText(int index, const std::string& text) {
    if (Pane* pane = At(index); pane && pane->widget)
        pane->widget->setToolTip(TextToQt(text));
}

void StatusBar::DrawItem(const StatusDrawItem&) {}

QImage StatusBar::RenderOwnerDraw(int index) {
    Pane* pane = At(index);
    const gdi::Rect rect = GetItemRect(index);
    if (!pane || !pane->ownerDraw || rect.IsEmpty() || !m_bar)
        return {};
    // The bitmap starts at the bar's origin so that DrawItem can draw in bar coordinates. A pane
    // from 51 to 89 needs a bitmap 89 wide, of which the last line cuts out the pane's 38 columns.
    auto bitmap = gdi::CreateBitmap(rect.right, std::max(rect.bottom, m_bar->height()), 32);
    if (!bitmap)
        return {};
    gdi::DeviceContext dc(*bitmap);
    const gdi::COLORREF face = FromQt(m_bar->palette().color(QPalette::Window));
    if (auto brush = gdi::CreateSolidBrush(face))
        dc.FillRect({0, 0, bitmap->Width(), bitmap->Height()}, brush.get());
    // The bar's font as a gdi font, made again only when the bar's font changes.
    const QFontInfo info(m_bar->font());
    if (!m_gdiFont || m_gdiFont->GetLogFont().height != -info.pixelSize() ||
        m_gdiFont->GetLogFont().faceName != info.family().toStdString()) {
        gdi::LogFont lf;
        // In a LogFont a negative height means the height of the characters, a positive one that
        // of the whole cell, so the pixel size is negated.
        lf.height = -info.pixelSize();
        lf.faceName = info.family().toStdString();
        m_gdiFont = gdi::CreateFontIndirect(lf);
    }
    if (m_gdiFont)
        dc.SelectObject(m_gdiFont.get());
    dc.SetTextColor(gdi::RGB(0, 0, 0));
    dc.SetBkColor(face);
    dc.SelectClipRect(rect);
    DrawItem({dc, m_barId, index, rect, *pane->ownerDraw});
    dc.SelectObject(static_cast<const gdi::Font*>(nullptr));
    return ToQImage(*bitmap).copy(rect.left, rect.top, rect.Width(), rect.Height());
}

QImage StatusBar::Grab() const {
    return m_bar ? m_bar->grab().toImage() : QImage();
}

void StatusBar::ShowBar(bool show) {
    ShowBarWidget(*this, m_bar, show);
}

bool StatusBar::IsBarShown() const {
    return IsBarWidgetShown(m_bar);
}

void StatusBar::SetMessageText(const std::string& text) {
    const int index = CommandToIndex(ID_SEPARATOR);
    // Without a message pane the text is dropped.
    if (index >= 0)
        SetPaneText(index, text);
}

void StatusBar::SetIdleText() {
    // The fallback is for a missing entry only; an entry that is present but empty gives an empty
    // message.
    const std::string idle =
        HasString(AFX_IDS_IDLEMESSAGE) ? LoadString(AFX_IDS_IDLEMESSAGE) : std::string("Ready");
    SetMessageText(idle);
}

void StatusBar::OnUpdateCmdUI(Frame& target, bool) {
    for (int i = 0; i < GetCount(); ++i) {
        Pane& pane = m_panes[static_cast<std::size_t>(i)];
        // Skipped so that the pass does not overwrite the prompt or idle text on show.
        if (pane.id == ID_SEPARATOR)
            continue;
        CmdUI ui(pane.id);
        // Passes true whatever the caller's flag says, so that a pane without a handler ends up
        // empty.
        UpdateCommandUI(target, ui, true);
        // A handler on the route comes before the keyboard state. An unknown state counts as off,
        // which leaves the pane empty.
        if (IsLockKey(pane.id) && !ui.WasHandled()) {
            ui.SetEnabledDirect(LockKeyState(pane.id).value_or(false));
            ui.SetText(LoadString(pane.id));
        }
        // Goes through SetPaneText, so a handler's text also ends owner drawing.
        if (ui.GetText())
            SetPaneText(i, *ui.GetText());
        // Repaints only on a change, since this runs over and over; without a decision the pane
        // keeps its state.
        if (ui.EnableCalled() && pane.enabled != ui.IsEnabled()) {
            pane.enabled = ui.IsEnabled();
            Repaint(i);
        }
    }
}

LRESULT StatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != SB_SETTEXT)
        return ControlBar::WindowProc(message, wParam, lParam);
    // The low byte is the pane and 0x1000 the owner-draw flag: 0x1002 means pane 2, drawn by its
    // owner.
    const int index = static_cast<int>(wParam & 0xFF);
    if (wParam & SBT_OWNERDRAW)
        return SetPaneOwnerDraw(index, static_cast<std::uint32_t>(lParam)) ? 1 : 0;
    const char* text = reinterpret_cast<const char*>(lParam);
    // The pane stores a copy, so the sender's buffer need only last for the call; a null pointer
    // empties the text.
    return SetPaneText(index, text ? text : "") ? 1 : 0;
}

} // namespace fw
