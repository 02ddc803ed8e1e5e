/*
 * Range test and normalisation of the grain settings, using the same bounds in both.
 */
#include "core/model/GrainSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Numeric.h"
#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

bool GrainSettings::IsValid() const {
    return WithinRange(Amount, 0, 100) && WithinRange(Size, 0.5, 20) && WithinRange(Roughness, 0, 100);
}

GrainSettings GrainSettings::Normalized() const {
    // The fallbacks equal the field defaults, so a NaN Size becomes 1.5; a Size of 0.2 becomes
    // 0.5.
    return {ClampOr(Amount, 0, 100, 25), ClampOr(Size, 0.5, 20, 1.5), ClampOr(Roughness, 0, 100, 50), Seed};
}

std::string GrainSettings::ToString() const {
    return PrintMembers(*this).Finish();
}

}  // namespace ormolite
