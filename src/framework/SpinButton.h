#pragma once

// The spin button without an edit: two arrows in a small widget over SpinButtonModel. A click on
// an arrow steps the position by one (clamped to the range; auto-repeated while held), a right
// click jumps by the page step (upper half up, lower half down, up to the limits). Each change
// of position notifies the owner with SB_THUMBPOSITION and the new position; releasing the mouse
// after arrow steps notifies SB_ENDSCROLL. Code that sets the position notifies nothing.
//
// In a toolbar the owner is the toolbar (ToolBar::OnVScroll), which passes it on to the frame.
// UI thread.

#include "framework/SpinButtonModel.h"

#include <QWidget>

#include <functional>

class QTimer;

namespace fw {

class SpinButton : public QWidget {
public:
    explicit SpinButton(QWidget* parent = nullptr);

    void SetRange(int lower, int upper) { m_model.SetRange(lower, upper); }
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const { return m_model.GetPos(); }
    void SetPageStep(int step) { m_model.SetPageStep(step); }
    int GetPageStep() const { return m_model.GetPageStep(); }
    const SpinButtonModel& Model() const { return m_model; }

    // (scroll code, new position).
    void SetNotify(std::function<void(int code, int pos)> notify) { m_notify = std::move(notify); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void StepAndNotify();
    void Notify(int code);

    SpinButtonModel m_model;
    std::function<void(int, int)> m_notify;
    QTimer* m_repeat = nullptr;
    int m_pressed = 0; // 1 up arrow, -1 down arrow, 0 none
    bool m_stepped = false;
};

} // namespace fw
