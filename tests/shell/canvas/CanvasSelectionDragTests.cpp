// Selection drags through the canvas view: marquees with Shift and Alt, the lasso, the polygon lasso's
// closing rule, outline and pixel drags, selection nudges, shapes and the magic wand.
#include "tests/shell/canvas/CanvasInputSupport.h"

namespace ormolite::shell::testing {
namespace {

// Adds two helpers used by every selection case below: one builds rectangles in document points,
// the other asks whether a document point is selected.
class SelectionFixture : public InputFixture {
protected:
    // Builds a rectangular selection whose antialiasing flag comes from the view's current tool
    // settings rather than a fixed value.
    DocumentSelection Rect(double x, double y, double w, double h) const {
        return DocumentSelection::Rectangle(ormolite::Rect{x, y, w, h})
            .WithIsAntialiased(View->Settings().SelectionAntialiased);
    }
    // Counts a point as unselected when the view has no selection at all; otherwise the
    // selection's own containment test decides.
    bool Selected(Point p) const { return View->Selection() && View->Selection()->Contains(p); }
};

// ---- Marquees ----

struct MarqueeCase {
    // Used as the generated test name by the instantiation below, so each case needs a distinct
    // name that Google Test accepts.
    const char* Name;
    CanvasTool Tool;
    // The mode set in the tool settings; the Shift and Alt cases keep it at New and let the held
    // keys pick adding or subtracting.
    SelectionModeChoice Mode;
    ModifierKeys Keys;          // held at the press
    std::vector<Point> Points;  // press, moves, release at the last
    std::vector<Point> Inside;  // after the release
    std::vector<Point> Outside;
};

// Runs the one drag script below once for each MarqueeCase listed in the instantiation.
class Marquees : public SelectionFixture, public ::testing::WithParamInterface<MarqueeCase> {};

// Every case starts from a selection of the rectangle (0, 0, 20, 20).
TEST_P(Marquees, DragsMakeAndCombineSelectionsWithoutSteps) {
    // Each case opens a fresh 100 by 100 document with one full-size layer, so no selection or
    // history carries over from another case.
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    // Seeds the starting selection directly, without a drag; the empty undo list checked at the
    // end shows this leaves no step either.
    View->Combine(std::make_shared<const DocumentSelection>(Rect(0, 0, 20, 20)), false, false);
    View->SetTool(GetParam().Tool);
    View->ChangeSettings([&](ToolSettings& s) { s.SelectionMode = GetParam().Mode; });
    // The platform reports these keys for the whole drag, from the press to the release, not only
    // at the press.
    Platform.Keys = GetParam().Keys;
    // Keeps the document pointer so the check below can show that a selection drag never replaces
    // the document object.
    const CanvasDocumentPtr document = View->Document();
    Drag(GetParam().Points);
    for (const Point& p : GetParam().Inside) EXPECT_TRUE(Selected(p)) << p.X << "," << p.Y;
    for (const Point& p : GetParam().Outside) EXPECT_FALSE(Selected(p)) << p.X << "," << p.Y;
    EXPECT_EQ(View->Document(), document);
    EXPECT_TRUE(View->History().UndoEntries().empty());
    // The release must leave no marquee gesture behind.
    EXPECT_FALSE(View->Gestures().Selection.MarqueeDrag);
}

// Flags in ModifierKeys field order, Shift, Control, Alt, as the printing test of that type shows.
const ModifierKeys None{}, Shift{true, false, false}, Alt{false, false, true};

// RectangleReplaces drags (40, 40) to (60, 70) and loses the seed, so (10, 10) is out while (41,
// 41) and (59, 69) just inside the corners are in. AltSubtracts cuts (10, 10, 20, 20) out of the
// seed, keeping (5, 5) but not (15, 15). A press without area, a plain click or a zero-height
// drag, deselects, while the same click with Shift keeps the seed.
INSTANTIATE_TEST_SUITE_P(
    Tools, Marquees,
    ::testing::Values(
        MarqueeCase{"RectangleReplaces", CanvasTool::RectangleMarquee, SelectionModeChoice::New, None,
                    {{40, 40}, {60, 70}}, {{41, 41}, {59, 69}}, {{10, 10}, {61, 50}, {50, 71}}},
        MarqueeCase{"ShiftAdds", CanvasTool::RectangleMarquee, SelectionModeChoice::New, Shift,
                    {{40, 40}, {60, 70}}, {{10, 10}, {59, 69}}, {{30, 30}}},
        MarqueeCase{"AltSubtracts", CanvasTool::RectangleMarquee, SelectionModeChoice::New, Alt,
                    {{10, 10}, {30, 30}}, {{5, 5}}, {{15, 15}}},
        MarqueeCase{"ModeAdd", CanvasTool::RectangleMarquee, SelectionModeChoice::Add, None,
                    {{40, 40}, {60, 60}}, {{10, 10}, {50, 50}}, {}},
        MarqueeCase{"EllipseLeavesCorners", CanvasTool::EllipseMarquee, SelectionModeChoice::New, None,
                    {{40, 40}, {80, 80}}, {{60, 60}, {41, 60}}, {{41, 41}, {79, 79}, {10, 10}}},
        MarqueeCase{"AClickDeselects", CanvasTool::RectangleMarquee, SelectionModeChoice::New, None,
                    {{50, 50}}, {}, {{10, 10}}},
        MarqueeCase{"AShiftClickKeeps", CanvasTool::RectangleMarquee, SelectionModeChoice::New, Shift,
                    {{50, 50}}, {{10, 10}}, {{50, 50}}},
        MarqueeCase{"AZeroHeightMarqueeDeselects", CanvasTool::RectangleMarquee, SelectionModeChoice::New, None,
                    {{40, 40}, {60, 40}}, {}, {{10, 10}}},
        MarqueeCase{"LassoTriangle", CanvasTool::Lasso, SelectionModeChoice::New, None,
                    {{40, 40}, {80, 40}, {80, 80}}, {{75, 50}}, {{45, 75}, {10, 10}}}),
    [](const ::testing::TestParamInfo<MarqueeCase>& info) { return info.param.Name; });

// Subtracting from no selection yields none in three ways: Alt on a marquee, Alt on a closed
// polygon and the Subtract mode on the magic wand.
TEST_F(SelectionFixture, SubtractingFromNoSelectionLeavesNone) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::RectangleMarquee);
    // Hold takes Shift, Control, Alt; Alt stays held through the polygon below until Hold() lets
    // every key go.
    Hold(false, false, true);
    Drag({{10, 10}, {50, 50}});
    EXPECT_FALSE(View->Selection());
    View->SetTool(CanvasTool::PolygonLasso);
    for (const Point& p : {Point{10, 10}, Point{90, 10}, Point{90, 90}}) Click(p);
    // Enter closes the three-corner polygon and reports the key as used, yet with nothing to
    // subtract from the result is still no selection.
    EXPECT_TRUE(View->Key(VkEnter, false, false, false));
    EXPECT_FALSE(View->Selection());
    Hold();
    // Keys are released first, so the wand subtracts through its mode setting rather than through
    // Alt.
    View->ChangeSettings([](ToolSettings& s) { s.SelectionMode = SelectionModeChoice::Subtract; });
    View->SetTool(CanvasTool::MagicWand);
    Click({50, 50});
    EXPECT_FALSE(View->Selection());
}

// Shift held at the press picks add mode only; squaring the marquee starts only once Shift is let
// go and pressed again during the drag.
TEST_F(SelectionFixture, AShiftMarqueeAddsAndSquaresOnlyAfterShiftIsPressedAgain) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::RectangleMarquee);
    Hold(true);
    Press({10, 10});
    Move({40, 20});
    // With Shift held since the press, the current corner is the pointer after the view's round
    // trip, not a squared point.
    EXPECT_EQ(View->Gestures().Selection.MarqueeDrag->Current, RoundTrip({40, 20}));
    Hold();
    // A move with no keys held lets the view see Shift go up before it comes down again.
    Move({40, 20});
    Hold(true);
    Move({40, 20});
    // Squared turns the 30 by 10 drag from (10, 10) into a 30 by 30 square ending at (40, 40),
    // which is why (35, 35) is selected after the release.
    EXPECT_EQ(View->Gestures().Selection.MarqueeDrag->Current, View->Squared(RoundTrip({10, 10}), RoundTrip({40, 20})));
    Release();
    EXPECT_TRUE(Selected({35, 35}));
    // The add mode taken from Shift at the press is still recorded after the release.
    EXPECT_TRUE(View->Gestures().Selection.MarqueeAdd);
}

TEST_F(SelectionFixture, LassoPointsCloserThanOnePixelAreNotStored) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::Lasso);
    Press({10, 10});
    // (10.4, 10.5) is about 0.64 from the press and is dropped; (11, 10.2) is about 1.02 from the
    // last stored point, (10, 10), and is kept.
    Move({10.4, 10.5});
    Move({11, 10.2});
    Move({20, 20});
    // Press, (11, 10.2) and (20, 20): three points. Had the distance been taken from the dropped
    // point instead, (11, 10.2) would be only about 0.67 away and the count would be two.
    EXPECT_EQ(View->Gestures().Selection.LassoPoints->size(), 3u);
    Release();
}

// Anchor, pointer and the point CanvasView::Squared must return for them.
struct SquareCase {
    Point Anchor, P, Squared;
};

TEST(CanvasShapeGeometry, SquaredAndShapeCorners) {
    // Squared keeps the pointer's side of the anchor on each axis and gives both axes the larger
    // distance: from (10, 10) the pointer (4, 12) is 6 left and 2 down, so the result is (4, 16).
    // A zero offset counts as positive, so (0, -2) gives (2, -2).
    for (const SquareCase& c : {SquareCase{{0, 0}, {3, 5}, {5, 5}}, SquareCase{{0, 0}, {-3, 5}, {-5, 5}},
                                SquareCase{{10, 10}, {4, 12}, {4, 16}}, SquareCase{{0, 0}, {0, -2}, {2, -2}}})
        EXPECT_EQ(CanvasView::Squared(c.Anchor, c.P), c.Squared);
    // The third argument squares the box and the fourth mirrors it through the anchor: with the
    // fourth alone, (14, 12) is reflected through (10, 10) to give the far corner (6, 8).
    EXPECT_EQ(CanvasView::ShapeCorners({10, 10}, {14, 12}, false, true), (std::pair<Point, Point>{{6, 8}, {14, 12}}));
    // Squaring alone turns the 4 by 2 box into 4 by 4, ending at (14, 14).
    EXPECT_EQ(CanvasView::ShapeCorners({10, 10}, {14, 12}, true, false),
              (std::pair<Point, Point>{{10, 10}, {14, 14}}));
    // Both together: the square corner (14, 14) mirrored through (10, 10) gives (6, 6).
    EXPECT_EQ(CanvasView::ShapeCorners({10, 10}, {14, 12}, true, true), (std::pair<Point, Point>{{6, 6}, {14, 14}}));
}

// ---- The polygon lasso ----

TEST_F(SelectionFixture, ThePolygonClosesAtItsFirstCornerWithThreeCornersAndDropsWithTwo) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::PolygonLasso);
    Click({10, 10});
    // A second click here is only a corner, as one placed corner cannot yet be closed.
    Click({15, 15});  // one corner placed: a click near it simply adds one
    EXPECT_EQ(View->Gestures().Selection.PolygonCorners->size(), 2u);
    // (18, 12) lies near the first corner, but two corners enclose no area, so the outline is
    // dropped and no selection made.
    Click({18, 12});  // two corners: near the first drops the outline
    EXPECT_FALSE(View->Gestures().Selection.PolygonCorners);
    EXPECT_FALSE(View->Selection());

    // A fresh triangle; the dropped outline left no corners behind.
    for (const Point& p : {Point{10, 10}, Point{90, 10}, Point{10, 90}}) Click(p);
    EXPECT_TRUE(View->CanEdit());  // an unfinished polygon does not hold the document
    Click({19, 19});  // within 10 points of the first corner
    EXPECT_FALSE(View->Gestures().Selection.PolygonCorners);
    // The triangle (10, 10), (90, 10), (10, 90) holds (20, 20) but not (80, 80), which lies beyond
    // its long edge.
    EXPECT_TRUE(Selected({20, 20}));
    EXPECT_FALSE(Selected({80, 80}));
    // Closing a polygon into a selection records no undo step.
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

TEST_F(SelectionFixture, PolygonKeysAndTheDoubleClick) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    View->SetTool(CanvasTool::PolygonLasso);
    for (const Point& p : {Point{10, 10}, Point{90, 10}, Point{90, 90}, Point{50, 95}}) Click(p);
    // Backspace removes the last corner, (50, 95), leaving the triangle (10, 10), (90, 10), (90,
    // 90).
    EXPECT_TRUE(View->Key(VkBackspace, false, false, false));
    EXPECT_EQ(View->Gestures().Selection.PolygonCorners->size(), 3u);
    // While a polygon is open the letter is not taken, so it stays free for other use.
    EXPECT_FALSE(View->DraftKey('Q'));
    EXPECT_TRUE(View->Key(VkEnter, false, false, false));
    // That triangle lies above the diagonal from (10, 10) to (90, 90): (80, 20) is in and (20, 80)
    // is out.
    EXPECT_TRUE(Selected({80, 20}));
    EXPECT_FALSE(Selected({20, 80}));

    // (10, 50) lies below the diagonal, outside the selection, so the click starts a new polygon
    // instead of dragging the outline.
    Click({10, 50});
    EXPECT_TRUE(View->Key(VkEscape, false, false, false));
    EXPECT_FALSE(View->Gestures().Selection.PolygonCorners);
    EXPECT_TRUE(Selected({80, 20}));  // the selection stays

    Hold(false, false, true);  // subtract, closed by a double click
    // (60, 10) is inside the selection, but Alt held at the press makes it a corner rather than an
    // outline drag.
    for (const Point& p : {Point{60, 10}, Point{95, 10}, Point{95, 40}}) Click(p);
    // The second argument marks the press as a double click on the last corner, which closes the
    // polygon.
    Press({95, 40}, true);
    Release();
    Hold();
    // (90, 15) lies in the subtracted triangle; (80, 70) lies in the first triangle but below the
    // second.
    EXPECT_FALSE(Selected({90, 15}));
    EXPECT_TRUE(Selected({80, 70}));

    // The arrows do not move the outline while a polygon is unfinished.
    Click({5, 50});
    const DocumentSelectionPtr selection = View->Selection();
    // The arrow reports itself as unused and the selection object stays the same pointer.
    EXPECT_FALSE(View->Key(VkLeft, false, false, false));
    EXPECT_EQ(View->Selection(), selection);
}

// ---- Presses inside the selection ----

TEST_F(SelectionFixture, APressInsideTheSelectionDragsTheOutlineUnlessShiftOrAltIsHeld) {
    OpenAtActualPixels(100, 100, {PixelLayer("A", 100, 100)});
    // Each tool in turn gets a fresh (10, 10, 20, 20) selection before its drag.
    for (CanvasTool tool : {CanvasTool::PolygonLasso, CanvasTool::MagicWand, CanvasTool::RectangleMarquee}) {
        View->Combine(std::make_shared<const DocumentSelection>(Rect(10, 10, 20, 20)), false, false);
        View->SetTool(tool);
        Drag({{15, 15}, {45, 18}});
        // The drag from (15, 15) to (45, 18) moves by (30, 3), so the outline's corner goes from
        // (10, 10) to (40, 13).
        EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{40, 13, 20, 20})) << static_cast<int>(tool);
        // Even with the polygon lasso the drag leaves no corner behind.
        EXPECT_FALSE(View->Gestures().Selection.PolygonCorners);
    }
    // With Shift the outline moves along one axis only.
    View->Combine(std::make_shared<const DocumentSelection>(Rect(10, 10, 20, 20)), false, false);
    View->SetTool(CanvasTool::RectangleMarquee);
    Press({15, 15});
    Hold(true);
    // Shift pressed after the press: of the move (10, 4) only the larger, horizontal part is kept,
    // so the outline goes to (20, 10).
    Move({25, 19});
    Release();
    Hold();
    EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{20, 10, 20, 20}));

    // Shift at the press: a corner of the polygon instead.
    View->SetTool(CanvasTool::PolygonLasso);
    Hold(true);
    Click({25, 15});
    Hold();
    // A single corner placed, and the selection is not moved.
    EXPECT_EQ(View->Gestures().Selection.PolygonCorners->size(), 1u);
    EXPECT_TRUE(View->Key(VkEscape, false, false, false));
    // None of the drags, moves or corners in this case recorded an undo step.
    EXPECT_TRUE(View->History().UndoEntries().empty());
}

// ---- Moving pixels ----

TEST_F(SelectionFixture, DraggingTheSelectedPixelsIsOneStepAndAltDuplicates) {
    const std::vector<Guid> ids = OpenAtActualPixels(60, 60, {PixelLayer("A", 60, 60, Rgba::White())});
    View->Choose(ids[0]);
    View->Combine(std::make_shared<const DocumentSelection>(Rect(0, 0, 10, 10)), false, false);
    View->SetForegroundColor(Rgba{200, 0, 0, 255});
    // Fills the 10 by 10 top-left square red through the selection, so the moves below carry
    // visible pixels.
    View->Fill(true);
    // The step count after the fill is the base for the checks below.
    const size_t steps = View->History().UndoEntries().size();

    View->SetTool(CanvasTool::Move);
    // With the Move tool a press inside the selection moves the selected pixels 20 to the right,
    // as one step.
    Drag({{5, 5}, {25, 5}});
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_EQ(View->UndoName(), "Move Selection");
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 25, 5), (Rgba{200, 0, 0, 255}));
    // The square the pixels left is cleared to transparent, not refilled with the white around it.
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 5, 5).A, 0);  // cut
    EXPECT_TRUE(Selected({25, 5}));

    Hold(false, false, true);
    // With Alt held the drag copies instead, so red is found at both (25, 5) and (25, 35).
    Drag({{25, 5}, {25, 35}});
    Hold();
    EXPECT_EQ(View->UndoName(), "Duplicate Selection");
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 25, 5), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 25, 35), (Rgba{200, 0, 0, 255}));

    // Less than half a pixel on both axes changes nothing.
    const ViewState before = ViewState::Of(*View);
    // A move of (0.3, 0.4) rounds to no whole-pixel move, so the compared view state, history
    // included, stays as it was.
    Drag({{25, 35}, {25.3, 35.4}});
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(SelectionFixture, ArrowsMoveTheOutlineAndCtrlArrowsThePixels) {
    const std::vector<Guid> ids = OpenAtActualPixels(60, 60, {PixelLayer("A", 60, 60, Rgba::White())});
    View->Choose(ids[0]);
    View->Combine(std::make_shared<const DocumentSelection>(Rect(10, 10, 10, 10)), false, false);
    View->SetTool(CanvasTool::RectangleMarquee);
    const CanvasDocumentPtr document = View->Document();
    // A plain Left arrow moves only the outline, by one point: (10, 10) to (9, 10).
    EXPECT_TRUE(View->Key(VkLeft, false, false, false));
    EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{9, 10, 10, 10}));
    // The second flag makes the step ten points: (9, 10) to (9, 20). The document object is still
    // the same, as outline moves do not touch it.
    EXPECT_TRUE(View->Key(VkDown, false, true, false));
    EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{9, 20, 10, 10}));
    EXPECT_EQ(View->Document(), document);

    // The first flag, which the case's name ties to Ctrl, moves the pixels under the outline one
    // point left, as one Move Selection step.
    EXPECT_TRUE(View->Key(VkLeft, true, false, false));
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Move Selection"});
    EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{8, 20, 10, 10}));
    // Before the move the selection covered x 9 to 18; column 18 is now uncovered and left
    // transparent.
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 18, 25).A, 0);  // the column left behind
    // x 8 now holds the white pixel moved from x 9.
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 8, 25), Rgba::White());

    // Another tool: the outline stays unless Ctrl is held.
    View->SetTool(CanvasTool::Brush);
    // The Brush takes no plain arrow: the key is reported unused and the outline stays.
    EXPECT_FALSE(View->Key(VkUp, false, false, false));
    EXPECT_EQ(View->Selection()->Bounds(), (ormolite::Rect{8, 20, 10, 10}));
}

// ---- Shapes ----

struct ShapeCase {
    const char* Name;
    ShapeKind Kind;
    Point From, To;
    // False when the drag has no area, in which case the view's state must not change at all.
    bool Drawn;
};

// Runs the shape drag once for each ShapeCase listed in the instantiation below.
class Shapes : public SelectionFixture, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, AShapeDragDrawsIntoThePrimaryLayerAsOneStep) {
    // A side of 64 keeps the mapping into layer pixels exact, so a one-pixel line is one pixel long.
    const std::vector<Guid> ids = OpenAtActualPixels(64, 64, {PixelLayer("A", 64, 64, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Shape);
    // Only the kind changes; every other shape setting keeps its current value.
    View->ChangeSettings([&](ToolSettings& s) { s.Shape = s.Shape.WithKind(GetParam().Kind); });
    // Taken before the drag so that a drag that draws nothing can be compared whole.
    const ViewState before = ViewState::Of(*View);
    Drag({GetParam().From, GetParam().To});
    // The two-point drag gesture is cleared after every release, whether a shape was drawn or not.
    EXPECT_FALSE(View->Gestures().Selection.TwoPointDrag);
    if (!GetParam().Drawn) {
        EXPECT_EQ(ViewState::Of(*View), before);
        return;
    }
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Shape Tool"});
    // Compares image pointers, so a drawn shape must leave the layer with a different image
    // object.
    EXPECT_NE(Layer(ids[0])->Image, before.Document->Layer(ids[0])->Image);
}

// FlatRectangle has zero height and AClick zero size, so neither draws; the line from (10, 10) to
// (11, 10) is one pixel long and still draws.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Shapes,
    ::testing::Values(ShapeCase{"Rectangle", ShapeKind::Rectangle, {10, 10}, {40, 30}, true},
                      ShapeCase{"Ellipse", ShapeKind::Ellipse, {10, 10}, {40, 30}, true},
                      ShapeCase{"Polygon", ShapeKind::Polygon, {10, 10}, {40, 30}, true},
                      ShapeCase{"Star", ShapeKind::Star, {10, 10}, {40, 30}, true},
                      ShapeCase{"Line", ShapeKind::Line, {10, 10}, {40, 30}, true},
                      ShapeCase{"LineOfOnePixel", ShapeKind::Line, {10, 10}, {11, 10}, true},
                      ShapeCase{"FlatRectangle", ShapeKind::Rectangle, {10, 10}, {40, 10}, false},
                      ShapeCase{"AClick", ShapeKind::Ellipse, {10, 10}, {10, 10}, false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.Name; });

TEST_F(SelectionFixture, AShapeOnALayerWithoutPixelsGivesItADocumentSizedImageAndEscapeDropsADrag) {
    // A layer that has no image before the shape is drawn.
    const std::vector<Guid> ids = OpenAtActualPixels(50, 40, {EmptyLayer("Empty", 50, 40)});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Shape);
    View->SetForegroundColor(Rgba{0, 0, 250, 255});
    Drag({{10, 10}, {30, 30}});
    ASSERT_TRUE(Layer(ids[0])->Image);
    // The new image takes the document's 50 by 40 size rather than the drag's box.
    EXPECT_EQ(Layer(ids[0])->Image->Width(), 50);
    EXPECT_EQ(Layer(ids[0])->Image->Height(), 40);
    // The blue shape fills (20, 20) in its middle, while (40, 35), outside the drag's box, stays
    // transparent.
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 20, 20), (Rgba{0, 0, 250, 255}));
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 40, 35).A, 0);

    const ViewState before = ViewState::Of(*View);
    Press({5, 5});
    Move({25, 25});
    // Escape during the drag drops the shape, so the release that follows has nothing to draw.
    EXPECT_TRUE(View->Key(VkEscape, false, false, false));
    EXPECT_FALSE(View->Gestures().Selection.TwoPointDrag);
    Release();
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(SelectionFixture, ShapesAndStrokesLeaveAdjustmentLayersAlone) {
    ImageLayer adjustment;
    adjustment.Name = "Levels";
    adjustment.Transform = LayerTransform{Point{0, 0}, Size{40, 40}};
    // Giving the layer an adjustment makes it an adjustment layer, which has no image here.
    adjustment.Adjustment = LayerAdjustment{};
    const Guid id = adjustment.Id;
    // A pixel layer sits under the adjustment layer, and the adjustment layer is the one chosen.
    OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40), std::make_shared<const ImageLayer>(adjustment)});
    View->Choose(id);
    const ViewState before = ViewState::Of(*View);
    for (CanvasTool tool : {CanvasTool::Shape, CanvasTool::Brush, CanvasTool::Eraser}) {
        View->SetTool(tool);
        Drag({{5, 5}, {30, 30}});
        // Every tool's drag must leave the whole view state unchanged.
        EXPECT_EQ(ViewState::Of(*View), before) << static_cast<int>(tool);
    }
    // No tool gave the adjustment layer an image.
    EXPECT_FALSE(Layer(id)->Image);
}

// ---- The magic wand ----

TEST_F(SelectionFixture, TheWandSelectsTheColourUnderThePressInDocumentSpace) {
    PixelBufferRef image = Filled(40, 40, 255, 255, 255, 255);
    // Paints x 20 to 39 black, leaving the layer's left half white.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 20; x < 40; ++x) SetPixel(*image.Get(), x, y, 0, 0, 0, 255);
    ImageLayer layer;
    // The layer sits at (30, 20), so in the document its white half spans x 30 to 50 and its black
    // half x 50 to 70.
    layer.Transform = LayerTransform{Point{30, 20}, Size{40, 40}};
    layer.Image = image.Detach();
    const Guid id = layer.Id;
    OpenAtActualPixels(100, 100, {std::make_shared<const ImageLayer>(layer)});
    View->Choose(id);
    View->SetTool(CanvasTool::MagicWand);
    Click({40, 30});  // white, the layer's left half
    // (35, 50) lies in the white half, (60, 50) in the black half and (10, 10) off the layer.
    EXPECT_TRUE(Selected({35, 50}));
    EXPECT_FALSE(Selected({60, 50}));
    EXPECT_FALSE(Selected({10, 10}));

    Hold(true);
    Click({65, 30});  // Shift adds the black half
    Hold();
    EXPECT_TRUE(Selected({35, 50}));
    EXPECT_TRUE(Selected({60, 50}));
    // Wand selections, added or not, record no step.
    EXPECT_TRUE(View->History().UndoEntries().empty());

    // Outside the layer the wand finds nothing and the selection stays.
    const DocumentSelectionPtr selection = View->Selection();
    Hold(true);
    // (5, 5) lies outside the layer, which starts at (30, 20).
    Click({5, 5});
    Hold();
    EXPECT_EQ(View->Selection(), selection);
}

TEST_F(SelectionFixture, TheWandSamplingAllLayersSelectsFromTheComposite) {
    // A red 20 by 20 square at (20, 20) under a full-size top layer whose colour, as the comment
    // below says, is transparent.
    const std::vector<Guid> ids = OpenAtActualPixels(
        60, 60, {PixelLayer("Square", 20, 20, Rgba{200, 0, 0, 255}, {20, 20}), PixelLayer("Top", 60, 60, Rgba{})});
    View->Choose(ids[1]);
    View->SetTool(CanvasTool::MagicWand);
    View->ChangeSettings([](ToolSettings& s) { s.Wand = s.Wand.WithSampleAllLayers(true); });
    // Sampling all layers, the click at (30, 30) hits the red square in the composite, so only the
    // square, holding (25, 25), is selected.
    Click({30, 30});
    EXPECT_TRUE(Selected({25, 25}));
    EXPECT_FALSE(Selected({10, 10}));
    // The chosen layer alone is transparent everywhere: the whole of it matches.
    View->ChangeSettings([](ToolSettings& s) { s.Wand = s.Wand.WithSampleAllLayers(false); });
    View->Deselect();  // a press inside the selection would drag it
    Click({30, 30});
    // With only the top layer sampled every pixel matches, so (10, 10) is selected as well.
    EXPECT_TRUE(Selected({10, 10}));
}

}  // namespace
}  // namespace ormolite::shell::testing
