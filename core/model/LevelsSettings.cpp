/*
 * Normalizes and evaluates level ramps. Normalized clamps the five numbers and replaces non-finite
 * ones with defaults. LevelRange::Apply runs a 0..1 fraction through the normalized ramp, and
 * LevelsSettings::Apply passes a colour channel's result through the master range. IsIdentity
 * compares normalized ranges, so stored values that clamp to the defaults count as identity.
 */
#include "core/model/LevelsSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/RecordKind.h"

namespace ormolite {

namespace {
double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

LevelRange LevelRange::Normalized() const {
    LevelRange n;
    n.Black = std::clamp(FiniteOr(Black, 0), 0.0, 254.0);
    n.Gamma = std::clamp(FiniteOr(Gamma, 1), 0.1, 9.99);
    // Black stops at 254, so White can always lie between Black + 1 and 255, which keeps Apply's
    // divisor at 1 or more. Black 300 and White 100 become 254 and 255.
    n.White = std::isfinite(White) ? std::min(std::max(White, n.Black + 1), 255.0) : 255.0;
    n.OutputBlack = std::clamp(FiniteOr(OutputBlack, 0), 0.0, 255.0);
    n.OutputWhite = std::clamp(FiniteOr(OutputWhite, 255), 0.0, 255.0);
    return n;
}

double LevelRange::Apply(double x) const {
    const LevelRange n = Normalized();
    // With Black 10, White 245 and x 0.5: (127.5 - 10) / 235 = 0.5.
    double t = (255 * x - n.Black) / (n.White - n.Black);
    t = t < 0 ? 0 : t;
    t = t > 1 ? 1 : t;
    const double p = std::pow(t, 1 / n.Gamma);
    return (p * (n.OutputWhite - n.OutputBlack) + n.OutputBlack) / 255;
}

std::string LevelRange::FieldsToString() const { return PrintMembers(*this).Finish(); }

std::string LevelRange::ToString() const {
    return PrintMembers(*this).Field("Normalized", Normalized().FieldsToString()).Finish();
}

const EquatableList<LevelRange>& LevelsSettings::DefaultRanges() {
    static const EquatableList<LevelRange> ranges{LevelRange(), LevelRange(), LevelRange(), LevelRange()};
    return ranges;
}

bool LevelsSettings::IsIdentity() const {
    const LevelRange identity;
    for (const LevelRange& range : Ranges)
        if (!(range.Normalized() == identity)) return false;
    return true;
}

double LevelsSettings::Apply(double x, LevelsChannel channel) const {
    return Ranges[0].Apply(Ranges[static_cast<int32_t>(channel)].Apply(x));
}

std::string LevelsSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
