/*
 * These tests check a benchmark for adjustment layers. `Stack` builds one non-identity layer of
 * each of six kinds covering the whole document, `Levels` builds the settings it uses, and
 * `Result::WithinBudget` and `Failure` judge the measured pixel counts against the view size.
 * `Run` times the full stack, a preview and each kind on a test device, and `Time` draws two
 * warm-up frames before six measured ones.
 */
#include "shell/diagnostics/AdjustBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/render/AdjustmentRendering.h"
#include "tests/shell/diagnostics/BenchTestDevice.h"

namespace ormolite::shell {
namespace {

TEST(AdjustBenchStack, HoldsOneLayerOfEachKindOverTheWholeDocument) {
    // The stack covers a 5000×5000 document with high-quality sampling.
    const std::vector<ImageLayer> stack = AdjustBench::Stack(5000);
    struct Case {
        AdjustmentKind kind;
        const char* name;
        double opacity;
    };
    const Case expected[] = {{AdjustmentKind::Hsv, "Hsv", 1},       {AdjustmentKind::Levels, "Levels", 1},
                             {AdjustmentKind::Curves, "Curves", 1}, {AdjustmentKind::Exposure, "Exposure", 1},
                             {AdjustmentKind::GradientMap, "GradientMap", 0.5}, {AdjustmentKind::Grain, "Grain", 1}};
    ASSERT_EQ(stack.size(), std::size(expected));
    for (size_t i = 0; i < stack.size(); ++i) {
        const ImageLayer& layer = stack[i];
        // Each layer is a visible adjustment without an image. Its adjustment must not be an
        // identity, or the benchmark would time a layer that draws nothing.
        ASSERT_TRUE(layer.Adjustment) << i;
        EXPECT_EQ(layer.Adjustment->Kind, expected[i].kind) << i;
        EXPECT_EQ(layer.Name, expected[i].name);
        EXPECT_EQ(layer.Opacity, expected[i].opacity) << layer.Name;
        EXPECT_TRUE(layer.IsVisible);
        EXPECT_FALSE(layer.Image);
        EXPECT_EQ(layer.Transform, (LayerTransform{Point{0, 0}, Size{5000, 5000}}.WithSampling(LayerSampling::High)));
        EXPECT_FALSE(AdjustmentRendering::IsIdentity(*layer.Adjustment)) << layer.Name << " would draw nothing";
        // Each id is compared with those of every earlier layer, so all six are distinct.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(layer.Id, stack[j].Id);
    }
    EXPECT_EQ(stack[0].Adjustment->HsvSettings, HueSaturationSettings::From(30, 10, 0, false, ColorRange::Master));
    EXPECT_EQ(stack[1].Adjustment->Levels, AdjustBench::Levels(20, 1.2));
    const CurvePoints lifted{CurvePoint{0, 0}, CurvePoint{128, 150}, CurvePoint{255, 255}};
    EXPECT_EQ(stack[2].Adjustment->Curves.Channels,
              (EquatableList<CurvePoints>{lifted, CurvesSettings::Diagonal(), CurvesSettings::Diagonal(),
                                          CurvesSettings::Diagonal()}));
    EXPECT_EQ(stack[3].Adjustment->Exposure(), (ExposureSettings{0.5, 0, 1}));
    EXPECT_EQ(stack[4].Adjustment->GradientMap().Shadows, (AdjustmentColor{0.1, 0.1, 0.4}));
    EXPECT_EQ(stack[4].Adjustment->GradientMap().Highlights, GradientMapSettings{}.Highlights);
    const GrainSettings grain = stack[5].Adjustment->Grain();
    EXPECT_EQ(grain.Amount, 30);
    EXPECT_EQ(grain.Size, 1.5);
    EXPECT_EQ(grain.Roughness, 50);
    EXPECT_EQ(grain.Seed, 7u);
}

// `Levels` writes black 20, the given gamma, white 255 and output 0..255 into the first of the
// four ranges only, and leaves the channel and the other three ranges at their defaults.
TEST(AdjustBenchLevels, SetsOnlyTheFirstRange) {
    const LevelsSettings levels = AdjustBench::Levels(20, 1.1);
    EXPECT_EQ(levels.Channel, LevelsSettings{}.Channel);
    ASSERT_EQ(levels.Ranges.Count(), 4);
    EXPECT_EQ(levels.Ranges[0], (LevelRange{20, 1.1, 255, 0, 255}));
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(levels.Ranges[i], LevelRange{}) << i;
}

// The view is 1280 × 800 = 1024000 pixels. With six adjustments, a frame may adjust up to six
// views of pixels, and each preview filter may touch up to four views. One pixel more fails,
// whatever the 100-million-pixel document size is.
TEST(AdjustBenchBudget, AdjustmentsFollowTheViewAndThePreviewFourViews) {
    const int64_t view = 1280 * 800;
    struct Case {
        int64_t adjusted, fitted, fullSize;
        bool within;
    };
    for (const Case& c : {Case{6 * view, 4 * view, 4 * view, true}, Case{6 * view + 1, 0, 0, false},
                          Case{0, 4 * view + 1, 0, false}, Case{0, 0, 4 * view + 1, false},
                          Case{600000000, 0, 0, false}, Case{0, 0, 0, true}}) {
        AdjustBench::Result result;
        result.DocumentPixels = 100000000;
        result.ViewPixels = view;
        result.Adjustments = 6;
        result.PixelsAdjustedPerFrame = c.adjusted;
        result.PreviewFittedPixels = c.fitted;
        result.PreviewFullSizePixels = c.fullSize;
        EXPECT_EQ(result.WithinBudget(), c.within) << result.ToString();
        // `Failure` returns a message exactly when `WithinBudget` is false.
        EXPECT_EQ(AdjustBench::Failure(result).has_value(), !c.within) << result.ToString();
    }
    AdjustBench::Result over;
    over.ViewPixels = view;
    over.Adjustments = 6;
    over.PixelsAdjustedPerFrame = 600000000;
    over.PreviewFittedPixels = 4000000;
    over.PreviewFullSizePixels = 1100000;
    // The message lists the adjusted pixels, the adjustment count, the fitted and full-size
    // preview pixels and the view size.
    EXPECT_EQ(AdjustBench::Failure(over),
              "a preview frame adjusts 600000000 pixels for 6 adjustments and filters 4000000 / 1100000 for a window "
              "of 1024000: the cost is following the document");
}

TEST(AdjustBenchRun, MeasuresTheStackThePreviewAndEachKind) {
    testing::BenchTestDevice device;
    const int32_t before = PixelBuffer::LiveCount();
    const AdjustBench::Result result = AdjustBench::Run(device, 1500, 320, 200);
    // `LiveCount` coming back to its start value shows that every pixel buffer the run made was
    // released.
    EXPECT_EQ(PixelBuffer::LiveCount(), before) << "the image, the preview's buffers and the copies are released";
    EXPECT_EQ(result.DocumentPixels, 1500 * 1500);
    EXPECT_EQ(result.ViewPixels, 320 * 200);
    EXPECT_EQ(result.Adjustments, 6);
    EXPECT_GT(result.PixelsAdjustedPerFrame, 0) << "the stack was drawn";
    EXPECT_GT(result.PreviewFittedPixels, 0);
    EXPECT_GT(result.PreviewFullSizePixels, 0);
    EXPECT_TRUE(result.WithinBudget()) << result.ToString();
    std::vector<AdjustmentKind> kinds;
    for (const AdjustBench::KindTime& kind : result.PerKindMs) {
        kinds.push_back(kind.Kind);
        EXPECT_TRUE(std::isfinite(kind.Ms) && kind.Ms >= 0) << kind.ToString();
    }
    // Per-kind times come in the same order as the layers of the stack.
    EXPECT_EQ(kinds, (std::vector<AdjustmentKind>{AdjustmentKind::Hsv, AdjustmentKind::Levels, AdjustmentKind::Curves,
                                                  AdjustmentKind::Exposure, AdjustmentKind::GradientMap,
                                                  AdjustmentKind::Grain}));
    for (const double ms : {result.PlainFrameMs, result.AdjustedFrameMs, result.SettingsChangeFrameMs,
                            result.PreviewOpenMs, result.PreviewFittedMs, result.PreviewFullSizeMs})
        EXPECT_TRUE(std::isfinite(ms) && ms > 0) << result.ToString();
    // The whole run creates exactly one render backend on the device.
    EXPECT_EQ(device.backendsMade, 1);
}

// Every frame asks the change function for its document, warm-up frames with negative indices.
TEST(AdjustBenchTime, DrawsTwoWarmUpFramesThenSixWithTheirIndices) {
    CanvasDocument document;
    document.Width = document.Height = 64;
    std::vector<int32_t> indices;
    SoftwareRenderBackend backend;
    {
        // The surface lives in an inner block, so it is released before `backend.Dispose()` runs.
        SurfaceGuard surface(backend.CreateSurface(32, 20));
        const CanvasViewport viewport = CanvasViewport{}.WithViewSize(Size{32, 20}).Fit(document.Size());
        const double ms = AdjustBench::Time(document, viewport, *surface, backend,
                                            [&](const CanvasDocument& d, int32_t index) {
                                                indices.push_back(index);
                                                return d;
                                            });
        EXPECT_TRUE(std::isfinite(ms) && ms >= 0);
    }
    backend.Dispose();
    // The two warm-up frames get −1 and −2, then the six timed frames get 0 to 5.
    EXPECT_EQ(indices, (std::vector<int32_t>{-1, -2, 0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace ormolite::shell
