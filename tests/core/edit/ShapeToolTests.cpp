// The shape tool: outlines of every kind (polygon sides, star insets and arms, line bands, rounded
// corners), round-joined strokes, the selection as a limit, bad numbers, and fills and outlines checked
// against the same geometry rasterised by cairo.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void ExpectNear(const Point& a, const Point& b, const char* what) {
    EXPECT_NEAR(a.X, b.X, 1e-9) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-9) << what;
}

std::vector<uint8_t> Alphas(PixelBuffer& buffer) {
    std::vector<uint8_t> alphas;
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) alphas.push_back(GetPixel(buffer, x, y).A);
    return alphas;
}

TEST(ShapeToolTest, DefaultRectangleAndItsCentredOutline) {
    LiveBufferCheck live;
    PixelBufferRef filled = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 40, 30, {10, 10}, {30, 20}, {}));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
            EXPECT_EQ(GetPixel(*filled, x, y), inside ? Rgba::Black() : Rgba{}) << x << "," << y;
        }
    PixelBufferRef outlined = PixelBufferRef::Adopt(
        ShapeTool::Draw(nullptr, 40, 30, {10, 10}, {30, 20}, ShapeSettings{}.WithStrokeWidth(4)));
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

TEST(ShapeToolTest, DragDirectionDoesNotMatter) {
    LiveBufferCheck live;
    for (ShapeKind kind : {ShapeKind::Rectangle, ShapeKind::Ellipse, ShapeKind::Polygon, ShapeKind::Star}) {
        const ShapeSettings s = ShapeSettings{}.WithKind(kind).WithStrokeWidth(3).WithCornerRadius(4);
        PixelBufferRef a = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 50, 40, {5.5, 4}, {44, 33.2}, s));
        PixelBufferRef b = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 50, 40, {44, 33.2}, {5.5, 4}, s));
        EXPECT_EQ(PixelBytes(*a), PixelBytes(*b)) << ToString(kind);
    }
}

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
        {"a hundred sides draw 64", ShapeTool::Polygon(box, 100), 64, {50, 0}, {50 + 50 * std::sin(M_PI / 32), 25 - 25 * std::cos(M_PI / 32)}},
        {"straight 4-point star", ShapeTool::Star({0, 0, 100, 100}, 4, 0.5, false), 8, {50, 0},
         {50 + 25 * std::cos(-M_PI / 4), 50 + 25 * std::sin(-M_PI / 4)}},
        {"inset 0 draws as 0.05", ShapeTool::Star({0, 0, 100, 100}, 4, 0, false), 8, {50, 0},
         {50 + 2.5 * std::cos(-M_PI / 4), 50 + 2.5 * std::sin(-M_PI / 4)}},
        {"inset 1 draws as 0.95", ShapeTool::Star({0, 0, 100, 100}, 4, 1, false), 8, {50, 0},
         {50 + 47.5 * std::cos(-M_PI / 4), 50 + 47.5 * std::sin(-M_PI / 4)}},
        {"NaN inset draws as 0.5", ShapeTool::Star({0, 0, 100, 100}, 4, NaN, false), 8, {50, 0},
         {50 + 25 * std::cos(-M_PI / 4), 50 + 25 * std::sin(-M_PI / 4)}},
        {"curved 4-point star", ShapeTool::Star({0, 0, 100, 100}, 4, 0.5, true), 96, {50, 0},
         // m = 1/24 on the curve from (50, 0) over the inner point to (100, 50)
         {(23.0 / 24) * (23.0 / 24) * 50 + 2 * (23.0 / 24) * (1.0 / 24) * (50 + 25 * std::cos(-M_PI / 4)) +
              (1.0 / 576) * 100,
          2 * (23.0 / 24) * (1.0 / 24) * (50 + 25 * std::sin(-M_PI / 4)) + (1.0 / 576) * 50}},
        {"star arms below 3", ShapeTool::Star(box, -7, 0.5, false), 6, {50, 0},
         {50 + 25 * std::cos(-M_PI / 6), 25 + 12.5 * std::sin(-M_PI / 6)}},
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
    const std::vector<uint8_t> ring = ShapeTool::Stroke(square, true, 2, {0, 0, 10, 10});
    EXPECT_EQ(ring[1 * 10 + 4], 255);  // centre 0.5 from the top side
    EXPECT_EQ(ring[0 * 10 + 4], 0);    // 1.5 away: k = 1 - 1.5 + 0.5 = 0
    EXPECT_EQ(ring[1 * 10 + 1], 202);  // outside the corner, 0.707 from both sides: 202 once, not twice
    EXPECT_EQ(ring[5 * 10 + 5], 0);
    // Degenerate input: fewer than 2 points, no width, an empty region.
    EXPECT_EQ(ShapeTool::Stroke(std::span<const Point>(line, 1), false, 4, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    EXPECT_EQ(ShapeTool::Stroke(line, false, 0, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    EXPECT_EQ(ShapeTool::Stroke(line, false, NaN, {0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
    EXPECT_TRUE(ShapeTool::Stroke(line, false, 4, {0, 0, 0, 3}).empty());
}

TEST(ShapeToolTest, SettingsThatDrawNothingAndLinesThatIgnoreFillSettings) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PixelBufferRef::Adopt(PatternImage(30, 20, 4));
    const std::vector<uint8_t> before = PixelBytes(*pattern);
    const ShapeSettings none = ShapeSettings{}.WithFilled(false);
    PixelBufferRef same = PixelBufferRef::Adopt(ShapeTool::Draw(pattern.Get(), 30, 20, {2, 2}, {20, 15}, none));
    EXPECT_EQ(PixelBytes(*same), before);
    // Zero-area boxes fill nothing.
    PixelBufferRef flat = PixelBufferRef::Adopt(ShapeTool::Draw(pattern.Get(), 30, 20, {2, 5}, {20, 5}, {}));
    EXPECT_EQ(PixelBytes(*flat), before);

    const ShapeSettings line = ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(2).WithColor({255, 0, 0, 255});
    PixelBufferRef a = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 30, 20, {2, 3}, {25, 17}, line));
    PixelBufferRef b = PixelBufferRef::Adopt(ShapeTool::Draw(
        nullptr, 30, 20, {2, 3}, {25, 17}, line.WithFilled(false).WithStrokeWidth(6).WithStrokeColor({0, 0, 255, 255})));
    EXPECT_EQ(PixelBytes(*a), PixelBytes(*b));
    // A zero-length line draws a round dot of radius LineWidth / 2.
    PixelBufferRef dot = PixelBufferRef::Adopt(
        ShapeTool::Draw(nullptr, 20, 20, {10, 10}, {10, 10}, line.WithLineWidth(8)));
    EXPECT_EQ(GetPixel(*dot, 10, 10).A, 255);
    EXPECT_EQ(GetPixel(*dot, 12, 10).A, 255);   // centre 2.55 away
    EXPECT_EQ(GetPixel(*dot, 13, 10).A, 246);   // 3.54 away: k = 4 - 3.54 + 0.5
    EXPECT_EQ(GetPixel(*dot, 14, 14).A, 0);     // 4.95 away
}

TEST(ShapeToolTest, SelectionLimitsFillAndOutline) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PixelBufferRef::Adopt(PatternImage(40, 30, 8));
    const DocumentSelection limit = DocumentSelection::Rectangle({10.5, 0, 10, 30});
    const ShapeSettings s = ShapeSettings{}.WithColor({255, 255, 255, 255}).WithStrokeWidth(3).WithStrokeColor({255, 0, 0, 255});
    PixelBufferRef drawn = PixelBufferRef::Adopt(ShapeTool::Draw(pattern.Get(), 40, 30, {5, 5}, {35, 25}, s, &limit));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 10 || x > 20) EXPECT_EQ(GetPixel(*drawn, x, y), GetPixel(*pattern, x, y)) << x << "," << y;
    EXPECT_EQ(GetPixel(*drawn, 15, 15), Rgba::White());
    // A half-selected column gets the product of the two coverages: the fill at half strength over the
    // (opaque) pattern.
    const Rgba under = GetPixel(*pattern, 10, 15), got = GetPixel(*drawn, 10, 15);
    EXPECT_EQ(got.R, Painting::Mix(255, under.R, 128.0 / 255));
    EXPECT_EQ(got.A, 255);
}

// ---- cairo as the independent reference --------------------------------------------------------------

// Coverage of a W x H canvas painted by cairo: the polygon filled (non-zero), or stroked with round joins
// and caps.
std::vector<uint8_t> CairoCoverage(int w, int h, const std::vector<Point>& points, bool closed, double strokeWidth) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_move_to(cr, points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].X, points[i].Y);
    if (closed) cairo_close_path(cr);
    if (strokeWidth > 0) {
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    std::vector<uint8_t> coverage(size_t(w) * h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) std::copy_n(data + y * stride, w, coverage.begin() + y * w);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

struct Difference {
    int Max = 0;
    double Mean = 0;       // over the pixels either side covers at all
    double Far = 0;        // the share of those pixels that differ by more than 32 levels
    int FullMismatch = 0;  // pixels one side covers fully (255) and the other not at all (0)
};

Difference Compare(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
    Difference d;
    int64_t sum = 0, counted = 0, far = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int e = std::abs(int(ours[i]) - int(theirs[i]));
        d.Max = std::max(d.Max, e);
        if (ours[i] || theirs[i]) {
            sum += e;
            ++counted;
            far += e > 32;
        }
        if ((ours[i] == 255 && theirs[i] == 0) || (ours[i] == 0 && theirs[i] == 255)) ++d.FullMismatch;
    }
    d.Mean = counted ? double(sum) / counted : 0;
    d.Far = counted ? double(far) / counted : 0;
    return d;
}

// The same outlines filled and stroked by cairo (non-zero fill; round joins and caps). Both rasterise the
// exact geometry with anti-aliasing, but sample differently, and the bounds below state by how much:
//  - Fills: the selection rasteriser takes 4 sub-rows per pixel with exact horizontal coverage, so a
//    nearly horizontal edge is quantised to quarter rows (up to about 1/8 pixel, 32 levels). Measured:
//    at most 34 levels on ordinary shapes and 55 on star spikes thinner than a pixel; the mean
//    difference over the touched pixels is below 1 level (5 for the thin spikes).
//  - Strokes: the outline is the maximum of per-segment distance ramps one pixel wide (k = h - d + 0.5),
//    which equals area coverage along straight edges, but at an acute inner corner the union of two
//    bands covers more of a pixel than either ramp says. Measured: up to 107 levels on isolated corner
//    pixels of a 12-point star with inset 0.05, under 5% of touched pixels off by more than 32 levels
//    (12% for a 1-pixel outline of that thin star) and a mean difference of at most 7.3 levels (12.3).
// No pixel is ever fully covered by one and untouched by the other.
TEST(ShapeToolCairoTest, FillsAndOutlinesAgreeWithCairoWithinTheAntialiasingBound) {
    LiveBufferCheck live;
    constexpr int W = 96, H = 80;
    const Rect box{8.3, 6.7, 77.9, 61.4};
    struct Case {
        const char* Name;
        std::vector<Point> Outline;
        bool Spiky;  // arms narrower than a pixel near their tips
    } cases[] = {
        {"pentagon", ShapeTool::Polygon(box, 5), false},
        {"64-gon", ShapeTool::Polygon(box, 64), false},
        {"straight star", ShapeTool::Star(box, 7, 0.4, false), false},
        {"thin star", ShapeTool::Star(box, 12, 0.05, false), true},
        {"curved star", ShapeTool::Star(box, 5, 0.5, true), false},
        {"rounded rectangle", *(*ShapeTool::Rounded(box, 14.5).Shapes)[0].Loops->at(0).Points, false},
        {"ellipse", *DocumentSelection::EllipseLoop(box, 96).Points, false},
        {"slanted band", ShapeTool::LineBand({5, 70}, {90, 12}, 9), false},
    };
    for (const Case& c : cases) {
        const DocumentSelection outline = DocumentSelection::Lasso(std::make_shared<const std::vector<Point>>(c.Outline));
        const Difference f = Compare(Painting::CoverageFor(outline, {0, 0, W, H}), CairoCoverage(W, H, c.Outline, true, 0));
        EXPECT_LE(f.Max, c.Spiky ? 56 : 36) << c.Name << " fill";
        EXPECT_LE(f.Mean, c.Spiky ? 5.0 : 1.1) << c.Name << " fill";
        EXPECT_EQ(f.FullMismatch, 0) << c.Name << " fill";
        for (double width : {1.0, 3.0, 7.5}) {
            const std::vector<uint8_t> ring = ShapeTool::Stroke(c.Outline, true, width, {0, 0, W, H});
            const Difference s = Compare(ring, CairoCoverage(W, H, c.Outline, true, width));
            EXPECT_LE(s.Max, 110) << c.Name << " stroke " << width;
            EXPECT_LE(s.Mean, c.Spiky ? 12.5 : 7.5) << c.Name << " stroke " << width;
            EXPECT_LE(s.Far, c.Spiky ? 0.13 : 0.05) << c.Name << " stroke " << width;
            EXPECT_EQ(s.FullMismatch, 0) << c.Name << " stroke " << width;
        }
    }
    // An open polyline with round caps, as a Line shape and a polygon preview draw it.
    const std::vector<Point> zigzag = {{6, 70}, {30, 10}, {52, 66}, {90, 20}};
    for (double width : {1.0, 4.0, 11.0}) {
        const Difference s =
            Compare(ShapeTool::Stroke(zigzag, false, width, {0, 0, W, H}), CairoCoverage(W, H, zigzag, false, width));
        EXPECT_LE(s.Max, 110) << "zigzag " << width;
        EXPECT_LE(s.Mean, 7.5) << "zigzag " << width;
        EXPECT_LE(s.Far, 0.05) << "zigzag " << width;
        EXPECT_EQ(s.FullMismatch, 0) << "zigzag " << width;
    }
    // Axis-aligned outlines: the ramp is the exact area there, so cairo and the stroke agree closely.
    const std::vector<Point> square = {{10, 10}, {80, 10}, {80, 60}, {10, 60}};
    for (double width : {2.0, 5.0}) {
        const Difference s = Compare(ShapeTool::Stroke(square, true, width, {0, 0, W, H}), CairoCoverage(W, H, square, true, width));
        EXPECT_LE(s.Mean, 2.0) << "square " << width;
    }
}

// The fill that Draw lays down is the outline's coverage, laid on exactly: white over transparent gives
// alpha equal to the coverage byte.
TEST(ShapeToolCairoTest, DrawnAlphaIsTheOutlineCoverage) {
    LiveBufferCheck live;
    const ShapeSettings star = ShapeSettings{}.WithKind(ShapeKind::Star).WithColor(Rgba::White()).WithSides(6);
    PixelBufferRef drawn = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 60, 50, {4.5, 3.25}, {55.2, 47}, star));
    const Rect box{4.5, 3.25, 55.2 - 4.5, 47 - 3.25};
    EXPECT_EQ(Alphas(*drawn), Painting::CoverageFor(ShapeTool::Outline(box, star), {0, 0, 60, 50}));
    const Difference d = Compare(Alphas(*drawn), CairoCoverage(60, 50, ShapeTool::Star(box, 6, 0.5, false), true, 0));
    EXPECT_LE(d.Max, 40);
}

TEST(ShapeToolTest, BadNumbersDrawNothingOrStayWithinTheCanvas) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PixelBufferRef::Adopt(PatternImage(24, 16, 6));
    const std::vector<uint8_t> before = PixelBytes(*pattern);
    const ShapeSettings outlined = ShapeSettings{}.WithStrokeWidth(2);
    for (const Point bad : {Point{NaN, 3}, Point{3, Inf}, Point{-Inf, -Inf}}) {
        for (ShapeKind kind : {ShapeKind::Rectangle, ShapeKind::Line, ShapeKind::Star}) {
            PixelBufferRef a =
                PixelBufferRef::Adopt(ShapeTool::Draw(pattern.Get(), 24, 16, bad, {10, 10}, outlined.WithKind(kind)));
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
    for (const auto& h : huge) {
        PixelBufferRef drawn = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 24, 16, h.Start, h.End, h.Settings));
        EXPECT_EQ(GetPixel(*drawn, 12, 8).A, 255) << h.Settings.ToString();
    }
    // Slanted edges 1e300 long overflow the rasteriser's products; their crossings are dropped, so such a
    // star draws nothing rather than anything undefined.
    PixelBufferRef far = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 24, 16, {-1e300, -1e300}, {1e300, 1e300},
                                                               ShapeSettings{}.WithKind(ShapeKind::Star)));
    EXPECT_EQ(Alphas(*far), std::vector<uint8_t>(24 * 16, 0));
    // NaN widths and radii draw as nothing or as the plain shape.
    PixelBufferRef nanLine = PixelBufferRef::Adopt(ShapeTool::Draw(
        nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithKind(ShapeKind::Line).WithLineWidth(NaN)));
    EXPECT_EQ(Alphas(*nanLine), std::vector<uint8_t>(24 * 16, 0));
    PixelBufferRef nanRadius = PixelBufferRef::Adopt(ShapeTool::Draw(
        nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithCornerRadius(NaN).WithStrokeWidth(NaN).WithOpacity(NaN)));
    EXPECT_EQ(Alphas(*nanRadius), std::vector<uint8_t>(24 * 16, 0));
    PixelBufferRef plain = PixelBufferRef::Adopt(ShapeTool::Draw(nullptr, 24, 16, {2, 2}, {20, 12}, ShapeSettings{}.WithCornerRadius(NaN)));
    EXPECT_EQ(GetPixel(*plain, 2, 2).A, 255);
}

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
