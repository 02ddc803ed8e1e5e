/*
 * Builds a per-pixel selection mask for a layer image, one byte per pixel, so tools can limit
 * their effect to the selection. Over reads the selection's coverage through the layer's
 * transform. When the session has a feather, it blurs that coverage over a grid grown past the
 * image and then cuts the image's own window back out. CoverageOver turns the no-selection case
 * into a full 255 mask. LayerScale converts the feather from document pixels into image pixels,
 * and Blurred does the blurring through the generic Gaussian filter.
 */
#include "core/workspace/SelectionCoverage.h"

#include <algorithm>
#include <cmath>

#include "core/base/PixelBuffer.h"
#include "core/edit/LayerFilters.h"
#include "core/model/DocumentSelection.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

// Example: a 200×50 image placed at 100×100 gives sx 2 and sy 0.5, so the scale is 1. An axis with
// a size of 0 or less counts as 1.
double SelectionCoverage::LayerScale(const LayerTransform& transform, int32_t width, int32_t height) {
    const double sx = transform.Size.Width > 0 ? width / transform.Size.Width : 1;
    const double sy = transform.Size.Height > 0 ? height / transform.Size.Height : 1;
    const double scale = std::sqrt(std::fabs(sx * sy));
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

std::vector<uint8_t> SelectionCoverage::Blurred(const std::vector<uint8_t>& levels, int32_t width, int32_t height,
                                                double radius) {
    const PixelBufferRef spread = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = spread.Get()->Row(y).data();
        const uint8_t* from = levels.data() + size_t(y) * size_t(width);
        // Every channel gets the level, and only the alpha byte (offset 3) is read back after the
        // blur.
        for (int32_t x = 0; x < width; ++x) std::fill_n(row + size_t(x) * 4, 4, from[x]);
    }
    const PixelBufferRef blurred = PixelFilters::GaussianBlur(spread.Get(), radius);
    std::vector<uint8_t> out(levels.size());
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = blurred.Get()->Row(y).data();
        uint8_t* to = out.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) to[x] = row[size_t(x) * 4 + 3];
    }
    return out;
}

std::optional<std::vector<uint8_t>> SelectionCoverage::Over(const EditorSession::Open& open,
                                                             const LayerTransform& transform, int32_t width,
                                                             int32_t height) {
    if (!open.Selection) return std::nullopt;
    // Written as !(x > 0), so a NaN feather also takes this unblurred path.
    if (!(open.Feather > 0))
        return LayerFilters::SelectionLevels(*open.Selection, transform, width, height, 1, PixelRect{0, 0, width, height});
    // Example: scale 2 and feather 4 give a radius of 4, so the margin is ceil(12) = 12 before the
    // cap.
    const double radius = std::max(0.3, LayerScale(transform, width, height) * open.Feather * 0.5);
    // The blur's reach, limited so the grown grid stays a size a buffer can have.
    const int32_t margin = std::min<int32_t>(static_cast<int32_t>(std::ceil(3 * std::min(radius, 1e4))),
                                             LayerFilters::MarginFor(width, height, 1 << 20));
    // The extra ring of one pixel on each side matches the rectangle origin -margin-1 below and
    // the row offset margin+1 in the cut.
    const int32_t grownWidth = width + 2 * margin + 2, grownHeight = height + 2 * margin + 2;
    const std::vector<uint8_t> levels = Blurred(
        LayerFilters::SelectionLevels(*open.Selection, transform, width, height, 1,
                                      PixelRect{-margin - 1, -margin - 1, grownWidth, grownHeight}),
        grownWidth, grownHeight, radius);
    std::vector<uint8_t> cut(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(levels.data() + size_t(y + margin + 1) * size_t(grownWidth) + size_t(margin + 1), width,
                    cut.data() + size_t(y) * size_t(width));
    return cut;
}

std::vector<uint8_t> SelectionCoverage::CoverageOver(const EditorSession::Open& open, const LayerTransform& transform,
                                                     int32_t width, int32_t height) {
    std::optional<std::vector<uint8_t>> levels = Over(open, transform, width, height);
    // An all-255 mask lets callers mix without checking for a selection.
    return levels ? std::move(*levels) : std::vector<uint8_t>(size_t(width) * size_t(height), 255);
}

}  // namespace ormolite
