#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/render/LevelsAutomatic.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::SetPixel;

LevelRange Range(double black, double gamma, double white, double outBlack = 0, double outWhite = 255) {
    return {black, gamma, white, outBlack, outWhite};
}

LevelsSettings WithRange(int index, LevelRange range) {
    LevelsSettings settings;
    return settings.WithRanges(settings.Ranges.With(index, range));
}

// A histogram of opaque pixels, measured from a one-row buffer (one transparent pixel when empty).
Histogram Measured(const std::vector<std::array<uint8_t, 3>>& colours) {
    testing::LiveBufferCheck live;
    const auto width = std::max<int32_t>(1, static_cast<int32_t>(colours.size()));
    PixelBufferRef buffer = PixelBuffer::Allocate(width, 1);
    for (size_t i = 0; i < colours.size(); ++i)
        SetPixel(*buffer, static_cast<int>(i), 0, colours[i][0], colours[i][1], colours[i][2], 255);
    return Histogram::Measure(buffer.Get());
}

TEST(LevelRange, ApplyWorkedExamples) {
    struct Case { LevelRange range; double x, expected; };
    const Case cases[] = {
        {Range(20, 1, 235), 20 / 255.0, 0},
        {Range(20, 1, 235), 235 / 255.0, 1},
        {Range(20, 1, 235), 10 / 255.0, 0},
        {Range(20, 1, 235), 1, 1},
        {Range(20, 1, 235), 127.5 / 255, 0.5},
        {Range(0, 2, 255), 0.5, std::sqrt(0.5)},
        {Range(0, 1, 255, 255, 0), 0, 1},
        {Range(0, 1, 255, 255, 0), 1, 0},
        {Range(0, 1, 255, 255, 0), 0.25, 0.75},
        {Range(0, 1, 255, 51, 102), 0.5, 0.3},
        // Normalised on the way: Black 300 becomes 254 and White 255.
        {Range(300, 1, 100), 254 / 255.0, 0},
        {Range(300, 1, 100), 1, 1},
        // Gamma NaN becomes 1.
        {Range(0, std::nan(""), 255), 0.3, 0.3},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.range.Apply(c.x), c.expected, 1e-12) << c.range.ToString() << " x=" << c.x;
}

TEST(LevelsSettings, DefaultRangesAreIdentity) {
    const LevelsSettings settings;
    for (LevelsChannel channel : {LevelsChannel::Red, LevelsChannel::Green, LevelsChannel::Blue, LevelsChannel::Rgb})
        for (int i = 0; i <= 255; ++i) EXPECT_NEAR(settings.Apply(i / 255.0, channel), i / 255.0, 1e-15);
}

TEST(LevelsSettings, ApplyRunsTheColourRangeThenTheMaster) {
    LevelsSettings settings = WithRange(1, Range(20, 1, 235));
    settings = settings.WithRanges(settings.Ranges.With(0, Range(0, 1, 255, 0, 127.5)));
    EXPECT_NEAR(settings.Apply(235 / 255.0, LevelsChannel::Red), 0.5, 1e-12);
    EXPECT_NEAR(settings.Apply(235 / 255.0, LevelsChannel::Green), 235 / 255.0 * 0.5, 1e-12);
    const LevelsSettings three = settings.WithRanges(EquatableList<LevelRange>{LevelRange(), LevelRange(), LevelRange()});
    testing::ExpectThrow<ArgumentOutOfRangeError>([&] { three.Apply(0.5, LevelsChannel::Blue); });
}

TEST(LevelsAutomatic, EndpointsClipOneTenthPercentAtEachEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> weights;
        std::optional<std::pair<double, double>> expected;
    };
    std::vector<std::pair<int, double>> spread;
    for (int k = 10; k <= 19; ++k) spread.emplace_back(k, 100);
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"all weight in one bin", {{128, 500}}, std::nullopt},
        {"1000 over bins 10..19", spread, std::pair{10.0, 19.0}},
        // The clip level is 1: a single end bin of exactly 1 does not exceed it and is clipped.
        {"end bins equal to the clip", {{0, 1}, {5, 500}, {250, 498}, {255, 1}}, std::pair{5.0, 250.0}},
        {"end bins above the clip", {{0, 2}, {5, 500}, {250, 496}, {255, 2}}, std::pair{0.0, 255.0}},
    };
    for (const Case& c : cases) {
        std::array<double, 256> bins{};
        for (const auto& [bin, weight] : c.weights) bins[bin] = weight;
        EXPECT_EQ(LevelsAutomatic::Endpoints(bins), c.expected) << c.name;
    }
}

TEST(LevelsAutomatic, AutoModes) {
    // Red spans 30..200, green 40..220 and blue 50..240; the third pixel puts the red and blue means
    // at two thirds of their stretch and the green mean exactly at one half.
    const Histogram histogram = Measured({{30, 40, 50}, {200, 220, 240}, {200, 130, 240}});
    const LevelRange identity;

    const LevelsSettings contrast = LevelsAutomatic::Auto(LevelsAuto::Contrast, histogram);
    EXPECT_EQ(contrast.Ranges[0], Range(30, 1, 240));
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(contrast.Ranges[c], identity);
    EXPECT_EQ(contrast.Channel, LevelsChannel::Rgb);

    const LevelsSettings color = LevelsAutomatic::Auto(LevelsAuto::Color, histogram);
    EXPECT_EQ(color.Ranges[0], identity);
    EXPECT_EQ(color.Ranges[1], Range(30, 1, 200));
    EXPECT_EQ(color.Ranges[2], Range(40, 1, 220));
    EXPECT_EQ(color.Ranges[3], Range(50, 1, 240));

    const LevelsSettings neutral = LevelsAutomatic::Auto(LevelsAuto::ColorNeutral, histogram);
    const double twoThirds = std::log(2.0 / 3) / std::log(0.5);
    EXPECT_EQ(neutral.Ranges[0], identity);
    EXPECT_EQ(neutral.Ranges[1].WithGamma(1), Range(30, 1, 200));
    EXPECT_NEAR(neutral.Ranges[1].Gamma, twoThirds, 1e-12);
    EXPECT_NEAR(neutral.Ranges[2].Gamma, 1, 1e-12);
    EXPECT_NEAR(neutral.Ranges[3].Gamma, twoThirds, 1e-12);
}

TEST(LevelsAutomatic, AutoWithoutEndpointsStaysDefault) {
    const Histogram empty = Measured({});
    const Histogram flat = Measured({{90, 90, 90}, {90, 90, 90}});
    for (const Histogram* histogram : {&empty, &flat})
        for (LevelsAuto mode : {LevelsAuto::Contrast, LevelsAuto::Color, LevelsAuto::ColorNeutral})
            EXPECT_EQ(LevelsAutomatic::Auto(mode, *histogram), LevelsSettings());
}

TEST(LevelsAutomatic, NeutralGammaIsBounded) {
    // Nearly all weight at the top of the stretch: the mean is close to 1 and the gamma hits 0.1.
    std::vector<std::array<uint8_t, 3>> colours(2000, {250, 250, 250});
    colours.push_back({0, 0, 0});
    colours.push_back({0, 0, 0});
    colours.push_back({0, 0, 0});
    const LevelsSettings neutral = LevelsAutomatic::Auto(LevelsAuto::ColorNeutral, Measured(colours));
    EXPECT_EQ(neutral.Ranges[1].Black, 0);
    EXPECT_EQ(neutral.Ranges[1].White, 250);
    EXPECT_EQ(neutral.Ranges[1].Gamma, 0.1);
}

TEST(LevelsAutomatic, SamplingEyedroppers) {
    // The master range is reset by every eyedropper, even when it held other values.
    LevelsSettings start = WithRange(0, Range(10, 2, 200, 5, 250)).WithChannel(LevelsChannel::Green);
    start = start.WithRanges(start.Ranges.With(1, Range(0, 1, 40, 10, 20)));

    const LevelsSettings black = LevelsAutomatic::Sampling(start, 0.2, 0.2, 1.5, LevelsSample::Black);
    EXPECT_EQ(black.Channel, LevelsChannel::Green);
    EXPECT_EQ(black.Ranges[0], LevelRange());
    EXPECT_EQ(black.Ranges[1], Range(39, 1, 40));  // capped at White - 1; outputs reset
    EXPECT_EQ(black.Ranges[2], Range(51, 1, 255));
    EXPECT_EQ(black.Ranges[3], Range(254, 1, 255));  // 382.5 capped at 254, then normalised

    const LevelsSettings white = LevelsAutomatic::Sampling(start, 0.1, 0.8, -1, LevelsSample::White);
    EXPECT_EQ(white.Ranges[1], Range(0, 1, 25.5));
    EXPECT_EQ(white.Ranges[2], Range(0, 1, 204));
    EXPECT_EQ(white.Ranges[3], Range(0, 1, 1));

    const LevelsSettings gray = LevelsAutomatic::Sampling(start, 0.5, 0.25, 0.0001, LevelsSample::Gray);
    // Red's span is 0..40: 127.5 lies outside it, so red is left exactly as it was, outputs included.
    EXPECT_EQ(gray.Ranges[1], Range(0, 1, 40, 10, 20));
    EXPECT_NEAR(gray.Ranges[2].Gamma, 2, 1e-12);
    EXPECT_EQ(gray.Ranges[3].Gamma, 9.99);  // a very dark grey sample asks for more than the bound
    EXPECT_NEAR(gray.Ranges[2].Apply(0.25), 0.5, 1e-12);

    testing::ExpectThrow<ArgumentError>([] {
        LevelsAutomatic::Sampling(LevelsSettings().WithRanges({LevelRange()}), 0, 0, 0, LevelsSample::Black);
    });
}

TEST(LevelsAutomatic, DisplayScale) {
    std::array<double, 256> bins{};
    EXPECT_EQ(LevelsAutomatic::DisplayScale(bins), 0);
    bins[0] = 1'000'000;
    EXPECT_EQ(LevelsAutomatic::DisplayScale(bins), 1'000'000);  // no inner bins: the peak
    for (int k = 1; k <= 254; ++k) bins[k] = 95 + k % 11;
    const double scale = LevelsAutomatic::DisplayScale(bins);
    EXPECT_GE(scale, 4 * 95);
    EXPECT_LE(scale, 4 * 105);

    // Non-finite bins are left out, of the peak and of the inner bins alike.
    for (int k = 1; k <= 254; ++k) bins[k] = 100;
    EXPECT_EQ(LevelsAutomatic::DisplayScale(bins), 400);
    bins[7] = std::nan("");
    bins[8] = INFINITY;
    bins[255] = INFINITY;
    EXPECT_EQ(LevelsAutomatic::DisplayScale(bins), 400);
    std::array<double, 256> low{};
    low[100] = 3;
    low[101] = 2;
    EXPECT_EQ(LevelsAutomatic::DisplayScale(low), 3);
}

}  // namespace
}  // namespace ormolite
