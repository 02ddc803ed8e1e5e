#pragma once
// ImageDecoding: image files in memory into premultiplied pixel buffers on Linux, through Debian's
// decoders (libjpeg-turbo, libtiff, giflib, libwebp, libheif when the build found it) and our own
// readers (PNG, BMP). It is what the Windows imaging component is to the window program, and answers
// the same way:
//  - The result is the first frame (first page of a TIFF, first frame of an animated GIF or WebP, the
//    primary image of a HEIF file) in a new buffer of the frame's own size that the caller owns.
//  - Pixels are stored as the file lays them out: a JPEG's EXIF orientation is not applied (the window
//    program does not apply it either); no colour profile is applied.
//  - Straight alpha is premultiplied as (v * a + 127) / 255, the project's integer rule; formats without
//    alpha give alpha 255.
//  - Every failure is an exception and no partial buffer is handed out: FormatError("The <format> image
//    could not be read: <detail>.") for damaged or unsupported files, FormatError kNotAnImage for bytes of
//    no known format, ProjectException::TooLarge for a frame past the project limits (Png::MaxSide a side,
//    Png::MaxPixels in all), which is refused before any pixel memory is taken.
//  - A decoder's own messages never reach standard error; they become the detail of the error.
//
// The format is recognised by the file's first bytes (ImageFormatOf), never by its name. Every function may run on any
// thread; none keeps state between calls.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/PixelBuffer.h"
#include "core/project/ImageFormat.h"

namespace ormolite::shell {

class ImageDecoding {
public:
    using Format = ImageFormat;

    // Whether this build reads HEIF/HEIC (libheif was found when it was configured).
    static bool ReadsHeif() noexcept;
    // The message for bytes of no format this build reads.
    static std::string_view NotAnImage() noexcept;

    static Format FormatOf(std::span<const uint8_t> bytes) noexcept;
    // Decodes by the format of the first bytes.
    static PixelBufferRef Decode(std::span<const uint8_t> bytes);

    // One format each; the bytes must be of that format (anything else fails with that format's error).
    static PixelBufferRef Jpeg(std::span<const uint8_t> bytes);
    static PixelBufferRef Tiff(std::span<const uint8_t> bytes);
    static PixelBufferRef Gif(std::span<const uint8_t> bytes);
    static PixelBufferRef Bmp(std::span<const uint8_t> bytes);
    static PixelBufferRef Webp(std::span<const uint8_t> bytes);
    static PixelBufferRef Heif(std::span<const uint8_t> bytes);

    // Shared by the format readers: a cleared buffer for a frame of that size (reference count 1), after
    // refusing sizes below 1 (as a damaged `format` file) or past the project limits.
    static PixelBufferRef NewFrame(int64_t width, int64_t height, std::string_view format);
    // FormatError "The <format> image could not be read: <detail>."
    [[noreturn]] static void Fail(std::string_view format, std::string_view detail);
    // Premultiplies `width` straight RGBA pixels in place.
    static void PremultiplyRow(uint8_t* row, int32_t width) noexcept;
};

}  // namespace ormolite::shell
