#include "framework/Faces.h"

#include <QApplication>

#include <algorithm>
#include <utility>

namespace fw {

namespace {

// Metric-compatible faces where there are any (Liberation for the Monotype faces); Verdana and
// the dialog face take DejaVu Sans, a descendant of Verdana's designer's Vera.
const std::pair<const char*, const char*> kFaces[] = {
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Verdana", "DejaVu Sans"},
    {"MS Sans Serif", "DejaVu Sans"},
};

} // namespace

QString FaceFamily(const std::string& face) {
    for (const auto& [name, family] : kFaces)
        if (face == name)
            return QString::fromLatin1(family);
    return FaceFamily("MS Sans Serif");
}

QFont FaceFont(const std::string& face, int pixelHeight) {
    QFont font(FaceFamily(face));
    font.setPixelSize(std::max(1, pixelHeight));
    font.setWeight(QFont::Normal);
    return font;
}

void UseProgramFaces() {
    QFont font = QApplication::font();
    font.setFamily(FaceFamily("MS Sans Serif"));
    QApplication::setFont(font);
}

} // namespace fw
