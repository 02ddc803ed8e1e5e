#pragma once
// Inputs shared by the benchmarks.
#include <cstdint>

#include "core/kernels/PixelKernels.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite::bench {

// An opaque image whose every pixel differs from its neighbours (red follows x, green y, blue x ^ y), so
// a frame that samples the wrong pixels shows it. The caller owns the reference.
inline PixelBufferRef Ramps(int side) {
    PixelBufferRef image = PixelBuffer::Allocate(side, side);
    for (int y = 0; y < side; ++y) {
        uint8_t* row = image->Row(y).data();
        for (int x = 0; x < side; ++x) {
            row[x * 4 + 0] = uint8_t(x);
            row[x * 4 + 1] = uint8_t(y);
            row[x * 4 + 2] = uint8_t(x ^ y);
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// An opaque image with smooth gradients and a little noise, so that compression, matching and resampling
// see something close to a photograph. The caller owns the reference.
inline PixelBufferRef PhotoLike(int w, int h) {
    PixelBufferRef image = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        auto row = image->Row(y);
        for (int x = 0; x < w; ++x) {
            uint32_t n = PixelKernels::HashMix(uint32_t(y * w + x));
            row[x * 4 + 0] = uint8_t((x / 7 + (n & 15)) & 255);
            row[x * 4 + 1] = uint8_t((y / 5 + ((n >> 4) & 15)) & 255);
            row[x * 4 + 2] = uint8_t(((x + y) / 9 + ((n >> 8) & 15)) & 255);
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// A layer showing `image` with its top left corner at (x, y), drawn at `scale`.
inline ImageLayer Placed(const PixelBufferPtr& image, double x, double y, double scale = 1) {
    ImageLayer layer;
    layer.Image = image;
    layer.Transform = LayerTransform{{x, y}, {image->Width() * scale, image->Height() * scale}};
    return layer;
}

}  // namespace ormolite::bench
