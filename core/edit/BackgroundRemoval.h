#pragma once
// The mask of Remove Background. A subject-segmentation model outside the program answers a square grid
// of logits (one per model pixel, row by row, standing for the whole layer image stretched in x and y);
// SubjectMatte turns them into a soft matte, BackgroundRemoval refines it at a working size, combines it
// with the layer's own mask and the selection, and puts the result on the layer as a mask, so the pixels
// stay and the background can be painted back. This build ships no model: the editor reports the
// feature unavailable, and only the arithmetic below runs (in tests and for any model added later).
//
// Planes are single-precision values, one per pixel of the working size, row by row, 0 (background) to
// 1 (subject). Grey buffers are opaque (R = G = B = the level, A = 255): a LayerMask's coverage. Every
// size product is computed in 64 bits; buffers made on the way are released also when an exception passes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/BackgroundSettings.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

using FloatPlane = std::vector<float>;

namespace SubjectMatte {

// A width x height grey buffer: each logit becomes 1 / (exp(-logit) + 1); destination pixel centres are
// mapped into the n x n grid (n / size x (i + 0.5) - 0.5, clamped to the grid) and mixed bilinearly,
// first along x, then along y, times 255 rounded half to even. Fewer than n x n logits are an argument
// error "one logit per model pixel" naming "logits"; n below 1 is an argument error naming "n".
PixelBufferRef Mask(std::span<const float> logits, int32_t n, int32_t width, int32_t height);

}  // namespace SubjectMatte

namespace BackgroundRemoval {

// The mask's pixels for the layer: the matte at the working size (the image scaled so its longer side is
// at most `workingSize`, halves rounded to even), refined when the settings ask for Advanced, multiplied
// into the layer's existing mask and, with a selection, only inside it. Scaled to the image's own size
// when `fullSize` is set. A layer without an image is an argument error "a layer with pixels" naming "layer".
PixelBufferRef Mask(const ImageLayer& layer, std::span<const float> logits, int32_t n, const BackgroundSettings& settings,
                    const std::optional<DocumentSelection>& selection, int32_t workingSize, bool fullSize);

// The working size of a width x height image for `workingSize`: scale e = min(1, workingSize / longer
// side), each side max(1, round(side x e)) with halves to even.
struct WorkingArea {
    int32_t Width, Height;
    double Scale;
};
WorkingArea WorkingSize(int32_t width, int32_t height, int32_t workingSize);

// The layer with a new enabled mask over `pixels` (which the layer then owns), without a placement of its
// own, linked as the old mask was (linked when there was none).
ImageLayer WithMask(const ImageLayer& layer, PixelBufferPtr pixels);

// The Advanced refinement at scale `scale` (working pixels per image pixel): a guided filter of radius
// round(scale x Refine) when Refine > 0, a hard edge shifted by ShiftEdge when it is not 0, then a
// contrast stretch about 0.5 when Contrast > 0.
FloatPlane Refined(const FloatPlane& matte, const FloatPlane& guide, int32_t width, int32_t height, const BackgroundSettings& settings,
              double scale);

// The grey-guide guided filter: every mean is Box with `radius`; the result is clamped to 0..1.
FloatPlane GuidedFilter(const FloatPlane& input, const FloatPlane& guide, int32_t width, int32_t height, int32_t radius, float epsilon);

// The mean over 2 radius + 1 samples along rows, then along columns, with running sums in single
// precision; the border is replicated (indices clamp to the edge) and every output divides by
// 2 radius + 1. The cost does not depend on the radius.
FloatPlane Box(const FloatPlane& plane, int32_t width, int32_t height, int32_t radius);

// The layer's mask coverage as a plane of width x height when the mask has no placement of its own;
// otherwise (no mask, or a mask placed apart) a plane of ones.
FloatPlane Existing(const ImageLayer& layer, int32_t width, int32_t height);

// A new width x height buffer: the source halved (2 x 2 means) while it is at least twice as large in
// both directions, then sampled bilinearly at ((x + 0.5) srcW / width - 0.5, ...) clamped into it, each
// channel rounded half to even.
PixelBufferRef Scaled(const PixelBufferPtr& pixels, int32_t width, int32_t height);

// (0.299 R + 0.587 G + 0.114 B) / 255 per pixel (the grey level itself where R = G = B).
FloatPlane Plane(const PixelBufferPtr& pixels);

// Each value x 255 rounded half to even and clamped, as an opaque grey pixel of a new buffer.
PixelBufferRef Grey(const FloatPlane& plane, int32_t width, int32_t height);

}  // namespace BackgroundRemoval

}  // namespace ormolite
