#pragma once
// Adjustment kernels: the per-pixel work of gradient map, grain and the lookup curves, and histogram
// counting. All four change colour only; alpha is never written, and pixels with alpha 0 are skipped.
// Each works row by row on its own, so a caller may split an area into bands and run them in parallel
// with the same bytes as one call (for Grain, give each band the document origin of its first pixel).
#include <cstdint>

#include "core/kernels/PixelKernels.h"

namespace ormolite::PixelKernels {

// Recolours each pixel by its integer luminance through `table`: 256 entries of straight (R, G, B),
// 768 bytes in all.
void GradientMap(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, const uint8_t* table) noexcept;

// Adds monochrome film grain fixed to document positions: two octaves of value noise hashed from
// document cells, `size` document pixels a cell for the smooth octave and one document pixel for the
// fine one, mixed by `roughness` (percent). `amount` is the strength in percent; (originX, originY) is
// the document position of the area's top-left pixel corner and `scale` the document pixels one area
// pixel spans. Single precision except the document coordinates.
void Grain(uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, double amount, double size,
           double roughness, uint32_t seed, double originX, double originY, double scale) noexcept;

// Runs `count` packed pixels through three curves: `tables` is 768 floats, the red, green and blue
// curves in that order; entry v is the output level (0 to 1) for unpremultiplied input level v.
void ApplyLookup(uint8_t* pixels, uint64_t count, const float* tables) noexcept;

// Adds `count` packed pixels to `bins` (1,024 doubles, never cleared): composite 0-255, red 256-511,
// green 512-767, blue 768-1023. Each pixel weighs alpha / 255, times coverage / 255 when `coverage`
// (one byte a pixel) is given; the composite bins get a third of the weight for each of R, G and B.
void Histogram(const uint8_t* pixels, const uint8_t* coverage, uint64_t count, double* bins) noexcept;

}  // namespace ormolite::PixelKernels
