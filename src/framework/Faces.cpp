/*
 * Turns face names into Qt fonts through the drawing layer's table, with the dialogs' face
 * standing in when a name has no entry there.
 */
#include "framework/Faces.h"

#include "gdi/FaceNames.h"

#include <QApplication>

#include <algorithm>

namespace fw {

QString FaceFamily(const std::string& face) {
    const char* family = gdi::InstalledFamily(face);
    return QString::fromLatin1(family ? family : gdi::InstalledFamily(gdi::kDialogFace));
}

QFont FaceFont(const std::string& face, int pixelHeight) {
    QFont font(FaceFamily(face));
    // Qt rejects a pixel size of zero or less, so 1 is the smallest asked for.
    font.setPixelSize(std::max(1, pixelHeight));
    font.setWeight(QFont::Normal);
    return font;
}

void UseProgramFaces() {
    QFont font = QApplication::font();
    font.setFamily(FaceFamily(gdi::kDialogFace));
    QApplication::setFont(font);
}

} // namespace fw
