#pragma once

// The program's bitmap resources, built from the pixel art in res/ (one text grid per bitmap).

#include <cstdint>

namespace res {

struct BitmapResource {
    int id;
    int width;
    int height;
    // width x height words 0x00RRGGBB, top row first.
    const std::uint32_t* pixels;
};

// The resource of that number, or null.
const BitmapResource* FindBitmap(int id);

} // namespace res
