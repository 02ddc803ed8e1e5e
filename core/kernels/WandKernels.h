#pragma once
// Magic wand and outline tracing: colour matching into a one-byte map, and one-byte maps into closed
// polygon loops along pixel edges.
#include <cstddef>
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// Writes the whole packed width x height mask (0 or 255): the pixels whose premultiplied R, G, B and A
// each lie within `tolerance` of the average colour of the (2 radius + 1) square around (x, y), clipped
// to the image. With `contiguous` only those 4-connected to (x, y), by a scanline flood fill.
// Returns the number of pixels marked (0 when (x, y) lies outside), or StatusNoMemory when the fill's
// stack could not grow (the mask is then partly written).
int32_t WandSelect(const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, uint64_t x, uint64_t y,
                   uint64_t radius, int32_t tolerance, int32_t contiguous, uint8_t* mask) noexcept;

// Traces the packed width x height mask (non-zero = inside) into closed loops along pixel edges. Outer
// boundaries run clockwise (y downwards), holes counter-clockwise; a point is kept only where the
// boundary turns; two pixels touching at a corner belong to separate loops. On success (0) `points`
// holds every loop's corners one loop after another and `loops` each loop's point count; both arrays are
// handed out (also when there are no loops) and freed with Free. With width or height 0 it succeeds with
// no arrays. Failures leave the outputs null and 0: StatusNoMemory (also for a side of 2^31 - 1 or more)
// and StatusLimitExceeded for more than MaxOutlineEdges boundary edges.
constexpr uint64_t MaxOutlineEdges = 8000000;
int32_t TraceOutline(const uint8_t* mask, size_t width, size_t height, OutlinePoint** points, size_t* pointCount,
                     int32_t** loops, size_t* loopCount) noexcept;

}  // namespace ormolite::PixelKernels
