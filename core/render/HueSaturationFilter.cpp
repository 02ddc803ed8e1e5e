/*
 * Evaluates the hue/saturation adjustment. Response sums every colour range's change into a table
 * of 361 entries, one per whole hue, each change weighted by how much that hue belongs to the
 * range. Adjust converts one colour to HSL, applies either the table entry for its rounded hue or
 * the single colorize setting, and converts back. Cube runs Adjust once for each point of a
 * 33-per-axis grid, using one shared table. Apply then maps premultiplied pixels through that grid
 * by trilinear interpolation.
 */
#include "core/render/HueSaturationFilter.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/Record.h"

namespace ormolite {

namespace {

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The remainder of division by 360, plus 360 when negative.
double HueModulo(double h) {
    double m = std::fmod(h, 360.0);
    // fmod keeps the sign of h: -30 stays -30 and becomes 330, while 390 gives 30.
    if (m < 0) m += 360;
    return m;
}

// Each stored adjustment is compared with this value. A range whose change equals it adds nothing
// to the table and makes no filter work.
const RangeAdjustment NoChange{0, 0, 0};

// x clamped to 0..a, then rounded to the nearest integer with halves to even. Clamping first changes
// nothing (a is a whole number) and keeps the value where adding 2^23 leaves only its integer part in
// the float, rounded by the default rounding mode: the same as nearbyint, without a library call.
inline uint8_t RoundToByte(float x, float a) {
    x = x > 0.0f ? x : 0.0f;  // also a NaN
    x = x < a ? x : a;
    // Under round-to-nearest-even, 200.5 gives 200 and 201.5 gives 202. In Apply the bound a is
    // the pixel's alpha, so a premultiplied channel never exceeds it.
    return static_cast<uint8_t>((x + 8388608.0f) - 8388608.0f);
}

}  // namespace

bool HueSaturationFilter::IsIdentity(const HueSaturationSettings& settings) {
    // Colorize replaces every hue, so it is never identity, even when every stored change is zero.
    if (settings.Colorize) return false;
    for (const RangeAdjustment& adjustment : settings.Adjustments.Values())
        if (!(adjustment == NoChange)) return false;
    return true;
}

double HueSaturationFilter::Weight(const HueSaturationSettings& settings, ColorRange range, double hue) {
    // Master covers every hue fully, whatever the bands or the inversion flag say.
    if (range == ColorRange::Master) return 1;
    const auto index = static_cast<int>(range);
    // A range number outside the map's indices is never looked up; DefaultBand answers for it.
    const bool stored = index >= 0 && index < ColorRangeCount && settings.Bands.Get(range).has_value();
    const HueBand band = stored ? *settings.Bands.Get(range) : ColorRanges::DefaultBand(range);
    const double w = band.Weight(hue);
    // Inversion applies only to the selected range, so a hue of weight 0.25 there counts 0.75,
    // while every other range keeps its plain weight.
    if (settings.InvertRange && range == settings.Range) return 1 - w;
    return w;
}

std::vector<HueSaturationFilter::HueResponse> HueSaturationFilter::Response(const HueSaturationSettings& settings) {
    // Index 360 serves hues that round up to 360 in Adjust.
    std::vector<HueResponse> table(361);
    const auto pairs = settings.Adjustments.Pairs();
    for (int h = 0; h <= 360; ++h) {
        HueResponse& r = table[h];
        for (const auto& [range, adjustment] : pairs) {
            // Unchanged ranges are skipped and zero weights add nothing, so a hue outside every
            // changed band keeps an all-zero entry.
            if (adjustment == NoChange) continue;
            const double w = Weight(settings, range, h);
            if (w > 0) {
                r.Shift += w * adjustment.Hue;
                r.Saturation += w * adjustment.Saturation;
                r.Lightness += w * adjustment.Lightness;
            }
        }
    }
    return table;
}

void HueSaturationFilter::ToHsl(double r, double g, double b, double& h, double& s, double& l) {
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    // For (1, 0.5, 0): max 1, min 0, d 1, l 0.5, s = 1 / (1 - 0) = 1, sector 0.5, hue 30. Grey
    // input (d 0) gives hue 0 and saturation 0.
    const double d = max - min;
    l = (max + min) * 0.5;
    if (d <= 0) {
        h = 0;
        s = 0;
        return;
    }
    // The cap keeps saturation within 0..1 whatever the rounding of the ratio.
    s = std::min(1.0, d / (1 - std::abs(2 * l - 1)));
    double sector;
    if (max == r)
        sector = (g - b) / d;
    else if (max == g)
        sector = (b - r) / d + 2;
    else
        sector = (r - g) / d + 4;
    h = 60 * sector;
    // Only the red sector can go negative (when g < b): sector -0.5 gives -30, then 330.
    if (h < 0) h += 360;
}

void HueSaturationFilter::ToRgb(double h, double s, double l, double& r, double& g, double& b) {
    // Zero or negative saturation gives a grey of the given lightness, and the hue is ignored.
    if (s <= 0) {
        r = g = b = l;
        return;
    }
    // c is the chroma and x the middle component before the lightness offset. For h 30, s 1, l 0.5
    // this gives c 1, x 0.5, sector 0, m 0 and so (1, 0.5, 0).
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    // Any sector number other than 0..4 takes the last case, the one for hues 300..360.
    switch (ToInt32(h / 60)) {
        case 0: r = c, g = x, b = 0; break;
        case 1: r = x, g = c, b = 0; break;
        case 2: r = 0, g = c, b = x; break;
        case 3: r = 0, g = x, b = c; break;
        case 4: r = x, g = 0, b = c; break;
        default: r = c, g = 0, b = x; break;
    }
    // m lifts all three channels so that the midpoint of the largest and smallest equals l.
    const double m = l - c / 2;
    r = Clamp01(r + m);
    g = Clamp01(g + m);
    b = Clamp01(b + m);
}

void HueSaturationFilter::Adjust(double red, double green, double blue, const HueSaturationSettings& settings,
                                 std::span<const HueResponse> responses, double& outRed, double& outGreen,
                                 double& outBlue) {
    double h, s, l;
    ToHsl(red, green, blue, h, s, l);
    double hue, saturation, change;
    if (settings.Colorize) {
        // The pixel's own hue and saturation are discarded; its lightness stays.
        const RangeAdjustment c = settings.Current();
        // The stored hue may be any number of degrees; HueModulo brings it into 0..360, so -30
        // means 330.
        hue = HueModulo(c.Hue);
        // In colorize mode saturation is an absolute percent (25 gives 0.25), unlike the relative
        // change used otherwise.
        saturation = Clamp01(c.Saturation / 100);
        change = c.Lightness / 100;
    } else {
        std::vector<HueResponse> own;
        // A caller passing no table pays for a full Response on every call; Cube passes its own
        // table.
        if (responses.empty()) {
            own = Response(settings);
            responses = own;
        }
        // Rounding picks the nearest whole-hue entry, so 359.6 uses entry 360. The clamp keeps k
        // inside a shorter table too.
        const int32_t k = ClampInt(RoundToInt32(h), 0, static_cast<int32_t>(responses.size()) - 1);
        const HueResponse& r = responses[k];
        hue = HueModulo(r.Shift + h);
        // The saturation change is relative: -100 makes grey, and +50 multiplies s by 1.5 before
        // the clamp.
        saturation = Clamp01((r.Saturation / 100 + 1) * s);
        change = r.Lightness / 100;
    }
    // Changes beyond ±100 percent act as ±100. With l 0.4, +50 gives 0.5 × 0.6 + 0.4 = 0.7, and
    // -50 gives 0.5 × 0.4 = 0.2.
    const double m = change < -1 ? -1 : (change > 1 ? 1 : change);
    // Positive changes move towards white, negative ones towards black.
    const double lightness = Clamp01(m >= 0 ? m * (1 - l) + l : (m + 1) * l);
    ToRgb(hue, saturation, lightness, outRed, outGreen, outBlue);
}

std::vector<float> HueSaturationFilter::Cube(const HueSaturationSettings& settings) {
    const std::vector<HueResponse> responses = Response(settings);
    std::vector<float> cube(CubeFloats);
    // Each blue plane is independent of the others.
    ParallelFor(0, CubeSide, [&](int64_t b) {
        // Plane b starts at b × 33 × 33 × 3 floats, so the parallel bodies write disjoint slices
        // of the vector.
        float* out = cube.data() + b * CubeSide * CubeSide * 3;
        for (int g = 0; g < CubeSide; ++g)
            for (int r = 0; r < CubeSide; ++r) {
                double ar, ag, ab;
                // Grid index 32 maps to 1.0, so the 33 points cover 0..1 in steps of 1/32.
                Adjust(r / 32.0, g / 32.0, static_cast<double>(b) / 32.0, settings, responses, ar, ag, ab);
                *out++ = static_cast<float>(ar);
                *out++ = static_cast<float>(ag);
                *out++ = static_cast<float>(ab);
            }
    });
    return cube;
}

void HueSaturationFilter::Apply(PixelBuffer& pixels, const PixelRect& region, std::span<const float> cube) {
    if (cube.size() != static_cast<size_t>(CubeFloats))
        throw ArgumentError("The colour cube must hold 107,811 values.", "cube");
    // Parts of the region outside the buffer are ignored, and an empty intersection returns before
    // the pixels are touched.
    const PixelRect area = region.Intersect({0, 0, pixels.Width(), pixels.Height()});
    if (area.IsEmpty()) return;
    pixels.EnsureMaterialized();
    const float* c = cube.data();
    constexpr int dr = 3, dg = CubeSide * 3, db = CubeSide * CubeSide * 3;
    for (int32_t y = area.Y; y < area.Bottom(); ++y) {
        // Rows are addressed through Stride at four bytes per pixel, starting at the area's left
        // edge; byte 3 is alpha.
        uint8_t* p = pixels.Data() + int64_t(y) * pixels.Stride() + int64_t(area.X) * 4;
        for (int32_t x = 0; x < area.Width; ++x, p += 4) {
            const uint8_t alpha = p[3];
            // A fully transparent pixel has no colour to change and would divide by zero below.
            if (alpha == 0) continue;
            const float a = alpha;
            // The premultiplied byte times 32 / A is the unpremultiplied level on the 0..32 grid; a byte
            // above its alpha counts as full scale.
            const float f = 32.0f / a;
            int index[3];
            float frac[3];
            for (int ch = 0; ch < 3; ++ch) {
                const float coord = std::min(32.0f, static_cast<float>(p[ch]) * f);
                int i = static_cast<int>(coord);
                // A coordinate of exactly 32 uses cell 31 with fraction 1, so i + 1 never leaves
                // the grid. With alpha 255 and byte 128: 128 × 32 / 255 ≈ 16.06, which is cell 16
                // with fraction 0.06.
                if (i > 31) i = 31;
                index[ch] = i;
                frac[ch] = coord - static_cast<float>(i);
            }
            // Byte 0 indexes the red axis (stride 3), byte 1 green (99) and byte 2 blue (3267),
            // matching Cube's layout.
            const float* base = c + ((index[2] * CubeSide + index[1]) * CubeSide + index[0]) * 3;
            const float fr = frac[0], fg = frac[1], fb = frac[2];
            for (int ch = 0; ch < 3; ++ch) {
                const float* q = base + ch;
                // Interpolation runs along red on four cube edges first, then along green, then
                // along blue.
                const float c00 = q[0] + (q[dr] - q[0]) * fr;
                const float c10 = q[dg] + (q[dg + dr] - q[dg]) * fr;
                const float c01 = q[db] + (q[db + dr] - q[db]) * fr;
                const float c11 = q[db + dg] + (q[db + dg + dr] - q[db + dg]) * fr;
                const float c0 = c00 + (c10 - c00) * fg;
                const float c1 = c01 + (c11 - c01) * fg;
                const float v = c0 + (c1 - c0) * fb;
                // Multiplying by alpha premultiplies the channel again.
                p[ch] = RoundToByte(v * a, a);
            }
        }
    }
}

}  // namespace ormolite
