#pragma once

// ZMavToolBar2: the main toolbar with its six embedded controls: the stage (500) with its spin
// (501), the score-resolution list of note images (502), the tempo factor (504) with its spin
// (505) and the tempo (506). It passes the spins' changes and the list's choice on to the main
// frame. UI thread only.

#include "framework/ToolBar.h"

#include <QPointer>
#include <QToolBar> // for the inline uses of the bar's widget pointer

class CMainFrame;
class QLabel;

namespace fw {
struct ComboDrawItem;
}

class ZMavToolBar2 : public fw::ToolBar {
public:
    ZMavToolBar2(fw::CommandActions& actions, CMainFrame& frame);
    ~ZMavToolBar2() override;

    // Makes the controls in their slots; false when any cannot be made.
    bool InsertControls();

    QLabel* m_stage = nullptr;
    fw::SpinButton* m_stageSpin = nullptr;
    fw::FlatComboBox* m_resolution = nullptr;
    QLabel* m_tempoFactor = nullptr;
    fw::SpinButton* m_tempoSpin = nullptr;
    QLabel* m_tempo = nullptr;

    // The spins: the tempo factor at every change, the stage at every change but the end of a
    // scroll (then the stage shows the new position at once).
    void OnVScroll(int code, int pos, fw::SpinButton* spin) override;
    void OnComboNotify(fw::UINT id, int code, fw::FlatComboBox* combo) override;

    // The resolution list's items and field: the note image of each entry.
    static void DrawResolutionItem(const fw::ComboDrawItem& item);

private:
    CMainFrame& m_frame;
};
