// Colour fills and the gradient tool: the painting arithmetic on partial coverage, gradient colours in
// every kind and style, the fast gradient path against the per-pixel reference, and bad numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/edit/GradientTool.h"
#include "core/edit/Painting.h"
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

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(PaintingTest, MixRoundsHalfAwayAndClamps) {
    struct Case {
        int32_t A, B;
        double T;
        int Expected;
    } cases[] = {
        {255, 0, 0.5, 128},   // 127.5 rounds up
        {0, 255, 0.5, 128},   // 127.5 from the other side
        {100, 50, 1, 100},    // full strength is the colour itself
        {100, 50, 0, 50},     // no strength leaves the pixel
        {300, 0, 1, 255},     // clamped above
        {-40, 0, 1, 0},       // clamped below
        {0, 0, NaN, 0},       // a NaN strength gives 0, never a conversion of NaN
    };
    for (const Case& c : cases)
        EXPECT_EQ(Painting::Mix(c.A, c.B, c.T), c.Expected) << c.A << " " << c.B << " " << c.T;
}

// Coverage-weighted source-over: l = coverage / 255 * opacity * A / 255; colour over premultiplied pixels.
TEST(PaintingTest, PartialCoverageIsSourceOverAtTheWeightedStrength) {
    struct Case {
        uint8_t Coverage;
        double Opacity;
        Rgba Colour;
        Rgba Under;     // premultiplied
        Rgba Expected;  // premultiplied
    } cases[] = {
        {255, 1, {200, 100, 50, 255}, {0, 0, 0, 0}, {200, 100, 50, 255}},
        {128, 1, {255, 0, 0, 255}, {0, 0, 0, 0}, {128, 0, 0, 128}},          // 255 * 128/255 = 128
        {128, 1, {255, 0, 0, 255}, {0, 0, 255, 255}, {128, 0, 127, 255}},    // 255 * (1 - 128/255) = 127
        {255, 0.5, {0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}},
        {255, 1, {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},  // straight alpha 128 weighs in
        {51, 0.5, {255, 255, 255, 255}, {0, 0, 0, 0}, {26, 26, 26, 26}},        // 255 * 0.1 = 25.5 -> 26
        {0, 1, {255, 255, 255, 255}, {9, 8, 7, 10}, {9, 8, 7, 10}},             // no coverage, no change
        {255, 7, {10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},           // opacity clamped to 1
        {255, Inf, {10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},
        {255, NaN, {10, 20, 30, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},              // NaN opacity paints nothing
        {255, -1, {10, 20, 30, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        LiveBufferCheck live;
        PixelBufferRef one = Filled(1, 1, c.Under.R, c.Under.G, c.Under.B, c.Under.A);
        PixelBufferRef many = Filled(1, 1, c.Under.R, c.Under.G, c.Under.B, c.Under.A);
        const uint8_t coverage[1] = {c.Coverage};
        Painting::Fill(*one, {0, 0, 1, 1}, coverage, c.Colour, c.Opacity);
        Painting::Fill(*many, {0, 0, 1, 1}, coverage, [&](int32_t, int32_t) { return c.Colour; }, c.Opacity);
        EXPECT_EQ(GetPixel(*one, 0, 0), c.Expected) << int(c.Coverage) << " " << c.Opacity;
        EXPECT_EQ(GetPixel(*many, 0, 0), c.Expected) << int(c.Coverage) << " " << c.Opacity;
    }
}

TEST(PaintingTest, RegionPartlyOutsideReadsCoverageByTheRegionsOwnCoordinates) {
    LiveBufferCheck live;
    PixelBufferRef target = PixelBuffer::Allocate(3, 2);
    // Region (-1, -1, 3, 3): only its bottom-right 2 x 2 lies on the target.
    const std::vector<uint8_t> coverage = {1, 2, 3, 4, 255, 6, 7, 8, 128};
    std::vector<std::pair<int32_t, int32_t>> called;
    Painting::Fill(*target, {-1, -1, 3, 3}, coverage,
                   [&](int32_t x, int32_t y) {
                       called.push_back({x, y});
                       return Rgba::White();
                   },
                   1);
    EXPECT_EQ(GetPixel(*target, 0, 0), (Rgba{255, 255, 255, 255}));  // coverage[4]
    EXPECT_EQ(GetPixel(*target, 1, 0).A, 6);
    EXPECT_EQ(GetPixel(*target, 0, 1).A, 8);
    EXPECT_EQ(GetPixel(*target, 1, 1).A, 128);
    EXPECT_EQ(GetPixel(*target, 2, 0).A, 0);  // outside the region
    // Only pixels on the target with coverage are asked for a colour, row by row.
    EXPECT_EQ(called, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(PaintingTest, WrongCoverageSizeFailsBeforeAnyPixelChanges) {
    LiveBufferCheck live;
    PixelBufferRef target = Filled(4, 4, 1, 2, 3, 4);
    const std::vector<uint8_t> coverage(15, 255);
    const auto error = ExpectThrow<ArgumentError>(
        [&] { Painting::Fill(*target, {0, 0, 4, 4}, coverage, Rgba::White(), 1); });
    EXPECT_EQ(error.ParamName(), "coverage");
    EXPECT_STREQ(error.what(), "one byte per pixel of the region");
    ExpectThrow<ArgumentError>([&] {
        GradientTool::Paint(*target, {0, 0, 4, 4}, coverage, {0, 0}, {4, 0}, GradientSettings{});
    });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(*target, x, y), (Rgba{1, 2, 3, 4}));
    // A region wholly outside, or empty, changes nothing and is not an error.
    const std::vector<uint8_t> nine(9, 255);
    Painting::Fill(*target, {10, 10, 3, 3}, nine, Rgba::White(), 1);
    Painting::Fill(*target, {0, 0, 0, 5}, {}, Rgba::White(), 1);
    EXPECT_EQ(GetPixel(*target, 0, 0), (Rgba{1, 2, 3, 4}));
}

TEST(PaintingTest, CoverageForIntersectsTwoSelections) {
    const DocumentSelection left = DocumentSelection::Rectangle({0, 0, 2.5, 1});
    const DocumentSelection right = DocumentSelection::Rectangle({1.5, 0, 10, 1});
    const std::vector<uint8_t> both = Painting::CoverageFor(left, {0, 0, 4, 1}, &right);
    // Pixel 1 and pixel 2 are half covered by one of the two: 255 * 128 / 255 and 128 * 255 / 255.
    EXPECT_EQ(both, (std::vector<uint8_t>{0, 128, 128, 0}));
    EXPECT_EQ(Painting::CoverageFor(left, {0, 0, 4, 1}), (std::vector<uint8_t>{255, 255, 128, 0}));
}

// Gradient colours between the ends, in each kind and style.
TEST(GradientToolTest, ColoursAlongTheRamp) {
    const GradientSettings defaults;  // linear, black to transparent
    const GradientSettings toWhite = defaults.WithStyle(GradientStyle::ForegroundToBackground);
    const GradientSettings radial = toWhite.WithKind(GradientKind::Radial);
    struct Case {
        const char* Name;
        int32_t X, Y;
        Point From, To;
        GradientSettings Settings;
        Rgba Expected;
    } cases[] = {
        {"first pixel, t 0.005", 0, 0, {0, 0}, {100, 0}, defaults, {0, 0, 0, 254}},
        {"last pixel, t 0.995", 99, 0, {0, 0}, {100, 0}, defaults, {0, 0, 0, 1}},
        {"reversed first pixel", 0, 0, {0, 0}, {100, 0}, defaults.WithReversed(true), {0, 0, 0, 1}},
        {"middle pixel, t 0.505", 50, 0, {0, 0}, {100, 0}, toWhite, {129, 129, 129, 255}},
        {"before the start", -20, 0, {0, 0}, {100, 0}, toWhite, {0, 0, 0, 255}},
        {"past the end", 300, 7, {0, 0}, {100, 0}, toWhite, {255, 255, 255, 255}},
        {"projection onto a diagonal", 10, 10, {0, 0}, {100, 100}, toWhite, {27, 27, 27, 255}},
        {"equal points give the end", 5, 5, {3, 3}, {3, 3}, toWhite, {255, 255, 255, 255}},
        {"equal points, radial", 5, 5, {3, 3}, {3, 3}, radial, {255, 255, 255, 255}},
        {"radial centre", 49, 49, {50, 50}, {100, 50}, radial, {4, 4, 4, 255}},
        {"radial just inside", 98, 50, {50, 50}, {100, 50}, radial, {247, 247, 247, 255}},
        {"radial at the radius", 99, 50, {50, 50}, {100, 50}, radial, {252, 252, 252, 255}},
        {"radial beyond", 0, 0, {50, 50}, {100, 50}, radial, {255, 255, 255, 255}},
        {"coordinates that overflow", 0, 0, {-1e300, 0}, {1e300, 0}, toWhite, {255, 255, 255, 255}},
        {"infinite points", 0, 0, {-Inf, 0}, {Inf, 0}, toWhite, {255, 255, 255, 255}},
        {"NaN points", 0, 0, {NaN, 0}, {1, 0}, toWhite, {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientTool::ColorAt(c.X, c.Y, c.From, c.To, c.Settings), c.Expected) << c.Name;
    EXPECT_EQ(GradientTool::Between(0, 255, 0.5), 128);
    EXPECT_EQ(GradientTool::Between(255, 0, 0.5), 128);
    EXPECT_EQ(GradientTool::Between(10, 20, 2), 30);  // the caller clamps t; Between only clamps bytes
}

TEST(GradientToolTest, DrawsOverTheLayerAndHonoursOpacity) {
    LiveBufferCheck live;
    PixelBufferRef white = Filled(100, 1, 255, 255, 255, 255);
    PixelBufferRef drawn =
        GradientTool::Draw(white.Get(), 100, 1, {0, 0}, {100, 0}, GradientSettings{});
    // Opaque black at alpha 254 over white: 255 * (1 - 254/255) = 1.
    EXPECT_EQ(GetPixel(*drawn, 0, 0), (Rgba{1, 1, 1, 255}));
    EXPECT_EQ(GetPixel(*drawn, 99, 0), (Rgba{254, 254, 254, 255}));
    EXPECT_EQ(GetPixel(*white, 0, 0), (Rgba{255, 255, 255, 255})) << "the target is never changed";

    const GradientSettings half =
        GradientSettings{}.WithStyle(GradientStyle::ForegroundToBackground).WithOpacity(0.5);
    PixelBufferRef fresh = GradientTool::Draw(nullptr, 100, 1, {0, 0}, {100, 0}, half);
    for (int x : {0, 50, 99}) EXPECT_EQ(GetPixel(*fresh, x, 0).A, 128) << x;
    EXPECT_EQ(GetPixel(*fresh, 99, 0).R, 127);  // straight 254 at half strength, premultiplied
}

TEST(GradientToolTest, SelectionLimitsTheDrawing) {
    LiveBufferCheck live;
    const GradientSettings opaque = GradientSettings{}.WithStyle(GradientStyle::ForegroundToBackground);
    // A selection off the canvas covers nothing: the copy comes back unchanged.
    const DocumentSelection away = DocumentSelection::Rectangle({50, 50, 10, 10});
    PixelBufferRef pattern = PatternImage(20, 10, 3);
    PixelBufferRef same = GradientTool::Draw(pattern.Get(), 20, 10, {0, 0}, {20, 0}, opaque, &away);
    EXPECT_EQ(PixelBytes(*same), PixelBytes(*pattern));
    // Without a target, pixels outside the selection stay transparent; a half-covered edge column is
    // painted at half strength.
    const DocumentSelection box = DocumentSelection::Rectangle({2.5, 2, 5, 3});
    PixelBufferRef drawn = GradientTool::Draw(nullptr, 20, 10, {0, 0}, {20, 0}, opaque, &box);
    EXPECT_EQ(GetPixel(*drawn, 1, 3).A, 0);
    EXPECT_EQ(GetPixel(*drawn, 2, 3).A, 128);
    EXPECT_EQ(GetPixel(*drawn, 4, 3).A, 255);
    EXPECT_EQ(GetPixel(*drawn, 4, 5).A, 0);
    EXPECT_EQ(GetPixel(*drawn, 8, 3).A, 0);
}

TEST(GradientToolTest, BadNumbersPaintNothingOrFailClearly) {
    LiveBufferCheck live;
    PixelBufferRef pattern = PatternImage(8, 8, 5);
    const std::vector<uint8_t> before = PixelBytes(*pattern);
    for (const Point bad : {Point{NaN, 0}, Point{0, Inf}, Point{-Inf, -Inf}}) {
        PixelBufferRef a = GradientTool::Draw(pattern.Get(), 8, 8, bad, {4, 4}, {});
        PixelBufferRef b = GradientTool::Draw(pattern.Get(), 8, 8, {4, 4}, bad, {});
        EXPECT_EQ(PixelBytes(*a), before);
        EXPECT_EQ(PixelBytes(*b), before);
    }
    PixelBufferRef nan = GradientTool::Draw(pattern.Get(), 8, 8, {0, 0}, {8, 8}, GradientSettings{}.WithOpacity(NaN));
    EXPECT_EQ(PixelBytes(*nan), before);
    // Huge but finite points are drawn (their squares overflow, so every pixel takes the end colour),
    // without undefined behaviour.
    PixelBufferRef huge = GradientTool::Draw(
        nullptr, 8, 8, {-1e300, 0}, {1e300, 1e300},
        GradientSettings{}.WithKind(GradientKind::Radial).WithStyle(GradientStyle::ForegroundToBackground));
    EXPECT_EQ(GetPixel(*huge, 3, 3).A, 255);
    ExpectThrow<ArgumentOutOfRangeError>([] { GradientTool::Draw(nullptr, 0, 8, {0, 0}, {1, 1}, {}); });
}

// The row kernel behind Draw and Paint must give exactly the bytes of Painting::Fill with ColorAt, at
// any thread count, for every kind, style, direction and opacity, on soft coverage over varied pixels.
TEST(GradientToolTest, FastPathMatchesThePerPixelReference) {
    LiveBufferCheck live;
    constexpr int W = 67, H = 23;
    std::vector<uint8_t> coverage(W * H);
    for (int i = 0; i < W * H; ++i) coverage[i] = uint8_t(PixelKernels::HashMix(uint32_t(i) * 7 + 1) >> 24);
    for (int i = 0; i < W; ++i) coverage[i] = 255;  // one fully covered row
    const GradientSettings base = GradientSettings{}.WithFrom({200, 30, 90, 255}).WithTo({10, 240, 60, 128});
    const GradientSettings settings[] = {
        base,
        base.WithStyle(GradientStyle::ForegroundToBackground),
        base.WithStyle(GradientStyle::ForegroundToBackground).WithReversed(true).WithOpacity(0.37),
        base.WithKind(GradientKind::Radial),
        base.WithKind(GradientKind::Radial).WithStyle(GradientStyle::ForegroundToBackground).WithOpacity(0.8),
    };
    const std::pair<Point, Point> lines[] = {
        {{3.3, 4.1}, {60.7, 19.2}}, {{50, 10}, {5, 2}}, {{30, 11}, {30, 11}}, {{-1e300, 5}, {1e300, 7}}, {{33.5, 0}, {33.5, 40}}};
    for (int threads : {1, 0}) {
        SetParallelism(threads);
        for (const GradientSettings& s : settings) {
            for (const auto& [from, to] : lines) {
                PixelBufferRef fast = PatternImage(W + 4, H + 2, 11, -1);
                PixelBufferRef slow = PatternImage(W + 4, H + 2, 11, -1);
                const PixelRect region{-2, 1, W, H};  // partly off the left edge
                GradientTool::Paint(*fast, region, coverage, from, to, s);
                Painting::Fill(*slow, region, coverage,
                               [&](int32_t x, int32_t y) { return GradientTool::ColorAt(x, y, from, to, s); }, s.Opacity);
                EXPECT_EQ(PixelBytes(*fast), PixelBytes(*slow)) << s.ToString() << " " << from.ToString();
            }
        }
    }
    SetParallelism(0);
    // Large areas take the strength table; its bytes are the same.
    std::vector<uint8_t> wide(520 * 512);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint8_t(PixelKernels::HashMix(uint32_t(i) * 3 + 5) >> 24);
    for (const GradientSettings& s : {settings[2], settings[4]}) {
        PixelBufferRef fast = PatternImage(520, 512, 12, -1);
        PixelBufferRef slow = PatternImage(520, 512, 12, -1);
        const Point from{20.5, 30}, to{400, 470.25};
        GradientTool::Paint(*fast, {0, 0, 520, 512}, wide, from, to, s);
        Painting::Fill(*slow, {0, 0, 520, 512}, wide,
                       [&](int32_t x, int32_t y) { return GradientTool::ColorAt(x, y, from, to, s); }, s.Opacity);
        EXPECT_EQ(PixelBytes(*fast), PixelBytes(*slow)) << s.ToString();
    }
}

// The one-colour fill runs through the same kernel family; its bytes equal the per-pixel form.
TEST(PaintingTest, OneColourFillMatchesThePerPixelForm) {
    LiveBufferCheck live;
    constexpr int W = 131, H = 9;
    std::vector<uint8_t> coverage(W * H);
    for (int i = 0; i < W * H; ++i) coverage[i] = uint8_t(PixelKernels::HashMix(uint32_t(i) + 99) >> 24);
    for (const Rgba colour : {Rgba{255, 255, 255, 255}, Rgba{17, 200, 99, 77}, Rgba{0, 0, 0, 1}}) {
        for (double opacity : {1.0, 0.5, 0.003}) {
            PixelBufferRef fast = PatternImage(W, H, 2, -1);
            PixelBufferRef slow = PatternImage(W, H, 2, -1);
            Painting::Fill(*fast, {0, 0, W, H}, coverage, colour, opacity);
            Painting::Fill(*slow, {0, 0, W, H}, coverage, [&](int32_t, int32_t) { return colour; }, opacity);
            EXPECT_EQ(PixelBytes(*fast), PixelBytes(*slow)) << colour.ToString() << " " << opacity;
        }
    }
}

TEST(GradientSettingsTest, RecordBehaviour) {
    const GradientSettings a;
    EXPECT_EQ(a.ToString(),
              "GradientSettings { Kind = Linear, From = Rgba { R = 0, G = 0, B = 0, A = 255 }, To = Rgba { R = 255, "
              "G = 255, B = 255, A = 255 }, Style = ForegroundToTransparent, Reversed = False, Opacity = 1 }");
    EXPECT_EQ(a.WithOpacity(NaN), a.WithOpacity(NaN));
    EXPECT_EQ(a.WithOpacity(NaN).Hash(), a.WithOpacity(NaN).Hash());
    EXPECT_NE(a, a.WithReversed(true));
    const auto [start, end] = a.WithFrom({1, 2, 3, 200}).Colours();
    EXPECT_EQ(start, (Rgba{1, 2, 3, 200}));
    EXPECT_EQ(end, (Rgba{1, 2, 3, 0}));
    const auto [rs, re] = a.WithStyle(GradientStyle::ForegroundToBackground).WithReversed(true).Colours();
    EXPECT_EQ(rs, Rgba::White());
    EXPECT_EQ(re, Rgba::Black());
}

}  // namespace
}  // namespace ormolite
