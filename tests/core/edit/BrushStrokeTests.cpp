#include "core/edit/BrushStroke.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/edit/CloneSource.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

BrushSettings Brush(double diameter, double hardness, double opacity = 1, BrushMode mode = BrushMode::Paint) {
    BrushSettings s;
    s.Diameter = diameter;
    s.Hardness = hardness;
    s.Opacity = opacity;
    s.Mode = mode;
    return s;
}

// Paints the points as one stroke and returns the committed pixels (the target's when nothing was touched).
std::vector<uint8_t> Painted(const PixelBufferPtr& target, int w, int h, const BrushSettings& settings,
                             const std::vector<Point>& points,
                             const std::optional<DocumentSelection>& selection = std::nullopt) {
    BrushStroke stroke(target, w, h, settings, selection);
    for (const Point& p : points) stroke.Append(p);
    if (stroke.Patches().empty()) return target ? PixelBytes(*target) : std::vector<uint8_t>(size_t(w) * h * 4, 0);
    PixelBufferRef committed = stroke.Commit();
    stroke.Dispose();
    return PixelBytes(*committed);
}

// A pixel source that counts its materialisations and can fail at the n-th.
class CountingSource final : public IPixelSource {
public:
    CountingSource(PixelBufferPtr pixels, int failAt = -1) : pixels_(std::move(pixels)), failAt_(failAt) {}
    int32_t Width() const override { return pixels_->Width(); }
    int32_t Height() const override { return pixels_->Height(); }
    PixelBufferRef Materialize(const PixelRect& region) const override {
        if (++calls == failAt_) throw std::runtime_error("injected failure");
        return pixels_->CopyRegion(region);
    }
    std::string_view PrintedName() const override { return "CountingSource"; }
    mutable std::atomic<int> calls{0};

private:
    PixelBufferPtr pixels_;
    int failAt_;
};

TEST(BrushSettingsTest, DefaultsRadiusAndPrintedForm) {
    const BrushSettings s;
    EXPECT_EQ(s.ToString(),
              "BrushSettings { Diameter = 40, Hardness = 1, Color = Rgba { R = 0, G = 0, B = 0, A = 255 }, Opacity = 1, "
              "Mode = Paint, HealingMode = ContentAware, CloneFrom = , BlurRadius = 4, Radius = 20 }");
    const struct {
        double diameter, radius;
    } radii[] = {{40, 20}, {1, 0.5}, {0, 0.5}, {-3, 0.5}, {7, 3.5}};
    for (const auto& c : radii) EXPECT_EQ(s.WithDiameter(c.diameter).Radius(), c.radius) << c.diameter;
    EXPECT_TRUE(std::isnan(s.WithDiameter(NaN).Radius()));

    // Clone sources compare by identity.
    auto buffer = PixelBuffer::Allocate(2, 2);
    auto source = std::make_shared<BufferSource>(buffer.Get(), false);
    auto a = std::make_shared<CloneSource>(source, Point{1, 2});
    auto b = std::make_shared<CloneSource>(source, Point{1, 2});
    EXPECT_EQ(s.WithCloneFrom(a), s.WithCloneFrom(a));
    EXPECT_NE(s.WithCloneFrom(a), s.WithCloneFrom(b));
    EXPECT_NE(s.WithCloneFrom(a).ToString().find("CloneFrom = Ormolite_rodedi_rov.Tools.CloneSource"),
              std::string::npos);
    EXPECT_EQ(s.WithHardness(NaN), s.WithHardness(NaN));
    EXPECT_EQ(ToString(BrushMode(9)), "9");
}

TEST(BrushStrokeTest, TipKeyComparesNaNsAndPrints) {
    const BrushStroke::TipKey a{NaN, 0.5}, b{NaN, 0.5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_EQ((BrushStroke::TipKey{40, 1}).ToString(), "TipKey { Diameter = 40, Hardness = 1 }");
}

TEST(BrushStrokeTest, SpacingAndTipFollowTheDiameterAndHeldValues) {
    LiveBufferCheck live;
    const struct {
        const char* name;
        double diameter, hardness, spacing;
        int32_t tipSize;
    } cases[] = {
        {"hard 40", 40, 1, 0.6, 42},
        {"soft 40", 40, 0.5, 1, 42},
        {"hard 10", 10, 1, 0.25, 12},
        {"soft 10", 10, 0, 0.25, 12},
        {"diameter 0", 0, 1, 0.25, 3},
        {"negative diameter", -8, 1, 0.25, 3},
        {"NaN diameter acts as 0", NaN, 1, 0.25, 3},
        {"NaN hardness acts as 0 (soft)", 40, NaN, 1, 42},
        {"infinite diameter held", Inf, 1, 75, 5002},
        {"huge diameter held", 1e300, 1, 75, 5002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrushStroke stroke(nullptr, 64, 64, Brush(c.diameter, c.hardness), std::nullopt);
        EXPECT_DOUBLE_EQ(stroke.Spacing(), c.spacing);
        EXPECT_EQ(stroke.CurrentTip()->Size, c.tipSize);
        EXPECT_EQ(stroke.CurrentTip()->Bytes.size(), size_t(c.tipSize) * size_t(c.tipSize));
    }
    // A NaN diameter paints as the smallest brush instead of reaching the tip size as NaN.
    BrushStroke stroke(nullptr, 8, 8, Brush(NaN, 1), std::nullopt);
    stroke.Append({4.5, 4.5});
    EXPECT_EQ(stroke.Touched(), (PixelRect{3, 3, 3, 3}));
}

TEST(BrushStrokeTest, TheTipIsADiscOrASoftFalloff) {
    // Diameter 0: a 3 x 3 tip with only the centre set.
    const auto dot = BrushStroke::MakeTip({0, 1});
    EXPECT_EQ(dot->Bytes, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 0, 0, 0}));
    // Hard 40: full in the middle, empty in the corners, anti-aliased at the rim; symmetric.
    const auto hard = BrushStroke::MakeTip({40, 1});
    const int n = hard->Size;
    auto at = [&](const BrushStroke::TipPtr& tip, int i, int j) { return tip->Bytes[size_t(j) * tip->Size + i]; };
    EXPECT_EQ(at(hard, 21, 21), 255);
    EXPECT_EQ(at(hard, 0, 0), 0);
    int partial = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(at(hard, i, j), at(hard, n - 1 - i, j));
            EXPECT_EQ(at(hard, i, j), at(hard, j, i));
            partial += at(hard, i, j) > 0 && at(hard, i, j) < 255;
        }
    EXPECT_GT(partial, 0);
    // Soft (hardness 0): falls off from the middle and is 0 from the radius on.
    const auto soft = BrushStroke::MakeTip({40, 0});
    for (int i = 22; i < 42; ++i) EXPECT_LT(at(soft, i, 21), at(soft, i - 1, 21)) << i;
    EXPECT_EQ(at(soft, 41, 21), 0);
    EXPECT_GT(at(soft, 21, 21), 250);
    EXPECT_NEAR(PixelKernels::BrushFalloff(0.5), 0.494, 0.001);
    EXPECT_EQ(PixelKernels::BrushFalloff(0), 1);
    EXPECT_EQ(PixelKernels::BrushFalloff(1), 0);
}

TEST(BrushStrokeTest, StrokesShareTipsAndTheNinthNewTipEvictsTheFirst) {
    LiveBufferCheck live;
    // Diameters no other test uses, so the process-wide cache holds none of them yet.
    BrushStroke first(nullptr, 8, 8, Brush(3.0001, 1), std::nullopt);
    BrushStroke again(nullptr, 8, 8, Brush(3.0001, 1), std::nullopt);
    EXPECT_EQ(first.CurrentTip(), again.CurrentTip());
    for (int i = 1; i <= 7; ++i) BrushStroke other(nullptr, 8, 8, Brush(3.0001 + i * 1e-4, 1), std::nullopt);
    // Eight keys added: a hit does not move a key, so the first is still there...
    EXPECT_EQ(BrushStroke::CachedTip({3.0001, 1}), first.CurrentTip());
    // ...and the ninth distinct key evicts it.
    BrushStroke ninth(nullptr, 8, 8, Brush(3.0009, 1), std::nullopt);
    EXPECT_NE(BrushStroke::CachedTip({3.0001, 1}), first.CurrentTip());
}

TEST(BrushStrokeTest, DabsFallEverySpacingAlongThePolylineAndCarryOverCorners) {
    LiveBufferCheck live;
    // Hard 200: spacing 3, dab rectangles 202 pixels wide on a canvas that holds them all.
    const struct {
        const char* name;
        std::vector<Point> points;
        double carry;
        PixelRect touched;
    } cases[] = {
        {"one point dabs at once", {{300, 300}}, 3, {199, 199, 202, 202}},
        // Dabs at 0, 3, 6 and 9 from the first point; the next dab is due 2 pixels into the next segment.
        {"10 pixels", {{300, 300}, {310, 300}}, 2, {199, 199, 211, 202}},
        // Round the corner: the dab 2 pixels down (310, 302); 4 - 2 = 2, so 1 is still to go.
        {"corner", {{300, 300}, {310, 300}, {310, 304}}, 1, {199, 199, 212, 204}},
        {"the same point twice lays one dab", {{300, 300}, {300, 300}}, 3, {199, 199, 202, 202}},
        {"a short move carries", {{300, 300}, {301, 300}}, 2, {199, 199, 202, 202}},
        {"short moves add up", {{300, 300}, {301, 300}, {302, 300}, {303, 300}}, 3, {199, 199, 205, 202}},
        {"NaN is ignored", {{300, 300}, {NaN, 300}, {310, 300}}, 2, {199, 199, 211, 202}},
        {"infinity is ignored", {{300, 300}, {300, Inf}, {310, 300}}, 2, {199, 199, 211, 202}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrushStroke stroke(nullptr, 640, 640, Brush(200, 1), std::nullopt);
        EXPECT_DOUBLE_EQ(stroke.Spacing(), 3);
        for (const Point& p : c.points) stroke.Append(p);
        EXPECT_NEAR(stroke.Carry(), c.carry, 1e-9);
        EXPECT_EQ(stroke.Touched(), c.touched);
        EXPECT_EQ(stroke.LastPoint(), c.points.back());
    }
}

TEST(BrushStrokeTest, ANonFinitePointChangesNothingNotEvenTheLastPoint) {
    BrushStroke stroke(nullptr, 64, 64, Brush(4, 1), std::nullopt);
    stroke.Append({NaN, 3});
    EXPECT_FALSE(stroke.LastPoint().has_value());
    EXPECT_EQ(stroke.TileCount(), 0u);
    stroke.Append({10, 10});
    stroke.Append({-Inf, 10});
    EXPECT_EQ(stroke.LastPoint(), (Point{10, 10}));
}

TEST(BrushStrokeTest, HugeAndFarPointsPaintOnlyWhereTheStrokeCrossesThePixels) {
    LiveBufferCheck live;
    // A segment from far left to far right crosses the canvas on row 20: it paints that row end to end,
    // lays nothing in the empty stretches and finishes at once.
    const struct {
        const char* name;
        Point from, to;
    } cases[] = {
        {"1e300 apart", {-1e300, 20.5}, {1e300, 20.5}},
        {"max double", {-std::numeric_limits<double>::max(), 20.5}, {std::numeric_limits<double>::max(), 20.5}},
        {"1e12 apart", {-1e12, 20.5}, {1e12, 20.5}},
        {"steep", {-1e14, -1e14 + 20.5}, {1e14, 1e14 + 20.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = Filled(100, 40, 255, 255, 255, 255);
        BrushStroke stroke(target.Get(), 100, 40, Brush(4, 1), std::nullopt);
        stroke.Append(c.from);
        stroke.Append(c.to);
        EXPECT_GE(stroke.Carry(), 0);
        EXPECT_LE(stroke.Carry(), stroke.Spacing());
        if (c.from.Y == c.to.Y) {
            EXPECT_EQ(stroke.Touched().X, 0);
            EXPECT_EQ(stroke.Touched().Width, 100);
            PixelBufferRef out = stroke.Commit();
            for (int x = 0; x < 100; ++x) EXPECT_EQ(GetPixel(*out, x, 20), (Rgba{0, 0, 0, 255})) << x;
            EXPECT_EQ(GetPixel(*out, 50, 35), (Rgba{255, 255, 255, 255}));
        }
        // Points far outside lay nothing there and the stroke goes on.
        stroke.Dispose();
    }
}

// Weighing walks the dabs the stroke lays without laying them: the same squares (so the same union), each
// counted with its pixels inside; far segments cost only their stretch over the pixels; the count stops
// soon after the limit.
TEST(BrushStrokeTest, WeighingCountsTheDabsTheStrokeLays) {
    LiveBufferCheck live;
    const struct {
        const char* name;
        BrushSettings brush;
        std::vector<std::vector<Point>> strokes;
    } cases[] = {
        {"one point", Brush(9, 1), {{{20, 20}}}},
        {"corners", Brush(6, 0), {{{5, 5}, {90, 8}, {60, 35}, {61, 35}}}},
        {"two strokes", Brush(3, 1), {{{0, 0}, {99, 39}}, {{99, 0}, {0, 39}}}},
        {"far", Brush(4, 1), {{{-1e12, 20.5}, {1e12, 20.5}}}},
        {"larger than the pixels", Brush(500, 1), {{{50, 20}, {52, 21}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = Filled(100, 40, 255, 255, 255, 255);
        PixelRect touched;
        for (const std::vector<Point>& points : c.strokes) {
            BrushStroke stroke(target.Get(), 100, 40, c.brush, std::nullopt);
            for (const Point& p : points) stroke.Append(p);
            touched = touched.Union(stroke.Touched());
        }
        const BrushStroke::Weight weight = BrushStroke::Weigh(c.brush, 100, 40, c.strokes, INT64_MAX);
        EXPECT_EQ(weight.Touched, touched);
        EXPECT_GE(weight.DabPixels, int64_t(touched.Width) * touched.Height);
        EXPECT_LE(weight.DabPixels, 2'000'000);
    }
    // One dab of the largest brush over 1000 x 1000 pixels is a million pixels; a long stroke of them stops
    // being counted at the first dab past the limit.
    const std::vector<std::vector<Point>> sweep{{{0, 0}, {1000, 1000}, {0, 1000}, {1000, 0}}};
    const int64_t limit = 5'000'000;
    const BrushStroke::Weight stopped = BrushStroke::Weigh(Brush(5000, 1), 1000, 1000, sweep, limit);
    EXPECT_GT(stopped.DabPixels, limit);
    EXPECT_LE(stopped.DabPixels, limit + 1'000'000 + BrushStroke::MinDabWork);
}

TEST(BrushStrokeTest, OneStrokeNeverChangesAPixelMoreThanItsOpacity) {
    LiveBufferCheck live;
    const struct {
        double opacity;
        uint8_t darkest;
    } cases[] = {{0, 255}, {0.25, 191}, {0.5, 128}, {1, 0}, {NaN, 255}, {7, 0}, {-1, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        auto white = Filled(64, 64, 255, 255, 255, 255);
        // Back and forth many times over the same pixels with a soft brush.
        std::vector<Point> points;
        for (int i = 0; i < 12; ++i) points.push_back({i % 2 ? 50.0 : 14.0, 32.0 + (i % 3)});
        BrushStroke stroke(white.Get(), 64, 64, Brush(20, 0, c.opacity), std::nullopt);
        for (const Point& p : points) stroke.Append(p);
        PixelBufferRef out = stroke.Commit();
        int darkest = 255;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const Rgba px = GetPixel(*out, x, y);
                darkest = std::min<int>(darkest, px.R);
                EXPECT_EQ(px.A, 255);
            }
        EXPECT_EQ(darkest, c.darkest);
    }
}

TEST(BrushStrokeTest, HardCoverageTakesTheMaximumAndSoftCoverageAddsUp) {
    LiveBufferCheck live;
    auto image = PatternImage(96, 96, 5);
    // Hard: dabbing the same spot again (back along the segment) gives the same pixels as once.
    EXPECT_EQ(Painted(image.Get(), 96, 96, Brush(40, 1, 0.7), {{48.3, 48.1}, {48.9, 48.1}, {48.3, 48.1}}),
              Painted(image.Get(), 96, 96, Brush(40, 1, 0.7), {{48.3, 48.1}, {48.9, 48.1}}));

    // Soft: two dabs one pixel apart; a pixel's coverage is 255 - (255 - t2)(255 - t1) / 255.
    BrushStroke stroke(image.Get(), 96, 96, Brush(40, 0.5), std::nullopt);
    stroke.Append({48.5, 48.5});
    stroke.Append({49.5, 48.5});
    ASSERT_EQ(stroke.TileCount(), 1u);
    const auto& tip = *stroke.CurrentTip();
    const auto& coverage = stroke.TileAtIndex(0).Coverage;
    // Tip column of pixel x for a dab at cx: x + 0.5 - (cx - 21), scale 1.
    for (int x = 30; x < 70; ++x) {
        const int y = 50;
        auto t = [&](double cx) -> uint32_t {
            const int col = int(x + 0.5 - (cx - 21)), row = int(y + 0.5 - (48.5 - 21));
            return (col >= 0 && col < tip.Size) ? tip.Bytes[size_t(row) * tip.Size + col] : 0;
        };
        const uint32_t t1 = t(48.5), t2 = t(49.5);
        const uint32_t expected = t2 == 0 ? t1 : 255 - (255 - t2) * (255 - t1) / 255;
        EXPECT_EQ(coverage[size_t(y) * 96 + x], expected) << x;
    }
}

TEST(BrushStrokeTest, EachModeComposesFromThePixelsBeforeTheStroke) {
    LiveBufferCheck live;
    auto image = Filled(32, 32, 100, 60, 20, 200);
    auto source = Filled(32, 32, 10, 20, 30, 40);
    BrushSettings paint = Brush(40, 1, 0.5);
    paint.Color = {255, 0, 0, 128};
    const auto clone = std::make_shared<CloneSource>(std::make_shared<BufferSource>(source.Get(), false), Point{0, 0});
    const struct {
        const char* name;
        BrushSettings settings;
        Rgba expected;
    } cases[] = {
        // m' = 0.5 * 128 / 255; colour * m' + B * (1 - m'); alpha B * (1 - m') + 255 * m'.
        {"paint", paint, {139, 45, 15, 214}},
        {"heal marker", paint.WithMode(BrushMode::Heal), {139, 45, 15, 214}},
        {"erase", Brush(40, 1, 0.5, BrushMode::Erase), {50, 30, 10, 100}},
        {"clone", Brush(40, 1, 0.5, BrushMode::Clone).WithCloneFrom(clone), {55, 40, 25, 120}},
        {"clone without source", Brush(40, 1, 0.5, BrushMode::Clone), {100, 60, 20, 200}},
        // A flat image blurs to itself.
        {"blur", Brush(40, 1, 0.5, BrushMode::Blur), {100, 60, 20, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrushStroke stroke(image.Get(), 32, 32, c.settings, std::nullopt);
        stroke.Append({16, 16});
        PixelBufferRef out = stroke.Commit();
        EXPECT_EQ(GetPixel(*out, 16, 16), c.expected);
    }
}

TEST(BrushStrokeTest, OpacityZeroMakesTilesButChangesNoPixel) {
    LiveBufferCheck live;
    auto image = PatternImage(300, 300, 9);
    BrushStroke stroke(image.Get(), 300, 300, Brush(40, 0.3, 0), std::nullopt);
    stroke.Append({250, 250});
    stroke.Append({280, 270});
    EXPECT_EQ(stroke.TileCount(), 4u);
    PixelBufferRef out = stroke.Commit();
    EXPECT_EQ(PixelBytes(*out), PixelBytes(*image));
}

TEST(BrushStrokeTest, TilesAreMadeWhereDabsLand) {
    LiveBufferCheck live;
    const struct {
        const char* name;
        int width, height;
        Point at;
        std::vector<PixelRect> tiles;
    } cases[] = {
        {"wholly outside", 600, 600, {-30, 100}, {}},
        {"far outside", 600, 600, {1e9, 1e9}, {}},
        {"inside one tile", 600, 600, {100, 100}, {{0, 0, 256, 256}}},
        {"on a tile border", 600, 600, {256, 100}, {{0, 0, 256, 256}, {256, 0, 256, 256}}},
        {"on a tile corner", 600, 600, {256, 256},
         {{0, 0, 256, 256}, {256, 0, 256, 256}, {0, 256, 256, 256}, {256, 256, 256, 256}}},
        {"last column narrower", 300, 200, {290, 100}, {{256, 0, 44, 200}}},
        {"partly outside", 300, 200, {-5, -5}, {{0, 0, 256, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrushStroke stroke(nullptr, c.width, c.height, Brush(20, 1), std::nullopt);
        stroke.Append(c.at);
        std::vector<PixelRect> regions;
        for (const RasterPatch& patch : stroke.Patches()) regions.push_back(patch.Region);
        EXPECT_EQ(regions, c.tiles);
        EXPECT_EQ(stroke.Touched().IsEmpty(), c.tiles.empty());
    }
}

TEST(BrushStrokeTest, DabsSplitAcrossTilesPaintTheSameAsWithinOneTile) {
    LiveBufferCheck live;
    // The same stroke at two integer offsets: once across the tile corners, once inside one tile. The
    // pixels must be the same copy, shifted.
    // A pattern that repeats every 10 pixels, so that both places see the same pixels around them.
    auto tiles = PatternImage(10, 10, 3);
    auto image = PixelBuffer::Allocate(700, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 700; ++x) {
            const Rgba p = GetPixel(*tiles, x % 10, y % 10);
            testing::SetPixel(*image, x, y, p.R, p.G, p.B, p.A);
        }
    const std::vector<Point> shape = {{0, 0}, {35.3, 12.7}, {60.1, 60.9}, {10.2, 70}, {0, 0}};
    for (BrushMode mode : {BrushMode::Paint, BrushMode::Erase, BrushMode::Blur}) {
        SCOPED_TRACE(ToString(mode));
        auto run = [&](double ox, double oy) {
            std::vector<Point> points;
            for (const Point& p : shape) points.push_back({p.X + ox, p.Y + oy});
            return Painted(image.Get(), 700, 700, Brush(23, 0.4, 0.8, mode), points);
        };
        const auto across = run(230, 220), inside = run(40, 30);
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 120; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const size_t a = (size_t(y + 220 - 20) * 700 + size_t(x + 230 - 20)) * 4 + ch;
                    const size_t b = (size_t(y + 30 - 20) * 700 + size_t(x + 40 - 20)) * 4 + ch;
                    ASSERT_EQ(across[a], inside[b]) << x << "," << y;
                }
    }
}

TEST(BrushStrokeTest, TheSelectionLimitsTheStroke) {
    LiveBufferCheck live;
    auto white = Filled(64, 64, 255, 255, 255, 255);
    const std::vector<Point> points = {{5, 32}, {60, 32}};
    const auto everywhere = Painted(white.Get(), 64, 64, Brush(20, 1), points);
    EXPECT_EQ(Painted(white.Get(), 64, 64, Brush(20, 1), points, DocumentSelection::Empty()), PixelBytes(*white));
    EXPECT_EQ(Painted(white.Get(), 64, 64, Brush(20, 1), points, DocumentSelection::Rectangle({200, 0, 5, 5})),
              PixelBytes(*white));
    const auto half = Painted(white.Get(), 64, 64, Brush(20, 1), points, DocumentSelection::Rectangle({0, 0, 32, 64}));
    for (int x = 0; x < 64; ++x) {
        const size_t i = (size_t(32) * 64 + x) * 4;
        EXPECT_EQ(half[i], x < 32 ? everywhere[i] : 255) << x;
    }
}

TEST(BrushStrokeTest, CloneCopiesFromTheOffsetAndLeavesPixelsThatMapOutsideTheSource) {
    LiveBufferCheck live;
    auto image = Filled(64, 64, 9, 9, 9, 255);
    auto from = PatternImage(40, 64, 12);
    auto source = std::make_shared<CountingSource>(from.Get());
    BrushSettings settings = Brush(30, 1, 1, BrushMode::Clone);
    settings.CloneFrom = std::make_shared<CloneSource>(source, Point{10, -3});
    BrushStroke stroke(image.Get(), 64, 64, settings, std::nullopt);
    stroke.Append({20, 32});
    stroke.Append({44, 32});
    PixelBufferRef out = stroke.Commit();
    // Fully covered pixels take the source pixel at (x + 10, y - 3); those that map past its right edge stay.
    for (int x = 10; x < 55; ++x) {
        const Rgba got = GetPixel(*out, x, 32);
        if (x + 10 < 40) {
            EXPECT_EQ(got, GetPixel(*from, x + 10, 29)) << x;
        } else {
            EXPECT_EQ(got, (Rgba{9, 9, 9, 255})) << x;
        }
    }
    // One 256 x 256 source tile serves every read.
    EXPECT_EQ(source->calls.load(), 1);
    stroke.Dispose();
    // The stroke disposed its clone source.
    std::array<uint8_t, 4> px{};
    ExpectThrow<ObjectDisposedError>([&] { settings.CloneFrom->Read(0, 0, px); });
}

TEST(BrushStrokeTest, ADisposedCloneSourceFailsTheNextDabAndTheStrokeStillCleansUp) {
    LiveBufferCheck live;
    auto image = Filled(64, 64, 9, 9, 9, 255);
    auto from = PatternImage(64, 64, 1);
    BrushSettings settings = Brush(20, 1, 1, BrushMode::Clone);
    settings.CloneFrom = std::make_shared<CloneSource>(std::make_shared<BufferSource>(from.Get(), false), Point{1, 1});
    BrushStroke stroke(image.Get(), 64, 64, settings, std::nullopt);
    stroke.Append({20, 20});
    settings.CloneFrom->Dispose();
    const auto error = ExpectThrow<ObjectDisposedError>([&] { stroke.Append({40, 20}); });
    EXPECT_EQ(error.ObjectName(), "CloneSource");
}

TEST(BrushStrokeTest, BlurMixesInTheBlurredLayerAndNeverItsOwnResult) {
    LiveBufferCheck live;
    auto image = PatternImage(80, 80, 21);
    // Going over the same pixels again and again gives the same as one dab where the coverage is full: the
    // brush reads the blurred layer, never its own result.
    const auto once = Painted(image.Get(), 80, 80, Brush(30, 1, 1, BrushMode::Blur), {{40, 40}});
    std::vector<Point> scrub;
    for (int i = 0; i < 9; ++i) scrub.push_back({i % 2 ? 44.0 : 36.0, 40.0 + (i % 3)});
    const auto often = Painted(image.Get(), 80, 80, Brush(30, 1, 1, BrushMode::Blur), scrub);
    const auto plain = PixelBytes(*image);
    int changed = 0;
    for (int y = 32; y < 48; ++y)
        for (int x = 32; x < 48; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const size_t i = (size_t(y) * 80 + x) * 4 + ch;
                EXPECT_EQ(often[i], once[i]) << x << "," << y;
                changed += once[i] != plain[i];
            }
    EXPECT_GT(changed, 100);
    // With no target the tiles stay transparent.
    EXPECT_EQ(Painted(nullptr, 80, 80, Brush(30, 1, 1, BrushMode::Blur), {{40, 40}}),
              std::vector<uint8_t>(80 * 80 * 4, 0));
    // The box blur keeps a flat area flat up to the buffer's edges (pixels outside are not counted).
    std::vector<uint8_t> flat(6 * 5 * 4, 77), out(6 * 5 * 4, 0);
    for (bool horizontal : {true, false}) {
        PixelKernels::BoxBlurPass(flat.data(), 24, out.data(), 24, 6, 5, 3, horizontal);
        EXPECT_EQ(out, flat);
    }
    // (sum + count / 2) / count along the line: 0 0 9 at n = 1 gives 0, 3, 5 (9 / 2 rounds up to 5).
    const uint8_t line[12] = {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9};
    uint8_t mean[12] = {};
    PixelKernels::BoxBlurPass(line, 12, mean, 12, 3, 1, 1, true);
    EXPECT_EQ(mean[0], 0);
    EXPECT_EQ(mean[4], 3);
    EXPECT_EQ(mean[8], 5);
}

TEST(BrushStrokeTest, HealReplacesTheMarkerAndRefusesOtherStrokes) {
    LiveBufferCheck live;
    auto grey = Filled(120, 120, 90, 90, 90, 255);
    {
        BrushStroke paint(grey.Get(), 120, 120, Brush(10, 1), std::nullopt);
        paint.Append({60, 60});
        EXPECT_FALSE(paint.Heal(1));
        BrushStroke untouched(grey.Get(), 120, 120, Brush(10, 1, 1, BrushMode::Heal), std::nullopt);
        EXPECT_FALSE(untouched.Heal(1));
    }
    BrushSettings heal = Brush(10, 1, 1, BrushMode::Heal);
    heal.Color = {255, 0, 0, 255};
    BrushStroke stroke(grey.Get(), 120, 120, heal, std::nullopt);
    stroke.Append({60, 60});
    stroke.Append({66, 62});
    EXPECT_TRUE(stroke.Heal(7));
    ExpectThrow<InvalidOperationError>([&] { stroke.Append({70, 70}); });
    PixelBufferRef out = stroke.Commit();
    for (int y = 50; y < 72; ++y)
        for (int x = 50; x < 78; ++x) EXPECT_EQ(GetPixel(*out, x, y), (Rgba{90, 90, 90, 255})) << x << "," << y;

    // Without any known pixel around the mark, healing still succeeds and puts back the pixels from before.
    BrushStroke empty(nullptr, 40, 40, heal, std::nullopt);
    empty.Append({20, 20});
    EXPECT_TRUE(empty.Heal(3));
    PixelBufferRef cleared = empty.Commit();
    EXPECT_EQ(PixelBytes(*cleared), std::vector<uint8_t>(40 * 40 * 4, 0));
}

TEST(BrushStrokeTest, CommitIsADeferredBufferThatOutlivesTheStroke) {
    LiveBufferCheck live;
    auto image = PatternImage(600, 300, 4);
    PixelBufferRef committed;
    std::vector<uint8_t> shown;
    {
        BrushStroke stroke(image.Get(), 600, 300, Brush(30, 0.5), std::nullopt);
        stroke.Append({100, 100});
        stroke.Append({400, 120});
        EXPECT_EQ(stroke.TakeDirty(), stroke.Touched());
        EXPECT_TRUE(stroke.TakeDirty().IsEmpty());
        stroke.Append({410, 120});
        const PixelRect dirty = stroke.TakeDirty();
        EXPECT_EQ(dirty.Y, 104);
        EXPECT_EQ(dirty.Height, 32);
        EXPECT_GE(dirty.X, 383);
        EXPECT_LE(dirty.Right(), 427);
        committed = stroke.Commit();
        EXPECT_TRUE(committed->IsDeferred());
        ExpectThrow<InvalidOperationError>([&] { stroke.Append({0, 0}); });
        LayerRaster raster(image.Get(), stroke.Patches());
        PixelBufferRef view = raster.Materialize({0, 0, 600, 300});
        shown = PixelBytes(*view);
    }
    EXPECT_EQ(PixelBytes(*committed), shown);
    EXPECT_NE(shown, PixelBytes(*image));
}

TEST(BrushStrokeTest, StrokesGiveTheSameBytesAtAnyThreadCount) {
    LiveBufferCheck live;
    auto image = PatternImage(520, 460, 8, -1);
    auto from = PatternImage(520, 460, 31);
    // Diameter 260: every dab covers more than 65,536 pixels over several tiles, so dabs run in parallel.
    const std::vector<Point> points = {{200, 200}, {300, 230}};
    const auto selection = DocumentSelection::Ellipse({50, 40, 400, 380}, 64);
    for (BrushMode mode : {BrushMode::Paint, BrushMode::Erase, BrushMode::Clone, BrushMode::Blur}) {
        SCOPED_TRACE(ToString(mode));
        std::vector<uint8_t> reference;
        for (int threads : {1, 4}) {
            SetParallelism(threads);
            BrushSettings settings = Brush(260, 0.3, 0.7, mode);
            settings.BlurRadius = 3;
            if (mode == BrushMode::Clone)
                settings.CloneFrom =
                    std::make_shared<CloneSource>(std::make_shared<BufferSource>(from.Get(), false), Point{-30, 7.5});
            BrushStroke stroke(image.Get(), 520, 460, settings, selection);
            for (const Point& p : points) stroke.Append(p);
            PixelBufferRef out = stroke.Commit();
            auto bytes = PixelBytes(*out);
            if (reference.empty()) {
                reference = std::move(bytes);
            } else {
                EXPECT_EQ(bytes, reference) << threads << " threads";
            }
        }
        SetParallelism(0);
    }
}

TEST(BrushStrokeTest, EveryBufferIsReleasedWhenAStepFailsPartWay) {
    LiveBufferCheck live;
    // The clone source fails at its n-th tile: in the first dab, in a later one, in a parallel dab.
    for (double diameter : {30.0, 300.0}) {
        for (int failAt = 1; failAt <= 4; ++failAt) {
            SCOPED_TRACE(::testing::Message() << diameter << " fail at " << failAt);
            auto image = PatternImage(600, 600, 2);
            BrushSettings settings = Brush(diameter, 1, 1, BrushMode::Clone);
            settings.CloneFrom =
                std::make_shared<CloneSource>(std::make_shared<CountingSource>(image.Get(), failAt), Point{3, 3});
            BrushStroke stroke(image.Get(), 600, 600, settings, std::nullopt);
            bool failed = false;
            try {
                for (const Point& p : std::vector<Point>{{50, 50}, {300, 60}, {550, 500}}) stroke.Append(p);
            } catch (const std::runtime_error&) {
                failed = true;
            }
            EXPECT_TRUE(failed);
        }
    }
    // The target is released under the stroke: making the next tile, softening, healing and committing fail.
    for (BrushMode mode : {BrushMode::Paint, BrushMode::Blur, BrushMode::Heal}) {
        SCOPED_TRACE(ToString(mode));
        PixelBufferRef target = PatternImage(600, 300, 6);
        BrushStroke stroke(target, 600, 300, Brush(20, 1, 1, mode), std::nullopt);
        stroke.Append({100, 100});
        target->Release();
        ExpectThrow<ObjectDisposedError>([&] { stroke.Append({500, 100}); });
        if (mode == BrushMode::Heal) ExpectThrow<ObjectDisposedError>([&] { stroke.Heal(1); });
        ExpectThrow<ObjectDisposedError>([&] { stroke.Commit(); });
    }
}

}  // namespace
}  // namespace ormolite
