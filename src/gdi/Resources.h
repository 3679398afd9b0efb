#pragma once

// The program's bitmap resources as drawing objects.

#include "gdi/Objects.h"

#include <memory>

namespace gdi {

// A new 32-bit bitmap of resource `resourceId`; empty for an unknown number or when the bitmap
// cannot be created.
std::unique_ptr<Bitmap> LoadBitmap(int resourceId);

} // namespace gdi
