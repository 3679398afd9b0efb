#pragma once

// dMessage: the program's one modal message window for verdicts and lesson messages. A small
// resizable tool window with the program's icon, the text centred in a read-only edit field in
// 10.5-point "Verdana", and an OK button kept at its right edge. It opens at the rectangle its
// owner gives (the saved position) and tells afterwards whether the user moved or sized it, so
// the owner saves the new place only then.
//
// The window exists only while DoModal runs. Posted messages (a MIDI key binding) are handled
// inside its modal loop; EndDialog from such a handler closes it. UI thread only.

#include "gdi/Types.h"

#include <memory>
#include <string>

class QWidget;

class dMessage {
public:
    dMessage();
    ~dMessage();
    dMessage(const dMessage&) = delete;
    dMessage& operator=(const dMessage&) = delete;

    // The text shown, Windows-1252 bytes (shown as data).
    std::string m_text;

    // Shows the window modally over `owner` (may be null) with its outer rectangle at `place`
    // (screen coordinates); returns 1 for OK, 2 for Cancel, the close box or EndDialog(2). Clears
    // the placed and moved flags first. -1 when it is running already.
    int DoModal(QWidget* owner, const gdi::Rect& place);
    // Ends a running window with `result`; nothing when none runs.
    void EndDialog(int result);
    bool IsRunning() const;

    // Set once the window stood at its place during the current showing.
    bool Placed() const { return m_placed; }
    // Set when the user moved or sized it after it was placed.
    bool Moved() const { return m_moved; }
    // Its outer rectangle when it closed (or now, while it runs).
    gdi::Rect WindowRect() const { return m_windowRect; }

    // The window while it runs (for tests), else null.
    QWidget* Widget() const;

    class Box;

private:
    friend class Box;
    bool m_placed = false;
    bool m_moved = false;
    gdi::Rect m_windowRect;
    gdi::Rect m_place;
    Box* m_window = nullptr;
};
