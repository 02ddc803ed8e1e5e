#include "core/render/DownsamplePyramid.h"

#include <algorithm>
#include <cmath>

#include "core/base/ParallelFor.h"

namespace ormolite {

DownsamplePyramid::~DownsamplePyramid() { Dispose(); }

int32_t DownsamplePyramid::LevelFor(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale >= 0.5) return 0;
    return std::min(MaxLevel, ToInt32(std::floor(std::log2(1 / scale))));
}

namespace {

// One output row. Full 2 x 2 cells add 2 before dividing by 4, pairs add 1 before halving, a lone pixel
// is copied: (sum + n / 2) / n in every case.
void HalveRow(const uint8_t* r0, const uint8_t* r1, int32_t w, uint8_t* out, int32_t ow) {
    const int32_t pairs = w / 2;
    if (r1) {
        for (int32_t x = 0; x < pairs; ++x) {
            const uint8_t* a = r0 + x * 8;
            const uint8_t* b = r1 + x * 8;
            uint8_t* o = out + x * 4;
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        }
        if (pairs < ow) {
            const uint8_t* a = r0 + pairs * 8;
            const uint8_t* b = r1 + pairs * 8;
            uint8_t* o = out + pairs * 4;
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((a[c] + b[c] + 1) >> 1);
        }
    } else {
        for (int32_t x = 0; x < pairs; ++x) {
            const uint8_t* a = r0 + x * 8;
            uint8_t* o = out + x * 4;
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((a[c] + a[c + 4] + 1) >> 1);
        }
        if (pairs < ow) {
            const uint8_t* a = r0 + pairs * 8;
            uint8_t* o = out + pairs * 4;
            for (int c = 0; c < 4; ++c) o[c] = a[c];
        }
    }
}

}  // namespace

PixelBufferRef DownsamplePyramid::Halve(const PixelBufferPtr& buffer) {
    const int32_t w = buffer->Width(), h = buffer->Height();
    const int32_t ow = std::max(1, (w + 1) / 2), oh = std::max(1, (h + 1) / 2);
    PixelBufferRef out = PixelBuffer::Allocate(ow, oh);
    buffer->EnsureMaterialized();
    const uint8_t* src = buffer->Data();
    const int64_t stride = buffer->Stride();
    uint8_t* dst = out->Data();
    const int64_t outStride = out->Stride();
    // Rows are independent; small images are not worth a fan-out.
    const int64_t grain = std::max<int64_t>(1, 65536 / std::max(1, ow));
    ParallelForRange(0, oh, grain, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* r0 = src + (2 * y) * stride;
            const uint8_t* r1 = 2 * y + 1 < h ? r0 + stride : nullptr;
            HalveRow(r0, r1, w, dst + y * outStride, ow);
        }
    });
    return out;
}

int64_t DownsamplePyramid::Entry::Pixels() const {
    int64_t total = 0;
    for (const PixelBufferRef& level : Levels) total += int64_t(level->Width()) * level->Height();
    return total;
}


std::pair<PixelBufferPtr, int32_t> DownsamplePyramid::Reduced(const PixelBufferPtr& source, int32_t level) {
    return ReducedLocked(source, level, nullptr);
}

std::pair<PixelBufferRef, int32_t> DownsamplePyramid::ReducedRetained(const PixelBufferPtr& source, int32_t level) {
    PixelBufferRef retained;
    const int32_t used = ReducedLocked(source, level, &retained).second;
    return {std::move(retained), used};
}

std::pair<PixelBufferPtr, int32_t> DownsamplePyramid::ReducedLocked(const PixelBufferPtr& source, int32_t level,
                                                                    PixelBufferRef* retain) {
    if (level <= 0 || (source->Width() <= 1 && source->Height() <= 1)) {
        if (retain) *retain = PixelBufferRef::RetainOf(source);
        return {source, 0};
    }
    const uint64_t key = source->SerialNumber();
    // Evicted levels are released once the lock is let go: `dropped` outlives every lock taken below.
    std::vector<PixelBufferRef> dropped;

    // Our own references to the chain we extend: whatever happens to the cached entry meanwhile (another
    // thread evicting or replacing it), the buffers we halve from stay alive.
    std::vector<PixelBufferRef> chain;
    {
        std::lock_guard guard(lock_);
        ++clock_;
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            Entry& entry = it->second;
            if (std::ssize(entry.Levels) >= level) {
                // Deep enough already: a use, nothing to build.
                entry.LastUse = clock_;
                PixelBufferPtr result = entry.Levels[level - 1].Get();
                Evict(key, dropped);
                if (retain) *retain = PixelBufferRef::RetainOf(result);
                return {std::move(result), level};
            }
            for (const PixelBufferRef& buffer : entry.Levels) chain.push_back(buffer.Share());
        }
    }

    // Level k is made from level k - 1, never from the source again.
    while (std::ssize(chain) < level) {
        const PixelBufferPtr& last = chain.empty() ? source : chain.back().Get();
        if (last->Width() <= 1 && last->Height() <= 1) break;
        chain.push_back(Halve(last));
    }
    if (chain.empty()) {
        if (retain) *retain = PixelBufferRef::RetainOf(source);
        return {source, 0};
    }

    std::lock_guard guard(lock_);
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second.Levels.size() >= chain.size()) {
        // Another call stored at least as much meanwhile: use its levels; ours go when `chain` does.
        it->second.LastUse = clock_;
    } else {
        Entry fresh;
        fresh.LastUse = clock_;
        fresh.Levels.reserve(chain.size());
        // The chain's references become the cache's. The entry it replaces gives up its own references
        // only: buffers the two share stay alive through the references the chain took above.
        for (PixelBufferRef& buffer : chain) fresh.Levels.push_back(std::move(buffer));
        if (it != cache_.end()) {
            for (PixelBufferRef& old : it->second.Levels) dropped.push_back(std::move(old));
            it->second = std::move(fresh);
        } else {
            it = cache_.emplace(key, std::move(fresh)).first;
        }
    }
    Evict(key, dropped);
    const Entry& entry = it->second;
    const int32_t used = std::min<int32_t>(level, static_cast<int32_t>(entry.Levels.size()));
    PixelBufferPtr result = entry.Levels[used - 1].Get();
    if (retain) *retain = PixelBufferRef::RetainOf(result);
    return {std::move(result), used};
}

void DownsamplePyramid::Evict(uint64_t keep, std::vector<PixelBufferRef>& dropped) {
    int64_t total = 0;
    for (const auto& [key, entry] : cache_) total += entry.Pixels();
    while (total > budget_) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->first == keep) continue;
            if (oldest == cache_.end() || it->second.LastUse < oldest->second.LastUse) oldest = it;
        }
        if (oldest == cache_.end()) return;
        total -= oldest->second.Pixels();
        for (PixelBufferRef& level : oldest->second.Levels) dropped.push_back(std::move(level));
        cache_.erase(oldest);
    }
}

void DownsamplePyramid::Dispose() {
    std::map<uint64_t, Entry> entries;
    {
        std::lock_guard guard(lock_);
        entries.swap(cache_);
    }
}

size_t DownsamplePyramid::EntryCount() const {
    std::lock_guard guard(lock_);
    return cache_.size();
}

int64_t DownsamplePyramid::PixelCount() const {
    std::lock_guard guard(lock_);
    int64_t total = 0;
    for (const auto& [key, entry] : cache_) total += entry.Pixels();
    return total;
}

int64_t DownsamplePyramid::Clock() const {
    std::lock_guard guard(lock_);
    return clock_;
}

}  // namespace ormolite
