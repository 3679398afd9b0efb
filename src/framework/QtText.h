#pragma once

// Texts between the system's Windows-1252 bytes and Qt's strings. Qt-side code only.

#include <QString>

#include <string>
#include <string_view>

namespace fw {

// Each byte as its Windows-1252 character (the five unassigned bytes as the control characters
// of the same number).
QString FromWindows1252(std::string_view bytes);
// Characters outside Windows-1252 become '?'.
std::string ToWindows1252(const QString& text);

} // namespace fw
