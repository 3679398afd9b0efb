#include "shell/FileInfo.h"

#include "framework/DialogWindow.h"

#include <QLabel>

namespace {

fw::DialogLayout FileInfoLayout() {
    using fw::ControlKind;
    return {"File Info",
            300,
            150,
            {
                {ControlKind::Label, fw::IDC_STATIC, "File:", 7, 9, 40, 9, 0},
                {ControlKind::Label, 1069, "", 50, 9, 243, 18, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Title:", 7, 30, 40, 9, 0},
                {ControlKind::Label, 1070, "", 50, 30, 243, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Subtitle:", 7, 43, 40, 9, 0},
                {ControlKind::Label, 1071, "", 50, 43, 243, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Copyright:", 7, 56, 40, 9, 0},
                {ControlKind::Label, 1072, "", 50, 56, 243, 9, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Text:", 7, 70, 40, 9, 0},
                {ControlKind::Edit, 1073, "", 50, 69, 243, 44, fw::kReadOnly | fw::kMultiLine},
                {ControlKind::Label, 1074, "", 50, 118, 100, 9, 0},
                {ControlKind::DefaultButton, fw::IDOK, "OK", 243, 129, 50, 14, fw::kGroup},
            }};
}

} // namespace

dFileInfo::dFileInfo() : fw::Dialog(FileInfoLayout()) {}

bool dFileInfo::OnInitDialog() {
    // A Linux path is often longer than the field: it wraps onto the field's second line and can
    // be selected and copied.
    if (auto* window = dynamic_cast<fw::DialogWindow*>(Controls())) {
        if (auto* path = qobject_cast<QLabel*>(window->Control(1069))) {
            path->setWordWrap(true);
            path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    }
    return fw::Dialog::OnInitDialog();
}

void dFileInfo::DoDataExchange(fw::DataExchange& dx) {
    // The path is shown whole: an informational dialog closes with OK whatever the path's length.
    fw::DDX_Text(dx, 1069, m_fileName);
    fw::DDX_Text(dx, 1070, m_title);
    fw::DDX_Text(dx, 1071, m_subTitle);
    fw::DDX_Text(dx, 1072, m_copyright);
    fw::DDX_Text(dx, 1073, m_songText);
    fw::DDX_Text(dx, 1074, m_stagesText);
}
