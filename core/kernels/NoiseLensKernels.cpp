#include "core/kernels/NoiseLensKernels.h"

#include <cmath>

#include "core/base/Numeric.h"

namespace ormolite::PixelKernels {
namespace {

// The logarithm and cosine of the Gaussian are evaluated in double and rounded to single precision:
// that is the correctly rounded single-precision value in all but vanishingly rare cases, whereas the
// single-precision library functions of different C runtimes may differ in the last bit.
inline float LogF(float x) noexcept { return static_cast<float>(std::log(static_cast<double>(x))); }
inline float CosF(float x) noexcept { return static_cast<float>(std::cos(static_cast<double>(x))); }

}  // namespace

void AddNoise(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, float amount, int32_t gaussian,
              int32_t monochromatic, uint32_t seed) noexcept {
    if (amount != amount) return;  // a NaN amount adds nothing rather than blackening the image
    const float scale = (amount / 100.0f) * 127.5f;
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        // The index wraps modulo 2^32 for areas above 2^32 pixels.
        const uint32_t rowIndex = static_cast<uint32_t>(y) * static_cast<uint32_t>(width);
        for (uint64_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 0) continue;
            const uint32_t base = HashMix(HashMix(rowIndex + static_cast<uint32_t>(x)) ^ seed);
            const float af = static_cast<float>(a);
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t h = monochromatic ? base : base + c * 0x9E3779B9u;
                const float u = UnitFromHashF(HashMix(h));
                float n;
                if (gaussian) {
                    const float angle = UnitFromHashF(HashMix(h ^ 0x68E31DA4u)) * 6.2831855f;
                    n = std::sqrt(-2.0f * LogF(1.0f - u)) * CosF(angle) * scale * 0.6666667f;
                } else {
                    n = (u + u - 1.0f) * scale;
                }
                float v = static_cast<float>(p[c] * 255u) / af + n;
                v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
                p[c] = static_cast<uint8_t>(std::round(af * v / 255.0f));
            }
        }
    }
}

void LensCorrection(const uint8_t* source, uint8_t* destination, uint64_t width, uint64_t height, uint64_t stride,
                    double amount) noexcept {
    if (width == 0 || height == 0) return;
    const double w = static_cast<double>(width), h = static_cast<double>(height);
    const double cx = w * 0.5, cy = h * 0.5;
    const double r2 = cy * cy + cx * cx;
    for (uint64_t i = 0; i < height; ++i) {
        uint8_t* out = destination + i * stride;
        const double dy = (static_cast<double>(i) + 0.5) - cy;
        for (uint64_t j = 0; j < width; ++j, out += 4) {
            const double dx = (static_cast<double>(j) + 0.5) - cx;
            const double k = 1 - ((dx * dx + dy * dy) * amount) / r2;
            const double sx = k * dx + cx - 0.5;
            const double sy = k * dy + cy - 0.5;
            double sum[4] = {0, 0, 0, 0};
            // Entirely outside (or not a position at all, for a non-finite amount): transparent.
            if (sx > -1.0 && sx < w && sy > -1.0 && sy < h) {
                const double floorX = std::floor(sx), floorY = std::floor(sy);
                const int64_t x0 = static_cast<int64_t>(floorX), y0 = static_cast<int64_t>(floorY);
                const double fx = sx - floorX, fy = sy - floorY;
                const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                const int64_t xs[4] = {x0, x0 + 1, x0, x0 + 1};
                const int64_t ys[4] = {y0, y0, y0 + 1, y0 + 1};
                for (int s = 0; s < 4; ++s) {
                    if (weights[s] == 0 || xs[s] < 0 || ys[s] < 0 || xs[s] >= int64_t(width) || ys[s] >= int64_t(height))
                        continue;
                    const uint8_t* in = source + uint64_t(ys[s]) * stride + uint64_t(xs[s]) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += weights[s] * in[c];
                }
            }
            for (int c = 0; c < 4; ++c) {
                const double v = RoundHalfAway(sum[c]);
                out[c] = static_cast<uint8_t>(v > 255.0 ? 255.0 : v);
            }
        }
    }
}

}  // namespace ormolite::PixelKernels
