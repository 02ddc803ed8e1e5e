#pragma once
// Where a layer's image stands in the document, and the mappings that every renderer, tool and hit test
// shares. A layer keeps its own pixel size; moving, scaling, rotating or flipping it changes only its
// LayerTransform. The formulas below are written with a fixed operand order on purpose: tiles, views and
// the two render backends must agree bit for bit, so do not "simplify" them.
//
// Coordinates, for a transform T and an image of w x h pixels:
//  - unit coordinates (u, v): 0 to 1 across the unrotated box from its top-left corner, before mirroring;
//  - image fraction (s, t) = (x / w, y / h); mirroring maps s to u = 1 - s (FlipX), t to v = 1 - t (FlipY);
//  - c = cos(Radians), n = sin(Radians), C = Center. With y pointing down, positive angles turn clockwise.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Geometry.h"
#include "core/base/Record.h"
#include "core/base/EnumNames.h"

namespace ormolite {

// How a layer is sampled when drawn: Nearest reads the full-size image pixel by pixel; Smooth and High
// sample from the downsample-pyramid level that LayerGeometry::LevelFor chooses.
ORMOLITE_ENUM(LayerSampling, int32_t, Nearest = 0, Smooth = 1, High = 2)

// Immutable placement of an image box: origin and size in document pixels, rotation in degrees about the
// box centre (not normalised), mirroring inside the box, and the sampling. A transform made without
// arguments, or from an origin and a size only, has no rotation, no flips and High sampling.
struct LayerTransform {
    Point Origin{};
    ormolite::Size Size{};
    double Rotation = 0;
    bool FlipX = false;
    bool FlipY = false;
    LayerSampling Sampling = LayerSampling::High;

    // (Origin.X + Size.Width * 0.5, Origin.Y + 0.5 * Size.Height).
    Point Center() const { return {Origin.X + Size.Width * 0.5, Origin.Y + 0.5 * Size.Height}; }
    // fmod(Rotation, 360) keeps Rotation's sign (-450 gives -90); the product comes before the division.
    double Radians() const;
    // What tools and automation accept: everything finite, 1 <= width, height <= Limits::MaxBoxSide
    // and |origin| <= Limits::MaxCoordinate on each axis.
    bool IsValid() const;
    // What the backends draw: everything finite and a positive size.
    bool IsDrawable() const;

    // Document point of a unit point (no mirroring).
    Point PointAt(const Point& unit) const;
    // Unit point of a document point (no mirroring). A zero size divides by zero.
    Point UnitAt(const Point& point) const;
    // Inside the rotated box, edges included.
    bool Contains(const Point& point) const;
    // The horizontal scale in percent as the options bar shows it: Size.Width / max(1, image width) * 100.
    double ScalePercent(const ormolite::Size& imageSize) const;
    // Resized to percent of the image size about the current centre; rotation, flips and sampling kept.
    LayerTransform ScaledToPercent(double percent, const ormolite::Size& imageSize) const;
    // Origin, size and rotation rounded half away from zero; the size then raised to at least 1.
    LayerTransform Rounded() const;
    // This transform carried along when a layer's transform changed from oldT to newT (a mask with its own
    // placement, layers moved as a group). A pure move shifts it; otherwise it is scaled along the
    // document axes about the layer centre, turned by the change of rotation, and its flips toggle with
    // the layer's (its offset from the layer centre is not mirrored).
    LayerTransform Following(const LayerTransform& oldT, const LayerTransform& newT) const;

    LayerTransform WithOrigin(const Point& v) const { auto t = *this; t.Origin = v; return t; }
    LayerTransform WithSize(const ormolite::Size& v) const { auto t = *this; t.Size = v; return t; }
    LayerTransform WithRotation(double v) const { auto t = *this; t.Rotation = v; return t; }
    LayerTransform WithFlipX(bool v) const { auto t = *this; t.FlipX = v; return t; }
    LayerTransform WithFlipY(bool v) const { auto t = *this; t.FlipY = v; return t; }
    LayerTransform WithSampling(LayerSampling v) const { auto t = *this; t.Sampling = v; return t; }

    static constexpr std::string_view TypeName = "LayerTransform";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Origin", &LayerTransform::Origin, "origin"),
                          RecordMember("Size", &LayerTransform::Size, "size"),
                          RecordMember("Rotation", &LayerTransform::Rotation, "rotation"),
                          RecordMember("FlipX", &LayerTransform::FlipX, "flipX"),
                          RecordMember("FlipY", &LayerTransform::FlipY, "flipY"),
                          RecordMember("Sampling", &LayerTransform::Sampling, "sampling")};
    }
    friend bool operator==(const LayerTransform& a, const LayerTransform& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHashUnseeded(*this); }
    // The six fields, then Center, Radians, IsValid, IsDrawable.
    std::string ToString() const;
};

// Mappings between an image's pixels and document points through a transform. Stateless.
namespace LayerGeometry {

// Integer bounds of the placed box: Rect::Around of the four corners, then Rect::Enclosing. A box whose
// width or height is not positive covers nothing and gives (0, 0, 0, 0).
PixelRect Bounds(const LayerTransform& transform);

// Pyramid level 0..6 to sample an image `width` pixels wide from: 0 for Nearest; otherwise from the
// horizontal scale Size.Width / max(1, width): 0 when not finite, <= 0 or >= 0.5, else
// min(6, floor(log2(1 / scale))).
int32_t LevelFor(const LayerTransform& transform, int32_t width);

// Image pixels that the document rectangle `region` covers, clamped to the image.
PixelRect SourceRegion(const PixelRect& region, const LayerTransform& transform, int32_t width, int32_t height);

// An image region grown to whole tiles with one tile of margin, kept inside the image; never less than
// 1 x 1. An empty region gives the first tile.
PixelRect Snap(const PixelRect& region, int32_t tile, int32_t width, int32_t height);

// Image point of a document point (may lie outside the image). Sizes below 1e-9 count as 1e-9.
Point ToPixels(const LayerTransform& transform, const Point& point, int32_t width, int32_t height);

// Document point of an image point. Image sizes below 1 count as 1.
Point ToDocument(const LayerTransform& transform, const Point& point, int32_t width, int32_t height);

// The transform that puts the image sub-rectangle `region` exactly where it stands under `transform`.
LayerTransform Place(const LayerTransform& transform, const PixelRect& region, int32_t width, int32_t height);

}  // namespace LayerGeometry

// The one bilinear sampler of premultiplied pixels used by the tools.
namespace PixelSampling {

// Samples the R, G, B, A raster at `pixels` (first row; `stride` bytes a row; width x height) at the image
// point (x, y), pixel centres at i + 0.5, and writes 4 bytes to `destination`. Weights are single
// precision; pixels outside the raster contribute nothing (edges fade to transparent, weights are not
// redistributed); points more than a pixel outside give transparent black. Colour never exceeds alpha.
void Bilinear(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, double x, double y,
              uint8_t* destination) noexcept;

// Bilinear for a point whose four neighbours all lie inside the raster, given as fx = x - 0.5 and
// fy = y - 0.5 with 0 <= fx < width - 1 and 0 <= fy < height - 1 (callers check), inlined for
// resampling loops. It gives exactly Bilinear's bytes: the same single-precision weights, the same order
// of sums (a zero weight adds exactly nothing, so Bilinear's skipping it changes nothing) and the same
// rounding, which for sums that are never negative is a truncating conversion. The four channels go
// through one vector of floats; each lane does exactly the scalar operations.
inline void BilinearInterior(const uint8_t* pixels, int32_t stride, double fx, double fy, uint8_t* destination) noexcept {
    typedef float Float4 __attribute__((vector_size(16)));
    typedef int32_t Int4 __attribute__((vector_size(16)));
    const auto channels = [](const uint8_t* p) { return __builtin_convertvector((Int4{p[0], p[1], p[2], p[3]}), Float4); };
    const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fy);
    const float ax = static_cast<float>(fx - i), ay = static_cast<float>(fy - j);
    const float w0 = (1 - ax) * (1 - ay), w1 = (1 - ay) * ax, w2 = (1 - ax) * ay, w3 = ax * ay;
    const uint8_t* p0 = pixels + int64_t(j) * stride + int64_t(i) * 4;
    const uint8_t* p2 = p0 + stride;
    // 0 + x is x for the non-negative products, so the sum may start from the first one.
    Float4 sum = channels(p0) * w0;
    sum = sum + channels(p0 + 4) * w1;
    sum = sum + channels(p2) * w2;
    sum = sum + channels(p2 + 4) * w3;
    // Truncating a non-negative value and capping it at 255 commute, 255 being whole.
    const Int4 t = __builtin_convertvector(sum + 0.5f, Int4);
    const int32_t a = t[3] < 255 ? t[3] : 255;
    destination[0] = static_cast<uint8_t>(t[0] < a ? t[0] : a);
    destination[1] = static_cast<uint8_t>(t[1] < a ? t[1] : a);
    destination[2] = static_cast<uint8_t>(t[2] < a ? t[2] : a);
    destination[3] = static_cast<uint8_t>(a);
}

// Bilinear's bytes for any point, through BilinearInterior where all four neighbours lie inside: the
// one entry point of resampling loops.
inline void BilinearFast(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, double x, double y,
                         uint8_t* destination) noexcept {
    const double fx = x - 0.5, fy = y - 0.5;
    if (fx >= 0 && fy >= 0 && fx < width - 1 && fy < height - 1) {
        BilinearInterior(pixels, stride, fx, fy, destination);
    } else {
        Bilinear(pixels, stride, width, height, x, y, destination);
    }
}

}  // namespace PixelSampling

}  // namespace ormolite
