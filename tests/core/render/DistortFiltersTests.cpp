/*
 * Tests DistortFilters. Run resamples a buffer through one of five distortions: Pinch, Spherize,
 * Twirl, Wave and PolarCoordinates. The *Source functions give, for each output point, the source
 * point that is sampled. The mapping tests derive each forward map separately, push sample points
 * through it, and expect the filter's own mapping to bring them back. Pixel tests check several
 * things: settings that move nothing, refusal of other kinds, where a single dot lands, how far
 * the twirl reaches, transparent corners after polar mapping, scaling of wave measures, and equal
 * bytes at every thread count.
 */
#include "core/render/DistortFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/base/ParallelFor.h"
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
using testing::SetPixel;

constexpr double kPi = 3.141592653589793;

// The scale defaults to 1, so the settings are used as given.
PixelBufferRef Distorted(const PixelBufferRef& source, FilterKind kind, const FilterSettings& s, double scale = 1) {
    return DistortFilters::Run(source.Get(), kind, s, scale);
}

TEST(DistortFilters, SettingsThatMoveNothingGiveAnUnchangedCopy) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(23, 17, 6, -1);
    struct Case {
        FilterKind kind;
        FilterSettings settings;
    } cases[] = {
        {FilterKind::Pinch, FilterSettings().WithStrength(0)},
        {FilterKind::Spherize, FilterSettings().WithStrength(0)},
        {FilterKind::Twirl, FilterSettings().WithTwirlAngle(0)},
        {FilterKind::Wave, FilterSettings().WithAmplitude(0)},
    };
    for (const Case& c : cases) {
        PixelBufferRef out = Distorted(source, c.kind, c.settings);
        // Even when nothing moves, Run returns a new buffer rather than the source.
        EXPECT_NE(out.Get(), source.Get());
        EXPECT_EQ(PixelBytes(*out), PixelBytes(*source)) << ToString(c.kind);
    }
    // A single pixel lies at the centre of its ellipse and stays.
    PixelBufferRef one = Filled(1, 1, 10, 20, 30, 40);
    // In a 1 x 1 buffer the pixel centre is the ellipse centre, so no strength can move it.
    for (FilterKind kind : {FilterKind::Pinch, FilterKind::Spherize}) {
        for (double strength : {100.0, -100.0, 37.0})
            EXPECT_EQ(GetPixel(*Distorted(one, kind, FilterSettings().WithStrength(strength)), 0, 0),
                      (Rgba{10, 20, 30, 40}));
    }
}

TEST(DistortFilters, OtherKindsAreRefusedByName) {
    LiveBufferCheck check;
    PixelBufferRef source = PixelBuffer::Allocate(4, 4);
    for (auto [kind, text] : {std::pair{FilterKind::GaussianBlur, "GaussianBlur is not a distortion"},
                              std::pair{FilterKind::LensCorrection, "LensCorrection is not a distortion"},
                              std::pair{static_cast<FilterKind>(12), "12 is not a distortion"}}) {
        const ArgumentError e =
            ExpectThrow<ArgumentError>([&] { DistortFilters::Run(source.Get(), kind, FilterSettings(), 1); });
        EXPECT_EQ(std::string(e.what()), text);
        EXPECT_EQ(e.ParamName(), "kind");
    }
}

// Each mapping checked against an inverse derived separately: the forward map (where a source point
// lands) of every sample point, mapped back by the filter's own mapping, must give the point again.
TEST(DistortFilters, MappingsUndoTheirInverses) {
    // For 200 x 100 the tests use centre (100, 50) with radii 100 across and 50 down.
    const DistortFilters::Geometry g = DistortFilters::Geometry::Of(200, 100);
    std::vector<Point> samples;
    // This gives 12 columns and 11 rows of samples, none on a pixel edge.
    for (double x = 3.5; x < 200; x += 17) {
        for (double y = 2.5; y < 100; y += 9) samples.push_back({x, y});
    }
    // Twirl: a source point at distance d turns by +alpha (1 - d)^2 about the centre.
    const double alpha = 123 * kPi / 180;
    for (const Point& q : samples) {
        // The distance is divided by 50, the smaller radius, so the twirl covers the inscribed
        // disc and d = 1 is its rim.
        const double dx = q.X - 100, dy = q.Y - 50, d = std::hypot(dx, dy) / 50;
        // Outside the disc a point does not turn.
        const double t = d >= 1 ? 0 : alpha * (1 - d) * (1 - d);
        const Point p{100 + dx * std::cos(t) - dy * std::sin(t), 50 + dx * std::sin(t) + dy * std::cos(t)};
        const Point back = DistortFilters::TwirlSource(g, alpha, p.X, p.Y);
        EXPECT_NEAR(back.X, q.X, 1e-9);
        EXPECT_NEAR(back.Y, q.Y, 1e-9);
    }
    // Polar coordinates: each direction undoes the other inside the ellipse.
    for (const Point& q : samples) {
        // The false direction maps one way and the true direction maps back, so the pair must give
        // the start point again.
        const Point p = DistortFilters::PolarSource(g, false, q.X, q.Y);
        const Point back = DistortFilters::PolarSource(g, true, p.X, p.Y);
        EXPECT_NEAR(back.X, q.X, 1e-7);
        EXPECT_NEAR(back.Y, q.Y, 1e-7);
    }
    // Pinch and spherize keep the direction from the centre and move the normalised radius monotonically:
    // the forward radius is found by bisection on the mapping's own profile.
    for (double strength : {0.8, -0.6}) {
        for (auto source : {&DistortFilters::PinchSource, &DistortFilters::SpherizeSource}) {
            // The normalised source radius for a point at normalised radius l along the positive x
            // axis. Because direction is kept, this one profile serves every direction.
            const auto radial = [&](double l) { return (source(g, strength, 100 + l * 100, 50).X - 100) / 100; };
            for (const Point& q : samples) {
                const double u = (q.X - 100) / 100, v = (q.Y - 50) / 50, lq = std::hypot(u, v);
                // Points near the rim or the centre are skipped, since the bisection target or the
                // direction u / lq becomes unreliable there.
                if (lq >= 0.999 || lq < 1e-3) continue;
                double lo = 0, hi = 1;
                // Each step halves [0, 1]. 80 steps go far below double precision, which only
                // works if the profile rises with l.
                for (int i = 0; i < 80; ++i) ((radial((lo + hi) / 2) < lq) ? lo : hi) = (lo + hi) / 2;
                const double l = (lo + hi) / 2;
                // The point at radius l in q's direction, scaled back by the two radii.
                const Point p{100 + u / lq * l * 100, 50 + v / lq * l * 50};
                const Point back = source(g, strength, p.X, p.Y);
                EXPECT_NEAR(back.X, q.X, 1e-6);
                EXPECT_NEAR(back.Y, q.Y, 1e-6);
            }
        }
    }
    // Wave: the forward point solves p = q - A (sin(k p.y), sin(k p.x)), found by fixed-point steps.
    const double a = 6, k = 2 * kPi / 90;
    for (const Point& q : samples) {
        Point p = q;
        for (int i = 0; i < 200; ++i) p = {q.X - a * std::sin(k * p.Y), q.Y - a * std::sin(k * p.X)};
        const Point back = DistortFilters::WaveSource(a, k, p.X, p.Y);
        EXPECT_NEAR(back.X, q.X, 1e-9);
        EXPECT_NEAR(back.Y, q.Y, 1e-9);
    }
}

// A lone opaque pixel lands where the forward map sends its centre.
TEST(DistortFilters, ADotLandsWhereTheForwardMapSendsIt) {
    LiveBufferCheck check;
    PixelBufferRef dot = PixelBuffer::Allocate(200, 100);
    // The centre of pixel (130, 50).
    const Point q{130.5, 50.5};
    SetPixel(*dot, 130, 50, 255, 255, 255, 255);
    const auto brightest = [](PixelBuffer& b) {
        Point best{};
        int value = -1;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (GetPixel(b, x, y).A > value) value = GetPixel(b, x, y).A, best = {x + 0.5, y + 0.5};
        return best;
    };
    // d = 30.504 / 50 ≈ 0.610, so the turn is (π / 2) x 0.390² ≈ 0.239 rad.
    const double alpha = 90 * kPi / 180, d = std::hypot(30.5, 0.5) / 50, t = alpha * (1 - d) * (1 - d);
    const Point twirled{100 + 30.5 * std::cos(t) - 0.5 * std::sin(t), 50 + 30.5 * std::sin(t) + 0.5 * std::cos(t)};
    PixelBufferRef out = Distorted(dot, FilterKind::Twirl, FilterSettings().WithTwirlAngle(90));
    const Point found = brightest(*out);
    // A tolerance of one pixel allows for the resampling of a lone pixel.
    EXPECT_NEAR(found.X, twirled.X, 1.0);
    EXPECT_NEAR(found.Y, twirled.Y, 1.0);
    // Rectangular to polar: column 130.5 of 200 becomes the ray 234.9 degrees clockwise from the top, row
    // 50.5 of 100 the circle about half way out.
    const double angle = q.X / 200 * 2 * kPi, r = q.Y / 100;
    PixelBufferRef toPolar = Distorted(dot, FilterKind::PolarCoordinates, FilterSettings().WithToPolar(true));
    // A positive sine for x and a negative cosine for y start at the top and go clockwise in
    // y-down coordinates.
    const Point expected{100 + r * 100 * std::sin(angle), 50 - r * 50 * std::cos(angle)};
    const Point landed = brightest(*toPolar);
    EXPECT_NEAR(landed.X, expected.X, 1.0);
    EXPECT_NEAR(landed.Y, expected.Y, 1.0);
}

TEST(DistortFilters, TwirlTurnsOnlyTheInscribedDisc) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(200, 100, 12);
    PixelBufferRef out = Distorted(source, FilterKind::Twirl, FilterSettings().WithTwirlAngle(200));
    // Each point lies outside the radius-50 disc, for example (152, 50) is 52 away from the
    // centre, so it must equal the source.
    for (auto [x, y] : {std::pair{0, 0}, {199, 99}, {40, 5}, {160, 90}, {100 + 52, 50}})
        EXPECT_EQ(GetPixel(*out, x, y), GetPixel(*source, x, y)) << x << "," << y;
    const DistortFilters::Geometry g = DistortFilters::Geometry::Of(200, 100);
    const double alpha = 200 * kPi / 180;
    // Near the rim hardly any turn, near the centre almost the full angle.
    const Point rim = DistortFilters::TwirlSource(g, alpha, 149.5, 50);
    // At x 149.5, d = 0.99, so the turn is α x 0.01², about 0.00035 rad, inside the 0.001
    // tolerance.
    EXPECT_NEAR(std::atan2(rim.Y - 50, rim.X - 100), 0, 0.001);
    const Point middle = DistortFilters::TwirlSource(g, alpha, 100.5, 50);
    // At x 100.5, d = 0.01. The source is turned back by α x 0.99², about 3.42 rad. atan2 gives
    // values in (-π, π], so 2π is added to make the expected angle.
    EXPECT_NEAR(std::atan2(middle.Y - 50, middle.X - 100), -alpha * 0.99 * 0.99 + 2 * kPi, 1e-9);
}

TEST(DistortFilters, PolarToPolarLeavesTheCornersTransparent) {
    LiveBufferCheck check;
    PixelBufferRef opaque = Filled(60, 40, 255, 255, 255, 255);
    PixelBufferRef out = Distorted(opaque, FilterKind::PolarCoordinates, FilterSettings().WithToPolar(true));
    // The corners lie outside the ellipse that the rectangle is mapped onto, so nothing is sampled
    // there.
    for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {0, 39}, {59, 39}}) EXPECT_EQ(GetPixel(*out, x, y).A, 0);
    // (30, 30) is about half way between the centre (30, 20) and the bottom of the ellipse, so it
    // is inside and opaque.
    EXPECT_EQ(GetPixel(*out, 30, 30).A, 255);
}

TEST(DistortFilters, WaveMeasuresFollowTheScale) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(64, 48, 3, -1);
    // Amplitude and wavelength are multiplied by the scale, 10 x 0.5 = 5 and 120 x 0.5 = 60, so
    // this must match the direct settings byte for byte.
    PixelBufferRef half = Distorted(source, FilterKind::Wave, FilterSettings().WithAmplitude(10).WithWavelength(120), 0.5);
    PixelBufferRef direct = Distorted(source, FilterKind::Wave, FilterSettings().WithAmplitude(5).WithWavelength(60));
    EXPECT_EQ(PixelBytes(*half), PixelBytes(*direct));
    // The scale touches nothing else.
    PixelBufferRef pinchHalf = Distorted(source, FilterKind::Pinch, FilterSettings(), 0.5);
    PixelBufferRef pinch = Distorted(source, FilterKind::Pinch, FilterSettings());
    EXPECT_EQ(PixelBytes(*pinchHalf), PixelBytes(*pinch));
}

TEST(DistortFilters, RowsGiveTheSameBytesAtEveryThreadCount) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(300, 200, 5, -1);
    for (FilterKind kind : {FilterKind::Pinch, FilterKind::Spherize, FilterKind::Twirl, FilterKind::Wave,
                            FilterKind::PolarCoordinates}) {
        std::vector<std::vector<uint8_t>> results;
        // Parallelism 1, 4 and 0. The value 0 is also what is set again after the loop, so later
        // tests see it.
        for (int threads : {1, 4, 0}) {
            SetParallelism(threads);
            results.push_back(PixelBytes(*Distorted(source, kind, FilterSettings().WithStrength(-70))));
        }
        SetParallelism(0);
        // Splitting rows among threads must not change any byte.
        EXPECT_EQ(results[0], results[1]) << ToString(kind);
        EXPECT_EQ(results[0], results[2]) << ToString(kind);
    }
}

}  // namespace
}  // namespace ormolite
