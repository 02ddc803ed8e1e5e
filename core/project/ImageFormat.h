#pragma once
// ImageFormat: the image formats a file is known by from its first bytes, never from its name. The check
// a file passes before it is read whole and the decoder that reads it both ask here, so a file the
// decoder takes is never refused up front as "not an image", nor the other way round.
//
// TIFF is either byte order, classic or BigTIFF (libtiff reads both; a decoder that cannot says so in its
// own words). An ISO media file ("ftyp" at offset 4) is an image only when its brand is one of the
// still-image brands (HEIF, HEIC, AVIF): a video in the same box structure is not.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ormolite {

enum class ImageFormat { Unknown, Png, Jpeg, Tiff, Gif, Bmp, Webp, Heif };

// How many first bytes decide the format.
inline constexpr size_t ImageSignatureBytes = 12;

// The format the bytes begin with; Unknown when none is recognised. Reads only the first
// ImageSignatureBytes bytes.
ImageFormat ImageFormatOf(std::span<const uint8_t> head) noexcept;

}  // namespace ormolite
