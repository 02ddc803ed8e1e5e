/*
 * Hue-band geometry and the per-range lookups of the hue/saturation settings. Band positions are
 * only ever compared as forward distances from Forward, so any finite degrees work, across the 360
 * wrap. Lookups fall back to no change and the default band.
 */
#include "core/model/HueSaturationSettings.h"

#include <cmath>

#include "core/base/RecordKind.h"

namespace ormolite {

std::string RangeAdjustment::ToString() const {
    return PrintMembers(*this).Finish();
}

std::string HueBand::ToString() const {
    return PrintMembers(*this).Finish();
}

double HueBand::Forward(double a, double b) {
    // std::fmod keeps the dividend's sign, hence the correction: Forward(350, 10) is fmod(-340,
    // 360) = -340, plus 360 = 20; Forward(10, 350) is 340. Equal hues, or hues 360 apart, give 0.
    double d = std::fmod(b - a, 360.0);
    if (d < 0) d += 360;
    return d;
}

double HueBand::Weight(double hue) const {
    const double span = Forward(FalloffStart, FalloffEnd);
    // A zero span means the falloff ends coincide, so the master default (0, 0, 360, 360) weighs
    // every hue 1.
    if (span <= 0) return 1;
    const double p = Forward(FalloffStart, hue);
    if (p > span) return 0;
    const double a = Forward(FalloffStart, RangeStart);
    const double b = Forward(FalloffStart, RangeEnd);
    // Default reds (315, 345, 15, 45) give span 90, a 30 and b 60. Hue 330 gives p 15 and weight
    // 0.5; hue 0 gives p 45 and weight 1; hue 30 gives p 75 and (90 - 75) / 30 = 0.5.
    if (p < a) return p / a;
    if (p <= b) return 1;
    // A core running up to FalloffEnd has no falling edge; returning 1 avoids dividing by zero.
    if (span - b <= 0) return 1;
    return (span - p) / (span - b);
}

namespace {
// Maps any finite value into [0, 360): -30 gives 330, 390 gives 30.
double WrapHue(double x) { return std::fmod(std::fmod(x, 360.0) + 360, 360.0); }
}  // namespace

HueBand HueBand::CenteredOn(double hue) const {
    const double width = Forward(RangeStart, RangeEnd);
    const double lead = Forward(FalloffStart, RangeStart);
    const double trail = Forward(RangeEnd, FalloffEnd);
    HueBand band;
    // Example: reds centred on 120 keep width 30, lead 30 and trail 30, giving (75, 105, 135,
    // 165).
    band.RangeStart = WrapHue(hue - width * 0.5);
    band.RangeEnd = WrapHue(band.RangeStart + width);
    band.FalloffStart = WrapHue(band.RangeStart - lead);
    band.FalloffEnd = WrapHue(band.RangeEnd + trail);
    return band;
}

HueBand ColorRanges::DefaultBand(ColorRange range) {
    switch (range) {
        case ColorRange::Reds: return {315, 345, 15, 45};
        case ColorRange::Yellows: return {15, 45, 75, 105};
        case ColorRange::Greens: return {75, 105, 135, 165};
        case ColorRange::Cyans: return {135, 165, 195, 225};
        case ColorRange::Blues: return {195, 225, 255, 285};
        case ColorRange::Magentas: return {255, 285, 315, 345};
        default: return {0, 0, 360, 360};
    }
}

const ColorRangeMap<HueBand>& HueSaturationSettings::DefaultBands() {
    // Built once, on the first call; every later call returns the same map.
    static const ColorRangeMap<HueBand> bands = [] {
        ColorRangeMap<HueBand> map;
        for (ColorRange range : ColorRanges::All) map = map.With(range, ColorRanges::DefaultBand(range));
        return map;
    }();
    return bands;
}

namespace {
// Stored data may carry a range number that is no colour range; the records never throw for it.
bool IsColorRange(ColorRange range) {
    return static_cast<int>(range) >= 0 && static_cast<int>(range) < ColorRangeCount;
}
}  // namespace

RangeAdjustment HueSaturationSettings::Current() const {
    if (!IsColorRange(Range)) return RangeAdjustment{0, 0, 0};
    return Adjustments.ValueOr(Range, RangeAdjustment{0, 0, 0});
}

HueBand HueSaturationSettings::Band() const {
    if (!IsColorRange(Range)) return ColorRanges::DefaultBand(Range);
    const auto& band = Bands.Get(Range);
    return band ? *band : ColorRanges::DefaultBand(Range);
}

HueSaturationSettings HueSaturationSettings::From(double hue, double saturation, double lightness, bool colorize,
                                                  ColorRange range) {
    HueSaturationSettings s;
    s.Range = range;
    s.Colorize = colorize;
    // An out-of-range range leaves Adjustments empty, so Current then reports no change.
    if (IsColorRange(range))
        s.Adjustments = ColorRangeMap<RangeAdjustment>().With(range, RangeAdjustment{hue, saturation, lightness});
    return s;
}

HueSaturationSettings HueSaturationSettings::ColorizePreset() { return From(0, 25, 0, true, ColorRange::Master); }

std::string HueSaturationSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
