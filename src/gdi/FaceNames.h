#pragma once

// The installed family each face name the program asks for is drawn with, one table for the
// drawing layer and the windows alike, so that what the program looks like does not depend on
// the system's font substitution rules: metric-compatible faces where there are any (Liberation
// for the Monotype faces); Verdana and the dialog face take DejaVu Sans, a descendant of
// Verdana's designer's Vera. The packages are installed by scripts/install-deps.sh.

#include <string_view>

namespace gdi {

// The family for `face` (a face name without style words, e.g. "Arial Narrow"); null for a name
// the table does not hold.
const char* InstalledFamily(std::string_view face);

// The face name of the system's dialog font.
inline constexpr const char* kDialogFace = "MS Sans Serif";

} // namespace gdi
