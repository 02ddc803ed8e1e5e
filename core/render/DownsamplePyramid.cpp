#include "core/render/DownsamplePyramid.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

PixelBufferRef DownsamplePyramid::HalvedPart(PixelBuffer& source, const PixelRect& part, int32_t& levels) {
    // Sizes level by level, as Halve makes them.
    std::vector<int32_t> ws{part.Width}, hs{part.Height};
    int32_t done = 0;
    while (done < levels && (ws.back() > 1 || hs.back() > 1)) {
        ws.push_back(std::max(1, (ws.back() + 1) / 2));
        hs.push_back(std::max(1, (hs.back() + 1) / 2));
        ++done;
    }
    levels = done;
    if (done == 0) return source.CopyRegion(part);
    source.EnsureMaterialized();
    PixelBufferRef out = PixelBuffer::Allocate(ws[size_t(done)], hs[size_t(done)]);
    const uint8_t* const from = source.Data() + int64_t(part.Y) * source.Stride() + int64_t(part.X) * 4;
    const int64_t fromStride = source.Stride();
    uint8_t* const to = out->Data();
    const int64_t toStride = out->Stride();
    // An output row rests on 2^done rows of the part. Output row y of a level is made of rows 2y and
    // 2y + 1 of the level below (the latter when it exists), so a band of output rows starting at an
    // even row of every level below needs nothing outside its own rows there: bands of output rows
    // whose first rows sit at multiples of 2^(done - k) in level k give each row exactly the rows
    // Halve would give it.
    const int32_t perBand = std::max(1, 64 >> std::min(done, 6));
    const int64_t bands = (int64_t(hs[size_t(done)]) + perBand - 1) / perBand;
    ParallelForChunks(0, bands, 1, [&](int64_t lo, int64_t hi) {
        // One band's rows of each level between the part and the output.
        std::vector<std::vector<uint8_t>> levelRows(static_cast<size_t>(done));
        for (int32_t k = 1; k < done; ++k)
            levelRows[size_t(k)].resize((size_t(perBand) << (done - k)) * size_t(ws[size_t(k)]) * 4);
        for (int64_t band = lo; band < hi; ++band) {
            const int64_t j0 = band * perBand, j1 = std::min<int64_t>(hs[size_t(done)], j0 + perBand);
            for (int32_t k = 1; k <= done; ++k) {
                const int64_t first = j0 << (done - k), end = std::min<int64_t>(hs[size_t(k)], j1 << (done - k));
                const int64_t below = j0 << (done - k + 1);  // the first row of level k - 1 in this band
                const int32_t wBelow = ws[size_t(k - 1)], hBelow = hs[size_t(k - 1)];
                auto rowBelow = [&](int64_t r) -> const uint8_t* {
                    if (k == 1) return from + r * fromStride;
                    return levelRows[size_t(k - 1)].data() + size_t(r - below) * size_t(wBelow) * 4;
                };
                for (int64_t y = first; y < end; ++y) {
                    uint8_t* dst = k == done ? to + y * toStride
                                             : levelRows[size_t(k)].data() + size_t(y - first) * size_t(ws[size_t(k)]) * 4;
                    HalveRow(rowBelow(2 * y), 2 * y + 1 < hBelow ? rowBelow(2 * y + 1) : nullptr, wBelow, dst,
                             ws[size_t(k)]);
                }
            }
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
        fresh.Source = source;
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
        // Levels were just built: before the budget pushes out entries still drawn, the entries of
        // sources released since go (the source drawn now is held by the caller).
        TakeUnheld(dropped);
    }
    Evict(key, dropped);
    const Entry& entry = it->second;
    const int32_t used = std::min<int32_t>(level, static_cast<int32_t>(entry.Levels.size()));
    PixelBufferPtr result = entry.Levels[used - 1].Get();
    if (retain) *retain = PixelBufferRef::RetainOf(result);
    return {std::move(result), used};
}

bool DownsamplePyramid::Entry::Unheld() const {
    const PixelBufferPtr held = Source.lock();
    return !held || held->IsReleased();
}

void DownsamplePyramid::TakeUnheld(std::vector<PixelBufferRef>& dropped) {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (!it->second.Unheld()) {
            ++it;
            continue;
        }
        for (PixelBufferRef& level : it->second.Levels) dropped.push_back(std::move(level));
        it = cache_.erase(it);
    }
}

void DownsamplePyramid::ReleaseUnheld() {
    std::vector<PixelBufferRef> dropped;  // released once the lock is let go
    std::lock_guard guard(lock_);
    TakeUnheld(dropped);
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
