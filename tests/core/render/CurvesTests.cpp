/*
 * Tests CurvesSettings. Value(x, channel) gives the level of one channel's curve at x, on the 0 to
 * 255 scale. Table() builds three rows of 256 floats in 0 to 1. Each row applies one colour curve
 * and then the master curve, which is channel 0. The colour rows take channels 1 to 3 in order.
 */
#include <gtest/gtest.h>

#include "core/model/CurvesSettings.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

// Starts from default settings, which are all diagonal, and returns a copy with one channel's
// points replaced.
CurvesSettings WithCurve(int channel, CurvePoints points) {
    CurvesSettings settings;
    return settings.WithChannels(settings.Channels.With(channel, std::move(points)));
}

TEST(Curves, DiagonalIsIdentityInValueAndTable) {
    const CurvesSettings settings;
    for (int c = 0; c < 4; ++c)
        for (double x : {0.0, 0.5, 1.0, 37.25, 127.5, 128.0, 254.0, 255.0}) EXPECT_NEAR(settings.Value(x, c), x, 1e-12);
    const CurveTables table = settings.Table();
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) EXPECT_FLOAT_EQ(table[c * 256 + i], static_cast<float>(i / 255.0)) << c << " " << i;
}

TEST(Curves, MonotoneCurveValues) {
    // (0, 0), (128, 200), (255, 255): passes exactly through the middle point and rises everywhere.
    const CurvesSettings settings = WithCurve(0, {{0, 0}, {128, 200}, {255, 255}});
    struct Case { double x, y; };
    const Case cases[] = {{0, 0},           {32, 55.30594944512947},  {64, 114.14919852034525},
                          {96, 165.9178483353884}, {128, 200},            {160, 218.2470147291237},
                          {192, 231.57668765311803}, {224, 242.97677075484643}, {255, 255}};
    for (const Case& c : cases) EXPECT_NEAR(settings.Value(c.x, 0), c.y, 1e-9) << c.x;
    // An exact comparison: the curve must pass through its middle point with no rounding error.
    EXPECT_EQ(settings.Value(128, 0), 200.0);
    // Strictly rising at every half step from 0 to 255, so the curve never overshoots and falls
    // back.
    for (double x = 0; x < 255; x += 0.5) EXPECT_LT(settings.Value(x, 0), settings.Value(x + 0.5, 0)) << x;
}

TEST(Curves, FlatTangentWhereTheCurveTurns) {
    // The tangent is 0 at (100, 200) and at (200, 50): no overshoot beyond either point.
    const CurvesSettings settings = WithCurve(2, {{0, 0}, {100, 200}, {200, 50}, {255, 255}});
    // A central difference over 0.002 estimates the slope at the turning point.
    EXPECT_NEAR((settings.Value(100.001, 2) - settings.Value(99.999, 2)) / 0.002, 0, 1e-3);
    EXPECT_NEAR((settings.Value(200.001, 2) - settings.Value(199.999, 2)) / 0.002, 0, 1e-3);
    for (double x = 0; x <= 200; x += 0.25) {
        EXPECT_LE(settings.Value(x, 2), 200.0) << x;
        if (x >= 100) {
            EXPECT_GE(settings.Value(x, 2), 50.0) << x;
        }
    }
    // With zero tangents at both ends of the segment, its midpoint at x 150 is the average of 200
    // and 50.
    EXPECT_NEAR(settings.Value(150, 2), 125, 1e-12);
    EXPECT_NEAR(settings.Value(230, 2), 138.71525169045833, 1e-9);
}

TEST(Curves, BeyondTheEndsGivesTheEndLevels) {
    const CurvesSettings settings = WithCurve(1, {{0, 10}, {255, 240}});
    // Inputs past either end take that end's level, here 240 above and 10 below.
    EXPECT_EQ(settings.Value(300, 1), 240.0);
    EXPECT_EQ(settings.Value(-5, 1), 10.0);
}

TEST(Curves, TableAppliesTheColourCurveThenTheMaster) {
    CurvesSettings settings = WithCurve(1, {{0, 0}, {255, 128}});
    settings = settings.WithChannels(settings.Channels.With(0, CurvePoints{{0, 0}, {128, 255}, {255, 255}}));
    const CurveTables table = settings.Table();
    // Index 255 of the red row is red curve 255 → 128, then master 128 → 255, which is 1.0.
    EXPECT_EQ(table[255], 1.0f);                // red: master(128) = 255
    EXPECT_EQ(table[256 + 255], 1.0f);          // green: master(255)
    EXPECT_EQ(table[0], 0.0f);
    // Green has no curve of its own, so it is the master alone.
    EXPECT_FLOAT_EQ(table[256 + 64], static_cast<float>(settings.Value(64, 0) / 255));
    EXPECT_FLOAT_EQ(table[100], static_cast<float>(settings.Value(settings.Value(100, 1), 0) / 255));
}

TEST(Curves, ValueRefusesMissingChannelsAndShortCurves) {
    const CurvesSettings settings;
    for (int channel : {-1, 4})
        EXPECT_EQ(testing::ExpectThrow<ArgumentOutOfRangeError>([&] { settings.Value(1, channel); }).ParamName(), "channel");
    const CurvesSettings shortCurve = WithCurve(3, {{0, 0}});
    // A curve with only one point is refused, and the error names the channel.
    EXPECT_EQ(testing::ExpectThrow<ArgumentOutOfRangeError>([&] { shortCurve.Value(1, 3); }).ParamName(), "channel");
}

}  // namespace
}  // namespace ormolite
