// Free-transform drags: every kind and handle with and without Shift and Alt, properties that must hold
// for any drag (a move and the opposite move cancel, a resize about the centre keeps the centre, the
// anchor of a resize stays put, a rotation keeps the box), corner-moving drags, group boxes, and bad
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <limits>
#include <memory>
#include <random>

#include "core/edit/TransformDrag.h"
#include "tests/core/edit/PlacementFixture.h"

namespace ormolite {
namespace {

using testing::Box;
using testing::Inf;
using testing::NaN;


// Builds a drag from the placement, the press point and the mode. Only modes whose MovesCorners is
// true get the original four corners, which Corners reads, so a Move drag built here carries none.
TransformDrag Drag(const LayerTransform& original, TransformDragKind kind, int32_t handle, Point start = {0, 0}) {
    TransformDrag drag;
    drag.Original = original;
    drag.Start = start;
    drag.Mode = {kind, handle};
    if (drag.Mode.MovesCorners()) {
        const auto c = TransformDrag::CornersOf(original);
        drag.OriginalCorners = std::make_shared<const std::vector<Point>>(c.begin(), c.end());
    }
    return drag;
}

// The order is top-left, top-right, bottom-right, bottom-left, as CornersOf returns them for an
// unrotated box.
TransformCorners Quad(Point a, Point b, Point c, Point d) { return {a, b, c, d}; }

// Checks both coordinates within the tolerance and tags each failure with what.
void ExpectNear(const Point& a, const Point& b, double tolerance, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
}

TEST(TransformDragTest, HandlePositionsGoClockwiseFromTheTopLeft) {
    // Handles are unit coordinates in the box. Even indices are corners and odd ones are side
    // middles, so handle k's corner is k / 2 among the CornersOf points. For example, handle 4 is
    // corner 2, which is (110, 70) for this box.
    const auto& h = TransformDrag::HandlePositions();
    const Point expected[8] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], expected[i]) << i;
    const auto corners = TransformDrag::CornersOf(Box(10, 20, 100, 50));
    EXPECT_EQ(corners[2], (Point{110, 70}));
    EXPECT_EQ((TransformDragMode{TransformDragKind::Skew, 3}).ToString(),
              "TransformDragMode { Kind = Skew, Handle = 3, MovesCorners = True }");
}

// Each row: a drag of the box (0, 0, 100, 50) from the press point by the delta.
TEST(TransformDragTest, EveryHandleAndModeWithShiftAndAlt) {
    // Worked rows: handle 3 dragged by -250 would give a width of -150, so the width floors at 1
    // and the left side stays. Handle 1 dragged by +80 would give a height of -30, so the height
    // is 1 at y = 49 and the bottom stays at 50. Alt applies the delta to both opposite sides, so
    // (10, 0) on handle 4 widens the box by 20 about its centre.
    const LayerTransform box = Box(0, 0, 100, 50);
    struct Case {
        const char* Name;
        TransformDragKind Kind;
        // Resize handles outside 0 to 7 are clamped, so 42 behaves as the left middle 7 and -3 as
        // the top-left 0. A Distort drag never changes the placement.
        int32_t Handle;
        Point Delta;
        // Shift on a corner keeps the 2:1 aspect at 1.8 times both sides for a (100, 0) delta.
        // That matches the delta projected on the (100, 50) diagonal, 10000 / 12500 = 0.8. With
        // Alt as well, the (50, 0) delta counts twice and gives (-40, -20, 180, 90). Proportional
        // and Shift together cancel. A Shift move keeps the larger component, and keeps the
        // horizontal one on a tie such as (5, -5).
        bool Proportional, Shift, Alt;
        Rect Expected;  // origin and size of the result
        double Rotation = 0;
    } cases[] = {
        {"move", TransformDragKind::Move, 0, {7, -3}, false, false, false, {7, -3, 100, 50}},
        {"move with Shift keeps the larger axis", TransformDragKind::Move, 0, {5, -5}, false, true, false, {5, 0, 100, 50}},
        {"move with Shift, vertical", TransformDragKind::Move, 0, {2, -9}, false, true, false, {0, -9, 100, 50}},
        {"top-left corner", TransformDragKind::Resize, 0, {10, 5}, false, false, false, {10, 5, 90, 45}},
        {"top middle", TransformDragKind::Resize, 1, {30, 10}, false, false, false, {0, 10, 100, 40}},
        {"top-right corner", TransformDragKind::Resize, 2, {10, -10}, false, false, false, {0, -10, 110, 60}},
        {"right middle", TransformDragKind::Resize, 3, {10, 99}, false, false, false, {0, 0, 110, 50}},
        {"bottom-right corner", TransformDragKind::Resize, 4, {-20, 10}, false, false, false, {0, 0, 80, 60}},
        {"bottom middle", TransformDragKind::Resize, 5, {0, -10}, false, false, false, {0, 0, 100, 40}},
        {"bottom-left corner", TransformDragKind::Resize, 6, {-10, 10}, false, false, false, {-10, 0, 110, 60}},
        {"left middle", TransformDragKind::Resize, 7, {20, 0}, false, false, false, {20, 0, 80, 50}},
        {"right middle past the left side stops at 1", TransformDragKind::Resize, 3, {-250, 0}, false, false, false, {0, 0, 1, 50}},
        {"top middle past the bottom stops at 1", TransformDragKind::Resize, 1, {0, 80}, false, false, false, {0, 49, 100, 1}},
        {"Alt corner grows both sides", TransformDragKind::Resize, 4, {10, 0}, false, false, true, {-10, 0, 120, 50}},
        {"Alt middle handle", TransformDragKind::Resize, 5, {0, 5}, false, false, true, {0, -5, 100, 60}},
        {"Shift corner keeps the aspect", TransformDragKind::Resize, 4, {100, 0}, false, true, false, {0, 0, 180, 90}},
        {"proportional corner keeps the aspect", TransformDragKind::Resize, 4, {100, 0}, true, false, false, {0, 0, 180, 90}},
        {"proportional and Shift free it again", TransformDragKind::Resize, 4, {100, 0}, true, true, false, {0, 0, 200, 50}},
        {"Shift on a middle handle scales both", TransformDragKind::Resize, 3, {100, 0}, false, true, false, {0, -25, 200, 100}},
        {"Shift on the top middle handle", TransformDragKind::Resize, 1, {0, -50}, false, true, false, {-50, -50, 200, 100}},
        {"Shift and Alt on a corner", TransformDragKind::Resize, 4, {50, 0}, false, true, true, {-40, -20, 180, 90}},
        {"Shift corner floors the short side at 1", TransformDragKind::Resize, 4, {-500, -500}, false, true, false, {0, 0, 2, 1}},
        {"handle out of range clamps to 7", TransformDragKind::Resize, 42, {20, 0}, false, false, false, {20, 0, 80, 50}},
        {"handle below range clamps to 0", TransformDragKind::Resize, -3, {10, 5}, false, false, false, {10, 5, 90, 45}},
        {"a distort drag leaves the placement", TransformDragKind::Distort, 0, {10, 10}, false, false, false, {0, 0, 100, 50}},
    };
    // The press point (37, 11) is arbitrary; only the delta to the release point decides each
    // result, and the rotation must stay 0.
    for (const Case& c : cases) {
        const Point start{37, 11};
        const LayerTransform result =
            Drag(box, c.Kind, c.Handle, start).Updated({start.X + c.Delta.X, start.Y + c.Delta.Y}, c.Proportional, c.Shift, c.Alt);
        EXPECT_NEAR(result.Origin.X, c.Expected.X, 1e-9) << c.Name;
        EXPECT_NEAR(result.Origin.Y, c.Expected.Y, 1e-9) << c.Name;
        EXPECT_NEAR(result.Size.Width, c.Expected.Width, 1e-9) << c.Name;
        EXPECT_NEAR(result.Size.Height, c.Expected.Height, 1e-9) << c.Name;
        EXPECT_EQ(result.Rotation, c.Rotation) << c.Name;
    }
}

TEST(TransformDragTest, RotationSnapsTheWholeAngleWithShift) {
    // Converts degrees to radians for placing the pointer on the circle.
    const double radians = std::numbers::pi / 180;
    struct Case {
        double StartRotation;
        double Change;  // degrees the pointer turns about the centre
        bool Shift;
        // Shift snaps the sum of StartRotation and Change to a multiple of 15. For example, 10 + 2
        // = 12 snaps to 15 and 10 - 3 = 7 snaps to 0, while without Shift 350 + 20 stays 370.
        double Expected;
    } cases[] = {
        // A total of exactly 7.5 degrees is a half step: it rounds away from zero.
        {7.5, 0, true, 15}, {-7.5, 0, true, -15}, {7.4, 0, true, 0},
        {0, 7.6, true, 15}, {0, -7.6, true, -15}, {0, 7.4, true, 0}, {0, 33, false, 33},
        {10, 10, true, 15}, {10, 2, true, 15}, {10, -3, true, 0}, {350, 20, false, 370},  // never reduced
    };
    for (const Case& c : cases) {
        const LayerTransform box = Box(-50, -25, 100, 50, c.StartRotation);  // centre at the origin
        // With the centre at the origin, the press point (100, 0) lies at angle 0, so the pointer
        // turns by exactly Change degrees.
        const Point start{100, 0};
        const Point to{100 * std::cos(c.Change * radians), 100 * std::sin(c.Change * radians)};
        const LayerTransform r = Drag(box, TransformDragKind::Rotate, 0, start).Updated(to, false, c.Shift, false);
        EXPECT_NEAR(r.Rotation, c.Expected, 1e-9) << c.StartRotation << " " << c.Change;
        // A rotation leaves the origin and size exactly as they were, not merely close.
        EXPECT_EQ(r.Origin, box.Origin);
        EXPECT_EQ(r.Size, box.Size);
    }
}

// Properties over many random placements and pointer positions, rotations and flips included.
TEST(TransformDragTest, PropertiesOfMovesResizesAndRotations) {
    // The fixed seed 25 gives the same 400 placements and pointer positions on every run.
    std::mt19937 random(25);
    std::uniform_real_distribution<double> coordinate(-500, 500), side(5, 400), angle(-720, 720);
    for (int i = 0; i < 400; ++i) {
        LayerTransform box = Box(coordinate(random), coordinate(random), side(random), side(random), angle(random));
        // Every third placement is mirrored horizontally, and every other drag uses Shift.
        box.FlipX = i % 3 == 0;
        const Point start{coordinate(random), coordinate(random)};
        const Point to{coordinate(random), coordinate(random)};
        const bool shift = i % 2 == 0;

        // A move and the opposite move give the placement back.
        const LayerTransform moved = Drag(box, TransformDragKind::Move, 0, start).Updated(to, false, shift, false);
        // The return point is the press point moved by the negated delta. With Shift on, both
        // moves must lock to the same axis for the origin to come back within 1e-9.
        const Point back{start.X - (to.X - start.X), start.Y - (to.Y - start.Y)};
        const LayerTransform returned = Drag(moved, TransformDragKind::Move, 0, start).Updated(back, false, shift, false);
        ExpectNear(returned.Origin, box.Origin, 1e-9, "move and back");
        EXPECT_EQ(returned.Size, box.Size);

        // Cycles through all eight handles across the iterations.
        const int32_t handle = i % 8;
        // A resize about the centre keeps the centre; any other keeps the anchor (the opposite handle).
        const LayerTransform centred = Drag(box, TransformDragKind::Resize, handle, start).Updated(to, false, shift, true);
        ExpectNear(centred.Center(), box.Center(), 1e-6, "Alt keeps the centre");
        EXPECT_EQ(centred.Rotation, box.Rotation);
        EXPECT_EQ(centred.FlipX, box.FlipX);
        const LayerTransform anchored = Drag(box, TransformDragKind::Resize, handle, start).Updated(to, false, shift, false);
        const Point& h = TransformDrag::HandlePositions()[handle];
        // The anchor is the handle mirrored through the box centre in unit coordinates. For
        // example, handle 3 at (1, 0.5) anchors at (0, 0.5), the left middle.
        const Point anchor{1 - h.X, 1 - h.Y};
        ExpectNear(anchored.PointAt(anchor), box.PointAt(anchor), 1e-6, "the anchor stays");
        EXPECT_GE(anchored.Size.Width, 1);
        EXPECT_GE(anchored.Size.Height, 1);
        // Only corner handles keep the aspect under Shift. A side handle has a 0.5 coordinate and
        // is skipped.
        if (shift && h.X != 0.5 && h.Y != 0.5) {
            EXPECT_NEAR(anchored.Size.Width / anchored.Size.Height, box.Size.Width / box.Size.Height, 1e-9);
        }

        // A rotation keeps the box where it is.
        const LayerTransform turned = Drag(box, TransformDragKind::Rotate, 0, start).Updated(to, false, shift, false);
        EXPECT_EQ(turned.Origin, box.Origin);
        EXPECT_EQ(turned.Size, box.Size);
        if (shift) {
            // fmod gives exactly 0 only for whole multiples of 15, so the snapped angle must be
            // exact.
            EXPECT_EQ(std::fmod(turned.Rotation, 15), 0);
        }

        // Group boxes: following a box that did not change changes nothing; a moved box moves every member.
        const std::map<Guid, LayerTransform> members = {{Guid::NewGuid(), box}, {Guid::NewGuid(), moved}};
        const LayerTransform group = TransformGroup::BoxAround(std::vector<LayerTransform>{box, moved});
        EXPECT_EQ(TransformGroup::Follow(members, group, group), members);
        // Moving the group box by (3, -4) must move every member's origin by the same amount,
        // wherever the member lies.
        const LayerTransform shifted = group.WithOrigin({group.Origin.X + 3, group.Origin.Y - 4});
        for (const auto& [id, t] : TransformGroup::Follow(members, group, shifted))
            ExpectNear(t.Origin, {members.at(id).Origin.X + 3, members.at(id).Origin.Y - 4}, 1e-9, "group move");
    }
}

TEST(TransformDragTest, CornerMovingDrags) {
    const LayerTransform box = Box(0, 0, 100, 50);
    // Corners 0 to 3 of the box are top-left, top-right, bottom-right and bottom-left.
    const Point c0{0, 0}, c1{100, 0}, c2{100, 50}, c3{0, 50};
    struct Case {
        const char* Name;
        TransformDragKind Kind;
        int32_t Handle;
        Point Delta;
        bool Shift;
        // A side handle moves the corners at both its ends: side 3 moves corners 1 and 2, and side
        // 7 moves corners 3 and 0. Distort handle 8 gives none instead of clamping. Skew keeps
        // only the motion along the dragged side, so (7, 30) on the top moves corners 0 and 1 by
        // 7. Perspective moves the dragged corner along its larger component and its neighbour the
        // opposite way, so (-6, 40) on the bottom side gives corner 3 at -6 and corner 2 at 94.
        std::optional<TransformCorners> Expected;
    } cases[] = {
        {"distort corner 2", TransformDragKind::Distort, 4, {5, 6}, false, Quad(c0, c1, {105, 56}, c3)},
        {"distort side 3 moves corners 1 and 2 only", TransformDragKind::Distort, 3, {5, 6}, false,
         Quad(c0, {105, 6}, {105, 56}, c3)},
        {"distort side 7 wraps to corner 0", TransformDragKind::Distort, 7, {-4, 0}, false,
         Quad({-4, 0}, c1, c2, {-4, 50})},
        {"distort with Shift", TransformDragKind::Distort, 0, {5, -9}, true, Quad({0, -9}, c1, c2, c3)},
        {"distort handle out of range", TransformDragKind::Distort, 8, {5, 6}, false, std::nullopt},
        {"move moves all four", TransformDragKind::Move, 0, {1, 2}, false,
         Quad({1, 2}, {101, 2}, {101, 52}, {1, 52})},
        {"skew side slides along itself", TransformDragKind::Skew, 1, {7, 30}, false,
         Quad({7, 0}, {107, 0}, c2, c3)},
        {"skew corner slides along the nearer side", TransformDragKind::Skew, 0, {2, 9}, false,
         Quad({0, 9}, c1, c2, c3)},
        {"perspective corner 0 mostly right", TransformDragKind::Perspective, 0, {10, 3}, false,
         Quad({10, 0}, {90, 0}, c2, c3)},
        {"perspective corner 0 mostly down", TransformDragKind::Perspective, 0, {1, 8}, false,
         Quad({0, 8}, c1, c2, {0, 42})},
        {"perspective side", TransformDragKind::Perspective, 5, {-6, 40}, false,
         Quad(c0, c1, {94, 50}, {-6, 50})},
        {"resize moves no corners", TransformDragKind::Resize, 0, {1, 1}, false, std::nullopt},
        {"rotate moves no corners", TransformDragKind::Rotate, 0, {1, 1}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        TransformDrag drag = Drag(box, c.Kind, c.Handle);
        // Drag gives a Move no corners, so this borrows the original corners from a Skew drag of
        // the same box.
        if (c.Kind == TransformDragKind::Move) drag = drag.WithOriginalCorners(Drag(box, TransformDragKind::Skew, 0).OriginalCorners);
        // Corners takes the raw delta, not a pointer position.
        const auto got = drag.Corners(c.Delta, c.Shift);
        ASSERT_EQ(got.has_value(), c.Expected.has_value()) << c.Name;
        if (!got) continue;
        for (int i = 0; i < 4; ++i) ExpectNear((*got)[i], (*c.Expected)[i], 1e-9, std::string(c.Name) + " corner " + std::to_string(i));
    }
    // No corners carried, or not four of them: none.
    EXPECT_FALSE(Drag(box, TransformDragKind::Move, 0).Corners({1, 1}, false));
    const TransformDrag three =
        Drag(box, TransformDragKind::Distort, 0).WithOriginalCorners(std::make_shared<const std::vector<Point>>(3, Point{}));
    EXPECT_FALSE(three.Corners({1, 1}, false));
    // A degenerate side slides along (1, 0).
    const TransformDrag flat = Drag(box, TransformDragKind::Skew, 1).WithOriginalCorners(
        std::make_shared<const std::vector<Point>>(std::vector<Point>{{5, 5}, {5, 5}, {9, 9}, {0, 9}}));
    // Corners 0 and 1 coincide, so the top side has no direction. The component of (3, 4) along
    // (1, 0) moves corner 1 from (5, 5) to (8, 5).
    ExpectNear((*flat.Corners({3, 4}, false))[1], {8, 5}, 1e-12, "degenerate side");
}

TEST(TransformDragTest, BoxAroundAndFollow) {
    const LayerTransform turned = Box(0, 0, 100, 100, 45);
    const LayerTransform around = TransformGroup::BoxAround(std::vector<LayerTransform>{turned});
    // A 100 x 100 box turned 45 degrees about its centre (50, 50) spans 50√2 ≈ 70.71 either side
    // of it. The enclosing box therefore starts near -20.71 and is about 141.42 wide.
    const double half = 50 * std::sqrt(2.0);
    EXPECT_NEAR(around.Origin.X, 50 - half, 1e-9);
    EXPECT_NEAR(around.Size.Width, 2 * half, 1e-9);
    EXPECT_EQ(around.Rotation, 0);
    // The enclosing box is unrotated and uses High sampling. An empty list gives a 1 x 1 box.
    EXPECT_EQ(around.Sampling, LayerSampling::High);
    EXPECT_EQ(TransformGroup::BoxAround({}).Size, (Size{1, 1}));
    // Scaling the group box scales each member about the box; one that would leave the valid range
    // stays where it was while the other follows.
    const Guid a = Guid::NewGuid(), b = Guid::NewGuid();
    const std::map<Guid, LayerTransform> members = {{a, Box(0, 0, 10, 10)}, {b, Box(900000, 0, 10, 10)}};
    // Tripling the group width about x = 0 takes member a from width 10 to 30. It would take
    // member b's origin from 900,000 to 2,700,000, so b comes back unchanged.
    const LayerTransform from = Box(0, 0, 1000, 10), to = Box(0, 0, 3000, 10);
    const auto followed = TransformGroup::Follow(members, from, to);
    EXPECT_NEAR(followed.at(a).Size.Width, 30, 1e-9);
    EXPECT_EQ(followed.at(b), members.at(b));
}

TEST(TransformDragTest, BadNumbersGiveTheOriginal) {
    const LayerTransform box = Box(0, 0, 100, 50);
    // 1e300 is finite but huge, while NaN and the infinities are not finite.
    for (const Point bad : {Point{NaN, 0}, Point{0, Inf}, Point{1e300, 1e300}, Point{-Inf, NaN}}) {
        for (auto kind : {TransformDragKind::Move, TransformDragKind::Resize, TransformDragKind::Rotate}) {
            for (int32_t handle = 0; handle < 8; ++handle) {
                for (bool flag : {false, true}) {
                    // Passing flag, flag, !flag covers Proportional and Shift together without
                    // Alt, and Alt alone.
                    const LayerTransform r = Drag(box, kind, handle).Updated(bad, flag, flag, !flag);
                    EXPECT_TRUE(r.IsValid()) << ToString(kind) << " " << handle << " " << bad.ToString();
                    // A finite far point is a real direction (a rotation, a side shrunk to 1 pixel past its
                    // anchor, a move refused as out of range); a point that is not finite gives the original.
                    if (!std::isfinite(bad.X) || !std::isfinite(bad.Y) || kind == TransformDragKind::Move) {
                        EXPECT_EQ(r, box) << ToString(kind) << " " << handle << " " << bad.ToString();
                    }
                }
            }
        }
    }
    // A resize that would take a side past 300,000 pixels, or an invalid original, stays as it was.
    EXPECT_EQ(Drag(box, TransformDragKind::Resize, 4).Updated({1e6, 10}, false, false, false), box);
    const LayerTransform broken = Box(0, 0, NaN, 50);
    // The NaN width makes the original invalid, so even a small move returns it unchanged.
    EXPECT_EQ(Drag(broken, TransformDragKind::Move, 0).Updated({3, 3}, false, false, false), broken);
    // Corners carry NaN through but never crash; the caller asks QuadWarp::IsUsable.
    EXPECT_TRUE(Drag(box, TransformDragKind::Perspective, 2).Corners({NaN, 1}, true).has_value());
}

}  // namespace
}  // namespace ormolite
