#pragma once

// Status bars of the main frame and of child frames: panes named by indicator ids, sized by
// their string-table texts, with a stretching message pane, owner-drawn panes and pane tooltips.
//
//   MavStatusBar m_statusBar;              // a member of the frame; derives from fw::StatusBar
//   bar->Create(frame, 59393, &actions);   // the main frame's bar takes the fly-by prompts
//   bar->SetIndicators({fw::ID_SEPARATOR, 750, 752, fw::ID_INDICATOR_CAPS,
//                       fw::ID_INDICATOR_NUM, fw::ID_INDICATOR_SCRL});
//   bar->SetPaneOwnerDraw(1, 1);           // or send SB_SETTEXT, SBT_OWNERDRAW | 1, 1
//
// Panes: ID_SEPARATOR is the message pane, which stretches (the main frame's shows the prompts
// of menu items and buttons while the mouse rests on them and the idle text, the string-table
// entry AFX_IDS_IDLEMESSAGE or "Ready", otherwise). Every other pane is as wide as its id's
// string-table text in the bar's font.
//
// Owner drawing: a pane given an item value (SetPaneOwnerDraw, or the message SB_SETTEXT with
// SBT_OWNERDRAW | pane index in wParam and the value in lParam) is drawn by DrawItem with our
// gdi device context, its rectangle in bar coordinates (the pane's inside, y from the bar's top);
// the pane is filled with the face colour first and the bar's font, black text colour and
// opaque background mode are selected. Setting a plain text (SetPaneText, SB_SETTEXT without
// the flag and lParam a const char* text, or an update handler's SetText) ends the owner
// drawing of that pane.
//
// Updates: the idle pass runs the update handler of every pane but the message pane on the
// frame's route. A handler's SetText sets the pane text, Enable(false) shows the pane empty; a
// pane without a handler shows empty; a handler that decides nothing leaves the pane as it was.
// The lock-key panes (ID_INDICATOR_CAPS, _NUM, _SCRL) show their text while the lock is on,
// where the desktop tells the lock-key state, and stay empty where it does not.
//
// The bar's id is a command id: the View menu's item of that id shows and hides the bar with its
// check mark, for bars created with the frame's command actions. UI thread.

#include "framework/Frame.h"
#include "gdi/DeviceContext.h"

#include <QPointer>
#include <QStatusBar>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace fw {

class CommandActions;

enum : UINT {
    ID_SEPARATOR = 0,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
    AFX_IDS_IDLEMESSAGE = 57345,
};

// The status bar's messages and flags.
enum : UINT { SB_SETTEXT = platform::WM_USER + 1 };
enum : unsigned {
    SBT_OWNERDRAW = 0x1000,
    SBPS_NORMAL = 0x0000,
    SBPS_NOBORDERS = 0x0100,
    SBPS_POPOUT = 0x0200,
    SBPS_DISABLED = 0x04000000,
    SBPS_STRETCH = 0x08000000,
};

struct StatusDrawItem {
    gdi::DeviceContext& dc;
    UINT barId;
    int pane;
    gdi::Rect rect;      // the pane's inside, bar coordinates
    std::uint32_t value; // the item value
};

class StatusBar : public ControlBar, public MessageBar {
public:
    StatusBar();
    ~StatusBar() override;

    // Makes the bar at the bottom of `frame` (main or child frame), shown. With `actions` (the
    // main frame's), the bar's id toggles the bar. A bar of the main frame takes the frame's
    // message pane. `paneTips` shows a pane's text as its tooltip where it does not fit. Answers
    // false when the frame has no window.
    bool Create(Frame& frame, UINT barId, CommandActions* actions = nullptr, bool paneTips = false);

    // Replaces the panes. False (and no panes) for an empty list.
    bool SetIndicators(const std::vector<UINT>& ids);
    int GetCount() const;
    int CommandToIndex(UINT id) const; // -1 when no pane has the id
    UINT GetItemID(int index) const;   // ID_SEPARATOR for an index out of range
    // Style (SBPS_...) and width (pixels; a stretching pane's least width) of pane `index`.
    void SetPaneInfo(int index, UINT id, unsigned style, int width);
    void GetPaneInfo(int index, UINT& id, unsigned& style, int& width) const;
    // The pane's rectangle in the bar (its inside).
    gdi::Rect GetItemRect(int index) const;

    // A plain text (bytes, Windows-1252); ends owner drawing.
    bool SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    // Owner drawing with `value`; repaints the pane.
    bool SetPaneOwnerDraw(int index, std::uint32_t value);
    // The pane's item value while it is owner-drawn.
    std::optional<std::uint32_t> GetPaneOwnerDraw(int index) const;
    void SetPaneTipText(int index, const std::string& text);

    // Paints an owner-drawn pane; the default draws nothing.
    virtual void DrawItem(const StatusDrawItem& item);

    // The bar's look as an image (what the screen shows), for tests.
    QImage Grab() const;
    QStatusBar* Widget() const { return m_bar; }
    void ShowBar(bool show);
    bool IsBarShown() const;

    // MessageBar.
    void SetMessageText(const std::string& text) override;
    void SetIdleText() override;

    // ControlBar.
    void OnUpdateCmdUI(Frame& target, bool disableIfNoHandler) override;
    UINT GetBarId() const override { return m_barId; }
    Dock GetDock() const override { return Dock::Bottom; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Pane painting (the pane widgets call it): the owner drawing of pane `index` into a
    // bitmap as wide as the pane's right edge, answered as the image of the pane alone.
    QImage RenderOwnerDraw(int index);

private:
    struct Pane;
    void Relayout();
    void Repaint(int index);
    Pane* At(int index);
    const Pane* At(int index) const;

    Frame* m_frame = nullptr;
    QPointer<QStatusBar> m_bar;
    UINT m_barId = 0;
    bool m_paneTips = false;
    std::vector<Pane> m_panes;
    std::unique_ptr<gdi::Font> m_gdiFont;
};

// Whether a lock key is on (ID_INDICATOR_CAPS, _NUM or _SCRL), where the desktop tells it.
std::optional<bool> LockKeyState(UINT indicatorId);

} // namespace fw
