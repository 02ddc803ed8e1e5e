/*
 * Warps a layer's pixels through a bicubic Bezier patch of sixteen control points, held row by row
 * in a shared read-only list. Copies of a mesh are therefore cheap, and every edit (Moved,
 * Dragged, Mirrored) builds a new list. Draw tessellates the patch, splits each cell into two
 * triangles, bins them into 32-row bands and fills the bands in parallel, sampling the source
 * bilinearly at the barycentric mix of each triangle's source points. Warp draws a layer at full
 * size, trims the result, warps a linked mask the same way and returns a layer with an
 * axis-aligned placement. WarpPreview draws the same patch in view space at reduced scale and
 * keeps the last frame until the mesh points, projection or view size change.
 */
#include "core/edit/WarpMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/PixelSource.h"
#include "core/base/RecordKind.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/QuadWarp.h"
#include "core/text/TextWarping.h"

namespace ormolite {

namespace {
constexpr int32_t BandRows = 32;
constexpr double MaxSide = Limits::MaxSide;
constexpr double MaxPixels = Limits::MaxPixels;
}  // namespace

WarpMesh::WarpMesh(std::span<const Point> points) {
    // Any other count is rejected with ArgumentError, so lists built here always hold sixteen
    // points.
    if (points.size() != 16) throw ArgumentError("sixteen points", "points");
    points_ = std::make_shared<const std::vector<Point>>(points.begin(), points.end());
}

WarpMesh WarpMesh::Flat(const LayerTransform& transform) {
    std::vector<Point> points;
    points.reserve(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) points.push_back(transform.PointAt({c / 3.0, r / 3.0}));
    return WarpMesh(std::make_shared<const std::vector<Point>>(std::move(points)));
}

WarpMesh WarpMesh::Preset(const LayerTransform& transform, const TextWarp& warp) {
    if (warp.Style == TextWarpStyle::None) return Flat(transform);
    const double w = transform.Size.Width, h = transform.Size.Height;
    const Rect box{0, 0, w, h};
    std::vector<Point> points;
    points.reserve(16);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // TextWarping maps grid positions within a box the size of the placement. Dividing by
            // w and h turns each mapped point back into unit coordinates for PointAt.
            const Point mapped = TextWarping::Map({c / 3.0 * w, r / 3.0 * h}, box, warp);
            points.push_back(transform.PointAt({mapped.X / w, mapped.Y / h}));
        }
    }
    return WarpMesh(std::make_shared<const std::vector<Point>>(std::move(points)));
}

std::array<double, 4> WarpMesh::Weights(double t) {
    const double s = 1 - t;
    // These are the cubic Bernstein weights; they sum to 1 for any t, and t = 0 gives (1, 0, 0,
    // 0).
    return {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
}

// The clamp makes any index outside 0..3 read the nearest end weight.
double WarpMesh::Weight(int32_t index, double t) { return Weights(t)[size_t(std::clamp(index, 0, 3))]; }

Point WarpMesh::At(double u, double v) const {
    const std::array<double, 4> bu = Weights(u), bv = Weights(v);
    const std::vector<Point>& p = *points_;
    double x = 0, y = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each weight is the product of a row and a column weight, so At(0, 0) is point 0 and
            // At(1, 1) is point 15.
            const double w = bv[size_t(r)] * bu[size_t(c)];
            x += w * p[size_t(4 * r + c)].X;
            y += w * p[size_t(4 * r + c)].Y;
        }
    }
    return {x, y};
}

WarpMesh WarpMesh::Moved(int32_t index, double dx, double dy) const {
    // An index outside 0..15 leaves the mesh as it is.
    if (index < 0 || index > 15) return *this;
    std::vector<Point> p = *points_;
    const auto move = [&](int32_t k) { p[size_t(k)] = {p[size_t(k)].X + dx, p[size_t(k)].Y + dy}; };
    move(index);
    // A corner carries its two neighbouring handles along: index 15 (row 3, column 3) also moves
    // 14 and 11, and index 0 also moves 1 and 4.
    if (IsCorner(index)) {
        const int32_t r = index / 4, c = index % 4;
        move(4 * r + (c == 0 ? 1 : 2));
        move(4 * (r == 0 ? 1 : 2) + c);
    }
    return WarpMesh(std::make_shared<const std::vector<Point>>(std::move(p)));
}

WarpMesh WarpMesh::Dragged(double u, double v, double dx, double dy) const {
    const std::array<double, 4> bu = Weights(u), bv = Weights(v);
    std::array<double, 16> w{};
    double s = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            w[size_t(4 * r + c)] = bv[size_t(r)] * bu[size_t(c)];
            s += w[size_t(4 * r + c)] * w[size_t(4 * r + c)];
        }
    }
    // Written so that a NaN sum also leaves the mesh alone.
    if (!(s >= 1e-12)) return *this;
    std::vector<Point> p = *points_;
    // Each point moves in proportion to its weight at (u, v), divided by the sum of squared
    // weights. This makes At(u, v) move by exactly (dx, dy), since sum w_k (dx w_k / s) = dx.
    // Points with more influence at that spot move more.
    for (size_t k = 0; k < 16; ++k) p[k] = {p[k].X + dx * w[k] / s, p[k].Y + dy * w[k] / s};
    return WarpMesh(std::make_shared<const std::vector<Point>>(std::move(p)));
}

WarpMesh WarpMesh::Mirrored(bool flipX, bool flipY) const {
    if (!flipX && !flipY) return *this;
    std::vector<Point> p(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p[size_t(4 * r + c)] = (*points_)[size_t(4 * (flipY ? 3 - r : r) + (flipX ? 3 - c : c))];
    return WarpMesh(std::make_shared<const std::vector<Point>>(std::move(p)));
}

WarpMesh::Grid WarpMesh::Tessellate(const WarpMesh& mesh, int32_t n, const PointMap& map) {
    Grid grid;
    grid.N = std::max(1, n);
    const int32_t k = grid.N;
    // k segments per side give (k + 1)^2 nodes; an n below 1 becomes 1.
    grid.Nodes.resize(size_t(k + 1) * size_t(k + 1));
    for (int32_t i = 0; i <= k; ++i) {
        for (int32_t j = 0; j <= k; ++j) {
            const Point p = mesh.At(double(j) / k, double(i) / k);
            // Nodes are stored column by column: node (j, i), with j along u and i along v, sits
            // at j (k + 1) + i. The optional map is applied to every node.
            grid.Nodes[size_t(j) * size_t(k + 1) + size_t(i)] = map ? map(p) : p;
        }
    }
    return grid;
}

bool WarpMesh::Inside(const Point& a, const Point& b, const Point& c, const Point& p, double& alpha, double& beta,
                      double& gamma) {
    // d is twice the signed area of abc. A degenerate triangle accepts nothing and reports zero
    // weights.
    const double d = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    if (!(std::fabs(d) >= 1e-12)) {
        alpha = beta = gamma = 0;
        return false;
    }
    beta = ((c.Y - a.Y) * (p.X - a.X) - (c.X - a.X) * (p.Y - a.Y)) / d;
    gamma = ((p.Y - a.Y) * (b.X - a.X) - (p.X - a.X) * (b.Y - a.Y)) / d;
    alpha = 1 - beta - gamma;
    // The -1e-9 slack lets a point lying on an edge pass the test for both triangles that share
    // it.
    return alpha >= -1e-9 && beta >= -1e-9 && gamma >= -1e-9;
}

std::optional<Point> WarpMesh::Find(const Point& p) const {
    // Inverts the patch approximately by searching the 24 x 24 tessellation cell by cell,
    // splitting each cell the same way Draw does. The first triangle that holds p gives (u, v) by
    // mixing its node coordinates with p's barycentric weights. Where the patch overlaps itself,
    // the first cell in row order answers; a point that no triangle holds gives none.
    const Grid g = Tessellate(*this, 24, nullptr);
    double al, be, ga;
    for (int32_t i = 0; i < 24; ++i) {
        for (int32_t j = 0; j < 24; ++j) {
            if (Inside(g.At(j, i), g.At(j + 1, i), g.At(j + 1, i + 1), p, al, be, ga))
                return Point{(j * al + (j + 1) * be + (j + 1) * ga) / 24, (i * al + i * be + (i + 1) * ga) / 24};
            if (Inside(g.At(j, i), g.At(j + 1, i + 1), g.At(j, i + 1), p, al, be, ga))
                return Point{(j * al + (j + 1) * be + j * ga) / 24, (i * al + (i + 1) * be + (i + 1) * ga) / 24};
        }
    }
    return std::nullopt;
}

namespace {

// One triangle of the fill: destination corners, the matching source points and its destination bounds.
struct Triangle {
    Point A, B, C;     // destination
    Point SA, SB, SC;  // source pixels
    double MinX, MinY, MaxX, MaxY;
};

// The columns [lo, hi] of row centre py where the barycentric weights can be inside, widened by a pixel
// so that rounding in this shortcut never drops a pixel the exact test (WarpMesh::Inside) accepts; the
// exact test still decides every pixel, so the shortcut changes no byte. Each weight is linear in the
// column: w(px) = k px + m.
bool Span(const Triangle& t, double py, int64_t& lo, int64_t& hi) {
    const Point &a = t.A, &b = t.B, &c = t.C;
    const double d = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    if (!(std::fabs(d) >= 1e-12)) return false;
    // beta = ((c.y - a.y)(px - a.x) - (c.x - a.x)(py - a.y)) / d
    const double kb = (c.Y - a.Y) / d, mb = (-(c.Y - a.Y) * a.X - (c.X - a.X) * (py - a.Y)) / d;
    // gamma = ((py - a.y)(b.x - a.x) - (px - a.x)(b.y - a.y)) / d
    const double kg = -(b.Y - a.Y) / d, mg = ((py - a.Y) * (b.X - a.X) + a.X * (b.Y - a.Y)) / d;
    // alpha = 1 - beta - gamma
    const double ka = -kb - kg, ma = 1 - mb - mg;
    double left = -1e300, right = 1e300;
    const double ks[3] = {ka, kb, kg}, ms[3] = {ma, mb, mg};
    for (int e = 0; e < 3; ++e) {
        const double k = ks[e], m = ms[e];
        // A weight that is constant along the row admits either the whole row or none of it.
        if (k == 0) {
            if (m < -1e-6) return false;
            continue;
        }
        // A weight k px + m reaches -1e-9 at px = (-1e-9 - m) / k. A rising weight bounds the
        // columns from the left, and a falling one from the right.
        const double bound = (-1e-9 - m) / k;
        if (k > 0) {
            left = std::max(left, bound);
        } else {
            right = std::min(right, bound);
        }
    }
    // The slack of 2 keeps intervals that rounding made slightly inverted, since the widened range
    // below can still hold a pixel the exact test accepts.
    if (!(left <= right + 2)) return false;
    // Pixel x has its centre at x + 0.5.
    lo = int64_t(std::max(-4e18, std::floor(left - 0.5) - 1));
    hi = int64_t(std::min(4e18, std::ceil(right - 0.5) + 1));
    return true;
}

void FillBand(const std::vector<Triangle>& triangles, const std::vector<int32_t>& list, const PixelRect& box,
              int32_t b0, int32_t b1, const uint8_t* source, int32_t sourceStride, int32_t sourceWidth,
              int32_t sourceHeight, uint8_t* out, int64_t outStride) {
    // boxRight is the last column inside the box, counted inclusively.
    const int64_t boxLeft = box.X, boxRight = int64_t(box.X) + box.Width - 1;
    for (const int32_t index : list) {
        const Triangle& t = triangles[size_t(index)];
        // Held within the band and the box in doubles first (an empty range stays empty): a triangle of a
        // clipped preview may reach far past 64 bits on either side.
        const int64_t rowLo = int64_t(std::clamp(std::floor(t.MinY - 0.5), double(b0), double(b1)));
        const int64_t rowHi = int64_t(std::clamp(std::ceil(t.MaxY - 0.5), double(b0) - 1, double(b1) - 1));
        const int64_t colLo = int64_t(std::clamp(std::floor(t.MinX - 0.5), double(boxLeft), double(boxRight) + 1));
        const int64_t colHi = int64_t(std::clamp(std::ceil(t.MaxX - 0.5), double(boxLeft) - 1, double(boxRight)));
        for (int64_t y = rowLo; y <= rowHi; ++y) {
            const double py = double(y) + 0.5;
            int64_t lo, hi;
            if (!Span(t, py, lo, hi)) continue;
            lo = std::max(lo, colLo);
            hi = std::min(hi, colHi);
            // Rows and columns are offset by the box's corner, because the output buffer starts at
            // box.X, box.Y.
            uint8_t* row = out + (y - box.Y) * outStride;
            for (int64_t x = lo; x <= hi; ++x) {
                double al, be, ga;
                // Span only narrows the columns. Inside decides each pixel and supplies the
                // weights that mix the source points.
                if (!WarpMesh::Inside(t.A, t.B, t.C, {double(x) + 0.5, py}, al, be, ga)) continue;
                const double sx = al * t.SA.X + be * t.SB.X + ga * t.SC.X;
                const double sy = al * t.SA.Y + be * t.SB.Y + ga * t.SC.Y;
                // Four bytes are written per pixel; a pixel accepted by two triangles in the list
                // keeps the later triangle's sample.
                PixelSampling::BilinearFast(source, sourceStride, sourceWidth, sourceHeight, sx, sy, row + (x - box.X) * 4);
            }
        }
    }
}

// CopyRegion of a region inside the buffer, its rows copied in parallel: a large warp's result is cut to
// its visible pixels, and a serial copy of that size would cost as much as the whole parallel fill.
PixelBufferRef Cut(PixelBuffer& pixels, const PixelRect& region) {
    PixelBufferRef cut = PixelBuffer::Allocate(region.Width, region.Height);
    // The region starts at a row offset of Y times the stride and a column offset of four bytes
    // per pixel.
    const uint8_t* in = pixels.Data() + int64_t(region.Y) * pixels.Stride() + int64_t(region.X) * 4;
    uint8_t* out = cut->Data();
    const int64_t inStride = pixels.Stride(), outStride = cut->Stride();
    // Rows are copied in chunks of 64, and each task copies whole rows within its own range.
    ParallelForRange(0, region.Height, 64, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) std::memcpy(out + y * outStride, in + y * inStride, size_t(region.Width) * 4);
    });
    return cut;
}

}  // namespace

std::optional<WarpMesh::DrawResult> WarpMesh::Draw(const WarpMesh& mesh, const PixelBufferPtr& source,
                                                   const PointMap& map, std::optional<PixelRect> clip, int32_t cap) {
    if (!source) throw ArgumentNullError("source");
    // Coarse bounds from a 9 x 9 tessellation. Every quantity stays a double until it has passed the
    // limits: meshes come from automation, and their extents can be anything up to infinity.
    const Grid coarse = Tessellate(mesh, 8, map);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& p : coarse.Nodes) {
        // Any non-finite node ends the draw with nothing, before that node can reach the bounds.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return std::nullopt;
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    // A margin of 5% plus 2 pixels pads a box found from only 81 sampled nodes, since the patch
    // between nodes can reach past them.
    const double margin = 0.05 * extent;
    double x0 = std::floor(minX - margin) - 2, y0 = std::floor(minY - margin) - 2;
    double x1 = std::ceil(maxX + margin) + 2, y1 = std::ceil(maxY + margin) + 2;
    // A clip only narrows the box. A clip wholly apart from the mesh leaves a width or height
    // below 1, which returns nothing.
    if (clip) {
        x0 = std::max(x0, double(clip->X));
        y0 = std::max(y0, double(clip->Y));
        x1 = std::min(x1, double(clip->X) + clip->Width);
        y1 = std::min(y1, double(clip->Y) + clip->Height);
    }
    const double bw = x1 - x0, bh = y1 - y0;
    // The negated test also rejects NaN sizes.
    if (!(bw >= 1 && bh >= 1 && bw <= MaxSide && bh <= MaxSide && bw * bh <= MaxPixels)) return std::nullopt;
    // The clip, when given, bounds the box; without one the box is near the mesh. Either way the corners
    // must fit 32 bits before they become a PixelRect.
    if (!(x0 >= INT32_MIN && y0 >= INT32_MIN && x1 <= INT32_MAX && y1 <= INT32_MAX)) return std::nullopt;
    // x0, y0 and the sizes are whole numbers by this point (from floor, ceil and integer clip
    // edges), so these conversions lose nothing.
    const PixelRect box{int32_t(x0), int32_t(y0), int32_t(bw), int32_t(bh)};

    const int32_t capped = std::clamp(cap, 12, 96);
    // The grid gets about one segment per 12 pixels of extent, at least 12 and at most the cap
    // clamped to 12..96. Extent 600 gives 50, extent 100 gives 12, and extent 2000 with cap 64
    // gives 64.
    const int32_t n = int32_t(std::min<double>(capped, std::max(12.0, std::ceil(extent / 12))));
    const Grid grid = Tessellate(mesh, n, map);
    const double sw = source->Width(), sh = source->Height();
    // Grid node (j, i) takes the source point at j/n of the width and i/n of the height, so the
    // patch spans the whole source image evenly in u and v.
    const auto sourceAt = [&](int32_t j, int32_t i) { return Point{j * sw / n, i * sh / n}; };

    // Triangles in fill order, and for each band of 32 rows the triangles that reach it, in that order.
    std::vector<Triangle> triangles;
    triangles.reserve(size_t(n) * size_t(n) * 2);
    // The band count is ceil(height / 32); a 70-row box has bands starting at rows 0, 32 and 64.
    const int32_t bands = (box.Height + BandRows - 1) / BandRows;
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(bands));
    const auto add = [&](int32_t j0, int32_t i0, int32_t j1, int32_t i1, int32_t j2, int32_t i2) {
        Triangle t{grid.At(j0, i0), grid.At(j1, i1), grid.At(j2, i2), sourceAt(j0, i0), sourceAt(j1, i1), sourceAt(j2, i2),
                   0, 0, 0, 0};
        t.MinX = std::min({t.A.X, t.B.X, t.C.X});
        t.MaxX = std::max({t.A.X, t.B.X, t.C.X});
        t.MinY = std::min({t.A.Y, t.B.Y, t.C.Y});
        t.MaxY = std::max({t.A.Y, t.B.Y, t.C.Y});
        // The tessellation is finite when the coarse one is not guaranteed: a finite mesh can still give a
        // non-finite point through the map. Such a triangle draws nothing.
        if (!std::isfinite(t.MinX + t.MaxX + t.MinY + t.MaxY)) return;
        // first and last are the bands holding the triangle's first and last pixel rows. Triangles
        // wholly above or below the box are dropped, and each other triangle is listed in every
        // band it touches, in creation order.
        const double first = std::floor((std::floor(t.MinY - 0.5) - box.Y) / BandRows);
        const double last = std::floor((std::ceil(t.MaxY - 0.5) - box.Y) / BandRows);
        if (last < 0 || first > bands - 1) return;
        const int32_t index = int32_t(triangles.size());
        triangles.push_back(t);
        const int32_t b0 = int32_t(std::max(0.0, first)), b1 = int32_t(std::min<double>(bands - 1, last));
        for (int32_t b = b0; b <= b1; ++b) lists[size_t(b)].push_back(index);
    };
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            // Each cell is split along its diagonal from (j, i) to (j + 1, i + 1), as in Find.
            add(j, i, j + 1, i, j + 1, i + 1);
            add(j, i, j + 1, i + 1, j, i + 1);
        }
    }

    PixelBufferRef destination = PixelBuffer::Allocate(box.Width, box.Height);
    // Bands read the source's memory directly, so no band may trigger a materialisation.
    source->EnsureMaterialized();
    const uint8_t* pixels = source->Data();
    const int32_t stride = source->Stride(), width = source->Width(), height = source->Height();
    uint8_t* out = destination->Data();
    const int64_t outStride = destination->Stride();
    // Each task fills one band at a time. A band writes only its own destination rows, so tasks
    // never write the same bytes; they all read the shared triangles and lists.
    ParallelForRange(0, bands, 1, [&](int64_t lo, int64_t hi) {
        for (int64_t b = lo; b < hi; ++b) {
            const int32_t r0 = box.Y + int32_t(b) * BandRows;
            const int32_t r1 = int32_t(std::min<int64_t>(int64_t(box.Y) + box.Height, int64_t(r0) + BandRows));
            FillBand(triangles, lists[size_t(b)], box, r0, r1, pixels, stride, width, height, out, outStride);
        }
    });
    return DrawResult{std::move(destination), box};
}

std::optional<ImageLayer> WarpMesh::Warp(const ImageLayer& layer, const WarpMesh& mesh) {
    if (!layer.Image) return std::nullopt;
    // The mesh is reindexed by the layer's flips before drawing, and the same mirrored mesh is
    // used for the mask below.
    const WarpMesh imageMesh = mesh.Mirrored(layer.Transform.FlipX, layer.Transform.FlipY);
    // The layer is drawn in document pixels, with no map or clip, at the finest tessellation cap
    // of 96.
    std::optional<DrawResult> drawn = Draw(imageMesh, layer.Image, nullptr, std::nullopt, 96);
    if (!drawn) return std::nullopt;
    const PixelRect trim = LayerFilters::Trim(drawn->Pixels.Get());
    // An empty trim yields no layer.
    if (trim.IsEmpty()) return std::nullopt;
    // The drawn buffer is kept whole when the trim covers it; otherwise only the trimmed region is
    // copied out.
    PixelBufferRef image = trim.Width == drawn->Bounds.Width && trim.Height == drawn->Bounds.Height
                               ? std::move(drawn->Pixels)
                               : Cut(*drawn->Pixels, trim);
    drawn->Pixels.Reset();
    // bounds is the trimmed rectangle in document pixels, and it becomes the new placement below.
    const PixelRect bounds{drawn->Bounds.X + trim.X, drawn->Bounds.Y + trim.Y, trim.Width, trim.Height};

    std::optional<LayerMask> mask = layer.Mask;
    PixelBufferRef coverage;
    // A 1 x 1 coverage is kept as it is, unwarped.
    if (mask && mask->Coverage && !(mask->Coverage->Width() == 1 && mask->Coverage->Height() == 1)) {
        // pin keeps the mask's coverage and fixes it at its own placement, or at the layer's
        // pre-warp placement when it has none.
        const auto pin = [&] { return mask->WithPlacement(mask->Placement ? mask->Placement : layer.Transform); };
        if (mask->IsLinked && !mask->Placement) {
            // A linked mask without its own placement is warped with the same mesh, clipped to the
            // image's bounds, so it lines up with the warped pixels. If that draw fails, the mask
            // is pinned instead.
            std::optional<DrawResult> m = Draw(imageMesh, mask->Coverage, nullptr, bounds, 96);
            if (m) {
                coverage = std::move(m->Pixels);
                if (m->Bounds != bounds) {
                    const PixelRect cut{bounds.X - m->Bounds.X, bounds.Y - m->Bounds.Y, bounds.Width, bounds.Height};
                    PixelBufferRef whole = std::move(coverage);
                    coverage = whole->CopyRegion(cut);
                }
                QuadWarp::Opaque(coverage.Get(), std::nullopt);
                mask = mask->WithCoverage(coverage.Get());
            } else {
                mask = pin();
            }
        } else {
            mask = pin();
        }
    }

    LayerTransform placement;
    // The new placement is axis-aligned at the trimmed bounds, because the warp now lives in the
    // pixels themselves. Every other field keeps LayerTransform's defaults.
    placement.Origin = {double(bounds.X), double(bounds.Y)};
    placement.Size = {double(bounds.Width), double(bounds.Height)};
    // The shape is cleared along with setting the new image, placement and mask.
    ImageLayer result = layer.WithImage(image.Get()).WithTransform(placement).WithMask(mask).WithShape(std::nullopt);
    // Nothing can fail any more: the layer takes over both references.
    static_cast<void>(image.Detach());
    static_cast<void>(coverage.Detach());
    return result;
}

// The hash uses the address of the shared point list, so two meshes with equal points held in
// separate lists hash differently.
uint64_t WarpMesh::Hash() const { return HashCombine(RecordKindSeed("WarpMesh"), std::hash<const void*>{}(points_.get())); }

std::string WarpMesh::ToString() const { return RecordPrinter("WarpMesh").Field("Points", points_).Finish(); }

// ---- WarpPreview ----

WarpPreview::WarpPreview(ImageLayer layer) : layer_(std::move(layer)) {}

WarpPreview::~WarpPreview() { Dispose(); }

// Releases the preview buffer and forgets the last frame and its points, so the next Frame call
// draws afresh.
void WarpPreview::Dispose() {
    preview_.Reset();
    last_.reset();
    points_.clear();
}

// Computes the preview scale. The view-space bounds of the points are padded by 5% of their larger
// side plus 2, then clipped to the view. If that area exceeds 262144 pixels, the scale brings it
// down to that; a 1024 x 1024 region gives sqrt(0.25) = 0.5.
double WarpPreview::PreviewScale(std::span<const Point> viewPoints, int32_t viewWidth, int32_t viewHeight) {
    const Rect r = Rect::Around(viewPoints);
    const double g = std::max(r.Width, r.Height);
    const double m = 0.05 * g + 2;
    const double left = std::max(0.0, r.X - m), top = std::max(0.0, r.Y - m);
    const double right = std::min(double(viewWidth), r.X + r.Width + m);
    const double bottom = std::min(double(viewHeight), r.Y + r.Height + m);
    const double a = std::max(1.0, bottom - top) * std::max(1.0, right - left);
    if (a <= 262144) return 1;
    return std::sqrt(262144 / a);
}

std::optional<LiveEdit> WarpPreview::Frame(const WarpMesh& mesh, const CanvasProjection& projection,
                                           int32_t viewWidth, int32_t viewHeight) {
    if (!layer_.Image) return std::nullopt;
    // The cached edit is returned when the mesh points, projection and view size all match the
    // last frame.
    if (last_ && mesh.Points() == points_ && projection_ == projection && viewWidth_ == viewWidth &&
        viewHeight_ == viewHeight)
        return last_;

    std::vector<Point> view;
    view.reserve(16);
    for (const Point& p : mesh.Points()) view.push_back(projection.Apply(p));
    // Points are projected into view pixels to measure the region that PreviewScale sizes.
    const double c = PreviewScale(view, viewWidth, viewHeight);
    // The clip is the whole view at preview scale, and is at least 1 x 1.
    const PixelRect clip{0, 0, std::max(1, ToInt32(std::ceil(viewWidth * c))),
                         std::max(1, ToInt32(std::ceil(viewHeight * c)))};
    const WarpMesh imageMesh = mesh.Mirrored(layer_.Transform.FlipX, layer_.Transform.FlipY);
    std::optional<WarpMesh::DrawResult> r = WarpMesh::Draw(
        imageMesh, layer_.Image,
        [&](const Point& p) {
            const Point q = projection.Apply(p);
            return Point{q.X * c, q.Y * c};
        },
        clip, 64);
    if (!r) return std::nullopt;

    LayerTransform placement;
    // The preview's bounds are scaled back to view pixels by 1 / c and inverted into document
    // space. The size is divided by c and by projection.Scale to give document units.
    placement.Origin = projection.Invert({r->Bounds.X / c, r->Bounds.Y / c});
    placement.Size = {r->Bounds.Width / c / projection.Scale, r->Bounds.Height / c / projection.Scale};
    placement.Sampling = LayerSampling::Nearest;

    // The drawn buffer and its inputs are stored, so an unchanged next call can return last_.
    preview_ = std::move(r->Pixels);
    points_ = mesh.Points();
    projection_ = projection;
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    LiveEdit edit;
    edit.LayerId = layer_.Id;
    edit.Source = std::make_shared<BufferSource>(preview_.Get(), true);
    edit.Placement = placement;
    const std::optional<LayerMask>& mask = layer_.Mask;
    // Only a 1 x 1 mask coverage is forwarded with the preview edit.
    if (mask && mask->Coverage && mask->Coverage->Width() == 1 && mask->Coverage->Height() == 1) edit.Mask = mask->Coverage;
    last_ = edit;
    return last_;
}

}  // namespace ormolite
