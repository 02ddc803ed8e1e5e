#include "core/base/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/Errors.h"
#include "core/base/LargeMemory.h"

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

// Memory comes from calloc (large blocks arrive as fresh zero pages, so clearing costs nothing) and is
// aligned to 32 bytes by hand: MinGW has no aligned_alloc. The original pointer sits just before the
// aligned block; malloc's 16-byte alignment leaves a gap of 16 or 32 bytes for it. A block of at least
// one large page (LargeMemory) goes to the advisor before anything writes to it and starts on a large
// page, so only its last large page is partly used; the space before the start is never touched.
uint8_t* PixelBuffer::ObtainMemory(int64_t bytes) {
    const size_t page = LargeMemory::PageBytes();
    const bool large = page != 0 && bytes >= 0 && static_cast<uint64_t>(bytes) >= page;
    const size_t extra = large ? page + 32 : 32;
    if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX - 64 - extra) throw OverflowError();
    void* raw = std::calloc(static_cast<size_t>(bytes) + extra, 1);
    if (!raw) throw OutOfMemoryError();
    uintptr_t aligned;
    if (large) {
        LargeMemory::Advise(raw, static_cast<size_t>(bytes) + extra);
        aligned = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + page - 1) & ~uintptr_t(page - 1);
    } else {
        aligned = (reinterpret_cast<uintptr_t>(raw) + 32) & ~uintptr_t(31);
    }
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<uint8_t*>(aligned);
}

void PixelBuffer::FreeMemory(uint8_t* memory) noexcept {
    if (!memory) return;
    void* raw;
    std::memcpy(&raw, memory - sizeof(void*), sizeof(void*));
    std::free(raw);
}

PixelBufferRef PixelBuffer::Allocate(int32_t width, int32_t height) {
    if (width <= 0) throw ArgumentOutOfRangeError("width", "The width must be positive.");
    if (height <= 0) throw ArgumentOutOfRangeError("height", "The height must be positive.");
    int32_t stride = StrideFor(width);
    int64_t bytes = int64_t(stride) * height;  // at most 2^31 * 2^31: fits in 64 bits
    auto buffer = std::make_shared<PixelBuffer>(Private{}, width, height, stride);
    buffer->data_.store(ObtainMemory(bytes));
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
    for (int32_t y = clip.Y; y < clip.Bottom(); ++y) {
        std::memcpy(target.RawRow(y - region.Y) + int64_t(clip.X - region.X) * 4, source.RawRow(y) + int64_t(clip.X) * 4,
                    size_t(clip.Width) * 4);
    }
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
