#pragma once
// Brush-stroke kernels: the tip, the coverage a dab lays, the four ways a covered pixel is recomposed from
// the layer's pixels before the stroke, and the box blur of blur strokes.
//
// A stroke keeps, per tile, the pixels before the stroke (before), its result (after) and a coverage byte
// per pixel that only grows. A pixel's result is a pure function of its before pixel, its coverage, the
// selection byte and (clone, blur) a sampled pixel that does not change during the stroke, so only the
// pixels whose coverage a dab raised need recomposing: Stamp lists them and the compose kernels take the
// list. Rows are passed as pointers to the tile row's first pixel; list entries are pixel indices in it.
//
// Strength of a pixel: m = coverage / 255 * opacity * selection / 255 (the selection factor is 1 without a
// selection), evaluated left to right in doubles. Every byte is rounded half away from zero and clamped to
// 0..255. Products are written in the order the formulas below give; additions commute exactly.
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// exp(-2.5): where the soft falloff's Gaussian is cut.
inline constexpr double BrushFalloffFloor = 0.0820849986238988;

// max(0, (e^(-2.5 x^2) - e^(-2.5)) / (1 - e^(-2.5))): 1 at x = 0, 0 at x = 1.
double BrushFalloff(double x) noexcept;

// Row j of a size x size tip of radius r (finite, >= 0.5) and hardness h (finite): with c = size / 2 and
// d the distance of pixel centre (i + 0.5, j + 0.5) from (c, c), a hard tip (h >= 1) is
// clamp(r + 0.5 - d, 0, 1); a soft one is 1 within core = clamp(h, 0, 1) * r, 0 from r on and
// BrushFalloff((d - core) / max(1e-9, r - core)) between; each value times 255, rounded.
void BrushTipRow(uint8_t* row, int32_t size, int32_t j, double radius, double hardness) noexcept;

// Raises coverage[i] under the tip for i in [0, count): t = tipRow[columns[i]] (a negative column skips the
// pixel, as does t = 0); hard: max(a, t); soft: 255 - (255 - t) * (255 - a) / 255 (integer division).
// Writes the indices whose coverage grew into `changed` (room for count) and returns how many.
int32_t BrushStamp(uint8_t* coverage, const uint8_t* tipRow, const int32_t* columns, int32_t count, bool hard,
                   int32_t* changed) noexcept;

// Per-coverage strengths and colour terms of one stroke, made once by FillBrushTable.
struct BrushTable {
    double Strength[256];  // c / 255 * opacity
    double Keep[256];      // 1 - m (selection factor 1)
    double KeepPaint[256]; // 1 - m'
    double Lay[256][4];    // paint: colour channel * m' (R, G, B) and 255 * m' (alpha)
};

// opacity within 0..1; colour straight R, G, B, A.
void FillBrushTable(double opacity, const uint8_t colour[4], BrushTable& table) noexcept;

// Paint and heal marker: m' = m * colour.A / 255; R, G, B = colour * m' + before * (1 - m'), alpha =
// before.alpha * (1 - m') + 255 * m'. selection: null, or one byte per pixel of the row.
void BrushLayColour(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
                    const int32_t* list, int32_t count, const BrushTable& table, const uint8_t colour[4]) noexcept;

// Erase: each channel before * (1 - m).
void BrushErase(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
                const int32_t* list, int32_t count, const BrushTable& table) noexcept;

// Clone and blur: each channel sampled * m + before * (1 - m); where `present` is given and 0 the pixel
// keeps before. sampled has the row's layout.
void BrushMix(uint8_t* after, const uint8_t* before, const uint8_t* coverage, const uint8_t* selection,
              const uint8_t* sampled, const uint8_t* present, const int32_t* list, int32_t count,
              const BrushTable& table) noexcept;

// One pass of the stroke's box blur: every pixel, channel by channel, becomes the mean of the pixels from
// -n to +n along the direction that lie inside the width x height area, (sum + count / 2) / count. Source
// and destination must not overlap.
void BoxBlurPass(const uint8_t* source, uint64_t sourceStride, uint8_t* destination, uint64_t destinationStride,
                 int32_t width, int32_t height, int32_t n, bool horizontal) noexcept;

}  // namespace ormolite::PixelKernels
