/*
 * Implements the hue/saturation records: hashing and printing of the adjustment, band and settings
 * values, the six default colour bands, and the settings accessors. The accessors fall back to
 * defaults when a range has nothing stored or its number is not a colour range.
 */
#include "core/render/HueSaturationSettings.h"

#include "core/model/RecordKind.h"

namespace ormolite {

uint64_t RangeAdjustment::Hash() const {
    // The seed is computed at compile time from the type name and mixed into the hash along with
    // the fields.
    static constexpr uint64_t kind = RecordKindSeed("RangeAdjustment");
    return HashOf(kind, Hue, Saturation, Lightness);
}

std::string RangeAdjustment::ToString() const {
    return RecordPrinter("RangeAdjustment")
        .Field("Hue", Hue)
        .Field("Saturation", Saturation)
        .Field("Lightness", Lightness)
        .Finish();
}

uint64_t HueBand::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("HueBand");
    return HashOf(kind, FalloffStart, RangeStart, RangeEnd, FalloffEnd);
}

std::string HueBand::ToString() const {
    return RecordPrinter("HueBand")
        .Field("FalloffStart", FalloffStart)
        .Field("RangeStart", RangeStart)
        .Field("RangeEnd", RangeEnd)
        .Field("FalloffEnd", FalloffEnd)
        .Finish();
}

HueBand ColorRanges::DefaultBand(ColorRange range) {
    switch (range) {
        // Each band has a 30-degree core with a 30-degree falloff on each side, and neighbours
        // cross-fade: over 15..45 Reds fades out while Yellows fades in. Reds crosses 0, so its
        // core runs from 345 through 15.
        case ColorRange::Reds: return {315, 345, 15, 45};
        case ColorRange::Yellows: return {15, 45, 75, 105};
        case ColorRange::Greens: return {75, 105, 135, 165};
        case ColorRange::Cyans: return {135, 165, 195, 225};
        case ColorRange::Blues: return {195, 225, 255, 285};
        case ColorRange::Magentas: return {255, 285, 315, 345};
        // Any other value, Master included, gets the whole circle.
        default: return {0, 0, 360, 360};
    }
}

const ColorRangeMap<HueBand>& HueSaturationSettings::DefaultBands() {
    // The map is built once, on the first call, by applying With for each range's default band.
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
    // An out-of-range number yields no change rather than an error; a valid range with nothing
    // stored also yields zeros.
    if (!IsColorRange(Range)) return RangeAdjustment{0, 0, 0};
    return Adjustments.ValueOr(Range, RangeAdjustment{0, 0, 0});
}

HueBand HueSaturationSettings::Band() const {
    // A range number outside the map is answered by DefaultBand.
    if (!IsColorRange(Range)) return ColorRanges::DefaultBand(Range);
    const auto& band = Bands.Get(Range);
    return band ? *band : ColorRanges::DefaultBand(Range);
}

HueSaturationSettings HueSaturationSettings::From(double hue, double saturation, double lightness, bool colorize,
                                                  ColorRange range) {
    HueSaturationSettings s;
    s.Range = range;
    s.Colorize = colorize;
    // An invalid range stores no adjustment, so the result changes nothing unless colorize is set.
    if (IsColorRange(range))
        s.Adjustments = ColorRangeMap<RangeAdjustment>().With(range, RangeAdjustment{hue, saturation, lightness});
    return s;
}

// Colorize at hue 0 and 25 percent saturation with lightness unchanged, stored under Master.
HueSaturationSettings HueSaturationSettings::ColorizePreset() { return From(0, 25, 0, true, ColorRange::Master); }

uint64_t HueSaturationSettings::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("HueSaturationSettings");
    return HashOf(kind, Range, Colorize, InvertRange, Adjustments, Bands);
}

std::string HueSaturationSettings::ToString() const {
    return RecordPrinter("HueSaturationSettings")
        .Field("Range", Range)
        .Field("Colorize", Colorize)
        .Field("InvertRange", InvertRange)
        .Field("Adjustments", Adjustments)
        .Field("Bands", Bands)
        .Finish();
}

}  // namespace ormolite
