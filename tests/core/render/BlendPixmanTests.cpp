// Compositing checked against an independent implementation of the same W3C formulas: pixman's PDF
// blend operators on 8-bit premultiplied pixels. pixman works in 8-bit integer arithmetic (and its own
// float path for some operators), so the two differ by rounding; a formula mistake (operands exchanged,
// a wrong constant, a missing term) shows up as tens of levels. Measured on this data with pixman 0.42
// (levels per channel; the bounds below leave one level of room where the two agreed exactly, since
// pixman picks CPU-specific paths):
//
//   mode                                    full coverage          coverage through an a8 mask
//                                           max level   mean       max level   mean
//   Normal (OVER)                           0           0          1           0.12
//   Multiply                                1           0.09       2           0.16
//   Screen, Overlay, Darken, Lighten        0           0          1           0.08 - 0.10
//   Difference                              0           0          2           0.08
//   ColorDodge, ColorBurn                   1           0.15-0.16  1           0.19 - 0.21
//   Hue, Saturation, Color, Luminosity      1           0.15-0.16  (not compared, see below)
//
// With a mask, pixman multiplies the source by the mask before blending and rounds it to bytes; this
// system keeps the source's straight colour from its own alpha and applies the coverage in double
// precision, hence the extra level. pixman's non-separable operators with a mask do not follow the
// masked W3C formula (tens of levels apart on ordinary pixels) and are compared at full coverage only.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/render/Blending.h"

namespace ormolite {
namespace {

constexpr int Side = 256;  // 65,536 pixel pairs per mode

struct Reference {
    LayerBlendMode mode;
    pixman_op_t op;
    int maxLevel;         // at full coverage
    double maxMean;       // at full coverage, levels per channel
    int maxLevelMasked;   // through a mask; -1: not compared
    double maxMeanMasked;
};

constexpr Reference References[] = {
    {LayerBlendMode::Normal, PIXMAN_OP_OVER, 1, 0.05, 1, 0.2},
    {LayerBlendMode::Multiply, PIXMAN_OP_MULTIPLY, 1, 0.2, 2, 0.25},
    {LayerBlendMode::Screen, PIXMAN_OP_SCREEN, 1, 0.05, 1, 0.2},
    {LayerBlendMode::Overlay, PIXMAN_OP_OVERLAY, 1, 0.05, 1, 0.2},
    {LayerBlendMode::Darken, PIXMAN_OP_DARKEN, 1, 0.05, 1, 0.2},
    {LayerBlendMode::Lighten, PIXMAN_OP_LIGHTEN, 1, 0.05, 1, 0.2},
    {LayerBlendMode::Difference, PIXMAN_OP_DIFFERENCE, 1, 0.05, 2, 0.2},
    {LayerBlendMode::ColorDodge, PIXMAN_OP_COLOR_DODGE, 1, 0.25, 1, 0.3},
    {LayerBlendMode::ColorBurn, PIXMAN_OP_COLOR_BURN, 1, 0.25, 1, 0.3},
    {LayerBlendMode::Hue, PIXMAN_OP_HSL_HUE, 1, 0.25, -1, 0},
    {LayerBlendMode::Saturation, PIXMAN_OP_HSL_SATURATION, 1, 0.25, -1, 0},
    {LayerBlendMode::Color, PIXMAN_OP_HSL_COLOR, 1, 0.25, -1, 0},
    {LayerBlendMode::Luminosity, PIXMAN_OP_HSL_LUMINOSITY, 1, 0.25, -1, 0},
};

// Valid premultiplied pixels: many opaque and many transparent ones, greys, and channels at 0 and at alpha.
std::vector<uint8_t> Pixels(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        uint32_t pick = rng() % 8;
        int a = pick < 2 ? 255 : (pick == 2 ? 0 : int(rng() % 256));
        pixels[i + 3] = uint8_t(a);
        for (int c = 0; c < 3; ++c) {
            uint32_t edge = rng() % 10;
            pixels[i + c] = uint8_t(a == 0 ? 0 : edge == 0 ? 0 : edge == 1 ? a : rng() % (a + 1));
        }
        if (rng() % 8 == 0) pixels[i + 1] = pixels[i + 2] = pixels[i];
    }
    return pixels;
}

// pixman on the same bytes: a8b8g8r8 is R, G, B, A in memory on a little-endian machine.
std::vector<uint8_t> PixmanComposite(pixman_op_t op, std::vector<uint8_t> target, std::vector<uint8_t>& source,
                                     std::vector<uint8_t>* mask) {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, Side, Side,
                                                   reinterpret_cast<uint32_t*>(source.data()), Side * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, Side, Side,
                                                   reinterpret_cast<uint32_t*>(target.data()), Side * 4);
    pixman_image_t* msk =
        mask ? pixman_image_create_bits(PIXMAN_a8, Side, Side, reinterpret_cast<uint32_t*>(mask->data()), Side)
             : nullptr;
    pixman_image_composite32(op, src, msk, dst, 0, 0, 0, 0, 0, 0, Side, Side);
    if (msk) pixman_image_unref(msk);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return target;
}

struct Difference {
    int maxLevel = 0;
    double mean = 0;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int level = std::abs(int(a[i]) - int(b[i]));
        d.maxLevel = std::max(d.maxLevel, level);
        sum += level;
    }
    d.mean = sum / double(a.size());
    return d;
}

TEST(BlendPixman, FullCoverageAgreesWithinRounding) {
    std::vector<uint8_t> target = Pixels(1), source = Pixels(2);
    for (const Reference& r : References) {
        std::vector<uint8_t> ours = target;
        for (int y = 0; y < Side; ++y)
            Blending::CompositeRow(r.mode, ours.data() + y * Side * 4, source.data() + y * Side * 4, Side, 1.0);
        Difference d = Compare(ours, PixmanComposite(r.op, target, source, nullptr));
        EXPECT_LE(d.maxLevel, r.maxLevel) << ToString(r.mode);
        EXPECT_LE(d.mean, r.maxMean) << ToString(r.mode);
    }
}

TEST(BlendPixman, CoverageThroughAMaskAgreesWithinRounding) {
    std::vector<uint8_t> target = Pixels(3), source = Pixels(4);
    std::vector<uint8_t> mask(size_t(Side) * Side);
    std::mt19937 rng(5);
    for (uint8_t& m : mask) m = uint8_t(rng() % 256);
    for (const Reference& r : References) {
        if (r.maxLevelMasked < 0) continue;
        std::vector<uint8_t> ours = target;
        for (size_t i = 0; i < mask.size(); ++i)
            Blending::Composite(r.mode, &ours[i * 4], &source[i * 4], mask[i] / 255.0);
        Difference d = Compare(ours, PixmanComposite(r.op, target, source, &mask));
        EXPECT_LE(d.maxLevel, r.maxLevelMasked) << ToString(r.mode);
        EXPECT_LE(d.mean, r.maxMeanMasked) << ToString(r.mode);
    }
}

}  // namespace
}  // namespace ormolite
