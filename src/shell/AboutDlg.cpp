/*
 * Builds the About box from a fixed layout and supplies the version text shown in it. A version
 * string from the build, or null, is turned into readable text by VersionTextOf, and the dialog's
 * constructor puts "Version " before the text it is given. That line reaches its label through
 * DoDataExchange, while OnInitDialog puts the two pictures straight into their Qt labels when the
 * dialog has a real window.
 */
#include "shell/AboutDlg.h"

#include "framework/DialogWindow.h"
#include "shell/QtImages.h"
#include "training/CommandIds.h"

#include <QLabel>
#include <QPainter>

namespace {

// These two ids tie the empty Picture entries of the layout to the lookups in OnInitDialog, so
// both places must use them.
constexpr int IDC_ABOUT_ICON = 348;
constexpr int IDC_ABOUT_PICTURE = 204;

fw::DialogLayout AboutLayout() {
    using fw::ControlKind;
    return {"About Mavon Software",
            226,
            92,
            {
                {ControlKind::GroupBox, fw::IDC_STATIC, "Mavon Software", 7, 7, 156, 78, 0},
                {ControlKind::Picture, IDC_ABOUT_ICON, "", 16, 20, 22, 20, 0},
                {ControlKind::Label, fw::IDC_STATIC, "Mavon Cantrel", 46, 22, 110, 9, 0},
                {ControlKind::Label, IDC_ABOUT_VERSION, "", 46, 34, 110, 9, 0},
                {ControlKind::Picture, IDC_ABOUT_PICTURE, "", 16, 48, 140, 30, 0},
                {ControlKind::DefaultButton, fw::IDOK, "OK", 169, 7, 50, 14, fw::kGroup},
            }};
}

// The four note values of the score resolution side by side on white, as the toolbar's list
// shows them, each twice its size.
QPixmap NoteValuesPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    constexpr int kValues = 4;
    for (int i = 0; i < kValues; ++i) {
        const QImage note = ResourceImage(IDB_RESOLUTION_FIRST + i, gdi::RGB(192, 192, 192));
        // A picture that cannot be loaded leaves its quarter white; the others keep their places
        // because the quarter depends on i alone.
        if (note.isNull())
            continue;
        const QImage big = note.scaled(note.size() * 2);
        // Centres the picture in quarter i: the middle lies at (2i + 1) / 8 of the width, so a
        // width of 280 gives 35, 105, 175 and 245.
        const int x = size.width() * (2 * i + 1) / (2 * kValues) - big.width() / 2;
        painter.drawImage(x, (size.height() - big.height()) / 2, big);
    }
    return QPixmap::fromImage(picture);
}

} // namespace

const char* ProgramFileVersion() {
#ifdef MAVON_FILE_VERSION
    return MAVON_FILE_VERSION;
#else
    return nullptr;
#endif
}

bool VersionTextOf(const char* fileVersion, std::string& text) {
    text.clear();
    if (!fileVersion || !*fileVersion) {
        text = "?.?.?";
        return false;
    }
    for (const char* c = fileVersion; *c; ++c) {
        if (*c == ' ')
            continue;
        text += *c == ',' ? '.' : *c;
    }
    return true;
}

dAbout::dAbout(const std::string& versionText)
    : fw::Dialog(AboutLayout()), m_version("Version " + versionText) {}

bool dAbout::OnInitDialog() {
    // The pictures exist only on the screen; a scripted run has no widgets to put them in.
    if (auto* window = dynamic_cast<fw::DialogWindow*>(Controls())) {
        if (auto* icon = qobject_cast<QLabel*>(window->Control(IDC_ABOUT_ICON)))
            icon->setPixmap(ProgramIconPixmap());
        if (auto* picture = qobject_cast<QLabel*>(window->Control(IDC_ABOUT_PICTURE)))
            picture->setPixmap(NoteValuesPicture(picture->size()));
    }
    return fw::Dialog::OnInitDialog();
}

void dAbout::DoDataExchange(fw::DataExchange& dx) {
    fw::DDX_Text(dx, IDC_ABOUT_VERSION, m_version);
}
