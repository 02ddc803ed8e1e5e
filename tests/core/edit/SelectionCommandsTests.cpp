#include "core/edit/SelectionCommands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/edit/MagicWand.h"
#include "tests/TestSupport.h"
#include "tests/core/edit/LayerTreeFixture.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::LiveBufferCheck;
using testing::SetPixel;

constexpr float Inf = std::numeric_limits<float>::infinity();

// A picture of which canvas pixels are selected (coverage of at least 128), one string per row: '#'
// selected, '.' not.
std::vector<std::string> Picture(const DocumentSelection& selection, int32_t width, int32_t height) {
    std::vector<uint8_t> levels = selection.Levels({0, 0, width, height});
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) row += levels[size_t(y) * width + x] >= 128 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A whole-pixel selection of the '#' pixels of a picture.
DocumentSelectionPtr FromPicture(const std::vector<std::string>& rows) {
    const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    std::vector<uint8_t> map;
    for (const std::string& row : rows)
        for (char c : row) map.push_back(c == '#');
    auto [selection, status] = MagicWand::Outline(map, w, h);
    if (!selection) return std::make_shared<const DocumentSelection>(DocumentSelection::Empty());
    return std::make_shared<const DocumentSelection>(*selection);
}

// ---- Inverse ----

TEST(SelectionCommandsInverse, CanvasMinusTheSelectionAlwaysAntialiased) {
    EXPECT_EQ(SelectionCommands::Inverse(nullptr, 100, 80), nullptr);

    auto all = SelectionCommands::Inverse(std::make_shared<const DocumentSelection>(DocumentSelection::Empty()), 100, 80);
    ASSERT_NE(all, nullptr);
    std::vector<uint8_t> levels = all->Levels({0, 0, 100, 80});
    EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](uint8_t v) { return v == 255; }));
    EXPECT_EQ(all->Bounds(), (Rect{0, 0, 100, 80}));

    // A whole-pixel selection becomes a hole; the result is anti-aliased though the input was not.
    auto square = FromPicture({"......", "..##..", "..##..", "......"});
    ASSERT_FALSE(square->IsAntialiased);
    auto inverse = SelectionCommands::Inverse(square, 6, 4);
    ASSERT_NE(inverse, nullptr);
    EXPECT_TRUE(inverse->IsAntialiased);
    EXPECT_EQ(Picture(*inverse, 6, 4), (std::vector<std::string>{"######", "##..##", "##..##", "######"}));
    ASSERT_EQ(inverse->Shapes->size(), 2u);
    EXPECT_EQ((*inverse->Shapes)[1].Operation, SelectionOperation::Subtract);
    // The given selection's loops are shared, not copied.
    EXPECT_EQ((*inverse->Shapes)[1].Loops, (*square->Shapes)[0].Loops);
}

// ---- Grow and shrink ----

TEST(SelectionCommandsGrow, ExactDistancesOnSmallFixtures) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int32_t amount;
        std::vector<std::string> after;  // empty: none
    } cases[] = {
        // Centres within distance 2 of the pixel: itself, 4 at 1, 4 at sqrt 2, 4 at 2 (13); the 8 at
        // sqrt 5 stay out.
        {"one pixel grown by 2",
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."}, 2,
         {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."}},
        {"one pixel grown by 1", {".....", ".....", "..#..", ".....", "....."}, 1,
         {".....", "..#..", ".###.", "..#..", "....."}},
        {"a pixel on the canvas edge grown by 3 stops at the edge",
         {"......", "......", "#.....", "......"}, 3,
         {"###...", "###...", "####..", "###..."}},
        {"5 x 5 square shrunk by 1 leaves its centre 3 x 3",
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}, -1,
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        // The canvas edge does not eat into the selection; only the unselected canvas pixels do.
        {"shrinking keeps the rows along the canvas edge",
         {"#####.", "#####.", "#####.", "......"}, -1,
         {"####..", "####..", "......", "......"}},
        {"a whole-canvas selection survives any shrink", {"####", "####", "####"}, -5,
         {"####", "####", "####"}},
        {"shrinking until nothing is left", {"......", ".###..", ".###..", ".###..", "......"}, -2, {}},
        {"shrinking widens a hole by the distance",
         {"#######", "#######", "###.###", "#######", "#######"}, -1,
         {"#######", "###.###", "##...##", "###.###", "#######"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = static_cast<int32_t>(c.before[0].size()), h = static_cast<int32_t>(c.before.size());
        auto result = SelectionCommands::Grow(FromPicture(c.before), w, h, c.amount);
        if (c.after.empty()) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->IsAntialiased);
        EXPECT_EQ(Picture(*result, w, h), c.after);
    }
}

TEST(SelectionCommandsGrow, ZeroNoneAndExtremeAmounts) {
    auto square = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({2, 2, 3, 3}));
    EXPECT_EQ(SelectionCommands::Grow(square, 10, 10, 0), square);  // the very object
    EXPECT_EQ(SelectionCommands::Grow(nullptr, 10, 10, 3), nullptr);
    // Nothing of the neighbourhood on the canvas, or no canvas at all.
    auto far = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({500, 500, 3, 3}));
    EXPECT_EQ(SelectionCommands::Grow(far, 10, 10, 4), nullptr);
    EXPECT_EQ(SelectionCommands::Grow(square, 0, 0, 4), nullptr);
    // An empty selection has nothing to grow from.
    EXPECT_EQ(SelectionCommands::Grow(std::make_shared<const DocumentSelection>(DocumentSelection::Empty()), 10, 10, 2),
              nullptr);

    // The most negative amount has no 32-bit absolute value; it shrinks away everything that borders an
    // unselected pixel, and the largest amount grows over the whole canvas.
    EXPECT_EQ(SelectionCommands::Grow(square, 10, 10, INT_MIN), nullptr);
    auto everything = SelectionCommands::Grow(square, 10, 10, INT_MAX);
    ASSERT_NE(everything, nullptr);
    EXPECT_EQ(Picture(*everything, 10, 10), std::vector<std::string>(10, "##########"));

    // An anti-aliased selection counts the pixels covered at least half: (1.5, 1.5, 3, 3) covers the 2 x 2
    // pixels from (2, 2) fully and its border pixels by half (128 of 255 or more) or by a quarter.
    auto soft = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({1.5, 1.5, 3, 3}));
    auto grown = SelectionCommands::Grow(soft, 8, 8, 1);
    ASSERT_NE(grown, nullptr);
    std::vector<std::string> before = Picture(*soft, 8, 8);
    auto fromBefore = SelectionCommands::Grow(FromPicture(before), 8, 8, 1);
    EXPECT_EQ(Picture(*grown, 8, 8), Picture(*fromBefore, 8, 8));
}

// Every pixel of a random map grown or shrunk, against the definition computed pixel by pixel.
TEST(SelectionCommandsGrow, MatchesTheDefinitionOnRandomMaps) {
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        const int32_t w = 9 + round * 3, h = 7 + (round * 5) % 17;
        std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        const int density = 20 + (round % 4) * 20;  // percent
        for (auto& row : rows)
            for (char& c : row) c = int(random() % 100) < density ? '#' : '.';
        auto selection = FromPicture(rows);
        for (int32_t amount : {-4, -2, -1, 1, 2, 3, 6}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " amount " << amount);
            const int64_t t = int64_t(amount) * amount;
            std::vector<std::string> expected = rows;
            bool any = false;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const bool selected = rows[y][x] == '#';
                    bool near = false;  // a pixel of the other kind within the distance
                    for (int32_t v = 0; v < h && !near; ++v)
                        for (int32_t u = 0; u < w && !near; ++u)
                            if ((rows[v][u] == '#') == (amount > 0) &&
                                int64_t(u - x) * (u - x) + int64_t(v - y) * (v - y) <= t)
                                near = true;
                    const bool after = amount > 0 ? (selected || near) : (selected && !near);
                    expected[y][x] = after ? '#' : '.';
                    any = any || after;
                }
            }
            auto result = SelectionCommands::Grow(selection, w, h, amount);
            if (!any) {
                EXPECT_EQ(result, nullptr);
            } else {
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(Picture(*result, w, h), expected);
            }
        }
    }
}

// ---- Distance transform ----

TEST(SelectionCommandsDistanceTransform, ExactSquaredDistancesAndThreadIndependence) {
    std::mt19937 random(777);
    for (int round = 0; round < 8; ++round) {
        const int32_t w = 1 + round * 5, h = 1 + (round * 7) % 23;
        const bool ring = round % 2 == 1;  // the pixels just outside the grid are seeds
        std::vector<float> grid(size_t(w) * h);
        std::vector<std::pair<int32_t, int32_t>> seeds;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool seed = random() % 9 == 0;
                grid[size_t(y) * w + x] = seed ? 0.0f : Inf;
                if (seed) seeds.emplace_back(x, y);
            }
        if (ring) {
            for (int32_t x = 0; x < w; ++x) seeds.insert(seeds.end(), {{x, -1}, {x, h}});
            for (int32_t y = 0; y < h; ++y) seeds.insert(seeds.end(), {{-1, y}, {w, y}});
        }
        std::vector<float> single = grid;
        SelectionCommands::DistanceTransform(grid, w, h, [ring](int32_t, int32_t) { return ring; });
        SetParallelism(1);
        SelectionCommands::DistanceTransform(single, w, h, [ring](int32_t, int32_t) { return ring; });
        SetParallelism(0);
        EXPECT_EQ(grid, single);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                float best = Inf;
                for (auto [sx, sy] : seeds) best = std::min(best, float((sx - x) * (sx - x) + (sy - y) * (sy - y)));
                EXPECT_EQ(grid[size_t(y) * w + x], best) << "round " << round << " at " << x << ", " << y;
            }
    }
    // A grid of the wrong size is refused; an empty one is left alone.
    std::vector<float> three(3, 0.0f);
    testing::ExpectThrow<ArgumentError>(
        [&] { SelectionCommands::DistanceTransform(three, 2, 2, [](int32_t, int32_t) { return false; }); });
    SelectionCommands::DistanceTransform({}, 0, 5, [](int32_t, int32_t) { return false; });
}

// ---- From a layer's pixels ----

class SelectionFromLayer : public ::testing::Test {
protected:
    // An 8 x 6 canvas holding one 8 x 6 layer.
    static CanvasDocument Canvas() {
        CanvasDocument doc;
        doc.Width = 8;
        doc.Height = 6;
        return doc;
    }
    ImageLayer Layer(PixelBufferRef image, LayerTransform transform) {
        ImageLayer layer;
        layer.Name = "pixels";
        layer.Image = owned_.Add(std::move(image));
        layer.Transform = transform;
        return layer;
    }
    LiveBufferCheck check_;
    PixelBufferSet owned_;
};

TEST_F(SelectionFromLayer, AlphaThresholdPlacementAndTheLayerAlone) {
    // Alpha 128 is inside, 127 outside; the layer is hidden, half transparent, clipped to a base that
    // covers one pixel and in a hidden folder: none of that counts.
    auto image = PixelBuffer::Allocate(4, 3);
    SetPixel(*image, 0, 0, 128, 0, 0, 128);
    SetPixel(*image, 1, 0, 127, 0, 0, 127);
    SetPixel(*image, 2, 1, 255, 255, 255, 255);
    SetPixel(*image, 3, 2, 10, 10, 10, 200);
    ImageLayer layer = Layer(std::move(image), LayerTransform{{3, 2}, {4, 3}, 0, false, false, LayerSampling::Nearest});
    ImageLayer folder;
    folder.IsGroup = true;
    folder.IsVisible = false;
    ImageLayer base = Layer(Filled(1, 1, 255, 255, 255, 255), LayerTransform{{0, 0}, {1, 1}});
    layer.IsVisible = false;
    layer.Opacity = 0.25;
    layer.BlendMode = LayerBlendMode::Multiply;
    layer.MaskSourceId = base.Id;
    layer.ParentId = folder.Id;
    CanvasDocument doc = Canvas();
    std::vector<ImageLayerPtr> layers{std::make_shared<const ImageLayer>(folder), std::make_shared<const ImageLayer>(base),
                                      std::make_shared<const ImageLayer>(layer)};
    doc.Layers = EquatableList<ImageLayerPtr>(layers);

    auto selection = SelectionCommands::FromLayer(doc, layer);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->IsAntialiased);
    EXPECT_EQ(Picture(*selection, 8, 6), (std::vector<std::string>{
                                             "........",
                                             "........",
                                             "...#....",
                                             ".....#..",
                                             "......#.",
                                             "........",
                                         }));
}

TEST_F(SelectionFromLayer, MaskTakesPartAndNothingGivesNone) {
    CanvasDocument doc = Canvas();
    // The layer's own mask hides its left half.
    ImageLayer layer = Layer(Filled(8, 6, 0, 0, 255, 255), LayerTransform{{0, 0}, {8, 6}});
    auto coverage = PixelBuffer::Allocate(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 4; x < 8; ++x) SetPixel(*coverage, x, y, 255, 255, 255, 255);
    layer.Mask = LayerMask{owned_.Add(std::move(coverage)), true, std::nullopt, true};
    auto masked = SelectionCommands::FromLayer(doc, layer);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(Picture(*masked, 8, 6), std::vector<std::string>(6, "....####"));

    ImageLayer clear = Layer(PixelBuffer::Allocate(8, 6), LayerTransform{{0, 0}, {8, 6}});
    EXPECT_EQ(SelectionCommands::FromLayer(doc, clear), nullptr);
    // Barely visible everywhere: below the threshold.
    ImageLayer faint = Layer(Filled(8, 6, 127, 127, 127, 127), LayerTransform{{0, 0}, {8, 6}});
    EXPECT_EQ(SelectionCommands::FromLayer(doc, faint), nullptr);

    ImageLayer noImage;
    EXPECT_EQ(SelectionCommands::FromLayer(doc, noImage), nullptr);
    ImageLayer folder = Layer(Filled(8, 6, 255, 255, 255, 255), LayerTransform{{0, 0}, {8, 6}});
    folder.IsGroup = true;
    EXPECT_EQ(SelectionCommands::FromLayer(doc, folder), nullptr);
}

TEST_F(SelectionFromLayer, BuffersAreReleasedWhenTheRenderFails) {
    CanvasDocument doc = Canvas();
    doc.Width = 64;
    doc.Height = 64;
    // A big image drawn small (the pyramid keeps reduced levels of it) under a mask whose coverage is
    // already gone: the render fails part-way.
    ImageLayer layer = Layer(Filled(256, 256, 255, 0, 0, 255), LayerTransform{{0, 0}, {16, 16}});
    auto coverage = Filled(4, 4, 255, 255, 255, 255);
    coverage->Release();
    layer.Mask = LayerMask{coverage, true, std::nullopt, true};
    EXPECT_ANY_THROW(SelectionCommands::FromLayer(doc, layer));
}

}  // namespace
}  // namespace ormolite
