/*
 * Filters one layer's pixels: Apply copies the image into a buffer grown by a margin on every
 * side, runs the filter there, limits the result to an optional selection, trims it, and re-places
 * the transform so unchanged pixels keep their canvas position. Margin and MarginFor size the
 * growth within MaxGrownPixels and MaxGrownSide, Trim finds the kept bounds, and SelectionLevels
 * maps a document selection onto the grown pixel grid.
 */
#include "core/edit/LayerFilters.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/kernels/AlphaKernels.h"
#include "core/render/PixelFilters.h"

namespace ormolite::LayerFilters {

PixelRect Trim(const PixelBufferPtr& buffer) {
    if (!buffer) throw ArgumentNullError("buffer");
    buffer->EnsureMaterialized();
    uint64_t bounds[4];
    // The kernel fills left, top, right, bottom; width and height are the differences.
    PixelKernels::OpaqueBounds(buffer->Data(), static_cast<uint64_t>(buffer->Width()),
                               static_cast<uint64_t>(buffer->Height()), static_cast<uint64_t>(buffer->Stride()), bounds);
    // Bounds lie within the buffer, so they fit int32.
    return {static_cast<int32_t>(bounds[0]), static_cast<int32_t>(bounds[1]), static_cast<int32_t>(bounds[2] - bounds[0]),
            static_cast<int32_t>(bounds[3] - bounds[1])};
}

int32_t Margin(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings) {
    // No growth for a layer without an image, or whose mask has no placement of its own.
    if (!layer.Image || (layer.Mask && !layer.Mask->Placement)) return 0;
    return MarginFor(layer.Image->Width(), layer.Image->Height(), PixelFilters::Reach(kind, settings));
}

int32_t MarginFor(int64_t w, int64_t h, int64_t reach) {
    if (reach <= 0 || w < 0 || h < 0) return 0;
    // Products of grown sides pass 32 bits long before the limit check fails, so all of this is int64.
    int64_t i = 0;
    // Each step grows every side by one pixel while the area stays within MaxGrownPixels: for w =
    // 100, h = 50 and reach 2, it checks 102 x 52, then 104 x 54.
    if (w <= MaxGrownPixels && h <= MaxGrownPixels && w * h <= MaxGrownPixels) {
        while (i < reach && (w + 2 * i + 2) * (h + 2 * i + 2) <= MaxGrownPixels) ++i;
    }
    // Keeps the longer side plus twice the margin within MaxGrownSide.
    const int64_t sideRoom = (int64_t(MaxGrownSide) - std::max(w, h)) / 2;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min({i, sideRoom, reach})));
}

std::vector<uint8_t> SelectionLevels(const DocumentSelection& selection, const LayerTransform& transform,
                                     int32_t width, int32_t height, double scale, const PixelRect& region) {
    const DocumentSelection mapped = selection.Transformed([&](const Point& p) {
        const Point q = LayerGeometry::ToPixels(transform, p, width, height);
        return Point{q.X / scale, q.Y / scale};
    });
    return mapped.Levels(region);
}

ImageLayer Apply(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings,
                 const std::optional<DocumentSelection>& selection, WorkProgress* progress) {
    // Folders and imageless layers come back unchanged.
    if (layer.IsGroup || !layer.Image) return layer;
    WorkProgress::ThrowIfCancelled(progress);
    const int32_t d = Margin(layer, kind, settings);
    const int32_t w = layer.Image->Width(), h = layer.Image->Height();
    // Margin keeps the grown sides within MaxGrownSide, so they fit int32.
    const PixelRect grownArea{-d, -d, w + 2 * d, h + 2 * d};
    PixelBufferRef grown = layer.Image->CopyRegion(grownArea);
    PixelBufferRef filtered = PixelFilters::Run(grown.Get(), kind, settings, 1, std::nullopt, progress);
    WorkProgress::ThrowIfCancelled(progress);
    if (selection) {
        // Scale 1 with grownArea gives one level per pixel of the grown buffer.
        const std::vector<uint8_t> levels = SelectionLevels(*selection, layer.Transform, w, h, 1, grownArea);
        PixelFilters::Confine(*grown, *filtered, levels);
    }
    PixelRect bounds{0, 0, filtered->Width(), filtered->Height()};
    if (d != 0) {
        bounds = Trim(filtered.Get());
        // When trimming finds nothing, the original image area inside the grown buffer is kept.
        if (bounds.IsEmpty()) bounds = {d, d, w, h};
    }
    const bool whole = bounds == PixelRect{0, 0, filtered->Width(), filtered->Height()};
    PixelBufferRef image = whole ? std::move(filtered) : filtered->CopyRegion(bounds);
    // Shifts back by d into the original pixel grid: with d = 4, bounds starting at (1, 4) place
    // at (-3, 0); exactly {0, 0, w, h} keeps the transform.
    const PixelRect placed{bounds.X - d, bounds.Y - d, bounds.Width, bounds.Height};
    const LayerTransform transform = placed == PixelRect{0, 0, w, h}
                                         ? layer.Transform
                                         : LayerGeometry::Place(layer.Transform, placed, w, h);
    return layer.WithImage(image.Detach()).WithTransform(transform).WithShape(std::nullopt);
}

}  // namespace ormolite::LayerFilters
