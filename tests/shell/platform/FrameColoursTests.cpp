#include "shell/platform/FrameColours.h"

#include <gtest/gtest.h>

namespace ormolite::shell {
namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(FrameColoursTest, PaletteBecomesColourRefs) {
    EXPECT_EQ(ColourRef(FrameColours::Bar), Rgb(43, 43, 45));
    EXPECT_EQ(ColourRef(FrameColours::Hot), Rgb(69, 69, 71));
    EXPECT_EQ(ColourRef(FrameColours::Text), Rgb(230, 230, 232));
    EXPECT_EQ(ColourRef(FrameColours::DimText), Rgb(153, 153, 158));
}

TEST(FrameColoursTest, ChannelsRoundHalfToEvenInSinglePrecision) {
    // h / 255 times 255 comes back to the exact half h in single precision; a tie goes to the even neighbour
    // (rounding half away from zero would give 3 and 4).
    EXPECT_EQ(ColourRef({2.5f / 255.0f, 0, 0}) & 0xFF, 2u);
    EXPECT_EQ(ColourRef({3.5f / 255.0f, 0, 0}) & 0xFF, 4u);
    EXPECT_EQ(ColourRef({1, 0, 0}), Rgb(255, 0, 0));
    EXPECT_EQ(ColourRef({0, 0, 1}), Rgb(0, 0, 255));
    // Out-of-range palette values stay within a byte instead of spilling into the next channel.
    EXPECT_EQ(ColourRef({2, -1, 0}), Rgb(255, 0, 0));
}

}  // namespace
}  // namespace ormolite::shell
