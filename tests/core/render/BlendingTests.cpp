/*
 * Checks Blending's per-pixel compositing against a second, plain transcription of the same rules,
 * then against hand-worked pixels, and tests its helper functions one at a time. Pixels are four
 * bytes R, G, B, A with premultiplied colour. Composite blends one source pixel into a target in
 * place under a coverage factor, and CompositeRow does the same along a row. The reference
 * namespace un-premultiplies both pixels, picks a separable or non-separable blend by mode number,
 * weights the parts by source-over coverage and rounds to bytes with halves away from zero. Every
 * random stream has a fixed seed, so a failure repeats exactly.
 */
#include "core/render/Blending.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace ormolite {
namespace {

using Pixel = std::array<uint8_t, 4>;
using M = LayerBlendMode;

// Takes the target by value, so the caller's pixel stays as it was and the blended copy is
// returned.
Pixel Composited(LayerBlendMode mode, Pixel target, Pixel source, double opacity) {
    Blending::Composite(mode, target.data(), source.data(), opacity);
    return target;
}

// Prints the mode, both pixels and the coverage, so that a failing assertion names its exact
// inputs.
std::string Describe(LayerBlendMode mode, Pixel t, Pixel s, double opacity) {
    return ToString(mode) + " t=" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) +
           "," + std::to_string(t[3]) + " s=" + std::to_string(s[0]) + "," + std::to_string(s[1]) + "," +
           std::to_string(s[2]) + "," + std::to_string(s[3]) + " k=" + std::to_string(opacity);
}

// A second, deliberately plain transcription of the compositing rules (arrays, one switch per pixel, no
// shortcuts), so that the optimised paths of Composite are checked byte for byte.
namespace reference {
using C3 = std::array<double, 3>;
// The brackets fix the order of the additions, because adding doubles in another order can change
// the last bit and so a rounded byte.
double Lum(const C3& c) { return (0.3 * c[0] + 0.59 * c[1]) + 0.11 * c[2]; }
double Mn(const C3& c) { return std::min(std::min(c[0], c[1]), c[2]); }
double Mx(const C3& c) { return std::max(std::max(c[0], c[1]), c[2]); }
// When the smallest channel is below 0, the channels are scaled toward the luminosity l until that
// channel is exactly 0. When the largest is above 1, they are scaled until it is exactly 1. Both
// steps keep l unchanged.
C3 Clip(C3 c) {
    double l = Lum(c), n = Mn(c), x = Mx(c);
    if (n < 0)
        for (double& v : c) v = (v - l) * (l / (l - n)) + l;
    if (x > 1)
        for (double& v : c) v = (v - l) * ((1 - l) / (x - l)) + l;
    return c;
}
// Moves every channel by the same amount so the luminosity becomes l, then clips any channel
// pushed outside 0..1.
C3 SetLum(C3 c, double l) {
    double d = l - Lum(c);
    for (double& v : c) v = v + d;
    return Clip(c);
}
// A grey input (min equal to max) has no saturation to stretch and gives black. Otherwise min maps
// to 0, max to s and the middle channel in proportion: {0.25, 0.75, 0.5} with s = 0.5 gives {0,
// 0.5, 0.25}.
C3 SetSat(C3 c, double s) {
    double mn = Mn(c), mx = Mx(c);
    if (mn >= mx) return {0, 0, 0};
    for (double& v : c) v = ((v - mn) / (mx - mn)) * s;
    return c;
}
// Mode numbers follow LayerBlendMode's order, as the callers cast them: 1 multiply, 2 screen, 3
// overlay, 4 darken, 5 lighten, 6 difference, 7 dodge, 8 burn. Normal and any number outside these
// cases take the source colour.
double Sep(int mode, double cb, double cs) {
    switch (mode) {
        case 1: return cb * cs;
        case 2: return (cb + cs) - cs * cb;
        // Overlay is hard light with the backdrop deciding: a dark backdrop multiplies the source
        // by 2cb, a light one screens 2cb - 1 with it.
        case 3: return cb <= 0.5 ? cs * (cb + cb) : (((cb + cb) - 1) + cs) - ((cb + cb) - 1) * cs;
        case 4: return std::min(cb, cs);
        case 5: return std::max(cb, cs);
        case 6: return std::fabs(cb - cs);
        // A black backdrop stays 0 whatever the source. A white source gives 1 otherwise, and any
        // other pair gives cb / (1 - cs), capped at 1.
        case 7: return cb <= 0 ? 0 : (cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs)));
        // The mirror of dodge: a white backdrop stays 1, a black source gives 0, and otherwise 1 -
        // (1 - cb) / cs, with that quotient capped at 1.
        case 8: return cb >= 1 ? 1 : (cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs));
        default: return cs;
    }
}
// Adds the largest double below one half, carrying the value's sign, then truncates. This rounds
// to nearest with exact halves going away from zero, and the clamp keeps the result within 0..255.
uint8_t Byte(double v) {
    double r = std::trunc(v * 255 + std::copysign(0.49999999999999994, v * 255));
    return uint8_t(std::clamp(r, 0.0, 255.0));
}
// The effective source alpha is the source byte times the coverage, so a transparent source or a
// coverage of 0 or less leaves the target untouched. The result alpha follows source-over: ab(1 -
// as) + as.
void Composite(int mode, uint8_t* t, const uint8_t* s, double k) {
    double as = (s[3] / 255.0) * k;
    if (as <= 0) return;
    double ab = t[3] / 255.0, ar = ab * (1 - as) + as;
    double sa = s[3] / 255.0;
    C3 cs{}, cb{};
    for (int i = 0; i < 3; ++i) {
        // A zero alpha has no recoverable colour, so that pixel's straight colour counts as 0.
        cs[i] = sa <= 0 ? 0 : (s[i] / 255.0) / sa;
        cb[i] = ab <= 0 ? 0 : (t[i] / 255.0) / ab;
    }
    C3 b;
    switch (mode) {
        case 9: b = SetLum(SetSat(cs, Mx(cb) - Mn(cb)), Lum(cb)); break;
        case 10: b = SetLum(SetSat(cb, Mx(cs) - Mn(cs)), Lum(cb)); break;
        case 11: b = SetLum(cs, Lum(cb)); break;
        case 12: b = SetLum(cb, Lum(cs)); break;
        default:
            for (int i = 0; i < 3; ++i) b[i] = Sep(mode, cb[i], cs[i]);
    }
    uint8_t a = Byte(ar);
    // Each channel sums the source alone, weighted as(1 - ab), the backdrop alone, weighted ab(1 -
    // as), and the blend result, weighted as·ab. Each channel is capped at the rounded alpha, so
    // the pixel stays validly premultiplied.
    for (int i = 0; i < 3; ++i) t[i] = std::min(a, Byte(((cs[i] * as) * (1 - ab) + (cb[i] * ab) * (1 - as)) + (b[i] * as) * ab));
    t[3] = a;
}
}  // namespace reference

// About a quarter of the pixels are forced opaque and one in sixteen transparent. Channels never
// exceed alpha, so every pixel is valid premultiplied data.
Pixel RandomPremultiplied(std::mt19937& rng) {
    Pixel p{};
    int a = int(rng() % 4 == 0 ? 255 : rng() % 256);
    if (rng() % 16 == 0) a = 0;
    p[3] = uint8_t(a);
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(a == 0 ? 0 : rng() % (a + 1));
    if (rng() % 8 == 0) p[1] = p[2] = p[0];  // greys exercise the non-separable corner cases
    return p;
}

// Mode numbers -1 through 13 with 20,000 random pairs each. Every seventh pair draws its coverage
// at random from 0..1, and the rest cycle through the fixed list, including values near 0 and 1.
// The second assertion checks that no channel rises above alpha.
TEST(Blending, CompositeMatchesAPlainTranscriptionByteForByte) {
    std::mt19937 rng(20240611);
    const double opacities[] = {1, 0.5, 0.25, 0.999, 1e-3, 0.7071};
    for (int mode = -1; mode <= 13; ++mode) {  // -1 and 13 lie outside the enumeration and blend as the source
        for (int i = 0; i < 20000; ++i) {
            Pixel t = RandomPremultiplied(rng), s = RandomPremultiplied(rng);
            double k = (i % 7 == 6) ? double(rng() % 1000) / 999 : opacities[i % 6];
            Pixel expected = t;
            reference::Composite(mode, expected.data(), s.data(), k);
            Pixel actual = Composited(LayerBlendMode(mode), t, s, k);
            ASSERT_EQ(actual, expected) << Describe(LayerBlendMode(mode), t, s, k);
            ASSERT_TRUE(actual[0] <= actual[3] && actual[1] <= actual[3] && actual[2] <= actual[3]);
        }
    }
}

// 301 pixels, an odd count, compared mode by mode at two coverages: a row must give the same bytes
// as pixels composited one by one.
TEST(Blending, RowsGiveTheSameBytesAsSinglePixels) {
    std::mt19937 rng(7);
    std::vector<uint8_t> target(4 * 301), source(4 * 301);
    for (int i = 0; i < 301; ++i) {
        Pixel t = RandomPremultiplied(rng), s = RandomPremultiplied(rng);
        std::copy(t.begin(), t.end(), target.begin() + i * 4);
        std::copy(s.begin(), s.end(), source.begin() + i * 4);
    }
    for (int mode = 0; mode < LayerBlendModeCount; ++mode) {
        for (double k : {1.0, 0.6}) {
            std::vector<uint8_t> row = target, single = target;
            Blending::CompositeRow(LayerBlendMode(mode), row.data(), source.data(), 301, k);
            for (int i = 0; i < 301; ++i) Blending::Composite(LayerBlendMode(mode), &single[i * 4], &source[i * 4], k);
            EXPECT_EQ(row, single) << ToString(LayerBlendMode(mode));
        }
    }
}

// The shortcut for an opaque Normal source at full coverage must equal the full formula; its result
// depends only on the source byte and the target alpha, so every pair is tried.
TEST(Blending, OpaqueNormalShortcutIsExact) {
    // All 256 × 256 pairs of source byte and target alpha, in both tested source channels.
    for (int k = 0; k < 256; ++k) {
        for (int a = 0; a < 256; ++a) {
            Pixel t{uint8_t(a / 3), uint8_t(a), uint8_t(a / 2), uint8_t(a)}, s{uint8_t(k), uint8_t(255 - k), 0, 255};
            Pixel expected = t;
            reference::Composite(0, expected.data(), s.data(), 1.0);
            ASSERT_EQ(Composited(M::Normal, t, s, 1.0), expected) << k << " over alpha " << a;
        }
    }
}

TEST(Blending, CompositeWorkedExamples) {
    struct Case {
        LayerBlendMode mode;
        Pixel target, source;
        double opacity;
        Pixel expected;
        const char* why;
    };
    // Worked numbers: at coverage 0.5, alpha 255 becomes 127.5 and rounds to 128. Overlay on
    // backdrop 0.2 with source 0.8 gives 2·0.2·0.8 = 0.32, which is 81.6 and rounds to 82.
    // Luminosity moves 200, 60, 100 (luminosity 106.4) onto grey 80 by subtracting 26.4 from each
    // channel, giving 173.6, 33.6, 73.6, which round to 174, 34, 74.
    const Case cases[] = {
        {M::Multiply, {10, 20, 30, 40}, {0, 0, 0, 0}, 1, {10, 20, 30, 40}, "transparent source"},
        {M::Hue, {10, 20, 30, 40}, {50, 60, 70, 255}, 0, {10, 20, 30, 40}, "zero coverage"},
        {M::Screen, {10, 20, 30, 40}, {50, 60, 70, 255}, -0.5, {10, 20, 30, 40}, "negative coverage"},
        {M::Color, {10, 20, 30, 40}, {50, 60, 70, 255}, NAN, {10, 20, 30, 40}, "NaN coverage draws nothing"},
        {M::Normal, {90, 10, 30, 255}, {200, 100, 0, 255}, 1, {200, 100, 0, 255}, "opaque replaces opaque"},
        {M::Normal, {0, 0, 0, 0}, {200, 100, 0, 255}, 0.5, {100, 50, 0, 128}, "half of 255 rounds up"},
        {M::Normal, {0, 0, 0, 0}, {253, 253, 253, 253}, 0.5, {127, 127, 127, 127}, "126.5 rounds away, not to even"},
        {M::Normal, {0, 0, 255, 255}, {128, 0, 0, 128}, 1, {128, 0, 127, 255}, "half-transparent red over blue"},
        {M::Multiply, {90, 10, 30, 255}, {255, 255, 255, 255}, 1, {90, 10, 30, 255}, "multiply by white"},
        {M::Screen, {90, 10, 30, 255}, {0, 0, 0, 255}, 1, {90, 10, 30, 255}, "screen with black"},
        {M::Multiply, {0, 0, 255, 255}, {255, 0, 0, 255}, 1, {0, 0, 0, 255}, "red times blue"},
        {M::Multiply, {0, 0, 255, 255}, {255, 0, 0, 255}, 0.5, {0, 0, 128, 255}, "half a multiply"},
        {M::Difference, {200, 100, 0, 255}, {50, 150, 255, 255}, 1, {150, 50, 255, 255}, "difference"},
        {M::Darken, {200, 100, 0, 255}, {50, 150, 255, 255}, 1, {50, 100, 0, 255}, "darken"},
        {M::Lighten, {200, 100, 0, 255}, {50, 150, 255, 255}, 1, {200, 150, 255, 255}, "lighten"},
        // Overlay is hard light with the backdrop deciding: a dark backdrop multiplies.
        {M::Overlay, {51, 51, 51, 255}, {204, 204, 204, 255}, 1, {82, 82, 82, 255}, "overlay, dark backdrop"},
        {M::Overlay, {204, 204, 204, 255}, {51, 51, 51, 255}, 1, {173, 173, 173, 255}, "overlay, light backdrop"},
        {M::ColorDodge, {0, 128, 255, 255}, {255, 255, 255, 255}, 1, {0, 255, 255, 255}, "dodge keeps black"},
        {M::ColorBurn, {255, 128, 0, 255}, {0, 0, 0, 255}, 1, {255, 0, 0, 255}, "burn keeps white"},
        // Grey sources carry no hue or saturation: the backdrop's luminosity (106.4 / 255) remains as grey.
        {M::Hue, {200, 60, 100, 255}, {77, 77, 77, 255}, 1, {106, 106, 106, 255}, "hue of grey"},
        {M::Saturation, {200, 60, 100, 255}, {77, 77, 77, 255}, 1, {106, 106, 106, 255}, "saturation of grey"},
        {M::Color, {200, 60, 100, 255}, {77, 77, 77, 255}, 1, {106, 106, 106, 255}, "colour of grey"},
        {M::Luminosity, {80, 80, 80, 255}, {200, 60, 100, 255}, 1, {106, 106, 106, 255}, "luminosity onto grey"},
        {M::Luminosity, {200, 60, 100, 255}, {80, 80, 80, 255}, 1, {174, 34, 74, 255}, "darker, same hue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Composited(c.mode, c.target, c.source, c.opacity), c.expected)
            << c.why << ": " << Describe(c.mode, c.target, c.source, c.opacity);

    // Over a transparent target every mode gives the source (scaled by the coverage).
    for (int mode = 0; mode < LayerBlendModeCount; ++mode) {
        // With target alpha 0 only the source-alone term remains, so the result is the source
        // itself.
        for (Pixel s : {Pixel{10, 20, 30, 40}, Pixel{200, 100, 0, 255}, Pixel{255, 255, 255, 255}}) {
            EXPECT_EQ(Composited(LayerBlendMode(mode), {0, 0, 0, 0}, s, 1), s) << ToString(LayerBlendMode(mode));
        }
        // Half coverage halves every byte of the opaque source; 127.5 rounds up to 128.
        EXPECT_EQ(Composited(LayerBlendMode(mode), {0, 0, 0, 0}, {200, 100, 0, 255}, 0.5), (Pixel{100, 50, 0, 128}));
    }
}

// Channel works on straight values in 0..1. Normal, the non-separable Hue and the out-of-range
// number 40 all return the source value cs.
TEST(Blending, ChannelFunctions) {
    struct Case {
        LayerBlendMode mode;
        double cb, cs, expected;
    };
    const Case cases[] = {
        {M::Multiply, 0.5, 0.25, 0.125},
        {M::Screen, 0.5, 0.25, 0.625},
        {M::Overlay, 0.25, 0.5, 0.25},  // hard light (x = Cs 0.5, y = Cb 0.25): 0.5 * 0.5
        {M::Overlay, 0.75, 0.5, 0.75},  // t = 0.5: (0.5 + 0.5) - 0.25
        {M::Darken, 0.5, 0.25, 0.25},
        {M::Lighten, 0.5, 0.25, 0.5},
        {M::Difference, 0.25, 0.75, 0.5},
        {M::ColorDodge, 0.25, 0.5, 0.5},
        {M::ColorDodge, 0.75, 0.5, 1},
        {M::ColorDodge, 0, 1, 0},
        {M::ColorDodge, 0.5, 1, 1},
        {M::ColorBurn, 0.75, 0.5, 0.5},
        {M::ColorBurn, 0.25, 0.5, 0},
        {M::ColorBurn, 1, 0, 1},
        {M::ColorBurn, 0.5, 0, 0},
        {M::Normal, 0.5, 0.25, 0.25},
        {M::Hue, 0.5, 0.25, 0.25},
        {LayerBlendMode(40), 0.5, 0.25, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blending::Channel(c.mode, c.cb, c.cs), c.expected) << ToString(c.mode) << " " << c.cb << " " << c.cs;
    // Each of these three cases gives 2·x·y.
    EXPECT_EQ(Blending::HardLight(0.5, 0.25), 0.25);
    EXPECT_EQ(Blending::HardLight(0.25, 0.5), 0.25);
    EXPECT_EQ(Blending::HardLight(0.5, 0.75), 0.75);
}

TEST(Blending, NonSeparableHelpers) {
    using Blending::ColorTriple;
    EXPECT_DOUBLE_EQ(Blending::Luminosity({1, 1, 1}), 1);
    EXPECT_DOUBLE_EQ(Blending::Luminosity({1, 0, 0}), 0.3);
    // Saturation is the largest channel minus the smallest.
    EXPECT_EQ(Blending::Saturation({0.2, 0.9, 0.5}), 0.9 - 0.2);

    // Below 0: pulled in so that the smallest channel becomes 0, the luminosity kept.
    ColorTriple low = Blending::ClipColor({-0.2, 0.5, 0.5});
    EXPECT_NEAR(low.R, 0, 1e-15);
    EXPECT_NEAR(Blending::Luminosity(low), Blending::Luminosity({-0.2, 0.5, 0.5}), 1e-15);
    // Above 1: the largest channel becomes 1.
    ColorTriple high = Blending::ClipColor({1.2, 0.5, 0.5});
    EXPECT_NEAR(high.R, 1, 1e-15);
    EXPECT_NEAR(Blending::Luminosity(high), Blending::Luminosity({1.2, 0.5, 0.5}), 1e-15);
    // In range: untouched.
    EXPECT_EQ(Blending::ClipColor({0.1, 0.2, 0.3}), (ColorTriple{0.1, 0.2, 0.3}));

    EXPECT_EQ(Blending::SetSaturation({0.25, 0.75, 0.5}, 0.5), (ColorTriple{0, 0.5, 0.25}));
    EXPECT_EQ(Blending::SetSaturation({0.3, 0.3, 0.3}, 0.5), (ColorTriple{0, 0, 0}));
    ColorTriple lifted = Blending::SetLuminosity({0.1, 0.2, 0.3}, 0.5);
    EXPECT_NEAR(Blending::Luminosity(lifted), 0.5, 1e-15);

    // Straight divides each byte's fraction by the given alpha: 51 / 255 = 0.2, and 0.2 / 0.4 =
    // 0.5. An alpha of 0 gives black.
    EXPECT_EQ(Blending::Straight(std::array<uint8_t, 4>{51, 0, 102, 102}.data(), 0.4), (ColorTriple{0.5, 0, 1}));
    EXPECT_EQ(Blending::Straight(std::array<uint8_t, 4>{51, 0, 102, 0}.data(), 0), (ColorTriple{0, 0, 0}));
}

TEST(Blending, ToByteRoundsHalvesAwayFromZeroAndClamps) {
    EXPECT_EQ(Blending::ToByte(0), 0);
    EXPECT_EQ(Blending::ToByte(1), 255);
    EXPECT_EQ(Blending::ToByte(1.5), 255);
    EXPECT_EQ(Blending::ToByte(-0.5), 0);
    // NaN maps to 0, like other out-of-range values are clamped.
    EXPECT_EQ(Blending::ToByte(NAN), 0);
    EXPECT_EQ(Blending::ToByte(0.4 / 255), 0);
    EXPECT_EQ(Blending::ToByte(254.6 / 255), 255);
    // Every exact halfway value goes up, also where rounding to even would go down.
    for (int k = 0; k < 255; ++k) {
        double v = (k + 0.5) / 255;
        // Only levels where (k + 0.5) / 255 times 255 comes back exactly to k + 0.5 are true
        // halfway values, so the others are skipped.
        if (v * 255 == k + 0.5) {
            EXPECT_EQ(Blending::ToByte(v), k + 1) << k;
        }
    }
}

}  // namespace
}  // namespace ormolite
