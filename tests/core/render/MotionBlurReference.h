/*
 * Blurs an image along a line at the given angle by averaging n + 1 bilinear samples spread evenly
 * over distance d, with n = ceil(d). It first finds the bounding box of non-zero bytes, then
 * splits the rows into chunks run in parallel. Each chunk adds up the rounded samples of every tap
 * for one row at a time in its own sums buffer through SampleInto, then divides by the tap count.
 */
#pragma once
// The motion blur as it was before it ran tap by tap over tiles: every output pixel samples every tap
// with one bilinear read of its own. Kept unchanged (same operations, same order, same threads) as the
// reference the faster form must match byte for byte, and as the "before" of its benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/PixelBuffer.h"

namespace ormolite::testing {

namespace motion_reference {

// One tap's view of a single output row: the horizontal shift, the two source rows that straddle
// the sample's y (null when outside the content box, so they read as zero), and the vertical blend
// weight.
struct TapRow {
    double OffsetX;
    const uint8_t* Upper;
    const uint8_t* Lower;
    double Ty;
};

// Adds one rounded bilinear sample per channel to sums, and pixels outside the row read as 0. For
// sx = 2.75, fx = 2 and tx = 0.25, so pixel 2 weighs 0.75 and pixel 3 weighs 0.25.
inline void SampleInto(const TapRow& tap, double sx, int64_t width, uint32_t sums[4]) {
    const double fxFloor = std::floor(sx - 0.5);
    const double tx = sx - 0.5 - fxFloor;
    const int64_t fx = static_cast<int64_t>(fxFloor);
    const bool left = fx >= 0 && fx < width, right = fx + 1 >= 0 && fx + 1 < width;
    const double ty = tap.Ty;
    for (int c = 0; c < 4; ++c) {
        const double p00 = tap.Upper && left ? tap.Upper[fx * 4 + c] : 0;
        const double p10 = tap.Upper && right ? tap.Upper[(fx + 1) * 4 + c] : 0;
        const double p01 = tap.Lower && left ? tap.Lower[fx * 4 + c] : 0;
        const double p11 = tap.Lower && right ? tap.Lower[(fx + 1) * 4 + c] : 0;
        const double v = ((1 - tx) * p00 + tx * p10) * (1 - ty) + ((1 - tx) * p01 + tx * p11) * ty;
        sums[c] += static_cast<uint32_t>(std::min(255.0, RoundHalfAway(v)));
    }
}

}  // namespace motion_reference

// `source` must be materialised; d > 1 and at most 1e6 (the caller's checks are not repeated here).
inline PixelBufferRef ReferenceMotionBlur(PixelBuffer& source, double d, double angle) {
    using motion_reference::SampleInto;
    using motion_reference::TapRow;
    constexpr int64_t kPixelsPerChunk = 32768;
    const int64_t width = source.Width(), height = source.Height();
    const double theta = angle * 3.141592653589793 / 180;
    const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    // d = 1.5 gives n = 2 and offsets -0.75, 0 and 0.75, centred on the output pixel.
    const int64_t n = static_cast<int64_t>(std::ceil(d));
    const double taps = double(n + 1);
    std::vector<double> offsets(size_t(n + 1));
    for (int64_t h = 0; h <= n; ++h) offsets[size_t(h)] = h * (d / n) - d / 2;

    // Bounding box of the rows and pixels holding any non-zero byte; left and right are pixel
    // columns, and right and bottom are exclusive.
    int64_t left = width, right = 0, top = height, bottom = 0;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = source.Data() + y * source.Stride();
        int64_t first = 0;
        while (first < width * 4 && row[first] == 0) ++first;
        if (first == width * 4) continue;
        // The forward scan found a non-zero byte, so this backward scan stops at or after it.
        int64_t last = width * 4;
        while (row[last - 1] == 0) --last;
        left = std::min(left, first / 4);
        right = std::max(right, (last - 1) / 4 + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    PixelBufferRef result = PixelBuffer::Allocate(source.Width(), source.Height());
    // No non-zero byte anywhere, so the allocated buffer is returned with no row written.
    if (left >= right) return result;
    // Aims for about 32768 samples per chunk: width 100 with 11 taps gives 29 rows.
    const int64_t grain = std::max<int64_t>(1, kPixelsPerChunk / std::max<int64_t>(1, width * (n + 1)));
    ParallelForRange(0, height, grain, [&](int64_t lo, int64_t hi) {
        // Each chunk has its own sums, so chunks share only read-only state and write disjoint
        // output rows.
        std::vector<uint32_t> sums(size_t(width) * 4);
        for (int64_t y = lo; y < hi; ++y) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int64_t h = 0; h <= n; ++h) {
                const double t = offsets[size_t(h)];
                // Positive angles move the sample upward, since y grows downward.
                const double sy = y + 0.5 - t * sinTheta;
                const double fyFloor = std::floor(sy - 0.5);
                TapRow tap;
                tap.OffsetX = t * cosTheta;
                tap.Ty = sy - 0.5 - fyFloor;
                const auto rowAt = [&](double r) -> const uint8_t* {
                    return r >= double(top) && r < double(bottom) ? source.Data() + static_cast<int64_t>(r) * source.Stride()
                                                                  : nullptr;
                };
                tap.Upper = rowAt(fyFloor);
                tap.Lower = rowAt(fyFloor + 1);
                // Both rows lie outside the box, so every sample of this tap would add 0.
                if (!tap.Upper && !tap.Lower) continue;
                // Limits x to the columns whose sample can touch the box's columns, with a pixel
                // of slack on each side.
                const double from = std::max(0.0, std::floor(double(left) - 1 - tap.OffsetX) - 1);
                const double to = std::min(double(width), std::ceil(double(right) - tap.OffsetX) + 1);
                for (int64_t x = int64_t(from); x < int64_t(to); ++x) SampleInto(tap, x + 0.5 + tap.OffsetX, width, &sums[size_t(x) * 4]);
            }
            uint8_t* out = result->Data() + y * result->Stride();
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t* s = &sums[size_t(x) * 4];
                // Colours are rounded the same way and clamped to the alpha. Sums fit in 32 bits,
                // since they reach at most 255 × (1e6 + 1).
                const uint8_t alpha = static_cast<uint8_t>(RoundHalfAway(s[3] / taps));
                for (int c = 0; c < 3; ++c)
                    out[x * 4 + c] = static_cast<uint8_t>(std::min(double(alpha), RoundHalfAway(s[c] / taps)));
                out[x * 4 + 3] = alpha;
            }
        }
    });
    return result;
}

}  // namespace ormolite::testing
