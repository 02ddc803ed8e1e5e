#pragma once
// Four-corner (projective) distortion of a layer's image, and its live preview.
//
// Rules common to everything here:
//  - A corner list holds four document points in the order of a box's corners: top-left, top-right,
//    bottom-right, bottom-left (CornersOf). For Resample it says where the source image's own corners
//    go; Distort, Carry and DistortPreview take the corners of the layer's box and mirror them by the
//    layer's flips first (ImageCorners), so a flipped layer stays flipped.
//  - Bad geometry is never an error: unusable corners, a singular map or a result outside 1..MaxSide
//    pixels a side or above MaxPixels pixels give none. Allocation failures propagate after every
//    buffer the failing call made has been released.
//  - Sources are only read; results are new buffers.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/base/Limits.h"
#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/base/Geometry.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class DownsamplePyramid;

namespace QuadWarp {

// Nine doubles m0..m8, row by row: a unit point (u, v) goes to ((m0 u + m1 v + m2) / q,
// (m3 u + m4 v + m5) / q) with q = m6 u + m7 v + m8.
using Matrix = std::array<double, 9>;
using Corners = std::array<Point, 4>;

// The largest result Resample makes.
constexpr int32_t MaxSide = Limits::MaxSide;
constexpr int64_t MaxPixels = Limits::MaxPixels;

// The unit points (0,0), (1,0), (1,1), (0,1) of the box through LayerTransform::PointAt: top-left,
// top-right, bottom-right, bottom-left of the unflipped box, rotation included. Every corner-moving
// gesture starts from these.
Corners CornersOf(const LayerTransform& transform);

// Box corners (in CornersOf order) reordered to where the image's own corners stand when the box is
// mirrored: FlipX swaps left and right, (c1, c0, c3, c2); FlipY then swaps top and bottom of that,
// (d3, d2, d1, d0).
Corners ImageCorners(const Corners& boxCorners, bool flipX, bool flipY);

// Exactly four finite points within +-1,000,000 forming a strictly convex quadrilateral in either
// winding: every turn (b - a) x (c - b) of consecutive corners is at least 1e-9 in size and all four
// have the same sign. Bow-ties, concave quads and collinear corners are refused.
bool IsUsable(std::span<const Point> corners);

// The map of the unit square onto the four corners (affine when the quad is a parallelogram; the
// identity when the projective solution is singular or the list does not hold four points).
Matrix Map(std::span<const Point> corners);

// The adjugate over the determinant; none when |determinant| < 1e-12.
std::optional<Matrix> Invert(const Matrix& m);

// Signed area of the polygon (shoelace), positive or negative by winding.
double Area(std::span<const Point> corners);

struct ResampleResult {
    PixelBufferRef Pixels;
    LayerTransform Placement;  // whole-pixel bounds, no rotation or flips, High sampling
};

// The source mapped onto the quad (the source's own corners in CornersOf order), into a new buffer
// covering the whole-pixel bounds of the quad, intersected with `clip` when one is given (an empty
// intersection gives the 1 x 1 rectangle at the clip's origin). Each destination pixel centre is mapped
// back to the unit square and, when it lands inside, sampled bilinearly. With `reduce`, a source
// shrunk by the mapping is first halved DownsamplePyramid::LevelFor(sqrt(|area| / source pixels))
// times: through `pyramid` when given (it keeps its levels), else into temporary copies. With
// `parallel` the rows are filled on the worker pool. The source is made whole but otherwise untouched.
std::optional<ResampleResult> Resample(const PixelBufferPtr& source, std::span<const Point> corners,
                                       DownsamplePyramid* pyramid, std::optional<PixelRect> clip, bool reduce,
                                       bool parallel);

// The layer with its image moved so that its box's corners land on `corners`, and its mask carried
// along (see the source for the mask rules); a shape layer becomes a pixel layer. None without an
// image, for unusable corners or when the result would be too large. The new buffers belong to the
// returned layer; nothing of `layer` is released.
std::optional<ImageLayer> Distort(const ImageLayer& layer, std::span<const Point> corners);

// Where the document point moves when the layer placed by `transform` is distorted to `corners`.
Point Carry(std::span<const Point> corners, const LayerTransform& transform, const Point& point);

// Turns a mask coverage buffer into opaque grey in place: with a fill value v, grey = R + (255 - A) v / 255
// (the coverage composited over v); without, grey = R 255 / A, or 0 where A = 0 (premultiplication
// undone). Grey goes to R, G and B, alpha becomes 255.
void Opaque(const PixelBufferPtr& buffer, std::optional<uint8_t> fill);

}  // namespace QuadWarp

// The live preview of a distortion in progress: the layer's image resampled straight into view pixels at
// no more than about 512 x 512 pixels of the visible part of the quad, single-threaded, reused while the
// corners, projection and view size stay the same. Used by the UI thread only. Keeps its own copy of the
// layer record (not its buffers: the document that holds the layer keeps them alive).
class DistortPreview {
public:
    explicit DistortPreview(ImageLayer layer);
    ~DistortPreview();
    DistortPreview(const DistortPreview&) = delete;
    DistortPreview& operator=(const DistortPreview&) = delete;

    // The live edit that shows the layer distorted to `corners` (document pixels) in a view of
    // viewWidth x viewHeight pixels seen through `projection`; none when the layer has no image or the
    // quad cannot be resampled (then the previous frame stays remembered). The buffers behind the edit
    // belong to the preview and are replaced by the next frame that is not reused.
    std::optional<LiveEdit> Frame(std::span<const Point> corners, const CanvasProjection& projection,
                                  int32_t viewWidth, int32_t viewHeight);

    // 1 when the visible part of the view-space quad covers at most 262,144 pixels, else the factor that
    // brings it down to that.
    static double PreviewScale(std::span<const Point> viewCorners, int32_t viewWidth, int32_t viewHeight);

    // Releases the preview buffers and forgets the last frame; may be called more than once.
    void Dispose();

private:
    ImageLayer layer_;
    PixelBufferRef preview_;
    PixelBufferRef mask_;
    std::optional<LiveEdit> last_;
    std::optional<QuadWarp::Corners> corners_;
    CanvasProjection projection_{};
    int32_t viewWidth_ = 0, viewHeight_ = 0;
};

}  // namespace ormolite
