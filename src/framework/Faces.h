#pragma once

// The faces the system asks for by name ("Arial Narrow" on the toolbar, "Verdana" in the message
// window, "MS Sans Serif" in the dialogs, "Arial" and "Times New Roman"), each mapped to one
// family that the project's install script installs (fonts-liberation, fonts-liberation2,
// fonts-dejavu-core), so the program looks the same on every machine: a name is never left to
// what fontconfig happens to find beside it. The table is the drawing layer's
// (gdi/FaceNames.h), so windows and drawings use the same faces. UI thread.

#include <QFont>
#include <QString>

#include <string>

namespace fw {

// The family that stands for `face`; an unknown name stands for the dialogs' face.
QString FaceFamily(const std::string& face);

// `face` at `pixelHeight` pixels (character height), normal weight.
QFont FaceFont(const std::string& face, int pixelHeight);

// Makes the dialogs' face the application's default font, at its present size.
void UseProgramFaces();

} // namespace fw
