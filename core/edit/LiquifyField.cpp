/*
 * Holds a layer's liquify warp as a coarse grid of nodes, each with a displacement (x_, y_) and a
 * frozen weight, and turns it into pixels. Dab changes the nodes near a brush point for one tool;
 * between BeginStroke and EndStroke the value each node had before its first change is recorded,
 * so a whole stroke undoes as one Change, and dabs made outside a stroke are not recorded. Every
 * edit bumps a change count and widens a dirty pixel rectangle. Rendering reads the bilinearly
 * interpolated displacement at each output pixel and samples the source there: Apply does this at
 * full size for the finished layer, and LiquifyPreview keeps a reduced render of the visible part
 * that it only re-renders where the field reports dirt.
 */
#include "core/edit/LiquifyField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/QuadWarp.h"

namespace ormolite {

namespace {

// Inputs are held within this so that every displacement a dab can store stays a finite float.
constexpr double Reach = 1e9;
// Dabs over at least this many nodes compute their rows in parallel.
constexpr size_t ParallelNodes = 65536;

// Clamps with NaN going to the lower end.
double Held(double v, double lo, double hi) { return !(v > lo) ? lo : (v > hi ? hi : v); }

}  // namespace

// These give the vector fields of Change the type names used when a record is printed.
template <>
struct PrintedTypeName<std::vector<int32_t>> {
    static constexpr std::string_view value = "Int32[]";
};
template <>
struct PrintedTypeName<std::vector<float>> {
    static constexpr std::string_view value = "Single[]";
};

// Prints the record's members followed by its byte size.
std::string LiquifyField::Change::ToString() const { return PrintMembers(*this).Field("Bytes", Bytes()).Finish(); }

LiquifyField::LiquifyField(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw ArgumentOutOfRangeError("width", "a layer of no size");
    // The cell is sized so the grid keeps about a million nodes at most: 4000 x 3000 gives
    // ceil(sqrt(12)) = 4, so a 1001 x 751 grid, while 800 x 600 gives ceil(0.69) = 1, one node a
    // pixel. Each side has at least one cell plus one, so the grid is always at least 2 x 2.
    cell_ = std::max(1, int32_t(std::ceil(std::sqrt(double(width) * double(height) / 1000000))));
    // ceil(side / cell) + 1 nodes a row and a column; both fit 32 bits since the cell grows with the area.
    gw_ = int32_t((int64_t(width) + cell_ - 1) / cell_ + 1);
    gh_ = int32_t((int64_t(height) + cell_ - 1) / cell_ + 1);
    const size_t nodes = size_t(gw_) * size_t(gh_);
    // All four arrays are row-major, node (i, j) at i + j * gw_; zero displacement everywhere is
    // the identity warp.
    x_.assign(nodes, 0);
    y_.assign(nodes, 0);
    frozen_.assign(nodes, 0);
    stamp_.assign(nodes, 0);
}

// Only displacements count; frozen weights alone leave the warp an identity.
bool LiquifyField::IsIdentity() const {
    for (size_t k = 0; k < x_.size(); ++k)
        if (x_[k] != 0 || y_[k] != 0) return false;
    return true;
}

// An open stroke with recorded nodes counts because Undo ends it first and then undoes it.
bool LiquifyField::CanUndo() const { return (open_ && !open_->Nodes.empty()) || !undo_.empty(); }

LiquifyField::Sample LiquifyField::Node(int32_t i, int32_t j) const {
    const size_t k = size_t(i) + size_t(j) * size_t(gw_);
    return {x_.at(k), y_.at(k), frozen_.at(k)};
}

// An empty dirty rectangle is replaced rather than unioned, so that a stale (0, 0, 0, 0) does not
// stretch the area to the origin.
void LiquifyField::Changed(const PixelRect& area) {
    ++changes_;
    if (dirty_.Width <= 0 || dirty_.Height <= 0) {
        dirty_ = area;
    } else {
        dirty_ = dirty_.Union(area);
    }
}

// Hands the accumulated area to the caller and starts a new one; the change count is left alone.
PixelRect LiquifyField::TakeDirty() noexcept {
    const PixelRect d = dirty_;
    dirty_ = {};
    return d;
}

// A node is recorded only the first time a stroke changes it (its stamp then equals stroke_), so
// undo brings back the value from before the stroke rather than some value from partway through
// it.
void LiquifyField::Remember(int64_t node) {
    if (!open_ || stamp_[size_t(node)] == stroke_) return;
    stamp_[size_t(node)] = stroke_;
    open_->Nodes.push_back({int32_t(node), x_[size_t(node)], y_[size_t(node)], frozen_[size_t(node)]});
}

// Any open stroke is closed first. When the stroke number would overflow, every stamp is cleared
// and numbering starts again at 1, so an old stamp cannot match a reused number.
void LiquifyField::BeginStroke() {
    EndStroke();
    if (stroke_ == INT32_MAX) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        stroke_ = 1;
    } else {
        ++stroke_;
    }
    open_.emplace();
}

void LiquifyField::EndStroke() {
    // An empty stroke leaves no undo entry, so every Change on undo_ holds at least one node.
    if (open_ && !open_->Nodes.empty()) {
        const std::vector<Before>& nodes = open_->Nodes;
        std::vector<int32_t> indices(nodes.size());
        std::vector<float> x(nodes.size()), y(nodes.size()), frozen(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n) {
            indices[n] = nodes[n].Index;
            x[n] = nodes[n].X;
            y[n] = nodes[n].Y;
            frozen[n] = nodes[n].Frozen;
        }
        open_.reset();
        Change change{std::make_shared<const std::vector<int32_t>>(std::move(indices)),
                      std::make_shared<const std::vector<float>>(std::move(x)),
                      std::make_shared<const std::vector<float>>(std::move(y)),
                      std::make_shared<const std::vector<float>>(std::move(frozen))};
        undoBytes_ += change.Bytes();
        undo_.push_back(std::move(change));
        // The oldest changes are dropped while the total size exceeds UndoLimit, but the newest
        // always stays, even when it alone is over the limit; the dropped ones are erased in one
        // call.
        size_t dropped = 0;
        while (undo_.size() - dropped > 1 && undoBytes_ > UndoLimit) undoBytes_ -= undo_[dropped++].Bytes();
        undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(dropped));
    }
    open_.reset();
}

// The pixels whose interpolated value can depend on nodes i0..i1, j0..j1: one cell before i0 up to
// one cell past i1, clipped to the image. With cell 4, i0 = 2 and i1 = 3 this gives x = 4 and
// right = 4 + 1 + 4 * 3 = 17, so pixels 4 to 16.
PixelRect LiquifyField::NodeArea(int64_t i0, int64_t j0, int64_t i1, int64_t j1) const {
    // Nodes reach at most one cell past the image, so all of this fits 64 bits with room to spare.
    const int64_t x = (i0 - 1) * cell_, y = (j0 - 1) * cell_;
    const int64_t right = std::min<int64_t>(width_, x + 1 + int64_t(cell_) * (i1 - i0 + 2));
    const int64_t bottom = std::min<int64_t>(height_, y + 1 + int64_t(cell_) * (j1 - j0 + 2));
    const int64_t left = std::max<int64_t>(0, x), top = std::max<int64_t>(0, y);
    if (right <= left || bottom <= top) return {};
    return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Positions are in image pixels. NaN and out-of-grid positions are held to the grid's edge, and i0
// and j0 stop one node short of the last, so the far corner is always in the grid; on the last
// node gx = gw_ - 1 gives i0 = gw_ - 2 and fx = 1.
LiquifyField::Sample LiquifyField::Read(double x, double y) const {
    const double gx = Held(x / cell_, 0, gw_ - 1), gy = Held(y / cell_, 0, gh_ - 1);
    const int32_t i0 = std::clamp(int32_t(gx), 0, gw_ - 2), j0 = std::clamp(int32_t(gy), 0, gh_ - 2);
    const float fx = float(gx - i0), fy = float(gy - j0);
    const int32_t i1 = std::min(gw_ - 1, i0 + 1), j1 = std::min(gh_ - 1, j0 + 1);
    const size_t k00 = size_t(i0) + size_t(j0) * size_t(gw_), k10 = size_t(i1) + size_t(j0) * size_t(gw_);
    const size_t k01 = size_t(i0) + size_t(j1) * size_t(gw_), k11 = size_t(i1) + size_t(j1) * size_t(gw_);
    const auto blend = [&](const std::vector<float>& v) {
        // Interpolates along x on both rows, then between the rows along y.
        return (v[k00] * (1 - fx) + fx * v[k10]) * (1 - fy) + fy * (fx * v[k11] + (1 - fx) * v[k01]);
    };
    return {blend(x_), blend(y_), blend(frozen_)};
}

// The node count of a dab's bounding box, computed exactly as Dab computes it; 0 for a non-finite
// centre or a dab wholly off the grid.
int64_t LiquifyField::DabNodes(Point centre, double radius) const {
    if (!std::isfinite(centre.X) || !std::isfinite(centre.Y)) return 0;
    const double cx = std::clamp(centre.X, -Reach, Reach), cy = std::clamp(centre.Y, -Reach, Reach);
    const double r = Held(radius, 1, Reach), c = cell_;
    const double lx = std::max(0.0, std::floor((cx - r) / c)), hx = std::min(double(gw_ - 1), std::ceil((cx + r) / c));
    const double ly = std::max(0.0, std::floor((cy - r) / c)), hy = std::min(double(gh_ - 1), std::ceil((cy + r) / c));
    if (!(lx <= hx) || !(ly <= hy)) return 0;
    return (int64_t(hx) - int64_t(lx) + 1) * (int64_t(hy) - int64_t(ly) + 1);
}

void LiquifyField::Dab(LiquifyTool tool, Point centre, double radius, double pressure, Point direction, bool reverse) {
    if (!std::isfinite(centre.X) || !std::isfinite(centre.Y)) return;
    const double cx = std::clamp(centre.X, -Reach, Reach), cy = std::clamp(centre.Y, -Reach, Reach);
    // NaN pressure counts as 0 and NaN radius as 1; a radius is never below one pixel.
    const double p = Held(pressure, 0, 1);
    const double r = Held(radius, 1, Reach);
    double dx = direction.X, dy = direction.Y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0;
    dx = std::clamp(dx, -Reach, Reach);
    dy = std::clamp(dy, -Reach, Reach);

    const double c = cell_;
    // The node range covering the dab's bounding square, clipped to the grid.
    const double lx = std::max(0.0, std::floor((cx - r) / c)), hx = std::min(double(gw_ - 1), std::ceil((cx + r) / c));
    const double ly = std::max(0.0, std::floor((cy - r) / c)), hy = std::min(double(gh_ - 1), std::ceil((cy + r) / c));
    if (!(lx <= hx) || !(ly <= hy)) return;
    const int32_t i0 = int32_t(lx), i1 = int32_t(hx), j0 = int32_t(ly), j1 = int32_t(hy);
    const size_t cols = size_t(i1 - i0 + 1), rows = size_t(j1 - j0 + 1);
    const size_t count = cols * rows;
    // The scratch buffers only ever grow and are reused from dab to dab.
    if (scratchX_.size() < count) {
        scratchX_.resize(count);
        scratchY_.resize(count);
        scratchFrozen_.resize(count);
    }

    const double r2 = r * r;
    const bool reverseTwirl = reverse;
    // New node values go to scratch while the field itself is only read, so rows computed in
    // parallel, and Read calls at shifted points, all see the field as it was before this dab.
    const auto computeRows = [&](int64_t lo, int64_t hi) {
        for (int64_t j = lo; j < hi; ++j) {
            const double py = double(j) * c;
            for (int32_t i = i0; i <= i1; ++i) {
                const size_t k = size_t(i) + size_t(j) * size_t(gw_);
                const size_t s = size_t(j - j0) * cols + size_t(i - i0);
                float x = x_[k], y = y_[k], f = frozen_[k];
                const double px = double(i) * c;
                const double ox = px - cx, oy = py - cy;
                // t is the squared distance over the squared radius, giving the falloff (1 - t)^2
                // * p; at half the radius t = 0.25 and w = 0.5625 p.
                const double t = (ox * ox + oy * oy) / r2;
                if (t < 1) {
                    double w = (1 - t) * (1 - t) * p;
                    if (tool == LiquifyTool::Freeze) {
                        f = float(std::clamp(f + w, 0.0, 1.0));
                    } else if (tool == LiquifyTool::Thaw) {
                        f = float(std::clamp(f - w, 0.0, 1.0));
                    } else {
                        // A frozen weight of 1 blocks the warp tools entirely; 0.5 halves their
                        // effect.
                        w = w * (1 - f);
                        if (w > 0) {
                            if (tool == LiquifyTool::Reconstruct) {
                                // Each dab removes a quarter of w from the displacement, so
                                // repeated dabs approach zero.
                                x = float(x * (1 - 0.25 * w));
                                y = float(y * (1 - 0.25 * w));
                            } else {
                                // q is where this node should now sample from. The new
                                // displacement is the old field read at q plus the offset q - p,
                                // which composes this move with the warp already present.
                                Point q{px, py};
                                switch (tool) {
                                    // Sampling from behind the direction moves the content
                                    // forward; PushLeft uses the direction turned a quarter turn.
                                    case LiquifyTool::Forward: q = {px - w * dx, py - w * dy}; break;
                                    case LiquifyTool::PushLeft: q = {px - w * dy, py + w * dx}; break;
                                    case LiquifyTool::Twirl: {
                                        // A turn of 0.06 * w radians around the centre, with its
                                        // sign set by reverse.
                                        const double a = reverseTwirl ? 0.06 * w : -(0.06 * w);
                                        q = {cx + ox * std::cos(a) - oy * std::sin(a), cy + ox * std::sin(a) + oy * std::cos(a)};
                                        break;
                                    }
                                    case LiquifyTool::Pucker:
                                        // Pucker samples farther from the centre, drawing content
                                        // inward; Bloat samples closer, pushing it out.
                                        q = {cx + ox * (1 + 0.04 * w), cy + oy * (1 + 0.04 * w)};
                                        break;
                                    case LiquifyTool::Bloat:
                                        q = {cx + ox * (1 - 0.04 * w), cy + oy * (1 - 0.04 * w)};
                                        break;
                                    default: break;
                                }
                                const Sample v = Read(q.X, q.Y);
                                x = float(v.Dx + q.X - px);
                                y = float(v.Dy + q.Y - py);
                            }
                        }
                    }
                }
                scratchX_[s] = x;
                scratchY_[s] = y;
                scratchFrozen_[s] = f;
            }
        }
    };
    // A brush-sized dab touches a few thousand nodes, fewer than it takes to pay for waking the pool.
    if (count >= ParallelNodes) {
        // Chunks of about 4096 nodes: with 300 columns, 13 rows a chunk.
        ParallelForRange(j0, int64_t(j1) + 1, std::max<int64_t>(1, 4096 / int64_t(cols)), computeRows);
    } else {
        computeRows(j0, int64_t(j1) + 1);
    }

    for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
            const size_t k = size_t(i) + size_t(j) * size_t(gw_);
            const size_t s = size_t(j - j0) * cols + size_t(i - i0);
            // Nodes the dab left as they were are neither recorded for undo nor written.
            if (x_[k] == scratchX_[s] && y_[k] == scratchY_[s] && frozen_[k] == scratchFrozen_[s]) continue;
            Remember(int64_t(k));
            x_[k] = scratchX_[s];
            y_[k] = scratchY_[s];
            frozen_[k] = scratchFrozen_[s];
            // hasFrozen_ is only ever raised here; Undo recomputes it from scratch.
            if (frozen_[k] > 0) hasFrozen_ = true;
        }
    }
    // The area and change count are reported even when no node actually changed.
    Changed(NodeArea(i0, j0, i1, j1));
}

// Any open stroke is closed first, so it is the change that gets undone. The bounding box of the
// restored nodes becomes the dirty area.
bool LiquifyField::Undo() {
    EndStroke();
    if (undo_.empty()) return false;
    const Change change = std::move(undo_.back());
    undo_.pop_back();
    undoBytes_ -= change.Bytes();
    int64_t minI = INT64_MAX, minJ = INT64_MAX, maxI = INT64_MIN, maxJ = INT64_MIN;
    for (size_t n = 0; n < change.Indices->size(); ++n) {
        const size_t k = size_t((*change.Indices)[n]);
        x_[k] = (*change.X)[n];
        y_[k] = (*change.Y)[n];
        frozen_[k] = (*change.Frozen)[n];
        const int64_t i = int64_t(k % size_t(gw_)), j = int64_t(k / size_t(gw_));
        minI = std::min(minI, i);
        maxI = std::max(maxI, i);
        minJ = std::min(minJ, j);
        maxJ = std::max(maxJ, j);
    }
    // A full scan is needed because the undone change may have removed the only frozen nodes.
    hasFrozen_ = std::any_of(frozen_.begin(), frozen_.end(), [](float f) { return f > 0; });
    Changed(NodeArea(minI, minJ, maxI, maxJ));
    return true;
}

// A single undoable stroke that scales each displacement by its frozen weight: weight 1 keeps it,
// 0 clears it, 0.5 halves it. Frozen weights are left unchanged, and the whole image is marked
// dirty.
void LiquifyField::Reset() {
    BeginStroke();
    for (size_t k = 0; k < x_.size(); ++k) {
        const float x = x_[k] * frozen_[k], y = y_[k] * frozen_[k];
        if (x == x_[k] && y == y_[k]) continue;
        Remember(int64_t(k));
        x_[k] = x;
        y_[k] = y;
    }
    EndStroke();
    Changed({0, 0, width_, height_});
}

// The target holds targetArea; only the part of region inside it is written. Pixel coordinates are
// at the source's reduction scale: with s = 2 and x = 10 the image position is 21, and a
// displacement of 4 samples the source at (21 + 4) / 2 = 12.5.
void LiquifyField::RenderInto(PixelBuffer& target, const PixelRect& targetArea, const PixelBufferPtr& source,
                              int32_t scale, const PixelRect& region, bool showFrozen) const {
    if (!source) throw ArgumentNullError("source");
    if (targetArea.Width > target.Width() || targetArea.Height > target.Height())
        throw ArgumentError("the target area is larger than the target", "targetArea");
    const PixelRect area = region.Intersect(targetArea);
    if (area.IsEmpty()) return;
    const bool overlay = showFrozen && hasFrozen_;
    source->EnsureMaterialized();
    target.EnsureMaterialized();
    const uint8_t* pixels = source->Data();
    const int32_t stride = source->Stride(), sw = source->Width(), sh = source->Height();
    const double s = scale;
    uint8_t* out = target.Data();
    const int64_t outStride = target.Stride();
    // Each chunk covers about 16384 pixels' worth of rows.
    ParallelForRange(area.Y, int64_t(area.Y) + area.Height, std::max<int64_t>(1, 16384 / area.Width),
                     [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* row = out + (y - targetArea.Y) * outStride;
            const double h = (double(y) + 0.5) * s;
            for (int64_t x = area.X; x < int64_t(area.X) + area.Width; ++x) {
                const double g = (double(x) + 0.5) * s;
                const Sample v = Read(g, h);
                const double sx = (g + v.Dx) / s, sy = (h + v.Dy) / s;
                uint8_t* p = row + (x - targetArea.X) * 4;
                PixelSampling::BilinearFast(pixels, stride, sw, sh, sx, sy, p);
                // Frozen pixels are tinted by raising channels 0 and 3 and lowering 1 and 2, at up
                // to half strength when the weight is 1.
                if (overlay && v.Frozen > 0) {
                    const float o = 0.5f * v.Frozen;
                    p[0] = uint8_t(p[0] + (255 - p[0]) * o);
                    p[1] = uint8_t(p[1] * (1 - o));
                    p[2] = uint8_t(p[2] * (1 - o));
                    p[3] = uint8_t(p[3] + (255 - p[3]) * o);
                }
            }
        }
    });
}

// A new buffer exactly the size of region, with region as its target area.
PixelBufferRef LiquifyField::Render(const PixelBufferPtr& source, int32_t scale, const PixelRect& region,
                                    bool showFrozen) const {
    PixelBufferRef target = PixelBuffer::Allocate(region.Width, region.Height);
    RenderInto(*target, region, source, scale, region, showFrozen);
    return target;
}

// The image is re-rendered at full size without the frozen tint. A mask's coverage is warped too
// only when it is linked, has no placement of its own and matches the image's size, so that it
// stays on the same pixels; the shape style is cleared.
ImageLayer LiquifyField::Apply(const ImageLayer& layer) const {
    if (!layer.Image || IsIdentity()) return layer;
    const int32_t w = layer.Image->Width(), h = layer.Image->Height();
    PixelBufferRef image = Render(layer.Image, 1, {0, 0, w, h}, false);
    std::optional<LayerMask> mask = layer.Mask;
    PixelBufferRef coverage;
    if (mask && mask->IsLinked && !mask->Placement && mask->Coverage && mask->Coverage->Width() > 1 &&
        mask->Coverage->Width() == w && mask->Coverage->Height() == h) {
        coverage = Render(mask->Coverage, 1, {0, 0, w, h}, false);
        QuadWarp::Opaque(coverage.Get(), std::nullopt);
        mask = mask->WithCoverage(coverage.Get());
    }
    ImageLayer result = layer.WithImage(image.Get()).WithMask(mask).WithShape(std::nullopt);
    // Nothing can fail any more: the layer takes over both references.
    static_cast<void>(image.Detach());
    static_cast<void>(coverage.Detach());
    return result;
}

// ---- LiquifyPreview ----

LiquifyPreview::LiquifyPreview(ImageLayer layer) : layer_(std::move(layer)) {}

LiquifyPreview::~LiquifyPreview() { Dispose(); }

// Drops the cached render; with no buffer, the next Frame renders afresh.
void LiquifyPreview::Dispose() {
    source_.reset();
    buffer_.Reset();
    pyramid_.Dispose();
    level_ = -1;
    region_ = {};
    changes_ = -1;
}

std::optional<LiveEdit> LiquifyPreview::Frame(LiquifyField& field, const CanvasProjection& projection,
                                              int32_t viewWidth, int32_t viewHeight) {
    const PixelBufferPtr& image = layer_.Image;
    if (!image) return std::nullopt;
    const int32_t wanted = LayerGeometry::LevelFor(projection.Apply(layer_.Transform), image->Width());
    // s = 2^level converts reduced pixels back into image pixels.
    const auto [reduced, level] = pyramid_.Reduced(image, wanted);
    const int32_t s = 1 << level;
    const LayerTransform whole = projection.Apply(LayerGeometry::Place(
        layer_.Transform, {0, 0, reduced->Width() * s, reduced->Height() * s}, image->Width(), image->Height()));
    const PixelRect visible = LayerGeometry::Bounds(whole).Intersect({0, 0, viewWidth, viewHeight});
    if (visible.IsEmpty()) return std::nullopt;
    // The reduced pixels behind the visible part of the view, widened by one for bilinear reach
    // and clipped to the reduced image.
    const PixelRect region = LayerGeometry::SourceRegion(visible, whole, reduced->Width(), reduced->Height())
                                 .Inflate(1)
                                 .Intersect({0, 0, reduced->Width(), reduced->Height()});
    if (region.IsEmpty()) return std::nullopt;

    // A different level or region means rendering everything again, which makes the pending dirty
    // area moot, so it is discarded.
    if (!buffer_ || level != level_ || region != region_) {
        PixelBufferRef rendered = field.Render(reduced, s, region, true);
        field.TakeDirty();
        source_ = std::make_shared<MutableBufferSource>(rendered.Get());
        buffer_ = std::move(rendered);
        level_ = level;
        region_ = region;
        changes_ = field.ChangeCount();
    } else if (field.ChangeCount() != changes_) {
        // Otherwise only the dirty part is redrawn. For d = (10, 6, 5, 3) with s = 4: x0 = 1, x1 =
        // 5, y0 = 0, y1 = 4, so reduced columns 1 to 4 and rows 0 to 3, then clipped to the
        // region.
        const PixelRect d = field.TakeDirty();
        // Reduced pixels that a changed image pixel can reach, with one pixel of bilinear reach around.
        const int64_t x0 = int64_t(d.X) / s - 1, y0 = int64_t(d.Y) / s - 1;
        const int64_t x1 = (int64_t(d.X) + d.Width + s - 1) / s + 1, y1 = (int64_t(d.Y) + d.Height + s - 1) / s + 1;
        const PixelRect area =
            PixelRect{int32_t(x0), int32_t(y0), int32_t(std::max<int64_t>(0, x1 - x0)), int32_t(std::max<int64_t>(0, y1 - y0))}
                .Intersect(region_);
        field.RenderInto(*buffer_, region_, reduced, s, area, true);
        // The source is told about the change in the buffer's own coordinates, relative to
        // region_.
        if (!area.IsEmpty()) source_->Changed({area.X - region_.X, area.Y - region_.Y, area.Width, area.Height});
        changes_ = field.ChangeCount();
    }

    LiveEdit edit;
    edit.LayerId = layer_.Id;
    edit.Source = source_;
    // The cached region is placed back at full resolution within the layer's transform.
    edit.Placement = LayerGeometry::Place(layer_.Transform, {region_.X * s, region_.Y * s, region_.Width * s, region_.Height * s},
                                          image->Width(), image->Height());
    return edit;
}

}  // namespace ormolite
