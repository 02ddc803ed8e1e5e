/*
 * Heals a masked area in stages that share one HealState. Heal labels the widened bounding box
 * into masked, ring and untouched pixels. PatchDifference scores candidate displacements by how
 * well the displaced ring matches. SmoothFill spreads the ring's differences over the masked
 * pixels as a membrane. Heal then writes only masked pixels, blending each towards the displaced
 * source plus that membrane, or, with no source, the membrane plus hashed Gaussian noise, by its
 * mask byte and the strength.
 */
#include "core/kernels/HealKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "core/base/Numeric.h"

namespace ormolite::PixelKernels {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Displacements are tried at these multiples of the region's size, nearest first.
constexpr double kScaleFactors[5] = {1.05, 1.35, 1.75, 2.25, 2.8};

// The working memory of one heal, all proportional to the region, freed on every path.
struct HealState {
    // One byte per region pixel holding kNeither, kRing or kMasked; calloc makes every pixel start
    // as kNeither.
    uint8_t* labels = nullptr;
    // Result of the row pass: 1 where a masked pixel lies within v along the same row, read by the
    // column pass.
    uint8_t* band = nullptr;
    // Prefix sums of one row or one column at a time, so Heal sizes it to the longer region side
    // plus one.
    int32_t* prefix = nullptr;
    // Four floats per region pixel: first the ring's differences, then the masked pixels' membrane
    // values.
    float* field = nullptr;

    HealState(size_t regionPixels, size_t prefixLength) {
        labels = static_cast<uint8_t*>(std::calloc(regionPixels, 1));
        band = static_cast<uint8_t*>(std::calloc(regionPixels, 1));
        prefix = static_cast<int32_t*>(std::malloc(prefixLength * sizeof(int32_t)));
        field = static_cast<float*>(std::malloc(regionPixels * 4 * sizeof(float)));
    }
    // free accepts null, so buffers from a partly failed allocation are released here too. Copying
    // is deleted so the buffers are never freed twice.
    ~HealState() {
        std::free(labels);
        std::free(band);
        std::free(prefix);
        std::free(field);
    }
    HealState(const HealState&) = delete;
    HealState& operator=(const HealState&) = delete;
    bool Complete() const { return labels && band && prefix && field; }
};

// kNeither must stay 0, because the calloc'd label planes here and in SmoothFill rely on zero
// meaning a pixel takes no part.
constexpr uint8_t kNeither = 0, kRing = 1, kMasked = 2;

// Pixels are four bytes each, with rows stride bytes apart; the offsets are computed in 64 bits.
inline const uint8_t* PixelAt(const uint8_t* pixels, uint64_t stride, int64_t x, int64_t y) {
    return pixels + uint64_t(y) * stride + uint64_t(x) * 4;
}

// Halves away from zero, then clamped to 0..limit.
inline uint8_t RoundClamped(double v, double limit) {
    // Clamping before rounding keeps the cast in range: 2.5 becomes 3 and -4 becomes 0. Heal
    // passes the new alpha as the limit for colour channels.
    v = std::clamp(v, 0.0, limit);
    return static_cast<uint8_t>(RoundHalfAway(v));
}

}  // namespace

// Only ring pixels are compared, each against the pixel shifted by (dx, dy). The first test
// rejects shifts that leave the shifted box overlapping the region in both axes; the second
// rejects any shifted box that leaves the image. The region itself lies inside the image because
// Heal clips it.
double PatchDifference(const uint8_t* pixels, uint64_t stride, const uint8_t* labels, int32_t rx, int32_t ry,
                       int32_t rw, int32_t rh, int32_t dx, int32_t dy, int32_t width, int32_t height) noexcept {
    // 64-bit throughout: displacements come from scaled region sizes and may be near the int32 ends.
    const int64_t adx = dx < 0 ? -int64_t(dx) : int64_t(dx);
    const int64_t ady = dy < 0 ? -int64_t(dy) : int64_t(dy);
    if (adx < rw && ady < rh) return kInfinity;
    if (int64_t(rx) + dx < 0 || int64_t(ry) + dy < 0 || int64_t(rx) + rw + dx > width ||
        int64_t(ry) + rh + dy > height)
        return kInfinity;
    uint64_t sum = 0;  // integer, so exact whatever the order
    uint64_t count = 0;
    for (int32_t y = 0; y < rh; ++y) {
        const uint8_t* labelRow = labels + int64_t(y) * rw;
        const uint8_t* row = PixelAt(pixels, stride, rx, int64_t(ry) + y);
        const uint8_t* moved = PixelAt(pixels, stride, int64_t(rx) + dx, int64_t(ry) + y + dy);
        for (int32_t x = 0; x < rw; ++x) {
            if (labelRow[x] != kRing) continue;
            const uint8_t* a = row + size_t(x) * 4;
            const uint8_t* b = moved + size_t(x) * 4;
            for (int c = 0; c < 4; ++c) {
                const int32_t d = int32_t(a[c]) - int32_t(b[c]);
                // Each squared difference is at most 255 * 255, so the int product cannot
                // overflow.
                sum += uint64_t(d * d);
            }
            ++count;
        }
    }
    // Dividing by the pixel count rather than the channel count gives the four channels' squared
    // differences summed per pixel, averaged over the ring.
    return count == 0 ? kInfinity : double(sum) / double(count);
}

// Recursion builds a coarse guess first, and the in-place sweeps then finish the job. With no
// coarse level (a side of 32 or less, depth 16, or a failed allocation) it runs 300 sweeps; with
// one it runs only 40.
void SmoothFill(float* field, const uint8_t* labels, int32_t w, int32_t h, int32_t depth) noexcept {
    if (w <= 0 || h <= 0) return;
    int sweeps = 300;
    if (w > 32 && h > 32 && depth < 16) {
        // Solve on a grid of half the size first, so that the fine sweeps start from a good guess.
        const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        const size_t cells = size_t(cw) * size_t(ch);
        float* coarse = static_cast<float*>(std::calloc(cells * 4, sizeof(float)));
        uint8_t* coarseLabels = static_cast<uint8_t*>(std::calloc(cells, 1));
        if (coarse && coarseLabels) {
            for (int32_t cy = 0; cy < ch; ++cy) {
                for (int32_t cx = 0; cx < cw; ++cx) {
                    // Each coarse cell averages its up to four fine children. Ring children win,
                    // so coarse boundary values come only from fixed ring data. A cell with
                    // neither kind stays kNeither through calloc, and at odd sizes the last row or
                    // column has fewer children.
                    float ring[4] = {0, 0, 0, 0}, masked[4] = {0, 0, 0, 0};
                    int ringCount = 0, maskedCount = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int32_t fx = 2 * cx + (i & 1), fy = 2 * cy + (i >> 1);
                        if (fx >= w || fy >= h) continue;
                        const size_t f = size_t(fy) * size_t(w) + size_t(fx);
                        if (labels[f] == kRing) {
                            for (int c = 0; c < 4; ++c) ring[c] += field[f * 4 + c];
                            ++ringCount;
                        } else if (labels[f] == kMasked) {
                            for (int c = 0; c < 4; ++c) masked[c] += field[f * 4 + c];
                            ++maskedCount;
                        }
                    }
                    const size_t cell = size_t(cy) * size_t(cw) + size_t(cx);
                    if (ringCount > 0) {
                        coarseLabels[cell] = kRing;
                        for (int c = 0; c < 4; ++c) coarse[cell * 4 + c] = ring[c] / float(ringCount);
                    } else if (maskedCount > 0) {
                        coarseLabels[cell] = kMasked;
                        for (int c = 0; c < 4; ++c) coarse[cell * 4 + c] = masked[c] / float(maskedCount);
                    }
                }
            }
            SmoothFill(coarse, coarseLabels, cw, ch, depth + 1);
            // Only masked pixels under a purely masked coarse cell take the coarse value as their
            // start. Masked pixels in cells that touch the ring keep the start they already had.
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const size_t f = size_t(y) * size_t(w) + size_t(x);
                    const size_t cell = size_t(y / 2) * size_t(cw) + size_t(x / 2);
                    if (labels[f] != kMasked || coarseLabels[cell] != kMasked) continue;
                    for (int c = 0; c < 4; ++c) field[f * 4 + c] = coarse[cell * 4 + c];
                }
            }
            sweeps = 40;
        }
        std::free(coarse);
        std::free(coarseLabels);
    }

    // Over-relaxed Gauss-Seidel: in place, so later pixels of a sweep already see the new values.
    for (int s = 0; s < sweeps; ++s) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const size_t f = size_t(y) * size_t(w) + size_t(x);
                if (labels[f] != kMasked) continue;
                float sum[4] = {0, 0, 0, 0};
                int count = 0;
                auto add = [&](size_t q) {
                    if (labels[q] == kNeither) return;
                    for (int c = 0; c < 4; ++c) sum[c] += field[q * 4 + c];
                    ++count;
                };
                // Neighbours outside the grid and kNeither pixels are skipped. A masked pixel with
                // no labelled neighbour keeps its value.
                if (x > 0) add(f - 1);
                if (x + 1 < w) add(f + 1);
                if (y > 0) add(f - size_t(w));
                if (y + 1 < h) add(f + size_t(w));
                if (count == 0) continue;
                for (int c = 0; c < 4; ++c) {
                    float& v = field[f * 4 + c];
                    // The factor 1.8 overshoots the neighbour mean: a value of 0 with a neighbour
                    // mean of 10 becomes 18.
                    v = v + (sum[c] / float(count) - v) * 1.8f;
                }
            }
        }
    }
}

// The steps run in order, each using the results of the last. Every return before the blending
// step leaves the pixels unchanged.
int32_t Heal(uint8_t* pixels, const uint8_t* mask, uint64_t width, uint64_t height, uint64_t stride, float strength,
             int32_t mode, uint32_t seed) noexcept {
    if (width == 0 || height == 0) return 0;
    // Both sides must fit int32 because region sizes and displacements below are int32.
    if (width > uint64_t(INT32_MAX) || height > uint64_t(INT32_MAX)) return StatusLimitExceeded;
    const int64_t W = int64_t(width), H = int64_t(height);
    // The tools clamp the strength; a value that is not a number would otherwise reach the byte casts.
    if (!(strength > 0.0f)) strength = 0.0f;
    if (strength > 1.0f) strength = 1.0f;

    // 1. Bounds of the mask.
    int64_t left = W, top = H, right = -1, bottom = -1;
    for (int64_t y = 0; y < H; ++y) {
        const uint8_t* row = mask + y * W;
        for (int64_t x = 0; x < W; ++x) {
            if (!row[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return 0;
    ++right;
    ++bottom;

    // 2, 3. Ring width and region.
    const int64_t v = std::clamp<int64_t>(std::max(right - left, bottom - top) / 8, 2, 16);
    // The region is the box grown by v on each side and clipped to the image, so at an edge it can
    // be smaller than the box plus 2v.
    const int64_t rx = std::max<int64_t>(0, left - v), ry = std::max<int64_t>(0, top - v);
    const int32_t rw = int32_t(std::min(right + v, W) - rx), rh = int32_t(std::min(bottom + v, H) - ry);
    const size_t regionPixels = size_t(rw) * size_t(rh);

    // 4. Working memory.
    HealState s(regionPixels, size_t(std::max(rw, rh)) + 1);
    if (!s.Complete()) return StatusNoMemory;

    // 5. Labels: masked pixels, then the ring by a square dilation done separably with prefix sums.
    for (int32_t y = 0; y < rh; ++y) {
        const uint8_t* row = mask + (ry + y) * W + rx;
        uint8_t* labelRow = s.labels + size_t(y) * size_t(rw);
        for (int32_t x = 0; x < rw; ++x) labelRow[x] = row[x] ? kMasked : kNeither;
    }
    // Row pass: band marks pixels with a masked pixel within v along the row, found as a
    // difference of two prefix sums.
    for (int32_t y = 0; y < rh; ++y) {
        const uint8_t* labelRow = s.labels + size_t(y) * size_t(rw);
        uint8_t* bandRow = s.band + size_t(y) * size_t(rw);
        s.prefix[0] = 0;
        for (int32_t x = 0; x < rw; ++x) s.prefix[x + 1] = s.prefix[x] + (labelRow[x] == kMasked);
        for (int32_t x = 0; x < rw; ++x) {
            const int64_t lo = std::max<int64_t>(0, x - v), hi = std::min<int64_t>(rw - 1, x + v);
            bandRow[x] = s.prefix[hi + 1] - s.prefix[lo] > 0;
        }
    }
    // Column pass: an unmasked pixel becomes ring when a band pixel lies within v in its column.
    // Together with the row pass this is a (2v + 1)-square dilation of the mask, minus the mask
    // itself.
    int64_t ringCount = 0;
    for (int32_t x = 0; x < rw; ++x) {
        s.prefix[0] = 0;
        for (int32_t y = 0; y < rh; ++y) s.prefix[y + 1] = s.prefix[y] + s.band[size_t(y) * size_t(rw) + size_t(x)];
        for (int32_t y = 0; y < rh; ++y) {
            uint8_t& label = s.labels[size_t(y) * size_t(rw) + size_t(x)];
            if (label != kNeither) continue;
            const int64_t lo = std::max<int64_t>(0, y - v), hi = std::min<int64_t>(rh - 1, y + v);
            if (s.prefix[hi + 1] - s.prefix[lo] > 0) {
                label = kRing;
                ++ringCount;
            }
        }
    }
    // There is no ring when the mask fills the whole region, for example when it covers the entire
    // image; nothing is changed then.
    if (ringCount == 0) return 0;

    const int32_t irx = int32_t(rx), iry = int32_t(ry), iw = int32_t(W), ih = int32_t(H);
    auto difference = [&](int32_t dx, int32_t dy) {
        return PatchDifference(pixels, stride, s.labels, irx, iry, rw, rh, dx, dy, iw, ih);
    };

    // 6, 7. Offset search around the region, then a 7 x 7 refinement around the best offset.
    bool hasSource = false;
    int32_t ox = 0, oy = 0;
    if (mode != HealCreateTexture) {
        // Proximity match tries only the two nearest scales and penalises each step outward by 0.6
        // instead of 0.1. A difference at the second scale therefore counts 1.6 times as much
        // there, against 1.1 otherwise.
        const int steps = mode == HealProximityMatch ? 2 : 5;
        const double penalty = mode == HealProximityMatch ? 0.6 : 0.1;
        double bestCost = kInfinity;
        int32_t bx = 0, by = 0;
        for (int k = 0; k < steps; ++k) {
            // 24 angles 15 degrees apart. dx scales with the region width and dy with its height,
            // so each scale traces an ellipse around the region.
            for (int l = 0; l < 24; ++l) {
                const double theta = l * std::numbers::pi / 12;
                const int32_t dx = RoundToInt32(std::cos(theta) * kScaleFactors[k] * rw);
                const int32_t dy = RoundToInt32(std::sin(theta) * kScaleFactors[k] * rh);
                const double d = difference(dx, dy);
                // An infinite difference means overlap, leaving the image, or no ring, so such a
                // shift is never chosen.
                if (!std::isfinite(d)) continue;
                const double cost = (penalty * k + 1) * d;
                // The strict comparison keeps the first of equal costs.
                if (cost < bestCost) {
                    bestCost = cost;
                    bx = dx;
                    by = dy;
                }
            }
        }
        // The 7 x 7 refinement compares raw differences without the scale penalty and accepts only
        // strictly smaller ones. The offset therefore never moves onto an infinite, overlapping or
        // outside shift.
        if (std::isfinite(bestCost)) {
            double e = difference(bx, by);
            ox = bx;
            oy = by;
            for (int32_t ky = -3; ky <= 3; ++ky) {
                for (int32_t kx = -3; kx <= 3; ++kx) {
                    const double d = difference(bx + kx, by + ky);
                    if (d < e) {
                        e = d;
                        ox = bx + kx;
                        oy = by + ky;
                    }
                }
            }
            hasSource = true;
        }
    }

    // 8. Differences on the ring (against the source, or against zero), and the local noise of the ring.
    double sums[4] = {0, 0, 0, 0};
    double noiseSums[3] = {0, 0, 0};
    for (int32_t y = 0; y < rh; ++y) {
        const int64_t iy = ry + y;
        for (int32_t x = 0; x < rw; ++x) {
            const size_t f = size_t(y) * size_t(rw) + size_t(x);
            float* out = s.field + f * 4;
            // Non-ring pixels start at 0. Masked ones are overwritten before SmoothFill, and
            // kNeither ones are never read by it.
            if (s.labels[f] != kRing) {
                out[0] = out[1] = out[2] = out[3] = 0.0f;
                continue;
            }
            const int64_t ix = rx + x;
            const uint8_t* p = PixelAt(pixels, stride, ix, iy);
            const uint8_t* src = hasSource ? PixelAt(pixels, stride, ix + ox, iy + oy) : nullptr;
            for (int c = 0; c < 4; ++c) {
                // Without a source the difference is the ring colour itself, so the membrane
                // becomes a smooth continuation of the ring's colours.
                out[c] = float(int32_t(p[c]) - (src ? int32_t(src[c]) : 0));
                sums[c] += out[c];
            }
            // Noise is measured only for the texture method: each colour channel's deviation from
            // the mean of its in-image 4-neighbours, squared and summed.
            if (hasSource) continue;
            for (int c = 0; c < 3; ++c) {
                double around = 0;
                int count = 0;
                if (ix > 0) around += PixelAt(pixels, stride, ix - 1, iy)[c], ++count;
                if (ix + 1 < W) around += PixelAt(pixels, stride, ix + 1, iy)[c], ++count;
                if (iy > 0) around += PixelAt(pixels, stride, ix, iy - 1)[c], ++count;
                if (iy + 1 < H) around += PixelAt(pixels, stride, ix, iy + 1)[c], ++count;
                if (count == 0) continue;
                const double deviation = p[c] - around / count;
                noiseSums[c] += deviation * deviation;
            }
        }
    }

    // 9, 10. The masked pixels start at the mean difference and relax to the membrane interpolation.
    float meanDiff[4];
    // ringCount is above zero here because of the early return.
    for (int c = 0; c < 4; ++c) meanDiff[c] = float(sums[c] / double(ringCount));
    for (size_t f = 0; f < regionPixels; ++f)
        if (s.labels[f] == kMasked)
            for (int c = 0; c < 4; ++c) s.field[f * 4 + c] = meanDiff[c];
    // The flat start at the mean difference is what SmoothFill's sweeps relax; ring values stay
    // fixed throughout.
    SmoothFill(s.field, s.labels, rw, rh, 0);

    // 11. Noise strength of the ring, for the texture method only.
    double sigma[3] = {0, 0, 0};
    // sigma is the root mean square of the local deviations, scaled by 0.9. It stays 0 when there
    // is a source, so g then adds nothing.
    if (!hasSource)
        for (int c = 0; c < 3; ++c) sigma[c] = std::sqrt(noiseSums[c] / double(ringCount)) * 0.9;

    // 12. Blend towards the target by coverage and strength.
    for (int32_t y = 0; y < rh; ++y) {
        const int64_t iy = ry + y;
        for (int32_t x = 0; x < rw; ++x) {
            const size_t f = size_t(y) * size_t(rw) + size_t(x);
            if (s.labels[f] != kMasked) continue;
            const int64_t ix = rx + x;
            uint8_t* p = pixels + uint64_t(iy) * stride + uint64_t(ix) * 4;
            const float* diff = s.field + f * 4;
            uint8_t source[4] = {0, 0, 0, 0};
            double g = 0;
            // The source pixel lies in the displaced copy outside the region, so it is the
            // original byte even while masked pixels are being overwritten.
            if (hasSource) {
                const uint8_t* src = PixelAt(pixels, stride, ix + ox, iy + oy);
                for (int c = 0; c < 4; ++c) source[c] = src[c];
            } else {
                // The pixel's image index, taken modulo 2^32 and hashed with the seed, so the same
                // position and seed always give the same g.
                const uint32_t i = uint32_t(uint64_t(iy) * uint64_t(W) + uint64_t(ix));
                const uint32_t h = HashMix(HashMix(i) ^ seed);
                const double u1 = UnitFromHash(HashMix(h));
                const double u2 = UnitFromHash(HashMix(h ^ 0x68E31DA4u));
                // Box-Muller: two hashed uniforms give one standard normal value.
                g = std::sqrt(-2 * std::log(1 - u1)) * std::cos(u2 * (2 * std::numbers::pi));
            }
            // w is the mask byte's share of 255 times strength. Byte 255 at strength 0.5 moves a
            // channel from 100 towards a target of 200 and lands at 150.
            const double w = mask[uint64_t(iy) * uint64_t(W) + uint64_t(ix)] / 255.0 * double(strength);
            const double targetA = float(source[3]) + diff[3];
            const double oldA = p[3];
            // Alpha is blended first because it is the upper limit of each colour channel, which
            // keeps the colours premultiplied.
            const uint8_t a = RoundClamped(oldA + (targetA - oldA) * w, 255.0);
            for (int c = 0; c < 3; ++c) {
                const double target = double(float(source[c]) + diff[c]) + g * sigma[c];
                const double old = p[c];
                p[c] = RoundClamped(old + (target - old) * w, double(a));
            }
            p[3] = a;
        }
    }
    return 0;
}

}  // namespace ormolite::PixelKernels
