#pragma once
// The content-aware fill as it was before it spread over threads: one pixel after another on the calling
// thread, each comparison through the patch distance. Kept unchanged (same operations, same order) as the
// reference the faster form must match byte for byte, and as the "before" of its benchmark.
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/kernels/ContentAwareFillKernel.h"

namespace ormolite::testing {

namespace fill_reference {

using namespace ormolite::PixelKernels;



// The working planes of one fill, each of n entries, freed on every path.
struct FillState {
    uint8_t* known = nullptr;
    uint8_t* hole = nullptr;
    uint8_t* sourceOK = nullptr;
    uint8_t* queued = nullptr;
    int32_t* sources = nullptr;
    int32_t* queue = nullptr;
    int32_t* nearest = nullptr;

    explicit FillState(size_t n) {
        known = static_cast<uint8_t*>(std::calloc(n, 1));
        hole = static_cast<uint8_t*>(std::calloc(n, 1));
        sourceOK = static_cast<uint8_t*>(std::calloc(n, 1));
        queued = static_cast<uint8_t*>(std::calloc(n, 1));
        sources = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        queue = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        nearest = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    }
    ~FillState() {
        std::free(known);
        std::free(hole);
        std::free(sourceOK);
        std::free(queued);
        std::free(sources);
        std::free(queue);
        std::free(nearest);
    }
    FillState(const FillState&) = delete;
    FillState& operator=(const FillState&) = delete;
    bool Complete() const { return known && hole && sourceOK && queued && sources && queue && nearest; }
};

inline uint32_t NextRandom(uint32_t g) { return g * 1664525u + 1013904223u; }

// Asks for the rows of a neighbourhood ahead of its comparison: the random candidates lie anywhere in
// the image, and fetching their rows together rather than one miss after another is most of the speed.
inline void PrefetchPatch(const uint8_t* pixels, uint64_t stride, int32_t x, int32_t y, int32_t r) {
#if defined(__GNUC__)
    const uint8_t* first = pixels + uint64_t(y - r) * stride + uint64_t(x - r) * 4;
    for (int32_t dy = 0; dy <= 2 * r; ++dy) __builtin_prefetch(first + uint64_t(dy) * stride);
#else
    (void)pixels, (void)stride, (void)x, (void)y, (void)r;
#endif
}

inline uint8_t* PixelAt(uint8_t* pixels, uint64_t stride, int32_t x, int32_t y) {
    return pixels + uint64_t(y) * stride + uint64_t(x) * 4;
}


// The patch distance is the kernel library's own, unchanged.
inline int32_t ReferenceContentAwareFill(uint8_t* pixels, uint64_t stride, const uint8_t* mask, uint64_t maskStride, int32_t width,
                         int32_t height) {
    if (width <= 0 || height <= 0) return FillDone;
    const int64_t n64 = int64_t(width) * height;
    if (n64 > INT32_MAX) return StatusLimitExceeded;
    const int32_t n = static_cast<int32_t>(n64);

    FillState s(static_cast<size_t>(n));
    if (!s.Complete()) return StatusNoMemory;

    // Holes and the pixels that can be compared against.
    int64_t holeCount = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* maskRow = mask + uint64_t(y) * maskStride;
        const uint8_t* row = pixels + uint64_t(y) * stride;
        const int32_t base = y * width;
        for (int32_t x = 0; x < width; ++x) {
            const bool inMask = maskRow[x] != 0;
            s.hole[base + x] = inMask;
            s.known[base + x] = !inMask && row[size_t(x) * 4 + 3] == 255;
            s.nearest[base + x] = -1;
            holeCount += inMask;
        }
    }
    if (holeCount == 0) return FillDone;

    // Source centres: known pixels whose whole neighbourhood is inside and known. Separably: first mark
    // the centres of complete known row runs (in the queued plane, cleared again below), then require
    // 2r + 1 such marks down the column.
    const int32_t r = (width >= 5 && height >= 5) ? 2 : 0;
    uint8_t* rowComplete = s.queued;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* known = s.known + int64_t(y) * width;
        uint8_t* out = rowComplete + int64_t(y) * width;
        for (int32_t x = r; x + r < width; ++x) {
            bool all = true;
            for (int32_t dx = -r; dx <= r && all; ++dx) all = known[x + dx] != 0;
            out[x] = all;
        }
    }
    int32_t sourceCount = 0;
    for (int32_t y = r; y + r < height; ++y) {
        for (int32_t x = r; x + r < width; ++x) {
            bool all = true;
            for (int32_t dy = -r; dy <= r && all; ++dy) all = rowComplete[int64_t(y + dy) * width + x] != 0;
            if (all) {
                const int32_t p = y * width + x;
                s.sourceOK[p] = 1;
                s.sources[sourceCount++] = p;
            }
        }
    }
    std::memset(s.queued, 0, static_cast<size_t>(n));
    if (sourceCount == 0) return FillNoSource;

    // The first front: hole pixels touching a known pixel.
    int32_t head = 0, tail = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t p = y * width + x;
            if (!s.hole[p]) continue;
            const bool touches = (x > 0 && s.known[p - 1]) || (x + 1 < width && s.known[p + 1]) ||
                                 (y > 0 && s.known[p - width]) || (y + 1 < height && s.known[p + width]);
            if (touches) {
                s.queue[tail++] = p;
                s.queued[p] = 1;
            }
        }
    }

    uint32_t g = 0x6D2B79F5u;
    int32_t scan = 0;
    for (;;) {
        if (head == tail) {
            // The front ran dry: islands of mask that touch nothing known start from the first one left.
            while (scan < n && !(s.hole[scan] && !s.known[scan])) ++scan;
            if (scan == n) break;
            s.queue[tail++] = scan;
            s.queued[scan] = 1;
        }
        const int32_t p = s.queue[head++];
        const int32_t x = p % width, y = p / width;

        int32_t neighbours[4];
        int neighbourCount = 0;
        if (x > 0) neighbours[neighbourCount++] = p - 1;
        if (x + 1 < width) neighbours[neighbourCount++] = p + 1;
        if (y > 0) neighbours[neighbourCount++] = p - width;
        if (y + 1 < height) neighbours[neighbourCount++] = p + width;

        int32_t best = -1;
        double bestD = DBL_MAX;
        auto compare = [&](int32_t candidate) {
            const double d = PixelKernels::PatchDistance(pixels, stride, s.known, width, height, p, candidate, r);
            if (best < 0 || d < bestD) {
                best = int32_t(candidate);
                bestD = d;
            }
        };
        auto consider = [&](int64_t candidate) {
            if (candidate >= 0 && candidate < n && s.sourceOK[candidate]) compare(int32_t(candidate));
        };
        // The random candidates do not depend on any comparison, so they are drawn first and their rows
        // fetched while the propagated candidates are compared.
        int32_t randomCandidates[24];
        for (int i = 0; i < 24; ++i) {
            g = NextRandom(g);
            randomCandidates[i] = s.sources[g % uint32_t(sourceCount)];
        }
        for (int32_t candidate : randomCandidates)
            PrefetchPatch(pixels, stride, candidate % width, candidate / width, r);
        // Propagation: a filled neighbour's source, moved by the step from that neighbour to p. For a
        // neighbour never filled this is p itself, which is a hole and so never a source.
        for (int i = 0; i < neighbourCount; ++i) {
            const int32_t q = neighbours[i];
            const int64_t from = s.nearest[q] == -1 ? q : s.nearest[q];
            consider(from - q + p);
        }
        // Entries of the source list are valid sources by construction.
        for (int32_t candidate : randomCandidates) compare(candidate);
        if (best < 0) best = s.sources[0];

        for (int32_t radius = 64; radius >= 1; radius /= 2) {
            const uint32_t span = uint32_t(2 * radius + 1);
            g = NextRandom(g);
            const int32_t cx = best % width + int32_t(g % span) - radius;
            g = NextRandom(g);
            const int32_t cy = best / width + int32_t(g % span) - radius;
            if (cx < 0 || cx >= width || cy < 0 || cy >= height) continue;
            const int32_t candidate = cy * width + cx;
            if (!s.sourceOK[candidate]) continue;
            const double d = PixelKernels::PatchDistance(pixels, stride, s.known, width, height, p, candidate, r);
            if (d < bestD) {
                best = candidate;
                bestD = d;
            }
        }

        std::memcpy(PixelAt(pixels, stride, x, y), PixelAt(pixels, stride, best % width, best / width), 4);
        s.known[p] = 1;
        s.nearest[p] = best;

        for (int i = 0; i < neighbourCount; ++i) {
            const int32_t q = neighbours[i];
            if (s.hole[q] && !s.known[q] && !s.queued[q]) {
                s.queue[tail++] = q;
                s.queued[q] = 1;
            }
        }
    }
    return FillDone;
}

}  // namespace fill_reference

using fill_reference::ReferenceContentAwareFill;

}  // namespace ormolite::testing
