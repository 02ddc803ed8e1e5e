/*
 * Tests for the canvas overlay builders (pixel grid, transform frame, crop shade, warp mesh,
 * polygon corners, brush footprint, marquee draft and sample ring), then for the frames the view
 * produces through CanvasFixture. Each builder appends primitives to an OverlayList. The tests
 * pick primitives by kind with OfKind and check their counts, emission order, geometry and
 * colours. The frame tests drive the view with Resize, OpenDocument, SetTool and pointer calls,
 * then inspect what Render hands a ListPainter, the pixels of a render surface, or FrameOverlays
 * directly.
 */
#include "shell/canvas/CanvasOverlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/edit/WarpMesh.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell {
namespace {

using testing::CanvasFixture;
using testing::PixelLayer;

// Copies the primitives of one kind in list order, so tests that index the result depend on the
// order in which the builder emits them.
std::vector<OverlayPrimitive> OfKind(const OverlayList& list, OverlayKind kind) {
    std::vector<OverlayPrimitive> out;
    for (const OverlayPrimitive& p : list.Items)
        if (p.Kind == kind) out.push_back(p);
    return out;
}

// ---- Pixel grid ----

TEST(CanvasOverlaysGrid, DrawnFromZoomEightOnEveryVisibleBoundary) {
    const Rect area{0, 0, 400, 300};
    // zoom is both the projection's scale and the value the grid's threshold is tested against;
    // shown is the grid toggle; lines is the expected item count. Zoom 7.99 stays below the
    // threshold, and shown false hides the grid even at zoom 8.
    struct Case {
        double zoom;
        bool shown;
        size_t lines;
    };
    // A 4 x 3 document: 5 vertical and 4 horizontal boundaries, its outer edges included.
    for (const Case c : {Case{7.99, true, 0}, Case{8, true, 9}, Case{12.5, true, 9}, Case{8, false, 0}}) {
        SCOPED_TRACE(c.zoom);
        // The fractional x offset 10.25 checks that vertical lines are rounded to whole device
        // pixels while the document origin is not.
        const CanvasProjection projection{c.zoom, {10.25, 20}};
        OverlayList list;
        CanvasOverlays::PixelGrid(list, projection, {4, 3}, area, c.zoom, c.shown);
        // ASSERT rather than EXPECT, so the indexing below never reads past the list.
        ASSERT_EQ(c.lines, list.Items.size());
        if (c.lines == 0) continue;
        // The first five items are the vertical lines in column order. At zoom 8 and column 1,
        // nearbyint(18.25) = 18, and the extra 0.5 gives x = 18.5, which centres a one-pixel line
        // on a device pixel. The ends run from y 20 to 20 + 3·zoom, unrounded.
        for (int col = 0; col <= 4; ++col) {
            const OverlayPrimitive& line = list.Items[size_t(col)];
            const double x = std::nearbyint(10.25 + c.zoom * col) + 0.5;
            EXPECT_EQ((std::vector<Point>{{x, 20}, {x, 20 + 3 * c.zoom}}), line.Points);
            EXPECT_EQ(1, line.Width);  // one device pixel whatever the backing scale
            EXPECT_EQ(OverlayColours::PixelGrid, line.Colour);
        }
        // Item 5 is the first horizontal line, row 0: nearbyint(20) + 0.5 = 20.5.
        EXPECT_EQ(20.5, list.Items[5].Points[0].Y);
    }
}

TEST(CanvasOverlaysGrid, OnlyTheBoundariesInsideTheCanvasArea) {
    // A 1000-pixel-wide document at zoom 10 in a 100-pixel area starting at document column 50.
    const CanvasProjection projection{10, {-500, 0}};
    OverlayList list;
    CanvasOverlays::PixelGrid(list, projection, {1000, 2}, Rect{0, 0, 100, 100}, 10, true);
    EXPECT_EQ(11u + 3u, list.Items.size());  // columns 50..60, rows 0..2
    OverlayList outside;
    // An offset of 500 starts the document beyond the 100-wide area, so no boundary falls inside
    // it.
    CanvasOverlays::PixelGrid(outside, CanvasProjection{10, {500, 0}}, {10, 10}, Rect{0, 0, 100, 100}, 10, true);
    EXPECT_TRUE(outside.Items.empty());
}

// ---- Transform frame ----

TEST(CanvasOverlaysTransform, RotationHandleStands28PointsBeyondTheTopEdge) {
    // rotation is in degrees and scale is the builder's third argument. expected is 28·scale
    // device units pointing away from the top edge, turning with the box. At 90° that direction is
    // +X, and at 180° with scale 1.5 it is 42 units down.
    struct Case {
        double rotation, scale;
        Point expected;  // device offset from the projected top middle
    };
    for (const Case c : {Case{0, 1, {0, -28}}, Case{0, 2, {0, -56}}, Case{90, 1, {28, 0}}, Case{180, 1.5, {0, 42}}}) {
        SCOPED_TRACE(c.rotation);
        const LayerTransform box = LayerTransform{{100, 50}, {200, 80}}.WithRotation(c.rotation);
        const CanvasProjection projection{0.5, {7, 9}};
        // PointAt takes box-relative coordinates, so {0.5, 0} is the top middle. The handle offset
        // does not shrink with the projection's zoom of 0.5.
        const Point top = projection.Apply(box.PointAt({0.5, 0}));
        const Point handle = CanvasOverlays::RotationHandle(projection, box, c.scale);
        EXPECT_NEAR(c.expected.X, handle.X - top.X, 1e-9);
        EXPECT_NEAR(c.expected.Y, handle.Y - top.Y, 1e-9);

        OverlayList list;
        // Without dragged corners the frame is taken from the box, so the rotation handle and its
        // connecting line are added.
        CanvasOverlays::TransformFrame(list, projection, box, std::nullopt, c.scale);
        const auto squares = OfKind(list, OverlayKind::Square);
        ASSERT_EQ(9u, squares.size());  // the rotation handle, then the eight in order
        EXPECT_NEAR(handle.X, squares[0].Centre.X, 1e-9);
        EXPECT_NEAR(handle.Y, squares[0].Centre.Y, 1e-9);
        EXPECT_EQ(4 * c.scale, squares[0].Half);
        EXPECT_EQ(OverlayColours::Accent, squares[0].Outline);
        const auto lines = OfKind(list, OverlayKind::Polyline);
        // The closed four-point frame comes first, then the line out to the rotation handle.
        ASSERT_EQ(2u, lines.size());  // the frame and the line to the rotation handle
        EXPECT_TRUE(lines[0].Closed);
        EXPECT_EQ(4u, lines[0].Points.size());
    }
}

TEST(CanvasOverlaysTransform, DraggedCornersShowCornerAndMiddleHandles) {
    // With explicit corners, in document coordinates, no rotation handle is drawn: 8 squares and a
    // single polyline.
    const std::array<Point, 4> corners{Point{0, 0}, Point{10, 0}, Point{12, 8}, Point{0, 10}};
    OverlayList list;
    CanvasOverlays::TransformFrame(list, CanvasProjection{2, {0, 0}}, LayerTransform{{0, 0}, {10, 10}}, corners, 1);
    const auto squares = OfKind(list, OverlayKind::Square);
    ASSERT_EQ(8u, squares.size());
    // The handles are interleaved around the quad: corner 0, middle 0–1, corner 1, middle 1–2, and
    // so on. Index 4 is therefore corner 2, (12, 8) × 2 = (24, 16), and index 5 is the middle of
    // corners 2 and 3, (6, 9) × 2.
    EXPECT_EQ((Point{24, 16}), squares[4].Centre);
    EXPECT_EQ((Point{12, 18}), squares[5].Centre);  // between (12, 8) and (0, 10), projected
    EXPECT_EQ(1u, list.Count(OverlayKind::Polyline));
}

// ---- Crop ----

TEST(CanvasOverlaysCrop, ShadeBandsAroundTheFrame) {
    // The area spans x 10..310 and y 20..220.
    const Rect area{10, 20, 300, 200};
    struct Case {
        const char* name;
        Rect frame;  // document pixels; projection identity
        std::array<Rect, 4> bands;
    };
    // The bands come in the order top, bottom, left, right. For the inside frame, the top band
    // runs from y 20 to 60 and the bottom band from 100 to 220. The left band runs from x 10 to 50
    // and the right band from 150 to 310, both limited to the frame's rows.
    const std::vector<Case> cases = {
        {"inside", {50, 60, 100, 40},
         {Rect{10, 20, 300, 40}, Rect{10, 100, 300, 120}, Rect{10, 60, 40, 40}, Rect{150, 60, 160, 40}}},
        // A frame past the canvas area leaves no band on that side: negative sizes count as 0.
        {"beyond", {0, 0, 400, 300},
         {Rect{10, 20, 300, 0}, Rect{10, 300, 300, 0}, Rect{10, 0, 0, 300}, Rect{400, 0, 0, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayList list;
        // Crop is expected to emit exactly four fills, one outline polyline and eight handle
        // squares, whatever the frame.
        CanvasOverlays::Crop(list, CanvasProjection::Identity(), c.frame, area, 1, 4);
        const auto fills = OfKind(list, OverlayKind::Fill);
        ASSERT_EQ(4u, fills.size());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.bands[i], fills[i].Area) << i;
            EXPECT_EQ(OverlayColours::CropShade, fills[i].Colour);
        }
        const auto outline = OfKind(list, OverlayKind::Polyline);
        ASSERT_EQ(1u, outline.size());
        EXPECT_EQ(1.5, outline[0].Width);
        EXPECT_EQ(8u, list.Count(OverlayKind::Square));
    }
}

// ---- Mesh ----

TEST(CanvasOverlaysMesh, CurvesLinesCornerSquaresAndRoundPoints) {
    // A flat mesh over a 90 × 60 box, drawn with the identity projection.
    const WarpMesh mesh = WarpMesh::Flat(LayerTransform{{0, 0}, {90, 60}});
    OverlayList list;
    CanvasOverlays::Mesh(list, CanvasProjection::Identity(), mesh, 1, 4);
    const auto lines = OfKind(list, OverlayKind::Polyline);
    ASSERT_EQ(32u, lines.size());  // 16 polylines, each in shadow then in white
    for (size_t i = 0; i < 16; ++i) {
        // Each curve is sampled in 32 segments, which gives 33 points. The first 16 polylines are
        // the shadow pass at width 3, and items i + 16 repeat the same points in white.
        const size_t points = i < 8 ? 33 : 2;  // 8 curves of 32 segments, 8 handle lines
        EXPECT_EQ(points, lines[i].Points.size()) << i;
        EXPECT_EQ(OverlayColours::Shadow, lines[i].Colour);
        EXPECT_EQ(3, lines[i].Width);
        EXPECT_EQ(lines[i].Points, lines[i + 16].Points);
        EXPECT_EQ(OverlayColours::White, lines[i + 16].Colour);
        EXPECT_FALSE(lines[i].Closed);
    }
    EXPECT_EQ(4u, list.Count(OverlayKind::Square));
    const auto dots = OfKind(list, OverlayKind::Ellipse);
    // The 12 points are filled ellipses, in addition to the 4 corner squares.
    ASSERT_EQ(12u, dots.size());
    EXPECT_TRUE(dots[0].Filled);
    EXPECT_NEAR(3.2, dots[0].RadiusX, 1e-12);
    // The first curve runs down the left edge of the flat mesh, the second across its top.
    EXPECT_EQ((Point{0, 60}), lines[0].Points.back());
    EXPECT_EQ((Point{90, 0}), lines[1].Points.back());
}

// ---- Outlines and drafts ----

TEST(CanvasOverlaysOutlines, PolygonCornersAndTheShadowUnderWhite) {
    // The projection doubles and then shifts by 1, so (5, 5) maps to (11, 11) and (10, 5) to (21,
    // 11).
    const CanvasProjection projection{2, {1, 1}};
    OverlayList one;
    const std::vector<Point> corner{{5, 5}};
    // A single corner has no segment to draw, so nothing is emitted.
    CanvasOverlays::PolygonCorners(one, projection, corner, 1);
    EXPECT_TRUE(one.Items.empty());
    OverlayList two;
    const std::vector<Point> corners{{5, 5}, {10, 5}};
    CanvasOverlays::PolygonCorners(two, projection, corners, 2);
    // The shadow line's width is 6, three times the scale argument of 2, and the white line's
    // width equals the scale. A closed two-point polyline traces the segment out and back.
    ASSERT_EQ(2u, two.Items.size());  // one segment, drawn out and back, in shadow then white
    EXPECT_EQ((std::vector<Point>{{11, 11}, {21, 11}}), two.Items[1].Points);
    EXPECT_TRUE(two.Items[1].Closed);
    EXPECT_EQ(6, two.Items[0].Width);
    EXPECT_EQ(2, two.Items[1].Width);
}

TEST(CanvasOverlaysOutlines, BrushFootprintHasAMinimumRadiusAndFollowsTheLayerScale) {
    OverlayList small;
    // A diameter of 0.4 is raised to the minimum radius of 0.5 layer pixels. Point 0 lies at angle
    // zero, right of the centre (5, 5), at x 5.5.
    CanvasOverlays::BrushFootprint(small, CanvasProjection::Identity(), LayerTransform{{0, 0}, {10, 10}}, {10, 10},
                                   {5, 5}, 0.4, 1);
    ASSERT_EQ(2u, small.Items.size());
    // Two items, the shadow and then the white outline, each with 24 points.
    ASSERT_EQ(24u, small.Items[1].Points.size());
    EXPECT_NEAR(5.5, small.Items[1].Points[0].X, 1e-12);  // radius 0.5 layer pixels

    // A layer of 10 x 10 pixels shown 20 x 10: a footprint of diameter 4 is 4 wide per axis unit.
    OverlayList scaled;
    // A 10 × 10 layer drawn in a 20 × 10 box doubles x. Diameter 4 gives radius 2 layer pixels.
    // The centre (5, 5) maps to (10, 5), so point 0 lies at x 10 + 2·2 = 14.
    CanvasOverlays::BrushFootprint(scaled, CanvasProjection::Identity(), LayerTransform{{0, 0}, {20, 10}}, {10, 10},
                                   {5, 5}, 4, 1);
    const auto& points = scaled.Items[1].Points;
    EXPECT_NEAR(14, points[0].X, 1e-9);  // 2 pixels right of the centre (10, 5), twice as wide
    // Point 6 is 6 of the 24 steps, a quarter turn, and y grows downward: 5 + 2 = 7.
    EXPECT_NEAR(7, points[6].Y, 1e-9);   // a quarter turn: 2 pixels down, unscaled
}

TEST(CanvasOverlaysOutlines, MarqueeInProgress) {
    // The rectangle draft has four points, and the first one is the second argument. With the
    // ellipse flag set, the draft has 96 points.
    EXPECT_EQ(4u, CanvasOverlays::InProgress({10, 10}, {2, 4}, false).size());
    EXPECT_EQ((Point{2, 4}), CanvasOverlays::InProgress({10, 10}, {2, 4}, false)[0]);
    EXPECT_EQ(96u, CanvasOverlays::InProgress({0, 0}, {20, 10}, true).size());
}

TEST(CanvasOverlaysRing, SampleRingHalvesInNewAndOldColours) {
    OverlayList list;
    // The centre is (100, 100) and the scale is 2. The new colour's alpha of 10 is replaced by 1
    // when channels are converted to 0..1.
    CanvasOverlays::SampleRing(list, {100, 100}, 2, Rgba{255, 0, 0, 10}, Rgba{0, 0, 255, 255});
    ASSERT_EQ(7u, list.Items.size());
    EXPECT_EQ(48, list.Items[0].Width);
    // Items 1 and 4 are the areas of the two halves. They split at y 100, the centre, each 116
    // high and spanning x −16..216.
    EXPECT_EQ((Rect{-16, -16, 232, 116}), list.Items[1].Area);
    EXPECT_EQ((OverlayColour{1, 0, 0, 1}), list.Items[2].Colour);  // the colour's own alpha is ignored
    EXPECT_EQ((Rect{-16, 100, 232, 116}), list.Items[4].Area);
    EXPECT_EQ((OverlayColour{0, 0, 1, 1}), list.Items[5].Colour);
}

// ---- The view's frame ----

class CanvasFrameTest : public CanvasFixture {};

// Records a copy of every list Paint receives, so a test can count how many lists one Render
// paints and look inside each.
class ListPainter final : public IOverlayPainter {
public:
    std::vector<OverlayList> Lists;
    void Paint(const OverlayList& list) override { Lists.push_back(list); }
};

TEST_F(CanvasFrameTest, WithoutADocumentOnlyTheBackground) {
    View->Resize(Rect{48, 72, 500, 400}, 812, 498, 1);
    ListPainter painter;
    View->Render(painter);
    // Without a document, Render paints a single list. Its item 1 is the background fill over the
    // canvas area, and afterwards no redraw is pending.
    ASSERT_EQ(1u, painter.Lists.size());
    const auto& items = painter.Lists[0].Items;
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(OverlayKind::Fill, items[1].Kind);
    EXPECT_EQ((Rect{48, 72, 500, 400}), items[1].Area);
    EXPECT_EQ(OverlayColours::Background, items[1].Colour);
    EXPECT_FALSE(View->NeedsRedraw());
}

TEST_F(CanvasFrameTest, CheckerboardAnchoredToTheDocumentAndGridAtHighZoom) {
    View->Resize(Rect{48, 72, 500, 400}, 812, 498, 1);
    OpenDocument(10, 10, {PixelLayer("a", 10, 10, Rgba{0, 0, 255, 255})});
    // The hand shows no transform frame, so the polylines are the grid's alone.
    View->SetTool(CanvasTool::Hand);
    ListPainter painter;
    std::unique_ptr<IRenderSurface> surface = View->Backend().CreateSurface(812, 498);
    View->Render(painter, surface.get());
    // Two lists are painted: the first holds the checkerboard under the document, the second holds
    // the overlays drawn over it.
    ASSERT_EQ(2u, painter.Lists.size());
    const Rect r = View->Projection(*View->Document()).Apply(Rect{0, 0, 10, 10});
    const auto checker = OfKind(painter.Lists[0], OverlayKind::Checker);
    ASSERT_EQ(1u, checker.size());
    EXPECT_EQ(r, checker[0].Area);
    // The checker pattern's anchor is the projected document origin rounded to whole pixels, so
    // the pattern moves with the document.
    EXPECT_EQ((Point{std::nearbyint(r.X), std::nearbyint(r.Y)}), checker[0].Anchor);
    // A 10 x 10 document fitted into 500 x 400 is shown at the highest zoom: the grid is on.
    EXPECT_EQ(22u, painter.Lists[1].Count(OverlayKind::Polyline));
    View->TogglePixelGrid();
    // FrameOverlays reflects the toggle without another Render.
    EXPECT_EQ(0u, View->FrameOverlays().Count(OverlayKind::Polyline));
    // The document reaches the surface inside its rectangle only.
    PixelBufferRef pixels = surface->Read();
    EXPECT_EQ((Rgba{0, 0, 255, 255}), ormolite::testing::GetPixel(*pixels, int(r.MidX()), int(r.MidY())));
    // Three pixels left of the document's left edge the surface stays transparent.
    EXPECT_EQ(0, ormolite::testing::GetPixel(*pixels, int(r.X) - 3, int(r.Y + 5)).A);
    surface->Dispose();
}

// A frame drawn in the middle of a stroke shows the stroke on the surface while the document is still
// untouched: the frame draws the interaction's live edit.
TEST_F(CanvasFrameTest, AFrameInTheMiddleOfAStrokeShowsIt) {
    View->Resize(Rect{0, 0, 200, 200}, 200, 200, 1);
    OpenDocument(100, 100, {PixelLayer("a", 100, 100, Rgba::White())});
    View->ActualPixels();
    View->Choose(View->Document()->Layers[0]->Id);
    View->SetTool(CanvasTool::Brush);
    const CanvasProjection projection = View->Projection(*View->Document());
    const Point from = projection.Apply(Point{20, 50});
    const Point to = projection.Apply(Point{80, 50});
    // The pointer calls take view coordinates, so each projected device point goes through ToView
    // first. The stroke from (20, 50) to (80, 50) crosses the document's centre.
    View->PointerDown(View->ToView(from.X, from.Y), false, false);
    View->PointerMoved(View->ToView(to.X, to.Y), false, false, false);
    ASSERT_TRUE(View->Stroking());

    std::unique_ptr<IRenderSurface> surface = View->Backend().CreateSurface(200, 200);
    ListPainter painter;
    View->Render(painter, surface.get());
    PixelBufferRef pixels = surface->Read();
    const Point middle = projection.Apply(Point{50, 50});
    // The surface already shows the black brush paint at the centre, while the layer image below
    // still reads white.
    EXPECT_EQ((Rgba{0, 0, 0, 255}), ormolite::testing::GetPixel(*pixels, int(middle.X), int(middle.Y)));
    // The document itself changes only at the release.
    EXPECT_EQ(Rgba::White(), ormolite::testing::GetPixel(*View->Document()->Layers[0]->Image, 50, 50));
    View->PointerUp();
    EXPECT_EQ((Rgba{0, 0, 0, 255}), ormolite::testing::GetPixel(*View->Document()->Layers[0]->Image, 50, 50));
    surface->Dispose();
}


// What each interaction adds to the frame's overlays, driven through the view's own input: the drafts,
// the crop shade, the mesh and the sample ring come from the state the interactions keep.
TEST_F(CanvasFrameTest, EachInteractionAddsItsOverlays) {
    struct Case {
        const char* name;
        // act receives the view and at, which maps document coordinates to view coordinates. The
        // polyline, fill and square counts are checked as growth over the baseline, while the
        // ellipse counts are absolute and split into filled and stroked.
        std::function<void(CanvasView&, const std::function<Point(double, double)>&)> act;
        size_t polylines, fills, squares, filledEllipses, ellipses;
    };
    const std::vector<Case> cases = {
        {"marquee drag: its rectangle in shadow and white",
         [](CanvasView& v, const auto& at) {
             v.SetTool(CanvasTool::RectangleMarquee);
             v.PointerDown(at(10, 10), false, false);
             v.PointerMoved(at(60, 40), false, false, false);
         },
         2, 0, 0, 0, 0},
        {"crop tool: four shade bands, the frame and eight handles",
         [](CanvasView& v, const auto&) { v.SetTool(CanvasTool::Crop); }, 1, 4, 8, 0, 0},
        {"mesh warp: 8 curves and 8 lines twice, 4 corner squares and 12 dots",
         [](CanvasView& v, const auto&) { v.BeginMeshWarp(); }, 32, 0, 4, 12, 0},
        {"eyedropper press: the sample ring's base and two halves",
         [](CanvasView& v, const auto& at) {
             v.SetTool(CanvasTool::Eyedropper);
             v.PointerDown(at(50, 50), false, false);
         },
         0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View->Resize(Rect{0, 0, 400, 300}, 400, 300, 1);
        OpenDocument(100, 80, {PixelLayer("a", 100, 80, Rgba::White())});
        View->ActualPixels();
        View->Choose(View->Document()->Layers[0]->Id);
        // The hand draws no transform frame, so the baseline holds only the overlays common to
        // every case.
        View->SetTool(CanvasTool::Hand);
        const CanvasProjection projection = View->Projection(*View->Document());
        const auto at = [&](double x, double y) {
            const Point device = projection.Apply(Point{x, y});
            return View->ToView(device.X, device.Y);
        };
        const OverlayList before = View->FrameOverlays();
        c.act(*View, at);
        const OverlayList after = View->FrameOverlays();
        size_t filled = 0, stroked = 0;
        for (const OverlayPrimitive& item : after.Items)
            if (item.Kind == OverlayKind::Ellipse) (item.Filled ? filled : stroked)++;
        EXPECT_EQ(c.polylines, after.Count(OverlayKind::Polyline) - before.Count(OverlayKind::Polyline));
        EXPECT_EQ(c.fills, after.Count(OverlayKind::Fill) - before.Count(OverlayKind::Fill));
        EXPECT_EQ(c.squares, after.Count(OverlayKind::Square) - before.Count(OverlayKind::Square));
        EXPECT_EQ(c.filledEllipses, filled);
        EXPECT_EQ(c.ellipses, stroked);
        // This reset runs for every case, even where no press or warp was started, so that no case
        // leaks state into the next.
        View->PointerUp();
        View->CancelMeshWarp();
        View->Close();
    }
}

// A move with no button held redraws only where the frame draws at the pointer, and there the brush
// outline (and the clone stamp's with it) is centred on the new point, not where the last stroke ended.
TEST_F(CanvasFrameTest, APointerMoveWithNoButtonHeldMovesTheBrushOutline) {
    struct Case {
        const char* name;
        CanvasTool tool;
        bool overCanvas;
        bool follows;
    };
    // follows means the no-button move must both request a redraw and make the frame draw at the
    // pointer.
    const Case cases[] = {
        {"brush", CanvasTool::Brush, true, true},
        {"eraser", CanvasTool::Eraser, true, true},
        {"clone stamp with a source", CanvasTool::CloneStamp, true, true},
        {"heal", CanvasTool::Heal, true, true},
        {"brush over a panel", CanvasTool::Brush, false, false},
        {"move tool", CanvasTool::Move, true, false},
        {"marquee", CanvasTool::RectangleMarquee, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View->Resize(Rect{0, 0, 400, 300}, 400, 300, 1);
        const std::vector<Guid> ids = OpenDocument(100, 80, {PixelLayer("a", 100, 80, Rgba::White())});
        View->ActualPixels();
        View->Choose(ids[0]);
        View->SetTool(c.tool);
        const CanvasProjection projection = View->Projection(*View->Document());
        const auto at = [&](double x, double y) {
            const Point device = projection.Apply(Point{x, y});
            return View->ToView(device.X, device.Y);
        };
        // The clone stamp gets its source from a press and release made with the third platform
        // key flag set. The flags are cleared afterwards so the later moves are plain.
        if (c.tool == CanvasTool::CloneStamp) {
            Platform.Keys = {false, false, true};
            View->PointerDown(at(10, 10), false, false);
            View->PointerUp();
            Platform.Keys = {};
        }
        View->PointerOverCanvas(c.overCanvas);
        View->PointerMoved(at(20, 20), false, false, false);
        // FrameDrawn clears the pending redraw after the first move, so NeedsRedraw below reflects
        // only the second move.
        View->FrameDrawn();
        View->PointerMoved(at(60, 40), false, false, false);
        EXPECT_EQ(View->NeedsRedraw(), c.follows);
        EXPECT_EQ(View->DrawsAtPointer(), c.follows);
        // The outline: the closed 24-point polyline drawn in white; its centre is the pointer.
        std::optional<Point> centre;
        for (const OverlayPrimitive& item : View->FrameOverlays().Items) {
            // Only the white 24-point polyline is the outline. The mean of its evenly spaced
            // points is its centre.
            if (item.Kind != OverlayKind::Polyline || item.Points.size() != 24 || !(item.Colour == OverlayColours::White))
                continue;
            Point sum{0, 0};
            for (const Point& p : item.Points) sum = {sum.X + p.X, sum.Y + p.Y};
            centre = Point{sum.X / 24, sum.Y / 24};
        }
        // The outline is expected only for brush-cursor tools over the canvas. The panel case and
        // the move and marquee tools must show none.
        if (IsBrushCursorTool(c.tool) && c.overCanvas) {
            ASSERT_TRUE(centre);
            const Point expected = projection.Apply(Point{60, 40});
            EXPECT_NEAR(centre->X, expected.X, 1e-6);
            EXPECT_NEAR(centre->Y, expected.Y, 1e-6);
        } else {
            EXPECT_FALSE(centre);
        }
        View->Close();
    }
}

}  // namespace
}  // namespace ormolite::shell
