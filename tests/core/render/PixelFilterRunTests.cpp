// PixelFilters beyond the Gaussian blur: Run, Reach, motion blur, lens, Confine, Bilinear.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/core/render/MotionBlurReference.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PixelFilterRun, ReachFollowsTheNormalizedSettings) {
    struct Case {
        FilterKind kind;
        FilterSettings settings;
        int32_t reach;
    } cases[] = {
        {FilterKind::GaussianBlur, FilterSettings().WithRadius(1), 5},
        {FilterKind::GaussianBlur, FilterSettings().WithRadius(10), 32},
        {FilterKind::GaussianBlur, FilterSettings().WithRadius(kNaN), 5},
        {FilterKind::GaussianBlur, FilterSettings().WithRadius(1e9), 752},
        {FilterKind::MotionBlur, FilterSettings().WithDistance(10), 7},
        {FilterKind::MotionBlur, FilterSettings().WithDistance(5000), 1002},
        {FilterKind::Wave, FilterSettings().WithAmplitude(10), 11},
        {FilterKind::Wave, FilterSettings().WithAmplitude(-4), 1},
        {FilterKind::Pinch, FilterSettings(), 0},
        {FilterKind::AddNoise, FilterSettings(), 0},
        {static_cast<FilterKind>(40), FilterSettings(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelFilters::Reach(c.kind, c.settings), c.reach) << c.settings.ToString();
}

TEST(PixelFilterRun, BilinearMixesNeighboursAndReadsZeroOutside) {
    LiveBufferCheck check;
    PixelBufferRef b = PixelBuffer::Allocate(3, 2);
    SetPixel(*b, 0, 0, 10, 20, 30, 40);
    SetPixel(*b, 1, 0, 11, 21, 31, 41);
    SetPixel(*b, 0, 1, 100, 100, 100, 100);
    struct Case {
        double x, y;
        Rgba expected;
    } cases[] = {
        {0.5, 0.5, {10, 20, 30, 40}},      // a pixel centre is the pixel
        {1.0, 0.5, {11, 21, 31, 41}},      // (10 + 11) / 2 = 10.5 rounds away from zero
        {0.5, 1.0, {55, 60, 65, 70}},      // halfway down
        {0.0, 0.5, {5, 10, 15, 20}},       // half a pixel outside: the outside counts as 0
        {-3.0, 0.5, {0, 0, 0, 0}},         // far outside
        {kNaN, 0.5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[4];
        PixelFilters::Bilinear(*b, c.x, c.y, out);
        EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), c.expected) << c.x << "," << c.y;
    }
}

// The motion blur straight from its definition: taps t_h = h d / n - d / 2, each a rounded Bilinear
// sample along (cos, -sin), the sums divided by the tap count.
std::vector<uint8_t> ReferenceMotion(PixelBuffer& source, double d, double angle) {
    const double theta = angle * 3.141592653589793 / 180;
    const int n = int(std::ceil(d));
    std::vector<uint8_t> out;
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (int h = 0; h <= n; ++h) {
                const double t = h * (d / n) - d / 2;
                uint8_t s[4];
                PixelFilters::Bilinear(source, x + 0.5 + t * std::cos(theta), y + 0.5 - t * std::sin(theta), s);
                for (int c = 0; c < 4; ++c) sums[c] += s[c];
            }
            const double a = RoundHalfAway(sums[3] / (n + 1));
            for (int c = 0; c < 3; ++c) out.push_back(uint8_t(std::min(a, RoundHalfAway(sums[c] / (n + 1)))));
            out.push_back(uint8_t(a));
        }
    return out;
}

TEST(PixelFilterRun, MotionBlurMatchesTheDefinition) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(31, 17, 4, -1);
    for (double d : {1.5, 2.0, 7.3, 40.0})
        for (double angle : {0.0, 30.0, -45.0, 90.0}) {
            PixelBufferRef blurred = PixelFilters::MotionBlur(source.Get(), d, angle);
            EXPECT_EQ(PixelBytes(*blurred), ReferenceMotion(*source, d, angle)) << d << " at " << angle;
        }
    // Inside clear margins, as a filtered layer is grown, with blurs long enough to carry pixels across them.
    PixelBufferRef framed = source->CopyRegion({-20, -15, 71, 47});
    for (double d : {9.5, 33.0})
        for (double angle : {0.0, 17.0, 90.0, -70.0}) {
            PixelBufferRef blurred = PixelFilters::MotionBlur(framed.Get(), d, angle);
            EXPECT_EQ(PixelBytes(*blurred), ReferenceMotion(*framed, d, angle)) << d << " at " << angle << " framed";
        }
    PixelBufferRef clear = PixelBuffer::Allocate(9, 7);
    EXPECT_EQ(PixelBytes(*PixelFilters::MotionBlur(clear.Get(), 5, 10)), PixelBytes(*clear));
    // Distance 1.5 has three taps at -0.75, 0 and 0.75: a lone pixel spreads one pixel each way along x.
    PixelBufferRef dot = PixelBuffer::Allocate(5, 3);
    SetPixel(*dot, 2, 1, 90, 90, 90, 90);
    PixelBufferRef spread = PixelFilters::MotionBlur(dot.Get(), 1.5, 0);
    EXPECT_EQ(GetPixel(*spread, 1, 1).A, 23);  // round(68 / 3): the tap at +0.75 reads 0.75 of the dot (67.5 -> 68)
    EXPECT_EQ(GetPixel(*spread, 3, 1).A, 23);
    EXPECT_EQ(GetPixel(*spread, 2, 1).A, 45);  // round((23 + 90 + 23) / 3)
    EXPECT_EQ(GetPixel(*spread, 0, 1).A, 0);
    EXPECT_EQ(GetPixel(*spread, 2, 0).A, 0);
    // At 90 degrees the line of taps stands upright.
    PixelBufferRef upright = PixelFilters::MotionBlur(dot.Get(), 1.5, 90);
    EXPECT_EQ(GetPixel(*upright, 2, 0).A, 23);
    EXPECT_EQ(GetPixel(*upright, 1, 1).A, 0);
}

// The blur runs tap by tap over tiles and sums whole rows of rounded samples at once; its bytes must be
// those of the per-pixel form for every input: clear, partly and fully opaque pixels, content against the
// edges or inside clear margins, buffers of one row or one column, images larger than a tile, whole and
// fractional distances (the whole ones at 0 degrees take the running-sum form), and angles whose cosine or
// sine is a rounding error away from 0, where the tiny offset moves samples only near the origin. Every
// inner loop this processor runs (eight, four or two doubles wide) is held to the same bytes.
TEST(PixelFilterRun, MotionBlurKeepsTheBytesOfThePerPixelForm) {
    LiveBufferCheck check;
    const std::vector<double> distances = {1.5, 2, 3, 7.3, 25, 40.5};
    const std::vector<double> fewer = {4, 33};  // keeps the per-pixel form's time down on the large image
    struct Image {
        const char* name;
        PixelBufferRef pixels;
        const std::vector<double>& distances;
    };
    PixelBufferRef partial = PatternImage(37, 23, 11, -1);
    const Image images[] = {
        {"partial alpha", PatternImage(37, 23, 11, -1), distances},
        {"opaque", PatternImage(29, 19, 5), distances},
        {"framed", partial->CopyRegion({-30, -12, 97, 47}), distances},
        {"one row", PatternImage(41, 1, 3, -1), distances},
        {"one column", PatternImage(1, 33, 4, -1), distances},
        {"one pixel", PatternImage(1, 1, 8), distances},
        {"past a tile", PatternImage(270, 40, 6, -1), fewer},
    };
    const double angles[] = {0, -0.0, 90, -90, 45, 30, 33, -33, -70, 89, 0.5, -0.01, 135, 179, 180};
    const std::vector<std::string> paths = PixelFilters::MotionBlurPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), "narrow");
    for (const Image& image : images)
        for (double d : image.distances)
            for (double angle : angles) {
                PixelBufferRef reference = testing::ReferenceMotionBlur(*image.pixels, d, angle);
                for (const std::string& path : paths) {
                    PixelBufferRef fast = PixelFilters::MotionBlurOnPath(image.pixels.Get(), d, angle, path);
                    ASSERT_EQ(PixelBytes(*fast), PixelBytes(*reference)) << image.name << ", " << d << " at " << angle << " on " << path;
                }
            }
    // Distances far past the buffer, so that some taps reach no set pixel at all; and long distances over an
    // odd-sized image larger than a tile both ways, at the angles of the filter sheet's ends and between.
    PixelBufferRef small = PatternImage(12, 9, 2, -1);
    PixelBufferRef odd = PatternImage(301, 67, 13, -1);
    const struct {
        const char* name;
        const PixelBufferRef& pixels;
        std::vector<double> distances, angles;
    } far[] = {
        {"small", small, {100.0, 251.5}, {0.0, 90.0, 33.0, 179.0}},
        {"odd", odd, {120.0, 333.3}, {33.0, -57.0, 90.0, 12.5}},
    };
    for (const auto& image : far)
        for (double angle : image.angles)
            for (double d : image.distances) {
                PixelBufferRef reference = testing::ReferenceMotionBlur(*image.pixels, d, angle);
                for (const std::string& path : paths)
                    EXPECT_EQ(PixelBytes(*PixelFilters::MotionBlurOnPath(image.pixels.Get(), d, angle, path)), PixelBytes(*reference))
                        << image.name << ", " << d << " at " << angle << " on " << path;
            }
}

TEST(PixelFilterRun, MotionBlurOfOneOrLessIsACopyAndThreadsDoNotMatter) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(300, 200, 9, -1);
    for (double d : {1.0, 0.0, -5.0, kNaN}) {
        PixelBufferRef copy = PixelFilters::MotionBlur(source.Get(), d, 20);
        EXPECT_EQ(PixelBytes(*copy), PixelBytes(*source)) << d;
    }
    std::vector<std::vector<uint8_t>> results;
    for (int threads : {1, 3, 0}) {
        SetParallelism(threads);
        PixelBufferRef blurred = PixelFilters::MotionBlur(source.Get(), 12.5, 33);
        results.push_back(PixelBytes(*blurred));
    }
    SetParallelism(0);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(PixelFilterRun, ConfineMixesByLevel) {
    LiveBufferCheck check;
    PixelBufferRef before = Filled(3, 2, 200, 100, 0, 255);
    const auto filteredCopy = [] { return Filled(3, 2, 0, 50, 60, 60); };
    struct Case {
        uint8_t level;
        Rgba expected;
    } cases[] = {
        {255, {0, 50, 60, 60}},
        {0, {200, 100, 0, 255}},
        // ((255 - 128) * 200 + 128 * 0 + 127) / 255 = 100, (127 * 100 + 128 * 50 + 127) / 255 = 75, ...
        {128, {100, 75, 30, 157}},
    };
    for (const Case& c : cases) {
        PixelBufferRef after = filteredCopy();
        std::vector<uint8_t> levels(6, c.level);
        PixelFilters::Confine(*before, *after, levels);
        EXPECT_EQ(GetPixel(*after, 2, 1), c.expected) << int(c.level);
    }
    PixelBufferRef after = filteredCopy();
    std::vector<uint8_t> five(5, 0);
    EXPECT_EQ(std::string(ExpectThrow<ArgumentError>([&] { PixelFilters::Confine(*before, *after, five); }).what()),
              "one level per pixel");
    PixelBufferRef small = PixelBuffer::Allocate(2, 2);
    std::vector<uint8_t> six(6, 0);
    ExpectThrow<ArgumentError>([&] { PixelFilters::Confine(*small, *after, six); });
}

TEST(PixelFilterRun, RunDispatchesWithTheScale) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(40, 30, 2, -1);
    const FilterSettings s = FilterSettings().WithRadius(10).WithDistance(12).WithAngle(20);
    struct Case {
        FilterKind kind;
        double scale;
        PixelBufferRef (*direct)(const PixelBufferPtr&);
    } cases[] = {
        {FilterKind::GaussianBlur, 0.5, [](const PixelBufferPtr& p) { return PixelFilters::GaussianBlur(p, 5); }},
        {FilterKind::GaussianBlur, kNaN, [](const PixelBufferPtr& p) { return PixelFilters::GaussianBlur(p, 10); }},
        {FilterKind::GaussianBlur, -2, [](const PixelBufferPtr& p) { return PixelFilters::GaussianBlur(p, 10); }},
        {FilterKind::MotionBlur, 0.25, [](const PixelBufferPtr& p) { return PixelFilters::MotionBlur(p, 3, 20); }},
        {FilterKind::LensCorrection, 1, [](const PixelBufferPtr& p) { return PixelFilters::Copy(p); }},
        {FilterKind::Adjustment, 1, [](const PixelBufferPtr& p) { return PixelFilters::Copy(p); }},
        {static_cast<FilterKind>(42), 1, [](const PixelBufferPtr& p) { return PixelFilters::Copy(p); }},
    };
    for (const Case& c : cases) {
        PixelBufferRef run = PixelFilters::Run(source.Get(), c.kind, s, c.scale, std::nullopt);
        PixelBufferRef direct = c.direct(source.Get());
        EXPECT_EQ(PixelBytes(*run), PixelBytes(*direct)) << ToString(c.kind) << " at " << c.scale;
        EXPECT_EQ(run->ReferenceCount(), 1);
    }
    // Lens distortion 50 bends by 0.175.
    PixelBufferRef lens =
        PixelFilters::Run(source.Get(), FilterKind::LensCorrection, s.WithDistortion(50), 1, std::nullopt);
    PixelBufferRef direct = PixelFilters::Lens(source.Get(), 0.175);
    EXPECT_EQ(PixelBytes(*lens), PixelBytes(*direct));
    EXPECT_EQ(source->ReferenceCount(), 1);
}

TEST(PixelFilterRun, NegativeLensLeavesTheCornersTransparent) {
    LiveBufferCheck check;
    PixelBufferRef opaque = Filled(40, 30, 255, 255, 255, 255);
    PixelBufferRef squeezed = PixelFilters::Lens(opaque.Get(), -0.35);
    EXPECT_EQ(GetPixel(*squeezed, 0, 0).A, 0);
    EXPECT_EQ(GetPixel(*squeezed, 39, 29).A, 0);
    EXPECT_EQ(GetPixel(*squeezed, 20, 15).A, 255);
}

TEST(PixelFilterRun, AddNoiseKeepsTransparentPixelsAndFollowsTheSeed) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(50, 40, 8, -1);
    const auto noise = [&](uint32_t seed) {
        PixelBufferRef out = PixelFilters::Run(
            source.Get(), FilterKind::AddNoise, FilterSettings().WithAmount(50).WithSeed(seed), 1, std::nullopt);
        return PixelBytes(*out);
    };
    const std::vector<uint8_t> a = noise(3), again = noise(3), other = noise(4), original = PixelBytes(*source);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, other);
    EXPECT_NE(a, original);
    for (size_t i = 0; i < original.size(); i += 4) {
        if (original[i + 3] != 0) continue;
        for (int c = 0; c < 4; ++c) ASSERT_EQ(a[i + c], original[i + c]) << "pixel " << i / 4;
    }
}

// A grain adjustment takes the filter's seed; without a placement the buffer is the layer at 1 / scale.
TEST(PixelFilterRun, AdjustmentTakesTheSeedAndThePlacement) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(64, 48, 1);
    const LayerAdjustment grain = LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings().WithAmount(80));
    const FilterSettings s = FilterSettings().WithAdjustment(grain).WithSeed(99);
    struct Case {
        double scale;
        std::optional<PixelPlacement> placement;
        PixelPlacement expected;
    } cases[] = {
        {1, std::nullopt, {0, 0, 1}},
        {0.5, std::nullopt, {0, 0, 2}},
        {0.5, PixelPlacement{8, 4, 2}, {8, 4, 2}},
    };
    for (const Case& c : cases) {
        PixelBufferRef run =
            PixelFilters::Run(source.Get(), FilterKind::Adjustment, s, c.scale, c.placement);
        PixelBufferRef direct = PixelFilters::Copy(source.Get());
        AdjustmentRendering::Apply(grain.WithGrainSettings(grain.Grain().WithSeed(99)), direct.Get(), c.expected);
        EXPECT_EQ(PixelBytes(*run), PixelBytes(*direct)) << c.scale;
        EXPECT_NE(PixelBytes(*run), PixelBytes(*source));
    }
}

}  // namespace
}  // namespace ormolite
