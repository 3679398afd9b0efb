/*
 * Runs a modal text window at a given outer rectangle and records where it stood. DoModal creates
 * the Box on its stack and blocks in its event loop, while the Box writes its rectangle and its
 * placed and moved flags back into the dMessage. Those results therefore remain readable after the
 * window is gone.
 */
#include "shell/Message.h"

#include "framework/DialogWindow.h"
#include "framework/Faces.h"
#include "shell/QtImages.h"

#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>

namespace {

constexpr int kEditLeft = 38;  // room for the icon
constexpr int kEditRight = 48; // room for the OK button

} // namespace

// The Qt window behind one DoModal call. It keeps a reference to its dMessage, which must outlive
// it, and as a nested class may write the private fields there.
class dMessage::Box : public QDialog {
public:
    Box(dMessage& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setSizeGripEnabled(false);
        setWindowTitle(QStringLiteral("Mavon Cantrel  Message"));
        const QPixmap icon = ProgramIconPixmap();
        setWindowIcon(QIcon(icon));

        m_icon = new QLabel(this);
        m_icon->setPixmap(icon.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_icon->setGeometry(4, 4, 24, 24);

        m_edit = new QTextEdit(this);
        m_edit->setReadOnly(true);
        QFont font(fw::FaceFamily("Verdana"));
        font.setPointSizeF(10.5);
        m_edit->setFont(font);
        m_edit->setPlainText(fw::TextToQt(owner.m_text));
        // Alignment belongs to each paragraph, so the whole document is selected and only that
        // property merged. The text must already be in place for this to reach every paragraph.
        QTextCursor all = m_edit->textCursor();
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(centred);
        // Without focus on the text, the keyboard stays with the OK button.
        m_edit->setFocusPolicy(Qt::NoFocus);

        m_ok = new QPushButton(QStringLiteral("OK"), this);
        m_ok->setDefault(true);
        m_ok->setAutoDefault(true);
        m_ok->resize(40, 26);
        // Only OK ends with 1; Escape and the title bar's close button go through QDialog's reject
        // with 0, which DoModal turns into 2.
        connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });

        // The dialog resource's size (205 x 36 dialog units); the saved place replaces it.
        resize(308, 59);
    }

    // Moves by the outer frame but resizes by the client area, so the frame's share is subtracted
    // first. A saved size of 320 x 100 with a frame adding 8 x 30 gives a client of 312 x 70. The
    // frame reached here is what done() compares against.
    void Place() {
        const gdi::Rect& r = m_owner.m_place;
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        const int extraW = frame.width() - client.width();
        const int extraH = frame.height() - client.height();
        move(r.left, r.top);
        resize(std::max(1, r.Width() - extraW), std::max(1, r.Height() - extraH));
        m_placedFrame = frameGeometry();
        m_owner.m_placed = true;
        Track();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (!m_owner.m_placed)
            Place();
    }
    bool event(QEvent* event) override {
        const bool result = QDialog::event(event);
        // The window manager's frame is known once the window is active: place it again so the
        // outer rectangle, not the client area, has the saved size.
        if (event->type() == QEvent::WindowActivate && !m_activated) {
            // Set once, so later activations don't pull the window back after the user has moved
            // it.
            m_activated = true;
            if (frameGeometry().size() != geometry().size())
                Place();
        }
        return result;
    }
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        const QRect client = rect();
        // QRect's right() is the last pixel inside, hence the + 1. At 308 x 59 the button lands at
        // x = 307 + 1 - 40 - 4 = 264, y = 16, and the text is 222 wide, ending at 260.
        m_ok->move(client.right() + 1 - m_ok->width() - 4, (client.height() - m_ok->height()) / 2);
        m_edit->setGeometry(kEditLeft, 0, std::max(1, client.width() - kEditLeft - kEditRight),
                            client.height());
        Track();
    }
    void moveEvent(QMoveEvent* event) override {
        QDialog::moveEvent(event);
        Track();
    }

public:
    // Reads the frame before the base class hides the window. A window closed before it was placed
    // counts as not moved.
    void done(int result) override {
        Track();
        // The platform may move and size a new window on its own before it settles; what counts
        // is where the window stands when it closes.
        m_owner.m_moved = m_owner.m_placed && frameGeometry() != m_placedFrame;
        QDialog::done(result);
    }

protected:
private:
    // The current outer rectangle.
    void Track() {
        const QRect f = frameGeometry();
        // Built from left plus width, since the gdi rectangle's right and bottom edges lie one
        // past the last pixel.
        m_owner.m_windowRect = {f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
    }

    dMessage& m_owner;
    QLabel* m_icon = nullptr;
    QTextEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QRect m_placedFrame;
    bool m_activated = false;
};

dMessage::dMessage() = default;

dMessage::~dMessage() {
    EndDialog(2);
}

// Returns 1 for OK and 2 for any other ending. A call while the window is already open returns -1
// and leaves the running window's state alone.
int dMessage::DoModal(QWidget* owner, const gdi::Rect& place) {
    if (m_window)
        return -1;
    m_placed = false;
    m_moved = false;
    m_place = place;
    m_windowRect = place;
    Box window(*this, owner);
    // Set only while exec() runs; its nested event loop lets other code reach the window through
    // EndDialog and Widget meanwhile.
    m_window = &window;
    const int result = window.exec();
    m_window = nullptr;
    return result == 1 ? 1 : 2;
}

// Does nothing when no window is open. Otherwise the result ends the loop in DoModal, which
// reports any value but 1 as 2.
void dMessage::EndDialog(int result) {
    if (m_window)
        m_window->done(result);
}

bool dMessage::IsRunning() const {
    return m_window != nullptr;
}

QWidget* dMessage::Widget() const {
    return m_window;
}
