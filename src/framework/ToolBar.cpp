/*
 * Runs a toolbar on top of QToolBar, with a list of slots (buttons, separators, embedded controls)
 * kept in step with the bar's actions. Create comes first, then SetButtons fills the slots and the
 * Insert methods swap buttons for controls; SetImages may run before or after SetButtons, as both
 * apply the images. Buttons use the QActions of CommandActions, which also takes their updates and
 * prompts, while an event filter watches the widgets. SaveBarState and LoadBarState carry sides
 * and visibility through a profile.
 */
#include "framework/ToolBar.h"

#include "framework/BarPresence.h"
#include "framework/ComboBox.h"
#include "framework/DialogWindow.h"
#include "framework/Faces.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"
#include "framework/SpinButton.h"
#include "framework/StringTable.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>

namespace fw {

QFont NarrowFont(int pixelHeight) {
    return FaceFont("Arial Narrow", pixelHeight);
}

namespace {

constexpr int kMaxImages = 4096;

// One image of a strip as a pixmap, the transparent colour cleared.
QPixmap CutImage(const gdi::Bitmap& strip, int index, int width, gdi::COLORREF transparent) {
    const int height = strip.Height();
    QImage image(width, height, QImage::Format_ARGB32);
    // Only the colour bits are compared, so the top byte of the strip's pixels does not matter.
    const std::uint32_t key = gdi::Bitmap::ToWord(transparent) & 0xFFFFFF;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With images 16 wide, image 2 starts at column 32.
            const int sx = index * width + x;
            // Columns past the strip's right edge read as the key colour and so come out clear
            // when a transparent colour is given.
            const std::uint32_t word =
                sx < strip.Width() ? strip.Bits()[y * strip.Width() + sx] : 0xFF000000u | key;
            const bool clear = transparent != gdi::kClrInvalid && (word & 0xFFFFFF) == key;
            // A pixel is either fully clear or fully opaque; the strip's top byte is not taken as
            // alpha.
            image.setPixel(x, y, clear ? 0u : (0xFF000000u | word));
        }
    return QPixmap::fromImage(image);
}

// The disabled look: the image's dark strokes in grey with a white edge below and right of them,
// the rest clear, as a flat button's disabled image looks.
QPixmap DisabledImage(const QPixmap& normal) {
    const QImage source = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    out.fill(0u);
    auto ink = [&source](int x, int y) {
        // Points outside the image count as no ink, so the look-up at (x - 1, y - 1) also works in
        // the first row and column.
        if (x < 0 || y < 0 || x >= source.width() || y >= source.height())
            return false;
        const QRgb p = source.pixel(x, y);
        return qAlpha(p) != 0 && qGray(p) < 160;
    };
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Grey wins over white, so the edge shows only beside a stroke: a lone dark pixel at
            // (3, 3) gives grey there and white at (4, 4).
            if (ink(x, y))
                out.setPixel(x, y, qRgb(128, 128, 128));
            else if (ink(x - 1, y - 1))
                out.setPixel(x, y, qRgb(255, 255, 255));
        }
    return QPixmap::fromImage(out);
}

Qt::ToolBarArea ToArea(ControlBar::Dock side) {
    switch (side) {
    case ControlBar::Dock::Bottom:
        return Qt::BottomToolBarArea;
    case ControlBar::Dock::Left:
        return Qt::LeftToolBarArea;
    case ControlBar::Dock::Right:
        return Qt::RightToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

// The bar's widget tells its owner when it goes (with the main window, or with the owner), before
// Qt's own destruction of the bar runs, so no event of that destruction reaches the filter.
class BarWidget : public QToolBar {
public:
    BarWidget(QWidget* parent, std::function<void()> gone)
        : QToolBar(parent), m_gone(std::move(gone)) {}
    ~BarWidget() override {
        if (m_gone)
            m_gone();
    }
    // For the owner's destructor: without it, deleting the bar would call back into a ToolBar that
    // is itself being destroyed.
    void Forget() { m_gone = nullptr; }

private:
    std::function<void()> m_gone;
};

class BarFilter : public QObject {
public:
    explicit BarFilter(ToolBar* bar) : m_bar(bar) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Answering true stops the event before the watched widget gets it.
        return m_bar->FilterEvent(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    ToolBar* m_bar;
};

} // namespace

ToolBar::ToolBar(CommandActions& actions) : m_actions(actions), m_font(NarrowFont(15)) {}

ToolBar::~ToolBar() {
    if (m_frame)
        m_frame->RemoveControlBar(this);
    // The filter goes before the bar. Qt drops a deleted filter from the objects it watched, so
    // events of the bar's destruction do not reach this half-destroyed object.
    delete m_filter;
    m_filter = nullptr;
    if (auto* bar = dynamic_cast<BarWidget*>(m_bar.data()))
        bar->Forget();
    delete m_bar.data();
}

// Called from the bar widget's destructor. Without slots, later calls such as OnUpdateCmdUI find
// nothing to do, instead of using the items of a bar that is gone.
void ToolBar::OnWidgetGone() {
    delete m_filter;
    m_filter = nullptr;
    for (Slot& slot : m_slots)
        slot.item = nullptr;
    m_slots.clear();
}

bool ToolBar::Create(MainFrame& frame, UINT barId, const std::string& title) {
    QMainWindow* window = QtFrameWindow(frame);
    if (!window || m_bar)
        return false;
    if (!CreateWindowOf(WindowKind::Other, &frame))
        return false;
    m_frame = &frame;
    m_barId = barId;
    m_bar = new BarWidget(window, [this] { OnWidgetGone(); });
    // QMainWindow::saveState and restoreState know bars by object name, so the name has to be
    // unique and the same on each run.
    m_bar->setObjectName(QString("Bar%1").arg(barId));
    m_bar->setMovable(true); // the gripper
    m_bar->setFloatable(true);
    m_bar->setIconSize(QSize(16, 15));
    m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_filter = new BarFilter(this);
    m_bar->installEventFilter(m_filter);
    SetTitle(title);
    window->addToolBar(Qt::TopToolBarArea, m_bar);
    m_bar->show(); // a bar added to a window already shown stays hidden otherwise
    frame.AddControlBar(this);
    ShowBarPresence(*this, SW_SHOW);
    // With m_bar as the context object, the connection ends when the widget does.
    QObject::connect(m_bar, &QToolBar::visibilityChanged, m_bar, [this](bool) {
        // Hidden by the user (the bar's own close box while floating) counts as hidden here.
        if (!m_bar || !m_frame)
            return;
        const bool shown = IsBarShown();
        // The signal also follows changes made through ShowBar; acting only on a difference keeps
        // this from repeating work already done.
        if (shown != IsWindowVisible())
            ShowBarPresence(*this, shown ? SW_SHOW : SW_HIDE);
    });
    // The bar's command shows and hides it, with its check mark in the View menu.
    m_actions.SetBuiltIn(
        barId, [this] { ShowBar(!IsBarShown()); }, [] { return true; },
        [this] { return IsBarShown() ? 1 : 0; });
    return true;
}

void ToolBar::SetTitle(const std::string& title) {
    // Keeps the first line only; without a "\n" find answers npos and substr takes the whole
    // title.
    SetWindowText(title.substr(0, title.find('\n')));
    if (m_bar)
        m_bar->setWindowTitle(TextToQt(GetWindowText()));
}

bool ToolBar::SetButtons(const std::vector<UINT>& ids) {
    if (!m_bar)
        return false;
    // Controls are deleted by hand, because clear() only takes the actions off the bar.
    for (Slot& slot : m_slots)
        delete slot.control.data();
    m_bar->clear();
    m_slots.clear();
    // Only buttons use up images: the ids 100, 0, 101 give image 0 to the first and image 1 to the
    // last.
    int image = 0;
    for (UINT id : ids) {
        Slot slot;
        slot.id = id;
        if (id == 0) {
            slot.item = m_bar->addSeparator();
        } else {
            slot.image = image++;
            QAction* action = m_actions.Action(id);
            const std::string tip = GetTooltip(id);
            if (!tip.empty())
                action->setToolTip(TextToQt(tip));
            m_bar->addAction(action);
            slot.item = action;
            ApplyImage(slot);
        }
        m_slots.push_back(std::move(slot));
    }
    // Must follow the loop, as the button widgets exist only once their actions are on the bar.
    WatchButtons();
    return true;
}

bool ToolBar::SetImages(const gdi::Bitmap& normal, const gdi::Bitmap* hot, int imageWidth,
                        gdi::COLORREF transparent) {
    if (imageWidth < 1 || normal.Width() < imageWidth)
        return false;
    // The bar keeps its own copies, so the caller may free the strips, and ApplyImage can cut from
    // them again later.
    m_normal = normal.Clone();
    m_hot = hot ? hot->Clone() : nullptr;
    if (!m_normal)
        return false;
    m_imageWidth = imageWidth;
    // A strip 165 wide with images of 16 holds 165 / 16 = 10; the 5 columns left over are ignored.
    m_imageCount = std::min(kMaxImages, normal.Width() / imageWidth);
    m_transparent = transparent;
    if (m_bar)
        m_bar->setIconSize(QSize(imageWidth, normal.Height()));
    // Buttons made before the strip arrived get their icons here.
    for (Slot& slot : m_slots)
        ApplyImage(slot);
    return true;
}

void ToolBar::ApplyImage(Slot& slot) {
    // Separators and controls have no icon, and a button whose image lies past the strip keeps the
    // icon it had.
    if (slot.id == 0 || slot.control || !m_normal || slot.image < 0 || slot.image >= m_imageCount)
        return;
    QIcon icon;
    const QPixmap normal = CutImage(*m_normal, slot.image, m_imageWidth, m_transparent);
    icon.addPixmap(normal, QIcon::Normal);
    // The hot strip may be shorter than the normal one; a button beyond its end gets no picture of
    // its own for the mouse resting on it.
    if (m_hot && m_hot->Width() >= (slot.image + 1) * m_imageWidth)
        icon.addPixmap(CutImage(*m_hot, slot.image, m_imageWidth, m_transparent), QIcon::Active);
    icon.addPixmap(DisabledImage(normal), QIcon::Disabled);
    slot.item->setIcon(icon);
}

bool ToolBar::SetButtonImage(UINT id, int image) {
    const int index = CommandToIndex(id);
    if (index < 0 || image < 0 || image >= m_imageCount)
        return false;
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    if (slot.image == image)
        return true;
    slot.image = image;
    ApplyImage(slot);
    return true;
}

int ToolBar::GetButtonImage(UINT id) const {
    const int index = CommandToIndex(id);
    return index < 0 ? -1 : m_slots[static_cast<std::size_t>(index)].image;
}

int ToolBar::CommandToIndex(UINT id) const {
    // 0 marks a separator, and there may be several, so none is found by id.
    if (id == 0)
        return -1;
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].id == id)
            return static_cast<int>(i);
    return -1;
}

gdi::Rect ToolBar::GetItemRect(int index) const {
    if (!m_bar || index < 0 || index >= static_cast<int>(m_slots.size()))
        return {};
    const QRect r = m_bar->actionGeometry(m_slots[static_cast<std::size_t>(index)].item);
    // QRect::right() and bottom() name the last pixel; these edges lie one past it, hence the
    // sums.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Takes ownership of the control in every case. The slot has to exist already, as a button or an
// earlier control with this id.
bool ToolBar::InsertControl(UINT id, QWidget* control, int width) {
    const int index = CommandToIndex(id);
    if (!m_bar || index < 0 || !control) {
        // Deleted here on failure, so the callers just answer null and must not touch the control
        // again.
        delete control;
        return false;
    }
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    delete slot.control.data();
    control->setFont(m_font);
    control->setFixedWidth(std::max(1, width));
    QAction* before = slot.item;
    // The new item goes in before the old one is taken out, so the old one can mark the place and
    // the order of the bar is kept.
    QAction* item = m_bar->insertWidget(before, control);
    m_bar->removeAction(before);
    // At the first insertion the old item is the command's own action, which other places may
    // still use, so it only leaves the bar. Later the old item is one that insertWidget made for
    // this slot, and nothing else needs it.
    if (before != m_actions.Action(id))
        delete before; // a previous control's slot action
    slot.item = item;
    slot.control = control;
    const std::string tip = GetTooltip(id);
    if (!tip.empty())
        control->setToolTip(TextToQt(tip));
    // WatchButtons passes over controls, so without this the control would show no prompt and
    // ignore the tooltip switch.
    control->installEventFilter(m_filter);
    return true;
}

QLabel* ToolBar::InsertStatic(UINT id, int width) {
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumHeight(18);
    return InsertControl(id, label, width) ? label : nullptr;
}

SpinButton* ToolBar::InsertSpinButton(UINT id, int width) {
    auto* spin = new SpinButton;
    if (!InsertControl(id, spin, width))
        return nullptr;
    spin->setFixedHeight(22);
    spin->SetNotify([this, spin](int code, int pos) { OnVScroll(code, pos, spin); });
    return spin;
}

FlatComboBox* ToolBar::InsertComboBox(UINT id, int width, int dropHeight) {
    auto* combo = new FlatComboBox;
    if (!InsertControl(id, combo, width))
        return nullptr;
    // A dropHeight of 100 gives 100 / 18 = 5 visible items; below 18 there is still one.
    combo->setMaxVisibleItems(std::max(1, dropHeight / 18));
    combo->SetNotify([this, id, combo](int code) { OnComboNotify(id, code, combo); });
    return combo;
}

QWidget* ToolBar::GetControl(UINT id) const {
    const int index = CommandToIndex(id);
    return index < 0 ? nullptr : m_slots[static_cast<std::size_t>(index)].control.data();
}

void ToolBar::SetControlFont(const QFont& font) {
    // Kept so that controls inserted later get the same font.
    m_font = font;
    for (Slot& slot : m_slots)
        if (slot.control)
            slot.control->setFont(font);
}

void ToolBar::DockAt(Dock side) {
    QMainWindow* window = m_frame ? QtFrameWindow(*m_frame) : nullptr;
    if (!window || !m_bar || side == Dock::Floating)
        return;
    window->addToolBar(ToArea(side), m_bar);
    // Sets the visibility from the window's own state, so that moving a hidden bar does not bring
    // it up.
    m_bar->setVisible(IsWindowVisible());
}

void ToolBar::ShowBar(bool show) {
    ShowBarWidget(*this, m_bar, show);
}

bool ToolBar::IsBarShown() const {
    return IsBarWidgetShown(m_bar);
}

ControlBar::Dock ToolBar::GetDock() const {
    QMainWindow* window = m_frame ? QtFrameWindow(*m_frame) : nullptr;
    if (!window || !m_bar)
        return Dock::Top;
    // Asked first, because a toolbar area has no value for floating.
    if (m_bar->isFloating())
        return Dock::Floating;
    switch (window->toolBarArea(m_bar)) {
    case Qt::BottomToolBarArea:
        return Dock::Bottom;
    case Qt::LeftToolBarArea:
        return Dock::Left;
    case Qt::RightToolBarArea:
        return Dock::Right;
    default:
        return Dock::Top;
    }
}

// Empty here: a plain toolbar ignores what its spin buttons and combo boxes report.
void ToolBar::OnVScroll(int, int, SpinButton*) {}
void ToolBar::OnComboNotify(UINT, int, FlatComboBox*) {}

void ToolBar::OnUpdateCmdUI(Frame&, bool) {
    for (const Slot& slot : m_slots)
        if (slot.id != 0 && !slot.control)
            m_actions.Update(slot.id);
}

// A filter on the bar does not see the events of its child widgets, so each button needs it too.
void ToolBar::WatchButtons() {
    for (const Slot& slot : m_slots)
        if (slot.id != 0 && !slot.control)
            if (QWidget* button = m_bar->widgetForAction(slot.item))
                button->installEventFilter(m_filter);
}

bool ToolBar::FilterEvent(QObject* watched, QEvent* event) {
    if (!m_bar)
        return false;
    switch (event->type()) {
    case QEvent::ToolTip:
        // Answering true ends the event, and Qt then shows no tip.
        return !m_toolTips; // swallowed while tooltips are off
    case QEvent::Enter:
        // A control is matched directly, a button through its action. Entering the bar itself
        // matches no slot and changes no prompt.
        for (const Slot& slot : m_slots)
            if (slot.control == watched ||
                (slot.id != 0 && m_bar && m_bar->widgetForAction(slot.item) == watched))
                m_actions.ShowPrompt(slot.id);
        return false;
    case QEvent::Leave:
        // Id 0 takes the prompt away. Leaving the bar itself is passed over, as only its buttons
        // and controls set prompts.
        if (watched != m_bar)
            m_actions.ShowPrompt(0);
        return false;
    default:
        return false;
    }
}

bool SaveBarState(MainFrame& frame, const std::string& profilePath, const std::string& name) {
    QMainWindow* window = QtFrameWindow(frame);
    if (!window)
        return false;
    SavedBarLayout layout;
    // Counts the bars seen so far on each side: two at the top and one at the left get the indexes
    // 0, 1 and 0.
    std::map<int, int> perSide;
    for (ControlBar* bar : frame.GetControlBars()) {
        auto* tool = dynamic_cast<ToolBar*>(bar);
        if (!tool || !tool->Widget())
            continue;
        BarState state;
        state.barId = static_cast<int>(tool->GetBarId());
        state.visible = tool->IsBarShown();
        // The casts rely on BarDock and ControlBar::Dock giving each side the same number, so a
        // new side has to be added to both alike.
        state.dock = static_cast<BarDock>(static_cast<int>(tool->GetDock()));
        state.index = perSide[static_cast<int>(state.dock)]++;
        const QPoint pos = tool->Widget()->mapToGlobal(QPoint(0, 0));
        // Only a floating bar needs a screen position; a docked one is described by its side and
        // index.
        if (state.dock == BarDock::Floating) {
            state.x = pos.x();
            state.y = pos.y();
        }
        layout.bars.push_back(state);
    }
    const QByteArray bytes = window->saveState();
    layout.toolkitState.assign(bytes.begin(), bytes.end());
    return WriteBarLayout(profilePath, name, layout);
}

bool LoadBarState(MainFrame& frame, const std::string& profilePath, const std::string& name) {
    QMainWindow* window = QtFrameWindow(frame);
    const std::optional<SavedBarLayout> layout = ReadBarLayout(profilePath, name);
    // Without a saved layout nothing is touched, and the bars stay where their creation put them.
    if (!window || !layout)
        return false;
    bool restored = false;
    if (!layout->toolkitState.empty()) {
        const QByteArray bytes(reinterpret_cast<const char*>(layout->toolkitState.data()),
                               static_cast<qsizetype>(layout->toolkitState.size()));
        // Places bars by object name, so they must have been created before this call.
        restored = window->restoreState(bytes);
    }
    for (const BarState& state : layout->bars) {
        auto* tool = dynamic_cast<ToolBar*>(frame.GetControlBar(static_cast<UINT>(state.barId)));
        // A saved bar that this frame does not have is passed over, and the rest still load.
        if (!tool)
            continue;
        // Without the toolkit's record the keys place the bar on its side.
        if (!restored && state.dock != BarDock::Floating)
            tool->DockAt(static_cast<ControlBar::Dock>(static_cast<int>(state.dock)));
        // Comes after the docking, so the saved visibility has the last word.
        tool->ShowBar(state.visible);
    }
    return true;
}

} // namespace fw
