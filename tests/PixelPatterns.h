#pragma once
// Deterministic test images for pixel filters and kernels.
#include <cstdint>
#include <vector>

#include "core/kernels/PixelKernels.h"
#include "core/base/PixelBuffer.h"

namespace ormolite::testing {

// Photo-like premultiplied pixels: smooth gradients plus hashed noise, so that neighbourhoods differ.
// alpha < 0 gives hashed alphas (including 0 and 255), otherwise every pixel has that alpha.
inline PixelBufferRef PatternImage(int w, int h, uint32_t seed, int alpha = 255) {
    auto buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        auto row = buffer->Row(y);
        for (int x = 0; x < w; ++x) {
            uint32_t n = PixelKernels::HashMix(uint32_t(y * w + x) ^ PixelKernels::HashMix(seed));
            uint32_t a = alpha >= 0 ? uint32_t(alpha) : ((n >> 24) < 40 ? 0u : (n >> 24) > 200 ? 255u : (n >> 24));
            uint32_t r = (x * 3 + (n & 31)) & 255, g = (y * 5 + ((n >> 5) & 31)) & 255, b = ((x + y) * 2 + ((n >> 10) & 63)) & 255;
            row[x * 4 + 0] = PixelKernels::PremultiplyByte(r, a);
            row[x * 4 + 1] = PixelKernels::PremultiplyByte(g, a);
            row[x * 4 + 2] = PixelKernels::PremultiplyByte(b, a);
            row[x * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    return buffer;
}

// The pixel bytes of a buffer, row after row without stride padding.
inline std::vector<uint8_t> PixelBytes(PixelBuffer& buffer) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(buffer.Width()) * buffer.Height() * 4);
    for (int y = 0; y < buffer.Height(); ++y) {
        auto row = buffer.Row(y);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

}  // namespace ormolite::testing
