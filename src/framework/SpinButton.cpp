/*
 * Turns mouse input into steps of the model and reports the result through the callback. A left
 * press sets m_pressed, steps once and starts the timer, whose ticks call StepAndNotify until the
 * release stops it; m_pressed also tells paintEvent which arrow to draw sunken. The model changes
 * before Notify reads it, so the owner receives the clamped position.
 */
#include "framework/SpinButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace fw {

namespace {
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
} // namespace

SpinButton::SpinButton(QWidget* parent) : QWidget(parent), m_repeat(new QTimer(this)) {
    setFocusPolicy(Qt::NoFocus);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        // The first tick ends the long delay; changing the interval of the running timer makes
        // later ticks come every 80 ms.
        m_repeat->setInterval(kRepeatMs);
        StepAndNotify();
    });
}

void SpinButton::GetRange(int& lower, int& upper) const {
    lower = m_model.Lower();
    upper = m_model.Upper();
}

int SpinButton::SetPos(int pos) {
    const int previous = m_model.SetPos(pos);
    update();
    return previous;
}

QSize SpinButton::sizeHint() const {
    return {16, 22};
}

void SpinButton::Notify(int code) {
    if (m_notify)
        m_notify(code, m_model.GetPos());
}

void SpinButton::StepAndNotify() {
    if (m_pressed == 0)
        return;
    // At a limit Step returns false, so holding the arrow there sends nothing, though the timer
    // runs on.
    if (m_model.Step(m_pressed > 0)) {
        m_stepped = true;
        update();
        Notify(SB_THUMBPOSITION);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        m_model.PageClick(p.x(), p.y(), width(), height(), false);
        update();
        Notify(SB_THUMBPOSITION);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // With height 22, rows 0 to 10 step up and 11 to 21 down, the same split that paintEvent
    // draws.
    m_pressed = p.y() < height() / 2 ? 1 : -1;
    m_stepped = false;
    StepAndNotify();
    // Sets 400 ms again, since an earlier hold may have left the shorter interval.
    m_repeat->start(kFirstRepeatMs);
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_pressed == 0)
        return;
    m_repeat->stop();
    m_pressed = 0;
    update();
    Notify(SB_ENDSCROLL);
}

void SpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = height() / 2;
    const QRect up(0, 0, width(), half);
    // Takes the remainder, so an odd height leaves no gap: 23 gives 11 and 12.
    const QRect down(0, half, width(), height() - half);
    for (int which : {1, -1}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = which > 0 ? up : down;
        button.state |= m_pressed == which ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = button.rect.adjusted(3, 1, -3, -1);
        const bool atLimit = which > 0
                                 ? m_model.GetPos() == std::max(m_model.Lower(), m_model.Upper())
                                 : m_model.GetPos() == std::min(m_model.Lower(), m_model.Upper());
        if (!isEnabled() || atLimit)
            arrow.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(which > 0 ? QStyle::PE_IndicatorArrowUp
                                         : QStyle::PE_IndicatorArrowDown,
                               &arrow, &painter, this);
    }
}

} // namespace fw
