/*
 * Tests for two value containers. EquatableList compares element by element and caches its hash;
 * it returns changed copies through With and range-checks every index. ColorRangeMap holds at most
 * one value per ColorRange slot. The map keeps its keys in slot order rather than insertion order,
 * and clearing a slot removes it from equality and the count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "core/base/ColorRangeMap.h"
#include "core/base/EquatableList.h"
#include "core/base/Errors.h"
#include "core/base/Geometry.h"

namespace ormolite {
namespace {

TEST(EquatableList, ElementWiseEqualityAndCachedHash) {
    EquatableList<Point> a{{1, 2}, {3, 4}};
    EquatableList<Point> b(std::vector<Point>{{1, 2}, {3, 4}});
    EquatableList<Point> c{{1, 2}, {3, 5}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, c);
    EXPECT_NE(a, (EquatableList<Point>{{1, 2}}));
    EXPECT_EQ(EquatableList<Point>(), EquatableList<Point>::Empty());
    // NaN elements compare equal, so element equality is not plain ==. Likewise 0.0 and -0.0 must
    // hash alike.
    EXPECT_EQ(EquatableList<double>{NAN}, EquatableList<double>{NAN});
    EXPECT_EQ(EquatableList<double>{0.0}.Hash(), EquatableList<double>{-0.0}.Hash());
    EXPECT_NE(a.Hash(), 0u);
}

TEST(EquatableList, WithCopiesAndChecksTheIndex) {
    EquatableList<std::string> one{"x"};
    // With returns a new list; the original keeps its old element.
    EquatableList<std::string> changed = one.With(0, "y");
    EXPECT_EQ(one[0], "x");
    EXPECT_EQ(changed[0], "y");
    EXPECT_EQ(changed.Count(), 1);
    // An index past the end or below zero throws ArgumentOutOfRangeError, both for With and for
    // operator[].
    EXPECT_THROW(one.With(1, "z"), ArgumentOutOfRangeError);
    EXPECT_THROW(one.With(-1, "z"), ArgumentOutOfRangeError);
    EXPECT_THROW(one[1], ArgumentOutOfRangeError);
}

TEST(EquatableList, RecordsHeldBySharedConstPointerCompareByValue) {
    auto p1 = std::make_shared<const Point>(Point{1, 1});
    auto p2 = std::make_shared<const Point>(Point{1, 1});
    // Pointers to const records are compared through the records they point at.
    EXPECT_EQ(EquatableList<std::shared_ptr<const Point>>{p1}, EquatableList<std::shared_ptr<const Point>>{p2});
    // Mutable objects (buffers) compare by identity.
    auto m1 = std::make_shared<int>(1), m2 = std::make_shared<int>(1);
    EXPECT_NE(EquatableList<std::shared_ptr<int>>{m1}, EquatableList<std::shared_ptr<int>>{m2});
    EXPECT_EQ(EquatableList<std::shared_ptr<int>>{m1}, EquatableList<std::shared_ptr<int>>{m1});
}

TEST(ColorRangeMap, SlotsOrderEqualityAndHash) {
    // When a key is repeated, the later pair wins, leaving a single key.
    auto map = ColorRangeMap<Point>::FromPairs({{ColorRange::Reds, {1, 1}}, {ColorRange::Reds, {2, 2}}});
    EXPECT_EQ(map.ValueOr(ColorRange::Reds, {}), (Point{2, 2}));
    EXPECT_EQ(map.Keys(), std::vector<ColorRange>{ColorRange::Reds});
    EXPECT_EQ(map.ValueOr(ColorRange::Blues, {7, 7}), (Point{7, 7}));

    auto x = ColorRangeMap<Point>::FromPairs({{ColorRange::Blues, {1, 0}}, {ColorRange::Master, {0, 1}}});
    auto y = ColorRangeMap<Point>::FromPairs({{ColorRange::Master, {0, 1}}, {ColorRange::Blues, {1, 0}}});
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.Hash(), y.Hash());
    // Keys and values come out in slot order, Master before Blues, whatever order the pairs were
    // given in.
    EXPECT_EQ(x.Keys(), (std::vector<ColorRange>{ColorRange::Master, ColorRange::Blues}));
    EXPECT_EQ(x.Values(), (std::vector<Point>{{0, 1}, {1, 0}}));
    // Passing nullopt to With removes the slot, so the map shrinks to one entry and no longer
    // equals the original.
    EXPECT_NE(x, x.With(ColorRange::Blues, std::nullopt));
    EXPECT_EQ(x.With(ColorRange::Blues, std::nullopt).Count(), 1);
    EXPECT_EQ(ColorRangeMap<Point>(), ColorRangeMap<Point>::Empty());
    EXPECT_NE(x, ColorRangeMap<Point>::Empty());
    EXPECT_EQ(ToString(ColorRange::Magentas), "Magentas");
}

}  // namespace
}  // namespace ormolite
