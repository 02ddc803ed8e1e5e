#include "core/model/GrainSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {
bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }
double Normal(double v, double fallback, double lo, double hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
}  // namespace

bool GrainSettings::IsValid() const {
    return Within(Amount, 0, 100) && Within(Size, 0.5, 20) && Within(Roughness, 0, 100);
}

GrainSettings GrainSettings::Normalized() const {
    return {Normal(Amount, 25, 0, 100), Normal(Size, 1.5, 0.5, 20), Normal(Roughness, 50, 0, 100), Seed};
}

std::string GrainSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
