#include "core/model/LayerTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <unordered_set>
#include <vector>

namespace ormolite {
namespace {

constexpr double Pi = std::numbers::pi;

void ExpectNear(const Point& actual, const Point& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.X, expected.X, tolerance) << actual.ToString();
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << actual.ToString();
}

LayerTransform Make(Point origin, Size size, double rotation = 0, bool flipX = false, bool flipY = false,
                    LayerSampling sampling = LayerSampling::High) {
    return LayerTransform{origin, size, rotation, flipX, flipY, sampling};
}

TEST(LayerTransform, DefaultsEqualityHashAndPrintedForm) {
    LayerTransform empty;
    EXPECT_EQ(empty.Origin, Point(0, 0));
    EXPECT_EQ(empty.Size, Size(0, 0));
    EXPECT_EQ(empty.Rotation, 0);
    EXPECT_FALSE(empty.FlipX || empty.FlipY);
    EXPECT_EQ(empty.Sampling, LayerSampling::High);
    LayerTransform placed{{10, 20}, {100, 50}};
    EXPECT_EQ(placed.Sampling, LayerSampling::High);

    // NaN equals NaN and 0 equals -0, and equal values hash alike.
    LayerTransform a = Make({0.0, 1}, {2, 3}, NAN);
    LayerTransform b = Make({-0.0, 1}, {2, 3}, NAN);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    // Each field takes part in equality.
    const LayerTransform variants[] = {placed.WithOrigin({11, 20}), placed.WithSize({100, 51}), placed.WithRotation(1),
                                       placed.WithFlipX(true),      placed.WithFlipY(true),
                                       placed.WithSampling(LayerSampling::Nearest)};
    for (const LayerTransform& v : variants) EXPECT_NE(v, placed) << v.ToString();

    EXPECT_EQ(Make({10, 20}, {100, 50}, 90, true, false, LayerSampling::Smooth).ToString(),
              "LayerTransform { Origin = Point { X = 10, Y = 20 }, Size = Size { Width = 100, Height = 50 }, "
              "Rotation = 90, FlipX = True, FlipY = False, Sampling = Smooth, Center = Point { X = 60, Y = 45 }, "
              "Radians = 1.5707963267948966, IsValid = True, IsDrawable = True }");
    EXPECT_EQ(ToString(LayerSampling::Nearest), "Nearest");
    EXPECT_EQ(ToString(static_cast<LayerSampling>(7)), "7");
}

TEST(LayerTransform, CenterRadiansAndPointAt) {
    LayerTransform t = Make({10, 20}, {100, 50});
    EXPECT_EQ(t.Center(), Point(60, 45));
    ExpectNear(t.WithRotation(90).PointAt({0, 0}), {85, -5});
    ExpectNear(t.PointAt({1, 1}), {110, 70});

    struct Case {
        double rotation, degrees;
    };
    for (Case c : {Case{370, 10}, Case{-450, -90}, Case{720, 0}, Case{-30, -30}}) {
        EXPECT_DOUBLE_EQ(t.WithRotation(c.rotation).Radians(), c.degrees * Pi / 180) << c.rotation;
    }
}

TEST(LayerTransform, ValidAndDrawable) {
    struct Case {
        LayerTransform t;
        bool valid, drawable;
    };
    const Case cases[] = {
        {Make({0, 0}, {1, 1}), true, true},
        {Make({-1000000, 1000000}, {300000, 300000}), true, true},
        {Make({0, 0}, {0.5, 10}), false, true},
        {Make({0, 0}, {0.5, 0.5}), false, true},
        {Make({0, 0}, {std::nextafter(300000.0, 1e9), 10}), false, true},
        {Make({std::nextafter(1000000.0, 1e9), 0}, {10, 10}), false, true},
        {Make({0, 0}, {0, 10}), false, false},
        {Make({0, 0}, {10, -1}), false, false},
        {Make({NAN, 0}, {10, 10}), false, false},
        {Make({0, 0}, {10, 10}, NAN), false, false},
        {Make({0, 0}, {INFINITY, 10}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.IsValid(), c.valid) << c.t.ToString();
        EXPECT_EQ(c.t.IsDrawable(), c.drawable) << c.t.ToString();
    }
}

TEST(LayerTransform, UnitAtInvertsPointAtAndContainsIncludesEdges) {
    LayerTransform t = Make({-7, 13}, {40, 25}, 33);
    for (Point unit : {Point{0, 0}, Point{1, 0.25}, Point{0.3, 0.9}}) ExpectNear(t.UnitAt(t.PointAt(unit)), unit);
    EXPECT_TRUE(t.Contains(t.Center()));
    EXPECT_TRUE(t.Contains(t.PointAt({0.99, 0.01})));
    EXPECT_FALSE(t.Contains(t.PointAt({1.01, 0.5})));
    // Corners and edges count as inside on an unrotated box.
    LayerTransform box = Make({0, 0}, {10, 10});
    EXPECT_TRUE(box.Contains({10, 10}));
    EXPECT_TRUE(box.Contains({0, 5}));
    EXPECT_FALSE(box.Contains({10.000001, 5}));
}

TEST(LayerTransform, ScaleRoundAndResize) {
    EXPECT_EQ(Make({0, 0}, {50, 10}).ScalePercent({200, 10}), 25);
    EXPECT_EQ(Make({0, 0}, {50, 10}).ScalePercent({0, 10}), 5000);

    LayerTransform rounded = Make({0.5, -2.5}, {0.4, 10.5}, 44.5, true, false, LayerSampling::Smooth).Rounded();
    EXPECT_EQ(rounded, Make({1, -3}, {1, 11}, 45, true, false, LayerSampling::Smooth));

    LayerTransform scaled = Make({10, 20}, {100, 50}, 30, false, true).ScaledToPercent(50, {400, 300});
    EXPECT_EQ(scaled.Size, Size(200, 150));
    EXPECT_EQ(scaled.Center(), Point(60, 45));
    EXPECT_EQ(scaled.Rotation, 30);
    EXPECT_TRUE(scaled.FlipY);
}

TEST(LayerTransform, Following) {
    LayerTransform mask = Make({20, 30}, {10, 10}, 5, false, true, LayerSampling::Nearest);
    LayerTransform oldT = Make({0, 0}, {100, 100});
    EXPECT_EQ(mask.Following(oldT, oldT), mask);

    // A pure move carries the mask by the same amount.
    LayerTransform moved = mask.Following(oldT, oldT.WithOrigin({5, -3}));
    EXPECT_EQ(moved, mask.WithOrigin({25, 27}));

    // Doubling the layer about its centre doubles the mask's offset from that centre and its size.
    LayerTransform grown = mask.Following(oldT, Make({-50, -50}, {200, 200}));
    EXPECT_EQ(grown.Size, Size(20, 20));
    ExpectNear(grown.Center(), {(25 - 50) * 2 + 50, (35 - 50) * 2 + 50});
    EXPECT_EQ(grown.Sampling, LayerSampling::Nearest);

    // A quarter turn of the layer turns the mask's centre about the layer centre and adds to its rotation.
    LayerTransform turned = mask.Following(oldT, oldT.WithRotation(90));
    ExpectNear(turned.Center(), {50 - (35 - 50), 50 + (25 - 50)});
    EXPECT_EQ(turned.Rotation, 95);

    // A flip of the layer toggles the mask's flags but does not mirror its place.
    LayerTransform flipped = mask.Following(oldT, oldT.WithFlipX(true));
    EXPECT_TRUE(flipped.FlipX);
    EXPECT_TRUE(flipped.FlipY);
    ExpectNear(flipped.Center(), mask.Center());

    // An old size of 0 counts as no scaling on that axis.
    LayerTransform fromZero = mask.Following(Make({0, 0}, {0, 100}), Make({0, 0}, {30, 100}, 0));
    EXPECT_EQ(fromZero.Size, Size(10, 10));
}

TEST(LayerGeometry, Bounds) {
    struct Case {
        LayerTransform t;
        PixelRect bounds;
    };
    const Case cases[] = {
        {Make({10, 20}, {100, 50}), {10, 20, 100, 50}},
        {Make({0.5, 0.5}, {2, 2}), {0, 0, 3, 3}},
        // cos(90 degrees) is 6e-17, not 0: the corners land a hair outside whole pixels and the bounds
        // grow by one row, as the shared formula says (renderers and tools agree on it).
        {Make({10, 20}, {100, 50}, 90), {35, -6, 50, 101}},
        {Make({10, 20}, {100, 50}, -720), {10, 20, 100, 50}},
        {Make({0, 0}, {10, 10}, 45), {-3, -3, 16, 16}},
        {Make({0, 0}, {10, 10}, 0, true, true), {0, 0, 10, 10}},
        {Make({5, 5}, {0, 10}, 45), {0, 0, 0, 0}},
        {Make({5, 5}, {-10, 10}), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerGeometry::Bounds(c.t), c.bounds) << c.t.ToString();
}

TEST(LayerGeometry, LevelFor) {
    struct Case {
        LayerTransform t;
        int32_t width;
        int32_t level;
    };
    const Case cases[] = {
        {Make({0, 0}, {10, 10}, 0, false, false, LayerSampling::Nearest), 4000, 0},
        {Make({0, 0}, {1000, 10}), 4000, 2},
        {Make({0, 0}, {1000, 10}, 0, false, false, LayerSampling::Smooth), 4000, 2},
        {Make({0, 0}, {10, 10}), 4000, 6},
        {Make({0, 0}, {2000, 10}), 4000, 0},
        {Make({0, 0}, {1999, 10}), 4000, 1},
        {Make({0, 0}, {0, 10}), 4000, 0},
        {Make({0, 0}, {-5, 10}), 4000, 0},
        {Make({0, 0}, {NAN, 10}), 4000, 0},
        {Make({0, 0}, {0.25, 10}), 0, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerGeometry::LevelFor(c.t, c.width), c.level) << c.t.ToString();
}

TEST(LayerGeometry, Snap) {
    struct Case {
        PixelRect region;
        int32_t tile, w, h;
        PixelRect snapped;
    };
    const Case cases[] = {
        {{300, 10, 20, 20}, 256, 1000, 600, {0, 0, 768, 512}},
        {{0, 0, 0, 0}, 256, 100, 400, {0, 0, 100, 256}},
        {{600, 300, 10, 10}, 256, 1000, 600, {256, 0, 744, 600}},
        // A region beyond the image still gives at least one pixel.
        {{2000, 10, 5, 5}, 256, 1000, 600, {1536, 0, 1, 512}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerGeometry::Snap(c.region, c.tile, c.w, c.h), c.snapped) << c.region.ToString();
}

TEST(LayerGeometry, SourceRegion) {
    // 200 x 100 image in a box twice its size at (100, 100).
    LayerTransform t = Make({100, 100}, {400, 200});
    EXPECT_EQ(LayerGeometry::SourceRegion({100, 100, 400, 200}, t, 200, 100), PixelRect(0, 0, 200, 100));
    EXPECT_EQ(LayerGeometry::SourceRegion({150, 150, 50, 25}, t, 200, 100), PixelRect(25, 25, 25, 13));
    // Mirrored left-right: the left of the box is the right of the image.
    EXPECT_EQ(LayerGeometry::SourceRegion({100, 100, 40, 200}, t.WithFlipX(true), 200, 100),
              PixelRect(180, 0, 20, 100));
    // Missing the layer collapses onto an edge.
    PixelRect miss = LayerGeometry::SourceRegion({0, 0, 50, 50}, t, 200, 100);
    EXPECT_TRUE(miss.Width == 0 || miss.Height == 0) << miss.ToString();
    // A zero-sized box divides into NaN, which converts to an empty region, not a crash.
    EXPECT_TRUE(LayerGeometry::SourceRegion({0, 0, 50, 50}, Make({0, 0}, {0, 0}), 200, 100).IsEmpty());
}

TEST(LayerGeometry, ToDocumentAndToPixelsAreInverse) {
    const LayerTransform transforms[] = {
        Make({10, 20}, {300, 150}),
        Make({-40, 7}, {123, 77}, 37, true, false),
        Make({5, 5}, {64, 32}, -200, false, true),
        Make({0, 0}, {50, 60}, 90, true, true),
    };
    const Point points[] = {{0, 0}, {100, 50}, {3.25, 49.5}, {-10, 120}};
    for (const LayerTransform& t : transforms)
        for (Point p : points)
            ExpectNear(LayerGeometry::ToPixels(t, LayerGeometry::ToDocument(t, p, 100, 50), 100, 50), p, 1e-8);

    // Image corner (0, 0) lands on the box corner the flips say.
    LayerTransform t = Make({10, 20}, {200, 100});
    ExpectNear(LayerGeometry::ToDocument(t, {0, 0}, 100, 50), {10, 20});
    ExpectNear(LayerGeometry::ToDocument(t.WithFlipX(true), {0, 0}, 100, 50), {210, 20});
    ExpectNear(LayerGeometry::ToDocument(t.WithFlipY(true), {0, 0}, 100, 50), {10, 120});
    // Turned a quarter clockwise, the image's right edge stands below the centre.
    ExpectNear(LayerGeometry::ToPixels(t.WithRotation(90), {110, 170}, 100, 50), {100, 25});
}

TEST(LayerGeometry, Place) {
    LayerTransform t = Make({10.3, 20.7}, {200, 100}, 30, false, false, LayerSampling::Smooth);
    LayerTransform whole = LayerGeometry::Place(t, {0, 0, 100, 50}, 100, 50);
    EXPECT_EQ(whole.Size, t.Size);
    EXPECT_EQ(whole.Rotation, t.Rotation);
    EXPECT_EQ(whole.Sampling, t.Sampling);
    ExpectNear(whole.Origin, t.Origin);

    // The left half under FlipX lands on the right half of the box.
    LayerTransform box = Make({0, 0}, {200, 100}, 0, true, false);
    LayerTransform left = LayerGeometry::Place(box, {0, 0, 50, 50}, 100, 50);
    EXPECT_EQ(left, Make({100, 0}, {100, 100}, 0, true, false));
    // A sub-rectangle placed on its own maps its pixels to where they stood.
    LayerTransform rotated = Make({10, 20}, {200, 100}, 30, true, true);
    LayerTransform part = LayerGeometry::Place(rotated, {20, 10, 30, 20}, 100, 50);
    ExpectNear(LayerGeometry::ToDocument(part, {0, 0}, 30, 20), LayerGeometry::ToDocument(rotated, {20, 10}, 100, 50));
    ExpectNear(LayerGeometry::ToDocument(part, {30, 20}, 30, 20), LayerGeometry::ToDocument(rotated, {50, 30}, 100, 50));
}

TEST(PixelSampling, Bilinear) {
    const uint8_t white[4] = {255, 255, 255, 255};
    struct Case {
        double x, y;
        uint8_t expected[4];
    };
    const Case onWhite[] = {
        {0, 0, {64, 64, 64, 64}},  // only the 0.25 weight lies inside: 255 * 0.25 + 0.5 = 64.25
        {0.5, 0.5, {255, 255, 255, 255}},
        {-0.5, 0.5, {0, 0, 0, 0}},
        {1.0, 0.5, {128, 128, 128, 128}},
        {1.49, 0.5, {3, 3, 3, 3}},
        {NAN, 0.5, {0, 0, 0, 0}},
    };
    for (const Case& c : onWhite) {
        uint8_t out[4] = {9, 9, 9, 9};
        PixelSampling::Bilinear(white, 4, 1, 1, c.x, c.y, out);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.expected[k]) << c.x << ", " << c.y << " byte " << k;
    }

    // 2 x 2 raster with a stride wider than its row: red, green / blue, transparent.
    uint8_t raster[2 * 12] = {255, 0, 0, 255, 0, 255, 0, 255, 7, 7, 7, 7,  //
                              0, 0, 255, 255, 0, 0, 0, 0, 7, 7, 7, 7};
    uint8_t out[4];
    PixelSampling::Bilinear(raster, 12, 2, 2, 1, 1, out);
    EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{64, 64, 64, 191}));
    PixelSampling::Bilinear(raster, 12, 2, 2, 1.5, 0.5, out);
    EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{0, 255, 0, 255}));

    // Colour bytes above alpha (not valid premultiplied input) are capped at alpha.
    const uint8_t hot[4] = {200, 10, 90, 60};
    PixelSampling::Bilinear(hot, 4, 1, 1, 0.5, 0.5, out);
    EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{60, 10, 60, 60}));
}


// The fast entry point gives the reference's bytes everywhere: inside, on the edges, and off the raster.
TEST(PixelSampling, BilinearFastIsBilinear) {
    const int w = 7, h = 5, stride = 32;
    std::vector<uint8_t> raster(size_t(stride) * h);
    uint32_t n = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            n = n * 1664525u + 1013904223u;
            const uint8_t a = uint8_t(n >> 24);
            for (int c = 0; c < 3; ++c) raster[size_t(y * stride + x * 4 + c)] = uint8_t(((n >> (8 * c)) & 255) * a / 255);
            raster[size_t(y * stride + x * 4 + 3)] = a;
        }
    int interior = 0;
    for (double y = -1.5; y <= h + 1.5; y += 0.0625) {
        for (double x = -1.5; x <= w + 1.5; x += 0.03125) {
            uint8_t fast[4], reference[4];
            PixelSampling::BilinearFast(raster.data(), stride, w, h, x + 1e-7 * y, y, fast);
            PixelSampling::Bilinear(raster.data(), stride, w, h, x + 1e-7 * y, y, reference);
            ASSERT_EQ(std::vector<uint8_t>(fast, fast + 4), std::vector<uint8_t>(reference, reference + 4)) << x << ", " << y;
            interior += x >= 0.5 && y >= 0.5 && x < w - 0.5 && y < h - 0.5;
        }
    }
    EXPECT_GT(interior, 1000);
}

}  // namespace
}  // namespace ormolite
