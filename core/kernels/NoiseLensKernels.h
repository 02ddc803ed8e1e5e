#pragma once
// Noise and lens kernels: the pixel work of the add-noise and lens-correction filters.
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// Adds reproducible noise to the colour of every pixel with alpha above 0, in place. `amount` is in
// percent; `gaussian` chooses normal over uniform noise and `monochromatic` one value for R, G and B
// (non-zero = on). The noise of a pixel is hashed from its index within the area and `seed`, so the
// same area, pixels and seed always give the same bytes. Alpha never changes.
void AddNoise(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, float amount, int32_t gaussian,
              int32_t monochromatic, uint32_t seed) noexcept;

// Writes every destination pixel from the source bent radially about the centre by `amount`: with a
// positive amount a pixel samples the source nearer the centre the farther out it lies, with a negative
// one farther out. Bilinear over premultiplied bytes; samples outside the image are transparent black.
// Source and destination have the same width, height and stride and must not overlap.
void LensCorrection(const uint8_t* source, uint8_t* destination, uint64_t width, uint64_t height, uint64_t stride,
                    double amount) noexcept;

}  // namespace ormolite::PixelKernels
