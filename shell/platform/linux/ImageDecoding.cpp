#include "shell/platform/linux/ImageDecoding.h"

#include <cstring>
#include <string>

#include "core/base/Errors.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"

namespace ormolite::shell {

namespace {

bool StartsWith(std::span<const uint8_t> bytes, size_t offset, std::string_view text) {
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// ISO base media files (HEIF, HEIC, AVIF) begin with an "ftyp" box naming a brand the reader knows.
bool IsHeif(std::span<const uint8_t> bytes) {
    if (!StartsWith(bytes, 4, "ftyp") || bytes.size() < 12) return false;
    static constexpr std::string_view brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};
    for (std::string_view brand : brands)
        if (StartsWith(bytes, 8, brand)) return true;
    return false;
}

}  // namespace

bool ImageDecoding::ReadsHeif() noexcept {
#ifdef ORMOLITE_HAVE_HEIF
    return true;
#else
    return false;
#endif
}

std::string_view ImageDecoding::NotAnImage() noexcept {
    return ReadsHeif() ? "The data is not an image this editor reads (PNG, JPEG, TIFF, BMP, GIF, WebP or HEIC)."
                       : "The data is not an image this editor reads (PNG, JPEG, TIFF, BMP, GIF or WebP).";
}

ImageDecoding::Format ImageDecoding::FormatOf(std::span<const uint8_t> bytes) noexcept {
    if (StartsWith(bytes, 0, "\x89PNG\r\n\x1a\n")) return Format::Png;
    if (StartsWith(bytes, 0, "\xFF\xD8\xFF")) return Format::Jpeg;
    if (StartsWith(bytes, 0, std::string_view("II*\0", 4)) || StartsWith(bytes, 0, std::string_view("MM\0*", 4)) ||
        StartsWith(bytes, 0, std::string_view("II+\0", 4)) || StartsWith(bytes, 0, std::string_view("MM\0+", 4)))
        return Format::Tiff;
    if (StartsWith(bytes, 0, "GIF87a") || StartsWith(bytes, 0, "GIF89a")) return Format::Gif;
    if (StartsWith(bytes, 0, "BM")) return Format::Bmp;
    if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WEBP")) return Format::Webp;
    if (IsHeif(bytes)) return Format::Heif;
    return Format::Unknown;
}

PixelBufferPtr ImageDecoding::Decode(std::span<const uint8_t> bytes) {
    switch (FormatOf(bytes)) {
        case Format::Png: return Png::Decode(bytes);
        case Format::Jpeg: return Jpeg(bytes);
        case Format::Tiff: return Tiff(bytes);
        case Format::Gif: return Gif(bytes);
        case Format::Bmp: return Bmp(bytes);
        case Format::Webp: return Webp(bytes);
        case Format::Heif:
            if (ReadsHeif()) return Heif(bytes);
            break;
        case Format::Unknown: break;
    }
    throw FormatError(std::string(NotAnImage()));
}

PixelBufferRef ImageDecoding::NewFrame(int64_t width, int64_t height, std::string_view format) {
    if (width < 1 || height < 1)
        Fail(format, "the image is " + std::to_string(width) + "\u00D7" + std::to_string(height) + " pixels");
    // The same limits, and the same refusal, as the project's own PNG reader.
    if (width > Png::MaxSide || height > Png::MaxSide || width * height > Png::MaxPixels)
        throw ProjectException::TooLarge(std::to_string(width) + "\u00D7" + std::to_string(height) + " past " +
                                         std::to_string(Png::MaxPixels) + " pixels");
    return PixelBufferRef::Adopt(PixelBuffer::Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height)));
}

void ImageDecoding::Fail(std::string_view format, std::string_view detail) {
    std::string message = "The ";
    message.append(format).append(" image could not be read: ").append(detail);
    if (message.back() == '.') message.pop_back();
    throw FormatError(message + ".");
}

void ImageDecoding::PremultiplyRow(uint8_t* row, int32_t width) noexcept {
    for (int32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t a = row[3];
        if (a == 255) continue;
        row[0] = PixelKernels::PremultiplyByte(row[0], a);
        row[1] = PixelKernels::PremultiplyByte(row[1], a);
        row[2] = PixelKernels::PremultiplyByte(row[2], a);
    }
}

}  // namespace ormolite::shell
