#include "core/edit/MagicWand.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ormolite {
namespace {

std::vector<uint8_t> MapOf(const std::vector<const char*>& rows) {
    std::vector<uint8_t> map;
    for (const char* row : rows)
        for (const char* c = row; *c; ++c) map.push_back(*c == '#' ? 1 : 0);
    return map;
}

const std::vector<SelectionLoop>& LoopsOf(const DocumentSelection& s) { return *(*s.Shapes)[0].Loops; }

TEST(MagicWandOutlineTest, RefusesBadSizesAndEmptyMaps) {
    const std::vector<uint8_t> four(4, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> map;
        int32_t w, h;
    } cases[] = {
        {"zero width", four, 0, 4}, {"negative height", four, 4, -1}, {"short map", four, 3, 2},
        {"long map", four, 1, 3},   {"nothing inside", std::vector<uint8_t>(6, 0), 3, 2},
    };
    for (const auto& c : cases) {
        const auto [selection, status] = MagicWand::Outline(c.map, c.w, c.h);
        EXPECT_FALSE(selection.has_value()) << c.name;
        EXPECT_EQ(status, 1) << c.name;
    }
}

TEST(MagicWandOutlineTest, IslandsHolesAndCornerPoints) {
    // Two islands touching at a corner, and a ring with a hole.
    const std::vector<uint8_t> map = MapOf({
        "#.......",
        ".#..####",
        "....#..#",
        "....####",
    });
    const auto [selection, status] = MagicWand::Outline(map, 8, 4);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(selection.has_value());
    EXPECT_FALSE(selection->IsAntialiased);
    ASSERT_EQ(selection->Shapes->size(), 1u);
    EXPECT_EQ((*selection->Shapes)[0].Operation, SelectionOperation::Add);
    const auto& loops = LoopsOf(*selection);
    ASSERT_EQ(loops.size(), 4u);
    EXPECT_EQ(*loops[0].Points, (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(*loops[1].Points, (std::vector<Point>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));

    // The hole is outside for the pixels and for the hit test.
    EXPECT_FALSE(selection->Contains({5.5, 2.5}));
    EXPECT_TRUE(selection->Contains({4.5, 2.5}));
    const auto levels = selection->Levels({0, 0, 8, 4});
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(levels[i], map[i] ? 255 : 0) << i;
}

// Any map traced and filled again without anti-aliasing gives the map back.
TEST(MagicWandOutlineTest, TracedOutlineFillsBackToTheMap) {
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        const int w = 5 + round % 13, h = 4 + round % 7;
        std::bernoulli_distribution inside(0.3 + 0.02 * round);
        std::vector<uint8_t> map(size_t(w) * h);
        for (auto& b : map) b = inside(random) ? uint8_t(1 + round) : 0;
        const auto [selection, status] = MagicWand::Outline(map, w, h);
        bool any = false;
        for (auto b : map) any = any || b;
        if (!any) {
            EXPECT_EQ(status, 1);
            continue;
        }
        ASSERT_EQ(status, 0);
        const auto levels = selection->Levels({0, 0, w, h});
        for (size_t i = 0; i < map.size(); ++i) ASSERT_EQ(levels[i], map[i] ? 255 : 0) << "round " << round << " at " << i;
    }
}

TEST(MagicWandOutlineTest, TooManyEdgesIsStatusTwo) {
    const int side = 3000;
    std::vector<uint8_t> map(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map[size_t(y) * side + x] = uint8_t((x + y) & 1);
    const auto [selection, status] = MagicWand::Outline(map, side, side);
    EXPECT_FALSE(selection.has_value());
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace ormolite
