/*
 * Tests SpotHeal: the reach it derives from a region, the refusal of coverage masks that are not
 * one byte per pixel, how strength and seed shape Heal's output in each healing mode, and when
 * ContentAwareFill finds pixels to copy. Each test builds its images from the shared pattern
 * helpers and compares raw pixel bytes before and after.
 */
#include "core/edit/SpotHeal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// Builds a w x h mask of zeros with a side x side square set to value at (x0, y0). The square must
// lie inside the mask, because the loops index without checking.
std::vector<uint8_t> Square(int w, int h, int x0, int y0, int side, uint8_t value = 255) {
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) mask[size_t(y) * w + x] = value;
    return mask;
}

// The transposed 100 x 40 and 40 x 100 regions expect the same reach, so orientation does not
// change it. An empty region still gets 103.
TEST(SpotHealTest, ReachGrowsWithTheRegion) {
    const struct {
        PixelRect region;
        int32_t reach;
    } cases[] = {{{0, 0, 0, 0}, 103}, {{5, 5, 10, 10}, 135}, {{0, 0, 100, 40}, 423}, {{0, 0, 40, 100}, 423}};
    for (const auto& c : cases) EXPECT_EQ(SpotHeal::ReachFor(c.region), c.reach) << c.region.ToString();
}

TEST(SpotHealTest, WrongCoverageSizesAreRefusedBeforeAnythingIsTouched) {
    LiveBufferCheck live;
    auto image = PatternImage(12, 10, 1);
    const auto before = PixelBytes(*image);
    const struct {
        const char* name;
        size_t size;
    } cases[] = {{"one byte short", 119}, {"one byte long", 121}, {"empty", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coverage(c.size, 255);
        auto heal = ExpectThrow<ArgumentError>(
            [&] { SpotHeal::Heal(*image, coverage, 1, SpotHealingMode::ContentAware, 1); });
        EXPECT_STREQ(heal.what(), "one byte per pixel of the region");
        EXPECT_EQ(heal.ParamName(), "coverage");
        auto fill = ExpectThrow<ArgumentError>([&] { SpotHeal::ContentAwareFill(*image, coverage); });
        EXPECT_STREQ(fill.what(), "one byte per pixel of the image");
        EXPECT_EQ(fill.ParamName(), "coverage");
    }
    EXPECT_EQ(PixelBytes(*image), before);
}

TEST(SpotHealTest, StrengthIsHeldToZeroToOneAndMovesPixelsPartWay) {
    LiveBufferCheck live;
    // Marks the 8 x 8 square from (28, 28) to (35, 35) in a 64 x 64 image.
    const auto mask = Square(64, 64, 28, 28, 8);
    // Heals a fresh copy of the same seeded pattern each time, so every call starts from identical
    // pixels.
    auto healedWith = [&](double strength, SpotHealingMode mode, uint32_t seed) {
        auto image = PatternImage(64, 64, 77);
        EXPECT_TRUE(SpotHeal::Heal(*image, mask, strength, mode, seed));
        return PixelBytes(*image);
    };
    auto original = PatternImage(64, 64, 77);
    const auto plain = PixelBytes(*original);
    for (SpotHealingMode mode :
         {SpotHealingMode::ContentAware, SpotHealingMode::CreateTexture, SpotHealingMode::ProximityMatch}) {
        SCOPED_TRACE(ToString(mode));
        const auto full = healedWith(1, mode, 5);
        EXPECT_NE(full, plain);
        // Strength above 1 acts as 1. Strength below 0, or NaN, acts as 0 and leaves the pixels
        // unchanged.
        EXPECT_EQ(healedWith(2, mode, 5), full);
        EXPECT_EQ(healedWith(-1, mode, 5), plain);
        EXPECT_EQ(healedWith(std::numeric_limits<double>::quiet_NaN(), mode, 5), plain);
        EXPECT_EQ(healedWith(1, mode, 5), full) << "the same seed gives the same pixels";
        const auto half = healedWith(0.5, mode, 5);
        // At strength 0.5 each byte must lie within 1 of the midpoint between plain and full,
        // which allows for rounding. For example, plain 100 and full 151 give 125.5, so either 125
        // or 126 passes.
        for (size_t i = 0; i < half.size(); ++i) {
            // The bytes promote to int, so a full value below plain gives a negative difference
            // rather than wrapping.
            const double mid = plain[i] + (full[i] - plain[i]) * 0.5;
            ASSERT_LE(std::fabs(half[i] - mid), 1.0) << i;
        }
    }
    // Texture made from noise follows the seed.
    EXPECT_NE(healedWith(1, SpotHealingMode::CreateTexture, 5), healedWith(1, SpotHealingMode::CreateTexture, 6));
}

TEST(SpotHealTest, NothingToDoSucceedsWithoutChange) {
    LiveBufferCheck live;
    auto image = PatternImage(20, 20, 3);
    const auto plain = PixelBytes(*image);
    // Four hundred zero bytes cover the 20 x 20 image with nothing marked. Both calls still report
    // success.
    const std::vector<uint8_t> none(400, 0);
    EXPECT_TRUE(SpotHeal::Heal(*image, none, 1, SpotHealingMode::ContentAware, 1));
    EXPECT_TRUE(SpotHeal::ContentAwareFill(*image, none));
    EXPECT_EQ(PixelBytes(*image), plain);
}

TEST(SpotHealTest, ContentAwareFillNeedsSomethingToCopyFrom) {
    LiveBufferCheck live;
    // Everything marked: nothing to copy from, nothing changes.
    auto image = PatternImage(20, 20, 3);
    const auto plain = PixelBytes(*image);
    // A coverage byte of 1 marks a pixel just as 255 does, so every pixel here counts as marked.
    EXPECT_FALSE(SpotHeal::ContentAwareFill(*image, std::vector<uint8_t>(400, 1)));
    EXPECT_EQ(PixelBytes(*image), plain);

    // A hole bordered only by transparent pixels still fills from an opaque patch elsewhere.
    auto island = PixelBuffer::Allocate(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 12; ++x) testing::SetPixel(*island, x, y, 30, 60, 90, 255);
    // Only columns 0 to 11 are opaque. The 4 x 4 hole starts at (28, 8), and (29, 9) inside it
    // must take the strip's colour.
    const auto hole = Square(40, 20, 28, 8, 4);
    EXPECT_TRUE(SpotHeal::ContentAwareFill(*island, hole));
    EXPECT_EQ(testing::GetPixel(*island, 29, 9), (Rgba{30, 60, 90, 255}));

    // A deferred buffer is made whole first.
    auto base = Filled(20, 20, 10, 20, 30, 255);
    auto patch = Filled(4, 4, 200, 0, 0, 255);
    // The red 4 x 4 patch at (8, 8) is exactly the region being filled, so the result must come
    // from the base colour around it rather than from the patch.
    const RasterPatch patches[] = {{{8, 8, 4, 4}, patch.Get()}};
    auto layered = PixelBuffer::Layered(base.Get(), patches);
    EXPECT_TRUE(SpotHeal::ContentAwareFill(*layered, Square(20, 20, 8, 8, 4)));
    EXPECT_EQ(testing::GetPixel(*layered, 9, 9), (Rgba{10, 20, 30, 255}));
}

}  // namespace
}  // namespace ormolite
