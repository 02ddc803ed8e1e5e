// The shape tool: outlines of every kind (polygon sides, star insets and arms, line bands, rounded
// corners), round-joined strokes, the selection as a limit and bad numbers. ShapeToolCairoTests.cpp
// checks fills and outlines against cairo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <vector>

#include "core/base/Numeric.h"
#include "core/edit/Painting.h"
#include "core/edit/ShapeTool.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// Infinity and quiet NaN are the bad numbers fed to points, widths, radii, insets and opacity
// below. NaN compares unequal to itself, which is why the settings test checks that two NaN insets
// still give equal settings with equal hashes.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Compares both coordinates to within 1e-9 and tags a failure with the case name. The outline
// points come from sines and cosines, so exact equality could fail on the last bit.
void ExpectNear(const Point& a, const Point& b, const char* what) {
    EXPECT_NEAR(a.X, b.X, 1e-9) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-9) << what;
}

// Gathers the alpha byte of every pixel row by row, so entry y * Width + x belongs to pixel (x,
// y). This is the same layout as the coverage vectors it is compared with.
std::vector<uint8_t> Alphas(PixelBuffer& buffer) {
    std::vector<uint8_t> alphas;
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) alphas.push_back(GetPixel(buffer, x, y).A);
    return alphas;
}

// Default settings fill the box black with no outline. The box from 10 to 30 holds the pixel
// centres 10.5 to 29.5, so columns 10..29 and rows 10..19 turn black and the rest stays
// transparent. The white outline of width 4 is centred on the box edge, half (2) on each side,
// with the ramp k = h - d + 0.5. The corner pixel expects 97 in every channel, so colour channels
// read back scaled by alpha.
TEST(ShapeToolTest, DefaultRectangleAndItsCentredOutline) {
    LiveBufferCheck live;
    PixelBufferRef filled = ShapeTool::Draw(nullptr, 40, 30, {10, 10}, {30, 20}, {});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
            EXPECT_EQ(GetPixel(*filled, x, y), inside ? Rgba::Black() : Rgba{}) << x << "," << y;
        }
    PixelBufferRef outlined = ShapeTool::Draw(nullptr, 40, 30, {10, 10}, {30, 20}, ShapeSettings{}.WithStrokeWidth(4));
    struct Case {
        int X, Y;
        Rgba Expected;
    } cases[] = {
        {15, 8, Rgba::White()},       // centre 1.5 outside the top edge: fully covered
        {15, 7, {0, 0, 0, 0}},         // centre 2.5 outside: nothing
        {15, 11, Rgba::White()},      // 1.5 inside, over the fill
        {15, 12, Rgba::Black()},      // 2.5 inside: the fill shows
        {8, 8, {97, 97, 97, 97}},     // round corner: distance 2.1213, k = 2 - 2.1213 + 0.5 = 0.379
        {7, 7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPixel(*outlined, c.X, c.Y), c.Expected) << c.X << "," << c.Y;
}

// Swapping the start and end corners must give the same bytes for every kind tried. The fractional
// corners (5.5, 33.2), the outline and the corner radius make any rounding that depends on drag
// direction show up.
TEST(ShapeToolTest, DragDirectionDoesNotMatter) {
    LiveBufferCheck live;
    for (ShapeKind kind : {ShapeKind::Rectangle, ShapeKind::Ellipse, ShapeKind::Polygon, ShapeKind::Star}) {
        const ShapeSettings s = ShapeSettings{}.WithKind(kind).WithStrokeWidth(3).WithCornerRadius(4);
        PixelBufferRef a = ShapeTool::Draw(nullptr, 50, 40, {5.5, 4}, {44, 33.2}, s);
        PixelBufferRef b = ShapeTool::Draw(nullptr, 50, 40, {44, 33.2}, {5.5, 4}, s);
        EXPECT_EQ(PixelBytes(*a), PixelBytes(*b)) << ToString(kind);
    }
}

// Each case checks the point count and the first two points. Polygons start at the top centre and
// step clockwise. Fewer than 3 sides become 3: the second point lies 120 degrees on, at 50 + 50 *
// sin 120 = 50 + 25 * sqrt 3 and 25 + 25 * 0.5 = 37.5. More than 64 sides become 64. Stars
// alternate outer and inner points, and the inner radius is the inset times the outer one. The
// inset is held to 0.05..0.95, with NaN read as 0.5. A curved 4-arm star gives 96 points, 24 per
// arm. Bands offset both ends by half the width along the normal: for (3, 4) the unit normal is
// (-0.8, 0.6), and times 5 that gives (-4, 3).
TEST(ShapeToolTest, OutlinePointsOfEveryKind) {
    const Rect box{0, 0, 100, 50};
    struct Case {
        const char* Name;
        std::vector<Point> Points;
        size_t Count;
        Point First;
        Point Second;
    } cases[] = {
        {"square polygon", ShapeTool::Polygon({0, 0, 100, 100}, 4), 4, {50, 0}, {100, 50}},
        {"two sides draw a triangle", ShapeTool::Polygon(box, 2), 3, {50, 0}, {50 + 25 * std::sqrt(3.0), 37.5}},
        {"a hundred sides draw 64", ShapeTool::Polygon(box, 100), 64, {50, 0}, {50 + 50 * std::sin(std::numbers::pi / 32), 25 - 25 * std::cos(std::numbers::pi / 32)}},
        {"straight 4-point star", ShapeTool::Star({0, 0, 100, 100}, 4, 0.5, false), 8, {50, 0},
         {50 + 25 * std::cos(-std::numbers::pi / 4), 50 + 25 * std::sin(-std::numbers::pi / 4)}},
        {"inset 0 draws as 0.05", ShapeTool::Star({0, 0, 100, 100}, 4, 0, false), 8, {50, 0},
         {50 + 2.5 * std::cos(-std::numbers::pi / 4), 50 + 2.5 * std::sin(-std::numbers::pi / 4)}},
        {"inset 1 draws as 0.95", ShapeTool::Star({0, 0, 100, 100}, 4, 1, false), 8, {50, 0},
         {50 + 47.5 * std::cos(-std::numbers::pi / 4), 50 + 47.5 * std::sin(-std::numbers::pi / 4)}},
        {"NaN inset draws as 0.5", ShapeTool::Star({0, 0, 100, 100}, 4, NaN, false), 8, {50, 0},
         {50 + 25 * std::cos(-std::numbers::pi / 4), 50 + 25 * std::sin(-std::numbers::pi / 4)}},
        {"curved 4-point star", ShapeTool::Star({0, 0, 100, 100}, 4, 0.5, true), 96, {50, 0},
         // m = 1/24 on the curve from (50, 0) over the inner point to (100, 50)
         {(23.0 / 24) * (23.0 / 24) * 50 + 2 * (23.0 / 24) * (1.0 / 24) * (50 + 25 * std::cos(-std::numbers::pi / 4)) +
              (1.0 / 576) * 100,
          2 * (23.0 / 24) * (1.0 / 24) * (50 + 25 * std::sin(-std::numbers::pi / 4)) + (1.0 / 576) * 50}},
        {"star arms below 3", ShapeTool::Star(box, -7, 0.5, false), 6, {50, 0},
         {50 + 25 * std::cos(-std::numbers::pi / 6), 25 + 12.5 * std::sin(-std::numbers::pi / 6)}},
        {"line band", ShapeTool::LineBand({0, 0}, {10, 0}, 4), 4, {0, 2}, {10, 2}},
        {"diagonal band", ShapeTool::LineBand({0, 0}, {3, 4}, 10), 4, {-4, 3}, {-1, 7}},
        {"zero-length band", ShapeTool::LineBand({7, 7}, {7, 7}, 4), 3, {7, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.Points.size(), c.Count) << c.Name;
        ExpectNear(c.Points[0], c.First, c.Name);
        ExpectNear(c.Points[1], c.Second, c.Name);
    }
    // The polygon runs clockwise on screen: positive shoelace area with y downwards.
    const auto square = ShapeTool::Polygon({0, 0, 100, 100}, 4);
    double area = 0;
    for (size_t i = 0; i < square.size(); ++i) {
        const Point& a = square[i];
        const Point& b = square[(i + 1) % square.size()];
        area += a.X * b.Y - b.X * a.Y;
    }
    EXPECT_GT(area, 0);
}

// The corner radius is held to half the shorter side, so 1000 on a 100 x 40 box draws the same
// stadium as 20. Each of the four arcs takes 17 points, 68 in all, and the radius-5 outline has 68
// too. Indices 0..16 run from (0, 20) up to (20, 0), and index 17 starts the next arc at (80, 0).
// A radius of zero, below zero or NaN gives the plain 4-point rectangle. An unknown kind also
// falls back to the rectangle, and a Line outline is the band from one corner to the other.
TEST(ShapeToolTest, RoundedCornersStopAtAStadium) {
    const Rect box{0, 0, 100, 40};
    const auto points = [](const DocumentSelection& s) { return *(*s.Shapes)[0].Loops->at(0).Points; };
    const DocumentSelection stadium = ShapeTool::Rounded(box, 1000);
    const DocumentSelection half = ShapeTool::Rounded(box, 20);
    EXPECT_EQ(points(stadium), points(half));
    ASSERT_EQ(points(half).size(), 68u);
    ExpectNear(points(half)[0], {0, 20}, "first arc starts at the left");
    ExpectNear(points(half)[16], {20, 0}, "and ends at the top");
    ExpectNear(points(half)[17], {80, 0}, "second arc");
    for (double none : {0.0, -5.0, NaN}) {
        const DocumentSelection plain = ShapeTool::Rounded(box, none);
        EXPECT_EQ(points(plain).size(), 4u) << none;
    }
    EXPECT_EQ(points(ShapeTool::Outline(box, ShapeSettings{}.WithCornerRadius(5))).size(), 68u);
    EXPECT_EQ(points(ShapeTool::Outline(box, ShapeSettings{}.WithKind(ShapeKind::Ellipse))).size(), 96u);
    EXPECT_EQ(points(ShapeTool::Outline(box, ShapeSettings{}.WithKind(ShapeKind(7)))).size(), 4u);
    const auto line = points(ShapeTool::Outline({0, 0, 10, 0}, ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(2)));
    EXPECT_EQ(line, ShapeTool::LineBand({0, 0}, {10, 0}, 2));
}

// Stroke returns one coverage byte per pixel of the region, row by row. The width-1 line along y =
// 0.5 passes through the centres of pixels 0..10, so they get k = 0.5 - 0 + 0.5 = 1 (255). Pixel
// 11 and the row below sit 1 away and get 0, because the round cap reaches only 0.5 past x = 10.5.
TEST(ShapeToolTest, StrokeBandsHaveRoundEndsAndNeverAddUp) {
    const Point line[2] = {{0.5, 0.5}, {10.5, 0.5}};
    const std::vector<uint8_t> thin = ShapeTool::Stroke(line, false, 1, {0, 0, 14, 2});
    for (int x = 0; x < 14; ++x) {
        EXPECT_EQ(thin[x], x <= 10 ? 255 : 0) << x;
        EXPECT_EQ(thin[14 + x], 0) << x;
    }
    // A closed square: the corners join round, and where the two sides overlap the coverage is the larger
    // of the two, not their sum.
    const Point square[4] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    // Half width 1: the band reaches from 1 to 3 around each side, plus a half-pixel ramp on
    // either side.
    const std::vector<uint8_t> ring = ShapeTool::Stroke(square, true, 2, {0, 0, 10, 10});
    EXPECT_EQ(ring[1 * 10 + 4], 255);  // centre 0.5 from the top side
    EXPECT_EQ(ring[0 * 10 + 4], 0);    // 1.5 away: k = 1 - 1.5 + 0.5 = 0
    EXPECT_EQ(ring[1 * 10 + 1], 202);  // outside the corner, 0.707 from both sides: 202 once, not twice
    // Centre (5.5, 5.5) is 2.5 from every side, past the inner edge of the band, so the middle
    // stays empty.
    EXPECT_EQ(ring[5 * 10 + 5], 0);
    // Degenerate input: fewer than 2 points, no width, an empty region.
    EXPECT_EQ(ShapeTool::Stroke(std::span<const Point>(line, 1), false, 4, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    // A zero or NaN width gives an all-zero 3 x 3 result rather than failing. A region of width 0
    // gives no bytes at all.
    EXPECT_EQ(ShapeTool::Stroke(line, false, 0, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    EXPECT_EQ(ShapeTool::Stroke(line, false, NaN, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    EXPECT_TRUE(ShapeTool::Stroke(line, false, 4, {0, 0, 0, 3}).empty());
}

// Every pixel measured against every segment: what Stroke must equal byte for byte, however it skips work.
std::vector<uint8_t> MeasuredStroke(std::span<const Point> points, bool closed, double width, const PixelRect& region) {
    // Brute-force reference that measures every segment against every pixel centre. The vector
    // starts at zero, so pixels beyond every band stay 0, and each segment can only raise a byte.
    std::vector<uint8_t> coverage(size_t(region.Width) * size_t(region.Height), 0);
    const double h = width / 2;
    // A closed outline adds the segment from the last point back to the first, through the modulo
    // below.
    const size_t segments = closed ? points.size() : points.size() - 1;
    for (size_t g = 0; g < segments; ++g) {
        const Point p0 = points[g], p1 = points[(g + 1) % points.size()];
        for (int32_t y = 0; y < region.Height; ++y)
            for (int32_t x = 0; x < region.Width; ++x) {
                const double cx = region.X + x + 0.5, cy = region.Y + y + 0.5;
                const double ex = p1.X - p0.X, ey = p1.Y - p0.Y, l2 = ex * ex + ey * ey;
                // Projects the pixel centre onto the segment and clamps to its ends, which makes
                // caps and joins round. A zero-length segment (l2 = 0) uses t = 0, so it measures
                // to the point and draws a dot.
                const double t = std::clamp(l2 > 0 ? ((cx - p0.X) * ex + (cy - p0.Y) * ey) / l2 : 0, 0.0, 1.0);
                const double qx = p0.X + t * ex - cx, qy = p0.Y + t * ey - cy;
                // One-pixel ramp across the band edge: a centre at distance h gets 0.5, full
                // coverage from h - 0.5 inward and none from h + 0.5 outward. With h = 4.875
                // (width 9.75), a centre 5 away gets 0.375, which is byte 96.
                const double k = std::clamp(h - std::sqrt(qx * qx + qy * qy) + 0.5, 0.0, 1.0);
                uint8_t& v = coverage[size_t(y) * region.Width + x];
                // Keeps the largest value, so where bands meet the coverage is that of the nearest
                // segment, not a sum.
                if (k > 0) v = std::max(v, uint8_t(RoundToInt32(k * 255)));
            }
    }
    return coverage;
}

// Whatever pixels or segments Stroke rules out, its bytes must equal the reference. The cases mix
// several conditions: thin and very wide widths, regions with negative origins, and regions partly
// or wholly away from the outline. They also include nearly vertical and horizontal segments, a
// zero-length segment, coordinates in the thousands and a half width just under a whole number.
TEST(ShapeToolTest, WideStrokesMatchMeasuringEveryPixel) {
    const std::vector<Point> star = ShapeTool::Star({10, 12, 50, 40}, 7, 0.4, false);
    const std::vector<Point> ellipse = *ShapeTool::Outline({20, 15, 30, 25}, ShapeSettings{}.WithKind(ShapeKind::Ellipse))
                                            .Shapes->front().Loops->front().Points;
    const struct {
        const char* Name;
        std::vector<Point> Points;
        bool Closed;
        double Width;
        PixelRect Region;
    } cases[] = {
        {"thin star", star, true, 1.5, {0, 0, 70, 64}},
        {"wide star", star, true, 23, {0, 0, 70, 64}},
        {"star wider than the region in part", star, true, 61, {-3, 5, 80, 60}},
        {"wide ellipse", ellipse, true, 47.3, {-10, -10, 90, 80}},
        {"ellipse, the region a corner far from it", ellipse, true, 120, {-60, -60, 40, 30}},
        {"axis-aligned square", {{10.5, 10.5}, {40.5, 10.5}, {40.5, 40.5}, {10.5, 40.5}}, true, 17, {0, 0, 52, 52}},
        {"steep and shallow segments", {{3, 1}, {3.000001, 50}, {60, 50.0000001}, {1, 2}}, false, 9.75, {0, 0, 64, 56}},
        {"a point", {{20.25, 20.75}, {20.25, 20.75}}, false, 30, {0, 0, 44, 44}},
        {"far off the region", {{-5000, -7000}, {9000, -6000}}, false, 14000.5, {0, 0, 30, 30}},
        {"fractional half width", {{0, 0}, {37, 23}, {5, 40}}, false, 20.999999, {-4, -4, 50, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeTool::Stroke(c.Points, c.Closed, c.Width, c.Region), MeasuredStroke(c.Points, c.Closed, c.Width, c.Region))
            << c.Name;
}

// With Filled off and the default stroke width of 0 nothing is drawn, and the result's bytes equal
// the pattern's. A box of zero height, with both corners at y = 5, also fills nothing.
TEST(ShapeToolTest, SettingsThatDrawNothingAndLinesThatIgnoreFillSettings) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PatternImage(30, 20, 4);
    const std::vector<uint8_t> before = PixelBytes(*pattern);
    const ShapeSettings none = ShapeSettings{}.WithFilled(false);
    PixelBufferRef same = ShapeTool::Draw(pattern.Get(), 30, 20, {2, 2}, {20, 15}, none);
    EXPECT_EQ(PixelBytes(*same), before);
    // Zero-area boxes fill nothing.
    PixelBufferRef flat = ShapeTool::Draw(pattern.Get(), 30, 20, {2, 5}, {20, 5}, {});
    EXPECT_EQ(PixelBytes(*flat), before);

    // A Line takes only its colour and LineWidth. Turning Filled off and setting a stroke width
    // and stroke colour changes no byte.
    const ShapeSettings line = ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(2).WithColor({255, 0, 0, 255});
    PixelBufferRef a = ShapeTool::Draw(nullptr, 30, 20, {2, 3}, {25, 17}, line);
    PixelBufferRef b = ShapeTool::Draw(
        nullptr, 30, 20, {2, 3}, {25, 17}, line.WithFilled(false).WithStrokeWidth(6).WithStrokeColor({0, 0, 255, 255}));
    EXPECT_EQ(PixelBytes(*a), PixelBytes(*b));
    // A zero-length line draws a round dot of radius LineWidth / 2.
    PixelBufferRef dot = ShapeTool::Draw(nullptr, 20, 20, {10, 10}, {10, 10}, line.WithLineWidth(8));
    EXPECT_EQ(GetPixel(*dot, 10, 10).A, 255);
    EXPECT_EQ(GetPixel(*dot, 12, 10).A, 255);   // centre 2.55 away
    EXPECT_EQ(GetPixel(*dot, 13, 10).A, 246);   // 3.54 away: k = 4 - 3.54 + 0.5
    EXPECT_EQ(GetPixel(*dot, 14, 14).A, 0);     // 4.95 away
}

// The selection rectangle spans x 10.5 to 20.5, so columns 11..19 are fully selected, columns 10
// and 20 half selected and the rest not at all. Unselected columns must match the pattern exactly.
// Pixel (15, 15) is at least 9.5 from every box edge, beyond the width-3 outline, so it shows the
// plain white fill.
TEST(ShapeToolTest, SelectionLimitsFillAndOutline) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PatternImage(40, 30, 8);
    const DocumentSelection limit = DocumentSelection::Rectangle({10.5, 0, 10, 30});
    const ShapeSettings s = ShapeSettings{}.WithColor({255, 255, 255, 255}).WithStrokeWidth(3).WithStrokeColor({255, 0, 0, 255});
    PixelBufferRef drawn = ShapeTool::Draw(pattern.Get(), 40, 30, {5, 5}, {35, 25}, s, &limit);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 10 || x > 20) {
                EXPECT_EQ(GetPixel(*drawn, x, y), GetPixel(*pattern, x, y)) << x << "," << y;
            }
    EXPECT_EQ(GetPixel(*drawn, 15, 15), Rgba::White());
    // A half-selected column gets the product of the two coverages: the fill at half strength over the
    // (opaque) pattern.
    const Rgba under = GetPixel(*pattern, 10, 15), got = GetPixel(*drawn, 10, 15);
    // A half-selected pixel gives 0.5 * 255 = 127.5, taken as 128. With full fill coverage the mix
    // weight is therefore 128 / 255.
    EXPECT_EQ(got.R, Painting::Mix(255, under.R, 128.0 / 255));
    EXPECT_EQ(got.A, 255);
}

// A NaN or infinite corner makes each kind tried leave the pattern's bytes untouched, outline
// included.
TEST(ShapeToolTest, BadNumbersDrawNothingOrStayWithinTheCanvas) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PatternImage(24, 16, 6);
    const std::vector<uint8_t> before = PixelBytes(*pattern);
    const ShapeSettings outlined = ShapeSettings{}.WithStrokeWidth(2);
    for (const Point bad : {Point{NaN, 3}, Point{3, Inf}, Point{-Inf, -Inf}}) {
        for (ShapeKind kind : {ShapeKind::Rectangle, ShapeKind::Line, ShapeKind::Star}) {
            PixelBufferRef a =
                ShapeTool::Draw(pattern.Get(), 24, 16, bad, {10, 10}, outlined.WithKind(kind));
            EXPECT_EQ(PixelBytes(*a), before) << ToString(kind);
        }
    }
    // 1e300 boxes and widths are clipped to the canvas: a huge rectangle covers every pixel, a huge
    // outline too, and a huge line width floods the canvas; each in one pass, quickly.
    const struct {
        ShapeSettings Settings;
        Point Start, End;
    } huge[] = {
        {ShapeSettings{}, {-1e300, -1e300}, {1e300, 1e300}},
        {ShapeSettings{}.WithKind(ShapeKind::Ellipse).WithStrokeWidth(1e300).WithFilled(false), {0, 0}, {10, 10}},
        {ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(1e300), {3, 3}, {4, 4}},
        {ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(Inf), {3, 3}, {4, 4}},
        {ShapeSettings{}.WithKind(ShapeKind::Star).WithSides(INT32_MIN).WithInset(Inf), {0, 0}, {24, 16}},
    };
    // Each oversized case must still cover the centre pixel (12, 8) fully. That includes the star
    // with INT32_MIN arms and an infinite inset.
    for (const auto& h : huge) {
        PixelBufferRef drawn = ShapeTool::Draw(nullptr, 24, 16, h.Start, h.End, h.Settings);
        EXPECT_EQ(GetPixel(*drawn, 12, 8).A, 255) << h.Settings.ToString();
    }
    // Slanted edges 1e300 long overflow the rasteriser's products; their crossings are dropped, so such a
    // star draws nothing rather than anything undefined.
    PixelBufferRef far = ShapeTool::Draw(nullptr, 24, 16, {-1e300, -1e300}, {1e300, 1e300},
                                                               ShapeSettings{}.WithKind(ShapeKind::Star));
    EXPECT_EQ(Alphas(*far), std::vector<uint8_t>(24 * 16, 0));
    // NaN widths and radii draw as nothing or as the plain shape.
    PixelBufferRef nanLine = ShapeTool::Draw(
        nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(NaN));
    // A NaN line width gives no band at all.
    EXPECT_EQ(Alphas(*nanLine), std::vector<uint8_t>(24 * 16, 0));
    PixelBufferRef nanRadius = ShapeTool::Draw(
        nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithCornerRadius(NaN).WithStrokeWidth(NaN).WithOpacity(NaN));
    // NaN opacity together with NaN radius and width leaves every alpha at 0. With only the radius
    // NaN, the rectangle draws with square corners, so its corner pixel (2, 2) is fully covered.
    EXPECT_EQ(Alphas(*nanRadius), std::vector<uint8_t>(24 * 16, 0));
    PixelBufferRef plain = ShapeTool::Draw(nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithCornerRadius(NaN));
    EXPECT_EQ(GetPixel(*plain, 2, 2).A, 255);
}

// The default settings are printed field by field. Equality and hashing treat two NaN insets as
// the same value, Curved takes part in equality, and a kind with no name prints as its number.
TEST(ShapeSettingsTest, RecordBehaviour) {
    const ShapeSettings s;
    EXPECT_EQ(s.ToString(),
              "ShapeSettings { Kind = Rectangle, Color = Rgba { R = 0, G = 0, B = 0, A = 255 }, Opacity = 1, "
              "CornerRadius = 0, Sides = 5, Inset = 0.5, Curved = False, Filled = True, StrokeWidth = 0, "
              "StrokeColor = Rgba { R = 255, G = 255, B = 255, A = 255 }, LineWidth = 4 }");
    EXPECT_EQ(s.WithInset(NaN), s.WithInset(NaN));
    EXPECT_EQ(s.WithInset(NaN).Hash(), s.WithInset(NaN).Hash());
    EXPECT_NE(s, s.WithCurved(true));
    EXPECT_EQ(ToString(ShapeKind(7)), "7");
}

}  // namespace
}  // namespace ormolite
