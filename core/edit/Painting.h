#pragma once
// The common fill of the editor: a straight colour, or a colour that varies per pixel, laid source-over
// onto a rectangle of a premultiplied buffer through a coverage mask of one byte per pixel. Shapes, mask
// filling, the fill command and the automation fills paint through it; the arithmetic is stated once in
// core/kernels/PaintKernels.h.
//
// Coverage masks are exactly region.Width x region.Height bytes, row-major over the region (the region's
// own coordinates, also where it reaches past the target). 0 leaves a pixel alone, 255 applies the full
// colour. Opacity is clamped to 0..1; a NaN opacity paints nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/model/DocumentSelection.h"

namespace ormolite::Painting {

// One colour. Fails with an argument error naming "coverage" when the mask has the wrong size, before
// any pixel changes. A deferred target is materialised first.
void Fill(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage, Rgba colour,
          double opacity);

// A colour per pixel, called with target coordinates, row by row, only where coverage and opacity are
// above zero (so a gradient or a pattern is computed only where it shows). Runs on the caller's thread.
void Fill(PixelBuffer& target, const PixelRect& region, std::span<const uint8_t> coverage,
          const std::function<Rgba(int32_t, int32_t)>& colour, double opacity);

// round(a * t + b * (1 - t)) half away from zero, clamped to 0..255.
uint8_t Mix(int32_t a, int32_t b, double t);

// The selection's coverage over the region, multiplied by the second selection's where one is given
// (byte * byte / 255, integer division: the intersection of the two).
std::vector<uint8_t> CoverageFor(const DocumentSelection& selection, const PixelRect& region,
                                 const DocumentSelection* second = nullptr);

// Multiplies coverage bytes by the selection's over the same region (byte * byte / 255, integer
// division); nothing without a selection.
void Restrict(std::span<uint8_t> coverage, const PixelRect& region, const DocumentSelection* selection);

// Opacity as painted: clamped to 0..1, NaN as 0.
double PaintedOpacity(double opacity);

// Checks the mask size and clips the region to the target: the part to paint, or none when nothing of
// the region lies on the target.
std::optional<PixelRect> PaintedPart(const PixelBuffer& target, const PixelRect& region,
                                     std::span<const uint8_t> coverage);

}  // namespace ormolite::Painting
