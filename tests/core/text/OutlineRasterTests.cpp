#include "core/text/OutlineRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"
#include "tests/core/text/OutlineRasterReference.h"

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

namespace ormolite {
namespace {

// A ring of `pieces` points, with a hole when `inner` > 0 (its loop runs the other way), as glyphs are.
std::vector<Loop> Ring(double cx, double cy, double outer, double inner, int pieces) {
    std::vector<Loop> loops(inner > 0 ? 2 : 1);
    for (int i = 0; i < pieces; ++i) {
        const double t = 2 * 3.141592653589793 * i / pieces;
        loops[0].push_back({cx + outer * std::cos(t), cy + outer * std::sin(t)});
        if (inner > 0) loops[1].push_back({cx + inner * std::cos(-t), cy + inner * std::sin(-t)});
    }
    return loops;
}

// Points from a fixed generator: whole, half and arbitrary coordinates, so that crossings fall on column
// edges, on each other and between.
struct Scatter {
    uint64_t state;
    double Next(double range) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t v = state >> 11;
        switch (v % 4) {
            case 0: return double(v % uint64_t(range));
            case 1: return double(v % uint64_t(2 * range)) / 2;
            default: return double(v >> 11) / double(1ull << 42) * range;
        }
    }
};

// The sweep keeps its crossings in order from line to line and counts equal edges once; the mask must be the
// one of sorting every line's crossings anew, for every kind of outline: self-crossing polygons with points on
// pixel edges, rings piled exactly (as tracking that cancels the advance piles glyphs) and nearly (a pile
// whose copies cross one another on every line), loops cancelling each other, outlines past the rect on every
// side, far and non-finite points, and any number of sample lines.
TEST(OutlineRaster, TheSweepGivesTheBytesOfSortingEveryLine) {
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        PixelRect rect;
    };
    std::vector<Case> cases;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        Scatter scatter{seed};
        Case c{"scattered polygons", {}, {0, 0, 40, 30}};
        for (int k = 0; k < int(seed % 4) + 1; ++k) {
            Loop loop;
            for (int i = 0; i < 3 + int(seed * 7 % 13); ++i) loop.push_back({scatter.Next(44) - 2, scatter.Next(34) - 2});
            c.loops.push_back(loop);
        }
        cases.push_back(c);
    }
    {
        Case piled{"exact pile", {}, {-3, 5, 60, 50}};
        Case near{"near pile", {}, {-3, 5, 60, 50}};
        Case slid{"sliding pile", {}, {-3, 5, 90, 50}};
        for (int k = 0; k < 40; ++k) {
            for (const Loop& loop : Ring(25, 30, 20, 9, 48)) piled.loops.push_back(loop);
            for (const Loop& loop : Ring(25 + k * 1e-9, 30, 20, 9, 48)) near.loops.push_back(loop);
            for (const Loop& loop : Ring(25 + k * 0.7, 30, 20, 9, 48)) slid.loops.push_back(loop);
        }
        cases.push_back(piled);
        cases.push_back(near);
        cases.push_back(slid);
    }
    cases.push_back({"cancelling loops", {Square(1, 1, 6), Square(1, 1, 6, false), Square(3.5, 2.25, 3)}, {0, 0, 10, 10}});
    cases.push_back({"past every side", {Square(-5.5, -7.25, 30), Square(8, 8, 1e6)}, {2, 3, 12, 9}});
    cases.push_back({"far and non-finite points",
                     {{{-1e308, 0.5}, {1e308, 4}, {2, 4}}, {{0, 0}, {NAN, 3}, {5, 5}, {1, 6}}, {{1e300, 1}, {2, 3}, {-1e300, 5}}},
                     {0, 0, 8, 8}});
    for (const Case& c : cases)
        for (int subRows : {1, 3, 16})
            ASSERT_EQ(Cover(c.loops, c.rect, subRows), testing::ReferenceCoverage(c.loops, c.rect, subRows))
                << c.name << " with " << subRows << " sample lines";
}

// Counted loops give the mask of the loops repeated; a count of 0 leaves a loop out, and the counts must match
// the loops.
TEST(OutlineRaster, CountedLoopsCoverAsTheirCopies) {
    const std::vector<Loop> ring = Ring(12, 12, 10, 4, 32);
    const std::vector<Loop> loops = {ring[0], ring[1], Square(2, 2, 8, false), Square(15, 1, 3)};
    const std::vector<int32_t> counts = {3, 1, 2, 0};
    std::vector<Loop> copies;
    for (size_t k = 0; k < loops.size(); ++k)
        for (int32_t i = 0; i < counts[k]; ++i) copies.push_back(loops[k]);
    const PixelRect rect{0, 0, 24, 24};
    EXPECT_EQ(OutlineRaster::Coverage(loops, rect, 16, counts), testing::ReferenceCoverage(copies, rect, 16));
    testing::ExpectThrow<ArgumentError>([&] { OutlineRaster::Coverage(loops, rect, 16, std::vector<int32_t>{1, 2}); });
}

// A window of the mask is the same bytes as the mask there, whatever lies outside it: loops crossing the window's
// edges and the rect's, loops wholly outside it on either side (whose spans, clipped to the rect's row, still
// reach in), open loops (a dropped non-finite point) and counted copies. Only the chosen loops count.
TEST(OutlineRaster, AWindowHoldsTheBytesOfTheWholeMaskThere) {
    const std::vector<Loop> ring = Ring(14.3, 11.6, 9.7, 4.1, 40);
    const std::vector<Loop> loops = {ring[0], ring[1], Square(-6.5, 3.25, 9), Square(25.75, -2, 30), Square(3, 18.5, 5, false),
                                     {{2.5, 1}, {NAN, 9}, {9.5, 14}, {1, 12}}, Square(31.2, 20.1, 3.3)};
    const std::vector<int32_t> counts = {2, 1, 1, 3, 1, 1, 0};
    const PixelRect rect{-1, 1, 34, 25};
    struct Case {
        const char* name;
        std::vector<uint32_t> chosen;
        PixelRect window;
    };
    const Case cases[] = {
        {"all, whole", {0, 1, 2, 3, 4, 5, 6}, {0, 0, 34, 25}},
        {"all, inside", {6, 5, 4, 3, 2, 1, 0}, {5, 3, 17, 11}},
        {"first column", {0, 1, 2, 3}, {0, 0, 1, 25}},
        {"last column", {0, 1, 2, 3}, {33, 0, 1, 25}},
        {"rows below a start", {0, 1, 5}, {0, 13, 34, 12}},
        {"the ring alone, beside it", {0, 1}, {24, 2, 10, 20}},
        {"the open loop and the square on its right", {5, 3}, {4, 0, 30, 25}},
    };
    for (const Case& c : cases) {
        std::vector<Loop> taken;
        std::vector<int32_t> takenCounts;
        for (uint32_t k : c.chosen) taken.push_back(loops[k]), takenCounts.push_back(counts[k]);
        const std::vector<uint8_t> whole = OutlineRaster::Coverage(taken, rect, 16, takenCounts);
        std::vector<uint8_t> expected;
        for (int32_t y = c.window.Y; y < c.window.Bottom(); ++y)
            for (int32_t x = c.window.X; x < c.window.Right(); ++x) expected.push_back(whole[size_t(y) * 34 + size_t(x)]);
        EXPECT_EQ(OutlineRaster::CoverageWindow(loops, counts, c.chosen, rect, c.window, 16), expected) << c.name;
    }
    const std::vector<uint32_t> all = {0, 1, 2};
    EXPECT_TRUE(OutlineRaster::CoverageWindow(loops, counts, all, rect, {3, 3, 0, 4}, 16).empty());
    for (const PixelRect& outside : {PixelRect{-1, 0, 4, 4}, PixelRect{31, 0, 4, 4}, PixelRect{0, 22, 4, 4}, PixelRect{2, 0, 2147483647, 4}})
        testing::ExpectThrow<ArgumentOutOfRangeError>([&] { OutlineRaster::CoverageWindow(loops, counts, all, rect, outside, 16); });
    const std::vector<uint32_t> stray = {0, 7};
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { OutlineRaster::CoverageWindow(loops, counts, stray, rect, {0, 0, 4, 4}, 16); });
    testing::ExpectThrow<ArgumentError>(
        [&] { OutlineRaster::CoverageWindow(loops, std::vector<int32_t>{1}, all, rect, {0, 0, 4, 4}, 16); });
}

// Painting a mask at a place changes the pixels there as painting the whole image with the mask there and 0
// elsewhere would, and nothing else; a place outside the image or a mask of another size is refused.
TEST(OutlineRaster, PaintOverAPlace) {
    testing::LiveBufferCheck check;
    PixelBufferRef placed = testing::Filled(5, 4, 10, 200, 30, 128);
    PixelBufferRef whole = testing::Filled(5, 4, 10, 200, 30, 128);
    const std::vector<uint8_t> mask{0, 255, 17, 128, 200, 1};
    std::vector<uint8_t> wide(20, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) wide[size_t(y + 2) * 5 + size_t(x + 1)] = mask[size_t(y) * 3 + size_t(x)];
    OutlineRaster::PaintOver(*placed, {1, 2, 3, 2}, mask, {250, 5, 90, 255});
    OutlineRaster::PaintOver(*whole, wide, {250, 5, 90, 255});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(testing::GetPixel(*placed, x, y), testing::GetPixel(*whole, x, y)) << x << "," << y;
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { OutlineRaster::PaintOver(*placed, {3, 2, 3, 2}, mask, {0, 0, 0, 255}); });
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { OutlineRaster::PaintOver(*placed, {-1, 0, 3, 2}, mask, {0, 0, 0, 255}); });
    testing::ExpectThrow<ArgumentError>([&] { OutlineRaster::PaintOver(*placed, {0, 0, 2, 2}, mask, {0, 0, 0, 255}); });
}

}  // namespace
}  // namespace ormolite
