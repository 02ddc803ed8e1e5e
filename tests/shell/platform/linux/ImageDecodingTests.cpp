// The Linux image decoders against files that ImageMagick wrote and against ImageMagick's own decoding of
// them (scripts/make-image-fixtures.sh made both; the references are 8-bit RGBA PNGs read by libpng).
#include "shell/platform/linux/ImageDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "shell/platform/linux/LinuxEditorServices.h"
#include "tests/LibpngReference.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/linux/images" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Difference {
    int Largest = 0;
    double Mean = 0;
};

// Channel differences between a premultiplied decode and a straight reference, premultiplied the same way.
Difference Compare(PixelBuffer& decoded, const testing::Decoded& reference) {
    Difference d;
    int64_t sum = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const Rgba want = reference.At(x, y);
            const Rgba got = testing::GetPixel(decoded, x, y);
            const int expected[4] = {PixelKernels::PremultiplyByte(want.R, want.A), PixelKernels::PremultiplyByte(want.G, want.A),
                                     PixelKernels::PremultiplyByte(want.B, want.A), want.A};
            const int actual[4] = {got.R, got.G, got.B, got.A};
            for (int c = 0; c < 4; ++c) {
                const int difference = std::abs(expected[c] - actual[c]);
                d.Largest = std::max(d.Largest, difference);
                sum += difference;
            }
        }
    d.Mean = double(sum) / (4.0 * reference.width * reference.height);
    return d;
}

struct FixtureCase {
    const char* File;
    ImageDecoding::Format Format;
    int Tolerance;  // largest channel difference allowed; 0 for the lossless formats
};

// Lossless files must decode exactly as ImageMagick decodes them, except where the 16-bit colour table of
// palette.tif becomes bytes: libtiff keeps the top byte, ImageMagick rounds. JPEG, lossy WebP and HEIC
// go through the same libraries inside ImageMagick (and decode exactly alike today); one level is left
// for a different build's IDCT or upsampling rounding.
const FixtureCase Fixtures[] = {
    {"baseline.jpg", ImageDecoding::Format::Jpeg, 1},   {"progressive.jpg", ImageDecoding::Format::Jpeg, 1},
    {"grey.jpg", ImageDecoding::Format::Jpeg, 1},       {"cmyk.jpg", ImageDecoding::Format::Jpeg, 1},
    {"oriented.jpg", ImageDecoding::Format::Jpeg, 1},   {"rgb-lzw.tif", ImageDecoding::Format::Tiff, 0},
    {"alpha.tif", ImageDecoding::Format::Tiff, 0},      {"deep16.tif", ImageDecoding::Format::Tiff, 0},
    {"pages.tif", ImageDecoding::Format::Tiff, 0},      {"palette.tif", ImageDecoding::Format::Tiff, 1},
    {"bilevel.tif", ImageDecoding::Format::Tiff, 0},    {"anim.gif", ImageDecoding::Format::Gif, 0},
    {"transparent.gif", ImageDecoding::Format::Gif, 0}, {"interlaced.gif", ImageDecoding::Format::Gif, 0},
    {"rgb24.bmp", ImageDecoding::Format::Bmp, 0},       {"palette8.bmp", ImageDecoding::Format::Bmp, 0},
    {"palette4.bmp", ImageDecoding::Format::Bmp, 0},    {"rle8.bmp", ImageDecoding::Format::Bmp, 0},
    {"mono.bmp", ImageDecoding::Format::Bmp, 0},        {"alpha32.bmp", ImageDecoding::Format::Bmp, 0},
    {"os2core.bmp", ImageDecoding::Format::Bmp, 0},     {"lossless.webp", ImageDecoding::Format::Webp, 0},
    {"anim.webp", ImageDecoding::Format::Webp, 0},      {"lossy.webp", ImageDecoding::Format::Webp, 1},
    {"photo.heic", ImageDecoding::Format::Heif, 1},
};

TEST(ImageDecodingTests, FilesFromImageMagickDecodeAsImageMagickDecodesThem) {
    testing::LiveBufferCheck live;
    LinuxEditorServices services;
    for (const FixtureCase& c : Fixtures) {
        SCOPED_TRACE(c.File);
        if (c.Format == ImageDecoding::Format::Heif && !ImageDecoding::ReadsHeif()) continue;
        const std::vector<uint8_t> bytes = Fixture(c.File);
        EXPECT_EQ(ImageDecoding::FormatOf(bytes), c.Format);
        PixelBufferRef decoded = services.DecodeImage(bytes);
        const testing::Decoded reference = testing::LibpngDecode(Fixture(std::string(c.File) + ".png"));
        ASSERT_EQ(decoded->Width(), reference.width);
        ASSERT_EQ(decoded->Height(), reference.height);
        const Difference d = Compare(*decoded, reference);
        EXPECT_LE(d.Largest, c.Tolerance) << "mean " << d.Mean;
        EXPECT_LT(d.Mean, 0.5);
    }
}

// The window program takes the stored pixels of a JPEG as they are; an EXIF orientation changes nothing.
TEST(ImageDecodingTests, JpegExifOrientationIsNotApplied) {
    testing::LiveBufferCheck live;
    PixelBufferRef plain = ImageDecoding::Decode(Fixture("baseline.jpg"));
    PixelBufferRef oriented = ImageDecoding::Decode(Fixture("oriented.jpg"));
    ASSERT_EQ(oriented->Width(), 64);
    ASSERT_EQ(oriented->Height(), 42);
    for (int y = 0; y < 42; ++y) EXPECT_EQ(0, std::memcmp(plain->Row(y).data(), oriented->Row(y).data(), 64 * 4)) << y;
}

TEST(ImageDecodingTests, AnimationsAndPagesGiveTheirFirstFrame) {
    testing::LiveBufferCheck live;
    // The second frame of each is the first one negated: the decoded corner must be the first frame's.
    PixelBufferRef rose = ImageDecoding::Decode(Fixture("rgb-lzw.tif"));
    for (const char* file : {"pages.tif", "anim.webp"}) {
        PixelBufferRef first = ImageDecoding::Decode(Fixture(file));
        EXPECT_EQ(testing::GetPixel(*first, 0, 0), testing::GetPixel(*rose, 0, 0)) << file;
    }
}

TEST(ImageDecodingTests, PngStaysWithTheProjectCodec) {
    testing::LiveBufferCheck live;
    const std::vector<uint8_t> png = Fixture("source-alpha.png");
    EXPECT_EQ(ImageDecoding::FormatOf(png), ImageDecoding::Format::Png);
    // A 16-bit PNG: the project codec refuses it with its own error, which proves it was the one asked.
    const ProjectException error = testing::ExpectThrow<ProjectException>([&] { ImageDecoding::Decode(png); });
    EXPECT_NE(std::string(error.what()).find("16 bits per channel"), std::string::npos) << error.what();
}

// Bytes for a hand-made 24-bit BMP with a 40-byte header.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, size_t dataBytes) {
    std::vector<uint8_t> b(54 + dataBytes, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    b[26] = 1, b[28] = 24;
    return b;
}

// A 1x1 32-bit BMP with colour masks: a header of `infoSize` bytes, the masks from its byte 40 on (past
// the header when it is shorter), the pixel after them; the file stops after `size` bytes when given.
std::vector<uint8_t> MaskedBmp(uint32_t infoSize, uint32_t compression, uint32_t pixel, size_t size = SIZE_MAX) {
    const uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const size_t masksEnd = 14 + 40 + (compression == 6 || infoSize >= 56 ? 16 : 12);
    const size_t pixelAt = std::max<size_t>(14 + infoSize, masksEnd);
    std::vector<uint8_t> b(pixelAt + 4, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, uint32_t(pixelAt));
    put32(14, infoSize);
    put32(18, 1);
    put32(22, 1);
    b[26] = 1, b[28] = 32;
    put32(30, compression);
    for (size_t i = 0; 54 + 4 * i < masksEnd; ++i) put32(54 + 4 * i, masks[i]);
    put32(pixelAt, pixel);
    if (size < b.size()) b = std::vector<uint8_t>(b.begin(), b.begin() + long(size));  // no spare capacity past the end
    return b;
}

TEST(ImageDecodingTests, BmpMasksAreReadWhereverTheHeaderLeavesThem) {
    testing::LiveBufferCheck live;
    struct Case {
        const char* Name;
        uint32_t InfoSize, Compression;
        Rgba Expected;  // premultiplied
    };
    // The pixel is red at alpha 0x80; bit fields without an alpha mask leave it opaque.
    const Case cases[] = {
        {"bit fields after a 40-byte header", 40, 3, {255, 0, 0, 255}},
        {"alpha bit fields after a 40-byte header", 40, 6, {128, 0, 0, 128}},
        {"bit fields inside a 52-byte header", 52, 3, {255, 0, 0, 255}},
        {"alpha mask right after a 52-byte header", 52, 6, {128, 0, 0, 128}},
        {"all four masks inside a 56-byte header", 56, 3, {128, 0, 0, 128}},
        {"all four masks inside a 124-byte header", 124, 6, {128, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PixelBufferRef image = ImageDecoding::Decode(MaskedBmp(c.InfoSize, c.Compression, 0x80FF0000));
        const Rgba got = testing::GetPixel(*image, 0, 0);
        EXPECT_EQ((std::array<int, 4>{got.R, got.G, got.B, got.A}),
                  (std::array<int, 4>{c.Expected.R, c.Expected.G, c.Expected.B, c.Expected.A}));
    }
}

// A baseline JPEG with its frame size changed to width x height.
std::vector<uint8_t> JpegSized(uint16_t width, uint16_t height) {
    std::vector<uint8_t> j = Fixture("baseline.jpg");
    for (size_t i = 2; i + 9 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xC0) {
            j[i + 5] = uint8_t(height >> 8), j[i + 6] = uint8_t(height);
            j[i + 7] = uint8_t(width >> 8), j[i + 8] = uint8_t(width);
            break;
        }
    return j;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t count) { return {bytes.begin(), bytes.begin() + long(count)}; }

TEST(ImageDecodingTests, BadFilesFailWithTheirFormatsError) {
    testing::LiveBufferCheck live;
    const std::vector<uint8_t> gif = Fixture("anim.gif"), tif = Fixture("rgb-lzw.tif"), webp = Fixture("lossy.webp");
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        std::string Start;
    };
    const Case cases[] = {
        {"empty", {}, std::string(ImageDecoding::NotAnImage())},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, std::string(ImageDecoding::NotAnImage())},
        {"JPEG start only", {0xFF, 0xD8, 0xFF}, "The JPEG image could not be read: "},
        {"JPEG of zero width", JpegSized(0, 42), "The JPEG image could not be read: "},
        {"GIF header only", Prefix(gif, 13), "The GIF image could not be read: "},
        {"GIF cut in its pixels", Prefix(gif, 900), "The GIF image could not be read: "},
        {"TIFF header only", Prefix(tif, 8), "The TIFF image could not be read: "},
        {"TIFF cut in its pixels", Prefix(tif, 4000), "The TIFF image could not be read: "},
        {"WebP cut", Prefix(webp, 100), "The WebP image could not be read: "},
        {"BMP header cut", Prefix(Bmp(2, 2, 16), 30), "The BMP image could not be read: the header is incomplete."},
        {"BMP pixels cut", Bmp(4, 4, 20), "The BMP image could not be read: the pixel data ends early."},
        {"BMP of zero width", Bmp(0, 4, 48), "The BMP image could not be read: the image is 0\u00D74 pixels."},
        // A 52-byte header holds three masks: the file ends where the alpha mask would begin.
        {"BMP alpha mask past the end", MaskedBmp(52, 6, 0, 66), "The BMP image could not be read: the colour masks are missing."},
        {"BMP masks cut after a 40-byte header", MaskedBmp(40, 3, 0, 60), "The BMP image could not be read: the colour masks are missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FormatError error = testing::ExpectThrow<FormatError>([&] { ImageDecoding::Decode(c.Bytes); });
        EXPECT_EQ(std::string(error.what()).rfind(c.Start, 0), 0u) << error.what();
    }
}

TEST(ImageDecodingTests, FramesPastTheProjectLimitsAreRefusedBeforeMemoryIsTaken) {
    testing::LiveBufferCheck live;
    const int64_t bytesBefore = PixelBuffer::LiveBytes();
    for (const std::vector<uint8_t>& bytes : {Bmp(30001, 1, 64), Bmp(20000, 20000, 64), JpegSized(65000, 65000)}) {
        const ProjectException error = testing::ExpectThrow<ProjectException>([&] { ImageDecoding::Decode(bytes); });
        EXPECT_EQ(error.Kind(), ProjectErrorKind::TooLarge) << error.what();
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytesBefore);
    }
}

}  // namespace
}  // namespace ormolite::shell

namespace ormolite::shell {
namespace {

// The fuzzer's seeds and every input that once crashed it, replayed under the test build's sanitizers.
TEST(ImageDecodingTests, FuzzInputsDecodeOrFailCleanly) {
    testing::LiveBufferCheck live;
    const auto folder = std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/linux/fuzz-inputs/images";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const bool seed = name.rfind("seed-", 0) == 0;
        try {
            ImageDecoding::Decode(bytes);
        } catch (const FormatError& error) {
            EXPECT_FALSE(seed && (name.find(".heic") == std::string::npos || ImageDecoding::ReadsHeif())) << error.what();
        } catch (const ProjectException& error) {
            EXPECT_FALSE(seed && name.find(".png") == std::string::npos) << error.what();
        }
        ++count;
    }
    EXPECT_GT(count, 20);
}

}  // namespace
}  // namespace ormolite::shell
