// Transform handles: hits, drags of every handle with Shift and Alt, snapping, group follow, rotation,
// distortion and the Alt-drag duplicate, driven through the operations the pointer handlers call.
#include <cmath>

#include "core/edit/LayerCommands.h"
#include "core/edit/MaskEditing.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using Kind = TransformDragKind;

// A 400 x 300 canvas at 100 % in an 800 x 600 view: A is 100 x 50 at (10, 20), B 40 x 40 at (310, 200).
class TransformFixture : public CanvasFixture {
protected:
    // A then B, bottom to top as OpenDocument answers them.
    std::vector<Guid> Ids;

    void SetUp() override {
        View->Resize(800, 600, 1);
        Ids = OpenDocument(400, 300,
                           {PixelLayer("A", 100, 50, Rgba{200, 0, 0, 255}, {10, 20}),
                            PixelLayer("B", 40, 40, Rgba{0, 0, 200, 255}, {310, 200})});
        View->ActualPixels();  // tolerance 10 document pixels, one view point per pixel
        View->Choose(Ids[0]);
        // Width and height unlinked: each handle moves only its own sides (linked drags have their own
        // table below).
        View->ChangeSettings([](ToolSettings& s) { s.KeepProportions = false; });
        View->FrameDrawn();
    }

    // Maps document points to view points for the current viewport; at 100 % offsets keep their
    // size, so document and view distances match.
    CanvasProjection ToView() const { return View->Viewport().Projection(View->Document()->Size()); }
    // Handle numbers index TransformDrag::HandlePositions; the drag table below reads them as 0
    // top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
    Point HandleAt(const LayerTransform& box, int32_t handle) const {
        return box.PointAt(TransformDrag::HandlePositions()[static_cast<size_t>(handle)]);
    }
    // Press, one move and release of a transform drag from `from` to `to` (document points).
    void Drag(TransformDragMode mode, Point from, Point to, bool shift = false, bool alt = false, bool ctrl = false) {
        const std::optional<LayerTransform> box = View->Box();
        // A failed ASSERT leaves only this helper, so the calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(box);
        View->Begin(*box, mode, from);
        ASSERT_TRUE(View->TransformDragging());
        EXPECT_FALSE(View->CanEdit());  // the drag holds the document
        View->DragTransform(to, shift, alt, ctrl);
        View->EndTransformDrag();
        EXPECT_FALSE(View->TransformDragging());
        // Depth 0 after the release: the drag's pending step has been closed.
        EXPECT_EQ(View->History().Depth(), 0);
    }
    // Origin and size only; rotation is not part of the result.
    Rect Placed(const Guid& id) const {
        const LayerTransform& t = Layer(id)->Transform;
        return {t.Origin.X, t.Origin.Y, t.Size.Width, t.Size.Height};
    }
};

// ---- Handles under the pointer ----

TEST_F(TransformFixture, HandlesAreHitWithinTenViewPointsOnBothAxes) {
    const LayerTransform box = *View->Box();
    // Handle 4 is A's bottom-right corner, (110, 70) in the document.
    const Point corner = ToView().Apply(HandleAt(box, 4));
    struct Case {
        double Dx, Dy;
        bool Hit;
    };
    // The hit area is a square of ten points each way, edges included: (10, 10) hits, while 11 on
    // either axis or 10.5 misses.
    for (const Case c : {Case{0, 0, true}, Case{10, 10, true}, Case{-10, 10, true}, Case{11, 0, false},
                         Case{0, -11, false}, Case{10.5, 10, false}}) {
        const auto [hit, handle] = View->HitHandle(box, {corner.X + c.Dx, corner.Y + c.Dy});
        EXPECT_EQ(hit, c.Hit) << c.Dx << ", " << c.Dy;
        if (c.Hit) {
            EXPECT_EQ(handle, 4);
        }
    }
}

TEST_F(TransformFixture, RotationHandleStandsBeyondTheTopSideAndIsTriedFirst) {
    const LayerTransform upright = *View->Box();
    const Point top = ToView().Apply(HandleAt(upright, 1));
    // For an upright box the rotation handle stands 28 view points above the top-middle handle.
    EXPECT_EQ(CanvasView::RotationPoint(upright, ToView()), (Point{top.X, top.Y - 28}));
    // At that point HitHandle answers RotationHandle rather than the top handle below it.
    EXPECT_EQ(View->HitHandle(upright, {top.X, top.Y - 28}), (std::pair<bool, int32_t>{true, CanvasView::RotationHandle}));

    // Turned by 90 degrees the top side faces right: the handle is 28 points to its right.
    const LayerTransform turned = upright.WithRotation(90);
    const Point side = ToView().Apply(HandleAt(turned, 1));
    const Point rotation = CanvasView::RotationPoint(turned, ToView());
    EXPECT_NEAR(rotation.X, side.X + 28, 1e-9);
    EXPECT_NEAR(rotation.Y, side.Y, 1e-9);
    EXPECT_EQ(View->HitHandle(turned, rotation).second, CanvasView::RotationHandle);
    // Thirty points past the rotation point on both axes hits nothing.
    EXPECT_FALSE(View->HitHandle(turned, {rotation.X + 30, rotation.Y + 30}).first);
}

// ---- Drags of each handle ----

struct HandleCase {
    const char* Name;
    int32_t Handle;
    bool Shift, Alt;
    Rect Expected;  // A's box after dragging the handle by (+10, +10)
};

// Runs each HandleCase on the TransformFixture setup, with unlinked width and height.
class HandleDrags : public TransformFixture, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleDrags, ResizeMovesTheGrabbedSidesAndRecordsOneStep) {
    const HandleCase& c = GetParam();
    const LayerTransform box = *View->Box();
    const Point from = HandleAt(box, c.Handle);
    // Each row moves its handle by (+10, +10); e.g. TopLeft from (10, 20) to (20, 30) while the
    // right side at 110 and bottom at 70 stay, giving 90 x 40 at (20, 30).
    Drag({Kind::Resize, c.Handle}, from, {from.X + 10, from.Y + 10}, c.Shift, c.Alt);
    EXPECT_EQ(Placed(Ids[0]), c.Expected);
    EXPECT_EQ(Placed(Ids[1]), (Rect{310, 200, 40, 40}));  // not chosen, not moved
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Transform");
}

// Alt rows move the opposite side by the mirrored amount: BottomRightAlt grows 10 on every side to
// 120 x 70 at (0, 10), TopAlt brings top and bottom 10 closer to a height of 30, LeftAlt narrows
// to 80 wide from 20.
INSTANTIATE_TEST_SUITE_P(
    Handles, HandleDrags,
    ::testing::Values(HandleCase{"TopLeft", 0, false, false, {20, 30, 90, 40}},
                      HandleCase{"Top", 1, false, false, {10, 30, 100, 40}},
                      HandleCase{"TopRight", 2, false, false, {10, 30, 110, 40}},
                      HandleCase{"Right", 3, false, false, {10, 20, 110, 50}},
                      HandleCase{"BottomRight", 4, false, false, {10, 20, 110, 60}},
                      HandleCase{"Bottom", 5, false, false, {10, 20, 100, 60}},
                      HandleCase{"BottomLeft", 6, false, false, {20, 20, 90, 60}},
                      HandleCase{"Left", 7, false, false, {20, 20, 90, 50}},
                      // Alt: about the centre, both opposite sides move.
                      HandleCase{"BottomRightAlt", 4, false, true, {0, 10, 120, 70}},
                      HandleCase{"TopAlt", 1, false, true, {10, 30, 100, 30}},
                      HandleCase{"LeftAlt", 7, false, true, {20, 20, 80, 50}}),
    [](const ::testing::TestParamInfo<HandleCase>& info) { return info.param.Name; });

TEST_F(TransformFixture, ShiftOnACornerKeepsTheAspect) {
    const Point from = HandleAt(*View->Box(), 4);
    // Mostly a rightward move (+40, +2); Shift holds A's 100 : 50, so the height follows the wider
    // width at half of it.
    Drag({Kind::Resize, 4}, from, {from.X + 40, from.Y + 2}, true);
    const Rect placed = Placed(Ids[0]);
    EXPECT_GT(placed.Width, 100);
    EXPECT_NEAR(placed.Width / placed.Height, 2.0, 0.05);
    EXPECT_EQ((Point{placed.X, placed.Y}), (Point{10, 20}));  // the opposite corner stays
}

// ---- Linked width and height ----

// A 567 x 425 layer with width and height linked (as the options bar starts): every resize, by any handle,
// keeps 567 : 425 to within the one pixel that rounding to whole pixels may cost; Shift frees it.
TEST_F(CanvasFixture, LinkedResizesKeepTheStartingRatio) {
    struct Case {
        const char* name;
        int32_t handle;
        Point by;  // document pixels
        bool shift, alt;
    };
    // Every handle kind is tried, with and without Alt, and one Shift case that must break the
    // ratio.
    const Case cases[] = {
        {"bottom-right corner inwards", 4, {-142, -90}, false, false},
        {"bottom-right corner mostly across", 4, {-142, 3}, false, false},
        {"top-left corner outwards", 0, {-60, -7}, false, false},
        {"top-right corner", 2, {33, -120}, false, false},
        {"bottom-left corner", 6, {-17, 200}, false, false},
        {"right side", 3, {-100, 40}, false, false},
        {"bottom side", 5, {25, -101}, false, false},
        {"left side about the centre", 7, {37, 0}, false, true},
        {"corner about the centre", 4, {-50, -11}, false, true},
        {"Shift frees the corner", 4, {-142, 3}, true, false},
    };
    View->Resize(1600, 1200, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh tab and closes it at the end, so every drag starts from the same
        // 567 x 425 box at (100, 100).
        const std::vector<Guid> ids = OpenDocument(1000, 800, {PixelLayer("photo", 567, 425, Rgba::White(), {100, 100})});
        View->Choose(ids[0]);
        // Proportions are linked by default; this test does not change the settings.
        ASSERT_TRUE(View->Settings().KeepProportions);
        const LayerTransform start = *View->Box();
        const Point from = start.PointAt(TransformDrag::HandlePositions()[static_cast<size_t>(c.handle)]);
        View->Begin(start, {TransformDragKind::Resize, c.handle}, from);
        View->DragTransform({from.X + c.by.X, from.Y + c.by.Y}, c.shift, c.alt, false);
        View->EndTransformDrag();
        const ormolite::Size size = Layer(ids[0])->Transform.Size;
        EXPECT_NE(size, start.Size);
        // Linked sizes are rounded to whole pixels.
        EXPECT_EQ(size.Width, std::round(size.Width));
        EXPECT_EQ(size.Height, std::round(size.Height));
        // Distance from the starting ratio; e.g. a width of 425 calls for a height near 318.6, so
        // 318 or 319 passes.
        const double off = std::abs(size.Height - size.Width * 425 / 567);
        // The Shift case drags the corner (-142, +3) to about 425 x 428, far more than a pixel off
        // the ratio.
        if (c.shift)
            EXPECT_GT(off, 1) << size.Width << " x " << size.Height;
        else
            EXPECT_LE(off, 1) << size.Width << " x " << size.Height;
        View->Close();
    }
}

TEST_F(TransformFixture, MoveFollowsThePointerAndShiftKeepsTheDominantAxis) {
    // The pointer moves (30, 7), and A moves from (10, 20) by the same amount.
    Drag({Kind::Move, 0}, {50, 40}, {80, 47});
    EXPECT_EQ(Placed(Ids[0]), (Rect{40, 27, 100, 50}));
    // Starting from A's new place, Shift keeps only the larger x movement: x gains another 30
    // while y stays at 27.
    Drag({Kind::Move, 0}, {50, 40}, {80, 47}, true);
    EXPECT_EQ(Placed(Ids[0]), (Rect{70, 27, 100, 50}));
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
}

TEST_F(TransformFixture, MoveSnapsToTheNearestGuideUnlessCtrlIsHeld) {
    const Point from{50, 40};
    const Point to{from.X + 197, from.Y};  // right side at 307, B's left side at 310
    View->Begin(*View->Box(), {Kind::Move, 0}, from);
    View->DragTransform(to, false, false, false);
    // Moved 197, A's right side would be at 307, three from B's left side at 310, so the drag
    // snaps A by 3 to x 210 and shows that guide.
    EXPECT_EQ(Placed(Ids[0]).X, 210);
    ASSERT_TRUE(View->ActiveGuides());
    EXPECT_EQ(View->ActiveGuides()->GuideX, 310);
    View->DragTransform(to, false, false, true);  // Ctrl: no snapping
    // Without snapping A lands exactly 197 on, at 207.
    EXPECT_EQ(Placed(Ids[0]).X, 207);
    EXPECT_FALSE(View->ActiveGuides());
    // Releasing the drag clears the guide.
    View->EndTransformDrag();
    EXPECT_FALSE(View->ActiveGuides());
}

TEST_F(TransformFixture, RotateFollowsTheAngleSnapsWithShiftAndNeverSnapsToGuides) {
    // A's centre: (10 + 100 / 2, 20 + 50 / 2).
    const Point centre{60, 45};
    // Forty degrees in radians; acos(-1) is pi.
    const double radians = 40 * std::acos(-1.0) / 180;
    // A point 45 from the centre, 40 degrees clockwise from straight up, with y growing downwards.
    const Point to{centre.X + 45 * std::sin(radians), centre.Y - 45 * std::cos(radians)};
    // The press at (60, 0) is straight above the centre, so the turn measured is 40 degrees.
    Drag({Kind::Rotate, 0}, {60, 0}, to);
    EXPECT_EQ(Layer(Ids[0])->Transform.Rotation, 40);
    // Back to no rotation before the Shift drag.
    View->Undo();
    Drag({Kind::Rotate, 0}, {60, 0}, to, true);
    // With Shift the 40-degree turn snaps to 45.
    EXPECT_EQ(Layer(Ids[0])->Transform.Rotation, 45);
    // The box turns about its own centre, which does not move.
    EXPECT_EQ(Layer(Ids[0])->Transform.Center(), centre);
    EXPECT_FALSE(View->ActiveGuides());
}

TEST_F(TransformFixture, SeveralChosenLayersFollowTheGroupBox) {
    // Adds B to the choice, so both layers are chosen and the box spans them.
    View->ClickLayer(Ids[1], true, false, Ids);
    ASSERT_EQ(View->Chosen().Count(), 2u);
    EXPECT_EQ(*View->Box(), TransformGroup::BoxAround(std::vector<LayerTransform>{Layer(Ids[0])->Transform,
                                                                                  Layer(Ids[1])->Transform}));
    // Ctrl turns snapping off; both layers move (5, 3) as one step.
    Drag({Kind::Move, 0}, {50, 40}, {55, 43}, false, false, true);
    EXPECT_EQ(Placed(Ids[0]), (Rect{15, 23, 100, 50}));
    EXPECT_EQ(Placed(Ids[1]), (Rect{315, 203, 40, 40}));
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);

    // The group box (10..350 x 20..240 after the move: 15..355 x 23..243) doubled in width from its left.
    const LayerTransform box = *View->Box();
    const Point right = HandleAt(box, 3);
    // The right handle moves by the box width (340), from 355 to 695, doubling it about its left
    // side at 15: A keeps x 15 at width 200, B's offset 300 becomes 600, so x 615 at width 80.
    Drag({Kind::Resize, 3}, right, {right.X + box.Size.Width, right.Y});
    EXPECT_EQ(Placed(Ids[0]), (Rect{15, 23, 200, 50}));
    EXPECT_EQ(Placed(Ids[1]), (Rect{615, 203, 80, 40}));
}

TEST_F(TransformFixture, ADragThatChangesNothingRecordsNothing) {
    const ViewState before = ViewState::Of(*View);
    Drag({Kind::Move, 0}, {50, 40}, {50, 40}, false, false, true);  // Ctrl: A's left side would snap to 0
    // The pointer ends where it started, so no step is recorded and the document is unchanged.
    EXPECT_EQ(ViewState::Of(*View), before);
}

// ---- Rotation by degrees ----

TEST_F(TransformFixture, RotateChosenNormalisesTheAngle) {
    // Start angle, degrees turned and the angle expected after normalising into -180 up to but not
    // including 180.
    struct Case {
        double Start, By, Expected;
    };
    // 190 wraps to -170, 180 becomes -180, -360 becomes 0 and 810 comes back to 90.
    for (const Case c : {Case{170, 20, -170}, Case{-180, 0, -180}, Case{0, 180, -180}, Case{10, -370, 0},
                         Case{90, 720, 90}}) {
        // Sets the starting angle first; the step count is read after it, so only the turn itself
        // is counted.
        View->ChangeTransform([&](const LayerTransform& t) { return t.WithRotation(c.Start); });
        const size_t steps = View->History().UndoEntries().size();
        View->RotateChosen(c.By);
        EXPECT_EQ(Layer(Ids[0])->Transform.Rotation, c.Expected) << c.Start << " by " << c.By;
        // A turn that ends on the starting angle, such as 90 by 720 or -180 by 0, records no step.
        EXPECT_EQ(View->History().UndoEntries().size(), steps + (c.Start == c.Expected ? 0 : 1));
    }
}

TEST_F(TransformFixture, RotatingSeveralLayersTurnsThemAboutTheirGroupBoxInOneStep) {
    View->ClickLayer(Ids[1], true, false, Ids);
    const LayerTransform box = *View->Box();
    // Both layers turn in a single "Transform" step.
    View->RotateChosen(90);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Transform");
    for (const Guid& id : Ids) {
        EXPECT_EQ(Layer(id)->Transform.Rotation, 90);
        // Each centre turned a quarter about the box centre.
        const Point c = box.Center();
        const Point before = (id == Ids[0] ? Point{60, 45} : Point{330, 220});
        const Point after = Layer(id)->Transform.Center();
        // A quarter turn about the box centre: (x, y) becomes (c.X - (y - c.Y), c.Y + (x - c.X)),
        // clockwise on screen since y grows downwards.
        EXPECT_NEAR(after.X, c.X - (before.Y - c.Y), 1e-6);
        EXPECT_NEAR(after.Y, c.Y + (before.X - c.X), 1e-6);
    }
}

TEST_F(TransformFixture, RotateChosenRefusesAnUnlinkedMaskBeingEdited) {
    EXPECT_TRUE(View->CanRotateChosen());
    // Gives A a mask, unlinks it and starts editing it, so transforms act on the mask alone;
    // rotating by degrees is then refused.
    View->AddMask();
    View->ToggleMaskLink(Ids[0]);
    View->ClickMask(Ids[0]);
    ASSERT_TRUE(View->TransformsMask());
    EXPECT_FALSE(View->CanRotateChosen());
}

// ---- Handle modes and distortion ----

TEST_F(TransformFixture, CornerDragsFollowTheHandleMode) {
    struct Case {
        TransformHandleMode Mode;
        bool Ctrl;
        std::optional<Kind> Expected;
    };
    // Free corners resize (nullopt) unless Ctrl makes them distort; Skew and Distort give their
    // own kind, and Perspective keeps its kind with Ctrl held.
    for (const Case c : {Case{TransformHandleMode::Free, false, std::nullopt}, Case{TransformHandleMode::Free, true, Kind::Distort},
                         Case{TransformHandleMode::Skew, false, Kind::Skew},
                         Case{TransformHandleMode::Distort, false, Kind::Distort},
                         Case{TransformHandleMode::Perspective, true, Kind::Perspective}}) {
        View->StartTransformMode(c.Mode);
        EXPECT_EQ(View->HandleMode(), c.Mode);
        // Asks what a drag of corner 2 would be in this mode; nullopt means a plain resize.
        const std::optional<TransformDragMode> mode = View->CornerDrag(2, c.Ctrl);
        EXPECT_EQ(mode ? std::optional<Kind>(mode->Kind) : std::nullopt, c.Expected);
        if (mode) {
            EXPECT_EQ(mode->Handle, 2);
        }
    }
    // Changing tool puts the handles back to Free.
    View->SetTool(CanvasTool::Brush);
    EXPECT_EQ(View->HandleMode(), TransformHandleMode::Free);
}

TEST_F(TransformFixture, ShapeModesNeedOnePixelLayerAndChooseTheMoveTool) {
    View->SetTool(CanvasTool::Brush);
    View->StartTransformMode(TransformHandleMode::Skew);
    // A shape mode switches to the Move tool.
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    EXPECT_EQ(View->HandleMode(), TransformHandleMode::Skew);

    View->StartTransformMode(TransformHandleMode::Free);
    // Two layers are chosen, so a shape mode is refused and the mode stays Free.
    View->ClickLayer(Ids[1], true, false, Ids);  // two chosen
    EXPECT_FALSE(View->CanChangeShape());
    View->StartTransformMode(TransformHandleMode::Distort);
    EXPECT_EQ(View->HandleMode(), TransformHandleMode::Free);
}

TEST_F(TransformFixture, DistortionShowsAPreviewAndChangesTheDocumentOnlyOnRelease) {
    View->StartTransformMode(TransformHandleMode::Distort);
    const LayerTransform box = *View->Box();
    const ImageLayerPtr before = Layer(Ids[0]);
    const CanvasDocumentPtr document = View->Document();
    // Drags the top-left corner, (10, 20), to (0, 5).
    View->Begin(box, *View->CornerDrag(0, false), HandleAt(box, 0));
    View->DragTransform({0, 5}, false, false, false);
    ASSERT_TRUE(View->DragCorners());
    EXPECT_EQ((*View->DragCorners())[0], (Point{0, 5}));
    EXPECT_EQ(View->Document(), document);  // nothing changes until the release
    // The preview shows A through its source image while the document stays untouched.
    const std::optional<LiveEdit> live = View->Live(800, 600);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->LayerId, Ids[0]);
    EXPECT_TRUE(live->Source);

    // The release clears corners and preview and writes a new image; the moved corner is now the
    // bounds' top-left, hence the origin.
    View->EndTransformDrag();
    EXPECT_FALSE(View->DragCorners());
    EXPECT_FALSE(View->Live(800, 600));
    EXPECT_NE(Layer(Ids[0])->Image, before->Image);
    EXPECT_EQ(Layer(Ids[0])->Transform.Origin, (Point{0, 5}));  // the new bounds start at the moved corner
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    View->Undo();
    // Undo brings back a layer equal by value to the one before.
    EXPECT_EQ(*Layer(Ids[0]), *before);
}

TEST_F(TransformFixture, UnusableCornersKeepThePreviousOnesAndADistortionNeverMadeLeavesNoTrace) {
    View->StartTransformMode(TransformHandleMode::Distort);
    const LayerTransform box = *View->Box();
    const ViewState before = ViewState::Of(*View);
    View->Begin(box, *View->CornerDrag(0, false), HandleAt(box, 0));
    View->DragTransform({200, 100}, false, false, false);  // past the opposite corner: a bow-tie
    // The crossed corners are refused, and no usable set exists yet, so DragCorners stays empty.
    EXPECT_FALSE(View->DragCorners());
    View->DragTransform({5, 15}, false, false, false);
    // (500, 500) cannot be used either, so the corners stay at the last usable set, with (5, 15).
    View->DragTransform({500, 500}, false, false, false);
    ASSERT_TRUE(View->DragCorners());
    EXPECT_EQ((*View->DragCorners())[0], (Point{5, 15}));
    // The drag is given up: the corners are dropped before the release.
    View->ForgetDocumentState();
    View->EndTransformDrag();
    // Nothing was recorded and no buffer is left over.
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(TransformFixture, MaskPlacementIsTheBoxWhileTheMaskIsTransformed) {
    View->AddMask();
    View->ToggleMaskLink(Ids[0]);
    View->ClickMask(Ids[0]);
    ASSERT_TRUE(View->TransformsMask());
    const size_t steps = View->History().UndoEntries().size();
    // With the unlinked mask being edited, a (3, 0) move shifts only the mask's placement, to (13,
    // 20), as a "Transform Layer Mask" step.
    Drag({Kind::Move, 0}, {50, 40}, {53, 40}, false, false, true);
    EXPECT_EQ(Placed(Ids[0]), (Rect{10, 20, 100, 50}));  // the layer stays
    ASSERT_TRUE(Layer(Ids[0])->Mask);
    EXPECT_EQ(MaskEditing::PlacementOf(*Layer(Ids[0]))->Origin, (Point{13, 20}));
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    EXPECT_EQ(UndoName(), "Transform Layer Mask");
}

// ---- Duplicate ----

TEST_F(TransformFixture, AltDragDuplicatesThenMovesTheCopies) {
    View->ClickLayer(Ids[1], true, false, Ids);
    // Duplicating both puts the copies above the originals, at indices 2 and 3, names them "…
    // copy" and chooses them.
    View->Duplicate();
    ASSERT_EQ(View->Document()->Layers.Count(), 4u);
    EXPECT_EQ(UndoName(), "Duplicate Layer");
    const std::vector<Guid> copies = View->Chosen().Members();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(Layer(copies[0])->Name, "A copy");
    EXPECT_EQ(Layer(copies[1])->Name, "B copy");
    EXPECT_EQ(View->Document()->IndexOf(copies[0]), 2);
    EXPECT_EQ(View->Document()->IndexOf(copies[1]), 3);

    // The copies move 10 to the right in one "Transform" step; the originals stay where they were.
    Drag({Kind::Move, 0}, {50, 40}, {60, 40}, false, false, true);
    EXPECT_EQ(View->History().UndoEntries().size(), 2u);
    EXPECT_EQ(UndoName(), "Transform");
    EXPECT_EQ(Placed(copies[0]).X, 20);
    EXPECT_EQ(Placed(copies[1]).X, 320);
    EXPECT_EQ(Placed(Ids[0]).X, 10);
    EXPECT_EQ(Placed(Ids[1]).X, 310);
}

TEST_F(CanvasFixture, DuplicateKeepsClippingOnlyWithTheCopiedBase) {
    const ImageLayerPtr base = PixelLayer("Base", 20, 20);
    // "Clipped" is clipped to "Base" through its MaskSourceId.
    const ImageLayerPtr clipped =
        std::make_shared<const ImageLayer>(PixelLayer("Clipped", 20, 20)->WithMaskSourceId(base->Id));
    const std::vector<Guid> ids = OpenDocument(20, 20, {base, clipped, PixelLayer("Top", 20, 20)});

    // Duplicating the clipped layer alone leaves the copy unclipped while the original keeps its
    // clip.
    View->Choose(ids[1]);
    View->Duplicate();
    const Guid alone = View->Chosen().Members().front();
    EXPECT_FALSE(Layer(alone)->MaskSourceId) << "a copy on top of the stack cannot stay clipped to Base";
    EXPECT_EQ(Layer(ids[1])->MaskSourceId, ids[0]);  // the original stays clipped

    View->Choose(ids[0]);
    // With Base and Clipped both chosen, the copies keep the clip between themselves: the second
    // copy's MaskSourceId names the first copy.
    View->ClickLayer(ids[1], true, false, ids);
    View->Duplicate();
    const std::vector<Guid> pair = View->Chosen().Members();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(Layer(pair[1])->MaskSourceId, pair[0]);
    EXPECT_TRUE(LayerCommands::IsClipped(*View->Document(), pair[1]));
}

}  // namespace
}  // namespace ormolite::shell::testing
