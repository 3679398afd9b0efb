#pragma once

// Toolbars of the main frame: flat buttons from a table of command ids with images cut from
// image strips, controls embedded in button slots, docking on the four sides or floating with
// a title, a gripper, tooltips that can be switched off, fly-by prompts in the frame's message
// pane, and the saved layout of a frame's bars.
//
//   m_toolBar = std::make_unique<fw::ToolBar>(actions);   // a member of the main frame
//   bar->Create(frame, 59392, "Mavon Cantrel Main Toolbar");
//   bar->SetButtons({ID_FILE_OPEN, 0, ID_MODE_NOTE, ID_MODE_PHRASE, 0, 500, 501});
//   bar->SetImages(*normal, hot.get(), 16, gdi::RGB(192, 192, 192));
//   auto* stage = bar->InsertStatic(500, 24);               // the slot becomes the control
//   auto* spin = bar->InsertSpinButton(501, 16);
//   bar->SetButtonImage(ID_GAME_STARTSTOP, 20);             // at run time
//
// Buttons are the frame's shared command actions (CommandActions): pressing one runs its command
// with the command rule, and the idle pass (OnUpdateCmdUI) gives each button the state of its
// update handler: enabled, checked (shown pressed; the indeterminate state shows unchecked).
// A button without a handler on the route is disabled.
//
// Images: the n-th button that is not a separator (embedded control slots counted) starts with
// image n of the strips; each image is `imageWidth` wide and as high as the strip. The hot strip
// shows while the mouse is over the button; the disabled look is made from the normal image.
// The transparent colour shows as the bar's face.
//
// Embedded controls take the bar's control font (SetControlFont; by default the narrow font of
// NarrowFont(15)) and sit in the slot of their id, which becomes a space exactly as wide as the
// control. An embedded spin button reports its changes to OnVScroll (overridden by the
// program's toolbar to pass them on); an embedded combo box to OnComboNotify.
//
// The bar's command id is its bar id: the View menu's item of that id shows and hides the bar and
// carries its check mark without a handler of its own (a handler on the route takes over).
// UI thread.

#include "framework/Frame.h"
#include "framework/ToolBarState.h"
#include "gdi/Objects.h"

#include <QFont>
#include <QPointer>
#include <QToolBar>

#include <string>
#include <vector>

class QAction;
class QEvent;
class QLabel;
class QMainWindow;

class QWidget;

namespace fw {

class CommandActions;
class FlatComboBox;
class SpinButton;

// "Arial Narrow" (its stand-in, see Faces.h) at a character height of `pixelHeight` pixels.
QFont NarrowFont(int pixelHeight);

class ToolBar : public ControlBar {
public:
    explicit ToolBar(CommandActions& actions);
    ~ToolBar() override;

    // Makes the bar in `frame` (the main frame of the actions), docked at the top, shown. The
    // caller keeps owning the bar (a member of its frame, destroyed before the frame's base) and
    // the actions must outlive it. `title` shows when the bar floats; its part before a "\n"
    // counts. Answers false when the frame has no window.
    bool Create(MainFrame& frame, UINT barId, const std::string& title = {});
    void SetTitle(const std::string& title);

    // The buttons in order, 0 for a separator. Replaces earlier buttons and controls.
    bool SetButtons(const std::vector<UINT>& ids);
    // Answers false for an empty strip or a width below 1.
    bool SetImages(const gdi::Bitmap& normal, const gdi::Bitmap* hot, int imageWidth,
                   gdi::COLORREF transparent);
    int GetImageCount() const { return m_imageCount; }
    // Gives button `id` image `image` of the strips (other buttons unchanged). False for an
    // unknown id or image.
    bool SetButtonImage(UINT id, int image);
    int GetButtonImage(UINT id) const; // -1 for an unknown id

    // The slot index of `id` (separators counted), or -1.
    int CommandToIndex(UINT id) const;
    // The slot's rectangle in the bar (empty while the bar is not laid out).
    gdi::Rect GetItemRect(int index) const;

    // Puts `control` (now owned by the bar) into the slot of `id`, `width` pixels wide; the
    // control gets the bar's control font. False when `id` has no slot.
    bool InsertControl(UINT id, QWidget* control, int width);
    // Sunken, centred static text (empty at first).
    QLabel* InsertStatic(UINT id, int width);
    SpinButton* InsertSpinButton(UINT id, int width);
    // A drop-down list of `width` whose open list is at most `dropHeight` high.
    FlatComboBox* InsertComboBox(UINT id, int width, int dropHeight);
    QWidget* GetControl(UINT id) const;
    void SetControlFont(const QFont& font);
    const QFont& GetControlFont() const { return m_font; }

    // Tooltips of this bar's buttons and controls.
    void SetToolTips(bool on) { m_toolTips = on; }
    bool GetToolTips() const { return m_toolTips; }

    // Docking: the sides the bar may dock on (all four by default; floating always possible).
    void DockAt(Dock side);
    void ShowBar(bool show);
    bool IsBarShown() const;

    // Notifications of the embedded controls; defaults do nothing.
    virtual void OnVScroll(int code, int pos, SpinButton* spin);
    virtual void OnComboNotify(UINT id, int code, FlatComboBox* combo);

    QToolBar* Widget() const { return m_bar; }

    void OnUpdateCmdUI(Frame& target, bool disableIfNoHandler) override;
    UINT GetBarId() const override { return m_barId; }
    Dock GetDock() const override;

    // Event filter of the bar and its buttons and controls (tooltips, fly-by prompts).
    bool FilterEvent(QObject* watched, QEvent* event);

private:
    struct Slot {
        UINT id = 0; // 0: separator
        int image = -1;
        QAction* item = nullptr; // the action shown in the bar (button or control)
        QPointer<QWidget> control;
    };
    void ApplyImage(Slot& slot);
    void OnWidgetGone();
    void WatchButtons();

    CommandActions& m_actions;
    MainFrame* m_frame = nullptr;
    QPointer<QToolBar> m_bar;
    UINT m_barId = 0;
    std::vector<Slot> m_slots;
    std::unique_ptr<gdi::Bitmap> m_normal, m_hot;
    int m_imageWidth = 0;
    int m_imageCount = 0;
    gdi::COLORREF m_transparent = gdi::kClrInvalid;
    QFont m_font;
    bool m_toolTips = true;
    QObject* m_filter = nullptr;
};

// The layout of the frame's toolbars (bars made by ToolBar) under `name` in `profilePath`, and
// back. Loading a layout whose bars are not all there applies what it can.
bool SaveBarState(MainFrame& frame, const std::string& profilePath, const std::string& name);
bool LoadBarState(MainFrame& frame, const std::string& profilePath, const std::string& name);

} // namespace fw
