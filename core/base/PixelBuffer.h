#pragma once
// PixelBuffer: the one raster type of the program.
//
// Format (binding for every producer and consumer): 4 bytes a pixel, R, G, B, A, colour premultiplied
// by alpha; rows top to bottom; pixel (x, y) at Data() + y * Stride() + x * 4; Stride = Width * 4
// rounded up to a multiple of 32; one 32-byte-aligned block of Stride * Height bytes cleared to zero.
//
// Two lifetimes. The explicit reference count (Retain/Release) governs pixel memory and the live
// counters: every function that hands a reference over returns it as a PixelBufferRef (Allocate,
// Layered, CopyRegion, and every producer of pixels above this layer), so ownership is in the type and
// nothing releases a buffer implicitly. The C++ object itself is kept alive by std::shared_ptr, so a non-owning holder
// (a document, a draw command, a cache key) never dangles; after the final Release the object is in
// the released state and every pixel access fails. Caches key on SerialNumber(), never on the address.
//
// A buffer is plain (has memory), deferred (a base buffer plus replacement tiles, no memory of its own
// until its rows are first touched) or released. Locks: a buffer's lock serialises materialisation, its
// use as a copy source, Layered's look at a deferred base and the final release; a deferred buffer's
// lock is held while its base's and tiles' locks are taken, never the other way. Row and Data take no lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Record.h"

namespace ormolite {

class PixelBuffer;
using PixelBufferPtr = std::shared_ptr<PixelBuffer>;
class PixelBufferRef;

// One replacement tile of a deferred buffer. Equal when the regions are equal and the pixels are the
// same buffer.
struct RasterPatch {
    PixelRect Region;
    PixelBufferPtr Pixels;

    friend bool operator==(const RasterPatch& a, const RasterPatch& b) {
        return a.Region == b.Region && a.Pixels == b.Pixels;
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

class PixelBuffer : public std::enable_shared_from_this<PixelBuffer> {
    struct Private {};

public:
    PixelBuffer(Private, int32_t width, int32_t height, int32_t stride);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // A new plain buffer cleared to transparent black, count 1.
    static PixelBufferRef Allocate(int32_t width, int32_t height);
    // A new plain buffer whose bytes are undefined (count 1), for a caller that writes every byte before
    // it reads any: a kept block is handed over without being cleared first.
    static PixelBufferRef AllocateUncleared(int32_t width, int32_t height);
    // A deferred buffer over baseImage with the tiles (count 1), or baseImage retained once more when
    // there are no tiles. Stacking on a deferred base flattens: tiles whose region equals a new tile's
    // region are dropped.
    static PixelBufferRef Layered(const PixelBufferPtr& baseImage, std::span<const RasterPatch> patches);

    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }
    int32_t Stride() const noexcept { return stride_; }
    // Meaningful only after EnsureMaterialized; none while deferred and after the final release.
    uint8_t* Data() const noexcept { return data_.load(std::memory_order_acquire); }
    bool IsDeferred() const;
    bool IsReleased() const;
    // Distinct for every buffer made in this process; the key for caches.
    uint64_t SerialNumber() const noexcept { return serial_; }
    int32_t ReferenceCount() const noexcept { return count_.load(); }

    // The Width * 4 bytes of row y; materialises a deferred buffer first.
    std::span<uint8_t> Row(int32_t y);
    void EnsureMaterialized();

    // The count itself. Owners hold references through PixelBufferRef (RetainOf, Adopt, Detach); these
    // two are for holders whose references outlive any scope (a history, a session, a cache).
    PixelBufferPtr Retain();
    void Release();

    // A new plain buffer (count 1) holding the region's pixels; never materialises this buffer. Parts of
    // the region outside the buffer are transparent.
    PixelBufferRef CopyRegion(const PixelRect& region);

    // Process-wide counters: buffers made and not finally released, and bytes of pixel memory held.
    static int32_t LiveCount() noexcept;
    static int64_t LiveBytes() noexcept;

    std::string ToString() const { return "Ormolite_rodedi_rov.Core.PixelBuffer"; }

private:
    static uint8_t* ObtainMemory(int64_t bytes, bool clear = true);
    static PixelBufferRef Make(int32_t width, int32_t height, bool clear);
    static void FreeMemory(uint8_t* memory) noexcept;
    int64_t ByteCount() const noexcept { return int64_t(stride_) * height_; }
    uint8_t* RawRow(int32_t y) const noexcept { return Data() + int64_t(y) * stride_; }
    // Copies `region` (source coordinates) of `source` into `target`, whose pixel (0, 0) receives
    // source pixel (region.X, region.Y). The target must hold memory and be at least the region's size.
    static void CopyInto(PixelBuffer& source, PixelBuffer& target, const PixelRect& region);
    static void ApplyPatch(PixelBuffer& target, const PixelRect& region, const RasterPatch& tile);
    void ReleaseSources();

    const int32_t width_, height_, stride_;
    const uint64_t serial_;
    mutable std::mutex lock_;
    std::atomic<uint8_t*> data_{nullptr};
    PixelBufferPtr base_;
    std::vector<RasterPatch> tiles_;
    std::atomic<int32_t> count_{1};
    bool released_ = false;
};

template <>
struct PrintedTypeName<PixelBuffer> {
    static constexpr std::string_view value = "Ormolite_rodedi_rov.Core.PixelBuffer";
};

// Owns one reference of a buffer: released on every path, also when an exception passes. Whatever hands
// a reference over returns one of these; a guard lends its buffer as a `const PixelBufferPtr&` to
// anything that only reads it (an lvalue guard converts implicitly; a temporary one does not, since its
// buffer would be released at the end of the statement).
class PixelBufferRef {
public:
    PixelBufferRef() = default;
    // Takes over a reference obtained from Retain (or given up by Detach).
    static PixelBufferRef Adopt(PixelBufferPtr buffer) { return PixelBufferRef(std::move(buffer)); }
    // Takes a new reference on a buffer somebody else owns.
    static PixelBufferRef RetainOf(const PixelBufferPtr& buffer) {
        return PixelBufferRef(buffer ? buffer->Retain() : nullptr);
    }
    PixelBufferRef(PixelBufferRef&& other) noexcept : buffer_(std::move(other.buffer_)) {}
    PixelBufferRef& operator=(PixelBufferRef&& other) noexcept;
    PixelBufferRef(const PixelBufferRef&) = delete;
    PixelBufferRef& operator=(const PixelBufferRef&) = delete;
    ~PixelBufferRef() { Reset(); }

    const PixelBufferPtr& Get() const noexcept { return buffer_; }
    operator const PixelBufferPtr&() const& noexcept { return buffer_; }
    operator const PixelBufferPtr&() const&& = delete;
    PixelBuffer* operator->() const noexcept { return buffer_.get(); }
    PixelBuffer& operator*() const noexcept { return *buffer_; }
    explicit operator bool() const noexcept { return buffer_ != nullptr; }
    // A second reference on the same buffer.
    PixelBufferRef Share() const { return RetainOf(buffer_); }
    // Hands the reference on: the guard no longer releases it.
    [[nodiscard]] PixelBufferPtr Detach() noexcept { return std::move(buffer_); }
    // Releases the reference now (no-op when empty).
    void Reset() noexcept;

private:
    explicit PixelBufferRef(PixelBufferPtr buffer) : buffer_(std::move(buffer)) {}
    PixelBufferPtr buffer_;
};

// A record member holding a guard compares, hashes and prints as the buffer it holds (by identity).
inline bool ValueEquals(const PixelBufferRef& a, const PixelBufferRef& b) noexcept { return a.Get() == b.Get(); }
inline uint64_t ValueHash(const PixelBufferRef& v) noexcept { return ValueHash(v.Get()); }
inline void AppendValue(std::string& out, const PixelBufferRef& v) { AppendValue(out, v.Get()); }

// Owns one reference to each of any number of buffers (the pieces of one result, the images of a test
// document), released together, last added first.
class PixelBufferSet {
public:
    PixelBufferSet() = default;
    PixelBufferSet(PixelBufferSet&&) noexcept = default;
    PixelBufferSet& operator=(PixelBufferSet&& other) noexcept;
    ~PixelBufferSet() { Clear(); }

    // Takes the reference over and lends the buffer back.
    PixelBufferPtr Add(PixelBufferRef buffer) {
        PixelBufferPtr lent = buffer.Get();
        refs_.push_back(std::move(buffer));
        return lent;
    }
    // Takes a new reference on a buffer somebody else owns.
    PixelBufferPtr Retain(const PixelBufferPtr& buffer) { return Add(PixelBufferRef::RetainOf(buffer)); }
    size_t Size() const noexcept { return refs_.size(); }
    bool Empty() const noexcept { return refs_.empty(); }
    const PixelBufferRef& operator[](size_t i) const noexcept { return refs_[i]; }
    // Releases every reference now.
    void Clear() noexcept;
    // Hands every reference on (to a holder that releases them itself): the set no longer releases them.
    void Detach() noexcept;

private:
    std::vector<PixelBufferRef> refs_;
};

namespace PixelRegion {
PixelBufferRef Copy(const PixelBufferPtr& buffer, const PixelRect& region);
}  // namespace PixelRegion

}  // namespace ormolite
