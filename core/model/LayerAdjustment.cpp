/*
 * Works out which hue/saturation form an adjustment layer uses, and tests every kind's settings
 * where data enters the program.
 */
#include "core/model/LayerAdjustment.h"

#include <cmath>

#include "core/base/RecordKind.h"

namespace ormolite {

HueSaturationSettings LayerAdjustment::ResolvedHsv() const {
    if (HsvSettings) return *HsvSettings;
    return HueSaturationSettings::From(Hue, Saturation, Lightness, Colorize, ColorRange::Master);
}

namespace {
// Hue changes may reach ±360 degrees, saturation and lightness ±100 percent; NaN and infinities
// fail.
bool Within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool ValidChange(double hue, double saturation, double lightness) {
    return Within(hue, 360) && Within(saturation, 100) && Within(lightness, 100);
}
}  // namespace

bool LayerAdjustment::IsValid() const {
    // The simple fields are tested even when HsvSettings replaces them.
    if (!ValidChange(Hue, Saturation, Lightness)) return false;
    const HueSaturationSettings hsv = ResolvedHsv();
    for (const RangeAdjustment& change : hsv.Adjustments.Values())
        if (!ValidChange(change.Hue, change.Saturation, change.Lightness)) return false;
    // Band handles need only be finite, because Forward wraps any degree value.
    for (const HueBand& band : hsv.Bands.Values())
        for (double handle : band.Handles())
            if (!std::isfinite(handle)) return false;
    if (Levels.Ranges.Count() != 4) return false;
    // Each level range must already equal its own Normalized copy.
    for (const LevelRange& range : Levels.Ranges)
        if (!(range == range.Normalized())) return false;
    // Absent optional settings are tested through their defaults.
    return Curves.IsValid() && Exposure().IsValid() && GradientMap().IsValid() && Grain().IsValid();
}

std::string LayerAdjustment::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
