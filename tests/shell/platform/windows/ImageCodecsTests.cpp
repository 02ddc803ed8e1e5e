/*
 * These tests drive the Windows image codecs through ImageLoader and ImageWriter. Decoded fixtures
 * are checked against PNG reference decodings with Compare, which reports the largest and the mean
 * per-channel difference. JPEG output is checked by decoding it again with the same loader. Every
 * test holds a LiveBufferCheck for its whole body, and one test also reads PixelBuffer::LiveBytes
 * to show that a refused image takes no buffer memory.
 */
#include "shell/platform/windows/ImageCodecs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/kernels/PixelKernels.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;
using ormolite::testing::SetPixel;

// Reads a fixture from the Linux tests' image directory, so both platforms are held to the same
// files and references.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORMOLITE_SOURCE_DIR) / "tests/shell/platform/linux/images" / name,
                     std::ios::binary);
    // EXPECT_TRUE does not stop the test, so a missing file still returns an empty vector for the
    // loader to reject.
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Difference {
    int Largest = 0;
    double Mean = 0;
};

// Walks the expected buffer's rows at four bytes a pixel, so the caller must first make sure both
// buffers have the same sides. For example, a 2×1 pair with one channel off by 8 gives Largest 8
// and Mean 8/8 = 1.0.
Difference Compare(PixelBuffer& expected, PixelBuffer& actual) {
    Difference d;
    int64_t sum = 0;
    for (int y = 0; y < expected.Height(); ++y) {
        const uint8_t* e = expected.Row(y).data();
        const uint8_t* a = actual.Row(y).data();
        for (int i = 0; i < expected.Width() * 4; ++i) {
            const int difference = std::abs(int(e[i]) - int(a[i]));
            d.Largest = std::max(d.Largest, difference);
            sum += difference;
        }
    }
    // The mean is taken over every channel, alpha included, not over pixels.
    d.Mean = double(sum) / (4.0 * expected.Width() * expected.Height());
    return d;
}

struct FixtureCase {
    const char* File;
    int Tolerance;      // largest channel difference allowed
    // Most lossless cases keep this default, since only a JPEG's Tolerance needs a wider mean.
    double Mean = 0.5;  // mean difference allowed
};

// The files and the reference decodings (8-bit RGBA PNGs) that the Linux decoders are held to. Lossless
// files decode exactly, except where palette.tif's 16-bit colour table becomes bytes (one level, as on
// Linux). JPEG leaves a few levels for another IDCT; a JPEG with 4:2:0 chroma (progressive.jpg) also
// depends on how the decoder widens the chroma planes: libjpeg interpolates, Wine's WIC decoder repeats
// them, which moves colour edges by up to 42 levels (mean 1.65) without changing the image otherwise.
const FixtureCase Fixtures[] = {
    {"baseline.jpg", 4},     {"progressive.jpg", 48, 2.0}, {"grey.jpg", 4},        {"oriented.jpg", 4},
    {"rgb-lzw.tif", 0},      {"alpha.tif", 0},             {"pages.tif", 0},       {"palette.tif", 1},
    {"bilevel.tif", 0},      {"deep16.tif", 0},            {"anim.gif", 0},        {"transparent.gif", 0},
    {"interlaced.gif", 0},   {"rgb24.bmp", 0},             {"palette8.bmp", 0},    {"palette4.bmp", 0},
    {"rle8.bmp", 0},         {"mono.bmp", 0},              {"os2core.bmp", 0},     {"alpha32.bmp", 0},
    {"cmyk.jpg", 4},
};

TEST(ImageLoaderTest, FixturesDecodeToTheLinuxDecodersPixels) {
    LiveBufferCheck live;
    ImageLoader loader;
    for (const FixtureCase& c : Fixtures) {
        SCOPED_TRACE(c.File);
        PixelBufferRef decoded = loader.Load(Fixture(c.File));
        PixelBufferRef reference = Png::Decode(Fixture(std::string(c.File) + ".png"));
        // The sides are asserted before Compare, because Compare indexes both buffers by the
        // reference's sides.
        ASSERT_EQ(decoded->Width(), reference->Width());
        ASSERT_EQ(decoded->Height(), reference->Height());
        const Difference d = Compare(*reference, *decoded);
        EXPECT_LE(d.Largest, c.Tolerance) << "mean " << d.Mean;
        EXPECT_LE(d.Mean, c.Mean);
    }
}

TEST(ImageLoaderTest, HeicDecodesWhereTheSystemHasTheCodec) {
    REQUIRE_CAPABILITY(HeicDecoder);
    LiveBufferCheck live;
    ImageLoader loader;
    PixelBufferRef decoded = loader.Load(Fixture("photo.heic"));
    PixelBufferRef reference = Png::Decode(Fixture("photo.heic.png"));
    EXPECT_LE(Compare(*reference, *decoded).Largest, 8);
}

TEST(ImageLoaderTest, WebpDecodesWhereTheSystemHasTheCodec) {
    REQUIRE_CAPABILITY(WebpDecoder);
    LiveBufferCheck live;
    ImageLoader loader;
    for (const char* file : {"lossless.webp", "lossy.webp", "anim.webp"}) {
        PixelBufferRef decoded = loader.Load(Fixture(file));
        PixelBufferRef reference = Png::Decode(Fixture(std::string(file) + ".png"));
        EXPECT_LE(Compare(*reference, *decoded).Largest, 8) << file;
    }
}

// The third pixel is premultiplied at alpha 128. PNG holds unpremultiplied colour, so the encode
// and decode divide by alpha and multiply by it again, which can move R and G by one level.
TEST(ImageLoaderTest, RedStaysFirstAndColourIsPremultiplied) {
    LiveBufferCheck live;
    PixelBufferRef source = PixelBuffer::Allocate(3, 1);
    SetPixel(*source, 0, 0, 255, 0, 0, 255);
    SetPixel(*source, 1, 0, 0, 0, 255, 255);
    SetPixel(*source, 2, 0, 100, 50, 0, 128);
    const std::vector<uint8_t> png = Png::Encode(*source);
    ImageLoader loader;
    PixelBufferRef decoded = loader.Load(png);
    EXPECT_EQ(GetPixel(*decoded, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*decoded, 1, 0), (Rgba{0, 0, 255, 255}));
    const Rgba half = GetPixel(*decoded, 2, 0);
    EXPECT_EQ(half.A, 128);
    EXPECT_NEAR(half.R, 100, 1);
    EXPECT_NEAR(half.G, 50, 1);
    EXPECT_EQ(half.B, 0);
}

TEST(ImageLoaderTest, FilesAndFailures) {
    LiveBufferCheck live;
    ImageLoader loader;
    // The non-ASCII character in the name makes Load take a wide path that an ANSI conversion
    // could not express.
    const auto path = std::filesystem::temp_directory_path() / L"ormolite-\uD55C-image.png";
    PixelBufferRef source = Filled(5, 4, 9, 80, 200, 255);
    {
        const std::vector<uint8_t> png = Png::Encode(*source);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    PixelBufferRef decoded = loader.Load(path);
    EXPECT_EQ(GetPixel(*decoded, 4, 3), (Rgba{9, 80, 200, 255}));
    std::filesystem::remove(path);
    EXPECT_THROW(loader.Load(path), HResultException);
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_THROW(loader.Load(junk), HResultException);
    // Half a valid PNG fails partway through the decode, unlike the junk bytes, which fail at the
    // signature.
    std::vector<uint8_t> cut = Png::Encode(*source);
    cut.resize(cut.size() / 2);
    EXPECT_THROW(loader.Load(cut), HResultException);
    loader.Dispose();
    // After Dispose the loader reports its disposed state rather than a decoding failure, even for
    // input it would reject anyway.
    EXPECT_THROW(loader.Load(junk), ObjectDisposedError);
}

// A BMP header alone (BITMAPFILEHEADER and BITMAPINFOHEADER, 24-bit) claiming these sides, with one row
// of pixels at most: a decoder that trusted it would ask for the whole image's memory.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height) {
    std::vector<uint8_t> bmp(54 + 64, 0);
    // Writes v little-endian, low byte first, as BMP fields are stored. For example, 54 becomes
    // 0x36 0 0 0.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + i] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, uint32_t(bmp.size()), 4);
    // At offset 10 is the pixel data offset, just past the 14-byte file header and the 40-byte
    // info header. Next come the info header size, the sides, one plane and 24 bits a pixel.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return bmp;
}

TEST(ImageLoaderTest, FramesPastTheDocumentLimitsAreRefusedBeforeMemoryIsTaken) {
    LiveBufferCheck live;
    ImageLoader loader;
    const int64_t bytesBefore = PixelBuffer::LiveBytes();
    struct Case {
        int32_t Width, Height;
    };
    // The first two cases have few pixels but a side of 30,001. The third is 10,001 × 10,000 =
    // 100,010,000 pixels, just past the count named in the message. The fourth passes that count
    // by far.
    for (const Case c : {Case{30'001, 1}, Case{1, 30'001}, Case{10'001, 10'000}, Case{30'000, 30'000}}) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        try {
            loader.Load(BmpHeader(c.Width, c.Height));
            ADD_FAILURE() << "decoded";
        } catch (const ProjectException& error) {
            EXPECT_EQ(error.Kind(), ProjectErrorKind::TooLarge);
            EXPECT_NE(error.Message().find(std::to_string(c.Width) + "\u00D7" + std::to_string(c.Height) + " past 100000000 pixels"),
                      std::string::npos)
                << error.Message();
        }
        // The live byte count is unchanged after each case, which shows the refusal came before
        // any pixel buffer was allocated.
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytesBefore);
    }
}

TEST(ImageLoaderTest, AnUploadedBitmapKeepsRedFirst) {
    REQUIRE_CAPABILITY(Device);
    LiveBufferCheck live;
    GraphicsDevice& device = *testing::SharedDevice();
    PixelBufferRef source = Filled(2, 2, 250, 10, 20, 255);
    auto bitmap = ImageLoader::Upload(device.Context(), *source);
    // R8G8B8A8 rather than a blue-first format means the upload keeps the buffer's red-first byte
    // order.
    EXPECT_EQ(bitmap->GetPixelFormat().format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(bitmap->GetPixelSize().width, 2u);
}

// ---- JPEG ----

TEST(ImageWriterTest, FlatteningLaysPremultipliedColourOverTheBackground) {
    LiveBufferCheck live;
    PixelBufferRef pixels = PixelBuffer::Allocate(1, 3);
    SetPixel(*pixels, 0, 0, 64, 0, 0, 128);
    SetPixel(*pixels, 0, 1, 0, 0, 0, 0);
    SetPixel(*pixels, 0, 2, 10, 20, 30, 255);
    // The background is given as channels from 0 to 1. For the first pixel over white, red is 64 +
    // 255 × (255 − 128) / 255 = 191, and green and blue are 127. The bytes come out blue, green,
    // red.
    const std::vector<uint8_t> white = ImageWriter::Flatten(*pixels, 1, 1, 1);
    ASSERT_EQ(white.size(), 12u);  // width 1: 3 bytes of colour and 1 of padding a row
    EXPECT_EQ(std::vector<uint8_t>(white.begin(), white.begin() + 4), (std::vector<uint8_t>{127, 127, 191, 0}));
    EXPECT_EQ(std::vector<uint8_t>(white.begin() + 4, white.begin() + 8), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(white.begin() + 8, white.end()), (std::vector<uint8_t>{30, 20, 10, 0}));
    const std::vector<uint8_t> black = ImageWriter::Flatten(*pixels, 0, 0, 0);
    // A fully transparent pixel takes the background exactly, here black.
    EXPECT_EQ(std::vector<uint8_t>(black.begin() + 4, black.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ImageWriterTest, JpegRoundTripsThroughTheDecoder) {
    LiveBufferCheck live;
    ImageLoader loader;
    for (const auto& [r, g, b, expected] : {std::tuple{1.0, 1.0, 1.0, Rgba{255, 255, 255, 255}},
                                            std::tuple{0.0, 0.0, 0.0, Rgba{0, 0, 0, 255}}}) {
        PixelBufferRef clear = PixelBuffer::Allocate(2, 2);
        const std::vector<uint8_t> jpeg = ImageWriter::EncodeJpeg(*clear, 0.9, r, g, b);
        ASSERT_GE(jpeg.size(), 4u);
        // 0xFF 0xD8 is the JPEG start-of-image marker.
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        PixelBufferRef decoded = loader.Load(jpeg);
        EXPECT_EQ(GetPixel(*decoded, 1, 1), expected);
    }
    // Red stays red through the encoder's blue-green-red rows.
    PixelBufferRef red = Filled(16, 16, 230, 20, 10, 255);
    // A quality of 1.7 lies outside 0 to 1, and the test expects the encoder to accept it, just as
    // it accepts −0.2 below.
    PixelBufferRef back = loader.Load(ImageWriter::EncodeJpeg(*red, 1.7, 1, 1, 1));
    const Rgba seen = GetPixel(*back, 8, 8);
    EXPECT_NEAR(seen.R, 230, 4);
    EXPECT_NEAR(seen.B, 10, 4);
    EXPECT_NO_THROW(ImageWriter::EncodeJpeg(*red, -0.2, 1, 1, 1));

    const auto path = std::filesystem::temp_directory_path() / L"ormolite-export.jpg";
    // This is the overload without background arguments. Only the width is checked after it is
    // decoded again.
    ImageWriter::WriteJpeg(*red, path);
    PixelBufferRef file = loader.Load(path);
    EXPECT_EQ(file->Width(), 16);
    std::filesystem::remove(path);
}

TEST(ImageWriterTest, QualityChangesTheFile) {
    REQUIRE_CAPABILITY(JpegQuality);
    LiveBufferCheck live;
    PixelBufferRef photo = ormolite::testing::Filled(64, 64, 1, 2, 3, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) SetPixel(*photo, x, y, uint8_t(x * 4), uint8_t((x * y) & 255), uint8_t(y * 4), 255);
    EXPECT_LT(ImageWriter::EncodeJpeg(*photo, 0.1, 1, 1, 1).size(), ImageWriter::EncodeJpeg(*photo, 1.0, 1, 1, 1).size());
}

}  // namespace
}  // namespace ormolite::shell
