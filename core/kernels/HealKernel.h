#pragma once
// Spot healing: repairs the pixels under a coverage mask so that they blend with their surroundings.
//
// The region is the mask's bounding box widened by a ring width v (1/8 of the larger mask side, 2..16),
// clipped to the image. Ring pixels are unmasked pixels within v of a masked pixel in both axes. Unless
// asked to make texture, the kernel looks for a displacement that moves the whole region off itself and
// whose ring matches best; the masked pixels then become the displaced copy plus the smooth (membrane)
// interpolation of the ring's differences to it. Without a usable displacement they become the smooth
// continuation of the ring plus Gaussian noise of the ring's own local strength, seeded per pixel with
// HashMix so that the same seed gives the same texture.
//
// Everything is sequential and works on the region only, so results never depend on threads, and the
// masked pixels never serve as their own source (the source region is disjoint from the region).
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// The values of the tools' SpotHealingMode, as the kernel receives them. Any other value searches like
// HealContentAware.
enum : int32_t {
    HealContentAware = 0,
    HealCreateTexture = 1,
    HealProximityMatch = 2,
};

// pixels: the image, changed in place; mask: width * height bytes, packed, non-zero = heal, the byte
// scaling how far a pixel moves; strength 0..1 (not a number counts as 0). Returns 0 (healed, or nothing
// to heal), StatusNoMemory (nothing changed) or StatusLimitExceeded when a side does not fit 32 bits
// (nothing changed).
int32_t Heal(uint8_t* pixels, const uint8_t* mask, uint64_t width, uint64_t height, uint64_t stride, float strength,
             int32_t mode, uint32_t seed) noexcept;

// How well the ring pixels (label 1 in the region's packed label plane, row length rw) of the region at
// (rx, ry) of size rw x rh match the same pixels displaced by (dx, dy): the mean squared RGBA difference.
// +infinity when the displacement leaves the region overlapping itself in both axes, reaches outside the
// width x height image, or there are no ring pixels.
double PatchDifference(const uint8_t* pixels, uint64_t stride, const uint8_t* labels, int32_t rx, int32_t ry,
                       int32_t rw, int32_t rh, int32_t dx, int32_t dy, int32_t width, int32_t height) noexcept;

// Replaces the label-2 values of `field` (four floats per pixel, packed, row length width) by the smooth
// interpolation of the fixed label-1 values: each becomes the mean of its labelled 4-neighbours. A
// multigrid of half-size grids with over-relaxed in-place sweeps (factor 1.8) in single precision; label-0
// pixels take no part. depth is the recursion level (0 for callers).
void SmoothFill(float* field, const uint8_t* labels, int32_t width, int32_t height, int32_t depth) noexcept;

}  // namespace ormolite::PixelKernels
