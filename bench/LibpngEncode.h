#pragma once
// libpng writing an opaque or straight-alpha RGBA image as this editor's PNG writer does: zlib level 9,
// filter type 0 only. The peer the PNG benchmarks are read against.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ormolite::bench {

inline std::vector<uint8_t> LibpngEncode(const uint8_t* rgba, int width, int height, size_t stride) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              [](png_structp, png_const_charp message) { throw std::runtime_error(message); },
                                              nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgba + size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace ormolite::bench
