/*
 * Serves single pixels of any pixel source to clone strokes through a lazily filled cache of
 * fixed-size tiles, and supplies one such source that renders the document into a layer's pixel
 * space. Read finds or materialises the tile that holds a pixel and copies four bytes from it.
 * Dispose empties the cache once and then calls the owner callback, after which a Read of an
 * in-range pixel throws. DocumentSource.Materialize renders the document area under a region and
 * gives each layer pixel the document pixel under its mapped centre.
 */
#include "core/edit/CloneSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/render/CanvasViewport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {

namespace {
// Side of each cached square tile in source pixels; tiles on the right and bottom edges are
// clipped to the source, so they can be smaller.
constexpr int32_t TileSide = 256;
}

CloneSource::CloneSource(PixelSourcePtr source, Point offset, std::function<void()> owner)
    : source_(std::move(source)), offset_(offset), owner_(std::move(owner)) {
    if (!source_) throw ArgumentNullError("source");
}

CloneSource::~CloneSource() { Dispose(); }

bool CloneSource::Read(int32_t x, int32_t y, std::span<uint8_t> destination) {
    const int32_t width = source_->Width(), height = source_->Height();
    // The bounds test comes before the destination check, so a pixel outside the source returns
    // false even for a destination that is too short.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (destination.size() < 4) throw ArgumentError("the destination holds fewer than 4 bytes", "destination");
    const int32_t tx = (x / TileSide) * TileSide, ty = (y / TileSide) * TileSide;
    // Row-major tile index with the row length rounded up. For width 1000 there are (1000 + 255) /
    // 256 = 4 tiles per row, so pixel (600, 300) is in column 2, row 1, with key 2 + 4 * 1 = 6 and
    // tile origin (512, 256).
    const int64_t key = int64_t(x / TileSide) + int64_t((int64_t(width) + TileSide - 1) / TileSide) * (y / TileSide);

    // The pixel is copied under the lock: a Dispose racing with this read cannot free the tile mid-copy.
    auto copyFrom = [&](const PixelBufferRef& tile) {
        std::memcpy(destination.data(), tile->Data() + int64_t(y - ty) * tile->Stride() + int64_t(x - tx) * 4, 4);
    };
    {
        std::lock_guard guard(lock_);
        if (disposed_) throw ObjectDisposedError("CloneSource");
        if (auto found = tiles_.find(key); found != tiles_.end()) {
            copyFrom(found->second);
            return true;
        }
    }
    const PixelRect rect{tx, ty, std::min(TileSide, width - tx), std::min(TileSide, height - ty)};
    // Rendered without the lock, so a slow materialisation does not hold up readers of tiles
    // already cached.
    PixelBufferRef made = source_->Materialize(rect);
    made->EnsureMaterialized();
    std::lock_guard guard(lock_);
    if (disposed_) throw ObjectDisposedError("CloneSource");  // `made` is released on the way out
    // try_emplace makes an empty slot only when the key is new; a tile stored meanwhile by another
    // thread is kept and used.
    auto [slot, stored] = tiles_.try_emplace(key);
    if (stored) slot->second = std::move(made);  // else another thread stored it first; ours is dropped
    if (!slot->second) throw InvalidOperationError("clone tile was not created");
    copyFrom(slot->second);
    return true;
}

// The owner is moved out under the lock and called after the lock is released, so an owner that
// calls back into this object cannot deadlock on the mutex. A second Dispose finds disposed_ set
// and never calls the owner again.
void CloneSource::Dispose() noexcept {
    std::function<void()> owner;
    {
        std::lock_guard guard(lock_);
        if (disposed_) return;
        disposed_ = true;
        tiles_.clear();  // each guard releases its tile
        owner = std::move(owner_);
    }
    if (owner) {
        try {
            owner();
        } catch (...) {
            // Disposal never throws; an owner that fails has nothing left for us to undo.
        }
    }
}

size_t CloneSource::CachedTiles() const {
    std::lock_guard guard(lock_);
    return tiles_.size();
}

namespace CloneSampling {

DocumentSource::DocumentSource(CanvasDocumentPtr document, LayerTransform transform, int32_t width, int32_t height)
    : document_(std::move(document)), transform_(transform), width_(width), height_(height) {
    if (!document_) throw ArgumentNullError("document");
}

// The result always has the region's size; pixels outside the source, or whose centre maps outside
// the rendered area, are left as Allocate made them.
PixelBufferRef DocumentSource::Materialize(const PixelRect& region) const {
    if (region.IsEmpty()) throw ArgumentError("an empty region", "region");
    PixelBufferRef result = PixelBuffer::Allocate(region.Width, region.Height);
    const PixelRect inside = region.Intersect({0, 0, width_, height_});
    if (inside.IsEmpty()) return result;

    const double x0 = inside.X, y0 = inside.Y, x1 = double(inside.X) + inside.Width,
                 y1 = double(inside.Y) + inside.Height;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& corner : corners) {
        const Point p = LayerGeometry::ToDocument(transform_, corner, width_, height_);
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    // A transform that maps to NaN gives an empty rectangle here, so nothing is rendered.
    const Rect mapped{minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY)};
    // The corner box is widened to whole pixels, grown by one pixel on each side and clipped to
    // the document, so only that area is rendered.
    const PixelRect area =
        mapped.Enclosing().Inflate(1).Intersect({0, 0, document_->Width, document_->Height});
    if (mapped.IsEmpty() || area.IsEmpty()) return result;

    // Declared after the backend, so the read-back is released before the pyramid is disposed, and the
    // surface is disposed by its own guard on every path.
    SoftwareRenderBackend backend;
    SurfaceGuard surface(backend.CreateSurface(area.Width, area.Height));
    surface->Clear();
    // Scale 1 with a negative offset puts document pixel (area.X, area.Y) at the surface origin;
    // with area.X = 40, document column 40 lands in column 0.
    const CanvasProjection projection{1, {-double(area.X), -double(area.Y)}};
    LayerOrmolite::Draw(*document_, *surface, backend, projection, std::nullopt, std::nullopt);
    PixelBufferRef rendered = surface->Read();
    rendered->EnsureMaterialized();

    PixelBuffer& out = *result;
    const PixelBuffer& from = *rendered;
    ParallelFor(inside.Y, inside.Bottom(), [&](int64_t row) {
        const int32_t y = static_cast<int32_t>(row);
        uint8_t* target = out.Data() + int64_t(y - region.Y) * out.Stride();
        for (int32_t x = inside.X; x < inside.Right(); ++x) {
            const Point p = LayerGeometry::ToDocument(transform_, {x + 0.5, y + 0.5}, width_, height_);
            const double fx = std::floor(p.X) - area.X, fy = std::floor(p.Y) - area.Y;
            // Written as a negated conjunction, so NaN coordinates also fail and the target pixel
            // is left untouched.
            if (!(fx >= 0 && fy >= 0 && fx < from.Width() && fy < from.Height())) continue;
            std::memcpy(target + int64_t(x - region.X) * 4,
                        from.Data() + int64_t(fy) * from.Stride() + int64_t(fx) * 4, 4);
        }
    });
    return result;
}

}  // namespace CloneSampling

}  // namespace ormolite
