#pragma once
// Alpha-plane and bounds kernels. A clipping group takes its base's alpha out into a plane
// (ExtractAlpha), composites over the base made opaque (MakeOpaque), then puts the alpha back
// (RestoreAlpha), which cuts the group to the base's shape. OpaqueBounds finds the drawn area.
// Planes have a stride of their own.
#include <cstdint>
#include <vector>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// plane[y * planeStride + x] = alpha of pixel (x, y). The pixels are only read.
void ExtractAlpha(const uint8_t* pixels, uint64_t stride, uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept;

// Premultiplies each pixel's colour by its plane value a and sets its alpha to a. The previous alpha is
// ignored: the colour is expected to be opaque, as MakeOpaque leaves it.
void RestoreAlpha(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept;

// Unpremultiplies every pixel and sets its alpha to 255; a transparent pixel becomes opaque black.
void MakeOpaque(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept;

// The MakeOpaque and RestoreAlpha paths this processor runs, widest (the one they take) first, ending
// with "narrow" (SSE2 or one pixel at a time). For the tests, which hold every path to the same bytes.
struct AlphaKernelPath {
    const char* Name;
    void (*MakeOpaque)(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept;
    void (*RestoreAlpha)(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                         uint64_t height) noexcept;
};
std::vector<AlphaKernelPath> AlphaKernelPaths();

// bounds = left, top, right, bottom (right and bottom exclusive) of the smallest rectangle holding every
// pixel whose alpha is not 0; all four 0 when there is none.
void OpaqueBounds(const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, uint64_t bounds[4]) noexcept;

}  // namespace ormolite::PixelKernels
