#pragma once
// Content-aware fill: rebuilds the pixels under a mask from the rest of the image by a greedy onion-peel
// fill. The front starts at mask pixels that touch known pixels and grows breadth first; each pixel copies
// the centre pixel of the best-matching neighbourhood among the continuations of its filled neighbours'
// sources, random source centres and a shrinking random search around the best so far. The random
// numbers come from a fixed linear congruential generator with a fixed start, so the same input always
// gives the same bytes.
//
// The order in which pixels are filled, and the random numbers each one draws, depend only on the mask and
// on which pixels are opaque, never on the colours chosen; a pixel reads only the pixels within its patch
// radius (and its four neighbours' sources) that were filled before it. So the fill is planned first: every
// pixel gets a level one above the highest level of those earlier pixels near it, and all pixels of one
// level are independent of each other. The levels run one after another, each spread over the caller's
// threads; every pixel then sees exactly what it would see one pixel at a time, and the bytes are the same
// at any thread count.
//
// Known pixels are those outside the mask that are fully opaque; semi-transparent pixels outside the mask
// are neither sources nor compared, and are left as they are. Sources are known pixels whose whole
// (2r + 1)^2 neighbourhood is inside the image and known (r = 2 when both sides are at least 5, else 0),
// so every filled pixel is an exact, opaque copy of an original pixel outside the mask.
#include <cstdint>

#include "core/base/WorkProgress.h"
#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

enum : int32_t {
    FillNoSource = 0,  // the image offers no source neighbourhood; nothing changed
    FillDone = 1,      // filled, or there was nothing to fill
};

// Runs work(job, lo, hi) over pieces covering [0, count), each exactly once, possibly at the same time on
// several threads, and returns when all have run. The kernel starts no thread itself: the caller spreads.
using FillWork = void (*)(void* job, int64_t lo, int64_t hi) noexcept;
using FillSpread = void (*)(void* context, int64_t count, FillWork work, void* job) noexcept;

// pixels: the image, changed in place; mask: one byte per pixel with its own stride, non-zero = fill.
// spread: how each level's independent pixels are run (null: one after another on the calling thread).
// progress (may be null): told the share of hole pixels filled after each level, and looked at before
// each level; a cancel there returns StatusCancelled with the levels before it filled.
// Returns FillDone, FillNoSource, StatusNoMemory (nothing changed), StatusLimitExceeded when
// width * height does not fit the kernel's 32-bit indices (nothing changed) or StatusCancelled.
int32_t ContentAwareFill(uint8_t* pixels, uint64_t stride, const uint8_t* mask, uint64_t maskStride,
                         int32_t width, int32_t height, FillSpread spread = nullptr,
                         void* spreadContext = nullptr, WorkProgress* progress = nullptr) noexcept;

// Mean squared RGBA difference of the neighbourhoods of radius `radius` around the pixel indices
// (y * width + x) target and source. A pair counts when the target side is inside the image and known
// (packed map, one byte per pixel) and the source side is inside the image. The largest finite double
// when no pair counts.
double PatchDistance(const uint8_t* pixels, uint64_t stride, const uint8_t* known, int32_t width, int32_t height,
                     int32_t target, int32_t source, int32_t radius) noexcept;

}  // namespace ormolite::PixelKernels
