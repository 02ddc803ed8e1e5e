/*
 * Writes and reads the bytes an image or a text takes on the clipboard. Dib turns a premultiplied
 * buffer into a bottom-up, straight-colour 32-bit DIB. FromDib checks a foreign header against the
 * bytes present and the document limits, and only then allocates and premultiplies the pixels into
 * a new buffer. UnicodeText turns UTF-8 into CR LF lines of UTF-16. The little-endian helpers read
 * and write at fixed header offsets, and every malformed input ends in Refuse, which throws
 * FormatError.
 */
#include "shell/platform/ClipboardImages.h"

#include <cstdlib>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Utf16.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"

namespace ormolite::shell::ClipboardImages {

namespace {

constexpr uint32_t BiRgb = 0;
constexpr uint32_t BiBitfields = 3;

// Reads four bytes at `at`, low byte first. FromDib calls it only after checking for 40 bytes, and
// its highest offset, 32, ends at byte 35.
uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t U16(std::span<const uint8_t> bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

// Overwrites four bytes of a vector that is already sized; it never grows the vector.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

[[noreturn]] void Refuse(const std::string& detail) {
    throw FormatError("The DIB image could not be read: " + detail + ".");
}

}  // namespace

// Four bytes per pixel keep every row a multiple of 4, so no row padding is needed. Rows are
// flipped because a positive biHeight means bottom-up: with height 3, buffer row 0 goes 2 ×
// rowBytes past the header.
std::vector<uint8_t> Dib(PixelBuffer& pixels) {
    const int64_t width = pixels.Width(), height = pixels.Height();
    const int64_t rowBytes = width * 4;
    std::vector<uint8_t> dib(size_t(DibHeaderBytes + rowBytes * height));
    PutU32(dib, 0, uint32_t(DibHeaderBytes));
    PutU32(dib, 4, uint32_t(width));
    PutU32(dib, 8, uint32_t(height));
    dib[12] = 1;   // biPlanes
    dib[14] = 32;  // biBitCount; biCompression (BI_RGB), resolutions and colour counts stay 0
    PutU32(dib, 20, uint32_t(rowBytes * height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels.Row(int32_t(y)).data();
        uint8_t* to = dib.data() + DibHeaderBytes + (height - 1 - y) * rowBytes;
        for (int64_t x = 0; x < width; ++x, from += 4, to += 4) {
            const uint8_t a = from[3];
            to[0] = ormolite::Png::Unpremultiply(from[2], a);
            to[1] = ormolite::Png::Unpremultiply(from[1], a);
            // The first and third colour bytes trade places, because the DIB stores blue first.
            to[2] = ormolite::Png::Unpremultiply(from[0], a);
            to[3] = a;
        }
    }
    return dib;
}

PixelBufferRef FromDib(std::span<const uint8_t> bytes) {
    const int64_t size = int64_t(bytes.size());
    if (size < DibHeaderBytes)
        Refuse("it has " + std::to_string(size) + " bytes, fewer than its " + std::to_string(DibHeaderBytes) +
               "-byte header");
    const int64_t headerBytes = U32(bytes, 0);
    // Width and height are read as signed 32-bit values; a negative height marks a top-down image.
    const int64_t width = int32_t(U32(bytes, 4));
    const int64_t signedHeight = int32_t(U32(bytes, 8));
    const int32_t bitCount = U16(bytes, 14);
    const uint32_t compression = U32(bytes, 16);
    const int64_t coloursUsed = U32(bytes, 32);
    // The header names its own size; one smaller than BITMAPINFOHEADER would put the pixels on top of it.
    if (headerBytes < DibHeaderBytes) Refuse("its header claims " + std::to_string(headerBytes) + " bytes");
    const bool topDown = signedHeight < 0;
    const int64_t height = topDown ? -signedHeight : signedHeight;  // 64 bits: -INT32_MIN fits
    if (width < 1 || height < 1)
        Refuse("the image is " + std::to_string(width) + "\u00D7" + std::to_string(signedHeight) + " pixels");
    if (bitCount != 24 && bitCount != 32) Refuse(std::to_string(bitCount) + " bits per pixel, expected 24 or 32");
    if (compression != BiRgb && compression != BiBitfields) Refuse("compression " + std::to_string(compression));
    // Each side is checked before the area is compared. Sides fit in 32 bits, so their product
    // cannot overflow 64 bits.
    if (width > Limits::MaxSide || height > Limits::MaxSide || width * height > Limits::MaxPixels)
        throw ProjectException::TooLarge(std::to_string(width) + "\u00D7" + std::to_string(height) + " past " +
                                         std::to_string(Limits::MaxPixels) + " pixels");
    // Three colour masks follow a 40-byte header when the compression is BI_BITFIELDS; larger headers
    // (V4, V5) hold them inside. A colour table follows the masks.
    const int64_t masks = compression == BiBitfields && headerBytes == DibHeaderBytes ? 12 : 0;
    // A 40-byte BI_BITFIELDS header with no colour table puts the pixels at 40 + 12 = 52. A colour
    // count of up to 2^32 − 1 times 4 still fits in 64 bits.
    const int64_t start = headerBytes + masks + coloursUsed * 4;
    const int64_t pixelBytes = bitCount / 8;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits take 9 bytes, so the stride is 12.
    const int64_t stride = (width * pixelBytes + 3) / 4 * 4;
    // This is the last check before the pixel buffer is allocated, so a short block never reaches
    // the copy loops.
    if (size < start + stride * height)
        Refuse("it has " + std::to_string(size) + " bytes, its pixels end at byte " +
               std::to_string(start + stride * height));

    const uint8_t* data = bytes.data() + start;
    // Maps output row y to its source row: in a bottom-up DIB, the last stored row is the top of
    // the image.
    auto sourceRow = [&](int64_t y) { return data + (topDown ? y : height - 1 - y) * stride; };
    // Writers that know nothing of alpha leave the fourth bytes 0 and mean an opaque image.
    bool hasAlpha = false;
    // The scan follows the rows in storage order, because finding any non-zero byte does not
    // depend on which row is on top. It stops at the first non-zero byte.
    if (bitCount == 32) {
        for (int64_t y = 0; y < height && !hasAlpha; ++y) {
            const uint8_t* row = data + y * stride;
            for (int64_t x = 0; x < width; ++x) {
                if (row[x * 4 + 3] != 0) {
                    hasAlpha = true;
                    break;
                }
            }
        }
    }
    PixelBufferRef image = PixelBuffer::Allocate(int32_t(width), int32_t(height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = sourceRow(y);
        uint8_t* to = image->Row(int32_t(y)).data();
        for (int64_t x = 0; x < width; ++x, from += pixelBytes, to += 4) {
            // A 24-bit pixel has no fourth byte, so it is always opaque.
            const uint32_t a = hasAlpha ? from[3] : 255;
            to[0] = PixelKernels::PremultiplyByte(from[2], a);
            to[1] = PixelKernels::PremultiplyByte(from[1], a);
            to[2] = PixelKernels::PremultiplyByte(from[0], a);
            to[3] = uint8_t(a);
        }
    }
    return image;
}

std::vector<uint8_t> Png(PixelBuffer& pixels) { return ormolite::Png::Encode(pixels); }

std::vector<uint8_t> UnicodeText(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF is dropped, and the LF then adds it back. So "a\r\nb\nc\r"
        // becomes "a\r\nb\r\nc\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF counts as LF
        if (text[i] == '\n') lines.push_back('\r');
        lines.push_back(text[i]);
    }
    const std::u16string wide = Utf8ToUtf16(lines);
    std::vector<uint8_t> out;
    out.reserve((wide.size() + 1) * 2);
    // Each UTF-16 unit is written low byte first.
    for (const char16_t unit : wide) {
        out.push_back(uint8_t(unit & 0xFF));
        out.push_back(uint8_t(unit >> 8));
    }
    // The two zero bytes form the UTF-16 NUL terminator.
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace ormolite::shell::ClipboardImages
