#include "core/text/OutlineRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using Loop = std::vector<Point>;

Loop Square(double x, double y, double side, bool clockwise = true) {
    Loop loop{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (!clockwise) std::reverse(loop.begin(), loop.end());
    return loop;
}

std::vector<uint8_t> Cover(const std::vector<Loop>& loops, PixelRect rect, int subRows = 16) {
    return OutlineRaster::Coverage(loops, rect, subRows);
}

TEST(OutlineRaster, SquaresGiveExactCoverage) {
    EXPECT_EQ(Cover({Square(0, 0, 4)}, {0, 0, 4, 4}), std::vector<uint8_t>(16, 255));

    // Shifted by half a pixel: the half-covered columns are 0.5 x 255 rounded half away from zero.
    auto shifted = Cover({Square(0.5, 0, 4)}, {0, 0, 5, 4});
    for (int r = 0; r < 4; ++r) {
        const uint8_t* row = shifted.data() + r * 5;
        EXPECT_EQ(row[0], 128);
        EXPECT_EQ(row[1], 255);
        EXPECT_EQ(row[3], 255);
        EXPECT_EQ(row[4], 128);
    }
    // A top edge at y = 0.5 covers 8 of the 16 sample lines of row 0.
    auto lowered = Cover({Square(0, 0.5, 3)}, {0, 0, 3, 4});
    EXPECT_EQ(lowered[0], 128);
    EXPECT_EQ(lowered[3], 255);
    EXPECT_EQ(lowered[9], 128);

    // The rect's origin becomes the mask's (0, 0).
    auto offset = Cover({Square(10, 20, 2)}, {9, 19, 4, 4});
    EXPECT_EQ(offset, (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
}

TEST(OutlineRaster, NonZeroWindingFillsUnionsAndLeavesHoles) {
    // Two overlapping squares in the same direction cover their union once.
    auto both = Cover({Square(0, 0, 4), Square(2, 0, 4)}, {0, 0, 6, 4});
    for (uint8_t v : both) EXPECT_EQ(v, 255);
    // A smaller square in the opposite direction inside a larger one is a hole (an "O").
    auto ring = Cover({Square(0, 0, 6), Square(2, 2, 2, false)}, {0, 0, 6, 6});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool hole = x >= 2 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(ring[y * 6 + x], hole ? 0 : 255) << x << "," << y;
        }
    // The same inner square in the same direction winds twice: still filled, not doubled.
    auto doubled = Cover({Square(0, 0, 6), Square(2, 2, 2)}, {0, 0, 6, 6});
    EXPECT_EQ(doubled[2 * 6 + 2], 255);
}

TEST(OutlineRaster, SlopedEdgesCoverTheirArea) {
    // A right triangle of area 32: the mask sums to it within the vertical sampling error.
    auto mask = Cover({{{0, 0}, {8, 0}, {0, 8}}}, {0, 0, 8, 8});
    double sum = 0;
    for (uint8_t v : mask) sum += v / 255.0;
    EXPECT_NEAR(sum, 32, 0.1);
    // Along the hypotenuse the pixels are partly covered, and the coverage is symmetric.
    EXPECT_EQ(mask[0 * 8 + 7], mask[7 * 8 + 0]);
    EXPECT_GT(mask[0 * 8 + 7], 0);
    EXPECT_LT(mask[0 * 8 + 7], 255);
    EXPECT_EQ(mask[7 * 8 + 7], 0);
}

TEST(OutlineRaster, DegenerateInputProducesNoCoverage) {
    const std::vector<std::vector<Loop>> cases = {
        {{{0, 0}, {4, 4}}},                                   // two points
        {{{0, 1}, {4, 1}, {2, 1}}},                           // all on one line of y
        {{{0, 0}, {4, 0}, {NAN, 4}}},                         // a NaN point drops its edges
        {{{0, 0}, {INFINITY, 2}, {0, 4}}},                    // an infinite point
        // Finite points too far apart to subtract: the edge would cross the first sample line at NaN.
        {{{-1e308, 0.03125}, {1e308, 4}, {2, 4}, {2, 0.03125}}},
        {},
    };
    for (const auto& loops : cases) {
        auto mask = Cover(loops, {0, 0, 4, 4});
        ASSERT_EQ(mask.size(), 16u);
        for (uint8_t v : mask) EXPECT_EQ(v, 0);
    }
    EXPECT_TRUE(Cover({Square(0, 0, 4)}, {0, 0, 0, 4}).empty());
    EXPECT_TRUE(Cover({Square(0, 0, 4)}, {0, 0, 4, -1}).empty());
    EXPECT_EQ(Cover({Square(0, 0, 4)}, {0, 0, 4, 4}, 0), std::vector<uint8_t>(16, 0));
}

TEST(OutlineRaster, RefusesMasksPastTheImageLimit) {
    auto error = testing::ExpectThrow<ArgumentOutOfRangeError>(
        [] { Cover({Square(0, 0, 4)}, {0, 0, 30000, 30000}); });
    EXPECT_EQ(error.ParamName(), "rect");
    // A product that overflows 32 bits is caught too.
    testing::ExpectThrow<ArgumentOutOfRangeError>([] { Cover({Square(0, 0, 4)}, {0, 0, 65536, 65536}); });
}

TEST(OutlineRaster, AddSpan) {
    struct Case {
        double from, to, weight;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {0.25, 0.75, 1, {0.5, 0, 0, 0}},
        {0.5, 2.5, 1, {0.5, 1, 0.5, 0}},
        {1, 3, 0.5, {0, 0.5, 0.5, 0}},
        {-5, 1.5, 1, {1, 0.5, 0, 0}},
        {3.5, 10, 1, {0, 0, 0, 0.5}},
        {2, 2, 1, {0, 0, 0, 0}},
        {3, 1, 1, {0, 0, 0, 0}},
        {5, 9, 1, {0, 0, 0, 0}},
        {-9, -1, 1, {0, 0, 0, 0}},
        {NAN, 2, 1, {0, 0, 0, 0}},
        {-INFINITY, INFINITY, 1, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> row(4, 0.0);
        OutlineRaster::AddSpan(row, c.from, c.to, c.weight);
        EXPECT_EQ(row, c.expected) << c.from << " " << c.to;
    }
}

TEST(OutlineRaster, PaintAndPaintOver) {
    testing::LiveBufferCheck check;
    std::vector<uint8_t> mask{0, 128, 255, 64};
    PixelBufferRef painted = OutlineRaster::Paint(mask, 2, 2, {200, 100, 0, 255});
    EXPECT_EQ(testing::GetPixel(*painted, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(testing::GetPixel(*painted, 1, 0), (Rgba{100, 50, 0, 128}));
    EXPECT_EQ(testing::GetPixel(*painted, 0, 1), (Rgba{200, 100, 0, 255}));
    EXPECT_EQ(testing::GetPixel(*painted, 1, 1), (Rgba{50, 25, 0, 64}));

    PixelBufferRef white = testing::Filled(2, 1, 255, 255, 255, 255);
    std::vector<uint8_t> over{128, 0};
    OutlineRaster::PaintOver(*white, over, {255, 0, 0, 255});
    EXPECT_EQ(testing::GetPixel(*white, 0, 0), (Rgba{255, 127, 127, 255}));
    EXPECT_EQ(testing::GetPixel(*white, 1, 0), (Rgba{255, 255, 255, 255}));

    // Over transparent pixels the result is the colour premultiplied by the mask, as Paint gives.
    PixelBufferRef clear = PixelBuffer::Allocate(2, 2);
    OutlineRaster::PaintOver(*clear, mask, {200, 100, 0, 255});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(testing::GetPixel(*clear, x, y), testing::GetPixel(*painted, x, y));

    // Masks of the wrong size are refused rather than read past their end.
    testing::ExpectThrow<ArgumentError>([&] { OutlineRaster::PaintOver(*clear, over, {0, 0, 0, 255}); });
    testing::ExpectThrow<ArgumentError>([&] { OutlineRaster::Paint(over, 2, 2, {0, 0, 0, 255}); });
}

TEST(OutlineRaster, PaintOverMaterialisesADeferredBuffer) {
    testing::LiveBufferCheck check;
    PixelBufferRef base = testing::Filled(2, 1, 255, 255, 255, 255);
    PixelBufferRef tile = testing::Filled(1, 1, 0, 0, 0, 255);
    std::vector<RasterPatch> patches{{{1, 0, 1, 1}, tile.Get()}};
    PixelBufferRef deferred = PixelBuffer::Layered(base.Get(), patches);
    ASSERT_TRUE(deferred->IsDeferred());
    std::vector<uint8_t> mask{128, 128};
    OutlineRaster::PaintOver(*deferred, mask, {255, 0, 0, 255});
    EXPECT_EQ(testing::GetPixel(*deferred, 0, 0), (Rgba{255, 127, 127, 255}));
    EXPECT_EQ(testing::GetPixel(*deferred, 1, 0), (Rgba{128, 0, 0, 255}));
    EXPECT_EQ(testing::GetPixel(*base, 0, 0), (Rgba{255, 255, 255, 255})) << "the base is not written";
}

}  // namespace
}  // namespace ormolite
