/*
 * Tests StrokeBench's budget verdict and its failure text, a full run on a bench device, the
 * live-frame pass, and the brush the benchmark strokes with. Run is expected to release every
 * pixel buffer it makes and to make exactly one backend.
 */
#include "shell/diagnostics/StrokeBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/BenchTestDevice.h"

namespace ormolite::shell {
namespace {

// The cases allow a large append of up to four times the small one, with a floor of 0.5 ms: small
// 0.05 allows 0.5 but not 0.51, and small 0.2 allows 0.8. A NaN large time fails, while a NaN
// small time leaves only the 0.5 floor.
TEST(StrokeBenchBudget, TheLargeLayerMayCostFourTimesTheSmallButNeverLessThanHalfAMillisecond) {
    struct Case {
        double small, large;
        bool within;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{0.05, 0.5, true}, Case{0.05, 0.51, false}, Case{0.2, 0.8, true}, Case{0.2, 0.81, false},
                          Case{0, 0.5, true}, Case{0.01, 0.02, true}, Case{0.05, nan, false}, Case{nan, 0.4, true},
                          Case{nan, 0.6, false}}) {
        StrokeBench::Result result;
        result.SmallAppendMs = c.small;
        result.LargeAppendMs = c.large;
        EXPECT_EQ(result.WithinBudget(), c.within) << c.small << " against " << c.large;
        // A failure text exists exactly when the result is not within budget.
        EXPECT_EQ(StrokeBench::Failure(result).has_value(), !c.within) << c.small << " against " << c.large;
    }
    StrokeBench::Result slow;
    slow.SmallAppendMs = 0.05;
    slow.LargeAppendMs = 0.514;
    // Both times are printed with two decimals, so 0.514 appears as 0.51.
    EXPECT_EQ(StrokeBench::Failure(slow),
              "a stroke takes 0.51 ms on a large layer against 0.05 on a small one: the cost is following the layer");
}

TEST(StrokeBenchRun, StrokesBothLayersAndDrawsTheLiveStroke) {
    testing::BenchTestDevice device;
    const int32_t before = PixelBuffer::LiveCount();
    const StrokeBench::Result result = StrokeBench::Run(device, 1500, 320, 200);
    EXPECT_EQ(PixelBuffer::LiveCount(), before) << "both layers, the tiles and the read-backs are released";
    EXPECT_EQ(result.LargeLayerPixels, 1500 * 1500);
    // The 91 dabs of diameter 40 run from x 355 to 665 and y 730 to 770: tile columns 1 and 2, rows 2
    // and 3.
    EXPECT_EQ(result.TilesTouched, 4);
    for (const double ms : {result.SmallAppendMs, result.LargeAppendMs, result.LiveFrameMs})
        EXPECT_TRUE(std::isfinite(ms) && ms > 0) << result.ToString();
    // The whole run, including the live frame, draws on a single backend.
    EXPECT_EQ(device.backendsMade, 1);
}

TEST(StrokeBenchLiveFrame, ShowsTheStrokeWithoutWritingTheLayer) {
    testing::BenchTestDevice device;
    PixelBufferRef layer = PixelBuffer::Allocate(600, 600);
    const StrokeBench::LiveResult live = StrokeBench::LiveFrame(device, layer, 600, 200, 120, StrokeBench::Brush());
    // x 130 to 440 and y 280 to 320: columns 0 and 1, rows 1.
    EXPECT_EQ(live.Tiles, 2);
    // (300, 300) lies inside the stroke's span, yet the layer pixel stays transparent.
    EXPECT_EQ(ormolite::testing::GetPixel(*layer, 300, 300), (Rgba{0, 0, 0, 0})) << "the stroke never writes the layer";
}

TEST(StrokeBenchBrush, IsTheDefaultBrushWithItsSizeHardnessAndColour) {
    const BrushSettings brush = StrokeBench::Brush();
    // The brush differs from the default only in diameter, hardness and colour; the checks below
    // pin down the default opacity, blur radius and mode.
    EXPECT_EQ(brush, BrushSettings{}.WithDiameter(40).WithHardness(0.8).WithColor(Rgba{20, 30, 40, 255}));
    EXPECT_EQ(brush.Opacity, 1);
    EXPECT_EQ(brush.BlurRadius, 4);
    EXPECT_EQ(brush.Mode, BrushMode::Paint);
}

}  // namespace
}  // namespace ormolite::shell
