#pragma once
// ClipboardImages: the bytes an image and a text take on the Windows clipboard and in dropped data, made
// and read without the system, so both platforms share them and the tests and fuzzers reach them natively.
//
// An image goes out in two formats at once: a complete PNG file from the core's own encoder (it keeps
// transparency exactly and is what other programs paste first when they can) and a packed 32-bit DIB for
// everything else. A DIB is a BITMAPINFOHEADER (40 bytes, little-endian) followed by the pixels; the
// DIBs written here hold W x H pixels as blue, green, red, alpha with straight (not premultiplied)
// colour, rows bottom-up without padding.
//
// Reading a DIB (clipboard pastes and dropped DIBs) takes what other programs write: 24- or 32-bit,
// BI_RGB or BI_BITFIELDS (the masks are never interpreted: bytes are always blue, green, red and a
// fourth), rows bottom-up or, with a negative height, top-down. The header's sizes and offsets come from
// outside: they are computed in 64 bits and checked against the bytes present and against the document
// limits (core/base/Limits.h) before any pixel memory is taken.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite::shell::ClipboardImages {

// The size of a BITMAPINFOHEADER, which every DIB starts with.
inline constexpr int64_t DibHeaderBytes = 40;

// A packed DIB of the buffer: the header above (biHeight positive, biSizeImage W x H x 4) and the pixels,
// each stored colour 0 when its alpha is 0, else min(255, (C x 255 + A div 2) div A); alpha unchanged.
std::vector<uint8_t> Dib(PixelBuffer& pixels);

// A new premultiplied buffer of the DIB, owned by the caller; trailing bytes are ignored. The 32-bit
// fourth bytes are alpha only when at least one of them is non-zero (many writers leave them all 0 and
// mean an opaque image); 24-bit pixels are opaque. Colour is premultiplied as (v x a + 127) div 255.
// Refusals, before anything is allocated: FormatError "The DIB image could not be read: <detail>." for
// a header that is short, unsupported or inconsistent with the bytes present, and
// ProjectException::TooLarge for an image past the document limits.
PixelBufferRef FromDib(std::span<const uint8_t> bytes);

// The PNG file the clipboard carries: the core's own encoder, straight colour, exact alpha.
std::vector<uint8_t> Png(PixelBuffer& pixels);

// CF_UNICODETEXT of UTF-8 text: every CR LF becomes LF, then every LF becomes CR LF (a lone CR stays),
// a NUL is appended, and the whole is UTF-16 little-endian without a byte-order mark.
std::vector<uint8_t> UnicodeText(std::string_view text);

}  // namespace ormolite::shell::ClipboardImages
