#pragma once

// The lesson frames inside the main window, one per mode of a lesson. CMavViewFrame holds the
// phrase view; ZSplitFrame (below) the timer pane above the note view. Each has its own status
// bar at the bottom, which its views fill; the views set the frame's title, the document's title
// never replaces it. Moving or sizing a frame repaints the main window's background around it.
// Closing a frame closes its lesson, and with it the lesson's other frame. UI thread only.

#include "framework/Frame.h"
#include "framework/Splitter.h"

#include <cstdint>
#include <memory>

class MavStatusBar;

inline constexpr std::uint32_t kPhraseStatusBarId = 0xE802;
inline constexpr std::uint32_t kNoteStatusBarId = 0xE803;

class CMavViewFrame : public fw::ChildFrame {
public:
    CMavViewFrame();
    ~CMavViewFrame() override;

protected:
    int OnCreate() override;
    void OnSize(fw::UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    // Closes the frame's own lesson (all its frames); the frame's own closing never runs.
    void OnClose() override;

    // Lives as long as the frame object; destroying the window only closes it.
    std::unique_ptr<MavStatusBar> m_statusBar;
};

class ZSplitFrame : public CMavViewFrame {
public:
    ZSplitFrame();
    ~ZSplitFrame() override;

    // Row 0 the timer pane (80 pixels high at first), row 1 the template's note view.
    bool OnCreateClient(fw::CreateContext& context) override;
    fw::SplitterWnd& GetSplitter() { return m_splitter; }

protected:
    int OnCreate() override;

private:
    fw::SplitterWnd m_splitter;
};
