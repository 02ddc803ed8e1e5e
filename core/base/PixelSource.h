#pragma once
// What a render surface draws from: a source that answers its size and hands out copies of any region
// as new buffers. It lets a draw take pixels that are not (yet) one buffer: a fixed buffer, a buffer a
// tool keeps changing in place, or a layer image with a stroke's tiles laid over it.
//
// No source retains the buffers it is made over: whoever makes a source keeps them alive for as long as
// the source may be drawn. Sources compare by identity.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"

namespace ormolite {

class IPixelSource {
public:
    virtual ~IPixelSource() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // A new buffer of the region's size holding those pixels (source coordinates). Parts outside the source are transparent. An empty region is an argument error
    // "an empty region".
    virtual PixelBufferRef Materialize(const PixelRect& region) const = 0;
    // The type's full name, which is how records that hold a source print it.
    virtual std::string_view PrintedName() const = 0;
};

using PixelSourcePtr = std::shared_ptr<IPixelSource>;

// A record member holding a source prints the source's name (nothing when absent); it compares and
// hashes by identity.
inline void AppendValue(std::string& out, const PixelSourcePtr& source) {
    if (source) out += source->PrintedName();
}

// A fixed buffer. Cacheable lets a backend keep what it derives from the buffer (an uploaded bitmap, a
// reduced copy) under the buffer's identity and reuse it on later draws of the same buffer, so the
// pixels must not change while it may still be drawn. Layer and effect images are cacheable; buffers
// made and released within one render are not.
class BufferSource final : public IPixelSource {
public:
    BufferSource(PixelBufferPtr buffer, bool cacheable);
    const PixelBufferPtr& Buffer() const noexcept { return buffer_; }
    bool Cacheable() const noexcept { return cacheable_; }

    int32_t Width() const override { return buffer_->Width(); }
    int32_t Height() const override { return buffer_->Height(); }
    // A deferred buffer is read without being materialised.
    PixelBufferRef Materialize(const PixelRect& region) const override;
    std::string_view PrintedName() const override { return "Ormolite_rodedi_rov.Core.BufferSource"; }

private:
    PixelBufferPtr buffer_;
    bool cacheable_;
};

// A buffer its owner edits in place between frames, with change tracking so that a backend re-uploads
// only what changed. The owner calls Changed (from any thread) after writing pixels; a consumer reads
// Version, then calls TakeDirty with it and copies the returned region. A change recorded in between
// keeps its region dirty for the next frame, so no change is lost. The lock guards the version and the
// dirty rectangle together; the pixels themselves are not locked.
class MutableBufferSource final : public IPixelSource {
public:
    explicit MutableBufferSource(PixelBufferPtr buffer);
    const PixelBufferPtr& Buffer() const noexcept { return buffer_; }
    // Starts at 1 and grows by 1 with every recorded change. Read without the lock.
    int64_t Version() const noexcept { return version_.load(std::memory_order_acquire); }

    // Records that the pixels in `region` changed. A region that misses the buffer records nothing.
    void Changed(const PixelRect& region);
    // The region changed so far (the whole buffer at first; (0, 0, 0, 0) when nothing is dirty). It is
    // forgotten only when no change was recorded after the caller read `version`.
    PixelRect TakeDirty(int64_t version);

    int32_t Width() const override { return buffer_->Width(); }
    int32_t Height() const override { return buffer_->Height(); }
    PixelBufferRef Materialize(const PixelRect& region) const override;
    std::string_view PrintedName() const override { return "Ormolite_rodedi_rov.Core.MutableBufferSource"; }

private:
    PixelBufferPtr buffer_;
    std::mutex lock_;
    std::atomic<int64_t> version_{1};
    PixelRect dirty_;
};

// A layer image with replacement tiles laid over it (a brush stroke or warp in progress): the content of
// PixelBuffer::Layered(base, patches), made on demand one region at a time, without a deferred buffer and
// without retaining anything. The owner may add tiles between frames; later tiles overwrite earlier ones.
class LayerRaster final : public IPixelSource {
public:
    LayerRaster(PixelBufferPtr base, std::vector<RasterPatch> patches);
    const PixelBufferPtr& Base() const noexcept { return base_; }
    const std::vector<RasterPatch>& Patches() const noexcept { return patches_; }

    int32_t Width() const override { return base_->Width(); }
    int32_t Height() const override { return base_->Height(); }
    PixelBufferRef Materialize(const PixelRect& region) const override;
    std::string_view PrintedName() const override { return "Ormolite_rodedi_rov.Core.LayerRaster"; }

private:
    PixelBufferPtr base_;
    std::vector<RasterPatch> patches_;
};

}  // namespace ormolite
