/*
 * Projective four-corner warping of layer images. Map builds the matrix that takes the unit square
 * onto a quad, and Invert reverses it. Resample walks each destination pixel back through that
 * inverse into the source, optionally after halving the source. Distort applies this to a layer's
 * image and its mask: a separately placed mask has its corners moved through the same warp with
 * Carry, and resampled coverage is flattened to opaque grey with Opaque. DistortPreview runs the
 * same resample in view pixels at a capped size, without reduction or threads, and keeps its last
 * frame and buffers until the inputs change or Dispose runs.
 */
#include "core/edit/QuadWarp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/base/PixelSource.h"
#include "core/render/DownsamplePyramid.h"

namespace ormolite {

namespace QuadWarp {

Corners CornersOf(const LayerTransform& transform) {
    return {transform.PointAt({0, 0}), transform.PointAt({1, 0}), transform.PointAt({1, 1}),
            transform.PointAt({0, 1})};
}

// Example with flipX only: box corners (TL, TR, BR, BL) become (TR, TL, BL, BR), so the image's
// own top-left lands on the box's top-right.
Corners ImageCorners(const Corners& c, bool flipX, bool flipY) {
    Corners d = flipX ? Corners{c[1], c[0], c[3], c[2]} : c;
    if (flipY) d = Corners{d[3], d[2], d[1], d[0]};
    return d;
}

bool IsUsable(std::span<const Point> p) {
    if (p.size() != 4) return false;
    for (const Point& point : p) {
        // Written so that NaN fails as well.
        if (!(std::fabs(point.X) <= Limits::MaxCoordinate) || !(std::fabs(point.Y) <= Limits::MaxCoordinate)) return false;
    }
    // Each t is the cross product of two consecutive edges. For (0,0), (1,0), (1,1) it is 1·1 −
    // 0·0 = 1. A convex quad keeps one sign all the way round, while a bow-tie or a dent flips it
    // at some corner.
    int sign = 0;
    for (size_t i = 0; i < 4; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % 4];
        const Point& c = p[(i + 2) % 4];
        const double t = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
        if (!(std::fabs(t) >= 1e-9)) return false;
        const int s = t > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// The corners a..h are the images of (0,0), (1,0), (1,1), (0,1). The first three columns give the
// linear and translation part, and P and Q become the perspective terms m6 and m7.
Matrix Map(std::span<const Point> p) {
    constexpr Matrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (p.size() != 4) return identity;
    const double a = p[0].X, b = p[0].Y, c = p[1].X, d = p[1].Y;
    const double e = p[2].X, f = p[2].Y, g = p[3].X, h = p[3].Y;
    const double sx = a - c + e - g, sy = b - d + f - h;
    // sx and sy both vanish exactly when the quad is a parallelogram, so no perspective term is
    // needed. For the unit square itself, a=b=d=g=0 and c=e=f=h=1, which gives the identity
    // matrix.
    if (std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12) {
        return {c - a, g - a, a, d - b, h - b, b, 0, 0, 1};
    }
    // D is the determinant of the 2×2 system solved for P and Q. It is near zero only for
    // degenerate quads, which IsUsable already refuses before Resample gets here.
    const double D = (c - e) * (h - f) - (d - f) * (g - e);
    if (std::fabs(D) < 1e-12) return identity;
    const double P = ((h - f) * sx - (g - e) * sy) / D;
    const double Q = ((c - e) * sy - sx * (d - f)) / D;
    return {c - a + c * P, g - a + g * Q, a, d - b + d * P, h - b + h * Q, b, P, Q, 1};
}

std::optional<Matrix> Invert(const Matrix& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // Written as !(>=) so that a NaN determinant also gives none.
    if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
    return Matrix{A / det,
                  -(b * i - c * h) / det,
                  (b * f - c * e) / det,
                  B / det,
                  (a * i - c * g) / det,
                  -(a * f - c * d) / det,
                  C / det,
                  -(a * h - b * g) / det,
                  (a * e - b * d) / det};
}

double Area(std::span<const Point> p) {
    double sum = 0;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        // Shoelace sum. For (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1, 0, giving an area of
        // 1.
        sum += a.X * b.Y - b.X * a.Y;
    }
    return sum * 0.5;
}

namespace {

// One destination row: every pixel centre mapped back through the inverse map, sampled when it lands in
// the unit square. The sums are written out per pixel (no running increments) so that every row, at any
// thread count, computes exactly the same doubles.
void FillRow(const Matrix& m, bool affine, const PixelRect& box, int32_t r, const uint8_t* source, int32_t stride,
             int32_t width, int32_t height, uint8_t* out) {
    // Pixel centres sit at +0.5, so the destination pixel at column 0 of row 0 is sampled at
    // (box.X + 0.5, box.Y + 0.5).
    const double y = (box.Y + r) + 0.5;
    const double w = width, h = height;
    for (int32_t i = 0; i < box.Width; ++i) {
        const double x = (box.X + i) + 0.5;
        double u, v;
        if (affine) {
            u = m[0] * x + m[1] * y + m[2];
            v = m[3] * x + m[4] * y + m[5];
        } else {
            const double q = m[6] * x + m[7] * y + m[8];
            // A centre on the map's vanishing line has no image in the unit square and is skipped.
            if (std::fabs(q) < 1e-12) continue;
            u = (m[0] * x + m[1] * y + m[2]) / q;
            v = (m[3] * x + m[4] * y + m[5]) / q;
        }
        // Centres that land outside the unit square leave their destination pixel as it came from
        // Allocate.
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
            PixelSampling::BilinearFast(source, stride, width, height, u * w, v * h, out + int64_t(i) * 4);
        }
    }
}

}  // namespace

std::optional<ResampleResult> Resample(const PixelBufferPtr& source, std::span<const Point> corners,
                                       DownsamplePyramid* pyramid, std::optional<PixelRect> clip, bool reduce,
                                       bool parallel) {
    if (!source || !IsUsable(corners)) return std::nullopt;
    PixelRect box = Rect::Around(corners).Enclosing();
    if (clip) {
        box = box.Intersect(*clip);
        // Keeps a result even when the quad lies wholly off the clip, so callers still get a
        // placement.
        if (box.IsEmpty()) box = {clip->X, clip->Y, 1, 1};
    }
    if (box.Width <= 0 || box.Height <= 0 || box.Width > MaxSide || box.Height > MaxSide ||
        int64_t(box.Width) * box.Height > MaxPixels)
        return std::nullopt;
    const std::optional<Matrix> inverse = Invert(Map(corners));
    if (!inverse) return std::nullopt;

    int32_t level = 0;
    if (reduce) {
        // The ratio of quad area to source area is a squared scale, so its root is the linear
        // shrink. For a 1000×1000 source on a quad of area 250,000 that is sqrt(0.25) = 0.5,
        // handed to LevelFor. max(1, …) keeps an empty source from dividing by zero.
        const double sourcePixels = double(std::max<int64_t>(1, int64_t(source->Width()) * source->Height()));
        level = DownsamplePyramid::LevelFor(std::sqrt(std::fabs(Area(corners)) / sourcePixels));
    }

    // The working source: the source itself, a pyramid level we hold a reference to, or our own copy.
    PixelBufferRef reduced;
    PixelBufferPtr working = source;
    if (level > 0) {
        if (pyramid) {
            // Only the reference in the pair is kept; the pyramid retains its own level.
            reduced = pyramid->ReducedRetained(source, level).first;
        } else {
            for (int32_t k = 0; k < level; ++k) {
                const PixelBufferPtr& current = reduced ? reduced.Get() : source;
                // Halving stops once the buffer is down to a single pixel, even if fewer than
                // `level` halvings were done.
                if (current->Width() <= 1 && current->Height() <= 1) break;
                // The previous copy is released as soon as the next one exists.
                reduced = DownsamplePyramid::Halve(current);
            }
        }
        if (reduced) working = reduced.Get();
    }

    PixelBufferRef destination = PixelBuffer::Allocate(box.Width, box.Height);
    // Rows read the source's memory directly, so no row may trigger a materialisation.
    working->EnsureMaterialized();
    const uint8_t* pixels = working->Data();
    const int32_t stride = working->Stride(), width = working->Width(), height = working->Height();
    const Matrix& m = *inverse;
    // Decided on the inverse, which is the matrix FillRow applies; when it has no perspective
    // terms, each pixel is computed without the division.
    const bool affine = std::fabs(m[6]) < 1e-12 && std::fabs(m[7]) < 1e-12;
    uint8_t* out = destination->Data();
    const int64_t outStride = destination->Stride();
    auto rows = [&](int64_t lo, int64_t hi) {
        for (int64_t r = lo; r < hi; ++r)
            FillRow(m, affine, box, int32_t(r), pixels, stride, width, height, out + r * outStride);
    };
    if (parallel) {
        // The grain aims at roughly 16,384 pixels per task. A 4,096-wide box gets 4 rows per task,
        // and any box wider than 16,384 gets 1.
        ParallelForRange(0, box.Height, std::max<int64_t>(1, 16384 / box.Width), rows);
    } else {
        rows(0, box.Height);
    }

    // The pixels already hold the warp, so the placement is just the axis-aligned box in document
    // pixels.
    LayerTransform placement;
    placement.Origin = {double(box.X), double(box.Y)};
    placement.Size = {double(box.Width), double(box.Height)};
    return ResampleResult{std::move(destination), placement};
}

Point Carry(std::span<const Point> corners, const LayerTransform& transform, const Point& point) {
    // The point's coordinates within the layer's unit box (scale 1 × 1), which the quad map then
    // sends to their document position.
    const Point unit = LayerGeometry::ToPixels(transform, point, 1, 1);
    Matrix m = Map(corners);
    if (corners.size() == 4) {
        // Unit coordinates include the layer's mirroring, so the map must be the one of the image's corners.
        const Corners image =
            ImageCorners({corners[0], corners[1], corners[2], corners[3]}, transform.FlipX, transform.FlipY);
        m = Map(image);
    }
    const double q = m[6] * unit.X + m[7] * unit.Y + m[8];
    // A point on the vanishing line has no image, so it stays where it was.
    if (std::fabs(q) < 1e-12) return point;
    return {(m[0] * unit.X + m[1] * unit.Y + m[2]) / q, (m[3] * unit.X + m[4] * unit.Y + m[5]) / q};
}

void Opaque(const PixelBufferPtr& buffer, std::optional<uint8_t> fill) {
    buffer->EnsureMaterialized();
    const int32_t w = buffer->Width(), h = buffer->Height();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = buffer->Row(y).data();
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const int32_t r = p[0], a = p[3];
            int32_t g;
            if (fill) {
                // The coverage composited over the fill. For r = 100, a = 128 and fill 255, this
                // gives 100 + 127·255/255 = 227.
                g = r + ((255 - a) * int32_t(*fill)) / 255;
            } else {
                // Undoes premultiplication. For r = 64 and a = 128, this gives 16,320 / 128 = 127.
                // ClampToByte caps values where r exceeds a.
                g = a == 0 ? 0 : r * 255 / a;
            }
            const uint8_t grey = ClampToByte(g);
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    }
}

std::optional<ImageLayer> Distort(const ImageLayer& layer, std::span<const Point> corners) {
    if (!layer.Image || corners.size() != 4) return std::nullopt;
    const Corners box{corners[0], corners[1], corners[2], corners[3]};
    const LayerTransform& old = layer.Transform;
    const Corners image = ImageCorners(box, old.FlipX, old.FlipY);
    // No pyramid is passed, so any halved copies are temporary; rows are filled in parallel.
    std::optional<ResampleResult> r = Resample(layer.Image, image, nullptr, std::nullopt, true, true);
    if (!r) return std::nullopt;
    // Held in a guard so that the new image is released if a mask step below throws.
    PixelBufferRef pixels = std::move(r->Pixels);

    // A solid (1 x 1) mask reads the same everywhere, so it is left as it is.
    std::optional<LayerMask> mask = layer.Mask;
    PixelBufferRef coverage;
    if (mask && mask->Coverage && !(mask->Coverage->Width() == 1 && mask->Coverage->Height() == 1)) {
        if (!mask->IsLinked) {
            // The mask stays where it is in the document while the layer moves away from it.
            if (!mask->Placement) mask = mask->WithPlacement(old);
        } else if (!mask->Placement) {
            // A linked, unplaced mask shares the layer's unit box, so it goes through the very
            // same image corners.
            std::optional<ResampleResult> m = Resample(mask->Coverage, image, nullptr, std::nullopt, true, true);
            if (m) {
                coverage = std::move(m->Pixels);
                Opaque(coverage.Get(), std::nullopt);
                mask = mask->WithCoverage(coverage.Get());
            } else {
                // If the coverage cannot be resampled, the mask is pinned at the old transform and
                // keeps its pixels.
                mask = mask->WithPlacement(old);
            }
        } else {
            const LayerTransform own = *mask->Placement;
            const Corners ownBox = CornersOf(own);
            Corners carried;
            // The mask's own box corners are moved by the layer's warp. If the moved quad is
            // unusable or cannot be resampled, the mask is left exactly as it was.
            for (size_t k = 0; k < 4; ++k) carried[k] = Carry(box, old, ownBox[k]);
            if (IsUsable(carried)) {
                // Read before the coverage is replaced, and used as the fill that Opaque
                // composites under partly transparent coverage.
                const uint8_t beyond = mask->Beyond();
                std::optional<ResampleResult> m =
                    Resample(mask->Coverage, ImageCorners(carried, own.FlipX, own.FlipY), nullptr, std::nullopt,
                             true, true);
                if (m) {
                    coverage = std::move(m->Pixels);
                    Opaque(coverage.Get(), beyond);
                    mask = mask->WithCoverage(coverage.Get()).WithPlacement(m->Placement);
                }
            }
        }
    }

    // The warp is baked into the pixels, so the old transform's rotation and flips give way to the
    // plain box from Resample.
    ImageLayer result = layer.WithImage(pixels.Get()).WithTransform(r->Placement).WithMask(mask).WithShape(std::nullopt);
    // The layer now holds these references.
    static_cast<void>(pixels.Detach());
    static_cast<void>(coverage.Detach());
    return result;
}

}  // namespace QuadWarp

// ---- DistortPreview ----

DistortPreview::DistortPreview(ImageLayer layer) : layer_(std::move(layer)) {}

DistortPreview::~DistortPreview() { Dispose(); }

void DistortPreview::Dispose() {
    // Releases the buffers and clears the cache keys, so the next Frame renders afresh.
    preview_.Reset();
    mask_.Reset();
    last_.reset();
    corners_.reset();
}

double DistortPreview::PreviewScale(std::span<const Point> viewCorners, int32_t viewWidth, int32_t viewHeight) {
    const Rect r = Rect::Around(viewCorners);
    // Only the part of the quad's bounds inside the view counts. Each side counts as at least 1,
    // so a quad wholly off-screen gives an area of 1 and a scale of 1.
    const double left = std::max(0.0, r.X), top = std::max(0.0, r.Y);
    const double right = std::min(double(viewWidth), r.X + r.Width);
    const double bottom = std::min(double(viewHeight), r.Y + r.Height);
    const double a = std::max(1.0, bottom - top) * std::max(1.0, right - left);
    // 262,144 is 512². A visible part of 1024 × 1024 gives sqrt(262,144 / 1,048,576) = 0.5.
    if (a <= 262144) return 1;
    return std::sqrt(262144 / a);
}

std::optional<LiveEdit> DistortPreview::Frame(std::span<const Point> corners, const CanvasProjection& projection,
                                              int32_t viewWidth, int32_t viewHeight) {
    if (!layer_.Image || corners.size() != 4) return std::nullopt;
    const QuadWarp::Corners box{corners[0], corners[1], corners[2], corners[3]};
    // Reuse needs every input equal. After a failed frame, last_ and the keys still describe the
    // previous success.
    if (last_ && corners_ && *corners_ == box && projection_ == projection && viewWidth_ == viewWidth &&
        viewHeight_ == viewHeight)
        return last_;

    QuadWarp::Corners view;
    for (size_t k = 0; k < 4; ++k) view[k] = projection.Apply(box[k]);
    const double c = PreviewScale(view, viewWidth, viewHeight);
    if (c != 1) {
        for (Point& p : view) p = {p.X * c, p.Y * c};
    }
    // The clip is the whole view scaled by c and rounded up, with at least one pixel each way.
    const int32_t pw = std::max(1, ToInt32(std::ceil(viewWidth * c)));
    const int32_t ph = std::max(1, ToInt32(std::ceil(viewHeight * c)));
    const PixelRect clip{0, 0, pw, ph};
    const QuadWarp::Corners image = QuadWarp::ImageCorners(view, layer_.Transform.FlipX, layer_.Transform.FlipY);
    // No reduction and no threads. The output size is already bounded by the clip, which the scale
    // keeps near 512 × 512 pixels.
    std::optional<QuadWarp::ResampleResult> r = QuadWarp::Resample(layer_.Image, image, nullptr, clip, false, false);
    if (!r) return std::nullopt;
    PixelBufferRef pixels = std::move(r->Pixels);

    LayerTransform placement;
    // Undoes the preview scale first, then the projection, so the preview buffer is placed back in
    // document coordinates.
    placement.Origin = projection.Invert({r->Placement.Origin.X / c, r->Placement.Origin.Y / c});
    placement.Size = {r->Placement.Size.Width / c / projection.Scale, r->Placement.Size.Height / c / projection.Scale};
    placement.Sampling = LayerSampling::Nearest;

    PixelBufferPtr previewMask;
    PixelBufferRef newMask;
    bool replaceMask = false;
    const std::optional<LayerMask>& mask = layer_.Mask;
    // Only a mask that follows the layer's unit box is warped here; any other mask is left out of
    // the preview edit.
    if (mask && mask->IsEnabled && mask->IsLinked && !mask->Placement && mask->Coverage) {
        if (mask->Coverage->Width() == 1 && mask->Coverage->Height() == 1) {
            previewMask = mask->Coverage;
        } else {
            // Set before the resample, so if it fails, mask_ is emptied and the frame goes out
            // with no mask.
            replaceMask = true;
            std::optional<QuadWarp::ResampleResult> m =
                QuadWarp::Resample(mask->Coverage, image, nullptr, clip, false, false);
            if (m) {
                newMask = std::move(m->Pixels);
                QuadWarp::Opaque(newMask.Get(), std::nullopt);
                previewMask = newMask.Get();
            }
        }
    }

    // Everything that can fail is done: swap in the new buffers, releasing the old ones.
    preview_ = std::move(pixels);
    if (replaceMask) mask_ = std::move(newMask);
    corners_ = box;
    projection_ = projection;
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    LiveEdit edit;
    edit.LayerId = layer_.Id;
    edit.Source = std::make_shared<BufferSource>(preview_, true);
    edit.Placement = placement;
    edit.Mask = previewMask;
    // Cached for the reuse check above, together with the keys just stored.
    last_ = edit;
    return last_;
}

}  // namespace ormolite
