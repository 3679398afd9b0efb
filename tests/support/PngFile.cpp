/*
 * Converts bitmaps to PNG bytes and back in memory, with file access as a thin layer on top.
 * Writing packs the pixels into an RGB buffer for libpng's simplified API; reading uses the
 * classic API, fed from a byte vector by a callback. DecodePng owns the buffers and the libpng
 * structs, while DecodeRows fills them and may be cut short by a longjmp. Failures come back as an
 * empty vector, a null pointer or false.
 */
#include "support/PngFile.h"

#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace testing_support {

std::vector<std::uint8_t> EncodePng(const gdi::Bitmap& bitmap) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (w <= 0 || h <= 0)
        return {};
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        // One word per pixel, top byte ignored: 0xFF2050D0 is stored as 20, 50, D0.
        const std::uint32_t word = bitmap.Bits()[i];
        rgb[3 * i] = static_cast<std::uint8_t>(word >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(word >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(word);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    // Row stride 0 means rows packed without padding, as rgb is.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

namespace {

struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t size) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // at never passes the end, so the subtraction cannot wrap. png_error does not return, so the
    // copy below stays in bounds.
    if (size > reader->bytes->size() - reader->at)
        png_error(png, "truncated");
    std::copy_n(reader->bytes->data() + reader->at, size, data);
    reader->at += size;
}

// Reads every row as 8-bit RGB whatever the file holds: the samples as stored (no gamma), alpha
// dropped, so a drawing compares pixel for pixel. libpng reports errors by longjmp, so every
// object with a destructor belongs to the caller.
bool DecodeRows(png_structp png, png_infop info, std::vector<std::uint8_t>& rgb,
                std::vector<png_bytep>& rows, png_uint_32& width, png_uint_32& height) {
    // A libpng error in any call below lands here, and the caller then frees the structs.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // The limit bounds the RGB buffer at 3 * 16384 * 16384 = 805306368 bytes, whatever the header
    // claims.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_packing(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The conversions must have produced three bytes a pixel (900 for width 300), or
    // png_read_image would not match the rows laid out below.
    if (png_get_rowbytes(png, info) != 3 * static_cast<std::size_t>(width))
        return false;
    rgb.assign(3 * static_cast<std::size_t>(width) * height, 0);
    rows.assign(height, nullptr);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = rgb.data() + 3 * static_cast<std::size_t>(width) * y;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so damage after the pixel data also fails the decode.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::unique_ptr<gdi::Bitmap> DecodePng(const std::vector<std::uint8_t>& bytes) {
    // The size test keeps the comparison inside the vector. The signature is not consumed: the
    // reader starts at 0 and libpng reads it again.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    std::vector<std::uint8_t> rgb;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const bool ok = info && DecodeRows(png, info, rgb, rows, width, height);
    // Runs on success and failure alike; info may be null if its creation failed.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        return nullptr;
    auto bitmap = gdi::CreateBitmap(static_cast<int>(width), static_cast<int>(height), 32);
    if (!bitmap)
        return nullptr;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const std::uint8_t* p = rgb.data() + 3 * i;
        // The reverse of the packing in EncodePng, with the top byte set to FF.
        bitmap->Bits()[i] =
            0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    return bitmap;
}

bool WritePng(const gdi::Bitmap& bitmap, const std::string& path) {
    // Encoding precedes opening, so a failed encode does not truncate an existing file.
    const std::vector<std::uint8_t> bytes = EncodePng(bitmap);
    if (bytes.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::unique_ptr<gdi::Bitmap> ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    return DecodePng(bytes);
}

} // namespace testing_support
