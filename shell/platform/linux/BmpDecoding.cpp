// BMP, our own reader (Debian has no small, well-kept BMP library). What it reads:
//  - headers: OS/2 1.x core (12 bytes), Windows info (40), its V2 and V3 extensions (52, 56), OS/2 2.x
//    (64, whose extra fields are ignored), V4 (108) and V5 (124);
//  - 1, 4 and 8 bits through the colour table; 16 and 32 bits through masks (5-5-5 and 8-8-8 when the
//    file gives none); 24 bits as blue, green, red; run-length 8 and 4 bits;
//  - rows bottom-up, or top-down for a negative height.
// Alpha comes only from an alpha mask that the file gives with bit-field compression; without one every
// pixel is opaque (the fourth byte of plain 32-bit files is padding). Pixels that run-length data skips
// stay transparent black. Mask fields wider than 8 bits keep their top 8; narrower ones are scaled to
// 0..255 with rounding. Everything read is bounds-checked; a file whose pixel data ends early is refused.
#include <bit>
#include <cstring>
#include <string>

#include "shell/platform/linux/ImageDecoding.h"

namespace ormolite::shell {

namespace {

constexpr std::string_view Name = "BMP";

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// One channel given by a mask: where its bits are and how to widen them to a byte.
struct Field {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;  // the field's largest value; 0 for an absent field

    static Field Of(uint32_t mask) {
        Field f;
        if (mask == 0) return f;
        f.Mask = mask;
        f.Shift = std::countr_zero(mask);
        f.Max = mask >> f.Shift;
        if ((f.Max & (f.Max + 1)) != 0) ImageDecoding::Fail(Name, "its colour masks are not contiguous");
        return f;
    }
    uint8_t Read(uint32_t pixel) const {
        if (Max == 0) return 0;  // a channel the masks leave out
        const uint32_t v = (pixel & Mask) >> Shift;
        if (Max >= 255) return uint8_t(v >> (std::bit_width(Max) - 8));
        return uint8_t((v * 255 + Max / 2) / Max);
    }
};

struct Header {
    int64_t Width = 0, Height = 0;
    bool TopDown = false;
    uint32_t Bits = 0, Compression = 0;
    Field Red, Green, Blue, Alpha;
    uint8_t Palette[256][4] = {};
    uint32_t PaletteSize = 0;
    uint64_t PixelOffset = 0;
};

enum : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

Header ReadHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 26) ImageDecoding::Fail(Name, "the header is incomplete");
    const uint8_t* b = bytes.data();
    Header h;
    h.PixelOffset = U32(b + 10);
    const uint32_t infoSize = U32(b + 14);
    const bool core = infoSize == 12;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        ImageDecoding::Fail(Name, "unknown header size " + std::to_string(infoSize));
    if (bytes.size() < 14 + uint64_t(infoSize)) ImageDecoding::Fail(Name, "the header is incomplete");
    const uint8_t* info = b + 14;
    if (core) {
        h.Width = U16(info + 4);
        h.Height = U16(info + 6);
        h.Bits = U16(info + 10);
    } else {
        h.Width = int32_t(U32(info + 4));
        const int64_t height = int32_t(U32(info + 8));
        h.TopDown = height < 0;
        h.Height = height < 0 ? -height : height;
        h.Bits = U16(info + 14);
        h.Compression = U32(info + 16);
    }
    if (h.Width < 1 || h.Height < 1)
        ImageDecoding::Fail(Name, "the image is " + std::to_string(h.Width) + "\u00D7" + std::to_string(h.Height) + " pixels");

    const bool masked = h.Compression == BitFields || h.Compression == AlphaBitFields;
    switch (h.Compression) {
        case Rgb: break;
        case Rle8:
            if (h.Bits != 8) ImageDecoding::Fail(Name, "run-length 8 with " + std::to_string(h.Bits) + " bits a pixel");
            break;
        case Rle4:
            if (h.Bits != 4) ImageDecoding::Fail(Name, "run-length 4 with " + std::to_string(h.Bits) + " bits a pixel");
            break;
        case BitFields:
        case AlphaBitFields:
            if (h.Bits != 16 && h.Bits != 32)
                ImageDecoding::Fail(Name, "bit fields with " + std::to_string(h.Bits) + " bits a pixel");
            break;
        default: ImageDecoding::Fail(Name, "compression " + std::to_string(h.Compression) + " is not supported");
    }
    if (h.Bits != 1 && h.Bits != 4 && h.Bits != 8 && h.Bits != 16 && h.Bits != 24 && h.Bits != 32)
        ImageDecoding::Fail(Name, std::to_string(h.Bits) + " bits a pixel");
    if (infoSize == 64 && h.Compression > Rle4) ImageDecoding::Fail(Name, "OS/2 compression " + std::to_string(h.Compression));

    // Masks follow the first 40 bytes of the header, one after another: inside the V2 and later headers
    // as far as the header reaches, the rest right after it (all of them after a 40-byte header, the
    // alpha mask of alpha bit fields after a 52-byte one).
    uint64_t afterHeader = 14 + uint64_t(infoSize);
    if (masked) {
        const uint8_t* masks = info + 40;
        const uint32_t count = h.Compression == AlphaBitFields || infoSize >= 56 ? 4 : 3;
        const uint64_t masksEnd = 14 + 40 + 4 * uint64_t(count);
        if (masksEnd > afterHeader) {
            if (bytes.size() < masksEnd) ImageDecoding::Fail(Name, "the colour masks are missing");
            afterHeader = masksEnd;
        }
        h.Red = Field::Of(U32(masks));
        h.Green = Field::Of(U32(masks + 4));
        h.Blue = Field::Of(U32(masks + 8));
        if (count == 4) h.Alpha = Field::Of(U32(masks + 12));
    } else if (h.Bits == 16) {
        h.Red = Field::Of(0x7C00), h.Green = Field::Of(0x03E0), h.Blue = Field::Of(0x001F);
    } else if (h.Bits == 32) {
        h.Red = Field::Of(0xFF0000), h.Green = Field::Of(0xFF00), h.Blue = Field::Of(0xFF);
    }

    if (h.Bits <= 8) {
        const uint32_t entryBytes = core ? 3 : 4;
        uint32_t count = core ? 0 : U32(info + 32);
        if (count == 0 || count > (1u << h.Bits)) count = 1u << h.Bits;
        const uint64_t available = (std::min<uint64_t>(h.PixelOffset, bytes.size()) > afterHeader)
                                       ? (std::min<uint64_t>(h.PixelOffset, bytes.size()) - afterHeader) / entryBytes
                                       : 0;
        h.PaletteSize = uint32_t(std::min<uint64_t>(count, available));
        if (h.PaletteSize == 0) ImageDecoding::Fail(Name, "the colour table is missing");
        for (uint32_t i = 0; i < h.PaletteSize; ++i) {
            const uint8_t* e = bytes.data() + afterHeader + uint64_t(i) * entryBytes;
            h.Palette[i][0] = e[2], h.Palette[i][1] = e[1], h.Palette[i][2] = e[0], h.Palette[i][3] = 255;
        }
        // Indices past the table read as opaque black.
        for (uint32_t i = h.PaletteSize; i < 256; ++i) h.Palette[i][3] = 255;
    }
    if (h.PixelOffset >= bytes.size()) ImageDecoding::Fail(Name, "the pixel data is missing");
    return h;
}

// The buffer row that file row `row` (counted from the start of the pixel data) lands in.
int64_t TargetRow(const Header& h, int64_t row) { return h.TopDown ? row : h.Height - 1 - row; }

void ReadPlain(const Header& h, std::span<const uint8_t> data, PixelBuffer& image) {
    const uint64_t rowBytes = ((uint64_t(h.Width) * h.Bits + 31) / 32) * 4;
    if (rowBytes * uint64_t(h.Height) > data.size()) ImageDecoding::Fail(Name, "the pixel data ends early");
    const bool alpha = h.Alpha.Max != 0;
    for (int64_t row = 0; row < h.Height; ++row) {
        const uint8_t* in = data.data() + uint64_t(row) * rowBytes;
        uint8_t* out = image.Data() + TargetRow(h, row) * image.Stride();
        for (int64_t x = 0; x < h.Width; ++x, out += 4) {
            switch (h.Bits) {
                case 1: std::memcpy(out, h.Palette[(in[x >> 3] >> (7 - (x & 7))) & 1], 4); break;
                case 4: std::memcpy(out, h.Palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4); break;
                case 8: std::memcpy(out, h.Palette[in[x]], 4); break;
                case 24: out[0] = in[3 * x + 2], out[1] = in[3 * x + 1], out[2] = in[3 * x], out[3] = 255; break;
                default: {
                    const uint32_t pixel = h.Bits == 16 ? U16(in + 2 * x) : U32(in + 4 * x);
                    out[0] = h.Red.Read(pixel), out[1] = h.Green.Read(pixel), out[2] = h.Blue.Read(pixel);
                    out[3] = alpha ? h.Alpha.Read(pixel) : 255;
                }
            }
        }
        if (alpha) ImageDecoding::PremultiplyRow(image.Data() + TargetRow(h, row) * image.Stride(), image.Width());
    }
}

// Run-length data: pairs of (count, index) and escapes (end of row, end of image, move, literal run).
void ReadRunLength(const Header& h, std::span<const uint8_t> data, PixelBuffer& image) {
    const bool four = h.Compression == Rle4;
    int64_t x = 0, row = 0;
    size_t p = 0;
    auto put = [&](uint32_t index) {
        if (x < h.Width && row < h.Height)
            std::memcpy(image.Data() + TargetRow(h, row) * image.Stride() + x * 4, h.Palette[index & 255], 4);
        ++x;
    };
    while (row < h.Height) {
        if (p + 2 > data.size()) ImageDecoding::Fail(Name, "the pixel data ends early");
        const uint32_t count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0, ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 2 > data.size()) ImageDecoding::Fail(Name, "the pixel data ends early");
            x += data[p], row += data[p + 1];
            p += 2;
        } else {
            const size_t literalBytes = four ? (value + 1) / 2 : value;
            if (p + literalBytes > data.size()) ImageDecoding::Fail(Name, "the pixel data ends early");
            for (uint32_t i = 0; i < value; ++i) put(four ? ((i & 1) ? data[p + i / 2] & 15 : data[p + i / 2] >> 4) : data[p + i]);
            p += (literalBytes + 1) & ~size_t(1);  // literal runs are padded to whole words
        }
    }
}

}  // namespace

PixelBufferRef ImageDecoding::Bmp(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') Fail(Name, "not a BMP file");
    const Header header = ReadHeader(bytes);
    PixelBufferRef image = NewFrame(header.Width, header.Height, Name);
    const std::span<const uint8_t> data = bytes.subspan(size_t(header.PixelOffset));
    if (header.Compression == Rle8 || header.Compression == Rle4)
        ReadRunLength(header, data, *image);
    else
        ReadPlain(header, data, *image);
    return image;
}

}  // namespace ormolite::shell
