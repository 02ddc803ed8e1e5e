/*
 * Checks the clipboard conversions of ClipboardImages. Dib writes a bottom-up 32-bit BGRA block
 * with straight colour after a 40-byte header. FromDib reads the DIB layouts other programs put on
 * the clipboard back into premultiplied pixels, and refuses malformed or oversized headers with a
 * sentence. Png must match the core encoder byte for byte, and UnicodeText turns UTF-8 into
 * NUL-terminated UTF-16LE with CR LF line ends. DibHeader and WithPixels build input blocks field
 * by field, so each case changes one header value or layout detail.
 */
#include "shell/platform/ClipboardImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/base/Errors.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;
using ormolite::testing::SetPixel;

// Writes v little-endian into out[at..at+3]; the caller must already have sized out so those four
// bytes exist.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Reads four bytes at `at` as a little-endian 32-bit value, the reverse of PutU32.
uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// A DIB as other programs write one: a header of `headerSize` bytes, `gap` bytes (masks, colour table)
// and then `pixelBytes` bytes of pixels, counted by the caller.
struct DibFields {
    // Field order matters: the cases below brace-initialise these as {HeaderSize, Width, Height,
    // Bits, Compression, ColoursUsed}.
    uint32_t HeaderSize = 40;
    int32_t Width = 2;
    // A negative height marks a top-down image, which WithPixels and the FromDib cases rely on.
    int32_t Height = 2;
    uint16_t Bits = 32;
    // Compression 3 is the masks case, with the masks following a 40-byte header; the refusal
    // cases also use 1 and 5.
    uint32_t Compression = 0;
    // Counts colour table entries; callers of WithPixels add 4 bytes of gap per entry, so 2
    // entries take 8 bytes.
    uint32_t ColoursUsed = 0;
};

// The block is first made at least 40 bytes so every field write stays in range, then resized to
// totalBytes. That cuts the header short when totalBytes is under 40, or leaves zeros where pixels
// would go. Width and height are stored as their two's-complement bits, so negative values reach
// the reader.
std::vector<uint8_t> DibHeader(const DibFields& s, size_t totalBytes) {
    std::vector<uint8_t> out(std::max<size_t>(totalBytes, 40), 0);
    PutU32(out, 0, s.HeaderSize);
    PutU32(out, 4, uint32_t(s.Width));
    PutU32(out, 8, uint32_t(s.Height));
    // Planes at offset 12 is 1 and the bit count is the 16-bit field at 14; the fields at 20 to 31
    // and 36 to 39 stay 0.
    out[12] = 1;
    out[14] = uint8_t(s.Bits);
    out[15] = uint8_t(s.Bits >> 8);
    PutU32(out, 16, s.Compression);
    PutU32(out, 32, s.ColoursUsed);
    out.resize(totalBytes);
    return out;
}

// Dib must undo premultiplication rounding to nearest: pixel (0,0) holds colour 10, 20, 30 at
// alpha 60, and (30*255+30)/60 = 128, (20*255+30)/60 = 85, (10*255+30)/60 = 43, written blue
// first.
TEST(ClipboardImagesTests, DibStoresStraightColourBottomUpAfterItsHeader) {
    LiveBufferCheck live;
    PixelBufferRef pixels = PixelBuffer::Allocate(3, 2);
    SetPixel(*pixels, 0, 0, 10, 20, 30, 60);    // the documented example: B 128, G 85, R 43
    SetPixel(*pixels, 1, 0, 0, 0, 0, 0);        // transparent: colour 0
    SetPixel(*pixels, 2, 0, 200, 100, 50, 255); // opaque: colour unchanged
    SetPixel(*pixels, 0, 1, 5, 6, 7, 8);
    SetPixel(*pixels, 2, 1, 7, 7, 7, 7);        // c = a: 255
    const std::vector<uint8_t> dib = ClipboardImages::Dib(*pixels);

    // The size is 40 header bytes plus 3×2 pixels of 4 bytes, with no padding because 32-bit rows
    // are already a multiple of 4.
    ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
    // Ten 32-bit header fields: size 40, width 3, positive height 2 (bottom-up), planes 1 and 32
    // bits sharing one word, compression 0, image size 24 bytes, and four zero fields.
    const std::vector<uint32_t> header{40, 3, 2, 1 | 32 << 16, 0, 24, 0, 0, 0, 0};
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(GetU32(dib, 4 * i), header[i]) << "header field at " << 4 * i;
    auto stored = [&](int x, int y) {  // the buffer's row y is the DIB's row H - 1 - y
        // With H = 2 the buffer's row y is DIB row 1 - y, and each row holds 3 pixels of 4 bytes.
        const size_t at = 40 + size_t((1 - y) * 3 + x) * 4;
        return std::vector<int>{dib[at], dib[at + 1], dib[at + 2], dib[at + 3]};
    };
    EXPECT_EQ(stored(0, 0), (std::vector<int>{128, 85, 43, 60}));
    EXPECT_EQ(stored(1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(stored(2, 0), (std::vector<int>{50, 100, 200, 255}));
    EXPECT_EQ(stored(0, 1), (std::vector<int>{223, 191, 159, 8}));  // (7*255+4)/8, (6*255+4)/8, (5*255+4)/8
    EXPECT_EQ(stored(2, 1), (std::vector<int>{255, 255, 255, 7}));
}

TEST(ClipboardImagesTests, EveryPremultipliedPixelSurvivesTheDibBothWays) {
    // All 256 x 256 colour and alpha pairs (colour above alpha is not premultiplied and never stored):
    // straight colour rounded to the nearest level and premultiplied back with the project's rule
    // lands on the same byte.
    LiveBufferCheck live;
    PixelBufferRef pixels = PixelBuffer::Allocate(256, 256);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            // Pixel (c, a) has red min(c, a), green a - red and blue red / 2, so no channel
            // exceeds alpha and each pair of red and alpha occurs once.
            const uint8_t v = uint8_t(std::min(c, a));
            SetPixel(*pixels, c, a, v, uint8_t(a - v), uint8_t(v / 2), uint8_t(a));
        }
    // The pixels pass only through Dib and FromDib, so the test proves that FromDib's
    // premultiplication exactly inverts Dib's rounding for all these values.
    PixelBufferRef back = ClipboardImages::FromDib(ClipboardImages::Dib(*pixels));
    ASSERT_EQ(back->Width(), 256);
    ASSERT_EQ(back->Height(), 256);
    // Rows are compared as raw bytes, 4 per pixel, so every channel must match exactly rather than
    // within a tolerance.
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(std::memcmp(back->Row(y).data(), pixels->Row(y).data(), 256 * 4), 0) << "row " << y;
}

// ClipboardImages::Png must equal the core encoder's output byte for byte, and decoding it must
// give back the pixels, including the fully transparent one at (4, 2).
TEST(ClipboardImagesTests, PngIsTheCoreEncodersFileOfThePixels) {
    LiveBufferCheck live;
    PixelBufferRef pixels = ormolite::testing::Filled(5, 3, 40, 80, 120, 160);
    SetPixel(*pixels, 4, 2, 0, 0, 0, 0);
    const std::vector<uint8_t> png = ClipboardImages::Png(*pixels);
    EXPECT_EQ(png, Png::Encode(*pixels));
    PixelBufferRef back = Png::Decode(png);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(back->Row(y).data(), pixels->Row(y).data(), 5 * 4), 0) << "row " << y;
}

// Pixels as other writers store them: row r of the file (in file order) holds blue r*16+x, green 100+x,
// red 200, fourth byte `fourth`; padding bytes are 0xEE so that reading them would show.
std::vector<uint8_t> WithPixels(DibFields fields, size_t gap, uint8_t fourth, size_t trailing = 0) {
    // Top-down images store a negative height, and the row count is its magnitude.
    const int32_t rows = fields.Height < 0 ? -fields.Height : fields.Height;
    const size_t bpp = fields.Bits / 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, which gives a
    // stride of 12.
    const size_t stride = (size_t(fields.Width) * bpp + 3) / 4 * 4;
    std::vector<uint8_t> dib = DibHeader(fields, fields.HeaderSize + gap + stride * rows + trailing);
    // Everything past the header starts as 0xEE, including the gap, the row padding and the
    // trailing bytes; the loop then overwrites only the pixel bytes.
    std::fill(dib.begin() + fields.HeaderSize, dib.end(), 0xEE);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < fields.Width; ++x) {
            // Pixels begin after the header and the gap; r counts rows in file order, not image
            // order.
            uint8_t* p = dib.data() + fields.HeaderSize + gap + r * stride + x * bpp;
            p[0] = uint8_t(r * 16 + x);
            p[1] = uint8_t(100 + x);
            p[2] = 200;
            // 24-bit pixels have no fourth byte.
            if (bpp == 4) p[3] = fourth;
        }
    return dib;
}

// Each case builds a block with WithPixels plus 5 trailing 0xEE bytes, which the reader must
// ignore. It then checks every pixel against the premultiplied colour FromDib should return.
TEST(ClipboardImagesTests, FromDibReadsWhatOtherWritersStore) {
    struct Case {
        const char* Name;
        DibFields Header;
        size_t Gap;       // bytes between the header and the pixels
        uint8_t Fourth;   // the fourth byte of 32-bit pixels
        bool TopDown;
        uint8_t Alpha;    // expected alpha of every pixel
    };
    // The gaps count what sits between header and pixels: three 4-byte masks after a 40-byte
    // header with compression 3, 4 bytes per colour table entry, or both (12 + 4 = 16). A 124-byte
    // header needs no gap. A 32-bit image whose fourth bytes are all 0 reads as opaque, while a
    // fourth byte of 128 or 9 becomes the alpha.
    const Case cases[] = {
        {"32-bit bottom-up with alpha", {40, 3, 2, 32, 0, 0}, 0, 128, false, 128},
        {"32-bit with every fourth byte 0 is opaque", {40, 3, 2, 32, 0, 0}, 0, 0, false, 255},
        {"top-down (negative height)", {40, 3, -2, 32, 0, 0}, 0, 255, true, 255},
        {"24-bit rows padded to 4 bytes", {40, 3, 2, 24, 0, 0}, 0, 0, false, 255},
        {"BI_BITFIELDS after a 40-byte header skips the masks", {40, 3, 2, 32, 3, 0}, 12, 255, false, 255},
        {"BI_BITFIELDS in a V5 header has the masks inside", {124, 3, 2, 32, 3, 0}, 0, 255, false, 255},
        {"a colour table is skipped", {40, 3, 2, 24, 0, 2}, 8, 0, false, 255},
        {"masks and a colour table", {40, 1, 1, 32, 3, 1}, 16, 9, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LiveBufferCheck live;
        PixelBufferRef image = ClipboardImages::FromDib(WithPixels(c.Header, c.Gap, c.Fourth, /*trailing*/ 5));
        const int32_t height = std::abs(c.Header.Height);
        ASSERT_EQ(image->Width(), c.Header.Width);
        ASSERT_EQ(image->Height(), height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < c.Header.Width; ++x) {
                // Bottom-up files keep the last image row first, so image row y is file row height
                // - 1 - y; top-down files match row for row.
                const int32_t fileRow = c.TopDown ? y : height - 1 - y;
                // Premultiplication rounds to nearest. In the alpha-128 case, red 200 gives
                // (200*128+127)/255 = 100, and blue 16 at file row 1 gives (2048+127)/255 = 8.
                const auto premultiplied = [&](int v) { return uint8_t((v * c.Alpha + 127) / 255); };
                // The file's third byte (200) lands in the first Rgba slot and its first byte in
                // the third.
                const Rgba expected{premultiplied(200), premultiplied(100 + x), premultiplied(fileRow * 16 + x), c.Alpha};
                EXPECT_EQ(GetPixel(*image, x, y), expected) << "pixel " << x << ", " << y;
            }
    }
}

// Every case must throw: a FormatError carrying the given detail for malformed data, or a
// ProjectException of kind TooLarge where Detail is null. The size cases give only 100 bytes, far
// fewer than their pixels need, so FromDib must check the image size before comparing the pixel
// end with the block length, or they would come back as FormatErrors.
TEST(ClipboardImagesTests, FromDibRefusesMalformedHeadersBeforeTakingMemory) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Detail;  // expected in the FormatError's message; null: the size limit
    };
    // A sound 2×2 32-bit DIB is 40 + 16 = 56 bytes; dropping its last byte gives the
    // one-byte-short case.
    const std::vector<uint8_t> sound = WithPixels({40, 2, 2, 32, 0, 0}, 0, 255);
    std::vector<uint8_t> shortByOne = sound;
    shortByOne.pop_back();
    // With compression 3 the pixels start after 12 bytes of masks, so a 56-byte block would need
    // 40 + 12 + 16 = 68. A header size or colour count of 0xFFFFFFFF must also end in the
    // pixel-end refusal. The size limit cases sit one past 30,000 on a side, at a height whose
    // magnitude does not fit in int32, or at 20,000 on both sides.
    const Case cases[] = {
        {"empty", {}, "it has 0 bytes, fewer than its 40-byte header"},
        {"shorter than a header", std::vector<uint8_t>(sound.begin(), sound.begin() + 39), "39 bytes"},
        {"header size below 40", DibHeader({12, 2, 2, 32, 0, 0}, 100), "its header claims 12 bytes"},
        {"header size past any block", DibHeader({0xFFFFFFFF, 2, 2, 32, 0, 0}, 100), "its pixels end at byte"},
        {"zero width", DibHeader({40, 0, 2, 32, 0, 0}, 100), "the image is 0\u00D72 pixels"},
        {"negative width", DibHeader({40, -2, 2, 32, 0, 0}, 100), "the image is -2\u00D72 pixels"},
        {"zero height", DibHeader({40, 2, 0, 32, 0, 0}, 100), "the image is 2\u00D70 pixels"},
        {"16 bits per pixel", DibHeader({40, 2, 2, 16, 0, 0}, 100), "16 bits per pixel"},
        {"8 bits with a palette", DibHeader({40, 2, 2, 8, 0, 256}, 2000), "8 bits per pixel"},
        {"RLE8 compression", DibHeader({40, 2, 2, 32, 1, 0}, 100), "compression 1"},
        {"PNG compression", DibHeader({40, 2, 2, 32, 5, 0}, 100), "compression 5"},
        {"pixels one byte short", shortByOne, "it has 55 bytes, its pixels end at byte 56"},
        {"masks not present", DibHeader({40, 2, 2, 32, 3, 0}, 56), "its pixels end at byte 68"},
        {"colour count past any block", DibHeader({40, 2, 2, 32, 0, 0xFFFFFFFF}, 100), "its pixels end at byte"},
        {"30,001 pixels wide", DibHeader({40, 30'001, 1, 32, 0, 0}, 100), nullptr},
        {"30,001 pixels high", DibHeader({40, 1, 30'001, 32, 0, 0}, 100), nullptr},
        {"the most negative height", DibHeader({40, 1, std::numeric_limits<int32_t>::min(), 32, 0, 0}, 100), nullptr},
        {"within both sides, past the area", DibHeader({40, 20'000, 20'000, 24, 0, 0}, 100), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LiveBufferCheck live;
        // A case that returns normally fails as accepted. Each catch checks that the refusal is of
        // the case's kind, and any other exception type escapes and fails the test.
        try {
            ClipboardImages::FromDib(c.Bytes);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            ASSERT_NE(c.Detail, nullptr) << error.Message();
            // A refusal is one sentence: the fixed prefix, the detail, and a closing full stop.
            EXPECT_TRUE(error.Message().starts_with("The DIB image could not be read: ")) << error.Message();
            EXPECT_NE(error.Message().find(c.Detail), std::string::npos) << error.Message();
            EXPECT_TRUE(error.Message().ends_with(".")) << error.Message();
        } catch (const ProjectException& error) {
            EXPECT_EQ(c.Detail, nullptr) << error.Message();
            EXPECT_EQ(error.Kind(), ProjectErrorKind::TooLarge);
        }
    }
}

// UnicodeText must convert UTF-8 to UTF-16 little-endian. It turns each LF not already after a CR
// into CR LF, keeps lone CRs, and ends with a two-byte NUL, which is all an empty string yields.
TEST(ClipboardImagesTests, UnicodeTextEndsLinesWithCrLfAndANul) {
    struct Case {
        const char* Name;
        std::string Text;
        std::u16string Expected;  // without the terminating NUL
    };
    const Case cases[] = {
        {"one LF and one CR LF", "a\nb\r\nc", u"a\r\nb\r\nc"},
        {"a lone CR stays", "a\rb", u"a\rb"},
        {"CR before CR LF", "a\r\r\nb", u"a\r\r\nb"},
        {"ends with LF", "x\n", u"x\r\n"},
        {"empty", "", u""},
        {"Hangul and a character past the basic plane", "\xEA\xB0\x80\xF0\x9F\x98\x80", u"\uAC00\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> expected;
        // The expected bytes are the units plus one NUL, each written low byte first.
        for (const char16_t unit : c.Expected + u'\0') {
            expected.push_back(uint8_t(unit & 0xFF));
            expected.push_back(uint8_t(unit >> 8));
        }
        EXPECT_EQ(ClipboardImages::UnicodeText(c.Text), expected);
    }
}

}  // namespace
}  // namespace ormolite::shell
