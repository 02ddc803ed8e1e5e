#include "core/base/PixelBuffer.h"
#include "core/base/PixelMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORMOLITE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMOLITE_ASAN 1
#endif
#endif
#if defined(ORMOLITE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "core/base/Errors.h"
#include "core/base/LargeMemory.h"
#include "core/base/ParallelFor.h"

namespace ormolite {

namespace {
std::atomic<int32_t> liveCount{0};
std::atomic<int64_t> liveBytes{0};
std::atomic<uint64_t> nextSerial{1};

int32_t StrideFor(int32_t width) {
    int64_t padded = int64_t(width) * 4 + 31;
    if (padded > INT32_MAX) throw OverflowError();
    return static_cast<int32_t>((padded / 32) * 32);
}
}  // namespace

uint64_t RasterPatch::Hash() const { return HashOf(Region, Pixels); }
std::string RasterPatch::ToString() const {
    return RecordPrinter("RasterPatch").Field("Region", Region).Field("Pixels", Pixels).Finish();
}

PixelBuffer::PixelBuffer(Private, int32_t width, int32_t height, int32_t stride)
    : width_(width), height_(height), stride_(stride), serial_(nextSerial.fetch_add(1)) {}

PixelBuffer::~PixelBuffer() {
    // An unreleased buffer keeps its memory while the process holds it; when the last holder of the
    // object lets go, the memory goes with it (the counters keep reporting it as a leak).
    FreeMemory(data_.exchange(nullptr));
}

namespace {

// Large blocks freed are kept for the next allocation of the same size: a render's surfaces come and go
// at the canvas size, and fresh pages would each cost a fault on first touch, one after another, where a
// kept block is cleared by every worker at memory speed. The pool holds a few blocks and a bounded
// total, so memory an editor no longer needs is not held for long; nothing smaller is kept.
struct Block {
    void* Raw;
    size_t Size;  // what calloc was asked for
};

class MemoryPool {
public:
    static constexpr size_t kSmallest = size_t(1) << 22;  // 4 MiB: a 1024 x 1024 buffer
    static constexpr size_t kMostBytes = size_t(160) << 20;
    static constexpr size_t kMostBlocks = 6;

    // A kept block of exactly `size` bytes, or null.
    void* Take(size_t size) {
        if (size < kSmallest) return nullptr;
        std::lock_guard guard(lock_);
        for (size_t i = blocks_.size(); i-- > 0;) {
            if (blocks_[i].Size != size) continue;
            const Block b = blocks_[i];
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
            bytes_ -= b.Size;
            Unpoison(b);
            return b.Raw;
        }
        return nullptr;
    }

    // Keeps the block when there is room, the oldest making way; false when it is not kept.
    bool Keep(void* raw, size_t size) {
        if (size < kSmallest || size > kMostBytes) return false;
        std::vector<Block> dropped;
        {
            std::lock_guard guard(lock_);
            while (!blocks_.empty() && (blocks_.size() >= kMostBlocks || bytes_ + size > kMostBytes)) {
                dropped.push_back(blocks_.front());
                bytes_ -= blocks_.front().Size;
                blocks_.erase(blocks_.begin());
            }
            blocks_.push_back({raw, size});
            Poison({raw, size});
            bytes_ += size;
        }
        for (const Block& b : dropped) {
            Unpoison(b);
            std::free(b.Raw);
        }
        return true;
    }

    // Frees every kept block.
    void Drain() noexcept {
        std::vector<Block> all;
        {
            std::lock_guard guard(lock_);
            all.swap(blocks_);
            bytes_ = 0;
        }
        for (const Block& b : all) {
            Unpoison(b);
            std::free(b.Raw);
        }
    }

    size_t Bytes() {
        std::lock_guard guard(lock_);
        return bytes_;
    }

private:
    // Under the address sanitizer a kept block is off limits, as freed memory would be.
    static void Poison([[maybe_unused]] const Block& b) {
#if defined(ORMOLITE_ASAN)
        ASAN_POISON_MEMORY_REGION(b.Raw, b.Size);
#endif
    }
    static void Unpoison([[maybe_unused]] const Block& b) {
#if defined(ORMOLITE_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(b.Raw, b.Size);
#endif
    }

    std::mutex lock_;
    std::vector<Block> blocks_;  // oldest first
    size_t bytes_ = 0;
};

// Never destroyed: buffers held by static objects may be freed during exit, after any pool object would be.
MemoryPool& Pool() {
    static MemoryPool* pool = new MemoryPool;
    return *pool;
}

// Zeroes a kept block's bytes in bands of a megabyte on the worker pool.
void Zero(uint8_t* data, size_t size) {
    constexpr size_t kBand = size_t(1) << 20;
    const int64_t bands = int64_t((size + kBand - 1) / kBand);
    ParallelForRange(0, bands, 1, [&](int64_t lo, int64_t hi) {
        const size_t from = size_t(lo) * kBand, to = std::min(size, size_t(hi) * kBand);
        std::memset(data + from, 0, to - from);
    });
}

}  // namespace

// Memory comes from calloc (large blocks arrive as fresh zero pages) or from the pool of kept blocks,
// cleared, and is aligned to 32 bytes by hand: MinGW has no aligned_alloc. The original pointer and the
// size asked of calloc sit just before the aligned block; malloc's 16-byte alignment leaves a gap of 16
// or 32 bytes for them. A block of at least one large page (LargeMemory) goes to the advisor before
// anything writes to it and starts on a large page (at least 16 bytes in, for the two words), so only its
// last large page is partly used; the space before the start is never touched.
uint8_t* PixelBuffer::ObtainMemory(int64_t bytes, bool clear) {
    const size_t page = LargeMemory::PageBytes();
    const bool large = page != 0 && bytes >= 0 && static_cast<uint64_t>(bytes) >= page;
    const size_t extra = large ? page + 32 : 32;
    if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX - 64 - extra) throw OverflowError();
    const size_t size = static_cast<size_t>(bytes) + extra;
    void* raw = Pool().Take(size);
    const bool kept = raw != nullptr;
    if (!raw) {
        raw = std::calloc(size, 1);
        if (!raw) throw OutOfMemoryError();
        if (large) LargeMemory::Advise(raw, size);
    }
    uintptr_t aligned;
    if (large) {
        aligned = (reinterpret_cast<uintptr_t>(raw) + 2 * sizeof(void*) + page - 1) & ~uintptr_t(page - 1);
    } else {
        aligned = (reinterpret_cast<uintptr_t>(raw) + 32) & ~uintptr_t(31);
    }
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*) - sizeof(size_t)), &size, sizeof(size_t));
    if (kept && clear) Zero(reinterpret_cast<uint8_t*>(aligned), static_cast<size_t>(bytes));
    return reinterpret_cast<uint8_t*>(aligned);
}

void PixelBuffer::FreeMemory(uint8_t* memory) noexcept {
    if (!memory) return;
    void* raw;
    size_t size;
    std::memcpy(&raw, memory - sizeof(void*), sizeof(void*));
    std::memcpy(&size, memory - sizeof(void*) - sizeof(size_t), sizeof(size_t));
    try {
        if (Pool().Keep(raw, size)) return;
    } catch (...) {
        // No room to note the block (the pool's list could not grow): it goes back to the system.
    }
    std::free(raw);
}

PixelBufferRef PixelBuffer::Allocate(int32_t width, int32_t height) { return Make(width, height, true); }

PixelBufferRef PixelBuffer::AllocateUncleared(int32_t width, int32_t height) { return Make(width, height, false); }

PixelBufferRef PixelBuffer::Make(int32_t width, int32_t height, bool clear) {
    if (width <= 0) throw ArgumentOutOfRangeError("width", "The width must be positive.");
    if (height <= 0) throw ArgumentOutOfRangeError("height", "The height must be positive.");
    int32_t stride = StrideFor(width);
    int64_t bytes = int64_t(stride) * height;  // at most 2^31 * 2^31: fits in 64 bits
    auto buffer = std::make_shared<PixelBuffer>(Private{}, width, height, stride);
    buffer->data_.store(ObtainMemory(bytes, clear));
    liveCount.fetch_add(1);
    liveBytes.fetch_add(bytes);
    return PixelBufferRef::Adopt(std::move(buffer));
}

PixelBufferRef PixelBuffer::Layered(const PixelBufferPtr& baseImage, std::span<const RasterPatch> patches) {
    if (!baseImage) throw ArgumentNullError("baseImage");
    if (patches.empty()) return PixelBufferRef::RetainOf(baseImage);
    for (const RasterPatch& tile : patches) {
        if (tile.Region.Width <= 0 || tile.Region.Height <= 0 || !tile.Pixels ||
            tile.Pixels->Width() != tile.Region.Width || tile.Pixels->Height() != tile.Region.Height)
            throw ArgumentError("a replacement tile does not match its region", "patches");
    }
    PixelBufferPtr base;
    std::vector<RasterPatch> tiles;
    {
        std::lock_guard guard(baseImage->lock_);
        if (baseImage->released_) throw ObjectDisposedError("PixelBuffer");
        if (!baseImage->Data() && baseImage->base_) {
            // Flatten: one base plus one tile list, a tile replaced by a new one with the same region.
            base = baseImage->base_;
            for (const RasterPatch& old : baseImage->tiles_) {
                bool replaced = false;
                for (const RasterPatch& tile : patches) replaced = replaced || tile.Region == old.Region;
                if (!replaced) tiles.push_back(old);
            }
        } else {
            base = baseImage;
        }
        tiles.insert(tiles.end(), patches.begin(), patches.end());
        auto buffer = std::make_shared<PixelBuffer>(Private{}, base->width_, base->height_, base->stride_);
        // A tile that was already released refuses its Retain: undo the ones taken so far.
        size_t retained = 0;
        try {
            for (; retained < tiles.size(); ++retained) tiles[retained].Pixels->Retain();
            buffer->base_ = base->Retain();
        } catch (...) {
            for (size_t i = 0; i < retained; ++i) tiles[i].Pixels->Release();
            throw;
        }
        buffer->tiles_ = std::move(tiles);
        liveCount.fetch_add(1);
        return PixelBufferRef::Adopt(std::move(buffer));
    }
}

bool PixelBuffer::IsDeferred() const {
    std::lock_guard guard(lock_);
    return !released_ && !Data() && base_ != nullptr;
}

bool PixelBuffer::IsReleased() const {
    std::lock_guard guard(lock_);
    return released_;
}

std::span<uint8_t> PixelBuffer::Row(int32_t y) {
    if (y < 0) throw ArgumentOutOfRangeError("y", "The row index is negative.");
    if (y >= height_) throw ArgumentOutOfRangeError("y", "The row index is not below the height.");
    EnsureMaterialized();
    return {RawRow(y), static_cast<size_t>(width_) * 4};
}

void PixelBuffer::EnsureMaterialized() {
    if (Data()) return;
    std::lock_guard guard(lock_);
    if (released_) throw ObjectDisposedError("PixelBuffer");
    if (Data()) return;
    int64_t bytes = ByteCount();
    uint8_t* memory = ObtainMemory(bytes);
    data_.store(memory, std::memory_order_release);
    liveBytes.fetch_add(bytes);
    try {
        CopyInto(*base_, *this, {0, 0, width_, height_});
        for (const RasterPatch& tile : tiles_) ApplyPatch(*this, {0, 0, width_, height_}, tile);
    } catch (...) {
        data_.store(nullptr);
        FreeMemory(memory);
        liveBytes.fetch_sub(bytes);
        throw;
    }
    ReleaseSources();
}

void PixelBuffer::CopyInto(PixelBuffer& source, PixelBuffer& target, const PixelRect& region) {
    std::lock_guard guard(source.lock_);
    if (source.released_) throw ObjectDisposedError("PixelBuffer");
    if (!source.Data()) {
        CopyInto(*source.base_, target, region);
        for (const RasterPatch& tile : source.tiles_) ApplyPatch(target, region, tile);
        return;
    }
    PixelRect clip = region.Intersect({0, 0, source.width_, source.height_});
    if (clip.IsEmpty()) return;
    // Rows of a quarter megabyte a piece on the worker pool: a canvas-sized copy is memory traffic that
    // one thread cannot saturate. The workers touch only pixel memory, never this lock.
    const int64_t rowBytes = int64_t(clip.Width) * 4;
    const int64_t grain = std::max<int64_t>(1, (int64_t(1) << 18) / rowBytes);
    ParallelForRange(clip.Y, clip.Bottom(), grain, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y)
            std::memcpy(target.RawRow(int32_t(y) - region.Y) + int64_t(clip.X - region.X) * 4,
                        source.RawRow(int32_t(y)) + int64_t(clip.X) * 4, size_t(rowBytes));
    });
}

void PixelBuffer::ApplyPatch(PixelBuffer& target, const PixelRect& region, const RasterPatch& tile) {
    PixelRect clip = tile.Region.Intersect(region);
    if (clip.Width <= 0 || clip.Height <= 0) return;
    for (int32_t y = clip.Y; y < clip.Bottom(); ++y) {
        std::span<uint8_t> from = tile.Pixels->Row(y - tile.Region.Y);
        std::memcpy(target.RawRow(y - region.Y) + int64_t(clip.X - region.X) * 4,
                    from.data() + int64_t(clip.X - tile.Region.X) * 4, size_t(clip.Width) * 4);
    }
}

void PixelBuffer::ReleaseSources() {
    PixelBufferPtr base = std::move(base_);
    std::vector<RasterPatch> tiles = std::move(tiles_);
    base_ = nullptr;
    tiles_.clear();
    if (base) base->Release();
    for (const RasterPatch& tile : tiles) tile.Pixels->Release();
}

PixelBufferPtr PixelBuffer::Retain() {
    int32_t now = count_.fetch_add(1) + 1;
    if (now <= 1) {
        count_.fetch_sub(1);
        throw ObjectDisposedError("PixelBuffer", "The pixel buffer was already released.");
    }
    return shared_from_this();
}

void PixelBuffer::Release() {
    int32_t now = count_.fetch_sub(1) - 1;
    if (now > 0) return;
    if (now < 0) throw InvalidOperationError("PixelBuffer released more often than retained");
    std::lock_guard guard(lock_);
    if (released_) return;
    released_ = true;
    if (uint8_t* memory = data_.exchange(nullptr)) {
        FreeMemory(memory);
        liveBytes.fetch_sub(ByteCount());
    }
    ReleaseSources();
    liveCount.fetch_sub(1);
}

PixelBufferRef PixelBuffer::CopyRegion(const PixelRect& region) {
    if (region.Width <= 0 || region.Height <= 0) throw ArgumentError("an empty region", "region");
    PixelBufferRef result = Allocate(region.Width, region.Height);
    CopyInto(*this, *result, region);
    return result;
}

int32_t PixelBuffer::LiveCount() noexcept { return liveCount.load(); }
int64_t PixelBuffer::LiveBytes() noexcept { return liveBytes.load(); }

int64_t PixelMemory::KeptBytes() { return int64_t(Pool().Bytes()); }
void PixelMemory::GiveBackKept() noexcept { Pool().Drain(); }

PixelBufferRef& PixelBufferRef::operator=(PixelBufferRef&& other) noexcept {
    if (this != &other) {
        Reset();
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

void PixelBufferRef::Reset() noexcept {
    if (!buffer_) return;
    PixelBufferPtr buffer = std::move(buffer_);
    buffer_ = nullptr;
    try {
        buffer->Release();
    } catch (...) {
        // Only an over-release can fail here; it is a programming error that the count already shows.
    }
}

PixelBufferSet& PixelBufferSet::operator=(PixelBufferSet&& other) noexcept {
    if (this != &other) {
        Clear();
        refs_ = std::move(other.refs_);
    }
    return *this;
}

void PixelBufferSet::Clear() noexcept {
    while (!refs_.empty()) refs_.pop_back();
}

void PixelBufferSet::Detach() noexcept {
    for (PixelBufferRef& ref : refs_) static_cast<void>(ref.Detach());
    refs_.clear();
}

namespace PixelRegion {
PixelBufferRef Copy(const PixelBufferPtr& buffer, const PixelRect& region) { return buffer->CopyRegion(region); }
}  // namespace PixelRegion

}  // namespace ormolite
