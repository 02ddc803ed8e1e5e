/*
 * Pixel helpers shared by the mask and brush tools. Grid picks the pixel size a layer's mask lies
 * on. Coverage turns one byte per pixel into an opaque grey RGBA buffer. SoftenedMask pads the
 * mask with repeated edge pixels, blurs it, crops it back and rebuilds the mask through Coverage.
 * Stroked chains brush strokes, each one starting from the previous commit.
 */
#include "core/automation/LayerPixels.h"

#include <algorithm>
#include <cmath>

#include "core/automation/SelectionCoverage.h"
#include "core/edit/BrushStroke.h"
#include "core/edit/MaskEditing.h"

namespace ormolite {

std::pair<int32_t, int32_t> LayerPixels::Grid(const CanvasDocument& document, const ImageLayer& layer) {
    if (layer.Image) return {layer.Image->Width(), layer.Image->Height()};
    return {document.Width, document.Height};
}

// levels must hold width*height bytes, row by row. Channels 0 to 2 take the level and alpha is
// 255.
PixelBufferRef LayerPixels::Coverage(int32_t width, int32_t height, std::span<const uint8_t> levels) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer.Get()->Row(y).data();
        const uint8_t* from = levels.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = from[x];
            row[x * 4 + 3] = 255;
        }
    }
    return buffer;
}

ImageLayer LayerPixels::SoftenedMask(const ImageLayer& layer, double feather) {
    std::optional<MaskCanvas> canvas = MaskEditing::Canvas(layer);
    if (!canvas) return layer;
    PixelBuffer& coverage = *canvas->Pixels.Get();
    const int32_t w = coverage.Width(), h = coverage.Height();
    // The feather is turned into layer pixels and halved, with a floor of 0.3. For example, scale
    // 1 and feather 4 give radius 2 and pad ceil(6)+1=7.
    const double radius = std::max(0.3, SelectionCoverage::LayerScale(canvas->Placement, w, h) * feather * 0.5);
    // The blur's reach, held so the padded grid stays a size a buffer may have (past it the blur is flat).
    const int32_t pad = static_cast<int32_t>(std::ceil(3 * std::min(radius, 1e4))) + 1;
    const int32_t gw = w + 2 * pad, gh = h + 2 * pad;
    std::vector<uint8_t> grid(size_t(gw) * size_t(gh));
    for (int32_t y = 0; y < gh; ++y) {
        // Clamping the row and column repeats the edge pixels into the pad. Only the first channel
        // of each pixel is read as the level.
        const uint8_t* row = coverage.Row(std::clamp(y - pad, 0, h - 1)).data();
        uint8_t* to = grid.data() + size_t(y) * size_t(gw);
        for (int32_t x = 0; x < gw; ++x) to[x] = row[size_t(std::clamp(x - pad, 0, w - 1)) * 4];
    }
    const std::vector<uint8_t> blurred = SelectionCoverage::Blurred(grid, gw, gh, radius);
    std::vector<uint8_t> levels(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(blurred.data() + size_t(y + pad) * size_t(gw) + size_t(pad), w, levels.data() + size_t(y) * size_t(w));
    return MaskEditing::WithMask(layer, Coverage(w, h, levels));
}

PixelBufferRef LayerPixels::Stroked(const PixelBufferPtr& target, int32_t width, int32_t height,
                                    const BrushSettings& brush, const std::vector<std::vector<Point>>& strokes) {
    PixelBufferRef current;
    for (const std::vector<Point>& points : strokes) {
        // The first stroke draws over target, and later ones draw over the last commit. A stroke
        // with no patches leaves current unchanged.
        BrushStroke stroke(current.Get() ? current.Get() : target, width, height, brush, std::nullopt);
        for (const Point& p : points) stroke.Append(p);
        if (!stroke.Patches().empty()) current = stroke.Commit();
        stroke.Dispose();
    }
    return current;
}

}  // namespace ormolite
