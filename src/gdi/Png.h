#pragma once

// PNG files of bitmaps, for test output and reference images: 8-bit RGB, written compressed
// (fixed Huffman codes); read back when 8-bit RGB or RGBA, not interlaced, any filter and any
// deflate block type.

#include "gdi/Objects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

// The PNG bytes of a bitmap (a monochrome bitmap is written black and white).
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
// A 32-bit bitmap from PNG bytes; empty when the bytes are not a PNG this reader handles.
std::unique_ptr<Bitmap> DecodePng(const std::vector<std::uint8_t>& bytes);

bool WritePng(const Bitmap& bitmap, const std::string& path);
std::unique_ptr<Bitmap> ReadPng(const std::string& path);

} // namespace gdi
