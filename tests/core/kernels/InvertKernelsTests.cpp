#include "core/kernels/InvertKernels.h"

#include <gtest/gtest.h>

#include <array>

namespace ormolite::PixelKernels {
namespace {

TEST(InvertKernels, ColoursInvertUnderTheirAlphaWhichStays) {
    // Premultiplied colours above their alpha (as sums of rounding may leave) count as the alpha itself.
    const std::array<uint8_t, 16> before{0, 255, 100, 255, /**/ 10, 40, 80, 128, /**/ 200, 0, 5, 100, /**/ 0, 0, 0, 0};
    const std::array<uint8_t, 16> after{255, 0, 155, 255, /**/ 118, 88, 48, 128, /**/ 0, 100, 95, 100, /**/ 0, 0, 0, 0};
    std::array<uint8_t, 16> pixels = before;
    InvertRow(pixels.data(), 3);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(pixels[i], after[i]) << i;
    pixels = before;
    InvertRow(pixels.data(), 4);
    EXPECT_EQ(pixels, after);
}

}  // namespace
}  // namespace ormolite::PixelKernels
