#pragma once

// The flat drop-down list of the toolbar: a combo box without an edit, flat until the mouse is
// over it, with owner-drawn items. The owner's draw callback paints each item with our gdi
// device context: list items in the list's coordinates (item i at the top 18 * i for items of
// height 18; the rectangle says where), the closed box's selection field in the box's own
// coordinates. Only the user's committed choice notifies (CBN_SELCHANGE once the list has closed
// on an item); choices made by code and moving through the open list notify nothing.
// UI thread.

#include "framework/DataExchange.h"
#include "gdi/DeviceContext.h"
#include "gdi/Types.h"

#include <QComboBox>
#include <QImage>

#include <functional>
#include <string>

namespace fw {

struct ComboDrawItem {
    gdi::DeviceContext& dc;
    int index;           // -1 when nothing is selected (the field)
    gdi::Rect rect;      // the item's rectangle in the dc
    bool selected;       // highlighted in the list, or the field while the box has the focus
    bool selectionField; // the closed box's field rather than a list item
};

class FlatComboBox : public QComboBox {
public:
    explicit FlatComboBox(QWidget* parent = nullptr);
    ~FlatComboBox() override;

    // Items; texts are bytes (Windows-1252). Answers the new index.
    int AddString(const std::string& text);
    int GetCurSel() const { return currentIndex(); }
    // Selects `index` (another value selects nothing); answers false for an index out of range.
    bool SetCurSel(int index);
    bool GetDroppedState() const { return m_dropped; }

    // Owner drawing: the height of item `index`, and the painting. Without a draw callback the
    // items show their texts.
    void SetMeasureItem(std::function<int(int index)> measure) { m_measure = std::move(measure); }
    void SetDrawItem(std::function<void(const ComboDrawItem&)> draw);
    // The committed choice: CBN_SELCHANGE (DataExchange.h).
    void SetNotify(std::function<void(int code)> notify) { m_notify = std::move(notify); }

    // Draws what the box would show into `dc` (for tests and for the closed field).
    void DrawField(gdi::DeviceContext& dc, const gdi::Rect& rect);

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    std::function<int(int)> m_measure;
    std::function<void(const ComboDrawItem&)> m_draw;
    std::function<void(int)> m_notify;
    bool m_dropped = false;
    bool m_hover = false;
};

// A gdi bitmap as a Qt image (a copy).
QImage ToQImage(const gdi::Bitmap& bitmap);

} // namespace fw
