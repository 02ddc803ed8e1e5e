/*
 * Tests moving, erasing and stamping pixels through a selection, and merging a floating layer into
 * a base layer. Merge samples the floating layer's pixels into the base layer's grid. When they
 * land outside it, the grid grows, the transform moves so the old pixels keep their place, and a
 * mask grows with the image. Results that are too large or not finite give no layer. Failures
 * release the buffers already made, which the LiveBufferCheck in each test confirms.
 */
#include "core/edit/FloatingMerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/edit/SelectionPixels.h"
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

// Returns an unflipped transform with High sampling, so it compares equal to transforms the merge
// builds.
LayerTransform Box(double x, double y, double w, double h, double rotation = 0) {
    return LayerTransform{{x, y}, {w, h}, rotation, false, false, LayerSampling::High};
}

// The image pointer is stored as given, so the test's refs stay the owners.
ImageLayer Pixels(const PixelBufferPtr& image, const LayerTransform& t) {
    ImageLayer layer;
    layer.Image = image;
    layer.Transform = t;
    return layer;
}

TEST(SelectionPixels, MovingAndDuplicating) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(12, 10, 4);
    // Antialiasing is off so the 2 x 2 square is fully covered and its pixels move without
    // blending.
    const DocumentSelection square = DocumentSelection::Rectangle({4, 4, 2, 2}).WithIsAntialiased(false);
    struct Case {
        const char* what;
        Point offset;
        bool duplicate;
        int dx, dy;
    } cases[] = {
        {"halves away from zero: right one, up one", {0.5, -0.5}, false, 1, -1},
        {"0.49 rounds to nothing", {0.49, 0}, false, 0, 0},
        {"duplicate", {3, 2}, true, 3, 2},
        {"NaN is no move", {std::nan(""), 0}, false, 0, 0},
    };
    // Move returns a new buffer. Without duplicate it clears the source first, then draws the
    // moved pixels over it. The offset is rounded half away from zero, and NaN counts as no move.
    for (const Case& c : cases) {
        PixelBufferRef moved = SelectionPixels::Move(image.Get(), square, c.offset, c.duplicate);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool source = x >= 4 && x < 6 && y >= 4 && y < 6;
                const bool target = x >= 4 + c.dx && x < 6 + c.dx && y >= 4 + c.dy && y < 6 + c.dy;
                Rgba expected = GetPixel(*image, x, y);
                if (source && !c.duplicate) expected = {0, 0, 0, 0};
                if (target) expected = GetPixel(*image, x - c.dx, y - c.dy);  // opaque pixels replace
                ASSERT_EQ(GetPixel(*moved, x, y), expected) << c.what << " at " << x << "," << y;
            }
        }
    }
    // Off the buffer: the pixels that leave it are dropped; huge offsets are safe.
    for (const Point far : {Point{20, 0}, Point{1e300, -1e300}, Point{INFINITY, 0}}) {
        // 1e300 and infinity do not overflow the offset: the square leaves the buffer, its source
        // is still cleared, and the rest of the image is unchanged.
        PixelBufferRef gone = SelectionPixels::Move(image.Get(), square, far, false);
        EXPECT_EQ(GetPixel(*gone, 4, 4), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(GetPixel(*gone, 0, 0), GetPixel(*image, 0, 0));
    }
    // An empty selection gives an unchanged copy.
    PixelBufferRef same = SelectionPixels::Move(image.Get(), DocumentSelection::Empty(), {3, 3}, false);
    // Even with nothing to move, the result is a separate copy, so the caller always owns a new
    // buffer.
    EXPECT_EQ(PixelBytes(*same), PixelBytes(*image));
    EXPECT_NE(same.Get(), image.Get());
}

TEST(SelectionPixels, PartialCoverageErasesTruncatedAndLiftsRounded) {
    LiveBufferCheck live;
    PixelBufferRef b = Filled(3, 1, 200, 100, 51, 255);
    // Erase keeps v (255 - c) / 255 truncated.
    const std::vector<uint8_t> coverage = {255, 128, 0};
    // Each value v becomes v x (255 - c) / 255, truncated. At c = 128: 200 gives 99.6, which
    // becomes 99; 100 gives 49.8, which becomes 49; 51 gives 25.4, which becomes 25; and 255 gives
    // 127.
    SelectionPixels::Erase(*b, {0, 0, 3, 1}, coverage);
    EXPECT_EQ(GetPixel(*b, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*b, 1, 0), (Rgba{99, 49, 25, 127}));
    EXPECT_EQ(GetPixel(*b, 2, 0), (Rgba{200, 100, 51, 255}));
    // The coverage must hold one value per pixel of the rectangle, so two values for three pixels
    // throw.
    EXPECT_THROW(SelectionPixels::Erase(*b, {0, 0, 3, 1}, std::vector<uint8_t>(2)), ArgumentError);
    // Stamp: source-over in doubles, halves away from zero.
    PixelBufferRef dst = Filled(2, 1, 100, 100, 100, 255);
    PixelBufferRef src = Filled(1, 1, 50, 0, 0, 128);
    // The first stamp lands on pixel 1. The stamps at -1 and at the extreme offsets miss the
    // buffer and change nothing.
    SelectionPixels::Stamp(*dst, *src, 1, 0);
    SelectionPixels::Stamp(*dst, *src, -1, 0);
    SelectionPixels::Stamp(*dst, *src, INT64_MAX - 1, INT64_MIN + 1);
    EXPECT_EQ(GetPixel(*dst, 0, 0), (Rgba{100, 100, 100, 255}));
    EXPECT_EQ(GetPixel(*dst, 1, 0), (Rgba{100, 50, 50, 255})) << "50 + 100 x 127 / 255 = 99.8";
}

// Pixel centres sit at half coordinates. At x = 0 the sample is half inside the pixel and half
// outside it, so 200 becomes 100 and alpha becomes 127.5, which rounds to 128.
TEST(FloatingMerge, SamplingAtEdges) {
    PixelBufferRef b = Filled(4, 4, 200, 100, 50, 255);
    uint8_t out[4] = {1, 2, 3, 4};
    ASSERT_TRUE(FloatingMerge::Sample(*b, 0, 2, out));
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[3], 128) << "255 / 2 = 127.5 rounds to even";
    uint8_t untouched[4] = {1, 2, 3, 4};
    // A point further than half a pixel outside, NaN or infinity gives false and leaves the output
    // bytes as they were.
    EXPECT_FALSE(FloatingMerge::Sample(*b, -0.6, 2, untouched));
    EXPECT_FALSE(FloatingMerge::Sample(*b, std::nan(""), 2, untouched));
    EXPECT_FALSE(FloatingMerge::Sample(*b, 2, INFINITY, untouched));
    EXPECT_EQ(untouched[0], 1);
    EXPECT_TRUE(FloatingMerge::Sample(*b, 2.5, 2.5, out));
    EXPECT_EQ(out[0], 200);
}

TEST(FloatingMerge, MergingGrowsTheGridWhereThePixelsLand) {
    LiveBufferCheck live;
    PixelBufferRef base = PatternImage(400, 300, 2);
    PixelBufferRef maskCoverage = Filled(400, 300, 30, 30, 30, 255);
    PixelBufferRef red = Filled(30, 30, 255, 0, 0, 255);
    const LayerTransform baseBox = Box(50, 60, 400, 300);
    ImageLayer baseLayer = Pixels(base.Get(), baseBox);
    baseLayer.Mask = LayerMask{maskCoverage.Get(), true, std::nullopt, true};
    baseLayer.Shape = LayerShapeStyle{};

    // Entirely inside: the grid, transform and mask stay.
    {
        // A red square fully inside the base keeps the grid, the transform and the mask. The shape
        // style is dropped, because its pixels are no longer those of a plain shape.
        std::optional<ImageLayer> merged = FloatingMerge::Merge(baseLayer, Pixels(red.Get(), Box(150, 160, 30, 30)));
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->Transform, baseBox);
        EXPECT_EQ(merged->Mask, baseLayer.Mask);
        EXPECT_FALSE(merged->Shape);
        EXPECT_EQ(GetPixel(*merged->Image, 110, 110), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(GetPixel(*merged->Image, 10, 10), GetPixel(*base, 10, 10));
        merged->Image->Release();
    }
    // Corners spanning x -100..200 and y 0..300 of the grid: 500 x 300 with left -100; the old pixels keep
    // their place in the document and the mask gets 100 white columns on the left.
    {
        PixelBufferRef wide = Filled(300, 300, 0, 0, 255, 255);
        // The floating layer starts at document x = -50, which is grid x -100 because the base is
        // at 50. The grid grows to 500 wide (from -100 to 400), and its transform starts at -50.
        std::optional<ImageLayer> merged = FloatingMerge::Merge(baseLayer, Pixels(wide.Get(), Box(-50, 60, 300, 300)));
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->Image->Width(), 500);
        EXPECT_EQ(merged->Image->Height(), 300);
        EXPECT_EQ(merged->Transform, Box(-50, 60, 500, 300));
        EXPECT_EQ(GetPixel(*merged->Image, 0, 0), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(GetPixel(*merged->Image, 100 + 350, 20), GetPixel(*base, 350, 20)) << "old pixels in place";
        ASSERT_TRUE(merged->Mask);
        EXPECT_EQ(merged->Mask->Coverage->Width(), 500);
        // The 100 added mask columns are white (255), while the old coverage of 30 starts at
        // column 100. The grown mask is stored without a placement.
        EXPECT_EQ(GetPixel(*merged->Mask->Coverage, 99, 150), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(GetPixel(*merged->Mask->Coverage, 100, 150), (Rgba{30, 30, 30, 255}));
        EXPECT_FALSE(merged->Mask->Placement);
        merged->Image->Release();
        merged->Mask->Coverage->Release();
    }
    // Limits: past 30,000 a side or 100,000,000 pixels, or corners anywhere at all, give none.
    struct Case {
        const char* what;
        LayerTransform floating;
    } refused[] = {
        {"past 30,000 a side", Box(50, 60, 30001, 10)},
        {"past 30,000 a side upwards", Box(50, -29800, 10, 30000)},
        {"past 100,000,000 pixels", Box(50, 60, 12000, 9000)},
        {"past 32 bits", Box(-3e9, 60, 10, 10)},
        {"a billion pixels a side", Box(50, 60, 1e15, 1e15)},
        {"not finite", Box(std::nan(""), 60, 10, 10)},
    };
    // Each refused case gives no layer, whether it breaks the size limits or has a non-finite
    // origin. A missing image on either side also gives none.
    for (const Case& c : refused) EXPECT_FALSE(FloatingMerge::Merge(baseLayer, Pixels(red.Get(), c.floating))) << c.what;
    EXPECT_FALSE(FloatingMerge::Merge(baseLayer, Pixels(nullptr, Box(0, 0, 1, 1))));
    EXPECT_FALSE(FloatingMerge::Merge(Pixels(nullptr, baseBox), Pixels(red.Get(), Box(0, 0, 1, 1))));
}

TEST(FloatingMerge, GrownMasks) {
    LiveBufferCheck live;
    PixelBufferRef small = Filled(20, 10, 0, 0, 0, 255);
    PixelBufferRef solid = Filled(1, 1, 0, 0, 0, 255);
    const PixelRect region{-5, -2, 50, 20};
    // A coverage of another size is scaled to the base image's size first.
    FloatingMerge::GrownMask scaled = FloatingMerge::Grown(LayerMask{small.Get(), true, std::nullopt, true}, 40, 10, region);
    // The 20 x 10 coverage is first scaled to the base's 40 x 10, then set into the 50 x 20 region
    // at (5, 2). It covers columns 5 to 44 and rows 2 to 11, and the border is white.
    ASSERT_TRUE(scaled.Mask && scaled.Coverage);
    EXPECT_EQ(scaled.Coverage->Width(), 50);
    EXPECT_EQ(GetPixel(*scaled.Coverage, 4, 5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(GetPixel(*scaled.Coverage, 5, 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*scaled.Coverage, 44, 11), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*scaled.Coverage, 45, 11), (Rgba{255, 255, 255, 255}));
    // No mask, a 1 x 1 mask, or a placed mask is returned as it is, and no coverage buffer is
    // made.
    for (const std::optional<LayerMask>& kept :
         {std::optional<LayerMask>{}, std::optional<LayerMask>{LayerMask{solid.Get(), true, std::nullopt, true}},
          std::optional<LayerMask>{LayerMask{small.Get(), true, Box(0, 0, 5, 5), true}}}) {
        FloatingMerge::GrownMask same = FloatingMerge::Grown(kept, 40, 10, region);
        EXPECT_EQ(same.Mask, kept);
        EXPECT_FALSE(same.Coverage);
    }
}

TEST(FloatingMerge, AFailurePartWayReleasesWhatWasMade) {
    LiveBufferCheck live;
    PixelBufferRef base = PatternImage(40, 30, 2);
    PixelBufferRef floating = Filled(10, 10, 1, 2, 3, 255);
    // The mask's coverage is released: growing it fails after the merged image has been made.
    PixelBufferPtr gone = Filled(40, 30, 9, 9, 9, 255).Detach();
    gone->Release();
    ImageLayer layer = Pixels(base.Get(), Box(0, 0, 40, 30));
    layer.Mask = LayerMask{gone, true, std::nullopt, true};
    // The merged image exists before the released coverage is read. The exception still passes on,
    // and LiveBufferCheck confirms that the merged image was released.
    EXPECT_THROW(FloatingMerge::Merge(layer, Pixels(floating.Get(), Box(-5, 0, 10, 10))), ObjectDisposedError);
    // A released floating image fails while it is read.
    PixelBufferPtr goneFloating = Filled(10, 10, 1, 2, 3, 255).Detach();
    goneFloating->Release();
    layer.Mask.reset();
    // The mask is removed so that the only failure left is reading the released floating image.
    EXPECT_THROW(FloatingMerge::Merge(layer, Pixels(goneFloating, Box(-5, 0, 10, 10))), ObjectDisposedError);
}

}  // namespace
}  // namespace ormolite
