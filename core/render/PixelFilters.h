#pragma once
// Pixel filters over whole buffers. Rules common to every filter here:
//  - Filters are pure: they read a premultiplied buffer and return a new buffer of the same size. The
//    source is neither changed nor released; a deferred source is
//    read through a copy, never made whole.
//  - Pixels outside a buffer count as transparent black, so blurs fade towards the buffer's edges
//    (nothing is renormalised at the border).
//  - All four channels are filtered alike, on the premultiplied values; a colour never exceeds its alpha.
//  - Work is split over rows or column strips with ParallelFor; every output byte depends only on the
//    input, so the bytes are the same at any thread count.
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite::PixelFilters {

// A full copy (a deferred buffer is copied without being made whole).
PixelBufferRef Copy(const PixelBufferPtr& pixels);

// Gaussian blur of standard deviation sigma (pixels). sigma <= 0 or NaN: a plain copy; 0 < sigma < 2:
// the exact kernel (TrueGaussian); sigma >= 2: three box-blur passes (BoxRadii), each horizontal then
// vertical, in integers, so large blurs cost the same whatever their size.
PixelBufferRef GaussianBlur(const PixelBufferPtr& source, double sigma);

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

}  // namespace ormolite::PixelFilters
