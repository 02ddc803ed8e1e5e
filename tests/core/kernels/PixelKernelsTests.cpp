/*
 * Checks small helpers of the kernel library. These are the ABI version, freeing null, the 32-bit
 * hash mix and its conversion to the unit interval, Rec. 709 lightness in double and byte form,
 * and how WandTrace sets its outputs for empty and single-pixel masks.
 */
#include "core/kernels/PixelKernels.h"

#include <gtest/gtest.h>

namespace ormolite::PixelKernels {
namespace {

TEST(PixelKernels, AbiVersionIsOneAndFreeOfNullIsHarmless) {
    EXPECT_EQ(AbiVersion(), 1);
    Free(nullptr);
    Kernels::Free(nullptr);
}

TEST(PixelKernels, HashMixIsLowbias32) {
    // Values from an independent 32-bit implementation of the published hash.
    struct Case {
        uint32_t in, out;
    } cases[] = {{0u, 0u},
                 {1u, 0x688990C0u},
                 {2u, 0xD1132181u},
                 {0xA511E9B3u, 0x86A24FA0u},
                 {0xFFFFFFFFu, 0x6768824Au},
                 {123456789u, 0xA8F1DB88u}};
    for (const Case& c : cases) EXPECT_EQ(HashMix(c.in), c.out) << c.in;
    // The same value must also hold at compile time, so HashMix has to be usable in constant
    // expressions.
    static_assert(HashMix(1u) == 0x688990C0u, "usable in constant expressions");
}

TEST(PixelKernels, Lightness709WeighsRedGreenBlueInThatOrder) {
    struct Case {
        uint8_t r, g, b, byte;
    } cases[] = {{0, 0, 0, 0},       {255, 0, 0, 54},  {0, 255, 0, 182},
                 {0, 0, 255, 18},    {100, 150, 200, 143}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        // The sum in this order is what masks, greyscale paint and comparison pictures were built on.
        const double expected = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        EXPECT_EQ(Lightness709(c.r, c.g, c.b), expected);
        // The byte form rounds the weighted sum. For example, (100, 150, 200) gives 21.26 + 107.28
        // + 14.44 = 142.98, which becomes 143.
        EXPECT_EQ(Lightness709Byte(c.r, c.g, c.b), c.byte) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(PixelKernels, UnitFromHashUsesTheTop24Bits) {
    // Only the top 24 bits count, so 0xFF, which sits wholly in the dropped low byte, maps to 0.
    // 0x80000000 maps to 2^23 / 2^24 = 0.5.
    EXPECT_EQ(UnitFromHash(0u), 0.0);
    EXPECT_EQ(UnitFromHash(0xFFu), 0.0);
    EXPECT_EQ(UnitFromHash(0x80000000u), 0.5);
    EXPECT_EQ(UnitFromHash(0xFFFFFFFFu), 16777215.0 / 16777216.0);
    // All bits set still gives a value below 1 in the float form too.
    EXPECT_LT(UnitFromHashF(0xFFFFFFFFu), 1.0f);
    EXPECT_EQ(UnitFromHashF(0x80000000u), 0.5f);
}

TEST(PixelKernels, WandTraceClearsItsOutputsAndTracesNothingForAnEmptySide) {
    uint8_t mask[1] = {1};
    OutlinePoint sentinelPoint{};
    int32_t sentinelLoop = 0;
    OutlinePoint* points = &sentinelPoint;
    int32_t* loops = &sentinelLoop;
    size_t pointCount = 99, loopCount = 99;
    // A zero width returns 0 and overwrites the caller's pointers and counts with null and 0, even
    // though they held earlier values.
    EXPECT_EQ(Kernels::WandTrace(mask, 0, 1, &points, &pointCount, &loops, &loopCount), 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(loops, nullptr);
    EXPECT_EQ(pointCount, 0u);
    EXPECT_EQ(loopCount, 0u);

    // A single set pixel gives one loop of its 4 corners. The handed-out arrays must be released
    // with Kernels::Free.
    EXPECT_EQ(Kernels::WandTrace(mask, 1, 1, &points, &pointCount, &loops, &loopCount), 0);
    ASSERT_EQ(loopCount, 1u);
    EXPECT_EQ(pointCount, 4u);
    EXPECT_EQ(loops[0], 4);
    Kernels::Free(points);
    Kernels::Free(loops);
}

}  // namespace
}  // namespace ormolite::PixelKernels
