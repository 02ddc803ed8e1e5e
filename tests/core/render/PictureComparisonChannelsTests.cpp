#include "core/render/PictureComparison.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::SetPixel;

TEST(PictureComparisonChannelsTest, IdenticalPicturesDifferNowhere) {
    PixelBufferRef a = Filled(128, 128, 10, 200, 30, 255);
    PixelBufferRef b = Filled(128, 128, 10, 200, 30, 255);
    const auto d = PictureComparison::CompareChannels(*a, *b);
    EXPECT_EQ(d, (PictureComparison::ChannelDifference{0, 0, 0, 0, 16384}));
}

// The edge test pools the channels of the 3 x 3 neighbourhood; only what lies inside the picture counts.
TEST(PictureComparisonChannelsTest, EdgeNeedsASpanAboveTwentyFourLevels) {
    struct Case {
        const char* name;
        uint8_t bright;  // the red byte of the pixel at (setX, setY) on a field of 100
        int setX, setY, probeX, probeY;
        bool edge;
    };
    for (const Case& c : {Case{"24 levels", 124, 2, 2, 2, 2, false}, Case{"25 levels", 125, 2, 2, 2, 2, true},
                          Case{"a neighbour's 25 levels", 125, 3, 3, 2, 2, true},
                          Case{"the corner sees only its own side", 125, 1, 1, 0, 0, true},
                          Case{"two pixels away", 200, 4, 4, 2, 2, false}}) {
        PixelBufferRef p = Filled(8, 8, 100, 100, 100, 100);
        SetPixel(*p, c.setX, c.setY, c.bright, 100, 100, 100);
        EXPECT_EQ(PictureComparison::OnAnEdge(*p, c.probeX, c.probeY), c.edge) << c.name;
    }
    // One saturated flat colour is an edge: its channels differ from each other.
    PixelBufferRef red = Filled(4, 4, 255, 0, 0, 255);
    EXPECT_TRUE(PictureComparison::OnAnEdge(*red, 1, 1));
}

TEST(PictureComparisonChannelsTest, DifferencesOnEdgesStayOutOfTheFlatMaximum) {
    // A light opaque field with one dark column: the columns beside it are edges, the rest is flat.
    PixelBufferRef reference = Filled(16, 16, 240, 240, 240, 255);
    PixelBufferRef candidate = Filled(16, 16, 240, 240, 240, 255);
    for (int y = 0; y < 16; ++y) {
        SetPixel(*reference, 8, y, 150, 150, 150, 255);
        SetPixel(*candidate, 8, y, 150, 150, 150, 255);
        SetPixel(*candidate, 7, y, 250, 240, 240, 255);  // on the edge: red off by 10
    }
    const auto edgeOnly = PictureComparison::CompareChannels(*reference, *candidate);
    EXPECT_EQ(edgeOnly.Max, 10);
    EXPECT_EQ(edgeOnly.FlatMax, 0);
    // 16 bytes of 10 among the edge pixels' bytes (columns 7, 8 and 9: 48 pixels, 192 bytes).
    EXPECT_DOUBLE_EQ(edgeOnly.EdgeMean, 160.0 / 192.0);
    EXPECT_DOUBLE_EQ(edgeOnly.Mean, 160.0 / 1024.0);

    SetPixel(*candidate, 2, 2, 243, 240, 240, 255);  // away from the column: flat
    const auto flat = PictureComparison::CompareChannels(*reference, *candidate);
    EXPECT_EQ(flat.FlatMax, 3);
    EXPECT_EQ(flat.Pixels, 256);
}

TEST(PictureComparisonChannelsTest, MismatchedSizesAreRefused) {
    PixelBufferRef a = Filled(4, 4, 0, 0, 0, 0);
    PixelBufferRef b = Filled(4, 5, 0, 0, 0, 0);
    EXPECT_THROW(PictureComparison::CompareChannels(*a, *b), ArgumentError);
}

}  // namespace
}  // namespace ormolite
