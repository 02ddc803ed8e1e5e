/*
 * Picks a decoder from the format the leading bytes show and throws a format error for anything
 * else, or for HEIF when the build has no decoder for it. Also holds the helpers the format
 * decoders share: NewFrame refuses empty or oversized frames before allocating, Fail builds the
 * one error message, and PremultiplyRow turns straight alpha into premultiplied.
 */
#include "shell/platform/linux/ImageDecoding.h"

#include <string>

#include "core/base/Errors.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/ImageFormat.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"

namespace ormolite::shell {

bool ImageDecoding::ReadsHeif() noexcept {
#ifdef ORMOLITE_HAVE_HEIF
    return true;
#else
    return false;
#endif
}

std::string_view ImageDecoding::NotAnImage() noexcept {
    // HEIC is listed only when this build can read it.
    return ReadsHeif() ? "The data is not an image this editor reads (PNG, JPEG, TIFF, BMP, GIF, WebP or HEIC)."
                       : "The data is not an image this editor reads (PNG, JPEG, TIFF, BMP, GIF or WebP).";
}

ImageDecoding::Format ImageDecoding::FormatOf(std::span<const uint8_t> bytes) noexcept {
    return ImageFormatOf(bytes);
}

PixelBufferRef ImageDecoding::Decode(std::span<const uint8_t> bytes) {
    switch (FormatOf(bytes)) {
        case Format::Png: return Png::Decode(bytes);
        case Format::Jpeg: return Jpeg(bytes);
        case Format::Tiff: return Tiff(bytes);
        case Format::Gif: return Gif(bytes);
        case Format::Bmp: return Bmp(bytes);
        case Format::Webp: return Webp(bytes);
        // Without HEIF support, the data falls through to the not-an-image error.
        case Format::Heif:
            if (ReadsHeif()) return Heif(bytes);
            break;
        case Format::Unknown: break;
    }
    throw FormatError(std::string(NotAnImage()));
}

// The sides arrive as int64, so width × height cannot overflow before the limit checks; decoders
// call this before decoding to refuse early.
PixelBufferRef ImageDecoding::NewFrame(int64_t width, int64_t height, std::string_view format) {
    if (width < 1 || height < 1)
        Fail(format, "the image is " + std::to_string(width) + "\u00D7" + std::to_string(height) + " pixels");
    // The same limits, and the same refusal, as the project's own PNG reader.
    if (width > Png::MaxSide || height > Png::MaxSide || width * height > Png::MaxPixels)
        throw ProjectException::TooLarge(std::to_string(width) + "\u00D7" + std::to_string(height) + " past " +
                                         std::to_string(Png::MaxPixels) + " pixels");
    return PixelBuffer::Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void ImageDecoding::Fail(std::string_view format, std::string_view detail) {
    std::string message = "The ";
    message.append(format).append(" image could not be read: ").append(detail);
    // A detail ending in a period, such as "damaged data.", keeps a single period at the end.
    if (message.back() == '.') message.pop_back();
    throw FormatError(message + ".");
}

void ImageDecoding::PremultiplyRow(uint8_t* row, int32_t width) noexcept {
    for (int32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t a = row[3];
        // Opaque pixels are skipped, since they are unchanged by premultiplying.
        if (a == 255) continue;
        row[0] = PixelKernels::PremultiplyByte(row[0], a);
        row[1] = PixelKernels::PremultiplyByte(row[1], a);
        row[2] = PixelKernels::PremultiplyByte(row[2], a);
    }
}

}  // namespace ormolite::shell
