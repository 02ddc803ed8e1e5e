/*
 * Tests for WarpStroke, which builds a Smudge or Liquify (push) warp over a source image. Each
 * test makes a stroke from an image, a mode and brush settings, feeds points through Append, and
 * then reads Touched, Result, Before or Commit. Settings are read back to check how they are
 * clamped and how Weight falls off from the hard core. Other tests check where steps fall along
 * the path and what they do to the pixels. Commit is compared byte for byte with a blend of the
 * source and the result, weighted by selection coverage. Most tests hold a LiveBufferCheck for
 * their whole body.
 */
#include "core/edit/WarpStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// Non-finite values used to feed bad brush settings and bad points.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Only diameter, hardness and opacity are set; every other field keeps its BrushSettings default.
BrushSettings Brush(double diameter, double hardness = 0, double opacity = 1) {
    BrushSettings s;
    s.Diameter = diameter;
    s.Hardness = hardness;
    s.Opacity = opacity;
    return s;
}

// Blur throws an ArgumentError that names "mode". For the other modes, the cases show the clamps:
// diameter is at least 2 and capped at MaxDiameter, with NaN read as 2. Hardness stays in 0..0.98,
// with NaN read as 0. Opacity becomes Strength in 0.01..1, with NaN read as 0.01. Radius is half
// the diameter rounded up, so 7 gives 4.
TEST(WarpStrokeTest, BlurIsRefusedAndSettingsAreHeldToTheirRanges) {
    LiveBufferCheck live;
    auto image = PatternImage(16, 16, 1);
    // The constructor runs inside the lambda so that ExpectThrow can catch the error and return it
    // for inspection.
    const auto error = ExpectThrow<ArgumentError>([&] { WarpStroke(image.Get(), BlurToolMode::Blur, Brush(10)); });
    EXPECT_STREQ(error.what(), "Blur is a brush stroke, not a warp");
    EXPECT_EQ(error.ParamName(), "mode");
    const struct {
        const char* name;
        BrushSettings settings;
        double diameter, hardness, strength;
        int32_t radius;
    } cases[] = {
        {"diameter 1 acts as 2", Brush(1, 0.5, 0.5), 2, 0.5, 0.5, 1},
        {"hardness 1 acts as 0.98", Brush(40, 1, 1), 40, 0.98, 1, 20},
        {"opacity 0 acts as 0.01", Brush(40, -2, 0), 40, 0, 0.01, 20},
        {"odd diameter rounds the radius up", Brush(7, 0.2, 3), 7, 0.2, 1, 4},
        {"NaN diameter acts as 2", Brush(NaN, NaN, NaN), 2, 0, 0.01, 1},
        {"infinite diameter is held", Brush(Inf, 0, 1), WarpStroke::MaxDiameter, 0, 1, 2048},
    };
    // Every case shares one image; only the settings differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WarpStroke stroke(image.Get(), BlurToolMode::Liquify, c.settings);
        EXPECT_EQ(stroke.Diameter(), c.diameter);
        EXPECT_EQ(stroke.Hardness(), c.hardness);
        EXPECT_EQ(stroke.Strength(), c.strength);
        EXPECT_EQ(stroke.Radius(), c.radius);
    }
}

// Weight takes a distance from 0 at the centre to 1 at the edge. These values fit a smoothstep of
// (1 - d)/(1 - hardness). At 0.99 with hardness 0, t = 0.01 gives 3t² - 2t³ ≈ 0.000298. With
// hardness 0.5, d = 0.75 gives t = 0.5 and a weight of 0.5.
TEST(WarpStrokeTest, WeightFallsSmoothlyFromTheHardCore) {
    auto image = PatternImage(4, 4, 1);
    WarpStroke soft(image.Get(), BlurToolMode::Smudge, Brush(40, 0));
    WarpStroke hard(image.Get(), BlurToolMode::Smudge, Brush(40, 0.5));
    EXPECT_NEAR(soft.Weight(0.99f), 0.0003f, 0.00002f);
    EXPECT_EQ(soft.Weight(0.5f), 0.5f);
    EXPECT_EQ(soft.Weight(1), 0);
    EXPECT_EQ(soft.Weight(0), 1);
    EXPECT_EQ(hard.Weight(0.5f), 1);
    EXPECT_EQ(hard.Weight(0.75f), 0.5f);
}

// The first point only sets where the stroke starts. Later points lay steps at the mode's spacing,
// and any distance left over is carried into the next move.
TEST(WarpStrokeTest, StepsFallEverySpacingAndShortMovesAddUp) {
    LiveBufferCheck live;
    auto image = PatternImage(200, 200, 2);
    const struct {
        const char* name;
        BlurToolMode mode;
        std::vector<Point> points;
        PixelRect touched;
        bool changed;
    } cases[] = {
        {"smudge with one point changes nothing", BlurToolMode::Smudge, {{100, 100}}, {}, false},
        // Smudge spacing 3.2: a 5-pixel move lays 2 steps, at 102.5 (rounds to even: 102) and 105.
        {"smudge of 5 pixels", BlurToolMode::Smudge, {{100, 100}, {105, 100}}, {82, 80, 44, 41}, true},
        {"smudge shorter than a spacing", BlurToolMode::Smudge, {{100, 100}, {103, 100}}, {}, false},
        // Push spacing 1: 0.6 is ignored; 1.2 from the last point lays 2 steps of 0.6 (centres 100.6 and
        // 101.2, both rounding to 101).
        {"push of 0.6 pixel", BlurToolMode::Liquify, {{100, 100}, {100.6, 100}}, {}, false},
        {"push adds up", BlurToolMode::Liquify, {{100, 100}, {100.6, 100}, {101.2, 100}}, {81, 80, 41, 41}, true},
        {"non-finite points are ignored", BlurToolMode::Liquify, {{100, 100}, {NaN, 3}, {Inf, 100}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh stroke, so nothing carries over between cases.
        WarpStroke stroke(image.Get(), c.mode, Brush(40, 0, 0.8));
        for (const Point& p : c.points) stroke.Append(p);
        // Touched is x, y, width, height, spanning each step centre ± radius 20. Steps at 102 and
        // 105 give x from 82 to 125, a width of 44, and y from 80 to 120, a height of 41.
        EXPECT_EQ(stroke.Touched(), c.touched);
        // Changed means the result's bytes differ from the source's.
        EXPECT_EQ(PixelBytes(*stroke.Result()) != PixelBytes(*image), c.changed);
    }
}

TEST(WarpStrokeTest, SmudgeDragsTheColourWhereTheStrokeStarted) {
    LiveBufferCheck live;
    // Left half red, right half blue: smudging from red into blue carries red along.
    auto image = PixelBuffer::Allocate(80, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            testing::SetPixel(*image, x, y, x < 40 ? 255 : 0, 0, x < 40 ? 0 : 255, 255);
    // The hardness of 0.5 gives the brush a full-weight core of radius 4.
    WarpStroke stroke(image.Get(), BlurToolMode::Smudge, Brush(16, 0.5, 0.9));
    // One-pixel moves along row 20, from inside the red half to 10 pixels into the blue.
    for (double x = 30; x <= 50; x += 1) stroke.Append({x, 20});
    // Column 48 starts blue, so red above 100 can only have been carried there.
    const Rgba at = GetPixel(*stroke.Result(), 48, 20);
    EXPECT_GT(at.R, 100);
    EXPECT_EQ(at.A, 255);
    // Before is untouched.
    EXPECT_EQ(GetPixel(*stroke.Before(), 48, 20), (Rgba{0, 0, 255, 255}));
}

TEST(WarpStrokeTest, PushMovesPixelsForwardAndSamplesOnlyInsideTheImage) {
    LiveBufferCheck live;
    // A vertical bar pushed to the right moves right.
    auto image = Filled(60, 30, 255, 255, 255, 255);
    for (int y = 0; y < 30; ++y) testing::SetPixel(*image, 20, y, 0, 0, 0, 255);
    // The first Append sits on the black bar at column 20; the following points push it right to
    // column 26.
    WarpStroke stroke(image.Get(), BlurToolMode::Liquify, Brush(20, 0.9, 1));
    stroke.Append({20, 15});
    for (double x = 21; x <= 26; x += 1) stroke.Append({x, 15});
    // Dark at column 26 shows the bar arrived there; light at column 20 shows the white to its
    // left was pulled in behind it.
    EXPECT_LT(GetPixel(*stroke.Result(), 26, 15).R, 128);
    EXPECT_GT(GetPixel(*stroke.Result(), 20, 15).R, 128);

    // Near a corner, and on an image one row tall (a snapshot of one row does nothing).
    WarpStroke corner(image.Get(), BlurToolMode::Liquify, Brush(20, 0, 1));
    corner.Append({0, 0});
    // A point outside the image; the stroke still has to touch the in-image part near the corner.
    corner.Append({-5, -5});
    corner.Append({3, 2});
    EXPECT_FALSE(corner.Touched().IsEmpty());
    auto row = PatternImage(50, 1, 4);
    WarpStroke flat(row.Get(), BlurToolMode::Liquify, Brush(10, 0, 1));
    flat.Append({10, 0});
    flat.Append({20, 0});
    EXPECT_TRUE(flat.Touched().IsEmpty());
    EXPECT_EQ(PixelBytes(*flat.Result()), PixelBytes(*row));
}

// Moves across about 2e300 pixels must still return, and whatever they touch must lie inside the
// 60 × 40 image.
TEST(WarpStrokeTest, HugeMovesFinishAndTouchOnlyTheImage) {
    LiveBufferCheck live;
    auto image = PatternImage(60, 40, 2);
    for (BlurToolMode mode : {BlurToolMode::Smudge, BlurToolMode::Liquify}) {
        WarpStroke stroke(image.Get(), mode, Brush(10, 0, 1));
        stroke.Append({-1e300, 20});
        stroke.Append({1e300, 20});
        stroke.Append({30, -std::numeric_limits<double>::max()});
        const PixelRect touched = stroke.Touched();
        // The intersection equals touched only when touched lies wholly inside the image
        // rectangle.
        EXPECT_TRUE(touched.IsEmpty() || PixelRect({0, 0, 60, 40}).Intersect(touched) == touched);
    }
}

// Commit mixes Before and Result by selection coverage. No selection returns the whole result, and
// an empty selection returns the source.
TEST(WarpStrokeTest, CommitMixesBackByTheSelection) {
    LiveBufferCheck live;
    auto image = PatternImage(64, 64, 5);
    WarpStroke stroke(image.Get(), BlurToolMode::Liquify, Brush(30, 0.2, 1));
    stroke.Append({20, 32});
    stroke.Append({44, 32});
    const auto result = PixelBytes(*stroke.Result());
    const auto before = PixelBytes(*image);
    {
        PixelBufferRef plain = stroke.Commit(std::nullopt);
        EXPECT_EQ(PixelBytes(*plain), result);
        // The committed buffer is a separate buffer, not the stroke's own Result.
        EXPECT_NE(plain.Get(), stroke.Result());
    }
    {
        PixelBufferRef none = stroke.Commit(DocumentSelection::Empty());
        EXPECT_EQ(PixelBytes(*none), before);
    }
    // A selection edge through the middle of pixel column 32 covers it by about half.
    const DocumentSelection half = DocumentSelection::Rectangle({0, 0, 32.5, 64});
    // One coverage byte per pixel of the 64 × 64 rectangle, from 0 for outside to 255 for fully
    // inside.
    const std::vector<uint8_t> levels = half.Levels({0, 0, 64, 64});
    PixelBufferRef mixed = stroke.Commit(half);
    const auto got = PixelBytes(*mixed);
    int partial = 0;
    for (size_t p = 0; p < levels.size(); ++p) {
        const uint32_t d = levels[p];
        partial += d > 0 && d < 255;
        for (int ch = 0; ch < 4; ++ch) {
            const size_t i = p * 4 + ch;
            // A rounded division by 255. With d = 128, before 0 and result 255: (128 × 255 + 127)
            // / 255 = 128.
            ASSERT_EQ(got[i], ((255 - d) * before[i] + result[i] * d + 127) / 255) << p;
        }
    }
    // Makes sure the blend formula was actually tested on edge pixels, not just on 0 and 255.
    EXPECT_GT(partial, 0);
    stroke.Dispose();
    // After Dispose the stroke no longer holds a result buffer.
    EXPECT_EQ(stroke.Result(), nullptr);
}

}  // namespace
}  // namespace ormolite
