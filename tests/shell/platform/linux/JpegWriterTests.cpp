// The JPEG writer: flattening over the background, the quality scale, and files that an independent
// decoder (stb_image, which shares no code with libjpeg) reads back.
#include "shell/platform/linux/JpegWriter.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "shell/platform/linux/LinuxEditorServices.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

struct StbImage {
    int Width = 0, Height = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> Pixels{nullptr, stbi_image_free};
    const uint8_t* At(int x, int y) const { return Pixels.get() + (size_t(y) * Width + x) * 3; }
};

StbImage ReadBack(const std::vector<uint8_t>& jpeg) {
    StbImage image;
    int channels = 0;
    image.Pixels.reset(stbi_load_from_memory(jpeg.data(), int(jpeg.size()), &image.Width, &image.Height, &channels, 3));
    EXPECT_NE(image.Pixels, nullptr) << stbi_failure_reason();
    return image;
}

TEST(JpegWriterTests, FlatteningLaysPremultipliedPixelsOverTheBackground) {
    testing::LiveBufferCheck live;
    struct Case {
        Rgba Pixel;  // premultiplied
        double Red, Green, Blue;
        uint8_t Want[3];
    };
    const Case cases[] = {
        {{64, 0, 0, 128}, 1, 1, 1, {191, 127, 127}},       // Byte(64 + 255 x 127 / 255) and Byte(127)
        {{0, 0, 0, 0}, 1, 1, 1, {255, 255, 255}},          // transparent becomes the background
        {{0, 0, 0, 0}, 0, 0, 0, {0, 0, 0}},
        {{0, 0, 0, 0}, 0.5, 0.25, 0.1, {128, 64, 26}},     // 127.5 and 63.75 and 25.5: halves to even, 25.5 -> 26
        {{10, 200, 30, 255}, 0, 1, 0.3, {10, 200, 30}},   // opaque keeps its colour
        {{255, 255, 255, 128}, 1, 1, 1, {255, 255, 255}},  // capped at 255
        {{20, 20, 20, 40}, -1, 2, 0, {0, 255, 20}},        // backgrounds past 0..1 still give bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pixel.ToString());
        PixelBufferRef pixels = PixelBufferRef::Adopt(testing::Filled(1, 1, c.Pixel.R, c.Pixel.G, c.Pixel.B, c.Pixel.A));
        const std::vector<uint8_t> flat = JpegWriter::Flatten(*pixels, c.Red, c.Green, c.Blue);
        ASSERT_EQ(flat.size(), 3u);
        EXPECT_EQ(flat[0], c.Want[0]);
        EXPECT_EQ(flat[1], c.Want[1]);
        EXPECT_EQ(flat[2], c.Want[2]);
    }
}

TEST(JpegWriterTests, QualityIsClampedToZeroToOne) {
    struct Case {
        double Quality;
        int32_t Library;
    };
    const Case cases[] = {{0.9, 90},  {1.0, 100}, {1.7, 100}, {0.0, 1},  {-0.2, 1},
                          {0.555, 56}, {0.004, 1}, {std::numeric_limits<double>::quiet_NaN(), 90},
                          {std::numeric_limits<double>::infinity(), 100}};
    for (const Case& c : cases) EXPECT_EQ(JpegWriter::LibraryQuality(c.Quality), c.Library) << c.Quality;

    testing::LiveBufferCheck live;
    PixelBufferRef pixels = PixelBufferRef::Adopt(testing::Filled(24, 16, 40, 90, 160, 255));
    for (int y = 0; y < 16; ++y) testing::SetPixel(*pixels, y, y, 250, 10, 10, 255);  // detail for the quantiser
    auto encode = [&](double q) { return JpegWriter::Encode(*pixels, q, 1, 1, 1); };
    EXPECT_EQ(encode(1.7), encode(1.0));
    EXPECT_EQ(encode(-0.2), encode(0.0));
    EXPECT_NE(encode(0.0), encode(1.0));
    EXPECT_LT(encode(0.0).size(), encode(1.0).size());
}

// A picture with flat areas, transparency and a gradient, written and read back by stb_image.
TEST(JpegWriterTests, AnotherDecoderReadsTheFileBackWithinJpegError) {
    testing::LiveBufferCheck live;
    const int width = 67, height = 45;  // not multiples of the 16-pixel blocks
    PixelBufferRef pixels = PixelBufferRef::Adopt(PixelBuffer::Allocate(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < 32) testing::SetPixel(*pixels, x, y, 200, 40, 30, 255);       // opaque red-orange
            else if (x < 48) testing::SetPixel(*pixels, x, y, 0, 0, 0, 0);        // transparent: background
            else testing::SetPixel(*pixels, x, y, 0, uint8_t(y * 5), 0, uint8_t(y * 5));  // green fading in
        }
    LinuxEditorServices services;
    const std::optional<std::vector<uint8_t>> jpeg = services.EncodeJpeg(*pixels, 0.95, 0, 0, 1);
    ASSERT_TRUE(jpeg);
    const StbImage back = ReadBack(*jpeg);
    ASSERT_EQ(back.Width, width);
    ASSERT_EQ(back.Height, height);
    const std::vector<uint8_t> flat = JpegWriter::Flatten(*pixels, 0, 0, 1);
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(back.At(x, y)[c]) - int(flat[(size_t(y) * width + x) * 3 + c]));
                sum += d;
                // Chroma is kept at half resolution and interpolated back, so the two colour edges
                // blur; elsewhere only quantisation error is left.
                if (std::abs(x - 32) > 2 && std::abs(x - 48) > 2) largest = std::max(largest, d);
            }
    EXPECT_LT(sum / (width * height * 3), 3.0);
    EXPECT_LE(largest, 12);
    // Away from edges the colours hold: the red area, the blue background, the green at the bottom right.
    const uint8_t* red = back.At(10, 20);
    EXPECT_NEAR(red[0], 200, 4);
    EXPECT_NEAR(red[1], 40, 4);
    EXPECT_NEAR(red[2], 30, 4);
    const uint8_t* blue = back.At(40, 20);
    EXPECT_NEAR(blue[0], 0, 4);
    EXPECT_NEAR(blue[1], 0, 4);
    EXPECT_NEAR(blue[2], 255, 4);
    const uint8_t* green = back.At(60, 44);  // alpha 220, green 220 over blue: (0, 220, 35)
    EXPECT_NEAR(green[0], 0, 6);
    EXPECT_NEAR(green[1], 220, 6);
    EXPECT_NEAR(green[2], 35, 6);

    // Our own decoder agrees with stb_image about the same file.
    PixelBufferRef ours = PixelBufferRef::Adopt(services.DecodeImage(*jpeg));
    const Rgba mine = testing::GetPixel(*ours, 10, 20);
    EXPECT_NEAR(mine.R, red[0], 2);
    EXPECT_NEAR(mine.G, red[1], 2);
    EXPECT_NEAR(mine.B, red[2], 2);
    EXPECT_EQ(mine.A, 255);
}

}  // namespace
}  // namespace ormolite::shell
