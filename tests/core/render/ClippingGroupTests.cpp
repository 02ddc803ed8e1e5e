/*
 * Tests the static alpha helpers of ClippingGroup, which work on premultiplied pixels.
 * ExtractAlpha copies alpha into a Coverage plane with one byte per pixel. MakeOpaque divides
 * colour by alpha and sets alpha to 255. RestoreAlpha multiplies a saved plane back in. AsMask
 * turns a plane into an opaque grey buffer. The plane must be taken before MakeOpaque runs,
 * because that step overwrites alpha. Each region form is checked against its whole-buffer form
 * applied to a copy of the region, and the error cases must leave the pixels untouched.
 */
#include "core/render/ClippingGroup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/base/Errors.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

TEST(ClippingGroupTests, AsMaskOfExtractedAlphaCarriesTheAlphaInRedGreenBlue) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(37, 23, 5, -1);
    const auto plane = ClippingGroup::ExtractAlpha(image.Get());
    PixelBufferRef mask = ClippingGroup::AsMask(plane);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t a = GetPixel(*image, x, y).A;
            // The mask repeats the source alpha in red, green and blue, and its own alpha is
            // always 255.
            EXPECT_EQ(GetPixel(*mask, x, y), (Rgba{a, a, a, 255})) << x << "," << y;
        }
}

TEST(ClippingGroupTests, MakeOpaqueUnpremultipliesAndRestoreAlphaPremultiplies) {
    LiveBufferCheck check;
    struct Case {
        // The pixel written to the buffer, and what MakeOpaque must turn it into.
        Rgba in, opaque;
    };
    // (c x 255 + a / 2) / a, capped; transparent becomes opaque black.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 255}},
        {{64, 32, 0, 128}, {128, 64, 0, 255}},
        {{1, 1, 1, 3}, {85, 85, 85, 255}},
        {{10, 0, 5, 10}, {255, 0, 128, 255}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}},
    };
    // A single row holds all five cases, so one call handles each of them.
    PixelBufferRef b = PixelBuffer::Allocate(5, 1);
    for (int i = 0; i < 5; ++i) SetPixel(*b, i, 0, cases[i].in.R, cases[i].in.G, cases[i].in.B, cases[i].in.A);
    // The plane must be taken now, since MakeOpaque sets every alpha to 255 and the original
    // values would be lost.
    const auto alpha = ClippingGroup::ExtractAlpha(b.Get());
    ClippingGroup::MakeOpaque(b.Get());
    // Worked case: 64 at alpha 128 gives (64 x 255 + 64) / 128 = 128. At alpha 10, red gives (2550
    // + 5) / 10 = 255.5, which is capped to 255, and blue gives (1275 + 5) / 10 = 128.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetPixel(*b, i, 0), cases[i].opaque) << i;
    ClippingGroup::RestoreAlpha(b.Get(), alpha);
    for (int i = 0; i < 5; ++i) {
        const Rgba got = GetPixel(*b, i, 0), want = cases[i].in;
        EXPECT_EQ(got.A, want.A);
        // Rounding in both directions can be off by one level. For example, 85 at alpha 3 comes
        // back as 85 x 3 / 255 = 1, which is exact. 32 at alpha 128 becomes 64, then 64 x 128 /
        // 255 ≈ 32.1.
        EXPECT_LE(std::abs(got.R - want.R), 1) << i;
        EXPECT_LE(std::abs(got.G - want.G), 1) << i;
        EXPECT_LE(std::abs(got.B - want.B), 1) << i;
    }
}

TEST(ClippingGroupTests, OpaqueThenRestoreGivesEveryPixelBackWithinOneLevel) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(300, 211, 9, -1);
    const std::vector<uint8_t> before = PixelBytes(*image);
    const auto alpha = ClippingGroup::ExtractAlpha(image.Get());
    ClippingGroup::MakeOpaque(image.Get());
    ClippingGroup::RestoreAlpha(image.Get(), alpha);
    const std::vector<uint8_t> after = PixelBytes(*image);
    // ASSERT stops at the first byte that is out of range, so a broken image reports one index
    // instead of thousands.
    for (size_t i = 0; i < before.size(); ++i) ASSERT_LE(std::abs(int(before[i]) - int(after[i])), 1) << i;
}

TEST(ClippingGroupTests, RestoreAlphaRefusesAPlaneOfAnotherSizeAndLeavesThePixels) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(8, 8, 1, 200);
    const std::vector<uint8_t> before = PixelBytes(*image);
    // The plane is one row shorter than the 8 x 8 image.
    const ClippingGroup::Coverage plane(8, 7);
    const auto error = ExpectThrow<ArgumentError>([&] { ClippingGroup::RestoreAlpha(image.Get(), plane); });
    EXPECT_STREQ(error.what(), "coverage is not the same size as the pixels");
    EXPECT_EQ(error.ParamName(), "coverage");
    // The size check comes before any write, so the image is byte for byte what it was.
    EXPECT_EQ(PixelBytes(*image), before);
}

TEST(ClippingGroupTests, TheRegionFormsWorkOnTheRegionAloneAsTheWholeFormsOnACopyOfIt) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(53, 41, 12, -1);
    // X 7, Y 5, width 31, height 22. The right edge is 38 and the bottom edge is 27, both inside
    // the 53 x 41 image.
    const PixelRect region{7, 5, 31, 22};
    PixelBufferRef part = image->CopyRegion(region);
    const std::vector<uint8_t> before = PixelBytes(*image);

    const auto alpha = ClippingGroup::ExtractAlpha(image.Get(), region);
    const auto wholeAlpha = ClippingGroup::ExtractAlpha(part.Get());
    ASSERT_EQ(alpha.Width(), region.Width);
    ASSERT_EQ(alpha.Height(), region.Height);
    // The plane packs one byte per pixel with no padding, so 31 x 22 = 682 bytes are compared.
    EXPECT_EQ(0, std::memcmp(alpha.Data(), wholeAlpha.Data(), size_t(region.Width) * region.Height));

    // The one-pass form gives what the two steps give.
    PixelBufferRef twoSteps = PatternImage(53, 41, 12, -1);
    // Built from the same pattern as image, so it can be compared with image after the separate
    // MakeOpaque below.
    const auto taken = ClippingGroup::ExtractAlphaAndMakeOpaque(twoSteps.Get(), region);
    EXPECT_EQ(0, std::memcmp(taken.Data(), wholeAlpha.Data(), size_t(region.Width) * region.Height));

    ClippingGroup::MakeOpaque(image.Get(), region);
    ClippingGroup::MakeOpaque(part.Get());
    PixelBufferRef opaque = image->CopyRegion(region);
    EXPECT_EQ(PixelBytes(*opaque), PixelBytes(*part));
    // The one-pass form must also make the region opaque exactly as MakeOpaque does, and leave the
    // rest as it was.
    EXPECT_EQ(PixelBytes(*twoSteps), PixelBytes(*image));

    // A plane of other pixels, so that the restore shows where it reads from.
    const auto planeSource = PatternImage(region.Width, region.Height, 13, -1);
    const auto plane = ClippingGroup::ExtractAlpha(planeSource.Get());
    ClippingGroup::RestoreAlpha(image.Get(), plane, region);
    ClippingGroup::RestoreAlpha(part.Get(), plane);
    PixelBufferRef restored = image->CopyRegion(region);
    EXPECT_EQ(PixelBytes(*restored), PixelBytes(*part));

    // Nothing outside the region changed.
    const std::vector<uint8_t> after = PixelBytes(*image);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 53; ++x) {
            // Right() and Bottom() are exclusive, so this skips exactly the 31 x 22 pixels of the
            // region.
            if (x >= region.X && x < region.Right() && y >= region.Y && y < region.Bottom()) continue;
            // Four bytes per pixel in packed rows of 53 pixels.
            const size_t i = (size_t(y) * 53 + x) * 4;
            ASSERT_EQ(0, std::memcmp(&before[i], &after[i], 4)) << x << "," << y;
        }
}

TEST(ClippingGroupTests, TheRegionFormsRefuseARegionOutsideThePixelsOrAPlaneOfAnotherSize) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(8, 8, 1, 200);
    const std::vector<uint8_t> before = PixelBytes(*image);
    // Negative X, negative Y, right edge 9 past an 8-wide image, bottom edge 9 past an 8-tall
    // image, and a negative width.
    const PixelRect outside[] = {{-1, 0, 4, 4}, {0, -1, 4, 4}, {5, 0, 4, 4}, {0, 5, 4, 4}, {0, 0, -1, 4}};
    for (const PixelRect& r : outside) {
        EXPECT_EQ(ExpectThrow<ArgumentError>([&] { ClippingGroup::ExtractAlpha(image.Get(), r); }).ParamName(), "region");
        EXPECT_EQ(ExpectThrow<ArgumentError>([&] { ClippingGroup::MakeOpaque(image.Get(), r); }).ParamName(), "region");
        const ClippingGroup::Coverage plane(4, 4);
        EXPECT_EQ(ExpectThrow<ArgumentError>([&] { ClippingGroup::RestoreAlpha(image.Get(), plane, r); }).ParamName(),
                  "region");
    }
    const ClippingGroup::Coverage plane(4, 3);
    // The region fits inside the image, so only the 4 x 3 plane against the 4 x 4 region can cause
    // the error.
    const auto error = ExpectThrow<ArgumentError>([&] { ClippingGroup::RestoreAlpha(image.Get(), plane, {2, 2, 4, 4}); });
    EXPECT_STREQ(error.what(), "coverage is not the same size as the pixels");
    EXPECT_EQ(PixelBytes(*image), before);
}

TEST(ClippingGroupTests, CoverageRefusesASizeWhoseProductOverflows) {
    // 70000 x 70000 is 4,900,000,000 pixels, more than a 32-bit signed integer can hold.
    ExpectThrow<OverflowError>([] { ClippingGroup::Coverage(70000, 70000); });
    // A zero width is a valid empty plane, not an error.
    const ClippingGroup::Coverage empty(0, 5);
    EXPECT_EQ(empty.Width(), 0);
}

}  // namespace
}  // namespace ormolite
