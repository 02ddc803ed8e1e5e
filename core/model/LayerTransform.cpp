/*
 * Maps between the unit coordinates of a rotated, mirrored box and document points, carries a
 * dependent transform through a change of another, and converts document rectangles and points to
 * image pixels and back. Every rotation step takes c and n from Radians and offsets from Center.
 * The image-side mappings add mirroring after undoing the rotation, or before applying it. The
 * scalar bilinear sampler that BilinearFast falls back to also lives here. Nothing keeps state, so
 * calls need no order.
 */
#include "core/model/LayerTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/Limits.h"
#include "core/base/Record.h"

namespace ormolite {

namespace {
// A clamp that keeps NaN.
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

// Rotation 450 gives fmod 90, so pi / 2; the multiplication by pi happens before the division by
// 180.
double LayerTransform::Radians() const { return std::fmod(Rotation, 360.0) * std::numbers::pi / 180.0; }

// Rotation has no range check, so the finiteness test is what rejects an infinite or NaN rotation.
bool LayerTransform::IsValid() const {
    if (!std::isfinite(Origin.X) || !std::isfinite(Origin.Y) || !std::isfinite(Size.Width) ||
        !std::isfinite(Size.Height) || !std::isfinite(Rotation))
        return false;
    return Size.Width >= 1 && Size.Width <= Limits::MaxBoxSide && Size.Height >= 1 &&
           Size.Height <= Limits::MaxBoxSide && std::fabs(Origin.X) <= Limits::MaxCoordinate &&
           std::fabs(Origin.Y) <= Limits::MaxCoordinate;
}

// Looser than IsValid: a 0.5-pixel-wide box or one far beyond MaxCoordinate is drawable but not
// valid.
bool LayerTransform::IsDrawable() const {
    return std::isfinite(Origin.X) && std::isfinite(Origin.Y) && std::isfinite(Rotation) &&
           std::isfinite(Size.Width) && std::isfinite(Size.Height) && Size.Width > 0 && Size.Height > 0;
}

// The unit offset from the centre is scaled to the box, turned by the rotation matrix (dx c - dy
// n, dx n + dy c) and added to the centre. Unrotated, origin (10, 20), size (100, 50): unit (1, 1)
// gives dx 50, dy 25, so (110, 70).
Point LayerTransform::PointAt(const Point& unit) const {
    const double r = Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = Center();
    const double dx = (unit.X - 0.5) * Size.Width, dy = Size.Height * (unit.Y - 0.5);
    return {(dx * c + center.X) - dy * n, dy * c + (dx * n + center.Y)};
}

// Inverse of PointAt: the offset is turned back by the transposed matrix, then divided by the
// size.
Point LayerTransform::UnitAt(const Point& point) const {
    const double r = Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = Center();
    const double dx = point.X - center.X, dy = point.Y - center.Y;
    return {(dx * c + dy * n) / Size.Width + 0.5, ((-dx) * n + dy * c) / Size.Height + 0.5};
}

// Same back-rotation as UnitAt, but it compares against half sizes instead of dividing, so a
// zero-sized box gives no division by zero.
bool LayerTransform::Contains(const Point& point) const {
    const double r = Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = Center();
    const double dx = point.X - center.X, dy = point.Y - center.Y;
    return std::fabs(dx * c + dy * n) <= Size.Width * 0.5 && std::fabs((-dx) * n + dy * c) <= Size.Height * 0.5;
}

// Only the width counts: a box 50 wide over an image 200 wide gives 25.
double LayerTransform::ScalePercent(const ormolite::Size& imageSize) const {
    return Size.Width / std::max(1.0, imageSize.Width) * 100;
}

// 50 percent of a 200 x 100 image gives a 100 x 50 box whose centre is the old centre.
LayerTransform LayerTransform::ScaledToPercent(double percent, const ormolite::Size& imageSize) const {
    const ormolite::Size size{percent * imageSize.Width / 100, percent * imageSize.Height / 100};
    const Point center = Center();
    LayerTransform t = *this;
    t.Size = size;
    t.Origin = {center.X - size.Width * 0.5, center.Y - size.Height * 0.5};
    return t;
}

// Rounding happens before the raise to 1, so a width of 0.4 rounds to 0 and becomes 1. The
// rotation is rounded but not wrapped.
LayerTransform LayerTransform::Rounded() const {
    LayerTransform t = *this;
    t.Origin = {RoundHalfAway(Origin.X), RoundHalfAway(Origin.Y)};
    t.Size = {std::max(1.0, RoundHalfAway(Size.Width)), std::max(1.0, RoundHalfAway(Size.Height))};
    t.Rotation = RoundHalfAway(Rotation);
    return t;
}

LayerTransform LayerTransform::Following(const LayerTransform& oldT, const LayerTransform& newT) const {
    // The same object or an equal transform leaves this one untouched.
    if (&oldT == &newT || oldT == newT) return *this;
    LayerTransform t = *this;
    // Size, rotation and flips unchanged means origin or sampling changed, so a plain shift by the
    // origin delta suffices.
    if (oldT.Size == newT.Size && oldT.Rotation == newT.Rotation && oldT.FlipX == newT.FlipX &&
        oldT.FlipY == newT.FlipY) {
        t.Origin = {Origin.X + newT.Origin.X - oldT.Origin.X, Origin.Y + newT.Origin.Y - oldT.Origin.Y};
        return t;
    }
    // A zero old size would divide by zero, so its scale factor stays 1.
    const double sx = oldT.Size.Width == 0 ? 1.0 : newT.Size.Width / oldT.Size.Width;
    const double sy = oldT.Size.Height == 0 ? 1.0 : newT.Size.Height / oldT.Size.Height;
    const double theta = (newT.Rotation - oldT.Rotation) * std::numbers::pi / 180.0;
    const double c = std::cos(theta), n = std::sin(theta);
    const Point center = Center(), oldCenter = oldT.Center(), newCenter = newT.Center();
    // This centre's offset from the old layer centre is scaled along the document axes, then
    // turned by the change of angle about the new layer centre. sx 2, offset (10, 0), 90 degrees:
    // e 20, f 0, so the new centre is newCenter + (0, 20).
    const double e = (center.X - oldCenter.X) * sx;
    const double f = (center.Y - oldCenter.Y) * sy;
    const Point movedCenter{e * c + newCenter.X - f * n, f * c + (e * n + newCenter.Y)};
    t.Size = {Size.Width * sx, Size.Height * sy};
    t.Origin = {movedCenter.X - t.Size.Width * 0.5, movedCenter.Y - t.Size.Height * 0.5};
    // The rotation delta is added without wrapping, like every Rotation here.
    t.Rotation = Rotation + (newT.Rotation - oldT.Rotation);
    // Toggles the flag exactly when the layer's flag changed between oldT and newT.
    t.FlipX = FlipX != (oldT.FlipX != newT.FlipX);
    t.FlipY = FlipY != (oldT.FlipY != newT.FlipY);
    return t;
}

std::string LayerTransform::ToString() const {
    return PrintMembers(*this)
        .Field("Center", Center())
        .Field("Radians", Radians())
        .Field("IsValid", IsValid())
        .Field("IsDrawable", IsDrawable())
        .Finish();
}

namespace LayerGeometry {

PixelRect Bounds(const LayerTransform& transform) {
    // The negated tests also send NaN sizes to the empty rectangle.
    if (!(transform.Size.Width > 0) || !(transform.Size.Height > 0)) return {0, 0, 0, 0};
    const Point corners[4] = {transform.PointAt({0, 0}), transform.PointAt({1, 0}), transform.PointAt({0, 1}),
                              transform.PointAt({1, 1})};
    return Rect::Around(corners).Enclosing();
}

// Box 100 wide, image 800 wide: scale 0.125, log2(8) is 3, so level 3; any scale of 0.5 or more
// stays at level 0.
int32_t LevelFor(const LayerTransform& transform, int32_t width) {
    if (transform.Sampling == LayerSampling::Nearest) return 0;
    const double scale = transform.Size.Width / std::max(1.0, static_cast<double>(width));
    if (!std::isfinite(scale) || scale <= 0 || scale >= 0.5) return 0;
    return std::min(6, ToInt32(std::floor(std::log2(1 / scale))));
}

// Each corner of the document rectangle goes back through the rotation and the mirroring to image
// fractions. Their extremes are clamped to 0..1 and widened outward to whole pixels.
PixelRect SourceRegion(const PixelRect& region, const LayerTransform& transform, int32_t width, int32_t height) {
    const double r = transform.Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = transform.Center();
    const double x0 = region.X, y0 = region.Y;
    const double x1 = static_cast<double>(region.X) + region.Width, y1 = static_cast<double>(region.Y) + region.Height;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    // Starting from the largest double lets the first corner replace both extremes.
    double minS = 1.7976931348623157e308, minT = 1.7976931348623157e308;
    double maxS = -1.7976931348623157e308, maxT = -1.7976931348623157e308;
    for (const Point& p : corners) {
        const double dx = p.X - center.X, dy = p.Y - center.Y;
        double a = dx * c + dy * n;
        double b = (-dx) * n + dy * c;
        if (transform.FlipX) a = -a;
        if (transform.FlipY) b = -b;
        const double s = a / transform.Size.Width + 0.5, t = b / transform.Size.Height + 0.5;
        minS = MinNaN(minS, s);
        maxS = MaxNaN(maxS, s);
        minT = MinNaN(minT, t);
        maxT = MaxNaN(maxT, t);
    }
    // A NaN bound (a zero-sized box) stays NaN and converts to 0 below.
    minS = Clamp01(minS);
    maxS = Clamp01(maxS);
    minT = Clamp01(minT);
    maxT = Clamp01(maxT);
    // The low edges floor and the high edges ceil, so partly covered pixels count: fractions
    // 0.25..0.5 on a width of 10 give x 2, width 3.
    const int32_t ix0 = ToInt32(std::floor(minS * width)), iy0 = ToInt32(std::floor(minT * height));
    const int32_t ix1 = ToInt32(std::ceil(maxS * width)), iy1 = ToInt32(std::ceil(maxT * height));
    return {ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
}

PixelRect Snap(const PixelRect& region, int32_t tile, int32_t width, int32_t height) {
    // Width or height 0 or less returns the first tile, cut to the image size.
    if (region.Width <= 0 || region.Height <= 0) return {0, 0, std::min(tile, width), std::min(tile, height)};
    // 64-bit intermediates: regions near the int32 limits must not overflow.
    const int64_t t = tile;
    // Integer division truncates toward zero, so the rounding lands one tile below region.X once X
    // - t is at least 0. Tile 256, X 300 gives 0, and X 100 also gives 0. A negative X lands on 0
    // through the max.
    const int64_t x0 = std::max<int64_t>(0, ((int64_t(region.X) - t) / t) * t);
    const int64_t y0 = std::max<int64_t>(0, ((int64_t(region.Y) - t) / t) * t);
    // Adding t and then t - 1 before dividing rounds the end up and adds one tile of margin: X
    // 300, width 10, tile 256 gives 768, then capped at the image width.
    const int64_t x1 = std::min<int64_t>(width, ((int64_t(region.X) + region.Width + t + t - 1) / t) * t);
    const int64_t y1 = std::min<int64_t>(height, ((int64_t(region.Y) + region.Height + t + t - 1) / t) * t);
    // The max with x0 + 1 keeps the width at least 1 even when x0 lies at or past the image's
    // right edge.
    const int64_t w = std::max<int64_t>(0, std::max(x0 + 1, x1) - x0);
    const int64_t h = std::max<int64_t>(0, std::max(y0 + 1, y1) - y0);
    return {int32_t(std::min<int64_t>(x0, INT32_MAX)), int32_t(std::min<int64_t>(y0, INT32_MAX)),
            int32_t(std::min<int64_t>(w, INT32_MAX)), int32_t(std::min<int64_t>(h, INT32_MAX))};
}

// This is SourceRegion's per-point mapping without clamping, so the result may lie outside
// 0..width.
Point ToPixels(const LayerTransform& transform, const Point& point, int32_t width, int32_t height) {
    const double r = transform.Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = transform.Center();
    const double dx = point.X - center.X, dy = point.Y - center.Y;
    double a = dx * c + dy * n;
    double b = (-dx) * n + dy * c;
    if (transform.FlipX) a = -a;
    if (transform.FlipY) b = -b;
    return {width * (a / std::max(1e-9, transform.Size.Width) + 0.5),
            (b / std::max(1e-9, transform.Size.Height) + 0.5) * height};
}

// The flip is applied before the rotation, because mirroring happens inside the box.
Point ToDocument(const LayerTransform& transform, const Point& point, int32_t width, int32_t height) {
    const double r = transform.Radians(), c = std::cos(r), n = std::sin(r);
    const Point center = transform.Center();
    double dx = (point.X / std::max(1, width) - 0.5) * transform.Size.Width;
    double dy = (point.Y / std::max(1, height) - 0.5) * transform.Size.Height;
    if (transform.FlipX) dx = -dx;
    if (transform.FlipY) dy = -dy;
    return {(dx * c + center.X) - dy * n, (n * dx + center.Y) + c * dy};
}

// The region's image fractions become unit coordinates, swapped under mirroring. Their midpoint
// becomes the new centre and their span scales the size. Rotation, flips and sampling are kept.
LayerTransform Place(const LayerTransform& transform, const PixelRect& region, int32_t width, int32_t height) {
    const double w = width, h = height;
    double s0 = region.X / w, s1 = (static_cast<double>(region.X) + region.Width) / w;
    if (transform.FlipX) {
        // With FlipX the image's left part lies on the box's right: region 0..50 of a width of 100
        // becomes unit 0.5..1.
        const double a = 1 - s1, b = 1 - s0;
        s0 = a;
        s1 = b;
    }
    double t0 = region.Y / h, t1 = (static_cast<double>(region.Y) + region.Height) / h;
    if (transform.FlipY) {
        const double a = 1 - t1, b = 1 - t0;
        t0 = a;
        t1 = b;
    }
    const Point centre = transform.PointAt({(s0 + s1) * 0.5, (t0 + t1) * 0.5});
    const ormolite::Size size{transform.Size.Width * (s1 - s0), transform.Size.Height * (t1 - t0)};
    LayerTransform result = transform;
    result.Size = size;
    result.Origin = {centre.X - size.Width * 0.5, centre.Y - 0.5 * size.Height};
    return result;
}

}  // namespace LayerGeometry

namespace PixelSampling {

void Bilinear(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, double x, double y,
              uint8_t* destination) noexcept {
    // Shifting by half a pixel puts pixel centres on whole numbers, so floor gives the top-left
    // neighbour.
    const double fx = x - 0.5, fy = y - 0.5;
    // The negated test also rejects NaN coordinates. Inside the range at least one neighbour can
    // lie in the raster.
    if (!(fx > -1 && fy > -1 && fx < width && fy < height)) {
        destination[0] = destination[1] = destination[2] = destination[3] = 0;
        return;
    }
    const int32_t i = ToInt32(std::floor(fx)), j = ToInt32(std::floor(fy));
    const float ax = static_cast<float>(fx - i), ay = static_cast<float>(fy - j);
    const float weights[4] = {(1 - ax) * (1 - ay), (1 - ay) * ax, (1 - ax) * ay, ax * ay};
    const int32_t xs[4] = {i, i + 1, i, i + 1};
    const int32_t ys[4] = {j, j, j + 1, j + 1};
    float sums[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const float weight = weights[k];
        // Neighbours outside the raster are skipped without passing their weight to the others.
        // That is why edges fade toward transparent.
        if (!(weight > 0) || xs[k] < 0 || xs[k] >= width || ys[k] < 0 || ys[k] >= height) continue;
        const uint8_t* p = pixels + int64_t(ys[k]) * stride + int64_t(xs[k]) * 4;
        for (int ch = 0; ch < 4; ++ch) sums[ch] += p[ch] * weight;
    }
    uint8_t bytes[4];
    // Adding 0.5, clamping to 0..255 and truncating rounds half up.
    for (int ch = 0; ch < 4; ++ch) bytes[ch] = static_cast<uint8_t>(std::trunc(std::clamp(sums[ch] + 0.5f, 0.0f, 255.0f)));
    const uint8_t a = bytes[3];
    // Capping each colour at alpha after rounding keeps the premultiplied result consistent.
    destination[0] = std::min(a, bytes[0]);
    destination[1] = std::min(a, bytes[1]);
    destination[2] = std::min(a, bytes[2]);
    destination[3] = a;
}

}  // namespace PixelSampling

}  // namespace ormolite
