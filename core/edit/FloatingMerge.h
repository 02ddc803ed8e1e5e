#pragma once
// Ending a floating-pixels session: the floating layer (lifted pixels the person moved, scaled, rotated
// or flipped) resampled onto the base layer's own pixel grid and composited there, the grid grown where
// the pixels land outside it. The floating layer's own mask takes no part; the base layer's mask grows
// with the grid (revealing the new area).
//
// Corners and grown sizes are worked out in doubles and checked against MaxSide and MaxPixels
// before anything is converted or allocated, so corners anywhere (even non-finite)
// are safe: they give none.
#include <cstdint>
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite::FloatingMerge {

constexpr int32_t MaxSide = Limits::MaxSide;
constexpr int64_t MaxPixels = Limits::MaxPixels;

// A mask fitted to a grown grid, and the reference to its new coverage (empty when the mask is returned
// unchanged) for whoever keeps it.
struct GrownMask {
    std::optional<LayerMask> Mask;
    PixelBufferRef Coverage;
};

// The new base layer (a new image owned by it, and a grown mask's coverage), or none when either layer
// has no image or the grown grid would pass the limits.
std::optional<ImageLayer> Merge(const ImageLayer& base, const ImageLayer& floating);

// The mask at the base image's size w x h placed into `region` of the grown grid, the rest white; a
// mask with its own placement, a 1 x 1 coverage or no mask comes back unchanged.
GrownMask Grown(const std::optional<LayerMask>& mask, int32_t width, int32_t height, const PixelRect& region);

// Bilinear sample with pixel centres at half-integers, neighbours off the buffer transparent, double
// weights, each channel rounded half to even: whether it is not fully transparent. Points more than a
// pixel off the buffer (and non-finite ones) give false and leave `out` untouched.
bool Sample(const PixelBuffer& pixels, double x, double y, uint8_t out[4]);

}  // namespace ormolite::FloatingMerge
