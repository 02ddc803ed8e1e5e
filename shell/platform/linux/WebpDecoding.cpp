// WebP through libwebp: a still image decodes straight into the buffer's rows; an animation's first
// frame comes from the animation decoder, composed on the animation's canvas as the format defines it.
// Straight alpha is premultiplied here with the project's rule (libwebp's own premultiplication rounds
// differently).
#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "shell/platform/linux/ImageDecoding.h"

namespace ormolite::shell {

namespace {

const char* StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "damaged data";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "suspended";
        case VP8_STATUS_USER_ABORT: return "aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
        default: return "damaged data";
    }
}

struct AnimationCloser {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame onto `image`, which has the canvas's size.
void FirstFrame(std::span<const uint8_t> bytes, PixelBuffer& image) {
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) ImageDecoding::Fail("WebP", "the decoder could not be set up");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimationCloser> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) ImageDecoding::Fail("WebP", "damaged animation");
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int64_t(info.canvas_width) != image.Width() ||
        int64_t(info.canvas_height) != image.Height())
        ImageDecoding::Fail("WebP", "damaged animation");
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp) || !pixels)
        ImageDecoding::Fail("WebP", "damaged animation frame");
    const size_t rowBytes = size_t(image.Width()) * 4;
    for (int32_t y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.Data() + int64_t(y) * image.Stride();
        std::memcpy(row, pixels + size_t(y) * rowBytes, rowBytes);
        ImageDecoding::PremultiplyRow(row, image.Width());
    }
}

}  // namespace

PixelBufferPtr ImageDecoding::Webp(std::span<const uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) Fail("WebP", StatusText(status));
    // The size is checked before the library takes memory for it (an animation's canvas included).
    PixelBufferRef image = NewFrame(features.width, features.height, "WebP");
    if (features.has_animation) {
        FirstFrame(bytes, *image);
        return image.Detach();
    }
    const size_t size = size_t(image->Stride()) * size_t(image->Height());
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image->Data(), size, image->Stride()))
        Fail("WebP", "damaged data");
    if (features.has_alpha)
        for (int32_t y = 0; y < image->Height(); ++y)
            PremultiplyRow(image->Data() + int64_t(y) * image->Stride(), image->Width());
    return image.Detach();
}

}  // namespace ormolite::shell
