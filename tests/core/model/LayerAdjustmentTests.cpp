/*
 * Covers the adjustment records: their defaults, and IsValid, which checks every stored setting
 * whatever Kind is chosen. It also covers the Normalized rules that clamp each number and reset
 * non-finite ones, hue-saturation ranges with their default hue bands, equality and hashes by
 * value, and printed forms. Compile-time checks keep distinct record types from comparing with one
 * another. Optional per-kind settings start absent, and accessors such as Exposure() then answer
 * with defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/model/LayerAdjustment.h"

namespace ormolite {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Holds only when a == b compiles for the two types.
template <class A, class B>
concept Comparable = requires(const A& a, const B& b) { a == b; };

// Records of different types never compare, even when their members line up one for one.
static_assert(!Comparable<AdjustmentColor, RangeAdjustment>);
static_assert(!Comparable<ExposureSettings, AdjustmentColor>);
static_assert(!Comparable<CurvePoint, Point>);
static_assert(!Comparable<LayerAdjustment, AdjustmentKind>);
// A kind does not implicitly turn into a whole adjustment.
static_assert(!std::is_convertible_v<AdjustmentKind, LayerAdjustment>);

TEST(LayerAdjustment, DefaultsAndEveryKindAreValid) {
    LayerAdjustment a;
    EXPECT_EQ(a.Kind, AdjustmentKind::Hsv);
    // The optional settings start absent, yet the accessors below still answer with default
    // values.
    EXPECT_FALSE(a.HsvSettings || a.ExposureSettings || a.GradientMapSettings || a.GrainSettings);
    EXPECT_EQ(a.Levels, LevelsSettings());
    EXPECT_EQ(a.Curves, CurvesSettings());
    EXPECT_EQ(a.Exposure(), (ExposureSettings{0, 0, 1}));
    EXPECT_EQ(a.GradientMap().Highlights, (AdjustmentColor{1, 1, 1}));
    EXPECT_EQ(a.Grain(), (GrainSettings{25, 1.5, 50, 0}));
    EXPECT_EQ(a.ResolvedHsv(), HueSaturationSettings::From(0, 0, 0, false, ColorRange::Master));
    EXPECT_TRUE(a.IsValid());
    // For kinds 0 to 5, building from a kind equals the default adjustment with that kind set.
    for (int k = 0; k <= 5; ++k) {
        LayerAdjustment kind(static_cast<AdjustmentKind>(k));
        EXPECT_TRUE(kind.IsValid()) << k;
        EXPECT_EQ(kind, a.WithKind(static_cast<AdjustmentKind>(k)));
    }
}

TEST(LayerAdjustment, ValidityTestsEveryKindWhateverKindIsChosen) {
    using Change = std::function<LayerAdjustment(LayerAdjustment)>;
    // Puts one range adjustment under Blues in otherwise default settings.
    auto hsv = [](RangeAdjustment r) {
        return HueSaturationSettings().WithAdjustments(ColorRangeMap<RangeAdjustment>().With(ColorRange::Blues, r));
    };
    // Replaces the points of channel 2 and keeps the other channels.
    auto curve = [](std::vector<CurvePoint> points) {
        CurvesSettings c;
        return c.WithChannels(c.Channels.With(2, CurvePoints(std::move(points))));
    };
    std::vector<CurvePoint> points32;
    // x runs 0, 8, ..., 240 and then 255, strictly rising, so only the count can fail. The
    // 33-point list is built the same way in steps of 7.
    for (int i = 0; i < 32; ++i) points32.push_back({i == 31 ? 255.0 : i * 8.0, 0});
    std::vector<CurvePoint> points33;
    for (int i = 0; i < 33; ++i) points33.push_back({i == 32 ? 255.0 : i * 7.0, 0});

    struct Case {
        const char* name;
        Change change;
        bool valid;
    };
    // The cases mark the limits. Hue -360 passes and 360.5 fails, even for the simple field beside
    // full HSV settings, and saturation -101 fails. Range changes must be finite and in bounds.
    // Band handles must be finite but may pass 360. Three level ranges or three curves fail, as
    // does a range that Normalized would change. Curves need 2 to 32 points, first x 0, last x
    // 255, strictly rising x and outputs within 0..255. Grain is checked even on a Curves layer.
    const Case cases[] = {
        {"hue 360", [](auto a) { return a.WithHue(-360); }, true},
        {"hue 360.5", [](auto a) { return a.WithHue(360.5); }, false},
        {"saturation -101", [](auto a) { return a.WithSaturation(-101); }, false},
        {"lightness NaN", [](auto a) { return a.WithLightness(NaN); }, false},
        {"simple form checked beside full settings",
         [&](auto a) { return a.WithHsvSettings(HueSaturationSettings()).WithHue(400); }, false},
        {"range change 100", [&](auto a) { return a.WithHsvSettings(hsv({0, 100, -100})); }, true},
        {"range change hue 361", [&](auto a) { return a.WithHsvSettings(hsv({361, 0, 0})); }, false},
        {"range change infinite", [&](auto a) { return a.WithHsvSettings(hsv({0, Inf, 0})); }, false},
        {"band with NaN handle",
         [](auto a) {
             auto bands = HueSaturationSettings::DefaultBands().With(ColorRange::Greens, HueBand{75, NaN, 135, 165});
             return a.WithHsvSettings(HueSaturationSettings().WithBands(bands));
         },
         false},
        {"band handles beyond 360 are still finite",
         [](auto a) {
             auto bands = HueSaturationSettings::DefaultBands().With(ColorRange::Greens, HueBand{-75, 700, 135, 1e6});
             return a.WithHsvSettings(HueSaturationSettings().WithBands(bands));
         },
         true},
        {"three level ranges",
         [](auto a) { return a.WithLevels(LevelsSettings().WithRanges({LevelRange(), LevelRange(), LevelRange()})); },
         false},
        {"level range not normalised (gamma 0.05)",
         [](auto a) {
             return a.WithLevels(LevelsSettings().WithRanges(LevelsSettings().Ranges.With(1, LevelRange().WithGamma(0.05))));
         },
         false},
        {"inverted output ramp",
         [](auto a) {
             auto r = LevelRange().WithOutputBlack(255).WithOutputWhite(0);
             return a.WithLevels(LevelsSettings().WithRanges(LevelsSettings().Ranges.With(3, r)));
         },
         true},
        {"curve of 32 points", [&](auto a) { return a.WithCurves(curve(points32)); }, true},
        {"curve of 33 points", [&](auto a) { return a.WithCurves(curve(points33)); }, false},
        {"curve of one point", [&](auto a) { return a.WithCurves(curve({{0, 0}})); }, false},
        {"curve starting at x 1", [&](auto a) { return a.WithCurves(curve({{1, 0}, {255, 255}})); }, false},
        {"curve ending before 255", [&](auto a) { return a.WithCurves(curve({{0, 0}, {254, 255}})); }, false},
        {"curve with equal x", [&](auto a) { return a.WithCurves(curve({{0, 0}, {9, 1}, {9, 2}, {255, 255}})); }, false},
        {"curve with falling x", [&](auto a) { return a.WithCurves(curve({{0, 0}, {9, 1}, {8, 2}, {255, 255}})); }, false},
        {"curve output 256", [&](auto a) { return a.WithCurves(curve({{0, 0}, {255, 256}})); }, false},
        {"curve output NaN", [&](auto a) { return a.WithCurves(curve({{0, NaN}, {255, 255}})); }, false},
        {"three curves",
         [](auto a) {
             CurvesSettings c;
             return a.WithCurves(c.WithChannels({c.Diagonal(), c.Diagonal(), c.Diagonal()}));
         },
         false},
        {"exposure 20", [](auto a) { return a.WithExposureSettings(ExposureSettings{20, -0.5, 9.99}); }, true},
        {"exposure offset 0.6", [](auto a) { return a.WithExposureSettings(ExposureSettings{0, 0.6, 1}); }, false},
        {"exposure gamma 0", [](auto a) { return a.WithExposureSettings(ExposureSettings{0, 0, 0}); }, false},
        {"gradient colour 1.01",
         [](auto a) { return a.WithGradientMapSettings(GradientMapSettings().WithShadows({0, 1.01, 0})); }, false},
        {"grain amount 150 on a curves layer",
         [](auto a) { return a.WithKind(AdjustmentKind::Curves).WithGrainSettings(GrainSettings().WithAmount(150)); },
         false},
        {"grain size 0.4", [](auto a) { return a.WithGrainSettings(GrainSettings().WithSize(0.4)); }, false},
        {"grain any seed", [](auto a) { return a.WithGrainSettings(GrainSettings().WithSeed(0xFFFFFFFFu)); }, true},
    };
    // Every change starts from a default adjustment, whose Kind is Hsv.
    for (const Case& c : cases) EXPECT_EQ(c.change(LayerAdjustment()).IsValid(), c.valid) << c.name;
}

TEST(LevelRange, Normalized) {
    struct Case {
        LevelRange in, out;
    };
    // Columns are Black, Gamma, White, OutputBlack, OutputWhite. Black is clamped to 0..254 and
    // White raised to at least Black + 1: 300 and 100 give 254 and 255, and 100 and 50 give 100
    // and 101. Gamma is held to 0.1..9.99. Non-finite numbers take their defaults rather than a
    // bound, so an infinite Black becomes 0. Outputs are clamped to 0..255 and may stay inverted.
    const Case cases[] = {
        {{0, 1, 255, 0, 255}, {0, 1, 255, 0, 255}},
        {{300, 1, 100, 0, 255}, {254, 1, 255, 0, 255}},
        {{100, 1, 50, 0, 255}, {100, 1, 101, 0, 255}},
        {{-5, NaN, 255, 0, 255}, {0, 1, 255, 0, 255}},
        {{0, 20, 255, 0, 255}, {0, 9.99, 255, 0, 255}},
        {{0, 0.01, 255, 0, 255}, {0, 0.1, 255, 0, 255}},
        {{NaN, 1, Inf, -Inf, NaN}, {0, 1, 255, 0, 255}},
        {{Inf, 1, 10, 300, -3}, {0, 1, 10, 255, 0}},
        {{10, 1, 11, 255, 0}, {10, 1, 11, 255, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.Normalized(), c.out) << c.in.ToString();
}

// IsIdentity normalizes first. A NaN gamma becomes 1 and a white of 400 becomes 255, both
// identity, while an output white of 254 is not; the selected channel plays no part.
TEST(LevelsSettings, IsIdentityLooksThroughNormalization) {
    EXPECT_TRUE(LevelsSettings().IsIdentity());
    auto ranges = LevelsSettings().Ranges;
    EXPECT_TRUE(LevelsSettings().WithRanges(ranges.With(2, LevelRange().WithGamma(NaN))).IsIdentity());
    EXPECT_TRUE(LevelsSettings().WithRanges(ranges.With(2, LevelRange().WithWhite(400))).IsIdentity());
    EXPECT_FALSE(LevelsSettings().WithRanges(ranges.With(2, LevelRange().WithOutputWhite(254))).IsIdentity());
    EXPECT_TRUE(LevelsSettings().WithChannel(LevelsChannel::Blue).IsIdentity());
}

TEST(AdjustmentSettings, NormalizedAndClamped) {
    // A NaN amount takes the default 25 while seed 7 stays.
    EXPECT_EQ(GrainSettings().WithAmount(NaN).WithSeed(7).Normalized(), (GrainSettings{25, 1.5, 50, 7}));
    EXPECT_EQ(GrainSettings().WithSize(0.1).Normalized().Size, 0.5);
    // Amount -1 rises to 0, an infinite size takes the default 1.5 and roughness 101 drops to 100.
    EXPECT_EQ((GrainSettings{-1, Inf, 101, 3}).Normalized(), (GrainSettings{0, 1.5, 100, 3}));
    EXPECT_EQ((ExposureSettings{NaN, -Inf, NaN}).Normalized(), (ExposureSettings{0, 0, 1}));
    // Exposure is held at -20 or above, offset at 0.5 or below and gamma at 0.01 or above.
    EXPECT_EQ((ExposureSettings{-30, 0.75, 0}).Normalized(), (ExposureSettings{-20, 0.5, 0.01}));
    // Colour channels clamp to 0..1, with NaN becoming 0; IsValid rejects an infinite channel.
    EXPECT_EQ((AdjustmentColor{2, -1, NaN}).Clamped(), (AdjustmentColor{1, 0, 0}));
    EXPECT_FALSE((AdjustmentColor{0, 0, Inf}).IsValid());
    auto map = GradientMapSettings{{2, 0, 0}, {0.5, NaN, 1}, true};
    EXPECT_EQ(map.Normalized(), (GradientMapSettings{{1, 0, 0}, {0.5, 0, 1}, true}));
    // With Reversed set, Ends gives the highlights first. Unreversed, the first end is the black
    // of the shadows.
    EXPECT_EQ(map.Ends().first, map.Highlights);
    EXPECT_EQ(map.Ends().second, map.Shadows);
    EXPECT_EQ(GradientMapSettings().Ends().first, (AdjustmentColor{0, 0, 0}));
}

TEST(HueSaturationSettings, DefaultsFromAndBands) {
    HueSaturationSettings d;
    EXPECT_EQ(d.Current(), (RangeAdjustment{0, 0, 0}));
    // Master's band covers the whole circle, and seven bands are stored.
    EXPECT_EQ(d.Band(), (HueBand{0, 0, 360, 360}));
    EXPECT_EQ(d.Bands.Count(), 7);

    // From stores the numbers under the given range only and selects that range.
    auto reds = HueSaturationSettings::From(10, 20, 30, false, ColorRange::Reds);
    EXPECT_EQ(reds.Range, ColorRange::Reds);
    EXPECT_EQ(reds.Current(), (RangeAdjustment{10, 20, 30}));
    EXPECT_EQ(reds.Hue(), 10);
    EXPECT_EQ(reds.Saturation(), 20);
    EXPECT_EQ(reds.Lightness(), 30);
    EXPECT_EQ(reds.Band(), ColorRanges::DefaultBand(ColorRange::Reds));
    EXPECT_EQ(reds.Adjustments.Keys(), std::vector<ColorRange>{ColorRange::Reds});

    auto preset = HueSaturationSettings::ColorizePreset();
    EXPECT_TRUE(preset.Colorize);
    EXPECT_EQ(preset.Current(), (RangeAdjustment{0, 25, 0}));

    // A band missing from the map falls back to the default band of the range.
    auto sparse = reds.WithBands(ColorRangeMap<HueBand>());
    // The default Reds band wraps through 0, from 315 to 45.
    EXPECT_EQ(sparse.Band(), (HueBand{315, 345, 15, 45}));

    // A range number from outside data that is no colour range answers without throwing.
    auto stray = d.WithRange(static_cast<ColorRange>(9));
    // An unknown range reads back zero changes and the whole-circle band, as Master does.
    EXPECT_EQ(stray.Current(), (RangeAdjustment{0, 0, 0}));
    EXPECT_EQ(stray.Band(), (HueBand{0, 0, 360, 360}));
    EXPECT_NO_THROW(HueSaturationSettings::From(1, 2, 3, false, static_cast<ColorRange>(9)));
}

TEST(ColorRanges, DefaultBandsTileTheHueCircle) {
    EXPECT_EQ(ColorRanges::All.front(), ColorRange::Master);
    EXPECT_EQ(ColorRanges::Hues.front(), ColorRange::Reds);
    EXPECT_EQ(ColorRanges::DefaultBand(static_cast<ColorRange>(42)), (HueBand{0, 0, 360, 360}));
    // Each band has a 30-degree core and falloffs, and its falling falloff is the next band's rising one.
    for (size_t i = 0; i < ColorRanges::Hues.size(); ++i) {
        HueBand band = ColorRanges::DefaultBand(ColorRanges::Hues[i]);
        // The sixth hue wraps round to the first.
        HueBand next = ColorRanges::DefaultBand(ColorRanges::Hues[(i + 1) % 6]);
        // Measures going round the circle, so Reds' 345 to 15 is (15 - 345 + 360) mod 360 = 30.
        auto span = [](double from, double to) { return std::fmod(to - from + 360, 360); };
        EXPECT_EQ(span(band.FalloffStart, band.RangeStart), 30);
        EXPECT_EQ(span(band.RangeStart, band.RangeEnd), 30);
        EXPECT_EQ(span(band.RangeEnd, band.FalloffEnd), 30);
        EXPECT_EQ(band.RangeEnd, next.FalloffStart);
        EXPECT_EQ(band.FalloffEnd, next.RangeStart);
    }
    // Handles lists the four numbers in their stored order.
    EXPECT_EQ((HueBand{1, 2, 3, 4}).Handles(), (std::array<double, 4>{1, 2, 3, 4}));
}

TEST(AdjustmentRecords, EqualityAndHashFollowValues) {
    // NaN fields compare equal. Zero and negative zero, and NaN and negative NaN, hash alike.
    EXPECT_EQ(LevelRange().WithGamma(NaN), LevelRange().WithGamma(NaN));
    EXPECT_EQ(LevelRange().WithBlack(0.0).Hash(), LevelRange().WithBlack(-0.0).Hash());
    EXPECT_EQ(LevelRange().WithGamma(NaN).Hash(), LevelRange().WithGamma(-NaN).Hash());

    // Lists inside compare element by element: separately built equal settings are equal.
    auto a = LayerAdjustment(AdjustmentKind::Curves).WithCurves(CurvesSettings().WithChannels(
        {CurvePoints{{0, 0}, {128, 100}, {255, 255}}, CurvesSettings::Diagonal(), CurvesSettings::Diagonal(),
         CurvesSettings::Diagonal()}));
    // Built separately from equal curve lists, b must still equal a.
    auto b = LayerAdjustment(AdjustmentKind::Curves).WithCurves(CurvesSettings().WithChannels(
        {CurvePoints{{0, 0}, {128, 100}, {255, 255}}, CurvesSettings::Diagonal(), CurvesSettings::Diagonal(),
         CurvesSettings::Diagonal()}));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());

    // Every stored field takes part, including the ones the chosen kind does not use.
    const LayerAdjustment changed[] = {
        a.WithKind(AdjustmentKind::Hsv),
        a.WithHue(1),
        a.WithSaturation(1),
        a.WithLightness(1),
        a.WithColorize(true),
        a.WithHsvSettings(HueSaturationSettings()),
        a.WithLevels(LevelsSettings().WithChannel(LevelsChannel::Red)),
        a.WithCurves(CurvesSettings()),
        a.WithExposureSettings(ExposureSettings()),
        a.WithGradientMapSettings(GradientMapSettings()),
        a.WithGrainSettings(GrainSettings()),
        a.WithGrainSettings(GrainSettings().WithSeed(1)),
    };
    // a is a Curves adjustment with no grain settings. Any setter changes it, even for a field
    // Curves does not use, and so does setting default grain settings.
    for (const auto& c : changed) EXPECT_NE(c, a) << c.ToString();
    EXPECT_NE(a.WithGrainSettings(GrainSettings()), a.WithGrainSettings(GrainSettings().WithSeed(1)));

    // Same numbers, different record kinds: the hashes differ too.
    EXPECT_NE((AdjustmentColor{1, 2, 3}).Hash(), (RangeAdjustment{1, 2, 3}).Hash());
}

TEST(AdjustmentRecords, PrintedForms) {
    // A level range prints its stored numbers and then its normalized form, where Black 300 shows
    // as 254.
    EXPECT_EQ(LevelRange().WithBlack(300).ToString(),
              "LevelRange { Black = 300, Gamma = 1, White = 255, OutputBlack = 0, OutputWhite = 255, Normalized = "
              "LevelRange { Black = 254, Gamma = 1, White = 255, OutputBlack = 0, OutputWhite = 255 } }");
    // NaN prints as the word NaN.
    EXPECT_EQ((GrainSettings{NaN, 1.5, 50, 4}).ToString(),
              "GrainSettings { Amount = NaN, Size = 1.5, Roughness = 50, Seed = 4 }");
    EXPECT_EQ(GradientMapSettings().ToString(),
              "GradientMapSettings { Shadows = AdjustmentColor { Red = 0, Green = 0, Blue = 0 }, Highlights = "
              "AdjustmentColor { Red = 1, Green = 1, Blue = 1 }, Reversed = False }");
    EXPECT_EQ(ExposureSettings().ToString(), "ExposureSettings { Exposure = 0, Offset = 0, Gamma = 1 }");
    EXPECT_EQ((CurvePoint{0.5, 255}).ToString(), "CurvePoint { X = 0.5, Y = 255 }");
    EXPECT_EQ(HueSaturationSettings().ToString(),
              "HueSaturationSettings { Range = Master, Colorize = False, InvertRange = False, Adjustments = "
              "ColorRangeMap, Bands = ColorRangeMap }");
    // Absent optional settings print as nothing after the equals sign, lists print as
    // EquatableList and flags as True or False.
    EXPECT_EQ(LayerAdjustment(AdjustmentKind::GradientMap).WithGrainSettings(GrainSettings()).ToString(),
              "LayerAdjustment { Kind = GradientMap, Hue = 0, Saturation = 0, Lightness = 0, Colorize = False, "
              "HsvSettings = , Levels = LevelsSettings { Channel = Rgb, Ranges = EquatableList }, Curves = "
              "CurvesSettings { Channel = Rgb, Channels = EquatableList }, ExposureSettings = , "
              "GradientMapSettings = , GrainSettings = GrainSettings { Amount = 25, Size = 1.5, Roughness = 50, "
              "Seed = 0 } }");
}

}  // namespace
}  // namespace ormolite
