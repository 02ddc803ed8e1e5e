/*
 * Checks, clamps, compares, hashes and prints the adjustment colour record, and hashes and prints
 * the gradient map settings built from two such colours and a reversed flag.
 */
#include "core/render/GradientMapSettings.h"

#include <algorithm>
#include <cmath>

#include "core/model/Record.h"
#include "core/model/RecordKind.h"

namespace ormolite {

namespace {
// NaN fails both comparisons, so a NaN channel makes IsValid false.
bool Unit(double v) { return v >= 0 && v <= 1; }
// Any non-finite value becomes 0, not the nearest bound: +inf gives 0 while 1.5 gives 1.
double ClampUnit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

bool AdjustmentColor::IsValid() const { return Unit(Red) && Unit(Green) && Unit(Blue); }

AdjustmentColor AdjustmentColor::Clamped() const { return {ClampUnit(Red), ClampUnit(Green), ClampUnit(Blue)}; }

bool operator==(const AdjustmentColor& a, const AdjustmentColor& b) {
    return DoubleEquals(a.Red, b.Red) && DoubleEquals(a.Green, b.Green) && DoubleEquals(a.Blue, b.Blue);
}

uint64_t AdjustmentColor::Hash() const {
    // The seed is computed once per type, so two record types holding equal channels still hash
    // apart.
    static constexpr uint64_t kind = RecordKindSeed("AdjustmentColor");
    return HashOf(kind, Red, Green, Blue);
}

std::string AdjustmentColor::ToString() const {
    return RecordPrinter("AdjustmentColor").Field("Red", Red).Field("Green", Green).Field("Blue", Blue).Finish();
}

uint64_t GradientMapSettings::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("GradientMapSettings");
    // Both colours and the flag feed the hash, so swapping Shadows and Highlights changes it.
    return HashOf(kind, Shadows, Highlights, Reversed);
}

std::string GradientMapSettings::ToString() const {
    return RecordPrinter("GradientMapSettings")
        .Field("Shadows", Shadows)
        .Field("Highlights", Highlights)
        .Field("Reversed", Reversed)
        .Finish();
}

}  // namespace ormolite
