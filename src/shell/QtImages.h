#pragma once

// The program's bitmap resources as Qt images, for what Qt draws itself: the window icons and the
// toolbar images. UI thread.

#include "gdi/Types.h"

#include <QImage>
#include <QPixmap>

#include <optional>

// Resource `id` as an image; the pixels of `transparent` become fully transparent. A null image
// when the resource is unknown.
QImage ResourceImage(int id, std::optional<gdi::COLORREF> transparent = std::nullopt);

// The program's icon (32 x 32).
QPixmap ProgramIconPixmap();
