#include "core/kernels/HealKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/ParallelFor.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

using namespace PixelKernels;

struct Spot {
    int w, h;
    std::vector<uint8_t> bytes;
    Spot(int width, int height) : w(width), h(height), bytes(size_t(width) * height, 0) {}
    void Rect(int x0, int y0, int rw, int rh, uint8_t value = 255) {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x) bytes[size_t(y) * w + x] = value;
    }
};

int32_t HealImage(PixelBuffer& image, const Spot& mask, float strength, int32_t mode, uint32_t seed = 0) {
    return Heal(image.Data(), mask.bytes.data(), uint64_t(image.Width()), uint64_t(image.Height()),
                uint64_t(image.Stride()), strength, mode, seed);
}

PixelBufferRef Clone(PixelBuffer& b) { return b.CopyRegion({0, 0, b.Width(), b.Height()}); }

void CopyArea(PixelBuffer& image, int fromX, int fromY, int toX, int toY, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba p = GetPixel(image, fromX + x, fromY + y);
            SetPixel(image, toX + x, toY + y, p.R, p.G, p.B, p.A);
        }
}

TEST(Heal, NothingToHealChangesNothing) {
    LiveBufferCheck check;
    struct Case {
        const char* name;
        bool spot, whole;
        float strength;
    };
    for (Case c : {Case{"empty mask", false, false, 1.0f}, Case{"mask over the whole image", false, true, 1.0f},
                   Case{"strength 0", true, false, 0.0f},
                   Case{"strength not a number", true, false, std::numeric_limits<float>::quiet_NaN()}}) {
        for (int32_t mode : {HealContentAware, HealCreateTexture, HealProximityMatch}) {
            PixelBufferRef image = PatternImage(60, 50, 3);
            std::vector<uint8_t> before = PixelBytes(*image);
            Spot mask(60, 50);
            if (c.spot) mask.Rect(20, 20, 8, 8);
            if (c.whole) mask.Rect(0, 0, 60, 50, 200);
            EXPECT_EQ(HealImage(*image, mask, c.strength, mode, 9), 0) << c.name;
            EXPECT_EQ(PixelBytes(*image), before) << c.name << " mode " << mode;
        }
    }
}

// Flat surroundings: every method heals a spot to the flat colour exactly (zero ring differences, and
// no local noise since the mask also covers the spot's flat margin); a mask byte of 128 moves a pixel
// about half way.
TEST(Heal, SpotInFlatSurroundingsTakesTheirColour) {
    LiveBufferCheck check;
    struct Case {
        uint8_t coverage;
        Rgba expected;
    };
    for (Case c : {Case{255, {200, 100, 50, 255}}, Case{128, {100, 50, 25, 255}}}) {
        for (int32_t mode : {HealContentAware, HealCreateTexture, HealProximityMatch}) {
            PixelBufferRef image = Filled(100, 100, 200, 100, 50, 255);
            for (int y = 45; y < 55; ++y)
                for (int x = 45; x < 55; ++x) SetPixel(*image, x, y, 0, 0, 0, 255);
            Spot mask(100, 100);
            mask.Rect(43, 43, 14, 14, c.coverage);
            EXPECT_EQ(HealImage(*image, mask, 1.0f, mode, 4), 0);
            for (int y = 45; y < 55; ++y)
                for (int x = 45; x < 55; ++x)
                    ASSERT_EQ(GetPixel(*image, x, y), c.expected) << "mode " << mode << " at " << x << "," << y;
        }
    }
}

// The region (mask 16 x 16 at (20, 40) widened by 2) is planted twice, each copy with a few ring pixels
// off: copy A at the first scale to the right (21, 0) matching a little worse than copy B at the second
// scale downwards (0, 27). ContentAware adds 10 % per scale step and takes B; ProximityMatch adds 60 % and
// takes A. A's inside is red, B's blue.
PixelBufferRef TwoCopies() {
    auto image = PatternImage(120, 120, 31);
    const int rx = 18, ry = 38, side = 20;
    struct Copy {
        int dx, dy, offRing;
        uint8_t r, b;
    };
    for (Copy c : {Copy{21, 0, 3, 255, 0}, Copy{0, 27, 2, 0, 255}}) {
        CopyArea(*image, rx, ry, rx + c.dx, ry + c.dy, side, side);
        for (int y = 2; y < 18; ++y)
            for (int x = 2; x < 18; ++x) SetPixel(*image, rx + c.dx + x, ry + c.dy + y, c.r, 0, c.b, 255);
        for (int i = 0; i < c.offRing; ++i) {
            Rgba p = GetPixel(*image, rx + c.dx + 5 + i, ry + c.dy);
            SetPixel(*image, rx + c.dx + 5 + i, ry + c.dy, p.R >= 128 ? p.R - 40 : p.R + 40, p.G, p.B, 255);
        }
    }
    return image;
}

TEST(Heal, ModesWeighTheScaleStepsDifferently) {
    LiveBufferCheck check;
    struct Case {
        int32_t mode;
        bool red;
    };
    for (Case c : {Case{HealContentAware, false}, Case{HealProximityMatch, true}}) {
        PixelBufferRef image = TwoCopies();
        Spot mask(120, 120);
        mask.Rect(20, 40, 16, 16);
        EXPECT_EQ(HealImage(*image, mask, 1.0f, c.mode), 0);
        Rgba centre = GetPixel(*image, 28, 48);
        EXPECT_EQ(centre.R > 200, c.red) << "mode " << c.mode;
        EXPECT_EQ(centre.B > 200, !c.red) << "mode " << c.mode;
    }
}

// An exact copy of the surroundings is found and its inside taken unchanged.
TEST(Heal, ExactCopyIsRecoveredExactly) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(120, 80, 41);
    const int rx = 18, ry = 38, dx = 56;  // 2.8 x 20: the last scale to the right
    CopyArea(*image, rx, ry, rx + dx, ry, 20, 20);
    PixelBufferRef planted = PatternImage(16, 16, 99);
    CopyArea(*planted, 0, 0, 0, 0, 0, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgba p = GetPixel(*planted, x, y);
            SetPixel(*image, rx + dx + 2 + x, ry + 2 + y, p.R, p.G, p.B, p.A);
        }
    Spot mask(120, 80);
    mask.Rect(20, 40, 16, 16);
    EXPECT_EQ(HealImage(*image, mask, 1.0f, HealContentAware), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(*image, 20 + x, 40 + y), GetPixel(*planted, x, y));
}

// The region (24 x 24 at (8, 8) in a 40 x 40 image) cannot move off itself and stay inside, so the
// searching modes fall back to the texture method: the same bytes as CreateTexture with the same seed.
TEST(Heal, NoUsableDisplacementFallsBackToTexture) {
    LiveBufferCheck check;
    PixelBufferRef original = PatternImage(40, 40, 6);
    Spot mask(40, 40);
    mask.Rect(10, 10, 20, 20);
    PixelBufferRef texture = Clone(*original);
    EXPECT_EQ(HealImage(*texture, mask, 1.0f, HealCreateTexture, 77), 0);
    EXPECT_NE(PixelBytes(*texture), PixelBytes(*original));
    for (int32_t mode : {HealContentAware, HealProximityMatch}) {
        PixelBufferRef healed = Clone(*original);
        EXPECT_EQ(HealImage(*healed, mask, 1.0f, mode, 77), 0);
        EXPECT_EQ(PixelBytes(*healed), PixelBytes(*texture)) << "mode " << mode;
    }
}

TEST(Heal, SameSeedSameBytesOnEveryThreadCount) {
    LiveBufferCheck check;
    PixelBufferRef original = PatternImage(200, 150, 12);
    Spot mask(200, 150);
    mask.Rect(60, 50, 64, 40);
    for (int32_t mode : {HealContentAware, HealCreateTexture, HealProximityMatch}) {
        std::vector<std::vector<uint8_t>> results;
        for (int threads : {1, 4, 0}) {
            SetParallelism(threads);
            PixelBufferRef image = Clone(*original);
            EXPECT_EQ(HealImage(*image, mask, 0.8f, mode, 5), 0);
            results.push_back(PixelBytes(*image));
        }
        SetParallelism(0);
        EXPECT_EQ(results[1], results[0]) << "mode " << mode;
        EXPECT_EQ(results[2], results[0]) << "mode " << mode;
    }
    PixelBufferRef other = Clone(*original);
    PixelBufferRef same = Clone(*original);
    HealImage(*other, mask, 1.0f, HealCreateTexture, 6);
    HealImage(*same, mask, 1.0f, HealCreateTexture, 5);
    EXPECT_NE(PixelBytes(*other), PixelBytes(*same)) << "the seed changes the texture";
}

TEST(Heal, HealedColoursNeverExceedAlpha) {
    LiveBufferCheck check;
    for (int32_t mode : {HealContentAware, HealCreateTexture}) {
        PixelBufferRef image = PatternImage(90, 70, 23, -1);
        Spot mask(90, 70);
        mask.Rect(20, 20, 30, 25);
        mask.Rect(60, 10, 5, 50, 90);
        EXPECT_EQ(HealImage(*image, mask, 1.0f, mode, 3), 0);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x) {
                Rgba p = GetPixel(*image, x, y);
                ASSERT_TRUE(p.R <= p.A && p.G <= p.A && p.B <= p.A) << "mode " << mode << " at " << x << "," << y;
            }
    }
}

TEST(Heal, RefusesSidesBeyondItsIndices) {
    uint8_t pixel[4] = {1, 2, 3, 4};
    uint8_t mask[1] = {255};
    EXPECT_EQ(Heal(pixel, mask, uint64_t(1) << 31, 1, uint64_t(1) << 33, 1.0f, HealContentAware, 0),
              StatusLimitExceeded);
    EXPECT_EQ(Heal(pixel, mask, 0, 1, 4, 1.0f, HealContentAware, 0), 0);
    EXPECT_EQ(pixel[0], 1);
}

TEST(Heal, PatchDifferenceUsesOnlyDisplacementsOffTheRegionAndInside) {
    LiveBufferCheck check;
    // 12 x 4 image, columns 0..3 grey 10, 4..7 grey 10, 8..11 grey 30; region 4 x 4 at (4, 0) whose
    // ring is its left and right columns.
    PixelBufferRef image = Filled(12, 4, 10, 10, 10, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x) SetPixel(*image, x, y, 30, 30, 30, 255);
    std::vector<uint8_t> labels(16, 2), noRing(16, 2);
    for (int y = 0; y < 4; ++y) labels[y * 4 + 0] = labels[y * 4 + 3] = 1;
    auto difference = [&](const std::vector<uint8_t>& l, int dx, int dy) {
        return PatchDifference(image->Data(), uint64_t(image->Stride()), l.data(), 4, 0, 4, 4, dx, dy, 12, 4);
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int dx, dy;
        double expected;
    };
    for (Case c : {Case{-4, 0, 0.0}, Case{4, 0, 1200.0}, Case{-3, 0, inf}, Case{2, 0, inf}, Case{0, 4, inf},
                   Case{5, 0, inf}, Case{-5, 0, inf}, Case{INT32_MIN, 0, inf}, Case{INT32_MAX, 0, inf}}) {
        EXPECT_EQ(difference(labels, c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(difference(noRing, -4, 0), inf);
}

TEST(Heal, SmoothFillInterpolatesBetweenFixedValues) {
    // A linear ramp on the border is harmonic, so the inside relaxes to the same ramp. Small grids
    // converge fully; larger ones start from the half-size solution and sweep 40 times, which leaves a
    // small low-frequency error (about 1.5 % of the ramp here).
    struct Case {
        int w, h;
        double tolerance;
    };
    for (auto [w, h, tolerance] : {Case{20, 16, 0.01}, Case{90, 70, 3.0}}) {
        std::vector<uint8_t> labels(size_t(w) * h, 2);
        std::vector<float> field(size_t(w) * h * 4, 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x > 0 && y > 0 && x + 1 < w && y + 1 < h) continue;
                labels[size_t(y) * w + x] = 1;
                for (int c = 0; c < 4; ++c) field[(size_t(y) * w + x) * 4 + c] = float(x * 2 + c);
            }
        SmoothFill(field.data(), labels.data(), w, h, 0);
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(field[(size_t(y) * w + x) * 4 + c], x * 2 + c, tolerance) << w << "x" << h << " at " << x << "," << y;
    }
    // Label-0 pixels take no part: the masked pixel sees only its fixed left neighbour.
    std::vector<uint8_t> labels = {1, 2, 0};
    std::vector<float> field = {10, 10, 10, 10, 0, 0, 0, 0, 1000, 1000, 1000, 1000};
    SmoothFill(field.data(), labels.data(), 3, 1, 0);
    EXPECT_NEAR(field[4], 10.0f, 1e-4);
    EXPECT_EQ(field[8], 1000.0f);
}

}  // namespace
}  // namespace ormolite
