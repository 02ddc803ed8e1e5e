// The preview of a rendered picture: its size changed as it is shown, nearest neighbour up, box average down.
#include "core/render/PreviewPictures.h"

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace ormolite {
namespace {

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

}  // namespace
}  // namespace ormolite
