/*
 * Shows the framework's windows as Qt widgets and turns Qt's events back into framework calls.
 * CreatePeer picks a peer for the kind of window; the peer carries the layer's decisions to its
 * widget, while widgets and event filters report sizes, clicks and close requests the other way.
 * The layer decides what is active or closed: widgets ask, and peers mirror the answer under a
 * guard that keeps Qt's reactions from coming back as new requests. Impl ties posted messages,
 * window timers and idle passes to Qt's event loop. The backend needs a QApplication when it is
 * constructed and until it is destroyed.
 */
#include "framework/QtBackend.h"

#include "framework/App.h"
#include "framework/Faces.h"
#include "framework/Frame.h"
#include "framework/QtText.h"
#include "framework/Splitter.h"
#include "framework/View.h"
#include "platform/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <map>

namespace fw {

namespace {

// Set while the core's decisions are being shown, so Qt's own reactions to them (a hidden
// sub-window activating the next one, focus moves) are not taken for requests of the user.
int g_mirroring = 0;

// A counter and not a flag, because mirroring calls can nest: the inner guard's end must not
// switch off the outer one.
struct MirrorGuard {
    MirrorGuard() { ++g_mirroring; }
    ~MirrorGuard() { --g_mirroring; }
};

// Negative widths and heights become 0, so an inverted rectangle is empty at its left top corner.
QRect ToQRect(const gdi::Rect& r) {
    return QRect(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
}

// Right and bottom are exclusive here, while QRect::right() is one less than x plus width. A QRect
// at 10, 20 of size 100 by 50 gives 10, 20, 110, 70.
gdi::Rect FromQRect(const QRect& r) {
    return gdi::Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Other commands than those listed use a plain show(), which leaves a maximised or minimised state
// as it was.
void ShowWidget(QWidget* widget, int showCmd) {
    if (!widget) {
        return;
    }
    switch (showCmd) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        widget->showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        widget->showNormal();
        break;
    default:
        widget->show();
        break;
    }
}

} // namespace

// Every Qt peer: the widget that stands for the window, and the widget that holds its children.
class QtPeer : public WindowPeer {
public:
    QtPeer(Wnd& wnd, QWidget* widget) : m_wnd(&wnd), m_widget(widget) {}
    // The widget is hidden at once but deleted later, because a window may be destroyed from
    // inside an event handler of its own widget. If Qt has already deleted the widget together
    // with its parent, the pointer is null and nothing is left to do.
    ~QtPeer() override {
        if (m_widget) {
            m_widget->hide();
            m_widget->deleteLater();
        }
    }
    // The methods below go through Widget() and not the field, so a peer that keeps its widget
    // elsewhere only overrides this.
    virtual QWidget* Widget() const { return m_widget; }
    // Where the windows created inside this one go.
    virtual QWidget* Container() const { return m_widget; }
    // Qt's setParent hides the child, so it has to be shown again afterwards. Peers with a layout
    // of their own override this.
    virtual void AddChild(QWidget* child) {
        if (Container()) {
            child->setParent(Container());
        }
    }
    void Forget() { m_wnd = nullptr; }
    Wnd* GetWnd() const { return m_wnd; }

    void SetTitle(const std::string& title) override {
        if (Widget()) {
            Widget()->setWindowTitle(FromWindows1252(title));
        }
    }
    void SetVisible(bool visible) override {
        MirrorGuard guard;
        if (Widget()) {
            Widget()->setVisible(visible);
        }
    }
    // Showing or hiding can move Qt's focus and activation, which the guard marks as the layer's
    // doing.
    void Show(int showCmd) override {
        MirrorGuard guard;
        ShowWidget(Widget(), showCmd);
    }
    void SetGeometry(const gdi::Rect& rect) override {
        MirrorGuard guard;
        if (Widget()) {
            Widget()->setGeometry(ToQRect(rect));
        }
    }
    gdi::Rect GetGeometry() const override {
        return Widget() ? FromQRect(Widget()->geometry()) : gdi::Rect{};
    }
    // Measured on the container, since that is where the children live; the widget itself is used
    // only when there is no container.
    gdi::Size GetClientSize() const override {
        QWidget* w = Container() ? Container() : Widget();
        return w ? gdi::Size{w->width(), w->height()} : gdi::Size{};
    }
    void MirrorActivation() override {}
    // Only schedules a Qt paint, which comes later from the event loop. A null area means the
    // whole widget.
    void Invalidate(const gdi::Rect* area, bool) override {
        if (Widget()) {
            area ? Widget()->update(ToQRect(*area)) : Widget()->update();
        }
    }
    // Nothing is copied here: the view widget's paintEvent takes the pixels from the back buffer
    // when Qt gets to it.
    void ShowBackBuffer(const gdi::Rect* area) override {
        if (Widget()) {
            area ? Widget()->update(ToQRect(*area)) : Widget()->update();
        }
    }

protected:
    // Not owned; SizeReporter tests it for null before reporting.
    Wnd* m_wnd;
    // Clears itself when Qt deletes the widget, as happens when a parent widget goes first. That
    // is why each use tests it.
    QPointer<QWidget> m_widget;
};

namespace {

// Null for a null window, for a window without a peer, and for a peer made by another backend.
QtPeer* PeerOf(const Wnd* wnd) {
    return wnd ? dynamic_cast<QtPeer*>(wnd->GetPeer()) : nullptr;
}

// Reports the size of the widget a window's client is measured on.
class SizeReporter : public QObject {
public:
    // The QObject parent owns the reporter, so it is deleted with that widget.
    SizeReporter(QObject* parent, QtPeer* peer) : QObject(parent), m_peer(peer) {}
    // Qt sends these events after the geometry has changed, so the peer can be asked for the new
    // values. Returning false lets the widget handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            if (Wnd* wnd = m_peer->GetWnd()) {
                const gdi::Size size = m_peer->GetClientSize();
                wnd->NotifySize(size.cx, size.cy);
            }
        } else if (event->type() == QEvent::Move && watched == m_peer->Widget()) {
            // Moves count only for the peer's own widget. A child frame installs this filter on
            // its inner window too, whose position is relative to the sub-window and would be
            // reported as a wrong place.
            if (Wnd* wnd = m_peer->GetWnd()) {
                const gdi::Rect r = m_peer->GetGeometry();
                wnd->NotifyMove(r.left, r.top);
            }
        }
        return false;
    }

private:
    QtPeer* m_peer;
};

// ---- views ----

class ViewWidget : public QWidget {
public:
    // An opaque paint event means Qt does not erase the background first, so paintEvent has to
    // cover the damaged area itself. Strong focus lets the view take the focus by click and by
    // Tab.
    explicit ViewWidget(View* view) : m_view(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }
    void Forget() { m_view = nullptr; }

protected:
    // Brings the back buffer up to date if the view asks for it, then copies the damaged parts to
    // the screen. Without a living view the widget is plain white.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (!m_view || !m_view->IsAlive()) {
            painter.fillRect(rect(), Qt::white);
            return;
        }
        if (m_view->NeedsPaint()) {
            m_view->PaintBackBuffer();
        }
        // Tested again because PaintBackBuffer runs the view's own drawing code, which may have
        // ended the view.
        if (!m_view || !m_view->IsAlive()) {
            return;
        }
        gdi::Bitmap& buffer = m_view->GetBackBuffer();
        // The image wraps the buffer's memory without copying it, at 4 bytes a pixel, so it may be
        // used only while the buffer stays in place.
        const QImage image(reinterpret_cast<const uchar*>(buffer.Bits()), buffer.Width(),
                           buffer.Height(), buffer.Width() * 4, QImage::Format_RGB32);
        // Only what was damaged is copied: a chord or a cursor mark, not the whole view.
        for (const QRect& damaged : event->region()) {
            painter.drawImage(damaged.topLeft(), image, damaged);
        }
        // The buffer can be smaller than the widget, and the rest is filled white. With a widget
        // of 500 by 400 and a buffer of 480 by 390, the right strip is 20 by 400 and the bottom
        // strip 480 by 10.
        if (buffer.Width() < width() || buffer.Height() < height()) {
            painter.fillRect(buffer.Width(), 0, width() - buffer.Width(), height(), Qt::white);
            painter.fillRect(0, buffer.Height(), buffer.Width(), height() - buffer.Height(),
                             Qt::white);
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (m_view) {
            m_view->NotifySize(width(), height());
        }
    }
    // Activation comes first, so the frame and view are already active when the press is handled
    // further.
    void mousePressEvent(QMouseEvent* event) override {
        RequestActivation();
        QWidget::mousePressEvent(event);
    }
    // Only focus the user moved counts as a request. Focus that returns with the window's
    // activation is left out, and so is OtherFocusReason, which ViewPeer uses when it shows the
    // layer's own choice.
    void focusInEvent(QFocusEvent* event) override {
        if (!g_mirroring && event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::OtherFocusReason) {
            RequestActivation();
        }
        QWidget::focusInEvent(event);
    }

private:
    // The user clicked or tabbed here: the layer activates the frame and the view.
    void RequestActivation() {
        if (!m_view || !m_view->IsAlive()) {
            return;
        }
        DispatchScope scope;
        // Activating the frame can run code that deletes this widget. The guarded pointer is
        // tested before m_view is read again, since m_view is a member of the widget.
        QPointer<ViewWidget> self(this);
        Frame* frame = m_view->GetParentFrame();
        // The frame is activated before its view. A view directly in the main frame has no child
        // frame and skips this step.
        if (auto* child = dynamic_cast<ChildFrame*>(frame)) {
            child->MDIActivate();
        }
        if (self && m_view && m_view->IsAlive() && frame && frame->IsAlive()) {
            frame->SetActiveView(m_view);
        }
    }

    // Not owned; ViewPeer clears it through Forget when the view's peer goes.
    View* m_view;
};

class ViewPeer : public QtPeer {
public:
    ViewPeer(View& view, ViewWidget* widget) : QtPeer(view, widget), m_viewWidget(widget) {}
    // The widget outlives the peer until Qt's deferred deletion, and may still get events. Forget
    // makes it stop using the view before the base class hides it and schedules the deletion.
    ~ViewPeer() override {
        if (m_viewWidget) {
            m_viewWidget->Forget();
        }
    }
    void MirrorActivation() override {
        MirrorGuard guard;
        if (m_viewWidget) {
            // This reason is one that focusInEvent ignores, so a mirrored focus does not turn into
            // a new activation request.
            m_viewWidget->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QPointer<ViewWidget> m_viewWidget;
};

// ---- splitter ----

class SplitterPeer : public QtPeer {
public:
    SplitterPeer(Wnd& wnd, QSplitter* splitter) : QtPeer(wnd, splitter), m_splitter(splitter) {}
    // The newest child gets stretch factor 1 and the others 0, so extra height goes to the row
    // added last. The factors are set again for each child because the earlier one held the 1.
    void AddChild(QWidget* child) override {
        if (m_splitter) {
            m_splitter->addWidget(child);
            const int index = m_splitter->indexOf(child);
            for (int i = 0; i < m_splitter->count(); ++i) {
                m_splitter->setStretchFactor(i, i == index ? 1 : 0);
            }
            m_splitter->setCollapsible(index, false);
        }
    }
    void SetRowHeights(const int* heights, int rows) override {
        if (!m_splitter) {
            return;
        }
        // The last row takes what is left; Qt shares it out once the splitter has a size.
        QList<int> sizes;
        // The last height is not read. For three rows of 100, 80 and 50 the sizes passed on are
        // 100, 80 and 10000.
        for (int i = 0; i < rows; ++i) {
            sizes.append(i + 1 < rows ? heights[i] : 10000);
        }
        m_splitter->setSizes(sizes);
    }

private:
    QPointer<QSplitter> m_splitter;
};

// ---- child frames ----

class ChildFrameWindow;

// The Qt side of a child frame. It asks the frame to close and does not close by itself; the frame
// pointer is not owned and is cleared by the peer.
class SubWindow : public QMdiSubWindow {
public:
    explicit SubWindow(ChildFrame* frame) : m_frame(frame) {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void Forget() { m_frame = nullptr; }
    ChildFrame* GetFrame() const { return m_frame; }

protected:
    // The close box and Ctrl+F4: the frame's own close decides (the program closes the lesson).
    void closeEvent(QCloseEvent* event) override {
        // The event is refused in every case, so Qt keeps the window open. If the frame agrees to
        // close, the window goes when its peer is destroyed.
        event->ignore();
        if (m_frame && m_frame->IsAlive()) {
            m_frame->SendMessage(WM_CLOSE);
        }
    }

private:
    ChildFrame* m_frame;
};

// A child frame is two widgets: a QMdiSubWindow with the title and border, and inside it a
// QMainWindow that holds the view or splitter. Geometry and show state go to the outer one,
// children and client size to the inner one.
class ChildFramePeer : public QtPeer {
public:
    ChildFramePeer(ChildFrame& frame, QMdiArea* area)
        : QtPeer(frame, nullptr), m_window(new QMainWindow), m_sub(new SubWindow(&frame)) {
        // A QMainWindow is a top-level window by default; this flag makes it an ordinary widget
        // that can be embedded.
        m_window->setWindowFlags(Qt::Widget);
        m_sub->setWidget(m_window);
        if (area) {
            // Adding a sub-window can make Qt activate it, which must not be taken for a click. It
            // then stays hidden until the layer shows the frame.
            MirrorGuard guard;
            area->addSubWindow(m_sub);
            m_sub->hide();
        }
        // The base class shows, places and finally deletes this widget; the inner window goes with
        // it as its child.
        m_widget = m_sub;
        auto* reporter = new SizeReporter(m_window, this);
        // The same reporter watches both widgets: the inner one for changes of the client size,
        // the outer one for moves.
        m_window->installEventFilter(reporter);
        m_sub->installEventFilter(reporter);
    }
    ~ChildFramePeer() override {
        if (m_sub) {
            m_sub->Forget();
        }
    }
    QWidget* Container() const override { return m_window; }
    QMainWindow* Window() const { return m_window; }
    // The first child fills the frame as its central widget. Later ones become plain children,
    // because setting a second central widget would make Qt delete the first.
    void AddChild(QWidget* child) override {
        if (m_window && !m_window->centralWidget()) {
            m_window->setCentralWidget(child);
        } else if (m_window) {
            child->setParent(m_window);
        }
    }
    // The central widget is the client area, without the room taken by bars around it. Before
    // there is one, the inner window's size stands in.
    gdi::Size GetClientSize() const override {
        QWidget* central = m_window ? m_window->centralWidget() : nullptr;
        if (central) {
            return gdi::Size{central->width(), central->height()};
        }
        return m_window ? gdi::Size{m_window->width(), m_window->height()} : gdi::Size{};
    }
    void MirrorActivation() override {
        MirrorGuard guard;
        // The sub-window has no area when the frame was created without an MDI client as parent,
        // and then there is nothing to activate.
        if (m_sub && m_sub->mdiArea()) {
            m_sub->mdiArea()->setActiveSubWindow(m_sub);
        }
    }

private:
    QPointer<QMainWindow> m_window;
    QPointer<SubWindow> m_sub;
};

// ---- main frame ----

// The decorations the window manager puts around a window (none before it has framed it).
QMargins FrameMargins(const QWidget& window) {
    // The native handle exists only after the window has been created on the platform; before that
    // the margins are empty.
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// The top-level window. Besides passing the close request to the frame, it converts between the
// outer rectangle the layer works with and the client size Qt works with, and keeps a requested
// rectangle until it can be applied.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(MainFrame* frame) : m_frame(frame) {}
    void Forget() { m_frame = nullptr; }

    // Places the outer rectangle (the window manager's frame included), as the saved placement
    // means it. Until the window has been framed in its normal state its decorations are
    // unknown; the client size follows once they are (a window shown maximised first: when it is
    // restored).
    void PlaceOuter(const QRect& outer) {
        m_wantedOuter = outer;
        m_applied = false;
        ApplyOuter(false);
    }
    // The normal outer rectangle: the one asked for while it has not been applied yet.
    QRect NormalOuter() const {
        // Answering the request while it is pending means a placement read back before the window
        // is framed equals the one that was set.
        if (!m_wantedOuter.isNull() && !m_applied)
            return m_wantedOuter;
        const QRect normal = normalGeometry().isEmpty() ? geometry() : normalGeometry();
        // The client rectangle grows by the decorations: 800 by 600 at 104, 130 with margins 4,
        // 30, 4, 4 becomes 808 by 634 at 100, 100.
        return normal.marginsAdded(FrameMargins(*this));
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (m_frame && m_frame->IsAlive()) {
            m_frame->SendMessage(WM_CLOSE);
        }
    }
    // Qt handles the event first, so ApplyOuter sees the new window state. Each of these events is
    // a chance to finish a placement that was waiting for the decorations.
    bool event(QEvent* event) override {
        const bool result = QMainWindow::event(event);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowStateChange:
            ApplyOuter(false);
            break;
        case QEvent::WindowActivate:
            // Active means framed; a window without decorations has none to allow for.
            ApplyOuter(true);
            break;
        default:
            break;
        }
        return result;
    }

private:
    // Does nothing once the rectangle has been applied, so later moves by the user are not undone.
    // While the window is maximised, minimised or full screen the request waits.
    void ApplyOuter(bool framed) {
        if (m_wantedOuter.isNull() || m_applied || isMaximized() || isMinimized() ||
            isFullScreen())
            return;
        const QMargins margins = FrameMargins(*this);
        // move() places the frame's corner; the size is the client's.
        move(m_wantedOuter.topLeft());
        // Outer size less decorations: 808 by 634 with margins 4, 30, 4, 4 leaves a client of 800
        // by 600.
        const QSize client = m_wantedOuter.size().shrunkBy(margins);
        resize(std::max(1, client.width()), std::max(1, client.height()));
        // Empty margins may only mean that the decorations are not known yet. The request then
        // stays open and is applied again at the next event, unless the caller says that the
        // window is framed.
        m_applied = framed || !margins.isNull();
    }

    MainFrame* m_frame;
    // The last rectangle asked for. It stays after being applied, and m_applied tells whether it
    // still counts.
    QRect m_wantedOuter;
    bool m_applied = false;
};

// The area that holds the child frames. It turns Qt's activation of a sub-window into a request to
// the main frame, and paints the background from what the main frame draws.
class MdiArea : public QMdiArea {
public:
    explicit MdiArea(MainFrame* frame) : m_frame(frame) {
        connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            // A click on a frame's title or border: the user asks; the layer decides.
            if (g_mirroring || !sub || !m_frame) {
                return;
            }
            if (auto* ours = dynamic_cast<SubWindow*>(sub); ours && ours->GetFrame()) {
                ChildFrame* child = ours->GetFrame();
                // A frame that is already active is not activated again, so Qt's signal for a
                // choice the layer has made causes no second round.
                if (child->IsAlive() && m_frame->MDIGetActive() != child) {
                    DispatchScope scope;
                    m_frame->MDIActivate(child);
                }
            }
            // Qt may have moved activation elsewhere: show the layer's choice again.
            if (ChildFrame* active = m_frame ? m_frame->MDIGetActive() : nullptr) {
                if (active->GetPeer()) {
                    // This runs under the peer's guard, so the signal that Qt sends in answer is
                    // dropped at the top of this handler.
                    active->GetPeer()->MirrorActivation();
                }
            }
        });
    }
    void Forget() { m_frame = nullptr; }

    // The background comes from the main frame's drawing, made at the area's size, or from its
    // tile, which Qt repeats at any size. A resize needs a new drawing only without a tile.
    void RepaintBackground(bool resized = false) {
        if (!m_frame || !m_frame->IsAlive() || (resized && m_tiled)) {
            return;
        }
        {
            // The tile is asked for through a device context, so a bitmap of one pixel is made
            // just to have one; nothing drawn on it is shown.
            auto probe = gdi::CreateBitmap(1, 1, 32);
            gdi::DeviceContext caps(*probe);
            if (const gdi::Bitmap* tile = m_frame->GetMDIClientTile(caps)) {
                const QImage image(reinterpret_cast<const uchar*>(tile->Bits()), tile->Width(),
                                   tile->Height(), tile->Width() * 4, QImage::Format_RGB32);
                // The pixels belong to the frame's tile, so the brush is made from a copy and does
                // not depend on how long the tile lives.
                setBackground(QBrush(QPixmap::fromImage(image.copy())));
                m_tiled = true;
                return;
            }
        }
        m_tiled = false;
        // The viewport is the part inside the area's border and scroll bars, which is where the
        // background shows.
        const QSize size = viewport()->size();
        if (size.isEmpty()) {
            return;
        }
        auto bitmap = gdi::CreateBitmap(size.width(), size.height(), 32);
        if (!bitmap) {
            return;
        }
        // What the frame leaves undrawn shows the area's usual colour, not the new bitmap's black.
        const QColor usual = palette().brush(QPalette::Dark).color();
        // The high byte is set to full alpha and the low three bytes take the palette colour.
        std::fill(bitmap->Bits(), bitmap->Bits() + bitmap->Width() * bitmap->Height(),
                  0xFF000000u | (usual.rgb() & 0xFFFFFFu));
        gdi::DeviceContext dc(*bitmap);
        // When the frame declines to draw, the palette brush is used directly and the bitmap is
        // discarded.
        if (!m_frame->OnEraseMDIClient(dc)) {
            setBackground(palette().brush(QPalette::Dark));
            return;
        }
        const QImage image(reinterpret_cast<const uchar*>(bitmap->Bits()), bitmap->Width(),
                           bitmap->Height(), bitmap->Width() * 4, QImage::Format_RGB32);
        // A deep copy: the image only wraps the bitmap, which goes when this returns.
        setBackground(QBrush(QPixmap::fromImage(image.copy())));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QMdiArea::resizeEvent(event);
        RepaintBackground(true);
    }

private:
    MainFrame* m_frame;
    // Remembers that the last background was a tile, so that a resize can skip the work. A call
    // that is not a resize asks for the tile again.
    bool m_tiled = false;
};

// Stands for the area inside the main frame, which MainFramePeer created. The base class is given
// no widget on purpose: its destructor would otherwise delete an area that belongs to the main
// window.
class MdiClientPeer : public QtPeer {
public:
    MdiClientPeer(Wnd& wnd, MdiArea* area) : QtPeer(wnd, nullptr), m_area(area) {
        auto* reporter = new SizeReporter(area, this);
        // Sizes are watched on the viewport because it is the container, and so what GetClientSize
        // measures.
        area->viewport()->installEventFilter(reporter);
    }
    QWidget* Widget() const override { return m_area; }
    QWidget* Container() const override { return m_area ? m_area->viewport() : nullptr; }
    QMdiArea* Area() const { return m_area; }
    // The background is a brush held by Qt, so a repaint alone would show the old picture; it has
    // to be made anew.
    void Invalidate(const gdi::Rect*, bool) override {
        if (m_area) {
            m_area->RepaintBackground();
        }
    }
    void SetGeometry(const gdi::Rect&) override {} // the main window lays it out

private:
    QPointer<MdiArea> m_area;
};

class MainFramePeer : public QtPeer {
public:
    explicit MainFramePeer(MainFrame& frame)
        : QtPeer(frame, nullptr), m_window(new MainWindow(&frame)), m_area(new MdiArea(&frame)) {
        // Handing the window to the base class makes its destructor delete it, and the area goes
        // with it as the central widget.
        m_widget = m_window;
        m_window->setCentralWidget(m_area);
        m_area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
        m_window->resize(800, 600);
        m_window->installEventFilter(new SizeReporter(m_window, this));
    }
    // Both widgets live on until the deferred deletion, so they must drop the frame first; their
    // handlers do nothing without it.
    ~MainFramePeer() override {
        if (m_window) {
            m_window->Forget();
        }
        if (m_area) {
            m_area->Forget();
        }
    }
    QWidget* Container() const override { return m_window; }
    MainWindow* Window() const { return m_window; }
    MdiArea* Area() const { return m_area; }
    // The client is the MDI area, not the whole window, so bars around the area are already taken
    // off.
    gdi::Size GetClientSize() const override {
        return m_area ? gdi::Size{m_area->width(), m_area->height()} : gdi::Size{};
    }
    void MirrorActivation() override {
        if (m_window) {
            m_window->raise();
            m_window->activateWindow();
        }
    }
    // The order of the tests matters: a hidden window is reported as hidden whatever its state,
    // and a minimised window can still carry the maximised flag, so minimised is tested first.
    int GetShowState() const override {
        if (!m_window || !m_window->isVisible()) {
            return SW_HIDE;
        }
        if (m_window->isMinimized()) {
            return SW_SHOWMINIMIZED;
        }
        return m_window->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    }
    gdi::Rect GetNormalGeometry() const override {
        if (!m_window) {
            return {};
        }
        return FromQRect(m_window->NormalOuter());
    }
    void SetNormalGeometry(const gdi::Rect& rect) override {
        if (!m_window) {
            return;
        }
        MirrorGuard guard;
        // Qt keeps a normal rectangle only for a normal window: restore first, the placement's
        // show command follows.
        if (m_window->isMaximized() || m_window->isMinimized()) {
            m_window->showNormal();
        }
        // The rectangle is the outer one. If the decorations are not known yet, MainWindow keeps
        // it and finishes the placement later.
        m_window->PlaceOuter(ToQRect(rect));
    }

private:
    QPointer<MainWindow> m_window;
    QPointer<MdiArea> m_area;
};

// Adds nothing to the base. It is the peer for windows without a matching widget of their own, and
// its widget may be null.
class PlainPeer : public QtPeer {
public:
    PlainPeer(Wnd& wnd, QWidget* widget) : QtPeer(wnd, widget) {}
};

} // namespace

// ---- the backend ----

struct QtBackend::Impl {
    // The backend and hook that were in place before, put back by the destructor.
    Backend* previous = nullptr;
    platform::MessageHook* previousHook = nullptr;
    // Keyed by window and id together, so two windows can use the same id.
    std::map<std::pair<platform::HWND, platform::UINT>, QPointer<QTimer>> timers;
    QObject context; // owns the timers and receives the queued calls
    // True while a queued Deliver has not yet started. It is atomic so that a post from another
    // thread can test and set it.
    std::atomic<bool> wakePending{false};
    // Starts true so that the first idle pass needs no input before it.
    bool idleDirty = true;
    QElapsedTimer sinceIdle;
    QTimer idleTimer;
    long idleCount = 0;
    // Whether this backend has an override cursor on Qt's stack, so that it is taken off exactly
    // once.
    bool waitCursor = false;
    // Kept apart from running so that a quit requested before Run makes Run return at once.
    bool quitRequested = false;
    bool running = false;
    int exitCode = 0;
    QMetaObject::Connection blockConnection;
    QMetaObject::Connection stateConnection;

    class Hook : public platform::MessageHook {
    public:
        int Show(const char* text, const char* caption, unsigned type) override;
        void Beep(unsigned) override { QApplication::beep(); }
    } hook;

    // Sees the application's events and only notes that something happened, which makes the next
    // idle pass due. It never consumes an event.
    class InputWatcher : public QObject {
    public:
        explicit InputWatcher(Impl* impl) : m_impl(impl) {}
        bool eventFilter(QObject*, QEvent* event) override {
            switch (event->type()) {
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::WindowActivate:
            case QEvent::FocusIn:
                // Mouse moves and paints are not in this list, so they alone do not cause idle
                // passes.
                m_impl->idleDirty = true;
                break;
            default:
                break;
            }
            return false;
        }

    private:
        Impl* m_impl;
    } watcher{this};

    // Called when a message is posted. The exchange lets only the first post queue a call, so a
    // burst of posts ends in one Deliver that handles them together.
    static void Wake(void* self) {
        auto* impl = static_cast<Impl*>(self);
        // One queued call at a time; posting never blocks on the user interface.
        if (!impl->wakePending.exchange(true)) {
            QMetaObject::invokeMethod(
                &impl->context, [impl] { impl->Deliver(); }, Qt::QueuedConnection);
        }
    }

    void Deliver() {
        // Cleared before dispatching, so a message posted by a handler queues a new call. Cleared
        // afterwards, it could wipe out that request and leave the message waiting.
        wakePending = false;
        if (platform::DispatchPostedMessages() > 0) {
            idleDirty = true;
        }
    }

    // After a batch of events: the idle pass, at most every 100 ms, and only when something
    // happened since the last one, so an idle program sleeps.
    void AboutToBlock() {
        if (!idleDirty) {
            return;
        }
        // Before the first pass the clock is not valid; 1000 stands for long enough, so that pass
        // runs at once.
        const qint64 elapsed = sinceIdle.isValid() ? sinceIdle.elapsed() : 1000;
        if (elapsed < 100) {
            if (!idleTimer.isActive()) {
                // With 30 ms gone since the last pass the timer waits the remaining 70. A timer
                // already running is left alone, since restarting it is not needed to keep the
                // limit.
                idleTimer.start(static_cast<int>(100 - elapsed));
            }
            return;
        }
        RunIdle();
    }

    void RunIdle() {
        // A pass run straight from AboutToBlock makes the waiting timer's pass a second one
        // within the same 100 ms.
        idleTimer.stop();
        // Cleared before OnIdle, so that anything marked during the pass still leads to another
        // one.
        idleDirty = false;
        sinceIdle.restart();
        if (App* app = GetApp()) {
            DispatchScope scope;
            app->OnIdle(idleCount++);
        }
    }
};

// Shows a message box in the manner of the platform call: the flag word picks the icon, the
// buttons and the default, and the result is the platform's id of the chosen button. It blocks in
// a nested event loop until the box is closed.
int QtBackend::Impl::Hook::Show(const char* text, const char* caption, unsigned type) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(FromWindows1252(text ? text : ""));
    // The platform's rule: a box without a caption is titled "Error".
    box.setWindowTitle(FromWindows1252(caption && *caption ? caption : "Error"));
    // The icon is in the second hex digit of the flags and the button set in the lowest one, so
    // each is masked out before it is compared.
    switch (type & 0xF0u) {
    case platform::MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case platform::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case platform::MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case platform::MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Pairs each Qt button with the id to answer. The order also decides which one counts as the
    // second button for the default.
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
    switch (type & 0x0Fu) {
    case platform::MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, platform::IDOK}, {QMessageBox::Cancel, platform::IDCANCEL}};
        break;
    case platform::MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, platform::IDYES},
                   {QMessageBox::No, platform::IDNO},
                   {QMessageBox::Cancel, platform::IDCANCEL}};
        break;
    case platform::MB_YESNO:
        buttons = {{QMessageBox::Yes, platform::IDYES}, {QMessageBox::No, platform::IDNO}};
        break;
    case platform::MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, platform::IDRETRY},
                   {QMessageBox::Cancel, platform::IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, platform::IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const auto& [button, id] : buttons) {
        set |= button;
    }
    box.setStandardButtons(set);
    // The second button becomes the default only if there is one. A box with just OK ignores the
    // flag, because index 1 is outside its list.
    const std::size_t defaultIndex = (type & platform::MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex < buttons.size()) {
        box.setDefaultButton(buttons[defaultIndex].first);
    }
    // Esc (and the close box) give Cancel where there is one, else the only button.
    const bool hasCancel = (type & 0x0Fu) == platform::MB_OKCANCEL ||
                           (type & 0x0Fu) == platform::MB_YESNOCANCEL ||
                           (type & 0x0Fu) == platform::MB_RETRYCANCEL;
    if (hasCancel) {
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (buttons.size() == 1) {
        box.setEscapeButton(buttons.front().first);
    }
    const int chosen = box.exec();
    for (const auto& [button, id] : buttons) {
        if (chosen == button) {
            return id;
        }
    }
    // Reached when the result matches none of the offered buttons: Cancel if the box has it,
    // otherwise the first button.
    return hasCancel ? platform::IDCANCEL : buttons.front().second;
}

// Installs the backend, the message hook and the wake-up, then connects Qt's signals. The
// destructor undoes these, so backends must be destroyed in the reverse order of their creation.
QtBackend::QtBackend() : m_impl(std::make_unique<Impl>()) {
    Impl* impl = m_impl.get();
    impl->previous = SetBackend(this);
    impl->previousHook = platform::SetMessageHook(&impl->hook);
    platform::SetPostWakeup(&Impl::Wake, impl);
    UseProgramFaces();
    impl->idleTimer.setSingleShot(true);
    QObject::connect(&impl->idleTimer, &QTimer::timeout, &impl->context,
                     [impl] { impl->RunIdle(); });
    // The signal comes just before the event loop goes to sleep, when the waiting events have been
    // handled, which is the moment for an idle pass.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        impl->blockConnection =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &impl->context,
                             [impl] { impl->AboutToBlock(); });
    }
    // The main frame is looked up at each change, since it may not exist yet or may be gone
    // already.
    impl->stateConnection =
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &impl->context,
                         [](Qt::ApplicationState state) {
                             if (MainFrame* main = GetMainWnd()) {
                                 DispatchScope scope;
                                 main->OnActivateApp(state == Qt::ApplicationActive);
                             }
                         });
    qApp->installEventFilter(&impl->watcher);
    // The program ends when its main frame is destroyed, not when Qt sees no window (a dialog
    // closed before the main window is shown would otherwise end it).
    QApplication::setQuitOnLastWindowClosed(false);
    // Messages posted before the backend existed.
    Impl::Wake(impl);
}

// The wake-up goes first, so that no new call is queued for an Impl that is about to be deleted.
// The filter and connections follow, before the timers and the previous backend.
QtBackend::~QtBackend() {
    Impl* impl = m_impl.get();
    platform::SetPostWakeup(nullptr, nullptr);
    qApp->removeEventFilter(&impl->watcher);
    QObject::disconnect(impl->blockConnection);
    QObject::disconnect(impl->stateConnection);
    for (auto& [key, timer] : impl->timers) {
        // A pointer that Qt has already cleared is null, and deleting null does nothing.
        delete timer.data();
    }
    impl->timers.clear();
    if (impl->waitCursor) {
        QApplication::restoreOverrideCursor();
    }
    platform::SetMessageHook(impl->previousHook);
    SetBackend(impl->previous);
}

// Builds the peer for the kind of window and puts its widget into the parent's. Parents must have
// their peers first. A kind that does not fit the window's class, or an MDI client without a main
// frame as parent, ends in the plain peer at the bottom.
std::unique_ptr<WindowPeer> QtBackend::CreatePeer(Wnd& wnd, WindowKind kind, Wnd* parent) {
    QtPeer* parentPeer = PeerOf(parent);
    switch (kind) {
    case WindowKind::MainFrame:
        if (auto* main = dynamic_cast<MainFrame*>(&wnd)) {
            return std::make_unique<MainFramePeer>(*main);
        }
        break;
    case WindowKind::MdiClient:
        if (auto* mainPeer = dynamic_cast<MainFramePeer*>(parentPeer)) {
            return std::make_unique<MdiClientPeer>(wnd, mainPeer->Area());
        }
        break;
    case WindowKind::ChildFrame:
        if (auto* child = dynamic_cast<ChildFrame*>(&wnd)) {
            // The parent of a child frame is the MDI client and not the main frame. Without it the
            // frame still gets its widgets, but in no area.
            auto* clientPeer = dynamic_cast<MdiClientPeer*>(parentPeer);
            return std::make_unique<ChildFramePeer>(*child,
                                                    clientPeer ? clientPeer->Area() : nullptr);
        }
        break;
    case WindowKind::Splitter: {
        auto* splitter = new QSplitter(Qt::Vertical);
        splitter->setChildrenCollapsible(false);
        auto peer = std::make_unique<SplitterPeer>(wnd, splitter);
        // The reporter needs the finished peer, so it is installed after the peer is made, and
        // before the splitter is placed in its parent so that early sizes are seen.
        splitter->installEventFilter(new SizeReporter(splitter, peer.get()));
        if (parentPeer) {
            parentPeer->AddChild(splitter);
        }
        return peer;
    }
    case WindowKind::View:
        if (auto* view = dynamic_cast<View*>(&wnd)) {
            auto* widget = new ViewWidget(view);
            if (parentPeer) {
                parentPeer->AddChild(widget);
            }
            return std::make_unique<ViewPeer>(*view, widget);
        }
        break;
    case WindowKind::Other:
        break;
    }
    // Windows without a presence of their own (message windows, helpers' bars before they set
    // their widget): a plain widget inside the parent, or none at the top.
    QWidget* widget = nullptr;
    if (parentPeer && parentPeer->Container()) {
        widget = new QWidget(parentPeer->Container());
        // Stays hidden until the layer shows it, so that an empty widget does not cover its
        // siblings.
        widget->hide();
    }
    return std::make_unique<PlainPeer>(wnd, widget);
}

bool QtBackend::SetTimer(platform::HWND window, platform::UINT id, platform::UINT ms) {
    if (!platform::IsWindow(window)) {
        return false;
    }
    Impl* impl = m_impl.get();
    // Creates an empty slot when the pair is new. Otherwise the existing timer is restarted below
    // with the new period, and the handler is connected only once.
    auto& slot = impl->timers[{window, id}];
    if (!slot) {
        slot = new QTimer(&impl->context);
        slot->setTimerType(Qt::PreciseTimer);
        QTimer* timer = slot;
        QObject::connect(timer, &QTimer::timeout, &impl->context, [impl, window, id, timer] {
            // The window may have been destroyed without killing its timers. The timer then stops
            // itself, and its entry stays in the map until KillTimer or the destructor.
            if (!platform::IsWindow(window)) {
                timer->stop();
                return;
            }
            platform::SendMessage(window, WM_TIMER, id, 0);
            // Set after the handler has run, so the next idle pass sees what it changed. Only impl
            // is used here, since the handler may have killed the timer.
            impl->idleDirty = true;
        });
    }
    // At least 1 ms: a Qt timer of 0 would fire on each turn of the event loop and keep the
    // program from sleeping.
    slot->start(static_cast<int>(std::max<platform::UINT>(ms, 1)));
    return true;
}

bool QtBackend::KillTimer(platform::HWND window, platform::UINT id) {
    auto it = m_impl->timers.find({window, id});
    if (it == m_impl->timers.end()) {
        return false;
    }
    if (QTimer* timer = it->second) {
        timer->stop();
        timer->deleteLater(); // a timer may be killed from inside its own timeout
    }
    // The entry goes at once although the timer is deleted later, so setting the same id again
    // makes a new timer.
    m_impl->timers.erase(it);
    return true;
}

// A quit that came before the loop is honoured without starting it. ClearQuit must be called first
// if the loop is to run again.
int QtBackend::Run() {
    if (m_impl->quitRequested) {
        return m_impl->exitCode;
    }
    m_impl->running = true;
    const int code = QApplication::exec();
    m_impl->running = false;
    return code;
}

void QtBackend::Quit(int exitCode) {
    m_impl->exitCode = exitCode;
    m_impl->quitRequested = true;
    // Only a running loop is ended: Qt's exit also ends every loop started after it (message
    // boxes at shut-down would return at once).
    if (m_impl->running) {
        QCoreApplication::exit(exitCode);
    }
}

// Taken from the primary screen and the current Qt style, with fixed values where there is none.
// The frame width is at least 1, also for a style that reports 0.
int QtBackend::GetSystemMetric(SystemMetric metric) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QStyle* style = QApplication::style();
    switch (metric) {
    case SystemMetric::CxScreen:
        return area.width();
    case SystemMetric::CyScreen:
        return area.height();
    case SystemMetric::CxVScroll:
    case SystemMetric::CyHScroll:
        return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    case SystemMetric::CxFrame:
    case SystemMetric::CyFrame:
        return style ? std::max(style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth), 1) : 4;
    }
    return 0;
}

// The exit code is kept; only the request is withdrawn.
void QtBackend::ClearQuit() {
    m_impl->quitRequested = false;
}

// Qt keeps override cursors on a stack, so each set needs one restore. Comparing with the current
// state keeps them paired: two calls with Wait push one cursor. All other cursors count as no
// override.
void QtBackend::SetCursor(Cursor cursor) {
    const bool wait = cursor == Cursor::Wait;
    if (wait == m_impl->waitCursor) {
        return;
    }
    m_impl->waitCursor = wait;
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Null when the window has no Qt peer, or when its widget is already gone.
QWidget* QtWidget(const Wnd& wnd) {
    QtPeer* peer = PeerOf(&wnd);
    return peer ? peer->Widget() : nullptr;
}

// For a child frame this is the inner QMainWindow and not the sub-window, so bars can be added to
// it as they are to the main window.
QMainWindow* QtFrameWindow(const Frame& frame) {
    if (auto* main = dynamic_cast<MainFramePeer*>(frame.GetPeer())) {
        return main->Window();
    }
    if (auto* child = dynamic_cast<ChildFramePeer*>(frame.GetPeer())) {
        return child->Window();
    }
    return nullptr;
}

QMdiArea* QtMdiArea(const MainFrame& frame) {
    auto* main = dynamic_cast<MainFramePeer*>(frame.GetPeer());
    return main ? main->Area() : nullptr;
}

} // namespace fw
