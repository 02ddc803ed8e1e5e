// Snapping of moved layers (tolerance per zoom, guides from the canvas and the drawn layers, ties) and
// the crop frame's geometry (drags, ratios, half-even normalisation, edge snapping, validity).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/edit/CropGeometry.h"
#include "core/edit/TransformSnap.h"
#include "tests/TestSupport.h"
#include "tests/core/edit/PlacementFixture.h"
#include "tests/core/edit/LayerTreeFixture.h"

namespace ormolite {
namespace {

using testing::Box;
using testing::Inf;
using testing::NaN;

using testing::FixtureLayer;
using testing::IdOf;
using testing::Tree;


// A document whose layers have the given visibility (by name).
CanvasDocumentPtr WithHidden(const CanvasDocumentPtr& doc, const std::set<std::string>& hidden) {
    // Rebuilds every layer with its visibility set from the name list: listed names are hidden and
    // all others shown. The layers go into a new document, and names that are not in the document
    // change nothing.
    std::vector<ImageLayerPtr> layers;
    for (const ImageLayerPtr& layer : doc->Layers)
        layers.push_back(std::make_shared<const ImageLayer>(layer->WithIsVisible(!hidden.contains(layer->Name))));
    return std::make_shared<const CanvasDocument>(doc->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
}

// Tolerance in document units for ten view points. Zoom 2 gives 5 and zoom 0.5 gives 20. A backing
// scale of 2 at zoom 2 gives 10, and a backing scale of 0.5 at zoom 1 gives the same 10 as a scale
// of 1. A zero or NaN zoom gives 100000 instead of dividing by zero.
TEST(TransformSnapTest, ToleranceIsTenViewPoints) {
    struct Case {
        double Zoom, Backing, Expected;
    } cases[] = {{2, 1, 5}, {0.5, 1, 20}, {2, 2, 10}, {1, 0.5, 10}, {0, 1, 100000}, {NaN, 1, 100000}};
    for (const Case& c : cases) {
        CanvasViewport v;
        v.Zoom = c.Zoom;
        v.BackingScale = c.Backing;
        EXPECT_DOUBLE_EQ(TransformSnap::ToleranceFor(v), c.Expected) << c.Zoom << " " << c.Backing;
    }
}

// Offset tries the left edge, centre and right edge against each X guide (and likewise in Y) and
// takes the nearest within the tolerance, the tolerance itself included. In the first case the
// edges are 453, 503 and 553, and the centre is 3 from guide 500, so dx = -3. Ties go to the left
// edge, then to the guide listed first. A NaN guide or NaN tolerance never matches.
TEST(TransformSnapTest, BoxesCatchOnTheNearestGuideWithOrderedTies) {
    const SnapGuides canvas{{0, 500, 1000}, {0, 400, 800}};
    const SnapGuides two{{100, 200}, {}};
    struct Case {
        const char* Name;
        Rect Box;
        SnapGuides Guides;
        double Tolerance;
        double Dx;
        std::optional<double> GuideX;
    } cases[] = {
        {"centre 503 moves 3 left", {453, 600, 100, 10}, canvas, 5, -3, 500},
        {"nothing within reach", {420, 600, 50, 10}, canvas, 5, 0, std::nullopt},
        {"right edge 2 away beats left edge 4 away", {96, 0, 102, 10}, two, 5, 2, 200},
        {"equal distances: the left edge wins", {97, 0, 106, 10}, two, 5, 3, 100},
        {"exactly the tolerance catches", {95, 0, 200, 10}, {{100}, {}}, 5, 5, 100},
        {"just past it does not", {94.999, 0, 200, 10}, {{100}, {}}, 5, 0, std::nullopt},
        {"equal guides: the first in the list", {10, 0, 10, 10}, {{12, 8}, {}}, 5, 2, 12},
        {"a NaN guide never catches", {10, 0, 10, 10}, {{NaN, 11}, {}}, 5, 1, 11},
        {"a NaN tolerance catches nothing", {10, 0, 10, 10}, {{11}, {}}, NaN, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const SnapResult r = TransformSnap::Offset(c.Box, c.Guides, c.Tolerance);
        EXPECT_DOUBLE_EQ(r.Offset.X, c.Dx) << c.Name;
        EXPECT_EQ(r.GuideX, c.GuideX) << c.Name;
    }
    // Distance 0: a guide is reported, but nothing moved.
    const SnapResult still = TransformSnap::Offset({0, 0, 10, 10}, canvas, 5);
    EXPECT_EQ(still.GuideX, 0.0);
    EXPECT_EQ(still.GuideY, 0.0);
    EXPECT_FALSE(still.Moved());
    EXPECT_TRUE((SnapResult{{NaN, 0}, {}, {}}).Moved());
}

// TargetsFor gives the canvas left, centre and right (0, 500.5, 1001), then the left, centre and
// right of each drawn layer that is not moving. The hidden layer, the hidden folder, the layer
// inside it and the layer without an image add nothing. The 45-degree layer adds its bounding box,
// 50 ± 50 * sqrt 2 = -20.71 and 120.71, rounded half away from zero to -21 and 121.
TEST(TransformSnapTest, GuidesComeFromTheCanvasAndTheDrawnLayers) {
    PixelBufferRef image = PixelBuffer::Allocate(1, 1);
    const PixelBufferPtr px = image.Get();
    const auto doc = WithHidden(
        Tree({{.Name = "a", .Image = px, .Transform = Box(10, 20, 30, 40)},
              {.Name = "moving", .Image = px, .Transform = Box(300, 300, 5, 5)},
              {.Name = "hidden", .Image = px, .Transform = Box(400, 400, 5, 5)},
              {.Name = "F", .Folder = true, .Transform = Box(500, 500, 5, 5)},
              {.Name = "in hidden folder", .Parent = "F", .Image = px, .Transform = Box(600, 600, 5, 5)},
              {.Name = "no image", .Transform = Box(700, 700, 5, 5)},
              {.Name = "turned", .Image = px, .Transform = Box(0, 0, 100, 100, 45)}},
             1001, 600),
        {"hidden", "F"});
    const SnapGuides g = TransformSnap::TargetsFor(*doc, {IdOf("moving")});
    const double half = 50 * std::sqrt(2.0);
    EXPECT_EQ(g.X, (std::vector<double>{0, 500.5, 1001, 10, 25, 40, RoundHalfAway(50 - half), 50, RoundHalfAway(50 + half)}));
    EXPECT_EQ(g.Y, (std::vector<double>{0, 300, 600, 20, 40, 60, -21, 50, 121}));
    // Moving with the guides: the placement is corrected by the offset.
    const auto [moved, snap] = TransformSnap::Move(Box(12, 100, 30, 30), g, 5);
    EXPECT_EQ(moved.Origin, (Point{10, 100}));
    EXPECT_EQ(snap.GuideX, 10.0);
    // A snapped placement that would not be valid gives way to the unsnapped one.
    const auto [kept, why] = TransformSnap::Move(Box(999999, 0, 2, 10), {{1000003}, {}}, 5);
    EXPECT_EQ(kept.Origin.X, 999999);
    EXPECT_TRUE(why.Moved());
}

// IsDrawn walks up the parent chain. A parent id missing from the map ends the walk as not drawn,
// and a layer that is its own parent ends it as drawn instead of looping forever.
TEST(TransformSnapTest, DrawnStopsAtCyclesAndMissingParents) {
    std::map<Guid, ImageLayerPtr> layers;
    ImageLayer child;
    child.ParentId = IdOf("ghost");
    EXPECT_FALSE(TransformSnap::IsDrawn(child, layers));  // a missing parent is not drawn
    ImageLayer loop;
    loop.Id = IdOf("loop");
    loop.ParentId = loop.Id;  // a folder that is its own parent
    layers[loop.Id] = std::make_shared<const ImageLayer>(loop);
    EXPECT_TRUE(TransformSnap::IsDrawn(loop, layers));
}

// Create normalises the drag to a positive size. With a ratio, the larger implied frame wins: 160
// x 10 at 16:9 needs height 90, and 16 x 90 needs width 160. At a tie (20 x 20, ratio 1) the frame
// still extends left of the start. From the centre, the drag is half the size, so (10, 5) gives 20
// x 10. A click gives 1 x 1, and a zero ratio is ignored.
TEST(CropGeometryTest, FramesFromDrags) {
    struct Case {
        const char* Name;
        Point Start, End;
        std::optional<double> Ratio;
        bool FromCentre;
        Rect Expected;
    } cases[] = {
        {"up and left", {100, 100}, {40, 70}, {}, false, {40, 70, 60, 30}},
        {"16:9 by width", {0, 0}, {160, 10}, 16.0 / 9, false, {0, 0, 160, 90}},
        {"16:9 by height", {0, 0}, {16, 90}, 16.0 / 9, false, {0, 0, 160, 90}},
        {"square tie: height decides", {0, 0}, {-20, 20}, 1, false, {-20, 0, 20, 20}},
        {"from the centre", {100, 100}, {110, 105}, {}, true, {90, 95, 20, 10}},
        {"a click gives one pixel", {5, 5}, {5, 5}, {}, false, {5, 5, 1, 1}},
        {"a zero ratio is ignored", {0, 0}, {30, 10}, 0, false, {0, 0, 30, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(CropGeometry::Create(c.Start, c.End, c.Ratio, c.FromCentre), c.Expected) << c.Name;
    // Move adds the pointer delta and rounds the origin: 10 + 5.5 = 15.5 becomes 16, and 10 - 2.5
    // = 7.5 becomes 8, both even as the half-even rule gives.
    EXPECT_EQ(CropGeometry::Dragged({10, 10, 50, 50}, CropDragKind::Move, 0, {0, 0}, {5.5, -2.5}, {}, false),
              (Rect{16, 8, 50, 50}));
    // Handle 4 is dragged from the corner (100, 50) to (120, 90), moving the right edge by 20 and
    // the bottom edge by 40.
    EXPECT_EQ(CropGeometry::Dragged({0, 0, 100, 50}, CropDragKind::Resize, 4, {100, 50}, {120, 90}, {}, false),
              (Rect{0, 0, 120, 90}));
    // With a ratio a resize keeps the frame's own aspect.
    EXPECT_EQ(CropGeometry::Dragged({0, 0, 100, 50}, CropDragKind::Resize, 4, {100, 50}, {200, 50}, 1.0, false),
              (Rect{0, 0, 180, 90}));
    // From the centre, moving the right edge by +10 moves the left edge by -10, widening the frame
    // to 120.
    EXPECT_EQ(CropGeometry::Dragged({0, 0, 100, 50}, CropDragKind::Resize, 4, {100, 50}, {110, 50}, {}, true),
              (Rect{-10, 0, 120, 50}));
    // A resize that would not be valid leaves the frame; an unknown kind draws a new one.
    EXPECT_EQ(CropGeometry::Dragged({0, 0, 100, 50}, CropDragKind::Resize, 4, {100, 50}, {NaN, 50}, {}, false),
              (Rect{0, 0, 100, 50}));
    EXPECT_EQ(CropGeometry::Dragged({0, 0, 100, 50}, CropDragKind(9), 0, {1, 1}, {4, 5}, {}, false), (Rect{1, 1, 3, 4}));
}

// Snapped rounds the left and right edges (and the top and bottom) half to even and takes the size
// from the rounded edges. It flips a negative size and raises a size of 0 to 1.
TEST(CropGeometryTest, SnappedRoundsHalvesToEven) {
    struct Case {
        Rect In, Expected;
    } cases[] = {
        {{0.5, 1.5, 10, 10}, {0, 2, 10, 10}},    // 0.5 -> 0, 1.5 -> 2, 10.5 -> 10, 11.5 -> 12
        {{0, 0, 0.3, 5}, {0, 0, 1, 5}},          // at least one pixel
        {{50, 0, -20, 5}, {30, 0, 20, 5}},       // turned the right way round
        {{2.5, 3.5, 1, 1}, {2, 4, 2, 1}},    // 3.5 -> 4 widens, 4.5 -> 4 collapses to 1
        {{NaN, 0, 5, 5}, {NaN, 0, 1, 5}},        // NaN stays NaN and Valid refuses it
    };
    for (const Case& c : cases) EXPECT_EQ(CropGeometry::Snapped(c.In), c.Expected) << c.In.ToString();
    EXPECT_FALSE(CropGeometry::Valid(CropGeometry::Snapped({NaN, 0, 5, 5})));
}

// Original divides width by height, and a zero height gives the width itself (300). Free and
// unknown ratios give no proportion. WithProportion keeps the left edge and width and takes the
// height 160 / (16 / 9) = 90. It centres that height on the old middle 150, so the top becomes
// 105. A ratio of 0 yields an invalid frame.
TEST(CropGeometryTest, RatiosAndRefitting) {
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::Free, 300, 200), std::nullopt);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::Original, 300, 200), 1.5);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::Original, 300, 0), 300.0);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::Square, 1, 1), 1.0);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::FourByThree, 1, 1), 4.0 / 3);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio::SixteenByNine, 1, 1), 16.0 / 9);
    EXPECT_EQ(CropGeometry::Proportion(CropRatio(17), 1, 1), std::nullopt);
    // Same left edge and width, centred on the old middle.
    EXPECT_EQ(CropGeometry::WithProportion({10, 100, 160, 100}, 16.0 / 9), (Rect{10, 105, 160, 90}));
    EXPECT_FALSE(CropGeometry::Valid(CropGeometry::WithProportion({10, 100, 160, 100}, 0)));
}

// A side of 30000 passes and 30001 fails. 20000 x 6000 fails although both sides are in range,
// while 10000 x 10000 passes, so the size limit is not on each side alone. A width of 0.5 fails,
// and the origin may reach 1000000 in either direction but not 1000001. NaN, infinite and 1e300
// frames fail.
TEST(CropGeometryTest, ValidityFollowsTheDocumentLimits) {
    struct Case {
        Rect Frame;
        bool Valid;
    } cases[] = {
        {{0, 0, 30000, 1}, true},       {{0, 0, 20000, 6000}, false}, {{0, 0, 10000, 10000}, true},
        {{0, 0, 10000.9, 10000.9}, true},  // the whole parts count
        {{0, 0, 0.5, 10}, false},       {{0, 0, 30001, 1}, false},    {{1000000, -1000000, 5, 5}, true},
        {{1000001, 0, 5, 5}, false},    {{NaN, 0, 5, 5}, false},      {{0, 0, Inf, 5}, false},
        {{0, 0, 1e300, 1e300}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CropGeometry::Valid(c.Frame), c.Valid) << c.Frame.ToString();
}

// Snap moves only the edges the gesture controls. Moving the frame at x 3 with width 999, the left
// edge is 3 from guide 0 and the right edge 1002 is 2 from 1000, so the frame shifts by -2 to x =
// 1. At width 1000 both edges are 3 away and the left edge wins. With a ratio, only a move snaps.
// Drawing toward (997, 503) snaps just the right edge to 1000, though the left edge is as close to
// 0.
TEST(CropGeometryTest, EdgesSnapOnlyWhereTheGestureAllows) {
    const SnapGuides g{{0, 1000}, {0, 800}};
    struct Case {
        const char* Name;
        Rect Frame;
        CropDragKind Kind;
        int32_t Handle;
        Point Pointer;
        std::optional<double> Ratio;
        double Tolerance;
        Rect Expected;
    } cases[] = {
        {"move: the nearer edge", {3, 300, 999, 100}, CropDragKind::Move, 0, {}, {}, 5, {1, 300, 999, 100}},
        {"move: a tie goes to the left edge", {3, 300, 1000, 100}, CropDragKind::Move, 0, {}, {}, 5, {0, 300, 1000, 100}},
        {"move snaps with a ratio too", {3, 300, 999, 100}, CropDragKind::Move, 0, {}, 1.0, 5, {1, 300, 999, 100}},
        {"draw with a ratio never snaps", {3, 3, 500, 500}, CropDragKind::Create, 0, {3, 3}, 1.0, 5, {3, 3, 500, 500}},
        {"resize with a ratio never snaps", {3, 3, 500, 500}, CropDragKind::Resize, 0, {3, 3}, 1.0, 5, {3, 3, 500, 500}},
        {"draw: only the edge near the pointer", {3, 3, 994, 500}, CropDragKind::Create, 0, {997, 503}, {}, 5,
         {3, 3, 997, 500}},
        {"top middle handle snaps only vertically", {3, 3, 500, 500}, CropDragKind::Resize, 1, {250, 3}, {}, 5,
         {3, 0, 500, 503}},
        {"left middle handle snaps only horizontally", {3, 3, 500, 500}, CropDragKind::Resize, 7, {3, 250}, {}, 5,
         {0, 3, 503, 500}},
        {"no tolerance, no snap", {3, 3, 500, 500}, CropDragKind::Move, 0, {}, {}, 0, {3, 3, 500, 500}},
        {"NaN tolerance, no snap", {3, 3, 500, 500}, CropDragKind::Move, 0, {}, {}, NaN, {3, 3, 500, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropGeometry::Snap(c.Frame, c.Kind, c.Handle, c.Pointer, c.Ratio, g, c.Tolerance), c.Expected) << c.Name;
}

// Crop guides are the canvas edges 0 and 200, with no centre, plus the left and right (top and
// bottom) edges of each shown layer, kept unrounded (10.25 and 40.25). The layer inside the hidden
// folder and the hidden layer add none.
TEST(CropGeometryTest, TargetsAreTheCanvasAndTheShownLayersUnrounded) {
    PixelBufferRef image = PixelBuffer::Allocate(1, 1);
    const PixelBufferPtr px = image.Get();
    const auto doc = WithHidden(Tree({{.Name = "a", .Image = px, .Transform = Box(10.25, 20, 30, 40)},
                                      {.Name = "F", .Folder = true},
                                      {.Name = "inside", .Parent = "F", .Image = px, .Transform = Box(1, 2, 3, 4)},
                                      {.Name = "hidden", .Image = px, .Transform = Box(7, 7, 7, 7)}},
                                     200, 100),
                                {"F", "hidden"});
    const SnapGuides g = CropGeometry::Targets(*doc);
    EXPECT_EQ(g.X, (std::vector<double>{0, 200, 10.25, 40.25}));
    EXPECT_EQ(g.Y, (std::vector<double>{0, 100, 20, 60}));
}

}  // namespace
}  // namespace ormolite
