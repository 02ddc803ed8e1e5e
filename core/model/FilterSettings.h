#pragma once
// The settings record every filter of the editor reads, and the filter kinds. Nothing validates on
// construction: the filters read `Normalized`, never the raw record, so any stored or typed value is
// usable (a NaN or infinite number takes the field's replacement, anything else is clamped into range).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EnumNames.h"
#include "core/base/Record.h"
#include "core/model/BackgroundSettings.h"
#include "core/model/LayerAdjustment.h"

namespace ormolite {

ORMOLITE_ENUM(FilterKind, int32_t,
    Adjustment = 0,
    GaussianBlur = 1,
    MotionBlur = 2,
    AddNoise = 3,
    LensCorrection = 4,
    Pinch = 5,
    Spherize = 6,
    Twirl = 7,
    Wave = 8,
    PolarCoordinates = 9)

struct FilterSettings {
    double Radius = 1;         // GaussianBlur, pixels: 0.1..250, replacement 1
    double Angle = 0;          // MotionBlur, degrees: -90..90, replacement 0
    double Distance = 10;      // MotionBlur, pixels: 1..2000, replacement 10
    double Amount = 10;        // AddNoise, percent: 0.1..400, replacement 10
    bool Gaussian = true;      // AddNoise: normal rather than uniform noise
    bool Monochromatic = false;  // AddNoise: the same noise in R, G and B
    double Distortion = 0;     // LensCorrection: -100..100, replacement 0
    double Strength = 50;      // Pinch, Spherize: -100..100, replacement 50
    double TwirlAngle = 50;    // Twirl, degrees: -999..999, replacement 50
    double Wavelength = 120;   // Wave, pixels: 2..999, replacement 120
    double Amplitude = 10;     // Wave, pixels: 0..999 (-0 becomes 0), replacement 10
    bool ToPolar = false;      // PolarCoordinates: rectangular to polar when true
    std::optional<LayerAdjustment> Adjustment;  // Adjustment
    uint32_t Seed = 0;         // AddNoise and the grain adjustment
    BackgroundSettings Background;  // background removal

    // A copy with every number made usable (see the header comment); the other members are kept.
    FilterSettings Normalized() const;

    FilterSettings WithRadius(double v) const { auto c = *this; c.Radius = v; return c; }
    FilterSettings WithAngle(double v) const { auto c = *this; c.Angle = v; return c; }
    FilterSettings WithDistance(double v) const { auto c = *this; c.Distance = v; return c; }
    FilterSettings WithAmount(double v) const { auto c = *this; c.Amount = v; return c; }
    FilterSettings WithGaussian(bool v) const { auto c = *this; c.Gaussian = v; return c; }
    FilterSettings WithMonochromatic(bool v) const { auto c = *this; c.Monochromatic = v; return c; }
    FilterSettings WithDistortion(double v) const { auto c = *this; c.Distortion = v; return c; }
    FilterSettings WithStrength(double v) const { auto c = *this; c.Strength = v; return c; }
    FilterSettings WithTwirlAngle(double v) const { auto c = *this; c.TwirlAngle = v; return c; }
    FilterSettings WithWavelength(double v) const { auto c = *this; c.Wavelength = v; return c; }
    FilterSettings WithAmplitude(double v) const { auto c = *this; c.Amplitude = v; return c; }
    FilterSettings WithToPolar(bool v) const { auto c = *this; c.ToPolar = v; return c; }
    FilterSettings WithAdjustment(std::optional<LayerAdjustment> v) const { auto c = *this; c.Adjustment = std::move(v); return c; }
    FilterSettings WithSeed(uint32_t v) const { auto c = *this; c.Seed = v; return c; }
    FilterSettings WithBackground(const BackgroundSettings& v) const { auto c = *this; c.Background = v; return c; }

    static constexpr std::string_view TypeName = "FilterSettings";
    static constexpr auto Members() {
        using F = FilterSettings;
        return std::tuple{RecordMember("Radius", &F::Radius), RecordMember("Angle", &F::Angle),
                          RecordMember("Distance", &F::Distance), RecordMember("Amount", &F::Amount),
                          RecordMember("Gaussian", &F::Gaussian), RecordMember("Monochromatic", &F::Monochromatic),
                          RecordMember("Distortion", &F::Distortion), RecordMember("Strength", &F::Strength),
                          RecordMember("TwirlAngle", &F::TwirlAngle), RecordMember("Wavelength", &F::Wavelength),
                          RecordMember("Amplitude", &F::Amplitude), RecordMember("ToPolar", &F::ToPolar),
                          RecordMember("Adjustment", &F::Adjustment), RecordMember("Seed", &F::Seed),
                          RecordMember("Background", &F::Background)};
    }
    friend bool operator==(const FilterSettings& a, const FilterSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
