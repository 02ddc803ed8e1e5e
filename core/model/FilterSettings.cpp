#include "core/model/FilterSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

// The numbers Normalized makes usable: the member, its range and the replacement of a non-finite value.
struct NumberRule {
    double FilterSettings::* Member;
    double Low, High, Replacement;
};
constexpr NumberRule kNumberRules[] = {
    {&FilterSettings::Radius, 0.1, 250, 1},
    {&FilterSettings::Angle, -90, 90, 0},
    {&FilterSettings::Distance, 1, 2000, 10},
    {&FilterSettings::Amount, 0.1, 400, 10},
    {&FilterSettings::Distortion, -100, 100, 0},
    {&FilterSettings::Strength, -100, 100, 50},
    {&FilterSettings::TwirlAngle, -999, 999, 50},
    {&FilterSettings::Wavelength, 2, 999, 120},
    {&FilterSettings::Amplitude, 0, 999, 10},
};

}  // namespace

FilterSettings FilterSettings::Normalized() const {
    FilterSettings s = *this;
    for (const NumberRule& rule : kNumberRules) {
        double& v = s.*rule.Member;
        // Adding 0 turns a clamped -0 into +0 (the amplitude's lower bound), and changes nothing else.
        v = std::isfinite(v) ? std::clamp(v, rule.Low, rule.High) + 0.0 : rule.Replacement;
    }
    return s;
}

}  // namespace ormolite
