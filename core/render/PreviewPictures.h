#pragma once
// PreviewPictures: a rendered picture made ready to be looked at: brought to the size it is shown at, and
// laid on a backdrop so that transparency shows as a colour or a checkerboard. Every loop splits its rows
// into fixed bands, so the bytes are the same at any thread count.
#include <cstdint>
#include <functional>
#include <memory>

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
    // A source's rows, `count` of them from `top`, as a buffer of the source's width.
    using SourceRows = std::function<PixelBufferRef(int32_t top, int32_t count)>;

    // Downscaled's picture (width x height, not larger than the source either way) of a sourceWidth x
    // sourceHeight source that is never held whole, and handed out in bands of its own rows, so that the
    // picture need not be held whole either. The source's rows are asked for top to bottom in bands of
    // one height (about `bandBytes`; the last may be shorter), each band let go before the next is asked
    // for; an output row whose box runs past a band keeps its sums for the next (exact integers, so the
    // bytes are Downscaled's).
    class Reduction {
    public:
        Reduction(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int64_t bandBytes,
                  SourceRows rows);
        ~Reduction();
        Reduction(const Reduction&) = delete;
        Reduction& operator=(const Reduction&) = delete;
        // Output rows top..top + count, asked for in order, each once.
        PixelBufferRef Rows(int32_t top, int32_t count);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
    // The whole picture of a Reduction.
    static PixelBufferRef Downscaled(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                                     int64_t bandBytes, const SourceRows& rows);
    // Makes every pixel opaque over a backdrop level b (0 to 255, or Checker): each colour byte becomes
    // min(255, colour + b x (255 - alpha) div 255). `firstRow` is the picture row the image's top row
    // stands for, where the image is a band of a larger picture (the checkerboard follows the picture).
    static void LayOnBackdrop(PixelBuffer& image, int level, int32_t firstRow = 0);
};

}  // namespace ormolite
