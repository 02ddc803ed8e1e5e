/*
 * Tests hue bands and hue sampling. A band holds four hues, FalloffStart, RangeStart, RangeEnd and
 * FalloffEnd, and its weight is 1 between the range ends and 0 outside the falloffs, with hues
 * taken modulo 360. The cases pin how the band tools move those four hues and how a sampled hue
 * picks or edits a colour range. They also cover how weighted hue shifts add up, the Hsb
 * conversions, and the per-range weights used by HueSaturationFilter.
 */
#include <gtest/gtest.h>

#include "core/render/Hsb.h"
#include "core/render/HueSampling.h"
#include "core/render/HueSaturationFilter.h"

namespace ormolite {
namespace {

HueBand Default(ColorRange range) { return ColorRanges::DefaultBand(range); }

TEST(HueBand, WeightWorkedExamples) {
    struct Case { ColorRange range; double hue, weight; };
    const Case cases[] = {
        {ColorRange::Master, 0, 1},     {ColorRange::Master, 123.4, 1}, {ColorRange::Master, 359.9, 1},
        {ColorRange::Reds, 315, 0},     {ColorRange::Reds, 45, 0},      {ColorRange::Reds, 0, 1},
        {ColorRange::Reds, 345, 1},     {ColorRange::Reds, 15, 1},      {ColorRange::Reds, 30, 0.5},
        {ColorRange::Reds, 330, 0.5},   {ColorRange::Reds, 720, 1},     {ColorRange::Reds, -30, 0.5},
        {ColorRange::Reds, 180, 0},     {ColorRange::Yellows, 30, 0.5}, {ColorRange::Yellows, 60, 1},
        {ColorRange::Yellows, 0, 0},    {ColorRange::Greens, 0, 0},     {ColorRange::Cyans, 0, 0},
        {ColorRange::Blues, 0, 0},      {ColorRange::Magentas, 0, 0},   {ColorRange::Magentas, 337.5, 0.25},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Default(c.range).Weight(c.hue), c.weight) << ToString(c.range) << " " << c.hue;
}

// The default weights of the colour ranges share out every hue; at 30, for example, Reds and
// Yellows give 0.5 each.
TEST(HueBand, DefaultColourWeightsAddUpToOne) {
    for (double hue = 0; hue < 360; hue += 7.5) {
        double sum = 0;
        for (ColorRange range : ColorRanges::Hues) sum += Default(range).Weight(hue);
        EXPECT_NEAR(sum, 1, 1e-12) << hue;
    }
}

// Forward measures upward from the first hue to the second, wrapped into 0 to 360: 350 to 10 is
// 20, and 10 to 350 is 340.
TEST(HueBand, ForwardAndCentredOn) {
    EXPECT_EQ(HueBand::Forward(350, 10), 20);
    EXPECT_EQ(HueBand::Forward(10, 350), 340);
    EXPECT_EQ(HueBand::Forward(-30, 30), 60);
    EXPECT_EQ(HueBand::Forward(30, 30), 0);
    // CenteredOn shifts all four hues so the core's middle lands on the hue. Yellows has its core
    // middle at 60, so centring on 0 subtracts 60. Reds has its core middle at 0, so centring on
    // 90 adds 90.
    EXPECT_EQ(Default(ColorRange::Yellows).CenteredOn(0), (HueBand{315, 345, 15, 45}));
    EXPECT_EQ(Default(ColorRange::Reds).CenteredOn(90), (HueBand{45, 75, 105, 135}));
    // Unequal widths are kept: a 10-degree lead, 40-degree core and 20-degree trail.
    EXPECT_EQ((HueBand{0, 10, 50, 70}).CenteredOn(200), (HueBand{170, 180, 220, 240}));
}

// Include moves the near end of the core out to the hue and carries that falloff along at the same
// width: 50 gives RangeEnd 50 and FalloffEnd 80. A hue already inside the core leaves the band
// unchanged.
TEST(HueSampling, IncludeExcludeAndNormalise) {
    const HueBand reds = Default(ColorRange::Reds);
    struct Case { const char* name; HueBand result, expected; };
    const Case cases[] = {
        {"include after the core", HueSampling::Include(reds, 50), {315, 345, 50, 80}},
        {"include before the core", HueSampling::Include(reds, 300), {270, 300, 15, 45}},
        {"include inside the core", HueSampling::Include(reds, 5), reds},
        // Growing to 355 degrees is cut back to 350 from FalloffStart.
        {"include past 350 degrees", HueSampling::Include({0, 20, 300, 330}, 325), {0, 20, 325, 350}},
        // Equal forward distances count as nearer the start.
        {"exclude at the middle", HueSampling::Exclude(reds, 0), {1, 31, 15, 45}},
        {"exclude near the end", HueSampling::Exclude(reds, 30), {315, 345, 359, 29}},
        {"exclude outside", HueSampling::Exclude(reds, 180), reds},
        {"normalised", HueSampling::Normalized({-10, 370, 725, -350}), {350, 10, 5, 10}},
        {"normalised span", HueSampling::Normalized({10, 20, 30, 5}), {10, 20, 30, 0}},
    };
    // In the normalised span case, FalloffEnd 5 lies 355 degrees on from FalloffStart 10. It is
    // cut to 10 + 350, which is stored as 0.
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name << ": " << c.result.ToString();
    // Wrap brings any hue into the range from 0 up to, but not including, 360.
    EXPECT_EQ(HueSampling::Wrap(-10), 350);
    EXPECT_EQ(HueSampling::Wrap(720), 0);
}

// A refused drag returns the band unchanged, so every refused case expects reds itself.
TEST(HueSampling, WithHandleRefusesUnsoundDrags) {
    const HueBand reds = Default(ColorRange::Reds);
    struct Case { int handle; double hue; HueBand expected; };
    const Case cases[] = {
        {1, -10, {315, 350, 15, 45}},   // stored wrapped
        {1, 20, reds},                  // RangeStart past RangeEnd
        {3, 305.5, reds},               // span 350.5
        {3, 305, {315, 345, 15, 305}},  // span 350 is allowed
        {0, 44.5, reds},                // span 0.5
        {2, 50, reds},                  // RangeEnd past FalloffEnd
        {7, 60, {315, 345, 15, 60}},    // any other index moves FalloffEnd
    };
    for (const Case& c : cases) EXPECT_EQ(HueSampling::WithHandle(reds, c.handle, c.hue), c.expected) << c.handle << " " << c.hue;
}

// Sampled leaves the settings alone while Range is Master or colorize is on. Otherwise Replace
// centres the edited band on the hue, Add includes the hue and Remove excludes it, matching the
// CenteredOn, Include and Exclude results above. Every other range keeps its band.
TEST(HueSampling, SampledChangesOnlyTheEditedColourRange) {
    const HueSaturationSettings master;
    EXPECT_EQ(HueSampling::Sampled(master, 90, HueSampleMode::Replace), master);
    const HueSaturationSettings colorize = HueSaturationSettings().WithRange(ColorRange::Reds).WithColorize(true);
    EXPECT_EQ(HueSampling::Sampled(colorize, 90, HueSampleMode::Replace), colorize);

    const HueSaturationSettings reds = HueSaturationSettings().WithRange(ColorRange::Reds);
    EXPECT_EQ(HueSampling::Sampled(reds, 90, HueSampleMode::Replace).Band(), (HueBand{45, 75, 105, 135}));
    EXPECT_EQ(HueSampling::Sampled(reds, 50, HueSampleMode::Add).Band(), (HueBand{315, 345, 50, 80}));
    const HueSaturationSettings removed = HueSampling::Sampled(reds, 0, HueSampleMode::Remove);
    EXPECT_EQ(removed.Band(), (HueBand{1, 31, 15, 45}));
    EXPECT_EQ(removed.Bands.Get(ColorRange::Yellows), Default(ColorRange::Yellows));
}

TEST(HueSampling, RangeForPicksTheHeaviestBand) {
    const HueSaturationSettings settings;
    EXPECT_EQ(HueSampling::RangeFor(settings, 30), ColorRange::Reds);  // a tie: the earlier range
    EXPECT_EQ(HueSampling::RangeFor(settings, 60), ColorRange::Yellows);
    EXPECT_EQ(HueSampling::RangeFor(settings, 240), ColorRange::Blues);
    EXPECT_EQ(HueSampling::RangeFor(settings, 100), ColorRange::Greens);
    // No band covers 0 here: Reds.
    auto bands = settings.Bands;
    for (ColorRange range : ColorRanges::Hues) bands = bands.With(range, HueBand{100, 110, 120, 130});
    bands = bands.With(ColorRange::Cyans, HueBand{100, 110, 115, 140});
    EXPECT_EQ(HueSampling::RangeFor(settings.WithBands(bands), 0), ColorRange::Reds);
    // With every band moved to {100, 110, 120, 130}, hue 125 weighs 0.5 in each. In the wider
    // Cyans trail it weighs 15 / 25 = 0.6, so Cyans wins.
    EXPECT_EQ(HueSampling::RangeFor(settings.WithBands(bands), 125), ColorRange::Cyans);
}

// ShiftedHue adds the master shift to each range's hue shift times that range's weight at the hue.
// At 30, Reds weighs 0.5, so the result is 30 + 30 + 30 = 90. The Blues change is to saturation
// only and moves no hue.
TEST(HueSampling, ShiftedHueSumsWeightedShifts) {
    HueSaturationSettings settings = HueSaturationSettings::From(30, 0, 0, false, ColorRange::Master);
    settings = settings.WithAdjustments(settings.Adjustments.With(ColorRange::Reds, RangeAdjustment{60, 0, 0})
                                            .With(ColorRange::Blues, RangeAdjustment{0, -50, 0}));
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(0, settings), 90);
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(30, settings), 90);  // half of the reds shift
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(120, settings), 150);
    // Reds weighs 25/30 at 340, which gives 50 of its 60-degree shift.
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(340, settings), 60);  // 340 + 30 + 50 wraps
    // InvertRange with Range Reds turns the reds shift to everything but the reds core.
    const HueSaturationSettings inverted = settings.WithRange(ColorRange::Reds).WithInvertRange(true);
    // Inverted, the Reds weight is 0 in its core and 1 far from it. So 0 gets only the master 30,
    // while 180 gets 30 + 60.
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(0, inverted), 30);
    EXPECT_DOUBLE_EQ(HueSampling::ShiftedHue(180, inverted), 270);
}

// HueOf gives no hue for a colour this close to grey. Pure red and pure blue give 0 and 240, and
// red with half blue gives 330.
TEST(HueSampling, HueOfAndHsb) {
    EXPECT_EQ(HueSampling::HueOf(0.5, 0.5, 0.51), std::nullopt);  // saturation 0.0196
    EXPECT_EQ(HueSampling::HueOf(1, 0, 0), 0.0);
    EXPECT_EQ(HueSampling::HueOf(0, 0, 1), 240.0);
    EXPECT_DOUBLE_EQ(*HueSampling::HueOf(1, 0, 0.5), 330);

    struct Case { double r, g, b; Hsb expected; };
    const Case cases[] = {
        {1, 0, 0, {0, 1, 1}},   {0, 0, 1, {240, 1, 1}}, {0, 1, 0, {120, 1, 1}},
        {0, 0, 0, {0, 0, 0}},   {0.5, 0.5, 0.5, {0, 0, 0.5}}, {1, 0.5, 0, {30, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hsb::FromRgb(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
    // ToRgb wraps the hue first, so 360 acts as 0 and -120 as 240.
    EXPECT_EQ((Hsb{360, 1, 1}).ToRgb(), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ((Hsb{-120, 1, 1}).ToRgb(), (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ((Hsb{30, 1, 1}).ToRgb(), (std::array<double, 3>{1, 0.5, 0}));
    EXPECT_EQ((Hsb{0, 0, 0.25}).ToRgb(), (std::array<double, 3>{0.25, 0.25, 0.25}));
}

// Weight inverts only the range named in Range: Reds at 0 drops to 0, while Yellows at 60 keeps 1.
TEST(HueSaturationFilter, WeightInvertsOnlyTheEditedRange) {
    const HueSaturationSettings settings = HueSaturationSettings().WithRange(ColorRange::Reds).WithInvertRange(true);
    EXPECT_EQ(HueSaturationFilter::Weight(settings, ColorRange::Reds, 0), 0);
    EXPECT_EQ(HueSaturationFilter::Weight(settings, ColorRange::Reds, 180), 1);
    EXPECT_EQ(HueSaturationFilter::Weight(settings, ColorRange::Yellows, 60), 1);
    EXPECT_EQ(HueSaturationFilter::Weight(settings, ColorRange::Master, 60), 1);
    // InvertRange has no effect while Range is Master.
    const HueSaturationSettings master = HueSaturationSettings().WithInvertRange(true);
    EXPECT_EQ(HueSaturationFilter::Weight(master, ColorRange::Master, 0), 1);
    EXPECT_EQ(HueSaturationFilter::Weight(master, ColorRange::Reds, 0), 1);
    // A stored band replaces the default.
    const HueSaturationSettings moved = HueSaturationSettings().WithBands(
        HueSaturationSettings::DefaultBands().With(ColorRange::Reds, HueBand{90, 100, 110, 120}));
    EXPECT_EQ(HueSaturationFilter::Weight(moved, ColorRange::Reds, 0), 0);
    EXPECT_EQ(HueSaturationFilter::Weight(moved, ColorRange::Reds, 105), 1);
    // An empty band map falls back to the default Reds band, which weighs 1 at hue 0.
    const HueSaturationSettings unstored = HueSaturationSettings().WithBands(ColorRangeMap<HueBand>());
    EXPECT_EQ(HueSaturationFilter::Weight(unstored, ColorRange::Reds, 0), 1);
}

}  // namespace
}  // namespace ormolite
