/*
 * Implements the three pixel sources. Each Materialize copies the requested region of the buffer
 * it was made over with CopyRegion, and LayerRaster then writes each tile's overlap with the
 * region onto that copy in list order, so later tiles win. MutableBufferSource keeps a version
 * counter and one bounding rectangle of changes under a single lock. TakeDirty clears that
 * rectangle only if the caller's version is still current.
 */
#include "core/base/PixelSource.h"

#include <algorithm>
#include <cstring>

#include "core/base/Errors.h"

namespace ormolite {

namespace {
// Hands the argument back so constructors can check it inside their initialiser lists.
const PixelBufferPtr& Required(const PixelBufferPtr& buffer, const char* name) {
    if (!buffer) throw ArgumentNullError(name);
    return buffer;
}
}  // namespace

BufferSource::BufferSource(PixelBufferPtr buffer, bool cacheable)
    : buffer_(Required(buffer, "buffer")), cacheable_(cacheable) {}

PixelBufferRef BufferSource::Materialize(const PixelRect& region) const { return buffer_->CopyRegion(region); }

// The dirty rectangle starts as the whole buffer, so the first TakeDirty returns everything.
MutableBufferSource::MutableBufferSource(PixelBufferPtr buffer)
    : buffer_(Required(buffer, "buffer")), dirty_{0, 0, buffer_->Width(), buffer_->Height()} {}

PixelBufferRef MutableBufferSource::Materialize(const PixelRect& region) const { return buffer_->CopyRegion(region); }

void MutableBufferSource::Changed(const PixelRect& region) {
    // Clipping keeps only the inside part: (-5, 0, 10, 10) on a 100 x 100 buffer records (0, 0, 5,
    // 10).
    const PixelRect clipped = region.Intersect({0, 0, buffer_->Width(), buffer_->Height()});
    if (clipped.Width <= 0 || clipped.Height <= 0) return;
    std::lock_guard guard(lock_);
    version_.fetch_add(1, std::memory_order_acq_rel);
    // An empty rectangle is replaced, not merged, so the bounds do not stretch to (0, 0).
    if (dirty_.Width <= 0 || dirty_.Height <= 0) {
        dirty_ = clipped;
        return;
    }
    // Both rectangles lie inside the buffer, so the sums cannot overflow.
    const int32_t x = std::min(dirty_.X, clipped.X), y = std::min(dirty_.Y, clipped.Y);
    const int32_t right = std::max(dirty_.Right(), clipped.Right()), bottom = std::max(dirty_.Bottom(), clipped.Bottom());
    // Bounding box, e.g. (0, 0, 10, 10) with (20, 5, 5, 5) gives (0, 0, 25, 10).
    dirty_ = {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

PixelRect MutableBufferSource::TakeDirty(int64_t version) {
    std::lock_guard guard(lock_);
    const PixelRect taken = dirty_;
    if (version == version_.load(std::memory_order_relaxed)) dirty_ = {0, 0, 0, 0};
    return taken;
}

LayerRaster::LayerRaster(PixelBufferPtr base, std::vector<RasterPatch> patches)
    : base_(Required(base, "base")), patches_(std::move(patches)) {}

PixelBufferRef LayerRaster::Materialize(const PixelRect& region) const {
    PixelBufferRef result = base_->CopyRegion(region);
    for (const RasterPatch& patch : patches_) {
        if (!patch.Pixels) continue;
        // A tile never reads past its own pixels, even when its region claims more than they hold.
        const PixelRect held{patch.Region.X, patch.Region.Y, std::min(patch.Region.Width, patch.Pixels->Width()),
                             std::min(patch.Region.Height, patch.Pixels->Height())};
        const PixelRect clip = held.Intersect(region);
        if (clip.Width < 1 || clip.Height < 1) continue;
        for (int32_t y = clip.Y; y < clip.Bottom(); ++y) {
            // The tile row and column are offsets from the tile's origin; the target's are offsets
            // from the region's origin.
            const uint8_t* from = patch.Pixels->Row(y - patch.Region.Y).data() + int64_t(clip.X - patch.Region.X) * 4;
            uint8_t* to = result->Row(y - region.Y).data() + int64_t(clip.X - region.X) * 4;
            std::memcpy(to, from, size_t(clip.Width) * 4);
        }
    }
    return result;
}

}  // namespace ormolite
