// The preview of a rendered picture: its size changed as it is shown, nearest neighbour up, box average down.
#include "core/render/PreviewPictures.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

TEST(PreviewPicturesTest, EnlargeAndDownscale) {
    LiveBufferCheck live;
    PixelBufferRef source = PixelBuffer::Allocate(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(*source, x, y, uint8_t(10 * x + 100 * y), 0, 0, 255);

    PixelBufferRef big = PreviewPictures::Enlarged(*source, 12, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(GetPixel(*big, x, y), GetPixel(*source, x / 4, y / 4)) << x << "," << y;
    PixelBufferRef odd = PreviewPictures::Enlarged(*source, 4, 3);
    EXPECT_EQ(GetPixel(*odd, 3, 2), GetPixel(*source, 2, 1));  // 3 * 3 div 4 = 2, 2 * 2 div 3 = 1
    EXPECT_EQ(GetPixel(*odd, 1, 1), GetPixel(*source, 0, 0));

    // 3 x 2 to 2 x 1: columns [0, 1) and [1, 3), rows [0, 2); means truncate.
    PixelBufferRef small = PreviewPictures::Downscaled(*source, 2, 1);
    EXPECT_EQ(GetPixel(*small, 0, 0), (Rgba{50, 0, 0, 255}));   // (0 + 100) / 2
    EXPECT_EQ(GetPixel(*small, 1, 0), (Rgba{65, 0, 0, 255}));   // (10 + 20 + 110 + 120) / 4
    PixelBufferRef same = PreviewPictures::Downscaled(*source, 3, 2);
    EXPECT_NE(same.Get(), source.Get());
    EXPECT_EQ(GetPixel(*same, 2, 1), GetPixel(*source, 2, 1));
    PixelBufferRef tiny = PreviewPictures::Downscaled(*source, 1, 1);
    EXPECT_EQ(GetPixel(*tiny, 0, 0).R, (0 + 10 + 20 + 100 + 110 + 120) / 6);
}

// Reducing a source that arrives in bands gives the whole source's reduction, byte for byte: bands of
// one row, bands shorter than a box, bands that end inside a box or on its edge, and one band for all.
// The bands come top to bottom, each row once, all of one height but the last.
TEST(PreviewPicturesTest, DownscalingBandByBandGivesTheSameBytes) {
    LiveBufferCheck live;
    struct Case {
        int sw, sh, w, h;
        int64_t bandRows;
    };
    const Case cases[] = {{50, 40, 7, 6, 1},    {50, 40, 7, 6, 3},   {50, 40, 7, 6, 40}, {50, 40, 7, 6, 1000},
                          {31, 97, 30, 13, 5},  {31, 97, 31, 97, 4}, {31, 97, 1, 1, 9},  {200, 3, 17, 2, 2},
                          {64, 64, 32, 32, 2},  {64, 64, 32, 32, 7}};
    for (const Case& c : cases) {
        PixelBufferRef source = PixelBuffer::Allocate(c.sw, c.sh);
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
                SetPixel(*source, x, y, uint8_t(x * 7 + y), uint8_t(x * y), uint8_t(255 - y * 3), uint8_t(128 + (x ^ y) % 128));
        PixelBufferRef whole = PreviewPictures::Downscaled(*source, c.w, c.h);
        int32_t next = 0, height = -1;
        bool lastSeen = false;
        PixelBufferRef banded = PreviewPictures::Downscaled(
            c.sw, c.sh, c.w, c.h, c.bandRows * c.sw * 4, [&](int32_t top, int32_t count) {
                EXPECT_EQ(top, next);
                EXPECT_FALSE(lastSeen) << "a shorter band came before the last";
                if (height < 0) height = count;
                lastSeen = count != height;
                next = top + count;
                return source->CopyRegion({0, top, c.sw, count});
            });
        EXPECT_EQ(next, c.sh);
        bool same = true;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) same = same && GetPixel(*banded, x, y) == GetPixel(*whole, x, y);
        EXPECT_TRUE(same) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << " in bands of " << c.bandRows;
    }
    ExpectThrow<ArgumentError>([] {
        PreviewPictures::Downscaled(4, 4, 5, 4, 64, [](int32_t, int32_t) { return PixelBuffer::Allocate(4, 1); });
    });
    ExpectThrow<InvalidOperationError>([] {
        PreviewPictures::Downscaled(4, 4, 2, 2, 32, [](int32_t, int32_t) { return PixelBuffer::Allocate(3, 2); });
    });
}

}  // namespace
}  // namespace ormolite
