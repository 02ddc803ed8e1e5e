/*
 * Tests of the magic wand. MagicWand::Outline traces a per-pixel map, where any nonzero byte is
 * inside, into one Add shape of loops along pixel edges, or reports NothingMatched or TooDetailed
 * with no selection. MagicWand::Select chooses the pixels of a buffer that are like the one under
 * a point, by tolerance, contiguity and sample radius, and outlines them the same way. The helpers
 * build inputs from rows of characters and read results back by filling the selection's levels.
 * Most tests walk a table of cases and name each failure by the case's text.
 */
#include "core/edit/MagicWand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "tests/TestSupport.h"

namespace ormolite {
namespace {

// Rows are joined row by row with '#' as 1 and anything else as 0, so all rows must have the same
// length; the width is passed to Outline separately.
std::vector<uint8_t> MapOf(const std::vector<const char*>& rows) {
    std::vector<uint8_t> map;
    for (const char* row : rows)
        for (const char* c = row; *c; ++c) map.push_back(*c == '#' ? 1 : 0);
    return map;
}

// Reads only the first shape's loops; every caller first asserts that there is exactly one shape.
const std::vector<SelectionLoop>& LoopsOf(const DocumentSelection& s) { return *(*s.Shapes)[0].Loops; }

// The map's length must be exactly w * h: four bytes are too few for 3 x 2 and too many for 1 x 3.
// Bad sizes and maps with nothing inside give the same NothingMatched outcome and throw nothing.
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
        EXPECT_EQ(status, WandOutcome::NothingMatched) << c.name;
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
    // The pixels at (0, 0) and (1, 1) touch only at the point (1, 1). They are still traced as two
    // separate squares, not as one figure-eight loop.
    const auto [selection, status] = MagicWand::Outline(map, 8, 4);
    ASSERT_EQ(status, WandOutcome::Selected);
    ASSERT_TRUE(selection.has_value());
    EXPECT_FALSE(selection->IsAntialiased);
    ASSERT_EQ(selection->Shapes->size(), 1u);
    EXPECT_EQ((*selection->Shapes)[0].Operation, SelectionOperation::Add);
    const auto& loops = LoopsOf(*selection);
    // The four loops are the two single-pixel squares, the ring's outer edge and its hole.
    ASSERT_EQ(loops.size(), 4u);
    // Each loop starts at its top-left corner and runs clockwise on screen, with y growing
    // downward.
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
    // The fixed seed makes every round repeatable. Widths run from 5 to 17 and heights from 4 to
    // 10. Inside bytes are 1 + round, to check that any nonzero value counts as inside, not only
    // 1.
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        const int w = 5 + round % 13, h = 4 + round % 7;
        std::bernoulli_distribution inside(0.3 + 0.02 * round);
        std::vector<uint8_t> map(size_t(w) * h);
        for (auto& b : map) b = inside(random) ? uint8_t(1 + round) : 0;
        const auto [selection, status] = MagicWand::Outline(map, w, h);
        bool any = false;
        for (auto b : map) any = any || b;
        // A map that drew no inside pixel must report NothingMatched rather than an empty
        // selection.
        if (!any) {
            EXPECT_EQ(status, WandOutcome::NothingMatched);
            continue;
        }
        ASSERT_EQ(status, WandOutcome::Selected);
        const auto levels = selection->Levels({0, 0, w, h});
        for (size_t i = 0; i < map.size(); ++i) ASSERT_EQ(levels[i], map[i] ? 255 : 0) << "round " << round << " at " << i;
    }
}

TEST(MagicWandOutlineTest, TooManyEdgesIsTooDetailed) {
    // In a checkerboard every pixel differs from its four neighbours. The 4,500,000 inside pixels
    // therefore bring 18,000,000 boundary edges, and that many counts as too detailed.
    const int side = 3000;
    std::vector<uint8_t> map(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map[size_t(y) * side + x] = uint8_t((x + y) & 1);
    const auto [selection, status] = MagicWand::Outline(map, side, side);
    EXPECT_FALSE(selection.has_value());
    EXPECT_EQ(status, WandOutcome::TooDetailed);
}


// A buffer drawn from rows of letters: '.' transparent, 'r' red, 'R' a slightly different red, 'b' blue,
// 'w' white, all opaque but '.'.
PixelBufferRef Picture(const std::vector<const char*>& rows) {
    // The width comes from the first row, so every row must be at least that long. Any letter not
    // handled below leaves the pixel as Allocate made it.
    const int h = int(rows.size()), w = int(std::strlen(rows[0]));
    PixelBufferRef buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            switch (rows[size_t(y)][x]) {
                case 'r': testing::SetPixel(*buffer, x, y, 200, 0, 0, 255); break;
                case 'R': testing::SetPixel(*buffer, x, y, 210, 0, 0, 255); break;
                case 'b': testing::SetPixel(*buffer, x, y, 0, 0, 200, 255); break;
                case 'w': testing::SetPixel(*buffer, x, y, 255, 255, 255, 255); break;
                default: break;
            }
        }
    }
    return buffer;
}

// The selection's pixels as rows of '#' and '.'.
std::vector<std::string> Selected(const std::optional<DocumentSelection>& s, int w, int h) {
    // Starts every row as '.', so a missing selection prints as an empty picture of the same size.
    // Only fully covered pixels, at level 255, become '#'.
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    if (!s) return rows;
    const auto levels = s->Levels({0, 0, w, h});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (levels[size_t(y * w + x)] == 255) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

TEST(MagicWandSelectTest, SettingsRecord) {
    const WandSettings s;
    // Shows the default settings and their field order: tolerance, contiguous, sample radius,
    // sample all layers. The case tables below list settings in this same order.
    EXPECT_EQ(s.ToString(), "WandSettings { Tolerance = 32, Contiguous = True, SampleRadius = 0, SampleAllLayers = False }");
    EXPECT_EQ(s.WithTolerance(5).Tolerance, 5);
    EXPECT_NE(s.WithContiguous(false), s);
    EXPECT_EQ(s.WithSampleAllLayers(true).WithSampleAllLayers(false), s);
    EXPECT_EQ(s.WithSampleRadius(2).Hash(), s.WithSampleRadius(2).Hash());
    EXPECT_EQ(ToString(WandOutcome::TooDetailed), "TooDetailed");
    // An outcome value with no name prints as its number.
    EXPECT_EQ(ToString(WandOutcome(7)), "7");
}

TEST(MagicWandSelectTest, IslandsHolesTolerancesAndPoints) {
    testing::LiveBufferCheck live;
    // Two red 2 x 2 islands sit at the top. Below is a blue ring whose hole holds the red 'R' at
    // (3, 4) and a transparent pixel at (2, 4).
    PixelBufferRef picture = Picture({
        "rr..rr",
        "rr..rr",
        "......",
        ".bbbb.",
        ".b.Rb.",
        ".bbbb.",
    });
    const int live0 = PixelBuffer::LiveCount();
    struct Case {
        const char* what;
        Point point;
        WandSettings settings;
        WandOutcome outcome;
        size_t loops;
        std::vector<std::string> selected;
    } cases[] = {
        {"contiguous: the island under the point", {0.5, 0.5}, {0, true, 0, false}, WandOutcome::Selected, 1,
         {"##....", "##....", "......", "......", "......", "......"}},
        {"not contiguous: both islands, one shape", {0.5, 0.5}, {0, false, 0, false}, WandOutcome::Selected, 2,
         {"##..##", "##..##", "......", "......", "......", "......"}},
        {"tolerance 10 reaches the other red", {0.5, 0.5}, {10, false, 0, false}, WandOutcome::Selected, 3,
         {"##..##", "##..##", "......", "......", "...#..", "......"}},
        {"transparent at tolerance 0: the connected transparent area around a ring with a hole", {2.5, 0.5},
         {0, true, 0, false}, WandOutcome::Selected, 1,
         {"..##..", "..##..", "######", "#....#", "#....#", "#....#"}},
        {"a ring gives an outer loop and a hole", {1.5, 3.5}, {0, true, 0, false}, WandOutcome::Selected, 2,
         {"......", "......", "......", ".####.", ".#..#.", ".####."}},
        {"the hole alone (transparent pixel inside the ring)", {2.5, 4.5}, {0, true, 0, false}, WandOutcome::Selected, 1,
         {"......", "......", "......", "......", "..#...", "......"}},
        {"tolerance 300 is 255: everything", {0.5, 0.5}, {300, true, 0, false}, WandOutcome::Selected, 1,
         {"######", "######", "######", "######", "######", "######"}},
        {"tolerance -5 is 0", {3.5, 4.5}, {-5, false, 0, false}, WandOutcome::Selected, 1,
         {"......", "......", "......", "......", "...#..", "......"}},
        {"bottom-right pixel from just inside the edge", {5.999, 5.999}, {0, true, 0, false}, WandOutcome::Selected, 1,
         {"..##..", "..##..", "######", "#....#", "#....#", "#....#"}},
        {"left of the buffer", {-0.5, 3}, {}, WandOutcome::NothingMatched, 0, {}},
        {"exactly at the width", {6, 0}, {}, WandOutcome::NothingMatched, 0, {}},
        {"NaN", {std::nan(""), 0}, {}, WandOutcome::NothingMatched, 0, {}},
        {"infinite", {0, INFINITY}, {}, WandOutcome::NothingMatched, 0, {}},
        {"the mean of a 5 x 5 square differs from the start pixel", {4.5, 0.5}, {0, true, 2, false},
         WandOutcome::NothingMatched, 0, {}},
    };
    // With tolerance 10, 'R' is reached because it differs from 'r' by exactly 10 in one channel.
    // That gives three loops: the two islands and the single 'R' pixel. The transparent region
    // around the ring forms one U shape. It never reaches the transparent pixel enclosed by the
    // ring, so it has no hole.
    for (const Case& c : cases) {
        const auto [selection, outcome] = MagicWand::Select(picture.Get(), c.point, c.settings);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        // Each Select call must leave the picture's reference count at 1 and leave no new buffer
        // alive, whatever its outcome.
        EXPECT_EQ(picture->ReferenceCount(), 1) << c.what;
        EXPECT_EQ(PixelBuffer::LiveCount(), live0) << c.what;
        if (c.outcome != WandOutcome::Selected) {
            EXPECT_FALSE(selection) << c.what;
            continue;
        }
        ASSERT_TRUE(selection) << c.what;
        EXPECT_FALSE(selection->IsAntialiased);
        ASSERT_EQ(selection->Shapes->size(), 1u);
        EXPECT_EQ(LoopsOf(*selection).size(), c.loops) << c.what;
        EXPECT_EQ(Selected(selection, 6, 6), c.selected) << c.what;
    }
    // A single matched pixel outlines as one loop of its four corners.
    const auto [one, outcome] = MagicWand::Select(picture.Get(), {3.2, 4.7}, {0, true, 0, false});
    ASSERT_EQ(outcome, WandOutcome::Selected);
    EXPECT_EQ(*LoopsOf(*one)[0].Points, (std::vector<Point>{{3, 4}, {4, 4}, {4, 5}, {3, 5}}));
}

TEST(MagicWandSelectTest, SampleRadiusAveragesOnlyPixelsInside) {
    // Radius 2 at the top-left corner averages the 3 x 3 pixels inside: eight at 90 and one at 0 give
    // (720 + 4) / 9 = 80 in every channel; tolerance 10 then takes the 90s but not the 0 nor the 100s.
    PixelBufferRef b = testing::Filled(5, 5, 100, 100, 100, 100);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) testing::SetPixel(*b, x, y, 90, 90, 90, 90);
    testing::SetPixel(*b, 1, 1, 0, 0, 0, 0);
    // The point (0, 0) is the top-left corner of pixel (0, 0), so the sample is centred there and
    // clipped to the buffer. With the mean at 80, the centre pixel of value 0 stays out, which
    // leaves a ring of 90s.
    const auto [selection, outcome] = MagicWand::Select(b.Get(), {0, 0}, {10, false, 2, false});
    ASSERT_EQ(outcome, WandOutcome::Selected);
    EXPECT_EQ(Selected(selection, 5, 5), (std::vector<std::string>{"###..", "#.#..", "###..", ".....", "....."}));
}

}  // namespace
}  // namespace ormolite
