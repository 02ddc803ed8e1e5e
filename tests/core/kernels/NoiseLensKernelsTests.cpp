/*
 * Tests the noise and lens-correction kernels on padded RGBA areas. Each Area row has 16 spare
 * bytes after its pixels, and the whole buffer starts as 0xCD, so any byte a kernel should not
 * touch can be checked afterwards. Noise runs AddNoise over a whole area. Lens runs LensCorrection
 * from a source into a fresh area of the same width and therefore the same stride. The tests cover
 * cases that change nothing, reproducibility by seed and position, the statistical spread and grey
 * output in mono mode. They also cover exact copies at zero amount, bilinear sampling along the
 * radius, and transparent output for positions outside the source.
 */
#include "core/kernels/NoiseLensKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/base/Numeric.h"

namespace ormolite::PixelKernels {
namespace {

// Pixels are 4 bytes each. The stride adds 16 padding bytes, so width 40 gives stride 176, with
// pixels ending at byte 160.
struct Area {
    uint64_t width, height, stride;
    std::vector<uint8_t> bytes;
    Area(uint64_t w, uint64_t h) : width(w), height(h), stride(w * 4 + 16), bytes(stride * h, 0xCD) {}
    // Has no bounds check: callers keep x below width and y below height.
    uint8_t* At(uint64_t x, uint64_t y) { return bytes.data() + y * stride + x * 4; }
    void Set(uint64_t x, uint64_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = At(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) Set(x, y, r, g, b, a);
    }
    // About one pixel in six gets alpha 0 and colours 0, since random() % 1 is 0. The rest get
    // alpha 1..255 and each colour in 0..alpha, so no colour exceeds its alpha.
    void Randomise(std::mt19937& random) {
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) {
                const uint8_t a = random() % 6 == 0 ? 0 : uint8_t(1 + random() % 255);
                Set(x, y, uint8_t(random() % (a + 1)), uint8_t(random() % (a + 1)), uint8_t(random() % (a + 1)), a);
            }
    }
};

// Passes the area's own stride, so the padding bytes lie inside the region the kernel is told
// about.
void Noise(Area& area, float amount, bool gaussian, bool mono, uint32_t seed) {
    AddNoise(area.bytes.data(), area.width, area.height, area.stride, amount, gaussian, mono, seed);
}

// Row a holds alpha a, and column c up to a gives (c, a - c, c / 2). For example, row 10, column 4
// is (4, 6, 2, 10), so colours never exceed alpha. Pixels right of the diagonal keep the 0xCD
// fill, where colour equals alpha.
TEST(AddNoise, AmountZeroLeavesEveryWellFormedPixel) {
    Area area(256, 256);
    for (uint64_t a = 0; a < 256; ++a)
        for (uint64_t c = 0; c <= a; ++c) area.Set(c, a, uint8_t(c), uint8_t(a - c), uint8_t(c / 2), uint8_t(a));
    const std::vector<uint8_t> original = area.bytes;
    // Both distributions run on the same area in turn. The first must leave it unchanged, so the
    // second also sees the original bytes.
    for (bool gaussian : {false, true}) {
        Noise(area, 0.0f, gaussian, false, 99u);
        EXPECT_EQ(area.bytes, original);
    }
    // An amount that is not a number must also change nothing, even with Gaussian mono noise.
    Noise(area, std::nanf(""), true, true, 99u);
    EXPECT_EQ(area.bytes, original);
}

TEST(AddNoise, IsReproducibleAndDependsOnSeedAndPosition) {
    std::mt19937 random(2);
    Area area(40, 30);
    area.Randomise(random);
    for (bool gaussian : {false, true})
        for (bool mono : {false, true}) {
            // Labels the four combinations 0..3, with gaussian as the high bit and mono as the low
            // bit.
            SCOPED_TRACE(gaussian * 2 + mono);
            Area once = area, again = area, otherSeed = area;
            Noise(once, 30, gaussian, mono, 5u);
            Noise(again, 30, gaussian, mono, 5u);
            Noise(otherSeed, 30, gaussian, mono, 6u);
            EXPECT_EQ(once.bytes, again.bytes);
            // A different seed must change at least one byte somewhere in the area.
            EXPECT_NE(once.bytes, otherSeed.bytes);
            // The area's own pixel index feeds the hash: the same pixels as a sub-area get other noise.
            Area shifted = area;
            // The sub-area starts at pixel (1, 0), is 39 pixels wide and uses the same stride. Its
            // pixels hold the same bytes as before, but each pixel's index is one lower, so with
            // seed 5 row 0 must come out differently.
            AddNoise(shifted.At(1, 0), 39, 30, shifted.stride, 30, gaussian, mono, 5u);
            EXPECT_NE(std::vector<uint8_t>(shifted.At(1, 0), shifted.At(1, 0) + 4 * 39),
                      std::vector<uint8_t>(once.At(1, 0), once.At(1, 0) + 4 * 39));
            // Alpha, transparent pixels and row padding never change.
            for (uint64_t y = 0; y < 30; ++y) {
                for (uint64_t x = 0; x < 40; ++x) {
                    const uint8_t* before = area.At(x, y);
                    const uint8_t* after = once.At(x, y);
                    ASSERT_EQ(after[3], before[3]);
                    if (before[3] == 0) {
                        ASSERT_EQ(std::vector<uint8_t>(after, after + 3), std::vector<uint8_t>(before, before + 3));
                    }
                    // Noisy colours are kept at or below the pixel's alpha.
                    for (int c = 0; c < 3; ++c) ASSERT_LE(after[c], after[3]);
                }
                // Bytes from 160 (40 pixels × 4) to the end of the stride are padding and must
                // keep their 0xCD fill.
                for (uint64_t k = 160; k < once.stride; ++k) ASSERT_EQ(once.bytes[y * once.stride + k], 0xCD);
            }
        }
}

TEST(AddNoise, DistributionHasTheIntendedSpread) {
    // Opaque mid grey, far from clamping: uniform noise spans (2u - 1) x scale with standard deviation
    // scale / sqrt(3); Gaussian noise has standard deviation scale x 2/3. scale = amount / 100 x 127.5.
    const float amount = 20;
    // Here scale is 25.5. Uniform noise should then have a standard deviation of about 14.72 and
    // never exceed 26. Gaussian noise should have a standard deviation of 17.
    const double scale = amount / 100.0 * 127.5;
    for (bool gaussian : {false, true}) {
        Area area(128, 128);
        // Mid grey 128 on opaque pixels keeps 25.5-scaled noise well away from clamping at 0 or
        // 255, which would skew the spread.
        area.Fill(128, 128, 128, 255);
        Noise(area, amount, gaussian, false, 1234u);
        double sum = 0, squares = 0;
        int largest = 0;
        for (uint64_t y = 0; y < 128; ++y)
            for (uint64_t x = 0; x < 128; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int d = area.At(x, y)[c] - 128;
                    sum += d;
                    squares += double(d) * d;
                    largest = std::max(largest, std::abs(d));
                }
        // There are 128 × 128 pixels times three colour channels, giving 49,152 samples.
        const double n = 128.0 * 128 * 3;
        // Population standard deviation, computed as the square root of the mean square minus the
        // squared mean.
        const double mean = sum / n, deviation = std::sqrt(squares / n - mean * mean);
        SCOPED_TRACE(gaussian);
        EXPECT_NEAR(mean, 0.0, 0.3);
        if (gaussian) {
            EXPECT_NEAR(deviation, scale * 2 / 3, 0.3);
        } else {
            EXPECT_NEAR(deviation, scale / std::sqrt(3.0), 0.3);
            // Only uniform noise has a hard bound, so the largest offset is checked only in that
            // branch.
            EXPECT_LE(largest, int(std::ceil(scale)));
        }
    }
}

// With mono set, each pixel gets a single offset for all three channels, so grey stays grey.
TEST(AddNoise, MonochromaticGivesGreyNoiseOnGrey) {
    Area area(32, 32);
    area.Fill(100, 100, 100, 255);
    Noise(area, 50, true, true, 3u);
    int changed = 0;
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 32; ++x) {
            const uint8_t* p = area.At(x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[0], p[2]);
            changed += p[0] != 100;
        }
    // Amount 50 gives a Gaussian deviation of 42.5, so an offset that rounds to zero is rare. More
    // than 900 of the 1,024 pixels should change.
    EXPECT_GT(changed, 900);
}

// --- LensCorrection ------------------------------------------------------------------------------

Area Lens(Area& source, double amount) {
    // The destination starts as 0xCD, so any pixel the kernel fails to write would show up in
    // comparisons.
    Area destination(source.width, source.height);
    LensCorrection(source.bytes.data(), destination.bytes.data(), source.width, source.height, source.stride, amount);
    return destination;
}

TEST(LensCorrection, AmountZeroCopiesExactly) {
    std::mt19937 random(6);
    // Includes 1 × 1 and odd and even sides, so the centre falls both on a pixel and between
    // pixels.
    for (auto [w, h] : {std::pair<uint64_t, uint64_t>{1, 1}, {7, 5}, {16, 9}}) {
        Area source(w, h);
        source.Randomise(random);
        Area copy = Lens(source, 0);
        for (uint64_t y = 0; y < h; ++y)
            EXPECT_EQ(std::vector<uint8_t>(copy.At(0, y), copy.At(0, y) + 4 * w),
                      std::vector<uint8_t>(source.At(0, y), source.At(0, y) + 4 * w));
    }
}

TEST(LensCorrection, SamplesBilinearlyAlongTheRadius) {
    // Width 4, height 1, amount 1: pixel 0 lies 1.5 left of the centre, r2 = 4.25, k = 1 - 2.25 / 4.25, so
    // it samples x = -1.5 k + 1.5 (about 0.79), between source pixels 0 and 1, on row 0 exactly.
    Area source(4, 1);
    const uint8_t levels[4] = {0, 100, 200, 255};
    for (uint64_t x = 0; x < 4; ++x) source.Set(x, 0, levels[x], 255 - levels[x], 40, 255);
    Area bent = Lens(source, 1);
    // Pixel 0's squared distance from the centre is 2.25, which gives k = 1 - 2.25 / 4.25 ≈
    // 0.4706.
    const double k = 1 - (2.25 * 1) / 4.25;
    // This gives sx ≈ 0.794 and fx ≈ 0.794. Red is then 79.4, rounding to 79, and green is 175.6,
    // rounding to 176.
    const double sx = k * -1.5 + 2 - 0.5;
    const double fx = sx - std::floor(sx);
    EXPECT_EQ(bent.At(0, 0)[0], RoundHalfAway((1 - fx) * 0 + fx * 100));
    EXPECT_EQ(bent.At(0, 0)[1], RoundHalfAway((1 - fx) * 255 + fx * 155));
    // Blue and alpha are the same in every source pixel, so interpolation leaves them unchanged.
    EXPECT_EQ(bent.At(0, 0)[2], 40);
    EXPECT_EQ(bent.At(0, 0)[3], 255);
}

// In a 9 × 7 area, pixel (4, 3) has its centre exactly at the image centre. Its offset is zero, so
// it samples itself for any amount.
TEST(LensCorrection, CentreStaysCornersMoveInwardOrOut) {
    std::mt19937 random(9);
    Area source(9, 7);
    source.Randomise(random);
    for (uint64_t y = 0; y < 7; ++y)
        for (uint64_t x = 0; x < 9; ++x) source.At(x, y)[3] = 255;
    // A positive amount pulls corner samples towards the centre, so the corners stay inside the
    // source.
    Area inward = Lens(source, 0.35);
    EXPECT_EQ(std::vector<uint8_t>(inward.At(4, 3), inward.At(4, 3) + 4), std::vector<uint8_t>(source.At(4, 3), source.At(4, 3) + 4));
    // A corner samples from inside the image: still opaque.
    EXPECT_EQ(inward.At(0, 0)[3], 255);
    EXPECT_EQ(inward.At(8, 6)[3], 255);

    // Amount -3 pushes the corner samples outside the source, giving all-zero pixels. The centre
    // still samples itself.
    Area outward = Lens(source, -3);
    EXPECT_EQ(std::vector<uint8_t>(outward.At(0, 0), outward.At(0, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(outward.At(8, 6), outward.At(8, 6) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(outward.At(4, 3), outward.At(4, 3) + 4), std::vector<uint8_t>(source.At(4, 3), source.At(4, 3) + 4));

    // An amount that is no number gives no positions: transparent pixels rather than reads anywhere.
    Area broken = Lens(source, std::nan(""));
    // Every pixel's alpha must be 0 when the amount is not a number.
    for (uint64_t y = 0; y < 7; ++y)
        for (uint64_t x = 0; x < 9; ++x) EXPECT_EQ(broken.At(x, y)[3], 0) << x << ", " << y;
}

}  // namespace
}  // namespace ormolite::PixelKernels
