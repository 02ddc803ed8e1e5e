#include "core/model/FilterSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

// The members in their order; equality, hashing and the printed form all walk this one list.
template <class Visit>
void ForEachMember(const FilterSettings& s, Visit&& visit) {
    visit("Radius", s.Radius);
    visit("Angle", s.Angle);
    visit("Distance", s.Distance);
    visit("Amount", s.Amount);
    visit("Gaussian", s.Gaussian);
    visit("Monochromatic", s.Monochromatic);
    visit("Distortion", s.Distortion);
    visit("Strength", s.Strength);
    visit("TwirlAngle", s.TwirlAngle);
    visit("Wavelength", s.Wavelength);
    visit("Amplitude", s.Amplitude);
    visit("ToPolar", s.ToPolar);
    visit("Adjustment", s.Adjustment);
    visit("Seed", s.Seed);
    visit("Background", s.Background);
}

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

std::string ToString(FilterKind kind) {
    switch (kind) {
        case FilterKind::Adjustment: return "Adjustment";
        case FilterKind::GaussianBlur: return "GaussianBlur";
        case FilterKind::MotionBlur: return "MotionBlur";
        case FilterKind::AddNoise: return "AddNoise";
        case FilterKind::LensCorrection: return "LensCorrection";
        case FilterKind::Pinch: return "Pinch";
        case FilterKind::Spherize: return "Spherize";
        case FilterKind::Twirl: return "Twirl";
        case FilterKind::Wave: return "Wave";
        case FilterKind::PolarCoordinates: return "PolarCoordinates";
    }
    return std::to_string(static_cast<int32_t>(kind));
}

FilterSettings FilterSettings::Normalized() const {
    FilterSettings s = *this;
    for (const NumberRule& rule : kNumberRules) {
        double& v = s.*rule.Member;
        // Adding 0 turns a clamped -0 into +0 (the amplitude's lower bound), and changes nothing else.
        v = std::isfinite(v) ? std::clamp(v, rule.Low, rule.High) + 0.0 : rule.Replacement;
    }
    return s;
}

bool operator==(const FilterSettings& a, const FilterSettings& b) {
    return ValueEquals(a.Radius, b.Radius) && ValueEquals(a.Angle, b.Angle) && ValueEquals(a.Distance, b.Distance) &&
           ValueEquals(a.Amount, b.Amount) && a.Gaussian == b.Gaussian && a.Monochromatic == b.Monochromatic &&
           ValueEquals(a.Distortion, b.Distortion) && ValueEquals(a.Strength, b.Strength) &&
           ValueEquals(a.TwirlAngle, b.TwirlAngle) && ValueEquals(a.Wavelength, b.Wavelength) &&
           ValueEquals(a.Amplitude, b.Amplitude) && a.ToPolar == b.ToPolar && ValueEquals(a.Adjustment, b.Adjustment) &&
           a.Seed == b.Seed && a.Background == b.Background;
}

uint64_t FilterSettings::Hash() const {
    uint64_t seed = RecordKindSeed("FilterSettings");
    ForEachMember(*this, [&](std::string_view, const auto& value) { seed = HashCombine(seed, ValueHash(value)); });
    return seed;
}

std::string FilterSettings::ToString() const {
    RecordPrinter printer("FilterSettings");
    ForEachMember(*this, [&](std::string_view name, const auto& value) { printer.Field(name, value); });
    return printer.Finish();
}

}  // namespace ormolite
