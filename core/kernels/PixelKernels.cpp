/*
 * Defines the library's out-of-line functions: Free passes memory back to std::free, the lightness
 * byte rounds halves to even before clamping, and Kernels::WandTrace clears its four outputs
 * before calling TraceOutline.
 */
#include "core/kernels/PixelKernels.h"

#include <cstdlib>

#include "core/base/Numeric.h"
#include "core/kernels/WandKernels.h"

namespace ormolite::PixelKernels {

void Free(void* address) noexcept { std::free(address); }

uint8_t Lightness709Byte(uint8_t r, uint8_t g, uint8_t b) noexcept {
    // Rounding happens on the double, then the result is converted and clamped to 0..255.
    return ClampToByte(ToInt32(RoundHalfEven(Lightness709(r, g, b))));
}

}  // namespace ormolite::PixelKernels

namespace ormolite {

int32_t Kernels::WandTrace(const uint8_t* mask, size_t width, size_t height, PixelKernels::OutlinePoint** points,
                           size_t* pointCount, int32_t** loops, size_t* loopCount) noexcept {
    *points = nullptr;
    *pointCount = 0;
    *loops = nullptr;
    *loopCount = 0;
    return PixelKernels::TraceOutline(mask, width, height, points, pointCount, loops, loopCount);
}

}  // namespace ormolite
