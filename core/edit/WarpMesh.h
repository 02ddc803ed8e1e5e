#pragma once
// Mesh warp: a layer's image bent along a bicubic Bezier patch controlled by a 4 x 4 grid of points whose
// corners are the image's corners, and its reduced live preview.
//
// Rules common to everything here:
//  - Mesh points are document pixels, row by row (index 4 r + c, row 0 at the image's top, column 0 at its
//    left); row r and column c are the control point for v = r / 3 and u = c / 3.
//  - Geometry never raises (only the constructor refuses a list that does not hold sixteen points): a
//    non-finite mesh, a result outside 1..Limits::MaxSide pixels a side or above Limits::MaxPixels, or a warp
//    that leaves no visible pixel gives none. Every size is worked out in doubles and checked before it
//    is converted or anything is allocated.
//  - Sources are only read; results are new buffers owned by the caller. A failure part-way (memory, a
//    released source) propagates after every buffer the call made has been released.
//  - Draw fills bands of 32 destination rows in parallel; a band's bytes do not depend on how the bands
//    are spread over threads, so results are the same at any thread count.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerText.h"
#include "core/model/LayerTransform.h"
#include "core/render/CanvasViewport.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

class WarpMesh {
public:
    using PointList = std::shared_ptr<const std::vector<Point>>;
    using PointMap = std::function<Point(const Point&)>;

    // A copy of the points; any count but sixteen is an argument error "sixteen points" naming "points".
    explicit WarpMesh(std::span<const Point> points);

    const std::vector<Point>& Points() const noexcept { return *points_; }
    const PointList& PointsList() const noexcept { return points_; }

    // The unwarped grid at thirds of the layer box, rotation included (flips ignored, as PointAt does).
    static WarpMesh Flat(const LayerTransform& transform);
    // The flat grid moved through the text warp's mapping of the box (in box-local pixels); style None
    // gives Flat whatever the amounts.
    static WarpMesh Preset(const LayerTransform& transform, const TextWarp& warp);

    // Bernstein weights of t: (1 - t)^3, 3t(1 - t)^2, 3t^2(1 - t), t^3; Weight of an index of 3 or above is t^3.
    static std::array<double, 4> Weights(double t);
    static double Weight(int32_t index, double t);

    // The surface point at (u, v).
    Point At(double u, double v) const;
    static bool IsCorner(int32_t index) { return index == 0 || index == 3 || index == 12 || index == 15; }
    // Point `index` moved; a corner takes its two neighbouring handles along (the one in its row and the
    // one in its column). An index outside 0..15 gives this mesh.
    WarpMesh Moved(int32_t index, double dx, double dy) const;
    // The smallest change of the control points that moves the surface point at (u, v) by (dx, dy):
    // point k moves by (dx, dy) w_k / sum(w^2); this mesh itself when sum(w^2) < 1e-12.
    WarpMesh Dragged(double u, double v, double dx, double dy) const;
    // (u, v) in X and Y of the surface point under p, searched on a 24 x 24 tessellation cell by cell (v
    // rows outer, u inner; the first triangle holding p wins, so a fold answers its first cell); none
    // off the surface.
    std::optional<Point> Find(const Point& p) const;

    // (n + 1) x (n + 1) surface points mapped through `map`, indexed [u step, v step].
    struct Grid {
        int32_t N = 0;
        std::vector<Point> Nodes;  // index (n + 1) * u step + v step
        const Point& At(int32_t uStep, int32_t vStep) const { return Nodes[size_t(uStep) * size_t(N + 1) + size_t(vStep)]; }
    };
    static Grid Tessellate(const WarpMesh& mesh, int32_t n, const PointMap& map);

    // Barycentric weights of p in the triangle (a, b, c); inside when all three are at least -1e-9. A
    // triangle whose doubled area is below 1e-12 holds nothing (weights 0).
    static bool Inside(const Point& a, const Point& b, const Point& c, const Point& p, double& alpha, double& beta,
                       double& gamma);

    struct DrawResult {
        PixelBufferRef Pixels;  // owned by the caller
        PixelRect Bounds;       // where Pixels lie in the mapped space
    };
    // The source drawn through the mesh (mapped by `map`) into the bounds of the surface plus a margin,
    // cut to `clip` when given: triangles of a tessellation of about one cell per 12 pixels (12 up to
    // `cap` cells a side, cap clamped to 12..96), later triangles over earlier ones, each covered pixel
    // sampled bilinearly from the source. None for non-finite geometry or bounds outside the limits.
    static std::optional<DrawResult> Draw(const WarpMesh& mesh, const PixelBufferPtr& source, const PointMap& map,
                                          std::optional<PixelRect> clip, int32_t cap);

    // The layer's image drawn through the mesh and trimmed to its visible pixels, placed at the result's
    // bounds (no rotation or flips, High sampling); a linked mask without an own placement is warped
    // with it, any other mask stays where it is in the document; the shape style is cleared. None without
    // an image or when nothing visible remains. A flipped layer is drawn mirrored onto the mesh so that
    // it keeps looking as it did: the mesh is the box's, the image's own corners sit at the box's
    // mirrored corners.
    static std::optional<ImageLayer> Warp(const ImageLayer& layer, const WarpMesh& mesh);

    // The mesh seen from the image: columns reversed for FlipX, rows for FlipY.
    WarpMesh Mirrored(bool flipX, bool flipY) const;

    friend bool operator==(const WarpMesh& a, const WarpMesh& b) { return a.points_ == b.points_; }
    uint64_t Hash() const;
    std::string ToString() const;

private:
    explicit WarpMesh(PointList points) : points_(std::move(points)) {}
    PointList points_;
};

// The live preview of a mesh warp: the layer's image drawn through the mesh straight into view pixels,
// at most about 262,144 pixels around the mesh, reused while the mesh, projection and view size stay the
// same. Used by one thread. Keeps a copy of the layer record (the document keeps its buffers alive).
class WarpPreview {
public:
    explicit WarpPreview(ImageLayer layer);
    ~WarpPreview();
    WarpPreview(const WarpPreview&) = delete;
    WarpPreview& operator=(const WarpPreview&) = delete;

    // None without an image or when the mesh cannot be drawn (the previous frame stays remembered).
    std::optional<LiveEdit> Frame(const WarpMesh& mesh, const CanvasProjection& projection, int32_t viewWidth,
                                  int32_t viewHeight);
    // 1 when the part of the view around the points (with a margin of 5 % of their extent plus 2) holds
    // at most 262,144 pixels, else the factor that brings it down to that.
    static double PreviewScale(std::span<const Point> viewPoints, int32_t viewWidth, int32_t viewHeight);
    // Releases the preview buffer and forgets the last frame; may be called more than once.
    void Dispose();

private:
    ImageLayer layer_;
    PixelBufferRef preview_;
    std::optional<LiveEdit> last_;
    std::vector<Point> points_;
    CanvasProjection projection_{};
    int32_t viewWidth_ = 0, viewHeight_ = 0;
};

}  // namespace ormolite
