#include "core/kernels/AlphaKernels.h"

namespace ormolite::PixelKernels {

void ExtractAlpha(const uint8_t* pixels, uint64_t stride, uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride;
        uint8_t* out = plane + y * planeStride;
        for (uint64_t x = 0; x < width; ++x) out[x] = p[x * 4 + 3];
    }
}

void RestoreAlpha(uint8_t* pixels, uint64_t stride, const uint8_t* plane, uint64_t planeStride, uint64_t width,
                  uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        const uint8_t* in = plane + y * planeStride;
        for (uint64_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = in[x];
            p[0] = PremultiplyByte(p[0], a);
            p[1] = PremultiplyByte(p[1], a);
            p[2] = PremultiplyByte(p[2], a);
            p[3] = uint8_t(a);
        }
    }
}

void MakeOpaque(uint8_t* pixels, uint64_t stride, uint64_t width, uint64_t height) noexcept {
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        for (uint64_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 255) continue;
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                p[0] = UnpremultiplyByte(p[0], a);
                p[1] = UnpremultiplyByte(p[1], a);
                p[2] = UnpremultiplyByte(p[2], a);
            }
            p[3] = 255;
        }
    }
}

void OpaqueBounds(const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride, uint64_t bounds[4]) noexcept {
    uint64_t left = width, top = height, right = 0, bottom = 0;
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * stride;
        uint64_t j = 0;
        while (j < width && row[j * 4 + 3] == 0) ++j;
        if (j == width) continue;
        uint64_t k = width;
        while (row[(k - 1) * 4 + 3] == 0) --k;
        if (j < left) left = j;
        if (y < top) top = y;
        if (k > right) right = k;
        bottom = y + 1;
    }
    if (right == 0) left = top = 0;
    bounds[0] = left;
    bounds[1] = top;
    bounds[2] = right;
    bounds[3] = bottom;
}

}  // namespace ormolite::PixelKernels
