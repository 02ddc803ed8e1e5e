#include "core/edit/BrushSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"
#include "core/edit/CloneSource.h"

namespace ormolite {

std::string ToString(BrushMode mode) { return EnumName(BrushModeNames, mode); }
std::string ToString(SpotHealingMode mode) { return EnumName(SpotHealingModeNames, mode); }

double BrushSettings::Radius() const {
    const double half = Diameter / 2;
    // NaN propagates rather than silently becoming 0.5, so the strokes see it and mend it themselves.
    return std::isnan(half) ? half : (half > 0.5 ? half : 0.5);
}

bool operator==(const BrushSettings& a, const BrushSettings& b) {
    return DoubleEquals(a.Diameter, b.Diameter) && DoubleEquals(a.Hardness, b.Hardness) && a.Color == b.Color &&
           DoubleEquals(a.Opacity, b.Opacity) && a.Mode == b.Mode && a.HealingMode == b.HealingMode &&
           a.CloneFrom == b.CloneFrom && DoubleEquals(a.BlurRadius, b.BlurRadius);
}

uint64_t BrushSettings::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("BrushSettings");
    return HashOf(kind, Diameter, Hardness, Color, Opacity, Mode, HealingMode, CloneFrom, BlurRadius);
}

std::string BrushSettings::ToString() const {
    return RecordPrinter("BrushSettings")
        .Field("Diameter", Diameter)
        .Field("Hardness", Hardness)
        .Field("Color", Color)
        .Field("Opacity", Opacity)
        .Field("Mode", Mode)
        .Field("HealingMode", HealingMode)
        .Field("CloneFrom", CloneFrom)
        .Field("BlurRadius", BlurRadius)
        .Field("Radius", Radius())
        .Finish();
}

}  // namespace ormolite
