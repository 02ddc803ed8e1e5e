/*
 * Paints a straight colour, or a linear or radial gradient, onto interleaved four-byte pixels by
 * source-over, weighted per pixel by a coverage byte and an opacity. Both painters walk rows in
 * chunks of Chunk pixels and skip chunks whose coverage is all zero. They fill per-pixel colour
 * and strength arrays and hand them to MixRun for blending. RampLevels precomputes PaintRamp's
 * strength table for one opacity; passing it gives the same values as null, since both use the
 * same formula in the same order.
 */
#include "core/kernels/PaintKernels.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ormolite::PixelKernels {

namespace {

// Adding Half and truncating rounds non-negative values to the nearest integer while
// 0.49999999999999994 itself stays 0. Adding 0.5 would round that sum up to 1.0 and truncate to 1.
constexpr double Half = 0.49999999999999994;  // the largest double below 0.5
// Length of the stack arrays that each chunk is built in.
constexpr int32_t Chunk = 64;

// k = coverage / 255 * opacity for every coverage byte.
void StrengthTable(double opacity, double* table) noexcept {
    for (int32_t v = 0; v < 256; ++v) table[v] = double(v) / 255 * opacity;
}

// Source-over of `count` straight colours (SoA, doubles) at strengths l onto interleaved pixels. l is
// never below 0 nor above 1, so both products are non-negative and the rounding is a truncation.
void MixRun(uint8_t* px, int32_t count, const double* r, const double* g, const double* b, const double* l) noexcept {
    for (int32_t i = 0; i < count; ++i) {
        const double li = l[i];
        const double rest = 1 - li;
        uint8_t* p = px + 4 * i;
        const double vr = r[i] * li + double(p[0]) * rest + Half;
        const double vg = g[i] * li + double(p[1]) * rest + Half;
        const double vb = b[i] * li + double(p[2]) * rest + Half;
        // Alpha mixes towards 255 because the painted colour is opaque before strength l applies;
        // with l = 1 every channel becomes the painted value.
        const double va = 255.0 * li + double(p[3]) * rest + Half;
        // min guards only the top end, since l in 0..1 keeps every value non-negative.
        p[0] = static_cast<uint8_t>(std::min(int32_t(vr), 255));
        p[1] = static_cast<uint8_t>(std::min(int32_t(vg), 255));
        p[2] = static_cast<uint8_t>(std::min(int32_t(vb), 255));
        p[3] = static_cast<uint8_t>(std::min(int32_t(va), 255));
    }
}

bool AllZero(const uint8_t* coverage, int32_t count) noexcept {
    for (int32_t i = 0; i < count; ++i)
        if (coverage[i] != 0) return false;
    return true;
}

}  // namespace

void PaintColour(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, const uint8_t* coverage,
                 int32_t coverageStride, const uint8_t colour[4], double opacity) noexcept {
    // Nothing is painted when the colour is fully transparent or the opacity is zero, negative or
    // NaN.
    if (width <= 0 || height <= 0 || colour[3] == 0 || !(opacity > 0)) return;
    double strength[256];
    StrengthTable(opacity, strength);
    // l depends on the coverage byte only: one table, and the colour's own channels as doubles.
    double level[256];
    // Coverage 255, opacity 1 and colour alpha 128 give l = 128 / 255, about 0.502.
    for (int32_t v = 0; v < 256; ++v) level[v] = strength[v] * double(colour[3]) / 255;
    const double cr = colour[0], cg = colour[1], cb = colour[2];
    double r[Chunk], g[Chunk], b[Chunk], l[Chunk];
    std::fill_n(r, Chunk, cr);
    std::fill_n(g, Chunk, cg);
    std::fill_n(b, Chunk, cb);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + int64_t(y) * stride;
        const uint8_t* cov = coverage + int64_t(y) * coverageStride;
        for (int32_t x0 = 0; x0 < width; x0 += Chunk) {
            const int32_t n = std::min(Chunk, width - x0);
            if (AllZero(cov + x0, n)) continue;
            for (int32_t i = 0; i < n; ++i) l[i] = level[cov[x0 + i]];
            MixRun(row + 4 * x0, n, r, g, b, l);
        }
    }
}

// Fills 65536 doubles, indexed by coverage << 8 | gradient alpha, so levels must hold that many.
void RampLevels(double opacity, double* levels) noexcept {
    double strength[256];
    StrengthTable(opacity, strength);
    for (int32_t v = 0; v < 256; ++v)
        for (int32_t a = 0; a < 256; ++a) levels[(v << 8) | a] = strength[v] * double(a) / 255;
}

void PaintRamp(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t left, int32_t top,
               const uint8_t* coverage, int32_t coverageStride, const GradientRamp& ramp, double opacity,
               const double* levels) noexcept {
    if (width <= 0 || height <= 0 || !(opacity > 0)) return;
    double strength[256];
    StrengthTable(opacity, strength);
    const double s[4] = {double(ramp.Start[0]), double(ramp.Start[1]), double(ramp.Start[2]), double(ramp.Start[3])};
    const double d[4] = {double(int32_t(ramp.End[0]) - ramp.Start[0]), double(int32_t(ramp.End[1]) - ramp.Start[1]),
                         double(int32_t(ramp.End[2]) - ramp.Start[2]), double(int32_t(ramp.End[3]) - ramp.Start[3])};
    // den is the squared length of the ramp vector: linear t divides by it, radial t by its square
    // root.
    const double den = ramp.Dx * ramp.Dx + ramp.Dy * ramp.Dy;
    const double length = std::sqrt(den);
    // A zero-length ramp paints its end colour everywhere, because t is set to 1.
    const bool flat = ramp.Radial ? length <= 0 : den <= 0;
    double t[Chunk], c[4][Chunk], l[Chunk];
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + int64_t(y) * stride;
        const uint8_t* cov = coverage + int64_t(y) * coverageStride;
        // Pixel centres are sampled at +0.5 and measured from the ramp's start; left and top place
        // the area in ramp space.
        const double py = (double(top + y) + 0.5) - ramp.FromY;
        const double dyPy = ramp.Dy * py, pyPy = py * py;
        for (int32_t x0 = 0; x0 < width; x0 += Chunk) {
            const int32_t n = std::min(Chunk, width - x0);
            if (AllZero(cov + x0, n)) continue;
            const double base = double(left + x0);
            if (flat) {
                std::fill_n(t, n, 1.0);
            } else if (ramp.Radial) {
                for (int32_t i = 0; i < n; ++i) {
                    const double px = ((base + double(i)) + 0.5) - ramp.FromX;
                    t[i] = px * px + pyPy;
                }
                // Square roots are correctly rounded in SSE2 as in the library: the same values, two at a
                // time and without the library's error-reporting branch.
                int32_t i = 0;
#if defined(__SSE2__)
                for (; i + 2 <= n; i += 2) _mm_storeu_pd(t + i, _mm_sqrt_pd(_mm_loadu_pd(t + i)));
#endif
                for (; i < n; ++i) t[i] = std::sqrt(t[i]);
                for (i = 0; i < n; ++i) t[i] = t[i] / length;
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    const double px = ((base + double(i)) + 0.5) - ramp.FromX;
                    // Linear t is the projection onto the ramp vector: with Dx = 100 and Dy = 0, a
                    // centre 25 to the right of the start gives t = 0.25.
                    t[i] = (ramp.Dx * px + dyPy) / den;
                }
            }
            for (int32_t i = 0; i < n; ++i) {
                double v = t[i] < 1 ? t[i] : 1;  // NaN counts as 1
                t[i] = v > 0 ? v : 0;
            }
            // Each channel of the straight colour; (end - start) * t + start lies between the two ends,
            // so the rounding is a truncation here as well.
            for (int32_t ch = 0; ch < 4; ++ch) {
                for (int32_t i = 0; i < n; ++i) c[ch][i] = double(int32_t(d[ch] * t[i] + s[ch] + Half));
            }
            if (levels) {
                // The gradient's own alpha enters the strength, so the more transparent parts of a
                // ramp paint less.
                for (int32_t i = 0; i < n; ++i) l[i] = levels[(int32_t(cov[x0 + i]) << 8) | int32_t(c[3][i])];
            } else {
                for (int32_t i = 0; i < n; ++i) l[i] = strength[cov[x0 + i]] * c[3][i] / 255;
            }
            MixRun(row + 4 * x0, n, c[0], c[1], c[2], l);
        }
    }
}

}  // namespace ormolite::PixelKernels
