/*
 * Tests the hue/saturation filter from single colours up to whole buffers. Adjust changes an RGB
 * triple by the settings' hue, saturation and lightness, and Response tabulates the weighted
 * changes for each whole degree. Cube builds a float colour grid with 33 steps per channel, and
 * Apply maps a region of premultiplied pixels through such a cube. Other cases pin IsIdentity and
 * the HSL conversions in both directions.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/render/HueSaturationFilter.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::GetPixel;
using testing::SetPixel;

// These settings act on every hue, with colorize off.
HueSaturationSettings Master(double hue, double saturation, double lightness) {
    return HueSaturationSettings::From(hue, saturation, lightness, false, ColorRange::Master);
}

std::array<double, 3> Adjusted(double r, double g, double b, const HueSaturationSettings& settings) {
    std::array<double, 3> out;
    HueSaturationFilter::Adjust(r, g, b, settings, {}, out[0], out[1], out[2]);
    return out;
}

// Red steps fastest, then green, then blue, with three floats per entry. So (32, 0, 0) starts at
// 96 and (0, 0, 32) at 32 * 33 * 33 * 3 = 104544.
std::array<float, 3> CubeEntry(const std::vector<float>& cube, int r, int g, int b) {
    const size_t at = static_cast<size_t>(((b * 33 + g) * 33 + r) * 3);
    return {cube[at], cube[at + 1], cube[at + 2]};
}

// Zero changes count as identity even with a colour range or a saturation of -0.0. Colorize at
// zeros, or any nonzero lightness, does not.
TEST(HueSaturationFilter, IsIdentity) {
    EXPECT_TRUE(HueSaturationFilter::IsIdentity(HueSaturationSettings()));
    EXPECT_TRUE(HueSaturationFilter::IsIdentity(Master(0, 0, 0)));
    EXPECT_TRUE(HueSaturationFilter::IsIdentity(HueSaturationSettings::From(0, -0.0, 0, false, ColorRange::Blues)));
    EXPECT_FALSE(HueSaturationFilter::IsIdentity(HueSaturationSettings::From(0, 0, 0, true, ColorRange::Master)));
    EXPECT_FALSE(HueSaturationFilter::IsIdentity(HueSaturationSettings::From(0, 0, 1, false, ColorRange::Cyans)));
}

// The table has one entry per degree from 0 to 360 inclusive. At 30 the Reds weight is 0.5, which
// halves its -50 and 20. Hue 90 lies outside Reds and keeps only the master shift of 10.
TEST(HueSaturationFilter, ResponseSumsWeightedChanges) {
    HueSaturationSettings settings = Master(10, 0, 0);
    settings = settings.WithAdjustments(settings.Adjustments.With(ColorRange::Reds, RangeAdjustment{0, -50, 20}));
    const auto table = HueSaturationFilter::Response(settings);
    ASSERT_EQ(table.size(), 361u);
    using R = HueSaturationFilter::HueResponse;
    EXPECT_EQ(table[0], (R{10, -50, 20}));
    EXPECT_EQ(table[30], (R{10, -25, 10}));
    EXPECT_EQ(table[90], (R{10, 0, 0}));
    EXPECT_EQ(table[360], (R{10, -50, 20}));
    EXPECT_EQ(HueSaturationFilter::Response(HueSaturationSettings())[200], (R{0, 0, 0}));
}

// Each case converts both ways. Greys give hue 0 and saturation 0.
TEST(HueSaturationFilter, HslConversions) {
    struct Case { double r, g, b, h, s, l; };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5},      {0, 1, 0, 120, 1, 0.5},  {0, 0, 1, 240, 1, 0.5},
        {1, 0.5, 0, 30, 1, 0.5},   {1, 0, 0.5, 330, 1, 0.5}, {0.5, 0.5, 0.5, 0, 0, 0.5},
        {0.75, 0.25, 0.25, 0, 0.5, 0.5}, {1, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        double h, s, l;
        HueSaturationFilter::ToHsl(c.r, c.g, c.b, h, s, l);
        EXPECT_DOUBLE_EQ(h, c.h);
        EXPECT_DOUBLE_EQ(s, c.s);
        EXPECT_DOUBLE_EQ(l, c.l);
        double r, g, b;
        HueSaturationFilter::ToRgb(c.h, c.s, c.l, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-15);
        EXPECT_NEAR(g, c.g, 1e-15);
        EXPECT_NEAR(b, c.b, 1e-15);
    }
}

TEST(HueSaturationFilter, AdjustWorkedExamples) {
    const HueSaturationSettings redsDesaturated = HueSaturationSettings::From(0, -100, 0, false, ColorRange::Reds);
    // With the Reds range inverted, the 120-degree shift applies fully to green and leaves the red
    // core alone.
    const HueSaturationSettings invertedReds =
        HueSaturationSettings::From(120, 0, 0, false, ColorRange::Reds).WithInvertRange(true);
    struct Case {
        const char* name;
        std::array<double, 3> in;
        HueSaturationSettings settings;
        std::array<double, 3> expected;
    };
    // For (0.2, 0.6, 0.4), saturation -100 gives the lightness (0.6 + 0.2) / 2 = 0.4. Orange is
    // hue 30, where Reds weighs 0.5, so -100 acts as -50: saturation 1 becomes 0.5 at lightness
    // 0.5, giving (0.75, 0.5, 0.25).
    const Case cases[] = {
        {"hue 120 turns red green", {1, 0, 0}, Master(120, 0, 0), {0, 1, 0}},
        {"hue -120 turns red blue", {1, 0, 0}, Master(-120, 0, 0), {0, 0, 1}},
        {"saturation -100 greys", {1, 0, 0}, Master(0, -100, 0), {0.5, 0.5, 0.5}},
        {"saturation -100 keeps lightness", {0.2, 0.6, 0.4}, Master(0, -100, 0), {0.4, 0.4, 0.4}},
        {"saturation +100 doubles", {0.75, 0.25, 0.25}, Master(0, 100, 0), {1, 0, 0}},
        {"lightness 100 is white", {0.2, 0.6, 0.4}, Master(0, 0, 100), {1, 1, 1}},
        {"lightness -100 is black", {0.2, 0.6, 0.4}, Master(0, 0, -100), {0, 0, 0}},
        {"lightness 50 halfway to white", {1, 0, 0}, Master(0, 0, 50), {1, 0.5, 0.5}},
        {"reds desaturated: red", {1, 0, 0}, redsDesaturated, {0.5, 0.5, 0.5}},
        {"reds desaturated: green untouched", {0, 1, 0}, redsDesaturated, {0, 1, 0}},
        {"reds desaturated: orange halved", {1, 0.5, 0}, redsDesaturated, {0.75, 0.5, 0.25}},
        {"inverted reds: red core untouched", {1, 0, 0}, invertedReds, {1, 0, 0}},
        {"inverted reds: green shifted", {0, 1, 0}, invertedReds, {0, 0, 1}},
        {"colorize preset on grey", {0.5, 0.5, 0.5}, HueSaturationSettings::ColorizePreset(), {0.625, 0.375, 0.375}},
        {"colorize keeps white", {1, 1, 1}, HueSaturationSettings::From(200, 80, 0, true, ColorRange::Master), {1, 1, 1}},
        {"colorize keeps black", {0, 0, 0}, HueSaturationSettings::From(200, 80, 0, true, ColorRange::Master), {0, 0, 0}},
        {"colorize saturation capped", {0.5, 0.5, 0.5}, HueSaturationSettings::From(120, 300, 0, true, ColorRange::Master), {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const auto out = Adjusted(c.in[0], c.in[1], c.in[2], c.settings);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << c.name << " channel " << i;
    }
}

TEST(HueSaturationFilter, ColourCube) {
    const std::vector<float> identity = HueSaturationFilter::Cube(HueSaturationSettings());
    // 33 * 33 * 33 grid points at three floats each make 107811.
    ASSERT_EQ(identity.size(), 107811u);
    // Red varies fastest, blue slowest; every grid colour maps to itself.
    for (int b = 0; b <= 32; b += 4)
        for (int g = 0; g <= 32; g += 4)
            for (int r = 0; r <= 32; r += 4) {
                const auto e = CubeEntry(identity, r, g, b);
                EXPECT_NEAR(e[0], r / 32.0, 1e-6);
                EXPECT_NEAR(e[1], g / 32.0, 1e-6);
                EXPECT_NEAR(e[2], b / 32.0, 1e-6);
            }
    // A hue shift of 120 sends each primary corner to the next one: red to green, green to blue
    // and blue to red.
    const std::vector<float> shifted = HueSaturationFilter::Cube(Master(120, 0, 0));
    EXPECT_EQ(CubeEntry(shifted, 32, 0, 0), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(CubeEntry(shifted, 0, 32, 0), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(CubeEntry(shifted, 0, 0, 32), (std::array<float, 3>{1, 0, 0}));
    // Colorize -60 and 300 are the same colours.
    EXPECT_EQ(HueSaturationFilter::Cube(HueSaturationSettings::From(-60, 50, 10, true, ColorRange::Master)),
              HueSaturationFilter::Cube(HueSaturationSettings::From(300, 50, 10, true, ColorRange::Master)));
}

// With the identity cube, every pixel comes back as it was, except pixel 2. Its red is above its
// alpha, so it returns as 100, equal to that alpha.
TEST(HueSaturationFilter, ApplyInterpolatesPremultipliedPixels) {
    testing::LiveBufferCheck live;
    PixelBufferRef buffer = PixelBuffer::Allocate(6, 1);
    SetPixel(*buffer, 0, 0, 128, 0, 0, 128);   // half-transparent pure red
    SetPixel(*buffer, 1, 0, 7, 9, 11, 0);      // transparent: never touched
    SetPixel(*buffer, 2, 0, 200, 0, 0, 100);   // colour above alpha: full scale
    SetPixel(*buffer, 3, 0, 255, 0, 0, 255);
    SetPixel(*buffer, 4, 0, 10, 20, 30, 40);
    SetPixel(*buffer, 5, 0, 90, 60, 30, 255);

    const std::vector<float> identity = HueSaturationFilter::Cube(HueSaturationSettings());
    HueSaturationFilter::Apply(*buffer, {0, 0, 6, 1}, identity);
    EXPECT_EQ(GetPixel(*buffer, 0, 0), (Rgba{128, 0, 0, 128}));
    EXPECT_EQ(GetPixel(*buffer, 1, 0), (Rgba{7, 9, 11, 0}));
    EXPECT_EQ(GetPixel(*buffer, 2, 0), (Rgba{100, 0, 0, 100}));
    EXPECT_EQ(GetPixel(*buffer, 3, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*buffer, 4, 0), (Rgba{10, 20, 30, 40}));
    EXPECT_EQ(GetPixel(*buffer, 5, 0), (Rgba{90, 60, 30, 255}));

    // Only the region changes; a region beyond the buffer is cut.
    HueSaturationFilter::Apply(*buffer, {3, 0, 10, 5}, HueSaturationFilter::Cube(Master(120, 0, 0)));
    EXPECT_EQ(GetPixel(*buffer, 0, 0), (Rgba{128, 0, 0, 128}));
    // Pixel 3, full red, turns full green under the 120-degree shift, while pixel 0 lies outside
    // the region and keeps its colour.
    EXPECT_EQ(GetPixel(*buffer, 3, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(GetPixel(*buffer, 5, 0).A, 255);

    // Halves go to the even neighbour: a cube of 0.5 everywhere gives 127.5 -> 128 at alpha 255,
    // 126.5 -> 126 at alpha 253 and 0.5 -> 0 at alpha 1.
    const std::vector<float> half(HueSaturationFilter::CubeFloats, 0.5f);
    PixelBufferRef halves = PixelBuffer::Allocate(3, 1);
    SetPixel(*halves, 0, 0, 17, 200, 255, 255);
    SetPixel(*halves, 1, 0, 3, 100, 253, 253);
    SetPixel(*halves, 2, 0, 1, 0, 1, 1);
    HueSaturationFilter::Apply(*halves, {0, 0, 3, 1}, half);
    EXPECT_EQ(GetPixel(*halves, 0, 0), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(GetPixel(*halves, 1, 0), (Rgba{126, 126, 126, 253}));
    EXPECT_EQ(GetPixel(*halves, 2, 0), (Rgba{0, 0, 0, 1}));

    // A 100-float cube is not CubeFloats long, so Apply refuses it with the parameter name cube.
    const std::vector<float> wrong(100);
    EXPECT_EQ(testing::ExpectThrow<ArgumentError>([&] { HueSaturationFilter::Apply(*buffer, {0, 0, 6, 1}, wrong); }).ParamName(),
              "cube");
}

}  // namespace
}  // namespace ormolite
