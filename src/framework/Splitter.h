#pragma once

// A static splitter: a fixed grid of panes (rows x 1 column here), each a view, with a sizing bar
// between the rows. The rows start at their initial heights; the last row takes the rest.
// UI thread only.

#include "framework/Frame.h"

#include <vector>

namespace fw {

inline constexpr UINT kFirstPaneId = 0xE900;

class SplitterWnd : public Wnd {
public:
    // Makes the splitter the client of `parent` (rows >= 1, cols == 1). Answers false on failure.
    bool CreateStatic(Frame* parent, int rows, int cols, UINT id = kFirstPaneId);
    // Creates the view of (row, col) of `viewClass` with its initial size for `context`'s
    // document. Answers false on failure.
    bool CreateView(int row, int col, const ViewClass& viewClass, gdi::Size initial,
                    CreateContext& context);
    // The pane's view, or null.
    View* GetPane(int row, int col) const;
    int GetRowCount() const { return static_cast<int>(m_panes.size()); }
    int GetColumnCount() const { return 1; }
    // Pane ids are kFirstPaneId + 16 * row + col.
    UINT IdFromRowCol(int row, int col) const;
    // Ideal height of a row (the sizing bar moves it); pixels.
    void SetRowInfo(int row, int ideal, int minimum);
    int GetRowHeight(int row) const;
    void RecalcLayout();
    // Core use: a pane's view was destroyed.
    void RemovePane(View* view);

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Pane {
        View* view = nullptr;
        int ideal = 0;
        int minimum = 0;
    };
    Frame* m_frame = nullptr;
    std::vector<Pane> m_panes;
    UINT m_id = kFirstPaneId;
};

} // namespace fw
