#pragma once
// Colour inversion of premultiplied pixels: each colour channel c of a pixel with alpha a becomes
// a - min(c, a), the premultiplied form of 255 - the straight colour, so the alpha and the shape stay.
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// Inverts the colours of `width` pixels in a row.
void InvertRow(uint8_t* pixels, uint64_t width) noexcept;

}  // namespace ormolite::PixelKernels
