#pragma once

// PNG files of bitmaps for tests: reference images and drawings written for review. Written as
// 8-bit RGB; read through libpng, so any valid PNG (palette, grey, 16-bit, interlaced, with
// alpha) gives a 32-bit bitmap of its samples as stored (16-bit ones cut to their high byte,
// alpha dropped, no gamma applied), and a damaged one (bad CRC, truncated) none.

#include "gdi/Objects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The PNG bytes of a bitmap (a monochrome bitmap is written black and white); empty on failure.
std::vector<std::uint8_t> EncodePng(const gdi::Bitmap& bitmap);
// A 32-bit bitmap from PNG bytes; empty when the bytes are no valid PNG.
std::unique_ptr<gdi::Bitmap> DecodePng(const std::vector<std::uint8_t>& bytes);

bool WritePng(const gdi::Bitmap& bitmap, const std::string& path);
std::unique_ptr<gdi::Bitmap> ReadPng(const std::string& path);

} // namespace testing_support
