#pragma once
// PreviewPictures: a rendered picture made ready to be looked at: brought to the size it is shown at, and
// laid on a backdrop so that transparency shows as a colour or a checkerboard. Every loop splits its rows
// into fixed bands, so the bytes are the same at any thread count.
#include <cstdint>

#include "core/base/PixelBuffer.h"

namespace ormolite {

class PreviewPictures {
public:
    // The backdrop level that stands for 8 x 8 checker squares of 255 (top-left) and 214.
    static constexpr int Checker = -1;

    // Nearest neighbour: output (j, i) copies source (min(j * W div w, W - 1), min(i * H div h, H - 1)).
    static PixelBufferRef Enlarged(PixelBuffer& image, int32_t width, int32_t height);
    // Box average: each output pixel is the truncated mean of the source box that maps onto it (at least
    // one source pixel a side); the same size gives a copy.
    static PixelBufferRef Downscaled(PixelBuffer& image, int32_t width, int32_t height);
    // Makes every pixel opaque over a backdrop level b (0 to 255, or Checker): each colour byte becomes
    // min(255, colour + b x (255 - alpha) div 255).
    static void LayOnBackdrop(PixelBuffer& image, int level);
};

}  // namespace ormolite
