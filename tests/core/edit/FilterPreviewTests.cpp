#include "core/edit/FilterPreview.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/base/PixelSource.h"
#include "core/edit/LayerFilters.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

void ExpectPlacedAt(const LiveEdit& edit, double x, double y, double width, double height) {
    ASSERT_TRUE(edit.Placement);
    EXPECT_NEAR(edit.Placement->Origin.X, x, 1e-9);
    EXPECT_NEAR(edit.Placement->Origin.Y, y, 1e-9);
    EXPECT_NEAR(edit.Placement->Size.Width, width, 1e-9);
    EXPECT_NEAR(edit.Placement->Size.Height, height, 1e-9);
}

PixelBuffer& SourceOf(const LiveEdit& edit) {
    return *std::static_pointer_cast<BufferSource>(edit.Source)->Buffer();
}

TEST(FilterPreview, PreviewUnitKeepsTheReducedCopySmall) {
    struct Case {
        int32_t width, height;
        double unit;
    } cases[] = {
        {5000, 3000, 8},  // 625 x 375 = 234,375 pixels
        {1024, 256, 1}, {1025, 1, 2}, {512, 512, 1}, {513, 512, 2}, {1, 1, 1}, {0, 0, 1}, {30000, 30000, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterPreview::PreviewUnit(c.width, c.height), c.unit) << c.width << "x" << c.height;
    EXPECT_EQ(FilterPreview::Scaled({-1, 2, 3, 4}, 4), (PixelRect{-4, 8, 12, 16}));
}

TEST(FilterPreview, RefusesALayerWithoutPixels) {
    const ArgumentError e =
        ExpectThrow<ArgumentError>([] { FilterPreview(ImageLayer{}, FilterKind::Twirl, FilterSettings(), std::nullopt); });
    EXPECT_EQ(std::string(e.what()), "the layer has no pixels to filter");
    EXPECT_EQ(e.ParamName(), "layer");
}

// At a zoom of 25 % a blur works on pyramid level 2 with a quarter of the radius, over the visible
// reduced area grown by the reduced margin.
TEST(FilterPreview, ABlurPreviewWorksAtThePyramidLevelOfTheZoom) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(400, 400, 2, -1);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = LayerTransform{{0, 0}, {400, 400}};
    const FilterSettings blur = FilterSettings().WithRadius(8);
    FilterPreview preview(layer, FilterKind::GaussianBlur, blur, std::nullopt);
    const CanvasProjection quarter{0.25, {10, 10}};
    const LiveEdit frame = preview.Frame(quarter, 200, 200);
    // Margin 26 (ceil(3 x 8 + 2)) is 7 reduced pixels; the whole grown area (-7, -7, 114, 114) is shown.
    EXPECT_EQ(preview.FilteredPixels(), 114 * 114);
    PixelBufferRef half = DownsamplePyramid::Halve(image.Get());
    PixelBufferRef level2 = DownsamplePyramid::Halve(half.Get());
    PixelBufferRef crop = level2->CopyRegion({-7, -7, 114, 114});
    PixelBufferRef expected = PixelFilters::GaussianBlur(crop.Get(), 2);
    EXPECT_EQ(PixelBytes(SourceOf(frame)), PixelBytes(*expected));
    EXPECT_EQ(frame.LayerId, layer.Id);
    ExpectPlacedAt(frame, -28, -28, 456, 456);
    // The same view again is the same frame; a pan makes a new one.
    EXPECT_EQ(preview.Frame(quarter, 200, 200), frame);
    const LiveEdit panned = preview.Frame({0.25, {-40, 10}}, 200, 200);
    EXPECT_NE(panned.Source, frame.Source);
    // Most of the image out of view: only the 50 x 50 pixels shown, grown by margin 26 and one pixel and
    // cut to the grown image, are filtered.
    preview.Frame({1, {0, 0}}, 50, 50);
    EXPECT_EQ(preview.FilteredPixels(), 103 * 103);
    // A view that shows nothing of the layer still gets a frame: the edge of the image nearest the view,
    // grown by the margin and one pixel.
    const LiveEdit away = preview.Frame({1, {-100000, 0}}, 50, 50);
    EXPECT_GE(SourceOf(away).Width(), 1);
    EXPECT_LE(preview.FilteredPixels(), 55 * 55);
}

TEST(FilterPreview, AGeometricPreviewIsReusedWhileTheViewMoves) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(2000, 480, 5);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = LayerTransform{{0, 0}, {2000, 480}};
    FilterPreview preview(layer, FilterKind::Twirl, FilterSettings().WithTwirlAngle(90), std::nullopt);
    const LiveEdit first = preview.Frame({0.5, {0, 0}}, 800, 600);
    // Unit 2: the layer is reduced to 1,000 x 240 and twirled whole.
    EXPECT_EQ(preview.FilteredPixels(), 1000 * 240);
    EXPECT_EQ(SourceOf(first).Width(), 1000);
    EXPECT_EQ(first.Placement, layer.Transform);
    EXPECT_EQ(preview.Frame({2, {-300, 40}}, 640, 480), first);
    preview.SetSettings(FilterSettings().WithTwirlAngle(120));
    const LiveEdit second = preview.Frame({2, {-300, 40}}, 640, 480);
    EXPECT_NE(second.Source, first.Source);
    PixelBufferRef reduced = FilterPreview::ReducedCopy(image.Get(), 1000, 240);
    PixelBufferRef expected =
        PixelFilters::Run(reduced.Get(), FilterKind::Twirl, FilterSettings().WithTwirlAngle(120), 0.5, std::nullopt);
    EXPECT_EQ(PixelBytes(SourceOf(second)), PixelBytes(*expected));
    // A wave grows the reduced copy by its reduced margin: ceil(11 / 2) = 6.
    FilterPreview wave(layer, FilterKind::Wave, FilterSettings(), std::nullopt);
    const LiveEdit waved = wave.Frame({1, {0, 0}}, 100, 100);
    EXPECT_EQ(wave.FilteredPixels(), 1012 * 252);
    ExpectPlacedAt(waved, -12, -12, 2024, 504);
}

TEST(FilterPreview, CommitIsTheFilterAppliedToTheLayer) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(80, 60, 9, -1);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = LayerTransform{{5, 5}, {80, 60}};
    const DocumentSelection selection = DocumentSelection::Rectangle({10, 10, 40, 30});
    FilterPreview preview(layer, FilterKind::MotionBlur, FilterSettings(), selection);
    preview.Frame(CanvasProjection::Identity(), 100, 100);
    preview.SetSettings(FilterSettings().WithDistance(6).WithAngle(45));
    const ImageLayer committed = preview.Commit();
    const ImageLayer applied =
        LayerFilters::Apply(layer, FilterKind::MotionBlur, FilterSettings().WithDistance(6).WithAngle(45), selection);
    PixelBufferRef a = PixelBufferRef::Adopt(committed.Image), b = PixelBufferRef::Adopt(applied.Image);
    EXPECT_EQ(PixelBytes(*a), PixelBytes(*b));
    EXPECT_EQ(committed.Transform, applied.Transform);
    preview.Dispose();
    preview.Dispose();
}

}  // namespace
}  // namespace ormolite
