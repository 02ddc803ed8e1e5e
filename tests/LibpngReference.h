#pragma once
// libpng as an independent decoder of the PNG files the program writes (tests only).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "core/base/Geometry.h"

namespace ormolite::testing {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight, as PNG stores it

    Rgba At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline Decoded LibpngDecode(const std::vector<uint8_t>& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    Decoded d;
    d.width = int(image.width);
    d.height = int(image.height);
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) << image.message;
    return d;
}

}  // namespace ormolite::testing
