#include "core/text/TextWarping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ormolite {
namespace {

const Rect Box{0, 0, 200, 100};

TextWarp Warp(TextWarpStyle style, double bend, double horizontal = 0, double vertical = 0) {
    return {style, bend, horizontal, vertical};
}

void ExpectNear(Point actual, Point expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.X, expected.X, tolerance) << actual.ToString();
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << actual.ToString();
}

TEST(TextWarping, WorkedExamples) {
    // With the box (0, 0, 200, 100) and bend 50 the amplitude is 25 pixels.
    ExpectNear(TextWarping::Map({100, 50}, Box, Warp(TextWarpStyle::Arch, 50)), {100, 25});
    ExpectNear(TextWarping::Map({0, 50}, Box, Warp(TextWarpStyle::Arch, 50)), {0, 50});
    ExpectNear(TextWarping::Map({100, 50}, Box, Warp(TextWarpStyle::Arc, 50)), {100, 50});
    ExpectNear(TextWarping::Map({0, 50}, Box, Warp(TextWarpStyle::Arc, 50)), {9.9684, 87.2923}, 1e-4);
    ExpectNear(TextWarping::Map({0, 0}, Box, Warp(TextWarpStyle::Arc, 50)), {-25.3870, 51.9370}, 1e-4);
    ExpectNear(TextWarping::Map({150, 50}, Box, Warp(TextWarpStyle::Twist, 50)), {143.6928, 74.3092}, 1e-4);
    // A negative bend mirrors the arc vertically.
    ExpectNear(TextWarping::Map({0, 50}, Box, Warp(TextWarpStyle::Arc, -50)), {9.9684, 50 - 37.2923}, 1e-4);
}

TEST(TextWarping, EveryStyleMapsPointsByItsShape) {
    // Two points per style in the box (10, 20, 200, 100): one with bend 50, one with bend -80 and both
    // distortions (30 horizontal, -40 vertical), which apply to every style.
    struct Case {
        TextWarpStyle style;
        Point bent, distorted;
    };
    const Case cases[] = {
        {TextWarpStyle::Arc, {51.7081462707, 56.5949706243}, {179.149618202, 78.8790766531}},
        {TextWarpStyle::ArcLower, {60, 49.6875}, {162.8, 78.84217472}},
        {TextWarpStyle::ArcUpper, {60, 30.9375}, {162.8, 107.69081472}},
        {TextWarpStyle::Arch, {60, 26.25}, {162.8, 131.54864}},
        {TextWarpStyle::Bulge, {60, 35.625}, {162.8, 83.83298944}},
        {TextWarpStyle::ShellLower, {60, 43.4375}, {162.8, 111.92217472}},
        {TextWarpStyle::ShellUpper, {60, 49.6875}, {162.8, 100.77081472}},
        {TextWarpStyle::Flag, {60, 57.5}, {162.8, 122.622672183}},
        {TextWarpStyle::Wave, {60, 53.8388347648}, {162.8, 111.498783397}},
        {TextWarpStyle::Fish, {60, 33.951456544}, {162.8, 95.7510955376}},
        {TextWarpStyle::Rise, {60, 62.6776695297}, {162.8, 132.200524694}},
        {TextWarpStyle::Fisheye, {50.625, 40.3125}, {149.14064, 94.24051}},
        {TextWarpStyle::Inflate, {55.5, 35.625}, {156.998413722, 83.83298944}},
        {TextWarpStyle::Squeeze, {57, 51.5625}, {158.932275814, 115.906907392}},
        {TextWarpStyle::Twist, {73.3731091836, 27.768840069}, {172.04363234, 72.7780723618}},
    };
    const Rect box{10, 20, 200, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.style));
        ExpectNear(TextWarping::Map({60, 45}, box, Warp(c.style, 50)), c.bent, 1e-8);
        ExpectNear(TextWarping::Map({170, 100}, box, Warp(c.style, -80, 30, -40)), c.distorted, 1e-8);
    }
}

TEST(TextWarping, FlagKeepsItsNodesAndIdentitiesChangeNothing) {
    for (double x : {0.0, 100.0, 200.0})
        for (double y : {0.0, 30.0, 100.0}) {
            Point p{x, y};
            ExpectNear(TextWarping::Map(p, Box, Warp(TextWarpStyle::Flag, 100)), p, 1e-9);
        }
    const Point p{37, 81};
    // A box of width 0, style None with any distortion, and all amounts 0: every point stays.
    EXPECT_EQ(TextWarping::Map(p, {0, 0, 0, 100}, Warp(TextWarpStyle::Arch, 50)), p);
    EXPECT_EQ(TextWarping::Map(p, {0, 0, 200, NAN}, Warp(TextWarpStyle::Arch, 50)), p);
    EXPECT_EQ(TextWarping::Map(p, Box, Warp(TextWarpStyle::None, 50, 100, -100)), p);
    EXPECT_EQ(TextWarping::Map(p, Box, Warp(TextWarpStyle::Twist, 0, 0, 0)), p);
    // Arch with no bend but a horizontal distortion is not the identity.
    Point distorted = TextWarping::Map({200, 0}, Box, Warp(TextWarpStyle::Arch, 0, 100));
    ExpectNear(distorted, {200, 50 + (0 - 50) * 1.5});
    EXPECT_EQ(TextWarping::Arc(p, {100, 50}, 200, 0.0000009), p);
}

TEST(TextWarping, Densify) {
    // A unit square with step 2: the four corners only.
    std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(TextWarping::Densify(square, 2), square);
    // A 10-pixel edge with step 2 is cut into five pieces, and so is the closing edge back.
    std::vector<Point> edge{{0, 0}, {10, 0}};
    std::vector<Point> expected{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}, {8, 0}, {6, 0}, {4, 0}, {2, 0}};
    EXPECT_EQ(TextWarping::Densify(edge, 2), expected);
    EXPECT_TRUE(TextWarping::Densify({}, 2).empty());
    EXPECT_EQ(TextWarping::Densify(std::vector<Point>{{3, 4}}, 2), (std::vector<Point>{{3, 4}}));
    // A huge edge stops at 4,096 pieces; so does a step of 0; NaN adds nothing.
    std::vector<Point> huge{{0, 0}, {1e12, 0}, {1e12, 1}};
    EXPECT_EQ(TextWarping::Densify(huge, 2).size(), 4096u + 1u + 4096u);
    EXPECT_EQ(TextWarping::Densify(edge, 0).size(), 2u * 4096u);
    std::vector<Point> withNaN{{0, 0}, {NAN, 0}, {0, 10}};
    EXPECT_EQ(TextWarping::Densify(withNaN, 2).size(), 3u + 4u);
}

}  // namespace
}  // namespace ormolite
