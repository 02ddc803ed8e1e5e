// LayerFilters::Margin, Apply and SelectionLevels.
#include <gtest/gtest.h>

#include <cmath>

#include "core/edit/LayerFilters.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// A layer over an image it owns through the guard; the image stands 1:1 at (10, 20).
struct OwnedLayer {
    PixelBufferRef image;
    ImageLayer layer;
    explicit OwnedLayer(PixelBufferRef pixels) : image(std::move(pixels)) {
        layer.Image = image.Get();
        layer.Transform = LayerTransform{{10, 20}, {double(image->Width()), double(image->Height())}};
    }
};

// Takes over the image reference a filtered layer holds.
PixelBufferRef ImageOf(const ImageLayer& layer) { return PixelBufferRef::Adopt(layer.Image); }

const FilterSettings kBlur10 = FilterSettings().WithRadius(10);

TEST(LayerFilterMargin, GrowsByTheReachWithinTheLimits) {
    struct Case {
        int64_t width, height, reach, margin;
    } cases[] = {
        {100, 100, 32, 32},
        {100, 100, 0, 0},
        {30000, 10, 32, 0},       // no room left on the long side
        {29990, 10, 32, 5},       // (30,000 - 29,990) / 2
        {9990, 9990, 10, 5},      // 10,000 x 10,000 is the most pixels allowed
        {10000, 10000, 10, 0},
        {30000, 30000, 10, 0},    // already above 100,000,000 pixels
        {65536, 65536, 10, 0},    // 2^32 pixels: a 32-bit product would read 0 and let the layer grow
        {1, 2000000000, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerFilters::MarginFor(c.width, c.height, c.reach), c.margin) << c.width << "x" << c.height;

    LiveBufferCheck check;
    OwnedLayer plain(Filled(100, 100, 0, 0, 0, 255));
    EXPECT_EQ(LayerFilters::Margin(plain.layer, FilterKind::GaussianBlur, kBlur10), 32);
    EXPECT_EQ(LayerFilters::Margin(plain.layer, FilterKind::Twirl, kBlur10), 0);
    PixelBufferRef coverage = Filled(100, 100, 255, 255, 255, 255);
    ImageLayer masked = plain.layer.WithMask(LayerMask{}.WithCoverage(coverage.Get()));
    EXPECT_EQ(LayerFilters::Margin(masked, FilterKind::GaussianBlur, kBlur10), 0);
    ImageLayer placedMask = masked.WithMask(masked.Mask->WithPlacement(LayerTransform{{0, 0}, {5, 5}}));
    EXPECT_EQ(LayerFilters::Margin(placedMask, FilterKind::GaussianBlur, kBlur10), 32);
}

TEST(LayerFilterApply, ABlurGrowsTheLayerAndKeepsItsPixelsInPlace) {
    LiveBufferCheck check;
    OwnedLayer owned(Filled(100, 100, 40, 80, 120, 255));
    const ImageLayer result = LayerFilters::Apply(owned.layer, FilterKind::GaussianBlur, kBlur10, std::nullopt);
    PixelBufferRef image = ImageOf(result);
    // The boxes of radius 9, 9 and 10 reach at most 28 pixels; the margin of 32 is trimmed back to what
    // they reached, alike on every side.
    const int grown = image->Width() - 100;
    EXPECT_GT(grown, 0);
    EXPECT_LE(grown, 56);
    EXPECT_EQ(grown % 2, 0);
    EXPECT_EQ(image->Height(), image->Width());
    EXPECT_EQ(result.Transform.Size.Width, image->Width());
    EXPECT_EQ(result.Transform.Origin.X, 10 - grown / 2);
    EXPECT_EQ(result.Transform.Origin.Y, 20 - grown / 2);
    // The same image pixels as the blur of the grown buffer, cut to its visible bounds.
    PixelBufferRef grownBuffer = owned.image->CopyRegion({-32, -32, 164, 164});
    PixelBufferRef blurred = PixelFilters::GaussianBlur(grownBuffer.Get(), 10);
    PixelBufferRef cut = blurred->CopyRegion({32 - grown / 2, 32 - grown / 2, image->Width(), image->Height()});
    EXPECT_EQ(PixelBytes(*image), PixelBytes(*cut));
    EXPECT_EQ(GetPixel(*image, 50 + grown / 2, 50 + grown / 2), (Rgba{40, 80, 120, 255}));
    EXPECT_EQ(owned.image->ReferenceCount(), 1);
}

TEST(LayerFilterApply, MasksTransparencyAndFoldersKeepTheGrid) {
    LiveBufferCheck check;
    OwnedLayer owned(Filled(100, 100, 40, 80, 120, 255));
    PixelBufferRef coverage = Filled(1, 1, 255, 255, 255, 255);
    const ImageLayer masked = owned.layer.WithMask(LayerMask{}.WithCoverage(coverage.Get()));
    const ImageLayer blurred = LayerFilters::Apply(masked, FilterKind::GaussianBlur, kBlur10, std::nullopt);
    PixelBufferRef image = ImageOf(blurred);
    EXPECT_EQ(image->Width(), 100);
    EXPECT_EQ(blurred.Transform, owned.layer.Transform);
    EXPECT_LT(GetPixel(*image, 0, 0).A, 255);

    OwnedLayer clear(PixelBuffer::Allocate(30, 20));
    const ImageLayer still = LayerFilters::Apply(clear.layer, FilterKind::GaussianBlur, kBlur10, std::nullopt);
    PixelBufferRef stillImage = ImageOf(still);
    EXPECT_EQ(stillImage->Width(), 30);
    EXPECT_EQ(stillImage->Height(), 20);
    EXPECT_EQ(still.Transform, clear.layer.Transform);

    const ImageLayer folder = owned.layer.WithIsGroup(true);
    EXPECT_EQ(LayerFilters::Apply(folder, FilterKind::GaussianBlur, kBlur10, std::nullopt), folder);
    const ImageLayer empty = owned.layer.WithImage(nullptr);
    EXPECT_EQ(LayerFilters::Apply(empty, FilterKind::GaussianBlur, kBlur10, std::nullopt), empty);

    // A shape layer becomes a pixel layer.
    const ImageLayer shape = owned.layer.WithShape(LayerShapeStyle{});
    const ImageLayer noised = LayerFilters::Apply(shape, FilterKind::AddNoise, FilterSettings(), std::nullopt);
    PixelBufferRef noisedImage = ImageOf(noised);
    EXPECT_FALSE(noised.Shape.has_value());
    EXPECT_EQ(noised.Transform, owned.layer.Transform);
}

TEST(LayerFilterApply, ASelectionLimitsTheFilter) {
    LiveBufferCheck check;
    OwnedLayer owned(PatternImage(60, 40, 4));
    // The left half of the layer in the document (it stands at (10, 20)), with a soft edge.
    const DocumentSelection left = DocumentSelection::Rectangle({10, 20, 30.5, 40});
    const ImageLayer result =
        LayerFilters::Apply(owned.layer, FilterKind::AddNoise, FilterSettings().WithAmount(80), left);
    PixelBufferRef image = ImageOf(result);
    ASSERT_EQ(image->Width(), 60);
    for (int y = 0; y < 40; ++y)
        for (int x = 31; x < 60; ++x) ASSERT_EQ(GetPixel(*image, x, y), GetPixel(*owned.image, x, y)) << x << "," << y;
    int changed = 0, mixed = 0;
    for (int y = 0; y < 40; ++y) {
        changed += GetPixel(*image, 5, y) != GetPixel(*owned.image, 5, y);
        const Rgba before = GetPixel(*owned.image, 30, y), after = GetPixel(*image, 30, y);
        mixed += after != before;
    }
    EXPECT_GT(changed, 30);
    EXPECT_GT(mixed, 0);
}

TEST(LayerFilterLevels, MapTheSelectionOntoThePixelGrid) {
    // An image of 100 x 50 drawn twice its size at (10, 10).
    const LayerTransform transform{{10, 10}, {200, 100}};
    const DocumentSelection selection = DocumentSelection::Rectangle({10, 10, 100, 50});
    const std::vector<uint8_t> full = LayerFilters::SelectionLevels(selection, transform, 100, 50, 1, {0, 0, 100, 50});
    ASSERT_EQ(full.size(), 5000u);
    EXPECT_EQ(full[0], 255);
    EXPECT_EQ(full[49 + 24 * 100], 255);
    EXPECT_EQ(full[50 + 24 * 100], 0);
    EXPECT_EQ(full[49 + 25 * 100], 0);
    // At half the pixels, reading a region that starts outside the image.
    const std::vector<uint8_t> half = LayerFilters::SelectionLevels(selection, transform, 100, 50, 2, {-2, -2, 54, 29});
    ASSERT_EQ(half.size(), size_t(54 * 29));
    EXPECT_EQ(half[0], 0);
    EXPECT_EQ(half[2 + 2 * 54], 255);
    EXPECT_NEAR(half[(2 + 24) + (2 + 12) * 54], 128, 1);  // the edge at y = 12.5 covers half of row 12
    EXPECT_EQ(half[(2 + 25) + 2 * 54], 0);
}

}  // namespace
}  // namespace ormolite
