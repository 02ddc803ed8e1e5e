#pragma once
// GPU copies of pixels kept between frames. The policy lives here, apart from the graphics API, so it is
// the same code on every platform and its rules are tested without a GPU:
//  - UploadCache holds regions of layer images (buffers whose pixels never change while they are alive),
//    keyed by (buffer serial number, pyramid level, region). A serial number is never taken by a later
//    buffer, so a buffer freed and another allocated at its address can never meet a stale bitmap.
//    At most PixelBudget pixels are kept, dropping the least recently used; the entry just stored is never
//    dropped by its own store, so one region larger than the budget stays until the next store. An entry
//    remembers its buffer without holding it: once the buffer is finally released (its document closed)
//    no draw can ask for the entry again, so it goes at the next store or at ReleaseUnheld.
//  - DynamicUploadCache holds one bitmap per source edited in place (MutableBufferSource) and, on each
//    resolve, writes only the rectangle that changed since the bitmap was last brought up to date. At
//    most MaxSources sources are kept, dropping the least recently resolved; a source that is gone (its
//    preview disposed) goes at the next resolve or at ReleaseUnheld.
// Both hand out bitmaps that stay theirs: a caller uses a returned bitmap for the current draw only.
//
// `Gpu` supplies the bitmaps:
//    using Bitmap = ...;                       // a handle, cheap to copy; the cache owns what it stores
//    Bitmap Create(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
//    void Write(Bitmap, int32_t x, int32_t y, const uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
//    void Release(Bitmap) noexcept;
// Create and Write may throw; the caches stay consistent when they do. UI thread only: nothing is locked.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"

namespace ormolite::shell {

// A cached bitmap as handed out: valid for the current draw.
template <class Bitmap>
struct UploadedBitmap {
    Bitmap Handle{};
    int32_t Width = 0;
    int32_t Height = 0;
};

struct UploadKey {
    uint64_t Buffer = 0;  // the layer image's serial number
    int32_t Level = 0;    // pyramid level the region was reduced to (0 = full size)
    PixelRect Region{};   // the part of the image, in full-size pixels

    static UploadKey Of(const PixelBuffer& buffer, int32_t level, const PixelRect& region) {
        return {buffer.SerialNumber(), level, region};
    }
    friend bool operator==(const UploadKey&, const UploadKey&) = default;
};

struct UploadKeyHash {
    size_t operator()(const UploadKey& k) const noexcept {
        uint64_t h = k.Buffer * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(uint32_t(k.Level)) + (h << 6) + (h >> 2);
        h ^= k.Region.Hash() + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

template <class Gpu>
class UploadCache {
public:
    using Bitmap = typename Gpu::Bitmap;
    // About 100 MB of 32-bit bitmaps.
    static constexpr int64_t PixelBudget = 25000000;

    explicit UploadCache(Gpu& gpu) : gpu_(&gpu) {}
    ~UploadCache() { Dispose(); }
    UploadCache(const UploadCache&) = delete;
    UploadCache& operator=(const UploadCache&) = delete;

    // A hit marks the entry as just used.
    std::optional<UploadedBitmap<Bitmap>> TryGet(const UploadKey& key) {
        auto found = table_.find(key);
        if (found == table_.end()) return std::nullopt;
        found->second.Use = ++clock_;
        return UploadedBitmap<Bitmap>{found->second.Image, found->second.Width, found->second.Height};
    }

    // Takes over `bitmap`, made from `source`, the buffer the key names. A key already present keeps its
    // entry (marked as just used) and the given bitmap is released. Then the entries of released buffers
    // go, and least recently used entries other than this one while over the budget.
    void Put(const UploadKey& key, const PixelBufferPtr& source, Bitmap bitmap, int32_t width, int32_t height) {
        auto [at, added] = table_.try_emplace(key, Entry{bitmap, width, height, 0, source});
        at->second.Use = ++clock_;
        if (!added) gpu_->Release(bitmap);
        ReleaseUnheld();
        Evict(key);
    }

    // Releases the bitmaps of buffers that were finally released.
    void ReleaseUnheld() noexcept {
        for (auto it = table_.begin(); it != table_.end();) {
            if (!it->second.Unheld()) {
                ++it;
                continue;
            }
            gpu_->Release(it->second.Image);
            it = table_.erase(it);
        }
    }

    // Releases every bitmap; the cache stays usable.
    void Dispose() noexcept {
        for (auto& [key, entry] : table_) gpu_->Release(entry.Image);
        table_.clear();
    }

    size_t Count() const noexcept { return table_.size(); }
    bool Contains(const UploadKey& key) const { return table_.count(key) != 0; }
    int64_t Pixels() const noexcept {
        int64_t total = 0;
        for (const auto& [key, entry] : table_) total += entry.Pixels();
        return total;
    }

private:
    struct Entry {
        Bitmap Image;
        int32_t Width, Height;
        int64_t Use;
        std::weak_ptr<PixelBuffer> Source;  // without a reference: only to see it released
        int64_t Pixels() const noexcept { return int64_t(Width) * Height; }
        bool Unheld() const noexcept {
            const PixelBufferPtr held = Source.lock();
            return !held || held->IsReleased();
        }
    };

    void Evict(const UploadKey& keep) {
        int64_t total = Pixels();
        while (total > PixelBudget && table_.size() > 1) {
            auto oldest = table_.end();
            for (auto it = table_.begin(); it != table_.end(); ++it)
                if (!(it->first == keep) && (oldest == table_.end() || it->second.Use < oldest->second.Use)) oldest = it;
            if (oldest == table_.end()) return;
            total -= oldest->second.Pixels();
            gpu_->Release(oldest->second.Image);
            table_.erase(oldest);
        }
    }

    Gpu* gpu_;
    std::unordered_map<UploadKey, Entry, UploadKeyHash> table_;
    int64_t clock_ = 0;
};

template <class Gpu>
class DynamicUploadCache {
public:
    using Bitmap = typename Gpu::Bitmap;
    static constexpr size_t MaxSources = 4;

    explicit DynamicUploadCache(Gpu& gpu) : gpu_(&gpu) {}
    ~DynamicUploadCache() { Dispose(); }
    DynamicUploadCache(const DynamicUploadCache&) = delete;
    DynamicUploadCache& operator=(const DynamicUploadCache&) = delete;

    // A bitmap holding the source's current pixels of `region` (inside the source, not empty).
    //
    // The version is read before anything else and TakeDirty forgets the dirty rectangle only when no
    // change came after that read, so a change made while this runs is uploaded by a later resolve.
    // Entries are keyed by the buffer's serial number and remember their source weakly: a new source
    // object over the same buffer (whose version starts again at 1) never inherits an old bitmap.
    UploadedBitmap<Bitmap> Resolve(const std::shared_ptr<MutableBufferSource>& source, const PixelRect& region) {
        const int64_t version = source->Version();
        const uint64_t key = source->Buffer()->SerialNumber();
        auto found = table_.find(key);
        if (found != table_.end() && found->second.Region == region && found->second.Source.lock() == source) {
            Entry& entry = found->second;
            entry.Use = ++clock_;
            if (version != entry.Revision) {
                const PixelRect changed = source->TakeDirty(version).Intersect(region);
                if (!changed.IsEmpty()) {
                    const int32_t stride = Stage(entry.Upload, *source->Buffer(), changed);
                    gpu_->Write(entry.Image, changed.X - region.X, changed.Y - region.Y, entry.Upload.data(), stride,
                                changed.Width, changed.Height);
                }
                entry.Revision = version;
            }
            return {entry.Image, region.Width, region.Height};
        }
        if (found != table_.end()) {
            gpu_->Release(found->second.Image);
            table_.erase(found);
        }
        std::vector<uint8_t> staging;
        const int32_t stride = Stage(staging, *source->Buffer(), region);
        Bitmap bitmap = gpu_->Create(staging.data(), stride, region.Width, region.Height);
        source->TakeDirty(version);  // the whole region has just been uploaded
        table_.emplace(key, Entry{bitmap, region, version, ++clock_, source, {}});
        ReleaseUnheld();
        Evict(key);
        return {bitmap, region.Width, region.Height};
    }

    // Releases the bitmaps of sources that are gone or whose buffer was finally released.
    void ReleaseUnheld() noexcept {
        for (auto it = table_.begin(); it != table_.end();) {
            const std::shared_ptr<MutableBufferSource> source = it->second.Source.lock();
            if (source && source->Buffer() && !source->Buffer()->IsReleased()) {
                ++it;
                continue;
            }
            gpu_->Release(it->second.Image);
            it = table_.erase(it);
        }
    }

    void Dispose() noexcept {
        for (auto& [key, entry] : table_) gpu_->Release(entry.Image);
        table_.clear();
    }

    size_t Count() const noexcept { return table_.size(); }
    int64_t Pixels() const noexcept {
        int64_t total = 0;
        for (const auto& [key, entry] : table_) total += int64_t(entry.Region.Width) * entry.Region.Height;
        return total;
    }
    bool Holds(const MutableBufferSource& source) const {
        auto found = table_.find(source.Buffer()->SerialNumber());
        return found != table_.end() && found->second.Source.lock().get() == &source;
    }

private:
    struct Entry {
        Bitmap Image;
        PixelRect Region;
        int64_t Revision;
        int64_t Use;
        std::weak_ptr<MutableBufferSource> Source;
        std::vector<uint8_t> Upload;  // staging for partial uploads; reused, only grows
    };

    // Copies `region` of the buffer into `staging` with rows of width x 4 bytes; returns that stride.
    static int32_t Stage(std::vector<uint8_t>& staging, PixelBuffer& buffer, const PixelRect& region) {
        const int64_t stride = int64_t(region.Width) * 4;
        const int64_t bytes = stride * region.Height;
        if (region.IsEmpty() || region.X < 0 || region.Y < 0 || region.Right() > buffer.Width() ||
            region.Bottom() > buffer.Height())
            throw ArgumentError("the region must lie inside the source", "region");
        if (bytes > std::numeric_limits<int32_t>::max()) throw OverflowError("the upload is too large");
        if (staging.size() < size_t(bytes)) staging.resize(size_t(bytes));
        for (int32_t y = 0; y < region.Height; ++y)
            std::memcpy(staging.data() + y * stride, buffer.Row(region.Y + y).data() + int64_t(region.X) * 4,
                        size_t(stride));
        return int32_t(stride);
    }

    void Evict(uint64_t keep) noexcept {
        while (table_.size() > MaxSources) {
            auto oldest = table_.end();
            for (auto it = table_.begin(); it != table_.end(); ++it)
                if (it->first != keep && (oldest == table_.end() || it->second.Use < oldest->second.Use)) oldest = it;
            if (oldest == table_.end()) return;
            gpu_->Release(oldest->second.Image);
            table_.erase(oldest);
        }
    }

    Gpu* gpu_;
    std::unordered_map<uint64_t, Entry> table_;
    int64_t clock_ = 0;
};

}  // namespace ormolite::shell
