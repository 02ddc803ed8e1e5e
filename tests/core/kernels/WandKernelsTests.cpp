/*
 * Tests outline tracing and the magic-wand selection. Trace calls TraceOutline, which hands out a
 * flat array of corner points and an array of loop lengths. Trace splits the points into loops by
 * taking each length in turn, checks that failure leaves every output cleared, and then frees both
 * arrays. MapOf and TraceRows build masks from text rows. TwiceArea checks loop orientation, and
 * ExpectFaithful checks that the loops' winding rebuilds the mask. For the wand, Image holds RGBA
 * pixels in padded rows, and Select runs WandSelect into a mask prefilled with 7; results are
 * compared with expected masks and with a breadth-first reference fill.
 */
#include "core/kernels/WandKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ormolite::PixelKernels {
namespace {

using Loop = std::vector<std::pair<int, int>>;

struct Outline {
    int32_t status = 0;
    // Records whether both arrays were handed out. This tells an empty result with allocated
    // arrays apart from one with no arrays at all.
    bool arraysHandedOut = false;
    std::vector<Loop> loops;
    size_t pointCount = 0;
};

Outline Trace(const std::vector<uint8_t>& mask, size_t width, size_t height) {
    OutlinePoint* points = nullptr;
    int32_t* lengths = nullptr;
    size_t pointCount = 0, loopCount = 0;
    Outline result;
    // Loops are stored back to back: loop i takes the next lengths[i] entries of points.
    result.status = TraceOutline(mask.data(), width, height, &points, &pointCount, &lengths, &loopCount);
    result.arraysHandedOut = points && lengths;
    result.pointCount = pointCount;
    size_t at = 0;
    for (size_t i = 0; i < loopCount; ++i) {
        Loop loop;
        for (int32_t k = 0; k < lengths[i]; ++k, ++at) loop.emplace_back(points[at].X, points[at].Y);
        result.loops.push_back(std::move(loop));
    }
    // The lengths must add up to the reported point count exactly.
    EXPECT_EQ(at, pointCount);
    // Any nonzero status must leave both pointers null and both counts zero.
    if (result.status != 0) {
        EXPECT_EQ(points, nullptr);
        EXPECT_EQ(lengths, nullptr);
        EXPECT_EQ(pointCount, 0u);
        EXPECT_EQ(loopCount, 0u);
    }
    // Both arrays are freed even when null. The library's own tests show that Free accepts null.
    Free(points);
    Free(lengths);
    return result;
}

// Rows of '#' (inside) and '.' (outside).
std::vector<uint8_t> MapOf(const std::vector<std::string>& rows) {
    // Rows are read in order, and each '#' becomes 1. The width is taken from the first row, so
    // all rows must have the same length.
    std::vector<uint8_t> mask;
    for (const std::string& row : rows)
        for (char c : row) mask.push_back(c == '#' ? 1 : 0);
    return mask;
}

Outline TraceRows(const std::vector<std::string>& rows) { return Trace(MapOf(rows), rows[0].size(), rows.size()); }

// Twice the signed area by the shoelace formula: positive for loops running clockwise on the screen.
int64_t TwiceArea(const Loop& loop) {
    // For the single pixel (3, 4), the terms are -4, 4, 5 and -3, summing to 2. That is positive
    // for a clockwise loop of area 1 when y runs down the screen.
    int64_t sum = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        sum += int64_t(a.first) * b.second - int64_t(b.first) * a.second;
    }
    return sum;
}

// Points are pixel corners, and only corners where the edge turns are listed, each loop starting
// from the corner given first. Pixels that touch only at a corner form separate loops.
TEST(TraceOutline, SmallMapsGiveTheirCornerLoops) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<Loop> loops;
    } cases[] = {
        {"single pixel at (3, 4)",
         {"......", "......", "......", "......", "...#..", "......"},
         {{{3, 4}, {4, 4}, {4, 5}, {3, 5}}}},
        {"2 x 1 block: straight runs give no points", {"##"}, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}},
        {"diagonal pair: separate loops", {"#.", ".#"}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
        {"anti-diagonal pair", {".#", "#."}, {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 1}, {1, 1}, {1, 2}, {0, 2}}}},
        {"ring: outer clockwise, hole counter-clockwise",
         {"###", "#.#", "###"},
         {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}},
        {"L shape", {"#.", "##"}, {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {0, 2}}}},
        {"notch in the top edge: the start corner is a turn",
         {"#.#", "###"},
         {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline = TraceRows(c.rows);
        EXPECT_EQ(outline.status, 0);
        EXPECT_EQ(outline.loops, c.loops);
    }
}

TEST(TraceOutline, IslandInsideAHole) {
    // The loops come out as outer, hole and then island. Their areas are 25 - 9 + 1 = 17, so twice
    // the total is 34.
    Outline outline = TraceRows({"#####", "#...#", "#.#.#", "#...#", "#####"});
    ASSERT_EQ(outline.status, 0);
    ASSERT_EQ(outline.loops.size(), 3u);
    int64_t area = 0;
    for (const Loop& loop : outline.loops) {
        EXPECT_EQ(loop.size(), 4u);
        area += TwiceArea(loop);
    }
    EXPECT_EQ(area, 2 * 17);
    EXPECT_EQ(TwiceArea(outline.loops[1]), -2 * 9);  // the hole runs counter-clockwise
}

TEST(TraceOutline, EmptyMapHandsOutEmptyArrays) {
    // A map with no set pixels still returns status 0 and allocates its arrays, but yields no
    // loops and no points.
    Outline outline = Trace(std::vector<uint8_t>(12, 0), 4, 3);
    EXPECT_EQ(outline.status, 0);
    EXPECT_TRUE(outline.arraysHandedOut);
    EXPECT_TRUE(outline.loops.empty());
    EXPECT_EQ(outline.pointCount, 0u);
}

TEST(TraceOutline, ZeroSideAndOversizedSides) {
    uint8_t cell = 1;
    // A zero width gives status 0 and no arrays at all.
    Outline none = Trace({1}, 0, 5);
    EXPECT_EQ(none.status, 0);
    EXPECT_FALSE(none.arraysHandedOut);
    // Sides whose corners would not fit int32 are refused before anything is read.
    OutlinePoint* points = nullptr;
    int32_t* loops = nullptr;
    size_t pointCount = 0, loopCount = 0;
    // The single-byte cell is never overrun, because these sides are refused before the mask is
    // read.
    EXPECT_EQ(TraceOutline(&cell, size_t(0x7FFFFFFF), 1, &points, &pointCount, &loops, &loopCount), StatusNoMemory);
    EXPECT_EQ(TraceOutline(&cell, 1, size_t(0x7FFFFFFF), &points, &pointCount, &loops, &loopCount), StatusNoMemory);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(loops, nullptr);
}

// Each loop: consecutive points (also last to first) differ in exactly one coordinate and every point
// is a turn; the winding of the loops around each pixel centre reproduces the map.
void ExpectFaithful(const std::vector<uint8_t>& mask, int width, int height, const Outline& outline) {
    std::vector<int> winding(size_t(width) * height, 0);
    for (const Loop& loop : outline.loops) {
        ASSERT_GE(loop.size(), 4u);
        for (size_t i = 0; i < loop.size(); ++i) {
            const auto& a = loop[(i + loop.size() - 1) % loop.size()];
            const auto& b = loop[i];
            const auto& c = loop[(i + 1) % loop.size()];
            // Each step a→b moves along exactly one axis.
            ASSERT_TRUE((a.first == b.first) != (a.second == b.second)) << "not an axis step";
            // The incoming and outgoing steps at b run along different axes, so every listed point
            // is a turn.
            ASSERT_TRUE((a.first == b.first) != (b.first == c.first)) << "point is no turn";
            // Downward edges add 1 to pixels on their left, and upward edges subtract 1. For the
            // single pixel (3, 4), the right edge at x = 4 gives pixels 0..3 +1, and the left edge
            // at x = 3 gives pixels 0..2 -1, leaving only pixel 3 at 1.
            if (b.first == c.first) {
                // Vertical edge: pixels to its left on these rows are crossed by a ray going right.
                const int lo = std::min(b.second, c.second), hi = std::max(b.second, c.second);
                const int sign = c.second > b.second ? 1 : -1;
                for (int y = lo; y < hi; ++y)
                    for (int x = 0; x < b.first; ++x) winding[size_t(y) * width + x] += sign;
            }
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Any nonzero mask byte counts as inside, not just 1.
            const int expected = mask[size_t(y) * width + x] ? 1 : 0;
            ASSERT_EQ(winding[size_t(y) * width + x], expected) << "pixel " << x << ", " << y;
        }
}

TEST(TraceOutline, RandomMapsTraceFaithfully) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int width = 1 + int(random() % 37), height = 1 + int(random() % 23);
        const unsigned density = 1 + random() % 4;
        std::vector<uint8_t> mask(size_t(width) * height);
        // Each pixel is inside with a chance of density in 5. Inside values are spread over 1..255
        // to test that any nonzero byte counts.
        for (uint8_t& m : mask) m = (random() % 5) < density ? uint8_t(1 + random() % 255) : 0;
        SCOPED_TRACE(round);
        Outline outline = Trace(mask, width, height);
        ASSERT_EQ(outline.status, 0);
        ExpectFaithful(mask, width, height, outline);
    }
}

TEST(TraceOutline, EdgeCapAllowsExactlyEightMillion) {
    // 2,000,000 isolated pixels have 8,000,000 edges: allowed. One more pixel goes past the cap.
    const size_t width = 4000, height = 2000;
    std::vector<uint8_t> mask(width * height, 0);
    // Every other pixel on every other row is set: 2,000 × 1,000 isolated pixels with 4 corners
    // each.
    for (size_t y = 0; y < height; y += 2)
        for (size_t x = 0; x < width; x += 2) mask[y * width + x] = 1;
    Outline atCap = Trace(mask, width, height);
    EXPECT_EQ(atCap.status, 0);
    EXPECT_EQ(atCap.loops.size(), 2000000u);
    EXPECT_EQ(atCap.pointCount, 8000000u);

    // Pixel (1, 1) is isolated too and adds 4 edges, giving 8,000,004.
    mask[1 * width + 1] = 1;
    EXPECT_EQ(Trace(mask, width, height).status, StatusLimitExceeded);
}

TEST(TraceOutline, CheckerboardOfThreeThousandIsTooDetailed) {
    const size_t side = 3000;
    std::vector<uint8_t> mask(side * side);
    for (size_t y = 0; y < side; ++y)
        for (size_t x = 0; x < side; ++x) mask[y * side + x] = (x + y) % 2 == 0;
    EXPECT_EQ(Trace(mask, side, side).status, StatusLimitExceeded);
}

// --- WandSelect ---------------------------------------------------------------------------------

struct Image {
    int width, height, stride;
    std::vector<uint8_t> bytes;
    // Rows carry 12 padding bytes, and the whole buffer starts as 0xEE.
    Image(int w, int h) : width(w), height(h), stride(w * 4 + 12), bytes(size_t(stride) * h, 0xEE) {}
    uint8_t* At(int x, int y) { return bytes.data() + size_t(y) * stride + size_t(x) * 4; }
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = At(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    // One colour per character: '#' dark (20, 20, 20, 255), '.' light (200, 200, 200, 255).
    static Image FromRows(const std::vector<std::string>& rows) {
        Image image(int(rows[0].size()), int(rows.size()));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Alpha is always 255, so these images differ only in their grey level.
                const uint8_t v = rows[y][x] == '#' ? 20 : 200;
                image.Set(x, y, v, v, v, 255);
            }
        return image;
    }
};

struct Selection {
    int32_t result;
    std::vector<uint8_t> mask;
};

Selection Select(Image& image, uint64_t x, uint64_t y, uint64_t radius, int32_t tolerance, bool contiguous) {
    // The mask starts as 7, so any byte WandSelect does not write stays visible in the
    // comparisons.
    Selection s{0, std::vector<uint8_t>(size_t(image.width) * image.height, 7)};
    // WandSelect returns the number of selected pixels.
    s.result = WandSelect(image.bytes.data(), image.width, image.height, image.stride, x, y, radius, tolerance,
                          contiguous ? 1 : 0, s.mask.data());
    return s;
}

std::vector<uint8_t> MaskFromRows(const std::vector<std::string>& rows) {
    std::vector<uint8_t> mask;
    for (const std::string& row : rows)
        for (char c : row) mask.push_back(c == 'x' ? 255 : 0);
    return mask;
}

TEST(WandSelect, PointOutsideGivesAnEmptyMask) {
    Image image = Image::FromRows({"##", "##"});
    // Coordinates at or past the width or height, including UINT64_MAX, select nothing. The call
    // still returns 0 and overwrites the prefilled 7s with zeros.
    for (auto [x, y] : {std::pair<uint64_t, uint64_t>{2, 0}, {0, 2}, {UINT64_MAX, 0}}) {
        Selection s = Select(image, x, y, 1, 255, true);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.mask, std::vector<uint8_t>(4, 0));
    }
}

TEST(WandSelect, ContiguousAndGlobalSelections) {
    const std::vector<std::string> image = {
        "##..#",
        "#..##",
        "###..",
        "...#.",
    };
    struct Case {
        const char* name;
        uint64_t x, y;
        bool contiguous;
        std::vector<std::string> expected;
        int32_t count;
    } cases[] = {
        {"contiguous dark: 4-connected only", 0, 0, true, {"xx...", "x....", "xxx..", "....."}, 6},
        {"contiguous light, corner-touching dark stays out", 2, 0, true, {"..xx.", ".xx..", ".....", "....."}, 4},
        {"island", 4, 2, true, {".....", ".....", "...xx", "....x"}, 3},
        {"global dark", 0, 0, false, {"xx..x", "x..xx", "xxx..", "...x."}, 10},
    };
    Image pixels = Image::FromRows(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection s = Select(pixels, c.x, c.y, 0, 0, c.contiguous);
        EXPECT_EQ(s.result, c.count);
        EXPECT_EQ(s.mask, MaskFromRows(c.expected));
    }
}

TEST(WandSelect, UniformImageWithToleranceZeroMarksEverything) {
    Image image(9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) image.Set(x, y, 10, 20, 30, 40);
    for (bool contiguous : {true, false}) {
        // All 9 × 5 = 45 pixels are identical, so the radius-3 average equals each pixel and
        // tolerance 0 takes them all.
        Selection s = Select(image, 4, 2, 3, 0, contiguous);
        EXPECT_EQ(s.result, 45);
        EXPECT_EQ(s.mask, std::vector<uint8_t>(45, 255));
    }
}

TEST(WandSelect, ReferenceIsTheRoundedAverageOfTheClippedSquareAndAlphaCounts) {
    // Red levels 0, 10, 30 in a row: the square of radius 1 around x = 1 averages (40 + 1) / 3 = 13; the
    // square around x = 0 holds only two pixels: (10 + 1) / 2 = 5.
    Image image(3, 1);
    image.Set(0, 0, 0, 0, 0, 255);
    image.Set(1, 0, 10, 0, 0, 255);
    image.Set(2, 0, 30, 0, 0, 255);
    // With reference 13, pixel 10 is within 3, while 0 (13 away) and 30 (17 away) are not.
    EXPECT_EQ(Select(image, 1, 0, 1, 3, false).mask, (std::vector<uint8_t>{0, 255, 0}));
    // Tolerance 2 excludes even the seed pixel, because the reference is the average rather than
    // the seed's own value.
    EXPECT_EQ(Select(image, 1, 0, 1, 2, false).mask, (std::vector<uint8_t>{0, 0, 0}));
    // With reference 5, pixels 0 and 10 are each exactly 5 away, so a difference equal to the
    // tolerance matches.
    EXPECT_EQ(Select(image, 0, 0, 1, 5, false).mask, (std::vector<uint8_t>{255, 255, 0}));
    // A radius of UINT64_MAX is clipped to the image, which here averages the same three pixels as
    // radius 1.
    EXPECT_EQ(Select(image, 1, 0, UINT64_MAX, 3, false).mask, (std::vector<uint8_t>{0, 255, 0}));

    // Bytes that differ only in alpha, by more than the tolerance, do not match.
    Image alpha(2, 1);
    alpha.Set(0, 0, 50, 50, 50, 200);
    alpha.Set(1, 0, 50, 50, 50, 210);
    // Alpha differs by 10, so tolerance 9 keeps only the seed pixel and tolerance 10 takes both.
    EXPECT_EQ(Select(alpha, 0, 0, 0, 9, true).result, 1);
    EXPECT_EQ(Select(alpha, 0, 0, 0, 10, true).result, 2);
    EXPECT_EQ(Select(alpha, 0, 0, 0, -1, false).result, 0);  // a negative tolerance matches nothing
}

TEST(WandSelect, FloodFillMatchesABreadthFirstReferenceOnLargeMazes) {
    // Random mazes big enough that the fill's stack must grow past its first 4,096 entries.
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        const int width = 300 + int(random() % 200), height = 200 + int(random() % 100);
        Image image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Even rounds place random walls on 40 % of pixels. Odd rounds make every odd
                // column a wall except one gap per four rows. The gap sits at row y % 4 = 0 or 2
                // depending on the column, which forces long winding paths.
                const bool wall = (round % 2 == 0) ? (random() % 100) < 40 : (x % 2 == 1 && y % 4 != (x % 8 < 4 ? 0 : 2));
                image.Set(x, y, wall ? 0 : 100, 50, 50, 255);
            }
        int sx = 0, sy = 0;
        while (image.At(sx, sy)[0] != 100) ++sx;
        // This breadth-first reference uses the same four neighbours and an exact red match of
        // 100. Fill order cannot change the resulting set, only how it is reached.
        std::vector<uint8_t> expected(size_t(width) * height, 0);
        std::queue<std::pair<int, int>> queue;
        queue.push({sx, sy});
        expected[size_t(sy) * width + sx] = 255;
        int32_t count = 0;
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop();
            ++count;
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d) {
                const int nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                uint8_t& m = expected[size_t(ny) * width + nx];
                if (m || image.At(nx, ny)[0] != 100) continue;
                m = 255;
                queue.push({nx, ny});
            }
        }
        SCOPED_TRACE(round);
        // Tolerance 10 keeps open pixels (red 100) apart from walls (red 0), since green, blue and
        // alpha are equal everywhere.
        Selection s = Select(image, sx, sy, 0, 10, true);
        EXPECT_EQ(s.result, count);
        EXPECT_EQ(s.mask, expected);
    }
}

}  // namespace
}  // namespace ormolite::PixelKernels
