/*
 * Describes each pixel filter's editable numbers in constant tables, then uses those tables for
 * lookup and normalisation. Each parameter row names a FilterSettings field by member pointer,
 * along with its range and display data. kTable holds one row per filter in FilterKind order,
 * which a compile-time check enforces, so DescriptionOf can index it directly by kind. Normalized
 * walks the same rows, so a field is clamped only if some filter lists it.
 */
#include "core/model/FilterSettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

using F = FilterSettings;
using U = FilterUnit;

constexpr FilterParameter kGaussianBlur[] = {
    {&F::Radius, 0.1, 250, TextKey::LabelRadius, 1, U::Pixels, true, "radius", "pixels"},
};
constexpr FilterParameter kMotionBlur[] = {
    {&F::Angle, -90, 90, TextKey::LabelAngle, 0, U::Degrees, false, "angle", "degrees, {range}"},
    {&F::Distance, 1, 2000, TextKey::LabelDistance, 0, U::Pixels, true, "distance", "pixels, {range}"},
};
constexpr FilterParameter kAddNoise[] = {
    {&F::Amount, 0.1, 400, TextKey::LabelAmount, 1, U::Percent, true, "amount", "{range} percent"},
};
constexpr FilterParameter kLensCorrection[] = {
    {&F::Distortion, -100, 100, TextKey::LabelRemoveDistortion, 0, U::None, false, "distortion",
     "{range}; positive straightens barrel distortion"},
};
// Pinch and Spherize both use this list, so they share the Strength field and its range.
constexpr FilterParameter kStrength[] = {
    {&F::Strength, -100, 100, TextKey::LabelAmount, 0, U::Percent, false, "strength", "{range}"},
};
constexpr FilterParameter kTwirl[] = {
    {&F::TwirlAngle, -999, 999, TextKey::LabelAngle, 0, U::Degrees, false, "angle", "degrees, {range}"},
};
constexpr FilterParameter kWave[] = {
    {&F::Wavelength, 2, 999, TextKey::LabelWavelength, 0, U::Pixels, true, "wavelength",
     "pixels from crest to crest, {range}"},
    {&F::Amplitude, 0, 999, TextKey::LabelAmplitude, 0, U::Pixels, false, "amplitude", "height in pixels, {range}"},
};

constexpr FilterDescription kTable[] = {
    {FilterKind::GaussianBlur, TextKey::FilterGaussianBlur, kGaussianBlur},
    {FilterKind::MotionBlur, TextKey::FilterMotionBlur, kMotionBlur},
    {FilterKind::AddNoise, TextKey::FilterAddNoise, kAddNoise},
    {FilterKind::LensCorrection, TextKey::FilterLensCorrection, kLensCorrection},
    {FilterKind::Pinch, TextKey::FilterPinch, kStrength},
    {FilterKind::Spherize, TextKey::FilterSpherize, kStrength},
    {FilterKind::Twirl, TextKey::FilterTwirl, kTwirl},
    {FilterKind::Wave, TextKey::FilterWave, kWave},
    {FilterKind::PolarCoordinates, TextKey::FilterPolarCoordinates, {}},
};

constexpr bool InKindOrder() {
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<size_t>(kTable[i].Kind) != i + 1) return false;
    // The row count must equal the number of kinds minus one, so adding a FilterKind without a row
    // fails to compile.
    return std::size(kTable) + 1 == EnumCount<FilterKind>;
}
static_assert(InKindOrder(), "the filter table has one row per pixel filter, in FilterKind order");

}  // namespace

std::span<const FilterDescription> FilterTable() noexcept { return kTable; }

const FilterDescription* DescriptionOf(FilterKind kind) noexcept {
    // Kind 0 and any kind past the table give null. Kind 1 reads row 0, which is GaussianBlur.
    const auto index = static_cast<int64_t>(kind) - 1;
    return index >= 0 && index < static_cast<int64_t>(std::size(kTable)) ? &kTable[index] : nullptr;
}

FilterSettings FilterSettings::Normalized() const {
    // A default-constructed FilterSettings supplies the value each non-finite field is reset to.
    static const FilterSettings defaults;
    FilterSettings s = *this;
    for (const FilterDescription& filter : kTable) {
        for (const FilterParameter& number : filter.Parameters) {
            double& v = s.*number.Field;
            // Adding 0 turns a clamped -0 into +0 (the amplitude's lower bound), and changes nothing else.
            // A number two filters share is held twice to the same range, which changes nothing.
            v = std::isfinite(v) ? std::clamp(v, number.Low, number.High) + 0.0 : defaults.*number.Field;
        }
    }
    return s;
}

}  // namespace ormolite
