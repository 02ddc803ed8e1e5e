#pragma once
// The painting kernels: source-over of straight colours, plain or varying as a two-colour gradient,
// through a one-byte coverage plane. The shape, gradient, mask and fill tools all end here.
//
// The arithmetic is the painting contract, in doubles, with the operand order written below (the tools'
// reference path computes the same expressions one pixel at a time and must match byte for byte):
//   k = coverage / 255 * opacity              (opacity already within 0..1, never NaN)
//   l = k * A / 255                           (A: the straight colour's alpha)
//   channel' = round(c * l + channel * (1 - l)), alpha' = round(255 * l + alpha * (1 - l))
// rounded half away from zero and clamped to 0..255. Both products are non-negative, so the rounding is
// a truncation of v + 0.49999999999999994. l = 0 leaves a pixel as it was and l = 1 writes the colour
// itself, exactly, which is what lets the loops skip or copy those pixels.
//
// A gradient's colour at pixel (x, y), with (dx, dy) = to - from and (px, py) = (x + 0.5, y + 0.5) - from:
//   linear t = (dx * px + dy * py) / (dx * dx + dy * dy), 1 when that denominator is not above 0;
//   radial t = sqrt(px * px + py * py) / sqrt(dx * dx + dy * dy), 1 when that length is not above 0;
//   t clamped to 0..1 (NaN, from overflowing coordinates, counts as 1);
//   channel = round((end - start) * t + start) for R, G, B and A, straight.
// The general rules of the kernel library (PixelKernels.h) hold: no exceptions, no state, no threads.
#include <cmath>
#include <cstdint>

namespace ormolite::PixelKernels {

// round(a * t + b * (1 - t)) clamped to 0..255; NaN gives 0.
inline uint8_t MixChannel(int32_t a, int32_t b, double t) noexcept {
    const double v = std::trunc(double(a) * t + double(b) * (1 - t) + 0.49999999999999994);
    if (!(v > 0)) {
        // Negative sums round half away from zero too; they clamp to 0 all the same.
        return 0;
    }
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// round((b - a) * t + a) clamped to 0..255; NaN gives 0.
inline uint8_t RampChannel(uint8_t a, uint8_t b, double t) noexcept {
    const double v = double(int32_t(b) - int32_t(a)) * t + double(a);
    const double r = std::trunc(v + std::copysign(0.49999999999999994, v));
    if (!(r > 0)) return 0;
    return r >= 255 ? 255 : static_cast<uint8_t>(r);
}

struct GradientRamp {
    double FromX = 0, FromY = 0;  // the start point
    double Dx = 0, Dy = 0;        // end point minus start point
    bool Radial = false;
    uint8_t Start[4] = {0, 0, 0, 0};  // straight R, G, B, A at t = 0
    uint8_t End[4] = {0, 0, 0, 0};    // at t = 1
};

// Clamps t to 0..1 with NaN counting as 1.
inline double ClampRamp(double t) noexcept {
    t = t < 1 ? t : 1;
    return t > 0 ? t : 0;
}

// The ramp position t of pixel (x, y), already clamped.
inline double RampPosition(const GradientRamp& ramp, int32_t x, int32_t y) noexcept {
    const double px = (double(x) + 0.5) - ramp.FromX, py = (double(y) + 0.5) - ramp.FromY;
    if (ramp.Radial) {
        const double length = std::sqrt(ramp.Dx * ramp.Dx + ramp.Dy * ramp.Dy);
        return ClampRamp(length <= 0 ? 1 : std::sqrt(px * px + py * py) / length);
    }
    const double den = ramp.Dx * ramp.Dx + ramp.Dy * ramp.Dy;
    return ClampRamp(den <= 0 ? 1 : (ramp.Dx * px + ramp.Dy * py) / den);
}

// Paints the straight colour (R, G, B, A) through the coverage over a width x height area. `coverage`
// has its own stride in bytes.
void PaintColour(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, const uint8_t* coverage,
                 int32_t coverageStride, const uint8_t colour[4], double opacity) noexcept;

// The strengths l of every coverage byte v and straight alpha a at index (v << 8) | a, for PaintRamp;
// `levels` must hold RampLevelCount doubles. Worth building once per fill when the area is large.
constexpr int32_t RampLevelCount = 65536;
void RampLevels(double opacity, double* levels) noexcept;

// Paints the ramp through the coverage; the area's first pixel is pixel (left, top) of the ramp's plane.
// `levels` (from RampLevels with the same opacity) saves a division per pixel; null computes directly,
// with the same bytes.
void PaintRamp(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t left, int32_t top,
               const uint8_t* coverage, int32_t coverageStride, const GradientRamp& ramp, double opacity,
               const double* levels = nullptr) noexcept;

}  // namespace ormolite::PixelKernels
