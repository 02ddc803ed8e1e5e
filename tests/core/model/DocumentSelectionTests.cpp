/*
 * Exercises the selection model. Loops built from rectangles, ellipses and lassos are grouped into
 * shapes that each Add or Subtract, whole selections are combined and mapped point by point, and
 * Levels turns them into one coverage byte per pixel of a requested area. Each byte comes from
 * four sub-rows per pixel row, with exact horizontal overlap. Contains is the point hit test, and
 * these tests tie it to the non-anti-aliased bytes at pixel centres, including holes,
 * self-crossing lassos and random shapes. PlainFill is a written-out reference that the real fill
 * must match byte for byte, and Clip rasterises only the neighbourhood of a selection inside the
 * canvas.
 */
#include "core/model/DocumentSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <algorithm>
#include <random>

namespace ormolite {
namespace {

// Each call makes a new list object. Selections compare point lists by identity, so two calls with
// the same points give lists that are not equal.
PointList Pts(std::vector<Point> points) { return std::make_shared<const std::vector<Point>>(std::move(points)); }

// A shape of several loops (filled together), as one selection.
DocumentSelection OneShape(std::vector<SelectionLoop> loops, SelectionOperation op = SelectionOperation::Add,
                           bool antialiased = true) {
    // All loops go into a single shape, so their windings add up when filled. An inner loop wound
    // against the outer one cancels it and leaves a hole.
    auto shape = SelectionShape{op, std::make_shared<const std::vector<SelectionLoop>>(std::move(loops))};
    return {std::make_shared<const std::vector<SelectionShape>>(std::vector<SelectionShape>{shape}), antialiased};
}

// With y growing downwards, the clockwise order runs right along the top and then down. The other
// order runs down first, so its winding has the opposite sign.
SelectionLoop Square(double x0, double y0, double x1, double y1, bool clockwise) {
    if (clockwise) return {Pts({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})};
    return {Pts({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})};
}

// Levels are row-major over the area, counted from its top-left pixel; for area {-2, -2, 24, 24},
// pixel (0, 0) sits at index 2 * 24 + 2 = 50.
uint8_t At(const std::vector<uint8_t>& levels, const PixelRect& area, int x, int y) {
    return levels[size_t(y - area.Y) * area.Width + (x - area.X)];
}

TEST(DocumentSelectionTest, LoopFactories) {
    // Rect is x, y, width, height, so the corners run from (2, 3) to (12, 9).
    const Rect r{2, 3, 10, 6};
    const SelectionLoop rect = DocumentSelection::RectangleLoop(r);
    EXPECT_EQ(*rect.Points, (std::vector<Point>{{2, 3}, {12, 3}, {12, 9}, {2, 9}}));

    // A requested count of 3 comes back as 8 points.
    EXPECT_EQ(DocumentSelection::EllipseLoop(r, 3).Count(), 8u);
    const SelectionLoop ellipse = DocumentSelection::EllipseLoop(r, 64);
    ASSERT_EQ(ellipse.Count(), 64u);
    // The ellipse has centre (7, 6) and radii 5 and 3. Its first point is the rightmost one, and
    // point 16 of 64 is a quarter turn on, at the bottom point (7, 9).
    EXPECT_EQ((*ellipse.Points)[0], (Point{12, 6}));
    // Clockwise on screen: the second point lies below the first.
    EXPECT_GT((*ellipse.Points)[1].Y, 6);
    EXPECT_NEAR((*ellipse.Points)[16].X, 7, 1e-12);
    EXPECT_NEAR((*ellipse.Points)[16].Y, 9, 1e-12);

    const DocumentSelection s = DocumentSelection::Ellipse(r, 16);
    EXPECT_TRUE(s.IsAntialiased);
    ASSERT_EQ(s.Shapes->size(), 1u);
    EXPECT_EQ((*s.Shapes)[0].Operation, SelectionOperation::Add);
}

TEST(DocumentSelectionTest, LassoKeepsTheCallersListAndListsCompareByIdentity) {
    const PointList points = Pts({{0, 0}, {4, 0}, {0, 4}});
    const DocumentSelection a = DocumentSelection::Lasso(points);
    // The loop holds the very list passed in, while a lasso made from an equal but separately
    // built list is unequal.
    EXPECT_EQ((*(*a.Shapes)[0].Loops)[0].Points, points);
    EXPECT_NE(a, DocumentSelection::Lasso(Pts({{0, 0}, {4, 0}, {0, 4}})));
    // The anti-aliasing flag is part of equality; setting it to the value it already has gives an
    // equal selection with an equal hash.
    EXPECT_EQ(a, a.WithIsAntialiased(true));
    EXPECT_NE(a, a.WithIsAntialiased(false));
    EXPECT_EQ(a.Hash(), a.WithIsAntialiased(true).Hash());
    // Transformed keeps the flag, here the default true that Rectangle sets.
    EXPECT_EQ(DocumentSelection::Rectangle({0, 0, 1, 1}).Transformed([](const Point& p) { return p; }).IsAntialiased,
              true);
}

TEST(DocumentSelectionTest, PrintedForms) {
    // Lists print as their element type followed by [], not their contents, while IsEmpty and
    // Bounds print as computed values.
    const DocumentSelection s = DocumentSelection::Rectangle({0, 0, 2, 3});
    const std::string bounds = Rect{0, 0, 2, 3}.ToString();
    EXPECT_EQ(s.ToString(),
              "DocumentSelection { Shapes = SelectionShape[], IsAntialiased = True, IsEmpty = False, Bounds = " +
                  bounds + " }");
    EXPECT_EQ((*s.Shapes)[0].ToString(), "SelectionShape { Operation = Add, Loops = SelectionLoop[] }");
    EXPECT_EQ((*(*s.Shapes)[0].Loops)[0].ToString(),
              "SelectionLoop { Points = Point[], IsDegenerate = False, Bounds = " + bounds + " }");
}

TEST(DocumentSelectionTest, AddingSubtractingAndTransformed) {
    const DocumentSelection a = DocumentSelection::Rectangle({0, 0, 10, 10}).WithIsAntialiased(false);
    const DocumentSelection b = DocumentSelection::Rectangle({5, 0, 10, 10});
    // Adding appends the other selection's shapes after its own and keeps the receiver's flag: a
    // is sharp and b anti-aliased, yet the sum is sharp.
    const DocumentSelection sum = a.Adding(b);
    ASSERT_EQ(sum.Shapes->size(), 2u);
    EXPECT_FALSE(sum.IsAntialiased);
    EXPECT_EQ((*sum.Shapes)[0], (*a.Shapes)[0]) << "shape objects are shared";
    EXPECT_EQ((*sum.Shapes)[1], (*b.Shapes)[0]);

    // Subtracting a selection that holds Subtract shapes subtracts those too.
    const DocumentSelection inner = DocumentSelection::Rectangle({1, 1, 2, 2}).Subtracting(b);
    // inner holds its own Add shape and b's Subtract shape. After a's Add, the Add becomes a
    // Subtract and the Subtract stays one, which gives three shapes.
    const DocumentSelection diff = a.Subtracting(inner);
    ASSERT_EQ(diff.Shapes->size(), 3u);
    EXPECT_EQ((*diff.Shapes)[1].Operation, SelectionOperation::Subtract);
    EXPECT_EQ((*diff.Shapes)[2].Operation, SelectionOperation::Subtract);
    // The loop list itself is shared with inner rather than rebuilt.
    EXPECT_EQ((*diff.Shapes)[1].Loops, (*inner.Shapes)[0].Loops);

    // Every point is mapped and the operations are kept, so the square 0..10 becomes x 100..110
    // and y 0..20.
    const DocumentSelection moved = diff.Transformed([](const Point& p) { return Point{p.X + 100, p.Y * 2}; });
    ASSERT_EQ(moved.Shapes->size(), 3u);
    EXPECT_EQ((*moved.Shapes)[2].Operation, SelectionOperation::Subtract);
    EXPECT_EQ(*(*(*moved.Shapes)[0].Loops)[0].Points, (std::vector<Point>{{100, 0}, {110, 0}, {110, 20}, {100, 20}}));
    EXPECT_FALSE(moved.IsAntialiased);
}

TEST(DocumentSelectionTest, IsEmptyAndBounds) {
    const DocumentSelection rect = DocumentSelection::Rectangle({1, 2, 3, 4});
    // IsEmpty does not carry out any subtraction. A two-point lasso is empty but still has the
    // bounds {1, 1, 4, 6} of its points, and a selection of only Subtract shapes is empty with
    // zero bounds. A rectangle minus itself is not empty and keeps its bounds. Two Add rectangles
    // give the box from (1, 2) to (11, 11), that is width 10 and height 9.
    const struct {
        const char* name;
        DocumentSelection selection;
        bool empty;
        Rect bounds;
    } cases[] = {
        {"empty", DocumentSelection::Empty(), true, {0, 0, 0, 0}},
        {"two-point lasso", DocumentSelection::Lasso(Pts({{1, 1}, {5, 7}})), true, {1, 1, 4, 6}},
        {"only subtract", DocumentSelection::Empty().Subtracting(rect), true, {0, 0, 0, 0}},
        {"rect minus itself", rect.Subtracting(rect), false, {1, 2, 3, 4}},
        {"rect plus far rect", rect.Adding(DocumentSelection::Rectangle({10, 10, 1, 1})), false, {1, 2, 10, 9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.selection.IsEmpty(), c.empty) << c.name;
        EXPECT_EQ(c.selection.Bounds(), c.bounds) << c.name;
    }
    EXPECT_TRUE(DocumentSelection::Empty().IsAntialiased);
    // An empty selection still yields one zero byte per pixel of the area, so a 3 by 3 area gives
    // 9.
    EXPECT_EQ(DocumentSelection::Empty().Levels({0, 0, 3, 3}), std::vector<uint8_t>(9, 0));
}

TEST(DocumentSelectionTest, RectangleCoverageBothModes) {
    const PixelRect area{0, 0, 12, 12};
    for (bool aa : {true, false}) {
        // Edges on pixel boundaries give only full or zero bytes in either mode.
        const auto levels = DocumentSelection::Rectangle({0, 0, 10, 10}).WithIsAntialiased(aa).Levels(area);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(At(levels, area, x, y), (x < 10 && y < 10) ? 255 : 0) << aa << " " << x << "," << y;
    }
}

TEST(DocumentSelectionTest, HorizontalCoverageIsExact) {
    // Anti-aliased bytes are the covered fraction of the pixel times 255, rounded. Span 0.5..1.5
    // covers half of pixels 0 and 1, so 127.5 becomes 128; span 1.75..4.25 covers a quarter of
    // pixels 1 and 4, so 63.75 becomes 64. Without anti-aliasing a pixel is in when its centre is,
    // left edge inclusive and right edge exclusive: 2.5..4.5 takes centres 2.5 and 3.5 but not
    // 4.5, and 0.6..1.4 holds no centre at all.
    const struct {
        const char* name;
        Rect rect;
        bool antialiased;
        std::vector<uint8_t> row;  // columns 0..5 of a row fully inside vertically
    } cases[] = {
        {"half pixels", {0.5, 0, 1, 4}, true, {128, 128, 0, 0, 0, 0}},
        {"quarter in", {1.75, 0, 2.5, 4}, true, {0, 64, 255, 255, 64, 0}},
        {"centres, left in, right out", {2.5, 0, 2, 4}, false, {0, 0, 255, 255, 0, 0}},
        {"centre missed", {0.6, 0, 0.8, 4}, false, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Row 1, columns 0 to 5, lies inside every rectangle's 0..4 height, so only horizontal
        // coverage varies.
        const PixelRect area{0, 1, 6, 1};
        EXPECT_EQ(DocumentSelection::Rectangle(c.rect).WithIsAntialiased(c.antialiased).Levels(area), c.row) << c.name;
    }
    // Vertical partial coverage comes in quarters: a rectangle covering rows 0.4..1 hits sub-rows 0.625, 0.875.
    EXPECT_EQ(DocumentSelection::Rectangle({0, 0.4, 1, 0.6}).Levels({0, 0, 1, 1}), std::vector<uint8_t>{128});
    // Areas away from the origin, and the empty area.
    EXPECT_EQ(DocumentSelection::Rectangle({100, 200, 1, 1}).Levels({99, 200, 3, 1}), (std::vector<uint8_t>{0, 255, 0}));
    // A zero-width area gives no bytes at all, whatever its height.
    EXPECT_TRUE(DocumentSelection::Rectangle({0, 0, 1, 1}).Levels({0, 0, 0, 5}).empty());
}

TEST(DocumentSelectionTest, SelfIntersectingLassoUsesNonZeroWinding) {
    // Pentagram in one stroke around (50, 50): every vertex joins the one two steps on.
    std::vector<Point> star;
    // Visiting the vertices in the order 0, 2, 4, 1, 3, starting at the top, draws the star so
    // that its inner pentagon is wound twice.
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 2 % 5) * 2 * std::numbers::pi / 5 - std::numbers::pi / 2;
        star.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
    }
    const DocumentSelection s = DocumentSelection::Lasso(Pts(star)).WithIsAntialiased(false);
    const auto levels = s.Levels({0, 0, 100, 100});
    // Even-odd filling would leave that centre out; non-zero winding keeps it.
    EXPECT_EQ(levels[50 * 100 + 50], 255) << "the doubly wound centre is selected";
    EXPECT_TRUE(s.Contains({50.5, 50.5}));
    // Only the magnitude is checked, since the sign follows the direction of the stroke.
    EXPECT_EQ(std::abs(DocumentSelection::Winding((*(*s.Shapes)[0].Loops)[0], {50.5, 50.5})), 2);
}

// A hole cut by an oppositely wound inner loop of the same shape is outside for the pixels and for the
// hit test alike; so is a hole made by a Subtract shape.
TEST(DocumentSelectionTest, HitTestAgreesWithPixelsOnHoles) {
    const SelectionLoop outer = Square(0, 0, 20, 20, true);
    // The outer square is clockwise and the inner one counter-clockwise, so inside the inner
    // square the windings cancel to zero.
    const DocumentSelection holed = OneShape({outer, Square(5, 5, 15, 15, false)}, SelectionOperation::Add, false);
    const DocumentSelection subtracted =
        DocumentSelection::Rectangle({0, 0, 20, 20}).Subtracting(DocumentSelection::Rectangle({5, 5, 10, 10}));
    // Two loops wound the same way do not cut a hole.
    const DocumentSelection doubled = OneShape({outer, Square(5, 5, 15, 15, true)}, SelectionOperation::Add, false);

    EXPECT_FALSE(holed.Contains({10, 10}));
    EXPECT_FALSE(subtracted.Contains({10, 10}));
    EXPECT_TRUE(doubled.Contains({10, 10}));
    // Between the two squares only the outer loop counts, so the ring stays selected.
    EXPECT_TRUE(holed.Contains({2, 2}));

    const PixelRect area{-2, -2, 24, 24};
    // Rectangle defaults to anti-aliased. The sharp copy makes every byte 0 or 255, so comparing
    // with 255 tests the centre rule alone.
    const DocumentSelection subtractedSharp = subtracted.WithIsAntialiased(false);
    // Every pixel of an area two pixels larger than the squares on each side must give the same
    // answer from its byte and from the hit test at its centre.
    for (const DocumentSelection* s : {&holed, &subtractedSharp, &doubled}) {
        const auto levels = s->Levels(area);
        for (int y = area.Y; y < area.Bottom(); ++y)
            for (int x = area.X; x < area.Right(); ++x)
                ASSERT_EQ(At(levels, area, x, y) == 255, s->Contains({x + 0.5, y + 0.5})) << x << "," << y;
    }
}

// Random polygons of several loops and shapes: the hit test at every pixel centre agrees with the
// coverage of the non-anti-aliased fill, crossings on the centre included.
TEST(DocumentSelectionTest, HitTestAgreesWithPixelsOnRandomShapes) {
    // A fixed seed means a failing round can be replayed.
    std::mt19937 random(7);
    // Halving these gives coordinates in 0..20 in steps of 0.5, so vertices and edges often pass
    // exactly through pixel centres, where the fill and the hit test must apply the same inclusive
    // and exclusive rules.
    std::uniform_int_distribution<int> coord(0, 40);
    for (int round = 0; round < 40; ++round) {
        DocumentSelection s = DocumentSelection::Empty().WithIsAntialiased(false);
        for (int shape = 0; shape < 3; ++shape) {
            std::vector<SelectionLoop> loops;
            for (int l = 0; l < 2; ++l) {
                std::vector<Point> pts;
                // Loops have 3 to 7 points, cycling with the round.
                const int n = 3 + round % 5;
                for (int i = 0; i < n; ++i) pts.push_back({coord(random) * 0.5, coord(random) * 0.5});
                loops.push_back({Pts(pts)});
            }
            // The middle of the three shapes subtracts, so the last shape can refill holes it
            // cuts.
            const auto op = (shape == 1) ? SelectionOperation::Subtract : SelectionOperation::Add;
            // OneShape makes anti-aliased selections, but Adding keeps the flag of s, so the
            // result stays sharp.
            s = s.Adding(OneShape(std::move(loops), op));
        }
        // Leaves one pixel of margin around the 0..20 range.
        const PixelRect area{-1, -1, 23, 23};
        const auto levels = s.Levels(area);
        for (int y = area.Y; y < area.Bottom(); ++y)
            for (int x = area.X; x < area.Right(); ++x)
                ASSERT_EQ(At(levels, area, x, y) == 255, s.Contains({x + 0.5, y + 0.5}))
                    << "round " << round << " at " << x << "," << y;
    }
}

// The fill walks an edge table sorted by top instead of every edge per sub-row; it must give the bytes of
// the plain pass over every edge. Reference: the plain pass, written out for one shape.
std::vector<uint8_t> PlainFill(const std::vector<SelectionLoop>& loops, const PixelRect& area) {
    std::vector<uint8_t> out(size_t(area.Width) * area.Height);
    std::vector<double> cov(area.Width);
    for (int r = 0; r < area.Height; ++r) {
        std::fill(cov.begin(), cov.end(), 0.0);
        for (int k = 0; k < 4; ++k) {
            const double y = (area.Y + r) + (k + 0.5) / 4;
            std::vector<std::pair<double, int>> xs;
            for (const SelectionLoop& loop : loops) {
                const auto& p = *loop.Points;
                for (size_t i = 0; i < p.size(); ++i) {
                    const Point a = p[i], b = p[(i + 1) % p.size()];
                    // A horizontal edge crosses no sub-row, and its slope would divide by zero.
                    if (a.Y == b.Y) continue;
                    // The half-open test counts the upper end of an edge but not the lower, so
                    // where a loop passes straight through a vertex only one of its two edges
                    // crosses.
                    if (std::min(a.Y, b.Y) <= y && y < std::max(a.Y, b.Y))
                        xs.push_back({(y - a.Y) * (b.X - a.X) / (b.Y - a.Y) + a.X, a.Y < b.Y ? 1 : -1});
                }
            }
            // Sorting orders the crossings by x, with ties broken by direction.
            std::sort(xs.begin(), xs.end());
            // Running winding number: the span up to the next crossing is filled when it is
            // non-zero.
            int w = 0;
            for (size_t j = 0; j + 1 < xs.size(); ++j) {
                w += xs[j].second;
                if (w == 0) continue;
                const double a = xs[j].first, b = xs[j + 1].first;
                for (int i = 0; i < area.Width; ++i) {
                    const double px = area.X + i;
                    // Overlap of the span [a, b) with pixel [px, px + 1); a span 0.5..1.5 gives
                    // 0.5 to pixels 0 and 1.
                    const double overlap = std::min(px + 1, b) - std::max(px, a);
                    if (overlap > 0) cov[i] += overlap / 4;
                }
            }
        }
        for (int i = 0; i < area.Width; ++i)
            out[size_t(r) * area.Width + i] = uint8_t(std::trunc(std::clamp(cov[i], 0.0, 1.0) * 255 + 0.49999999999999994));
    }
    return out;
}

TEST(DocumentSelectionTest, EdgeTableFillMatchesThePlainPass) {
    std::mt19937 random(11);
    // Coordinates reach past the area on every side, so clipping at its edges is exercised.
    std::uniform_real_distribution<double> coord(-3, 33);
    for (int round = 0; round < 30; ++round) {
        std::vector<SelectionLoop> loops;
        // Builds 1 to 3 loops of 3 to 11 points, varying with the round and the loop.
        for (int l = 0; l < 1 + round % 3; ++l) {
            std::vector<Point> pts;
            for (int i = 0; i < 3 + (round * 7 + l) % 9; ++i) pts.push_back({coord(random), coord(random)});
            loops.push_back({Pts(pts)});
        }
        const PixelRect area{-1, 2, 31, 27};
        // The comparison is exact, byte for byte, against a pass over every edge on every sub-row.
        ASSERT_EQ(OneShape(loops).Levels(area), PlainFill(loops, area)) << "round " << round;
    }
}

TEST(DocumentSelectionTest, ClipCoversTheNeighbourhoodWithinTheCanvas) {
    // A selection wholly off the 100 by 100 canvas gives no bytes and a zero area.
    const SelectionClip outside = DocumentSelection::Rectangle({200, 200, 5, 5}).Clip(100, 100);
    EXPECT_TRUE(outside.Levels.empty());
    EXPECT_EQ(outside.Area, (PixelRect{0, 0, 0, 0}));

    const SelectionClip clip = DocumentSelection::Rectangle({10.2, 10.2, 5, 5}).Clip(100, 100);
    // The rectangle runs from 10.2 to 15.2, touching pixels 10 to 15; one pixel of margin on each
    // side gives 9 to 16, which is 8 wide.
    EXPECT_EQ(clip.Area, (PixelRect{9, 9, 8, 8}));
    ASSERT_EQ(clip.Levels.size(), 64u);
    // Pixel (9, 9) is margin and stays 0, while (12, 12) is fully inside.
    EXPECT_EQ(At(clip.Levels, clip.Area, 9, 9), 0);
    EXPECT_EQ(At(clip.Levels, clip.Area, 12, 12), 255);
    // Row 10 is covered from 10.2: sub-rows 10.375, 10.625, 10.875 of column 10 (0.8 wide each).
    EXPECT_EQ(At(clip.Levels, clip.Area, 10, 10), 153);

    // Kept within the canvas at the top-left corner.
    EXPECT_EQ(DocumentSelection::Rectangle({0, 0, 3, 3}).Clip(100, 100).Area, (PixelRect{0, 0, 4, 4}));
}

TEST(DocumentSelectionTest, NaNPointsAreIgnoredByFillAndHitTest) {
    // The NaN vertex sits in the middle of the right side.
    const DocumentSelection s = DocumentSelection::Lasso(Pts({{0, 0}, {10, 0}, {NAN, 5}, {10, 10}, {0, 10}}));
    const auto levels = s.Levels({0, 0, 12, 12});
    // The fill still returns one byte per pixel of the 12 by 12 area.
    EXPECT_EQ(levels.size(), 144u);
    // Only agreement with the hit test is checked, not whether (5, 5) is inside.
    EXPECT_EQ(s.Contains({5, 5}), levels[5 * 12 + 5] == 255);
}

}  // namespace
}  // namespace ormolite
