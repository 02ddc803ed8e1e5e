/*
 * Merges a floating image layer into a base image layer. The floating corners are mapped into the
 * base's pixel grid, and the grid is grown to hold both within MaxSide and MaxPixels. The base
 * pixels are copied in, then each grid pixel inside the floating rectangle is sampled bilinearly
 * from the floating image and composited over with premultiplied source-over. When the grid grew,
 * the base transform is placed over the new grid and its mask is widened by Grown with opaque
 * coverage; the new buffers are handed to the layer through raw pointers and detached from their
 * local references.
 */
#include "core/edit/FloatingMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/edit/BackgroundRemoval.h"
#include "core/edit/QuadWarp.h"

namespace ormolite::FloatingMerge {

bool Sample(const PixelBuffer& pixels, double x, double y, uint8_t out[4]) {
    // Sampling at pixel centres: x = 0.5, y = 0.5 gives tx = ty = 0, so only the first tap counts
    // and pixel (0, 0) is returned unchanged.
    const double fxd = std::floor(x - 0.5), fyd = std::floor(y - 0.5);
    const int32_t width = pixels.Width(), height = pixels.Height();
    // Written so that NaN fails as well.
    if (!(fxd >= -1 && fyd >= -1 && fxd < width && fyd < height)) return false;
    const int32_t fx = int32_t(fxd), fy = int32_t(fyd);
    const double tx = x - 0.5 - fxd, ty = y - 0.5 - fyd;
    const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    const int32_t xs[4] = {fx, fx + 1, fx, fx + 1}, ys[4] = {fy, fy, fy + 1, fy + 1};
    double sums[4] = {0, 0, 0, 0};
    const uint8_t* data = pixels.Data();
    for (int k = 0; k < 4; ++k) {
        // Taps outside the buffer add nothing, which treats them as transparent.
        if (weights[k] == 0 || xs[k] < 0 || ys[k] < 0 || xs[k] >= width || ys[k] >= height) continue;
        const uint8_t* p = data + int64_t(ys[k]) * pixels.Stride() + int64_t(xs[k]) * 4;
        for (int ch = 0; ch < 4; ++ch) sums[ch] += p[ch] * weights[k];
    }
    for (int ch = 0; ch < 4; ++ch) out[ch] = uint8_t(std::clamp(RoundHalfEven(sums[ch]), 0.0, 255.0));
    // A fully transparent sample reports false, so the caller leaves that destination pixel
    // untouched.
    return out[3] != 0;
}

GrownMask Grown(const std::optional<LayerMask>& mask, int32_t width, int32_t height, const PixelRect& region) {
    // These masks are returned unchanged with no new buffer: none at all, one with its own
    // placement, one without coverage, or a 1 x 1 coverage.
    if (!mask || mask->Placement || !mask->Coverage ||
        (mask->Coverage->Width() == 1 && mask->Coverage->Height() == 1))
        return {mask, {}};
    const PixelBufferPtr& coverage = mask->Coverage;
    // The coverage is brought to the layer's size first, so it can be copied row for row into the
    // grown grid.
    const PixelBufferRef sized = coverage->Width() == width && coverage->Height() == height
                                     ? PixelBufferRef::RetainOf(coverage)
                                     : BackgroundRemoval::Scaled(coverage, width, height);
    PixelBufferRef grown = PixelBuffer::Allocate(region.Width, region.Height);
    // Every channel is 255, so the area added around the old image is fully covered.
    for (int32_t y = 0; y < region.Height; ++y) std::memset(grown->Row(y).data(), 255, size_t(region.Width) * 4);
    // The sized coverage lands at (-region.X, -region.Y); the region holds all of it.
    for (int32_t y = 0; y < height; ++y) {
        // Relies on region.X and region.Y being at most 0 and on the region holding the whole
        // width x height, which Merge's grid always gives.
        std::memcpy(grown->Row(y - region.Y).data() + size_t(-int64_t(region.X)) * 4, sized->Row(y).data(),
                    size_t(width) * 4);
    }
    LayerMask result = mask->WithCoverage(grown.Get());
    // The buffer is returned beside the mask so that the caller decides what happens to its
    // reference.
    return {result, std::move(grown)};
}

std::optional<ImageLayer> Merge(const ImageLayer& base, const ImageLayer& floating) {
    // Besides missing images, none is returned for a non-finite corner or a grown grid beyond the
    // limits.
    if (!base.Image || !floating.Image) return std::nullopt;
    const int32_t w = base.Image->Width(), h = base.Image->Height();
    const int32_t fw = floating.Image->Width(), fh = floating.Image->Height();

    // The floating corners in the base grid, as doubles until they have passed the limits.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& corner : QuadWarp::CornersOf(floating.Transform)) {
        const Point p = LayerGeometry::ToPixels(base.Transform, corner, w, h);
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return std::nullopt;
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    const double rx0 = std::floor(minX), ry0 = std::floor(minY), rx1 = std::ceil(maxX), ry1 = std::ceil(maxY);
    // left and top are never above 0, so the grid always holds the base at (-left, -top). Example:
    // base 100 wide, floating x from -10.3 to 50.2 gives rx0 = -11, rx1 = 51, left = -11 and a
    // width of 100 + 11 = 111.
    const double left = std::min(rx0, 0.0), top = std::min(ry0, 0.0);
    const double width = std::max(double(w), rx1) - left, height = std::max(double(h), ry1) - top;
    // Written so that NaN sizes fail as well.
    if (!(width <= MaxSide && height <= MaxSide && width * height <= double(MaxPixels))) return std::nullopt;
    // Everything below fits 32 bits: the grown grid holds the base grid and is within the limits.
    const PixelRect grid{int32_t(left), int32_t(top), int32_t(width), int32_t(height)};
    // The floating rectangle may still reach far past the grid on the other sides; only its overlap is used.
    const double ox0 = std::max(rx0, left), oy0 = std::max(ry0, top);
    const double ox1 = std::min(rx1, left + width), oy1 = std::min(ry1, top + height);

    PixelBufferRef merged = PixelBuffer::Allocate(grid.Width, grid.Height);
    // Both images must be materialized before their rows and data are read directly below.
    base.Image->EnsureMaterialized();
    floating.Image->EnsureMaterialized();
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(merged->Row(y - grid.Y).data() + size_t(-int64_t(grid.X)) * 4, base.Image->Row(y).data(), size_t(w) * 4);

    if (ox0 < ox1 && oy0 < oy1) {
        const int32_t x0 = int32_t(ox0), x1 = int32_t(ox1), y0 = int32_t(oy0), y1 = int32_t(oy1);
        const PixelBuffer& source = *floating.Image;
        uint8_t* out = merged->Data();
        const int64_t stride = merged->Stride();
        // Each task gets about 8,192 pixels: 8192 / overlap width rows, at least one.
        ParallelForRange(y0, y1, std::max<int64_t>(1, 8192 / std::max(1, x1 - x0)), [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                uint8_t* row = out + (y - grid.Y) * stride;
                for (int64_t x = x0; x < x1; ++x) {
                    // Each grid pixel's centre goes through document space into floating-image
                    // pixels, so any transform of either layer is honoured.
                    const Point doc = LayerGeometry::ToDocument(base.Transform, {double(x) + 0.5, double(y) + 0.5}, w, h);
                    const Point at = LayerGeometry::ToPixels(floating.Transform, doc, fw, fh);
                    uint8_t s[4];
                    if (!Sample(source, at.X, at.Y, s)) continue;
                    uint8_t* d = row + (x - grid.X) * 4;
                    // Premultiplied source-over with rounding: the destination keeps (255 - source
                    // alpha) / 255 of itself and the source is added.
                    for (int ch = 0; ch < 4; ++ch) d[ch] = ClampToByte(s[ch] + (d[ch] * (255 - s[3]) + 127) / 255);
                }
            }
        });
    }

    ImageLayer result = base.WithImage(merged.Get()).WithShape(std::nullopt);
    GrownMask mask;
    // Only a grid that grew moves the transform and widens the mask; otherwise the base's
    // transform and mask stay as they were.
    if (grid.X != 0 || grid.Y != 0 || grid.Width != w || grid.Height != h) {
        mask = Grown(base.Mask, w, h, grid);
        result = result.WithTransform(LayerGeometry::Place(base.Transform, grid, w, h)).WithMask(mask.Mask);
    }
    // Detaching keeps these references from being released at scope end, so the buffers given to
    // the layer through raw pointers live on with it; mask.Coverage is empty when no coverage was
    // grown.
    static_cast<void>(merged.Detach());
    static_cast<void>(mask.Coverage.Detach());
    return result;
}

}  // namespace ormolite::FloatingMerge
