/*
 * Paints a non-editable combo box through the owner's callbacks, while QComboBox keeps the items
 * and the selection. The delegate takes row heights from the measure callback and draws list rows
 * with the draw callback; paintEvent uses that same callback for the closed field. On both paths
 * the callback paints into a temporary gdi bitmap, which ToQImage turns into an image for the
 * painter. With no draw callback set, Qt's own painting is used.
 */
#include "framework/ComboBox.h"

#include "framework/DataExchange.h"
#include "framework/DialogWindow.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>

namespace fw {

// This QImage constructor only wraps the bitmap's memory, so copy() is what lets the result
// outlive the bitmap. Rows are taken as width * 4 bytes, 400 for a width of 100.
QImage ToQImage(const gdi::Bitmap& bitmap) {
    // The bitmap's words are 0xFFRRGGBB, the layout of RGB32.
    return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                  bitmap.Width() * 4, QImage::Format_RGB32)
        .copy();
}

class FlatComboBox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(FlatComboBox* box) : QStyledItemDelegate(box), m_box(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_box->m_measure)
            size.setHeight(m_box->m_measure(index.row()));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!m_box->m_draw) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The item is drawn in list coordinates: the bitmap covers the list from its top down to
        // the item's bottom, and only the item's part is shown.
        const QRect r = option.rect;
        // QRect's right() and bottom() are inclusive, so + 1 gives sizes and exclusive edges. An
        // item at top 18 with height 18 has bottom 35: the bitmap gets 36 rows, and rows 18 to 35
        // are shown.
        auto bitmap =
            gdi::CreateBitmap(std::max(1, r.right() + 1), std::max(1, r.bottom() + 1), 32);
        if (!bitmap)
            return;
        gdi::DeviceContext dc(*bitmap);
        const bool selected = option.state & QStyle::State_Selected;
        m_box->m_draw(
            {dc, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, selected, false});
        painter->drawImage(r.topLeft(), ToQImage(*bitmap), r);
    }

private:
    FlatComboBox* m_box;
};

FlatComboBox::FlatComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new Delegate(this));
    // Qt emits activated for the user's choice but not for setCurrentIndex, which keeps SetCurSel
    // silent.
    connect(this, &QComboBox::activated, this, [this] {
        if (m_notify)
            m_notify(CBN_SELCHANGE);
    });
}

FlatComboBox::~FlatComboBox() = default;

int FlatComboBox::AddString(const std::string& text) {
    addItem(TextToQt(text));
    // QComboBox selects the first item added to an empty box by itself; this restores "no
    // selection".
    if (count() == 1)
        setCurrentIndex(-1);
    return count() - 1;
}

bool FlatComboBox::SetCurSel(int index) {
    const bool valid = index >= 0 && index < count();
    setCurrentIndex(valid ? index : -1);
    return valid;
}

void FlatComboBox::SetDrawItem(std::function<void(const ComboDrawItem&)> draw) {
    m_draw = std::move(draw);
    update();
}

void FlatComboBox::showPopup() {
    m_dropped = true;
    QComboBox::showPopup();
}

void FlatComboBox::hidePopup() {
    QComboBox::hidePopup();
    m_dropped = false;
}

void FlatComboBox::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QComboBox::enterEvent(event);
}

void FlatComboBox::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QComboBox::leaveEvent(event);
}

void FlatComboBox::DrawField(gdi::DeviceContext& dc, const gdi::Rect& rect) {
    if (m_draw)
        m_draw({dc, currentIndex(), rect, hasFocus(), true});
}

void FlatComboBox::paintEvent(QPaintEvent* event) {
    if (!m_draw) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const int arrowWidth = 12;
    // In a box 100 wide the field takes columns 1 to 86 and the arrow 87 to 98, which leaves
    // columns 0 and 99 to the frame.
    const QRect field(1, 1, width() - arrowWidth - 2, height() - 2);
    auto bitmap = gdi::CreateBitmap(std::max(1, field.width()), std::max(1, field.height()), 32);
    if (bitmap) {
        gdi::DeviceContext dc(*bitmap);
        DrawField(dc, {0, 0, field.width(), field.height()});
        painter.drawImage(field.topLeft(), ToQImage(*bitmap));
    }
    // Flat: a thin frame, raised into a sunken edge while the mouse is over the box.
    const QPalette& pal = palette();
    painter.setPen(m_hover || m_dropped ? pal.color(QPalette::Dark) : pal.color(QPalette::Mid));
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's size, so without the
    // -1 the right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect arrow(width() - arrowWidth - 1, 1, arrowWidth, height() - 2);
    painter.fillRect(arrow, pal.color(QPalette::Button));
    QStyleOption option;
    option.initFrom(this);
    option.rect = arrow.adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
}

} // namespace fw
