/*
 * Implements the brush kernels. BrushTipRow rasterises one row of the tip into bytes. BrushStamp
 * raises the coverage under that row and lists the pixels whose coverage grew. BrushLayColour,
 * BrushErase and BrushMix recompose only those listed pixels of the after row, using the before
 * row, the coverage, an optional selection and the table FillBrushTable builds once per stroke.
 * BoxBlurPass stands apart: a sliding-window mean run once per direction. Every byte goes through
 * ByteOf, so all paths round alike.
 */
#include "core/kernels/BrushKernels.h"

#include <cmath>

namespace ormolite::PixelKernels {

namespace {

// Half away from zero, clamped to 0..255; NaN gives 0. For 0 < v < 255 adding the largest double below
// one half and truncating is exactly RoundHalfAway.
inline uint8_t ByteOf(double v) noexcept {
    // Written as !(v > 0) so that NaN, for which every comparison is false, lands here and gives
    // 0.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    // Adding 0.5 instead would carry the largest double below one half up to 1; the constant keeps
    // it at 0.
    return static_cast<uint8_t>(static_cast<int32_t>(v + 0.49999999999999994));
}

// NaN fails v > 0 and so gives 0.
inline double Clamp01(double v) noexcept { return v > 0 ? (v < 1 ? v : 1) : 0; }

// m with the selection factor: (c / 255 * opacity) * (s / 255).
inline double StrengthAt(const BrushTable& table, uint8_t c, const uint8_t* selection, int32_t x) noexcept {
    const double m = table.Strength[c];
    // A selection byte of 255 multiplies by exactly 1.0, so m comes out unchanged.
    return selection ? m * (selection[x] / 255.0) : m;
}

}  // namespace

double BrushFalloff(double x) noexcept {
    // The Gaussian is shifted down by its value at x = 1 and rescaled, so x = 0 gives 1 and x = 1
    // gives 0. Beyond 1 the value goes negative and is clamped to 0.
    const double v = (std::exp(-2.5 * x * x) - BrushFalloffFloor) / (1 - BrushFalloffFloor);
    return v > 0 ? v : 0;
}

void BrushTipRow(uint8_t* row, int32_t size, int32_t j, double radius, double hardness) noexcept {
    const double r = radius;
    const double c = size / 2.0;
    // Radius of the fully solid centre of a soft tip; a hardness of 0 or below gives a core of 0.
    const double core = Clamp01(hardness) * r;
    // Pixels are sampled at their centres: for size 4, c = 2 and row j = 0 gives dy = -1.5.
    const double dy = j + 0.5 - c;
    for (int32_t i = 0; i < size; ++i) {
        const double dx = i + 0.5 - c;
        const double d = std::sqrt(dx * dx + dy * dy);
        double v;
        if (hardness >= 1) {
            // A ramp one pixel wide across the edge. For example r = 3, d = 3 gives 0.5, which
            // becomes 127.5 and rounds to 128.
            v = r + 0.5 - d;
        } else if (d <= core) {
            v = 1;
        } else if (d >= r) {
            v = 0;
        } else {
            const double span = r - core;
            // The floor keeps the division finite when hardness is just below 1 and core almost
            // equals r.
            v = BrushFalloff((d - core) / (span > 1e-9 ? span : 1e-9));
        }
        row[i] = ByteOf(Clamp01(v) * 255);
    }
}

int32_t BrushStamp(uint8_t* coverage, const uint8_t* tipRow, const int32_t* columns, int32_t count, bool hard,
                   int32_t* changed) noexcept {
    int32_t n = 0;
    if (hard) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t column = columns[i];
            // A negative column lies outside the tip, so the pixel is left alone.
            if (column < 0) continue;
            const uint8_t t = tipRow[column];
            // Only a strict rise is recorded, so `changed` holds just the pixels that need
            // recomposing.
            if (t > coverage[i]) {
                coverage[i] = t;
                changed[n++] = i;
            }
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t column = columns[i];
            if (column < 0) continue;
            const uint32_t t = tipRow[column];
            // t = 0 would give back a unchanged, so the arithmetic is skipped.
            if (t == 0) continue;
            const uint32_t a = coverage[i];
            // The subtracted term is at most 255 - a, so raised is never below a. Example: t =
            // 128, a = 128 gives 127 * 127 / 255 = 63, so raised = 192.
            const uint32_t raised = 255 - (255 - t) * (255 - a) / 255;
            if (raised != a) {
                coverage[i] = static_cast<uint8_t>(raised);
                changed[n++] = i;
            }
        }
    }
    return n;
}

void FillBrushTable(double opacity, const uint8_t colour[4], BrushTable& table) noexcept {
    for (int32_t c = 0; c < 256; ++c) {
        const double m = c / 255.0 * opacity;
        const double paint = m * colour[3] / 255;
        table.Strength[c] = m;
        table.Keep[c] = 1 - m;
        table.KeepPaint[c] = 1 - paint;
        table.Lay[c][0] = colour[0] * paint;
        table.Lay[c][1] = colour[1] * paint;
        table.Lay[c][2] = colour[2] * paint;
        // Lay is built with the same products in the same order as the per-pixel formulas, so both
        // paths give identical bytes.
        table.Lay[c][3] = 255 * paint;
    }
}

void BrushLayColour(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
                    const int32_t* list, int32_t count, const BrushTable& table, const uint8_t colour[4]) noexcept {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = list[k];
        const uint8_t* b = before + int64_t(x) * 4;
        uint8_t* a = after + int64_t(x) * 4;
        const uint8_t c = coverage[x];
        // Without a selection, m depends only on coverage, so the precomputed table terms apply
        // directly.
        if (!selection) {
            const double keep = table.KeepPaint[c];
            const double* lay = table.Lay[c];
            a[0] = ByteOf(lay[0] + b[0] * keep);
            a[1] = ByteOf(lay[1] + b[1] * keep);
            a[2] = ByteOf(lay[2] + b[2] * keep);
            a[3] = ByteOf(b[3] * keep + lay[3]);
            continue;
        }
        const double m = StrengthAt(table, c, selection, x);
        // A pixel with zero strength, for example one whose selection byte is 0, takes its before
        // bytes unchanged.
        if (!(m > 0)) {
            for (int ch = 0; ch < 4; ++ch) a[ch] = b[ch];
            continue;
        }
        const double paint = m * colour[3] / 255;
        const double keep = 1 - paint;
        a[0] = ByteOf(colour[0] * paint + b[0] * keep);
        a[1] = ByteOf(colour[1] * paint + b[1] * keep);
        a[2] = ByteOf(colour[2] * paint + b[2] * keep);
        a[3] = ByteOf(b[3] * keep + 255 * paint);
    }
}

void BrushErase(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
                const int32_t* list, int32_t count, const BrushTable& table) noexcept {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = list[k];
        const uint8_t* b = before + int64_t(x) * 4;
        uint8_t* a = after + int64_t(x) * 4;
        const double m = StrengthAt(table, coverage[x], selection, x);
        if (!(m > 0)) {
            for (int ch = 0; ch < 4; ++ch) a[ch] = b[ch];
            continue;
        }
        const double keep = 1 - m;
        for (int ch = 0; ch < 4; ++ch) a[ch] = ByteOf(b[ch] * keep);
    }
}

void BrushMix(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
              const uint8_t* sampled, const uint8_t* present, const int32_t* list, int32_t count,
              const BrushTable& table) noexcept {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = list[k];
        const uint8_t* b = before + int64_t(x) * 4;
        uint8_t* a = after + int64_t(x) * 4;
        const double m = StrengthAt(table, coverage[x], selection, x);
        // A missing sample means the pixel keeps its before value, just as zero strength does.
        if (!(m > 0) || (present && !present[x])) {
            for (int ch = 0; ch < 4; ++ch) a[ch] = b[ch];
            continue;
        }
        const uint8_t* s = sampled + int64_t(x) * 4;
        const double keep = 1 - m;
        // Example: m = 0.5, sampled 200, before 100 gives 150.
        for (int ch = 0; ch < 4; ++ch) a[ch] = ByteOf(s[ch] * m + b[ch] * keep);
    }
}

void BoxBlurPass(const uint8_t* source, uint64_t sourceStride, uint8_t* destination, uint64_t destinationStride,
                 int32_t width, int32_t height, int32_t n, bool horizontal) noexcept {
    if (width <= 0 || height <= 0) return;
    // With n = 0 the window holds only the pixel itself, so the line is copied unchanged.
    if (n < 0) n = 0;
    // Along a line of `length` pixels `step` bytes apart: a window of sums slid one pixel at a time.
    auto line = [n](const uint8_t* from, uint8_t* to, int32_t length, int64_t fromStep, int64_t toStep) {
        uint32_t sum[4] = {0, 0, 0, 0};
        int32_t lo = 0, hi = -1;  // the window [lo, hi] inside the line
        for (int32_t i = 0; i < length; ++i) {
            // The window is clipped at the ends of the line. With n = 1 and length 5, i = 0 uses
            // [0, 1] and so averages two pixels.
            const int32_t wantHi = i + n < length - 1 ? i + n : length - 1;
            const int32_t wantLo = i - n > 0 ? i - n : 0;
            while (hi < wantHi) {
                ++hi;
                const uint8_t* p = from + hi * fromStep;
                for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch];
            }
            while (lo < wantLo) {
                const uint8_t* p = from + lo * fromStep;
                for (int ch = 0; ch < 4; ++ch) sum[ch] -= p[ch];
                ++lo;
            }
            // Each sum is at most count * 255, which fits easily in 32 bits.
            const uint32_t count = static_cast<uint32_t>(hi - lo + 1);
            uint8_t* q = to + i * toStep;
            // Rounded mean: a sum of 3 over a count of 2 gives (3 + 1) / 2 = 2.
            for (int ch = 0; ch < 4; ++ch) q[ch] = static_cast<uint8_t>((sum[ch] + count / 2) / count);
        }
    };
    if (horizontal) {
        for (int32_t y = 0; y < height; ++y)
            line(source + uint64_t(y) * sourceStride, destination + uint64_t(y) * destinationStride, width, 4, 4);
    } else {
        // Vertical pass: each column is one line, with a step of one row's stride.
        for (int32_t x = 0; x < width; ++x)
            line(source + uint64_t(x) * 4, destination + uint64_t(x) * 4, height, int64_t(sourceStride),
                 int64_t(destinationStride));
    }
}

}  // namespace ormolite::PixelKernels
