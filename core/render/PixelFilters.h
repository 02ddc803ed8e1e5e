#pragma once
// Pixel filters over whole buffers. Rules common to every filter here:
//  - Filters are pure: they read a premultiplied buffer and return a new buffer of the same size. The
//    source is neither changed nor released; a deferred source is read through a copy, never made whole.
//  - Pixels outside a buffer count as transparent black, so blurs fade towards the buffer's edges
//    (nothing is renormalised at the border).
//  - All four channels are filtered alike, on the premultiplied values; a colour never exceeds its alpha.
//  - Work is split over rows, bands of rows or column strips with ParallelFor; every output byte depends
//    only on the input, so the bytes are the same at any thread count.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/WorkProgress.h"
#include "core/model/FilterSettings.h"

namespace ormolite::PixelFilters {

// One filter over the whole buffer, from the settings' Normalized copy. `scale` is the number of buffer
// pixels per pixel of the layer's own image (a preview at half size passes 0.5; not finite or not above
// 0 counts as 1): only the blur radius, the blur length and the wave's measures follow it. `placement`
// says where the buffer lies in the layer's image for position-dependent adjustments (grain); without
// one it is (0, 0) at 1 / scale layer pixels per buffer pixel. Kind Adjustment, or a value outside the
// enumeration, gives a copy with the settings' adjustment (if any) applied. A progress is told how far
// the blurs have come (between bands and tiles) and may stop them (OperationCancelledError); the other
// filters look at it before they start.
PixelBufferRef Run(const PixelBufferPtr& pixels, FilterKind kind, const FilterSettings& settings, double scale,
                   const std::optional<PixelPlacement>& placement, WorkProgress* progress = nullptr);

// How many pixels the filter reaches beyond a pixel, from the normalized settings: GaussianBlur
// ceil(3 Radius + 2), MotionBlur ceil(Distance / 2 + 2), Wave ceil(Amplitude + 1), others 0.
int32_t Reach(FilterKind kind, const FilterSettings& settings);

// A full copy (a deferred buffer is copied without being made whole).
PixelBufferRef Copy(const PixelBufferPtr& pixels);

// Gaussian blur of standard deviation sigma (pixels). sigma <= 0 or NaN: a plain copy; 0 < sigma < 2:
// the exact kernel (TrueGaussian); sigma >= 2: three box-blur passes (BoxRadii), each horizontal then
// vertical, in integers, so large blurs cost the same whatever their size. The passes run fused in
// bands of rows, in place in the result (no full-size scratch buffer), with exactly the bytes of
// BoxHorizontal followed by BoxVertical. A progress counts the bands of the passes and may stop them
// (OperationCancelledError).
PixelBufferRef GaussianBlur(const PixelBufferPtr& source, double sigma, WorkProgress* progress = nullptr);

// The exact separable Gaussian: weights exp(-i^2 / (2 sigma^2)) for |i| <= ceil(3 sigma), normalised to
// sum 1, horizontally then vertically. sigma must be positive and finite.
PixelBufferRef TrueGaussian(const PixelBufferPtr& source, double sigma);

// One separable pass of an odd-length kernel from source into destination (same size, distinct buffers),
// in a double accumulator per channel. Taps outside the buffer are skipped. Alpha = min(255, rounded
// sum), colour = min(alpha, rounded sum), rounded half away from zero.
void Convolve(PixelBuffer& source, PixelBuffer& destination, std::span<const double> kernel, bool horizontal);

// The radii of `count` boxes whose succession approximates a Gaussian of standard deviation sigma. Box
// widths beyond 2^30 are limited to that (a box that wide already clears any buffer to transparent).
std::vector<int32_t> BoxRadii(double sigma, int32_t count);

// Box blur of radius b along rows (columns): the running sum over [x - b, x + b] clipped to the buffer,
// output (sum + b) / (2b + 1) in integers: the divisor is the full window even where it is clipped.
void BoxHorizontal(PixelBuffer& source, PixelBuffer& destination, int32_t radius);
void BoxVertical(PixelBuffer& source, PixelBuffer& destination, int32_t radius);

// Motion blur over a line of `distance` pixels at `angle` degrees counter-clockwise from the horizontal
// as seen on screen (y grows downwards): n = ceil(distance) + 1 taps spread evenly and centred, each a
// Bilinear sample rounded to bytes; alpha = round(sum / taps), colour = min(alpha, round(sum / taps)),
// halves away from zero. A distance not above 1 (or NaN) gives a plain copy. A progress counts the tiles
// and may stop them (OperationCancelledError).
PixelBufferRef MotionBlur(const PixelBufferPtr& pixels, double distance, double angle, WorkProgress* progress = nullptr);
// The names of the inner loops of the motion blur this processor can run, widest first ("avx512", "avx2",
// "narrow"), and the blur on one of them (the widest when the name is not among them), so that tests can
// hold each to the same bytes.
std::vector<std::string> MotionBlurPaths();
PixelBufferRef MotionBlurOnPath(const PixelBufferPtr& pixels, double distance, double angle, std::string_view path,
                                WorkProgress* progress = nullptr);

// Radial lens correction through PixelKernels::LensCorrection: a destination pixel at offset d from the
// centre samples the source at centre + d (1 - |d|^2 amount / ((w/2)^2 + (h/2)^2)).
PixelBufferRef Lens(const PixelBufferPtr& pixels, double amount);

// Mixes the filtered `after` back towards the unfiltered `before` by one level per pixel of `after`,
// row by row: where the level v is not 255 each byte becomes ((255 - v) before + v after + 127) / 255.
// Level 255 keeps the filtered pixel, 0 restores the unfiltered one. `before` must be at least as large
// as `after` (pixel (0, 0) of both coincide).
void Confine(PixelBuffer& before, PixelBuffer& after, std::span<const uint8_t> levels);

// The bilinear sample at (x, y), pixel centres at half-integers, in double precision: each channel is
// ((1 - tx) P00 + tx P10)(1 - ty) + ((1 - tx) P01 + tx P11) ty rounded half away from zero, P being the
// stored byte or 0 outside the buffer. The buffer must be plain (materialised).
void Bilinear(const PixelBuffer& pixels, double x, double y, uint8_t out[4]);

}  // namespace ormolite::PixelFilters
