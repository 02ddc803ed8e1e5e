/*
 * Checks the geometry value types: how double rectangles snap to integer pixel rectangles, how
 * rectangles intersect, unite, inflate and bound points, how NaN and negative zero compare and
 * hash, and the printed forms. Each test builds its values directly and compares them with
 * expected ones, so the tests share no state.
 */
#include "core/base/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ormolite {
namespace {

TEST(Rect, EnclosingAndRounded) {
    struct Case {
        Rect rect;
        PixelRect enclosing, rounded;
    };
    // Enclosing floors the near edges and ceils the far ones, while Rounded rounds each edge half
    // away from zero. For {-2.5, 2.5, 5, 1}, Enclosing spans x -3 to 3 and y 2 to 4, and Rounded
    // spans x -3 to 3 and y 3 to 4, so the heights are 2 and 1. A zero or NaN width empties the
    // whole result, a NaN X zeroes only X and width, and 3.0e9 saturates at INT32_MAX.
    const Case cases[] = {
        {{0.2, 0.7, 1.6, 0.1}, {0, 0, 2, 1}, {0, 1, 2, 0}},
        {{0.5, -0.5, 1, 1}, {0, -1, 2, 2}, {1, -1, 1, 2}},
        {{0, 0, 0, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, NAN, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{-2.5, 2.5, 5, 1}, {-3, 2, 6, 2}, {-3, 3, 6, 1}},
        {{0, 0, 3.0e9, 1}, {0, 0, INT32_MAX, 1}, {0, 0, INT32_MAX, 1}},
        {{NAN, 0, 4, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.Enclosing(), c.enclosing) << c.rect.ToString();
        EXPECT_EQ(c.rect.Rounded(), c.rounded) << c.rect.ToString();
    }
}

TEST(Rect, IntersectAroundContains) {
    // Disjoint rectangles give an empty result placed at the larger near edges, here (20, 30), not
    // at the origin.
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersect(Rect(20, 30, 5, 5)), Rect(20, 30, 0, 0));
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersect(Rect(5, -5, 10, 10)), Rect(5, 0, 5, 5));
    EXPECT_EQ(Rect::Around({}), Rect(0, 0, 0, 0));
    std::vector<Point> one{{3, 4}};
    EXPECT_EQ(Rect::Around(one), Rect(3, 4, 0, 0));
    std::vector<Point> three{{3, 4}, {-1, 7}, {2, 0}};
    // Around spans the extreme coordinates: x from -1 to 3 gives width 4, and y from 0 to 7 gives
    // height 7.
    EXPECT_EQ(Rect::Around(three), Rect(-1, 0, 4, 7));
    std::vector<Point> withNaN{{3, 4}, {NAN, 7}};
    Rect around = Rect::Around(withNaN);
    // A NaN coordinate spoils only its own axis, and Y still comes from the other points.
    EXPECT_TRUE(std::isnan(around.X) && std::isnan(around.Width));
    EXPECT_EQ(around.Y, 4);
    // The far edges count as inside.
    EXPECT_TRUE(Rect(0, 0, 10, 10).Contains({10, 10}));
    EXPECT_FALSE(Rect(0, 0, 10, 10).Contains({10.0001, 10}));
    EXPECT_EQ(Rect(1, 2, 3, 4).OffsetBy(1, -1), Rect(2, 1, 3, 4));
}

TEST(PixelRect, IntersectAndInflate) {
    // Each axis is clamped on its own: x ends empty at 6, while y keeps the overlap from 1 to 3,
    // height 2.
    EXPECT_EQ(PixelRect(0, 0, 4, 4).Intersect(PixelRect(6, 1, 2, 2)), PixelRect(6, 1, 0, 2));
    EXPECT_EQ(PixelRect(0, 0, 4, 4).Intersect(PixelRect(2, 2, 4, 4)), PixelRect(2, 2, 2, 2));
    // Inflate does not clamp, so shrinking by more than half the size leaves a negative width and
    // height, which IsEmpty still reports as empty.
    EXPECT_EQ(PixelRect(5, 5, 2, 2).Inflate(-2), PixelRect(7, 7, -2, -2));
    EXPECT_TRUE(PixelRect(5, 5, 2, 2).Inflate(-2).IsEmpty());
    // Far edges past the int32 range do not overflow.
    EXPECT_EQ(PixelRect(INT32_MAX - 1, 0, INT32_MAX, 1).Intersect(PixelRect(0, 0, INT32_MAX, 1)),
              PixelRect(INT32_MAX - 1, 0, 1, 1));
}

TEST(PixelRect, Union) {
    EXPECT_EQ(PixelRect(0, 0, 4, 4).Union(PixelRect(6, 1, 2, 5)), PixelRect(0, 0, 8, 6));
    EXPECT_EQ(PixelRect(-3, 2, 1, 1).Union(PixelRect(0, 0, 4, 4)), PixelRect(-3, 0, 7, 4));
    // An empty side, however placed, leaves the other unchanged.
    EXPECT_EQ(PixelRect(100, 100, 0, 5).Union(PixelRect(1, 2, 3, 4)), PixelRect(1, 2, 3, 4));
    EXPECT_EQ(PixelRect(1, 2, 3, 4).Union(PixelRect(-50, -50, 5, -1)), PixelRect(1, 2, 3, 4));
    EXPECT_TRUE(PixelRect().Union(PixelRect()).IsEmpty());
    // Spans past the int32 range are held to it.
    EXPECT_EQ(PixelRect(INT32_MIN, 0, 1, 1).Union(PixelRect(INT32_MAX - 1, 0, 1, 1)), PixelRect(INT32_MIN, 0, INT32_MAX, 1));
}

TEST(Values, EqualityTreatsNaNAsEqualAndZeroAsMinusZero) {
    EXPECT_EQ(Point(NAN, 1), Point(NAN, 1));
    EXPECT_EQ(Point(0, 0), Point(-0.0, 0));
    EXPECT_EQ(Point(0, 0).Hash(), Point(-0.0, 0).Hash());
    EXPECT_EQ(Point(NAN, 0).Hash(), Point(-NAN, 0).Hash());
    EXPECT_NE(Point(1, 0), Point(0, 1));
    EXPECT_EQ(Rect(NAN, 0, 1, 1), Rect(NAN, 0, 1, 1));
}

TEST(Values, PrintedForms) {
    EXPECT_EQ(Point(1.5, -2).ToString(), "Point { X = 1.5, Y = -2 }");
    EXPECT_EQ(Size(3, 4).ToString(), "Size { Width = 3, Height = 4 }");
    EXPECT_EQ(Rgba::White().ToString(), "Rgba { R = 255, G = 255, B = 255, A = 255 }");
    EXPECT_EQ(PixelRect(1, 2, 3, 0).ToString(),
              "PixelRect { X = 1, Y = 2, Width = 3, Height = 0, Right = 4, Bottom = 2, IsEmpty = True }");
    EXPECT_EQ(Rect(0, 0, 2, 1).ToString(),
              "Rect { X = 0, Y = 0, Width = 2, Height = 1, MinX = 0, MinY = 0, MaxX = 2, MaxY = 1, MidX = 1, "
              "MidY = 0.5, Origin = Point { X = 0, Y = 0 }, Size = Size { Width = 2, Height = 1 }, IsEmpty = False }");
    EXPECT_EQ(PixelPlacement(-50, -25, 0.5).ToString(), "PixelPlacement { X = -50, Y = -25, Scale = 0.5 }");
}

TEST(PixelPlacement, Offset) {
    // The offset is scaled by Scale before it is added: 10 and 4 at 0.5 move X by 5 and Y by 2.
    EXPECT_EQ(PixelPlacement(-50, -25, 0.5).Offset(10, 4), PixelPlacement(-45, -23, 0.5));
    EXPECT_EQ(PixelPlacement::Document(), PixelPlacement(0, 0, 1));
}

}  // namespace
}  // namespace ormolite
