// Flattened outlines checked against cairo drawing the same curves exactly (its own Bezier and arc
// code): both fills rasterised with anti-aliasing, the difference bounded and stated.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/edit/PathData.h"
#include "core/edit/Painting.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {
namespace {

constexpr int W = 100, H = 100;
constexpr double Pi = std::numbers::pi;

std::vector<uint8_t> CairoFill(const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    draw(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> coverage(size_t(W) * H);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < H; ++y) std::copy_n(data + y * stride, W, coverage.begin() + y * W);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

// Our fill of the figures: all loops in one shape under the non-zero rule, as the path tool fills them.
std::vector<uint8_t> OurFill(const std::string& text) {
    auto loops = std::make_shared<std::vector<SelectionLoop>>();
    for (const PathData::Figure& figure : PathData::Parse(text)) loops->push_back({figure.Points});
    const DocumentSelection selection =
        DocumentSelection{}.WithShapes(std::make_shared<const std::vector<SelectionShape>>(
            std::vector<SelectionShape>{{SelectionOperation::Add, std::move(loops)}}));
    return Painting::CoverageFor(selection, {0, 0, W, H});
}

void Quadratic(cairo_t* cr, double x0, double y0, double qx, double qy, double x, double y) {
    cairo_curve_to(cr, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x),
                   y + 2.0 / 3 * (qy - y), x, y);
}

// The flattening puts chords of at most about 3 pixels on the curves, whose distance from the curve is
// below 9 / (8 r) pixels (0.04 pixel at radius 30), so what separates the two is the rasterisers' own
// anti-aliasing (the selection rasteriser quantises nearly horizontal edges to quarter rows, up to 32
// levels; see the shape tool's cairo test). Measured here: at most 29 levels and a mean of at most 0.57
// levels over the touched pixels; no pixel is fully covered by one and untouched by the other.
TEST(PathDataCairoTest, FlattenedCurvesFillLikeCairosExactCurves) {
    const double phi = 25 * Pi / 180, c = std::cos(phi), s = std::sin(phi);
    auto onEllipse = [&](double angle) {
        const double x = 40 * std::cos(angle), y = 18 * std::sin(angle);
        return Point{50 + c * x - s * y, 50 + s * x + c * y};
    };
    const Point e0 = onEllipse(0.3), e1 = onEllipse(0.3 + 4.5);
    const struct Case {
        const char* Name;
        std::string Text;
        std::function<void(cairo_t*)> Draw;
    } cases[] = {
        {"two cubics", "M 50 85 C 5 55 10 10 50 32 C 90 10 95 55 50 85 Z",
         [](cairo_t* cr) {
             cairo_move_to(cr, 50, 85);
             cairo_curve_to(cr, 5, 55, 10, 10, 50, 32);
             cairo_curve_to(cr, 90, 10, 95, 55, 50, 85);
             cairo_close_path(cr);
         }},
        {"smooth cubic, relative", "m 10 60 c 10 -50 30 -50 40 0 s 30 50 40 0 l 0 30 l -80 0 z",
         [](cairo_t* cr) {
             cairo_move_to(cr, 10, 60);
             cairo_curve_to(cr, 20, 10, 40, 10, 50, 60);
             cairo_curve_to(cr, 60, 110, 80, 110, 90, 60);
             cairo_line_to(cr, 90, 90);
             cairo_line_to(cr, 10, 90);
             cairo_close_path(cr);
         }},
        {"quadratics", "M 10 50 Q 30 5 50 50 T 90 50 V 95 H 10 Z",
         [](cairo_t* cr) {
             cairo_move_to(cr, 10, 50);
             Quadratic(cr, 10, 50, 30, 5, 50, 50);
             Quadratic(cr, 50, 50, 70, 95, 90, 50);
             cairo_line_to(cr, 90, 95);
             cairo_line_to(cr, 10, 95);
             cairo_close_path(cr);
         }},
        {"circle of two arcs", "M 15 50 A 35 35 0 0 1 85 50 A 35 35 0 0 1 15 50 Z",
         [](cairo_t* cr) {
             cairo_arc(cr, 50, 50, 35, Pi, 2 * Pi);
             cairo_arc(cr, 50, 50, 35, 0, Pi);
             cairo_close_path(cr);
         }},
        {"large arc wedge", "M 85 50 A 35 35 0 1 1 50 15 L 50 50 Z",
         [](cairo_t* cr) {
             cairo_arc(cr, 50, 50, 35, 0, 1.5 * Pi);
             cairo_line_to(cr, 50, 50);
             cairo_close_path(cr);
         }},
        {"arc against the sweep", "M 85 50 A 35 35 0 0 0 50 15 L 50 50 Z",
         [](cairo_t* cr) {
             cairo_arc_negative(cr, 50, 50, 35, 0, -0.5 * Pi);
             cairo_line_to(cr, 50, 50);
             cairo_close_path(cr);
         }},
        {"turned ellipse",
         "M " + FormatDouble(e0.X) + " " + FormatDouble(e0.Y) + " A 40 18 25 1 1 " + FormatDouble(e1.X) + " " +
             FormatDouble(e1.Y) + " Z",
         [&](cairo_t* cr) {
             cairo_save(cr);
             cairo_translate(cr, 50, 50);
             cairo_rotate(cr, phi);
             cairo_scale(cr, 40, 18);
             cairo_arc(cr, 0, 0, 1, 0.3, 0.3 + 4.5);
             cairo_restore(cr);
             cairo_close_path(cr);
         }},
        {"radii scaled up to reach", "M 20 50 A 5 5 0 0 1 80 50 Z",
         [](cairo_t* cr) {
             cairo_arc(cr, 50, 50, 30, Pi, 2 * Pi);
             cairo_close_path(cr);
         }},
    };
    for (const Case& test : cases) {
        const std::vector<uint8_t> ours = OurFill(test.Text), theirs = CairoFill(test.Draw);
        int maximum = 0, mismatches = 0;
        int64_t sum = 0, touched = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int e = std::abs(int(ours[i]) - int(theirs[i]));
            maximum = std::max(maximum, e);
            if (ours[i] || theirs[i]) sum += e, ++touched;
            if ((ours[i] == 255 && theirs[i] == 0) || (ours[i] == 0 && theirs[i] == 255)) ++mismatches;
        }
        ASSERT_GT(touched, 500) << test.Name;
        EXPECT_LE(maximum, 32) << test.Name;
        EXPECT_LE(double(sum) / double(touched), 0.75) << test.Name;
        EXPECT_EQ(mismatches, 0) << test.Name;
    }
}

}  // namespace
}  // namespace ormolite
