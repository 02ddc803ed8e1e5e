/*
 * Inverts premultiplied colours in place, four bytes per pixel with alpha last: alpha 200 with
 * colour 50 gives 150, and a colour above alpha gives 0.
 */
#include "core/kernels/InvertKernels.h"

#include <algorithm>

namespace ormolite::PixelKernels {

void InvertRow(uint8_t* pixels, uint64_t width) noexcept {
    for (uint64_t x = 0; x < width; ++x) {
        uint8_t* p = pixels + x * 4;
        p[0] = static_cast<uint8_t>(p[3] - std::min(p[0], p[3]));
        p[1] = static_cast<uint8_t>(p[3] - std::min(p[1], p[3]));
        p[2] = static_cast<uint8_t>(p[3] - std::min(p[2], p[3]));
    }
}

}  // namespace ormolite::PixelKernels
