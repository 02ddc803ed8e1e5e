#pragma once
// LayerPixels: the pixel steps that tools changing a layer's mask or drawing strokes share: the grid a
// layer's mask lies on, a grey mask buffer made from coverage bytes, a mask softened by a feather, and brush
// strokes run over a buffer from the first point to the commit.
//
// Ownership: each function answering a PixelBufferRef hands the caller that one reference; everything
// made in between is released on every path.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

struct LayerPixels {
    // The pixel size of the layer's image, or the canvas's for a layer without one.
    static std::pair<int32_t, int32_t> Grid(const CanvasDocument& document, const ImageLayer& layer);
    // A width x height mask coverage: grey pixels of the given levels (row by row), opaque.
    static PixelBufferRef Coverage(int32_t width, int32_t height, std::span<const uint8_t> levels);
    // The layer with its mask blurred by `feather` document pixels (edges extended outwards before the
    // blur); the same layer when it has no mask that can be expanded. The returned layer holds the one
    // reference of its new coverage.
    static ImageLayer SoftenedMask(const ImageLayer& layer, double feather);
    // Each polyline (in the target's pixels) as one brush stroke over the result of the ones before; the
    // last committed buffer, or an empty reference when no stroke touched anything.
    static PixelBufferRef Stroked(const PixelBufferPtr& target, int32_t width, int32_t height,
                                  const BrushSettings& brush, const std::vector<std::vector<Point>>& strokes);
};

}  // namespace ormolite
