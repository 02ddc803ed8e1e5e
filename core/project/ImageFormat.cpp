/*
 * Recognises a format from a file's first bytes. The fixed signatures at offset 0 are tried in
 * order, then the WebP RIFF container, then an ISO media box with a still-image brand.
 */
#include "core/project/ImageFormat.h"

#include <cstring>
#include <string_view>

namespace ormolite {

namespace {

bool StartsWith(std::span<const uint8_t> bytes, size_t offset, std::string_view text) {
    // A head too short for the text fails to match instead of being read past its end.
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

using namespace std::string_view_literals;

struct Signature {
    size_t Offset;
    std::string_view Bytes;
    ImageFormat Format;
};

// The sv literals keep the embedded NUL bytes of the TIFF signatures, which a string_view built
// from a plain C string would stop at.
constexpr Signature Signatures[] = {
    {0, "\x89PNG\r\n\x1A\n"sv, ImageFormat::Png},
    {0, "\xFF\xD8\xFF"sv, ImageFormat::Jpeg},
    {0, "II*\0"sv, ImageFormat::Tiff},
    {0, "MM\0*"sv, ImageFormat::Tiff},
    {0, "II+\0"sv, ImageFormat::Tiff},  // BigTIFF
    {0, "MM\0+"sv, ImageFormat::Tiff},
    {0, "GIF87a"sv, ImageFormat::Gif},
    {0, "GIF89a"sv, ImageFormat::Gif},
    {0, "BM"sv, ImageFormat::Bmp},
};

constexpr std::string_view HeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};

}  // namespace

ImageFormat ImageFormatOf(std::span<const uint8_t> head) noexcept {
    for (const Signature& signature : Signatures)
        if (StartsWith(head, signature.Offset, signature.Bytes)) return signature.Format;
    if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP")) return ImageFormat::Webp;
    // The brand sits at bytes 8 to 11, so a head shorter than 12 bytes is never HEIF.
    if (StartsWith(head, 4, "ftyp"))
        for (std::string_view brand : HeifBrands)
            if (StartsWith(head, 8, brand)) return ImageFormat::Heif;
    return ImageFormat::Unknown;
}

}  // namespace ormolite
