/*
 * Checks that Normalized clamps each numeric field of FilterSettings to its range and replaces NaN
 * or infinity with that field's default. Seed, flags, adjustment and background settings pass
 * through unchanged. The tests also cover value equality, where NaN equals NaN and 0 equals -0
 * with matching hashes, the printed form of the defaults, and the names printed for FilterKind and
 * BackgroundQuality.
 */
#include "core/model/FilterSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ormolite {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FilterSettings, NormalizedClampsEachNumberAndReplacesNonFiniteOnes) {
    struct Case {
        const char* name;
        // A pointer to a double member lets one table drive all nine fields through the same
        // checks.
        double FilterSettings::* member;
        // low and high are the range ends; replacement is the value for non-finite input, which
        // equals the field's default in the printed form below.
        double low, high, replacement;
    } cases[] = {
        {"Radius", &FilterSettings::Radius, 0.1, 250, 1},
        {"Angle", &FilterSettings::Angle, -90, 90, 0},
        {"Distance", &FilterSettings::Distance, 1, 2000, 10},
        {"Amount", &FilterSettings::Amount, 0.1, 400, 10},
        {"Distortion", &FilterSettings::Distortion, -100, 100, 0},
        {"Strength", &FilterSettings::Strength, -100, 100, 50},
        {"TwirlAngle", &FilterSettings::TwirlAngle, -999, 999, 50},
        {"Wavelength", &FilterSettings::Wavelength, 2, 999, 120},
        {"Amplitude", &FilterSettings::Amplitude, 0, 999, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets one field on default settings and reads it back after normalizing.
        const auto normal = [&](double v) {
            FilterSettings s;
            s.*c.member = v;
            return s.Normalized().*c.member;
        };
        EXPECT_EQ(normal(c.low - 1), c.low);
        // A value 1e9 above the top must still land on the top.
        EXPECT_EQ(normal(c.high + 1e9), c.high);
        EXPECT_EQ(normal((c.low + c.high) / 2), (c.low + c.high) / 2);
        for (double bad : {kNaN, kInf, -kInf}) EXPECT_EQ(normal(bad), c.replacement);
    }
    // The printed example: Radius NaN, Distance 0, Amount 1,000 and Wavelength -5.
    const FilterSettings s =
        FilterSettings().WithRadius(kNaN).WithDistance(0).WithAmount(1000).WithWavelength(-5).Normalized();
    EXPECT_EQ(s.Radius, 1);
    EXPECT_EQ(s.Distance, 1);
    EXPECT_EQ(s.Amount, 400);
    EXPECT_EQ(s.Wavelength, 2);
    // A negative zero amplitude becomes a plain zero; the other members are kept as they are.
    EXPECT_FALSE(std::signbit(FilterSettings().WithAmplitude(-0.0).Normalized().Amplitude));
    const FilterSettings odd = FilterSettings()
                                   .WithSeed(77)
                                   .WithToPolar(true)
                                   .WithGaussian(false)
                                   .WithAdjustment(LayerAdjustment(AdjustmentKind::Grain))
                                   .WithBackground(BackgroundSettings().WithRefine(kNaN));
    // This holds even with a NaN refine inside, because NaN values compare equal, as the next test
    // checks.
    EXPECT_EQ(odd.Normalized(), odd);
}

TEST(FilterSettings, DefaultsEqualityAndPrintedForm) {
    const FilterSettings s;
    EXPECT_EQ(s.ToString(),
              "FilterSettings { Radius = 1, Angle = 0, Distance = 10, Amount = 10, Gaussian = True, "
              "Monochromatic = False, Distortion = 0, Strength = 50, TwirlAngle = 50, Wavelength = 120, "
              "Amplitude = 10, ToPolar = False, Adjustment = , Seed = 0, Background = BackgroundSettings { "
              "Quality = Basic, Refine = 12, Contrast = 25, ShiftEdge = 0 } }");
    // NaN fields still make equal settings with equal hashes.
    EXPECT_EQ(s.WithRadius(kNaN), s.WithRadius(kNaN));
    EXPECT_EQ(s.WithRadius(kNaN).Hash(), s.WithRadius(kNaN).Hash());
    // Zero and negative zero are equal and hash alike.
    EXPECT_EQ(s.WithAngle(0.0), s.WithAngle(-0.0));
    EXPECT_EQ(s.WithAngle(0.0).Hash(), s.WithAngle(-0.0).Hash());
    EXPECT_NE(s, s.WithSeed(1));
    EXPECT_NE(s, s.WithBackground(s.Background.WithQuality(BackgroundQuality::Advanced)));
    // The adjustment starts absent and prints as empty; setting even a default LayerAdjustment
    // makes it present, so the settings differ.
    EXPECT_NE(s, s.WithAdjustment(LayerAdjustment()));
    EXPECT_NE(s.Hash(), s.WithSeed(1).Hash());
    EXPECT_EQ(BackgroundSettings().WithContrast(kNaN), BackgroundSettings().WithContrast(kNaN));
}

TEST(FilterSettings, KindAndQualityNames) {
    const char* names[] = {"Adjustment", "GaussianBlur", "MotionBlur", "AddNoise", "LensCorrection",
                           "Pinch", "Spherize", "Twirl", "Wave", "PolarCoordinates"};
    // Kinds are numbered 0 to 9 in this order, and a value with no name prints as its number.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ToString(static_cast<FilterKind>(i)), names[i]);
    EXPECT_EQ(ToString(static_cast<FilterKind>(12)), "12");
    EXPECT_EQ(ToString(BackgroundQuality::Advanced), "Advanced");
    EXPECT_EQ(ToString(static_cast<BackgroundQuality>(-1)), "-1");
}

}  // namespace
}  // namespace ormolite
