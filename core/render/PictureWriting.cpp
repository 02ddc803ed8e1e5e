/*
 * Writes a region of a picture into a copy of a layer's image. The destination rectangle's four
 * corners are mapped to image pixels to bound the work. Each pixel in that box has its centre
 * mapped back through the document into picture coordinates. Pixels landing inside the region take
 * the picture's pixel, mixed by coverage when it is given.
 */
#include "core/render/PictureWriting.h"

#include <algorithm>
#include <cmath>

#include "core/base/ParallelFor.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

PixelBufferRef PictureWriting::Written(const PixelBufferPtr& image, const LayerTransform& transform,
                                       const PixelBufferPtr& picture, const PixelRect& region, const Rect& destination,
                                       double scale, const std::optional<std::vector<uint8_t>>& coverage) {
    const int32_t width = image->Width(), height = image->Height();
    const Point corners[] = {
        LayerGeometry::ToPixels(transform, {destination.X, destination.Y}, width, height),
        LayerGeometry::ToPixels(transform, {destination.X + destination.Width, destination.Y}, width, height),
        LayerGeometry::ToPixels(transform, {destination.X, destination.Y + destination.Height}, width, height),
        LayerGeometry::ToPixels(transform, {destination.X + destination.Width, destination.Y + destination.Height},
                                width, height)};
    const Rect box = Rect::Around(corners);
    // The box grows by a pixel each way before it is clipped to the image, so pixels whose centres
    // lie just past a rounded corner are still visited.
    const PixelRect area = Rect::EnclosingWithin(box.X - 1, box.Y - 1, box.X + box.Width + 1, box.Y + box.Height + 1,
                                                 PixelRect{0, 0, width, height});

    PixelBufferRef result = PixelFilters::Copy(image);
    PixelBuffer& source = *picture;
    source.EnsureMaterialized();
    const uint8_t* sourcePixels = source.Data();
    PixelBuffer& out = *result.Get();
    out.EnsureMaterialized();
    // Rows are independent (each writes only its own), so they run side by side.
    ParallelForRange(area.Y, area.Bottom(), 16, [&](int64_t first, int64_t last) {
        for (int32_t py = static_cast<int32_t>(first); py < last; ++py) {
            uint8_t* row = out.Row(py).data();
            for (int32_t px = area.X; px < area.Right(); ++px) {
                const Point at = LayerGeometry::ToDocument(transform, {px + 0.5, py + 0.5}, width, height);
                const double u = (at.X - destination.X) / scale + region.X;
                const double v = (at.Y - destination.Y) / scale + region.Y;
                // The negated test also skips NaN coordinates. The half-open range keeps floor(u)
                // and floor(v) inside the region at scale 1: with region.X 10 and width 4, u in
                // [10, 14) floors to columns 10 to 13.
                if (!(u >= region.X && u < region.Right() && v >= region.Y && v < region.Bottom())) continue;
                // Coverage holds one level per image pixel, row by row, width levels to a row.
                const uint32_t w = coverage ? (*coverage)[size_t(py) * size_t(width) + size_t(px)] : 255u;
                if (w == 0) continue;
                uint8_t sample[4];
                if (scale == 1) {
                    const uint8_t* p = sourcePixels + int64_t(std::floor(v)) * source.Stride() + int64_t(std::floor(u)) * 4;
                    std::copy_n(p, 4, sample);
                } else {
                    PixelSampling::Bilinear(sourcePixels, source.Stride(), source.Width(), source.Height(), u, v, sample);
                }
                uint8_t* pixel = row + size_t(px) * 4;
                // Example: w 128, old 0, new 255 gives (0 x 127 + 255 x 128 + 127) / 255 = 32767 /
                // 255 = 128.
                for (int i = 0; i < 4; ++i)
                    pixel[i] = w == 255 ? sample[i]
                                        : static_cast<uint8_t>((pixel[i] * (255 - w) + sample[i] * w + 127) / 255);
            }
        }
    });
    return result;
}

}  // namespace ormolite
