#include "core/kernels/ContentAwareFillKernel.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ormolite::PixelKernels {

namespace {

constexpr int32_t kKnownFromStart = -1;        // rank of a pixel known before the fill (outside the mask, opaque)
constexpr int32_t kNeverKnown = INT32_MAX;     // rank of a pixel never compared (outside the mask, not opaque)
constexpr int32_t kNotQueued = INT32_MAX - 1;  // rank of a hole pixel while the order is being made
constexpr int kDrawsPerPixel = 24 + 2 * 7;     // 24 random candidates, then two draws per search radius
constexpr uint32_t kFirstDraw = 0x6D2B79F5u;

inline uint32_t NextRandom(uint32_t g) { return g * 1664525u + 1013904223u; }

// Asks for the rows of a neighbourhood ahead of its comparison: the random candidates lie anywhere in
// the image, and fetching their rows together rather than one miss after another is much of the speed.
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

// Working memory of one fill, freed on every path. Whole-image planes: rank (when each pixel becomes
// known: kKnownFromStart, kNeverKnown, or a hole's place in the fill order) and sourceOK; the rest has one
// entry per hole pixel, indexed by fill order, except byLevel (fill orders grouped by level).
struct FillState {
    int32_t* rank = nullptr;
    uint8_t* sourceOK = nullptr;
    int32_t* sources = nullptr;
    int32_t* order = nullptr;
    int32_t* level = nullptr;  // the level of each pixel, then (once grouped) the source each pixel copied
    int32_t* byLevel = nullptr;
    uint32_t* draws = nullptr;  // the generator state before each pixel's draws
    int32_t* levelStart = nullptr;

    ~FillState() {
        std::free(rank);
        std::free(sourceOK);
        std::free(sources);
        std::free(order);
        std::free(level);
        std::free(byLevel);
        std::free(draws);
        std::free(levelStart);
    }
};

template <class T>
T* Obtain(size_t count) {
    return static_cast<T*>(std::malloc(std::max<size_t>(count, 1) * sizeof(T)));
}

// One level's pixels, filled by Work over any split of the level.
struct FillJob {
    uint8_t* pixels;
    uint64_t stride;
    int32_t width, height, r;
    int64_t n;
    const int32_t* rank;
    const uint8_t* sourceOK;
    const int32_t* sources;
    uint32_t sourceCount;
    const int32_t* order;
    const uint32_t* draws;
    const int32_t* byLevel;
    int32_t* nearest;  // by fill order
    int32_t first;     // the level's first entry of byLevel
};

// The target side of a 5 x 5 patch, as bytes and a mask of the pairs that count; the distance of every
// candidate is then a masked sum of squares over its five rows, with no bounds to test (a candidate is a
// valid source, whose whole neighbourhood is inside). All candidates of one pixel count the same pairs, so
// their mean squared differences order as their sums do: sums of at most 100 * 255^2 differ by at least
// 1 / 25 once divided by the count, far more than the double's step there, so comparing the integer sums
// keeps every choice (and every tie) of comparing the means.
struct TargetPatch {
    int32_t bytes[5][20];
    int32_t keep[5][20];  // -1 where the pair counts, else 0
    int32_t count;

    // The sum, or some value of at least `bound` once the rows so far reach it (the sum only grows, so
    // such a candidate can no longer be the better one).
    uint32_t Distance(const uint8_t* pixels, uint64_t stride, int32_t sx, int32_t sy, uint32_t bound) const {
        uint32_t sum = 0;
        for (int dy = 0; dy < 5; ++dy) {
            const uint8_t* row = pixels + uint64_t(sy - 2 + dy) * stride + uint64_t(sx - 2) * 4;
            for (int i = 0; i < 20; ++i) {
                const int32_t d = (bytes[dy][i] - int32_t(row[i])) & keep[dy][i];
                sum += uint32_t(d * d);
            }
            if (sum >= bound) return sum;
        }
        return sum;
    }
};

void FillPixel(const FillJob& job, int32_t k) {
    const int32_t width = job.width, height = job.height, r = job.r;
    const int32_t p = job.order[k];
    const int32_t x = p % width, y = p / width;

    // A pixel of the target's neighbourhood counts when it is inside and known by the time p is filled.
    TargetPatch target;
    target.count = 0;
    if (r == 2) {
        for (int dy = 0; dy < 5; ++dy) {
            const int32_t ty = y + dy - 2;
            for (int dx = 0; dx < 5; ++dx) {
                const int32_t tx = x + dx - 2;
                const bool counts = ty >= 0 && ty < height && tx >= 0 && tx < width &&
                                    job.rank[int64_t(ty) * width + tx] < k;
                const uint8_t* pixel = counts ? PixelAt(job.pixels, job.stride, tx, ty) : nullptr;
                for (int c = 0; c < 4; ++c) {
                    target.bytes[dy][dx * 4 + c] = counts ? pixel[c] : 0;
                    target.keep[dy][dx * 4 + c] = counts ? -1 : 0;
                }
                target.count += counts;
            }
        }
    }
    // Single-pixel patches (r = 0) compare only p itself, which is never known yet: no candidate counts a
    // pair, every distance is the largest double, and the first candidate considered stays the best.

    int32_t neighbours[4];
    int neighbourCount = 0;
    if (x > 0) neighbours[neighbourCount++] = p - 1;
    if (x + 1 < width) neighbours[neighbourCount++] = p + 1;
    if (y > 0) neighbours[neighbourCount++] = p - width;
    if (y + 1 < height) neighbours[neighbourCount++] = p + width;

    int32_t best = -1;
    uint32_t bestSum = 0;
    const auto compare = [&](int32_t candidate) {
        if (target.count == 0) {
            if (best < 0) best = candidate;
            return;
        }
        const uint32_t d = target.Distance(job.pixels, job.stride, candidate % width, candidate / width,
                                           best < 0 ? UINT32_MAX : bestSum);
        if (best < 0 || d < bestSum) {
            best = candidate;
            bestSum = d;
        }
    };
    // The random candidates do not depend on any comparison (their rows were asked for a pixel ahead).
    uint32_t g = job.draws[k];
    int32_t randomCandidates[24];
    for (int i = 0; i < 24; ++i) {
        g = NextRandom(g);
        randomCandidates[i] = job.sources[g % job.sourceCount];
    }
    // Propagation: a filled neighbour's source, moved by the step from that neighbour to p. For a
    // neighbour not filled before p this is p itself, which is a hole and so never a source.
    for (int i = 0; i < neighbourCount; ++i) {
        const int32_t q = neighbours[i];
        const int32_t filled = job.rank[q];
        const int64_t from = filled >= 0 && filled < k ? job.nearest[filled] : q;
        const int64_t candidate = from - q + p;
        if (candidate >= 0 && candidate < job.n && job.sourceOK[candidate]) compare(int32_t(candidate));
    }
    // Entries of the source list are valid sources by construction.
    for (int32_t candidate : randomCandidates) compare(candidate);

    for (int32_t radius = 64; radius >= 1; radius /= 2) {
        const uint32_t span = uint32_t(2 * radius + 1);
        g = NextRandom(g);
        const int32_t cx = best % width + int32_t(g % span) - radius;
        g = NextRandom(g);
        const int32_t cy = best / width + int32_t(g % span) - radius;
        if (target.count == 0 || cx < 0 || cx >= width || cy < 0 || cy >= height) continue;
        const int32_t candidate = cy * width + cx;
        if (!job.sourceOK[candidate]) continue;
        const uint32_t d = target.Distance(job.pixels, job.stride, cx, cy, bestSum);
        if (d < bestSum) {
            best = candidate;
            bestSum = d;
        }
    }

    std::memcpy(PixelAt(job.pixels, job.stride, x, y), PixelAt(job.pixels, job.stride, best % width, best / width), 4);
    job.nearest[k] = best;
}

// The rows of a pixel's random candidates, asked for one pixel ahead: they are known before any
// comparison, and the misses of one pixel then overlap the work of the one before.
void PrefetchCandidates(const FillJob& job, int32_t k) {
    if (job.r == 0) return;
    uint32_t g = job.draws[k];
    for (int i = 0; i < 24; ++i) {
        g = NextRandom(g);
        const int32_t candidate = job.sources[g % job.sourceCount];
        PrefetchPatch(job.pixels, job.stride, candidate % job.width, candidate / job.width, job.r);
    }
}

void FillLevel(void* context, int64_t lo, int64_t hi) noexcept {
    const FillJob& job = *static_cast<const FillJob*>(context);
    if (lo < hi) PrefetchCandidates(job, job.byLevel[job.first + lo]);
    for (int64_t i = lo; i < hi; ++i) {
        if (i + 1 < hi) PrefetchCandidates(job, job.byLevel[job.first + i + 1]);
        FillPixel(job, job.byLevel[job.first + i]);
    }
}

}  // namespace

double PatchDistance(const uint8_t* pixels, uint64_t stride, const uint8_t* known, int32_t width, int32_t height,
                     int32_t target, int32_t source, int32_t radius) noexcept {
    if (width <= 0 || height <= 0) return DBL_MAX;
    const int64_t n = int64_t(width) * height;
    if (target < 0 || target >= n || source < 0 || source >= n) return DBL_MAX;
    const int32_t tx = target % width, ty = target / width;
    const int32_t sx = source % width, sy = source / width;
    uint64_t sum = 0;  // at most 4 * 255^2 per pair: exact in 64 bits, so the order of pairs is immaterial
    int64_t count = 0;
    for (int32_t dy = -radius; dy <= radius; ++dy) {
        const int32_t ty2 = ty + dy, sy2 = sy + dy;
        if (ty2 < 0 || ty2 >= height || sy2 < 0 || sy2 >= height) continue;
        const uint8_t* targetRow = pixels + uint64_t(ty2) * stride;
        const uint8_t* sourceRow = pixels + uint64_t(sy2) * stride;
        const uint8_t* knownRow = known + int64_t(ty2) * width;
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t tx2 = tx + dx, sx2 = sx + dx;
            if (tx2 < 0 || tx2 >= width || sx2 < 0 || sx2 >= width || !knownRow[tx2]) continue;
            const uint8_t* a = targetRow + size_t(tx2) * 4;
            const uint8_t* b = sourceRow + size_t(sx2) * 4;
            for (int c = 0; c < 4; ++c) {
                const int32_t d = int32_t(a[c]) - int32_t(b[c]);
                sum += uint64_t(d * d);
            }
            ++count;
        }
    }
    return count == 0 ? DBL_MAX : double(sum) / double(count);
}

int32_t ContentAwareFill(uint8_t* pixels, uint64_t stride, const uint8_t* mask, uint64_t maskStride, int32_t width,
                         int32_t height, FillSpread spread, void* spreadContext, WorkProgress* progress) noexcept {
    if (width <= 0 || height <= 0) return FillDone;
    const int64_t n64 = int64_t(width) * height;
    if (n64 > INT32_MAX - 2) return StatusLimitExceeded;
    const int32_t n = static_cast<int32_t>(n64);

    FillState s;
    s.rank = Obtain<int32_t>(size_t(n));
    s.sourceOK = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
    if (!s.rank || !s.sourceOK) return StatusNoMemory;

    // Holes and the pixels that can be compared against.
    int32_t holeCount = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* maskRow = mask + uint64_t(y) * maskStride;
        const uint8_t* row = pixels + uint64_t(y) * stride;
        int32_t* rank = s.rank + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const bool inMask = maskRow[x] != 0;
            rank[x] = inMask ? kNotQueued : row[size_t(x) * 4 + 3] == 255 ? kKnownFromStart : kNeverKnown;
            holeCount += inMask;
        }
    }
    if (holeCount == 0) return FillDone;

    // Source centres: known pixels whose whole neighbourhood is inside and known. Separably: a row's
    // centres of complete known runs, counted down each column; 2r + 1 in a row make the centre above.
    const int32_t r = (width >= 5 && height >= 5) ? 2 : 0;
    {
        int32_t* run = static_cast<int32_t*>(std::calloc(size_t(width), sizeof(int32_t)));
        if (!run) return StatusNoMemory;
        for (int32_t y = 0; y < height; ++y) {
            const int32_t* rank = s.rank + int64_t(y) * width;
            for (int32_t x = 0; x < width; ++x) {
                bool all = x >= r && x + r < width;
                for (int32_t dx = -r; dx <= r && all; ++dx) all = rank[x + dx] == kKnownFromStart;
                run[x] = all ? run[x] + 1 : 0;
                if (run[x] >= 2 * r + 1) s.sourceOK[int64_t(y - r) * width + x] = 1;
            }
        }
        std::free(run);
    }
    int32_t sourceCount = 0;
    for (int32_t p = 0; p < n; ++p) sourceCount += s.sourceOK[p];
    if (sourceCount == 0) return FillNoSource;

    s.sources = Obtain<int32_t>(size_t(sourceCount));
    s.order = Obtain<int32_t>(size_t(holeCount));
    s.level = Obtain<int32_t>(size_t(holeCount));
    s.byLevel = Obtain<int32_t>(size_t(holeCount));
    s.draws = Obtain<uint32_t>(size_t(holeCount));
    if (!s.sources || !s.order || !s.level || !s.byLevel || !s.draws) return StatusNoMemory;
    for (int32_t p = 0, i = 0; p < n; ++p)
        if (s.sourceOK[p]) s.sources[i++] = p;

    // The fill order, made without filling: the first front is the hole pixels touching a known pixel, in
    // rows; then breadth first; when the front runs dry, islands of mask that touch nothing known start
    // from the first one left. A hole's rank becomes its place in this order.
    int32_t head = 0, tail = 0;
    const auto enqueue = [&](int32_t p) {
        s.rank[p] = tail;
        s.order[tail++] = p;
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t p = y * width + x;
            if (s.rank[p] != kNotQueued) continue;
            const bool touches = (x > 0 && s.rank[p - 1] == kKnownFromStart) ||
                                 (x + 1 < width && s.rank[p + 1] == kKnownFromStart) ||
                                 (y > 0 && s.rank[p - width] == kKnownFromStart) ||
                                 (y + 1 < height && s.rank[p + width] == kKnownFromStart);
            if (touches) enqueue(p);
        }
    }
    int32_t scan = 0;
    while (head < holeCount) {
        if (head == tail) {
            while (s.rank[scan] != kNotQueued) ++scan;
            enqueue(scan);
        }
        const int32_t p = s.order[head++];
        const int32_t x = p % width, y = p / width;
        if (x > 0 && s.rank[p - 1] == kNotQueued) enqueue(p - 1);
        if (x + 1 < width && s.rank[p + 1] == kNotQueued) enqueue(p + 1);
        if (y > 0 && s.rank[p - width] == kNotQueued) enqueue(p - width);
        if (y + 1 < height && s.rank[p + width] == kNotQueued) enqueue(p + width);
    }

    // Levels: one above every pixel filled earlier within reach (the patch radius, and at least the four
    // neighbours whose sources propagate). The generator state before each pixel is a fixed number of
    // steps after the one before it.
    uint32_t jumpMultiplier = 1, jumpIncrement = 0;
    for (int i = 0; i < kDrawsPerPixel; ++i) {
        jumpMultiplier *= 1664525u;
        jumpIncrement = jumpIncrement * 1664525u + 1013904223u;
    }
    const int32_t reach = std::max(r, 1);
    int32_t levels = 0;
    uint32_t g = kFirstDraw;
    for (int32_t k = 0; k < holeCount; ++k) {
        s.draws[k] = g;
        g = g * jumpMultiplier + jumpIncrement;
        const int32_t p = s.order[k];
        const int32_t x = p % width, y = p / width;
        int32_t level = 0;
        for (int32_t ty = std::max(0, y - reach); ty <= std::min(height - 1, y + reach); ++ty) {
            const int32_t* rank = s.rank + int64_t(ty) * width;
            for (int32_t tx = std::max(0, x - reach); tx <= std::min(width - 1, x + reach); ++tx) {
                const int32_t earlier = rank[tx];
                if (earlier >= 0 && earlier < k) level = std::max(level, s.level[earlier] + 1);
            }
        }
        s.level[k] = level;
        levels = std::max(levels, level + 1);
    }

    // Pixels grouped by level, in fill order within each (a counting sort).
    s.levelStart = static_cast<int32_t*>(std::calloc(size_t(levels) + 1, sizeof(int32_t)));
    if (!s.levelStart) return StatusNoMemory;
    for (int32_t k = 0; k < holeCount; ++k) ++s.levelStart[s.level[k] + 1];
    for (int32_t l = 0; l < levels; ++l) s.levelStart[l + 1] += s.levelStart[l];
    for (int32_t k = 0; k < holeCount; ++k) s.byLevel[s.levelStart[s.level[k]]++] = k;
    // The starts moved to the ends of their levels: shift them back.
    for (int32_t l = levels; l > 0; --l) s.levelStart[l] = s.levelStart[l - 1];
    s.levelStart[0] = 0;

    FillJob job{pixels, stride, width, height, r, n64, s.rank, s.sourceOK, s.sources, uint32_t(sourceCount),
                s.order, s.draws, s.byLevel, s.level, 0};
    for (int32_t l = 0; l < levels; ++l) {
        if (WorkProgress::Stopped(progress)) return StatusCancelled;
        job.first = s.levelStart[l];
        const int64_t count = s.levelStart[l + 1] - s.levelStart[l];
        if (spread) spread(spreadContext, count, FillLevel, &job);
        else FillLevel(&job, 0, count);
        WorkProgress::Report(progress, double(s.levelStart[l + 1]) / holeCount);
    }
    return FillDone;
}

}  // namespace ormolite::PixelKernels
