/*
 * Divides a frame's client area into stacked rows, each filled by one view. CreateStatic has to
 * succeed first: it sizes the pane list and records the frame that CreateView later asks for the
 * views. Ideal heights then reach the screen either through the window's peer, which gets them as
 * a list, or through RecalcLayout, which places the views itself when the backend does not.
 */
#include "framework/Splitter.h"

#include <algorithm>

namespace fw {

bool SplitterWnd::CreateStatic(Frame* parent, int rows, int cols, UINT id) {
    if (!parent || rows < 1 || cols != 1 || !m_panes.empty()) {
        return false;
    }
    m_frame = parent;
    m_id = id;
    m_panes.resize(static_cast<std::size_t>(rows));
    if (!CreateWindowOf(WindowKind::Splitter, parent)) {
        // Emptied again because a filled list marks a created splitter, and a later CreateStatic
        // would be refused.
        m_panes.clear();
        return false;
    }
    ShowWindow(SW_SHOW);
    return true;
}

bool SplitterWnd::CreateView(int row, int col, const ViewClass& viewClass, gdi::Size initial,
                             CreateContext& context) {
    if (!m_frame || col != 0 || row < 0 || row >= GetRowCount() ||
        m_panes[static_cast<std::size_t>(row)].view) {
        return false;
    }
    View* view = m_frame->CreateView(context, this, initial, &viewClass);
    if (!view) {
        return false;
    }
    Pane& pane = m_panes[static_cast<std::size_t>(row)];
    pane.view = view;
    pane.ideal = initial.cy;
    if (GetPeer()) {
        // The peer gets every row's height, so a row still without a view counts with its ideal
        // height, 0 unless SetRowInfo set one.
        std::vector<int> heights;
        for (const Pane& p : m_panes) {
            heights.push_back(p.ideal);
        }
        GetPeer()->SetRowHeights(heights.data(), GetRowCount());
    }
    RecalcLayout();
    return true;
}

View* SplitterWnd::GetPane(int row, int col) const {
    if (col != 0 || row < 0 || row >= GetRowCount()) {
        return nullptr;
    }
    return m_panes[static_cast<std::size_t>(row)].view;
}

UINT SplitterWnd::IdFromRowCol(int row, int col) const {
    return m_id + static_cast<UINT>(16 * row + col);
}

// Only stores the values, negative ones as 0; nothing moves until a later layout reads them.
void SplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    if (row < 0 || row >= GetRowCount()) {
        return;
    }
    m_panes[static_cast<std::size_t>(row)].ideal = std::max(ideal, 0);
    m_panes[static_cast<std::size_t>(row)].minimum = std::max(minimum, 0);
}

int SplitterWnd::GetRowHeight(int row) const {
    View* view = GetPane(row, 0);
    return view ? view->GetClientRect().Height() : 0;
}

void SplitterWnd::RecalcLayout() {
    if (GetBackend().LaysOutChildren() || !IsAlive()) {
        return;
    }
    // Rows take their ideal heights from the top; the last row takes what is left.
    const gdi::Rect client = GetClientRect();
    int y = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        const Pane& pane = m_panes[static_cast<std::size_t>(row)];
        const bool last = row == GetRowCount() - 1;
        // In a client 300 high, ideals of 100, 250 and 50 give 100, 200 and 0.
        int height = last ? client.Height() - y : std::min(pane.ideal, client.Height() - y);
        height = std::max(height, 0);
        if (pane.view && pane.view->IsAlive()) {
            pane.view->MoveWindow(0, y, client.Width(), height, false);
        }
        y += height;
    }
}

// The pane itself stays, so the row count holds and CreateView can fill the row again.
void SplitterWnd::RemovePane(View* view) {
    for (Pane& pane : m_panes) {
        if (pane.view == view) {
            pane.view = nullptr;
        }
    }
}

void SplitterWnd::OnSize(UINT, int, int) {
    RecalcLayout();
}

} // namespace fw
