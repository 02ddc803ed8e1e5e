// The shape tool's fills and outlines checked against the same geometry rasterised by cairo, with the
// anti-aliasing difference bounded and stated.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/edit/Painting.h"
#include "core/edit/ShapeTool.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::GetPixel;
using testing::LiveBufferCheck;

std::vector<uint8_t> Alphas(PixelBuffer& buffer) {
    std::vector<uint8_t> alphas;
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) alphas.push_back(GetPixel(buffer, x, y).A);
    return alphas;
}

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
    PixelBufferRef drawn = ShapeTool::Draw(nullptr, 60, 50, {4.5, 3.25}, {55.2, 47}, star);
    const Rect box{4.5, 3.25, 55.2 - 4.5, 47 - 3.25};
    EXPECT_EQ(Alphas(*drawn), Painting::CoverageFor(ShapeTool::Outline(box, star), {0, 0, 60, 50}));
    const Difference d = Compare(Alphas(*drawn), CairoCoverage(60, 50, ShapeTool::Star(box, 6, 0.5, false), true, 0));
    EXPECT_LE(d.Max, 40);
}

}  // namespace
}  // namespace ormolite
