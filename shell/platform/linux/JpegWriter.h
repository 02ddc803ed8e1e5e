#pragma once
// JpegWriter: a pixel buffer as a JPEG file in memory through libjpeg-turbo, the Linux counterpart of
// the window program's imaging-component writer, with the same flattening and quality rules:
//  - Flattening over the background (red, green, blue from 0 to 1): for premultiplied (R, G, B) and
//    alpha A, with k = (255 - A) / 255, each output byte is Byte(C + 255 * c * k), where Byte rounds
//    halves to even and caps to 0..255. That is "over" compositing: transparent pixels become the
//    background, opaque ones keep their colour.
//  - Quality: clamped to 0..1 (NaN reads as the usual 0.9), then q * 100 rounded half away from zero on
//    libjpeg's scale, where 0 means its lowest, 1. Baseline, 4:2:0 chroma, JFIF header, accurate DCT.
//  - Rows without transparency go to the library as they are (four-byte pixels, the fourth ignored);
//    only rows with transparency are flattened, into one row of working memory.
// Stateless; any thread. Failures of the library raise FormatError("The JPEG image could not be
// written: ...").
#include <array>
#include <cstdint>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite::shell {

class JpegWriter {
public:
    static std::vector<uint8_t> Encode(PixelBuffer& pixels, double quality, double red, double green, double blue);

    // The libjpeg quality (1 to 100) that a quality from 0 to 1 becomes.
    static int32_t LibraryQuality(double quality) noexcept;

    // Byte of every (alpha, premultiplied value) pair for one background channel, indexed alpha * 256 + value.
    using FlattenTable = std::array<uint8_t, 65536>;
    static FlattenTable TableFor(double background) noexcept;
    // The flattened R, G, B bytes of a whole buffer, row after row without padding (what is encoded).
    static std::vector<uint8_t> Flatten(PixelBuffer& pixels, double red, double green, double blue);
};

}  // namespace ormolite::shell
