#pragma once
// Filters applied to a layer's pixels at full resolution, and the helpers the other editing operations
// share with them (a selection's coverage over a layer's pixel grid, the bounds of visible pixels).
//
// A filter reaches past each pixel (PixelFilters::Reach), so a layer without a mask of its own grid is
// grown by a margin first and trimmed back to what the filter reached afterwards; the transform moves
// with the new image so every old pixel keeps its place in the document. A selection limits the filter
// through its coverage: outside it the old pixels come back, on a feathered edge they are mixed.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/base/WorkProgress.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerTransform.h"

namespace ormolite::LayerFilters {

// The largest image a margin may grow a layer to.
constexpr int64_t MaxGrownPixels = Limits::MaxPixels;
constexpr int32_t MaxGrownSide = Limits::MaxSide;

// The smallest rectangle holding every pixel whose alpha is not 0, (0, 0, 0, 0) when the buffer is fully
// transparent. Reads only (a deferred buffer is materialised first). A null buffer is a null-argument
// error naming "buffer".
PixelRect Trim(const PixelBufferPtr& buffer);

// How far the layer's pixels are grown on every side before filtering: 0 without an image or with a
// mask that has no placement of its own (the mask fixes the grid); otherwise the filter's reach, reduced
// so that the grown image stays within MaxGrownPixels and MaxGrownSide a side (down to 0). All sizes are
// worked out in 64 bits.
int32_t Margin(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings);
// The arithmetic of Margin for an image of width x height and a reach: the largest i <= reach for which
// (width + 2i) x (height + 2i) <= MaxGrownPixels (and the image itself within it), then limited by
// (MaxGrownSide - max(width, height)) / 2; never negative.
int32_t MarginFor(int64_t width, int64_t height, int64_t reach);

// The layer filtered at full resolution (see the header comment): a new image (owned by the returned
// layer) and, when it grew or shrank, a transform that keeps the old pixels in place; the shape style is
// cleared. A folder or a layer without an image is returned unchanged. The layer's buffers are only read.
// A progress (the window's background job) is told how far the filter came and may stop it: a cancelled
// filter throws OperationCancelledError and keeps nothing.
ImageLayer Apply(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings,
                 const std::optional<DocumentSelection>& selection, WorkProgress* progress = nullptr);

// The selection's coverage over `region` of the layer image's pixel grid divided by `scale` (an image
// reduced by 2 passes 2): every selection point is mapped into image pixels (LayerGeometry::ToPixels
// with width x height) and divided by the scale. One byte per pixel of the region, row by row.
std::vector<uint8_t> SelectionLevels(const DocumentSelection& selection, const LayerTransform& transform,
                                     int32_t width, int32_t height, double scale, const PixelRect& region);

}  // namespace ormolite::LayerFilters
