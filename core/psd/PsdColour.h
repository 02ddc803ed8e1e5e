#pragma once
// Colour of PSD planes: every mode the reader accepts ends as RGB (RGB; CMYK from its inverted inks; Lab
// from a D50 white; greyscale, bitmap and duotone as grey; indexed through its palette), and the
// composite of a file without layers as premultiplied pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/psd/PsdFile.h"

namespace ormolite::PsdColour {

// Packed sRGB (red bits 0-7, green 8-15, blue 16-23) of CIE L*a*b* with a D50 white.
uint32_t FromLab(double l, double a, double b);

// The packed colour of pixel i in the file's mode; planes[k] is colour plane k or null (reads as 0).
uint32_t Colour(const PsdFile& file, std::span<const uint8_t* const> planes, int64_t i);

// Pixels [first, first + count) as straight RGB triples into `rgb` (3 x count bytes).
void ColourRun(const PsdFile& file, std::span<const uint8_t* const> planes, int64_t first, int64_t count,
               uint8_t* rgb);

// The composite as a canvas-sized premultiplied buffer (the caller owns one reference): colour planes,
// then the transparency plane when the layer count was stored negative; the white matte the format keeps
// under partly transparent pixels is taken out. Only the planes this needs are decoded.
PixelBufferRef Flattened(const PsdFile& file);

}  // namespace ormolite::PsdColour
